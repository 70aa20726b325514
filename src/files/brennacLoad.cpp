// Loading and saving a whole database: choosing the project format, the two
// passes of a game load, taking back a load that failed, and the game
// database's loading of game data and savegames around it.
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "base/clock.h"
#include "base/pagewarmer.h"
#include "base/wxlog.h"
#include "data/schema/brennacgame.h"
#include "data/table.h"
#include "data/xmlnames.h"
#include "files/binaryProjectReader.h"
#include "files/composedfileManager.h"
#include "files/loadprogress.h"
#include "files/projectload.h"
#include "files/signalslot.h"
#include "files/xmlProjectReader.h"
#include "files/xmlWriter.h"

namespace {

std::string utf8Path(const wxFileName& name) { return std::string(name.GetFullPath().mb_str()); }

bool isBinaryImage(const TProjectContent& content) {
    return content.size >= 4 && std::memcmp(content.data.get(), "BBIN", 4) == 0;
}

// Flushes a written file to the disk before it replaces another one.
bool syncFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

// Keeps the file that is about to be replaced as "<file>.bak".
void keepBackup(const std::string& path) {
    std::error_code ec;
    if (std::filesystem::exists(path, ec))
        std::filesystem::copy_file(path, path + ".bak", std::filesystem::copy_options::overwrite_existing, ec);
}

void logTime(const wchar_t* what, TTimer& timer) {
    if (wxLog::loglevel >= 2)
        wxLog::log(2, what, static_cast<long>(timer.GetTime()));
    timer.SetTime();
}

}  // namespace

// ---------------------------------------------------------------------------
// loading

namespace {

// A binary load's state once its body was read for good: the warmer stops
// writing pages and the arena closes here, while the warmer's threads end, the
// helpers are kept for the next load and a large body's megabytes of pages are
// given back on a thread of their own.
void dropLoadState(TPendingProjectLoad& state) {
    constexpr unsigned long kFreeLaterBytes = 1ul << 20;
    if (state.warmer)
        state.warmer->Stop();
    state.arena.reset();
    std::unique_ptr<TMemoryBuffer> body;
    if (state.body.GetCapacity() >= kFreeLaterBytes)
        body = std::make_unique<TMemoryBuffer>(std::move(state.body));
    if (body || state.warmer || state.crew)
        brnEndLater([warmer = std::move(state.warmer), crew = std::move(state.crew), body = std::move(body)]() mutable {
            warmer.reset();
            brnKeepCrew(std::move(crew));
            body.reset();
        });
}

}  // namespace

bool TBrennac::Load(const wxFileName& file, const wxString& password, eSaveGame kind, TLoadingTypeEnum type,
                    int* fileVersion, TSignalSlot* progress, EventHandler* handler) {
    SetPath(file);
    TTimer timer;
    if (type != eLoadingPreload && type != eLoadingContinue && type != eLoadingWhole)
        return false;
    const bool saveGame = kind == eSaveGameOnly;

    TPkfFile pkf;
    pkf.SetSaveGame(saveGame);
    TProjectContent content;
    bool binary = false;
    if (type == eLoadingContinue) {
        TPendingProjectLoad* kept = brnPendingLoad(*this);
        if (!kept) {
            if (wxLog::loglevel >= 0)
                wxLog::log(0, L"Failed to load pkf file %s: its first part was not loaded", file.GetName());
            return false;
        }
        binary = kept->binary;
    } else {
        if (!TComposedFileManager::Open(pkf, file))
            return false;
        if (!brnReadProjectContent(pkf, password, content)) {
            if (wxLog::loglevel >= 0)
                wxLog::log(0, L"Failed to load pkf file %s", file.GetName());
            return false;
        }
        binary = isBinaryImage(content);
    }

    // A savegame of an older version leaves its schema and temporary blocks
    // behind; a new load starts from the database's own version.
    if (type != eLoadingContinue && GetSchemaVersion() != GetDataVersion()) {
        RemoveTempData();
        InitWithVersion(GetDataVersion());
    }
    // What a failed load must give back: a savegame the state before it.
    const int schemaBefore = GetSchemaVersion();
    const size_t parentLinksBefore = GetPendingParentLinks().size();
    TXMLStringWriter before;
    if (saveGame && !BinarySave(wxFileName(), nullptr, true, &before))
        return false;
    if (type != eLoadingContinue) {
        if (saveGame)
            ResetActiveData();
        else
            Clear();
    }
    StoreLinksCount();

    bool ok = false;
    if (binary) {
        std::shared_ptr<TPendingProjectLoad> state;
        if (type == eLoadingContinue) {
            state = std::static_pointer_cast<TPendingProjectLoad>(PendingLoad());
        } else {
            state = std::make_shared<TPendingProjectLoad>();
            state->binary = true;
            if (!saveGame)
                brnBinaryLoadPrepare(*this, content.bytes(), content.size, *state);
            ok = brnBinaryImageBody(content.bytes(), content.size, state->body);
            // Nearly every object's parent records a link to it: room for
            // them at once rather than growing the list all through the load.
            if (ok)
                ReserveParentLinks(brnBinaryImageObjects(content.bytes(), state->body.GetLen()));
        }
        brnSignalLoadingProgress(progress, 0, 12);
        brnSetPendingLoad(*this, nullptr);
        if (type == eLoadingContinue || ok)
            ok = brnBinaryLoadBody(*this, state->body, type, saveGame, fileVersion, handler, state->arena.get(),
                                   state->crew.get());
        if (ok && type == eLoadingPreload)
            brnSetPendingLoad(*this, state);
        else
            dropLoadState(*state);
    } else {
        TXMLProjectReader reader(this);
        // The text read again, quietly, when a refusal counts its lines.
        reader.SetFileName(file.GetFullName(), [&file, &password, saveGame]() {
            const int level = wxLog::loglevel;
            wxLog::loglevel = -1;
            TPkfFile again;
            again.SetSaveGame(saveGame);
            TProjectContent text;
            const bool read = TComposedFileManager::Open(again, file) && brnReadProjectContent(again, password, text);
            wxLog::loglevel = level;
            return read && text.data ? std::string(text.data.get(), strnlen(text.data.get(), text.size))
                                     : std::string();
        });
        ok = reader.ReadXMLText(content, saveGame,
                                saveGame ? static_cast<int>(XML_SaveGame) : static_cast<int>(XML_BrennacAdventure),
                                type, fileVersion, progress, handler);
    }

    if (!ok) {
        if (wxLog::loglevel >= 0)
            wxLog::log(0, L"Failed to load pkf file %s", file.GetName());
        brnSetPendingLoad(*this, nullptr);
        DropPendingParentLinks(parentLinksBefore);
        if (GetSchemaVersion() != schemaBefore) {
            RemoveTempData();
            InitWithVersion(schemaBefore);
        }
        if (saveGame) {
            ResetActiveData();
            TMemoryBuffer body;
            const TMemoryBuffer& image = before.GetBuffer();
            if (brnBinaryImageBody(image.GetData(), image.GetLen(), body))
                brnBinaryLoadBody(*this, body, eLoadingWhole, true, nullptr, nullptr);
            SetupParents();
            SortLinks();
        } else {
            Clear();
        }
        return false;
    }
    logTime(L"Serialization finished. Needed time: %ld ms", timer);
    if (type != eLoadingPreload) {
        SetupParents();
        logTime(L"SetupParents finished. Needed time: %ld ms", timer);
        SortLinks();
        logTime(L"SortLinks finished. Needed time: %ld ms", timer);
    }
    return true;
}

bool TBrennac::BinaryLoad(TPkfFile& file, TLoadingTypeEnum type, TSignalSlot* progress, int* fileVersion,
                          EventHandler* handler) {
    brnSignalLoadingProgress(progress, 0, 12);
    std::shared_ptr<TPendingProjectLoad> state;
    if (type == eLoadingContinue) {
        TPendingProjectLoad* kept = brnPendingLoad(*this);
        if (!kept || !kept->binary) {
            if (wxLog::loglevel >= 0)
                wxLog::log(0, L"The game data cannot be continued: its first part was not loaded");
            return false;
        }
        state = std::static_pointer_cast<TPendingProjectLoad>(PendingLoad());
    } else if (type == eLoadingPreload || type == eLoadingWhole) {
        state = std::make_shared<TPendingProjectLoad>();
        state->binary = true;
        TProjectContent content;
        if (!brnReadProjectContent(file, wxString(), content))
            return false;
        if (!file.IsSaveGame())
            brnBinaryLoadPrepare(*this, content.bytes(), content.size, *state);
        if (!brnBinaryImageBody(content.bytes(), content.size, state->body))
            return false;
    } else {
        return false;
    }
    brnSetPendingLoad(*this, nullptr);
    const bool ok = brnBinaryLoadBody(*this, state->body, type, file.IsSaveGame(), fileVersion, handler,
                                      state->arena.get(), state->crew.get());
    if (ok && type == eLoadingPreload)
        brnSetPendingLoad(*this, state);
    else
        dropLoadState(*state);
    return ok;
}

// ---------------------------------------------------------------------------
// saving

bool TBrennac::SaveData(TXMLWriter& writer, EventHandler* handler, bool forceXml) {
    const bool saveGame = writer.IsSaveGame();
    if (saveGame && !forceXml) {
        auto* sink = dynamic_cast<TXMLStringWriter*>(&writer);
        if (!sink) {
            if (wxLog::loglevel >= 0)
                wxLog::log(0, L"A binary savegame is written into memory only");
            return false;
        }
        return BinarySave(wxFileName(), handler, true, sink);
    }
    const int root = saveGame ? static_cast<int>(XML_SaveGame) : static_cast<int>(XML_BrennacAdventure);
    writer.StartTag(root);
    if (!saveGame) {
        writer.AddAttribute(XML_projectType, GetProjectType());
        writer.AddAttribute(XML_revision, GetRevision());
    }
    const int version = GetDataVersion();
    InitWithVersion(version);
    writer.SetVersion(version, version);
    writer.AddAttribute(XML_version, version);
    writer.FinishAttributes(true);
    TBrennacObject* game = GetGamePointer();
    if (!game || game->IsEmpty() || !game->GetTypeGroupPtr())
        return false;
    PostLoadSaveProgress(handler, L"ProgressSave%s", -1, true);
    game->GetTypeGroupPtrNonConst()->SetupNeededTypes(saveGame, false, true);
    if (!game->Serialize(writer))
        return false;
    for (TTable* table : GetRegisteredTables()) {
        PostLoadSaveProgress(handler, L"ProgressSave%s", table->GetIdentifier(), true);
        if (TTypeGroup* group = table->GetTypeGroup()) {
            group->SetupNeededTypes(saveGame, false, true);
            table->Serialize(writer, saveGame, version);
        }
    }
    writer.FinishTag(root);
    return true;
}

bool TBrennac::SaveSaveGame(TXMLWriter& writer) {
    writer.SetSaveGame(true);
    const bool ok = SaveData(writer, nullptr, false);
    if (ok)
        writer.FinishWrite();
    return ok;
}

wxString TBrennac::SaveDataGameToString() {
    if (!BeforeSave())
        return wxString();
    TXMLStringWriter writer;
    writer.SetSaveGame(false);
    if (!SaveData(writer, nullptr, false) || !writer.FinishWrite())
        return wxString();
    const TMemoryBuffer& text = writer.GetBuffer();
    return wxString(std::string(reinterpret_cast<const char*>(text.GetData()), text.GetLen()));
}

bool TBrennac::SaveDataGame(const wxFileName& file, EventHandler* handler) {
    wxFileName target = file;
    target.NormalizePath();
    const std::string path = utf8Path(target);
    if (file.GetExt() == wxString(L"pkb")) {
        keepBackup(path);
        return BinarySave(target, handler, false, nullptr);
    }
    PostLoadSaveProgress(handler, L"ProgressSave", -1, false);
    if (file.IsOk())
        SetPath(target);
    if (!BeforeSave())
        return false;
    // Written beside the target and renamed over it only when complete.
    const std::string temp = path + ".tmp";
    bool ok = false;
    {
        TXMLFileWriter writer{wxFileName(wxString(temp))};
        if (!writer.IsOpened()) {
            if (wxLog::loglevel >= 0)
                wxLog::log(0, L"failed to open file '%s' for saving", target.GetFullPath());
            return false;
        }
        writer.SetSaveGame(false);
        ok = SaveData(writer, handler, false) && writer.FinishWrite();
    }
    std::error_code ec;
    if (ok)
        ok = syncFile(temp);
    if (ok) {
        keepBackup(path);
        std::filesystem::rename(temp, path, ec);
        ok = !ec;
    }
    if (!ok) {
        std::filesystem::remove(temp, ec);
        if (wxLog::loglevel >= 0)
            wxLog::log(0, L"Could not save '%s'", target.GetFullPath());
        return false;
    }
    SetModified(false);
    return true;
}

// ---------------------------------------------------------------------------
// the game database

bool TBrennacGame::LoadDataGame(const wxFileName& file, const wxString& password, TLoadingTypeEnum loadingType,
                                bool changeDirectory, TSignalSlot* slot, EventHandler* handler) {
    wxFileName name = file;
    if (changeDirectory) {
        if (!file.FileExists())
            return false;
        const std::filesystem::path dir = std::filesystem::path(utf8Path(file)).parent_path();
        std::error_code ec;
        if (!dir.empty())
            std::filesystem::current_path(dir, ec);
        // The folder is now the working directory: the name alone finds it.
        name = wxFileName(file.GetFullName());
    }
    PostLoadSaveProgress(handler, L"ProgressLoad", -1, false);
    int version = GetDataVersion();
    if (!Load(name, password, eSaveGameNo, loadingType, &version, slot, handler))
        return false;
    PostLoadSaveProgress(handler, L"ProgressUpdateVersion", -1, false);
    const bool migrated = UpdateVersion(version, loadingType == eLoadingWhole);
    PostLoadSaveProgress(handler, L"ProgressLoadFinalizing", -1, false);
    if (version != kBrnCurrentDataVersion) {
        // The old fields' values go first, while the schema still places them.
        RemoveTempData();
        InitWithVersion(kBrnCurrentDataVersion);
    }
    SetModified(false);
    return migrated;
}

bool TBrennacGame::LoadSaveGame(const wxFileName& file, const wxString& password) {
    int version = GetDataVersion();
    if (!Load(file, password, eSaveGameOnly, eLoadingWhole, &version, nullptr, nullptr))
        return false;
    UpdateVersionGame(version);
    return true;
}
