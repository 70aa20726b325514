/*
 * Checks the default skin from two sides: its style sheet must load without complaints and cover
 * the listed widget names, and its glyph pictures must be loaded once and drawn from the cache.
 * The first test reads results from the globals cssStylesheet and curFont, which LoadSkin fills.
 * The second needs a GL context and works in a temporary folder, where a real glyph lies beside a
 * broken one.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "fonts/font.h"
#include "gui/skinmanager.h"
#include "recordingpainter.h"
#include "skinfixture.h"
#include "testutil/capturedlog.h"
#include "testutil/graphicsharness.h"

namespace {

// The trailing slash is needed, since file names such as "check.png" are appended directly.
std::string skinFolder() {
    const char* src = std::getenv("BRN_TEST_SOURCE_DIR");
    return std::string(src ? src : "../../..") + "/src/gui/skin/";
}

}  // namespace

TEST(DefaultSkin, StylesEveryWidgetNameAndSection) {
    // The log has to be captured before the skin loads, or its messages would be missed.
    CapturedLog log;
    SkinManager skin;
    skin.SetFolder(skinFolder());
    skin.LoadSkin();
    EXPECT_EQ(cssStylesheet.problemCount, 0u) << log.Text();
    EXPECT_FALSE(log.Contains("unknown property")) << log.Text();
    const char* const names[] = {
        "basecontainer", "scrollpane",     "textbox",     "tab",         "selection",      "label",
        "tooltip",       "bitmap",         "bar",         "statusbar",   "paintbox",       "emptyspace",
        "scrollbar",     "scrollbarglyph", "checkbox",    "resizer",     "option",         "radiobuttons",
        "switchable",    "button",         "notebook",    "notebookTab", "notebookButton", "staticline",
        "staticbox",     "slider",         "progressbar", "dialog",      "dialogtitle",    "close",
        "content",       "messagedialog",  "listbox",     "listboxitem", "colorpicker",    "colorpickerpopup",
        "script",        "actionparts",    "global",
    };
    for (const char* n : names)
        EXPECT_EQ(cssStylesheet.index.count(n), 1u) << n;
    // The mask drops the top byte, and red is in the low byte, so the style colour is #569cd6.
    EXPECT_EQ(unsigned(skin.GetTextColor("keyword")) & 0xFFFFFF, 0xD69C56u);
    EXPECT_NE(skin.GetColor("accent"), 0);
    EXPECT_EQ(curFont.pixelSize, 13);
    EXPECT_TRUE(curFont.IsLoaded());
}

TEST(DefaultSkin, GlyphsDrawnOnceLoadedAndUnreadableOnesSkipped) {
    brntest::GraphicsHarness harness(wxSize(64, 64), wxSize(64, 64));
    if (!harness.Ok())
        GTEST_SKIP() << "no GL context";
    brntest::TempDir dir("brn_gui_glyph");
    brntest::writeBytes(dir / "broken.png", "not a picture at all");
    std::filesystem::copy_file(skinFolder() + "check.png", dir / "check.png");
    SkinManager skin;
    skin.SetFolder(dir.path() + "/");
    skin.SetDpi(2);
    RecordingPainter rec;
    skin.DoGlyph(point(3, 4), "check.png", 0xFFFFFF);
    skin.DoGlyph(point(3, 4), "check.png", 0xFFFFFF);
    // Two draws share one cached glyph but still produce two sprite calls.
    EXPECT_EQ(skin.glyphs.size(), 1u);
    ASSERT_EQ(rec.calls.size(), 2u);
    EXPECT_EQ(rec.calls[0], "Sprite 0 0 24 24 -> 3 4 24 24 1.0000 ffffff");
    skin.DoGlyph(point(0, 0), "broken.png", 0xFFFFFF);
    skin.DoGlyph(point(0, 0), "missing.png", 0xFFFFFF);
    // Neither the unreadable nor the missing file may add a call, so the count stays at 2.
    EXPECT_EQ(rec.calls.size(), 2u);
    EXPECT_EQ(skin.GetGlyph("broken.png"), nullptr);
}
