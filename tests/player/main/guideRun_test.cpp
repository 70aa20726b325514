// A newcomer follows docs/guide.md step by step: every fenced block of a step
// is done as its paragraph says (a file saved, a table grown, an element
// replaced, a shell block run from a folder whose build/ is this build), and
// each step's game is built with brn-build-game and played by the player,
// with clicks and keys from a controller.lua (testutil/guideplay.h). The text
// comes from the guide itself, so the guide cannot drift from what works.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "testutil/fencedblocks.h"
#include "testutil/fsutil.h"
#include "testutil/guideplay.h"
#include "testutil/owndisplay.h"
#include "testutil/playerrun.h"
#include "testutil/pngpixel.h"

namespace {

const std::string kPlayer = "build/src/player/brennac-player ";
// The frames of a run that ends by quitting: at most 60 a second, several
// times what its walks and texts take. (A run that ends standing still
// names its own, near its need, since the frames after it run unpaced; one
// that ends first is played again with more.)
constexpr int kQuitFrames = 1500;

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Where an element starts and ends in an XML text, whole lines: from the
// start of the line of its start tag to past the line end after its end tag.
// tag: the element's name; name: its name attribute, empty for any.
bool elementLines(const std::string& xml, const std::string& tag, const std::string& name, size_t& from, size_t& to) {
    const std::regex start("<" + tag + "[\\s>/]");
    for (auto it = std::sregex_iterator(xml.begin(), xml.end(), start); it != std::sregex_iterator(); ++it) {
        const size_t at = static_cast<size_t>(it->position());
        const size_t headEnd = xml.find('>', at);
        if (headEnd == std::string::npos)
            return false;
        const std::string head = xml.substr(at, headEnd + 1 - at);
        if (!name.empty() && !has(head, "name=\"" + name + "\""))
            continue;
        size_t end = headEnd + 1;
        if (head[head.size() - 2] != '/') {
            // The same element name may nest: count its start and end tags.
            int depth = 1;
            size_t scan = end;
            while (depth > 0) {
                const size_t close = xml.find("</" + tag + ">", scan);
                if (close == std::string::npos)
                    return false;
                std::smatch m;
                const std::string rest = xml.substr(scan, close - scan);
                size_t opened = 0;
                for (auto o = std::sregex_iterator(rest.begin(), rest.end(), start); o != std::sregex_iterator(); ++o) {
                    const size_t oEnd = rest.find('>', static_cast<size_t>(o->position()));
                    if (oEnd != std::string::npos && rest[oEnd - 1] != '/')
                        ++opened;
                }
                depth += static_cast<int>(opened) - 1;
                scan = close + tag.size() + 3;
            }
            end = scan;
        }
        from = xml.rfind('\n', at);
        from = from == std::string::npos ? 0 : from + 1;
        if (xml.find_first_not_of(" \t", from) != at)
            return false;  // the element does not start its line
        to = end < xml.size() && xml[end] == '\n' ? end + 1 : end;
        return true;
    }
    return false;
}

class GuideRun : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(where);
        std::string build = BRN_PLAYER_EXE;
        build = build.substr(0, build.rfind("/src/player/"));
        std::filesystem::create_directory_symlink(build, where + "/build");
    }

    // Does steps 1 to `last` of the guide as written and keeps the arguments
    // of the player line of the last one.
    void follow(size_t last) {
        const std::string guide = brntest::readBytes(BRN_GUIDE);
        const auto steps = brntest::sectionsStartingWith(guide, "## Step ");
        ASSERT_GE(steps.size(), last) << "the guide has " << steps.size() << " steps";
        for (size_t n = 0; n < last; ++n) {
            SCOPED_TRACE(steps[n].first);
            play.clear();
            for (const brntest::FencedBlock& b : brntest::fencedBlocks(steps[n].second))
                ASSERT_NO_FATAL_FAILURE(apply(b));
            ASSERT_FALSE(play.empty()) << "the step plays its game";
        }
    }

    void apply(const brntest::FencedBlock& b) {
        static const std::regex saved("[Ss]aved? as `([^`]+)`"), added("Add to `<(\\w+)>`");
        const std::string project = where + "/mygame/game.xml";
        std::smatch m;
        if (b.info == "sh") {
            const std::string script = brntest::shellWithoutPlayer(b.text, kPlayer, play);
            brntest::writeBytes(dir / "step.sh", "set -e\n" + script);
            const int status = brntest::runIn(where, "sh '" + (dir / "step.sh") + "'");
            const std::string out = brntest::readBytes(where + "/out.txt");
            ASSERT_EQ(status, 0) << script << out;
            EXPECT_FALSE(has(out, "brn-build-game:")) << out;
        } else if (std::regex_search(b.paragraph, m, saved)) {
            const std::filesystem::path file = where + "/" + m[1].str();
            std::filesystem::create_directories(file.parent_path());
            brntest::writeBytes(file, b.text);
        } else if (std::regex_search(b.paragraph, m, added)) {
            std::string xml = brntest::readBytes(project);
            size_t at = xml.find("</" + m[1].str() + ">");
            ASSERT_NE(at, std::string::npos) << "no " << m[1] << " in the game to add to";
            // Before the line of the end tag when it stands alone there.
            const size_t lineStart = xml.rfind('\n', at) + 1;
            if (xml.find_first_not_of(" \t", lineStart) == at)
                at = lineStart;
            xml.insert(at, b.text);
            brntest::writeBytes(project, xml);
        } else if (has(b.paragraph, "Replace")) {
            std::smatch head;
            static const std::regex first("^\\s*<(\\w+)([^>]*)>");
            ASSERT_TRUE(std::regex_search(b.text, head, first)) << b.text;
            std::smatch named;
            const std::string attributes = head[2].str();
            static const std::regex nameAttribute("name=\"([^\"]*)\"");
            const std::string name = std::regex_search(attributes, named, nameAttribute) ? named[1].str() : "";
            std::string xml = brntest::readBytes(project);
            size_t from = 0, to = 0;
            ASSERT_TRUE(elementLines(xml, head[1].str(), name, from, to))
                << "no " << head[1] << " named '" << name << "' on lines of its own to replace";
            xml.replace(from, to - from, b.text);
            brntest::writeBytes(project, xml);
        } else {
            FAIL() << "the guide does not say what to do with this block: " << b.paragraph << "\n" << b.text;
        }
    }

    // Plays the game of the step with the guide's player line, the test's
    // frame bound, screenshot, log and settings folder, and a controller.lua
    // that runs `steps`, played again with more frames while they end
    // before its steps do (brntest::playGuide). The log of the run.
    std::string playing(const std::string& steps, const std::string& locals = "", const std::string& env = "",
                        const std::string& shot = "", int frames = 20000) {
        brntest::writeBytes(where + "/mygame/controller.lua", brntest::guideController(steps, locals));
        const auto [status, log] = brntest::playGuide(frames, [&](int bound) {
            std::filesystem::remove(dir / "play.log");
            const std::string extra = "-fr " + std::to_string(bound) + " -lf '" + (dir / "play.log") + "' -sp '" +
                                      (dir / "sp") + "' -cl " + (shot.empty() ? "" : "-ss '" + shot + "' ");
            const int ran = brntest::runIn(
                where, env + " " + brntest::ownDisplayPrefix(620, "1024x768x24") + " " + kPlayer + extra + play);
            return brntest::GuideOutcome{ran, brntest::readBytes(dir / "play.log")};
        });
        EXPECT_EQ(status, 0) << log;
        EXPECT_TRUE(has(log, "GUIDE PASS")) << log;
        for (const char* silent : {"not shown", "could not", "Could not", "Failed", "failed", "Invalid", "Unknown",
                                   "Error", "error", "not restored", "no plugin"})
            EXPECT_FALSE(has(log, silent)) << silent << "\n" << log;
        return log;
    }

    brntest::TempDir dir{"brn_guide"};
    const std::string where = dir / "reader";
    std::string play;
};

// The guide's first step is the README's example, word for word.
TEST_F(GuideRun, TheFirstStepIsTheReadmeExample) {
    const std::string guide = brntest::readBytes(BRN_GUIDE);
    const auto steps = brntest::sectionsStartingWith(guide, "## Step ");
    ASSERT_FALSE(steps.empty());
    std::vector<std::string> readme, first;
    for (const auto& b : brntest::fencedBlocks(brntest::sectionOf(brntest::readBytes(BRN_README), "## Making a game")))
        readme.push_back(b.info + "\n" + b.text);
    for (const auto& b : brntest::fencedBlocks(steps[0].second))
        first.push_back(b.info + "\n" + b.text);
    EXPECT_EQ(readme, first);
    EXPECT_TRUE(has(guide, "demo/game.xml"));
}

TEST_F(GuideRun, Step1TheHeroWalksOnTheFloorLooksAndGoesIntoTheGardenAndBack) {
    ASSERT_NO_FATAL_FAILURE(follow(1));
    playing(R"(
      {name = 'start', ready = function() return scene() == 'Hall' and at(120, 400) end},
      {name = 'floor', act = function() click(400, 440) end, ready = function() return at(400, 440) end},
      {name = 'look', act = function() click(315, 330, true) end, ready = function() return shown['LampLook'] end},
      {name = 'said', ready = quiet},
      {name = 'door', act = function() click(600, 400) end,
       ready = function() return scene() == 'Garden' and at(80, 420) end},
      {name = 'lawn', act = function() click(300, 450) end, ready = function() return at(300, 450) end},
      {name = 'gate', act = function() click(30, 400) end,
       ready = function() return scene() == 'Hall' and at(580, 420) end},)");
}

TEST_F(GuideRun, Step2TheLampIsLitAndLookedAt) {
    ASSERT_NO_FATAL_FAILURE(follow(2));
    playing(R"(
      {name = 'unlit', act = function() click(315, 330, true) end,
       ready = function() return shown['LampLook'] and not cond('LampLit') end},
      {name = 'said', ready = quiet},
      {name = 'use', act = function() click(315, 330) end, ready = function() return at(300, 400) and cond('LampLit') end},
      {name = 'look', act = function() click(315, 330, true) end, ready = function() return shown['LampLitLook'] end},
      {name = 'said again', ready = quiet},
      {name = 'out', act = function() click(315, 330) end, ready = function() return not cond('LampLit') end},)");
    const std::string shot = dir / "lit.png";
    playing(R"(
      {name = 'lit', act = function() click(315, 330) end, ready = function() return cond('LampLit') end, stay = true},)",
            "", "", shot, 400);
    const brntest::PngImage lit(shot);
    ASSERT_TRUE(lit.Ok());
    EXPECT_GT(brntest::pixelsNear(lit, 308, 282, 322, 300, 0x227ee6), 12 * 16) << "the flame over the lamp";
}

TEST_F(GuideRun, Step3TheKeyIsTakenHeldPutBackAndOpensTheChest) {
    ASSERT_NO_FATAL_FAILURE(follow(3));
    playing(R"(
      {name = 'locked', act = function() click(230, 345, true) end, ready = function() return shown['ChestLocked'] end},
      {name = 'said', ready = quiet},
      {name = 'door', act = function() click(600, 400) end,
       ready = function() return scene() == 'Garden' and at(80, 420) end},
      {name = 'take', act = function() click(400, 445) end,
       ready = function() return items() == 'Key' and cond('KeyTaken') and shown['KeyFound'] end},
      {name = 'said again', ready = quiet},
      {name = 'hold', act = function() click(544, 28) end, ready = function() return held() == 'Key' end},
      {name = 'put back', act = function() click(300, 440, true) end,
       ready = function() return held() == 'none' and items() == 'Key' end},
      {name = 'gate', act = function() click(30, 400) end, ready = function() return scene() == 'Hall' end},
      {name = 'hold again', act = function() click(544, 28) end, ready = function() return held() == 'Key' end},
      {name = 'open', act = function() click(230, 345) end,
       ready = function() return cond('ChestOpen') and items() == '' and held() == 'none' and at(230, 400) end},)");
}

TEST_F(GuideRun, Step4TheDialogsLinesFollowTheConditions) {
    ASSERT_NO_FATAL_FAILURE(follow(4));
    // The lines stand 24 pixels apart from the top of the hero's dialog area.
    playing(R"(
      {name = 'door', act = function() click(600, 400) end,
       ready = function() return scene() == 'Garden' and at(80, 420) end},
      {name = 'talk', act = function() click(500, 370) end, ready = function() return dialog() and at(420, 420) end},
      {name = 'who', act = function() click(40, 342) end, ready = function() return shown['NameReply'] end},
      {name = 'again', ready = function() return dialog() and quiet() end},
      {name = 'key?', act = function() click(40, 342) end, ready = function() return shown['KeyReply'] end},
      {name = 'again 2', ready = function() return dialog() and quiet() end},
      {name = 'bye', act = function() click(40, 370) end, ready = function() return shown['ByeLine'] end},
      {name = 'over', ready = function() return not dialog() and quiet() end},
      {name = 'take', act = function() click(400, 445) end, ready = function() return items() == 'Key' and quiet() end},
      {name = 'talk again', act = function() click(500, 370) end,
       ready = function() return dialog() and at(420, 420) end},
      {name = 'found', act = function() click(40, 342) end, ready = function() return shown['TellKeyReply'] end},)");
}

TEST_F(GuideRun, Step5TheDoorCreaksBeforeTheHeroGoesThrough) {
    ASSERT_NO_FATAL_FAILURE(follow(5));
    const std::string log = playing(R"(
      {name = 'at the door', act = function() click(600, 400) end,
       ready = function() if at(580, 420) and scene() == 'Hall' then reached = getTime() return true end end},
      {name = 'garden', ready = function()
         if scene() ~= 'Garden' then return false end
         print('GUIDE CREAK ' .. (getTime() - reached))
         return true
       end},)",
                                    "local reached = 0");
    // The creak lasts 1.2 seconds: a sound that did not play would not hold
    // the hero back.
    const size_t at = log.find("GUIDE CREAK ");
    ASSERT_NE(at, std::string::npos) << log;
    EXPECT_GE(std::stoi(log.substr(at + 12)), 900) << log;
}

TEST_F(GuideRun, Step6ABookmarkSavedWithSIsLoadedWithLInAFreshPlayer) {
    ASSERT_NO_FATAL_FAILURE(follow(6));
    const std::string bookmark = dir / "sp/Savegames/bookmark00.dat";
    // S in the garden with the key, then Escape quits the player.
    playing(R"(
      {name = 'door', act = function() click(600, 400) end,
       ready = function() return scene() == 'Garden' and at(80, 420) end},
      {name = 'take', act = function() click(400, 445) end, ready = function() return items() == 'Key' and quiet() end},
      {name = 'save', act = function() press(115) end, ready = function() return exists(os.getenv('GUIDE_BOOKMARK')) end},
      {name = 'quit', act = function() press(27) end, quits = true},)",
            "", "GUIDE_BOOKMARK='" + bookmark + "'", "", kQuitFrames);
    EXPECT_TRUE(std::filesystem::exists(bookmark));
    // A normal quit writes the volumes (a controller's exit would not).
    EXPECT_TRUE(std::filesystem::exists(dir / "sp/config.ini"));
    // A fresh player starts in the hall; L brings back the garden and the key.
    const std::string log = playing(R"(
      {name = 'start', ready = function() return scene() == 'Hall' and at(120, 400) and items() == '' end},
      {name = 'load', act = function() press(108) end,
       ready = function() return scene() == 'Garden' and items() == 'Key' and cond('KeyTaken') and at(400, 440) end},)");
    EXPECT_TRUE(has(log, "Loading savegame " + bookmark)) << log;
}

TEST_F(GuideRun, Step7JOpensAndClosesTheJournal) {
    ASSERT_NO_FATAL_FAILURE(follow(7));
    const std::string shot = dir / "journal.png";
    playing(R"(
      {name = 'use', act = function() click(315, 330) end, ready = function() return at(300, 400) and cond('LampLit') end},
      {name = 'open', act = function() press(106) end, ready = function() return journalPane ~= nil end},
      {name = 'close', act = function() press(106) end, ready = function() return journalPane == nil end},
      {name = 'open again', act = function() press(106) end, ready = function() return journalPane ~= nil end,
       stay = true},)",
            "", "", shot, 400);
    const brntest::PngImage journal(shot);
    ASSERT_TRUE(journal.Ok());
    EXPECT_GT(brntest::pixelsNear(journal, 58, 90, 62, 270, 0xffffff), 170) << "the pane's left edge";
    EXPECT_GT(brntest::pixelsNear(journal, 62, 82, 400, 120, 0xffffff), 100) << "its lines";
    EXPECT_EQ(brntest::pixelsNear(journal, 62, 130, 578, 278, 0xffffff), 0) << "two lines only: the lamp burns";
}

TEST_F(GuideRun, Step8TheButterflysBehaviourMovesIt) {
    ASSERT_NO_FATAL_FAILURE(follow(8));
    playing(R"(
      {name = 'door', act = function() click(600, 400) end,
       ready = function() return scene() == 'Garden' and at(80, 420) end},
      {name = 'flutter', ready = function()
         local o = getObject('Objects[Butterfly]').ObjectOffset
         if math.abs(o.x) > 120 or math.abs(o.y) > 8 then error('flown off to ' .. o.x .. ',' .. o.y) end
         if not places[o.x] then places[o.x], count = true, count + 1 end
         return count >= 10
       end},)",
            "local places, count = {}, 0");
}

}  // namespace
