// Object methods: identity, names, relative lookup, clearing links, info.
#include "script_fixture.h"

using namespace scripttest;

namespace {

// Covers the basic object methods on the fixture's ready-made game, through handles fetched by
// path. Each chunk looks its objects up afresh, so the tests share no Lua names. An argument of
// the wrong kind is mostly met with silence here, and several checks rely on that.
TEST_F(ScriptTest, IdentityAndNames) {
    EXPECT_EQ(run("local d = Scenes.Room.SceneObjects[2] local id = d:getId() "
                  "return d:isEmpty(), emptyObject:isEmpty(), d:isAnyObject(), id.tableId, id.id, d:getName(), "
                  "d:getParent() == Scenes.Room, game:getParent() == emptyObject"),
              "false|true|false|6|1|Lamp|true|true");
    // A number is not taken as a name: the second call leaves 'Torch' in place.
    EXPECT_EQ(run("local d = Scenes.Room.SceneObjects[2] d:setName('Torch') d:setName(5) return d:getName(), d.name"),
              "Torch|Torch");
    EXPECT_EQ(run("return emptyObject:getId().id, emptyObject:getId().tableId"), "-1|-1");
    // select('#') tells no result at all from a single nil; 0 means nothing was returned.
    EXPECT_EQ(run("return select('#', Scenes.Room:getInt('x'))"), "0");
}

TEST_F(ScriptTest, RelativeLookup) {
    CapturedLog log;
    // The leading dot makes the path start at the object itself.
    EXPECT_EQ(run("local r = Scenes.Room return r:getObject('.SceneObjects[Lamp]') == r.SceneObjects[2]"), "true");
    EXPECT_EQ(log.Text(), "");
    // A failed step answers with the object reached before it.
    EXPECT_EQ(run("local r = Scenes.Room return r:getObject('.SceneObjects[Nothing]', false) == r"), "true");
    EXPECT_EQ(log.Text(), "");
    EXPECT_EQ(run("return select('#', Scenes.Room:getObject(3))"), "0");
}

TEST_F(ScriptTest, ClearLinkEmptiesLinkLists) {
    // The call with 'x' has no effect and does not stop the chunk.
    EXPECT_EQ(
        run("local r = Scenes.Room r:clearLink(BSceneObjects) r:clearLink('x') return #r:getLinks(BSceneObjects)"),
        "0");
}

TEST_F(ScriptTest, InfoDescribesEveryField) {
    // The game object has string-list fields: they are described too.
    EXPECT_EQ(run("local i = game:info() local n = 0 for _ in pairs(i) do n = n + 1 end return i._Type, i._Parent == "
                  "emptyObject, n > 10"),
              "Game|true|true");
    EXPECT_EQ(run("local i = Scenes.Room.SceneObjects[2]:info() "
                  "local n = 0 for _ in pairs(i) do n = n + 1 end "
                  "return i._Type, i._Name, i._Id.id, i._Parent == Scenes.Room, n > 10"),
              "Object|Lamp|1|true|true");
}

}  // namespace
