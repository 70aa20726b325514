// Object methods: setValue by kind, language texts, making and dropping
// objects at run time, curves, tweens and the traceback.
#include <vector>

#include "data/datakinds.h"
#include "data/schema/curves.h"
#include "data/sprite.h"
#include "script/objectto.h"
#include "script_fixture.h"

using namespace scripttest;

namespace {

// Drives the methods of script objects from Lua and checks the results both from Lua and in the
// game's own data. Most chunks go through run(), and names such as c, d and r are left as Lua
// globals on purpose, so that a later chunk of the same test can go on with the same handles.
// Fixed chunk names matter just for the tracebacks, which use runNamed(). The tween test puts its
// own starter in place of the installed one and has to hand the old one back.
class MethodsTest : public ScriptTest {
protected:
    // Runs chunk under the chunk name "=t".
    std::string runNamed(const std::string& chunk) {
        // Both ways out cut the stack back to this height, so a chunk leaves nothing behind for
        // the next one.
        const int top = lua_gettop(L);
        // The leading '=' makes Lua show the name as it stands, so positions read t:1. A failed
        // load skips the call, and either failure leaves its message on top of the stack. The call
        // asks for exactly one result, so a chunk that returns nothing yields nil.
        if (luaL_loadbuffer(L, chunk.data(), chunk.size(), "=t") != LUA_OK || lua_pcall(L, 0, 1, 0) != LUA_OK) {
            std::string message = std::string("error: ") + lua_tostring(L, -1);
            lua_settop(L, top);
            return message;
        }
        // lua_tostring gives a null pointer for nil, booleans and tables, and a std::string must
        // not be built from that. The text is copied before the stack is cut, because the pointer
        // is valid only while the value is on it.
        std::string out = lua_tostring(L, -1) ? lua_tostring(L, -1) : "nil";
        lua_settop(L, top);
        return out;
    }
};

TEST_F(MethodsTest, SetValueByKind) {
    // The kind of the field decides what is accepted. Flags follow Lua's truth, so 0 counts as
    // true. Integers lose their fraction toward zero, so -2.9 becomes -2 and not -3, and a string
    // such as '7' is not converted. A link takes an object, a path or a '(table,id)' text, but a
    // path that leads nowhere raises.
    struct Case {
        const char* target;
        const char* field;
        const char* value;
        const char* read;    // read back after the call
        const char* expect;  // "fail" when setValue raises
    } cases[] = {
        {"d", "BObjectIsItem", "0", "d.IsItem", "true"},
        {"d", "BObjectIsItem", "false", "d.IsItem", "false"},
        {"d", "BObjectVisibility", "2.9", "d.Visibility", "2"},
        {"d", "BObjectVisibility", "-2.9", "d.Visibility", "-2"},
        {"d", "BObjectVisibility", "nil", "d.Visibility", "100"},
        {"d", "BObjectVisibility", "print", "d.Visibility", "100"},
        {"d", "BObjectVisibility", "true", "", "fail"},
        {"d", "BObjectVisibility", "'7'", "", "fail"},
        {"d", "BObjectVisibility", "{}", "", "fail"},
        {"d", "BObjectScale", "0.25", "d.Scale", "0.25"},
        {"d", "BObjectPosition", "{x=3, y=-4}", "d.Position.x .. ',' .. d.Position.y", "3,-4"},
        {"d", "BObjectPosition", "5", "", "fail"},
        {"d", "BObjectPosition", "Scenes.Room", "", "fail"},
        {"d", "BObjectPolygon", "{{x=1, y=2}, {x=3, y=4}}", "#d.Polygon", "2"},
        {"d", "BObjectValue", "'Values[Score]'", "d.Value.name", "Score"},
        {"d", "BObjectValue", "'(' .. Values.Score.tableId .. ',0)'", "d.Value.name", "Score"},
        {"d", "BObjectValue", "Values.Score", "d.Value.name", "Score"},
        {"d", "BObjectValue", "'Nobody'", "", "fail"},
        {"r", "BSceneBackgroundMusic", "'music/a.ogg'", "r:getPath(BSceneBackgroundMusic)", "music/a.ogg"},
        {"r", "BSceneScrollableArea", "{x=1, y=2, width=3, height=4}", "r.ScrollableArea.width", "3"},
        {"r", "BSceneSavegameAreas", "{{x=1, y=2, width=3, height=4}}", "#r.SavegameAreas", "1"},
        {"r", "BSceneSprite", "r.Sprite", "type(r.Sprite)", "userdata"},
        {"Values.Score", "BValueString", "'hi'", "Values.Score.String", "hi"},
        {"game", "BGameContainers", "{'a'}", "", "fail"},
        {"game", "BGameContainers", "'a'", "", "fail"},
    };
    for (const Case& c : cases) {
        // Each case on a fresh game.
        TearDown();
        // The framework has already run SetUp once, so each round takes that game down first. The
        // game made in the last round is left to the framework's own TearDown.
        SetUp();
        // A case that should fail has nothing to read back. It returns 'done' instead, so a
        // setValue that wrongly succeeds shows up as that word in the failure text.
        const std::string call = std::string("d = Scenes.Room.SceneObjects[1] r = Scenes.Room ") + c.target +
                                 ":setValue(" + c.field + ", " + c.value + ") return " + (*c.read ? c.read : "'done'");
        const std::string got = run(call);
        if (std::string(c.expect) == "fail")
            EXPECT_NE(got.find("call to setValue on object"), std::string::npos) << call << " -> " << got;
        else
            EXPECT_EQ(got, c.expect) << call;
    }
}

// Follows a text from the door through its link to a text object holding one version per language.
// Two languages are needed to tell a call that names one from a call that leaves it out.
TEST_F(MethodsTest, TextsBehindATextLink) {
    TBrnObjRef language = game->CreateObject(eLanguages, TBrnObjRef(), -1, true);
    TBrnObjRef other = game->CreateObject(eLanguages, TBrnObjRef(), -1, true);
    ASSERT_FALSE(other.IsEmpty());
    game->GetGamePointer()->SetLink(306, language.GetId(), false);
    TBrnObjRef text = game->CreateObject(eTexts, TBrnObjRef(), -1, true);
    std::vector<TTextLanguage> versions(1);
    versions[0].text = TCharHolder("Tür");
    // A version is filed under the language's number. This one is what getTextStr finds below when
    // no language is given.
    versions[0].language = language.GetId().nr;
    ASSERT_TRUE(text.GetObjectPointer()->SetValue(761, versions));
    run("d = Scenes.Room.SceneObjects[1]");
    // doors[0] is used further down, so an empty list has to stop the test here.
    ASSERT_TRUE(scene("Room").GetLinksListSize(kSceneObjects) > 0);
    EXPECT_EQ(run("return d:getTextStr(BObjectName)"), "");  // no link yet
    run("d:setTextStr(BObjectName, 'x')");                   // nothing to change
    TBList doors;
    scene("Room").GetLinks(kSceneObjects, eOrderStored, doors);
    // Nothing but this link changes between the two reads, so it alone turns the empty answer into
    // the stored text.
    ASSERT_TRUE(doors[0]->SetLink(251, text.GetId(), false));
    EXPECT_EQ(run("return d:getTextStr(BObjectName)"), "Tür");
    const std::string other_nr = std::to_string(other.GetId().nr);
    // A language without a version gives an empty string; there is no falling back to the version
    // that exists.
    EXPECT_EQ(run("return d:getTextStr(BObjectName, " + other_nr + ")"), "");
    // The first call adds a version for the other language, the second overwrites the existing
    // one. One version plus one added makes the 2 counted at the end.
    run("d:setTextStr(BObjectName, 'Door', " + other_nr + ") d:setTextStr(BObjectName, 'Portal')");
    EXPECT_EQ(run("return d:getTextStr(BObjectName, " + other_nr +
                  "), d:getTextStr(BObjectName), "
                  "select('#', d:getTextStr('x'))"),
              "Door|Portal|0");
    std::vector<TTextLanguage>* now = nullptr;
    text.GetObjectPointer()->GetTexts(761, &now);
    ASSERT_NE(now, nullptr);
    EXPECT_EQ(now->size(), 2u);
}

// What create makes is temporary, and remove works on temporary objects alone. The steps build on
// each other: the chair raises the room's list from 3 to 4, and removing it brings the list back
// to 3.
TEST_F(MethodsTest, CreateAndRemove) {
    EXPECT_EQ(run("c = Scenes.Room:create(BSceneObjects, 'Chair') "
                  "return c.name, c.tableId, c:getParent() == Scenes.Room, #Scenes.Room.SceneObjects"),
              "Chair|6|true|4");
    // The field decides the kind of the new object: made through the door's value field, it lands
    // in the same table as Score.
    EXPECT_EQ(run("c2 = c:create(BObjectValue, 'Inner') return c2.tableId == Values.Score.tableId, c2.parent == c"),
              "true|true");
    // Removing the chair takes the value inside it along. The handles held by Lua stay usable and
    // report themselves as empty.
    EXPECT_EQ(run("c:remove() return c.empty, c2.empty, #Scenes.Room.SceneObjects"), "true|true|3");
    EXPECT_EQ(run("Scenes.Room.SceneObjects[1]:remove()"), "error: can't remove an object which is not temporary");
    // A visibility is a plain number and names no table, so there is no kind of object to create
    // from it.
    EXPECT_EQ(run("Scenes.Room:create(BObjectVisibility, 'x')"), "error: don't know which table the field 600 has");
    // The handle is taken off, so the standard errors count from self.
    EXPECT_NE(run("Scenes.Room:create('x', 'y')").find("calling 'create' on bad self (number expected"),
              std::string::npos);
    EXPECT_NE(run("Scenes.Room:create(BSceneObjects)").find("bad argument #1 to 'create' (string expected"),
              std::string::npos);
    // In front of another object of the list: order 0 before the door's 1.
    EXPECT_EQ(run("local r = Scenes.Room local door = r.SceneObjects[1] "
                  "local c = r:create(BSceneObjects, 'First', door) "
                  "return c.order, door.order, r.SceneObjects[2].order"),
              "0|1|2");
}

TEST_F(MethodsTest, DuplicateCopiesTheSubtree) {
    // Inside the subtree: the first door's value link; outside: the cursor.
    run("r = Scenes.Room s = Values.Score r.SceneObjects[1].Value = s r.Cursor = Scenes.Hall");
    // Links that leave the copied subtree keep their target, so the copy still points at the same
    // Hall.
    EXPECT_EQ(run("c = r:duplicate('Room2') return c.name, c ~= r, #c.SceneObjects, c.SceneObjects[2].name, "
                  "c.SceneObjects[1].parent == c, c.Cursor == Scenes.Hall"),
              "Room2|true|3|Lamp|true|true");
    // The copied link follows the copy of Score, not the original.
    EXPECT_EQ(run("local v = c.SceneObjects[1].Value return v.name, v ~= s, v.parent == c"), "Score|true|true");
    // The source must stay as it was: same number of objects, and its door still linked to the
    // original Score.
    EXPECT_EQ(run("return #r.SceneObjects, r.SceneObjects[1].Value == s"), "3|true");
    // In front of the first door, under the same parent.
    EXPECT_EQ(run("local door = r.SceneObjects[1] local l = r.SceneObjects[2]:duplicate('Lamp2', nil, -1, door) "
                  "return l.order, door.order, l.parent == r, #r.SceneObjects"),
              "0|1|true|4");
    // Copies are temporary: the whole copied subtree goes away.
    EXPECT_EQ(run("local doors = c.SceneObjects[1] c:remove() return c.empty, doors.empty"), "true|true");
    // The name is required, and the argument number in the message does not count self.
    EXPECT_NE(run("r:duplicate()").find("bad argument #1 to 'duplicate' (string expected"), std::string::npos);
}

TEST_F(MethodsTest, Curves) {
    TBrnObjRef curve = game->CreateObject(eCurves, TBrnObjRef(), -1, true);
    ASSERT_FALSE(curve.IsEmpty());
    std::vector<wxPoint> points = {wxPoint(0, 0), wxPoint(100, 0), wxPoint(200, 0), wxPoint(300, 0)};
    ASSERT_TRUE(curve.GetObjectPointer()->SetValue(895, points));
    // The expected point comes from the engine's own curve, so the test does not repeat the
    // curve's arithmetic and checks just what the script layer does with it.
    TCurveCache* cache = GetCurveObject(curve);
    ASSERT_NE(cache, nullptr);
    const b2Vec2 mid = cache->at(0.5f);
    // The coordinates are cut to whole numbers. math.type makes sure that they are Lua integers
    // and not floats with a zero fraction.
    EXPECT_EQ(run("local c = Curves[1] local p = c:curveAt(0.5) return p.x, p.y, math.type(p.x)"),
              std::to_string(static_cast<int>(mid.x)) + "|" + std::to_string(static_cast<int>(mid.y)) + "|integer");
    // The direction is the angle of the derivative, atan(y, x). The tolerance leaves room for
    // rounding in single precision.
    EXPECT_EQ(run("local c = Curves[1] local d = c:curveDerivate(0.5) return type(d.x), type(d.y), "
                  "math.abs(c:curveDirection(0.5) - math.atan(d.y, d.x)) < 1e-3"),
              "number|number|true");
    EXPECT_EQ(run("Scenes.Room:curveAt(0)"), "error: expected curve object");
    EXPECT_NE(run("Curves[1]:curveAt('x')").find("calling 'curveAt' on bad self (number expected"), std::string::npos);
}

// The starter lambda below captures nothing, so what it collects has to live outside the test
// body.
std::vector<TObjectTween> g_tweens;

TEST_F(MethodsTest, ToHandsTweensToGameControl) {
    g_tweens.clear();
    // Replaces the real starter, so tweens are recorded and none of them runs.
    TObjectTweenStarter old = SetObjectTweenStarter([](const TObjectTween& t) { g_tweens.push_back(t); });
    CapturedLog log;
    run("d = Scenes.Room.SceneObjects[1]");
    // An unknown field rejects the whole call, including the three entries that are fine.
    EXPECT_NE(run("d:to(500, 3, {Visibility = 10, Position = {x = 1, y = 2}, Scale = 0.5, Bad = {}})")
                  .find("BrnObjTo: field Bad not found"),
              std::string::npos);
    EXPECT_TRUE(g_tweens.empty());  // nothing half-started
    // A known field with a value of the wrong format is treated more mildly: it is logged and left
    // out, and the other three tweens start.
    EXPECT_EQ(run("d:to(500, 3, {Visibility = 10, Position = {x = 1, y = 2}, Scale = 0.5, ScrollFactorX = 'x'})"), "");
    ASSERT_EQ(g_tweens.size(), 3u);
    // The order of entries in a Lua table is not fixed, so each tween is checked by its kind and
    // not by its place in the list.
    for (const TObjectTween& t : g_tweens) {
        EXPECT_EQ(t.duration, 500);
        EXPECT_EQ(t.easing, 3);
        EXPECT_EQ(t.object.GetName().mb_str(), std::string("Door"));
        if (t.kind == TYPE_POINT)
            EXPECT_EQ(t.point, wxPoint(1, 2));
        else
            EXPECT_TRUE(t.value == 10.0 || t.value == 0.5);
    }
    EXPECT_TRUE(log.Contains("BrnObjTo: An option has not the format string=integer/string=point")) << log.Text();
    g_tweens.clear();
    // The easing may be left out. The table then moves up to second place and the easing is 0.
    EXPECT_EQ(run("d:to(100, {Visibility = 1})"), "");
    ASSERT_EQ(g_tweens.size(), 1u);
    EXPECT_EQ(g_tweens[0].easing, 0);
    EXPECT_NE(run("emptyObject:to(100, {Visibility = 1})").find("BrnObjTo: object is empty"), std::string::npos);
    SetObjectTweenStarter(old);
}

TEST_F(MethodsTest, Traceback) {
    // Joining '' to the result keeps the call from being a tail call, which would drop f from the
    // trace. Storing s before returning it does the same for the main chunk.
    EXPECT_EQ(runNamed("local function f() return game.debug('msg') .. '' end\nlocal s = f() return s"),
              "msg\nstack traceback:\n\tt:1: in function 'f'\n\tt:2: in main chunk");
    EXPECT_EQ(runNamed("local function f() return game.debug() .. '' end\nlocal s = f() return s"),
              "stack traceback:\n\tt:1: in function 'f'\n\tt:2: in main chunk");
    // Level 0 starts the trace at debug itself, one step earlier than the default. The number is
    // turned into text for the heading.
    EXPECT_EQ(runNamed("return game.debug(42, 0)"),
              "42\nstack traceback:\n\t[C]: in function 'debug'\n\tt:1: in main chunk");
    // Called with a colon, the game object arrives as the message, and joining it to text raises.
    EXPECT_NE(runNamed("return game:debug()").find("attempt to concatenate"), std::string::npos);
    // Deep stacks: eleven frames, the gap, the last ten.
    const std::string deep =
        runNamed("local function r(n) if n == 0 then return game.debug() .. '' end local x = r(n - 1) return x end\n"
                 "local s = r(30) return s");
    // Each entry starts with a newline and a tab, so counting those pairs counts lines without the
    // heading. r(30) makes 31 frames of r plus the main chunk, 32 in all: 21 are shown and one
    // line stands for the gap.
    size_t lines = 0;
    for (size_t p = deep.find("\n\t"); p != std::string::npos; p = deep.find("\n\t", p + 1))
        ++lines;
    EXPECT_EQ(lines, 11u + 1u + 10u) << deep;
    EXPECT_NE(deep.find("\n\t...\n\t"), std::string::npos);
    EXPECT_NE(deep.find("in main chunk"), std::string::npos);
    // r(20) makes 21 frames plus the main chunk. These 22 take as many lines as a shortened trace,
    // and they are listed without a gap.
    const std::string shallow =
        runNamed("local function r(n) if n == 0 then return game.debug() .. '' end local x = r(n - 1) return x end\n"
                 "local s = r(20) return s");
    EXPECT_EQ(shallow.find("..."), std::string::npos);
    // Another thread, traced from level 0.
    EXPECT_EQ(runNamed("local co = coroutine.create(function() coroutine.yield() end) coroutine.resume(co)\n"
                       "return game.debug(co, 'c')"),
              "c\nstack traceback:\n\t[C]: in function 'yield'\n\tt:1: in function <t:1>");
}

}  // namespace
