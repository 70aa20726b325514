/*
 * Wraps dlopen, dlsym and dlclose. Load goes through RawLoad, which adds a log line, to
 * OpenQuietly, where the flags become a dlopen mode; GetSymbol looks names up in the handle that
 * Load stored. Only Close gives a handle back to the loader.
 */
#include "base/wxdynlib.h"

#include <dlfcn.h>

#include "base/wxlog.h"

wxDynamicLibrary::~wxDynamicLibrary() {
    if (m_handle) {
        Unload(m_handle);
        m_handle = nullptr;
    }
}

bool wxDynamicLibrary::Load(const wxString& name, int flags) {
    m_handle = RawLoad(name, flags);
    return m_handle != nullptr;
}

void* wxDynamicLibrary::RawLoad(const wxString& name, int flags) {
    std::string why;
    void* handle = OpenQuietly(name.mb_str().c_str(), flags, &why);
    if (!handle)
        BRN_LOG(0, L"Could not open shared library %s [%s]", name, why.c_str());
    return handle;
}

void* wxDynamicLibrary::OpenQuietly(const char* path, int flags, std::string* why) {
    // wxDL_NOW is not tested: without wxDL_LAZY the mode is RTLD_NOW, so flags 4 gives RTLD_NOW |
    // RTLD_GLOBAL.
    int mode = (flags & wxDL_LAZY) ? RTLD_LAZY : RTLD_NOW;
    if (flags & wxDL_GLOBAL)
        mode |= RTLD_GLOBAL;
    if (flags & wxDL_NOLOAD)
        mode |= RTLD_NOLOAD;
    if (flags & wxDL_NODELETE)
        mode |= RTLD_NODELETE;
    // For a null path dlopen would return the main program's handle instead of failing.
    if (!path || !*path) {
        if (why)
            *why = "empty name";
        return nullptr;
    }
    void* handle = dlopen(path, mode);
    if (!handle && why) {
        // dlerror clears the message it returns, so it is called once, straight after the failure.
        const char* reason = dlerror();
        *why = reason ? reason : "";
    }
    return handle;
}

void* wxDynamicLibrary::GetSymbol(const wxString& name, bool* found) const {
    void* address = m_handle ? RawGetSymbol(m_handle, name) : nullptr;
    if (found)
        *found = address != nullptr;
    return address;
}

void* wxDynamicLibrary::RawGetSymbol(void* handle, const wxString& name) {
    return RawGetSymbol(handle, name.mb_str().c_str());
}

void* wxDynamicLibrary::RawGetSymbol(void* handle, const char* name) {
    if (!handle || !name)
        return nullptr;
    return dlsym(handle, name);
}

wxString wxDynamicLibrary::CanonicalizeName(const wxString& name, wxDynamicLibraryCategory) {
    wxString out = name;
    out.append(L".so");
    return out;
}

void wxDynamicLibrary::Unload(void*) {}

void wxDynamicLibrary::Close(void* handle) {
    if (handle)
        dlclose(handle);
}
