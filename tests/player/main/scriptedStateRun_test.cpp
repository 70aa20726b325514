// The real player on small games whose start action and controller.lua
// change the game's state: a callback tween whose function fails once runs
// on to its end, an earthquake started a second time with the same force
// writes its fields again, and a language switched to (by an action part or
// a script) switches the texts, also after "-l" chose another one.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "testutil/fsutil.h"
#include "testutil/playerrun.h"

namespace {

using brntest::xmlLink;
using brntest::xmlLinks;
using brntest::xmlText;

const char* kFontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

struct Part {
    int command;
    std::string fields;  // attributes
    std::string links;   // child elements
};

// A hero in an empty room; the start action runs `parts` in order. The
// lines "Greeting0" to "Greeting2" are "Hello" in English (the standard
// language) and "Hallo" in Deutsch.
std::string project(const std::vector<Part>& parts) {
    std::string links, partsXml, greetings;
    for (int i = 0; i < 3; ++i)
        greetings += "<Text id=\"" + std::to_string(i) + "\" name=\"Greeting" + std::to_string(i) +
                     "\"><TextTextLanguages><text Text=\"Hello\" path=\"\" int=\"0\"/>"
                     "<text Text=\"Hallo\" path=\"\" int=\"1\"/></TextTextLanguages></Text>";
    for (size_t i = 0; i < parts.size(); ++i) {
        const std::string id = std::to_string(i);
        links += "<Link parentLink=\"T\" id=\"" + id + "\" tableId=\"8\"/>";
        partsXml += "<ActionPart id=\"" + id + "\" name=\"P" + id + "\" order=\"" + id + "\" ActionPartCommand=\"" +
                    std::to_string(parts[i].command) + "\" " + parts[i].fields + ">" + parts[i].links + "</ActionPart>";
    }
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<BrennacAdventure projectType=\"0\" revision=\"1\" version=\"207\">\n"
           "<Game GameGameName=\"State\" GameCompanyName=\"Tests\" GameLimitFramerate=\"100\" "
           "GameMinDelayBetweenTextSkips=\"0\">\n"
           "<GameWindowResolution x=\"320\" y=\"200\"/>\n" +
           xmlLink("GameFirstCharacter", 0, 0) + xmlLink("GameFirstScene", 0, 4) + xmlLink("GameStartAction", 0, 7) +
           xmlLink("GameStandardLanguage", 0, 18) +
           "<GameLanguages><Link parentLink=\"F\" id=\"0\" tableId=\"18\"/><Link parentLink=\"F\" id=\"1\" "
           "tableId=\"18\"/></GameLanguages>"
           "</Game>\n"
           "<Characters tableId=\"0\"><Character id=\"0\" name=\"Hero\">" +
           xmlLink("CharacterStartScene", 0, 4) + "<CharacterStartPos x=\"160\" y=\"150\"/>" +
           xmlLink("CharacterFont", 0, 3) +
           "</Character></Characters>\n"
           "<Fonts tableId=\"3\"><Font id=\"0\" name=\"Sans\" FontTrueTypeFont=\"T\" FontSize=\"12\" "
           "FontTrueTypeFontPath=\"" +
           kFontFile +
           "\"/></Fonts>\n"
           "<Scenes tableId=\"4\"><Scene id=\"0\" name=\"Room\"/></Scenes>\n"
           "<Texts tableId=\"14\">" +
           greetings +
           "</Texts>\n"
           "<Languages tableId=\"18\"><Language id=\"0\" name=\"English\"/><Language id=\"1\" name=\"Deutsch\"/>"
           "</Languages>\n"
           "<Actions tableId=\"7\"><Action id=\"0\" name=\"Start\"><ActionActionParts>" +
           links +
           "</ActionActionParts></Action></Actions>\n"
           "<ActionParts tableId=\"8\">" +
           partsXml +
           "</ActionParts>\n"
           "</BrennacAdventure>\n";
}

// An ExecuteScript part running the Lua text.
Part lua(const std::string& text) { return {138, "ActionPartString=\"" + xmlText(text) + "\"", ""}; }

struct Played {
    brntest::PlayerOutcome outcome;
    std::string seen;  // what kLuaNote's note wrote
};

Played play(const std::vector<Part>& parts, const std::string& controller, const std::string& args) {
    brntest::TempDir dir{"brn_scripted_state"};
    std::filesystem::create_directories(dir / "game");
    brntest::writeBytes(dir / "game/game.xml", project(parts));
    brntest::writeBytes(dir / "game/controller.lua", std::string(brntest::kLuaNote) + controller);
    Played p;
    p.outcome = brntest::runPlayer(dir.path(), args + " game/game.xml");
    p.seen = brntest::readSeen(dir.path());
    return p;
}

}  // namespace

TEST(ScriptedStateRun, ACallbackTweenWhoseFunctionFailsOnceRunsToItsEnd) {
    // The second call fails; the tween still reaches its end value.
    const Played p = play({},
                          "calls = 0\n"
                          "startCallbackTween(function(v)\n"
                          "  calls = calls + 1\n"
                          "  if calls == 2 then error('failing once') end\n"
                          "  if v >= 1 then note('reached the end after ' .. calls .. ' calls') end\n"
                          "end, 0, 1, 100)\n",
                          "-fr 100");
    ASSERT_EQ(p.outcome.status, 0) << p.outcome.log;
    EXPECT_NE(p.outcome.log.find("failing once"), std::string::npos) << p.outcome.log;
    EXPECT_NE(p.seen.find("reached the end after "), std::string::npos) << p.seen << p.outcome.log;
}

TEST(ScriptedStateRun, AnEarthquakeStartedAgainWritesItsForceAgain) {
    // A script changed the force's x part between two starts with the same
    // force: the second start writes the force again, which sets both parts.
    const Part start{143, "ActionPartInt=\"0\" ActionPartAltInt=\"5\" ActionPartAltInt2=\"3\"", ""};
    const Played p = play({start, lua("game.GameQuakeForceX = 1"), start,
                           lua("note('quake ' .. tostring(game.GameQuake) .. ' x ' .. game.GameQuakeForceX .. "
                               "' y ' .. game.GameQuakeForceY .. ' speed ' .. game.GameQuakeSpeed)")},
                          "", "-fr 3");
    ASSERT_EQ(p.outcome.status, 0) << p.outcome.log;
    EXPECT_EQ(p.seen, "quake true x 5 y 5 speed 3\n") << p.outcome.log;
}

TEST(ScriptedStateRun, SwitchingToALanguageSwitchesTheTextsWhateverTheOptionChose) {
    if (!std::filesystem::exists(kFontFile))
        GTEST_SKIP() << "no DejaVu font";
    // A greeting, then one after each switch: to English by the action
    // part, to Deutsch by a script. Each line is skipped the frame after it
    // started.
    auto say = [](int text) { return Part{23, "ActionPartInt=\"0\"", xmlLink("ActionPartLink", text, 14)}; };
    const Part english{53, "", xmlLink("ActionPartLink", 0, 18)};
    const std::vector<Part> parts{say(0), english, say(1),
                                  lua("game.GameStandardLanguage = getObject('Languages[Deutsch]')"), say(2)};
    const char* controller = "started = false\n"
                             "function onText(t) note(t.TextCurrentText) started = true end\n"
                             "registerEventHandler('textStarted', 'onText')\n"
                             "function loop() if started then started = false system.skipText() end end\n"
                             "registerEventHandler('mainLoop', 'loop')\n";
    struct Case {
        const char* args;
        const char* seen;
    } cases[] = {
        {"-fr 100", "Hello\nHello\nHallo\n"},
        {"-fr 100 -l Deutsch", "Hallo\nHello\nHallo\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const Played p = play(parts, controller, c.args);
        ASSERT_EQ(p.outcome.status, 0) << p.outcome.log;
        EXPECT_EQ(p.seen, c.seen) << p.outcome.log;
    }
}
