// The console's panels over the game data: scenes and their way systems,
// characters and outfits, items and the inventory, values, conditions and
// the running actions.
#include <utility>

#include "data/brennac.h"
#include "data/schema/brennacgame.h"
#include "data/schema/action.h"
#include "data/schema/character.h"
#include "data/schema/condition.h"
#include "data/schema/game.h"
#include "data/schema/scene.h"
#include "gui/bars.h"
#include "gui/controls.h"
#include "gui/listbox.h"
#include "gui/scrollpane.h"
#include "gui/sizer.h"
#include "gui/textedit.h"
#include "gui/valuewidgets.h"
#include "player/control/gameControl.h"
#include "player/gameParts.h"
#include "player/control/sceneControl.h"
#include "player/devtools/consoleGui.h"
#include "player/devtools/consolePanels.h"
#include "player/devtools/consoleProviders.h"

namespace consolepanels {
// "current scene only" of the Values and Conditions tabs, shared by both for
// the whole run, and the scene whose objects the open one lists (-1: none).
bool CurrentScene = true;
// The Values and Conditions update compares this with the running scene's number and refills the
// list only when they differ. Setting it to -1 therefore forces a refill for the current scene.
int CurrentSceneId = -1;
}  // namespace consolepanels

namespace {

// Table numbers as the database's GetList takes them; the constants below are side tab positions
// for ActivateConsolePanel.
constexpr int kPnlValueTable = 20, kPnlConditionTable = 10, kPnlRunningActionTable = 25;
constexpr int kPnlScenesTab = 2, kPnlCharactersTab = 3, kPnlItemsTab = 4, kPnlValuesTab = 5, kPnlConditionsTab = 6,
              kPnlActionsTab = 7;

// Asked anew at each use, so the panels' callbacks work on the game object of that moment. Without
// game parts the reference is empty.
TBrnObjRef pnlGame() { return GameParts() ? GameParts()->GetGameObject() : TBrnObjRef(); }
TBrennac* pnlDatabase() { return GameParts() ? GameParts()->GetGame() : nullptr; }

TBList pnlSorted(const TBrnObjRef& object, int field) {
    TBList list;
    object.GetLinks(field, eOrderByOrder, list);
    return list;
}

// Appends and doesn't clear, so a caller that refills must empty the items first. Null objects are
// skipped, which means rows can be fewer than list entries.
template <class P>
void pnlFill(P* provider, const TBList& list) {
    for (TBrennacObject* o : list)
        if (o)
            provider->items.emplace_back(o);
}

// The row selected in list, when it is one of the provider's rows.
template <class P>
TBrnObjRef pnlSelected(ListBox* list, P* provider) {
    // The upper bound matters because a refill can leave fewer rows than the selected index; such
    // a selection counts as none.
    const int row = list->GetSelection();
    return row >= 0 && size_t(row) < provider->items.size() ? provider->items[size_t(row)] : TBrnObjRef();
}

// A list box in a scroll pane, added to sizer; the pane owns the list.
ListBox* pnlList(AlignSizer* sizer, DataProvider* provider, bool doubleClicks, ScrollPane** pane = nullptr) {
    auto* list = new ListBox(provider);
    if (doubleClicks)
        list->SetCanReceiveDblClick();
    auto* scroll = new ScrollPane(list);
    sizer->Add(scroll, -1, alignNormal);
    if (pane)
        *pane = scroll;
    return list;
}

// Only builds the box; the caller attaches the filtering to its edited callbacks.
TextBox* pnlSearch(AlignSizer* sizer) {
    auto* search = new TextBox;
    search->SetPlaceholderText("Search");
    sizer->Add(search, -1, alignNormal);
    return search;
}

// The rows equal to current: the last one becomes the marked row.
template <class P>
void pnlMark(P* provider, const TBrnObjRef& current) {
    for (size_t i = 0; i < provider->items.size(); ++i)
        if (provider->items[i] == current)
            provider->markedRow = int(i);
}

// The action is moved into the handler, so it lives as long as the list's binding. What it
// captures must live that long too.
void pnlOnDoubleClick(ListBox* list, std::function<void()> act) {
    list->Bind(evLeftDClick, [act = std::move(act)](Event*) {
        act();
        return true;
    });
}

// A panel container with a horizontal row and a vertical column in it.
Container* pnlFrame(AlignSizer*& row, AlignSizer*& column) {
    // Both sizers are handed back: the column takes the main list, and callers add further columns
    // to the row to place them beside it.
    auto* panel = new Container("");
    row = new AlignSizer(0);
    panel->SetSizer(row);
    column = new AlignSizer(1);
    row->Add(column, -1, alignNormal);
    return panel;
}

}  // namespace

// Lists the game's scenes and, below, the way systems of the selected scene. Selecting a scene
// refills the lower list, and the per-frame update marks the scene the game is in, which need not
// be the selected one.
void OpenScenesPanel(TConsoleGUI& console, SwitchableComponent* area, TabBar* tabs) {
    AlignSizer *row, *column;
    Container* panel = pnlFrame(row, column);
    auto* scenes = new SearchableBrnObjProvider;
    pnlFill(scenes, pnlSorted(pnlGame(), TTGame::GameSceneLinks));
    TextBox* search = pnlSearch(column);
    // This row is added before the list so that the buttons created further down stand above it.
    auto* buttons = new AlignSizer(0);
    column->Add(buttons, -1, alignNormal);
    ListBox* sceneList = pnlList(column, scenes, true);
    column->Add(new Label("Waysystems"), -1, alignNormal);
    auto* ways = new SearchableBrnObjProvider;
    ScrollPane* wayPane = nullptr;
    ListBox* wayList = pnlList(column, ways, true, &wayPane);
    // Caps the way system list at a height of 100, which leaves the rest of the column to the
    // scenes; the width of 10000 is in effect no limit.
    wayPane->SetMaxSize(guisize(10000, 100));
    auto* change = new Button("Change to scene");
    auto* show = new Button("Show scene");
    buttons->Add(change, -1, alignNormal);
    buttons->Add(show, -1, alignNormal);

    // Each edit reads the scene links again and filters that full list, so shortening the search
    // text brings rows back.
    search->edited +=
        [scenes, search] { SearchDataProvider(pnlSorted(pnlGame(), TTGame::GameSceneLinks), scenes, search); };
    // Shared by the double click and the "Show scene" button. It shows the scene only; changing to
    // it with a character is the other button's work.
    auto showSelected = [sceneList, scenes] {
        const TBrnObjRef scene = pnlSelected(sceneList, scenes);
        if (!scene.IsEmpty() && g_pGameControl)
            g_pGameControl->GetSceneControl().ShowScene(scene, false, false);
    };
    pnlOnDoubleClick(sceneList, showSelected);
    // The null stands for the missing search box: the way systems are listed unfiltered.
    scenes->selectionHandlers.push_back(
        [ways](TBrnObjRef scene) { SearchDataProvider(pnlSorted(scene, TTScene::SceneWaySystems), ways, nullptr); });
    pnlOnDoubleClick(wayList, [wayList, ways] {
        const TBrnObjRef way = pnlSelected(wayList, ways);
        if (way.IsEmpty())
            return;
        // The scene is taken from the way system's parent and not from the scene list, so the link
        // is set on the owner even if the selection above has changed.
        TBrnObjRef scene = way.GetParent();
        scene.SetLink(TTScene::SceneCurrentWaySystem, way, true);
    });
    // A scene change needs an object as its target, so the first one in stored order with both
    // coordinates above zero is used. With objects at (0,0), (120,0) and (300,410) the third is
    // taken. If none qualifies, nothing happens.
    change->clickCallbacks += [sceneList, scenes] {
        const TBrnObjRef scene = pnlSelected(sceneList, scenes);
        if (scene.IsEmpty() || !g_pGameControl)
            return;
        TBList objects;
        scene.GetLinks(TTScene::SceneObjects, eOrderStored, objects);
        for (TBrennacObject* o : objects) {
            const TBrnObjRef target(o);
            const wxPoint p = target.GetPoint(TTObject::ObjectPosition);
            if (o && p.x > 0 && p.y > 0) {
                g_pGameControl->GetSceneControl().ChangeScene(pnlGame().GetLink(TTGame::GameCurrentCharacter), target,
                                                              false, -1);
                return;
            }
        }
    };
    show->clickCallbacks += showSelected;

    ActivateConsolePanel(console, area, tabs, kPnlScenesTab, panel,
                         [scenes] { pnlMark(scenes, pnlGame().GetLink(TTGame::GameCurrentScene)); });
}

// Shows characters in the left column and the selected character's outfits beside them. Double
// clicks act on the game: on a character they switch to it, on an outfit they put it on the
// selected character.
void OpenCharactersPanel(TConsoleGUI& console, SwitchableComponent* area, TabBar* tabs) {
    AlignSizer *row, *column;
    Container* panel = pnlFrame(row, column);
    auto* characters = new SearchableBrnObjProvider;
    pnlFill(characters, pnlSorted(pnlGame(), TTGame::GameCharacterLinks));
    TextBox* search = pnlSearch(column);
    ListBox* characterList = pnlList(column, characters, true);
    auto* outfits = new SearchableBrnObjProvider;
    ListBox* outfitList = pnlList(row, outfits, true);

    search->edited += [characters, search] {
        SearchDataProvider(pnlSorted(pnlGame(), TTGame::GameCharacterLinks), characters, search);
    };
    characters->selectionHandlers.push_back([outfits, outfitList](TBrnObjRef character) {
        // The match ranges belong to the old rows and the list buffers them, so both are cleared
        // together with the items before the new outfits go in.
        outfits->items.clear();
        outfits->matchRanges.clear();
        outfitList->ClearBuffer(-1);
        pnlFill(outfits, pnlSorted(character, TTCharacter::CharacterOutfits));
    });
    // Two different characters can be involved: the left mark follows the game's current
    // character, while the outfit mark follows the one selected in the list.
    auto update = [characters, characterList, outfits] {
        pnlMark(characters, pnlGame().GetLink(TTGame::GameCurrentCharacter));
        const TBrnObjRef character = pnlSelected(characterList, characters);
        if (!character.IsEmpty())
            pnlMark(outfits, character.GetLink(TTCharacter::CharacterCurrentOutfit));
    };
    pnlOnDoubleClick(characterList, [characterList, characters] {
        const TBrnObjRef character = pnlSelected(characterList, characters);
        if (!character.IsEmpty() && g_pGameControl)
            g_pGameControl->ChangeCharacter(character, false, TBrnObjRef());
    });
    pnlOnDoubleClick(outfitList, [characterList, characters, outfitList, outfits] {
        // The outfit goes to the character selected in the list, whether or not it is the one
        // being played. Both selections must be present, otherwise the double click does nothing.
        TBrnObjRef character = pnlSelected(characterList, characters);
        const TBrnObjRef outfit = pnlSelected(outfitList, outfits);
        if (!character.IsEmpty() && !outfit.IsEmpty())
            character.SetLink(TTCharacter::CharacterCurrentOutfit, outfit, true);
    });
    ActivateConsolePanel(console, area, tabs, kPnlCharactersTab, panel, update);
}

// Lists the game's items on the left and what the current character carries on the right. Adding
// and removing change only the character; the inventory list catches up through the update, which
// reads it again.
void OpenItemsPanel(TConsoleGUI& console, SwitchableComponent* area, TabBar* tabs) {
    AlignSizer *row, *column;
    Container* panel = pnlFrame(row, column);
    auto* items = new SearchableBrnObjProvider;
    pnlFill(items, pnlSorted(pnlGame(), TTGame::GameItems));
    TextBox* search = pnlSearch(column);
    ListBox* itemList = pnlList(column, items, true);
    search->edited += [items, search] { SearchDataProvider(pnlSorted(pnlGame(), TTGame::GameItems), items, search); };
    pnlOnDoubleClick(itemList, [itemList, items] {
        const TBrnObjRef item = pnlSelected(itemList, items);
        // The current character is looked up at the moment of the click, so the item goes to the
        // right one after a character change.
        const TBrnObjRef character = pnlGame().GetLink(TTGame::GameCurrentCharacter);
        if (!item.IsEmpty() && !character.IsEmpty())
            TTCharacter(character).AddItem(item, false);
    });
    auto* right = new AlignSizer(1);
    row->Add(right, -1, alignNormal);
    auto* inventory = new BrnObjProvider;
    auto* remove = new Button("Remove Item");
    right->Add(remove, -1, alignNormal);
    ListBox* inventoryList = pnlList(right, inventory, false);
    remove->clickCallbacks += [inventoryList, inventory] {
        const TBrnObjRef item = pnlSelected(inventoryList, inventory);
        const TBrnObjRef character = pnlGame().GetLink(TTGame::GameCurrentCharacter);
        if (!item.IsEmpty() && !character.IsEmpty())
            TTCharacter(character).RemoveItem(item);
    };
    // The inventory is rebuilt on each update, so items gained or lost in the running game show up
    // too. The selection is held by row index, so after a removal the same index can stand for the
    // next item.
    ActivateConsolePanel(console, area, tabs, kPnlItemsTab, panel, [inventoryList, inventory] {
        inventory->items.clear();
        inventoryList->ClearBuffer(-1);
        TBList carried;
        pnlGame().GetLink(TTGame::GameCurrentCharacter).GetLinks(TTCharacter::CharacterItems, eOrderStored, carried);
        pnlFill(inventory, carried);
    });
}

namespace {

// What differs between the Values and the Conditions tab.
struct PnlVariableKind {
    // The side tab's position, handed on to ActivateConsolePanel.
    int tab;
    // The database table that is listed when "current scene only" is off.
    int table;
    // The scene's field that holds the objects listed when the box is on.
    int sceneField;
};

// Without a database the result is an empty list, so the panel opens with no rows.
TBList pnlAllOf(int table) {
    TBList list;
    if (TBrennac* db = pnlDatabase())
        db->GetList(table, list, false);
    return list;
}

TBList pnlSceneList(const TBrnObjRef& scene, int field) {
    TBList list;
    scene.GetList(field, list);
    return list;
}

// The shared part of both tabs; editor builds the editor into its sizer.
void pnlOpenVariables(TConsoleGUI& console, SwitchableComponent* area, TabBar* tabs, const PnlVariableKind kind,
                      const std::function<void(AlignSizer*, ListBox*, SearchableBrnObjProvider*)>& editor) {
    AlignSizer *row, *column;
    Container* panel = pnlFrame(row, column);
    // Both tabs share this number, so it is reset on opening. Otherwise the value left by the
    // other tab could equal the running scene's number and the first update would skip the refill.
    consolepanels::CurrentSceneId = -1;
    auto* provider = new SearchableBrnObjProvider;
    // A provisional fill with the whole table; with the box on and a scene running, the first
    // update replaces it with that scene's objects.
    pnlFill(provider, pnlAllOf(kind.table));
    TextBox* search = pnlSearch(column);
    auto* only = new CheckBox("current scene only");
    only->SetValue(consolepanels::CurrentScene);
    column->Add(only, -1, alignNormal);
    ListBox* list = pnlList(column, provider, false);
    auto* right = new AlignSizer(1);
    row->Add(right, -1, alignNormal);

    // The search runs over the same source the update uses, so typing never brings in objects of
    // other scenes while the box is on.
    search->edited += [provider, search, kind] {
        const TBList source = consolepanels::CurrentScene
                                  ? pnlSceneList(pnlGame().GetLink(TTGame::GameCurrentScene), kind.sceneField)
                                  : pnlAllOf(kind.table);
        SearchDataProvider(source, provider, search);
    };
    // Switching on resets the number to force a refill. Switching off leaves it alone, because a
    // number other than -1 is what tells the update to load the whole table once.
    only->changeCallbacks += [](bool on) {
        consolepanels::CurrentScene = on;
        if (on)
            consolepanels::CurrentSceneId = -1;
    };
    // The editor is called here and not stored, so passing it by reference is enough. What it
    // attaches to the list and provider must capture its own copies.
    editor(right, list, provider);
    // The list is refilled only on a change. In scene 12 the number goes from -1 to 12 with one
    // refill, and later updates do nothing. Box off: 12 is not -1, so the whole table is loaded
    // and the number returns to -1. Box on again: -1 differs from 12 and the scene's objects come
    // back. Entering scene 15 refills in the same way. The search box is passed along, so its
    // filter survives these refills.
    ActivateConsolePanel(console, area, tabs, kind.tab, panel, [provider, search, kind] {
        const TBrnObjRef scene = pnlGame().GetLink(TTGame::GameCurrentScene);
        const int number = scene.IsEmpty() ? -1 : scene.GetId().GetNr();
        if (consolepanels::CurrentScene) {
            if (consolepanels::CurrentSceneId != number) {
                consolepanels::CurrentSceneId = number;
                SearchDataProvider(pnlSceneList(scene, kind.sceneField), provider, search);
            }
        } else if (consolepanels::CurrentSceneId != -1) {
            SearchDataProvider(pnlAllOf(kind.table), provider, search);
            consolepanels::CurrentSceneId = -1;
        }
    });
}

}  // namespace

// Adds a number editor to the shared variables tab. Data runs both ways: selecting a row loads its
// integer into the spinner, and changing the spinner writes to the row selected at that moment.
void OpenValuesPanel(TConsoleGUI& console, SwitchableComponent* area, TabBar* tabs) {
    pnlOpenVariables(console, area, tabs, {kPnlValuesTab, kPnlValueTable, TTScene::SceneValues},
                     [](AlignSizer* sizer, ListBox* list, SearchableBrnObjProvider* provider) {
                         auto* spinner = new Spinner(-9999999, 9999999, 0);
                         sizer->Add(spinner, -1, alignNormal);
                         provider->selectionHandlers.push_back(
                             [spinner](TBrnObjRef value) { spinner->SetValue(value.GetInt(TTValue::ValueInt)); });
                         // With no row selected the new number goes nowhere. The write is made
                         // with eSendChanged.
                         spinner->valueCallbacks += [list, provider](int n) {
                             TBrnObjRef value = pnlSelected(list, provider);
                             if (!value.IsEmpty())
                                 value.SetValue(TTValue::ValueInt, n, eSendChanged);
                         };
                     });
}

// Adds a true and false pair to the shared variables tab, which edits the selected condition.
void OpenConditionsPanel(TConsoleGUI& console, SwitchableComponent* area, TabBar* tabs) {
    pnlOpenVariables(console, area, tabs, {kPnlConditionsTab, kPnlConditionTable, TTScene::SceneConditions},
                     [](AlignSizer* sizer, ListBox* list, SearchableBrnObjProvider* provider) {
                         auto* yes = new RadioButton("true");
                         auto* no = new RadioButton("false");
                         sizer->Add(yes, -1, alignNormal);
                         sizer->Add(no, -1, alignNormal);
                         provider->selectionHandlers.push_back([yes, no](TBrnObjRef condition) {
                             // An empty reference leaves the two buttons as they were.
                             if (condition.IsEmpty())
                                 return;
                             const bool value = condition.GetBool(TTCondition::ConditionValue);
                             yes->SetValue(value);
                             no->SetValue(!value);
                         });
                         // Writes to the selected condition and then notifies the provider, so the
                         // buttons are set again from the stored value and stay opposite to each
                         // other. With nothing selected the notification carries an empty
                         // reference, which the handler above ignores.
                         auto set = [list, provider](bool value) {
                             TBrnObjRef condition = pnlSelected(list, provider);
                             if (!condition.IsEmpty())
                                 condition.SetValue(TTCondition::ConditionValue, value, eSendChanged);
                             provider->Notify(condition);
                         };
                         // The callbacks ignore their own argument: each button stands for one
                         // fixed value.
                         yes->selectCallbacks += [set](bool) { set(true); };
                         no->selectCallbacks += [set](bool) { set(false); };
                     });
}

// Lists the running actions and, beside them, the parts of the selected one with the current part
// marked. The list is polled: each update reads the table again and notifies the selection, which
// is what moves the mark along.
void OpenActionsPanel(TConsoleGUI& console, SwitchableComponent* area, TabBar* tabs) {
    AlignSizer *row, *left;
    Container* panel = pnlFrame(row, left);
    auto* running = new SearchableBrnObjProvider;
    pnlFill(running, pnlAllOf(kPnlRunningActionTable));
    ListBox* runningList = pnlList(left, running, false);
    auto* right = new AlignSizer(1);
    row->Add(right, -1, alignNormal);
    auto* parts = new BrnObjProvider;
    ListBox* partList = pnlList(right, parts, false);

    running->selectionHandlers.push_back([parts, partList](TBrnObjRef active) {
        if (active.IsEmpty())
            return;
        // The running entry only links to the action it stands for; the parts belong to that
        // action. They are sorted by order because the part index below is used directly as a row
        // number: index 2 marks the third row.
        const TBList list = pnlSorted(active.GetLink(TSAction::ActionSavedObject), TTAction::ActionActionParts);
        partList->ClearBuffer(-1);
        parts->items.clear();
        pnlFill(parts, list);
        parts->markedRow = active.GetInt(TSAction::ActionActionPartIndex);
    });
    // Selects the first action on opening. This comes after the handler is attached, so the
    // selection can already fill the parts list.
    if (running->GetCount() > 0)
        runningList->SelectionAdd(0, true);
    // Actions start and end while the panel is open, so the rows are rebuilt on each update. The
    // selection is a row index, not an action: when the action in row 0 ends, the one that moves
    // up to row 0 is shown next.
    ActivateConsolePanel(console, area, tabs, kPnlActionsTab, panel, [running, runningList] {
        running->items.clear();
        running->matchRanges.clear();
        pnlFill(running, pnlAllOf(kPnlRunningActionTable));
        runningList->ClearBuffer(-1);
        // Passes the selected action on again even if the row is unchanged, since its part index
        // may have moved. If the list has become empty, the reference is empty and the handler
        // keeps the last parts on view.
        running->Notify(pnlSelected(runningList, running));
    });
}
