// Sprite handles.
#include "script/spriteLua.h"
#include "script_fixture.h"

using namespace scripttest;

namespace {

// Runs short Lua chunks that create and change sprite handles and compares the joined results with
// expected text. Where a sprite belongs to a scene, the tests also read the C++ object to see
// which writes reached it. The fixture gives each test a fresh game and Lua state, while the
// picture lookup is set through a free function and has to be put back by the test that replaces
// it.
TEST_F(ScriptTest, SpriteMethods) {
    EXPECT_EQ(run("local s = createSprite('dir\\\\sub//a.png') return s:getPath()"), "dir/sub/a.png");
    EXPECT_EQ(run("return tostring(createSprite(''))"), "Sprite: Empty");
    // Fractions are cut toward zero: 2.7 gives 2, and -2.7 gives -2 where rounding down would give
    // -3.
    EXPECT_EQ(run("local s = createSprite('a.png') s:setPosition({x=2.7, y=-2.7}) local p = s:getPosition() "
                  "return p.x, p.y"),
              "2|-2");
    // A number leaves the position at 4, while an empty table counts as a position whose missing x
    // and y are 0.
    EXPECT_EQ(run("local s = createSprite('a.png') s:setPosition({x=4,y=4}) s:setPosition(5) local a = "
                  "s:getPosition() s:setPosition({}) local b = s:getPosition() return a.x, b.x, b.y"),
              "4|0|0");
    EXPECT_EQ(run("local s = createSprite('a.png') s:setPath('b\\\\c.png') s:setPath(3) return tostring(s)"),
              "Sprite: path b/c.png, width 0, height 0, pos (0,0)");
    // An unknown picture has size -1 by -1, and getInnerRect returns no value at all; a returned
    // nil would add "|nil" to the text.
    EXPECT_EQ(run("local sz = createSprite('missing.png'):getSize() return sz.x, sz.y, "
                  "createSprite('missing.png'):getInnerRect()"),
              "-1|-1");
    EXPECT_NE(run("return createSprite({})").find("bad argument"), std::string::npos);
    EXPECT_NE(run("local s = createSprite('a.png') return s.getPath(game)").find("Brennac.TSprite"), std::string::npos);
}

TEST_F(ScriptTest, SpriteHandlesHideCollectionAndConstruction) {
    EXPECT_EQ(run("local s = createSprite('a.png') return s.__gc, s.__call, getmetatable(s).__gc"), "nil|nil|nil");
}

TEST_F(ScriptTest, SpriteFieldsAreCopies) {
    TBrnObjRef room = scene("Room");
    TSprite sprite;
    sprite.SetPath(TCharHolder("bg/room.png"));
    room.SetValue(kSceneSprite, sprite);
    // Reading the field hands out a copy, so the new path stays in s until it is written back.
    EXPECT_EQ(run("local s = Scenes.Room.Sprite s:setPath('other.png') return s:getPath(), "
                  "Scenes.Room.Sprite:getPath()"),
              "other.png|bg/room.png");
    run("local s = Scenes.Room.Sprite s:setPath('other.png') Scenes.Room:setValue(BSceneSprite, s)");
    EXPECT_EQ(room.GetSprite(kSceneSprite).GetPathHolder().c_str(), wxString("other.png"));
    run("Scenes.Room.Sprite = {path='t.png', position={x=1,y=2}}");
    EXPECT_EQ(room.GetSprite(kSceneSprite).GetPosition(), wxPoint(1, 2));
}

TEST_F(ScriptTest, PictureSizesComeFromTheRenderer) {
    auto lookup = [](const TSprite&, TSpritePictureInfo& info) {
        info.width = 64;
        info.height = 32;
        info.hasPart = true;
        info.left = 2;
        info.top = 3;
        info.right = 10;
        info.bottom = 20;
        return true;
    };
    // The lookup outlives this test, so the previous one is kept and restored at the end.
    TSpritePictureLookup before = SetSpritePictureLookup(lookup);
    // The rectangle is given by its edges but reported by extent: width 10 - 2 = 8, height 20 - 3
    // = 17.
    EXPECT_EQ(run("local s = createSprite('a.png') local z, r = s:getSize(), s:getInnerRect() "
                  "return z.x, z.y, r.x, r.y, r.width, r.height"),
              "64|32|2|3|8|17");
    SetSpritePictureLookup(before);
}

TEST_F(ScriptTest, SpriteTextsRunAsText) {
    TSprite s;
    EXPECT_TRUE(s.SetFromLuaString(wxString("return {path='p.png', position={x=1,y=2}, pause=3}")));
    EXPECT_EQ(s.GetPathHolder().c_str(), wxString("p.png"));
    EXPECT_EQ(s.GetPause(), 3);
    const int before = lua_gettop(L);
    // A result that is no table and a text with the signature of a precompiled chunk are both
    // refused, and neither may leave values on the Lua stack.
    EXPECT_FALSE(s.SetFromLuaString(wxString("return 5")));
    EXPECT_FALSE(s.SetFromLuaString(wxString("\x1bLua")));
    EXPECT_EQ(lua_gettop(L), before);
}

}  // namespace
