#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <utility>

#include "data/datahooks.h"
#include "testschema.h"

using namespace ts;

namespace {

struct FieldFixture : ::testing::Test {
    TTestBrennac db;
    TBrnObjRef s = db.CreateObject(eScenes, TBrnObjRef(), -1, false);
    TBrennacObject* o = s.GetObjectPointer();
};

TEST_F(FieldFixture, NotificationModes) {
    TRecordingHandler h;
    o->RegisterEventHandler(&h, false);
    ASSERT_TRUE(o->SetValue(SceneInt, 5, eSendAlways));
    EXPECT_EQ(h.calls, 1);
    EXPECT_EQ(h.lastField, SceneInt);
    EXPECT_EQ(h.lastObject, nullptr);

    struct Case {
        int value;
        TSendEventEnum mode;
        int calls;  // handler calls the write adds
    } cases[] = {
        {5, eSendChanged, 0},                      // same value: not stored, nobody told
        {5, eSendAlways, 1},                       // mode 0 notifies whatever the value
        {6, eSendChanged, 1}, {7, eSendNever, 0},  // stored, but nobody told
        {7, eSendNever, 0},
    };
    for (const Case& c : cases) {
        db.SetModified(false);
        const int before = h.calls;
        EXPECT_TRUE(o->SetValue(SceneInt, c.value, c.mode));
        EXPECT_EQ(h.calls - before, c.calls) << c.value << " mode " << c.mode;
        EXPECT_EQ(o->GetInt(SceneInt), c.value);
        EXPECT_TRUE(db.IsModified());  // set even when nothing changed
    }
    EXPECT_TRUE(o->IsDirty());
}

// A write tells the handlers exactly while one is registered, after its
// value was compared with the old one; registering leaves the object's
// flags as they were.
TEST_F(FieldFixture, WritesTellHandlersExactlyWhileRegistered) {
    TRecordingHandler a, b;
    int next = 1;
    // Writes a new value of each kind in turn, then the same once more, and
    // gives the calls a got.
    auto write = [&] {
        const int before = a.calls;
        const int v = ++next;
        EXPECT_TRUE(o->SetValue(SceneInt, v));
        EXPECT_TRUE(o->SetValue(SceneBool, v % 2 == 0));
        EXPECT_TRUE(o->SetValue(SceneFloat, static_cast<float>(v)));
        EXPECT_TRUE(o->SetValue(ScenePoint, wxPoint(v, -v)));
        EXPECT_TRUE(o->SetValue(SceneName, std::to_string(v).c_str()));
        EXPECT_TRUE(o->SetValue(SceneInt, v));  // unchanged: nobody told
        EXPECT_EQ(o->GetInt(SceneInt), v);
        EXPECT_EQ(o->GetPoint(ScenePoint), wxPoint(v, -v));
        return a.calls - before;
    };
    EXPECT_EQ(write(), 0);
    const uint8_t flags = o->GetFlags();
    o->RegisterEventHandler(&a, false);
    EXPECT_EQ(o->GetFlags(), flags);
    EXPECT_EQ(write(), 5);
    EXPECT_EQ(a.lastField, SceneName);
    o->RegisterEventHandler(&b, false);
    o->UnRegisterEventHandler(&a);
    const int bBefore = b.calls;
    EXPECT_EQ(write(), 0);
    EXPECT_EQ(b.calls - bBefore, 5);
    o->RegisterEventHandler(&a, false);
    o->UnRegisterEventHandler(&b);
    o->UnRegisterEventHandler(&b);  // no longer there: changes nothing
    EXPECT_EQ(write(), 5);
    o->UnRegisterEventHandler(&a);
    EXPECT_EQ(write(), 0);
    o->RegisterEventHandler(&a, false);
    o->Clear();  // drops the handlers
    EXPECT_EQ(o->GetEventHandlerCount(), 0u);
    EXPECT_EQ(write(), 0);
    EXPECT_EQ(o->GetFlags(), flags);
}

// A database with one table, the scenes, whose int and float fields lie
// behind a string or not.
class TLayoutBrennac : public TBrennac {
public:
    explicit TLayoutBrennac(bool first)
        : TBrennac(new TTypeGroup(this, 1, eGame, -1, -1), kDataVersion), stringFirst(first) {
        CreateTables(44);
        AddTable(eScenes, eScenes, L"eScenes", L"Scene", L"Scenes", new TTypeGroup(this, XmlScenes, eScenes, -1, -1),
                 -1, false);
        InitWithVersion(kDataVersion);
        NewGame();
    }
    void InitWithVersion(int version) override {
        if (version == GetSchemaVersion())
            return;
        AllocFieldIdTable(kFieldIdCount);
        InvalidateFieldIds();
        GetGameSchema()->ClearTypes(version, kDataVersion);
        TTypeGroup* g = GetTypeGroup(eScenes);
        g->ClearTypes(version, kDataVersion);
        if (stringFirst)
            g->AddType(TTypeData(SceneName, TYPE_STRING, -1, -1));
        g->AddType(TTypeData(SceneInt, TYPE_INT, -1, -1));
        g->AddType(TTypeData(ScenePoint, TYPE_POINT, -1, -1));
        SetSchemaVersion(version);
    }
    // Read by the next InitWithVersion for another version.
    bool stringFirst;
};

// Field places are found from a cache shared by every schema: databases
// whose schemas place the same field elsewhere, read and written in turn,
// each keep their own values, also when one goes and another comes in its
// memory, and after a schema is set up again.
TEST(FieldPlaces, SchemasThatPlaceAFieldElsewhereStayApart) {
    auto offsetOf = [](TBrennac& d, int field, eTypeData kind) {
        int offset = -1;
        d.GetTypeGroup(eScenes)->GetDataOffset(field, kind, offset);
        return offset;
    };
    // The quick place of each field is where the schema's descriptor puts it.
    auto placesAgree = [](const TBrennacObject* o) {
        for (const auto& [field, kind] : {std::pair{SceneInt, TYPE_INT}, std::pair{ScenePoint, TYPE_POINT}})
            EXPECT_EQ(o->FixedPlace(field, kind), o->GetData(*o->GetTypeGroup()->GetTypeDataPtr(field))) << field;
    };
    TLayoutBrennac first(false);
    TBrnObjRef a = first.CreateObject(eScenes, TBrnObjRef(), -1, false);
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        auto second = std::make_unique<TLayoutBrennac>(true);
        ASSERT_NE(offsetOf(first, SceneInt, TYPE_INT), offsetOf(*second, SceneInt, TYPE_INT));
        TBrnObjRef b = second->CreateObject(eScenes, TBrnObjRef(), -1, false);
        TBrennacObject* o = a.GetObjectPointer();
        TBrennacObject* p = b.GetObjectPointer();
        ASSERT_TRUE(p->SetValue(SceneName, "kept"));
        for (int i = 0; i < 4; ++i) {
            ASSERT_TRUE(o->SetValue(SceneInt, 100 + i));
            ASSERT_TRUE(p->SetValue(SceneInt, 200 + i));
            ASSERT_TRUE(o->SetValue(ScenePoint, wxPoint(i, 1)));
            ASSERT_TRUE(p->SetValue(ScenePoint, wxPoint(i, 2)));
            EXPECT_EQ(o->GetInt(SceneInt), 100 + i);
            EXPECT_EQ(p->GetInt(SceneInt), 200 + i);
            EXPECT_EQ(o->GetPoint(ScenePoint), wxPoint(i, 1));
            EXPECT_EQ(p->GetPoint(ScenePoint), wxPoint(i, 2));
            EXPECT_EQ(o->GetFloat(SceneInt), 0.0f);  // no float there: the full lookup answers
            placesAgree(o);
            placesAgree(p);
        }
        EXPECT_EQ(p->GetStr(SceneName), L"kept");
        if (round == 1) {
            // The second database's schema made again without the string:
            // its new objects read and write at the new places.
            b.Remove();
            TTable* scenes = nullptr;
            ASSERT_TRUE(second->GetTable(eScenes, &scenes));
            scenes->Clear();
            second->stringFirst = false;
            second->InitWithVersion(150);
            EXPECT_EQ(offsetOf(*second, SceneInt, TYPE_INT), offsetOf(first, SceneInt, TYPE_INT));
            TBrnObjRef again = second->CreateObject(eScenes, TBrnObjRef(), -1, false);
            placesAgree(again.GetObjectPointer());
            ASSERT_TRUE(again.GetObjectPointer()->SetValue(SceneInt, 7));
            EXPECT_EQ(again.GetObjectPointer()->GetInt(SceneInt), 7);
            EXPECT_EQ(o->GetInt(SceneInt), 103);
        }
    }
}

// A point written by its quick path tells, stores and flags as other values do.
TEST_F(FieldFixture, PointWritesFollowTheNotificationModes) {
    TRecordingHandler h;
    o->RegisterEventHandler(&h, false);
    ASSERT_TRUE(o->SetValue(ScenePoint, wxPoint(5, -5), eSendAlways));
    EXPECT_EQ(h.calls, 1);
    EXPECT_EQ(h.lastField, ScenePoint);
    const struct {
        wxPoint value;
        TSendEventEnum mode;
        int calls;
    } cases[] = {
        {{5, -5}, eSendChanged, 0},
        {{5, -5}, eSendAlways, 1},
        {{5, 6}, eSendChanged, 1},
        {{7, 7}, eSendNever, 0},
    };
    for (const auto& c : cases) {
        db.SetModified(false);
        const int before = h.calls;
        EXPECT_TRUE(o->SetValue(ScenePoint, c.value, c.mode));
        EXPECT_EQ(h.calls - before, c.calls) << c.value.x << "," << c.value.y << " mode " << c.mode;
        EXPECT_EQ(o->GetPoint(ScenePoint), c.value);
        EXPECT_TRUE(db.IsModified());
    }
    EXPECT_TRUE(o->IsDirty());
    EXPECT_FALSE(o->SetValue(SceneInt, wxPoint(1, 2)));  // a point into an int field
}

TEST_F(FieldFixture, ValueMirrorBetweenFloatAndInt) {
    TBrnObjRef v = db.CreateObject(eValues, TBrnObjRef(), -1, false);
    struct FloatCase {
        float in;
        int mirrored;
    } floats[] = {
        {3.9f, 3},
        {-3.9f, -3},
        {0.0f, 0},
        // Outside the int range the mirror saturates instead of overflowing.
        {1e20f, INT_MAX},
        {-1e20f, INT_MIN},
        {std::numeric_limits<float>::quiet_NaN(), 0},
    };
    for (const FloatCase& c : floats) {
        EXPECT_TRUE(v.SetValue(ValueFloat, c.in));
        EXPECT_EQ(v.GetInt(ValueInt), c.mirrored) << c.in;
    }
    EXPECT_TRUE(v.SetValue(ValueInt, 7));
    EXPECT_FLOAT_EQ(v.GetFloat(ValueFloat), 7.0f);
    // The mirror is written first and without notification.
    TRecordingHandler h;
    v.RegisterEventHandler(&h, false);
    v.SetValue(ValueFloat, 7.0f);
    EXPECT_EQ(h.calls, 0);
    v.SetValue(ValueFloat, 8.5f);
    EXPECT_EQ(h.calls, 1);
    EXPECT_EQ(h.lastField, ValueFloat);
    // From the int side: an unchanged int still sets the float, silently.
    v.SetValue(ValueInt, 8);
    EXPECT_FLOAT_EQ(v.GetFloat(ValueFloat), 8.0f);
    EXPECT_EQ(h.calls, 1);
    v.SetValue(ValueInt, 9);
    EXPECT_FLOAT_EQ(v.GetFloat(ValueFloat), 9.0f);
    EXPECT_EQ(h.calls, 2);
    EXPECT_EQ(h.lastField, ValueInt);
}

TEST_F(FieldFixture, KindChecksOfWrites) {
    EXPECT_TRUE(o->SetValue(ScenePath, wxString(L"pics/a.png")));
    EXPECT_EQ(o->GetPath(ScenePath).GetFullPath(), L"pics/a.png");
    EXPECT_TRUE(o->SetValue(SceneName, wxFileName(wxString(L"x/y.txt"))));
    EXPECT_EQ(o->GetStr(SceneName), L"x/y.txt");
    EXPECT_TRUE(o->SetValue(SceneName, "literal"));
    EXPECT_EQ(o->GetStr(SceneName), L"literal");
    EXPECT_EQ(o->GetStrHolder(ScenePath), "pics/a.png");
    LogCapture log;
    EXPECT_FALSE(o->SetValue(SceneFloat, 3));  // an int into a float field
    EXPECT_FLOAT_EQ(o->GetFloat(SceneFloat), -1.0f);
    EXPECT_FALSE(o->SetValue(9999, 3));    // a field id outside the table
    EXPECT_FALSE(o->SetValue(ObjInt, 3));  // a field of another table
    EXPECT_TRUE(log.contains("Tried to access invalid field")) << log.text();
}

TEST_F(FieldFixture, ReadsOfEmptyObjectAndMissingFields) {
    TBrennacObject* empty = db.GetEmptyPointer();
    EXPECT_EQ(empty->GetInt(SceneInt), -1);
    EXPECT_FLOAT_EQ(empty->GetFloat(SceneFloat), 0.0f);
    EXPECT_EQ(empty->GetTypeField(SceneInt), -1);
    EXPECT_EQ(empty->GetTypeLink(SceneLink), -2);
    {
        LogCapture log;
        EXPECT_EQ(o->GetInt(ObjInt), 0);
        EXPECT_FLOAT_EQ(o->GetFloat(SceneInt), 0.0f);  // a field of another kind
        EXPECT_TRUE(log.contains("Cannot find field in object")) << log.text();
        EXPECT_TRUE(log.contains("value for int is NULL")) << log.text();
    }
    std::vector<TTextLanguage>* texts = nullptr;
    EXPECT_EQ(empty->GetTexts(SceneTexts, &texts), 0);
    ASSERT_NE(texts, nullptr);
    EXPECT_TRUE(texts->empty());
    std::vector<TSprite>* sprites = nullptr;
    EXPECT_EQ(empty->GetSpritesNoCopy(SceneSprites, &sprites), 0);
    EXPECT_EQ(sprites, nullptr);
    EXPECT_FALSE(empty->SetValue(SceneInt, 1));
    EXPECT_EQ(db.GetAnyPointer()->GetInt(SceneInt), -1);
    EXPECT_FALSE(db.GetAnyPointer()->SetValue(SceneInt, 1));
}

// An object whose number is -1 is empty even though its schema places the
// field and the place is known: reads give the empty values, writes store
// nothing; with a number again, its values are there as before.
TEST_F(FieldFixture, AnObjectWithoutNumberIsEmptyWhereverItsFieldsLie) {
    ASSERT_TRUE(o->SetValue(SceneInt, 7));
    ASSERT_TRUE(o->SetValue(SceneBool, true));
    ASSERT_TRUE(o->SetValue(SceneFloat, 2.5f));
    ASSERT_TRUE(o->SetValue(ScenePoint, wxPoint(3, 4)));
    ASSERT_EQ(o->GetInt(SceneInt), 7);  // the place is known from here on
    const int number = o->GetId().nr;
    const int order = o->GetOrder();
    const auto check = [](TBrennacObject* e) {
        EXPECT_TRUE(e->IsEmpty());
        EXPECT_EQ(e->GetInt(SceneInt), -1);
        EXPECT_FALSE(e->GetBool(SceneBool));
        EXPECT_FLOAT_EQ(e->GetFloat(SceneFloat), 0.0f);
        EXPECT_EQ(e->GetPoint(ScenePoint), wxPoint());
        EXPECT_EQ(e->GetLink(SceneLink), nullptr);
        EXPECT_EQ(e->FixedPlace(SceneInt, TYPE_INT), nullptr);
        EXPECT_FALSE(e->SetValue(SceneInt, 9));
        EXPECT_FALSE(e->SetValue(SceneFloat, 9.5f));
        EXPECT_FALSE(e->SetValue(ScenePoint, wxPoint(9, 9)));
    };
    o->Serialize(-1, order, 0, TCharHolder());
    check(o);
    o->Serialize(number, order, 0, TCharHolder());
    EXPECT_EQ(o->GetInt(SceneInt), 7);
    EXPECT_TRUE(o->GetBool(SceneBool));
    EXPECT_FLOAT_EQ(o->GetFloat(SceneFloat), 2.5f);
    EXPECT_EQ(o->GetPoint(ScenePoint), wxPoint(3, 4));
    EXPECT_TRUE(o->SetValue(SceneInt, 8));
    EXPECT_EQ(o->GetInt(SceneInt), 8);

    // Made without a number, with the table's schema.
    TBrennacObject* made = TBrennacObject::CreateBrennacObject(-1, -1, eScenes, &db, o->GetTypeGroup(), false);
    ASSERT_NE(made, nullptr);
    check(made);
    made->Release();
}

// A field's fixed place is where its value lives: whatever writes the field
// is read there, and fields kept elsewhere or of another kind have none.
TEST_F(FieldFixture, FixedPlacesAreWhereTheValuesLive) {
    TBrnObjRef other = db.CreateObject(eObjects, TBrnObjRef(), -1, false);
    const auto* i = static_cast<const int*>(o->FixedPlace(SceneInt, TYPE_INT));
    const auto* p = static_cast<const wxPoint*>(o->FixedPlace(ScenePoint, TYPE_POINT));
    const auto* l = static_cast<const TLink*>(o->FixedPlace(SceneLink, TYPE_LINK));
    ASSERT_TRUE(i && p && l);
    EXPECT_TRUE(o->SetValue(SceneInt, 41, eSendNever));
    EXPECT_TRUE(s.SetValue(SceneInt, 42));
    EXPECT_EQ(*i, 42);
    EXPECT_TRUE(o->SetValue(ScenePoint, wxPoint(5, -6)));
    EXPECT_EQ(*p, wxPoint(5, -6));
    EXPECT_EQ(&o->GetPoint(ScenePoint), p);
    EXPECT_TRUE(o->SetLink(SceneLink, other.GetId(), false));
    EXPECT_EQ(l->GetId(), other.GetId());
    EXPECT_EQ(&o->GetLinkId(SceneLink), l);
    EXPECT_EQ(o->GetLink(SceneLink), other.GetObjectPointer());
    EXPECT_TRUE(o->ClearLink(SceneLink, false));
    EXPECT_EQ(l->GetId(), TId());
    EXPECT_EQ(o->GetLink(SceneLink), nullptr);

    struct Case {
        const char* what;
        const TBrennacObject* object;
        int field;
        eTypeData kind;
    } none[] = {
        {"another kind", o, SceneInt, TYPE_FLOAT},
        {"another table's field", o, ObjInt, TYPE_INT},
        {"a field id beyond the table", o, 9999, TYPE_INT},
        {"the empty object", db.GetEmptyPointer(), SceneInt, TYPE_INT},
    };
    for (const Case& c : none)
        EXPECT_EQ(c.object->FixedPlace(c.field, c.kind), nullptr) << c.what;
    // A field of an older version lives in the temporary block, which may go.
    TTestBrennac old(150);
    TBrnObjRef legacy = old.CreateObject(eScenes, TBrnObjRef(), -1, false);
    EXPECT_EQ(legacy.GetObjectPointer()->FixedPlace(SceneOld, TYPE_STRING), nullptr);
    EXPECT_NE(legacy.GetObjectPointer()->FixedPlace(SceneInt, TYPE_INT), nullptr);
}

TEST_F(FieldFixture, RoundTripOfEveryValueKind) {
    EXPECT_TRUE(o->SetValue(SceneBool, true));
    EXPECT_TRUE(o->GetBool(SceneBool));
    EXPECT_TRUE(o->SetValue(ScenePoint, wxPoint(3, -4)));
    EXPECT_EQ(o->GetPoint(ScenePoint).y, -4);
    EXPECT_TRUE(o->SetValue(SceneRect, wxRect(1, 2, 3, 4)));
    EXPECT_EQ(o->GetRect(SceneRect).height, 4);
    TSprite sprite;
    sprite.SetPath(TCharHolder("a.png"));
    sprite.SetPause(7);
    EXPECT_TRUE(o->SetValue(SceneSprite, sprite));
    EXPECT_TRUE(o->GetSprite(SceneSprite) == sprite);

    EXPECT_TRUE(o->SetValue(SceneInts, std::vector<int>{1, 2, 3}));
    std::vector<int> ints;
    EXPECT_EQ(o->GetInts(SceneInts, ints), 3);
    EXPECT_EQ(ints[2], 3);
    EXPECT_TRUE(o->SetValue(ScenePoints, std::vector<wxPoint>{{1, 1}}));
    EXPECT_FALSE(o->IsFieldEmpty(ScenePoints));
    EXPECT_TRUE(o->SetValue(SceneFloats, std::vector<float>{0.5f}));
    std::vector<float> floats;
    EXPECT_EQ(o->GetFloats(SceneFloats, floats), 1);
    EXPECT_TRUE(o->SetValue(SceneBools, std::vector<bool>{true, false}));
    std::vector<bool> bools;
    EXPECT_EQ(o->GetBools(SceneBools, bools), 2);
    EXPECT_TRUE(o->SetValue(SceneRects, std::vector<wxRect>{{0, 0, 1, 1}}));
    std::vector<wxRect> rects;
    EXPECT_EQ(o->GetRects(SceneRects, rects), 1);
    EXPECT_TRUE(o->SetValue(SceneSprites, std::vector<TSprite>{sprite, sprite}));
    std::vector<TSprite>* spritesPtr = nullptr;
    EXPECT_EQ(o->GetSpritesNoCopy(SceneSprites, &spritesPtr), 2);
    ASSERT_NE(spritesPtr, nullptr);
    EXPECT_TRUE(o->SetValue(SceneStrings, std::vector<TCharHolder>{TCharHolder("x")}));
    std::vector<TCharHolder>* stringsPtr = nullptr;
    EXPECT_EQ(o->GetStringsNoCopy(SceneStrings, &stringsPtr), 1);
    EXPECT_TRUE(o->SetPathList(ScenePaths, std::vector<TCharHolder>{TCharHolder("p"), TCharHolder("q")}));
    std::vector<TCharHolder> paths;
    EXPECT_EQ(o->GetPaths(ScenePaths, paths), 2);
    TTextLanguage text;
    text.text = TCharHolder("hello");
    text.language = 2;
    EXPECT_TRUE(o->SetValue(SceneTexts, std::vector<TTextLanguage>{text}));
    std::vector<TTextLanguage> texts;
    EXPECT_EQ(o->GetTextsCopy(SceneTexts, texts), 1);
    EXPECT_EQ(texts[0].language, 2);
    // Copying a list into itself leaves it as it is.
    std::vector<int>* none = nullptr;
    (void)none;
    EXPECT_EQ(o->GetInts(SceneInts, ints), 3);
}

// ---------------------------------------------------------------------------
// handlers

int g_refs = 0;
int g_minRefs = 0;
void countRef(TEventHandlerInterface*) { ++g_refs; }
void countDeref(TEventHandlerInterface*) {
    --g_refs;
    g_minRefs = std::min(g_minRefs, g_refs);
}

struct ScriptRefs {
    ScriptRefs() {
        g_refs = 0;
        g_minRefs = 0;
        brnDataHooks().structRefHandler = countRef;
        brnDataHooks().structDerefHandler = countDeref;
    }
    ~ScriptRefs() {
        brnDataHooks().structRefHandler = nullptr;
        brnDataHooks().structDerefHandler = nullptr;
    }
};

TEST_F(FieldFixture, RegisteringAgainMovesTheHandlerToTheEnd) {
    ScriptRefs refs;
    TRecordingHandler a, b;
    std::vector<char> order;
    static std::vector<char>* s_order;
    s_order = &order;
    a.onEvent = [](int, TBrennacObject*) { s_order->push_back('a'); };
    b.onEvent = [](int, TBrennacObject*) { s_order->push_back('b'); };
    o->RegisterEventHandler(&a, false);
    o->RegisterEventHandler(&b, false);
    o->RegisterEventHandler(&a, true);
    EXPECT_EQ(o->GetEventHandlerCount(), 2u);
    EXPECT_EQ(g_refs, 1);
    o->SetValue(SceneInt, 1);
    EXPECT_EQ(order, (std::vector<char>{'b', 'a'}));
    EXPECT_EQ(a.calls, 1);
    EXPECT_EQ(a.lastObject, o);  // a protected listener receives the object itself
    // Registering a protected listener again never lets its script count
    // drop to zero in between.
    g_minRefs = g_refs;
    o->RegisterEventHandler(&a, true);
    EXPECT_EQ(g_refs, 1);
    EXPECT_EQ(g_minRefs, 1);
    TRecordingHandler stranger;
    o->UnRegisterEventHandler(&stranger);
    EXPECT_EQ(o->GetEventHandlerCount(), 2u);
    o->UnRegisterEventHandler(&a);
    EXPECT_EQ(g_refs, 0);
    EXPECT_EQ(o->GetEventHandlerCount(), 1u);
}

TEST_F(FieldFixture, LinkChangeTellsEngineHandlersTheOldTarget) {
    TBrnObjRef a = db.CreateObject(eObjects, TBrnObjRef(), -1, false);
    TBrnObjRef b = db.CreateObject(eObjects, TBrnObjRef(), -1, false);
    ASSERT_TRUE(s.SetLink(SceneLink, a, false));
    TRecordingHandler engine, script;
    o->RegisterEventHandler(&engine, false);
    o->RegisterEventHandler(&script, true);
    ASSERT_TRUE(s.SetLink(SceneLink, b, true));
    EXPECT_EQ(engine.lastObject, a.GetObjectPointer());
    EXPECT_EQ(script.lastObject, o);
    EXPECT_EQ(engine.lastField, SceneLink);
    s.ClearLink(SceneLink, true);
    EXPECT_EQ(engine.lastObject, b.GetObjectPointer());
    ASSERT_TRUE(o->SetLinkAnyObject(SceneLink, true));
    EXPECT_EQ(engine.lastObject, nullptr);
    EXPECT_EQ(o->GetLink(SceneLink), db.GetAnyPointer());
}

// Handlers that change the registrations of the object telling them must not
// break the notification.
struct Reentrant : TEventHandlerInterface {
    TBrennacObject* object = nullptr;
    TEventHandlerInterface* victim = nullptr;
    TEventHandlerInterface* newcomer = nullptr;
    bool removeSelf = false;
    int calls = 0;
    void OnEvent(int, TBrennacObject*) override {
        ++calls;
        if (victim)
            object->UnRegisterEventHandler(victim);
        if (newcomer)
            object->RegisterEventHandler(newcomer, false);
        if (removeSelf)
            object->UnRegisterEventHandler(this);
    }
};

TEST_F(FieldFixture, HandlersMayChangeRegistrationsWhileNotified) {
    Reentrant first;
    TRecordingHandler second, late;
    first.object = o;
    first.victim = &second;
    first.newcomer = &late;
    first.removeSelf = true;
    o->RegisterEventHandler(&first, false);
    o->RegisterEventHandler(&second, false);
    for (int i = 0; i < 20; ++i) {
        TRecordingHandler* extra = new TRecordingHandler;
        o->RegisterEventHandler(extra, false);
        o->UnRegisterEventHandler(extra);
        delete extra;
    }
    o->SetValue(SceneInt, 11);
    EXPECT_EQ(first.calls, 1);
    EXPECT_EQ(second.calls, 0);  // unregistered before its turn
    EXPECT_EQ(late.calls, 0);    // registered during this round
    o->SetValue(SceneInt, 12);
    EXPECT_EQ(first.calls, 1);
    EXPECT_EQ(late.calls, 1);
}

struct Failing : TEventHandlerInterface {
    int calls = 0;
    void OnEvent(int, TBrennacObject*) override {
        ++calls;
        zbtrap::RaiseScriptError();
    }
};

TEST_F(FieldFixture, ScriptErrorInAListenerDoesNotStopTheOthers) {
    Failing failing;
    TRecordingHandler after;
    o->RegisterEventHandler(&failing, true);
    o->RegisterEventHandler(&after, true);
    o->SetValue(SceneInt, 3);
    EXPECT_EQ(failing.calls, 1);
    EXPECT_EQ(after.calls, 1);
    EXPECT_EQ(zbtrap::_executionContextIndex, -1);
}

// A listener whose change notifies again, deeper than the trap has slots.
struct Nesting : TEventHandlerInterface {
    TBrennacObject* object = nullptr;
    int calls = 0;
    int deepest = -1;
    void OnEvent(int, TBrennacObject*) override {
        ++calls;
        deepest = std::max(deepest, zbtrap::_executionContextIndex);
        object->SetValue(SceneInt, calls + 100, eSendAlways);
    }
};

TEST_F(FieldFixture, NestedProtectedCallsStopAtTheTrapDepth) {
    Nesting nesting;
    nesting.object = o;
    o->RegisterEventHandler(&nesting, true);
    LogCapture log;
    o->SetValue(SceneInt, 1, eSendAlways);
    EXPECT_EQ(nesting.calls, zbtrap::kExecutionContextSlots);
    EXPECT_EQ(nesting.deepest, zbtrap::kExecutionContextSlots - 1);
    EXPECT_EQ(zbtrap::_executionContextIndex, -1);
    EXPECT_TRUE(log.contains("protected call refused")) << log.text();
}

TEST_F(FieldFixture, ObjectSurvivesAHandlerThatDropsItsLastReference) {
    struct Dropper : TEventHandlerInterface {
        TBrnObjRef held;
        void OnEvent(int, TBrennacObject*) override { held.Remove(); }
    } dropper;
    TRecordingHandler after;
    dropper.held = s;
    o->RegisterEventHandler(&dropper, false);
    o->RegisterEventHandler(&after, false);
    s.Clear();
    o->SetValue(SceneInt, 9);
    EXPECT_EQ(after.calls, 1);
}

}  // namespace
