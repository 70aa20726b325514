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
    int mode = (flags & wxDL_LAZY) ? RTLD_LAZY : RTLD_NOW;
    if (flags & wxDL_GLOBAL)
        mode |= RTLD_GLOBAL;
    std::string path = name.mb_str();
    void* handle = path.empty() ? nullptr : dlopen(path.c_str(), mode);
    if (!handle && wxLog::loglevel >= 0) {
        const char* why = path.empty() ? "empty name" : dlerror();
        wxLog::log(0, L"Could not open shared library %s [%s]", name, why ? why : "");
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
    if (!handle)
        return nullptr;
    return dlsym(handle, name.mb_str().c_str());
}

wxString wxDynamicLibrary::CanonicalizeName(const wxString& name, wxDynamicLibraryCategory) {
    wxString out = name;
    out.append(L".so");
    return out;
}

void wxDynamicLibrary::Unload(void*) {}
