/*
 * Gathers references to text objects by following the links that names, actions, dialogs and
 * components hold, and adds a plain substring replacement. The collectors append to the caller's
 * list without clearing it, so several calls can build up one result. Dialogs are walked
 * recursively through their parts, and a part's action goes through the same function that serves
 * actions on their own.
 */
#include "data/textcollectors.h"

#include <vector>

#include "data/action.h"
#include "data/action_part.h"
#include "data/dialog.h"
#include "data/script.h"
#include "data/text.h"

namespace {

bool isText(const TBrennacObject* o) { return o && !o->IsEmpty() && o->GetId().table == eTexts; }

void appendLinkedText(TBList& list, const TBrnObjRef& owner, int field) {
    const TBrnObjRef target = owner.GetLink(field);
    if (isText(target.GetObjectPointer()))
        list.push_back(target, false);
}

void addDialogTexts(TBList& list, const TBrnObjRef& dialog, std::vector<TId>& visited) {
    if (dialog.IsEmpty())
        return;
    // Dialogs can link back to each other, and without this check a cycle such as A to B to A
    // would recurse without end. The list is shared by the whole walk, so a dialog reached on two
    // paths is also gathered only once.
    for (const TId& id : visited)
        if (id == dialog.GetId())
            return;
    visited.push_back(dialog.GetId());
    TBList parts;
    dialog.GetLinks(TTDialog::DialogDialogParts, eOrderStored, parts);
    for (const TBrennacObject* p : parts) {
        if (!p)
            continue;
        const TBrnObjRef part(p);
        for (int field : {TTDialogPart::DialogPartText, TTDialogPart::DialogPartAltText,
                          TTDialogPart::DialogPartAnswerText}) {
            const TBrnObjRef text = part.GetLink(field);
            if (!text.IsEmpty())
                list.push_back(text, false);
        }
        const TBrnObjRef next = part.GetLink(TTDialogPart::DialogPartNextDialog);
        if (!next.IsEmpty())
            addDialogTexts(list, next, visited);
        const TBrnObjRef action = part.GetLink(TTDialogPart::DialogPartAction);
        if (!action.IsEmpty())
            AddActionTexts(list, action);
    }
}

}  // namespace

void AddNameText(TBList& list, const TBrnObjRef& text) {
    std::vector<TTextLanguage>* versions = nullptr;
    if (text.IsEmpty() || text.GetTexts(TTText::TextTextLanguages, &versions) <= 0 || !versions)
        return;
    // One non-empty language version is enough; returning there adds the text at most once.
    for (const TTextLanguage& v : *versions) {
        if (v.text.IsOk() && v.text.mb_str()[0] != '\0') {
            list.push_back(text, false);
            return;
        }
    }
}

void AddActionTexts(TBList& list, const TBrnObjRef& action) {
    TBList parts;
    action.GetLinks(TTAction::ActionActionParts, eOrderStored, parts);
    for (const TBrennacObject* p : parts)
        if (p)
            appendLinkedText(list, TBrnObjRef(p), TTActionPart::ActionPartLink);
}

void AddDialogTexts(TBList& list, const TBrnObjRef& dialog) {
    std::vector<TId> visited;
    addDialogTexts(list, dialog, visited);
}

void AddComponentTexts(TBList& list, const TBrnObjRef& component) {
    TBList links;
    component.GetLinks(TTComponent::ComponentLinks, eOrderStored, links);
    for (TBrennacObject* o : links)
        if (isText(o))
            list.push_back(o);
}

wxString replace(const wxString& text, const wxString& from, const wxString& to) {
    // An empty pattern would be found at the same place again and again, and the loop would not
    // end.
    if (from.empty())
        return text;
    wxString result;
    size_t read = 0;
    // The search resumes behind the match in the source, so inserted text is not searched again:
    // replacing "a" by "aa" in "aba" gives "aabaa".
    for (size_t at = text.find(from); at != wxString::npos; at = text.find(from, read)) {
        result.append(text, read, at - read);
        result += to;
        read = at + from.size();
    }
    result.append(text, read, wxString::npos);
    return result;
}
