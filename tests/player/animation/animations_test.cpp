// Running animations: frame sequences, owners, preloading, the end action and
// the handlers, frame sounds and actions, the menu pause, savegames, the
// console's lines and the skeleton and model timing.
#include <lua.hpp>

#include <cmath>
#include <set>

#include "player/action/action_fixture.h"
#include "data/schema/animation.h"
#include "data/schema/character.h"
#include "data/schema/scene.h"
#include "files/brennacLoad.h"
#include "graphics/mathtypes.h"
#include "graphics/pictures/picture.h"
#include "media/bones.h"
#include "media/modelAnimation.h"
#include "player/animation/animationEvth.h"
#include "script/brnLua.h"
#include "script/command.h"
#include "script/luadebug.h"
#include "script/playercommands.h"
#include "testutil/capturedlog.h"
#include "testutil/fsutil.h"
#include "testutil/savestate.h"

using namespace actiontest;

namespace {

// Steps running animations by hand against a small project and checks the frames, owner notices,
// log lines and saved entries that result. Single animations are built on a TGAnimation of their
// own and moved by AddTime followed by SetCurrentSprite; tests of the shared list go through
// StartAnimation and ContinueAnimations instead. Owners and the Lua handlers append to g_events as
// they are called, so one comparison checks the order across both. The list, g_events, the trace
// flags and the host are shared state, so tests that swap a database or a hook put the old one
// back.
std::vector<std::string> g_events;

// An entity owner that hears of its animations, like a scene object.
class FakeOwner : public EComponent {
public:
    // Handlers are registered under the class id and then attached to this entity by AddEvents. A
    // second owner registers the same handlers again, yet OwnersShareOneAnimation still sees a
    // single notice for one stop.
    explicit FakeOwner(std::string name) : m_name(std::move(name)) {
        const uint32_t c = ClassId<FakeOwner>();
        EE()->RegisterEvent(c, EEntityHub::EventId<AnimationStopped>(), EHandler<&FakeOwner::Stopped>::Call);
        EE()->RegisterEvent(c, EEntityHub::EventId<SetAnimation>(), EHandler<&FakeOwner::Set>::Call);
        AddEvents(c);
    }
    ~FakeOwner() override { EE()->DestroyEntity(entity, this); }
    // The line is recorded before the callback runs. A callback that starts or hides animations
    // can cause further notices, and those then land after this one in g_events.
    void Stopped(TGAnimation* a) {
        g_events.push_back(m_name + " stopped " + nameOf(a->GetDataObject()));
        if (onStopped)
            onStopped(a);
    }
    void Set(TGAnimation* a) { g_events.push_back(m_name + " set " + nameOf(a->GetDataObject())); }
    // Owners are passed to the animation calls as int, where the tests use -1 for no owner.
    int id() const { return static_cast<int>(entity); }
    // May be empty, in which case a stop is just recorded. Tests set it to change the list of
    // animations from inside the notice.
    std::function<void(TGAnimation*)> onStopped;

private:
    std::string m_name;
};

// A skeleton that records how it is placed and drawn.
struct FakeBones : BonesSystem {
    // One line per call, in call order, so a test can check the sequence as well as the values.
    std::vector<std::string> calls;
    // In seconds, while AddTime takes milliseconds: 0.1 here is a pass of 100 ms.
    float duration = 1.0f;
    bool Init(const std::vector<wxString>&) override { return true; }
    bool Init(const wxString&, const wxString&, const char*, unsigned long, const char*, unsigned long) override {
        return true;
    }
    std::vector<std::string> EnumAnimations(int) const override { return {"a"}; }
    std::vector<std::pair<int, std::string>> EnumAnimations() const override { return {}; }
    wxRect GetSize(int) override { return wxRect(1, 2, 3, 4); }
    float GetAnimationIdDuration(int) const override { return duration; }
    float GetAnimationDuration(int) const override { return duration; }
    int SetAnimation(const std::string&, const std::string&, bool) override { return 0; }
    int SetAnimation(const std::string&, bool) override { return 0; }
    void Update(int, float time, bool) override {
        // Seconds are rounded to whole milliseconds, so 0.04f reads "update 40" even if the float
        // lies slightly below it.
        calls.push_back("update " + std::to_string(int(std::lround(time * 1000))));
        // The single skeleton needs one slot in times. It is made at the first update and
        // overwritten afterwards.
        if (times.empty())
            times.push_back(0);
        times[0] = time;
    }
    void MixUpdate(int, float) override { calls.push_back("mix"); }
    void SetTime(int, float) override {}
    void Draw(int, const TMatrix3&, float r, float g, float b, float a) override {
        // Colour parts come in as 0 to 1 and are written as 0 to 255, alpha as a percentage: an
        // alpha of 0.5 ends the line with 50.
        calls.push_back("draw " + std::to_string(int(r * 255)) + " " + std::to_string(int(g * 255)) + " " +
                        std::to_string(int(b * 255)) + " " + std::to_string(int(a * 100)));
    }
    void SetPosition(int, float x, float y) override {
        calls.push_back("position " + std::to_string(int(x)) + "," + std::to_string(int(y)));
    }
    void SetScale(int, float x, float y) override {
        // Cut to a whole factor, which suffices for sizes such as 200 percent; a mirrored skeleton
        // shows up as a negative x.
        calls.push_back("scale " + std::to_string(int(x)) + "," + std::to_string(int(y)));
    }
    bool PushSkeleton(const char*, unsigned long, const char*, unsigned long) override { return true; }
    int GetSkeletonCount() const override { return 1; }
};

// Builds a scene "Hall" holding an object "Door" and makes that scene the current one.
// NewAnimation hangs animations on the object unless a test names another parent. Steps turns a
// run into a string of frame indices that can be compared in one line.
class Animations : public ActionTest {
protected:
    void SetUp() override {
        ActionTest::SetUp();
        // The list is global and would otherwise still hold the lines of the test before.
        g_events.clear();
        scene = db.CreateObject(eScenes, TBrnObjRef(), -1, true);
        scene.SetName(TCharHolder(wxString("Hall")));
        // Frame sounds depend on this link: FrameSoundsAndFrameActions shows that an object
        // outside the current scene is not heard.
        GameObject().SetLink(TTGame::GameCurrentScene, scene, false);
        object = db.CreateObject(eObjects, scene, TTScene::SceneObjects, true);
        object.SetName(TCharHolder(wxString("Door")));
    }
    // An animation of the object with that many frames of the pause.
    TBrnObjRef NewAnimation(const std::string& name, int frames, int pause = 20, int loops = 1, int replay = 0,
                            const TBrnObjRef& owner = TBrnObjRef(), int field = 176) {
        // An empty owner stands for the object "Door". A test that passes another owner also
        // passes the field that fits it, which decides the kind of animation the console names.
        TBrnObjRef parent = owner.IsEmpty() ? object : owner;
        TBrnObjRef a = db.CreateObject(eAnimations, parent, field, true);
        a.SetName(TCharHolder(wxString(name.c_str())));
        // The frames have a size but no picture path, so these tests need no image files and no
        // graphics.
        std::vector<TSprite> sprites(static_cast<size_t>(frames));
        for (TSprite& s : sprites)
            s.SetImageSize(10, 10);
        a.SetValue(TTAnimation::AnimationSprites, sprites, eSendNever);
        a.SetValue(TTAnimation::AnimationPause, pause, eSendNever);
        // 0 loops means endless; a positive number is the count of passes.
        a.SetValue(TTAnimation::AnimationNumberOfLoops, loops, eSendNever);
        // As the sequences below show, 0 plays forward, 1 backward, 2 in random order and 3
        // forward and back again.
        a.SetValue(TTAnimation::AnimationReplay, replay, eSendNever);
        return a;
    }
    // The index shown after each step; "F" once finished, "-" for no frame.
    static std::string Steps(TGAnimation* a, int count, int ms) {
        std::string out;
        for (int i = 0; i < count; ++i) {
            // Time has to be added first, because SetCurrentSprite decides from the time gathered
            // so far whether the frame changes.
            a->AddTime(static_cast<float>(ms));
            a->SetCurrentSprite(false);
            // Being active is asked first, so a finished animation gives "F" whether or not it
            // still has a frame. Three frames of 20 ms with one loop, stepped four times by 20 ms,
            // give "0 1 2 F".
            std::string s = !a->GetBool(TSAnimation::AnimationActive) ? "F"
                            : a->GetCurrentSprite()                   ? std::to_string(a->GetCurrentSpriteIndex())
                                                                      : "-";
            out += (out.empty() ? "" : " ") + s;
        }
        return out;
    }

    TBrnObjRef scene, object;
};

// A step moves at most one frame, and time beyond the pause is dropped. With a pause of 50 ms and
// steps of 20 ms the first step shows frame 0, the next two reach 40 ms, and the fourth reaches 60
// ms and shows frame 1 with the time back at zero. The reverse flag turns the direction of the
// data around, so backward and reversed together play forward.
TEST_F(Animations, FrameSequences) {
    struct Row {
        const char* what;
        int frames, pause, loops, replay;
        bool reverse;
        int steps, ms;
        const char* shown;
    } rows[] = {
        {"two passes", 3, 20, 2, 0, false, 7, 20, "0 1 2 0 1 2 F"},
        {"a long step moves one frame", 3, 20, 1, 0, false, 4, 100, "0 1 2 F"},
        {"short steps wait for the pause", 2, 50, 1, 0, false, 7, 20, "0 0 0 1 1 1 F"},
        {"backward", 3, 20, 1, 1, false, 4, 20, "2 1 0 F"},
        {"backward started reversed plays forward", 3, 20, 1, 1, true, 4, 20, "0 1 2 F"},
        {"forward started reversed", 3, 20, 1, 0, true, 4, 20, "2 1 0 F"},
        {"forward and backward", 5, 20, 0, 3, false, 10, 20, "1 2 3 4 3 2 1 0 1 2"},
        {"a negative pause never ends", 3, -1, 1, 0, false, 4, 1000, "0 0 0 0"},
        {"endless", 2, 20, 0, 0, false, 5, 20, "0 1 0 1 0"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        TBrnObjRef data = NewAnimation(r.what, r.frames, r.pause, r.loops, r.replay);
        // The active entry holds the state of one run and data describes the animation. New ones
        // for each row keep loop counts and frame indices from carrying over.
        TBrnObjRef active = db.CreateActiveObject(eActiveAnimations, data);
        TGAnimation a(active, data);
        a.Start(r.reverse, 100);
        EXPECT_EQ(Steps(&a, r.steps, r.ms), r.shown);
    }
}

TEST_F(Animations, LoopCountsDownAtTheEndOfEachPass) {
    TBrnObjRef data = NewAnimation("A", 3, 20, 2);
    TGAnimation a(db.CreateActiveObject(eActiveAnimations, data), data);
    a.Start(false, 100);
    EXPECT_EQ(a.GetInt(TSAnimation::AnimationLoops), 2);
    // Three steps show frames 0, 1 and 2, and the count is still 2. It drops when the fourth step
    // starts the second pass, not when the last frame appears.
    Steps(&a, 3, 20);
    EXPECT_EQ(a.GetInt(TSAnimation::AnimationLoops), 2);
    Steps(&a, 1, 20);
    EXPECT_EQ(a.GetInt(TSAnimation::AnimationLoops), 1);
    // A negative count is endless, with a warning.
    data.SetValue(TTAnimation::AnimationNumberOfLoops, -4, eSendNever);
    CapturedLog log;
    // Start reads the number of loops from the data again, so the -4 written after the first run
    // takes effect here and is stored as 0, the endless value.
    a.Start(false, 100);
    EXPECT_EQ(a.GetInt(TSAnimation::AnimationLoops), 0);
    EXPECT_TRUE(log.Contains("Animation \"A\" (data id: 0) has an invalid number of loops (-4).")) << log.Text();
}

TEST_F(Animations, RandomOrderPassesShowEveryFrameCountWithoutRepeats) {
    // A fixed seed gives the same order in every run with the same C library, so a failure can be
    // repeated.
    std::srand(7);
    TBrnObjRef data = NewAnimation("R", 4, 20, 0, 2);
    TGAnimation a(db.CreateActiveObject(eActiveAnimations, data), data);
    a.Start(false, 100);
    std::vector<std::vector<int>> passes;
    for (int i = 0; i < 400; ++i) {
        a.AddTime(20);
        a.SetCurrentSprite(false);
        // A frame count of 0 marks the first frame of a pass and opens a new list. The very first
        // step has to do so, since back() needs a list to append to.
        if (a.GetInt(TSAnimation::FrameCount) == 0)
            passes.emplace_back();
        passes.back().push_back(a.GetCurrentSpriteIndex());
    }
    passes.pop_back();  // the last may be cut short
    // 400 steps of 4 frames make about 100 passes. The lower bound just ensures there is enough to
    // judge the random order by.
    ASSERT_GT(passes.size(), 50u);
    std::set<int> firsts;
    for (const std::vector<int>& p : passes) {
        EXPECT_EQ(p.size(), 4u);
        EXPECT_NE(p.front(), 3);  // never the range's last frame first
        firsts.insert(p.front());
        // Neighbours alone are compared: a pass may show a frame again later, so 0 1 0 2 would be
        // accepted.
        for (size_t i = 1; i < p.size(); ++i)
            EXPECT_NE(p[i], p[i - 1]);
        for (int f : p)
            EXPECT_TRUE(f >= 0 && f < 4);
    }
    // With frame 3 barred from the front, this means that 0, 1 and 2 all came first at some time.
    EXPECT_EQ(firsts.size(), 3u);
}

TEST_F(Animations, LoopRandomWaitsBeforeEveryPass) {
    std::srand(3);
    TBrnObjRef data = NewAnimation("W", 2, 20, 0);
    data.SetValue(TTAnimation::AnimationLoopRandom, true, eSendNever);
    TGAnimation a(db.CreateActiveObject(eActiveAnimations, data), data);
    for (int pass = 0; pass < 5; ++pass) {
        // Start is called for the first pass alone. The later waits are drawn when the Steps call
        // at the end of the loop finishes a pass.
        if (pass == 0)
            a.Start(false, 100);
        const int wait = a.GetInt(TSAnimation::AnimationWaitingTime);
        EXPECT_GE(wait, 5000);
        EXPECT_LE(wait, 19999);
        EXPECT_TRUE(a.IsWaiting());
        // One millisecond short of the wait nothing may be shown or drawn; the missing millisecond
        // then brings frame 0.
        a.AddTime(static_cast<float>(wait - 1));
        a.SetCurrentSprite(false);
        EXPECT_EQ(a.GetCurrentSprite(), nullptr);
        EXPECT_FALSE(a.CanDraw());
        a.AddTime(1);
        a.SetCurrentSprite(false);
        EXPECT_FALSE(a.IsWaiting());
        EXPECT_EQ(a.GetCurrentSpriteIndex(), 0);
        EXPECT_EQ(Steps(&a, 2, 20), "1 -");  // the pass ended: the next wait begins
    }
}

TEST_F(Animations, ChangingTheFrameRangeEndsThePass) {
    TBrnObjRef data = NewAnimation("Ten", 10, 20, 0);
    TBrnObjRef active = db.CreateActiveObject(eActiveAnimations, data);
    THAnimation a(active, data);
    a.Start(false, 100);
    EXPECT_EQ(Steps(&a, 7, 20), "0 1 2 3 4 5 6");
    // The range counts from 1 and includes both ends, so 3 to 5 are the indices 2, 3 and 4. The
    // frame shown is index 6, outside the new range, so the next step starts a pass at index 2.
    active.SetValue(TSAnimation::AnimationFirstFrame, 3, eSendNever);
    active.SetValue(TSAnimation::AnimationLastFrame, 5, eSendNever);
    EXPECT_EQ(Steps(&a, 7, 20), "2 3 4 2 3 4 2");
    // Written with notification: clamped into 1 .. frames + 1, and stepped.
    struct Row {
        int field, written, stored;
    } rows[] = {{TSAnimation::AnimationLastFrame, 0, 1},
                {TSAnimation::AnimationLastFrame, 99, 11},
                {TSAnimation::AnimationFirstFrame, -5, 1},
                {TSAnimation::AnimationFirstFrame, 11, 11},
                {TSAnimation::AnimationLastFrame, 7, 7}};
    for (const Row& r : rows) {
        // Unlike eSendNever, this write notifies, and the value is corrected on the way. With ten
        // frames the highest value kept is 11, so 99 becomes 11, while 0 and -5 become 1.
        active.SetValue(r.field, r.written, eSendChanged);
        EXPECT_EQ(active.GetInt(r.field), r.stored) << r.written;
    }
}

TEST_F(Animations, SpritePositions) {
    TBrnObjRef data = NewAnimation("P", 1);
    std::vector<TSprite> sprites(1);
    sprites[0].SetImageSize(40, 20);
    sprites[0].SetPosition(wxPoint(-11, 7));
    data.SetValue(TTAnimation::AnimationSprites, sprites, eSendNever);
    TGAnimation a(db.CreateActiveObject(eActiveAnimations, data), data);
    a.Start(false, 50);
    a.SetCurrentSprite(false);
    // A size of -1 keeps the 50 percent given to Start. The frame's offset of -11, 7 is halved to
    // -5.5, 3.5 and ends up as -6, 4, which puts the frame at 94, 204.
    a.SetPosition(wxPoint(100, 200), -1);
    EXPECT_EQ(a.GetCurrentSpritePosition(), wxPoint(94, 204));
    // Passing 100 replaces the size, so the offset counts in full: 100 - 11 is 89 and 200 + 7 is
    // 207.
    a.SetPosition(wxPoint(100, 200), 100);
    EXPECT_EQ(a.GetCurrentSpritePosition(), wxPoint(89, 207));

    sprites[0].SetPosition(wxPoint(0, 0));
    sprites[0].SetMirrored(true);
    data.SetValue(TTAnimation::AnimationSprites, sprites, eSendNever);
    data.SetValue(TTAnimation::AnimationCenter, wxPoint(30, 50), eSendNever);
    TGAnimation m(db.CreateActiveObject(eActiveAnimations, data), data);
    m.Start(false, 100);
    m.SetCurrentSprite(false);
    // The size a loaded picture has.
    ASSERT_NE(m.GetCurrentSprite(), nullptr);
    m.GetCurrentSprite()->SetImageSize(40, 20);
    // A mirrored frame measures the centre from its right edge: 40 wide with the centre at 30
    // leaves 10, so x is -10. The height is not mirrored and y stays at -50.
    EXPECT_EQ(m.GetCurrentSpritePosition(), wxPoint(-10, -50));
    // A size that is no number counts as 100.
    m.SetValue(TSAnimation::AnimationSize, std::nanf(""), eSendNever);
    EXPECT_EQ(m.GetCurrentSpritePosition(), wxPoint(-10, -50));
}

TEST_F(Animations, SkeletonTimeProjection) {
    TBrnObjRef data = NewAnimation("S", 1);
    TGAnimation a(db.CreateActiveObject(eActiveAnimations, data), data);
    // Without held frames a duration passes through unchanged, but 0 is raised to a hundredth of a
    // second.
    EXPECT_FLOAT_EQ(a.MaximumProjectTime(0), 0.01f);
    EXPECT_FLOAT_EQ(a.MaximumProjectTime(2.5f), 2.5f);
    EXPECT_FLOAT_EQ(a.ProjectTime(1.25f), 1.25f);
    // Frame 0 held 100 ms, frame 1 normal, frame 2 held 50 ms.
    data.SetValue(TTAnimation::AnimationPauses, std::vector<int>{100, -1, 50}, eSendNever);
    // The loops as the frames are held, for times past the list too.
    auto project = [](double t) {
        const double hold[] = {0.1, 0.03334, 0.05};
        double source = 0;
        for (int i = 0;; ++i) {
            t -= i < 3 ? hold[i] : 0.03334f;
            if (t < 0)
                return source;
            source += 0.03334f;
        }
    };
    // Adds up the holds of the frames that the duration covers. For 0.05 one round runs: 0.05 -
    // 0.03334 leaves 0.01666, frame 0 adds 0.1, and the remainder turns negative, so the result is
    // 0.1.
    auto maximum = [](double d) {
        const double hold[] = {0.1, 0.03334, 0.05};
        double r = d - 0.03334f, sum = 0;
        for (int i = 0; r >= 0; ++i) {
            sum += i < 3 ? hold[i] : 0.03334f;
            r -= 0.03334f;
        }
        return sum;
    };
    // The times fall inside the held frames, just after them and far past the list, where the
    // normal length applies.
    for (float t : {0.001f, 0.05f, 0.12f, 0.2f, 0.3f, 1.01f, 7.77f}) {
        EXPECT_NEAR(a.ProjectTime(t), project(t), 1e-4) << t;
        EXPECT_NEAR(a.MaximumProjectTime(t), maximum(t), 1e-4) << t;
    }
    // A skeleton of 10^9 seconds ends at once.
    const float huge = a.MaximumProjectTime(1e9f);
    EXPECT_TRUE(std::isfinite(huge));
    // Floats near 10^9 lie 64 apart, hence the wide tolerance. Stepping frame by frame would take
    // about 3 * 10^10 rounds.
    EXPECT_NEAR(huge, 1e9, 1e3);
    EXPECT_TRUE(std::isfinite(a.ProjectTime(1e9f)));
}

TEST_F(Animations, SkeletonPassesAndPlacement) {
    FakeBones bones;
    bones.duration = 0.1f;
    // No picture frames at all: the skeleton alone decides how long a pass lasts and whether there
    // is something to draw.
    TBrnObjRef data = NewAnimation("B", 0, 20, 2);
    data.SetValue(TTAnimation::AnimationCenter, wxPoint(10, 20), eSendNever);
    TGAnimation a(db.CreateActiveObject(eActiveAnimations, data), data);
    a.SetBones(&bones, 0);
    a.Start(false, 200);
    a.SetPosition(wxPoint(100, 100), -1);
    EXPECT_TRUE(a.CanDraw());
    // 0.1 seconds divided by 0.03334 is slightly below 3 and is counted as 3 frames.
    EXPECT_EQ(a.GetFrameCount(), 3);
    a.AddTime(60);
    a.SetCurrentSprite(false);
    EXPECT_TRUE(a.GetBool(TSAnimation::AnimationActive));
    a.AddTime(60);
    a.SetCurrentSprite(false);  // 120 ms: the first pass is over
    EXPECT_EQ(a.GetCalledTime(), 0);
    // The pass lasts 100 ms. The 20 ms beyond it are dropped, not carried into the second pass,
    // and one of the two loops is used up.
    EXPECT_EQ(a.GetInt(TSAnimation::AnimationLoops), 1);
    TMatrix3 m;
    a.AddTime(40);
    // The lowest byte of the colour is red: 0x80 gives 128 and the 0xFF two bytes up gives blue.
    // Alpha comes from the separate 0.5 and not from the top byte, which is 0.
    a.Draw(m, 0.5f, 0x00FF0000u | 0x80u, -1, nullptr);
    // At 200 percent the centre of 10, 20 counts double, so the position is 100 - 20 and 100 - 40.
    // The 40 ms added last are the time within the second pass.
    EXPECT_EQ(bones.calls, (std::vector<std::string>{"update 40", "position 80,60", "scale 2,2", "draw 128 0 255 50"}));
    bones.calls.clear();
    TBrnObjRef mirror = NewAnimation("Mirror", 1);
    // A link to another animation as the mirror is enough to turn the x scale negative; the size
    // stays the same.
    data.SetLink(TTAnimation::AnimationMirror, mirror, false);
    a.Draw(m, 1, 0, -1, nullptr);
    EXPECT_EQ(bones.calls[2], "scale -2,2");
    // A skeleton of 10^9 seconds: the frame count stays an int.
    bones.duration = 1e9f;
    // The division would give about 3 * 10^10 frames, so the count stops at the largest int.
    EXPECT_EQ(a.GetFrameCount(), 2147483647);
    // 10^9 milliseconds are 10^6 seconds, still far from the end of the pass.
    a.AddTime(1e9f);
    a.SetCurrentSprite(false);
    EXPECT_TRUE(a.GetBool(TSAnimation::AnimationActive));
    a.SetBones(nullptr, -1);
}

TEST_F(Animations, ModelTimesAndTicks) {
    // With 1 as the last argument the time runs from the end: 1000 - 250 is 750. A duration of
    // zero or less gives 0 in both directions.
    EXPECT_EQ(TGAnimation::ModelDrawTime(250, 1000, 1), 750);
    EXPECT_EQ(TGAnimation::ModelDrawTime(0, 1000, 1), 1000);
    EXPECT_EQ(TGAnimation::ModelDrawTime(250, 1000, 0), 250);
    EXPECT_EQ(TGAnimation::ModelDrawTime(250, 0, 1), 0);
    EXPECT_EQ(TGAnimation::ModelDrawTime(250, -5, 0), 0);
    ModelAnimation model(nullptr);
    model.SetDurationInTicks(30);
    model.SetNativeTicksPerSecond(30);
    TBrnObjRef data = NewAnimation("M", 0, 20, 1);
    TGAnimation a(db.CreateActiveObject(eActiveAnimations, data), data);
    a.SetModelAnimation(&model);
    // A model of 30 ticks has the ticks 0 to 29. The values 30 and -2 lie outside and fall back to
    // 0.
    a.SetModelAnimationCurrentTick(29);
    EXPECT_EQ(a.GetModelAnimationCurrentTick(), 29);
    a.SetModelAnimationCurrentTick(30);
    EXPECT_EQ(a.GetModelAnimationCurrentTick(), 0);
    a.SetModelAnimationCurrentTick(-2);
    EXPECT_EQ(a.GetModelAnimationCurrentTick(), 0);
    // A pass lasts the model's duration (1000 ms at 30 ticks a second).
    data.SetValue(TTAnimation::AnimationModelAnimSpeed, 30, eSendNever);
    a.Start(false, 100);
    // Reaching exactly 1000 ms does not end the pass; the one further millisecond does. Picture
    // frames differ, since they already change when the pause is reached.
    a.AddTime(1000);
    a.SetCurrentSprite(false);
    EXPECT_TRUE(a.GetBool(TSAnimation::AnimationActive));
    a.AddTime(1);
    a.SetCurrentSprite(false);
    EXPECT_FALSE(a.GetBool(TSAnimation::AnimationActive));
    a.SetModelAnimation(nullptr);
}

TEST_F(Animations, OwnersShareOneAnimation) {
    FakeOwner ownerA("A"), ownerB("B");
    TBrnObjRef data = NewAnimation("Door", 3, 20, 0);
    TGAnimation* a = TGAnimation::StartAnimation(data, ownerA.id(), false, 100, -1);
    ASSERT_NE(a, nullptr);
    // Starting an animation that is already running returns the same entry and adds the second
    // owner to it, in the order of the calls.
    EXPECT_EQ(TGAnimation::StartAnimation(data, ownerB.id(), true, 100, -1), a);
    EXPECT_EQ(TGAnimation::GetAnimationCount(), 1);
    EXPECT_EQ(a->GetOwners(), (std::vector<int>{ownerA.id(), ownerB.id()}));
    // Another reverse flag neither restarts nor reverses it.
    EXPECT_FALSE(a->GetBool(TSAnimation::PlayOppositeDirection));
    CapturedLog log;
    // The lines about hiding and removing are read with animation tracing turned on.
    g_traceFlags = kTraceAnimation;
    // Gives up the ownership of A and nothing more. The entry lives until its last owner hides it.
    TGAnimation::HideAnimation(a, ownerA.id());
    EXPECT_TRUE(TGAnimation::AnimationIsRunning(data));
    EXPECT_TRUE(log.Contains("Animation \"Door\" (id: 0) not hidden because there are still other owners of this "
                             "animation."))
        << log.Text();
    TGAnimation::HideAnimation(a, ownerB.id());
    EXPECT_FALSE(TGAnimation::AnimationIsRunning(data));
    EXPECT_EQ(TGAnimation::GetAnimationCount(), 0);
    // A is not told, because it had already left the owners when the animation stopped.
    EXPECT_EQ(g_events, (std::vector<std::string>{"B stopped Door"}));
    EXPECT_TRUE(log.Contains("Animation removed: \"Door\" (active id: 0, data id: 0)")) << log.Text();
    TGAnimation::HideAnimation(data);
    EXPECT_TRUE(log.Contains("Cannot hide animation \"Door\" (Id: 0) because it is not running.")) << log.Text();
}

TEST_F(Animations, ShownByAnActionPartTheOwnerHearsOfIt) {
    FakeOwner owner("O");
    // An action part starts animations on behalf of the host's entity, so this owner gets the
    // notices.
    host.entity = owner.id();
    TBrnObjRef data = NewAnimation("Door", 3);
    TGAnimation* a = TGAction::ShowAnimation(data, false);
    ASSERT_NE(a, nullptr);
    EXPECT_TRUE(a->GetBool(TSAnimation::AnimationStartedByUser));
    EXPECT_EQ(host.calls, (std::vector<std::string>{"getObject Door"}));
    EXPECT_EQ(g_events, (std::vector<std::string>{"O set Door"}));
    // A second showing while the animation runs gives no animation back, unlike StartAnimation,
    // which returns the running one.
    EXPECT_EQ(TGAction::ShowAnimation(data, false), nullptr);
    EXPECT_TRUE(TGAction::WaitOnAnimation(data));
    TGAction::HideAnimation(data);
    EXPECT_FALSE(TGAction::WaitOnAnimation(data));
    EXPECT_EQ(g_events.back(), "O stopped Door");
}

// A preloaded entry is in the list without being active. Starting it uses that same entry, hiding
// makes it inactive again and leaves it in place, and UnloadAnimation takes it out, so the pointer
// stays valid until then.
TEST_F(Animations, PreloadedAnimationsStayAndShowAgainFromTheStart) {
    TBrnObjRef data = NewAnimation("Busy", 3, 20, 0);
    TGAnimation::PreloadAnimation(data);
    ASSERT_EQ(TGAnimation::GetAnimationCount(), 1);
    TGAnimation* a = TGAnimation::GetAnimation(data);
    EXPECT_TRUE(a->IsPreloaded());
    EXPECT_FALSE(a->GetBool(TSAnimation::AnimationActive));
    EXPECT_FALSE(a->CanRemoveCurrentSprite());
    EXPECT_EQ(TGAnimation::StartAnimation(data, -1, false, 100, -1), a);
    EXPECT_EQ(a->GetCurrentSpriteIndex(), 0);
    TGAnimation::ContinueAnimations(20);
    EXPECT_EQ(a->GetCurrentSpriteIndex(), 1);
    TGAnimation::HideAnimation(data);
    EXPECT_EQ(TGAnimation::GetAnimationCount(), 1);
    EXPECT_FALSE(a->GetBool(TSAnimation::AnimationActive));
    // The frame had moved to 1 before hiding. The same entry begins again at frame 0 and does not
    // resume.
    EXPECT_EQ(TGAnimation::StartAnimation(data, -1, false, 100, -1), a);
    EXPECT_EQ(a->GetCurrentSpriteIndex(), 0);
    TGAnimation::UnloadAnimation(data);
    EXPECT_EQ(TGAnimation::GetAnimationCount(), 0);
}

// Adds the Lua commands to the fixture, so that script handlers can be registered for started and
// stopped animations. They are set up after the base, whose database they are given, and closed
// after it as well.
class AnimationHandlers : public Animations {
protected:
    void SetUp() override {
        Animations::SetUp();
        const std::string dir = scratch.path();
        InitCommands(&db, wxString(dir), wxString(dir), wxString(dir));
        InitPlayerCommands();
        // Each line also tells how many actions run at that moment, which shows whether the end
        // action began before or after the handler.
        lua_register(L, "note", [](lua_State* s) {
            g_events.push_back(std::string(luaL_checkstring(s, 1)) +
                               " actions=" + std::to_string(TGAction::GetRunningActions().size()));
            return 0;
        });
    }
    void TearDown() override {
        Animations::TearDown();
        CloseCommands();
    }
    brntest::TempDir scratch{"brn_animations"};
};

TEST_F(AnimationHandlers, EndActionThenStoppedHandlerThenOwners) {
    FakeOwner owner("O");
    TBrnObjRef end = db.CreateObject(eActions, TBrnObjRef(), -1, true);
    TBrnObjRef data = NewAnimation("Once", 2);
    data.SetLink(TTAnimation::AnimationAction, end, false);
    ASSERT_TRUE(LuaDoString("function started(a) note('started') end function stopped(a) note('stopped') end", "t"));
    TGAnimation::RegisterEventHandlerAnimStarted(L"started");
    TGAnimation::RegisterEventHandlerAnimStopped(L"stopped");
    // Static, so that the lambda below can reach it without a capture. It outlives the test and is
    // therefore cleared first.
    static std::vector<std::string> names;
    names.clear();
    TLuaDebugHooks& hooks = brnLuaDebugHooks();
    // The hooks are a shared object. This copy is put back once the run is over, before the
    // expectations.
    const TLuaDebugHooks saved = hooks;
    hooks.debugName = [](const char* name) {
        if (*name)
            names.push_back(name);
    };
    ASSERT_NE(TGAnimation::StartAnimation(data, owner.id(), false, 100, -1), nullptr);
    // Starting already shows frame 0, so this step moves to frame 1 and the next one ends the
    // pass.
    TGAnimation::ContinueAnimations(20);
    EXPECT_TRUE(TGAction::GetRunningActions().empty());
    TGAnimation::ContinueAnimations(20);
    hooks = saved;
    EXPECT_EQ(names, (std::vector<std::string>{"AnimationStartedHook", "AnimationStoppedHook"}));
    // The stopped handler already counts one action, so the end action starts first, then the
    // script hears of the stop, and the owner comes last.
    EXPECT_EQ(g_events, (std::vector<std::string>{"started actions=0", "stopped actions=1", "O stopped Once"}));
    EXPECT_EQ(TGAnimation::GetAnimationCount(), 0);
    ASSERT_EQ(TGAction::GetRunningActions().size(), 1u);
    // Hiding never starts the end action.
    TGAction::ClearActions();
    g_events.clear();
    ASSERT_NE(TGAnimation::StartAnimation(data, owner.id(), false, 100, -1), nullptr);
    TGAnimation::HideAnimation(data);
    EXPECT_EQ(g_events, (std::vector<std::string>{"started actions=0", "stopped actions=0", "O stopped Once"}));
    EXPECT_TRUE(TGAction::GetRunningActions().empty());
}

TEST_F(AnimationHandlers, HandlersChangingTheListWhileItIsWalked) {
    // The stopped handler unloads the preloaded animation that just ended,
    // and the owner's handler starts another one: nothing is read after it
    // is gone, and the new one is stepped in the same walk.
    FakeOwner owner("O");
    // With a single frame, the first step of 20 ms already ends the pass.
    TBrnObjRef once = NewAnimation("Once", 1);
    TBrnObjRef next = NewAnimation("Next", 3);
    lua_register(L, "unloadOnce", [](lua_State*) {
        // A Lua function cannot capture the test's variables, so the animation is looked up by
        // name. It is unloaded after the loop, because unloading changes the list that the loop is
        // walking.
        TBrnObjRef once;
        for (TGAnimation* a : TGAnimation::GetRunningAnimations())
            if (nameOf(a->GetDataObject()) == "Once")
                once = a->GetDataObject();
        TGAnimation::UnloadAnimation(once);
        return 0;
    });
    ASSERT_TRUE(LuaDoString("function stopped(a) note('stopped') unloadOnce() end", "t"));
    TGAnimation::RegisterEventHandlerAnimStopped(L"stopped");
    owner.onStopped = [&](TGAnimation*) { TGAnimation::StartAnimation(next, -1, false, 100, -1); };
    TGAnimation::PreloadAnimation(once);
    ASSERT_NE(TGAnimation::StartAnimation(once, owner.id(), false, 100, -1), nullptr);
    TGAnimation::ContinueAnimations(20);
    // For a preloaded animation the owner hears of the stop before the script does, the other way
    // round from the test above. By the time the script unloads it, the owner has already started
    // the next one.
    EXPECT_EQ(g_events, (std::vector<std::string>{"O stopped Once", "stopped actions=0"}));
    ASSERT_EQ(TGAnimation::GetAnimationCount(), 1);
    TGAnimation* n = TGAnimation::GetAnimation(next);
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->GetCurrentSpriteIndex(), 1);  // started at 0, stepped once
    // The walked animation hidden by its own owner's handler.
    g_events.clear();
    // The handler hides the animation whose stop it is just being told about. One line in g_events
    // shows that this does not lead to a second notice.
    owner.onStopped = [&](TGAnimation* a) { TGAnimation::HideAnimation(a->GetDataObject()); };
    TBrnObjRef third = NewAnimation("Third", 1);
    TGAnimation::PreloadAnimation(third);
    TGAnimation::StartAnimation(third, owner.id(), false, 100, -1);
    TGAnimation::RegisterEventHandlerAnimStopped(L"");
    TGAnimation::ContinueAnimations(20);
    EXPECT_EQ(g_events, (std::vector<std::string>{"O stopped Third"}));
}

TEST_F(Animations, FrameSoundsAndFrameActions) {
    RecordingSound sound;
    host.sound = &sound;
    TBrnObjRef data = NewAnimation("Steps", 3, 20, 1);
    TBrnObjRef frame = db.CreateObject(eAnimationFrames, data, TTAnimation::AnimationPropertyFrames, true);
    // The index counts from 0, so this is the second frame, while the name given to its action
    // counts from 1 and says "Frame #2".
    frame.SetValue(TTAnimationFrame::AnimationFrameIndex, 1, eSendNever);
    frame.SetValue(TTAnimationFrame::AnimationFrameSound, wxFileName(wxString("step.wav")), eSendNever);
    frame.SetValue(TTAnimationFrame::AnimationFrameSoundVolume, -6, eSendNever);
    frame.SetValue(TTAnimationFrame::AnimationFrameSoundBalance, 30, eSendNever);
    TBrnObjRef action = db.CreateObject(eActions, TBrnObjRef(), -1, true);
    frame.SetLink(TTAnimationFrame::AnimationFrameAction, action, false);
    TGAnimation* a = TGAnimation::StartAnimation(data, -1, false, 100, -1);
    // Frame 0 is already shown here and has no sound of its own.
    EXPECT_TRUE(sound.calls.empty());
    TGAnimation::ContinueAnimations(20);
    EXPECT_EQ(sound.calls, (std::vector<std::string>{"play step.wav -6 30 once 1"}));
    ASSERT_EQ(TGAction::GetRunningActions().size(), 1u);
    // The action was created without a name. It now carries the name of the animation and the
    // number of the frame that started it.
    EXPECT_EQ(nameOf(action), "Steps: Frame #2");
    EXPECT_EQ(a->GetCurrentSpriteIndex(), 1);
    // An object of another scene is not heard.
    TGAnimation::ClearAnimations();
    sound.calls.clear();
    // A new scene becomes the current one, so "Door" in "Hall" now belongs to another scene.
    GameObject().SetLink(TTGame::GameCurrentScene, db.CreateObject(eScenes, TBrnObjRef(), -1, true), false);
    TGAnimation::StartAnimation(data, -1, false, 100, -1);
    TGAnimation::ContinueAnimations(20);
    EXPECT_TRUE(sound.calls.empty());
}

TEST_F(Animations, MenuStopsAllButTheMenusOwnAnimations) {
    TBrnObjRef menu = db.CreateObject(eScenes, TBrnObjRef(), -1, true);
    menu.SetValue(292, true, eSendNever);
    TBrnObjRef button = db.CreateObject(eObjects, menu, TTScene::SceneObjects, true);
    TBrnObjRef own = NewAnimation("Own", 3, 20, 0, 0, button);
    TBrnObjRef other = NewAnimation("Other", 3, 20, 0);
    TGAnimation* o = TGAnimation::StartAnimation(own, -1, false, 100, -1);
    TGAnimation* x = TGAnimation::StartAnimation(other, -1, false, 100, -1);
    CapturedLog log;
    g_traceFlags = kTraceAnimation;
    // Holds the animations outside the menu. They stay in the list and ContinueAnimations passes
    // over them until ContinueStoppedAnimations, so "Other" keeps frame 0 while "Own" moves on.
    TGAnimation::StopRunningAnimations();
    TGAnimation::ContinueAnimations(20);
    EXPECT_EQ(o->GetCurrentSpriteIndex(), 1);
    EXPECT_EQ(x->GetCurrentSpriteIndex(), 0);
    TGAnimation::ContinueStoppedAnimations();
    TGAnimation::ContinueAnimations(20);
    EXPECT_EQ(x->GetCurrentSpriteIndex(), 1);
    const std::string text = log.Text();
    for (const char* line : {"The following animations are stopped because changing from scene to a menu:",
                             "\"Other\" (active id: 1, data id: 1)", "---end of stopped animations---",
                             "The following animations are continued because changing from menu to a scene:",
                             "---end of continued animations---"})
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
    // An animation that was never held appears in neither of the two lists in the log.
    EXPECT_EQ(text.find("\"Own\""), std::string::npos);
}

TEST_F(Animations, SaveAndLoadThroughTheSavegameWriter) {
    brntest::TempDir dir{"brn_animations_save"};
    TBrnObjRef byPart = NewAnimation("ByPart", 5, 20, 0);
    TBrnObjRef plain = NewAnimation("Plain", 5, 20, 0);
    TBrnObjRef preloaded = NewAnimation("Preloaded", 5, 20, 0);
    TGAction::ShowAnimation(byPart, false);
    TGAnimation::StartAnimation(plain, -1, false, 100, -1);
    TGAnimation::PreloadAnimation(preloaded);
    // 25 ms move each running animation one frame on, to index 1, and the 5 ms left over are
    // dropped. The 7 ms added next are therefore the exact time expected after loading.
    TGAnimation::ContinueAnimations(25);
    TGAnimation::GetAnimation(byPart)->AddTime(7);
    // Puts the running animations into the database, so it has to come before the project and the
    // state are written from it.
    TGAnimation::SaveAnimations();
    ASSERT_TRUE(brnSaveProject(db, wxFileName(wxString(dir / "game.xml")), nullptr));
    ASSERT_TRUE(brntest::writeSaveState(db, dir / "state.dat"));
    TGAnimation::ClearAnimations();

    TBrennacGame loaded;
    ASSERT_TRUE(brntest::loadWithSaveState(loaded, dir / "game.xml", dir / "state.dat"));
    // LoadAnimations works on the host's database, so the host has to point to the loaded game
    // first.
    host.db = &loaded;
    TGAnimation::LoadAnimations();
    // "Plain" is not restored: it was started neither by an action part nor by preloading. The
    // other two return in their old order.
    ASSERT_EQ(TGAnimation::GetAnimationCount(), 2);
    TGAnimation* back = TGAnimation::GetRunningAnimations()[0];
    EXPECT_EQ(nameOf(back->GetDataObject()), "ByPart");
    EXPECT_EQ(back->GetCurrentSpriteIndex(), 1);
    EXPECT_EQ(back->GetCalledTime(), 7);
    EXPECT_FALSE(back->IsStopped());
    EXPECT_TRUE(TGAnimation::GetRunningAnimations()[1]->IsPreloaded());
    // An entry saved before its first frame shows frame 0.
    EXPECT_EQ(TGAnimation::GetRunningAnimations()[1]->GetCurrentSpriteIndex(), 0);
    // The animations refer to the loaded game, which is local to this test. They are cleared while
    // it still exists, and the host then gets the fixture's database back.
    TGAnimation::ClearAnimations();
    host.db = &db;
}

TEST_F(Animations, BadSavegameEntriesAreLoggedAndSkippedOrRepaired) {
    TBrnObjRef data = NewAnimation("Five", 5, 20, 0);
    struct Entry {
        const char* name;
        TBrnObjRef link;
        int index, first, last;
        float size;
        int called;
    };
    TBrnObjRef action = db.CreateObject(eActions, TBrnObjRef(), -1, true);
    const Entry entries[] = {
        {"WrongTable", action, 0, 1, 5, 100, 0},
        {"NoLink", TBrnObjRef(), 0, 1, 5, 100, 0},
        {"BadIndex", data, 77, -9, 1000000, std::nanf(""), 2147483600},
        {"Negative", data, -5, 3, 2, std::numeric_limits<float>::infinity(), 0},
    };
    // The entries are written without notification, so the bad values reach LoadAnimations as they
    // stand. The first two have no animation to link to and are skipped; the other two are
    // repaired and kept.
    for (const Entry& e : entries) {
        TBrnObjRef active = db.CreateObject(eActiveAnimations, TBrnObjRef(), -1, true);
        active.SetName(TCharHolder(wxString(e.name)));
        if (!e.link.IsEmpty())
            active.SetLink(TSAnimation::AnimationSavedObject, e.link, false);
        active.SetValue(TSAnimation::AnimationCurrentSpriteIndex, e.index, eSendNever);
        active.SetValue(TSAnimation::AnimationFirstFrame, e.first, eSendNever);
        active.SetValue(TSAnimation::AnimationLastFrame, e.last, eSendNever);
        active.SetValue(TSAnimation::AnimationSize, e.size, eSendNever);
        active.SetValue(TSAnimation::AnimationCalledTime, e.called, eSendNever);
        active.SetValue(TSAnimation::AnimationActive, true, eSendNever);
    }
    CapturedLog log;
    g_traceFlags = kTraceAnimation;
    TGAnimation::LoadAnimations();
    for (const char* name : {"WrongTable", "NoLink"})
        EXPECT_TRUE(log.Contains(std::string("Failed to load animation: \"") + name + "\" (active id: ")) << log.Text();
    EXPECT_TRUE(log.Contains("Could not find original animation.")) << log.Text();
    ASSERT_EQ(TGAnimation::GetAnimationCount(), 2);
    for (TGAnimation* a : TGAnimation::GetRunningAnimations()) {
        // Neither 77 nor -5 is a frame of five. Both become -1, which means that no frame is
        // shown.
        EXPECT_EQ(a->GetCurrentSpriteIndex(), -1);
        EXPECT_EQ(a->GetCurrentSprite(), nullptr);
        EXPECT_EQ(a->GetFloat(TSAnimation::AnimationSize), 100.0f);
        EXPECT_GE(a->GetInt(TSAnimation::AnimationFirstFrame), 1);
        // Five frames allow values up to 6, one past the last, the same limit as for a notified
        // write.
        EXPECT_LE(a->GetInt(TSAnimation::AnimationLastFrame), 6);
        EXPECT_GE(a->GetInt(TSAnimation::AnimationLastFrame), 1);
    }
    // The called time saturates instead of wrapping.
    TGAnimation::ContinueAnimations(1000);
    for (TGAnimation* a : TGAnimation::GetRunningAnimations())
        EXPECT_GE(a->GetCalledTime(), 0);
    // The repaired entries also have to get through ordinary steps from an index of -1.
    for (int i = 0; i < 3; ++i)
        TGAnimation::ContinueAnimations(20);
}

TEST_F(Animations, ConsoleLines) {
    TBrnObjRef data = NewAnimation("Walk", 12, 20, 3);
    TGAnimation* a = TGAnimation::StartAnimation(data, -1, false, 100, -1);
    // Eleven steps lead from frame 0 to frame 11, the twelfth begins the second pass, and four
    // more reach index 4. The console counts from 1 and prints 5/12.
    for (int i = 0; i < 12 + 4; ++i)
        TGAnimation::ContinueAnimations(20);
    ASSERT_EQ(a->GetCurrentSpriteIndex(), 4);
    a->SetPosition(wxPoint(12, 34), -1);
    TBrnObjRef endless = NewAnimation("Loop", 2, 20, 0);
    TGAnimation* e = TGAnimation::StartAnimation(endless, -1, false, 100, 5);
    // Stands for an animation without a frame, for which the console prints "invalid" in place of
    // a number.
    e->SetValue(TSAnimation::AnimationCurrentSpriteIndex, -1, eSendNever);
    std::vector<wxString> lines;
    TGAnimation::PrintRunningAnimations(lines, false);
    const std::vector<wxString> expected = {L"Running Animations:",
                                            L"Animation \"Walk\" (active id: 0, data id: 0)",
                                            L"Sprite-index: 5/12, loop: 2/3",
                                            L"active: true, stopped: false, preloaded: false",
                                            L"Animation size in graphics memory: 0 bytes",
                                            L"Animation type: object animation",
                                            L"12 34",
                                            L"",
                                            L"Animation \"Loop\" (active id: 1, data id: 1)",
                                            L"Sprite-index: invalid, endless loop",
                                            L"active: true, stopped: false, preloaded: false",
                                            L"Animation size in graphics memory: 0 bytes",
                                            L"Animation type: object animation",
                                            L"0 0",
                                            L""};
    EXPECT_EQ(lines, expected);
    lines.clear();
    // With the flag set, these two object animations are left out and the heading remains alone.
    TGAnimation::PrintRunningAnimations(lines, true);
    EXPECT_EQ(lines, std::vector<wxString>{L"Running Animations:"});
    lines.clear();
    // Two animations run, at the places 0 and 1, so 2 lies just past the end.
    TGAnimation::DrawAnimation(2, wxPoint(0, 0), 0, 1, lines, false);
    EXPECT_EQ(lines, std::vector<wxString>{L"Invalid Animation"});
    EXPECT_EQ(TGAnimation::FormatGraphicsMemory(9999), wxString("9999 bytes"));
    // From 10000 bytes on the size is given in units of 1024 and cut, not rounded: 10000 / 1024 is
    // about 9.8 and prints as 9 KB.
    EXPECT_EQ(TGAnimation::FormatGraphicsMemory(10000), wxString("9 KB"));
    EXPECT_EQ(TGAnimation::FormatGraphicsMemory(12u << 20), wxString("12 MB"));
    TGAnimation::ClearAnimations();
    lines.clear();
    TGAnimation::PrintRunningAnimations(lines, false);
    EXPECT_EQ(lines, std::vector<wxString>{L"No Animations Running"});

    // The kinds by the animation's place.
    TBrnObjRef character = db.CreateObject(eCharacters, TBrnObjRef(), -1, true);
    TBrnObjRef outfit = db.CreateObject(eOutfits, character, TTCharacter::CharacterOutfits, true);
    struct Kind {
        TBrnObjRef owner;
        int field;
        const char* text;
    } kinds[] = {{outfit, 267, "walk animation"},
                 {outfit, 268, "talk animation"},
                 {outfit, 269, "character animation"},
                 {outfit, 321, "random animation"},
                 {outfit, 383, "standing animation"},
                 {db.CreateObject(eCursors, TBrnObjRef(), -1, true), 647, "cursor animation"}};
    // The same animation is placed under different parents and fields, and the text has to follow
    // from the place alone.
    for (const Kind& k : kinds) {
        TBrnObjRef anim = NewAnimation("K", 1, 20, 1, 0, k.owner, k.field);
        TGAnimation::StartAnimation(anim, -1, false, 100, -1);
        lines.clear();
        TGAnimation::PrintRunningAnimations(lines, false);
        ASSERT_GE(lines.size(), 6u);
        // With one animation running, the line with its kind is the sixth. Clearing after each
        // kind keeps it there.
        EXPECT_EQ(std::string(lines[5].mb_str()), std::string("Animation type: ") + k.text);
        TGAnimation::ClearAnimations();
    }
}

}  // namespace

namespace {

TEST_F(Animations, ClearingEndsEvenWhenOwnersKeepStartingAnimations) {
    FakeOwner owner("O");
    TBrnObjRef data = NewAnimation("Again", 2, 20, 0);
    // Every stop starts the animation again, with the owner as its owner.
    owner.onStopped = [&](TGAnimation*) { TGAnimation::StartAnimation(data, owner.id(), false, 100, -1); };
    ASSERT_NE(TGAnimation::StartAnimation(data, owner.id(), false, 100, -1), nullptr);
    CapturedLog log;
    // Clearing tells the owner, who starts the animation again at once. The call gives up after a
    // limited effort, leaves the one animation running and logs a warning instead of looping
    // forever.
    TGAnimation::ClearAnimations();
    EXPECT_EQ(TGAnimation::GetAnimationCount(), 1);
    EXPECT_TRUE(log.Contains("Animations kept starting while all animations were cleared: 1 left running."))
        << log.Text();
    // Without the callback nothing starts again, so the second clearing empties the list.
    owner.onStopped = nullptr;
    TGAnimation::ClearAnimations();
    EXPECT_EQ(TGAnimation::GetAnimationCount(), 0);
}

TEST_F(Animations, HidingAnAnimationThatIsGoneReadsNothingOfIt) {
    FakeOwner owner("O");
    TBrnObjRef data = NewAnimation("Gone", 2);
    TGAnimation* a = TGAnimation::StartAnimation(data, owner.id(), false, 100, -1);
    ASSERT_NE(a, nullptr);
    // The entry was not preloaded, so hiding deletes it and the pointer a no longer refers to an
    // animation.
    TGAnimation::HideAnimation(data);
    // The owner kept its pointer; the entry was deleted meanwhile.
    CapturedLog log;
    g_traceFlags = kTraceAnimation;
    // The pointer may be compared with the list but not followed. That is why the log shows an
    // empty name and the id -1 instead of "Gone" and its number.
    TGAnimation::HideAnimation(a, owner.id());
    EXPECT_TRUE(log.Contains("Cannot hide animation \"\" (id: -1) because it is not running.")) << log.Text();
    EXPECT_FALSE(TGAnimation::IsInList(a));
}

}  // namespace
