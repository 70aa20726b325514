// config.ini: each key's parsing, the reader's result and messages, and the
// rewrite of the volume lines.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "player/main/cmdlineoptions.h"
#include "player/main/configfile.h"
#include "testutil/capturedlog.h"
#include "testutil/fsutil.h"

namespace {

// Checks how config.ini is read by LoadConfigFile and how WriteVolumeFile rewrites its volume
// lines. Reader tests write a small file, load it into a fresh or shared Settings object, and
// compare the fields, the returned flag and the captured log. Writer tests compare the file byte
// for byte, since line order and line ends are part of the result. The start values of the fields
// matter: a row that expects one of them shows that the line changed nothing.
struct Settings {
    // No line in these tests writes a dash, so a text field that the reader left alone can be told
    // from one that it set, even to an empty text.
    wxString file = L"-", language = L"-", password = L"-", eosKey = L"-";
    bool full = true, resizable = false, intro = true, compression = false, lock = false;
    eResolution resolution = eResolutionAuto;
    wxSize size{1, 1};
    wxLogLevel level = wxLOG_Info;
    // Volumes and brightness start at 100. That "MusicVolume=-5" leaves 100 shows that a value
    // below the range is ignored and not raised to 0.
    long savegame = -1, music = 100, sound = 100, speech = 100, movie = 100, global = 100, brightness = 100;
    eGraphicsInterface device = eGraphicsNone;
    wxString savegamePassword;
};

// Passes every field in the order LoadConfigFile expects. The savegame, the five volumes and the
// brightness are all pointers to long, so two of them swapped would still compile and only show up
// as wrong values. The size goes by reference and therefore cannot be left out.
bool load(const std::string& path, Settings& s) {
    return LoadConfigFile(wxString(path), &s.file, &s.full, &s.resizable, &s.intro, &s.resolution, s.size, &s.level,
                          &s.savegame, &s.language, &s.music, &s.sound, &s.speech, &s.movie, &s.global, &s.brightness,
                          &s.compression, &s.device, &s.lock, &s.password, &s.eosKey, &s.savegamePassword);
}

// One row: the text of the file, the expected return value and a test of the fields. The return
// value speaks of the form of the lines, not of their values: "MusicVolume=101" gives true
// although 101 is refused, while an unknown key, a missing equals sign or a space before the key
// gives false.
struct LineCase {
    const char* text;
    bool result;  // every line understood
    std::function<bool(const Settings&)> check;
};

TEST(ConfigFile, EachKeyAsTheReaderTakesIt) {
    // Keys and keywords match in either case, but the x in a resolution must be small. An unquoted
    // value ends at the first space, so "File=my game.brn" gives "my" and the quoted form gives
    // the full name. "SpeechVolume=0x10" is not read as 16 and leaves 100. When a key occurs twice
    // the later line wins, here 20 over 10.
    const LineCase cases[] = {
        {"musicvolume=50", true, [](const Settings& s) { return s.music == 50; }},
        {"MusicVolume = 101", true, [](const Settings& s) { return s.music == 100; }},
        {"MusicVolume=-5", true, [](const Settings& s) { return s.music == 100; }},
        {"SoundVolume=", true, [](const Settings& s) { return s.sound == 100; }},
        {"SpeechVolume=0x10", true, [](const Settings& s) { return s.speech == 100; }},
        {"MovieVolume = 0", true, [](const Settings& s) { return s.movie == 0; }},
        {"GlobalVolume=100", true, [](const Settings& s) { return s.global == 100; }},
        {"Fullscreen=yes", true, [](const Settings& s) { return s.full; }},
        {"Fullscreen=No", true, [](const Settings& s) { return !s.full; }},
        {"Fullscreen=true", true, [](const Settings& s) { return s.full; }},
        {"Resizeable=YES", true, [](const Settings& s) { return s.resizable; }},
        {"Intro=no", true, [](const Settings& s) { return !s.intro; }},
        {"File=my game.brn", true, [](const Settings& s) { return s.file == L"my"; }},
        {"File=\"my game.brn\"", true, [](const Settings& s) { return s.file == L"my game.brn"; }},
        {"Language=de and more", true, [](const Settings& s) { return s.language == L"de"; }},
        {"Resolution=desktop", true, [](const Settings& s) { return s.resolution == eResolutionDesktop; }},
        {"Resolution=GAME", true, [](const Settings& s) { return s.resolution == eResolutionGame; }},
        {"Resolution=800x600", true,
         [](const Settings& s) { return s.resolution == eResolutionSize && s.size == wxSize(800, 600); }},
        {"Resolution=800X600", true, [](const Settings& s) { return s.resolution == eResolutionAuto; }},
        {"Resolution=0x600", true, [](const Settings& s) { return s.resolution == eResolutionAuto; }},
        {"Resolution=99999999x600", true, [](const Settings& s) { return s.resolution == eResolutionAuto; }},
        {"UseTextureCompression=enabled", true, [](const Settings& s) { return s.compression; }},
        {"Brightness=80", true, [](const Settings& s) { return s.brightness == 80; }},
        {"Brightness=180", true, [](const Settings& s) { return s.brightness == 100; }},
        {"LogLevel=warning", true, [](const Settings& s) { return s.level == wxLOG_Warning; }},
        {"LogLevel=Max", true, [](const Settings& s) { return s.level == wxLOG_Max; }},
        {"LogLevel=verbose", true, [](const Settings& s) { return s.level == wxLOG_Info; }},
        {"LockCursor=Enabled", true, [](const Settings& s) { return s.lock; }},
        {"Device=ogl", true, [](const Settings& s) { return s.device == eGraphicsOGL; }},
        {"Device=Vulkan", true, [](const Settings& s) { return s.device == eGraphicsNone; }},
        {"Password=abc", true, [](const Settings& s) { return s.password == L"abc"; }},
        {"EOSEncryptionKey = 00FF", true, [](const Settings& s) { return s.eosKey == L"00FF"; }},
        {"SavegamePassword = S3CRET", true, [](const Settings& s) { return s.savegamePassword == L"S3CRET"; }},
        {"# MusicVolume=10", true, [](const Settings& s) { return s.music == 100; }},
        {"' MusicVolume=10", true, [](const Settings& s) { return s.music == 100; }},
        {" MusicVolume=10", false, [](const Settings& s) { return s.music == 100; }},
        {"Unknown=1", false, [](const Settings&) { return true; }},
        {"MusicVolume 10", false, [](const Settings& s) { return s.music == 100; }},
        {"MusicVolume=10\r\nMusicVolume=20", true, [](const Settings& s) { return s.music == 20; }},
    };
    brntest::TempDir dir;
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.text);
        // Every row's last line gets a line end of carriage return and line feed, so the values
        // must come out without the carriage return.
        brntest::writeBytes(dir / "config.ini", std::string(c.text) + "\r\n");
        // A new object for each row keeps a value read in one row from passing for the result of
        // the next.
        Settings s;
        EXPECT_EQ(load(dir / "config.ini", s), c.result);
        EXPECT_TRUE(c.check(s));
        // None of the rows has a key for the savegame, so the start value must survive the load.
        EXPECT_EQ(s.savegame, -1);
    }
}

TEST(ConfigFile, MessagesOfTheReader) {
    brntest::TempDir dir;
    // The messages checked here appear only if the level lets them through; the last block lowers
    // it for its own check.
    wxLog::SetLogLevel(wxLOG_Info);
    Settings s;
    {
        CapturedLog log;
        // The file has not been written yet, so this is the case of a missing file.
        EXPECT_FALSE(load(dir / "config.ini", s));
        EXPECT_TRUE(log.Contains("No config.ini in " + (dir / "config.ini")));
    }
    {
        // An empty file counts as unreadable.
        brntest::writeBytes(dir / "config.ini", "");
        CapturedLog log;
        EXPECT_FALSE(load(dir / "config.ini", s));
        EXPECT_TRUE(log.Contains("No config.ini in "));
    }
    {
        // Four lines lack the equals sign and two have invalid values. An ordinary line is quoted
        // whole in the message, but for the passwords and the key only the name may appear.
        brntest::writeBytes(
            dir / "config.ini",
            "Volume 5\nPassword hunter2\nEOSEncryptionKey C0FFEE\nSavegamePassword S4VE\nResolution=huge\n"
            "Brightness=x\n");
        CapturedLog log;
        // The result is false because of the lines without an equals sign; invalid values alone
        // would give true.
        EXPECT_FALSE(load(dir / "config.ini", s));
        EXPECT_TRUE(log.Contains("Loading from " + (dir / "config.ini")));
        EXPECT_TRUE(log.Contains("config.ini: Missing =: Volume 5"));
        EXPECT_TRUE(log.Contains("Invalid value for parameter Resolution in config file."));
        EXPECT_TRUE(log.Contains("Invalid value for parameter Brightness in config file."));
        EXPECT_FALSE(log.Contains("hunter2"));
        EXPECT_FALSE(log.Contains("C0FFEE"));
        EXPECT_FALSE(log.Contains("S4VE"));
        EXPECT_TRUE(log.Contains("config.ini: Missing =: SavegamePassword (value not shown)"));
        EXPECT_TRUE(log.Contains("config.ini: Missing =: EOSEncryptionKey (value not shown)"));
    }
    {
        // Warnings only when the level allows them.
        brntest::writeBytes(dir / "config.ini", "LogLevel=verbose\n");
        // The level must be set before the load, because the check for it happens when the warning
        // would be written. It is the process's level that counts here, not the one named in the
        // file.
        wxLog::SetLogLevel(wxLOG_Error);
        CapturedLog log;
        load(dir / "config.ini", s);
        wxLog::SetLogLevel(wxLOG_Info);
        EXPECT_FALSE(log.Contains("Invalid value"));
    }
}

TEST(ConfigFile, NullTargetsAreReadAndIgnored) {
    brntest::TempDir dir;
    brntest::writeBytes(dir / "config.ini", "File=a.brn\nPassword=p\nMusicVolume=5\nFullscreen=No\n");
    wxSize size;
    // Every target that is a pointer is null. The lines still count as understood, so the result
    // is true although nothing is stored.
    EXPECT_TRUE(LoadConfigFile(wxString(dir / "config.ini"), nullptr, nullptr, nullptr, nullptr, nullptr, size, nullptr,
                               nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                               nullptr, nullptr));
}

TEST(ConfigFile, VolumeRewriteKeepsOtherLinesAndEndsWithTheFiveVolumes) {
    brntest::TempDir dir;
    const std::string path = dir / "sub/config.ini";
    // No file and no folder yet: both are made.
    ASSERT_TRUE(WriteVolumeFile(wxString(path), 1, 2, 3, 4, 5));
    EXPECT_EQ(brntest::readBytes(path),
              "MusicVolume = 1\r\nSoundVolume = 2\r\nSpeechVolume = 3\r\nMovieVolume = 4\r\nGlobalVolume = 5\r\n");

    // Every old line that starts with a volume name is dropped, whatever its case, and so
    // "musicvolumeOld=3" goes as well. The other lines keep their order, the comment included, and
    // their plain line feeds become carriage return and line feed.
    brntest::writeBytes(path, "Language=de\nMusicVolume=50\n# comment\nmusicvolumeOld=3\nGlobalVolume = 7\nIntro=No\n");
    ASSERT_TRUE(WriteVolumeFile(wxString(path), 10, 20, 30, 40, 50));
    EXPECT_EQ(brntest::readBytes(path),
              "Language=de\r\n# comment\r\nIntro=No\r\nMusicVolume = 10\r\nSoundVolume = 20\r\nSpeechVolume = "
              "30\r\nMovieVolume = 40\r\nGlobalVolume = 50\r\n");

    // What the writer wrote reads back.
    Settings s;
    EXPECT_TRUE(load(path, s));
    EXPECT_EQ(s.music, 10);
    EXPECT_EQ(s.sound, 20);
    EXPECT_EQ(s.speech, 30);
    EXPECT_EQ(s.movie, 40);
    EXPECT_EQ(s.global, 50);
}

TEST(ConfigFile, SettingsThatHoldTheVolumesAlreadyAreLeftAsTheyAre) {
    brntest::TempDir dir;
    const std::string path = dir / "config.ini";
    // These are exactly the bytes the writer would produce for the volumes 1 to 5, which is the
    // condition for leaving the file alone.
    const std::string saved = "Language=de\r\nMusicVolume = 1\r\nSoundVolume = 2\r\nSpeechVolume = 3\r\nMovieVolume = "
                              "4\r\nGlobalVolume = 5\r\n";
    brntest::writeBytes(path, saved);
    // The contents would be equal after a needless rewrite too, so the inode number is compared: a
    // new file put in place of the old one would have another number.
    struct stat before {};
    ASSERT_EQ(stat(path.c_str(), &before), 0);
    ASSERT_TRUE(WriteVolumeFile(wxString(path), 1, 2, 3, 4, 5));
    struct stat after {};
    ASSERT_EQ(stat(path.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino) << "not replaced by a new file";
    EXPECT_EQ(brntest::readBytes(path), saved);

    // One volume changed, or the same lines with other line ends: written.
    for (const std::string& other : {std::string("Language=de\nMusicVolume = 1\nSoundVolume = 2\nSpeechVolume = 3\n"
                                                 "MovieVolume = 4\nGlobalVolume = 5\n"),
                                     saved}) {
        brntest::writeBytes(path, other);
        // The first pass has the right volumes but plain line feeds, and must end up equal to the
        // saved text. The second starts from the saved text and changes only the global volume,
        // from 5 to 6.
        ASSERT_TRUE(WriteVolumeFile(wxString(path), 1, 2, 3, 4, other == saved ? 6 : 5));
        // Cutting three characters removes the final "5" with its carriage return and line feed,
        // and the new ending puts a 6 there.
        EXPECT_EQ(brntest::readBytes(path), other == saved ? saved.substr(0, saved.size() - 3) + "6\r\n" : saved);
    }
}

TEST(ConfigFile, FailedRewriteLeavesTheSettingsAsTheyWere) {
    // Permission bits do not stop root, so the write would succeed and the test would prove
    // nothing.
    if (geteuid() == 0)
        GTEST_SKIP() << "root writes into read-only folders";
    brntest::TempDir dir;
    const std::string path = dir / "config.ini";
    brntest::writeBytes(path, "Language=fr\r\nMusicVolume = 9\r\n");
    // This takes the write permission from the folder and not from the file, so what fails is
    // making a new file beside the old one.
    chmod(dir.path().c_str(), 0500);
    CapturedLog log;
    EXPECT_FALSE(WriteVolumeFile(wxString(path), 1, 1, 1, 1, 1));
    // The permission returns before the checks, as the folder's contents cannot be deleted without
    // it.
    chmod(dir.path().c_str(), 0700);
    EXPECT_EQ(brntest::readBytes(path), "Language=fr\r\nMusicVolume = 9\r\n");
    EXPECT_TRUE(log.Contains("The volumes were not saved"));
}

TEST(ConfigFile, UnreadableSettingsAreNotOverwritten) {
    brntest::TempDir dir;
    // A folder where the file should be: it exists but cannot be read as lines.
    const std::string path = dir / "config.ini";
    // A folder of that name exists but gives no lines to keep. The writer must then give up,
    // unlike with a missing file, which it creates.
    std::filesystem::create_directories(path);
    brntest::writeBytes(path + "/x", "keep");
    CapturedLog log;
    EXPECT_FALSE(WriteVolumeFile(wxString(path), 1, 1, 1, 1, 1));
    // The file inside shows that the folder was neither replaced nor emptied.
    EXPECT_EQ(brntest::readBytes(path + "/x"), "keep");
}

}  // namespace
