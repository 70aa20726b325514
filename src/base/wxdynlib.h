// Shared libraries loaded at run time, and the system clipboard's text.
#pragma once

#include "base/wxprocess.h"
#include "base/wxstring.h"

enum wxDynamicLibraryCategory { wxDL_LIBRARY = 0, wxDL_MODULE = 1 };

enum {
    wxDL_LAZY = 1,    // bind symbols when first used (otherwise all at load)
    wxDL_NOW = 2,     // what every caller passes
    wxDL_GLOBAL = 4,  // symbols available to libraries loaded later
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
    void* GetSymbol(const wxString& name, bool* found = nullptr) const;
    static void* RawGetSymbol(void* handle, const wxString& name);
    // The platform's file name for a library: name followed by ".so".
    static wxString CanonicalizeName(const wxString& name, wxDynamicLibraryCategory category = wxDL_LIBRARY);
    static void Unload(void* handle);
    void* GetLibHandle() const { return m_handle; }

private:
    void* m_handle = nullptr;
};

class wxTextDataObject {
public:
    wxTextDataObject() = default;
    explicit wxTextDataObject(const wxString& text) : m_text(text) {}
    virtual ~wxTextDataObject() = default;
    wxString GetText() const { return m_text; }
    void SetText(const wxString& text) { m_text = text; }

private:
    wxString m_text;
};

enum { wxDF_TEXT = 1 };

class wxClipboard {
public:
    // Starts SDL's video subsystem when nothing did yet (the clipboard lives
    // there); it stays up, since under X a text lives only as long as its
    // owner. False when the clipboard cannot be reached.
    bool Open();
    void Close() {}
    void Clear() {}
    bool IsSupported(int) const { return true; }
    // The clipboard's text (empty when it holds none); always true.
    bool GetData(wxTextDataObject& data);
    // Puts the object's text on the clipboard and takes the object over
    // (it is deleted here; callers allocate it with new). False when the
    // clipboard did not take the text.
    bool AddData(wxTextDataObject* data);
};

// Shows nothing; leaves `path` alone and returns 0.
int wxDirDialog(const wxString& title, const wxString& start, wxString& path);
