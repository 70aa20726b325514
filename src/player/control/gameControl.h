// The game control object: the one owner of a running game's database and
// its runtime managers. So far it loads the game and runs empty frames; the
// frame's content (scenes, entities, interfaces, texts, the cursor) joins
// Update and Draw, and the game's input joins the message operations, as
// those subsystems arrive.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "base/wxstring.h"
#include "player/main/eventTranslation.h"

class TBrennacGame;
class TPictureIO;
class TSoundInterface;

class TGameControl : public TFrameTarget {
public:
    TGameControl();
    ~TGameControl() override;
    TGameControl(const TGameControl&) = delete;
    TGameControl& operator=(const TGameControl&) = delete;

    // First part of loading: recognises the game file by its first four
    // bytes ("BRN5"/"BRN3" a compiled game, "<?xm"/"BBIN" a project file),
    // opens a compiled game's containers and reads the game object. `file`
    // becomes the name the rest of the loading uses and `password` the
    // password it needs. Never logs the password.
    bool PreLoad(wxString& file, wxString& password, bool loadingScreen);
    // Reads the rest of the game data; when no graphics interface exists
    // yet, createGraphics is called after the data are read and loading
    // stops when it fails.
    bool LoadAndInitGame(const wxString& file, const wxString& password, const wxString& language, bool loadingScreen,
                         const std::function<bool()>& createGraphics);
    // The state of savegame slot N over the loaded game ("savegameNN.dat").
    bool LoadSavegameSlot(long slot, const wxString& password);
    bool IsCompiledGame() const { return m_compiled; }

    // One frame's update and drawing.
    void Update();
    void Draw(bool present);

    bool GetQuitGame() const { return m_quit; }
    void QuitGame() { m_quit = true; }
    void DisableMovies(bool off) { m_moviesDisabled = off; }
    bool MoviesDisabled() const { return m_moviesDisabled; }

    TBrennacGame* GetGame() const { return m_game; }
    // Hands the database to the caller, who deletes it after the script
    // state that still refers to it is closed.
    TBrennacGame* ReleaseGame();
    TSoundInterface* GetSoundManager() const { return m_sound.get(); }

    // TFrameTarget
    void Pause() override;
    void Resume() override;

private:
    TBrennacGame* m_game = nullptr;
    std::unique_ptr<TSoundInterface> m_sound;
    // Until scenes are played, the first scene's picture is the frame.
    std::unique_ptr<TPictureIO> m_firstScenePicture;
    bool m_compiled = false;
    bool m_quit = false;
    bool m_moviesDisabled = false;
};

// The one game control of the process; null outside a running game.
extern TGameControl* g_pGameControl;
