// Every member of every registered class, and every global function, has its
// native once the player has handed over its natives: none is left bound to
// the routine that stops a script with "native not built yet".

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "player/main/scriptInstall.h"
#include "player/action/actionGame.h"
#include "player/character/characterGame.h"
#include "player/control/behaviourNatives.h"
#include "player/scene/sceneGame.h"
#include "player/scripting/curlUpdate.h"
#include "player/scripting/drawZorbel.h"
#include "player/scripting/matrixZorbel.h"
#include "player/scripting/movieZorbel.h"
#include "player/scripting/physicsZorbel.h"
#include "player/scripting/systemZorbel.h"
#include "zorbel/runtime/ZorbelRegistry.h"
#include "zorbel/runtime/library/zbLibraryTest.h"

namespace {

// The members the walk met with a native of their own, and those still bound
// to the pending routine.
struct Walk {
    std::set<std::string> bound, pending;
};

Walk WalkRegistries() {
    const void* pending = reinterpret_cast<const void*>(&ZbPendingNative);
    Walk w;
    auto note = [&](const std::string& name, const void* native) {
        if (native == pending)
            w.pending.insert(name);
        else if (native)
            w.bound.insert(name);
    };
    auto walk = [&](ClassDef* c) {
        if (!c)
            return;
        const std::string cls = TypeName(c->name);
        for (FunctionDef* f : c->methods)
            if (f)
                note(cls + "." + TypeName(f->name), f->nativeEntry);
        if (c->constructors)
            for (FunctionDef* f : c->constructors->overloads)
                if (f)
                    note(cls + ".constructor", f->nativeEntry);
        for (FieldDef* p : c->properties)
            if (p) {
                note(cls + "." + TypeName(p->name), p->nativeGetter);
                if (p->nativeSetter)
                    note(cls + "." + TypeName(p->name), p->nativeSetter);
            }
    };
    for (auto& e : bpInternalClasses())
        walk(e.second);
    for (auto& e : bpInternalTypes())
        walk(e.second);
    for (auto& e : bpGlobals())
        if (e.second)
            note(TypeName(e.first), e.second->address);
    return w;
}

}  // namespace

TEST(ZorbelRegistry, NoMemberWaitsForItsNativeOnceThePlayerHandedThemOver) {
    // What the player installs before the runtime starts.
    InstallTypedScriptNatives();
    InstallActionRuntime();
    InstallSceneRuntime();
    InstallCharacterRuntime();
    zblib::Game();
    const Walk w = WalkRegistries();
    std::string list;
    for (const std::string& p : w.pending)
        list += p + "\n";
    EXPECT_TRUE(w.pending.empty()) << list;
    // The walk reaches the catalogue, the hand-built classes and the globals:
    // the members bound last among them.
    for (const char* member : {"Brn.SetDelay", "ActionPartConfig.constructor", "Character.TextPosition",
                               "Character.CurrentAnimation", "Network.DownloadMemory", "Delay", "NextFrame"})
        EXPECT_EQ(w.bound.count(member), 1u) << member;
    EXPECT_GT(w.bound.size(), 1000u);
}
