// The system clipboard's text.
#pragma once

#include "base/wxstring.h"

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
