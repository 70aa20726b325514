// Engine values to and from their Lua shapes.
#include "script/luaconvert.h"
#include "script_fixture.h"

using namespace scripttest;

namespace {

// Pushes the value of the Lua expression and returns its index.
int push(const char* expr) {
    // The added "return " makes the expression a chunk that leaves its value on the stack, so the
    // new top is the value's index. Callers drop the value themselves with lua_settop.
    luaL_dostring(L, (std::string("return ") + expr).c_str());
    return lua_gettop(L);
}

// Covers how x and y are read: 3.9 and -3.9 are cut toward zero to 3 and -3, the string '12'
// counts as a number, a field that is there but not numeric gives 0, and 1e12 is held at the int
// limits. A missing field makes the conversion return false.
TEST_F(ScriptTest, PointsAndRects) {
    ConvertToLua(wxPoint(-10000, -10000));
    lua_setglobal(L, "p");
    EXPECT_EQ(run("return p.x, p.y, math.type(p.x)"), "-10000|-10000|integer");
    struct Case {
        const char* table;
        bool ok;
        // Compared on failure too: {x=1} returns false, yet x has become 1 while y keeps the 0 of
        // a new wxPoint.
        wxPoint expected;
    } cases[] = {
        {"{x=3.9, y=-3.9}", true, {3, -3}},
        {"{x='12', y='7'}", true, {12, 7}},
        {"{x=1}", false, {1, 0}},
        {"{x='no', y=2}", true, {0, 2}},
        {"{x=1e12, y=-1e12}", true, {2147483647, -2147483647 - 1}},
    };
    for (const Case& c : cases) {
        const int top = lua_gettop(L);
        const int index = push(c.table);
        wxPoint p;
        EXPECT_EQ(ConvertFromLua(p, index), c.ok) << c.table;
        EXPECT_EQ(p, c.expected) << c.table;
        // The pushed table is the top again, so the conversion has popped the fields it read.
        EXPECT_EQ(lua_gettop(L), index);
        lua_settop(L, top);
    }
    wxRect r;
    const int index = push("{x=1, y=2, width=3}");
    EXPECT_FALSE(ConvertFromLua(r, index));
    // The fields that were found are stored although the missing height made the call fail.
    EXPECT_EQ(r, wxRect(1, 2, 3, 0));
    ConvertToLua(wxRect(1, 2, 3, 4));
    wxRect back;
    EXPECT_TRUE(ConvertFromLua(back, lua_gettop(L)));
    EXPECT_EQ(back, wxRect(1, 2, 3, 4));
    lua_settop(L, 0);
}

// A sprite must have a path, while position and pause may be left out. A text needs both text and
// sound, and its language falls back to -1.
TEST_F(ScriptTest, SpritesAndTexts) {
    TSprite s;
    EXPECT_TRUE(ConvertFromLua(s, push("{path='a.png'}")));
    EXPECT_EQ(s.GetPathHolder().c_str(), wxString("a.png"));
    EXPECT_EQ(s.GetPosition(), wxPoint(0, 0));
    EXPECT_EQ(s.GetPause(), -1);
    TSprite unchanged;
    // The 5 is a marker: after the failed conversion it must still be there, so a sprite without a
    // path is not partly overwritten.
    unchanged.SetPause(5);
    EXPECT_FALSE(ConvertFromLua(unchanged, push("{position={x=1,y=1}}")));
    EXPECT_EQ(unchanged.GetPause(), 5);
    // A position that is no table does not fail the conversion.
    EXPECT_TRUE(ConvertFromLua(s, push("{path='a.png', position=5}")));
    EXPECT_EQ(s.GetPosition(), wxPoint(0, 0));

    TSprite original;
    original.SetPath(TCharHolder("dir\\pic.png"));
    original.SetPosition(wxPoint(3, -4));
    original.SetPause(70000);  // kept in 16 bits
    ConvertToLua(original);
    TSprite back;
    EXPECT_TRUE(ConvertFromLua(back, lua_gettop(L)));
    // The path went in with a backslash and must come back with a forward slash.
    EXPECT_EQ(back.GetPathHolder().c_str(), wxString("dir/pic.png"));
    EXPECT_EQ(back.GetPosition(), wxPoint(3, -4));
    // Compared with the stored value and not with 70000, which does not fit in 16 bits.
    EXPECT_EQ(back.GetPause(), original.GetPause());

    TTextLanguage t;
    EXPECT_FALSE(ConvertFromLua(t, push("{text='hi'}")));
    ConvertToLua(TTextLanguage());
    lua_setglobal(L, "fresh");
    EXPECT_EQ(run("return fresh.text, fresh.sound, fresh.language"), "||-1");
    EXPECT_TRUE(ConvertFromLua(t, push("{text='hi', sound='s.ogg', language=2.7}")));
    EXPECT_EQ(t.text.c_str(), wxString("hi"));
    EXPECT_EQ(t.language, 2);
    lua_settop(L, 0);
}

TEST_F(ScriptTest, Lists) {
    // The 9 shows that converted elements are appended after what the vector already holds.
    std::vector<int> ints{9};
    EXPECT_TRUE(ConvertFromLua(ints, push("{1, 2, 3.7}")));
    EXPECT_EQ(ints, (std::vector<int>{9, 1, 2, 3}));
    ints.clear();
    // List elements are stricter than point fields: the string '2' is refused as an int. The 1
    // converted before it stays in the vector.
    EXPECT_FALSE(ConvertFromLua(ints, push("{1, '2'}")));
    EXPECT_EQ(ints, (std::vector<int>{1}));
    std::vector<TCharHolder> strings;
    EXPECT_FALSE(ConvertFromLua(strings, push("{'a', 5}")));
    EXPECT_EQ(strings.size(), 1u);
    std::vector<float> floats;
    EXPECT_TRUE(ConvertFromLua(floats, push("{0.5, 2}")));
    EXPECT_EQ(floats, (std::vector<float>{0.5f, 2.0f}));
    std::vector<bool> bools;
    EXPECT_TRUE(ConvertFromLua(bools, push("{}")));
    EXPECT_TRUE(bools.empty());
    EXPECT_FALSE(ConvertFromLua(bools, push("{true, 1}")));
    std::vector<wxPoint> points;
    EXPECT_TRUE(ConvertFromLua(points, push("{{x=1,y=2},{x=3,y=4}}")));
    EXPECT_EQ(points.size(), 2u);
    EXPECT_FALSE(ConvertFromLua(points, push("{{x=1,y=2},'nope'}")));
    std::vector<TTextLanguage> texts;
    EXPECT_TRUE(ConvertFromLua(texts, push("{{text='a', sound=''}}")));
    EXPECT_EQ(texts.at(0).language, -1);
    ConvertToLua(std::vector<int>());
    EXPECT_EQ(lua_rawlen(L, -1), 0u);
    lua_settop(L, 0);
}

// An element can be an object, its id as text or its name as text. The nil slot adds nothing, so
// four slots give three entries and Hall follows Room directly.
TEST_F(ScriptTest, ObjectLists) {
    TBList list;
    EXPECT_TRUE(ConvertFromLua(list, push("{'(4,0)', nil, Scenes.Hall, 'Scenes[Room]'}")));
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0]->GetName().c_str(), wxString("Room"));
    EXPECT_EQ(list[1]->GetName().c_str(), wxString("Hall"));
    TBList bad;
    EXPECT_FALSE(ConvertFromLua(bad, push("{Scenes.Hall, 5}")));
    EXPECT_EQ(bad.size(), 1u);
    ConvertToLua(list);
    lua_setglobal(L, "l");
    // The Lua list counts from 1, so l[1] is list[0], and an entry can also be reached by its
    // name.
    EXPECT_EQ(run("return #l, l.Hall.name, l[1].name"), "3|Hall|Room");
    lua_settop(L, 0);
}

}  // namespace
