// A small game database for the running actions and animations, a recording
// stand-in for game control, and a sound manager that records.
#pragma once

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "audio/soundFFMPEG.h"
#include "base/wxlog.h"
#include "data/schema/action.h"
#include "data/schema/action_part.h"
#include "data/schema/animation.h"
#include "data/schema/brennacgame.h"
#include "data/schema/game.h"
#include "data/typegroup.h"
#include "player/action/actionGame.h"
#include "player/animation/animationGame.h"
#include "player/components/entitySystem.h"
#include "player/runtimeServices.h"

namespace actiontest {

// The name passes through wxString to become a narrow std::string, so the recorders can build
// their log lines by plain concatenation and tests can compare them with literals.
inline std::string nameOf(const TBrnObjRef& o) { return std::string(wxString(o.GetName().c_str()).mb_str()); }

// Stands in for the sound manager by logging each Play and Stop as one line of text. The log is
// kept apart from the host's, so the order between a sound call and a host call can't be read from
// the two.
struct RecordingSound : TSoundFFMPEG {
    std::vector<std::string> calls;
    // File names that IsPlaying reports as running. The test fills this itself; Play and Stop
    // leave it unchanged.
    std::vector<std::string> playing;
    // Drops the directory, so entries in playing must be bare names with extension, and equal
    // names in different directories count as the same file.
    static std::string file(const wxFileName& f) { return std::string(f.GetFullName().mb_str()); }
    bool IsPlaying(const wxFileName& f) override {
        for (const std::string& p : playing)
            if (p == file(f))
                return true;
        return false;
    }
    void Stop(const wxFileName& f) override { calls.push_back("stop " + file(f)); }
    int Play(const wxFileName& f, const TBrnObjRef&, int volume, int balance, bool loop, bool, int, TSoundTypeEnum type,
             int) override {
        // Volume 80, balance 0, looping and type 2 for door.wav give "play door.wav 80 0 loop 2".
        // The object and the other unnamed arguments are not logged.
        calls.push_back("play " + file(f) + " " + std::to_string(volume) + " " + std::to_string(balance) + " " +
                        (loop ? "loop" : "once") + " " + std::to_string(int(type)));
        return 1;
    }
};

struct RecordingHost : TActionHost {
    TBrennacGame* db = nullptr;
    // Stays null unless a test assigns a recorder, as SetUp fills in only db.
    RecordingSound* sound = nullptr;
    std::vector<std::string> calls;
    TBrnObjRef character, scene;
    // The answer GetObject gives for whichever object is asked about; the call is logged either
    // way.
    int entity = -1;
    bool characterAnimRunning = false;
    TGAnimation* characterAnimation = nullptr;

    TBrennac* Game() override { return db; }
    TSoundInterface* Sound() override { return sound; }
    int GetObject(const TBrnObjRef& o) override {
        calls.push_back("getObject " + nameOf(o));
        return entity;
    }
    void ClearText(const TBrnObjRef& t) override { calls.push_back("clearText " + nameOf(t)); }
    TBrnObjRef CurrentCharacter() override { return character; }
    TBrnObjRef CurrentScene() override { return scene; }
    void SetAllCharactersOnDestination() override { calls.push_back("charactersOnDestination"); }
    void SetOnScrollDestination() override { calls.push_back("scrollOnDestination"); }
    void ResetState() override { calls.push_back("resetState"); }
    void ChangeCharacter(const TBrnObjRef& c, bool fade, const TBrnObjRef& s) override {
        calls.push_back("changeCharacter " + nameOf(c) + " " + nameOf(s) + (fade ? " fade" : ""));
    }
    void SetNextStartScrollPos(const wxPoint& p) override {
        calls.push_back("nextScroll " + std::to_string(p.x) + "," + std::to_string(p.y));
    }
    // Actions reach the character found here directly; it records what
    // they ask of it.
    struct Character : TRuntimeCharacter {
        // Keeps a reference to the enclosing host, to share its log and read its animation fields.
        // The host must therefore stay at the same address while the character is in use.
        explicit Character(RecordingHost& h) : TRuntimeCharacter(TBrnObjRef()), host(h) {}
        void StartCharacterAnim(const TBrnObjRef& a, bool reverse, int) override {
            host.calls.push_back("startCharacterAnim " + nameOf(object) + " " + nameOf(a) +
                                 (reverse ? " reverse" : ""));
        }
        void StopCharacterAnim() override { host.calls.push_back("stopCharacterAnim " + nameOf(object)); }
        bool IsCharacterAnimRunning() const override { return host.characterAnimRunning; }
        TGAnimation* GetCurrentAnimation() const override { return host.characterAnimation; }
        void UpdateCharacterState() override { host.calls.push_back("updateState " + nameOf(object)); }
        RecordingHost& host;
    } runtimeCharacter{*this};
    // One character object serves all lookups and is renamed on each successful one. After finding
    // A and then B, a pointer kept from the first lookup logs its calls under B. An empty
    // reference gives null and leaves the current name alone.
    TRuntimeCharacter* FindCharacter(const TBrnObjRef& c) override {
        if (c.IsEmpty())
            return nullptr;
        runtimeCharacter.object = c;
        return &runtimeCharacter;
    }
};

// Each test gets a new database and host as members, while the registries, hooks and handlers of
// actions and animations are static and have to be cleared by hand between tests.
class ActionTest : public ::testing::Test {
protected:
    void SetUp() override {
        host.db = &db;
        // Registers the host before the test body runs, so code under test that asks for game
        // control reaches the recorder.
        SetActionHost(&host);
        g_traceFlags = 0;
        wxLog::SetLogLevel(wxLOG_Info);
    }
    void TearDown() override {
        TGAnimation::ClearAnimations();
        TGAction::ClearActions();
        TGAction::ClearHooks();
        TGAnimation::EventHandlerAnimStarted.clear();
        TGAnimation::EventHandlerAnimStopped.clear();
        // Command cases set by a test would otherwise carry over to the next one. Commands 5, 6
        // and 170 are skipped and keep the case they have.
        for (int c = 0; c < static_cast<int>(eCommand::MaxActionpartCommand); ++c)
            if (c != 5 && c != 6 && c != 170)
                TGAction::SetCommandCase(c, nullptr);
        // The host is a member that dies with the fixture, so the global pointer to it must be
        // dropped here.
        SetActionHost(nullptr);
        g_traceFlags = 0;
        EE()->Reset();
    }

    TBrnObjRef NewAction(const std::string& name) {
        TBrnObjRef a = db.CreateObject(eActions, TBrnObjRef(), -1, true);
        a.SetName(TCharHolder(wxString(name.c_str())));
        return a;
    }
    // Creates the part as a child of the given action and writes its four fields with eSendNever.
    // AddPart(a, 12, 3) yields command 12, int 3, second alternative int 0, enabled.
    TBrnObjRef AddPart(TBrnObjRef& action, int command, int value = 0, int altInt2 = 0, bool disabled = false) {
        TBrnObjRef p = db.CreateObject(eActionParts, action, TTAction::ActionActionParts, true);
        p.SetValue(TTActionPart::ActionPartCommand, command, eSendNever);
        p.SetValue(TTActionPart::ActionPartInt, value, eSendNever);
        p.SetValue(TTActionPart::ActionPartAltInt2, altInt2, eSendNever);
        p.SetValue(TTActionPart::ActionPartDisabled, disabled, eSendNever);
        return p;
    }
    TBrnObjRef GameObject() { return db.GetGame(); }

    // Declared before host, so it is destroyed after it and host.db stays valid for the host's
    // whole life.
    TBrennacGame db;
    RecordingHost host;
};

}  // namespace actiontest
