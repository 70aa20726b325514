/*
 * Collects text objects by following links from the things that show or speak them, and lists the
 * texts of a whole game in a fixed walk. The Add functions append the texts of a single name,
 * action, dialog or component to the caller's list without clearing it. TBrennacGame::PopulateList
 * drives them: it goes through scenes, items, comment sets, characters, game actions, buttons,
 * interfaces and animation frames, using the small helpers that fetch and sort linked objects.
 * Requests for other tables go straight to GetList. The replace function stands apart and works on
 * plain strings.
 */
#include "data/schema/textcollectors.h"

#include <algorithm>
#include <vector>

#include "data/schema/action.h"
#include "data/schema/animation.h"
#include "data/schema/brennacgame.h"
#include "data/schema/action_part.h"
#include "data/schema/character.h"
#include "data/schema/dialog.h"
#include "data/schema/game.h"
#include "data/schema/interface.h"
#include "data/schema/scene.h"
#include "data/schema/script.h"
#include "data/schema/text.h"

namespace {

bool isText(const TBrennacObject* o) { return o && !o->IsEmpty() && o->GetId().table == eTexts; }

// The link of an action part can lead into other tables too, so the target's table is tested
// before it is appended.
void appendLinkedText(TBList& list, const TBrnObjRef& owner, int field) {
    const TBrnObjRef target = owner.GetLink(field);
    if (isText(target.GetObjectPointer()))
        list.push_back(target, false);
}

// The walk goes depth first. For a dialog with parts P1 (next dialog D2) and P2, the order is the
// texts of P1, those of D2, those of P1's action, then P2. The visited list is shared by reference
// through the whole recursion.
void addDialogTexts(TBList& list, const TBrnObjRef& dialog, std::vector<TId>& visited) {
    if (dialog.IsEmpty())
        return;
    for (const TId& id : visited)
        if (id == dialog.GetId())
            return;
    // Recorded before the parts are walked: a part whose next dialog is this same one would
    // otherwise recurse without end.
    visited.push_back(dialog.GetId());
    TBList parts;
    dialog.GetLinks(TTDialog::DialogDialogParts, eOrderStored, parts);
    for (const TBrennacObject* p : parts) {
        if (!p)
            continue;
        const TBrnObjRef part(p);
        for (int field :
             {TTDialogPart::DialogPartText, TTDialogPart::DialogPartAltText, TTDialogPart::DialogPartAnswerText}) {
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
    // The language versions are borrowed from the text object through the pointer; a count of zero
    // or below, or a pointer still null, means there is nothing to judge.
    if (text.IsEmpty() || text.GetTexts(TTText::TextTextLanguages, &versions) <= 0 || !versions)
        return;
    for (const TTextLanguage& v : *versions) {
        // One filled version is enough. Returning here keeps a text with three filled languages
        // from being appended three times.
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

// Starts with a fresh visited list, so a dialog reachable from two starting dialogs contributes
// its texts to both walks.
void AddDialogTexts(TBList& list, const TBrnObjRef& dialog) {
    std::vector<TId> visited;
    addDialogTexts(list, dialog, visited);
}

void AddComponentTexts(TBList& list, const TBrnObjRef& component) {
    TBList links;
    component.GetLinks(TTComponent::ComponentLinks, eOrderStored, links);
    // Component links mix kinds of objects; whatever is not a text is passed over.
    for (TBrennacObject* o : links)
        if (isText(o))
            list.push_back(o);
}

wxString replace(const wxString& text, const wxString& from, const wxString& to) {
    // An empty string is found at the read position again and again without moving it forward, so
    // the loop below would not end.
    if (from.empty())
        return text;
    wxString result;
    size_t read = 0;
    // Example: replacing "." by ".." in "a.b" finds 1, appends "a" and "..", and sets read to 2.
    // The next search starts there and finds nothing, and the tail "b" gives "a..b".
    for (size_t at = text.find(from); at != wxString::npos; at = text.find(from, read)) {
        result.append(text, read, at - read);
        result += to;
        read = at + from.size();
    }
    result.append(text, read, wxString::npos);
    return result;
}

// ---------------------------------------------------------------------------
// the texts of a game in the order a player meets them

namespace {

// The objects of a link-list field, sorted by name (or as stored).
TBList linked(const TBrnObjRef& owner, int field, bool sorted) {
    TBList list;
    owner.GetLinks(field, eOrderStored, list);
    // A stable sort keeps objects of equal name in their stored order, so repeated calls give the
    // same list.
    if (sorted)
        std::stable_sort(list.begin(), list.end(), cmpName);
    return list;
}

TBList tableSorted(TBrennac& database, eBrennacTable table) {
    TBList list;
    database.GetList(table, list, false);
    std::stable_sort(list.begin(), list.end(), cmpName);
    return list;
}

// The caller picks the order: actions of objects, scenes, characters and the game are sorted by
// name, those of buttons stay as stored.
void actionsOf(TBList& out, const TBrnObjRef& owner, int field, bool sorted) {
    for (TBrennacObject* a : linked(owner, field, sorted))
        if (a)
            AddActionTexts(out, TBrnObjRef(a));
}

void componentsOf(TBList& out, const TBrnObjRef& owner, int field) {
    for (TBrennacObject* c : linked(owner, field, false))
        if (c)
            AddComponentTexts(out, TBrnObjRef(c));
}

}  // namespace

// For texts, sortByOrder has no effect, because the walk sets the order itself, and the results
// are added behind whatever the list already holds.
void TBrennacGame::PopulateList(int tableId, TBList& list, bool sortByOrder) {
    if (tableId != eTexts) {
        GetList(tableId, list, sortByOrder);
        return;
    }
    const TBrnObjRef game = GetGame();
    // A game of this name links texts directly where others link scenes. They are taken in stored
    // order and the walk below is skipped.
    if (game.GetName() == wxString(L"##TEXTS")) {
        for (TBrennacObject* o : linked(game, TTGame::GameSceneLinks, false))
            if (isText(o))
                list.push_back(o);
        return;
    }
    for (TBrennacObject* s : linked(game, TTGame::GameSceneLinks, true)) {
        if (!s)
            continue;
        const TBrnObjRef scene(s);
        // Within a scene the objects come first, each with its name, actions and components, then
        // the scene's own actions, then its action areas.
        for (TBrennacObject* o : linked(scene, TTScene::SceneObjects, true)) {
            if (!o)
                continue;
            const TBrnObjRef object(o);
            AddNameText(list, object.GetLink(TTObject::ObjectName));
            actionsOf(list, object, TTObject::ObjectActions, true);
            componentsOf(list, object, TTObject::ObjectComponents);
        }
        actionsOf(list, scene, TTScene::SceneActions, true);
        // An area does not link its actions directly: the path is area, entry, then the action the
        // entry points to.
        for (TBrennacObject* area : linked(scene, TTScene::SceneActionAreas, true))
            if (area)
                for (TBrennacObject* entry : linked(TBrnObjRef(area), TTActionArea::ActionAreaActions, false))
                    if (entry)
                        AddActionTexts(list, TBrnObjRef(entry).GetLink(TTAreaAction::AreaActionAction));
    }
    for (TBrennacObject* o : linked(game, TTGame::GameItems, true)) {
        if (!o)
            continue;
        AddNameText(list, TBrnObjRef(o).GetLink(TTObject::ObjectName));
        actionsOf(list, TBrnObjRef(o), TTObject::ObjectActions, true);
    }
    TBList sets;
    GetList(eCommentSets, sets, false);
    for (TBrennacObject* set : sets) {
        if (!set)
            continue;
        // The texts of one set are gathered and sorted on their own before they join the result,
        // so sorting by name cannot mix the texts of different sets.
        TBList texts;
        for (TBrennacObject* entry : linked(TBrnObjRef(set), TTCommentSet::CommentSetEntries, false)) {
            if (!entry)
                continue;
            const TBrnObjRef text = TBrnObjRef(entry).GetLink(TTCommentSetEntry::CommentSetEntryText);
            if (!text.IsEmpty())
                texts.push_back(text, false);
        }
        std::stable_sort(texts.begin(), texts.end(), cmpName);
        for (TBrennacObject* t : texts)
            list.push_back(t);
    }
    for (TBrennacObject* c : linked(game, TTGame::GameCharacterLinks, true)) {
        if (!c)
            continue;
        const TBrnObjRef character(c);
        AddNameText(list, character.GetLink(TTCharacter::CharacterName));
        actionsOf(list, character, TTCharacter::CharacterActions, true);
        for (TBrennacObject* d : linked(character, TTCharacter::CharacterDialogs, true))
            if (d)
                AddDialogTexts(list, TBrnObjRef(d));
    }
    actionsOf(list, game, TTGame::GameActions, true);
    for (int field : {TTGame::GameStartAction, TTGame::GameRightClickAction, TTGame::GameLeftDblClickAction,
                      TTGame::GameLeftHoldAction, TTGame::GameLeftHoldingAction})
        AddActionTexts(list, game.GetLink(field));
    // Buttons give their names and actions here. Their component texts follow in the interface
    // loop below, so a button that no interface links adds no component texts.
    for (TBrennacObject* b : tableSorted(*this, eButtons)) {
        if (!b)
            continue;
        AddNameText(list, TBrnObjRef(b).GetLink(TTButton::ButtonName));
        actionsOf(list, TBrnObjRef(b), TTButton::ButtonActions, false);
    }
    for (TBrennacObject* i : tableSorted(*this, eInterfaces)) {
        if (!i)
            continue;
        const TBrnObjRef face(i);
        AddActionTexts(list, face.GetLink(TTInterface::InterfaceLeaveAction));
        for (TBrennacObject* b : linked(face, TTInterface::InterfaceButtons, false))
            if (b)
                componentsOf(list, TBrnObjRef(b), TTButton::ButtonComponents);
    }
    for (TBrennacObject* f : tableSorted(*this, eAnimationFrames)) {
        if (!f)
            continue;
        const TBrnObjRef action = TBrnObjRef(f).GetLink(TTAnimationFrame::AnimationFrameAction);
        if (!action.IsEmpty())
            AddActionTexts(list, action);
    }
}
