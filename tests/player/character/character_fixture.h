// Characters on a running scene of a loaded game: a hero and a second
// character on a room with a square walkable area, outfits and animations
// made in the database, the frame stepped by hand.
#pragma once

#include <string>
#include <vector>

#include "player/control/control_fixture.h"
#include "data/schema/animation.h"
#include "data/schema/character.h"
#include "data/schema/game.h"
#include "data/schema/scene.h"
#include "data/typegroup.h"
#include "player/animation/animationGame.h"
#include "player/character/characterEvth.h"
#include "player/scene/sceneActionarea.h"
#include "player/scene/sceneEvth.h"
#include "player/scene/sceneGame.h"
#include "player/way/waySystem.h"

namespace chartest {

using namespace controltest;

// Real scenes and characters; the other neighbours record.
struct CharRuntime : FakeRuntime {
    std::unique_ptr<TRunningScene> NewScene() override { return std::make_unique<THScene>(); }
    std::unique_ptr<TRuntimeCharacter> NewCharacter(const TBrnObjRef& c) override {
        return std::make_unique<THCharacter>(c, TBrnObjRef());
    }
    void InitActionAreas(TBrennac* game) override { TGScene::InitActionAreas(game); }
    void ClearActionAreas() override { TGScene::ClearActionAreas(); }
    void AddRunningAction(const TBrnObjRef& a) override {
        FakeRuntime::AddRunningAction(a);
        if (onRun)
            onRun(a);
    }
    std::function<void(const TBrnObjRef&)> onRun;
};

inline std::string CharacterProject(const std::string& extraTables = "", const std::string& roomExtra = "") {
    return "<Characters tableId=\"0\"><Character id=\"0\" name=\"Hero\" CharacterScale=\"F\">" +
           link("CharacterStartScene", 0, 4) +
           "<CharacterStartPos x=\"100\" y=\"100\"/></Character>"
           "<Character id=\"1\" name=\"Villain\" CharacterScale=\"F\">" +
           link("CharacterStartScene", 0, 4) +
           "<CharacterStartPos x=\"300\" y=\"200\"/></Character></Characters>\n"
           "<Scenes tableId=\"4\"><Scene id=\"0\" name=\"Room\">" +
           roomExtra + "</Scene><Scene id=\"1\" name=\"Garden\"/></Scenes>\n" + extraTables;
}

class CharacterTest : public ControlTest {
protected:
    void SetUp() override {
        ControlTest::SetUp();
        charRuntime.Install();
    }
    void TearDown() override {
        room = TBrnObjRef();
        TGCharacter::RegisterHookFunctionGetCharacterAnimationIndex(wxString());
        // The animations run for real behind the recording services.
        TGAnimation::ClearAnimations();
        if (withLua) {
            delete control;
            control = nullptr;
            CloseCommands();
        }
        ControlTest::TearDown();
    }
    // Ends the loaded game (for a table that loads one per case).
    void Unload() {
        TGAnimation::ClearAnimations();
        // The room belongs to the database that goes with game control.
        room = TBrnObjRef();
        hero = nullptr;
        villain = nullptr;
        delete control;
        control = nullptr;
        g_pGameControl = nullptr;
        EE()->Reset();
    }
    // Loads the game, gives the room a walkable square (0,0)-(400,300) and
    // shows it.
    void Build(const std::string& extraTables = "", const std::string& roomExtra = "", bool walkable = true) {
        Project p;
        p.game = link("GameFirstCharacter", 0, 0) + link("GameFirstScene", 0, 4);
        p.gameAttributes = "GameLimitFramerate=\"100\"";
        p.tables = CharacterProject(extraTables, roomExtra);
        ASSERT_TRUE(Load(p));
        if (withLua) {
            InitCommands(control->GetGame(), wxString(dir.path()), wxString(dir.path()), wxString(dir.path()));
            InitPlayerCommands();
            InitDrawLua();
            InitSystemLua();
        }
        room = Object(eScenes, 0);
        if (walkable)
            SetBorder(room, {{0, 0}, {400, 0}, {400, 300}, {0, 300}});
        control->GetSceneControl().ShowScene(room, false, false);
        hero = dynamic_cast<THCharacter*>(control->GetCurrentCharacter());
        ASSERT_NE(hero, nullptr);
        villain = dynamic_cast<THCharacter*>(control->FindCharacter(Object(eCharacters, 1)));
        ASSERT_NE(villain, nullptr);
        for (TGCharacter* c : {static_cast<TGCharacter*>(hero), static_cast<TGCharacter*>(villain)}) {
            c->SetWaySystem(room.GetLink(TTScene::SceneCurrentWaySystem), true);
            c->object.SetValue(TTCharacter::CharacterSize, 100.0f, eSendNever);
        }
        recorder.calls.clear();
    }
    // A way system of the scene with this border, made the current one.
    TBrnObjRef SetBorder(TBrnObjRef scene, const std::vector<wxPoint>& border) {
        TBrnObjRef way = db().CreateObject(eWaySystems, scene, TTScene::SceneWaySystems, false);
        way.SetValue(TTWaySystem::WaySystemBorder, border, eSendNever);
        scene.SetLink(TTScene::SceneCurrentWaySystem, way, false);
        return way;
    }
    TBrennac& db() { return *control->GetGame(); }
    TBrnObjRef NewOutfit(const TBrnObjRef& character, int speed = 100) {
        TBrnObjRef outfit = db().CreateObject(eOutfits, character, TTCharacter::CharacterOutfits, false);
        outfit.SetValue(TTOutfit::OutfitCharacterSpeed, speed, eSendNever);
        // A new outfit comes with four empty animations per list: the tests
        // give it their own.
        for (int field :
             {TTOutfit::OutfitWalkAnimations, TTOutfit::OutfitTalkAnimations, TTOutfit::OutfitStandingAnimations,
              TTOutfit::OutfitTurnAnimations, TTOutfit::OutfitRandomAnimations})
            outfit.SetValue(field, TBList(), false);
        return outfit;
    }
    // An animation of the outfit's list, with frames of 10x10 pixels.
    TBrnObjRef NewAnim(TBrnObjRef outfit, int field, int direction, int frames = 2, int endDirection = -1,
                       int pause = 20) {
        TBrnObjRef a = db().CreateObject(eAnimations, TBrnObjRef(), -1, false);
        if (field != -1) {
            TBList list;
            outfit.GetLinks(field, eOrderStored, list);
            list.push_back(a.GetObjectPointer());
            outfit.SetValue(field, list, false);
        }
        a.SetName(TCharHolder(wxString(("a" + std::to_string(field) + "_" + std::to_string(direction)).c_str())));
        std::vector<TSprite> sprites(static_cast<size_t>(frames));
        for (TSprite& s : sprites)
            s.SetImageSize(10, 10);
        a.SetValue(TTAnimation::AnimationSprites, sprites, eSendNever);
        a.SetValue(TTAnimation::AnimationDirection, direction, eSendNever);
        a.SetValue(TTAnimation::AnimationEndDirection, endDirection == -1 ? direction : endDirection, eSendNever);
        a.SetValue(TTAnimation::AnimationPause, pause, eSendNever);
        return a;
    }
    // Runs one frame of the characters and animations.
    void Frame(int ms) {
        TGAnimation::ContinueAnimations(ms);
        control->HandleCharacters(ms);
    }
    static std::string Name(const TBrnObjRef& o) { return controltest::name(o); }
    static std::string AnimName(const TGAnimation* a) { return a ? Name(a->GetDataObject()) : "-"; }

    bool withLua = false;
    CharRuntime charRuntime;
    TBrnObjRef room;
    THCharacter* hero = nullptr;
    THCharacter* villain = nullptr;
};

}  // namespace chartest
