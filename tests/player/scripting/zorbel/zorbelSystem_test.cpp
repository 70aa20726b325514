// Game-object natives of scripts over an in-memory game: copies, new and
// removed objects, the action-part configuration records, the cursor warp,
// the running dialog over a recording fake, movies' colour and callback, and
// the text position and running animation of the characters of a game.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "data/brnobjref.h"
#include "data/schema/brennacgame.h"
#include "data/schema/character.h"
#include "media/video.h"
#include "player/control/gameControl.h"
#include "player/character/character_fixture.h"
#include "player/runtimeServices.h"
#include "player/object/objectRuntime.h"
#include "player/scripting/movieZorbel.h"
#include "player/scripting/systemZorbel.h"
#include "testutil/capturedlog.h"
#include "zorbel/runtime/ZorbelArrays.h"
#include "zorbel/runtime/ZorbelWrappers.h"
#include "zorbel/runtime/library/ZbValues.h"
#include "zorbel/runtime/library/zbLibraryTest.h"

namespace {

// Passed to CreateObject together with a scene as parent, so that the new object becomes one of
// that scene's children.
constexpr int kSceneObjects = 136;

// The native of a registered member (the overload with that many parameters).
void* NativeOf(const char* cls, const char* member, int params = -1) {
    // Looks the name up in three places in turn: methods, constructor overloads, then properties,
    // so a method wins over a property of the same name. An unregistered class or an unknown
    // member gives null, which the tests assert against before they call. The result has no type:
    // the caller's cast must match the native's real signature, since nothing checks it.
    ClassDef* c = zblib::Class(cls);
    if (!c)
        return nullptr;
    auto fits = [&](FunctionDef* f) {
        // The implicit this parameter is left out of the count, so an instance method that scripts
        // call with one argument is found with params = 1.
        int n = 0;
        for (const bpParam* p : f->params)
            if (p && p->name != pnThis)
                ++n;
        // A negative params takes the first overload of that name, whatever its parameters.
        return TypeName(f->name) == std::string(member) && (params < 0 || n == params);
    };
    for (FunctionDef* f : c->methods)
        if (f && fits(f))
            return f->nativeEntry;
    if (c->constructors)
        for (FunctionDef* f : c->constructors->overloads)
            if (f && fits(f))
                return f->nativeEntry;
    // A property ignores params and gives its getter; the matching setter comes from SetterOf.
    for (FieldDef* p : c->properties)
        if (p && TypeName(p->name) == std::string(member))
            return p->nativeGetter;
    return nullptr;
}
void* SetterOf(const char* cls, const char* member) {
    ClassDef* c = zblib::Class(cls);
    // With no class the loop runs over an empty vector and falls through to null. The conditional
    // yields a temporary vector, which the range-for keeps alive until the loop ends.
    for (FieldDef* p : c ? c->properties : std::vector<FieldDef*>())
        if (p && TypeName(p->name) == std::string(member))
            return p->nativeSetter;
    return nullptr;
}

// Runs fn under a trap, as generated code would call a native; false when
// the native failed the script.
template <class F>
bool Trapped(F fn) {
    // The lambda captures nothing, so it can be passed as a plain function pointer, and fn travels
    // beside it as the untyped context. Results come back through the variables fn captured by
    // reference; when the call fails, they keep what they held before unless the native had
    // already returned.
    return ZbTrappedCall([](void* c) { (*static_cast<F*>(c))(); }, &fn) == ZbTrapResult::Done;
}

// The string owns its text once Set has run, so the test that makes one passes it to
// zb_string::CleanUp when done.
zb_string Str(const char* text) {
    zb_string s{};
    s.Set(text);
    return s;
}

// Gives the natives a game in memory and a log that lets everything through. Both the game hook
// and the log level are global, so TearDown puts them back for the tests that follow.
class ZorbelSystem : public ::testing::Test {
protected:
    void SetUp() override {
        zblib::Game();
        InstallSystemNatives();
        InstallMovieNatives();
        // The natives get their game through this hook, so objects a test creates in zblib::Game()
        // belong to the same game the natives see.
        gZbGame = [] { return static_cast<TBrennac*>(&zblib::Game()); };
        level = wxLog::loglevel;
        // Several tests look for a message in the log, and a lower level could filter it out
        // before it is captured.
        wxLog::SetLogLevel(wxLOG_Max);
    }
    void TearDown() override {
        gZbGame = nullptr;
        wxLog::SetLogLevel(level);
    }
    int level = 0;
};

}  // namespace

// Each coordinate is scaled by area size over resolution, divided by the scale, and moved by the
// area's origin. For the first case 640 * 1920 / 1280 = 960 and 360 * 1080 / 720 = 540; scale 2
// halves that to 480, 270. Point (1, 1) of a 3 by 3 game on a 2 by 2 area comes to 0.67 and is cut
// to 0. A resolution with a zero side or an empty area gives no point at all.
TEST(ZorbelCursor, WarpPointsScaleFromTheGameOntoTheDisplayedArea) {
    struct Case {
        wxPoint p;
        wxSize resolution;
        wxRect area;
        float scale;
        bool warps;
        wxPoint at;
    } cases[] = {
        {{640, 360}, {1280, 720}, {0, 0, 1920, 1080}, 1.0f, true, {960, 540}},
        {{640, 360}, {1280, 720}, {0, 0, 1920, 1080}, 2.0f, true, {480, 270}},
        {{0, 0}, {1280, 720}, {100, 50, 1280, 720}, 1.0f, true, {100, 50}},
        {{1, 1}, {3, 3}, {0, 0, 2, 2}, 1.0f, true, {0, 0}},
        {{640, 360}, {0, 720}, {0, 0, 1920, 1080}, 1.0f, false, {}},
        {{640, 360}, {1280, 720}, {0, 0, 0, 0}, 1.0f, false, {}},
    };
    for (const Case& c : cases) {
        // No expected point is negative, so a result that was never written can't pass for a right
        // one.
        wxPoint at(-7, -7);
        EXPECT_EQ(CursorWarpPoint(c.p, c.resolution, c.area, c.scale, &at), c.warps);
        // A refused warp has no point to compare; only the return value counts there.
        if (c.warps) {
            EXPECT_EQ(at, c.at) << c.p.x << "," << c.p.y << " scale " << c.scale;
        }
    }
}

TEST_F(ZorbelSystem, ACursorWarpWithoutAGameResolutionDoesNothing) {
    // CursorPos belongs to no instance, so its setter takes just the point, by address.
    auto set = reinterpret_cast<void (*)(const wxPoint*)>(SetterOf("System", "CursorPos"));
    ASSERT_NE(set, nullptr);
    CapturedLog log;
    const wxPoint p(640, 360);
    // The missing resolution must not stop the script: the call returns normally and leaves only a
    // log line.
    EXPECT_TRUE(Trapped([&] { set(&p); }));
    EXPECT_TRUE(log.Contains("no game resolution")) << log.Text();
}

// Follows one object through its life: door is the lasting original, copy its temporary duplicate,
// and only the duplicate may be removed. Reference counts matter throughout, because the last
// checks count who still holds the removed object's wrapper.
TEST_F(ZorbelSystem, CopiesNewObjectsAndRemoval) {
    TBrennacGame& game = zblib::Game();
    TBrnObjRef scene = game.CreateObject(eScenes, TBrnObjRef(), -1, true);
    TBrnObjRef door = game.CreateObject(eObjects, scene, kSceneObjects, true);
    door.SetName(L"door");
    BrnObj* wrapper = BrnObj::Construct(door);
    // Instance natives take the wrapper as their first argument, ahead of the script's own
    // parameters.
    auto duplicate = reinterpret_cast<BrnObj* (*)(BrnObj*, const zb_string*)>(NativeOf("BrnObj", "Duplicate"));
    auto create = reinterpret_cast<BrnObj* (*)(BrnObj*, int32_t, const zb_string*)>(NativeOf("BrnObj", "Create"));
    auto remove = reinterpret_cast<void (*)(BrnObj*)>(NativeOf("BrnObj", "Remove"));
    ASSERT_TRUE(duplicate && create && remove);

    zb_string name = Str("door2");
    BrnObj* copy = nullptr;
    ASSERT_TRUE(Trapped([&] { copy = duplicate(wrapper, &name); }));
    ASSERT_NE(copy, nullptr);
    // Being temporary is what later allows Remove to take the copy away; door lacks it and is
    // refused.
    EXPECT_TRUE(copy->obj.IsTemporary());
    EXPECT_EQ(copy->obj.GetName(), L"door2");
    // The copy goes beside its original, under the same parent, so the scene now holds both door
    // and door2.
    EXPECT_EQ(copy->obj.GetParent(), scene);

    // A copy of the scene copies its objects too, all temporary.
    BrnObj* sceneWrapper = BrnObj::Construct(scene);
    zb_string hall = Str("hall");
    BrnObj* sceneCopy = nullptr;
    ASSERT_TRUE(Trapped([&] { sceneCopy = duplicate(sceneWrapper, &hall); }));
    ASSERT_NE(sceneCopy, nullptr);
    TBList copied;
    sceneCopy->obj.GetChildren(copied);
    TBList originals;
    scene.GetChildren(originals);
    EXPECT_EQ(copied.size(), originals.size());
    // door and door2 are both in the scene by now, so its copy must hold at least two objects.
    // Without this check the loop below could pass over an empty list.
    ASSERT_GE(copied.size(), 2u);
    for (size_t i = 0; i < copied.size(); ++i)
        EXPECT_TRUE(TBrnObjRef(copied.at(static_cast<int>(i))).IsTemporary()) << i;
    // The lists hold the objects: let go, as the removal below counts holders.
    copied.clear();
    originals.clear();
    EXPECT_TRUE(sceneCopy->obj.IsTemporary());
    EXPECT_EQ(sceneCopy->obj.GetName(), L"hall");
    // Each wrapper from Construct or Duplicate carries a reference for the caller, given back
    // here.
    StructDeref(sceneCopy);
    StructDeref(sceneWrapper);
    zb_string::CleanUp(&hall);
    {
        CapturedLog log;
        zb_string n = Str("x");
        // Field 17 leads to no known table, so Create fails the script and Trapped returns false,
        // unlike Remove below, which only logs its refusal.
        EXPECT_FALSE(Trapped([&] { create(wrapper, 17, &n); }));
        EXPECT_TRUE(log.Contains("don't know which table the field 17 has")) << log.Text();
        zb_string::CleanUp(&n);
    }
    {
        CapturedLog log;
        // The refusal leaves door whole: it still has its data and its place in the scene.
        remove(wrapper);
        EXPECT_TRUE(log.Contains("can't remove an object which is not temporary"));
        EXPECT_FALSE(door.IsEmpty());
        EXPECT_EQ(door.GetParent(), scene);
    }
    size_t childrenBefore = 0;
    {
        // The list lives in a block of its own so that it lets go of the objects before the
        // removal; otherwise it would still hold the copy.
        TBList before;
        scene.GetChildren(before);
        childrenBefore = before.size();
    }
    remove(copy);
    TBList after;
    scene.GetChildren(after);
    EXPECT_EQ(after.size(), childrenBefore - 1);
    // The removed object and its cached wrapper no longer hold each other:
    // the object has ended and let go of the wrapper, which only the caller
    // holds now, with an empty handle.
    EXPECT_TRUE(copy->obj.IsEmpty());
    EXPECT_EQ(copy->obj.GetObjectPointer(), nullptr);
    // The one strong reference left is the test's own, so the StructDeref below is the last one. A
    // higher count would mean that the ended object still held its wrapper.
    EXPECT_EQ(copy->count & kStrongMask, 1u);
    StructDeref(copy);
    StructDeref(wrapper);
    zb_string::CleanUp(&name);
}

// Init, Assign and CleanUp work on a plain record that owns a string and shares an array. The
// array's count tells after each step whether a reference was taken or dropped as it should be.
TEST_F(ZorbelSystem, ConfigurationRecordsCountTheirSharedOptions) {
    // The natives read and write this record through its address, so the order and types of the
    // fields must match the layout they use.
    struct APConfigInteger {
        zb_string Text;
        int32_t Control, Min, Max, Val;
        varr* Options;
    };
    auto init = reinterpret_cast<void (*)(APConfigInteger*)>(NativeOf("APConfigInteger", "Init"));
    auto assign =
        reinterpret_cast<void (*)(APConfigInteger*, const APConfigInteger*)>(NativeOf("APConfigInteger", "Assign"));
    auto cleanUp = reinterpret_cast<void (*)(APConfigInteger*)>(NativeOf("APConfigInteger", "CleanUp"));
    ASSERT_TRUE(init && assign && cleanUp);
    APConfigInteger a, b;
    // Filling the record with a non-zero pattern first proves that the zeros found after Init were
    // written by Init and were not there by chance.
    std::memset(&a, 0x5A, sizeof a);
    init(&a);
    EXPECT_EQ(a.Text.size, 0u);
    EXPECT_EQ(a.Options, nullptr);
    // The values joined by OR are 0 only if all four are 0.
    EXPECT_EQ(a.Min | a.Max | a.Val | a.Control, 0);
    init(&b);
    b.Text.Set("label");
    b.Max = 9;
    // A new array starts with one reference, which b takes over here without a further count.
    b.Options = ZbNewArray(varr_addr_string, 2);
    varr* options = b.Options;
    assign(&a, &b);
    EXPECT_EQ(std::string(a.Text.View()), "label");
    EXPECT_EQ(a.Max, 9);
    EXPECT_EQ(a.Options, options);
    // The low 16 bits are the reference count: one for b and one that Assign took for a. The text
    // is compared by content, the array by address, as it is shared.
    EXPECT_EQ(options->count & 0xFFFF, 2u);
    // Assigning a record to itself must balance what it takes and drops, so the count stays at 2.
    assign(&a, &a);
    EXPECT_EQ(options->count & 0xFFFF, 2u);
    cleanUp(&b);
    EXPECT_EQ(b.Options, nullptr);
    // Only a's reference is left. The array can still be read here because of it, but no longer
    // after a is cleaned up on the next line.
    EXPECT_EQ(options->count & 0xFFFF, 1u);
    cleanUp(&a);
}

// A plug-in script fills a configuration object through its records and
// hands it on; the object's end releases the strings and arrays it held.
TEST_F(ZorbelSystem, ScriptsFillAnActionPartConfigurationThatReleasesWhatItHeld) {
    // The script prints its values at each stage and the checks below search the log for them.
    // Setting c to null after the registration drops the script's own reference to the
    // configuration, so its end can be seen in the array's count.
    const zblib::Run run = zblib::Execute(
        "class P { static int Main() { string[] options = [\"up\", \"down\"]; "
        "ActionPartConfig c = new ActionPartConfig(); "
        "Debug.Print(\"fresh \" + c.IsIf.ToString() + \" [\" + c.Group + \"] \" + c.Integer1.Max.ToString()); "
        "c.IsIf = true; c.Group = \"Lift\"; c.Link1.Text = \"Scenes\"; c.Integer1.Max = 9; "
        "c.Integer1.Options = options; c.String.Options = options; c.Link1Filter = options; "
        "Debug.Print(\"held \" + options.Refcount.ToString()); "
        "Debug.Print(c.Group + \" \" + c.Link1.Text + \" \" + c.Integer1.Max.ToString() + \" \" + "
        "c.Integer1.Options[1] + \" \" + c.IsIf.ToString()); "
        "Editor.RegisterActionPart(\"Lift\", c); c = null; "
        "Debug.Print(\"after \" + options.Refcount.ToString()); return 1; } }");
    // A script that did not compile has no log worth searching, so the test stops here with the
    // compiler's report.
    ASSERT_TRUE(run.compiled) << run.report;
    EXPECT_FALSE(run.trapped) << run.log;
    EXPECT_NE(run.log.find("fresh false [] 0"), std::string::npos) << run.log;
    // Four holders: the script's variable options, Integer1.Options, String.Options and
    // Link1Filter.
    EXPECT_NE(run.log.find("held 4"), std::string::npos) << run.log;
    EXPECT_NE(run.log.find("Lift Scenes 9 down true"), std::string::npos) << run.log;
    // The three references held by the configuration are gone and only the script's variable
    // remains, so the registration has not kept the object alive either.
    EXPECT_NE(run.log.find("after 1"), std::string::npos) << run.log;
}

namespace {

// The running dialog, recorded.
class RecordingDialog : public TDialogService {
public:
    bool IsRunning() override { return true; }
    void HandleMouseClick() override { calls.push_back("click"); }
    int GetCurrentDialogPart() override { return option; }
    // Storing the value as well as recording the call lets a later read of the current option
    // return what was last set; SelectOption depends on that.
    void SetCurrentDialogPart(int i) override {
        option = i;
        calls.push_back("option " + std::to_string(i));
    }
    int GetCurrentScrollPosition() override { return scroll; }
    void SetCurrentScrollPosition(int p) override {
        scroll = p;
        calls.push_back("scroll " + std::to_string(p));
    }
    // With three parts, options 0 to 2 are in range; the values 99 and -1 used below are not.
    int GetDialogPartsCount() override { return 3; }
    int option = 0, scroll = 0;
    std::vector<std::string> calls;
};

}  // namespace

TEST_F(ZorbelSystem, DialogValuesOutsideTheRunningDialogAreIgnored) {
    RecordingDialog dialog;
    // Only the dialog service is replaced in a copy of the current services, and the saved set
    // goes back at the end, before the fake dialog goes out of scope.
    const TRuntimeServices before = Runtime();
    TRuntimeServices services = before;
    services.dialog = &dialog;
    SetRuntimeServices(services);
    auto setOption = reinterpret_cast<void (*)(BrnObj*, int32_t)>(SetterOf("Dialog", "CurrentOption"));
    auto setScroll = reinterpret_cast<void (*)(BrnObj*, int32_t)>(SetterOf("Dialog", "ScrollPosition"));
    auto count = reinterpret_cast<int32_t (*)(BrnObj*)>(NativeOf("Dialog", "OptionCount"));
    auto select = reinterpret_cast<void (*)(BrnObj*)>(NativeOf("Dialog", "SelectOption"));
    ASSERT_TRUE(setOption && setScroll && count && select);
    CapturedLog log;
    // Null stands in the place of the object argument, as the dialog is reached through the
    // runtime services.
    setOption(nullptr, 2);
    setOption(nullptr, 99);
    setOption(nullptr, -1);
    setScroll(nullptr, 1);
    setScroll(nullptr, 99);
    select(nullptr);
    EXPECT_EQ(count(nullptr), 3);
    // Of the five values set, only option 2 and scroll position 1 reach the dialog. SelectOption
    // then sets the current option once more, hence the second "option 2", and clicks.
    EXPECT_EQ(dialog.calls, (std::vector<std::string>{"option 2", "scroll 1", "option 2", "click"}));
    EXPECT_TRUE(log.Contains("option 99 is not one of the 3 shown")) << log.Text();
    SetRuntimeServices(before);
}

// The file does not exist, so the movie has ended from the start: both Draw calls return false,
// yet the callback runs only once and n stays 1. Setting Loop on such a movie has no effect, and
// its duration is 0. The script returns 1 only if all of this holds together.
TEST_F(ZorbelSystem, MovieCallbacksAreCountedAndCalledOnceAtTheEnd) {
    const zblib::Run run = zblib::Execute(
        "class P { static int n; static int Main() { Movie m = Movie.Open(\"brnpath:/no/such/video.mkv\"); "
        "Func<void> f = { n = n + 1; }; m.Callback = f; Func<void> a = m.Callback; Func<void> b = m.Callback; "
        "bool first = m.Draw(); bool second = m.Draw(0.0, 0.0, 10.0, 10.0); m.Loop = true; "
        "if (a != null && !first && !second && n == 1 && !m.Loop && m.Duration == 0.0) { return 1; } return 0; } }");
    ASSERT_TRUE(run.compiled) << run.report;
    EXPECT_FALSE(run.trapped) << run.log;
    EXPECT_EQ(run.result, 1) << run.log;
}

TEST_F(ZorbelSystem, MovieColourBytesAndCallbackCounts) {
    // The test keeps the raw pointer to look at the movie directly, and uses it only while the
    // script object m is alive.
    auto* movie = new TMovie();
    movie->Initialize(false);
    zb_Movie* m = NewScriptMovie(movie, true);
    auto getColour = reinterpret_cast<void (*)(ZbColor*, zb_Movie*)>(NativeOf("Movie", "Color"));
    auto setColour = reinterpret_cast<void (*)(zb_Movie*, const ZbColor*)>(SetterOf("Movie", "Color"));
    auto getCallback = reinterpret_cast<void* (*)(zb_Movie*)>(NativeOf("Movie", "Callback"));
    auto setCallback = reinterpret_cast<void (*)(zb_Movie*, void*)>(SetterOf("Movie", "Callback"));
    ASSERT_TRUE(getColour && setColour && getCallback && setCallback);
    const ZbColor c{1.0f, 0.5f, 0.0f, 1.0f};
    setColour(m, &c);
    const wxColour bytes = movie->GetColour();
    EXPECT_EQ(bytes.red, 255);
    // Components are cut down to bytes, not rounded: 0.5 * 255 = 127.5 becomes 127.
    EXPECT_EQ(bytes.green, 127);
    EXPECT_EQ(bytes.blue, 0);
    EXPECT_EQ(bytes.alpha, 255);
    ZbColor back{};
    getColour(&back, m);
    EXPECT_FLOAT_EQ(back.r, 1.0f);
    // The getter reads the stored byte back, 127 / 255 = 0.498, so the 0.5 that was set does not
    // return exactly.
    EXPECT_NEAR(back.g, 0.498f, 0.001f);
    EXPECT_FLOAT_EQ(back.a, 1.0f);

    // A closure stand-in: a counted object with the runtime's table.
    const zblib::Run run = zblib::Execute("class P { static Func<void> f; static int Main() { f = { }; return 1; } }");
    ASSERT_TRUE(run.compiled) << run.report;
    void* f = nullptr;
    ASSERT_TRUE(Trapped([&] { f = getCallback(m); }));
    // A movie without a callback gives null and doesn't fail the script.
    EXPECT_EQ(f, nullptr);
    f = ZbNewArray(varr_addr_int, 1);  // any counted script object
    setCallback(m, f);
    // One reference is the test's own from ZbNewArray, the other was taken by the movie.
    EXPECT_EQ(static_cast<Struct*>(f)->count & 0xFFFF, 2u);
    void* a = getCallback(m);
    void* b = getCallback(m);
    EXPECT_EQ(a, f);
    EXPECT_EQ(b, f);
    // Every read hands its caller a new reference, so two reads raise the count from 2 to 4, and
    // both must be released below.
    EXPECT_EQ(static_cast<Struct*>(f)->count & 0xFFFF, 4u);
    StructDeref(a);
    StructDeref(b);
    setCallback(m, nullptr);
    // Clearing the callback drops the movie's reference; after the two releases above, only the
    // test's own is left.
    EXPECT_EQ(static_cast<Struct*>(f)->count & 0xFFFF, 1u);
    StructDeref(f);
    StructDeref(m);
}

// A plug-in's typed-script action part goes into game control's table under
// the id of its name, holding a reference; an unknown name is refused.
TEST_F(ZorbelSystem, PluginsRegisterTheirActionPartFunctions) {
    // The references go through the script calls, which count them as the
    // player's own do.
    struct CountingScripts : TScriptCallService {
        // The current services are saved before this object puts itself in as the script service.
        // It lives until the end of the test, so the release of the table further down still goes
        // through it.
        CountingScripts() : before(Runtime()) {
            TRuntimeServices counting = before;
            counting.scripts = this;
            SetRuntimeServices(counting);
        }
        ~CountingScripts() override { SetRuntimeServices(before); }
        void AddRef(void* object) override {
            if (object)
                StructRef(object);
        }
        void Release(void* object) override {
            if (object)
                StructDeref(object);
        }
        const TRuntimeServices before;
    } scripts;
    auto registerPart = reinterpret_cast<void (*)(const zb_string*, void*)>(NativeOf("Player", "RegisterActionPart"));
    ASSERT_NE(registerPart, nullptr);
    // Empties the table first, so the later checks on its size don't depend on earlier tests.
    ReleaseActionParts();
    // The registration goes from name to id to table slot: "Lift" gives 7, and the function is
    // stored under 7. "Other" has no entry here.
    fieldsForCurrentPlugin["Lift"] = 7;
    varr* function = ZbNewArray(varr_addr_string, 0);
    // Later counts are compared with this starting value, so the test sees only what the table
    // adds or drops.
    const unsigned before = function->count & 0xFFFF;
    zb_string lift = Str("Lift"), other = Str("Other");
    EXPECT_TRUE(Trapped([&] { registerPart(&lift, function); }));
    ASSERT_EQ(ActionPartToZBFunc.count(7), 1u);
    EXPECT_EQ(ActionPartToZBFunc[7], function);
    EXPECT_EQ(function->count & 0xFFFF, before + 1);
    {
        CapturedLog log;
        // An unknown name is logged and skipped without failing the script, and the table keeps
        // its single entry.
        EXPECT_TRUE(Trapped([&] { registerPart(&other, function); }));
        EXPECT_NE(log.Text().find("Other id not found"), std::string::npos);
    }
    EXPECT_EQ(ActionPartToZBFunc.size(), 1u);
    // The table gives back the reference it took, which brings the count to where it started; the
    // test's own is dropped after that.
    ReleaseActionParts();
    EXPECT_EQ(function->count & 0xFFFF, before);
    StructDeref(function);
    zb_string::CleanUp(&lift);
    zb_string::CleanUp(&other);
}

// The mouse event's Capture and Skip leave the event as it was.
TEST_F(ZorbelSystem, CapturingOrSkippingAMouseEventChangesNothing) {
    for (const char* member : {"Capture", "Skip"}) {
        auto fn = reinterpret_cast<void (*)(void*)>(NativeOf("MouseEvent", member));
        ASSERT_NE(fn, nullptr) << member;
        // The buffer is only a block of known bytes, so a write by the native to any of these 16
        // shows as a changed value.
        unsigned char event[16];
        std::memset(event, 0x5A, sizeof event);
        fn(event);
        for (unsigned char b : event)
            EXPECT_EQ(b, 0x5A) << member;
    }
}

namespace {

// A running character whose sprite rectangle the test sets (the animations
// of the fixture have no pictures to measure).
struct SpriteCharacter : THCharacter {
    using THCharacter::THCharacter;
    // Returns whatever rectangle the test stored; until then it is empty.
    wxRect GetCurrentSpriteRect() const override { return sprite; }
    wxRect sprite{0, 0, 0, 0};
};
struct SpriteRuntime : chartest::CharRuntime {
    // Every character made through this runtime is a SpriteCharacter, which is what makes the cast
    // in the test below valid.
    std::unique_ptr<TRuntimeCharacter> NewCharacter(const TBrnObjRef& c) override {
        return std::make_unique<SpriteCharacter>(c, TBrnObjRef());
    }
};

// The characters of a loaded game on a shown room, as game control runs them.
class ZorbelCharacterNatives : public chartest::CharacterTest {
protected:
    void SetUp() override {
        CharacterTest::SetUp();
        // Must come before the test calls Build, so that the game's characters are made by this
        // runtime.
        spriteRuntime.Install();
        zblib::Game();
        InstallSystemNatives();
    }
    SpriteRuntime spriteRuntime;
};

}  // namespace

// The top centre of the running character's sprite (half an odd width rounds
// down) and its running animation; a character without one, or one the
// running game does not hold, gives (0, 0) and a wrapper of an empty
// reference, never the values of the current character.
TEST_F(ZorbelCharacterNatives, TextPositionAndCurrentAnimationFollowTheRunningCharacter) {
    Build();
    auto textPosition = reinterpret_cast<void (*)(wxPoint*, BrnObj*)>(NativeOf("Character", "TextPosition"));
    auto currentAnimation = reinterpret_cast<BrnObj* (*)(BrnObj*)>(NativeOf("Character", "CurrentAnimation"));
    ASSERT_TRUE(textPosition && currentAnimation);
    // The hero needs an outfit with a standing animation, linked as its current outfit, before a
    // frame can start that animation.
    TBrnObjRef outfit = NewOutfit(hero->object);
    TBrnObjRef standing = NewAnim(outfit, TTOutfit::OutfitStandingAnimations, 0);
    hero->object.SetValue(TTCharacter::CharacterDirection, 0, eSendNever);
    hero->object.SetLink(TTCharacter::CharacterCurrentOutfit, outfit, true);
    Frame(40);
    // Stops the test early if the frame did not start the animation, as the hero's case below
    // rests on it.
    ASSERT_EQ(AnimName(hero->currentAnimation), "a383_0");
    // With x 100 and width 41 the centre is 100 + 20 = 120, and the top is 50, which gives the
    // expected (120, 50).
    static_cast<SpriteCharacter*>(static_cast<TGCharacter*>(hero))->sprite = wxRect(100, 50, 41, 80);
    // Exists in the database but was created after the game was built, so no running character
    // stands for it.
    TBrnObjRef stranger = db().CreateObject(eCharacters, TBrnObjRef(), -1, true);
    struct Case {
        const char* name;
        TBrnObjRef character;
        wxPoint text;
        TBrnObjRef animation;
    } cases[] = {
        {"the hero, standing", hero->object, wxPoint(120, 50), standing},
        {"a character without an animation", villain->object, wxPoint(0, 0), TBrnObjRef()},
        {"a character the running game does not hold", stranger, wxPoint(0, 0), TBrnObjRef()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BrnObj* w = BrnObj::Construct(c.character);
        // The two cases without a sprite position must have (0, 0) written for them; a point left
        // untouched would still read (-7, -7).
        wxPoint at(-7, -7);
        ASSERT_TRUE(Trapped([&] { textPosition(&at, w); }));
        EXPECT_EQ(at, c.text);
        BrnObj* a = nullptr;
        ASSERT_TRUE(Trapped([&] { a = currentAnimation(w); }));
        // Even without an animation the script gets a wrapper, never null; it is the reference
        // inside that is empty.
        ASSERT_NE(a, nullptr);
        // The running animation's own object, through which the
        // ActiveAnimation members find it; its data is the animation shown.
        TGAnimation* running = TGAnimation::GetAnimationByObject(a->obj);
        EXPECT_EQ(a->obj.IsEmpty(), c.animation.IsEmpty());
        // The wrapper holds the running animation and not its data, so the comparison goes through
        // GetDataObject. With nothing running, an empty reference is compared instead.
        EXPECT_EQ(running ? running->GetDataObject() : TBrnObjRef(), c.animation);
        StructDeref(a);
        StructDeref(w);
    }
}
