// links: brn_player
// A savegame's state applied to a running game, as loading a savegame does.
// The state is the binary image the player's savegame writer stores: with the
// first byte odd, the next four are the image's object count and the rest is
// its body, which the target compresses and frames as the writer does; with
// it even, the rest is the state entry's bytes as they are (an XML state
// reads too). The player's savegame writer packs it into a savegame
// container (so that it passes the container's checks), and the game control
// of a small loaded game, with its Lua state, loads the slot: the state
// reader, then the restore of texts, actions, animations, characters,
// interfaces, handlers, tweens and script variables and the scene change.
// Whatever the state, loading ends with the game running or refusing the
// savegame, leaves nothing on the Lua stack, changes nothing the engine or
// Lua's libraries own, and every restored handler name selects a function
// of the game's own scripts.
#include <lua.hpp>
#include <sanitizer/lsan_interface.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/membuffer.h"
#include "base/wxlog.h"
#include "files/xmlWriter.h"
#include "player/savegame/savegameManaged.h"
#include "player/texts/gameText.h"
#include "protectedstate.h"
#include "seeds/applygame.h"

namespace {

TGameControl* g_control = nullptr;
std::string g_dir;
// Loading a game makes its folder the working directory; libFuzzer writes
// its corpus and findings relative to the one it started in.
std::string g_startDir;

void backToStart() {
    if (chdir(g_startDir.c_str()) != 0)
        std::abort();
}

// A function the game's scripts defined: a Lua function under a name of the
// game's own that is none of the engine's or the libraries' values.
bool gamesOwn(const std::string& name) {
    lua_pushglobaltable(L);
    lua_pushlstring(L, name.data(), name.size());
    lua_rawget(L, -2);
    const bool own =
        lua_isfunction(L, -1) && !lua_iscfunction(L, -1) && !IsProtectedLuaValue(L, -1) && !IsInternalGlobalVar(name);
    lua_pop(L, 2);
    return own;
}

void checkHandlers(const TGameControl& c) {
    std::vector<std::string> names = c.mainLoopHandlers;
    names.insert(names.end(), c.engineEventHandlers.begin(), c.engineEventHandlers.end());
    names.insert(names.end(), c.actionAreaHandlers.begin(), c.actionAreaHandlers.end());
    for (const TMouseEventHandler& m : c.mouseEventHandlers)
        names.push_back(std::string(m.name.mb_str()));
    for (const TKeyboardEventHandler& k : c.keyboardEventHandlers)
        names.push_back(std::string(k.name.mb_str()));
    for (const wxString& one : {c.animStartedHandler, c.animStoppedHandler, TGText::GetEventHandlerTextStarted(),
                                TGText::GetEventHandlerTextStopped()})
        if (!one.empty())
            names.push_back(std::string(one.mb_str()));
    for (const std::string& n : names)
        if (!gamesOwn(n)) {
            std::fprintf(stderr, "a restored handler selects no function of the game's: %s\n", n.c_str());
            std::abort();
        }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    wxLog::SetLogLevel(-1);
    char pattern[] = "/tmp/brn_fuzz_apply_XXXXXX";
    if (!mkdtemp(pattern))
        std::abort();
    g_dir = pattern;
    char here[4096];
    if (!getcwd(here, sizeof here))
        std::abort();
    g_startDir = here;
    __lsan_disable();
    g_control = StartApplyGame(g_dir);
    __lsan_enable();
    if (!g_control)
        std::abort();
    backToStart();
    TMSavegame::SetSaveGamePath(wxString(std::string(g_dir + "/saves").c_str()));
    // The game's own handlers, which a state may name.
    LuaDoString("function tick() end\nfunction onMouse() end\nfunction onEngine() end", "game");
    fuzzprotected::Take(L);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 256 * 1024)
        return 0;
    if (size < 1)
        return 0;
    TXMLStringWriter writer;
    TMemoryBuffer& state = writer.GetBufferNonConst();
    if ((data[0] & 1) && size >= 5) {
        // The writer's image: magic, object count, body length, stored
        // length, the body compressed unless that gains nothing.
        const uint32_t bodyLength = static_cast<uint32_t>(size - 5);
        TMemoryBuffer packed;
        packed.AppendData(data + 5, bodyLength);
        const bool compressed = packed.Compress() && packed.GetLen() != bodyLength;
        const uint32_t storedLength = compressed ? static_cast<uint32_t>(packed.GetLen()) : bodyLength;
        state.AppendData("BBIN", 4);
        state.AppendData(data + 1, 4);
        state.AppendData(&bodyLength, 4);
        state.AppendData(&storedLength, 4);
        if (compressed)
            state.AppendData(packed.GetData(), storedLength);
        else
            state.AppendData(data + 5, bodyLength);
    } else {
        state.AppendData(data + 1, size - 1);
    }
    {
        TMSavegame slot(true, 1, 0, 0, g_control->GetGame());
        if (!slot.SaveGame(writer))
            return 0;
    }
    g_control->LoadGame(1);
    backToStart();
    if (lua_gettop(L) != 0 || !fuzzprotected::Unchanged(L))
        std::abort();
    checkHandlers(*g_control);
    return 0;
}
