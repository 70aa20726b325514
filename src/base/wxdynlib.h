// Shared libraries loaded at run time.
#pragma once

#include <string>

#include "base/wxprocess.h"
#include "base/wxstring.h"

enum wxDynamicLibraryCategory { wxDL_LIBRARY = 0, wxDL_MODULE = 1 };

enum {
    wxDL_LAZY = 1,       // bind symbols when first used (otherwise all at load)
    wxDL_NOW = 2,        // bind every symbol at load
    wxDL_GLOBAL = 4,     // symbols available to libraries loaded later
    wxDL_NOLOAD = 8,     // only a library that is loaded already
    wxDL_NODELETE = 16,  // stays loaded whatever closes it
};

class wxDynamicLibrary {
public:
    wxDynamicLibrary() = default;
    // Only forgets the handle: libraries stay loaded until the process ends.
    ~wxDynamicLibrary();
    wxDynamicLibrary(const wxDynamicLibrary&) = delete;
    wxDynamicLibrary& operator=(const wxDynamicLibrary&) = delete;

    bool Load(const wxString& name, int flags = wxDL_NOW);
    bool IsLoaded() const { return m_handle != nullptr; }
    // dlopen of name (UTF-8); logs "Could not open shared library %s [%s]" at
    // level 0 on failure and returns null.
    static void* RawLoad(const wxString& name, int flags);
    // dlopen of path without a log line: null on failure, with the loader's
    // reason in *why when asked for. Every library the engine opens comes
    // through here.
    static void* OpenQuietly(const char* path, int flags, std::string* why = nullptr);
    void* GetSymbol(const wxString& name, bool* found = nullptr) const;
    static void* RawGetSymbol(void* handle, const wxString& name);
    static void* RawGetSymbol(void* handle, const char* name);
    // The platform's file name for a library: name followed by ".so".
    static wxString CanonicalizeName(const wxString& name, wxDynamicLibraryCategory category = wxDL_LIBRARY);
    static void Unload(void* handle);
    // Really unloads: for a caller that backs out of libraries it opened
    // with OpenQuietly.
    static void Close(void* handle);
    void* GetLibHandle() const { return m_handle; }

private:
    void* m_handle = nullptr;
};
