// brn-build-game: turns a project (XML or binary) and a folder of assets into
// a compiled game, or, with --binary, into a binary project file.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/wxstring.h"
#include "base/wxlog.h"
#include "files/containerpasswords.h"
#include "files/gamebuilder.h"
#include "toolCommandLine.h"

namespace {

const char* const kUsage =
    "usage: brn-build-game [--password TEXT] [--containers N] PROJECT ASSETS OUTPUT.brn\n"
    "       brn-build-game --binary PROJECT OUTPUT.pkb\n"
    "  PROJECT   a project file: XML (root BrennacAdventure) or binary (BBIN)\n"
    "  ASSETS    folder whose files the game names by paths relative to it ('-' for none)\n"
    "  OUTPUT    the main container; N named data containers are written beside it\n"
    "  --help, --version   this text; the version\n";

}  // namespace

int main(int argc, char** argv) {
    TToolCommandLine args("brn-build-game", kUsage);
    const int done = args.Read(argc, argv, {{"binary", false}, {"password", true}, {"containers", true}});
    if (done >= 0)
        return done;
    TGameBuildOptions options;
    // The player's own default, so that a game built without --password plays as it is.
    options.password = args.Has("password") ? wxString(args.Value("password")) : TContainerPasswords::GetGamePassword();
    options.binaryOnly = args.Has("binary");
    if (args.Has("containers")) {
        const std::string count = args.Value("containers");
        char* end = nullptr;
        const long n = std::strtol(count.c_str(), &end, 10);
        if (count.empty() || *end || n < 0 || n > 999)
            return args.UsageError("--containers takes a number from 0 to 999, not '" + count + "'");
        options.dataContainers = static_cast<int>(n);
    }
    const std::vector<std::string>& positional = args.Operands();
    if (options.binaryOnly ? positional.size() != 2 : positional.size() != 3)
        return args.UsageError(options.binaryOnly ? "--binary takes a project and an output file"
                                                  : "a project, an asset folder and an output file are needed");
    // Errors and warnings only; the loaders' timings are of no use here.
    wxLog::loglevel = 1;
    options.project = wxFileName(wxString(positional[0]));
    if (options.binaryOnly) {
        options.output = wxFileName(wxString(positional[1]));
    } else {
        if (positional[1] != "-")
            options.assetFolder = wxString(positional[1]);
        options.output = wxFileName(wxString(positional[2]));
    }
    if (!brnBuildGame(options))
        return 1;
    std::printf("written: %s\n", positional.back().c_str());
    return 0;
}
