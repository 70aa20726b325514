// The real player entering a menu scene from a playable one and leaving it
// again, driven by controller.lua: the playable scene starts centred on the
// hero, the hero's line stops while the menu shows and goes on after it,
// and the dialog that was open is hidden in the game's "GameHiddenDialog"
// and comes back when the menu is left.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "files/composedfile.h"
#include "files/containerpasswords.h"
#include "files/tfile.h"
#include "graphics/pictures/pictureMEM.h"
#include "graphics/pictures/pictureWebP.h"
#include "player/savegame/savegameManaged.h"
#include "testutil/fsutil.h"
#include "testutil/playerrun.h"

namespace {

using brntest::xmlLink;
using brntest::xmlLinks;

// fade: the game's fade effect between scenes.
std::string project(const std::string& fade) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<BrennacAdventure projectType=\"0\" revision=\"1\" version=\"207\">\n"
           "<Game GameGameName=\"Menus\" GameCompanyName=\"Tests\" GameLimitFramerate=\"100\" GameFadeDelay=\"0\" "
           "GameFadeEffect=\"" +
           fade +
           "\">\n"
           "<GameWindowResolution x=\"320\" y=\"200\"/>\n" +
           xmlLink("GameFirstCharacter", 0, 0) + xmlLink("GameFirstScene", 0, 4) + xmlLink("GameStartAction", 0, 7) +
           "</Game>\n"
           "<Characters tableId=\"0\"><Character id=\"0\" name=\"Hero\">" +
           xmlLink("CharacterStartScene", 0, 4) + "<CharacterStartPos x=\"560\" y=\"160\"/>" +
           xmlLinks("CharacterDialogs", 0, 11) +
           "</Character></Characters>\n"
           "<Scenes tableId=\"4\"><Scene id=\"0\" name=\"Room\"><SceneSprite name=\"wide\" path=\"wide.svg\"/></Scene>"
           "<Scene id=\"1\" name=\"Menu\" SceneIsMenu=\"T\"/></Scenes>\n"
           "<Fonts tableId=\"3\"><Font id=\"0\" name=\"Sans\" FontTrueTypeFont=\"T\" FontSize=\"12\" "
           "FontTrueTypeFontPath=\"DejaVuSans.ttf\"/></Fonts>\n"
           "<Dialogs tableId=\"11\"><Dialog id=\"0\" name=\"Talk\">" +
           xmlLinks("DialogDialogParts", 0, 12) +
           "</Dialog></Dialogs>\n"
           "<DialogParts tableId=\"12\"><DialogPart id=\"0\" name=\"Ask\" order=\"0\">" +
           xmlLink("DialogPartText", 1, 14) +
           "</DialogPart></DialogParts>\n"
           "<Actions tableId=\"7\"><Action id=\"0\" name=\"Start\"><ActionActionParts>"
           "<Link parentLink=\"T\" id=\"0\" tableId=\"8\"/><Link parentLink=\"T\" id=\"1\" tableId=\"8\"/>"
           "</ActionActionParts></Action></Actions>\n"
           "<ActionParts tableId=\"8\">"
           "<ActionPart id=\"0\" name=\"Narrate\" order=\"0\" ActionPartCommand=\"23\" ActionPartInt=\"1\">" +
           xmlLink("ActionPartLink", 0, 14) +
           "</ActionPart>"
           "<ActionPart id=\"1\" name=\"Talk\" order=\"1\" ActionPartCommand=\"13\">" +
           xmlLink("ActionPartLink", 0, 11) +
           "</ActionPart></ActionParts>\n"
           "<Texts tableId=\"14\">"
           "<Text id=\"0\" name=\"Story\"><TextTextLanguages><text Text=\"Once upon a time there was a long story "
           "that went on and on and on, and nobody could tell where it would end, not even the one who told it.\" "
           "path=\"\" int=\"0\"/></TextTextLanguages></Text>"
           "<Text id=\"1\" name=\"AskLine\"><TextTextLanguages><text Text=\"What now?\" path=\"\" int=\"0\"/>"
           "</TextTextLanguages></Text></Texts>\n"
           "<Languages tableId=\"18\"><Language id=\"0\" name=\"English\"/></Languages>\n"
           "</BrennacAdventure>\n";
}

// After brntest::kLuaNote.
const char* kController =
    "frames = 0\n"
    "step = 'start'\n"
    "function named(o) if o == nil or o == emptyObject then return 'none' end return o:getName() end\n"
    "drawn = 0\n"
    "function render(t) drawn = drawn + 1 return false end\n"
    "registerHookFunction('textRender', 'render')\n"
    "function scene() return named(game.GameCurrentScene) end\n"
    "function state(label)\n"
    "  note(label .. ': scene ' .. scene() .. ', dialog ' .. named(game.GameDialog) .. ', hidden ' ..\n"
    "       named(game.GameHiddenDialog))\n"
    "end\n"
    "function loop()\n"
    "  frames = frames + 1\n"
    "  if frames == 2 then note('scroll ' .. game.GameScrollPosition.x) end\n"
    "  if step == 'start' and frames == 5 then\n"
    "    state('playing')\n"
    "    game.GameCurrentScene = getObject('Scenes[Menu]') step = 'entering' waited = 0\n"
    "  elseif step == 'entering' then\n"
    "    waited = waited + 1\n"
    "    if scene() == 'Menu' then state('in menu') waited = 0 step = 'menu'\n"
    "    elseif waited > 60 then note('menu never shown') step = 'done' end\n"
    "  elseif step == 'menu' then\n"
    "    waited = waited + 1\n"
    "    if waited == 10 then\n"
    ""
    "      game.GameCurrentScene = getObject('Scenes[Room]') step = 'leaving' waited = 0\n"
    "    end\n"
    "  elseif step == 'leaving' then\n"
    "    waited = waited + 1\n"
    "    if scene() == 'Room' then drawn = 0 waited = 0 step = 'back'\n"
    "    elseif waited > 60 then note('room never shown again') step = 'done' end\n"
    "  elseif step == 'back' then\n"
    "    waited = waited + 1\n"
    "    if waited == 5 then state('back') note('drawn back ' .. (drawn > 0 and 'some' or 'none')) step = 'done' end\n"
    "  end\n"
    "end\n"
    "registerEventHandler('mainLoop', 'loop')\n";

}  // namespace

TEST(MenuSceneRun, AMenuStopsTheTextsAndHidesTheDialogUntilItIsLeft) {
    // Without a fade the old scene ends before the new one begins; with a
    // blend both live while the new one begins.
    for (const char* fade : {"0", "4"}) {
        SCOPED_TRACE(std::string("fade effect ") + fade);
        brntest::TempDir dir{"brn_menuscene"};
        std::filesystem::create_directories(dir / "game");
        brntest::writeBytes(dir / "game/game.xml", project(fade));
        brntest::writeBytes(dir / "game/controller.lua", std::string(brntest::kLuaNote) + kController);
        brntest::writeBytes(dir / "game/wide.svg",
                            "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"640\" height=\"200\">"
                            "<rect width=\"640\" height=\"200\" fill=\"#0000ff\"/></svg>\n");
        std::filesystem::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", dir / "game/DejaVuSans.ttf");

        const brntest::PlayerOutcome r = brntest::runPlayer(dir.path(), "-fr 150 game/game.xml");
        ASSERT_EQ(r.status, 0) << r.log;
        const std::string seen = brntest::readSeen(dir.path());
        // The wide scene starts centred on the hero at x 560: as far right as it goes.
        EXPECT_NE(seen.find("scroll 320\n"), std::string::npos) << seen;
        EXPECT_NE(seen.find("playing: scene Room, dialog Talk, hidden none\n"), std::string::npos) << seen;
        EXPECT_NE(seen.find("in menu: scene Menu, dialog none, hidden Talk\n"), std::string::npos) << seen;
        EXPECT_NE(seen.find("back: scene Room, dialog Talk, hidden none\n"), std::string::npos) << seen;
        // The line stopped with the menu goes on: it is drawn again.
        EXPECT_NE(seen.find("drawn back some\n"), std::string::npos) << seen;
    }
}

namespace {

// A room whose start action shows the menu, whose four savegame slots are
// all empty, selects the last slot (the script field) and saves into the
// selection twice.
std::string slotsProject() {
    std::string slots;
    for (int i = 0; i < 4; ++i)
        slots += "<rect top=\"20\" left=\"" + std::to_string(10 + 75 * i) + "\" bottom=\"80\" right=\"" +
                 std::to_string(70 + 75 * i) + "\"/>";
    std::string links, parts;
    const std::string fields[] = {"ActionPartCommand=\"46\" ActionPartInt=\"0\"",
                                  "ActionPartCommand=\"138\" ActionPartString=\"system.selectedSavegame = 3\"",
                                  "ActionPartCommand=\"146\" ActionPartInt=\"1\"",
                                  "ActionPartCommand=\"146\" ActionPartInt=\"1\"",
                                  "ActionPartCommand=\"138\" ActionPartString=\"note('saved twice, selected ' .. "
                                  "system.selectedSavegame)\""};
    for (int i = 0; i < 5; ++i) {
        const std::string id = std::to_string(i);
        links += "<Link parentLink=\"T\" id=\"" + id + "\" tableId=\"8\"/>";
        parts += "<ActionPart id=\"" + id + "\" name=\"P" + id + "\" order=\"" + id + "\" " + fields[i] + ">" +
                 (i == 0 ? xmlLink("ActionPartLink", 1, 4) : std::string()) + "</ActionPart>";
    }
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<BrennacAdventure projectType=\"0\" revision=\"1\" version=\"207\">\n"
           "<Game GameGameName=\"Slots\" GameCompanyName=\"Tests\" GameLimitFramerate=\"100\" GameFadeDelay=\"0\">\n"
           "<GameWindowResolution x=\"320\" y=\"200\"/>\n" +
           xmlLink("GameFirstCharacter", 0, 0) + xmlLink("GameFirstScene", 0, 4) + xmlLink("GameStartAction", 0, 7) +
           "</Game>\n"
           "<Characters tableId=\"0\"><Character id=\"0\" name=\"Hero\">" +
           xmlLink("CharacterStartScene", 0, 4) +
           "</Character></Characters>\n"
           "<Scenes tableId=\"4\"><Scene id=\"0\" name=\"Room\"/><Scene id=\"1\" name=\"Menu\" SceneIsMenu=\"T\">"
           "<SceneSavegameAreas>" +
           slots +
           "</SceneSavegameAreas></Scene></Scenes>\n"
           "<Actions tableId=\"7\"><Action id=\"0\" name=\"Start\"><ActionActionParts>" +
           links +
           "</ActionActionParts></Action></Actions>\n"
           "<ActionParts tableId=\"8\">" +
           parts +
           "</ActionParts>\n"
           "</BrennacAdventure>\n";
}

// The snapshot entry (the second) of a savegame file; empty
// when the container or the entry does not open.
std::vector<char> snapshotEntry(const std::string& file, int number) {
    TComposedFile container;
    TPkfFile entry;
    wxFileName name{wxString(file)};
    name.SetFullName(SavegameSnapshotEntryName(number));
    std::vector<char> bytes;
    if (!container.Init(wxFileName(wxString(file)), TContainerPasswords::GetSavegamePassword(), -1) ||
        !container.Open(entry, name, 1) || entry.GetFileLength() <= 0)
        return bytes;
    bytes.resize(static_cast<size_t>(entry.GetFileLength()));
    if (entry.ReadMem(bytes.data(), bytes.size()) != bytes.size())
        bytes.clear();
    return bytes;
}

}  // namespace

// Saving into an empty slot adds a savegame and leaves the selection where
// it was: a second save into the same empty slot adds another one. Each
// holds the slot-sized snapshot, which never passed through the temporary
// folder: the player, its calls that change files there watched, changes
// nothing in it.
TEST(MenuSceneRun, TwoSavesIntoAnEmptySlotMakeTwoSavegames) {
    brntest::TempDir dir{"brn_menuslots"};
    std::filesystem::create_directories(dir / "game");
    std::filesystem::create_directories(dir / "tmp");
    brntest::writeBytes(dir / "game/game.xml", slotsProject());
    brntest::writeBytes(dir / "game/controller.lua", brntest::kLuaNote);
    const std::string trace = dir / "trace.txt";
    const std::string watched = std::string("ASAN_OPTIONS=detect_leaks=0:verify_asan_link_order=0 LD_PRELOAD='") +
                                BRN_KILL_SHIM + "' BRN_KILL_WATCH='" + (dir / "tmp") + "' BRN_KILL_TRACE='" + trace +
                                "' TMPDIR='" + (dir / "tmp") + "'";
    const brntest::PlayerOutcome r = brntest::runPlayer(dir.path(), "-fr 60 game/game.xml", "", watched);
    ASSERT_EQ(r.status, 0) << r.log;
    EXPECT_EQ(brntest::readSeen(dir.path()), "saved twice, selected 3\n") << r.log;
    EXPECT_TRUE(std::filesystem::exists(dir / "sp/Savegames/savegame00.dat")) << r.log;
    EXPECT_TRUE(std::filesystem::exists(dir / "sp/Savegames/savegame01.dat")) << r.log;
    for (int number : {0, 1}) {
        SCOPED_TRACE(number);
        std::vector<char> picture =
            snapshotEntry(dir / ("sp/Savegames/savegame0" + std::to_string(number) + ".dat"), number);
        ASSERT_FALSE(picture.empty()) << r.log;
        TPictureWebP webp;
        int width = 0, height = 0;
        ASSERT_TRUE(webp.ReadHeader(picture.data(), static_cast<unsigned long>(picture.size()), &width, &height));
        // The slots' rectangles hold 61 by 61 pixels, their edges included.
        EXPECT_EQ(width, 61);
        EXPECT_EQ(height, 61);
        TPictureMEM decoded;
        decoded.SetImageSize(width, height);
        ASSERT_TRUE(decoded.InitMemory(true));
        EXPECT_TRUE(webp.ReadData(decoded));
    }
    EXPECT_FALSE(std::filesystem::exists(trace)) << brntest::readBytes(trace);
    EXPECT_TRUE(std::filesystem::is_empty(dir / "tmp"));
}
