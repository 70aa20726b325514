// brn-extract-game: writes every file a compiled game names into a folder,
// with the game data as the project "game.pkf" beside them.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "base/wxlog.h"
#include "base/wxstring.h"
#include "data/schema/brennacgame.h"
#include "files/composedfileManager.h"
#include "files/containerpasswords.h"
#include "media/model.h"
#include "media/tilemap.h"
#include "player/control/gameControl.h"
#include "toolCommandLine.h"

namespace {

const char* const kUsage = "usage: brn-extract-game [--password TEXT] GAME DIR\n"
                           "  GAME  a compiled game (its main container)\n"
                           "  DIR   the folder that receives the files and game.pkf\n"
                           "  --help, --version   this text; the version\n";

}  // namespace

int main(int argc, char** argv) {
    TToolCommandLine args("brn-extract-game", kUsage);
    // A negative result means the tool goes on; zero or more is the exit status to return at once.
    const int done = args.Read(argc, argv, {{"password", true}});
    if (done >= 0)
        return done;
    // brn-build-game packs under this same default when it gets no --password, so such a game
    // opens here without one too.
    wxString password =
        args.Has("password") ? wxString(args.Value("password")) : TContainerPasswords::GetGamePassword();
    const std::vector<std::string>& positional = args.Operands();
    if (positional.size() != 2)
        return args.UsageError("a game and a folder are needed");
    wxLog::loglevel = 1;
    std::error_code ec;
    // Loading makes the game's folder the working directory.
    const std::filesystem::path game = std::filesystem::absolute(positional[0], ec);
    const std::filesystem::path target = std::filesystem::absolute(positional[1], ec);
    std::filesystem::create_directories(target, ec);
    // create_directories returns false without an error for a folder that already exists, so its
    // result is not used: the error code and a look at the path decide.
    if (ec || !std::filesystem::is_directory(target)) {
        std::fprintf(stderr, "brn-extract-game: cannot create %s\n", positional[1].c_str());
        return 1;
    }
    TBrennac::SetBrnPlayerMode(true);
    // A model or tile map can name further files. Both readers get the same path, whatever its
    // kind, and the tile map's pictures are appended to the model's files in one list.
    TComposedFileManager::s_filesNamedBy = [](const wxFileName& file) {
        std::vector<wxString> named = ModelFilesNamed(file.GetFullPath());
        for (const wxString& picture : TileMapFilesNamed(file.GetFullPath()))
            named.push_back(picture);
        return named;
    };
    // Extracting plays nothing: no sound manager, no audio device.
    auto* control = new TGameControl(false);
    wxString file = wxString(game.string());
    // Stays 1 unless Extract returns true, so each failing branch below only has to fall through
    // to the cleanup.
    int status = 1;
    // LoadAndInitGame runs only if PreLoad succeeded. A game that loads can still be an uncompiled
    // project, which the next branch turns away before Extract.
    if (!control->PreLoad(file, password, false) ||
        !control->LoadAndInitGame(file, password, wxString(), false, [] { return true; })) {
        std::fprintf(stderr, "brn-extract-game: %s cannot be loaded\n", positional[0].c_str());
    } else if (!control->IsCompiledGame()) {
        std::fprintf(stderr, "brn-extract-game: %s is no compiled game\n", positional[0].c_str());
    } else if (TComposedFileManager::Extract(*control->GetGame(), wxString(target.string()))) {
        std::printf("written: %s\n", (target / "game.pkf").string().c_str());
        status = 0;
    }
    // Failed loads come through here as well. The database is taken out of the control first, so
    // that it outlives the control and is deleted once, here; deleting a null pointer does
    // nothing.
    TBrennacGame* database = control->ReleaseGame();
    delete control;
    delete database;
    TComposedFileManager::ReleaseAll();
    return status;
}
