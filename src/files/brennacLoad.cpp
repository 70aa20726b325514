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
#include "files/brennacLoad.h"
#include "files/binaryProjectReader.h"
#include "files/composedfileManager.h"
#include "files/loadprogress.h"
#include "files/projectload.h"
#include "files/signalslot.h"
#include "files/xmlProjectReader.h"
#include "files/xmlWriter.h"

namespace {

std::string utf8Path(const wxFileName& name) { return std::string(name.GetFullPath().mb_str()); }

// The size test keeps the compare inside the content, so a file shorter than four bytes goes to
// the XML reader. This only picks the format; the rest of the header is checked when the image is
// inflated.
bool isBinaryImage(const TProjectContent& content) {
    return content.size >= 4 && std::memcmp(content.data.get(), "BBIN", 4) == 0;
}

// Flushes a written file to the disk before it replaces another one.
bool syncFile(const std::string& path) {
    // Read-only access is enough, because fsync flushes the file's data whichever descriptor wrote
    // it. The writer must have closed the file by then.
    const int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

// Keeps the file that is about to be replaced as "<file>.bak".
void keepBackup(const std::string& path) {
    // With the error code these calls do not throw, and a failed copy does not stop the save.
    // Copying rather than renaming leaves the target in place until the new file takes its name.
    std::error_code ec;
    if (std::filesystem::exists(path, ec))
        std::filesystem::copy_file(path, path + ".bak", std::filesystem::copy_options::overwrite_existing, ec);
}

// Restarts the timer after logging, so each message gives the time of one step and not the sum so
// far.
void logTime(const wchar_t* what, TTimer& timer) {
    BRN_LOG(2, what, static_cast<long>(timer.GetTime()));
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
    // The warmer writes pages of both the arena and the body, so it has to stop before either is
    // closed or moved.
    if (state.warmer)
        state.warmer->Stop();
    state.arena.reset();
    std::unique_ptr<TMemoryBuffer> body;
    // The limit is 1 MiB of capacity: a body of 300 KB stays in the state and is freed with it,
    // while one of 40 MB moves to the other thread.
    if (state.body.GetCapacity() >= kFreeLaterBytes)
        body = std::make_unique<TMemoryBuffer>(std::move(state.body));
    if (body || state.warmer || state.crew)
        brnEndLater([warmer = std::move(state.warmer), crew = std::move(state.crew), body = std::move(body)]() mutable {
            // The warmer goes before the body, so its threads are gone when the memory they worked
            // on is freed.
            warmer.reset();
            brnKeepCrew(std::move(crew));
            body.reset();
        });
}

}  // namespace

// Loads a project or savegame whole, or in two calls: a preload and then a continue on the same
// database. A file that cannot be opened or read returns before any stored data is cleared. After
// a later failure a savegame load puts the earlier state back, while a project load leaves the
// database empty.
bool brnLoadProject(TBrennac& database, const wxFileName& file, const wxString& password, eSaveGame kind,
                    TLoadingTypeEnum type, int* fileVersion, TSignalSlot* progress, EventHandler* handler) {
    database.SetPath(file);
    TTimer timer;
    if (type != eLoadingPreload && type != eLoadingContinue && type != eLoadingWhole)
        return false;
    const bool saveGame = kind == eSaveGameOnly;

    TPkfFile pkf;
    pkf.SetSaveGame(saveGame);
    TProjectContent content;
    bool binary = false;
    // A continue does not open the file again: content stays empty, and the state kept by the
    // preload says which format it belongs to.
    if (type == eLoadingContinue) {
        TPendingProjectLoad* kept = brnPendingLoad(database);
        if (!kept) {
            BRN_LOG(0, L"Failed to load pkf file %s: its first part was not loaded", file.GetName());
            return false;
        }
        binary = kept->binary;
    } else {
        if (!TComposedFileManager::Open(pkf, file))
            return false;
        if (!brnReadProjectContent(pkf, password, content)) {
            BRN_LOG(0, L"Failed to load pkf file %s", file.GetName());
            return false;
        }
        binary = isBinaryImage(content);
    }

    // A savegame of an older version leaves its schema and temporary blocks
    // behind; a new load starts from the database's own version.
    if (type != eLoadingContinue && database.GetSchemaVersion() != database.GetDataVersion()) {
        database.RemoveTempData();
        database.InitWithVersion(database.GetDataVersion());
    }
    // What a failed load must give back: a savegame the state before it.
    const int schemaBefore = database.GetSchemaVersion();
    // The count marks where this load's parent links begin, so that a failure can drop those and
    // keep the ones recorded earlier.
    const size_t parentLinksBefore = database.GetPendingParentLinks().size();
    TXMLStringWriter before;
    // The copy has to be made before ResetActiveData below wipes what it saves. It goes into
    // memory, and when it cannot be made the load ends here, since there would be nothing to go
    // back to.
    if (saveGame && !brnBinarySave(database, wxFileName(), nullptr, true, &before))
        return false;
    // A continue adds to what its preload read, so nothing is cleared for it. A savegame replaces
    // only the active data and leaves the game data it belongs to.
    if (type != eLoadingContinue) {
        if (saveGame)
            database.ResetActiveData();
        else
            database.Clear();
    }
    database.StoreLinksCount();

    bool ok = false;
    if (binary) {
        std::shared_ptr<TPendingProjectLoad> state;
        if (type == eLoadingContinue) {
            state = std::static_pointer_cast<TPendingProjectLoad>(database.PendingLoad());
        } else {
            state = std::make_shared<TPendingProjectLoad>();
            state->binary = true;
            // Has to run before the inflate, which then fills the room made in state->body while
            // the warmer is already at work on its pages.
            if (!saveGame)
                brnBinaryLoadPrepare(database, content.bytes(), content.size, *state);
            ok = brnBinaryImageBody(content.bytes(), content.size, state->body);
            // Nearly every object's parent records a link to it: room for
            // them at once rather than growing the list all through the load.
            if (ok)
                database.ReserveParentLinks(brnBinaryImageObjects(content.bytes(), state->body.GetLen()));
        }
        brnSignalLoadingProgress(progress, 0, 12);
        // The database lets go of the state before the read, so a failure leaves no pending load
        // behind. The local shared pointer keeps the body, arena and crew alive until the read is
        // done.
        brnSetPendingLoad(database, nullptr);
        // For a continue ok is still false here, because its body was inflated by the preload;
        // hence the test of the type. A new load whose image was refused skips the read and goes
        // on to the cleanup.
        if (type == eLoadingContinue || ok)
            ok = brnBinaryLoadBody(database, state->body, type, saveGame, fileVersion, handler, state->arena.get(),
                                   state->crew.get());
        // Only a preload that succeeded keeps its inflated body and arena for the continue. A
        // whole load, a continue and a failure all release them.
        if (ok && type == eLoadingPreload)
            brnSetPendingLoad(database, state);
        else
            dropLoadState(*state);
    } else {
        TXMLProjectReader reader(&database);
        // The text read again, quietly, when a refusal counts its lines.
        reader.SetFileName(file.GetFullName(), [&file, &password, saveGame]() {
            // The first read has already logged its problems, so logging is turned down for the
            // second and then set back. The level is shared by the whole program, so no path may
            // leave before it is restored.
            const int level = wxLog::loglevel;
            wxLog::loglevel = -1;
            TPkfFile again;
            again.SetSaveGame(saveGame);
            TProjectContent text;
            const bool read = TComposedFileManager::Open(again, file) && brnReadProjectContent(again, password, text);
            wxLog::loglevel = level;
            // The text ends at its first zero byte or at size, whichever comes first, so it need
            // not be terminated.
            return read && text.data ? std::string(text.data.get(), strnlen(text.data.get(), text.size))
                                     : std::string();
        });
        ok = reader.ReadXMLText(content, saveGame,
                                saveGame ? static_cast<int>(XML_SaveGame) : static_cast<int>(XML_BrennacAdventure),
                                type, fileVersion, progress, handler);
    }

    // The schema is set back before any data, because the saved image has to be read into the
    // layout it was written from.
    if (!ok) {
        BRN_LOG(0, L"Failed to load pkf file %s", file.GetName());
        brnSetPendingLoad(database, nullptr);
        database.DropPendingParentLinks(parentLinksBefore);
        if (database.GetSchemaVersion() != schemaBefore) {
            database.RemoveTempData();
            database.InitWithVersion(schemaBefore);
        }
        if (saveGame) {
            database.ResetActiveData();
            // The copy made before the load goes through the same inflate and read as a savegame
            // file. Parents and links are then set up as after a load that succeeded.
            TMemoryBuffer body;
            const TMemoryBuffer& image = before.GetBuffer();
            if (brnBinaryImageBody(image.GetData(), image.GetLen(), body))
                brnBinaryLoadBody(database, body, eLoadingWhole, true, nullptr, nullptr);
            database.SetupParents();
            database.SortLinks();
        } else {
            // A project has no copy to return to, as its old content was cleared before the read.
            // Clearing again removes the part that was read before the failure.
            database.Clear();
        }
        return false;
    }
    logTime(L"Serialization finished. Needed time: %ld ms", timer);
    // After a preload only the first part is there, so both steps wait for the continue, which
    // runs them once over everything.
    if (type != eLoadingPreload) {
        database.SetupParents();
        logTime(L"SetupParents finished. Needed time: %ld ms", timer);
        database.SortLinks();
        logTime(L"SortLinks finished. Needed time: %ld ms", timer);
    }
    return true;
}

// ---------------------------------------------------------------------------
// saving

bool brnSaveData(TBrennac& database, TXMLWriter& writer, EventHandler* handler, bool forceXml) {
    const bool saveGame = writer.IsSaveGame();
    if (saveGame && !forceXml) {
        // The binary image needs a memory buffer as its sink. A writer of another type gives null
        // here and is refused before anything is written.
        auto* sink = dynamic_cast<TXMLStringWriter*>(&writer);
        if (!sink) {
            BRN_LOG(0, L"A binary savegame is written into memory only");
            return false;
        }
        return brnBinarySave(database, wxFileName(), handler, true, sink);
    }
    const int root = saveGame ? static_cast<int>(XML_SaveGame) : static_cast<int>(XML_BrennacAdventure);
    writer.StartTag(root);
    if (!saveGame) {
        writer.AddAttribute(XML_projectType, database.GetProjectType());
        writer.AddAttribute(XML_revision, database.GetRevision());
    }
    const int version = database.GetDataVersion();
    // Sets the schema to the same version that goes into the version attribute, so the fields
    // written match what a reader will expect.
    database.InitWithVersion(version);
    writer.SetVersion(version, version);
    writer.AddAttribute(XML_version, version);
    writer.FinishAttributes(true);
    TBrennacObject* game = database.GetGamePointer();
    if (!game || game->IsEmpty() || !game->GetTypeGroupPtr())
        return false;
    PostLoadSaveProgress(handler, L"ProgressSave%s", -1, true);
    game->GetTypeGroupPtrNonConst()->SetupNeededTypes(saveGame, false, true);
    if (!game->Serialize(writer))
        return false;
    for (TTable* table : database.GetRegisteredTables()) {
        PostLoadSaveProgress(handler, L"ProgressSave%s", table->GetIdentifier(), true);
        // A table without a type group writes nothing, though its progress is still posted.
        if (TTypeGroup* group = table->GetTypeGroup()) {
            group->SetupNeededTypes(saveGame, false, true);
            table->Serialize(writer, saveGame, version);
        }
    }
    writer.FinishTag(root);
    return true;
}

bool brnSaveSaveGame(TBrennac& database, TXMLWriter& writer) {
    // Must be set before brnSaveData, which asks the writer whether this is a savegame. As
    // forceXml is false, the writer has to be a TXMLStringWriter.
    writer.SetSaveGame(true);
    const bool ok = brnSaveData(database, writer, nullptr, false);
    if (ok)
        writer.FinishWrite();
    return ok;
}

// Gives the project's XML text without touching a file. An empty string means that BeforeSave
// refused or the writing failed.
wxString brnSaveProjectToString(TBrennac& database) {
    if (!database.BeforeSave())
        return wxString();
    TXMLStringWriter writer;
    writer.SetSaveGame(false);
    if (!brnSaveData(database, writer, nullptr, false) || !writer.FinishWrite())
        return wxString();
    const TMemoryBuffer& text = writer.GetBuffer();
    return wxString(std::string(reinterpret_cast<const char*>(text.GetData()), text.GetLen()));
}

bool brnSaveProject(TBrennac& database, const wxFileName& file, EventHandler* handler) {
    wxFileName target = file;
    target.NormalizePath();
    const std::string path = utf8Path(target);
    // The binary format leaves here, because brnBinarySave has its own temporary file and rename.
    // The steps below serve XML only.
    if (file.GetExt() == wxString(L"pkb")) {
        keepBackup(path);
        return brnBinarySave(database, target, handler, false, nullptr);
    }
    PostLoadSaveProgress(handler, L"ProgressSave", -1, false);
    if (file.IsOk())
        database.SetPath(target);
    if (!database.BeforeSave())
        return false;
    // Written beside the target and renamed over it only when complete.
    const std::string temp = path + ".tmp";
    bool ok = false;
    {
        // The block ends the writer's life, and with it its hold on the file, before the file is
        // flushed and renamed.
        TXMLFileWriter writer{wxFileName(wxString(temp))};
        if (!writer.IsOpened()) {
            BRN_LOG(0, L"failed to open file '%s' for saving", target.GetFullPath());
            return false;
        }
        writer.SetSaveGame(false);
        ok = brnSaveData(database, writer, handler, false) && writer.FinishWrite();
    }
    std::error_code ec;
    if (ok)
        ok = syncFile(temp);
    // The backup is renewed only once the new file is complete and on the disk, so a failed write
    // leaves the earlier backup alone. The rename then swaps the files in one step.
    if (ok) {
        keepBackup(path);
        std::filesystem::rename(temp, path, ec);
        ok = !ec;
    }
    if (!ok) {
        std::filesystem::remove(temp, ec);
        BRN_LOG(0, L"Could not save '%s'", target.GetFullPath());
        return false;
    }
    database.SetModified(false);
    return true;
}

// ---------------------------------------------------------------------------
// the game database

bool brnLoadGameData(TBrennacGame& game, const wxFileName& file, const wxString& password, TLoadingTypeEnum loadingType,
                     bool changeDirectory, TSignalSlot* slot, EventHandler* handler) {
    wxFileName name = file;
    if (changeDirectory) {
        if (!file.FileExists())
            return false;
        // For "/games/one/game.pkf" the working directory becomes "/games/one" and the name
        // "game.pkf". A bare name has no parent path and needs no change.
        const std::filesystem::path dir = std::filesystem::path(utf8Path(file)).parent_path();
        std::error_code ec;
        if (!dir.empty())
            std::filesystem::current_path(dir, ec);
        // The folder is now the working directory: the name alone finds it.
        name = wxFileName(file.GetFullName());
    }
    PostLoadSaveProgress(handler, L"ProgressLoad", -1, false);
    // Starts as the database's own version and is handed to the load, which reports the file's
    // version through it.
    int version = game.GetDataVersion();
    if (!brnLoadProject(game, name, password, eSaveGameNo, loadingType, &version, slot, handler))
        return false;
    PostLoadSaveProgress(handler, L"ProgressUpdateVersion", -1, false);
    // The update runs while the file's schema is still in place, so the old fields can be read.
    // The switch to the current version follows below.
    const bool migrated = game.UpdateVersion(version, loadingType == eLoadingWhole);
    PostLoadSaveProgress(handler, L"ProgressLoadFinalizing", -1, false);
    if (version != kBrnCurrentDataVersion) {
        // The old fields' values go first, while the schema still places them.
        game.RemoveTempData();
        game.InitWithVersion(kBrnCurrentDataVersion);
    }
    // Comes last, so that changes made by loading and updating do not count as edits.
    game.SetModified(false);
    return migrated;
}

// On failure brnLoadProject has already put the earlier state back. After a savegame of an older
// version the schema stays at that version; the next new load resets it.
bool brnLoadSaveGame(TBrennacGame& game, const wxFileName& file, const wxString& password) {
    int version = game.GetDataVersion();
    if (!brnLoadProject(game, file, password, eSaveGameOnly, eLoadingWhole, &version, nullptr, nullptr))
        return false;
    game.UpdateVersionGame(version);
    return true;
}
