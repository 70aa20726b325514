// The console's Savegames side tab: the bookmark and savegame files of the
// save path, loaded, overwritten, created and deleted through game control.
#include <algorithm>

#include "data/schema/brennacgame.h"
#include "data/schema/game.h"
#include "graphics/graphics.h"
#include "gui/controls.h"
#include "gui/listbox.h"
#include "gui/scrollpane.h"
#include "gui/sizer.h"
#include "player/control/gameControl.h"
#include "player/gameParts.h"
#include "player/devtools/consoleGui.h"
#include "player/devtools/consolePanelHelpers.h"
#include "player/devtools/consolePanels.h"
#include "player/savegame/savegameManaged.h"

// Lists the bookmark and savegame files in a panel and passes loading and saving to a set of
// replaceable callbacks. Reload builds one slot for each file and a matching text row, then adds a
// "<new>" row, so a row index below the slot count is a file and the index equal to it is the new
// entry. Selected, Save and DoubleClick rest on that numbering. Save and Delete end in a reload,
// which destroys the slots and so ends the life of pointers taken from them.
TSavegameActions GameSavegameActions() {
    TSavegameActions a;
    // Game control is looked up at each call, not when the actions are built; without it load and
    // save answer false.
    a.load = [](TMSavegame* slot) { return g_pGameControl && g_pGameControl->LoadGame(slot); };
    a.save = [](TMSavegame* slot) { return g_pGameControl && g_pGameControl->SaveGame(slot); };
    a.snapshot = [] {
        if (graphics)
            graphics->MakeSnapshotForSavegame(false);
    };
    // Without game control the resolution is (0, 0), which leads to a snapshot size of 0 by 0.
    a.resolution = [] {
        if (!g_pGameControl)
            return wxPoint(0, 0);
        return GameParts()->GetGameObject().GetPoint(TTGame::GameWindowResolution);
    };
    // Unlike the callbacks, the game pointer is fetched once and stays the same for the panel's
    // life.
    a.game = GameParts() ? GameParts()->GetGame() : nullptr;
    return a;
}

// For 1366 by 768 this gives 227 by 128, since 227.67 loses its fraction.
wxSize SavegameSnapshotSize(const wxPoint& resolution) {
    return wxSize(static_cast<int>(resolution.x / 6.0), static_cast<int>(resolution.y / 6.0));
}

// Bookmarks count only when there are no savegames: savegames 1 and 4 with bookmark 9 start at 5,
// and if files 5 and 6 exist the result is 7. With both lists empty the search starts at 0. The
// limit of 1000000 ends the loop even if the check keeps answering true; an empty check skips the
// search.
int NewSavegameNumber(const std::vector<int>& bookmarks, const std::vector<int>& savegames,
                      const std::function<bool(int)>& savegameExists) {
    int number = 0;
    if (!savegames.empty())
        number = *std::max_element(savegames.begin(), savegames.end()) + 1;
    else if (!bookmarks.empty())
        number = *std::max_element(bookmarks.begin(), bookmarks.end()) + 1;
    // A file made since the list was read is never overwritten.
    while (number < 1000000 && savegameExists && savegameExists(number))
        ++number;
    return number;
}

TSavegamesPanel::TSavegamesPanel(TSavegameActions actions) : m_actions(std::move(actions)) {}

// Defined here because the header only forward-declares TMSavegame, and destroying the unique_ptr
// slots needs the full type.
TSavegamesPanel::~TSavegamesPanel() = default;

// Gives null for no selection and for the "<new>" row, whose index is past the last slot. The slot
// stays owned by the vector and is valid until the next Reload.
TMSavegame* TSavegamesPanel::selectedSlot() const {
    const int row = list ? list->GetSelection() : -1;
    if (row < 0 || static_cast<size_t>(row) >= slots.size())
        return nullptr;
    return slots[static_cast<size_t>(row)].get();
}

void TSavegamesPanel::Reload() {
    slots.clear();
    std::vector<int> bookmarks, savegames;
    TMSavegame::GetExistingBookmarks(bookmarks);
    TMSavegame::GetExistingSaveGames(savegames);
    const wxSize snapshot = SavegameSnapshotSize(m_actions.resolution ? m_actions.resolution() : wxPoint(0, 0));
    std::vector<std::string> texts;
    // Slot and text are pushed together, which keeps their indexes equal. Two bookmarks and three
    // savegames take rows 0 to 4, and "<new>" becomes row 5.
    auto add = [&](bool bookmark, int n) {
        slots.push_back(std::make_unique<TMSavegame>(bookmark, n, snapshot.width, snapshot.height, m_actions.game));
        texts.push_back(slots.back()->GetFileName().GetFullPath().ToStdString());
    };
    for (int n : bookmarks)
        add(true, n);
    for (int n : savegames)
        add(false, n);
    texts.push_back("<new>");
    if (rows)
        rows->SetData(texts);
    // The old row index may now name another file: nothing stays picked.
    if (list)
        list->SelectionClear();
    if (loadButton)
        loadButton->Disable();
    if (saveButton)
        saveButton->Disable();
    if (deleteButton)
        deleteButton->Disable();
}

// Saving is allowed one row further than loading and deleting, because "<new>" has no file yet.
void TSavegamesPanel::Selected(int row) {
    const bool file = row >= 0 && static_cast<size_t>(row) < slots.size();
    if (loadButton)
        loadButton->Enable(file);
    if (deleteButton)
        deleteButton->Enable(file);
    if (saveButton)
        saveButton->Enable(row >= 0 && static_cast<size_t>(row) <= slots.size());
}

void TSavegamesPanel::Load() {
    if (TMSavegame* slot = selectedSlot())
        if (m_actions.load)
            m_actions.load(slot);
}

void TSavegamesPanel::Save() {
    const int row = list ? list->GetSelection() : -1;
    if (row < 0)
        return;
    // The new number is worked out from the listed slots and then checked against the disk through
    // temporary TMSavegame objects.
    if (static_cast<size_t>(row) == slots.size()) {
        std::vector<int> bookmarks, savegames;
        for (const auto& s : slots)
            (s->IsBookmark() ? bookmarks : savegames).push_back(s->GetSavegameNr());
        const wxSize snapshot = SavegameSnapshotSize(m_actions.resolution ? m_actions.resolution() : wxPoint(0, 0));
        TBrennacGame* game = m_actions.game;
        const int number = NewSavegameNumber(bookmarks, savegames, [&](int n) {
            return TMSavegame(false, n, snapshot.width, snapshot.height, game).Exists();
        });
        // This slot lives only for the save call; the reload below brings the new file into the
        // list.
        TMSavegame slot(false, number, snapshot.width, snapshot.height, game);
        // The screen is captured before the save call; overwriting a listed slot skips this step.
        if (m_actions.snapshot)
            m_actions.snapshot();
        if (m_actions.save)
            m_actions.save(&slot);
    } else if (TMSavegame* slot = selectedSlot()) {
        if (m_actions.save)
            m_actions.save(slot);
    }
    // Going through the button runs whatever is attached to its click; without a button the list
    // is reloaded directly.
    if (reloadButton)
        reloadButton->clickCallbacks();
    else
        Reload();
}

void TSavegamesPanel::Delete() {
    if (TMSavegame* slot = selectedSlot())
        slot->Delete();
    if (reloadButton)
        reloadButton->clickCallbacks();
    else
        Reload();
}

// On "<new>" this acts as a click on Save, on a file as a click on Load.
void TSavegamesPanel::DoubleClick() {
    const int row = list ? list->GetSelection() : -1;
    if (row < 0)
        return;
    Button* target = static_cast<size_t>(row) == slots.size() ? saveButton : loadButton;
    if (target)
        target->clickCallbacks();
}

Container* TSavegamesPanel::Build(std::shared_ptr<TSavegamesPanel> self) {
    auto* panel = new Container("");
    auto* sizer = new AlignSizer(0);
    panel->SetSizer(sizer);
    self->rows = new StringVecDataProvider;
    self->rows->canRename = false;
    self->list = new ListBox(self->rows);
    sizer->Add(new ScrollPane(self->list), -1, alignNormal);
    auto* buttons = new AlignSizer(1);
    sizer->Add(buttons, -1, alignNormal);
    self->reloadButton = new Button("Reload");
    self->loadButton = new Button("Load");
    self->saveButton = new Button("Save");
    self->deleteButton = new Button("Delete");
    for (Button* b : {self->reloadButton, self->loadButton, self->saveButton, self->deleteButton})
        buttons->Add(b, -1, alignNormal);
    self->loadButton->Disable();
    self->saveButton->Disable();
    self->deleteButton->Disable();

    // The widgets hold the panel's state; it holds plain pointers to them.
    TSavegamesPanel* p = self.get();
    // This one callback holds the shared pointer and keeps the panel object alive as long as the
    // button's callbacks exist. The others can therefore do with a plain pointer.
    self->reloadButton->clickCallbacks += [self] { self->Reload(); };
    self->rows->selectionCallbacks += [p](int row) { p->Selected(row); };
    self->loadButton->clickCallbacks += [p] { p->Load(); };
    self->saveButton->clickCallbacks += [p] { p->Save(); };
    self->deleteButton->clickCallbacks += [p] { p->Delete(); };
    self->list->Bind(evLeftDClick, [p](Event*) {
        p->DoubleClick();
        return true;
    });
    // The first fill takes the same path as a click, so it must come after the callback is
    // attached.
    self->reloadButton->clickCallbacks();
    return panel;
}

// The local shared pointer ends with this function; the reload callback carries the state on. The
// null update means the tab has no per-frame work.
void OpenSavegamesPanel(TConsoleGUI& console, SwitchableComponent* area, TabBar* tabs) {
    auto state = std::make_shared<TSavegamesPanel>(GameSavegameActions());
    Container* panel = TSavegamesPanel::Build(state);
    ActivateConsolePanel(console, area, tabs, 14, panel, nullptr);
}
