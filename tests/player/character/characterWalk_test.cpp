// Character walking: step lengths, reach, following, action areas, failed
// destinations, the stick, the walking sound's pan and the data-change
// reactions that start and stop walks.
#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>

#include "player/character/character_fixture.h"
#include "data/schema/action.h"
#include "data/schema/animation.h"
#include "data/schema/character.h"
#include "data/schema/scene.h"
#include "player/action/actionGame.h"
#include "player/components/components.h"
#include "testutil/capturedlog.h"

using namespace chartest;

namespace {

std::string Pt(int x, int y) { return "<Point x=\"" + std::to_string(x) + "\" y=\"" + std::to_string(y) + "\"/>"; }

// Two areas side by side on the room (x < 200 and x >= 200), each with an
// enter and a leave action, and one execute-always area on the garden.
std::string Areas() {
    auto area = [](int id, const std::string& name, int x0, int x1, std::vector<int> actions) {
        return "<ActionArea id=\"" + std::to_string(id) + "\" name=\"" + name + "\"><ActionAreaPolygon>" + Pt(x0, 0) +
               Pt(x1, 0) + Pt(x1, 300) + Pt(x0, 300) + "</ActionAreaPolygon>" +
               links("ActionAreaActions", actions, 33, true) + "</ActionArea>";
    };
    auto entry = [](int id, int action, bool always = false) {
        return "<AreaAction id=\"" + std::to_string(id) + "\" name=\"aa" + std::to_string(id) +
               "\" AreaActionExecuteAlways=\"" + (always ? "T" : "F") + "\">" + link("AreaActionAction", action, 7) +
               "</AreaAction>";
    };
    auto act = [](int id, const std::string& name, int type) {
        return "<Action id=\"" + std::to_string(id) + "\" name=\"" + name + "\" ActionExecutionType=\"" +
               std::to_string(type) + "\"/>";
    };
    return "<ActionAreas tableId=\"32\">" + area(0, "West", 0, 199, {0, 1}) + area(1, "East", 200, 400, {2, 3}) +
           area(2, "Gate", 0, 400, {4}) + "</ActionAreas>\n<AreaActions tableId=\"33\">" + entry(0, 0) + entry(1, 1) +
           entry(2, 2) + entry(3, 3) + entry(4, 4, true) + "</AreaActions>\n<Actions tableId=\"7\">" +
           act(0, "EnterWest", 29) + act(1, "LeaveWest", 30) + act(2, "EnterEast", 29) + act(3, "LeaveEast", 30) +
           act(4, "EnterGate", 29) + act(5, "Follow", 0) + "</Actions>\n";
}

class Walking : public CharacterTest {};

// One walking step: speed, size, walk steps, sliding and the frame the
// walk animation shows, against the pixels moved to the right.
TEST_F(Walking, StepLengthsFollowSpeedSizeAndWalkSteps) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Step {
        int frame;   // -1: no walk animation
        int64_t ms;  // time since the previous step
        int moved;   // pixels moved in this step
    };
    struct Case {
        const char* name;
        int speed;
        float size;
        std::vector<float> steps;
        bool slide;
        bool animation;
        std::vector<Step> sequence;
    } cases[] = {
        {"speed 200 size 50 40 ms", 200, 50, {}, false, false, {{-1, 40, 4}, {-1, 40, 4}}},
        {"walk steps [4,0,4]", 100, 100, {4, 0, 4}, false, true, {{1, 40, 4}, {2, 40, 0}, {0, 40, 4}, {0, 40, 0}}},
        {"no steps: only on a new frame, the whole time",
         100,
         100,
         {},
         false,
         true,
         {{0, 40, 0}, {1, 60, 10}, {1, 40, 0}}},
        {"sliding: every frame, per second", 100, 100, {100, 200}, true, true, {{0, 100, 10}, {1, 100, 20}}},
        {"NaN size moves nothing", 200, nan, {}, false, false, {{-1, 40, 0}}},
        {"negative size moves nothing", 200, -50, {}, false, false, {{-1, 40, 0}}},
        {"negative speed moves nothing", -200, 100, {}, false, false, {{-1, 40, 0}}},
        {"NaN walk step moves nothing", 100, 100, {nan, nan}, false, true, {{1, 40, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Build();
        TBrnObjRef outfit = NewOutfit(hero->object, c.speed);
        outfit.SetValue(TTOutfit::OutfitSlideWalkAnimation, c.slide, eSendNever);
        if (c.animation) {
            TBrnObjRef walk = NewAnim(outfit, TTOutfit::OutfitWalkAnimations, 0, 3);
            walk.SetValue(TTAnimation::AnimationWalkSteps, c.steps, eSendNever);
        }
        hero->object.SetLink(TTCharacter::CharacterCurrentOutfit, outfit, true);
        hero->object.SetValue(TTCharacter::CharacterDestination, wxPoint(390, 100), eSendChanged);
        ASSERT_EQ(hero->state, eStateWalking);
        ASSERT_EQ(hero->currentAnimation != nullptr, c.animation);
        hero->object.SetValue(TTCharacter::CharacterSize, c.size, eSendNever);
        for (const Step& s : c.sequence) {
            if (s.frame >= 0)
                hero->currentAnimation->SetValue(TSAnimation::AnimationCurrentSpriteIndex, s.frame, eSendNever);
            hero->walkTimer += s.ms;
            const int before = hero->position.x;
            hero->WalkWay();
            EXPECT_EQ(hero->position.x - before, s.moved) << "frame " << s.frame;
            EXPECT_EQ(hero->position.y, 100);
        }
        Unload();
    }
}

TEST_F(Walking, AStraightWalkArrivesAndStands) {
    Build();
    TBrnObjRef outfit = NewOutfit(hero->object, 400);
    hero->object.SetLink(TTCharacter::CharacterCurrentOutfit, outfit, true);
    hero->object.SetValue(TTCharacter::CharacterDestination, wxPoint(350, 250), eSendChanged);
    int frames = 0;
    while (hero->state == eStateWalking && frames++ < 200)
        Frame(40);
    EXPECT_EQ(hero->position, wxPoint(350, 250));
    EXPECT_EQ(hero->object.GetPoint(TTCharacter::CharacterPosition), wxPoint(350, 250));
    EXPECT_EQ(hero->state, eStateStanding);
    EXPECT_EQ(hero->object.GetInt(TTCharacter::CharacterState), eStateStanding);
    EXPECT_EQ(EE()->FGet<EWalkPosition>(hero->entity)->position, wxPoint(350, 250));
}

TEST_F(Walking, ReachLimits) {
    Build();
    struct Case {
        const char* name;
        wxPoint villain;
        bool follow;
        int reachDistance;
        wxPoint actionDest;
        bool reached;
    } cases[] = {
        {"default 50: 30+20", {130, 120}, false, 0, {-1, -1}, true},
        {"default 50: 30+21", {130, 121}, false, 0, {-1, -1}, false},
        {"follow: (100+100)*40/200 = 40", {120, 120}, true, 40, {-1, -1}, true},
        {"follow: 41 is out", {121, 120}, true, 40, {-1, -1}, false},
        {"action destination: exactly there", {150, 150}, false, 0, {150, 150}, true},
        {"action destination: next to it", {151, 150}, false, 0, {150, 150}, false},
    };
    for (const Case& c : cases) {
        hero->object.SetValue(TTCharacter::CharacterFollowReachDistance, c.reachDistance, eSendNever);
        hero->object.SetValue(TTCharacter::CharacterActionDestPosition, c.actionDest, eSendNever);
        villain->object.SetValue(TTCharacter::CharacterPosition, c.villain, eSendChanged);
        EXPECT_EQ(hero->IsReached(*villain, c.follow), c.reached) << c.name;
    }
    // Another scene is never reached.
    villain->object.SetValue(TTCharacter::CharacterActionDestPosition, wxPoint(-1, -1), eSendNever);
    hero->object.SetValue(TTCharacter::CharacterActionDestPosition, wxPoint(-1, -1), eSendNever);
    villain->AssignToScene(Object(eScenes, 1), wxPoint(100, 100), 0);
    EXPECT_FALSE(hero->IsReached(*villain, false));
}

TEST_F(Walking, AFollowerRunsItsActionInReachOnceAndRetargetsEachSecond) {
    Build(Areas());
    InstallActionRuntime();
    villain->object.SetValue(TTCharacter::CharacterPosition, wxPoint(120, 100), eSendChanged);
    villain->object.SetValue(TTCharacter::CharacterFollowReachDistance, 50, eSendNever);
    villain->object.SetLink(TTCharacter::CharacterFollowAction, Object(eActions, 5), false);
    villain->object.SetLink(TTCharacter::CharacterFollowCharacter, hero->object, true);
    Frame(20);
    Frame(20);
    EXPECT_EQ(TGAction::GetRunningActions().size(), 1u);  // still running: not again
    EXPECT_EQ(villain->state, eStateStanding);
    TGAction::ClearActions();

    // Out of reach: the target is taken again only after 1000 ms.
    villain->object.SetLink(TTCharacter::CharacterFollowAction, TBrnObjRef(), false);
    villain->object.SetValue(TTCharacter::CharacterPosition, wxPoint(380, 280), eSendChanged);
    villain->followTimer = 0;
    villain->object.SetValue(TTCharacter::CharacterDestination, villain->position, eSendNever);
    hero->object.SetValue(TTCharacter::CharacterPosition, wxPoint(50, 60), eSendChanged);
    for (int i = 0; i < 4; ++i) {
        Frame(240);
        EXPECT_NE(villain->object.GetPoint(TTCharacter::CharacterDestination), wxPoint(50, 60)) << i;
    }
    Frame(40);
    EXPECT_EQ(villain->object.GetPoint(TTCharacter::CharacterDestination), wxPoint(50, 60));
    EXPECT_EQ(villain->state, eStateWalking);
}

TEST_F(Walking, AreasReportLeavingBeforeEnteringAndAlwaysAreasAnywhere) {
    Build(Areas(), links("SceneActionAreas", {0, 1}, 32, true));
    // The garden holds the execute-always area.
    TBList gate;
    gate.push_back(Object(eActionAreas, 2).GetObjectPointer());
    TBrnObjRef garden = Object(eScenes, 1);
    garden.SetValue(681, gate, false);
    TGScene::InitActionAreas(control->GetGame());
    hero->AssignToScene(room, wxPoint(100, 100), 0);
    EXPECT_EQ(Calls("run "), std::vector<std::string>{"run EnterWest"});
    recorder.calls.clear();
    hero->object.SetValue(TTCharacter::CharacterPosition, wxPoint(250, 100), eSendChanged);
    EXPECT_EQ(Calls("run "), (std::vector<std::string>{"run LeaveWest", "run EnterEast"}));
    recorder.calls.clear();
    // Off the shown scene, only the always area triggers.
    villain->AssignToScene(garden, wxPoint(100, 100), 0);
    EXPECT_EQ(Calls("run "), std::vector<std::string>{"run EnterGate"});
}

// Fault: areas rebuilt while a character stands in one (a game starting
// again) leave no freed area behind to report (AddressSanitizer watches).
TEST_F(Walking, RebuiltAreasLeaveNoStaleEntries) {
    Build(Areas(), links("SceneActionAreas", {0, 1}, 32, true));
    hero->AssignToScene(room, wxPoint(100, 100), 0);
    ASSERT_EQ(hero->actionAreas.size(), 1u);
    TGScene::InitActionAreas(control->GetGame());
    recorder.calls.clear();
    hero->object.SetValue(TTCharacter::CharacterPosition, wxPoint(250, 100), eSendChanged);
    // The rebuilt west area may or may not take the old one's place: it is
    // left only when it is the same area again.
    const std::vector<std::string> runs = Calls("run ");
    EXPECT_TRUE(runs == std::vector<std::string>{"run EnterEast"} ||
                runs == (std::vector<std::string>{"run LeaveWest", "run EnterEast"}));
    ASSERT_EQ(hero->actionAreas.size(), 1u);
    EXPECT_EQ(Name(hero->actionAreas[0]->area), "East");
}

// Fault: an area action that moves the character (a nested update) neither
// repeats an event nor breaks the walk over the list.
TEST_F(Walking, AnAreaActionMovingTheCharacterReportsEachChangeOnce) {
    Build(Areas(), links("SceneActionAreas", {0, 1}, 32, true));
    TGScene::InitActionAreas(control->GetGame());
    hero->AssignToScene(room, wxPoint(100, 100), 0);
    recorder.calls.clear();
    charRuntime.onRun = [&](const TBrnObjRef& action) {
        if (Name(action) == "LeaveWest")
            hero->object.SetValue(TTCharacter::CharacterPosition, wxPoint(260, 100), eSendChanged);
    };
    hero->object.SetValue(TTCharacter::CharacterPosition, wxPoint(250, 100), eSendChanged);
    charRuntime.onRun = nullptr;
    EXPECT_EQ(Calls("run "), (std::vector<std::string>{"run LeaveWest", "run EnterEast"}));
    EXPECT_EQ(hero->position, wxPoint(260, 100));
    ASSERT_EQ(hero->actionAreas.size(), 1u);
    EXPECT_EQ(Name(hero->actionAreas[0]->area), "East");
}

// A field of areas on the room: a grid of squares, trapezoids and
// triangles with gaps narrower than the room's cells, and one wide area
// across two of them. Area i runs "E<i>" on entering and "L<i>" on leaving.
struct AreaField {
    std::string tables;
    std::vector<int> ids;
};

AreaField FieldOfAreas() {
    std::string areas, entries, actions;
    std::vector<int> ids;
    auto add = [&](std::vector<wxPoint> polygon) {
        const int i = static_cast<int>(ids.size());
        std::string points;
        for (const wxPoint& p : polygon)
            points += Pt(p.x, p.y);
        areas += "<ActionArea id=\"" + std::to_string(i) + "\" name=\"A" + std::to_string(i) +
                 "\"><ActionAreaPolygon>" + points + "</ActionAreaPolygon>" +
                 links("ActionAreaActions", {2 * i, 2 * i + 1}, 33, true) + "</ActionArea>";
        for (int k = 0; k < 2; ++k) {
            const int id = 2 * i + k;
            entries += "<AreaAction id=\"" + std::to_string(id) + "\" name=\"aa" + std::to_string(id) + "\">" +
                       link("AreaActionAction", id, 7) + "</AreaAction>";
            actions += "<Action id=\"" + std::to_string(id) + "\" name=\"" + (k == 0 ? "E" : "L") + std::to_string(i) +
                       "\" ActionExecutionType=\"" + (k == 0 ? "29" : "30") + "\"/>";
        }
        ids.push_back(i);
    };
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 4; ++col) {
            const int x = 20 + col * 95, y = 20 + row * 95, w = 70;
            switch ((row + col) % 3) {
            case 0: add({{x, y}, {x + w, y}, {x + w, y + w}, {x, y + w}}); break;
            case 1: add({{x, y}, {x + w, y + w / 2}, {x + w, y + w}, {x, y + w}}); break;
            default: add({{x + w / 2, y}, {x + w, y + w}, {x, y + w}}); break;
            }
        }
    add({{60, 130}, {250, 130}, {250, 160}, {60, 160}});
    AreaField f;
    f.tables = "<ActionAreas tableId=\"32\">" + areas + "</ActionAreas>\n<AreaActions tableId=\"33\">" + entries +
               "</AreaActions>\n<Actions tableId=\"7\">" + actions + "</Actions>\n";
    f.ids = ids;
    return f;
}

// Every frame of walks across the field, slow and fast (several areas'
// bounds crossed in one step), holds the areas the plain test finds, and
// the events are the changes of that set: the areas left in their order,
// then those entered.
TEST_F(Walking, WalksAcrossAFieldOfAreasSeeEveryChangeTheyMake) {
    const AreaField field = FieldOfAreas();
    Build(field.tables, links("SceneActionAreas", field.ids, 32, true));
    villain->AssignToScene(Object(eScenes, 1), wxPoint(100, 100), 0);
    const auto& areas = *TGScene::GetActionAreas(room);
    ASSERT_EQ(areas.size(), field.ids.size());
    const auto index = [&](const TSceneActionArea* a) {
        for (size_t i = 0; i < areas.size(); ++i)
            if (areas[i].get() == a)
                return static_cast<int>(i);
        return -1;
    };
    const std::vector<wxPoint> route = {{5, 5},   {395, 295}, {395, 5}, {5, 295},  {200, 5},  {200, 295},
                                        {5, 145}, {395, 145}, {57, 57}, {57, 250}, {340, 60}, {10, 290}};
    for (const int speed : {100, 1500}) {
        SCOPED_TRACE("speed " + std::to_string(speed));
        hero->AssignToScene(room, wxPoint(2, 2), 0);
        hero->object.SetLink(TTCharacter::CharacterCurrentOutfit, NewOutfit(hero->object, speed), true);
        recorder.calls.clear();
        std::vector<int> before;
        int changes = 0, outside = 0, several = 0;
        for (const wxPoint& stop : route) {
            hero->object.SetValue(TTCharacter::CharacterDestination, stop, eSendChanged);
            for (int n = 0; hero->state == eStateWalking && n < 2000; ++n) {
                Frame(40);
                std::vector<int> now;
                for (size_t i = 0; i < areas.size(); ++i)
                    if (areas[i]->IsInside(hero->position))
                        now.push_back(static_cast<int>(i));
                std::vector<int> held;
                for (const TSceneActionArea* a : hero->actionAreas)
                    held.push_back(index(a));
                ASSERT_EQ(held, now) << "at " << hero->position.x << "," << hero->position.y;
                std::vector<std::string> expected;
                for (int i : before)
                    if (std::find(now.begin(), now.end(), i) == now.end())
                        expected.push_back("run L" + std::to_string(i));
                for (int i : now)
                    if (std::find(before.begin(), before.end(), i) == before.end())
                        expected.push_back("run E" + std::to_string(i));
                ASSERT_EQ(Calls("run "), expected) << "at " << hero->position.x << "," << hero->position.y;
                changes += expected.empty() ? 0 : 1;
                several += expected.size() >= 2 ? 1 : 0;
                outside += before.empty() && now.empty() ? 1 : 0;
                recorder.calls.clear();
                before = now;
            }
            ASSERT_EQ(hero->position, stop);
        }
        // The walks go in and out of areas often; slow, many frames pass
        // outside all of them; fast, single steps make several changes.
        EXPECT_GT(changes, 20);
        EXPECT_GT(speed == 100 ? outside : several, 5);
    }
}

// A character that arrives on an area's border, or is put there, and
// stands: one event for the point (as the plain test answers it), none while
// it stands, one leave when it goes. The corners and edge middles of a
// square, a trapezoid and a triangle.
TEST_F(Walking, StandingOnAnAreasBorderReportsItOnce) {
    const AreaField field = FieldOfAreas();
    Build(field.tables, links("SceneActionAreas", field.ids, 32, true));
    villain->AssignToScene(Object(eScenes, 1), wxPoint(100, 100), 0);
    hero->object.SetLink(TTCharacter::CharacterCurrentOutfit, NewOutfit(hero->object, 100), true);
    const auto& areas = *TGScene::GetActionAreas(room);
    int inside = 0, outside = 0;
    for (size_t i = 0; i < 3; ++i) {
        const TSceneActionArea& area = *areas[i];
        const std::vector<wxPoint>& corners = *area.polygons[0];
        wxPoint centre(0, 0);
        for (const wxPoint& c : corners)
            centre += c;
        centre = wxPoint(centre.x / static_cast<int>(corners.size()), centre.y / static_cast<int>(corners.size()));
        std::vector<wxPoint> points;
        for (size_t k = 0; k < corners.size(); ++k) {
            const wxPoint& a = corners[k];
            const wxPoint& b = corners[(k + 1) % corners.size()];
            points.push_back(a);
            points.push_back(wxPoint((a.x + b.x) / 2, (a.y + b.y) / 2));
        }
        for (const bool walk : {true, false})
            for (const wxPoint& p : points) {
                SCOPED_TRACE("area " + std::to_string(i) + (walk ? " walked to " : " put at ") + std::to_string(p.x) +
                             "," + std::to_string(p.y));
                // Walked to from just outside, away from the middle: the
                // areas are convex, the way crosses none of them.
                const double dx = p.x - centre.x, dy = p.y - centre.y, d = std::hypot(dx, dy);
                const wxPoint from(p.x + static_cast<int>(std::lround(10 * dx / d)),
                                   p.y + static_cast<int>(std::lround(10 * dy / d)));
                hero->AssignToScene(room, from, 0);
                ASSERT_TRUE(hero->actionAreas.empty());
                recorder.calls.clear();
                if (walk) {
                    hero->object.SetValue(TTCharacter::CharacterDestination, p, eSendChanged);
                    for (int n = 0; hero->state == eStateWalking && n < 500; ++n)
                        Frame(40);
                } else {
                    hero->object.SetValue(TTCharacter::CharacterPosition, p, eSendChanged);
                }
                ASSERT_EQ(hero->position, p);
                for (int n = 0; n < 5; ++n)
                    Frame(40);
                const bool in = area.IsInside(p);
                (in ? inside : outside) += 1;
                const std::string n = std::to_string(i);
                EXPECT_EQ(Calls("run "), in ? std::vector<std::string>{"run E" + n} : std::vector<std::string>{});
                recorder.calls.clear();
                hero->object.SetValue(TTCharacter::CharacterPosition, from, eSendChanged);
                EXPECT_EQ(Calls("run "), in ? std::vector<std::string>{"run L" + n} : std::vector<std::string>{});
            }
    }
    // Some border points count as inside, some not.
    EXPECT_GT(inside, 0);
    EXPECT_GT(outside, 0);
}

// Two overlapping areas entered in one step from where no area's bounds
// reach, and left in one: both events, in the scene's order of the areas.
TEST_F(Walking, OneStepIntoTwoAreasReportsBothInOrder) {
    const AreaField field = FieldOfAreas();
    Build(field.tables, links("SceneActionAreas", field.ids, 32, true));
    villain->AssignToScene(Object(eScenes, 1), wxPoint(100, 100), 0);
    // From the gap left of area 4 (y 115..185) into areas 4 and 12, then out.
    hero->AssignToScene(room, wxPoint(10, 140), 0);
    hero->object.SetLink(TTCharacter::CharacterCurrentOutfit, NewOutfit(hero->object, 100), true);
    Frame(40);  // standing in the gap: nothing
    hero->object.SetValue(TTCharacter::CharacterDestination, wxPoint(14, 140), eSendChanged);
    for (int n = 0; hero->state == eStateWalking && n < 10; ++n)
        Frame(40);
    ASSERT_EQ(hero->position, wxPoint(14, 140));
    EXPECT_TRUE(Calls("run ").empty());
    hero->object.SetLink(TTCharacter::CharacterCurrentOutfit, NewOutfit(hero->object, 2000), true);
    hero->object.SetValue(TTCharacter::CharacterDestination, wxPoint(75, 145), eSendChanged);
    for (int n = 0; hero->state == eStateWalking && n < 10; ++n)
        Frame(40);
    ASSERT_EQ(hero->position, wxPoint(75, 145));
    EXPECT_EQ(Calls("run "), (std::vector<std::string>{"run E4", "run E12"}));
    recorder.calls.clear();
    hero->object.SetValue(TTCharacter::CharacterDestination, wxPoint(10, 140), eSendChanged);
    for (int n = 0; hero->state == eStateWalking && n < 10; ++n)
        Frame(40);
    ASSERT_EQ(hero->position, wxPoint(10, 140));
    EXPECT_EQ(Calls("run "), (std::vector<std::string>{"run L4", "run L12"}));
}

// What the character knew of one scene's free ground does not hold on
// another: put where the room has a gap and the garden an area, it enters.
TEST_F(Walking, AnotherScenesAreasAreTestedWhereTheFirstHadNone) {
    const AreaField field = FieldOfAreas();
    std::vector<int> roomAreas(field.ids.begin(), field.ids.end() - 1);
    Build(field.tables, links("SceneActionAreas", roomAreas, 32, true));
    // The wide area (60..250 x 130..160) only on the garden, for characters
    // on any scene.
    TBList wide;
    wide.push_back(Object(eActionAreas, 12).GetObjectPointer());
    Object(eScenes, 1).SetValue(681, wide, false);
    Object(eAreaActions, 24).SetValue(679, true, eSendNever);
    TGScene::InitActionAreas(control->GetGame());
    villain->AssignToScene(Object(eScenes, 1), wxPoint(5, 5), 0);
    hero->AssignToScene(room, wxPoint(100, 140), 0);  // between areas 4 and 5
    Frame(40);
    EXPECT_TRUE(Calls("run ").empty());
    hero->AssignToScene(Object(eScenes, 1), wxPoint(100, 140), 0);
    EXPECT_EQ(Calls("run "), std::vector<std::string>{"run E12"});
}

TEST_F(Walking, UnreachablePointsLeaveTheCharacterStanding) {
    // A pillar splits nothing but blocks the straight line; no way points.
    Build();
    struct Case {
        const char* name;
        std::vector<wxPoint> border;
        wxPoint dest;
    } cases[] = {
        {"outside the area", {{0, 0}, {200, 0}, {200, 300}, {0, 300}}, {300, 100}},
        {"no border and no way point", {}, {300, 100}},
    };
    for (const Case& c : cases) {
        failedPoint = wxPoint(-1, -1);
        hero->SetWaySystem(SetBorder(room, c.border), true);
        hero->object.SetValue(TTCharacter::CharacterDestination, c.dest, eSendChanged);
        EXPECT_EQ(hero->state, eStateStanding) << c.name;
        EXPECT_EQ(failedPoint, c.dest) << c.name;
        EXPECT_EQ(hero->position, wxPoint(100, 100)) << c.name;
        EXPECT_EQ(hero->object.GetPoint(TTCharacter::CharacterDestination), wxPoint(100, 100)) << c.name;
    }
}

TEST_F(Walking, AStickThatCannotMoveOnlyTurnsTheCharacter) {
    Build();
    hero->object.SetValue(TTCharacter::CharacterPosition, wxPoint(5, 150), eSendChanged);
    hero->SetFreeDestination(wxPoint(-25, 150));  // straight into the west wall
    EXPECT_TRUE(hero->controllerWalk);
    EXPECT_EQ(hero->state, eStateStanding);
    EXPECT_EQ(hero->object.GetInt(TTCharacter::CharacterDirection), 180);
    hero->SetFreeDestination(wxPoint(35, 150));  // inside: a step
    EXPECT_EQ(hero->state, eStateWalking);
    EXPECT_EQ(hero->object.GetPoint(TTCharacter::CharacterDestination), wxPoint(35, 150));
    EXPECT_EQ(hero->object.GetInt(TTCharacter::CharacterDirection), 0);
    // A walk the stick did not start is no longer steered directly.
    hero->object.SetValue(TTCharacter::CharacterDestination, wxPoint(200, 150), eSendChanged);
    EXPECT_FALSE(hero->controllerWalk);
}

TEST_F(Walking, WalkingSoundPan) {
    struct Case {
        int x, width, balance;
    } cases[] = {{0, 320, -100},  {160, 320, 0}, {320, 320, 100}, {400, 320, 100},
                 {-5, 320, -100}, {10, 0, 0},    {10, -3, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(TGCharacter::WalkingSoundBalance(c.x, c.width), c.balance) << c.x << " of " << c.width;
}

// The reactions of the data-change handler that move the character.
TEST_F(Walking, FieldWritesStartAndStopWalks) {
    Build("<Objects tableId=\"6\"><Object id=\"0\" name=\"Door\" ObjectDirection=\"90\">"
          "<ObjectPosition x=\"200\" y=\"50\"/></Object></Objects>\n");
    Object(eObjects, 0).SetValue(TTObject::ObjectOffset, wxPoint(10, 0), eSendNever);
    hero->object.SetValue(TTCharacter::CharacterState, 3, eSendChanged);  // nothing
    EXPECT_EQ(hero->state, eStateStanding);
    hero->object.SetValue(TTCharacter::CharacterDestination, wxPoint(300, 100), eSendChanged);
    EXPECT_EQ(hero->state, eStateWalking);
    hero->object.SetValue(TTCharacter::CharacterState, 2, eSendChanged);  // stops
    EXPECT_EQ(hero->state, eStateStanding);
    EXPECT_EQ(hero->object.GetPoint(TTCharacter::CharacterDestination), hero->position);

    hero->object.SetLink(TTCharacter::CharacterDestinationObject, Object(eObjects, 0), true);
    EXPECT_EQ(hero->object.GetPoint(TTCharacter::CharacterDestination), wxPoint(210, 50));
    EXPECT_EQ(hero->state, eStateWalking);
    hero->object.SetValue(TTCharacter::CharacterPosition, wxPoint(20, 30), eSendChanged);  // jumps and stands
    EXPECT_EQ(hero->state, eStateStanding);
    EXPECT_EQ(hero->position, wxPoint(20, 30));
    EXPECT_EQ(EE()->FGet<EWalkPosition>(hero->entity)->position, wxPoint(20, 30));
    EXPECT_TRUE(hero->object.GetLink(TTCharacter::CharacterDestinationObject).IsEmpty());

    // A cutscene skip puts a walker on its destination, facing the object.
    hero->object.SetLink(TTCharacter::CharacterDestinationObject, Object(eObjects, 0), true);
    control->SetAllCharactersOnDestination();
    EXPECT_EQ(hero->position, wxPoint(210, 50));
    EXPECT_EQ(hero->object.GetInt(TTCharacter::CharacterDirection), 90);
    EXPECT_EQ(hero->state, eStateStanding);

    // Following an empty character stops.
    hero->object.SetValue(TTCharacter::CharacterDestination, wxPoint(300, 100), eSendChanged);
    hero->object.SetLink(TTCharacter::CharacterFollowCharacter, TBrnObjRef(), true);
    hero->object.SetLink(TTCharacter::CharacterFollowCharacter, villain->object, true);
    EXPECT_EQ(hero->object.GetPoint(TTCharacter::CharacterDestination), villain->position);
}

// Each frame's update writes the state it runs back into the data object:
// a state field changed behind its back (no change event) is set again, and
// an unchanged one still counts as a write that marks the game modified.
TEST_F(Walking, EveryFrameWritesItsStateOverAStaleField) {
    Build();
    TBrennac* data = hero->object.GetObjectPointer()->GetBrennac();
    ASSERT_NE(data, nullptr);
    struct Case {
        const char* what;
        bool walk;
        int stale;
        int expected;
    } cases[] = {{"standing, written walking", false, eStateWalking, eStateStanding},
                 {"standing, written talking", false, eStateTalking, eStateStanding},
                 {"walking, written standing", true, eStateStanding, eStateWalking},
                 {"walking, written talking", true, eStateTalking, eStateWalking},
                 {"standing, unchanged", false, eStateStanding, eStateStanding},
                 {"walking, unchanged", true, eStateWalking, eStateWalking}};
    for (const Case& c : cases) {
        hero->object.SetValue(TTCharacter::CharacterState, int(eStateStanding), eSendChanged);  // stops
        hero->object.SetValue(TTCharacter::CharacterPosition, wxPoint(100, 100), eSendChanged);
        if (c.walk)
            hero->object.SetValue(TTCharacter::CharacterDestination, wxPoint(380, 100), eSendChanged);
        ASSERT_EQ(hero->state, c.walk ? eStateWalking : eStateStanding) << c.what;
        Frame(40);
        hero->object.SetValue(TTCharacter::CharacterState, c.stale, eSendNever);
        data->SetModified(false);
        Frame(40);
        EXPECT_EQ(hero->state, c.expected) << c.what;
        EXPECT_EQ(hero->object.GetInt(TTCharacter::CharacterState), c.expected) << c.what;
        EXPECT_TRUE(data->IsModified()) << c.what;
    }
}

TEST_F(Walking, OnlyTheWornOutfitsSpeedClearsItsWalkSteps) {
    Build();
    TBrnObjRef worn = NewOutfit(hero->object), other = NewOutfit(hero->object);
    TBrnObjRef wornWalk = NewAnim(worn, TTOutfit::OutfitWalkAnimations, 0),
               otherWalk = NewAnim(other, TTOutfit::OutfitWalkAnimations, 0);
    wornWalk.SetValue(TTAnimation::AnimationWalkSteps, std::vector<float>{3, 3}, eSendNever);
    otherWalk.SetValue(TTAnimation::AnimationWalkSteps, std::vector<float>{3, 3}, eSendNever);
    hero->object.SetLink(TTCharacter::CharacterCurrentOutfit, worn, true);
    other.SetValue(TTOutfit::OutfitCharacterSpeed, 500, eSendChanged);
    worn.SetValue(TTOutfit::OutfitCharacterSpeed, 500, eSendChanged);
    std::vector<float> steps;
    EXPECT_EQ(wornWalk.GetFloats(TTAnimation::AnimationWalkSteps, steps), 0);
    EXPECT_EQ(otherWalk.GetFloats(TTAnimation::AnimationWalkSteps, steps), 2);
}

TEST_F(Walking, SceneWritesMoveOrOnlyPlaceTheCharacter) {
    Build();
    // Not the current character, to a scene without objects: same coordinates.
    villain->object.SetLink(TTCharacter::CharacterScene, Object(eScenes, 1), true);
    EXPECT_EQ(villain->object.GetLink(TTCharacter::CharacterScene), Object(eScenes, 1));
    EXPECT_EQ(villain->position, wxPoint(300, 200));
    EXPECT_EQ(EE()->FGet<ECharacterOnScene>(villain->entity), nullptr);
    // Back: it joins the shown scene again.
    villain->object.SetLink(TTCharacter::CharacterScene, room, true);
    EXPECT_NE(EE()->FGet<ECharacterOnScene>(villain->entity), nullptr);
}

// Without a running game the scene write only places the character.
TEST_F(Walking, ASceneWriteWithoutARunningSceneOnlyPlaces) {
    Build();
    TGameControl* running = g_pGameControl;
    g_pGameControl = nullptr;
    villain->object.SetLink(TTCharacter::CharacterScene, Object(eScenes, 1), true);
    g_pGameControl = running;
    EXPECT_EQ(villain->object.GetLink(TTCharacter::CharacterScene), Object(eScenes, 1));
    EXPECT_EQ(villain->scene, Object(eScenes, 1));
    EXPECT_EQ(villain->position, wxPoint(300, 200));
    EXPECT_EQ(villain->state, eStateStanding);
}

// The four timers are 64-bit: a character standing for longer than an int
// holds milliseconds keeps counting upwards.
TEST_F(Walking, TimersDoNotWrap) {
    Build();
    hero->object.SetValue(TTCharacter::CharacterRandomAnimationDisabled, true, eSendNever);
    hero->followTimer = hero->randomTimer = hero->modelTurnTimer = INT32_MAX - 10;
    hero->UpdateCharacter(1000);
    for (int64_t t : {hero->followTimer, hero->randomTimer, hero->modelTurnTimer})
        EXPECT_EQ(t, int64_t{INT32_MAX} + 990);
}

}  // namespace
