/*
 * Sends text through the clipboard and back under SDL's dummy video driver, so no display is
 * needed.
 */
#include "base/clipboard.h"

#include <gtest/gtest.h>

#include <SDL.h>
#include <string>

TEST(Clipboard, TextRoundTrip) {
    // The hint has to come before the video subsystem starts, because SDL picks its driver then.
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    wxClipboard clip;
    ASSERT_TRUE(clip.Open());
    clip.Clear();
    EXPECT_TRUE(clip.IsSupported(wxDF_TEXT));
    EXPECT_TRUE(clip.AddData(new wxTextDataObject(L"Sch\u00f6n \U0001F600")));
    wxTextDataObject got;
    EXPECT_TRUE(clip.GetData(got));
    EXPECT_EQ(got.GetText().mb_str(), "Sch\xC3\xB6n \xF0\x9F\x98\x80");
    // Nothing on the clipboard: empty text, still true.
    EXPECT_TRUE(clip.AddData(new wxTextDataObject(wxString())));
    EXPECT_TRUE(clip.GetData(got));
    EXPECT_TRUE(got.GetText().empty());
    clip.Close();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}
