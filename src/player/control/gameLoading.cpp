// Loading a game behind its loading screen, and replacing it by another.
#include <cstring>
#include <filesystem>

#include "audio/soundInterface.h"
#include "base/standardpaths.h"
#include "base/wxfile.h"
#include "base/wxlog.h"
#include "data/datahooks.h"
#include "data/schema/brennacgame.h"
#include "data/schema/game.h"
#include "data/schema/interface.h"
#include "data/schema/objectpath.h"
#include "data/schema/script.h"
#include "data/schema/text.h"
#include "data/typegroup.h"
#include "data/xmlnames.h"
#include "files/brennacLoad.h"
#include "files/composedfile.h"
#include "files/composedfileManager.h"
#include "files/gamebuilder.h"
#include "files/namedFiles.h"
#include "fonts/cfont.h"
#include "graphics/graphics.h"
#include "player/cursorControl.h"
#include "player/control/gameControl.h"
#include "player/runtimeServices.h"
#include "player/display.h"
#include "script/brnLua.h"
#include "store/eosSDK.h"
#include "zorbel/runtime/ZorbelScope.h"
#include "zorbel/runtime/library/ZbFiles.h"

namespace {

// Compares exactly four bytes, so the magic needs no terminating zero and must not be treated as a
// C string.
bool isMagic(const char magic[4], const char* kind) { return std::memcmp(magic, kind, 4) == 0; }

// A name from the game data that must stay a plain file name in the game's folder.
bool plainName(const wxString& name) {
    // A separator anywhere gives the path a parent, so "../x.dat", "/x.dat" and "sub/x.dat" all
    // fail, while "x.dat" passes. The names "." and ".." have no parent part and must be refused
    // by name.
    const std::filesystem::path leaf(std::string(name.mb_str()));
    return !name.empty() && !leaf.has_parent_path() && leaf.filename() != ".." && leaf.filename() != ".";
}

void logError(const wchar_t* format, const wxString& text) { BRN_LOG(wxLOG_Error, format, text); }

// A link that names no object leaves its field empty wherever it is read:
// said once, as the game is loaded, with the field that holds it.
void logUnresolvedLinks(TBrennac& game) {
    // The visit below produces nothing but warnings, so it is skipped when the log level would
    // drop them.
    if (wxLog::loglevel < wxLOG_Warning)
        return;
    brnVisitLinkProblems(game, [](const TLinkProblem& p) {
        // The visitor may be handed other problems too; those whose target does exist are passed
        // over here.
        if (!p.missing)
            return;
        const TTypeGroup* group = p.object.GetObjectPointer()->GetTypeGroup();
        // The index counts from 0 and the message from 1, so index 0 reads " (link 1)". A negative
        // index means the field has no position to name, and the text stays empty.
        const wxString where = p.index >= 0 ? wxString::Format(L" (link %d)", p.index + 1) : wxString();
        wxLog::log(wxLOG_Warning, L"%s of %s '%s' %s%s names %s, which does not exist: it leads nowhere",
                   TXMLNames::GetString(p.field), group ? TXMLNames::GetString(group->GetDescription()) : wxString(),
                   wxString(p.object.GetName().c_str()), IdStr(p.object), where, IdStr(p.target));
    });
}

}  // namespace

// Fills all four bytes whatever happens. A file that cannot be opened leaves "EOF_", which matches
// none of the known kinds, so callers need no separate error result.
void ReadGameFileMagic(const wxString& file, char magic[4]) {
    std::memcpy(magic, "EOF_", 4);
    wxFile in;
    if (!in.Open(file, "rb"))
        return;
    // Reading byte by byte keeps the filler behind a short file: one holding just "BR" yields
    // "BRF_".
    for (int i = 0; i < 4; ++i)
        if (in.Read(magic + i, 1) != 1)
            break;
    in.Close();
}

// Turns the magic into the text the loader is to be given, without opening the file itself. The
// entry count matters for "BRN3" alone, and an unknown magic leaves both flags unset and the file
// name as it came.
TGameFileKind ClassifyGameFile(const char magic[4], const wxString& file, unsigned long entries) {
    TGameFileKind kind;
    kind.loaderText = file;
    if (isMagic(magic, "BRN5")) {
        kind.compiled = true;
        kind.loaderText = kCompiledGameData;
    } else if (isMagic(magic, "BRN3")) {
        // The container's last entry holds the game data.
        kind.compiled = true;
        // Entries count from 0, so 12 entries give 11. The test for zero keeps an empty container
        // from wrapping the unsigned count round.
        const long last = entries > 0 ? static_cast<long>(entries) - 1 : 0;
        const wxString ext = wxFileName(file).GetExt();
        // Cuts the extension and its dot, which the next line puts back with the entry address
        // behind it: "/games/demo.dat" with 12 entries becomes "/games/demo.dat#b#-01#00011#".
        const wxString base = ext.empty() ? file : file.Left(static_cast<int>(file.size() - ext.size() - 1));
        kind.loaderText = base + L"." + wxString::Format(L"%s#b#-01#%05ld#", ext, last);
    } else if (isMagic(magic, "<?xm") || isMagic(magic, "BBIN")) {
        kind.project = true;
        kind.loaderText = wxFileName(file).GetFullPath();
    }
    return kind;
}

// First of two stages: finds the file, opens its containers and loads what the loading screen
// needs. Both strings are in-out, since the caller must hand the rewritten gameFile and password
// on to LoadAndInitGame. On false, members and containers may already have changed.
bool TGameControl::PreLoad(wxString& gameFile, wxString& password, bool loadingScreen) {
    m_gamePath = wxFileName(gameFile);
    if (!gameFile.empty() && !m_gamePath.IsAbsolute() && !loadFilesFromNet) {
        // A game shipped beside the player is found there; any other
        // relative name is the user's, relative to the working directory.
        TStandardPaths paths;
        const wxFileName beside(paths.GetResourcesDir(false) + L"/" + gameFile);
        if (beside.FileExists()) {
            m_gamePath = beside;
        } else {
            // The overload with an error code does not throw for a path that cannot be resolved;
            // m_gamePath then keeps the relative name.
            std::error_code error;
            const std::filesystem::path absolute = std::filesystem::absolute(std::string(gameFile.mb_str()), error);
            if (!error)
                m_gamePath = wxFileName(wxString(absolute.string()));
        }
        BRN_LOG(wxLOG_Info, L"m_gamePath: %s", m_gamePath.GetFullPath());
    }
    if (m_gamePath.GetFullPath().empty())
        return false;
    // This has to come before the magic is read, because opening something like a named pipe could
    // block the player.
    if (!loadFilesFromNet && wxFile::IsNoRegularFile(m_gamePath.GetFullPath())) {
        BRN_LOG(wxLOG_Error, L"The game file %s is no regular file: it is not opened.", m_gamePath.GetFullPath());
        return false;
    }
    // Scripts reach the files of the game's own folder.
    ZbSetGameFolder(std::filesystem::path(std::string(m_gamePath.GetFullPath().mb_str())).parent_path().string());
    // Kept apart because password is cleared below and filled again for compiled games alone,
    // while the further containers need the original even when the game is a project. The member
    // copy lets ReplaceGame load another game with the same password.
    const wxString containerPassword = password;
    m_password = containerPassword;
    char magic[4];
    ReadGameFileMagic(m_gamePath.GetFullPath(), magic);
    password.clear();
    unsigned long entries = 0;
    const bool compiled = isMagic(magic, "BRN5") || isMagic(magic, "BRN3");
    if (compiled) {
        password = containerPassword;
        // The containers of a previous game go first; releasing after the next call would drop the
        // one just opened.
        TComposedFileManager::ReleaseAll();
        if (!TComposedFileManager::InitMainContainer(m_gamePath, password))
            return false;
        // Counted while the main container is open, since a "BRN3" game is addressed through its
        // last entry. This is why the classification has to follow.
        if (TComposedFile* main = TComposedFileManager::GetMainContainer())
            entries = main->GetNumberOfEntries();
    }
    const TGameFileKind kind = ClassifyGameFile(magic, m_gamePath.GetFullPath(), entries);
    // For an unknown magic gameFile stays as the caller gave it, and brnLoadProject decides
    // whether it can be read.
    if (kind.compiled || kind.project)
        gameFile = kind.loaderText;
    // Reset on each load, so that the assets folder of an earlier project does not serve the next
    // game.
    TComposedFileManager::SetAssetFolder(wxString());
    if (!loadFilesFromNet) {
        if (!m_gamePath.FileExists())
            return false;
        const wxString folder = m_gamePath.GetPath();
        // Relative names used from here on resolve against the game's folder. m_gamePath was
        // settled before this, as a relative one would change its meaning.
        if (!folder.empty())
            wxFileName(folder + L"/").SetCwd();
        if (kind.project) {
            // A project finds its files as the game builder packs them: from
            // the folder "assets" beside it, when it has one.
            wxString here = folder.empty() ? wxFileName::GetCwd() : folder;
            // Trailing slashes are cut so that the assets path is joined with a single one:
            // "/games/demo//" leads to "/games/demo/assets". The size test keeps a bare root from
            // becoming empty.
            while (here.size() > 1 && here.EndsWith(L"/"))
                here = here.Left(static_cast<int>(here.size()) - 1);
            const wxString assets = here + L"/assets";
            const bool hasAssets = wxFileName::DirExists(assets);
            if (hasAssets)
                TComposedFileManager::SetAssetFolder(assets);
            BRN_LOG(wxLOG_Info, L"The files the game names are looked for in %s%s", here,
                    hasAssets ? wxString(L" and then in " + assets) : wxString(L" (it has no folder assets)"));
        }
    }
    m_compiled = kind.compiled;
    // Loads the preload phase; LoadAndInitGame continues on the same m_game with eLoadingContinue.
    if (!brnLoadProject(*m_game, wxFileName(gameFile), password, eSaveGameNo, eLoadingPreload, nullptr, nullptr,
                        nullptr))
        return false;
    if (m_game->GetGamePointer()) {
        TBList loadings;
        m_game->GetList(eLoadings, loadings, false);
        if (loadingScreen) {
            // The first Loading of the game describes the screen. A game without one passes an
            // empty reference.
            SLoadingScreen record;
            FillLoadingScreen(record, TBrnObjRef(loadings.empty() ? nullptr : loadings[0]));
            // The size is not known yet: LoadAndInitGame works out m_gameSize, and
            // ShowLoadingScreen then writes it into the record.
            record.screen = wxSize(0, 0);
            SetLoadingScreen(record);
        }
    }

    // The game's further containers sit beside its main one.
    const TBrnObjRef game = GetGameObject();
    const std::filesystem::path folder =
        std::filesystem::path(std::string(m_gamePath.GetFullPath().mb_str())).parent_path();
    std::vector<TCharHolder> names;
    game.GetStrings(TTGame::GameContainers, names);
    // A filled list of containers takes precedence, and the five pairs of count and file fields
    // further down are then not read.
    if (!names.empty()) {
        std::vector<wxString> paths;
        for (const TCharHolder& name : names) {
            // One bad name fails the whole load before a further container is opened.
            if (!plainName(wxString(name.c_str()))) {
                logError(L"The game lists a container outside its folder: %s", wxString(name.c_str()));
                return false;
            }
            paths.push_back(wxString((folder / std::string(wxString(name.c_str()).mb_str())).string()));
        }
        return TComposedFileManager::Init(m_gamePath, containerPassword, paths);
    }
    // This array and the next run in parallel: the same index must mean the same kind in both, and
    // the order is also that of the arguments of Init below.
    const int countFields[5] = {TTGame::GameGameComposedFiles, TTGame::GameSceneComposedFiles,
                                TTGame::GameCharacterComposedFiles, TTGame::GameInterfaceComposedFiles,
                                TTGame::GameMovieComposedFiles};
    const int fileFields[5] = {TTGame::GameGameComposedFile, TTGame::GameSceneComposedFile,
                               TTGame::GameCharacterComposedFile, TTGame::GameInterfaceComposedFile,
                               TTGame::GameMovieComposedFile};
    long counts[5];
    wxFileName files[5];
    bool any = false;
    for (int i = 0; i < 5; ++i) {
        counts[i] = game.GetInt(countFields[i]);
        const wxString name = game.GetPath(fileFields[i]).GetFullPath();
        // An unnamed kind keeps its count but has an empty file name, and it does not set the flag
        // below.
        if (name.empty())
            continue;
        if (!plainName(name)) {
            logError(L"The game lists a container outside its folder: %s", name);
            return false;
        }
        files[i] = wxFileName(wxString((folder / std::string(name.mb_str())).string()));
        // A kind matters when it has both a name and a positive count. Three containers without a
        // name, or a name with count 0, do not lead to Init.
        any = any || counts[i] > 0;
    }
    // A game whose data sits entirely in its main file is complete here, so this is a success.
    if (!any)
        return true;
    return TComposedFileManager::Init(m_gamePath, containerPassword, counts[0], files[0], counts[1], files[1],
                                      counts[2], files[2], counts[3], files[3], counts[4], files[4]);
}

// Needs m_gameSize, so it must run after LoadAndInitGame has set it. Without a loading control it
// does nothing.
void TGameControl::ShowLoadingScreen() {
    if (!m_loading)
        return;
    m_loadingScreen.screen = m_gameSize;
    m_loading->Init(m_loadingScreen, m_sound);
}

// Second stage, to be called with the strings PreLoad rewrote. Graphics may exist already or be
// made here through createGraphics, once the full data is loaded; the steps that need graphics
// therefore appear both before and after the load.
bool TGameControl::LoadAndInitGame(wxString& gameFile, const wxString& password, const wxString& language,
                                   bool loadingScreen, const std::function<bool()>& createGraphics) {
    TBrnObjRef game = GetGameObject();
    if (graphics) {
        graphics->SetNNInterpolation(game.GetBool(TTGame::GameNearestNeighborInterpolation));
        const int textures = game.GetInt(TTGame::GamePreallocatedTextures);
        if (textures > 0)
            graphics->PreallocateTextures(textures);
    }
    const wxPoint resolution = game.GetPoint(TTGame::GameWindowResolution);
    // With g_unlockAspect set the display's render size wins over the resolution stored in the
    // game.
    m_gameSize = g_unlockAspect ? Display().renderSize : wxSize(resolution.x, resolution.y);
    InitControl(m_gameSize.width, m_gameSize.height);
    if (m_loading)
        m_loading->InitControl(m_gameSize.width, m_gameSize.height);
    // Without graphics nothing can be drawn yet, and the screen is shown after createGraphics
    // instead.
    if (graphics && loadingScreen)
        ShowLoadingScreen();

    if (g_graphicsDiagnostics.beginFixedRegion)
        g_graphicsDiagnostics.beginFixedRegion(L"Struktur");
    const bool loaded = brnLoadGameData(*m_game, wxFileName(gameFile), password, eLoadingContinue, false,
                                        loadingScreen ? this : nullptr, nullptr);
    // Closed before the result is looked at, so that a failed load also ends the region begun
    // above.
    if (g_graphicsDiagnostics.endFixedRegion)
        g_graphicsDiagnostics.endFixedRegion();
    if (!loaded) {
        logError(L"Error loading game data from file '%s'", m_gamePath.GetFullPath());
        return false;
    }
    // Fetched anew, since the reference taken at the top dates from before the full load.
    game = GetGameObject();
    logUnresolvedLinks(*m_game);

    if (!graphics) {
        // Scripts named exactly "EOS" run ahead of createGraphics, and only while the store's EOS
        // part is active.
        if (m_store && m_store->eos && m_store->eos->IsActive()) {
            TBList scripts;
            game.GetLinks(TTGame::GameScriptLinks, eOrderStored, scripts);
            for (TBrennacObject* script : scripts) {
                const TBrnObjRef s(script);
                if (wxString(s.GetName().c_str()) != L"EOS")
                    continue;
                wxString text = s.GetStr(TTScript::ScriptScript);
                // The stored text marks its line ends with break tags. Lua needs real newlines, as
                // a "--" comment would otherwise swallow the rest of the script.
                text.Replace(L"<br/>", L"\n");
                LuaDoString(std::string(text.mb_str()), ScriptChunkName(s));
            }
        }
        // Without a callable (a replaced game) there is nothing to create.
        if (createGraphics && !createGraphics())
            return false;
        if (loadingScreen)
            ShowLoadingScreen();
        if (graphics)
            graphics->SetNNInterpolation(game.GetBool(TTGame::GameNearestNeighborInterpolation));
    }
    if (graphics)
        graphics->SetCacheSize(game.GetInt(TTGame::GamePictureCacheSize));

    // The text language: the one asked for, else the game's standard one,
    // else the first the game has.
    const wxString wanted =
        language.empty() ? wxString(game.GetLink(TTGame::GameStandardLanguage).GetName().c_str()) : language;
    TBList languages;
    m_game->GetList(eLanguages, languages, false);
    TBrnObjRef chosen;
    for (TBrennacObject* l : languages)
        if (TBrnObjRef(l).GetName().c_str() == wanted) {
            chosen = TBrnObjRef(l);
            break;
        }
    // A requested language the game lacks leads here, not to the standard one: asking for "fr" in
    // a game with "en" and "de", in that order, gives "en" even if "de" is the standard.
    if (chosen.IsEmpty() && !languages.empty())
        chosen = TBrnObjRef(languages[0]);
    if (!chosen.IsEmpty()) {
        TTText::SetLanguage(chosen);
        // The standard language names the one shown, also when "-l" chose
        // another: a switch back to the game's own then is a change, and it
        // switches the texts.
        if (game.GetLink(TTGame::GameStandardLanguage) != chosen)
            game.SetLink(TTGame::GameStandardLanguage, chosen, false);
    } else {
        // The id is static and could still name a language of a replaced game.
        TTText::languageId = -1;
    }
    if (chosen.IsEmpty())
        BRN_LOG(wxLOG_Warning, L"The game has no language (a Language in its Languages table): its texts are "
                               L"not shown.");

    if (m_cursor) {
        TBList cursors;
        m_game->GetList(eCursors, cursors, false);
        for (TBrennacObject* c : cursors)
            m_cursor->LoadCursor(TBrnObjRef(c));
        TBList buttons;
        m_game->GetList(eButtons, buttons, false);
        // Runs after the loop that loads the cursors, so the links refer to cursors already handed
        // over. Buttons without a cursor of their own are left out.
        for (TBrennacObject* b : buttons) {
            const TBrnObjRef button(b);
            const TBrnObjRef cursor = button.GetLink(TTButton::ButtonCursor);
            if (!cursor.IsEmpty())
                m_cursor->LinkButtonCursor(cursor, button);
        }
        m_cursor->SetWaitCursor(game.GetLink(TTGame::GameWaitCursor));
    }
    m_scrollSpeed = ScrollSpeedFromField(game.GetInt(TTGame::GameScrollSpeed));
    // This flag and the next live outside the object, so a replaced game's values must be
    // overwritten even when the new ones are false.
    MipmappingActivated = game.GetBool(TTGame::GameActivateMipmapping);
    TCFont::RenderTextAtFullSize = game.GetBool(TTGame::GameActivateMultiresolution);

    if (!Init()) {
        logError(L"%s", wxString(L"Failed to initialize game."));
        return false;
    }
    m_activeSceneControl = &m_sceneControl;
    // The loading screen ends only once Init has succeeded.
    if (loadingScreen && m_loading)
        m_loading->EndLoading(m_sound);
    return true;
}

// Checks the new file fully, tears down the old game's runtime objects, then runs both load stages
// without a loading screen. A false from the checks leaves the running game untouched; a false
// after them has also quit the player.
bool TGameControl::ReplaceGame(const wxFileName& file, bool start) {
    // The new game must be a game file of the running game's folder: nothing
    // is emptied before that is known.
    const wxString name = file.GetFullPath();
    const wxFileName path(m_gamePath.GetPath() + L"/" + name);
    if (!plainName(name)) {
        logError(L"The game %s is not a file of the game's folder.", name);
        return false;
    }
    if (!path.FileExists()) {
        logError(L"game file does not exists %s", path.GetFullPath());
        return false;
    }
    char magic[4];
    ReadGameFileMagic(path.GetFullPath(), magic);
    // Stricter than PreLoad, which passes an unknown magic on to the loader: here the old game
    // would already be gone when that loader refused it.
    if (!isMagic(magic, "BRN5") && !isMagic(magic, "BRN3") && !isMagic(magic, "<?xm") && !isMagic(magic, "BBIN")) {
        logError(L"%s is no game file.", path.GetFullPath());
        return false;
    }
    // Read while the old game is still loaded. LoadAndInitGame keeps this link on the language
    // shown, so the player's choice carries over if the new game has a language of that name.
    const wxString language = wxString(GetGameObject().GetLink(TTGame::GameStandardLanguage).GetName().c_str());
    if (m_cursor)
        m_cursor->Clear();
    UnrefLuaFieldsCache(TId(-1, -1), -1);
    // The old game's runtime characters, interfaces and key actions go with it.
    m_currentCharacter = m_scrollCharacter = nullptr;
    // The deletes go through m_characters and, below, m_allInterfaces. The index and the list of
    // shown interfaces are merely cleared, as deleting through them as well would free objects
    // twice.
    for (TRuntimeCharacter* c : m_characters)
        delete c;
    m_characters.clear();
    m_characterIndex.clear();
    m_shownInterfaces.clear();
    for (TRuntimeInterface* i : m_allInterfaces)
        delete i;
    m_allInterfaces.clear();
    m_gameActions.clear();
    wxString gameFile = path.GetFullPath();
    // A copy, because PreLoad clears or rewrites the string it is given.
    wxString password = m_password;
    // PreLoad must come first, as it turns gameFile into the loader's text that the second call
    // reads. The null callable means no graphics are created here.
    bool ok = PreLoad(gameFile, password, false) && LoadAndInitGame(gameFile, password, language, false, nullptr);
    if (!ok) {
        // A half-replaced game cannot go on.
        logError(L"Replacing the game by %s failed.", path.GetFullPath());
        g_playerExitStatus = 255;
        QuitGame();
        return false;
    }
    if (m_sound)
        m_sound->LoadMixers(m_game);
    RegisterEventHandler();
    // Without start the new game is loaded and ready, but neither its scene nor its start action
    // is set off from here.
    if (start) {
        if (m_sound)
            m_sound->CleanUp();
        const TBrnObjRef scene = m_sceneControl.GetSceneObject();
        if (!scene.IsEmpty())
            m_sceneControl.ShowScene(scene, false, false);
        const TBrnObjRef action = GetGameObject().GetLink(TTGame::GameStartAction);
        if (!action.IsEmpty())
            Runtime().actions->AddRunningAction(action);
    }
    return true;
}
