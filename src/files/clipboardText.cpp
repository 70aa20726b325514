// The object clipboard's text: the clipboard database written as an XML
// document onto the system clipboard and read back from it.
#include <functional>

#include "base/clipboard.h"
#include "base/wxlog.h"
#include "data/schema/brennacgame.h"
#include "data/schema/clipboard.h"
#include "files/xmlProjectReader.h"

bool TBrennacClipboard::LoadFromString(const wxString& text) {
    if (text.empty())
        return false;
    TXMLProjectReader reader(this);
    if (!reader.ReadXMLDoc(text)) {
        if (wxLog::loglevel >= 1)
            wxLog::log(1, L"The clipboard does not hold a copy of objects");
        return false;
    }
    SetupParents();
    SortLinks();
    return true;
}

namespace {

bool copyToSystemClipboard(const std::function<void(TBrennacClipboard&)>& copy) {
    wxClipboard clipboard;
    if (!clipboard.Open())
        return false;
    clipboard.Clear();
    TBrennacClipboard objects;
    copy(objects);
    const bool added = clipboard.AddData(new wxTextDataObject(objects.SaveDataGameToString()));
    clipboard.Close();
    return added;
}

bool pasteFromSystemClipboard(const std::function<bool(const TBrennacClipboard&)>& paste) {
    wxClipboard clipboard;
    if (!clipboard.Open())
        return false;
    wxTextDataObject text;
    if (clipboard.IsSupported(wxDF_TEXT) && clipboard.GetData(text)) {
        TBrennacClipboard objects;
        if (objects.LoadFromString(text.GetText())) {
            clipboard.Close();
            return paste(objects);
        }
    }
    clipboard.Close();
    return false;
}

}  // namespace

bool TBrennacGame::CopyToClipboard(const TBList& objects) {
    return copyToSystemClipboard([&](TBrennacClipboard& clipboard) { clipboard.CopyToClipboard(objects); });
}

bool TBrennacGame::CopyToClipboardIndizes(const TBrnObjRef& animation, const std::vector<int>& indices) {
    return copyToSystemClipboard(
        [&](TBrennacClipboard& clipboard) { clipboard.CopyToClipboardIndizes(animation, indices); });
}

bool TBrennacGame::PasteFromClipboard(TBrnObjRef& parent, int field, TBList& pasted) {
    return pasteFromSystemClipboard(
        [&](const TBrennacClipboard& clipboard) { return clipboard.PasteFromClipboard(*this, parent, field, pasted); });
}

bool TBrennacGame::PasteFromClipboardIndizes(TBrnObjRef& animation, TBList& pasted, int position) {
    return pasteFromSystemClipboard([&](const TBrennacClipboard& clipboard) {
        return clipboard.PasteFromClipboardIndizes(*this, animation, pasted, position);
    });
}
