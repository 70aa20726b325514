/*
 * Pins down how TSprite behaves as a value: which fields the copy constructor, assignment, Set,
 * Clear and equality take into account, and how it goes to and from Lua text. Many cases start
 * from MakeSprite, whose fields differ from the defaults, so a field that is dropped or wrongly
 * kept shows up. The Lua reading tests replace the installed reader with FakeReader, which records
 * its calls in the global g_reader; the fixture resets that state and puts the earlier reader
 * back. The last part checks SameList for several element types and the copying of TTextLanguage.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "data/sprite.h"

namespace {

// Reaches the flag byte the way the picture classes do.
class FlagSprite : public TSprite {
public:
    using TSprite::TSprite;
    // Writes the whole byte at once, so a test can set bits that SetMirrored does not handle.
    void SetFlags(uint8_t flags) { m_flags = flags; }
    uint8_t GetFlags() const { return m_flags; }
};

// The name, path, position, pause, mirrored flag and image size are all set away from their
// defaults. Two calls give equal sprites, which lets tests compare against a fresh MakeSprite()
// instead of keeping a copy.
TSprite MakeSprite() {
    TSprite s;
    s.SetName(TCharHolder("walk1"));
    s.SetPath(TCharHolder("pics/walk1.png"));
    s.SetPosition(wxPoint(3, -4));
    s.SetPause(120);
    s.SetMirrored(true);
    s.SetImageSize(64, 32);
    return s;
}

// An unset pause reads as -1, so a pause of 0 remains a value of its own. A sprite made from a
// path alone already counts as not empty.
TEST(TSpriteTest, Defaults) {
    TSprite s;
    EXPECT_TRUE(s.IsEmpty());
    EXPECT_EQ(s.GetName(), wxString());
    EXPECT_EQ(s.GetWidth(), 0);
    EXPECT_EQ(s.GetHeight(), 0);
    EXPECT_EQ(s.GetPosition(), wxPoint(0, 0));
    EXPECT_FALSE(s.IsMirrored());
    EXPECT_EQ(s.GetPause(), -1);

    TSprite fromPath(wxFileName(wxString(L"a/b.png")));
    EXPECT_FALSE(fromPath.IsEmpty());
    EXPECT_EQ(fromPath.GetPath().GetFullPath(), wxString(L"a/b.png"));
    EXPECT_EQ(fromPath.GetPause(), -1);
}

// Three ways of copying treat the image size differently: the copy constructor leaves it at 0 by
// 0, assignment takes 64 by 32 over, and Set keeps what the target had. Equality ignores the size,
// so the result equals the original in all three cases and the size has to be checked by itself.
TEST(TSpriteTest, CopyConstructionSkipsImageSizeButAssignmentCopiesIt) {
    const TSprite original = MakeSprite();
    TSprite copied(original);
    EXPECT_EQ(copied.GetWidth(), 0);
    EXPECT_EQ(copied.GetHeight(), 0);
    EXPECT_TRUE(copied == original);
    EXPECT_EQ(copied.GetName(), wxString(L"walk1"));

    TSprite assigned;
    assigned = original;
    EXPECT_EQ(assigned.GetWidth(), 64);
    EXPECT_EQ(assigned.GetHeight(), 32);
    EXPECT_TRUE(assigned == original);

    TSprite set;
    set.SetImageSize(8, 9);
    set.Set(original);
    EXPECT_EQ(set.GetWidth(), 8);
    EXPECT_TRUE(set == original);
}

// Clear puts the other fields back to the values a new sprite has, the pause to -1 and not to 0,
// but the image size stays.
TEST(TSpriteTest, ClearKeepsImageSizeOnly) {
    TSprite s = MakeSprite();
    s.SetImageSize(64, 32);
    s.Clear();
    EXPECT_EQ(s.GetWidth(), 64);
    EXPECT_EQ(s.GetHeight(), 32);
    EXPECT_TRUE(s.IsEmpty());
    EXPECT_EQ(s.GetName(), wxString());
    EXPECT_EQ(s.GetPosition(), wxPoint(0, 0));
    EXPECT_FALSE(s.IsMirrored());
    EXPECT_EQ(s.GetPause(), -1);
}

TEST(TSpriteTest, FlagBitsBesideMirroredArePreservedAndCopied) {
    FlagSprite s;
    // Mirrored is the bit 0x02: 0x81 with it set gives 0x83, and clearing it gives 0x81 again.
    // Writing the whole byte in SetMirrored would lose the bits 0x80 and 0x01.
    s.SetFlags(0x81);
    s.SetMirrored(true);
    EXPECT_EQ(s.GetFlags(), 0x83);
    s.SetMirrored(false);
    EXPECT_EQ(s.GetFlags(), 0x81);
    FlagSprite other;
    other.Set(s);
    EXPECT_EQ(other.GetFlags(), 0x81);
}

TEST(TSpriteTest, EqualityIgnoresImageSizeAndOtherFlagBits) {
    const TSprite base = MakeSprite();
    // Each case makes one change to a copy of the base and says whether the two still compare
    // equal. The lambdas capture nothing, so they convert to the plain function pointer.
    struct Case {
        const char* name;
        void (*change)(FlagSprite&);
        bool equal;
    };
    const Case cases[] = {
        {"image size", [](FlagSprite& s) { s.SetImageSize(1, 1); }, true},
        {"other flag bit", [](FlagSprite& s) { s.SetFlags(static_cast<uint8_t>(s.GetFlags() | 0x10)); }, true},
        {"pause", [](FlagSprite& s) { s.SetPause(5); }, false},
        {"path", [](FlagSprite& s) { s.SetPath(TCharHolder("other.png")); }, false},
        {"position", [](FlagSprite& s) { s.SetPosition(wxPoint(0, 0)); }, false},
        {"mirrored", [](FlagSprite& s) { s.SetMirrored(false); }, false},
        {"name", [](FlagSprite& s) { s.SetName(TCharHolder("x")); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FlagSprite changed;
        // The assignment goes through the base class because base is a TSprite, which does not
        // convert to a FlagSprite. It also brings the size 64 by 32 along, so the image size case
        // really changes something.
        static_cast<TSprite&>(changed) = base;
        c.change(changed);
        EXPECT_EQ(changed == base, c.equal);
        // Both operators are checked, so that one cannot be changed without the other.
        EXPECT_EQ(changed != base, !c.equal);
    }
}

TEST(TSpriteTest, PauseIsSixteenBits) {
    // Values outside the signed 16-bit range wrap around: 70000 - 65536 = 4464 and 32768 - 65536 =
    // -32768. The largest value that survives is 32767.
    const std::pair<int, int> cases[] = {{70000, 4464}, {-1, -1}, {32767, 32767}, {32768, -32768}, {0, 0}};
    for (const auto& [in, out] : cases) {
        TSprite s;
        s.SetPause(in);
        EXPECT_EQ(s.GetPause(), out) << in;
    }
}

// The text holds the path, position and pause; name and image size are set here to show that they
// are left out. Backslashes in the path become slashes, and a single quote gets a backslash so
// that it does not end the Lua string.
TEST(TSpriteTest, ToLuaString) {
    TSprite s;
    s.SetPath(TCharHolder("C:\\pics\\a'b.png"));
    s.SetPosition(wxPoint(3, -4));
    s.SetName(TCharHolder("not written"));
    s.SetImageSize(10, 10);
    EXPECT_EQ(s.ToLuaString(), wxString(L"{path='C:/pics/a\\'b.png',position={x=3,y=-4},pause=-1}"));
    s.SetPause(250);
    s.SetPath(TCharHolder(L"\u00e9.png"));
    EXPECT_EQ(s.ToLuaString(), wxString(L"{path='\u00e9.png',position={x=3,y=-4},pause=250}"));
    EXPECT_EQ(TSprite().ToLuaString(), wxString(L"{path='',position={x=0,y=0},pause=-1}"));
}

// The sprites also differ in name, position, pause and mirroring, yet equal paths mean no reload.
// The comparison is case-sensitive, and two empty paths count as the same.
TEST(TSpriteTest, CmpReloadNeededLooksOnlyAtThePath) {
    TSprite a = MakeSprite();
    TSprite b;
    b.SetPath(TCharHolder("pics/walk1.png"));
    EXPECT_FALSE(a.CmpReloadNeeded(b));
    b.SetPath(TCharHolder("pics/Walk1.png"));
    EXPECT_TRUE(a.CmpReloadNeeded(b));
    EXPECT_TRUE(a.CmpReloadNeeded(TSprite()));
    EXPECT_FALSE(TSprite().CmpReloadNeeded(TSprite()));
}

// ---- reading back the text form through the script layer ----

struct ReaderState {
    // The bytes exactly as the reader received them, so that a test can check the encoding of the
    // chunk.
    std::string lastChunk;
    bool succeed = true;
    int calls = 0;
};
// FakeReader is a free function with no context argument, so its switches and records have to live
// outside it. SetUp resets them before each test.
ReaderState g_reader;

// With succeed off it returns before it touches the sprite. Otherwise it fills in fixed values
// whatever the chunk says, so the tests check what SetFromLuaString does with the result, not how
// Lua is parsed.
bool FakeReader(const std::string& chunk, TSprite& sprite) {
    ++g_reader.calls;
    g_reader.lastChunk = chunk;
    if (!g_reader.succeed)
        return false;
    // What the script layer would do: path, position and pause from the table.
    sprite.SetPath(TCharHolder("from/lua.png"));
    sprite.SetPosition(wxPoint(7, 8));
    sprite.SetPause(9);
    sprite.SetName(TCharHolder("must not leak"));
    return true;
}

class SpriteLuaTest : public testing::Test {
protected:
    void SetUp() override {
        g_reader = ReaderState();
        // Installing a reader returns the one it replaces. Starting from none keeps a test from
        // depending on what was installed before, and TearDown needs the old pointer to restore
        // it.
        m_before = SetSpriteLuaReader(nullptr);
    }
    void TearDown() override { SetSpriteLuaReader(m_before); }
    TSpriteFromLuaFn m_before = nullptr;
};

TEST_F(SpriteLuaTest, WithoutReaderFailsAndKeepsTheSprite) {
    TSprite s = MakeSprite();
    EXPECT_FALSE(s.SetFromLuaString(L"return {path='x.png'}"));
    EXPECT_TRUE(s == MakeSprite());
}

TEST_F(SpriteLuaTest, ReaderSetsPathPositionAndPauseOnly) {
    SetSpriteLuaReader(&FakeReader);
    TSprite s = MakeSprite();
    ASSERT_TRUE(s.SetFromLuaString(L"return {path='\u00e9'}"));
    // The wide character U+00E9 arrives as the two UTF-8 bytes C3 A9.
    EXPECT_EQ(g_reader.lastChunk, "return {path='\xc3\xa9'}");
    EXPECT_EQ(s.GetPath().GetFullPath(), wxString(L"from/lua.png"));
    EXPECT_EQ(s.GetPosition(), wxPoint(7, 8));
    EXPECT_EQ(s.GetPause(), 9);
    // The reader did set another name on its sprite, but only path, position and pause may reach
    // the caller's; name, mirroring and image size keep their earlier values.
    EXPECT_EQ(s.GetName(), wxString(L"walk1"));
    EXPECT_TRUE(s.IsMirrored());
    EXPECT_EQ(s.GetWidth(), 64);
}

TEST_F(SpriteLuaTest, FailingChunkLeavesTheSpriteUnchanged) {
    SetSpriteLuaReader(&FakeReader);
    g_reader.succeed = false;
    TSprite s = MakeSprite();
    EXPECT_FALSE(s.SetFromLuaString(L"error('x')"));
    EXPECT_EQ(g_reader.calls, 1);
    EXPECT_TRUE(s == MakeSprite());
    // Checked separately because the equality above ignores the image size.
    EXPECT_EQ(s.GetWidth(), 64);
}

// ---- SameList ----

TEST(SameListTest, ElementWise) {
    // Lists are the same only with equal length and equal elements in the same order; two empty
    // lists are the same.
    EXPECT_TRUE(SameList(std::vector<int>{}, std::vector<int>{}));
    EXPECT_TRUE(SameList(std::vector<int>{1, 2}, std::vector<int>{1, 2}));
    EXPECT_FALSE(SameList(std::vector<int>{1, 2}, std::vector<int>{2, 1}));
    EXPECT_FALSE(SameList(std::vector<int>{1}, std::vector<int>{1, 1}));

    EXPECT_TRUE(SameList(std::vector<wxRect>{wxRect(1, 2, 3, 4)}, std::vector<wxRect>{wxRect(1, 2, 3, 4)}));
    EXPECT_FALSE(SameList(std::vector<wxRect>{wxRect(1, 2, 3, 4)}, std::vector<wxRect>{wxRect(1, 2, 3, 5)}));
    EXPECT_TRUE(SameList(std::vector<wxPoint>{wxPoint(1, 2)}, std::vector<wxPoint>{wxPoint(1, 2)}));
    EXPECT_FALSE(SameList(std::vector<wxPoint>{wxPoint(1, 2)}, std::vector<wxPoint>{wxPoint(2, 1)}));

    const char zero[] = {0};
    EXPECT_TRUE(SameList(std::vector<TCharHolder>{TCharHolder(), TCharHolder("a")},
                         std::vector<TCharHolder>{TCharHolder(), TCharHolder("a")}));
    EXPECT_FALSE(SameList(std::vector<TCharHolder>{TCharHolder("a")}, std::vector<TCharHolder>{TCharHolder("A")}));
    // A holder with a single zero byte is not the same as an empty one, so the comparison must go
    // by length and not stop at the first zero.
    std::vector<TCharHolder> withZeroByte(1);
    withZeroByte[0] = TCharHolder(zero, zero + 1);
    EXPECT_FALSE(SameList(withZeroByte, std::vector<TCharHolder>(1)));

    EXPECT_TRUE(SameList(std::vector<wxString>{L"Ab"}, std::vector<wxString>{L"Ab"}));
    EXPECT_FALSE(SameList(std::vector<wxString>{L"Ab"}, std::vector<wxString>{L"ab"}));
    // Characters after an embedded U+0000 count too.
    EXPECT_FALSE(SameList(std::vector<wxString>{wxString(std::wstring(L"a\0b", 3))},
                          std::vector<wxString>{wxString(std::wstring(L"a\0c", 3))}));

    // Sprites in a list follow the sprite's own equality: another image size still matches,
    // another pause does not.
    TSprite a = MakeSprite();
    TSprite b = MakeSprite();
    b.SetImageSize(1, 1);
    EXPECT_TRUE(SameList(std::vector<TSprite>{a}, std::vector<TSprite>{b}));
    b.SetPause(1);
    EXPECT_FALSE(SameList(std::vector<TSprite>{a}, std::vector<TSprite>{b}));
}

TEST(SameListTest, FloatsCompareAsFloats) {
    // NaN differs from itself, so a list holding one is not even the same as itself, and a
    // shortcut for identical lists would break this. 0.0 and -0.0 are equal although their bits
    // differ, which rules out comparing the memory.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<float> withNan{1.0f, nan};
    EXPECT_FALSE(SameList(withNan, withNan));
    EXPECT_TRUE(SameList(std::vector<float>{0.0f}, std::vector<float>{-0.0f}));
    EXPECT_FALSE(SameList(std::vector<float>{0.5f}, std::vector<float>{0.25f}));
}

TEST(TTextLanguageTest, DefaultsAndCopy) {
    TTextLanguage t;
    EXPECT_FALSE(t.text.IsOk());
    EXPECT_FALSE(t.speech.IsOk());
    EXPECT_EQ(t.language, -1);
    t.text = "hello";
    t.speech = "speech/1.ogg";
    t.language = 3;
    TTextLanguage copy(t);
    EXPECT_STREQ(copy.text.mb_str(), "hello");
    EXPECT_STREQ(copy.speech.mb_str(), "speech/1.ogg");
    EXPECT_EQ(copy.language, 3);
    // Different addresses show that the copy has its own characters and does not share the buffer
    // of the original.
    EXPECT_NE(copy.text.mb_str(), t.text.mb_str());
}

}  // namespace
