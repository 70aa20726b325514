// Game texts: markup tags, text parts and pause marks, speech and lip-sync
// cues, starting and ending displayed texts.
#include <fstream>

#include "data/schema/condition.h"
#include "files/tfile.h"
#include "files/gamebuilder.h"
#include "files/gamepacker.h"
#include "fonts/fxtags.h"
#include "player/text_fixture.h"
#include "testutil/capturedlog.h"
#include "testutil/fsutil.h"
#include "testutil/wavefile.h"

using namespace texttest;

namespace {

// Checks how game text markup turns into shown parts, waiting times, speech and lip-sync cues. The
// helpers in this namespace flatten a parsed text into plain strings, so that a table of cases can
// compare tags and line starts directly. The other tests mostly start texts through the fixture
// and advance them by hand with CalculateCurrentText, passing milliseconds instead of waiting for
// a clock. Speech goes to a FakeSound, set in control.sound before the text starts, and a
// FakeSpeaker records what a text asks of its character. Tests that open a container clear the
// texts before they release it.
struct ParsedTag {
    std::string name;
    int start, end, glyphStart, glyphEnd;
};

// A copy of the parse result that owns its strings, so it stays valid after the tag objects are
// deleted.
struct Parsed {
    std::string text;
    std::vector<ParsedTag> tags;
    std::vector<int> lineStarts;
};

// ParseTags rewrites the text in place, taking out the markup, and hands back tags made on the
// heap. The list of line strings is needed for the call but not passed on.
Parsed parse(const wxString& input) {
    std::vector<FXTag*> tags;
    std::vector<int> starts;
    std::vector<wxString> lines;
    wxString text = input;
    TGText::ParseTags(tags, starts, text, lines, -1);
    // Built after the call, so the text is the one without markup.
    Parsed p{text.mb_str(), {}, starts};
    for (FXTag* t : tags) {
        p.tags.push_back({t->name.mb_str(), t->start, t->end, t->glyphStart, t->glyphEnd});
        // The tag pointers are raw and belong to this caller, so each is freed once its fields are
        // copied.
        delete t;
    }
    return p;
}

// Writes tags in list order as "name:start-end " with a trailing space, for example "t:0-3 t:1-2
// ". The expected strings need that last space too.
std::string tagsText(const Parsed& p) {
    std::string out;
    for (const ParsedTag& t : p.tags)
        out += t.name + ":" + std::to_string(t.start) + "-" + std::to_string(t.end) + " ";
    return out;
}

// Writes the start of each line followed by a space, so two lines starting at 0 and 3 give "0 3 ".
std::string startsText(const Parsed& p) {
    std::string out;
    for (int s : p.lineStarts)
        out += std::to_string(s) + " ";
    return out;
}

}  // namespace

// Each row gives the input, the text left over, the tags, the line starts and a piece of the
// expected log message. An unclosed tag runs to the end of the text, a closing tag ends the
// innermost open one whatever its name, and nested tags are listed in the order they open. Line
// starts leave out the newlines: "abc", an empty line and "def" start at 0, 3 and 3.
TEST_F(TextTest, MarkupEdgeCases) {
    UseFonts();
    struct Case {
        const wchar_t* input;
        const char* text;
        const char* tags;
        const char* starts;
        const char* logged;
    } cases[] = {
        {L"Hello <b>world</b>", "Hello world", "b:6-11 ", "0 ", ""},
        {L"<b>abc</b><br/>def", "abc\ndef", "b:0-3 ", "0 3 ", ""},
        {L"a < b", "a < b", "", "0 ", ""},
        {L"x<y", "x<y", "", "0 ", ""},
        {L"<b>open", "open", "b:0-4 ", "0 ", ""},
        {L"<t>a<t>b</t>c</t>", "abc", "t:0-3 t:1-2 ", "0 ", ""},
        {L"<0>x</b>", "x", "0:0-1 ", "0 ", ""},
        {L"<#ff0000>red</#>", "red", "#:0-3 ", "0 ", ""},
        {L"<#ff0000>red</#00ff00>", "red", "#:0-3 ", "0 ", ""},
        {L"<wave>x</wave>", "x", "", "0 ", "tag wave unknown"},
        {L"<b x>y</b>", "y", "", "0 ", "tag b unknown"},
        {L"line one<br/>line two", "line one\nline two", "", "0 8 ", ""},
        {L"abc<br/><br/>def", "abc\n\ndef", "", "0 3 3 ", ""},
        {L"a<b", "a<b", "", "0 ", ""},
        {L"<f>x</f><tl>y</tl><wg>z</wg><i>w</i><5>v</5>", "xyzwv", "f:0-1 tl:1-2 wg:2-3 i:3-4 5:4-5 ", "0 ", ""},
        // Whole code points decide: U+0162 and U+0174 end in the bytes of
        // "b" and "t" but begin no tag.
        {L"<\x0162>a", "<\xC5\xA2>a", "", "0 ", ""},
        {L"<\x0174>", "<\xC5\xB4>", "", "0 ", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(wxString(c.input).mb_str());
        CapturedLog log;
        const Parsed p = parse(c.input);
        EXPECT_EQ(p.text, c.text);
        EXPECT_EQ(tagsText(p), c.tags);
        EXPECT_EQ(startsText(p), c.starts);
        // An empty string means that the row makes no demand on the log, not that the log must be
        // empty.
        if (*c.logged) {
            EXPECT_TRUE(log.Contains(c.logged)) << log.Text();
        }
    }
    // Glyph indices skip spaces.
    const Parsed hello = parse(L"Hello <b>world</b>");
    // Must stop the test on failure, as the next checks read the first tag.
    ASSERT_EQ(hello.tags.size(), 1u);
    // "world" covers 6 to 11 in the text, but one space stands before it, so its glyphs are 5 to
    // 10.
    EXPECT_EQ(hello.tags[0].glyphStart, 5);
    EXPECT_EQ(hello.tags[0].glyphEnd, 10);
}

// The prefix "> " is two characters long, so the tag around "x" covers 2 to 3 instead of 0 to 1.
TEST_F(TextTest, PrefixTextCountsInEveryIndex) {
    UseFonts();
    TGText::SetPrefixText(L"> ");
    const Parsed p = parse(L"<b>x</b>");
    EXPECT_EQ(p.text, "> x");
    EXPECT_EQ(tagsText(p), "b:2-3 ");
}

// A break by width adds no newline and keeps the spaces, so the text stays as written. "abc "
// takes four characters and "defg " five, which puts the line starts at 0, 4 and 9.
TEST_F(TextTest, AutomaticLineBreakGivesOneStartPerLine) {
    font.GetObjectPointer()->SetValue(FontField::AutoLineBreak, true);
    font.GetObjectPointer()->SetValue(FontField::LineWidth, 50);
    UseFonts();
    const Parsed p = parse(L"abc <b>defg</b> hij");
    EXPECT_EQ(p.text, "abc defg hij");
    EXPECT_EQ(startsText(p), "0 4 9 ");
    EXPECT_EQ(tagsText(p), "b:4-8 ");
}

// Skipping moves a running transition straight to its end time and reports true. A second call
// finds nothing left to finish and reports false, so a caller can tell whether the skip had an
// effect.
TEST_F(TextTest, SkipTagsFinishesTransitionsOnce) {
    UseFonts();
    THText* t = Start(L"<t fade>abc</t>", false);
    ASSERT_EQ(t->GetTags().size(), 1u);
    auto* tr = dynamic_cast<TransitionTag*>(t->GetTags()[0]);
    // The cast gives null for a tag of another type, so this must hold before the transition is
    // read.
    ASSERT_NE(tr, nullptr);
    ASSERT_TRUE(tr->transition);
    EXPECT_TRUE(t->SkipTags());
    EXPECT_FLOAT_EQ(tr->elapsed, tr->EndTime());
    EXPECT_FALSE(t->SkipTags());
}

// The parts of a text as (part, wait) while it is advanced part by part.
TEST_F(TextTest, PauseMarkTiming) {
    struct Case {
        const wchar_t* text;
        int speed;
        // When false, the last part gets the wait -1 and stays until it is ended some other way.
        bool timedLast;
        std::vector<std::pair<const char*, int>> parts;  // until the text ends
        bool endsAtLast;
    } cases[] = {
        {L"Hello<p2s>World", 100, true, {{"Hello", 2000}, {"World", 650}}, true},
        {L"Hello<p2s>World", 50, true, {{"Hello", 4000}, {"World", 1300}}, true},
        {L"Hello<p2s>World", 100, false, {{"Hello", 2000}, {"World", -1}}, false},
        {L"A<p>B", 100, true, {{"A", -1}, {"B", 130}}, true},
        {L"Hi<pt>", 50, true, {{"Hi", 520}}, true},
        {L"a<p500ms>b", 200, true, {{"a", 250}, {"b", 65}}, true},
        {L"a<p2>b", 0, true, {{"a", 2000}, {"b", 130}}, true},
        {L"Hi<pa>there", 50, true, {{"Hi", 260}, {"there", 1300}}, true},
        {L"Hi<pa1s>x", 100, true, {{"Hi", 1000}, {"x", 130}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(wxString(c.text).mb_str() + " speed " + std::to_string(c.speed));
        Game().SetValue(TTGame::GameTextSpeed, c.speed);
        THText* t = Start(c.text, c.timedLast);
        for (size_t i = 0; i < c.parts.size(); ++i) {
            EXPECT_TRUE(t->GetBool(TSText::TextActive));
            EXPECT_EQ(Part(*t), c.parts[i].first);
            EXPECT_EQ(Wait(*t), c.parts[i].second);
            // One millisecond short of the wait the part must still be there, and the next
            // millisecond must move the text on. This pins the exact limit.
            if (c.parts[i].second >= 0) {
                t->CalculateCurrentText(c.parts[i].second - 1);
                EXPECT_EQ(Part(*t), c.parts[i].first);
                t->CalculateCurrentText(1);
            } else if (i + 1 < c.parts.size()) {
                // A wait of -1 never runs out by time, so only a skip leads to the next part.
                t->SkipCurrentText();
            }
        }
        EXPECT_EQ(t->GetBool(TSText::TextActive), !c.endsAtLast);
    }
}

// A mark that cannot be read still splits the text, and the part before it takes over the wait of
// the part before that. In "A<p1s>X<p2x>Y" the part "X" therefore waits 1000 ms like "A". The
// number too large to hold is treated the same way as a wrong unit.
TEST_F(TextTest, InvalidPauseMarks) {
    struct Case {
        const wchar_t* text;
        std::vector<std::pair<const char*, int>> parts;
    } cases[] = {
        // The first part has no earlier wait than its start value 0.
        {L"X<p2x>Y", {{"X", 0}, {"Y", 130}}},
        {L"A<p1s>X<p2x>Y", {{"A", 1000}, {"X", 1000}, {"Y", 130}}},
        {L"X<ps>Y", {{"X", 0}, {"Y", 130}}},
        {L"X<pms>Y", {{"X", 0}, {"Y", 130}}},
        {L"X<p99999999999>Y", {{"X", 0}, {"Y", 130}}},
        // A mark that never closes ends the text with the part before it.
        {L"AB<p2", {{"AB", 260}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(wxString(c.text).mb_str());
        CapturedLog log;
        THText* t = Start(c.text);
        for (const auto& [part, wait] : c.parts) {
            EXPECT_EQ(Part(*t), part);
            EXPECT_EQ(Wait(*t), wait);
            // A wait of 0 needs an update as well: the part is shown first and gives way at the
            // next call, even one that adds no time.
            t->CalculateCurrentText(wait);
        }
        EXPECT_FALSE(t->GetBool(TSText::TextActive));
        EXPECT_TRUE(log.Contains("Invalid tag in text: '")) << log.Text();
    }
    // A mark without ">" ends at once when nothing stands before it.
    CapturedLog log;
    THText* t = Start(L"<p3");
    EXPECT_FALSE(t->GetBool(TSText::TextActive));
}

// Both cases only warn: one text names no speech file at all, the other names one that does not
// exist.
TEST_F(TextTest, PaMarkWithoutSpeechWarns) {
    CapturedLog log;
    Start(L"Hi<pa>");
    EXPECT_TRUE(log.Contains("has a <pa> pause tag but no speech file.")) << log.Text();
    CapturedLog log2;
    Start(L"Hi<pa>", true, L"/no/such/speech.ogg");
    EXPECT_TRUE(log2.Contains("Speech file '/no/such/speech.ogg' for text of")) << log2.Text();
}

// Follows a cue file from disk to the speaker. Lines end in "\r\n" or "\n", a line without a tab
// is left out, and cues keep the order of the file, so 0.5 stays behind 2.0. Shapes are letters or
// digits: "B" gives 1, "H" 7, "X" 8 and "3" 3.
TEST_F(TextTest, SpeechAndLipSyncCuesFromATsvFile) {
    brntest::TempDir dir("brntext");
    const std::string speech = dir.path() + "/hello.ogg";
    brntest::writeBytes(speech, "not really audio");
    brntest::writeBytes(speech + ".tsv", "0.35\tB\r\n1.20\tX\nno tab here\n2\t3\n0.5\tH\n");
    FakeSound sound;
    control.sound = &sound;
    FakeSpeaker* s = Speaker();
    s->position = wxPoint(0, 0);
    texts.push_back(std::make_unique<THText>(NewActive(), NewText(L"Hi<pa>Bye", wxString(speech)), s, TBrnObjRef(),
                                             eAlignLeft, font, wxPoint(), false, true, false));
    // Only borrowed: the list owns the text, so the pointer is good until the list is cleared.
    THText* t = texts.back().get();
    const TLipSyncCues expect{{0.35f, 1}, {1.2f, 8}, {2.0f, 3}, {0.5f, 7}};
    EXPECT_EQ(t->GetCues(), expect);
    EXPECT_EQ(s->cues, expect);
    EXPECT_EQ(s->soundId, 7);
    EXPECT_EQ(sound.played.GetFullPath(), wxString(speech));
    EXPECT_EQ(sound.balance, -100);  // at the left edge
    // "<pa>" waits for the speech; the last part too.
    EXPECT_EQ(Part(*t), "Hi");
    EXPECT_TRUE(t->GetBool(TSText::TextWaitForAudio));
    // Far more time than "Hi" would need, yet the part stays, because only the end of the sound
    // counts here.
    t->CalculateCurrentText(100000);
    EXPECT_EQ(Part(*t), "Hi");
    // The text notices the end of the speech at its next update, not at once. "Bye" then shows for
    // one update and ends at the following one, as the sound has already stopped.
    sound.playing = false;
    t->CalculateCurrentText(16);
    EXPECT_EQ(Part(*t), "Bye");
    EXPECT_TRUE(t->GetBool(TSText::TextWaitForAudio));
    t->CalculateCurrentText(16);
    EXPECT_FALSE(t->GetBool(TSText::TextActive));
    EXPECT_EQ(sound.codes.back(), int(kSoundSignalStop));
}

// The cue text is whatever follows the last zero byte, so zero bytes inside the audio do no harm.
// Without a zero byte nothing is found, while a zero byte at the very end means found but empty.
TEST_F(TextTest, LipSyncTextSearchStaysInTheEntry) {
    struct Case {
        // Built with explicit lengths, since a plain literal would end at its first zero byte. The
        // literals are split after "\0" because a digit right behind it would be read as part of
        // the escape.
        std::string bytes;
        bool found;
        std::string cue;
    } cases[] = {
        {std::string("AUDIO\0"
                     "0.5\tC\n",
                     12),
         true, "0.5\tC\n"},
        {std::string("AU\0DIO\0"
                     "1\tA",
                     10),
         true, "1\tA"},                           // the last line keeps its shape
        {std::string("AU\0DIO\0", 8), true, ""},  // no companion: nothing of the audio
        {"no zero byte at all", false, ""},
        {std::string("\0", 1), true, ""},
        {"", false, ""},
    };
    for (const Case& c : cases) {
        // Start values that no row expects, so a result that was never written cannot pass for a
        // right one.
        size_t start = 99, length = 99;
        const auto* data = reinterpret_cast<const unsigned char*>(c.bytes.data());
        EXPECT_EQ(FindLipSyncText(data, c.bytes.size(), start, length), c.found);
        if (c.found) {
            // Checked first, because substr throws when the start lies beyond the end.
            ASSERT_LE(start + length, c.bytes.size());
            EXPECT_EQ(c.bytes.substr(start, length), c.cue);
        }
    }
}

// The flag on the sound's entry decides whether cues are looked for. Only the first sound has both
// the flag and a companion, so only it yields cues.
TEST_F(TextTest, LipSyncCuesFromAContainerEntry) {
    brntest::TempDir dir("brntextpack");
    TGamePackOptions options;
    options.password = L"pw";
    options.flagsByPath = {{L"speech/a.ogg", kContentCompanion}, {L"speech/b.ogg", kContentCompanion}};
    ASSERT_TRUE(TGamePacker::PackFiles({{L"speech/a.ogg", std::string("OG\0G", 4)},
                                        {L"speech/a.ogg.tsv", "0.25\tE\r\n0.5\tX"},
                                        {L"speech/b.ogg", std::string("OG\0G", 4)},
                                        {L"speech/c.ogg", "OGG"},
                                        {L"speech/c.ogg.tsv", "0.1\tA\n"}},
                                       wxFileName(wxString(dir / "game.brn")), options));
    ASSERT_TRUE(TComposedFileManager::InitMainContainer(wxFileName(wxString(dir / "game.brn")), L"pw"));
    ASSERT_TRUE(TComposedFileManager::IsGameCompiled());
    FakeSound sound;
    control.sound = &sound;
    struct Case {
        const wchar_t* speech;
        TLipSyncCues cues;
    } cases[] = {
        {L"speech/a.ogg", {{0.25f, 4}, {0.5f, 8}}},
        {L"speech/b.ogg", {}},  // flagged, but no companion was there
        {L"speech/c.ogg", {}},  // not flagged: a ".tsv" beside it is not read
    };
    for (const Case& c : cases) {
        THText* t = Start(L"Hi", true, c.speech);
        EXPECT_EQ(t->GetCues(), c.cues) << wxString(c.speech).mb_str();
        // The sound must play in all three cases, with or without cues.
        EXPECT_EQ(t->GetSoundId(), 7);
    }
    texts.clear();
    TComposedFileManager::ReleaseAll();
}

// Builds a whole game from a folder and reads it back. A usable cue file is joined to its sound's
// entry and sets the companion flag. A refused one stays an entry of its own and gives no cues.
TEST_F(TextTest, BuiltGameCarriesTheCuesBesideItsSounds) {
    brntest::TempDir dir("brntextbuild");
    std::filesystem::create_directories(dir / "assets/speech");
    brntest::writeBytes(dir / "game.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                          "<BrennacAdventure projectType=\"0\" revision=\"1\" version=\"207\">\n"
                                          "  <Game GameDescription=\"Cues\"/>\n"
                                          "  <Scenes tableId=\"4\"><Scene id=\"0\" name=\"Quay\"/></Scenes>\n"
                                          "</BrennacAdventure>\n");
    // Silence holds zero bytes of its own: the cues must still be found after
    // the one the builder puts between audio and cue text.
    const std::string wave = brntest::waveFile(1, 1, 8000, 16, std::string(800, '\0'));
    // Lines of 6 bytes are added until the text passes 5 MiB, or 5242880 bytes. That takes 873814
    // lines and 5242884 bytes, only just over.
    std::string huge;
    while (huge.size() <= (5u << 20))
        huge += "0.5\tB\n";
    struct Case {
        const char* sound;
        // Only tested for null: the text to write is in the next field, so that an empty cue file
        // differs from none.
        const char* tsv;  // nullptr: no cue file
        std::string cues;
        TLipSyncCues expect;
        // Also true for the empty file, which is joined although it holds no cues. The file with a
        // zero byte is not, since that byte would move the place where the cue text is taken to
        // begin.
        bool carried;  // the cue text went into the sound's entry
        const char* logged;
    } cases[] = {
        {"line.wav",
         "x",
         "0.00\tX\r\n0.35\tB\n1.20\tE\n1.9\t3",
         {{0.0f, 8}, {0.35f, 1}, {1.2f, 4}, {1.9f, 3}},
         true,
         ""},
        {"plain.wav", nullptr, "", {}, false, ""},
        {"empty.wav", "x", "", {}, true, "'speech/empty.wav.tsv' holds no cues"},
        {"noisy.wav",
         "x",
         "0.1\tA\nrubbish\n\xff\xfe\t\x01\n-2\tB\n0.3\tQ\n\n0.4\tC\n",
         {{0.1f, 0}, {0.4f, 2}},
         true,
         "line 2 of 'speech/noisy.wav.tsv' is no cue"},
        {"binary.wav", "x", std::string("0.1\tA\n\0\x01", 8), {}, false, "'speech/binary.wav.tsv' holds a zero byte"},
        {"huge.wav", "x", huge, {}, false, "'speech/huge.wav.tsv' is too large for a cue file"},
    };
    for (const Case& c : cases) {
        brntest::writeBytes(dir / ("assets/speech/" + std::string(c.sound)), wave);
        if (c.tsv)
            brntest::writeBytes(dir / ("assets/speech/" + std::string(c.sound) + ".tsv"), c.cues);
    }
    // A cue file whose sound is missing: the build warns and still succeeds.
    brntest::writeBytes(dir / "assets/speech/gone.wav.tsv", "0.1\tA\n");

    TGameBuildOptions options;
    options.project = wxFileName(wxString(dir / "game.xml"));
    options.assetFolder = wxString(dir / "assets");
    options.output = wxFileName(wxString(dir / "game.brn"));
    options.password = L"pw";
    CapturedLog log;
    ASSERT_TRUE(brnBuildGame(options));
    EXPECT_TRUE(log.Contains("'speech/gone.wav.tsv' has no sound 'speech/gone.wav' beside it")) << log.Text();
    // The table checks one message per sound. This shows that the bad lines are reported
    // separately.
    EXPECT_TRUE(log.Contains("line 3 of 'speech/noisy.wav.tsv' is no cue")) << log.Text();
    // The sound with a faultless cue file must not be mentioned at all.
    EXPECT_FALSE(log.Contains("line.wav")) << log.Text();

    ASSERT_TRUE(TComposedFileManager::InitMainContainer(options.output, L"pw"));
    ASSERT_TRUE(TComposedFileManager::IsGameCompiled());
    FakeSound sound;
    control.sound = &sound;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sound);
        const wxString path = L"speech/" + wxString(c.sound);
        if (*c.logged) {
            EXPECT_TRUE(log.Contains(c.logged)) << log.Text();
        }
        THText* t = Start(L"Ahoy", true, path);
        EXPECT_EQ(t->GetCues(), c.expect);
        EXPECT_EQ(sound.played.GetFullPath(), path);
        // The audio comes first and whole; cues that went into the sound's
        // entry are no entry of their own.
        TMemoryFile entry;
        ASSERT_TRUE(TComposedFileManager::GetMemoryFile(entry, wxFileName(path)));
        // Makes sure the entry is long enough before that many bytes are read from its buffer.
        ASSERT_GE(size_t(entry.GetSize()), wave.size());
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(entry.GetBuffer()), wave.size()), wave);
        uint32_t flags = 0;
        ASSERT_TRUE(TComposedFileManager::GetEntryFlags(wxFileName(path), flags));
        EXPECT_EQ((flags & kContentCompanion) != 0, c.carried);
        // A cue file can be found under its own path only if it was written and not joined to the
        // sound.
        EXPECT_EQ(TComposedFileManager::FileExists(wxFileName(path + L".tsv")), c.tsv && !c.carried);
    }
    EXPECT_TRUE(TComposedFileManager::FileExists(wxFileName(wxString(L"speech/gone.wav.tsv"))));
    texts.clear();
    TComposedFileManager::ReleaseAll();
}

// Covers the setting for speech only, first with the sound on and then with it off.
TEST_F(TextTest, OutputKinds) {
    FakeSound sound;
    control.sound = &sound;
    // Only speech, sound on: no text, the text waits for the speech; without
    // a speech file to play it ends at the first update.
    Game().SetValue(TTGame::GameTextOutput, 1);
    THText* t = Start(L"Hello");
    EXPECT_EQ(Part(*t), "");
    EXPECT_TRUE(t->GetBool(TSText::TextWaitForAudio));
    EXPECT_TRUE(t->GetBool(TSText::TextActive));
    sound.playing = false;
    t->CalculateCurrentText(1);
    EXPECT_FALSE(t->GetBool(TSText::TextActive));
    // Only speech with the sound switched off shows the text as only text.
    sound.off = true;
    THText* shown = Start(L"Hello", true, L"/x/speech.ogg");
    EXPECT_EQ(Part(*shown), "Hello");
    // The usual time for five characters, 5 * 130, so the text no longer depends on any sound.
    EXPECT_EQ(Wait(*shown), 650);
    EXPECT_TRUE(shown->GetSpeechFile().GetFullPath().empty());
}

// A value tag is replaced by the value of the named object before the part is shown. One without
// its closing ">" is reported with the whole text.
TEST_F(TextTest, ValuePlaceholdersAndTextHookReplaceParts) {
    TBrnObjRef v = db.CreateObject(eValues, TBrnObjRef(), -1, true);
    v.SetName(TCharHolder("gold"));
    v.SetValue(TTValue::ValueInt, 42);
    THText* t = Start(L"You have <vi=gold> coins");
    EXPECT_EQ(Part(*t), "You have 42 coins");
    // Typed-script text hooks see each new part before it is laid out.
    std::vector<std::string> seen;
    TextTypedHooks().text.push_back(
        [&seen](const TBrnObjRef& active) { seen.push_back(active.GetStr(TSText::TextCurrentText).mb_str()); });
    Start(L"a<p1>b");
    // The hooks outlive this call and the lambda refers to the local list, so they must be cleared
    // before the list goes away.
    TextTypedHooks() = TTextTypedHooks();
    // No time has passed since the start, so "b" has not come up and the hook has seen one part.
    EXPECT_EQ(seen, std::vector<std::string>{"a"});
    CapturedLog log;
    Start(L"Broken <vi=gold");
    EXPECT_TRUE(log.Contains("Invalid tag in text: 'Broken <vi=gold'")) << log.Text();
}

// The balance is the distance from the middle of the visible width, scaled by the pan factor and
// held within it. At width 1280 the middle is 640, so x = 320 lies half way to the left edge and
// gives -50 at factor 100. The right edge of width 1920 gives 99, not 100, and a changed formula
// has to keep that.
TEST_F(TextTest, SpeakerBalance) {
    struct Case {
        int pan, width, x, balance;
    } cases[] = {
        {100, 1280, 0, -100},   {100, 1280, 320, -50},  {100, 1280, 640, 0},  {100, 1280, 1280, 100},
        {100, 1280, 5000, 100}, {50, 1280, 0, -50},     {50, 1280, 320, -25}, {50, 1280, 640, 0},
        {50, 1280, 1280, 50},   {0, 1280, 0, 0},        {0, 1280, 1280, 0},   {100, 1920, 1920, 99},
        {50, 1920, 1920, 49},   {100, 1280, -50, -100}, {100, 0, 10, 0},  // no visible width (no scene yet): centred,
                                                                          // not a division by zero
    };
    FakeSpeaker* s = Speaker();
    EXPECT_EQ(TGText::CalculateSpeakerSoundBalance(nullptr), 0);
    for (const Case& c : cases) {
        Game().SetValue(TTGame::SpeakerSoundPanFactor, c.pan);
        control.scroll.visibleWidth = c.width;
        s->position = wxPoint(c.x, 0);
        EXPECT_EQ(TGText::CalculateSpeakerSoundBalance(s), c.balance) << c.pan << " " << c.width << " " << c.x;
    }
    // The scroll offset moves the visible area.
    control.scroll.visibleWidth = 1280;
    // Without scrolling, 640 would be the middle and give 0. Scrolled this far, it is at the left
    // edge.
    control.scroll.scrollX = 640.7f;
    Game().SetValue(TTGame::SpeakerSoundPanFactor, 100);
    s->position = wxPoint(640, 0);
    EXPECT_EQ(TGText::CalculateSpeakerSoundBalance(s), -100);
}

TEST_F(TextTest, SpeakersWalkAndTalk) {
    FakeSpeaker* s = Speaker();
    s->calls = &calls;
    s->walking = true;
    // A background text keeps a walking character walking.
    THText* bg = Start(L"Hm", true, wxString(), s, eAlignLeft, true);
    EXPECT_TRUE(s->walking);
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(bg->GetLink(TSText::TextOwner), s->object);
    EXPECT_EQ(bg->GetLink(TSText::TextFont), font);
    // A normal text stops it and starts talking.
    Start(L"Stop", true, wxString(), s);
    EXPECT_FALSE(s->walking);
    // The order matters: the character stops walking before it starts to talk.
    EXPECT_EQ(calls, (std::vector<std::string>{"stopWalking", "talk"}));
    // A bones animation walks on.
    calls.clear();
    s->walking = true;
    s->spine = true;
    THText* t = Start(L"Go", true, wxString(), s);
    EXPECT_EQ(calls, (std::vector<std::string>{"talk"}));
    // Ending the text stops talking and releases the speaker.
    calls.clear();
    // Two characters at 130 ms each, just enough to end "Go".
    t->CalculateCurrentText(260);
    EXPECT_FALSE(t->GetBool(TSText::TextActive));
    EXPECT_EQ(calls, (std::vector<std::string>{"stopTalk"}));
    EXPECT_EQ(t->GetSpeaker(), nullptr);
    EXPECT_TRUE(t->GetLink(TSText::TextOwner).IsEmpty());
}

// Detaching an owner the text does not have changes nothing, so 12 stays. While texts are stopped,
// time passed to them is not counted: after 10000 ms the elapsed time is still 0, and the full 3 *
// 130 = 390 ms are needed once they continue.
TEST_F(TextTest, EntitiesAndPausing) {
    THText* t = Start(L"abc");
    t->SetOwner(12);
    t->DetachOwner(11);
    EXPECT_EQ(t->GetOwner(), 12);
    texts.clear();  // deleting the text removes the entity's component
    EXPECT_EQ(control.removedComponents, (std::vector<int>{12}));
    EXPECT_EQ(db.GetListSize(eActiveTexts), 0);

    THText* a = Start(L"abc");
    TGText::StopRunningTexts();
    a->CalculateCurrentText(10000);
    EXPECT_EQ(Part(*a), "abc");
    EXPECT_EQ(a->GetElapsed(), 0);
    TGText::ContinueStoppedTexts();
    a->CalculateCurrentText(390);
    EXPECT_FALSE(a->GetBool(TSText::TextActive));
}

// An empty text never becomes active and asks nothing of its speaker.
TEST_F(TextTest, EmptyTextIsNeverStarted) {
    FakeSpeaker* s = Speaker();
    s->calls = &calls;
    THText* t = Start(L"", true, wxString(), s);
    EXPECT_FALSE(t->GetBool(TSText::TextActive));
    EXPECT_TRUE(calls.empty());
    // An empty ActiveText handle: nothing starts, nothing breaks.
    TGText none(TBrnObjRef(), NewText(L"x"), nullptr, TBrnObjRef(), eAlignLeft, font, wxPoint(), false, true, false);
    EXPECT_FALSE(none.GetBool(TSText::TextActive));
    none.CalculateCurrentText(100);
}

// A scene change restarts talking only for speakers in that scene who are not walking. Continuing
// stopped texts restarts speakers in other scenes too, but still not the walking one.
TEST_F(TextTest, SceneChangesRestartTalking) {
    FakeSpeaker* here = Speaker();
    FakeSpeaker* elsewhere = Speaker();
    elsewhere->object.SetLink(TTCharacter::CharacterScene, db.CreateObject(eScenes, TBrnObjRef(), -1, true), false);
    FakeSpeaker* walker = Speaker();
    // Started without a timed end, so all three texts are still running when the scene changes.
    Start(L"one", false, wxString(), here);
    Start(L"two", false, wxString(), elsewhere);
    Start(L"three", false, wxString(), walker);
    // Marks the speakers with an id that the texts do not use, so any later change shows that
    // talking was started again.
    for (FakeSpeaker* s : {here, elsewhere, walker})
        s->soundId = -2;
    walker->walking = true;
    TGText::RestartTalkAnimations(control.scene);
    EXPECT_EQ(here->soundId, -1);  // restarted, with the text's sound id
    EXPECT_EQ(elsewhere->soundId, -2);
    EXPECT_EQ(walker->soundId, -2);
    TGText::StopRunningTexts();
    // Set again after stopping, so that the -1 below can only come from continuing.
    elsewhere->soundId = -2;
    TGText::ContinueStoppedTexts();
    EXPECT_EQ(elsewhere->soundId, -1);
    EXPECT_EQ(walker->soundId, -2);
}
