// links: brn_files
// Random bytes as a container file: the table reader, entry reads through the
// registry, and the decoding of stored entry data.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "base/wxlog.h"
#include "files/composedfile.h"
#include "files/composedfileManager.h"
#include "files/entrycontent.h"
#include "files/tfile.h"
#include "fuzzscratch.h"

namespace {

std::string scratchPath() {
    static const std::string path = brnFuzzScratchPath("container", ".brn");
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    wxLog::loglevel = -1;
    if (size < 1)
        return 0;
    const uint32_t flags = data[0];
    // The stored-data decoder on its own, with the first byte as flags.
    {
        TMemoryFile out;
        DecodeEntryContent(data + 1, size - 1, flags, L"pw", L"dir/pic.png#i#003#00011#", out, L"fuzz", 1u << 24);
    }
    const std::string path = scratchPath();
    if (!brnFuzzWriteFile(path, data + 1, size - 1))
        return 0;
    const wxFileName name{wxString(path)};

    // As the main container of a game, and as a savegame.
    TComposedFileManager::InitMainContainer(name, L"pw");
    TComposedFileManager::SetSavegameFile(name, L"pw");
    static const wchar_t* paths[] = {L"game.pkb", L"btp_savedata.xml#g#-01#00000#", L"btp_savepic1.webp#g#-01#00001#",
                                     L"x.png#b#-01#00002#", L"a.png#001#000000#"};
    for (const wchar_t* p : paths) {
        TMemoryFile mem;
        TComposedFileManager::GetMemoryFile(mem, wxFileName(p));
        TFile file;
        if (TComposedFileManager::Open(file, wxFileName(p))) {
            char buf[64];
            while (file.ReadMem(buf, sizeof buf) > 0) {
            }
        }
    }
    TComposedFile* main = TComposedFileManager::GetMainContainer();
    const unsigned long n = main->GetNumberOfEntries();
    for (unsigned long i = 0; i < n && i < 16; ++i) {
        TMemoryFile mem, decoded;
        if (main->GetMemoryFile(mem, name, static_cast<long>(i)) && mem.GetSize() > 0)
            DecodeEntryContent(mem.GetBuffer(), static_cast<size_t>(mem.GetSize()),
                               main->GetEntry(static_cast<int>(i)).flags, L"pw", L"e.png", decoded, L"fuzz", 1u << 24);
    }
    for (size_t i = 0; i < TComposedFileManager::s_files.size() && i < 16; ++i) {
        TMemoryFile mem;
        main->GetMemoryFile(mem, name, static_cast<long>(i));
    }
    TComposedFileManager::CleanUp();
    return 0;
}
