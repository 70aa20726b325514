#include "files/gamebuilder.h"

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "base/wxfile.h"
#include "base/wxlog.h"
#include "data/schema/brennacgame.h"
#include "data/schema/game.h"
#include "files/gamepacker.h"
#include "files/xmlWriter.h"

const wchar_t* const kCompiledGameData = L"game.pkb";

namespace {

bool fail(const wxString& message) {
    if (wxLog::loglevel >= 0)
        wxLog::log(0, L"brn-build-game: %s", message);
    return false;
}

bool readFile(const wxString& path, std::string& out) {
    wxFile file;
    if (!file.Open(path, "rb"))
        return false;
    out.resize(static_cast<size_t>(file.Length()));
    const bool ok = out.empty() || file.Read(out.data(), out.size()) == out.size();
    file.Close();
    return ok;
}

}  // namespace

bool brnBuildGame(const TGameBuildOptions& options) {
    TBrennacGame db;
    if (!db.Load(options.project, wxString(), eSaveGameNo, eLoadingWhole, nullptr, nullptr, nullptr))
        return fail(wxString::Format(L"the project '%s' could not be loaded", options.project.GetFullPath()));
    if (options.binaryOnly) {
        if (!db.BinarySave(options.output, nullptr, false, nullptr))
            return fail(wxString::Format(L"'%s' could not be written", options.output.GetFullPath()));
        return true;
    }

    std::map<wxString, std::string> files;
    if (!options.assetFolder.empty()) {
        std::vector<wxString> paths;
        wxDir::GetAllFiles(options.assetFolder, paths);
        for (wxString path : paths) {
            std::replace(path.begin(), path.end(), L'\\', L'/');
            if (path == wxString(kCompiledGameData))
                return fail(wxString::Format(L"the asset folder holds a file named %s", wxString(kCompiledGameData)));
            if (!readFile(options.assetFolder + L"/" + path, files[path]))
                return fail(wxString::Format(L"'%s' could not be read", path));
        }
    }

    TGamePackOptions pack;
    pack.password = options.password;
    pack.dataContainers = std::max(0, options.dataContainers);
    pack.inMainContainer.insert(kCompiledGameData);
    wxFileName mainFile = options.output;
    mainFile.SetExt(L"brn");
    if (pack.dataContainers > 0) {
        std::vector<TCharHolder> list;
        for (const wxFileName& f : TGamePacker::DataContainerFiles(mainFile, pack.dataContainers))
            list.emplace_back(f.GetFullName());
        list.emplace_back(mainFile.GetFullName());
        db.GetGamePointer()->SetValue(TTGame::GameContainers, list, eSendNever);
    }
    TXMLStringWriter image;
    if (!db.BinarySave(wxFileName(), nullptr, false, &image))
        return fail(L"the game database could not be written");
    const TMemoryBuffer& b = image.GetBuffer();
    files[kCompiledGameData] = std::string(reinterpret_cast<const char*>(b.GetData()), b.GetLen());
    if (!TGamePacker::PackFiles(files, mainFile, pack))
        return fail(wxString::Format(L"the containers of '%s' could not be written", mainFile.GetFullPath()));
    return true;
}
