// Engine-object wrappers over a small game database: one cached wrapper
// per object, identity and text, fields, lists round-tripped, and the
// natives over whole tables.

#include <gtest/gtest.h>

#include "data/datahooks.h"
#include "data/testschema.h"  // tests/data
#include "zorbel/runtime/ZorbelWrappers.h"
#include "zorbel/runtime/zbRuntimeTest.h"

using namespace zbrt;

namespace {

// Every test here builds a Db, which owns a fresh game database and makes it the game the natives
// see through gZbGame, then takes object handles from ts::NamedObject and wraps them with
// BrnObj::Construct. References are counted by hand: a wrapper, list, array or enumerator that a
// native returns is given back with StructDeref, and the reference in an engine object's cache
// goes last, through Uncache. Text does the same for strings a native fills in. The destructor
// body runs before the members are destroyed, so gZbGame is null again by the time the database
// goes.
struct Db {
    ts::TTestBrennac db;
    Db() {
        EnsureArrays();
        // The published classes the list natives fill.
        ArrayClassOf(type_int);
        ArrayClassOf(type_float);
        ArrayClassOf(type_bool);
        ArrayClassOf(type_string);
        ArrayClassOf(ObjectType());
        // A static initialiser runs only once, so the assignment after it is what points at the
        // database of the second and later Db. Being static, the pointer is also usable in the
        // lambda without a capture, and it is read at call time.
        static ts::TTestBrennac* current = nullptr;
        current = &db;
        gZbGame = [] { return static_cast<TBrennac*>(current); };
    }
    ~Db() { gZbGame = nullptr; }
};

// Drops the wrapper the object's cache holds.
void Uncache(const TBrnObjRef& r) {
    // The object must exist and already have been wrapped, since its pointer is used at once and
    // the reference released below is the one Construct left in the cache.
    TBrennacObject* o = r.GetObjectPointer();
    BrnObj* w = o->GetZbObject();
    // The slot is emptied before the reference is released, so the object doesn't point at a
    // wrapper that StructDeref may just have freed.
    o->SetZbObject(nullptr);
    StructDeref(w);
}

// Copies the characters out before the string's storage is released. The argument is left cleaned
// up, so one zb_string variable can take the results of several natives in turn.
std::string Text(zb_string& s) {
    std::string t(s.View());
    zb_string::CleanUp(&s);
    return t;
}

}  // namespace

TEST(ZbWrappers, OneCachedWrapperPerObject) {
    Db d;
    TBrnObjRef scene = ts::NamedObject(d.db, 4, "Hall");
    BrnObj* a = BrnObj::Construct(scene);
    EXPECT_EQ(a->count & kStrongMask, 2u) << "the cache's reference and the caller's";
    BrnObj* b = BrnObj::Construct(scene);
    EXPECT_EQ(a, b);
    // The second call finds the cached wrapper and adds only its caller's reference, so 2 becomes
    // 3. The two releases below bring it back to the cache's 1, which Uncache drops.
    EXPECT_EQ(a->count & kStrongMask, 3u);
    EXPECT_EQ(a->vtable, ZbBrnObjTable());
    StructDeref(a);
    StructDeref(b);
    // An empty handle gives a new wrapper each time.
    BrnObj* e1 = BrnObj::Construct(TBrnObjRef());
    BrnObj* e2 = BrnObj::Construct(TBrnObjRef());
    EXPECT_NE(e1, e2);
    // With no engine object there is no cache to hold a reference, so the count is the caller's 1
    // and a single StructDeref is enough.
    EXPECT_EQ(e1->count, 1u);
    StructDeref(e1);
    StructDeref(e2);
    Uncache(scene);
}

TEST(ZbWrappers, IdentityAndText) {
    Db d;
    TBrnObjRef scene = ts::NamedObject(d.db, 4, "Hall");
    BrnObj* w = BrnObj::Construct(scene);
    zb_string s{};
    BrnObj::ToString(&s, w);
    // The text joins the object's name, its number and its table with commas. The number is read
    // from the handle because the database chooses it; 4 is the table given to NamedObject.
    EXPECT_EQ(Text(s), "brnobj:Hall," + std::to_string(scene.GetId().nr) + ",4");
    BrnObj::GetName(&s, w);
    EXPECT_EQ(Text(s), "Hall");
    EXPECT_EQ(BrnObj::GetTableId(w), 4);
    EXPECT_EQ(BrnObj::GetId(w), scene.GetId().nr);
    EXPECT_FALSE(BrnObj::Eq(w, nullptr));
    EXPECT_TRUE(BrnObj::Neq(w, nullptr));
    EXPECT_TRUE(BrnObj::Eq(w, w));
    BrnObj* none = BrnObj::Construct(TBrnObjRef());
    BrnObj* none2 = BrnObj::Construct(TBrnObjRef());
    // The two wrappers have different addresses, so Eq must go by the object referred to. Two
    // empty handles count as the same object, while a null pointer is unequal to a real wrapper.
    EXPECT_TRUE(BrnObj::Eq(none, none2));
    EXPECT_FALSE(BrnObj::Eq(w, none));
    // -1 stands for no object, both as id and as table.
    EXPECT_EQ(BrnObj::GetId(none), -1);
    EXPECT_EQ(BrnObj::GetTableId(none), -1);
    BrnObj::GetName(&s, none);
    EXPECT_EQ(Text(s), "");
    StructDeref(none);
    StructDeref(none2);
    StructDeref(w);
    Uncache(scene);
}

TEST(ZbWrappers, ScalarFieldsAssignOnChangeAndNotify) {
    Db d;
    TBrnObjRef scene = ts::NamedObject(d.db, 4, "Hall");
    ts::TRecordingHandler h;
    // The handler is a local that dies before the database does, so it has to be unregistered
    // before the test returns.
    scene.GetObjectPointer()->RegisterEventHandler(&h, false);
    BrnObj* w = BrnObj::Construct(scene);
    BrnObj::SetInt(w, 7, ts::SceneInt);
    BrnObj::SetInt(w, 7, ts::SceneInt);
    // The first SetInt changes the field and reaches the handler; the second finds 7 already there
    // and stops. The count of 1 also relies on a new object not starting with 7.
    EXPECT_EQ(h.calls, 1) << "the same value again tells nobody";
    EXPECT_EQ(BrnObj::GetInt(w, ts::SceneInt), 7);
    BrnObj::SetBool(w, true, ts::SceneBool);
    EXPECT_TRUE(BrnObj::GetBool(w, ts::SceneBool));
    BrnObj::SetFloat(w, 2.5f, ts::SceneFloat);
    // 2.5 has an exact binary form, so comparing floats with == is sound here.
    EXPECT_EQ(BrnObj::GetFloat(w, ts::SceneFloat), 2.5f);
    zb_string in{};
    in.Set("gr\xc3\xbc\xc3\x9f");
    BrnObj::SetString(w, in, ts::SceneName);
    // The argument is released before the field is read, so the text that comes back can't lean on
    // the argument's storage. Its four characters take six bytes, which shows that letters outside
    // ASCII survive both ways.
    zb_string::CleanUp(&in);
    zb_string out{};
    BrnObj::GetString(&out, w, ts::SceneName);
    EXPECT_EQ(Text(out), "gr\xc3\xbc\xc3\x9f");
    scene.GetObjectPointer()->UnRegisterEventHandler(&h, false);
    StructDeref(w);
    Uncache(scene);
}

TEST(ZbWrappers, LinksAndParents) {
    Db d;
    TBrnObjRef scene = ts::NamedObject(d.db, 4, "Hall");
    TBrnObjRef other = ts::NamedObject(d.db, 4, "Cellar");
    BrnObj* w = BrnObj::Construct(scene);
    BrnObj* o = BrnObj::Construct(other);
    BrnObj::SetLink(w, o, ts::SceneLink);
    BrnObj* back = BrnObj::GetLink(w, ts::SceneLink);
    // Same pointer, not just an equal object: GetLink hands out the target's cached wrapper with a
    // reference of its own, hence the StructDeref that follows.
    EXPECT_EQ(back, o);
    StructDeref(back);
    BrnObj::SetLink(w, nullptr, ts::SceneLink);
    // Setting a null link clears the field. Reading it then gives a wrapper of an empty handle
    // rather than a null pointer, so it must be released like any other.
    BrnObj* empty = BrnObj::GetLink(w, ts::SceneLink);
    EXPECT_EQ(BrnObj::GetId(empty), -1);
    StructDeref(empty);
    StructDeref(w);
    StructDeref(o);
    Uncache(scene);
    Uncache(other);
}

TEST(ZbWrappers, ListFieldsRoundTrip) {
    Db d;
    TBrnObjRef scene = ts::NamedObject(d.db, 4, "Hall");
    BrnObj* w = BrnObj::Construct(scene);
    scene.SetValue(ts::SceneInts, std::vector<int>{3, 1, 2});
    varr* ints = BrnObj::GetInts(w, ts::SceneInts);
    ASSERT_NE(ints, nullptr);
    EXPECT_EQ(ints->vtable, varr_addr_int);
    // This check ends the test on a wrong length, because the lines below index cells up to 2.
    ASSERT_EQ(ints->length, 3);
    EXPECT_EQ(At<int32_t>(ints, 0), 3);
    EXPECT_EQ(At<int32_t>(ints, 2), 2);
    At<int32_t>(ints, 1) = 9;
    // The edit above was made in the script array and reaches the field through this call, so {3,
    // 1, 2} becomes {3, 9, 2}.
    BrnObj::SetInts(w, ints, ts::SceneInts);
    std::vector<int> back;
    scene.GetInts(ts::SceneInts, back);
    EXPECT_EQ(back, (std::vector<int>{3, 9, 2}));
    StructDeref(ints);

    scene.SetValue(ts::SceneFloats, std::vector<float>{0.5f, -1.0f});
    varr* floats = BrnObj::GetFloats(w, ts::SceneFloats);
    ASSERT_EQ(floats->length, 2);
    EXPECT_EQ(At<float>(floats, 1), -1.0f);
    BrnObj::SetFloats(w, floats, ts::SceneFloats);
    std::vector<float> fback;
    scene.GetFloats(ts::SceneFloats, fback);
    EXPECT_EQ(fback, (std::vector<float>{0.5f, -1.0f}));
    StructDeref(floats);

    scene.SetValue(ts::SceneBools, std::vector<bool>{true, false, true});
    varr* bools = BrnObj::GetBools(w, ts::SceneBools);
    ASSERT_EQ(bools->length, 3);
    // Cells of a bool array are 32 bits wide, so they are read as int32_t, with 1 for true and 0
    // for false.
    EXPECT_EQ(At<int32_t>(bools, 0), 1);
    EXPECT_EQ(At<int32_t>(bools, 1), 0);
    At<int32_t>(bools, 1) = 5;  // any non-zero element reads as true
    BrnObj::SetBools(w, bools, ts::SceneBools);
    std::vector<bool> bback;
    scene.GetBools(ts::SceneBools, bback);
    // The cells were 1, 5 and 1 when written back, and the 5 has become a plain true.
    EXPECT_EQ(bback, (std::vector<bool>{true, true, true}));
    StructDeref(bools);

    scene.SetValue(ts::SceneStrings, std::vector<TCharHolder>{TCharHolder("one"), TCharHolder("two")});
    varr* strings = BrnObj::GetStrings(w, ts::SceneStrings);
    ASSERT_EQ(strings->length, 2);
    EXPECT_EQ(At<zb_string>(strings, 1).View(), "two");
    At<zb_string>(strings, 0).Set("uno");
    BrnObj::SetStrings(w, strings, ts::SceneStrings);
    std::vector<TCharHolder> sback;
    scene.GetStrings(ts::SceneStrings, sback);
    ASSERT_EQ(sback.size(), 2u);
    EXPECT_STREQ(sback[0].mb_str(), "uno");
    StructDeref(strings);

    TrapLog log;
    EXPECT_FALSE(Trapped([&] { BrnObj::SetInts(w, nullptr, ts::SceneInts); }));
    EXPECT_FALSE(Trapped([&] { BrnObj::GetInt(nullptr, ts::SceneInt); }));
    StructDeref(w);
    Uncache(scene);
}

TEST(ZbWrappers, WholeTables) {
    Db d;
    TBrnObjRef a = ts::NamedObject(d.db, 4, "A");
    TBrnObjRef b = ts::NamedObject(d.db, 4, "B");
    EXPECT_EQ(BrnObj::Len(4), 2);
    // A table number the database doesn't have counts as an empty table, not as an error.
    EXPECT_EQ(BrnObj::Len(99), 0);
    BrnObj* first = BrnObj::IndexInt(0, 4);
    ASSERT_NE(first, nullptr);
    // The cached wrapper, as every other lookup gives.
    EXPECT_EQ(first, a.GetObjectPointer()->GetZbObject());
    // Table 4 holds two objects, so 2 is the first index past the end. Here a failed lookup gives
    // a null pointer, unlike GetLink, which wraps an empty handle.
    EXPECT_EQ(BrnObj::IndexInt(2, 4), nullptr);
    EXPECT_EQ(BrnObj::IndexInt(-1, 4), nullptr);
    zb_string name{};
    name.Set("B");
    BrnObj* byName = BrnObj::IndexString(name, 4);
    ASSERT_NE(byName, nullptr);
    EXPECT_EQ(BrnObj::GetId(byName), b.GetId().nr);
    name.Set("C");
    EXPECT_EQ(BrnObj::IndexString(name, 4), nullptr);
    zb_string::CleanUp(&name);

    void* e = BrnObj::GetEnumerator(4);
    void** t = static_cast<Struct*>(e)->vtable;
    // The enumerator is used through its vtable: slot 2 advances, slot 4 reads the current
    // element, and both take the enumerator as their argument. The compiler can't check these
    // casts, so the types must match the functions in those slots.
    auto moveNext = reinterpret_cast<bool (*)(void*)>(t[2]);
    auto current = reinterpret_cast<BrnObj* (*)(void*)>(t[4]);
    std::vector<int> seen;
    // The enumerator starts in front of the first element, so moveNext comes before each read.
    while (moveNext(e)) {
        BrnObj* o = current(e);
        seen.push_back(BrnObj::GetId(o));
        // Each read hands over a counted reference.
        StructDeref(o);
    }
    EXPECT_EQ(seen, (std::vector<int>{a.GetId().nr, b.GetId().nr}));
    // Once the end is reached, a further call still gives false.
    EXPECT_FALSE(moveNext(e));
    StructDeref(e);
    StructDeref(first);
    StructDeref(byName);
    Uncache(a);
    Uncache(b);
}

TEST(ZbWrappers, LinkListsAreSnapshotsThatWriteBack) {
    Db d;
    TBrnObjRef scene = ts::NamedObject(d.db, 4, "Hall");
    TBrnObjRef a = ts::NamedObject(d.db, 6, "Lamp");
    TBrnObjRef b = ts::NamedObject(d.db, 6, "Key");
    ASSERT_TRUE(scene.SetLink(ts::SceneRefs, a, false));
    ASSERT_TRUE(scene.SetLink(ts::SceneRefs, b, false));
    BrnObj* w = BrnObj::Construct(scene);
    BrnLinks* links = BrnLinks::GetLinks(w, ts::SceneRefs);
    EXPECT_EQ(BrnLinks::Len(links), 2);
    BrnObj* lamp = BrnLinks::IndexInt(links, 0);
    EXPECT_EQ(BrnObj::GetId(lamp), a.GetId().nr);
    // Valid indexes are 0 and 1 here; the length itself already gives null.
    EXPECT_EQ(BrnLinks::IndexInt(links, 2), nullptr) << "an index equal to the length";
    zb_string name{};
    name.Set("Key");
    BrnObj* key = BrnLinks::IndexString(links, name);
    EXPECT_EQ(BrnObj::GetId(key), b.GetId().nr);
    zb_string::CleanUp(&name);

    // Removing an object not in the list still writes the list back.
    ts::TRecordingHandler h;
    scene.GetObjectPointer()->RegisterEventHandler(&h, false);
    // This wraps the scene itself, so it yields the same cached pointer as w with one more
    // reference. That is why both names are in the release loop at the end.
    BrnObj* stranger = BrnObj::Construct(TBrnObjRef(scene));
    BrnLinks::Remove(links, stranger);
    // Leaves only the key, in the snapshot as well as in the scene's field.
    BrnLinks::Remove(links, lamp);
    EXPECT_EQ(BrnLinks::Len(links), 1);
    EXPECT_EQ(scene.GetObjectPointer()->GetListSize(ts::SceneRefs), 1);
    // Add appends, so the order is now key, lamp. The enumeration and the array below depend on
    // this.
    BrnLinks::Add(links, lamp);
    EXPECT_EQ(scene.GetObjectPointer()->GetListSize(ts::SceneRefs), 2);
    scene.GetObjectPointer()->UnRegisterEventHandler(&h, false);

    // The enumerator holds its list.
    void* e = BrnLinks::GetEnumerator(links);
    // One reference is the test's and one the enumerator's; releasing the enumerator brings it
    // back to 1.
    EXPECT_EQ(links->count, 2u);
    auto moveNext = reinterpret_cast<bool (*)(void*)>(static_cast<Struct*>(e)->vtable[2]);
    auto current = reinterpret_cast<BrnObj* (*)(void*)>(static_cast<Struct*>(e)->vtable[4]);
    std::vector<int> seen;
    while (moveNext(e)) {
        BrnObj* o = current(e);
        seen.push_back(BrnObj::GetId(o));
        StructDeref(o);
    }
    EXPECT_EQ(seen, (std::vector<int>{b.GetId().nr, a.GetId().nr}));
    StructDeref(e);
    EXPECT_EQ(links->count, 1u);

    varr* array = BrnLinks::ToArray(links);
    EXPECT_EQ(array->vtable, varr_addr_zbobject) << "no class array of the objects table yet: object[]";
    ASSERT_EQ(array->length, 2);
    // Cells hold the cached wrappers, so the pointer equals the one IndexInt gave earlier.
    EXPECT_EQ(At<BrnObj*>(array, 1), lamp);
    // A detached list from the array, and SetLinks of it.
    BrnLinks* detached = BrnLinks::Constructor(array);
    // A field of -1 marks a list bound to no field of an object.
    EXPECT_EQ(detached->field, -1);
    EXPECT_EQ(BrnLinks::Len(detached), 2);
    // The array goes while the list made from it is still in use, so the list must not depend on
    // the array.
    StructDeref(array);
    BrnLinks::Remove(detached, key);
    EXPECT_EQ(scene.GetObjectPointer()->GetListSize(ts::SceneRefs), 2) << "a detached list writes nothing back";
    BrnLinks::SetLinks(w, detached, ts::SceneRefs);
    // SetLinks replaces the whole field: the detached list holds just the lamp after the removal,
    // so the field shrinks from 2 to 1.
    EXPECT_EQ(scene.GetObjectPointer()->GetListSize(ts::SceneRefs), 1);
    TrapLog log;
    EXPECT_FALSE(Trapped([&] { BrnLinks::SetLinks(w, nullptr, ts::SceneRefs); }));
    // A null list isn't taken as an empty one; the native logs this failure. The TrapLog has to
    // exist before the call to collect the message.
    EXPECT_TRUE(log.Contains("fail: links is null"));

    // The constructor does accept null and makes an empty list, whose array has length 0 and is
    // not null.
    BrnLinks* empty = BrnLinks::Constructor(nullptr);
    varr* none = BrnLinks::ToArray(empty);
    EXPECT_EQ(none->length, 0);
    StructDeref(none);
    StructDeref(empty);
    StructDeref(detached);
    StructDeref(links);
    for (BrnObj* o : {w, lamp, key, stranger})
        StructDeref(o);
    for (const TBrnObjRef* r : {&scene, &a, &b})
        Uncache(*r);
}

TEST(ZbWrappers, ListenersAreHeldByTheEngineObject) {
    Db d;
    TBrnObjRef scene = ts::NamedObject(d.db, 4, "Hall");
    // The hooks are shared by the whole process, so they are saved here and put back at the end
    // for the tests that follow.
    TDataHooks saved = brnDataHooks();
    brnDataHooks().structRefHandler = [](TEventHandlerInterface* h) { StructRef(h); };
    brnDataHooks().structDerefHandler = [](TEventHandlerInterface* h) { StructDeref(h); };
    BrnObj* w = BrnObj::Construct(scene);
    Probe* listener = Probe::Make(1);
    // The Probe serves only as something with a reference count. No field is set while it is
    // registered, so the test raises no event that would call into it as a handler.
    auto* asHandler = reinterpret_cast<TEventHandlerInterface*>(listener);
    BrnObj::AddListener(w, asHandler);
    EXPECT_EQ(listener->Strong(), 2u);
    BrnObj::AddListener(w, asHandler);  // again: moved to the end, still one reference
    EXPECT_EQ(listener->Strong(), 2u);
    BrnObj::RemoveListener(w, asHandler);
    EXPECT_EQ(listener->Strong(), 1u);
    BrnObj::RemoveListener(w, asHandler);
    // The second removal finds nothing and must not release again, or the test's own reference
    // would be gone before the StructDeref below.
    EXPECT_EQ(listener->Strong(), 1u);
    StructDeref(listener);
    // Restored only after the last removal, which still needs the release hook.
    brnDataHooks() = saved;
    StructDeref(w);
    Uncache(scene);
}
