// Object tweens started by scripts (BrnObj.To) on game control's frame: the
// duration in seconds, the field kinds, and a second tween of the same field
// replacing the first.

#include <gtest/gtest.h>

#include "player/control/control_fixture.h"
#include "player/scripting/scriptCalls.h"
#include "player/scripting/systemZorbel.h"
#include "testutil/capturedlog.h"
#include "zorbel/runtime/ZorbelWrappers.h"
#include "zorbel/runtime/library/zbLibraryTest.h"

using namespace controltest;

namespace {

// Tweens and coroutine delays are stepped by hand: each test sets the clock to 1000 ms, starts
// something, then moves the clock with control->UpdateAt and looks at what that frame did. The
// first test calls the native To overloads directly through the pointers ToNative finds. The
// others compile script source with zblib::Execute and read its prints, from run.log while Main
// runs and from CapturedLog for later frames. The clock must be set before the start, since the
// durations count from it.
constexpr int kObjectScale = 786;  // float
constexpr int kObjectPos = 339;    // point
constexpr int kOverlay = 840;      // int, of the game
constexpr int32_t kLinearIn = 15;

// The To overload of the value kind (int, float or point).
void* ToNative(const char* kind) {
    ClassDef* c = zblib::Class("BrnObj");
    // A missing class leaves an empty list to walk, so the result is null, as for a kind without
    // an overload.
    for (FunctionDef* f : c ? c->methods : std::vector<FunctionDef*>()) {
        if (TypeName(f->name) != std::string("To"))
            continue;
        int n = 0;
        // n counts the parameters other than the script's this from 0, so n++ == 1 picks the
        // second one: the value, after the field number. The order of the && terms matters, as n
        // must not move for a skipped parameter.
        for (const bpParam* p : f->params)
            if (p && p->name != pnThis && n++ == 1 && p->type.GetName(false) == kind)
                return f->nativeEntry;
    }
    return nullptr;
}

class ZorbelTween : public ControlTest {
protected:
    // ToNative reads nativeEntry, so the natives are installed here, before a test asks for an
    // entry.
    void SetUp() override {
        ControlTest::SetUp();
        zblib::Game();
        InstallSystemNatives();
    }
};

}  // namespace

TEST_F(ZorbelTween, ScriptTweensRunTheirSecondsAndReplaceEachOther) {
    Project p = HeroProject();
    p.tables = "<Characters tableId=\"0\"><Character id=\"0\" name=\"Hero\">" + link("CharacterStartScene", 0, 4) +
               "</Character></Characters>\n<Scenes tableId=\"4\"><Scene id=\"0\" name=\"Room\">" +
               links("SceneObjects", {0}, 6, true) +
               "</Scene></Scenes>\n<Objects tableId=\"6\"><Object id=\"0\" name=\"Door\"/></Objects>\n";
    ASSERT_TRUE(Load(p));
    // The casts must match the native signatures by hand: object, field, target value, seconds,
    // easing.
    auto toFloat = reinterpret_cast<void (*)(BrnObj*, int32_t, float, float, int32_t)>(ToNative("float"));
    auto toInt = reinterpret_cast<void (*)(BrnObj*, int32_t, int32_t, float, int32_t)>(ToNative("int"));
    auto toPoint = reinterpret_cast<void (*)(BrnObj*, int32_t, const wxPoint*, float, int32_t)>(ToNative("point"));
    ASSERT_TRUE(toFloat && toInt && toPoint);
    TBrnObjRef door = Object(6, 0);
    TBrnObjRef game = control->GetGameObject();
    BrnObj* d = BrnObj::Construct(door);
    BrnObj* g = BrnObj::Construct(game);
    door.SetValue(kObjectScale, 1.0f, static_cast<TSendEventEnum>(0));
    control->UpdateAt(1000);
    // Three lengths run side by side from 1000 ms. At 1100 the scale is 1 + 2 * 100/500 = 1.4, the
    // overlay 100 * 100/1000 = 10 and the point 100/250 of (40, 80), which is (16, 32).
    toFloat(d, kObjectScale, 3.0f, 0.5f, kLinearIn);
    toInt(g, kOverlay, 100, 1.0f, kLinearIn);
    const wxPoint target(40, 80);
    toPoint(d, kObjectPos, &target, 0.25f, kLinearIn);
    control->UpdateAt(1100);
    EXPECT_FLOAT_EQ(door.GetFloat(kObjectScale), 1.4f);
    EXPECT_EQ(game.GetInt(kOverlay), 10);
    EXPECT_EQ(door.GetPoint(kObjectPos), wxPoint(16, 32));
    // 300 ms is past the point tween's 250, so the value must rest on the target and not
    // overshoot.
    control->UpdateAt(1300);
    EXPECT_EQ(door.GetPoint(kObjectPos), target);
    // 500 ms in all.
    control->UpdateAt(1500);
    EXPECT_FLOAT_EQ(door.GetFloat(kObjectScale), 3.0f);
    // A new tween of the same field replaces the one running.
    toInt(g, kOverlay, 0, 0.1f, kLinearIn);
    // The overlay stood at about 50 at 1500. The old tween would give 55 now while the new one
    // falls towards 0, so a value below 50 tells them apart.
    control->UpdateAt(1550);
    const int replaced = game.GetInt(kOverlay);
    control->UpdateAt(1650);
    EXPECT_LT(replaced, 50);
    EXPECT_EQ(game.GetInt(kOverlay), 0);
    // The first overlay tween would have run until 2000 and read 90 here, so a 0 shows that it no
    // longer writes.
    control->UpdateAt(1900);
    EXPECT_EQ(game.GetInt(kOverlay), 0);
    StructDeref(d);
    StructDeref(g);
}

TEST_F(ZorbelTween, DelayAndNextFrameResumeTheCoroutineOnGameControlsFrame) {
    ASSERT_TRUE(Load(HeroProject()));
    // Game control's script calls run the coroutine itself.
    InstallScriptCalls();
    control->UpdateAt(1000);
    CapturedLog log;
    const zblib::Run run = zblib::Execute(
        "class P { static void Co() { Debug.Print(\"step 1\"); Delay(100); Debug.Print(\"step 2\"); NextFrame(); "
        "Debug.Print(\"step 3\"); } static int Main() { Co(); return 1; } }");
    ASSERT_TRUE(run.compiled) << run.report;
    EXPECT_FALSE(run.trapped) << run.log;
    EXPECT_NE(run.log.find("step 1"), std::string::npos) << run.log;
    // Delay(100) began at 1000, so 1050 is too early and 1100 just due. NextFrame then holds step
    // 3 back from the frame that printed step 2.
    control->UpdateAt(1050);
    EXPECT_FALSE(log.Contains("step 2"));
    control->UpdateAt(1100);
    EXPECT_TRUE(log.Contains("step 2")) << log.Text();
    EXPECT_FALSE(log.Contains("step 3"));
    control->UpdateAt(1120);
    EXPECT_TRUE(log.Contains("step 3")) << log.Text();
}

// Brn.SetDelay is a static member that suspends its caller as Delay does:
// generated code hands it the calling coroutine, which resumes after the
// milliseconds given, from inside a loop and an instance method alike.
TEST_F(ZorbelTween, SetDelaySuspendsTheCallingCoroutineForItsMilliseconds) {
    ASSERT_TRUE(Load(HeroProject()));
    InstallScriptCalls();
    control->UpdateAt(1000);
    CapturedLog log;
    const zblib::Run run = zblib::Execute(
        "class W { int n; void Walk() { for (int i = 0; i < 2; i++) { Brn.SetDelay(50.0); n = n + 1; "
        "Debug.Print(\"walked \" + n.ToString()); } } } "
        "class P { static void Co() { Debug.Print(\"before\"); Brn.SetDelay(100.0); Debug.Print(\"after\"); } "
        "static int Main() { Co(); W w = new W(); w.Walk(); return 1; } }");
    ASSERT_TRUE(run.compiled) << run.report;
    EXPECT_FALSE(run.trapped) << run.log;
    EXPECT_NE(run.log.find("before"), std::string::npos) << run.log;
    // Main has returned by now while Co is still suspended, so its second print is missing from
    // the run's own log.
    EXPECT_EQ(run.log.find("after"), std::string::npos) << run.log;
    // Walk's first 50 ms end at 1050 and it resumes on this frame. Its second delay counts from
    // 1060, not 1050, so it is due at 1110: absent at 1100, where Co's 100 ms end, and present at
    // 1120.
    control->UpdateAt(1060);
    EXPECT_TRUE(log.Contains("walked 1")) << log.Text();
    EXPECT_FALSE(log.Contains("after"));
    control->UpdateAt(1100);
    EXPECT_TRUE(log.Contains("after")) << log.Text();
    EXPECT_FALSE(log.Contains("walked 2"));
    control->UpdateAt(1120);
    EXPECT_TRUE(log.Contains("walked 2")) << log.Text();
}

TEST_F(ZorbelTween, ValueTweensCallTheirFunctionEachFrameUntilTheEnd) {
    ASSERT_TRUE(Load(HeroProject()));
    InstallScriptCalls();
    control->UpdateAt(1000);
    const zblib::Run run = zblib::Execute(
        "class P { static int Main() { Brn.Tween(0.0, 10.0, 0.1, Ease.LinearIn, (float v) { Debug.Print(\"value \" + "
        "v.ToString()); }); return 1; } }");
    ASSERT_TRUE(run.compiled) << run.report;
    EXPECT_FALSE(run.trapped) << run.log;
    CapturedLog log;
    // Half of the 100 ms gives 5 and the full time gives 10; the frame at 1150 has to stay silent.
    control->UpdateAt(1050);
    control->UpdateAt(1100);
    control->UpdateAt(1150);
    EXPECT_TRUE(log.Contains("value 5")) << log.Text();
    EXPECT_TRUE(log.Contains("value 10")) << log.Text();
    // Finished after 100 ms: no third call.
    const std::string text = log.Text();
    // Searching from one past the start of "value 10" skips that match itself, so a further value
    // line would be found.
    EXPECT_EQ(text.find("value", text.find("value 10") + 1), std::string::npos) << text;
}
