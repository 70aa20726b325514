#pragma once

// Typed-script source in the stored form block containers keep, for test
// games that carry compiled classes.

#include <string>
#include <utility>
#include <vector>

#include "data/brnobjref.h"
#include "data/schema/brennacgame.h"
#include "data/typegroup.h"
#include "files/brennacLoad.h"
#include "zorbel/zbCompile.h"

namespace brntest {

// The stored form of the source; empty when it does not parse.
inline std::string StoredZorbelCode(const std::string& source) {
    // The stored form names the basic types as the player knows them.
    RegisterTypeKeywords();
    VariablesStack stack;
    CompileResult compiled = CompileResult::LoadCode(source, stack);
    std::string code;
    if (stack.messages.empty())
        code = "#" + compiled.SaveZB();
    compiled.DeleteDefinitions();
    return code;
}

// Writes the project file `project` again as `out` with one block container
// per stored code, each with its order number.
inline bool SaveWithCode(const std::string& project, const std::string& out,
                         const std::vector<std::pair<std::string, int>>& codes) {
    TBrennacGame db;
    if (!brnLoadProject(db, wxFileName(wxString(project)), wxString(), eSaveGameNo, eLoadingWhole, nullptr, nullptr,
                        nullptr))
        return false;
    for (const auto& [code, order] : codes) {
        TBrnObjRef container = db.CreateObject(eBlockContainers, TBrnObjRef(), -1, false);
        container.GetObjectPointer()->SetValue(903, code.c_str(), eSendNever);
        container.GetObjectPointer()->SetOrder(order);
    }
    return brnSaveProject(db, wxFileName(wxString(out)), nullptr);
}

}  // namespace brntest
