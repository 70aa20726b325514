// Event handlers and object lists: sharing, adding and removing closures,
// calls over a snapshot, failures, and the small natives beside them.

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "zorbel/runtime/ZorbelHandlers.h"
#include "zorbel/zbNodes.h"
#include "zorbel/runtime/zbRuntimeTest.h"

using namespace zbrt;

namespace {

// A closure: table (slot 2 invokes), count word, first captured value.
struct TestClosure : Struct {
    void* first;
};

std::vector<std::string> gCalls;
// Lets closure bodies reach the handler under test, since they are not passed it; set for the
// lifetime of a Fixture.
ZBEventHandler* gHandler = nullptr;
// The closure that CallRemoveOther takes out of the list, not the one that removes itself.
void* gSelfRemoving = nullptr;
int gDestroyed = 0;

// Sits in slot 0 of the closures' table and runs when the last reference goes, so the counter
// shows how many closures have died.
void Destroy(void*) { ++gDestroyed; }
void CallA(TestClosure* c, int32_t x, int32_t y) {
    gCalls.push_back("A" + std::to_string(reinterpret_cast<intptr_t>(c->first)) + ":" + std::to_string(x) + "," +
                     std::to_string(y));
}
void CallB(TestClosure* c) { gCalls.push_back("B" + std::to_string(reinterpret_cast<intptr_t>(c->first))); }
void CallFail(TestClosure*) {
    gCalls.push_back("F");
    jit_fail("closure broke");
}
void CallRemoveSelf(TestClosure* c) {
    gCalls.push_back("R");
    // Takes the running closure out of its own list; the reference held by the call's snapshot
    // keeps it alive until the call is over.
    ZBEventHandler::SubAssign(gHandler, c);
}
// Removes another listed closure (of function B) before it is reached.
void CallRemoveOther(TestClosure*) {
    gCalls.push_back("O");
    ZBEventHandler::SubAssign(gHandler, gSelfRemoving);
}

// Each function F gets one static table, built on first use with F in slot 2, so closures made
// from the same F compare as the same function. The closure starts with a count of 1 that belongs
// to the caller, who gives it up with ScopeFuncDeref.
template <auto F>
TestClosure* Make(intptr_t first) {
    static void** table = [] {
        static CompleteObjectLocator locator = [] {
            CompleteObjectLocator l;
            l.signature = kNativeTableMark;
            // Must agree with the size of the NativeTable below.
            l.nativeSlots = 3;
            return l;
        }();
        static NativeTable<3> t{&locator, {reinterpret_cast<void*>(&Destroy), nullptr, reinterpret_cast<void*>(F)}};
        return t.Table();
    }();
    auto* c = static_cast<TestClosure*>(zbAllocObject(sizeof(TestClosure)));
    c->vtable = table;
    c->count = 1;
    c->first = reinterpret_cast<void*>(first);
    return c;
}

struct Fixture {
    std::vector<void*> list;
    // Points at the list in the same object, so a Fixture must not be copied: the copy's handler
    // would still use the first one's list.
    ZBEventHandler h{&list};
    Fixture() {
        gCalls.clear();
        gDestroyed = 0;
        gHandler = &h;
    }
    // Gives up only the references the list still holds; a test releases those it got from Make
    // itself.
    ~Fixture() {
        for (void* c : list)
            ScopeFuncDeref(c);
        gHandler = nullptr;
    }
};

}  // namespace

TEST(ZbHandlers, CopiesShareOneList) {
    Fixture f;
    ZBEventHandler copy{nullptr};
    ZBEventHandler::Assign(&copy, &f.h);
    ZBEventHandler clone{nullptr};
    ZBEventHandler::Clone(&clone, &copy);
    TestClosure* b = Make<&CallB>(7);
    ZBEventHandler::AddAssign(&copy, b);
    ZBEventHandler::Call(&clone);
    EXPECT_EQ(gCalls, (std::vector<std::string>{"B7"}));
    // One reference is the test's and one the list's; the three handlers share the list and add
    // none of their own.
    EXPECT_EQ(b->count, 2u);
    // Cleaning up one of the sharing handlers must leave the list and its entry alone.
    ZBEventHandler::Cleanup(&copy);
    EXPECT_EQ(f.list.size(), 1u);
    ScopeFuncDeref(b);
}

TEST(ZbHandlers, RemovingMatchesFunctionAndCapturedValue) {
    Fixture f;
    TestClosure* b = Make<&CallB>(1);
    ZBEventHandler::AddAssign(&f.h, b);
    ZBEventHandler::AddAssign(&f.h, b);
    TestClosure* sameFnOtherValue = Make<&CallB>(2);
    TestClosure* otherFnSameValue = Make<&CallA>(1);
    ZBEventHandler::AddAssign(&f.h, sameFnOtherValue);
    ZBEventHandler::AddAssign(&f.h, otherFnSameValue);
    // One reference from Make and one for each of the two times it was added, as duplicates are
    // kept.
    EXPECT_EQ(b->count, 3u);

    // Another function with the same captured value removes nothing.
    TestClosure* probe = Make<&CallA>(9);
    // The probe has the function of otherFnSameValue but captures 9 instead of 1, so no entry
    // matches on both.
    ZBEventHandler::SubAssign(&f.h, probe);
    EXPECT_EQ(f.list.size(), 4u);
    // The same function and value (another closure object) removes both entries.
    TestClosure* twin = Make<&CallB>(1);
    ZBEventHandler::SubAssign(&f.h, twin);
    EXPECT_EQ(f.list, (std::vector<void*>{sameFnOtherValue, otherFnSameValue}));
    // Removing both entries gives back two of the three references and leaves the test's own.
    EXPECT_EQ(b->count, 1u);
    EXPECT_EQ(twin->count, 1u) << "the closure passed in is not released";
    for (TestClosure* c : {b, probe, twin, sameFnOtherValue, otherFnSameValue})
        ScopeFuncDeref(c);
}

TEST(ZbHandlers, CallPassesArgumentsInListOrder) {
    Fixture f;
    TestClosure* a = Make<&CallA>(1);
    TestClosure* a2 = Make<&CallA>(2);
    ZBEventHandler::AddAssign(&f.h, a);
    ZBEventHandler::AddAssign(&f.h, a2);
    ZBEventHandler::Call_2(&f.h, 3, -4);
    ZBEventHandler::Call_1(&f.h, 5);
    EXPECT_EQ(gCalls[0], "A1:3,-4");
    EXPECT_EQ(gCalls[1], "A2:3,-4");
    // CallA takes two numbers but Call_1 passes one, so what follows the comma is not defined and
    // only the start of the text is compared.
    EXPECT_EQ(gCalls[2].substr(0, 4), "A1:5");
    ScopeFuncDeref(a);
    ScopeFuncDeref(a2);
}

TEST(ZbHandlers, ClosureRemovingItselfOrAnotherDuringCall) {
    Fixture f;
    TestClosure* self = Make<&CallRemoveSelf>(1);
    TestClosure* b = Make<&CallB>(5);
    gSelfRemoving = b;
    TestClosure* other = Make<&CallRemoveOther>(2);
    ZBEventHandler::AddAssign(&f.h, self);
    ZBEventHandler::AddAssign(&f.h, other);
    ZBEventHandler::AddAssign(&f.h, b);
    ScopeFuncDeref(self);  // the list holds the only references now
    ScopeFuncDeref(b);
    gDestroyed = 0;
    // The snapshot holds self, other and b. Self leaves the list while running, then other takes b
    // out, and b is skipped because the list is checked again before its turn. Only the snapshot
    // still holds self and b by then, so both die when it is released.
    ZBEventHandler::Call(&f.h);
    // The self-removing closure ran to its end; b was removed before its turn.
    EXPECT_EQ(gCalls, (std::vector<std::string>{"R", "O"}));
    EXPECT_EQ(f.list, (std::vector<void*>{other}));
    EXPECT_EQ(gDestroyed, 2) << "both removed closures are released once the call is over";
    // Drops the test's reference; the one held by the list goes with the fixture.
    ScopeFuncDeref(other);
    gSelfRemoving = nullptr;
}

TEST(ZbHandlers, FailingClosureEndsTheCallAtTheCallersTrap) {
    Fixture f;
    TrapLog log;
    TestClosure* fail = Make<&CallFail>(0);
    TestClosure* b = Make<&CallB>(3);
    ZBEventHandler::AddAssign(&f.h, fail);
    ZBEventHandler::AddAssign(&f.h, b);
    bool after = false;
    EXPECT_FALSE(Trapped([&] {
        ZBEventHandler::Call(&f.h);
        after = true;
    }));
    EXPECT_FALSE(after);
    EXPECT_EQ(gCalls, (std::vector<std::string>{"F"}));
    // One reference is the test's and one the list's. The failure jumps out of the call, so the
    // snapshot has to be released on that path too, or the count would stay at 3.
    EXPECT_EQ(fail->count, 2u) << "the snapshot's references are released";
    EXPECT_EQ(b->count, 2u);
    EXPECT_EQ(executionContextIndex, -1);
    EXPECT_EQ(std::string(log.Text()).find("closure broke") != std::string::npos, true);
    ScopeFuncDeref(fail);
    ScopeFuncDeref(b);
}

TEST(ZbHandlers, NullListsAndClosures) {
    ZBEventHandler none{nullptr};
    ZBEventHandler::Call(&none);
    // Removing from a handler without a list does nothing, whereas adding to one is a script
    // failure.
    ZBEventHandler::SubAssign(&none, nullptr);
    TrapLog log;
    TestClosure* b = Make<&CallB>(1);
    EXPECT_FALSE(Trapped([&] { ZBEventHandler::AddAssign(&none, b); }));
    EXPECT_TRUE(log.Contains("nullcheck fail"));
    // The failure comes before a reference is taken, so the caller still has just its own to
    // release.
    EXPECT_EQ(b->count, 1u);
    ScopeFuncDeref(b);
}

TEST(ZbHandlers, MainLoopListsAreMadeOnce) {
    EXPECT_EQ(BrnMainLoop().list, BrnMainLoop().list);
    EXPECT_EQ(BrnIIEvent().list, BrnIIEvent().list);
    EXPECT_NE(BrnMainLoop().list, BrnIIEvent().list);
    std::vector<void*> scopes;
    gZbUpdateScopes = &scopes;
    EXPECT_EQ(BrnObjGetOnUpdate().list, &scopes);
    // Must be reset before scopes is destroyed, or the global would point at a dead vector.
    gZbUpdateScopes = nullptr;
}

TEST(ZbHandlers, StructListCountsByIdentity) {
    Probe::Destroyed() = 0;
    std::vector<void*> held;
    StructList l{&held};
    StructList other{nullptr};
    StructList::Assign(&other, &l);
    Probe* p = Probe::Make(1);
    StructList::AddAssign(&other, p);
    StructList::AddAssign(&l, p);
    // One reference from Make and one per entry, though the entries were added through two
    // StructLists that share one vector.
    EXPECT_EQ(p->Strong(), 3u);
    Probe* q = Probe::Make(2);
    // q was never added, so this leaves the list unchanged; the next line removes both entries of
    // p at once, taking its count from 3 to 1.
    StructList::SubAssign(&l, q);
    StructList::SubAssign(&l, p);
    EXPECT_TRUE(held.empty());
    EXPECT_EQ(p->Strong(), 1u);
    StructDeref(p);
    StructDeref(q);
    EXPECT_EQ(Probe::Destroyed(), 2);
}

TEST(ZbHandlers, HookListsAreReleasedAndEmptied) {
    Probe::Destroyed() = 0;
    StructList text{GetTextTextHookList()};
    StructList render{GetTextRenderHookList()};
    Probe* p = Probe::Make(1);
    StructList::AddAssign(&text, p);
    StructList::AddAssign(&render, p);
    StructDeref(p);
    ZbReleaseHandlerLists();
    EXPECT_TRUE(TextTextHooks().empty());
    EXPECT_TRUE(TextRenderHooks().empty());
    // The test's reference is already gone, so p dies only if both lists give up theirs, and it
    // must be destroyed once, not once per list.
    EXPECT_EQ(Probe::Destroyed(), 1);
}

TEST(ZbNativesSmall, TextsNumbersAndEnums) {
    struct Row {
        int32_t value;
        const char* text;
    };
    for (Row r : {Row{0, "0"}, Row{-17, "-17"}, Row{INT_MIN, "-2147483648"}, Row{INT_MAX, "2147483647"}}) {
        zb_string s;
        zb_int::ToString_1(&s, r.value);
        EXPECT_EQ(s.View(), r.text);
        zb_string::CleanUp(&s);
    }
    EnumDef e(TypeLookup("ZbParseEnum"));
    e.values.emplace_back("Red", 4);
    e.values.emplace_back("Green", 9);
    // Parses through a temporary string that is cleaned up before returning. A name must match in
    // full and in case; no match, an empty text or a null enum gives -1.
    auto parse = [](const char* text, EnumDef* d) {
        zb_string s{};
        s.Set(text);
        const int32_t v = enumParse(s, d);
        zb_string::CleanUp(&s);
        return v;
    };
    EXPECT_EQ(parse("Green", &e), 9);
    EXPECT_EQ(parse("green", &e), -1);
    EXPECT_EQ(parse("Gree", &e), -1);
    EXPECT_EQ(parse("", &e), -1);
    EXPECT_EQ(parse("Red", nullptr), -1);

    Probe* p = Probe::Make(1);
    StructWeakRef(p);
    // The strong count is in the low 16 bits and the weak count above it: one of each is 0x10000 +
    // 1.
    EXPECT_EQ(zb_object::Refcount(p), 0x10001u);
    StructWeakDeref(p);
    StructDeref(p);

    // Made-up addresses will do, because the pointer helpers copy the value and never read through
    // it.
    void* a = reinterpret_cast<void*>(1);
    void* b = reinterpret_cast<void*>(2);
    PtrAssign(a, b);
    EXPECT_EQ(a, b);
    EXPECT_EQ(PtrClone(b), b);
    EXPECT_EQ(make_closure(nullptr), nullptr);
}

TEST(ZbNativesSmall, PrintStringFollowsTheLogLevel) {
    TrapLog log;
    // The log level is process-wide, so it is put back before the checks for the tests that
    // follow.
    const int level = wxLog::loglevel;
    wxLog::SetLogLevel(wxLOG_Warning);
    s_PrintString("hidden line");
    wxLog::SetLogLevel(wxLOG_Info);
    s_PrintString("shown line");
    wxLog::SetLogLevel(level);
    EXPECT_FALSE(log.Contains("hidden line"));
    EXPECT_TRUE(log.Contains("shown line"));
}

TEST(ZbNativesSmall, FilePutContents) {
    // The process id keeps test runs going on at the same time out of each other's directory.
    const auto dir = std::filesystem::temp_directory_path() / ("zbput" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string path = (dir / "out.txt").string();
    // The length is given because the text has a zero byte inside; a write that stopped there
    // would leave only "a" in the file.
    file_put_contents(path.c_str(), std::string("a\0b", 3));
    std::ifstream in(path, std::ios::binary);
    std::string back((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(back, std::string("a\0b", 3));
    const std::string missing = (dir / "no" / "such" / "x.txt").string();
    // The parent directories do not exist, so the write fails; it must return normally and create
    // nothing.
    file_put_contents(missing.c_str(), "text");
    EXPECT_FALSE(std::filesystem::exists(missing));
    std::filesystem::remove_all(dir);
}
