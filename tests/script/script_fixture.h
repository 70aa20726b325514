// A small game made by the tests, loaded from its XML project text, with the
// Lua state booted over it.
#pragma once

#include <cstring>

#include <gtest/gtest.h>

#include <lua.hpp>

#include <memory>
#include <string>

#include "base/wxlog.h"
#include "data/schema/brennacgame.h"
#include "data/schema/objectpath.h"
#include "data/table.h"
#include "files/brennacLoad.h"
#include "files/projectload.h"
#include "files/xmlProjectReader.h"
#include "script/brnLua.h"
#include "testutil/capturedlog.h"

namespace scripttest {

// Field ids of the game schema used by the tests.
enum : int {
    kSceneObjects = 136,
    kSceneValues = 332,
    kSceneSprite = 236,
    kObjectVisibility = 600,
    kObjectScrollFactorX = 538,
    kObjectPosition = 339,
    kObjectIsItem = 350,
    kObjectScale = 786,
    kObjectPolygon = 341,
    kObjectValues = 333,
    kValueInt = 328,
    kValueFloat = 805,
    kValueString = 632,
};

// The project text of a game with two scenes: Room holds the objects Door,
// Lamp and a second Door, and the value Score; Hall is empty.
inline wxString makeProjectText() {
    TBrennacGame source;
    TBrnObjRef room = source.CreateObject(eScenes, TBrnObjRef(), -1, true);
    room.SetName(TCharHolder("Room"));
    TBrnObjRef hall = source.CreateObject(eScenes, TBrnObjRef(), -1, true);
    hall.SetName(TCharHolder("Hall"));
    const char* names[] = {"Door", "Lamp", "Door"};
    int visibility = 100;  // scroll factors 100, 90, 80
    for (const char* name : names) {
        TBrnObjRef o = source.CreateObject(eObjects, room, kSceneObjects, true);
        o.SetName(TCharHolder(name));
        o.SetValue(kObjectScrollFactorX, visibility);
        o.SetValue(kObjectPosition, wxPoint(5, 6));
        visibility -= 10;
    }
    TBrnObjRef score = source.CreateObject(eValues, room, kSceneValues, true);
    score.SetName(TCharHolder("Score"));
    score.SetValue(kValueInt, 7);
    return brnSaveProjectToString(source);
}

class ScriptTest : public ::testing::Test {
protected:
    void SetUp() override {
        static const std::string text = makeProjectText().mb_str();
        game = std::make_unique<TBrennacGame>();
        game->Clear();
        TXMLProjectReader reader(game.get());
        TProjectContent content;
        content.size = text.size();
        content.data.reset(new char[text.size() + 1]);
        std::memcpy(content.data.get(), text.c_str(), text.size() + 1);
        ASSERT_TRUE(reader.ReadXMLText(content, false, 100, eLoadingWhole, nullptr, nullptr, nullptr));
        game->SetupParents();
        game->SortLinks();
        InitObjectAccess(game.get());
        wxLog::SetLogLevel(wxLOG_Info);
        InitLua(game.get(), wxString("/settings/"), wxString(), wxString());
        ASSERT_NE(L, nullptr);
    }
    void TearDown() override {
        CloseLua();
        InitObjectAccess(nullptr);
        game.reset();
        wxLog::SetLogLevel(wxLOG_Max);
    }

    // Runs the chunk; on error the message, else the results joined by "|"
    // through tostring.
    std::string run(const std::string& chunk) {
        const int top = lua_gettop(L);
        if (luaL_loadstring(L, chunk.c_str()) != LUA_OK || lua_pcall(L, 0, LUA_MULTRET, 0) != LUA_OK) {
            std::string message = std::string("error: ") + (lua_tostring(L, -1) ? lua_tostring(L, -1) : "?");
            lua_settop(L, top);
            return message;
        }
        std::string out;
        for (int i = top + 1; i <= lua_gettop(L); ++i) {
            if (i > top + 1)
                out += "|";
            out += luaL_tolstring(L, i, nullptr);
            lua_pop(L, 1);
        }
        lua_settop(L, top);
        return out;
    }

    TBrnObjRef scene(const char* name) {
        TTable* table = nullptr;
        TBrnObjRef found;
        if (game->GetTable(eScenes, &table) && table)
            table->GetByName(wxString(name), found);
        return found;
    }

    std::unique_ptr<TBrennacGame> game;
};

}  // namespace scripttest
