// Savegame slots of a menu scene: a grid of rectangles, each showing one
// savegame's snapshot and caption, paged by a fixed step; a click selects a
// slot and game control's load, save and delete work on the selection.
#pragma once

#include <memory>
#include <vector>

#include "base/wxgeometry.h"

class TBrennacGame;
class TMSavegame;
struct TMatrix3;

class TSceneSlots {
public:
    TSceneSlots();
    virtual ~TSceneSlots();
    TSceneSlots(const TSceneSlots&) = delete;
    TSceneSlots& operator=(const TSceneSlots&) = delete;

    // The slot rectangles (window coordinates) and the scroll step as the
    // scene stores it; the slot size is the first rectangle's.
    void SetSlots(const std::vector<wxRect>& slots, int scrollStep, TBrennacGame* game);
    // One savegame per existing file, the window on the last page.
    void SetSavegames();
    void SetSavegames(const std::vector<int>& numbers);
    // Only the savegames in the slots are active (read caption and snapshot).
    void SetActiveSavegames();
    void ScrollSavegames(bool back);
    // The slot under the point selects firstSavegame + its index, even past
    // the end; outside every slot the selection stays.
    void SelectSavegame(const wxPoint& point);
    void SetSelectedSavegame(int index) { selectedSavegame = index; }
    // A selection past the end gets a new savegame with create, which then
    // becomes the selection.
    TMSavegame* GetSelectedSavegame(bool create);
    void DeleteSelectedSavegame();
    TMSavegame* GetSavegameAt(const wxPoint& point) const;
    void DrawSaveGames(const TMatrix3& matrix);
    void DrawSaveGameNames(const TMatrix3& matrix);
    void ClearSavegames();

    // Indices of the visible savegames: [first, end).
    int VisibleEnd() const;
    int SavegameCount() const { return static_cast<int>(savegames.size()); }
    TMSavegame* SavegameAt(int index) const;

    std::vector<std::unique_ptr<TMSavegame>> savegames;
    std::vector<wxRect> savegameSlots;
    wxSize savegameSlotSize{0, 0};
    int scrollStep = 0;
    int selectedSavegame = -1;
    int firstSavegame = 0;

protected:
    // A savegame of that number (tests make ones that touch no file).
    virtual std::unique_ptr<TMSavegame> newSavegame(int number);

    TBrennacGame* m_game = nullptr;
};
