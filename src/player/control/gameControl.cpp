// Loading the game and the empty frame.
#include "player/control/gameControl.h"

#include <cstring>
#include <filesystem>

#include "audio/soundFFMPEG.h"
#include "base/standardpaths.h"
#include "base/wxfile.h"
#include "base/wxlog.h"
#include "data/schema/brennacgame.h"
#include "data/schema/game.h"
#include "files/composedfileManager.h"
#include "files/gamebuilder.h"
#include "data/brnobjref.h"
#include "graphics/graphics.h"
#include "graphics/pictures/picture.h"

TGameControl* g_pGameControl = nullptr;

TGameControl::TGameControl() : m_game(new TBrennacGame()), m_sound(std::make_unique<TSoundFFMPEG>()) {}

TGameControl::~TGameControl() {
    m_firstScenePicture.reset();
    m_sound.reset();
    delete m_game;
}

TBrennacGame* TGameControl::ReleaseGame() {
    TBrennacGame* game = m_game;
    m_game = nullptr;
    return game;
}

bool TGameControl::PreLoad(wxString& file, wxString& password, bool /*loadingScreen*/) {
    if (file.empty()) {
        if (wxLog::loglevel >= wxLOG_Error)
            wxLog::log(wxLOG_Error, L"No game file given.");
        return false;
    }
    char magic[4] = {};
    wxFile in;
    if (!in.Open(file, "rb") || in.Read(magic, 4) != 4) {
        if (wxLog::loglevel >= wxLOG_Error)
            wxLog::log(wxLOG_Error, L"Cannot read the game file %s.", file);
        return false;
    }
    in.Close();

    if (std::memcmp(magic, "BRN5", 4) == 0 || std::memcmp(magic, "BRN3", 4) == 0) {
        const wxFileName main(file);
        TComposedFileManager::ReleaseAll();
        if (!TComposedFileManager::InitMainContainer(main, password))
            return false;
        if (!m_game->Load(wxFileName(wxString(kCompiledGameData)), password, eSaveGameNo, eLoadingPreload, nullptr,
                          nullptr, nullptr))
            return false;
        std::vector<TCharHolder> names;
        m_game->GetGamePointer()->GetStrings(TTGame::GameContainers, names);
        if (!names.empty()) {
            // The game's further containers sit beside its main one.
            const std::filesystem::path folder = std::filesystem::path(file.mb_str()).parent_path();
            std::vector<wxString> paths;
            for (const TCharHolder& name : names) {
                const std::filesystem::path leaf = std::filesystem::path(std::string(wxString(name.c_str()).mb_str()));
                if (leaf.has_parent_path() || leaf.filename() == ".." || leaf.empty()) {
                    if (wxLog::loglevel >= wxLOG_Error)
                        wxLog::log(wxLOG_Error, L"The game lists a container outside its folder: %s",
                                   wxString(name.c_str()));
                    return false;
                }
                paths.push_back(wxString((folder / leaf).string()));
            }
            if (!TComposedFileManager::Init(main, password, paths))
                return false;
        }
        m_compiled = true;
        file = kCompiledGameData;
        return true;
    }
    if (std::memcmp(magic, "<?xm", 4) == 0 || std::memcmp(magic, "BBIN", 4) == 0) {
        m_compiled = false;
        return m_game->Load(wxFileName(file), password, eSaveGameNo, eLoadingPreload, nullptr, nullptr, nullptr);
    }
    if (wxLog::loglevel >= wxLOG_Error)
        wxLog::log(wxLOG_Error, L"%s is no game file.", file);
    return false;
}

bool TGameControl::LoadAndInitGame(const wxString& file, const wxString& password, const wxString& /*language*/,
                                   bool /*loadingScreen*/, const std::function<bool()>& createGraphics) {
    if (!m_game->LoadDataGame(wxFileName(file), password, eLoadingContinue, false, nullptr, nullptr)) {
        if (wxLog::loglevel >= wxLOG_Error)
            wxLog::log(wxLOG_Error, L"Loading the game data of %s failed.", file);
        return false;
    }
    if (!graphics && createGraphics && !createGraphics())
        return false;
    // Cursors, characters, interfaces, fonts, actions and scripts are set up here.
    TBList scenes;
    if (graphics && m_game->GetList(eScenes, scenes, false) && scenes.size() > 0) {
        constexpr int kSceneSprite = 236;
        const TSprite& sprite = scenes[0]->GetSprite(kSceneSprite);
        if (!sprite.GetPath().GetFullPath().empty()) {
            m_firstScenePicture = std::make_unique<TPictureIO>(sprite, false);
            if (!m_firstScenePicture->LoadPicture(sprite.GetPath(), TPictureIO::eLoadCached))
                m_firstScenePicture.reset();
        }
    }
    return true;
}

bool TGameControl::LoadSavegameSlot(long slot, const wxString& password) {
    TStandardPaths paths;
    const wxString name = paths.GetSavegamePath() + wxString::Format(L"/savegame%02ld.dat", slot);
    if (wxLog::loglevel >= wxLOG_Info)
        wxLog::log(wxLOG_Info, L"Loading savegame %s", name);
    if (!wxFile::Exists(name)) {
        if (wxLog::loglevel >= wxLOG_Error)
            wxLog::log(wxLOG_Error, L"There is no savegame %s.", name);
        return false;
    }
    return m_game->LoadSaveGame(wxFileName(name), password);
}

void TGameControl::Update() {
    // Engine events, scene movement, animations, characters, texts, actions,
    // sound, picture preloading and the entity systems update here.
    if (m_sound)
        m_sound->Update();
}

void TGameControl::Draw(bool present) {
    if (!graphics)
        return;
    graphics->BeforeDrawScene(true, 0);
    // The scene, its entities, interfaces, texts, dialog and cursor draw here.
    if (m_firstScenePicture) {
        TMatrix3 identity;
        identity.Identity();
        m_firstScenePicture->Draw(identity, 1.0f, 0xffffffffu, 1.0f, nullptr);
    }
    graphics->AfterDrawScene(present, true);
}

void TGameControl::Pause() {
    if (m_sound)
        m_sound->PauseAll(false);
}

void TGameControl::Resume() {
    if (m_sound)
        m_sound->ContinueAll(false);
}
