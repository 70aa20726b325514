// One savegame or bookmark slot: its file in the savegame folder, the writing
// of a save's container (the game state and, for savegames, a WebP snapshot),
// the caption, game file and snapshot read back from an existing file, and
// the listing of the slots that exist.
#pragma once

#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "base/wxfilename.h"
#include "base/wxgeometry.h"
#include "base/wxstring.h"
#include "data/brnid.h"

class TBrennacGame;
class TBrnObjRef;
class TBufferedProjectFileWriter;
class TMemoryBuffer;
class TPictureIO;
struct TMatrix3;

class TMSavegame {
public:
    TMSavegame(bool bookmark, int number, int snapshotWidth, int snapshotHeight, TBrennacGame* game);
    virtual ~TMSavegame();
    TMSavegame(const TMSavegame&) = delete;
    TMSavegame& operator=(const TMSavegame&) = delete;

    // The save path from the per-game folders (once they are known).
    static void InitSaveGamePath();
    static void SetSaveGamePath(const wxString& path) { s_strSaveGamePath = path; }
    static const wxString& GetSaveGamePath() { return s_strSaveGamePath; }
    // The numbers of the existing savegame (bookmark) files, ascending.
    static bool GetExistingSaveGames(std::vector<int>& out);
    static bool GetExistingBookmarks(std::vector<int>& out);
    // Whether any savegame file exists (bookmarks do not count).
    static bool SavegameExists();
    // The caption of a new save on that scene; the clock may be replaced.
    static wxString MakeSaveGameName(const TBrnObjRef& scene);
    static wxString MakeSaveGameName(const wxString& sceneName, const std::tm* localTime);
    static void SetClock(std::time_t (*clock)()) { s_clock = clock; }

    wxFileName GetFileName() const;
    int GetSavegameNr() const { return m_number; }
    bool IsBookmark() const { return m_bookmark; }
    wxSize GetSnapshotSize() const { return wxSize(m_snapshotWidth, m_snapshotHeight); }
    const wxString& GetSavegameComposedFile() const { return m_gameFile; }
    const wxString& GetCaption() const { return m_caption; }
    const TId& GetScene() const { return m_scene; }
    bool IsActive() const { return m_active; }
    TPictureIO& GetSnapshot() { return *m_snapshot; }

    // The snapshot of the graphics interface encoded as WebP into out; false
    // without one.
    bool SaveSnapShot(TMemoryBuffer& out);
    // Writes the slot's file from the serialised game state; false (logged)
    // when nothing or not everything was written (the old file stays).
    bool SaveGame(const TBufferedProjectFileWriter& writer);
    void SetActive(bool active);
    // Reads caption and game file of the slot's file; always false.
    bool CheckBrnPaths();
    void SetScreenshotRect(const wxRect& rect);
    void Draw(const TMatrix3& matrix);
    void DrawText(const TMatrix3& matrix);
    bool Exists() const;
    bool Delete();
    void SetSaveDataOnline(bool) {}

    // Where the caption starts relative to its position for an alignment
    // (0 left, 1 right, 2 and beyond centred) and the slot width.
    static int CaptionOffset(int alignment, int slotWidth);
    int GetAlignmentOffset() const { return m_alignmentOffset; }

private:
    // Registers this slot's file as the savegame container.
    bool openOwnFile() const;
    // Caption, game file and (with scene) scene from a temporary database.
    bool readState(bool withScene);
    wxString snapshotPath() const;

    std::unique_ptr<TPictureIO> m_snapshot;
    bool m_snapshotFailed = false;
    wxString m_caption;
    wxString m_gameFile;
    wxPoint m_captionPosition{0, 0};
    wxPoint m_snapshotPosition{0, 0};
    TId m_scene{-1, -1};
    int m_alignmentOffset = 0;
    int m_number = 0;
    int m_snapshotWidth = 0;
    int m_snapshotHeight = 0;
    TBrennacGame* m_game = nullptr;
    bool m_active = false;
    bool m_bookmark = false;

    static inline wxString s_strSaveGamePath;
    static inline std::time_t (*s_clock)() = nullptr;
};

// The state entry of a savegame file as the writer handed it to the slot
// (the bytes its code is made over), read through a container of its own:
// the savegame registration stays as it was. False when there is none.
bool ReadSavegameState(const wxFileName& file, std::string& state);

// The savegame container's entry names.
wxString SavegameStateEntryName(int number);
wxString SavegameSnapshotEntryName(int number);
