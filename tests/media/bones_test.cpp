// Skeletal animation without drawing: the importer choice, the container's
// shared loads and releases, instances, posing against hand-computed bone
// positions, sizes, durations, the runtime's readers and hostile files.
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <cmath>
#include <string>

#include "base/membuffer.h"
#include "bonesfixtures.h"
#include "files/composedfileManager.h"
#include "media/bones.h"
#include "media/bonesSpine.h"
#include "platform/spine/spine.h"
#include "testutil/capturedlog.h"
#include "testutil/fsutil.h"

using bonestest::TwoBones;
using bonestest::TwoBonesAtlas;

namespace {

constexpr float kPi = 3.14159265f;

// Builds a system from text in memory under the name "mem/hero.json", which the tests then use for
// lookups and expect in log lines. Without an atlas it passes null and size 0. The pointer
// returned is never null, even when the skeleton is refused, so failure has to be checked with
// GetSkeletonCount().
std::unique_ptr<BonesSystem_Spine> fromText(const std::string& json, const std::string* atlas = nullptr) {
    auto s = std::make_unique<BonesSystem_Spine>();
    s->Init(L"mem/hero.json", L"mem", json.data(), json.size(), atlas ? atlas->data() : nullptr,
            atlas ? atlas->size() : 0);
    return s;
}

// Returns a live reference into the instance's skeleton, so a test can write to it as well as read
// it. With TwoBones, index 0 is the root and 1 the arm. Instances of the same file pose one shared
// skeleton, so the values are those of whichever instance was posed last. The instance must have a
// skeleton.
spine::Bone& bone(BonesSystem_Spine& s, int instance, int index) {
    return *s.GetSkeleton(instance)->getBones()[size_t(index)];
}

// ---------------------------------------------------------------- importer choice

TEST(ChooseBonesImporter, QuickScanFullParseAndRefusals) {
    // One text for the importer choice; spine tells whether a system is expected.
    struct Case {
        const char* name;
        std::string text;
        bool spine;
    };
    // Padding that moves the word "skeleton" past the first 40 bytes, so that a match near the
    // start of the text cannot settle the case.
    const std::string forty(40, ' ');
    const Case cases[] = {
        {"skeleton member first", R"({"skeleton":{"spine":"4.1"}})", true},
        {"skeleton member after 40 bytes", R"({"other":")" + forty + R"(","skeleton":{}})", true},
        // The quick scan stops at a late "skeleton" text; only the parse decides.
        {"late skeleton text inside a value", R"({"a":")" + forty + R"(\"skeleton\" "})", false},
        {"no skeleton member", R"({"bones":[]})", false},
        {"not JSON", "skeleton: yes, but not JSON at all", false},
        {"nested skeleton member only", R"({"padding":")" + forty + R"(","x":{"skeleton":{}}})", false},
        {"too deep", std::string(200, '[') + std::string(200, ']'), false},
        {"short", "{}", false},
    };
    for (const Case& c : cases) {
        auto system = ChooseBonesImporter(c.text.data(), int(c.text.size()));
        EXPECT_EQ(system != nullptr, c.spine) << c.name;
        if (system) {
            // A non-null result is not enough: the concrete type shows which importer was chosen.
            EXPECT_NE(dynamic_cast<BonesSystem_Spine*>(system.get()), nullptr) << c.name;
        }
    }
}

TEST(JsonString, StringValueOrDefault) {
    rapidjson::Document doc;
    doc.Parse(R"({"a":"text","b":3,"c":null})");
    EXPECT_EQ(JsonString(doc["a"], "none"), "text");
    EXPECT_EQ(JsonString(doc["b"], "none"), "none");
    // A null member counts as not being a string, just like the number above, and gives the
    // default.
    EXPECT_EQ(JsonString(doc["c"], "none"), "none");
}

TEST(SplitBonesEntry, SplitsAtTheFirstMarkByte) {
    // The mark is added as a separate character because a hex escape takes in every hex digit
    // after it: "\x01atlas" would swallow the "a" and give another byte. Inside "atlas\x01text"
    // the "t" ends the escape.
    const std::string entry = std::string("{\"skeleton\":{}}") + '\x01' + "atlas\x01text";
    TBonesEntryParts p = SplitBonesEntry(entry.data(), entry.size());
    EXPECT_EQ(std::string(p.skeleton, p.skeletonSize), "{\"skeleton\":{}}");
    ASSERT_NE(p.atlas, nullptr);
    // The second mark byte belongs to the atlas: only the first one splits, so the atlas part is
    // 10 bytes long here.
    EXPECT_EQ(std::string(p.atlas, p.atlasSize), "atlas\x01text");
    const std::string plain = "{\"skeleton\":{}}";
    p = SplitBonesEntry(plain.data(), plain.size());
    EXPECT_EQ(p.skeletonSize, plain.size());
    // Without a mark the whole text is the skeleton, and a null atlas pointer, not an empty atlas,
    // says that there is none.
    EXPECT_EQ(p.atlas, nullptr);
}

// ---------------------------------------------------------------- container

class Container : public ::testing::Test {
protected:
    // The container is a singleton that outlives a test. Destroying it here gives each test fresh
    // counts, and it happens before the fixture's directory member is destroyed.
    void TearDown() override { BonesContainer::Destroy(); }
    // Writes a file into the test's own directory and returns its full path, ready to be passed to
    // Load.
    wxString write(const std::string& name, const std::string& text) {
        brntest::writeBytes(dir / name, text);
        return wxString(dir / name);
    }
    brntest::TempDir dir{"brn_bones"};
};

// The references field counts the holders beyond the first: one load leaves 0, two loads give 1. A
// release at 0 is therefore the last one and removes the system.
TEST_F(Container, SameFileIsSharedAndDeletedByTheLastRelease) {
    const wxString file = write("hero.json", TwoBones());
    BonesContainer& c = *BonesContainer::GetInstance();
    BonesSystem* a = c.Load(file);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(c.Load(file), a);
    EXPECT_EQ(a->references, 1);
    c.DecRef(a);
    EXPECT_EQ(c.FileCount(), 1u);
    // Reading the system is still valid here because one of the two holders remains. After the
    // next release the pointer must not be used.
    EXPECT_EQ(a->references, 0);
    c.DecRef(a);
    EXPECT_EQ(c.FileCount(), 0u);
    // A system that is not held is left alone.
    BonesSystem_Spine loose;
    // This system lives on the stack, so the container must neither delete it nor count it.
    c.DecRef(&loose);
}

TEST_F(Container, MissingUnknownAndUnreadableFilesGiveNoSystem) {
    BonesContainer& c = *BonesContainer::GetInstance();
    EXPECT_EQ(c.Load(wxString(dir / "gone.json")), nullptr);
    // Valid JSON without a "skeleton" member is turned down by the importer choice, before any
    // skeleton is read.
    EXPECT_EQ(c.Load(write("plain.json", R"({"bones":[]})")), nullptr);
    CapturedLog log;
    // This text has a "skeleton" member, so an importer is found. The load then fails while
    // reading, on a slot whose bone is missing, and that failure is logged with the file's name.
    EXPECT_EQ(c.Load(write("bad.json", R"({"skeleton":{},"slots":[{"name":"s","bone":"nobody"}]})")), nullptr);
    EXPECT_TRUE(log.Contains("bad.json")) << log.Text();
    EXPECT_TRUE(log.Contains("\"nobody\" does not exist")) << log.Text();
    // Failed loads must leave no entry behind.
    EXPECT_EQ(c.FileCount(), 0u);
}

TEST_F(Container, ListsByIdCompareWithoutSuffixAndKeepReplacedSystemsForTheirUsers) {
    const wxString hero = write("hero.json", TwoBones());
    const wxString other = write("other.json", TwoBones());
    BonesContainer& c = *BonesContainer::GetInstance();
    BonesSystem* first = c.Load(7, {hero});
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->EnumFiles()[0], hero);
    // Container entry names carry a "#" suffix; the comparison leaves it out.
    EXPECT_EQ(c.Load(7, {hero + L"#3"}), first);
    // The suffixed name counted as the same list, so this was a second load of one system: one
    // extra holder.
    EXPECT_EQ(first->references, 1);
    // A different list: new users get a new system; the two holders of the
    // old one keep it until both release it.
    BonesSystem* second = c.Load(7, {other});
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    EXPECT_EQ(c.RetiredCount(), 1u);
    // A replaced system stays fully usable by its old holders; it can still create its first
    // instance, id 0.
    EXPECT_EQ(first->SetAnimation("turn", true), 0);
    c.DecRef(first);
    // One of the two holders has released it, so the retired system has to live on for the other.
    EXPECT_EQ(c.RetiredCount(), 1u);
    c.DecRef(first);
    EXPECT_EQ(c.RetiredCount(), 0u);
    // Releasing the retired system must not disturb the entry for id 7, which now belongs to the
    // second system.
    EXPECT_EQ(c.IdCount(), 1u);
    c.DecRef(second);
    EXPECT_EQ(c.IdCount(), 0u);
    EXPECT_EQ(c.Load(8, {}), nullptr);
}

TEST_F(Container, AtlasBesideTheFileIsRead) {
    const wxString file = write("hero.json", TwoBones());
    write("hero.atlas", TwoBonesAtlas());
    CapturedLog log;
    BonesSystem* s = BonesContainer::GetInstance()->Load(file);
    ASSERT_NE(s, nullptr) << log.Text();
    // The atlas's region sizes count: the box is the atlas's 20 x 10.
    const int id = s->SetAnimation("turn", false);
    s->Update(id, 0, true);
    // The box covers x -10 to 10 and y -5 to 5. The triangle hangs from the arm at x 10 and covers
    // x 10 to 14 and y 0 to 4. Together that is 24 x 10 from (-10, -5).
    EXPECT_EQ(s->GetSize(id), wxRect(-10, -5, 24, 10));
}

TEST_F(Container, MissingFileOfAListIsLoggedAndSkipped) {
    const wxString hero = write("hero.json", TwoBones());
    CapturedLog log;
    BonesSystem* s = BonesContainer::GetInstance()->Load(3, {hero, wxString(dir / "gone.json")});
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(log.Contains("spine: missing file")) << log.Text();
    // The missing file's name stays in the list although no skeleton was read for it.
    EXPECT_EQ(s->EnumFiles().size(), 2u);
}

TEST_F(Container, CompiledEntriesSplitAtTheMarkByte) {
    // An empty compiled game: entries then hold skeleton, 0x01 and atlas.
    TComposedFileManager::ReleaseAll();
    TMemoryBuffer block;
    block << "HDREND";
    // The four zero bytes are built by count because a string made from a literal would end at its
    // first zero byte. The block's bytes are taken back from the buffer that wrote them, and 6 is
    // the length of the text put in.
    brntest::writeBytes(dir / "game.brn", std::string("BRN3") + std::string(4, '\0') +
                                              std::string(reinterpret_cast<char*>(block.GetData()), 6));
    ASSERT_TRUE(TComposedFileManager::InitMainContainer(wxFileName(wxString(dir / "game.brn")), L""));
    ASSERT_TRUE(TComposedFileManager::IsGameCompiled());
    // The box's region is trimmed: 20 of 30 pixels, 5 cut on the left.
    const std::string atlas = "\npage.png\nsize: 32, 16\nbox\n  bounds: 0, 0, 20, 10\n  offsets: 5, 0, 30, 10\n"
                              "wide\n  bounds: 0, 0, 20, 10\ntri\n  bounds: 20, 0, 4, 4\n";
    BonesContainer& c = *BonesContainer::GetInstance();
    // The file holds skeleton, mark byte and atlas in one, as a compiled entry does. No atlas file
    // lies beside it, so the trimmed size below can only come from the joined text.
    BonesSystem* joined = c.Load(write("joined.json", TwoBones() + '\x01' + atlas));
    ASSERT_NE(joined, nullptr);
    int id = joined->SetAnimation("turn", true);
    // The 20 wide box shows a 30 wide picture, a scale of 2/3. Its left edge is -10 + 5 x 2/3 =
    // -6.67 and its right edge -6.67 + 20 x 2/3 = 6.67. The triangle extends the right side to 14,
    // a width of 20.67. The fractions are cut off, giving -6 and 20.
    EXPECT_EQ(joined->GetSize(id), wxRect(-6, -5, 20, 10));
    // An entry without the mark byte, loaded through the list form, must still work in a compiled
    // game. It has no atlas, so the sizes in the skeleton count.
    BonesSystem* alone = c.Load(3, {write("alone.json", TwoBones())});
    ASSERT_NE(alone, nullptr);
    id = alone->SetAnimation("turn", true);
    EXPECT_EQ(alone->GetSize(id), wxRect(-10, -5, 24, 10));
    // The file manager's state is static: left in place, it would make later tests run as if in a
    // compiled game.
    TComposedFileManager::ReleaseAll();
}

// ---------------------------------------------------------------- instances and posing

TEST(BonesInstances, IdsAreReusedLowestFirst) {
    auto s = fromText(TwoBones());
    EXPECT_EQ(s->SetAnimation("turn", true), 0);
    EXPECT_EQ(s->SetAnimation("move", true), 1);
    EXPECT_EQ(s->SetAnimation("step", true), 2);
    // 2 is freed before 0, so reuse in the order of release would hand out 2 first; the expected
    // order is 0, then 2.
    s->FreeAnimation(2);
    s->FreeAnimation(0);
    // Ids that were never given out, negative or too large, are ignored and must not enter the
    // pool of free ids.
    s->FreeAnimation(-1);
    s->FreeAnimation(99);
    EXPECT_EQ(s->SetAnimation("move", false), 0);
    EXPECT_EQ(s->SetAnimation("move", false), 2);
    // Ids 0, 1 and 2 are all in use again, so the next one extends the range.
    EXPECT_EQ(s->SetAnimation("move", false), 3);
    EXPECT_EQ(s->GetTime(42), 0);
}

TEST(BonesInstances, UnknownFilesAnimationsAndSkeletonsAreLogged) {
    auto s = fromText(TwoBones());
    CapturedLog log;
    EXPECT_EQ(s->SetAnimation("mem/other.json", "turn", true), -1);
    EXPECT_TRUE(log.Contains("File mem/other.json is not in container")) << log.Text();
    // The message is about the animation and not the file, which shows that the file was found
    // with its "#2" suffix left out.
    EXPECT_EQ(s->SetAnimation("mem/hero.json#2", "dance", true), -1);
    EXPECT_TRUE(log.Contains("Animation dance is not in spine file")) << log.Text();
    // The failed calls above used up no id, so the first success still gets 0.
    EXPECT_EQ(s->SetAnimation("mem/hero.json#2", "move", true), 0);
    EXPECT_EQ(s->SetAnimation("dance", true), -1);
}

TEST(BonesPosing, UpdatePosesTheTwoBonesAtTheTime) {
    auto s = fromText(TwoBones());
    const int id = s->SetAnimation("turn", true);
    s->Update(id, 0.5f, false);
    // worldX and worldY are derived from the bones' local values, so they are computed again
    // before a test reads them. Tests that read only the local rotation or x skip this call.
    s->GetSkeleton(id)->updateWorldTransform();
    // The root turns 45 degrees; y grows downwards, so the arm rises.
    EXPECT_NEAR(bone(*s, id, 1).worldX, 10 * std::cos(kPi / 4), 1e-4);
    EXPECT_NEAR(bone(*s, id, 1).worldY, -10 * std::sin(kPi / 4), 1e-4);
    EXPECT_FLOAT_EQ(s->GetTime(id), 0.5f);
    // Looping: 1.25 s shows the pose of 0.25 s.
    s->Update(id, 1.25f, false);
    s->GetSkeleton(id)->updateWorldTransform();
    // "turn" goes evenly from 0 to 90 degrees in one second, so 0.25 s gives 90 x 0.25 = 22.5.
    EXPECT_NEAR(bone(*s, id, 0).rotation, 22.5f, 1e-3);
}

TEST(BonesPosing, SecondInstanceStartsFromTheSetupPoseTheSameOneDoesNot) {
    auto s = fromText(TwoBones());
    // Both instances come from one file and share its skeleton, which is why switching between
    // them needs a reset of the pose.
    const int turn = s->SetAnimation("turn", true), move = s->SetAnimation("move", true);
    s->Update(turn, 0.5f, false);
    // Something the animation does not key stays as it is for the same instance...
    bone(*s, turn, 1).x = 50;
    s->Update(turn, 0.6f, false);
    // "turn" keys only the root's rotation, so nothing writes the arm's x and the value put in by
    // hand survives.
    EXPECT_FLOAT_EQ(bone(*s, turn, 1).x, 50);
    // ...and goes back to the setup pose with reset.
    s->Update(turn, 0.6f, true);
    EXPECT_FLOAT_EQ(bone(*s, turn, 1).x, 10);
    // Another instance resets the pose: the root's turn is gone.
    s->Update(move, 1.0f, false);
    s->GetSkeleton(move)->updateWorldTransform();
    EXPECT_FLOAT_EQ(bone(*s, move, 0).rotation, 0);
    // The arm's setup x of 10 plus half of the 10 units that "move" adds in two seconds gives 15.
    EXPECT_NEAR(bone(*s, move, 1).worldX, 15, 1e-4);
    EXPECT_NEAR(bone(*s, move, 1).worldY, 0, 1e-4);
}

TEST(BonesPosing, MixUpdateAppliesOverTheCurrentPose) {
    auto s = fromText(TwoBones());
    const int turn = s->SetAnimation("turn", true), move = s->SetAnimation("move", true);
    s->Update(turn, 0.5f, false);
    s->MixUpdate(move, 1.0f);
    s->GetSkeleton(turn)->updateWorldTransform();
    // Both animations show at once: "turn" holds the root at 45 degrees while "move" puts the arm
    // at 15. The arm thus lies 15 x cos 45 = 10.6 to the right and as far up.
    EXPECT_NEAR(bone(*s, turn, 1).worldX, 15 * std::cos(kPi / 4), 1e-4);
    EXPECT_NEAR(bone(*s, turn, 1).worldY, -15 * std::sin(kPi / 4), 1e-4);
    // Mixing also records the time for the mixed instance, not just for the one posed by Update.
    EXPECT_FLOAT_EQ(s->GetTime(move), 1.0f);
    // Ids without an instance are ignored.
    s->MixUpdate(-1, 2.0f);
    s->MixUpdate(17, 2.0f);
}

TEST(BonesPosing, MixUpdateOnAnotherSkeletonIsRefused) {
    auto s = std::make_unique<BonesSystem_Spine>();
    // Two identical skeletons that are still separate objects: the refusal depends on which
    // skeleton an instance uses, not on its contents.
    const std::string a = TwoBones(), b = TwoBones();
    s->PushSkeleton(a.data(), a.size(), nullptr, 0);
    s->PushSkeleton(b.data(), b.size(), nullptr, 0);
    // The skeletons are already pushed, so Init gets an empty list and no file is read. The names
    // are set afterwards, in the order of the pushes, because a name finds its skeleton by its
    // position.
    s->Init(std::vector<wxString>{});
    s->files = {L"a.json", L"b.json"};
    const int first = s->SetAnimation("a.json", "turn", true);
    const int second = s->SetAnimation("b.json", "move", true);
    s->Update(first, 0.5f, false);
    CapturedLog log;
    s->MixUpdate(second, 1.0f);
    EXPECT_TRUE(log.Contains("Cannot mix in spine animation because it's not the same skeleton")) << log.Text();
    // The refused mix must leave the instance's time as it was.
    EXPECT_FLOAT_EQ(s->GetTime(second), 0);
}

TEST(BonesPosing, SetTimeBringsAnInstanceToTheTimeWhicheverWasPosedLast) {
    auto s = fromText(TwoBones());
    const int turn = s->SetAnimation("turn", true), move = s->SetAnimation("move", true);
    s->Update(turn, 0.5f, false);
    // Makes "move" the instance posed last, so the first SetTime has to switch back to "turn". The
    // second SetTime finds "turn" already posed.
    s->Update(move, 0.5f, false);
    // The turn instance was at 0.5 s: set to 0.25 s it shows 0.25 s, not 0.75 s.
    s->SetTime(turn, 0.25f);
    EXPECT_NEAR(bone(*s, turn, 0).rotation, 22.5f, 1e-3);
    EXPECT_FLOAT_EQ(s->GetTime(turn), 0.25f);
    s->SetTime(turn, 0.75f);
    EXPECT_NEAR(bone(*s, turn, 0).rotation, 67.5f, 1e-3);
}

TEST(BonesPosing, SteppedAndBezierCurves) {
    // Three ways to write a curve. "ease" gives its control points in seconds and degrees; "old"
    // gives them as fractions of the key's span. With a span of 1 s and 90 degrees both describe
    // the same curve: (0.5, 0) and (0.5, 90). The text replaces TwoBones's own animations, so it
    // needs its own "step".
    const std::string anims = R"(
      "step":{"bones":{"root":{"rotate":[{"time":0,"value":0,"curve":"stepped"},{"time":1,"value":90}]}}},
      "ease":{"bones":{"root":{"rotate":[{"time":0,"value":0,"curve":[0.5,0,0.5,90]},{"time":1,"value":90}]}}},
      "old":{"bones":{"root":{"rotate":[{"time":0,"angle":0,"curve":0.5,"c2":0,"c3":0.5,"c4":1},{"time":1,"angle":90}]}}})";
    auto s = fromText(TwoBones(anims));
    const int step = s->SetAnimation("step", false);
    // Just before the second key a stepped curve still shows the first value; an even one would
    // already be at 89 degrees.
    s->Update(step, 0.99f, false);
    EXPECT_FLOAT_EQ(bone(*s, step, 0).rotation, 0);
    s->Update(step, 1.5f, false);
    EXPECT_FLOAT_EQ(bone(*s, step, 0).rotation, 90);  // held at the end
    for (const char* name : {"ease", "old"}) {
        const int id = s->SetAnimation(name, false);
        // A symmetric ease: slow at the ends, the middle at half way.
        s->Update(id, 0.5f, true);
        EXPECT_NEAR(bone(*s, id, 0).rotation, 45, 0.05) << name;
        s->Update(id, 0.1f, true);
        // An even curve would be at 9 degrees after 0.1 s; the slow start must stay below half of
        // that.
        EXPECT_LT(bone(*s, id, 0).rotation, 9 * 0.5f) << name;
    }
}

TEST(BonesPosing, PositionScaleSkinsAndAttachments) {
    auto s = fromText(TwoBones());
    const int id = s->SetAnimation("turn", true);
    s->Update(id, 0, false);
    s->SetPosition(id, 100, 50);
    s->SetScale(id, 2, 2);
    // Scale comes first, then position: x is -10 x 2 + 100 = 80, y is -5 x 2 + 50 = 40, and 24 x
    // 10 doubles to 48 x 20.
    EXPECT_EQ(s->GetSize(id), wxRect(80, 40, 48, 20));
    s->SetScale(id, 1, 1);
    s->SetAttachment("body", "wide");
    // "wide" covers x -20 to 20 around the root, so 80 to 120 on screen. The triangle ends at 114
    // and no longer widens the rectangle.
    EXPECT_EQ(s->GetSize(id), wxRect(80, 45, 40, 10));
    s->SetAttachment("body", "nothing");  // unknown: unchanged
    EXPECT_EQ(s->GetSize(id), wxRect(80, 45, 40, 10));
    s->SetPosition(-1, 0, 0);
    s->SetScale(42, 0, 0);
}

TEST(BonesPosing, SkinChangeShowsTheNewSkinsAttachments) {
    // The text starts with a comma because TwoBones appends it directly after the default skin.
    const std::string skins = R"(,{"name":"big","attachments":{"body":{"box":{"width":60,"height":10}}}})";
    auto s = fromText(TwoBones("", skins));
    const int id = s->SetAnimation("turn", true);
    s->Update(id, 0, false);
    EXPECT_EQ(s->GetSize(id), wxRect(-10, -5, 24, 10));
    s->SetSkin("big");
    // The new box covers x -30 to 30 and so encloses the triangle's place; the rectangle depends
    // on the box alone.
    EXPECT_EQ(s->GetSize(id), wxRect(-30, -5, 60, 10));
}

TEST(BonesQueries, SizesDurationsAndEnumeration) {
    auto s = fromText(TwoBones());
    EXPECT_EQ(s->GetSize(-1), wxRect(0, 0, 0, 0));
    // Without an instance the duration is a small positive value and not 0, unlike
    // GetAnimationIdDuration below.
    EXPECT_FLOAT_EQ(s->GetAnimationDuration(-1), 0.001f);
    EXPECT_FLOAT_EQ(s->GetAnimationDuration(0), 0.001f);  // no instance yet
    const int id = s->SetAnimation("turn", true);
    EXPECT_EQ(s->GetSize(id), wxRect(-10, -5, 24, 10));
    // Posed a quarter turn (held at the end: no loop): the box stands
    // upright, the triangle above it.
    const int held = s->SetAnimation("turn", false);
    s->Update(held, 1.0f, false);
    // The turned box covers x -5 to 5 and y -10 to 10. The arm's end is now at y -10 and the
    // triangle reaches 4 further up, to -14, so the height is 10 + 14 = 24.
    EXPECT_EQ(s->GetSize(held), wxRect(-5, -14, 10, 24));
    // The duration asked by instance is slightly shorter than the animation's 1 s; the one asked
    // by animation id, as below, is the full length.
    EXPECT_NEAR(s->GetAnimationDuration(id), 0.998f, 1e-6);
    EXPECT_FLOAT_EQ(s->GetAnimationIdDuration(1), 2.0f);
    EXPECT_FLOAT_EQ(s->GetAnimationIdDuration(9), 0);
    EXPECT_EQ(s->EnumAnimations(0), (std::vector<std::string>{"turn", "move", "step"}));
    EXPECT_TRUE(s->EnumAnimations(1).empty());
}

TEST(BonesQueries, EnumerationIdsOfTwoFiles) {
    BonesSystem_Spine s;
    const std::string a = TwoBones();
    s.PushSkeleton(a.data(), a.size(), nullptr, 0);
    s.PushSkeleton(a.data(), a.size(), nullptr, 0);
    EXPECT_TRUE(s.EnumAnimations().empty());  // no current skeleton before Init
    s.Init(std::vector<wxString>{});
    std::vector<int> ids;
    for (auto& [id, name] : s.EnumAnimations())
        ids.push_back(id);
    // An id is the skeleton's index times 1000 plus the animation's index within it: the second
    // file's third animation is 1 x 1000 + 2 = 1002.
    EXPECT_EQ(ids, (std::vector<int>{0, 1, 2, 1000, 1001, 1002}));
}

// ---------------------------------------------------------------- runtime readers

TEST(SpineRuntime, AtlasRegionsWithRotationAndTrimming) {
    // Regions in both spellings: "bounds" with four numbers, and separate "xy", "size", "orig" and
    // "offset" lines. The page is 100 x 50, so the two axes divide by different numbers and a
    // mix-up would show.
    const std::string text =
        "\npage.png\nsize: 100, 50\nfilter: Linear, Linear\n"
        "plain\n  bounds: 10, 20, 30, 10\n"
        "turned\n  bounds: 50, 0, 20, 10\n  rotate: 90\n"
        "trimmed\n  rotate: false\n  xy: 0, 0\n  size: 8, 6\n  orig: 10, 10\n  offset: 1, 2\n  index: -1\n";
    spine::Atlas atlas(text.data(), int(text.size()), "dir/", nullptr, true);
    ASSERT_EQ(atlas.getPages().size(), 1u) << atlas.getError();
    EXPECT_EQ(atlas.getPages()[0]->getName(), "page.png");
    const spine::AtlasRegion* plain = atlas.findRegion("plain");
    ASSERT_NE(plain, nullptr);
    // u is 10 / 100 and v is 20 / 50; the far edges are (10 + 30) / 100 = 0.4 and (20 + 10) / 50 =
    // 0.6.
    EXPECT_FLOAT_EQ(plain->u, 0.1f);
    EXPECT_FLOAT_EQ(plain->v, 0.4f);
    EXPECT_FLOAT_EQ(plain->u2, 0.4f);
    EXPECT_FLOAT_EQ(plain->v2, 0.6f);
    const spine::AtlasRegion* turned = atlas.findRegion("turned");
    ASSERT_NE(turned, nullptr);
    EXPECT_EQ(turned->degrees, 90);
    // A turned region takes its height across the page.
    EXPECT_FLOAT_EQ(turned->u2, 0.6f);
    // The region's width of 20 runs down the page: (0 + 20) / 50 = 0.4.
    EXPECT_FLOAT_EQ(turned->v2, 0.4f);
    spine::RegionAttachment r("t");
    r.width = 20, r.height = 10;
    r.setRegion(const_cast<spine::AtlasRegion*>(turned));
    // The corners and texture coordinates are computed here, so the size and the region must be
    // set before this call.
    r.updateRegion();
    // The picture's top left corner lies at the page's bottom left of the place.
    EXPECT_FLOAT_EQ(r.getUVs()[2], turned->u);
    EXPECT_FLOAT_EQ(r.getUVs()[3], turned->v2);
    const spine::AtlasRegion* trimmed = atlas.findRegion("trimmed");
    ASSERT_NE(trimmed, nullptr);
    spine::RegionAttachment t("t");
    // The same size as the region's untrimmed 10 x 10, so one atlas pixel is one unit and the trim
    // offset counts unscaled.
    t.width = 10, t.height = 10;
    t.setRegion(const_cast<spine::AtlasRegion*>(trimmed));
    t.updateRegion();
    // Bottom left corner: -5 plus the trim offset.
    EXPECT_FLOAT_EQ(t.getOffset()[0], -4);
    EXPECT_FLOAT_EQ(t.getOffset()[1], -3);
    EXPECT_FLOAT_EQ(t.getOffset()[4], 4);  // top right: -4 + 8
    EXPECT_FLOAT_EQ(t.getOffset()[5], 3);  // -3 + 6
}

TEST(SpineRuntime, InheritanceModesOfAChildUnderATurnedScaledRoot) {
    // The root is turned a quarter and scaled 2; the child sits 10 along it.
    struct Case {
        const char* mode;
        // A parent's quarter turn maps x to (0, -1) on screen and its scale makes that (0, -2).
        // The modes drop parts of this: without rotation it is (2, 0), without scale (0, -1), and
        // with translation alone the child keeps its own (1, 0).
        float a, c;  // the child's x axis on screen (y down)
    };
    const Case cases[] = {
        {"normal", 0, -2},  {"onlyTranslation", 1, 0},      {"noRotationOrReflection", 2, 0},
        {"noScale", 0, -1}, {"noScaleOrReflection", 0, -1},
    };
    for (const Case& c : cases) {
        const std::string json = std::string(R"({"bones":[{"name":"root","rotation":90,"scaleX":2,"scaleY":2},)") +
                                 R"({"name":"child","parent":"root","x":10,"transform":")" + c.mode + R"("}]})";
        // A static setting shared by all bones; the expected signs rely on it, so it is set before
        // any transform is computed.
        spine::Bone::setYDown(true);
        BAttachmentLoader loader;
        spine::SkeletonJson reader(&loader, false);
        std::unique_ptr<spine::SkeletonData> data(reader.readSkeletonData(json.c_str()));
        ASSERT_NE(data, nullptr) << reader.getError();
        // The skeleton uses the data it is built from, so it is declared after it and destroyed
        // first.
        spine::Skeleton skeleton(data.get());
        skeleton.updateWorldTransform();
        const spine::Bone& child = *skeleton.getBones()[1];
        EXPECT_NEAR(child.worldX, 0, 1e-4) << c.mode;
        // The child's position is the same in every mode: 10 along the root's axis, doubled by its
        // scale and turned upwards, gives y -20.
        EXPECT_NEAR(child.worldY, -20, 1e-4) << c.mode;
        EXPECT_NEAR(child.a, c.a, 1e-4) << c.mode;
        EXPECT_NEAR(child.c, c.c, 1e-4) << c.mode;
    }
}

TEST(SpineRuntime, WeightedMeshDeformDrawOrderColourAndAttachmentTimelines) {
    // In a weighted mesh each point lists its bone count, then bone, x, y and weight for each
    // bone. Point 1 is "2, 1,0,0,0.5, 2,0,0,0.5". A deform holds an x and y per influence, so
    // offset 2 skips point 0's single influence and moves point 1's share of bone a.
    const std::string json = R"({"skeleton":{},
"bones":[{"name":"root"},{"name":"a","parent":"root","x":10},{"name":"b","parent":"root","x":-10}],
"slots":[{"name":"s0","bone":"root","attachment":"m"},{"name":"s1","bone":"root","attachment":"p"},
         {"name":"s2","bone":"root","color":"ff000080"}],
"skins":[{"name":"default","attachments":{
  "s0":{"m":{"type":"mesh","uvs":[0,0,1,0,0,1],"triangles":[0,1,2],
             "vertices":[1,1,0,0,1, 2,1,0,0,0.5,2,0,0,0.5, 1,2,0,2,1],"hull":3}},
  "s1":{"p":{"type":"point","x":1},"q":{"type":"boundingbox","vertexCount":1,"vertices":[0,0]}}}}],
"animations":{"all":{
  "slots":{"s1":{"attachment":[{"time":0.5,"name":"q"}]},"s2":{"rgba":[{"time":0,"color":"00ff00ff"},{"time":1,"color":"0000ffff"}]}},
  "attachments":{"default":{"s0":{"m":{"deform":[{"time":0},{"time":1,"offset":2,"vertices":[4,0]}]}}}},
  "drawOrder":[{"time":0.5,"offsets":[{"slot":"s0","offset":2}]}]}}})";
    auto s = fromText(json);
    ASSERT_EQ(s->GetSkeletonCount(), 1);
    const int id = s->SetAnimation("all", false);
    s->Update(id, 0.25f, false);
    spine::Skeleton& k = *s->GetSkeleton(id);
    k.updateWorldTransform();
    auto* mesh = static_cast<spine::MeshAttachment*>(k.getSlots()[0]->getAttachment());
    ASSERT_NE(mesh, nullptr);
    float v[6];
    // Asks for 6 values, x and y of three points, written from index 0 with a step of 2.
    mesh->computeWorldVertices(*k.getSlots()[0], 0, 6, v, 0, 2);
    // Point 1 weighs half bone a (x 10) and half bone b (x -10): 0, and the
    // deform (a quarter of 4 on its first influence) adds 0.5 x 1.
    EXPECT_NEAR(v[0], 10, 1e-4);
    EXPECT_NEAR(v[2], 0.5f, 1e-4);
    EXPECT_NEAR(v[4], -10, 1e-4);
    EXPECT_NEAR(v[5], -2, 1e-4);
    // A quarter of the way from green to blue. The slot's own half transparent red is replaced by
    // the timeline.
    EXPECT_NEAR(k.getSlots()[2]->getColor().g, 0.75f, 1e-4);
    EXPECT_NEAR(k.getSlots()[2]->getColor().b, 0.25f, 1e-4);
    EXPECT_EQ(k.getSlots()[1]->getAttachment()->getName(), "p");
    EXPECT_EQ(k.getDrawOrder()[0]->getData().name, "s0");
    s->Update(id, 0.75f, false);
    EXPECT_EQ(k.getSlots()[1]->getAttachment()->getName(), "q");
    // An offset of 2 moves s0 from place 0 to place 2, and the others close up: s1, s2, s0.
    EXPECT_EQ(k.getDrawOrder()[0]->getData().name, "s1");
    EXPECT_EQ(k.getDrawOrder()[2]->getData().name, "s0");
}

// Hostile skeletons fail with a null system and a log line naming the file.
TEST(SpineRuntime, HostileSkeletonsFailCleanly) {
    const std::string good = TwoBones();
    struct Case {
        const char* name;
        std::string json;
        // A piece of the expected message, which shows that the case failed for its own reason and
        // not for an earlier one.
        const char* why;
    };
    // The start of a mesh skeleton, left open inside the attachment "m"; each case adds the mesh's
    // members and the closing brackets.
    const std::string mesh = R"({"skeleton":{},"bones":[{"name":"r"}],"slots":[{"name":"s","bone":"r"}],
"skins":[{"name":"default","attachments":{"s":{"m":{"type":"mesh",)";
    // Each case breaks one rule. For example, "deform range" writes 3 values from offset 4, up to
    // 7, while the triangle has 6. In "draw order overlap" body goes from 0 to 1 and hand stays at
    // 1, so both claim one place. 1e300 is a valid JSON number but does not fit a float.
    const Case cases[] = {
        {"truncated", good.substr(0, good.size() / 2), "invalid JSON"},
        {"empty", "", "invalid JSON"},
        {"deep", R"({"skeleton":)" + std::string(100, '[') + std::string(100, ']') + "}", "nests deeper"},
        {"parent after child", R"({"bones":[{"name":"a","parent":"b"},{"name":"b"}]})", "does not exist"},
        {"bone twice", R"({"bones":[{"name":"a"},{"name":"a"}]})", "defined twice"},
        {"slot bone", R"({"bones":[{"name":"a"}],"slots":[{"name":"s","bone":"z"}]})", "does not exist"},
        {"skin slot", R"({"bones":[{"name":"a"}],"skins":[{"name":"x","attachments":{"nope":{}}}]})", "does not exist"},
        {"triangle index", mesh + R"("uvs":[0,0,1,0,0,1],"triangles":[0,1,3],"vertices":[0,0,1,0,0,1]}}}}]})",
         "triangle index"},
        {"negative triangle", mesh + R"("uvs":[0,0,1,0,0,1],"triangles":[0,1,-1],"vertices":[0,0,1,0,0,1]}}}}]})",
         "triangle index"},
        {"weighted bone index", mesh + R"("uvs":[0,0],"triangles":[],"vertices":[1,5,0,0,1]}}}}]})",
         "bone that does not exist"},
        {"weighted count", mesh + R"("uvs":[0,0],"triangles":[],"vertices":[100000000,0,0,0,1]}}}}]})",
         "bad bone count"},
        {"weighted leftovers", mesh + R"("uvs":[0,0],"triangles":[],"vertices":[1,0,0,0,1,7]}}}}]})", "do not match"},
        {"hull", mesh + R"("uvs":[0,0],"triangles":[],"vertices":[0,0],"hull":9}}}}]})", "hull"},
        {"vertex count", R"({"bones":[{"name":"r"}],"slots":[{"name":"s","bone":"r"}],"skins":[{"name":"d",
"attachments":{"s":{"b":{"type":"boundingbox","vertexCount":2000000000,"vertices":[0,0]}}}}]})",
         "bad vertex count"},
        {"timeline bone", TwoBones(R"("x":{"bones":{"ghost":{"rotate":[{"time":0}]}}})"), "does not exist"},
        {"times backwards", TwoBones(R"("x":{"bones":{"root":{"rotate":[{"time":1},{"time":0}]}}})"), "backwards"},
        {"bezier size", TwoBones(R"("x":{"bones":{"root":{"rotate":[{"time":0,"curve":[1,2,3]},{"time":1}]}}})"),
         "control values"},
        {"curve kind", TwoBones(R"("x":{"bones":{"root":{"rotate":[{"time":0,"curve":{}}]}}})"), "curve"},
        {"nan-ish number", TwoBones(R"("x":{"bones":{"root":{"rotate":[{"time":1e300}]}}})"), "out of range"},
        {"draw order slot", TwoBones(R"("x":{"drawOrder":[{"offsets":[{"slot":"body","offset":5}]}]})"),
         "outside the slots"},
        {"draw order overlap",
         TwoBones(R"("x":{"drawOrder":[{"offsets":[{"slot":"body","offset":1},{"slot":"hand","offset":0}]}]})"),
         "outside the slots"},
        {"deform range",
         TwoBones(R"("x":{"attachments":{"default":{"hand":{"tri":{"deform":[{"offset":4,"vertices":[1,2,3]}]}}}}})"),
         "outside its vertices"},
        {"deform of region",
         TwoBones(R"("x":{"attachments":{"default":{"body":{"box":{"deform":[{"vertices":[1]}]}}}}})"), "no vertices"},
        {"colour", R"({"bones":[{"name":"a"}],"slots":[{"name":"s","bone":"a","color":"zz"}]})", "colour"},
        {"not an object", "[1,2,3]", "not a JSON object"},
    };
    for (const Case& c : cases) {
        // A fresh log for each case, opened before the load, so that a message from an earlier
        // case cannot satisfy this one.
        CapturedLog log;
        auto s = fromText(c.json);
        EXPECT_EQ(s->GetSkeletonCount(), 0) << c.name;
        EXPECT_TRUE(log.Contains("mem/hero.json")) << c.name << ": " << log.Text();
        EXPECT_TRUE(log.Contains(c.why)) << c.name << ": " << log.Text();
        // A system whose skeleton was refused still exists, and calls on it must give the usual
        // answers for "nothing there".
        EXPECT_EQ(s->SetAnimation("turn", true), -1) << c.name;
        EXPECT_EQ(s->GetSize(0), wxRect(0, 0, 0, 0)) << c.name;
    }
}

TEST(SpineRuntime, HostileAtlasesFailCleanly) {
    const std::string json = TwoBones();
    // The skeleton is good throughout, so the atlas is what fails each load. A page width of 0
    // would be a divisor in the texture coordinates, and the very long number does not fit an int.
    const std::string cases[] = {
        "\npage.png\nsize: 0, 16\nbox\n  bounds: 0, 0, 20, 10\n",
        "\npage.png\nsize: 32, 16\nbox\n  bounds: 0, 0, -20, 10\n",
        "\npage.png\nsize: 32, 16\nbox\n  bounds: 0, 0, 20\n",
        "\npage.png\nsize: 32, 16\nbox\n  rotate: 45\n",
        "\npage.png\nsize: 99999999999, 16\n",
        "\npage.png\nsize: 32, 16\nbox\n  xy: -5, 0\n",
        "\n\n   \n",  // no page at all
        // Readable, but the skeleton's "tri" is missing from it.
        "\npage.png\nsize: 32, 16\nbox\n  bounds: 0, 0, 20, 10\n",
    };
    for (const std::string& atlas : cases) {
        CapturedLog log;
        auto s = fromText(json, &atlas);
        EXPECT_EQ(s->GetSkeletonCount(), 0) << atlas;
        // The message names the skeleton's file, since the atlas was handed over as text without a
        // name.
        EXPECT_TRUE(log.Contains("mem/hero.json")) << atlas << log.Text();
    }
}

TEST(SpineRuntime, AnotherSkeletonsAnimationLeavesBonesItDoesNotHaveAlone) {
    // An animation state may be applied to a skeleton of other data.
    const std::string big = TwoBones(R"("far":{"bones":{"arm":{"rotate":[{"time":0,"value":30}]}},
        "slots":{"hand":{"attachment":[{"time":0,"name":"tri"}]}}})");
    // One bone and no slots, while "far" keys the bone and the slot at index 1: applying it must
    // not reach past the end of either list.
    const std::string small = R"({"bones":[{"name":"root"}],"animations":{"x":{}}})";
    BonesSystem_Spine s;
    s.PushSkeleton(small.data(), small.size(), nullptr, 0);
    s.PushSkeleton(big.data(), big.size(), nullptr, 0);
    s.Init(std::vector<wxString>{});
    s.files = {L"small.json", L"big.json"};
    const int bigId = s.SetAnimation("big.json", "far", true);
    const int smallId = s.SetAnimation("small.json", "x", true);
    spine::Skeleton* smallSkeleton = s.GetSkeleton(smallId);
    ASSERT_NE(smallSkeleton, nullptr);
    spine::AnimationState state(nullptr);
    // The animation is taken from the big skeleton's data and applied to the small one directly,
    // past the system, which pairs an instance with its own file's animations.
    state.setAnimation(0, s.GetSkeleton(bigId)->getData()->findAnimation("far"), true);
    EXPECT_TRUE(state.apply(*smallSkeleton));
    EXPECT_FLOAT_EQ(smallSkeleton->getBones()[0]->rotation, 0);
}

TEST(SpineRuntime, OversizedMeshIsSkippedWithOneLogLine) {
    std::string uvs, tris, verts;
    // 1600 points make 3200 vertex values. There are as many uv values, so the list is read as
    // plain x and y pairs and not as weights.
    for (int i = 0; i < 1600; ++i) {
        uvs += std::string(i ? "," : "") + "0,0";
        verts += std::string(i ? "," : "") + std::to_string(i) + ",0";
    }
    const std::string json = R"({"bones":[{"name":"r"}],"slots":[{"name":"s","bone":"r","attachment":"m"}],
"skins":[{"name":"default","attachments":{"s":{"m":{"type":"mesh","uvs":[)" +
                             uvs + R"(],"triangles":[0,1,2],"vertices":[)" + verts + R"(]}}}}],
"animations":{"a":{}}})";
    auto s = fromText(json);
    ASSERT_EQ(s->GetSkeletonCount(), 1);
    const int id = s->SetAnimation("a", true);
    // Opened after the load: an oversized mesh does not stop the skeleton from being read, and is
    // skipped when the size is measured.
    CapturedLog log;
    // The mesh is the sole attachment, so skipping it leaves nothing to measure and the rectangle
    // is empty.
    EXPECT_EQ(s->GetSize(id), wxRect(0, 0, 0, 0));
    EXPECT_EQ(s->GetSize(id), wxRect(0, 0, 0, 0));
    const std::string text = log.Text();
    EXPECT_NE(text.find("spine: mesh m has 3200 vertex values"), std::string::npos) << text;
    // The first and last match are at the same place, so the message was written once although the
    // size was asked twice.
    EXPECT_EQ(text.find("spine: mesh m"), text.rfind("spine: mesh m")) << text;
}

}  // namespace
