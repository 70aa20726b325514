// The object clipboard's text: the clipboard database written as an XML
// document onto the system clipboard and read back from it.
#include <functional>

#include "base/clipboard.h"
#include "base/wxlog.h"
#include "data/schema/brennacgame.h"
#include "data/schema/clipboard.h"
#include "files/brennacLoad.h"
#include "files/clipboardText.h"
#include "files/xmlProjectReader.h"

bool brnLoadClipboardText(TBrennacClipboard& clipboard, const wxString& text) {
    // Empty text is turned away before a reader is built, so a clipboard without content leaves no
    // log line, unlike a refused document.
    if (text.empty())
        return false;
    TXMLProjectReader reader(&clipboard);
    if (!reader.ReadXMLDoc(text)) {
        BRN_LOG(1, L"The clipboard does not hold a copy of objects");
        return false;
    }
    // Parents and links are put in order after the whole document has been read, and before a
    // paste gets to see the objects.
    clipboard.SetupParents();
    clipboard.SortLinks();
    return true;
}

namespace {

// Opens the clipboard first, so a clipboard that is not available costs no copying. The callback
// fills a fresh database, which is then turned into XML text.
bool copyToSystemClipboard(const std::function<void(TBrennacClipboard&)>& copy) {
    wxClipboard clipboard;
    if (!clipboard.Open())
        return false;
    clipboard.Clear();
    TBrennacClipboard objects;
    copy(objects);
    // The text is empty when the objects cannot be written; brnLoadClipboardText refuses such text
    // on the way back.
    const bool added = clipboard.AddData(new wxTextDataObject(brnSaveProjectToString(objects)));
    clipboard.Close();
    return added;
}

// Runs the callback only with a completely read database; otherwise it returns false without
// calling it, so the game stays untouched.
bool pasteFromSystemClipboard(const std::function<bool(const TBrennacClipboard&)>& paste) {
    wxClipboard clipboard;
    if (!clipboard.Open())
        return false;
    wxTextDataObject text;
    if (clipboard.IsSupported(wxDF_TEXT) && clipboard.GetData(text)) {
        TBrennacClipboard objects;
        if (brnLoadClipboardText(objects, text.GetText())) {
            // The objects are already held in their own database, so the system clipboard is
            // released before the paste starts.
            clipboard.Close();
            return paste(objects);
        }
    }
    clipboard.Close();
    return false;
}

}  // namespace

bool brnCopyToClipboard(const TBList& objects) {
    // Capturing by reference is enough here, as the callback runs before copyToSystemClipboard
    // returns.
    return copyToSystemClipboard([&](TBrennacClipboard& clipboard) { clipboard.CopyToClipboard(objects); });
}

bool brnCopyToClipboardIndizes(const TBrnObjRef& animation, const std::vector<int>& indices) {
    return copyToSystemClipboard(
        [&](TBrennacClipboard& clipboard) { clipboard.CopyToClipboardIndizes(animation, indices); });
}

bool brnPasteFromClipboard(TBrennacGame& game, TBrnObjRef& parent, int field, TBList& pasted) {
    return pasteFromSystemClipboard(
        [&](const TBrennacClipboard& clipboard) { return clipboard.PasteFromClipboard(game, parent, field, pasted); });
}

bool brnPasteFromClipboardIndizes(TBrennacGame& game, TBrnObjRef& animation, TBList& pasted, int position) {
    return pasteFromSystemClipboard([&](const TBrennacClipboard& clipboard) {
        return clipboard.PasteFromClipboardIndizes(game, animation, pasted, position);
    });
}
