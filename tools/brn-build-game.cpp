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

namespace {

int usage() {
    std::fprintf(stderr,
                 "usage: brn-build-game [--password TEXT] [--containers N] PROJECT ASSETS OUTPUT.brn\n"
                 "       brn-build-game --binary PROJECT OUTPUT.pkb\n"
                 "  PROJECT   a project file: XML (root BrennacAdventure) or binary (BBIN)\n"
                 "  ASSETS    folder whose files the game names by paths relative to it ('-' for none)\n"
                 "  OUTPUT    the main container; N named data containers are written beside it\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    TGameBuildOptions options;
    // The player's own default, so that a game built without --password plays as it is.
    options.password = TContainerPasswords::GetGamePassword();
    std::vector<std::string> positional;
    // Errors and warnings only; the loaders' timings are of no use here.
    wxLog::loglevel = 1;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--binary") {
            options.binaryOnly = true;
        } else if (arg == "--password" && i + 1 < argc) {
            options.password = wxString(argv[++i]);
        } else if (arg == "--containers" && i + 1 < argc) {
            options.dataContainers = std::atoi(argv[++i]);
        } else if (arg == "-h" || arg == "--help" || (arg.size() > 1 && arg[0] == '-' && arg != "-")) {
            return usage();
        } else {
            positional.push_back(arg);
        }
    }
    if (options.binaryOnly ? positional.size() != 2 : positional.size() != 3)
        return usage();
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
