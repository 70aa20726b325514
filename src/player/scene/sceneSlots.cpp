// Savegame slots of a menu scene.
#include "player/scene/sceneSlots.h"

#include <cstdlib>

#include "player/savegame/savegameManaged.h"

// Defined here because the header only forward-declares TMSavegame: destroying the list of
// unique_ptr needs the complete type.
TSceneSlots::TSceneSlots() = default;
TSceneSlots::~TSceneSlots() = default;

std::unique_ptr<TMSavegame> TSceneSlots::newSavegame(int number) {
    return std::make_unique<TMSavegame>(false, number, savegameSlotSize.width, savegameSlotSize.height, m_game);
}

// Has to run before SetSavegames, which takes the slot count, the snapshot size and the game from
// here. An empty list gives a size of 0 by 0, as there is no first rectangle to read.
void TSceneSlots::SetSlots(const std::vector<wxRect>& slots, int step, TBrennacGame* game) {
    savegameSlots = slots;
    savegameSlotSize = slots.empty() ? wxSize(0, 0) : wxSize(slots.front().width, slots.front().height);
    scrollStep = step;
    m_game = game;
    selectedSavegame = -1;
    firstSavegame = 0;
}

void TSceneSlots::SetSavegames() {
    std::vector<int> numbers;
    if (!TMSavegame::GetExistingSaveGames(numbers))
        return;
    SetSavegames(numbers);
}

void TSceneSlots::SetSavegames(const std::vector<int>& numbers) {
    firstSavegame = 0;
    // The window opens on the last page: the smallest multiple of the step
    // that leaves no more savegames than slots after it.
    const long long step = std::llabs(static_cast<long long>(scrollStep));
    const long long count = static_cast<long long>(numbers.size());
    const long long slots = static_cast<long long>(savegameSlots.size());
    // With 10 savegames, 4 slots and a step of 4 this is (10 - 4 + 3) / 4 * 4 = 8, so the window
    // shows indices 8 and 9. A step of 0 would divide by zero, so it leaves the window at 0.
    if (step != 0 && count > slots)
        firstSavegame = static_cast<int>((count - slots + step - 1) / step * step);
    for (int number : numbers)
        savegames.push_back(newSavegame(number));
    SetActiveSavegames();
}

// Caps the window at the end of the list: first 8 with 4 slots and 10 savegames gives 10. If the
// list shrinks, the result can fall below firstSavegame, and loops over the window then run zero
// times.
int TSceneSlots::VisibleEnd() const {
    const long long end = static_cast<long long>(firstSavegame) + static_cast<long long>(savegameSlots.size());
    return static_cast<int>(std::min<long long>(end, static_cast<long long>(savegames.size())));
}

void TSceneSlots::SetActiveSavegames() {
    // Only the savegames in the slots read their files: one per slot, not one
    // per savegame on the pages after the window.
    const int end = VisibleEnd();
    for (int i = 0; i < SavegameCount(); ++i)
        savegames[static_cast<size_t>(i)]->SetActive(i >= firstSavegame && i < end);
}

void TSceneSlots::ScrollSavegames(bool back) {
    // A step past the end changes nothing, but landing exactly on the end is allowed: with 8
    // savegames and a step of 4 the window goes from 4 to 8, a page of empty slots. With 6
    // savegames it stays at 4.
    const long long next = static_cast<long long>(firstSavegame) + (back ? -1LL : 1LL) * scrollStep;
    if (next < 0)
        firstSavegame = 0;
    else if (next <= static_cast<long long>(savegames.size()))
        firstSavegame = static_cast<int>(next);
    SetActiveSavegames();
}

void TSceneSlots::SelectSavegame(const wxPoint& point) {
    for (size_t i = 0; i < savegameSlots.size(); ++i)
        if (savegameSlots[i].Contains(point)) {
            // With the window at 4, a click in slot 2 selects index 6.
            selectedSavegame = firstSavegame + static_cast<int>(i);
            return;
        }
}

TMSavegame* TSceneSlots::SavegameAt(int index) const {
    return index >= 0 && index < SavegameCount() ? savegames[static_cast<size_t>(index)].get() : nullptr;
}

TMSavegame* TSceneSlots::GetSelectedSavegame(bool create) {
    if (selectedSavegame < 0)
        return nullptr;
    if (TMSavegame* s = SavegameAt(selectedSavegame))
        return s;
    if (!create)
        return nullptr;
    const int number = savegames.empty() ? 0 : savegames.back()->GetSavegameNr() + 1;
    savegames.push_back(newSavegame(number));
    // The selection stays on the empty slot: a second save there makes
    // another savegame instead of overwriting this one.
    return savegames.back().get();
}

void TSceneSlots::DeleteSelectedSavegame() {
    if (!SavegameAt(selectedSavegame))
        return;
    // Frees the savegame, so pointers to it from GetSelectedSavegame or GetSavegameAt end here;
    // later ones move down one index.
    savegames.erase(savegames.begin() + selectedSavegame);
}

TMSavegame* TSceneSlots::GetSavegameAt(const wxPoint& point) const {
    for (size_t i = 0; i < savegameSlots.size(); ++i)
        if (savegameSlots[i].Contains(point))
            return SavegameAt(firstSavegame + static_cast<int>(i));
    return nullptr;
}

void TSceneSlots::DrawSaveGames(const TMatrix3& matrix) {
    const int end = VisibleEnd();
    for (int i = firstSavegame; i < end; ++i) {
        TMSavegame* s = savegames[static_cast<size_t>(i)].get();
        s->SetScreenshotRect(savegameSlots[static_cast<size_t>(i - firstSavegame)]);
        s->Draw(matrix);
    }
}

void TSceneSlots::DrawSaveGameNames(const TMatrix3& matrix) {
    const int end = VisibleEnd();
    for (int i = firstSavegame; i < end; ++i) {
        TMSavegame* s = savegames[static_cast<size_t>(i)].get();
        // Set again here, so the captions don't depend on DrawSaveGames having run first.
        s->SetScreenshotRect(savegameSlots[static_cast<size_t>(i - firstSavegame)]);
        s->DrawText(matrix);
    }
}

void TSceneSlots::ClearSavegames() {
    // The rectangles go too, so SetSlots has to run again before the next SetSavegames.
    savegameSlots.clear();
    savegames.clear();
}
