// XML projects written by the project's own writer, loaded as a file
// (first byte 0) and read as a document (first byte 2).

#include <string>

#include "files/brennacLoad.h"
#include "projectsample.h"
#include "seeds.h"

void BrnFuzzSeeds(TFuzzSeeds& seeds) {
    for (int scenes : {1, 3}) {
        TBrennacGame db;
        BrnFillSampleProject(db, scenes);
        const std::string path = seeds.Scratch() + "/game" + std::to_string(scenes) + ".xml";
        if (!brnSaveProject(db, wxFileName(wxString(path)), nullptr))
            continue;
        const std::string text = TFuzzSeeds::ReadFile(path);
        if (text.empty())
            continue;
        seeds.Add("file" + std::to_string(scenes), std::string(1, '\0') + text);
        seeds.Add("doc" + std::to_string(scenes), std::string(1, '\2') + text);
    }
}
