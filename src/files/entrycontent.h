// Undoing the stored form of a container entry (compression, encipherment,
// chunks, the enciphered picture header), shared by every reader of entries.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/membuffer.h"
#include "base/wxstring.h"

// The game path without its entry suffix ("#i#003#00011#" or the named-container
// form one character shorter); other paths come back unchanged.
wxString StripEntrySuffix(const wxString& gamePath);

// The key of an enciphered picture header: the file name of a game path
// without directory, extension and entry suffix ("dir/pic.png#i#003#00011#"
// gives "pic").
wxString PictureHeaderKey(const wxString& gamePath);

// Decodes `size` stored bytes with the entry's content flags into out (its old
// content is released). A companion appended by flag 0x40 stays in the result.
// Never produces more than maxOutput bytes. stored must not point into out. On a corrupt entry logs one line
// naming `what`, leaves out empty and returns false. recordedSize, when not 0,
// is the size the container's table records for the content: compressed
// content is decoded straight into a block of that size (a wrong record only
// costs a growth). chunkFailure, when given, is the line logged instead for a
// chunk whose body does not uncompress to its size (a project file's words).
bool DecodeEntryContent(const unsigned char* stored, size_t size, uint32_t flags, const wxString& password,
                        const wxString& gamePath, TMemoryFile& out, const wxString& what,
                        uint64_t maxOutput = TMemoryBuffer::MaxUncompressedSize, uint64_t recordedSize = 0,
                        const wchar_t* chunkFailure = nullptr);
