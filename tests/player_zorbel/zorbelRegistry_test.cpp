// Every member of every registered class, and every global function, has its
// native once the player has handed over its natives: none is left bound to
// the routine that stops a script with "native not built yet".

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "player/actionGame.h"
#include "player/characterGame.h"
#include "player/control/behaviourNatives.h"
#include "player/sceneGame.h"
#include "player/scripting/curlUpdate.h"
#include "player/scripting/drawZorbel.h"
#include "player/scripting/matrixZorbel.h"
#include "player/scripting/movieZorbel.h"
#include "player/scripting/physicsZorbel.h"
#include "player/scripting/systemZorbel.h"
#include "zorbel/runtime/ZorbelRegistry.h"
#include "zorbel_library/zbLibraryTest.h"

namespace {

std::vector<std::string> PendingMembers() {
    const void* pending = reinterpret_cast<const void*>(&ZbPendingNative);
    std::set<std::string> found;
    auto walk = [&](ClassDef* c) {
        if (!c)
            return;
        const std::string cls = TypeName(c->name);
        for (FunctionDef* f : c->methods)
            if (f && f->nativeEntry == pending)
                found.insert(cls + "." + TypeName(f->name));
        if (c->constructors)
            for (FunctionDef* f : c->constructors->overloads)
                if (f && f->nativeEntry == pending)
                    found.insert(cls + ".constructor");
        for (FieldDef* p : c->properties)
            if (p && (p->nativeGetter == pending || p->nativeSetter == pending))
                found.insert(cls + "." + TypeName(p->name));
    };
    for (auto& e : bpInternalClasses())
        walk(e.second);
    for (auto& e : bpInternalTypes())
        walk(e.second);
    for (auto& e : bpGlobals())
        if (e.second && e.second->address == pending)
            found.insert(TypeName(e.first));
    return std::vector<std::string>(found.begin(), found.end());
}

}  // namespace

TEST(ZorbelRegistry, NoMemberWaitsForItsNativeOnceThePlayerHandedThemOver) {
    // What the player installs before the runtime starts.
    InstallBehaviourNatives();
    InstallPhysicsNatives();
    InstallMatrixNatives();
    InstallNetworkNatives();
    InstallDrawNatives();
    InstallMovieNatives();
    InstallSystemNatives();
    InstallActionRuntime();
    InstallSceneRuntime();
    InstallCharacterRuntime();
    zblib::Game();
    const std::vector<std::string> pending = PendingMembers();
    std::string list;
    for (const std::string& p : pending)
        list += p + "\n";
    EXPECT_TRUE(pending.empty()) << list;
}
