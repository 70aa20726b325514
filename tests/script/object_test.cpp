// Game objects, table handles and link lists as scripts see them.
#include <cstdio>
#include <cstring>
#include <functional>

#include "data/datahooks.h"
#include "script/brennacobjectLua.h"
#include "script_fixture.h"

using namespace scripttest;

namespace {

// Sixteen Values V0 to V15 (40 + i), made where freed handles may have lain.
void makeValuesWhereHandlesLay(TBrennacGame& game, const TBrnObjRef& room) {
    for (int i = 0; i < 16; ++i) {
        TBrnObjRef v = game.CreateObject(eValues, room, kSceneValues, true);
        v.SetName(TCharHolder(("V" + std::to_string(i)).c_str()));
        v.SetValue(kValueInt, 40 + i);
    }
}

// Reads and writes each of those Values through its own handle; a chunk
// that goes on after it returns what the test asks for.
const char* const kValuesReadTheirOwnFields =
    "for i = 0, 15 do\n"
    "  local v = Values['V' .. i]\n"
    "  if v.ScrollFactorX ~= nil or v.Int ~= 40 + i then return 'wrong', i end\n"
    "  v.Int = v.Int + 1\n"
    "  if v.Int ~= 41 + i then return 'lost', i end\n"
    "end\n";

// The field metamethods called with each value of the list "foreign":
// every call must fail with the handle type error.
const char* const kForeignValuesAreRefused =
    "for i, u in ipairs(foreign) do\n"
    "  for _, f in ipairs({function() return mt.__index(u, 'ScrollFactorX') end,\n"
    "                      function() mt.__newindex(u, 'ScrollFactorX', 1) end}) do\n"
    "    local ok, e = pcall(f)\n"
    "    if ok or not tostring(e):find('TBrennacObject expected') then return 'taken', i end\n"
    "  end\n"
    "end\n"
    "return 'refused'";

TEST_F(ScriptTest, OneHandlePerObject) {
    EXPECT_EQ(run("return rawequal(Scenes.Room, Scenes.Room), rawequal(game, Scenes.Room.parent)"), "true|false");
    EXPECT_EQ(run("return Scenes.Room == Scenes[1], Scenes.Room == Scenes.Hall"), "true|false");
    EXPECT_EQ(run("return tostring(Scenes.Room), tostring(emptyObject)"), "Room (4,0)|---Empty---");
    EXPECT_EQ(run("return getmetatable(game) ~= nil, type(getmetatable(game)), getmetatable(game).__index"),
              "true|table|nil");
    // After the object leaves the database a push makes a new handle.
    run("keep = Scenes.Hall");
    TBrnObjRef hall = scene("Hall");
    ASSERT_FALSE(hall.IsEmpty());
    hall.Remove();
    EXPECT_EQ(run("return rawequal(keep, Scenes.Hall), Scenes.Hall.empty"), "false|true");
}

TEST_F(ScriptTest, PropertiesAndTheEmptyObject) {
    EXPECT_EQ(run("local d = Scenes.Room.SceneObjects[1] return d.name, d.id, d.tableId, d.order, d.parent.name, "
                  "d.parentField, d.empty"),
              "Door|0|6|0|Room|136|false");
    EXPECT_EQ(run("return emptyObject.id, emptyObject.tableId, emptyObject.empty"), "-1|-1|true");
    EXPECT_EQ(run("return emptyObject.name"), "error: error: object is empty");
    EXPECT_EQ(run("return emptyObject.Visibility"), "error: error: object is empty");
    // The game object and the empty object share the table id -1: a field of
    // the game read before is still none of the empty object's.
    EXPECT_EQ(run("local before = game.FadeDelay return emptyObject.FadeDelay"), "error: error: object is empty");
    EXPECT_EQ(run("local before = game.FadeDelay emptyObject.FadeDelay = 3 return game.FadeDelay == before"), "true");
    // Methods are found before anything else, on the empty object too.
    EXPECT_EQ(run("return type(emptyObject.getInt), type(game.setValue)"), "function|function");
}

TEST_F(ScriptTest, FieldsByName) {
    struct Case {
        const char* expr;
        const char* value;
    } cases[] = {
        {"d.ScrollFactorX", "100"},
        {"d.ObjectScrollFactorX", "100"},
        {"d.BObjectScrollFactorX", "100"},
        {"d.Position.x .. ',' .. d.Position.y", "5,6"},
        {"d.IsItem", "false"},
        {"d:getInt(BObjectScrollFactorX)", "100"},
        {"d:getInt('x')", ""},
        {"r.Objects[2].name", "Lamp"},
        {"r.Name.tableId", "14"},
        {"Values.Score.Int", "7"},
        {"math.type(Values.Score.Int)", "integer"},
    };
    run("d = Scenes.Room.SceneObjects[1] r = Scenes.Room");
    for (const Case& c : cases)
        EXPECT_EQ(run(std::string("return ") + c.expr), c.value) << c.expr;
    run("d.Visibility = 55 d.Position = {x=-1, y=2} d.IsItem = true d.Scale = 0.5 d.Polygon = {{x=1,y=1},{x=2,y=3}}");
    TBrennacObject* door = nullptr;
    TTable* objects = nullptr;
    ASSERT_TRUE(game->GetTable(eObjects, &objects));
    ASSERT_TRUE(objects->GetObjectAtPosition(&door, 0));
    EXPECT_EQ(door->GetInt(kObjectVisibility), 55);
    EXPECT_EQ(door->GetPoint(kObjectPosition), wxPoint(-1, 2));
    EXPECT_TRUE(door->GetBool(kObjectIsItem));
    EXPECT_FLOAT_EQ(door->GetFloat(kObjectScale), 0.5f);
    std::vector<wxPoint> polygon;
    door->GetPoints(kObjectPolygon, polygon);
    EXPECT_EQ(polygon.size(), 2u);
    EXPECT_EQ(run("d.Visibility = 2.9 return d.Visibility"), "2");
    EXPECT_EQ(run("d.Visibility = nil return d.Visibility"), "2");
    EXPECT_EQ(run("d.Visibility = 'many'"),
              "error: [string \"d.Visibility = 'many'\"]:1: call to setValue on object Door (eObjects,0) failed\n");
    EXPECT_NE(run("d:setValue('x', 1)")
                  .find("call to setValue on object Door (eObjects,0) failed, first argument is not a number."),
              std::string::npos);
}

TEST_F(ScriptTest, UnknownFieldsLogAndGoOn) {
    CapturedLog log;
    EXPECT_EQ(run("local d = Scenes.Room.SceneObjects[1] local v = d.NoSuchField d.Other = 1 return v, 'went on'"),
              "nil|went on");
    EXPECT_TRUE(log.Contains("Unknown data-field \"NoSuchField\" for object (6,0) Door.")) << log.Text();
    EXPECT_TRUE(log.Contains("Unknown data-field \"Other\" for object (6,0) Door.")) << log.Text();
}

// An int field written from a script: an integer in place, other numbers
// and text as setValue takes them, the value's float beside it, and the
// object's handlers told of each change.
TEST_F(ScriptTest, IntFieldWritesKeepTheirMeaningAndTellHandlers) {
    struct Recorder : TEventHandlerInterface {
        int calls = 0;
        int field = -1;
        void OnEvent(int f, TBrennacObject*) override {
            ++calls;
            field = f;
        }
    } recorder;
    TTable* values = nullptr;
    TBrennacObject* score = nullptr;
    ASSERT_TRUE(game->GetTable(eValues, &values));
    ASSERT_TRUE(values->GetObjectAtPosition(&score, 0));
    score->RegisterEventHandler(&recorder, false);
    struct Case {
        const char* value;
        int stored;
        int told;
    } cases[] = {
        {"8", 8, 1},
        {"8", 8, 0},  // unchanged: nobody is told
        {"3.0", 3, 1},
        {"-3.5", -3, 1},
        {"2^40", 2147483647, 1},  // a float beyond the int range saturates
        {"(1 << 32) + 5", 5, 1},  // an integer beyond it keeps its low bits
        {"-(1 << 32) - 5", -5, 1},
    };
    run("s = Values.Score");
    for (const Case& c : cases) {
        const int before = recorder.calls;
        EXPECT_EQ(run(std::string("s.Int = ") + c.value + " return s.Int"), std::to_string(c.stored)) << c.value;
        EXPECT_FLOAT_EQ(score->GetFloat(kValueFloat), static_cast<float>(c.stored)) << c.value;
        EXPECT_EQ(recorder.calls - before, c.told) << c.value;
        if (c.told) {
            EXPECT_EQ(recorder.field, kValueInt) << c.value;
        }
    }
    // Text is refused, even text that reads as a number, and nothing changes.
    for (const char* text : {"'9'", "'-5'"}) {
        EXPECT_NE(run(std::string("s.Int = ") + text).find("call to setValue on object Score (eValues,0) failed"),
                  std::string::npos)
            << text;
        EXPECT_EQ(score->GetInt(kValueInt), -5) << text;
    }
    EXPECT_EQ(recorder.calls, 6);
    score->UnRegisterEventHandler(&recorder);
}

// Field keys are remembered per table by the key string; values never are.
TEST_F(ScriptTest, FieldKeysResolvePerTableAndValuesAreReadAfresh) {
    CapturedLog log;
    run("d = Scenes.Room.SceneObjects[1] l = Scenes.Room.SceneObjects[2] s = Values.Score");
    EXPECT_EQ(run("return d.ScrollFactorX, l.ScrollFactorX, s.Int"), "100|90|7");
    TTable* values = nullptr;
    TBrennacObject* scoreObject = nullptr;
    ASSERT_TRUE(game->GetTable(eValues, &values));
    ASSERT_TRUE(values->GetObjectAtPosition(&scoreObject, 0));
    scoreObject->SetValue(kValueInt, 11, eSendNever);
    EXPECT_EQ(run("return s.Int"), "11");
    // The same key on an object of another table names nothing there.
    EXPECT_EQ(run("return Scenes.Room.ScrollFactorX, d.ScrollFactorX"), "nil|100");
    EXPECT_TRUE(log.Contains("Unknown data-field \"ScrollFactorX\" for object (4,0) Room.")) << log.Text();
    // Keys that are no strings name nothing, for reads and writes alike.
    EXPECT_EQ(run("d[1] = 5 d[true] = 5 d[{}] = 5 return d[1], d[true], d[{}], d[2.5], d.ScrollFactorX"),
              "nil|nil|nil|nil|100");
    // A long key string is not interned: each copy is a key of its own.
    const std::string longName(60, 'Q');
    EXPECT_EQ(run("local k = string.rep('Q', 60) return d[k], d[string.rep('Q', 30) .. string.rep('Q', 30)]"),
              "nil|nil");
    EXPECT_TRUE(log.Contains("Unknown data-field \"" + longName + "\" for object (6,0) Door.")) << log.Text();
    // An object gone from the database after a read of its field.
    run("lamp = Scenes.Room.SceneObjects[2] before = lamp.ScrollFactorX");
    TTable* objects = nullptr;
    TBrennacObject* lamp = nullptr;
    ASSERT_TRUE(game->GetTable(eObjects, &objects));
    ASSERT_TRUE(objects->GetObjectAtPosition(&lamp, 1));
    TBrnObjRef(lamp).Remove();
    EXPECT_EQ(run("return before, lamp.ScrollFactorX"), "error: error: object is empty");
}

// Far more keys than the key cache holds, their strings collected and their
// addresses reused in between, still give every key its own meaning.
TEST_F(ScriptTest, ManyKeysKeepTheirMeaning) {
    wxLog::SetLogLevel(-1);  // every new key is an unknown field
    EXPECT_EQ(run("local d, s = Scenes.Room.SceneObjects[1], Values.Score\n"
                  "for round = 1, 2 do\n"
                  "  for i = 1, 2000 do\n"
                  "    local k = 'k' .. i .. '_' .. round\n"
                  "    if d[k] ~= nil or s[k] ~= nil then return 'named', k end\n"
                  "    d[k] = i\n"
                  "    if d.ScrollFactorX ~= 100 or s.Int ~= 7 or s.String ~= '' then return 'lost', k end\n"
                  "  end\n"
                  "  collectgarbage()\n"
                  "end\n"
                  "return d.ScrollFactorX, s.Int, d.Position.x"),
              "100|7|5");
}

// A handle collected right after a field access, and new handles of another
// table made where it lay (the allocator hands the freed block out again),
// read their own objects' fields.
TEST_F(ScriptTest, FieldAccessAfterTheHandleWasCollected) {
    wxLog::SetLogLevel(-1);  // ScrollFactorX is no field of a value
    run("lamp = Scenes.Room.SceneObjects[2] before = lamp.ScrollFactorX");
    TTable* objects = nullptr;
    TBrennacObject* lamp = nullptr;
    ASSERT_TRUE(game->GetTable(eObjects, &objects));
    ASSERT_TRUE(objects->GetObjectAtPosition(&lamp, 1));
    TBrnObjRef(lamp).Remove();
    run("lamp = nil collectgarbage() collectgarbage()");
    makeValuesWhereHandlesLay(*game, scene("Room"));
    // Whether a block was reused depends on the allocator (a checking one
    // holds freed blocks back); the reads must be right either way.
    EXPECT_EQ(run(std::string(kValuesReadTheirOwnFields) + "return before"), "90");
}

// A handle whose finaliser has run can come back to a script (another
// finaliser keeps it): its fields are refused, for reads and writes.
TEST_F(ScriptTest, FieldAccessThroughAFinalisedHandle) {
    run("do\n"
        "  local h = Scenes.Room.SceneObjects[2]\n"
        "  before = h.ScrollFactorX h.ScrollFactorX = before\n"
        "  setmetatable({}, {__gc = function() resurrected = h end})\n"
        "end");
    TTable* objects = nullptr;
    TBrennacObject* lamp = nullptr;
    ASSERT_TRUE(game->GetTable(eObjects, &objects));
    ASSERT_TRUE(objects->GetObjectAtPosition(&lamp, 1));
    TBrnObjRef(lamp).Remove();
    run("collectgarbage() collectgarbage()");
    ASSERT_EQ(run("return type(resurrected), before"), "userdata|90");
    for (const char* chunk : {"return resurrected.ScrollFactorX", "resurrected.ScrollFactorX = 1"})
        EXPECT_NE(run(chunk).find("object handle already released"), std::string::npos) << chunk;
}

// A script can strip a handle's metatable through the debug library: the
// handle is then freed without its finaliser. Whatever is made where it lay
// (another library's userdata of a handle's size, handles of objects of
// another table) is told apart by the field metamethods, which never take
// it for the handle that was there.
TEST_F(ScriptTest, FieldAccessWhereAStrippedHandleLay) {
    wxLog::SetLogLevel(-1);  // ScrollFactorX is no field of a value
    TTable* objects = nullptr;
    ASSERT_TRUE(game->GetTable(eObjects, &objects));
    // Reads a field of the object at position, removes the object and frees
    // its stripped handle (two collections: one to find it, one to free it).
    auto strip = [&](int position) {
        TBrennacObject* object = nullptr;
        ASSERT_TRUE(objects->GetObjectAtPosition(&object, position));
        run("mt = debug.getmetatable(game) h = Scenes.Room.SceneObjects[" + std::to_string(position + 1) +
            "] h.ScrollFactorX = h.ScrollFactorX");
        TBrnObjRef(object).Remove();
        run("debug.setmetatable(h, nil) h = nil for i = 1, 3 do collectgarbage() end");
        // The handle went without its finaliser: the reference it held is
        // given back here, so the removed object goes.
        object->Release();
    };
    // Sets the global "foreign" to 64 userdata of a handle's size whose
    // first bytes are 0xFF, as another library might make them.
    auto makeForeign = [&](size_t filledBytes) {
        lua_createtable(L, 64, 0);
        for (int i = 1; i <= 64; ++i) {
            std::memset(lua_newuserdatauv(L, sizeof(LuaBrennacObject), 1), 0xFF, filledBytes);
            lua_rawseti(L, -2, i);
        }
        lua_setglobal(L, "foreign");
    };
    strip(2);
    // Bytes that, read as a handle, would point anywhere.
    makeForeign(sizeof(LuaBrennacObject));
    EXPECT_EQ(run(kForeignValuesAreRefused), "refused");
    strip(1);
    // Only the first word filled: the rest keeps what lay there, the
    // stripped handle's other bytes.
    makeForeign(sizeof(void*));
    EXPECT_EQ(run(kForeignValuesAreRefused), "refused");
    strip(0);
    makeValuesWhereHandlesLay(*game, scene("Room"));
    EXPECT_EQ(run(std::string(kValuesReadTheirOwnFields) + "return 'ok'"), "ok");
}

// Thousands of handles made, stripped and freed without their finalisers,
// and as many userdata made where they lay that keep their bytes: none is
// taken for a handle.
TEST_F(ScriptTest, ManyStrippedHandlesLeaveNothingBehind) {
    wxLog::SetLogLevel(-1);
    constexpr int kCount = 3000;
    std::vector<TBrennacObject*> made;
    for (int i = 0; i < kCount; ++i) {
        TBrnObjRef v = game->CreateObject(eValues, scene("Room"), kSceneValues, true);
        v.SetValue(kValueInt, i);
        made.push_back(v.GetObjectPointer());
    }
    lua_createtable(L, kCount, 0);
    for (int i = 0; i < kCount; ++i) {
        CreateBrennacObject(L, made[static_cast<size_t>(i)]);
        lua_rawseti(L, -2, i + 1);
    }
    lua_setglobal(L, "handles");
    EXPECT_EQ(run("for i, h in ipairs(handles) do if h.Int ~= i - 1 then return 'wrong', i end end return 'read'"),
              "read");
    // Made before the handles go: a large block asked for in between would
    // make the allocator merge their freed blocks into others.
    lua_createtable(L, kCount, 0);
    lua_setglobal(L, "foreign");
    for (TBrennacObject* o : made)
        TBrnObjRef(o).Remove();
    run("mt = debug.getmetatable(game)\n"
        "for _, h in ipairs(handles) do debug.setmetatable(h, nil) end\n"
        "handles = nil for i = 1, 3 do collectgarbage() end");
    for (TBrennacObject* o : made)
        o->Release();
    lua_getglobal(L, "foreign");
    for (int i = 1; i <= kCount; ++i) {
        std::memset(lua_newuserdatauv(L, sizeof(LuaBrennacObject), 1), 0xFF, sizeof(void*));
        lua_rawseti(L, -2, i);
    }
    lua_pop(L, 1);
    EXPECT_EQ(run(kForeignValuesAreRefused), "refused");
    EXPECT_EQ(run("return Values.Score.Int"), "7");
}

// The field metamethods reached with another value (through the debug
// library) refuse it as before instead of reading its memory as a handle.
TEST_F(ScriptTest, FieldMetamethodsRefuseOtherValues) {
    run("s = createSprite('a.png') mt = debug.getmetatable(game)");
    const char* values[] = {"io.stdout", "s", "{}", "5", "'Int'"};
    for (const char* value : values) {
        for (const char* call : {"mt.__index(%s, 'Int')", "mt.__newindex(%s, 'Int', 1)"}) {
            char chunk[128];
            std::snprintf(chunk, sizeof chunk, call, value);
            const std::string result = run(chunk);
            EXPECT_NE(result.find("Brennac.TBrennacObject expected"), std::string::npos) << chunk << ": " << result;
        }
    }
    EXPECT_EQ(run("return mt.__index(Values.Score, 'Int')"), "7");
    // The other way round, a handle where a sprite belongs is named by its type.
    EXPECT_NE(run("return s.getPath(game)").find("Brennac.TSprite expected, got Brennac.TBrennacObject"),
              std::string::npos);
}

TEST_F(ScriptTest, TableHandles) {
    CapturedLog log;
    EXPECT_EQ(run("return Scenes[1].name, Scenes[2].name, Scenes.__len, #Scenes"), "Room|Hall|2|0");
    EXPECT_EQ(run("return Scenes[0], Scenes[3]"), "nil|nil");
    EXPECT_TRUE(log.Contains("Index out of bounds 0")) << log.Text();
    EXPECT_TRUE(log.Contains("Index out of bounds 3")) << log.Text();
    EXPECT_EQ(run("return Scenes.Nowhere.empty, Objects.Lamp.name, Objects.__len"), "true|Lamp|3");
    EXPECT_EQ(run("return Scenes[{}]"), "nil");
}

TEST_F(ScriptTest, LinkListsAreCachedUntilTheyChange) {
    run("r = Scenes.Room first = r.SceneObjects");
    EXPECT_EQ(run("return rawequal(first, r.SceneObjects), rawequal(first, r:getLinks(BSceneObjects)), #first"),
              "true|true|3");
    EXPECT_EQ(run("return first.Door.ScrollFactorX, first.Lamp.name, first.Nothing, first[9]"), "100|Lamp|nil|nil");
    // A list is a snapshot: changing it leaves the database alone.
    run("first[4] = game");
    EXPECT_EQ(scene("Room").GetLinksListSize(kSceneObjects), 3);
}

// Every way a link-list field changes gives scripts a fresh list.
TEST_F(ScriptTest, LinkListChangesDropTheCachedList) {
    struct Case {
        const char* name;
        std::function<void(TBrennacGame&, TBrnObjRef&)> change;
        int count;
    } cases[] = {
        {"a link is added",
         [](TBrennacGame& g, TBrnObjRef& room) {
             TBrnObjRef o = g.CreateObject(eObjects, TBrnObjRef(), -1, true);
             room.SetLink(kSceneObjects, o, false);
         },
         4},
        {"a link is removed",
         [](TBrennacGame&, TBrnObjRef& room) {
             TBList list;
             room.GetLinks(kSceneObjects, eOrderStored, list);
             room.GetObjectPointer()->RemoveLink(kSceneObjects, list[1]->GetId(), true, true);
         },
         2},
        {"the list is set",
         [](TBrennacGame&, TBrnObjRef& room) {
             TBList list;
             room.GetLinks(kSceneObjects, eOrderStored, list);
             TBList two;
             two.push_back(list[0]);
             two.push_back(list[1]);
             // A plain (not owning) list elsewhere takes them; the scene's
             // own list is set to that.
             room.GetObjectPointer()->SetValue(kSceneObjects, two, true);
         },
         -1},
        {"the list is cleared",
         [](TBrennacGame&, TBrnObjRef& room) { room.GetObjectPointer()->ClearLinks(kSceneObjects); }, 0},
        {"an object moves to another parent",
         [](TBrennacGame& g, TBrnObjRef& room) {
             TBList list;
             room.GetLinks(kSceneObjects, eOrderStored, list);
             TTable* scenes = nullptr;
             TBrennacObject* hall = nullptr;
             g.GetTable(eScenes, &scenes);
             scenes->GetObjectAtPosition(&hall, 1);
             list[0]->MoveToObject(hall, kSceneObjects);
         },
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        run("r = Scenes.Room before = r.SceneObjects");
        TBrnObjRef room = scene("Room");
        c.change(*game, room);
        TBList current;
        scene("Room").GetLinks(kSceneObjects, eOrderStored, current);
        const int now = static_cast<int>(current.size());
        if (c.count >= 0) {
            EXPECT_EQ(now, c.count);
        }
        EXPECT_EQ(run("return rawequal(before, r.SceneObjects), #r.SceneObjects, #before"),
                  std::string("false|") + std::to_string(now) + "|3");
    }
    // The new parent of a moved object shows it too.
    EXPECT_EQ(run("return #Scenes.Hall.SceneObjects"), "1");
}

TEST_F(ScriptTest, DroppingAllListsOfAnObjectFreesTheirRegistryEntries) {
    run("keep = Scenes.Room.SceneObjects");
    TBrnObjRef room = scene("Room");
    const int ref = CheckLuaFieldsCache(room.GetId(), kSceneObjects);
    ASSERT_NE(ref, 0);
    UnrefLuaFieldsCache(room.GetId(), -1);
    EXPECT_EQ(CheckLuaFieldsCache(room.GetId(), kSceneObjects), 0);
    lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
    EXPECT_FALSE(lua_istable(L, -1));  // the slot went back to the free list
    lua_pop(L, 1);
    // The old list still finds its objects by name.
    EXPECT_EQ(run("return keep.Lamp.name, rawequal(keep, Scenes.Room.SceneObjects)"), "Lamp|false");
}

TEST_F(ScriptTest, SameNamesInAListFindTheFirst) {
    EXPECT_EQ(run("local l = Scenes.Room.SceneObjects return l.Door.ScrollFactorX, l[3].ScrollFactorX"), "100|80");
}

TEST_F(ScriptTest, ActiveTablesReadTheirDataTablesFieldNames) {
    TBrnObjRef active = game->CreateObject(eActiveAnimations, TBrnObjRef(), -1, true);
    ASSERT_FALSE(active.IsEmpty());
    LuaBrennacObject h{active.GetObjectPointer(), 0};
    EXPECT_GT(getFieldFromString(&h, "Frames"), 0);
    EXPECT_EQ(getFieldFromString(&h, "NoSuchThing"), -1);
}

TEST_F(ScriptTest, OptBrennacObjectAcceptsOnlyObjectHandles) {
    run("s = createSprite('a.png')");
    lua_getglobal(L, "s");
    EXPECT_EQ(OptBrennacObject(L, -1), nullptr);
    lua_pushlightuserdata(L, game.get());
    EXPECT_EQ(OptBrennacObject(L, -1), nullptr);
    lua_getglobal(L, "game");
    ASSERT_NE(OptBrennacObject(L, -1), nullptr);
    EXPECT_EQ(OptBrennacObject(L, -1)->object, game->GetGamePointer());
    lua_settop(L, 0);
}

}  // namespace
