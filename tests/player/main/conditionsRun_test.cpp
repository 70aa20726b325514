// The real player on a game whose scene objects are guarded by conditions
// written in Lua: controller.lua hovers them with "createEvent" and flips
// the Lua value one of them reads; the object under the mouse shows which
// objects are active, frame by frame. Lua conditions also decide the
// branches of the start action.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "data/brnobjref.h"
#include "data/schema/brennacgame.h"
#include "data/schema/condition.h"
#include "data/typegroup.h"
#include "files/brennacLoad.h"
#include "testutil/fsutil.h"
#include "testutil/owndisplay.h"
#include "testutil/playerrun.h"

namespace {

// After brntest::kLuaNote.
const char* kController =
    "frames = 0\n"
    "step = 'start'\n"
    "lampOn = false\n"
    "function current()\n"
    "  local o = game.GameCurrentObject\n"
    "  if o == nil or o == emptyObject then return 'none' end\n"
    "  return o:getName()\n"
    "end\n"
    "-- Runs next once test holds (at most 40 frames), noting how many frames it took.\n"
    "function waitFor(label, test, nextStep)\n"
    "  waited = (waited or 0) + 1\n"
    "  if test() then note(label .. ' after ' .. waited) waited = 0 step = nextStep\n"
    "  elseif waited > 40 then note(label .. ' timed out, current ' .. current()) waited = 0 step = nextStep end\n"
    "end\n"
    "function loop()\n"
    "  frames = frames + 1\n"
    "  if step == 'start' and frames >= 3 then\n"
    "    note('values ' .. getObject('Values[Yes]').ValueInt .. ' ' .. getObject('Values[No]').ValueInt)\n"
    "    createEvent(0, 200, 60) step = 'door'\n"
    "  elseif step == 'door' then waitFor('door', function() return current() == 'Door' end, 'toLamp')\n"
    "  elseif step == 'toLamp' then createEvent(0, 60, 60) dark = 0 step = 'dark'\n"
    "  elseif step == 'dark' then\n"
    "    dark = dark + 1\n"
    "    if dark == 10 then note('dark lamp: ' .. current()) lampOn = true step = 'lit' end\n"
    "  elseif step == 'lit' then waitFor('shown', function() return current() == 'Lamp' end, 'off')\n"
    "  elseif step == 'off' then lampOn = false step = 'unlit'\n"
    "  elseif step == 'unlit' then waitFor('hidden', function() return current() == 'none' end, 'done')\n"
    "  end\n"
    "end\n"
    "registerEventHandler('mainLoop', 'loop')\n";

std::string square(int x, int y, int size) {
    auto pt = [](int px, int py) {
        return "<Point x=\"" + std::to_string(px) + "\" y=\"" + std::to_string(py) + "\"/>";
    };
    return "<ObjectPolygon>" + pt(x, y) + pt(x + size, y) + pt(x + size, y + size) + pt(x, y + size) +
           "</ObjectPolygon>";
}

std::string project() {
    std::string parts;
    for (int i = 0; i < 6; ++i)
        parts += "<Link parentLink=\"T\" id=\"" + std::to_string(i) + "\" tableId=\"8\"/>";
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<BrennacAdventure projectType=\"0\" revision=\"1\" version=\"207\">\n"
           "<Game GameGameName=\"Conditions\" GameCompanyName=\"Tests\" GameLimitFramerate=\"100\">\n"
           "<GameWindowResolution x=\"320\" y=\"200\"/>\n"
           "<GameFirstCharacter parentLink=\"F\" id=\"0\" tableId=\"0\"/>"
           "<GameFirstScene parentLink=\"F\" id=\"0\" tableId=\"4\"/>"
           "<GameStartAction parentLink=\"F\" id=\"0\" tableId=\"7\"/></Game>\n"
           "<Characters tableId=\"0\"><Character id=\"0\" name=\"Hero\">"
           "<CharacterStartScene parentLink=\"F\" id=\"0\" tableId=\"4\"/></Character></Characters>\n"
           "<Scenes tableId=\"4\"><Scene id=\"0\" name=\"Hall\">"
           "<SceneObjects><Link parentLink=\"T\" id=\"0\" tableId=\"6\"/><Link parentLink=\"T\" id=\"1\" "
           "tableId=\"6\"/></SceneObjects></Scene></Scenes>\n"
           "<Objects tableId=\"6\"><Object id=\"0\" name=\"Lamp\">" +
           square(40, 40, 40) + "</Object><Object id=\"1\" name=\"Door\">" + square(180, 40, 40) +
           "</Object></Objects>\n"
           // if (Lua true) Yes = 7; endif; if (Lua false) No = 9; endif
           "<Actions tableId=\"7\"><Action id=\"0\" name=\"Start\"><ActionActionParts>" +
           parts +
           "</ActionActionParts></Action></Actions>\n"
           "<ActionParts tableId=\"8\">"
           "<ActionPart id=\"0\" name=\"IfTrue\" order=\"0\" ActionPartCommand=\"140\" ActionPartInt=\"0\"/>"
           "<ActionPart id=\"1\" name=\"SetYes\" order=\"1\" ActionPartCommand=\"70\" ActionPartInt=\"0\" "
           "ActionPartAltInt=\"7\"><ActionPartLink parentLink=\"F\" id=\"0\" tableId=\"20\"/></ActionPart>"
           "<ActionPart id=\"2\" name=\"End1\" order=\"2\" ActionPartCommand=\"6\"/>"
           "<ActionPart id=\"3\" name=\"IfFalse\" order=\"3\" ActionPartCommand=\"140\" ActionPartInt=\"0\"/>"
           "<ActionPart id=\"4\" name=\"SetNo\" order=\"4\" ActionPartCommand=\"70\" ActionPartInt=\"0\" "
           "ActionPartAltInt=\"9\"><ActionPartLink parentLink=\"F\" id=\"1\" tableId=\"20\"/></ActionPart>"
           "<ActionPart id=\"5\" name=\"End2\" order=\"5\" ActionPartCommand=\"6\"/></ActionParts>\n"
           "<Values tableId=\"20\"><Value id=\"0\" name=\"Yes\" ValueInt=\"0\"/>"
           "<Value id=\"1\" name=\"No\" ValueInt=\"0\"/></Values>\n"
           "</BrennacAdventure>\n";
}

// A condition whose one operand is the Lua code.
TBrnObjRef luaCondition(TBrennacGame& db, const char* code) {
    TBrnObjRef c = db.CreateObject(eConditions, TBrnObjRef(), -1, true);
    c.SetValue(TTCondition::ConditionIsVariable, false, eSendNever);
    TBList operands;
    operands.push_back(TBrnObjRef(), true);
    c.SetValue(TTCondition::ConditionConditions, operands, false);
    c.GetObjectPointer()->SetValue(TTCondition::ConditionSettings, std::vector<TCharHolder>{TCharHolder(code)},
                                   eSendNever);
    return c;
}

}  // namespace

TEST(ConditionsRun, LuaConditionsDecideWhichObjectsAreActiveAndAreWatchedEveryFrame) {
    brntest::TempDir dir{"brn_conditions"};
    std::filesystem::create_directories(dir / "game");
    brntest::writeBytes(dir / "base.xml", project());
    TBrennacGame db;
    ASSERT_TRUE(brnLoadProject(db, wxFileName(wxString(dir / "base.xml")), wxString(), eSaveGameNo, eLoadingWhole,
                               nullptr, nullptr, nullptr));
    TBList objects;
    db.GetList(eObjects, objects, true);
    ASSERT_EQ(objects.size(), 2u);
    for (TBrennacObject* o : objects) {
        TBrnObjRef object(o);
        const bool lamp = wxString(object.GetName().c_str()) == L"Lamp";
        object.SetLink(169, luaCondition(db, lamp ? "return lampOn" : "return 1 + 1 == 2"), false);
    }
    // The start action's two conditions.
    TBList actionParts;
    db.GetList(eActionParts, actionParts, true);
    for (TBrennacObject* p : actionParts) {
        TBrnObjRef part(p);
        const wxString name(part.GetName().c_str());
        if (name == L"IfTrue")
            part.SetLink(180, luaCondition(db, "return 2 * 3 == 6"), false);
        else if (name == L"IfFalse")
            part.SetLink(180, luaCondition(db, "return 2 * 3 == 7"), false);
    }
    ASSERT_TRUE(brnSaveProject(db, wxFileName(wxString(dir / "game/game.xml")), nullptr));
    brntest::writeBytes(dir / "game/controller.lua", std::string(brntest::kLuaNote) + kController);

    // The pointer stays where the controller put it only on a display of
    // its own: on the shared one, another program's window or pointer warp
    // sends this window motion of the real pointer.
    const brntest::PlayerOutcome r =
        brntest::runPlayer(dir.path(), "-fr 150 game/game.xml", "", brntest::ownDisplayPrefix(500, "320x200x24"));
    ASSERT_EQ(r.status, 0) << r.log;
    const std::string seen = brntest::readSeen(dir.path());
    // Lua conditions decide the start action's branches.
    EXPECT_NE(seen.find("values 7 0\n"), std::string::npos) << seen << r.log;
    // A condition true in Lua makes its object active from the start.
    EXPECT_NE(seen.find("door after"), std::string::npos) << seen << r.log;
    EXPECT_NE(seen.find("dark lamp: none"), std::string::npos) << seen;
    // The frame after the Lua value changed, the object is active; and gone
    // again the frame after it changed back.
    EXPECT_NE(seen.find("shown after 1\n"), std::string::npos) << seen;
    EXPECT_NE(seen.find("hidden after 1\n"), std::string::npos) << seen;
    EXPECT_EQ(r.log.find("must return a boolean"), std::string::npos) << r.log;
}
