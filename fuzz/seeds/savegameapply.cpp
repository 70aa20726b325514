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
#include "files/binaryProjectReader.h"
#include "files/xmlWriter.h"
#include "seeds.h"

namespace {

std::string image(TGameControl& control) {
    control.Save();
    TXMLStringWriter writer;
    if (!control.GetGame()->SaveSaveGame(writer))
        return std::string();
    const TMemoryBuffer& b = writer.GetBuffer();
    return std::string(reinterpret_cast<const char*>(b.GetData()), b.GetLen());
}

std::string state(TGameControl& control) {
    const std::string stored = image(control);
    TMemoryBuffer body;
    if (stored.size() < 16 ||
        !brnBinaryImageBody(reinterpret_cast<const unsigned char*>(stored.data()), stored.size(), body))
        return std::string(1, '\0') + stored;
    return std::string(1, '\1') + stored.substr(4, 4) +
           std::string(reinterpret_cast<const char*>(body.GetData()), body.GetLen());
}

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
    __lsan_enable();
}
