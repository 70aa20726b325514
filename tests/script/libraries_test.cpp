// The libraries the player opens: utf8, lfs, rex_pcre, graphics' text
// entries, system.prefixText and the text events and hooks.
#include <unistd.h>

#include "base/textglobals.h"
#include "script/command.h"
#include "script/playercommands.h"
#include "script_fixture.h"

using namespace scripttest;

namespace {

// Checks the libraries a game's script can call by running short Lua chunks through run() and
// comparing the text it hands back. In that text several results stand joined by '|', and a raised
// error comes back as its message, so failures are tested the same way as answers. The fixture
// prepares the Lua state before each test, but the text names, the font variables and the draw
// callback live outside it. The test that changes them resets the names first and puts the others
// back at its end.
class LibrariesTest : public ScriptTest {
protected:
    void SetUp() override {
        ScriptTest::SetUp();
        // The player's libraries go into the Lua state that the base SetUp prepares, so this call
        // comes second.
        InitPlayerCommands();
    }
};

TEST_F(LibrariesTest, Utf8Functions) {
    // Some positions count bytes, others characters. In UTF-8 'Grüße' has 5 characters in 7 bytes:
    // G 1, r 2, ü 3-4, ß 5-6, e 7. The start given to len and the answer of offset are bytes: len
    // from 5 sees ß and e and gives 2, while 4 lies inside ü and gives nil and that position. The
    // positions of sub, byte and find are characters, so find reports the e at 5.
    struct Case {
        const char* expr;
        const char* expect;
    } cases[] = {
        {"utf8.len('Grüße')", "5"},
        {"utf8.len('a\\xffb')", "nil|2"},
        {"utf8.len('Grüße', 5)", "2"},
        {"utf8.len('Grüße', 4)", "nil|4"},
        {"utf8.sub('Grüße', 3, 4)", "üß"},
        {"utf8.sub('Grüße', -2)", "ße"},
        {"utf8.sub('Grüße', 9)", ""},
        {"utf8.char(72, 228, 0x20AC)", "Hä€"},
        {"utf8.byte('Grüße', 3, 4)", "252|223"},
        {"utf8.byte('Grüße', -1)", "101"},
        {"utf8.codepoint('Grüße', 3)", "252"},
        {"utf8.offset('Grüße', 4)", "5"},
        {"utf8.offset('Grüße', -1)", "7"},
        {"utf8.upper('grüße ÿ')", "GRÜßE Ÿ"},  // one character each
        {"utf8.lower('ÄÖÜ ABC')", "äöü abc"},
        {"utf8.reverse('aäb€')", "€bäa"},
        {"utf8.find('Grüße', 'ß')", "4|4"},
        {"utf8.find('a.b', '.', 1, true)", "2|2"},
        {"utf8.find('Grüße', '[äöüß]+')", "3|4"},
        {"utf8.find('xäy', '()ä()')", "2|2|2|3"},
        {"utf8.find('Grüße', 'e', -1)", "5|5"},
        {"utf8.match('Preis: 12€', '(%d+)(.)')", "12|€"},
        {"utf8.match('äbc', '^.')", "ä"},
        {"utf8.match('Straße', '%a+')", "Straße"},
        {"utf8.gsub('äöü', '.', '%0-')", "ä-ö-ü-|3"},
        {"utf8.gsub('hallo welt', '(%w+)', '<%1>')", "<hallo> <welt>|2"},
        {"utf8.gsub('äa', 'ä', {['ä'] = 'ae'})", "aea|1"},
        {"utf8.gsub('abc', '%w', function(c) return c:upper() end, 2)", "ABc|2"},
        {"select('#', utf8.charpattern:byte(1, -1))", "14"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(run(std::string("return ") + c.expr), c.expect) << c.expr;
    // gmatch and codes hand out iterators, so a loop inside the chunk gathers their steps into one
    // string.
    EXPECT_EQ(run("local t = {} for w in utf8.gmatch('ä b €', '%S+') do t[#t + 1] = w end return table.concat(t, ',')"),
              "ä,b,€");
    EXPECT_EQ(
        run("local t = {} for p, c in utf8.codes('aä') do t[#t + 1] = p .. ':' .. c end return table.concat(t, ',')"),
        "1:97,2:228");
    // Looks for a fragment, so the text around the message does not matter.
    EXPECT_NE(run("return utf8.find('a', '[a')").find("malformed pattern"), std::string::npos);
    EXPECT_NE(run("return utf8.gsub('a', 'a', '%2')").find("invalid capture index"), std::string::npos);
    EXPECT_NE(run("return utf8.char(-1)").find("value out of range"), std::string::npos);
    EXPECT_EQ(run("return require('utf8') == utf8"), "true");
}

// A pattern of repeated items over a run they all match backtracks through
// every way to share the run out: a game's script would freeze on it. The
// call fails as a pattern too complex; patterns that do the usual work over
// long subjects still answer.
TEST_F(LibrariesTest, Utf8PatternsThatBacktrackWithoutEndFail) {
    // The subject holds no b, so no way of sharing out the letters can succeed. Eight lazy items
    // can take their part of the 30 letters in C(38, 8) = 48,903,492 ways from the first start
    // alone.
    const std::string run30 = "string.rep('a', 30)";
    const std::string lazy = "string.rep('a-', 8) .. 'b'";
    // gmatch matches nothing until its iterator is called, hence the trailing () in that case.
    for (const std::string& call : {"utf8.find(" + run30 + ", " + lazy + ")", "utf8.match(" + run30 + ", " + lazy + ")",
                                    "utf8.gsub(" + run30 + ", " + lazy + ", 'x')",
                                    "utf8.gmatch(" + run30 + ", '(' .. string.rep('a*', 8) .. ')b')()",
                                    "utf8.find(" + run30 + ", string.rep('a?', 20) .. string.rep('a', 20) .. 'b')"})
        EXPECT_NE(run("return " + call).find("pattern too complex"), std::string::npos) << call;
    // The limit must not hit these. Three lazy items leave C(33, 3) = 5456 ways from the first
    // start, and '.-b' over 3000 letters has about 4.5 million pairs of start and end. The length
    // operator counts bytes, so 100000 two-byte characters give 200000.
    const struct {
        const char* expr;
        const char* expect;
    } fine[] = {
        {"utf8.find(string.rep('a', 3000), '.-b')", "nil"},
        {"select(2, utf8.gsub(string.rep('wort = wert ', 20000), '(%w+)%s*=%s*(%w+)', '%2=%1'))", "20000"},
        {"#utf8.match(string.rep('ä', 100000) .. 'b', '^(.*)b$')", "200000"},
        {"utf8.find(string.rep('a', 30), string.rep('a-', 3) .. 'b')", "nil"},
    };
    for (const auto& c : fine)
        EXPECT_EQ(run(std::string("return ") + c.expr), c.expect) << c.expr;
}

TEST_F(LibrariesTest, FileSystemAndRegularExpressions) {
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    EXPECT_EQ(run("return lfs.currentdir()"), cwd);
    EXPECT_EQ(run("return require('lfs') == lfs, lfs.attributes('/', 'mode')"), "true|directory");
    // Two layers of escapes come off: C++ turns four backslashes into two and Lua turns those into
    // one, so the expression receives \d+.
    EXPECT_EQ(run("return rex_pcre.match('abc 123 def', '(\\\\d+)')"), "123");
    // (*UTF) makes the dot take a whole character. Without it the capture would be just the first
    // byte of ß.
    EXPECT_EQ(run("return rex_pcre.match('Grüße', '(*UTF)ü(.)')"), "ß");
    EXPECT_EQ(run("return require('rex_pcre') == rex_pcre, rex_pcre == rex_pcre2, rex_pcre.match('x', 'y')"),
              "true|true|nil");
    // After the text come two counts: matches found and replacements made.
    EXPECT_EQ(run("return rex_pcre.gsub('a1b22', '\\\\d+', '#')"), "a#b#|2|2");
}

TEST_F(LibrariesTest, TextNamesAndGraphicsEntries) {
    CapturedLog log;
    // Starts from default names, so nothing registered earlier can satisfy the checks below.
    TextScriptNames() = TTextScriptNames();
    run("system.prefixText = '» '");
    EXPECT_EQ(TextScriptNames().prefixText, wxString("» "));
    EXPECT_EQ(run("return system.prefixText"), "» ");
    run("system.other = 1");
    EXPECT_TRUE(log.Contains("system: unknown field other")) << log.Text();
    EXPECT_EQ(run("registerEventHandler('textStarted', 'onStart') registerEventHandler('textStopped', 'onStop') "
                  "registerHookFunction('setTextPosition', 'place') registerHookFunction('textRender', 'draw') "
                  "registerHookFunction('textText', 'say')"),
              "");
    const TTextScriptNames& n = TextScriptNames();
    EXPECT_EQ(n.textStarted, wxString("onStart"));
    EXPECT_EQ(n.textStopped, wxString("onStop"));
    EXPECT_EQ(n.setTextPosition, wxString("place"));
    EXPECT_EQ(n.textRender, wxString("draw"));
    EXPECT_EQ(n.textText, wxString("say"));
    // Both calls share one chunk: the second message can be logged only if the first unknown name
    // did not raise.
    run("registerEventHandler('noSuchEvent', 'f') registerHookFunction('noSuchHook', 'f')");
    EXPECT_TRUE(log.Contains("registerEventHandler: unknown event noSuchEvent")) << log.Text();
    EXPECT_TRUE(log.Contains("registerHookFunction: unknown hook noSuchHook")) << log.Text();
    EXPECT_NE(run("registerEventHandler('textStarted')").find("registerEventHandler"), std::string::npos);

    fontShaderIndizes = {4, 5};
    // Reading the list gives Lua a table of its own: t was taken before the assignment and still
    // has 2 entries with 5 as the second.
    EXPECT_EQ(run("graphics.fontShader = 3 local t = graphics.fontShaderIndizes "
                  "graphics.fontShaderIndizes = {7, 8, 9} return graphics.fontShader, #t, t[2]"),
              "3|2|5");
    EXPECT_EQ(fontShader, 3);
    EXPECT_EQ(fontShaderIndizes, (std::vector<int>{7, 8, 9}));
    // One entry that is no number rejects the whole list, so the old three values stay.
    run("graphics.fontShaderIndizes = {1, 'x'}");
    EXPECT_EQ(fontShaderIndizes, (std::vector<int>{7, 8, 9}));
    // Without the text layer's drawing the call draws nothing.
    EXPECT_EQ(run("return select('#', graphics.drawTextObject(game))"), "0");
    TDrawTextObject old = SetDrawTextObject([](lua_State* state) {
        lua_pushinteger(state, lua_gettop(state));
        return 1;
    });
    EXPECT_EQ(run("return graphics.drawTextObject(game, 1, 2)"), "3");
    SetDrawTextObject(old);
    fontShader = 0;
    fontShaderIndizes.clear();
}

}  // namespace
