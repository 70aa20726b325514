// States as the player saves them, from the target's own small game, each as
// its image's object count and inflated body (and one image as it is
// stored): a fresh start; one with Lua globals of every kind (numbers, strings,
// booleans, nested and self-linked tables, a game object, a table of saved
// functions) and event handlers; and one saved after a scene change.

#include <sanitizer/lsan_interface.h>

#include <string>

#include "applygame.h"
#include "base/wxlog.h"
#include "data/schema/brennacgame.h"
#include "data/schema/game.h"
#include "files/binaryProjectReader.h"
#include "files/xmlWriter.h"
#include "seeds.h"
#include "testutil/scriptvariable.h"

namespace {

std::string image(TGameControl& control) {
    control.Save();
    return brntest::savegameState(*control.GetGame());
}

// The state as a stranger would like it: the libraries' tables written
// under their own names and below, values over their functions, and every
// handler section naming library functions beside the game's own.
std::string hostileImage(TGameControl& control) {
    using brntest::scriptVariable;
    control.Save();
    TBrennacGame& game = *control.GetGame();
    const TBrnObjRef package = scriptVariable(game, TBrnObjRef(), "package", 5, "");
    scriptVariable(game, package, "path", 4, "/elsewhere/?.lua");
    scriptVariable(game, scriptVariable(game, scriptVariable(game, package, "loaded", 5, ""), "string", 5, ""),
                   "format", 4, "x");
    scriptVariable(game, scriptVariable(game, TBrnObjRef(), "_G", 5, ""), "print", 4, "x");
    scriptVariable(game, TBrnObjRef(), "print", 4, "x");
    scriptVariable(game, TBrnObjRef(), "registerEventHandler", 3, "1");
    scriptVariable(game, scriptVariable(game, TBrnObjRef(), "string", 5, ""), "format", 4, "x");
    const char* names = "require,dofile,load,loadfile,error,print,os.execute,_G.dofile,registerEventHandler,debugfunc";
    const std::string text = std::string("mainLoop:tick,") + names +
                             ";mouseEvent:onMouse|1,require|1,print|4;keyEvent:" + names + ";engineEvent:onEngine," +
                             names + ";actionArea:" + names +
                             ";animationStarted:require;animationStopped:dofile;textStarted:print;textStopped:load";
    game.GetGame().SetValue(TTGame::GameRegisteredEventHandlers, wxString(text), eSendNever);
    const std::string bytes = brntest::savegameState(game);
    game.ResetActiveData(eScriptVariables);
    return bytes;
}

std::string state(const std::string& stored) {
    TMemoryBuffer body;
    if (stored.size() < 16 ||
        !brnBinaryImageBody(reinterpret_cast<const unsigned char*>(stored.data()), stored.size(), body))
        return std::string(1, '\0') + stored;
    return std::string(1, '\1') + stored.substr(4, 4) +
           std::string(reinterpret_cast<const char*>(body.GetData()), body.GetLen());
}

std::string state(TGameControl& control) { return state(image(control)); }

}  // namespace

void BrnFuzzSeeds(TFuzzSeeds& seeds) {
    wxLog::SetLogLevel(-1);
    // The game control and the command registry live until the program ends.
    __lsan_disable();
    TGameControl* control = StartApplyGame(seeds.Scratch());
    if (!control) {
        __lsan_enable();
        return;
    }
    seeds.Add("start", state(*control));
    seeds.Add("start-image", std::string(1, '\0') + image(*control));
    LuaDoString("score = 3\nname = 'Grüße'\nflag = true\nlist = {1, 2, {x = 'y'}}\nlist.self = list\n"
                "lamp = getObject('(6,0)')\nsf = {_savefunctions_ = true, g = function() return 1 end}\n"
                "function tick() end\nfunction onMouse() end\nregisterEventHandler('mainLoop', 'tick')\n"
                "registerEventHandler('mouseEvent', 'onMouse', {1, 4})",
                "seeds");
    seeds.Add("globals", state(*control));
    TBList scenes;
    control->GetGame()->GetList(4, scenes, false);
    if (scenes.size() > 1)
        control->GetSceneControl().ShowScene(TBrnObjRef(scenes.back()), false, false);
    seeds.Add("again", state(*control));
    seeds.Add("hostile", state(hostileImage(*control)));
    __lsan_enable();
}
