// TArgument: kinds, setters, getters, conversions, copies, pushes.
#include "script/argument.h"
#include "script_fixture.h"

using namespace scripttest;

namespace {

// The prefix match is exact and lower case, so "BRNPATH:x" is stored whole. Reading a path through
// GetString gives an empty string, not the path.
TEST(Argument, PathsDropTheirPrefix) {
    TArgument a;
    a.SetPath(wxString("brnpath:scenes/a.png"));
    EXPECT_EQ(a.GetType(), eArgPath);
    EXPECT_EQ(a.GetPath(), wxString("scenes/a.png"));
    EXPECT_EQ(a.GetString(), wxString());
    a.SetPath(wxString("BRNPATH:x"));
    EXPECT_EQ(a.GetPath(), wxString("BRNPATH:x"));
    // AddPath on a single path starts a new list: "y" is its first entry, and the old path is not
    // carried over.
    a.AddPath(wxString("brnpath:y"));
    EXPECT_EQ(a.GetPathList().at(0).c_str(), wxString("y"));
}

TEST(Argument, TypesAndDefaults) {
    TArgument a;
    a.SetType(eArgFloatList);
    EXPECT_EQ(a.GetType(), eArgFloatList);
    EXPECT_TRUE(a.GetFloatList().empty());
    // Numbers outside the accepted kinds end as eArgNone; the float list set before shows that the
    // old kind is not kept either.
    for (int t : {21, 22, 40, -1}) {
        a.SetType(static_cast<TArgType>(t));
        EXPECT_EQ(a.GetType(), eArgNone);
    }
    // A getter of another kind returns its fixed default and never converts the stored 7.
    a.Set(7);
    EXPECT_EQ(a.GetPoint(), wxPoint(-1, -1));
    EXPECT_EQ(a.GetRect(), wxRect());
    EXPECT_EQ(a.GetFloat(), 0.0f);
    // Results are values: two calls do not share one.
    TArgument p, q;
    p.Set(wxPoint(1, 2));
    q.Set(wxPoint(3, 4));
    // Bound to a reference on purpose: if the getter handed out one shared object, q's call would
    // turn this into (3,4).
    const wxPoint& first = p.GetPoint();
    const wxPoint second = q.GetPoint();
    EXPECT_EQ(first, wxPoint(1, 2));
    EXPECT_EQ(second, wxPoint(3, 4));
    // The argument still holds the int 7 here; Add drops it and starts a list with 5 alone.
    a.Add(5);
    EXPECT_EQ(a.GetIntList(), std::vector<int>{5});
    TArgument o;
    // An empty reference sets the list kind but adds no entry.
    o.Add(TBrnObjRef());
    EXPECT_EQ(o.GetType(), eArgObjectList);
    EXPECT_EQ(o.GetObjectList().size(), 0u);
    std::vector<int> own{1, 2};
    a.Set(own);
    // Set must cope with the argument's own list, so it may not empty the old one before reading
    // the new one.
    a.Set(a.GetIntList());
    EXPECT_EQ(a.GetIntList(), own);
    EXPECT_EQ(std::wstring(strArgType[eArgObject]), L"brnobject");
    EXPECT_EQ(std::wstring(ArgTypeLuaSyntax(eArgPoint)), L"{x=int,y=int}");
}

TEST(Argument, Conversions) {
    TArgument a;
    // Conversion cuts towards zero: 2.9 gives 2 and -2.9 gives -2, where rounding down would give
    // -3.
    a.Set(2.9);
    EXPECT_TRUE(a.ConvertToInt());
    EXPECT_EQ(a.GetInt(), 2);
    // False also means there was nothing to convert, as the argument is already an int.
    EXPECT_FALSE(a.ConvertToInt());
    a.Set(-2.9);
    EXPECT_TRUE(a.ConvertToInt());
    EXPECT_EQ(a.GetInt(), -2);
    a.Set(std::vector<int>{1});
    EXPECT_FALSE(a.ConvertToIntList());
    a.Set(std::vector<float>{1.5f, -2.5f});
    EXPECT_TRUE(a.ConvertToIntList());
    EXPECT_EQ(a.GetIntList(), (std::vector<int>{1, -2}));
    TArgument none;
    EXPECT_TRUE(none.ConvertToIntList());
    EXPECT_EQ(none.GetType(), eArgIntList);
}

TEST(Argument, Copies) {
    TArgument a, b;
    a.SetPath(wxString("p/q.png"));
    a.CopyTo(b);
    EXPECT_EQ(b.GetType(), eArgPath);
    EXPECT_EQ(b.GetPath(), wxString("p/q.png"));
    TArgument none;
    // Copying an argument without a kind wipes the path b held.
    none.CopyTo(b);
    EXPECT_EQ(b.GetType(), eArgNone);
    a.SetType(eArgSpriteList);
    a.CopyTo(b);
    EXPECT_EQ(b.GetType(), eArgSpriteList);
    a.Set(std::vector<TCharHolder>{TCharHolder("x")});
    a.CopyTo(b);
    // Clearing the source shows that b has strings of its own.
    a.Clear();
    EXPECT_EQ(b.GetStringList().at(0).c_str(), wxString("x"));
}

TEST_F(ScriptTest, ArgumentObjectsAndPushes) {
    TArgument a;
    a.Set(wxString("(-2,-2)"));
    EXPECT_TRUE(a.ConvertToObject());
    EXPECT_TRUE(a.GetObject().IsAnyObject());
    a.Set(wxString("(4,1)"));
    EXPECT_TRUE(a.ConvertToObject());
    EXPECT_EQ(a.GetObject().GetName().c_str(), wxString("Hall"));
    EXPECT_FALSE(a.ConvertToObject());
    // A failed lookup leaves the argument a string.
    a.Set(wxString("Scenes[Nowhere]"));
    EXPECT_FALSE(a.ConvertToObject());
    EXPECT_EQ(a.GetType(), eArgString);
    a.Set(wxString(""));
    EXPECT_FALSE(a.ConvertToObject());
    a.Set(std::vector<TCharHolder>{TCharHolder("(4,0)"), TCharHolder("(-1,-1)")});
    EXPECT_TRUE(a.ConvertToObjectList());
    EXPECT_EQ(a.GetObjectList().size(), 2u);

    const int before = lua_gettop(L);
    TArgument i, s, sl, empty;
    i.Set(-1);
    i.ToLua();
    EXPECT_TRUE(lua_isinteger(L, -1));
    EXPECT_EQ(lua_tointeger(L, -1), -1);
    TSprite sp;
    sp.SetPath(TCharHolder("a.png"));
    sl.Set(std::vector<TSprite>{sp, sp});
    sl.ToLua();
    EXPECT_EQ(lua_rawlen(L, -1), 2u);
    s.SetPath(wxString("brnpath:scenes/a.png"));
    s.ToLua();
    EXPECT_STREQ(lua_tostring(L, -1), "scenes/a.png");
    // An empty float list pushes nothing, so four ToLua calls leave three values.
    empty.SetType(eArgFloatList);
    empty.ToLua();
    EXPECT_EQ(lua_gettop(L), before + 3);
    lua_settop(L, before);
}

}  // namespace
