#include "base/wxprocess.h"

#include <gtest/gtest.h>

#include <SDL.h>
#include <cstdio>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "base/clipboard.h"
#include "base/wxdir.h"
#include "base/wxdynlib.h"
#include "base/wxlog.h"

TEST(Execute, CommandSplitting) {
    struct Case {
        std::string command;
        std::vector<std::string> args;
    } cases[] = {
        {"ls", {"ls"}},
        {"ls \"my dir\"", {"ls", "my dir"}},
        {"ls  x", {"ls", "", "x"}},
        {" ls", {"", "ls"}},
        {"ls x ", {"ls", "x", ""}},
        {"a\"b c\"d e", {"ab cd", "e"}},
        {"echo \"\"", {"echo", ""}},
        {"echo \"unterminated arg", {"echo", "unterminated arg"}},
        {"a\\ b", {"a\\", "b"}},  // no escape character
        {"", {""}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(wxSplitCommand(c.command), c.args) << c.command;
    }
}

TEST(Execute, ReturnsZeroOnceTheChildEndedAndMinusOneWhenItCannotStart) {
    EXPECT_EQ(wxExecute(L"true"), 0);
    EXPECT_EQ(wxExecute(L"false"), 0);  // the exit status is not reported
    EXPECT_EQ(wxExecute(L"brn-no-such-program-xyz"), -1);
    EXPECT_EQ(wxExecute(L" true"), -1);  // empty program name
    std::string out = "old", err = "untouched";
    EXPECT_EQ(wxExecute(L"brn-no-such-program-xyz arg", out, err), -1);
    EXPECT_EQ(err, "untouched");
}

TEST(Execute, OutputOfBothStreamsUpToTheLimit) {
    std::string out, err = "untouched";
    ASSERT_EQ(wxExecute(L"sh -c \"printf 'my dir'; printf E >&2\"", out, err), 0);
    EXPECT_EQ(out, "my dirE");
    EXPECT_EQ(err, "untouched");
    // The quoted argument arrives as one argument, blank included, with no shell in between.
    ASSERT_EQ(wxExecute(L"printf \"%s|\" \"a b\" $HOME ;", out, err), 0);
    EXPECT_EQ(out, "a b|$HOME|;|");
    ASSERT_EQ(wxExecute(L"head -c 100000 /dev/zero", out, err), 0);
    EXPECT_EQ(out.size(), 4096u);
}

TEST(Browser, OnlyWebLinksAreHandedOn) {
    const char* refused[] = {nullptr,
                             "",
                             "file:///etc/passwd",
                             "ftp://example.org",
                             "open -a Calculator",
                             "https://example.org/a b",
                             "-https://example.org"};
    for (const char* url : refused) {
        EXPECT_FALSE(startDefaultBrowser(url)) << (url ? url : "(null)");
    }
    EXPECT_FALSE(wxLaunchDefaultBrowser(L"javascript:alert(1)"));
}

TEST(DynamicLibrary, LoadLookUpAndFailure) {
    EXPECT_EQ(wxDynamicLibrary::CanonicalizeName(L"audio"), wxString(L"audio.so"));

    wxDynamicLibrary lib;
    ASSERT_TRUE(lib.Load(L"libz.so.1", wxDL_NOW));
    EXPECT_TRUE(lib.IsLoaded());
    bool found = false;
    void* compress = lib.GetSymbol(L"compress", &found);
    EXPECT_NE(compress, nullptr);
    EXPECT_TRUE(found);
    EXPECT_EQ(lib.GetSymbol(L"compress"), compress);  // no flag pointer: nothing written
    EXPECT_EQ(wxDynamicLibrary::RawGetSymbol(lib.GetLibHandle(), L"compress"), compress);
    found = true;
    EXPECT_EQ(lib.GetSymbol(L"brn_no_such_symbol", &found), nullptr);
    EXPECT_FALSE(found);

    int savedLevel = wxLog::loglevel;
    wxLog::loglevel = 0;
    testing::internal::CaptureStdout();
    wxDynamicLibrary missing;
    bool loaded = missing.Load(L"/nonexistent/libbrn.so", wxDL_NOW);
    std::string logged = testing::internal::GetCapturedStdout();
    wxLog::loglevel = savedLevel;
    EXPECT_FALSE(loaded);
    EXPECT_FALSE(missing.IsLoaded());
    EXPECT_NE(logged.find("Could not open shared library /nonexistent/libbrn.so ["), std::string::npos) << logged;
    EXPECT_NE(logged.find("No such file"), std::string::npos) << logged;
    found = true;
    EXPECT_EQ(missing.GetSymbol(L"compress", &found), nullptr);
    EXPECT_FALSE(found);

    // Below level 0 nothing is logged.
    wxLog::loglevel = -1;
    testing::internal::CaptureStdout();
    EXPECT_EQ(wxDynamicLibrary::RawLoad(L"/nonexistent/libbrn.so", wxDL_LAZY | wxDL_GLOBAL), nullptr);
    logged = testing::internal::GetCapturedStdout();
    wxLog::loglevel = savedLevel;
    EXPECT_EQ(logged, "");
}

// The one place every library is opened: the lazily bound optional libraries
// and the GL driver's pin come through it without a line of their own.
TEST(DynamicLibrary, QuietOpenGivesTheReasonAndLogsNothing) {
    const int savedLevel = wxLog::loglevel;
    wxLog::loglevel = 3;
    testing::internal::CaptureStdout();
    std::string why;
    EXPECT_EQ(wxDynamicLibrary::OpenQuietly("/nonexistent/libbrn.so", wxDL_LAZY, &why), nullptr);
    EXPECT_NE(why.find("No such file"), std::string::npos) << why;
    EXPECT_EQ(wxDynamicLibrary::OpenQuietly("", wxDL_NOW, &why), nullptr);
    EXPECT_EQ(why, "empty name");
    EXPECT_EQ(wxDynamicLibrary::OpenQuietly(nullptr, wxDL_NOW), nullptr);
    const std::string logged = testing::internal::GetCapturedStdout();
    wxLog::loglevel = savedLevel;
    EXPECT_EQ(logged, "");

    void* zlib = wxDynamicLibrary::OpenQuietly("libz.so.1", wxDL_LAZY, &why);
    ASSERT_NE(zlib, nullptr) << why;
    // Already loaded: found without loading, and the same library.
    void* again = wxDynamicLibrary::OpenQuietly("libz.so.1", wxDL_NOW | wxDL_NOLOAD);
    ASSERT_NE(again, nullptr);
    EXPECT_NE(wxDynamicLibrary::RawGetSymbol(again, "compress"), nullptr);
    EXPECT_EQ(wxDynamicLibrary::RawGetSymbol(again, "compress"), wxDynamicLibrary::RawGetSymbol(zlib, L"compress"));
    EXPECT_EQ(wxDynamicLibrary::RawGetSymbol(zlib, "brn_no_such_symbol"), nullptr);
    EXPECT_EQ(wxDynamicLibrary::RawGetSymbol(nullptr, "compress"), nullptr);
    wxDynamicLibrary::Close(again);
    wxDynamicLibrary::Close(zlib);
    wxDynamicLibrary::Close(nullptr);
}

TEST(Clipboard, TextRoundTrip) {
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

    wxString path = L"unchanged";
    EXPECT_EQ(wxDirDialog(L"title", L"/", path), 0);
    EXPECT_EQ(path, wxString(L"unchanged"));
}
