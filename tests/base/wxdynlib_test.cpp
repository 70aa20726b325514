/*
 * Opens shared libraries and looks up symbols, both through an object holding a handle and through
 * static calls on raw handles. Stdout is captured to tell the logging path from the quiet one,
 * which hands its reason back in a string. Both tests change the global wxLog::loglevel and put
 * the saved value back, as later tests in the process share it. A loadable libz.so.1 is required.
 */
#include "base/wxdynlib.h"

#include <gtest/gtest.h>

#include <string>

#include "base/wxlog.h"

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
    // Set to true first, so the check after the lookup proves that a miss writes false.
    found = true;
    EXPECT_EQ(lib.GetSymbol(L"brn_no_such_symbol", &found), nullptr);
    EXPECT_FALSE(found);

    int savedLevel = wxLog::loglevel;
    wxLog::loglevel = 0;
    testing::internal::CaptureStdout();
    wxDynamicLibrary missing;
    bool loaded = missing.Load(L"/nonexistent/libbrn.so", wxDL_NOW);
    // The capture ends before the expectations run, so a failure message reaches the console and
    // not the buffer.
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
    // Messages of level 0 would be printed at this setting, so an empty capture means OpenQuietly
    // itself was silent.
    wxLog::loglevel = 3;
    testing::internal::CaptureStdout();
    std::string why;
    EXPECT_EQ(wxDynamicLibrary::OpenQuietly("/nonexistent/libbrn.so", wxDL_LAZY, &why), nullptr);
    EXPECT_NE(why.find("No such file"), std::string::npos) << why;
    // The string still holds the loader's text from the call before, so the exact match shows that
    // it is replaced, not extended.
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
    // Two separately opened handles must give one address, and the narrow and wide lookups must
    // agree.
    EXPECT_EQ(wxDynamicLibrary::RawGetSymbol(again, "compress"), wxDynamicLibrary::RawGetSymbol(zlib, L"compress"));
    EXPECT_EQ(wxDynamicLibrary::RawGetSymbol(zlib, "brn_no_such_symbol"), nullptr);
    EXPECT_EQ(wxDynamicLibrary::RawGetSymbol(nullptr, "compress"), nullptr);
    // Each successful open gets its own Close, because the loader counts references, even for an
    // open with wxDL_NOLOAD.
    wxDynamicLibrary::Close(again);
    wxDynamicLibrary::Close(zlib);
    wxDynamicLibrary::Close(nullptr);
}
