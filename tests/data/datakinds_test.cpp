/*
 * Checks the operations that TData offers for each kind of value: size, creation, clearing,
 * comparison, assignment, text form, attribute reading, writing and memory count. A value lives in
 * raw memory and is known only by its kind and address, so each call must pass the kind the memory
 * was created with. Most tests build values through a small holder, change them through the GetRef
 * functions and compare the outcome with a table of cases. Writing is checked through a writer
 * that records its calls as text. The closing tests cover null addresses, which are served from
 * shared scratch values, and unknown kinds, which leave everything untouched.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "base/wxlog.h"
#include "data/datakinds.h"
#include "data/recordingwriter.h"

namespace {

// One value of a kind in raw aligned memory, as it sits in a data block.
class Value {
public:
    // The storage holds no object until CreateDataInstance has run on it, and the destructor must
    // pass the same kind, or the wrong type would be torn down.
    explicit Value(eTypeData kind) : m_kind(kind) { TData::CreateDataInstance(kind, place()); }
    ~Value() { TData::DeleteDataInstance(m_kind, place(), nullptr); }
    // Copying would duplicate the raw bytes, and two destructors would then release the same texts
    // or lists.
    Value(const Value&) = delete;
    Value& operator=(const Value&) = delete;

    void* place() { return m_storage; }
    eTypeData kind() const { return m_kind; }
    wxString text() { return TData::ToString(m_kind, place(), nullptr); }

private:
    eTypeData m_kind;
    // Must hold the largest kind at any alignment. CreateDataInstance cannot see this limit, so
    // SizesAndAlignment checks each listed kind against 128.
    alignas(std::max_align_t) unsigned char m_storage[128];
};

// Drives the loops that must cover each kind, so a new kind has to be added here to be tested for
// size, cleanup and null handling.
const eTypeData kAllKinds[] = {TYPE_BOOL,   TYPE_INT,     TYPE_STRING, TYPE_PATH,    TYPE_FLOAT, TYPE_NONE,
                               TYPE_VRECT,  TYPE_VSPRITE, TYPE_VPOINT, TYPE_VSTRING, TYPE_VINT,  TYPE_VPATH,
                               TYPE_VFLOAT, TYPE_POINT,   TYPE_RECT,   TYPE_SPRITE,  TYPE_LINK,  TYPE_LINKS,
                               TYPE_VTEXT,  TYPE_NONE2,   TYPE_VBOOL};

// Keeps the log quiet unless a test wants to read it.
class QuietLog {
public:
    // Restores the earlier level on leaving the scope, also when an ASSERT returns early. Tests
    // pass -1 for silence and 2 to get the null messages.
    explicit QuietLog(int level) : m_saved(wxLog::loglevel) { wxLog::loglevel = level; }
    ~QuietLog() { wxLog::loglevel = m_saved; }

private:
    int m_saved;
};

// Kinds without data, and numbers outside the enum, have size 0 but alignment 1. An alignment of 0
// would break both the rounding of offsets and the remainder taken below.
struct SizeCase {
    eTypeData kind;
    size_t size;
    size_t align;
};

TEST(TDataTest, SizesAndAlignment) {
    const SizeCase cases[] = {
        {TYPE_BOOL, sizeof(bool), alignof(bool)},
        {TYPE_INT, sizeof(int), alignof(int)},
        {TYPE_STRING, sizeof(TCharHolder), alignof(TCharHolder)},
        {TYPE_PATH, sizeof(TCharHolder), alignof(TCharHolder)},
        {TYPE_FLOAT, sizeof(float), alignof(float)},
        {TYPE_NONE, 0, 1},
        {TYPE_VRECT, sizeof(std::vector<wxRect>), alignof(std::vector<wxRect>)},
        {TYPE_VSPRITE, sizeof(std::vector<TSprite>), alignof(std::vector<TSprite>)},
        {TYPE_POINT, sizeof(wxPoint), alignof(wxPoint)},
        {TYPE_RECT, sizeof(wxRect), alignof(wxRect)},
        {TYPE_SPRITE, sizeof(TSprite), alignof(TSprite)},
        {TYPE_LINK, sizeof(TLink), alignof(TLink)},
        {TYPE_LINKS, sizeof(TLinkList), alignof(TLinkList)},
        {TYPE_VTEXT, sizeof(std::vector<TTextLanguage>), alignof(std::vector<TTextLanguage>)},
        {TYPE_NONE2, 0, 1},
        {TYPE_VBOOL, sizeof(std::vector<bool>), alignof(std::vector<bool>)},
        {static_cast<eTypeData>(21), 0, 1},
        {static_cast<eTypeData>(-1), 0, 1},
    };
    for (const SizeCase& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.kind));
        // The expected numbers come from sizeof and alignof, so the table holds for any platform's
        // type layout.
        EXPECT_EQ(TData::GetDataSize(c.kind), c.size);
        EXPECT_EQ(TData::GetDataAlign(c.kind), c.align);
    }
    // Every value fits the test storage and its alignment divides its size,
    // so a schema that aligns each offset can place values back to back.
    for (eTypeData kind : kAllKinds) {
        const size_t align = TData::GetDataAlign(kind);
        EXPECT_LE(TData::GetDataSize(kind), 128u);
        // True only for powers of two: 8 & 7 is 0, while 6 & 5 is 4.
        EXPECT_EQ(align & (align - 1), 0u) << kind;
        EXPECT_EQ(TData::GetDataSize(kind) % align, 0u) << kind;
    }
    EXPECT_EQ(sizeof(TCharHolder), 2 * sizeof(void*));
}

// The text after creation and the text after clearing are kept apart because the two states are
// not the same for each kind: in this table points and rectangles start at zeros but are cleared
// to -1.
struct TextCase {
    eTypeData kind;
    const wchar_t* created;
    const wchar_t* cleared;
};

TEST(TDataTest, CreatedAndClearedValues) {
    const TextCase cases[] = {
        {TYPE_BOOL, L"false", L"false"},
        {TYPE_INT, L"-1", L"-1"},
        {TYPE_STRING, L"", L""},
        {TYPE_PATH, L"", L""},
        {TYPE_FLOAT, L"-1.0", L"-1.0"},
        {TYPE_POINT, L"0,0", L"-1,-1"},
        // right = x + width - 1: an all-zero rectangle ends at -1, a cleared one at -3
        {TYPE_RECT, L"0,0--1,-1", L"-1,-1--3,-3"},
        {TYPE_SPRITE, L"{path='',position={x=0,y=0},pause=-1}", L"{path='',position={x=0,y=0},pause=-1}"},
        {TYPE_LINK, L"[empty]", L"[empty]"},
        {TYPE_VINT, L"", L""},
        {TYPE_LINKS, L"", L""},
        {TYPE_NONE, L"", L""},
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.kind));
        Value v(c.kind);
        EXPECT_EQ(v.text(), wxString(c.created));
        // Clearing works on a live value and leaves it alive, so the holder can still print it and
        // delete it afterwards.
        TData::ClearDataInstance(c.kind, v.place());
        EXPECT_EQ(v.text(), wxString(c.cleared));
    }
    Value i(TYPE_INT);
    // Numbers start at -1, not 0. Later tests lean on this: a result of 0 shows that something was
    // really written.
    EXPECT_EQ(GetRefInt(i.place()), -1);
    Value f(TYPE_FLOAT);
    EXPECT_EQ(GetRefFloat(f.place()), -1.0f);
    Value r(TYPE_RECT);
    EXPECT_EQ(GetRefRect(r.place()), wxRect(0, 0, 0, 0));
    TData::ClearDataInstance(TYPE_RECT, r.place());
    EXPECT_EQ(GetRefRect(r.place()), wxRect(-1, -1, -1, -1));
}

TEST(TDataTest, ClearKeepsListStorageAndSpriteImageSize) {
    Value list(TYPE_VSTRING);
    // The reference stays valid across the clear, because the vector is emptied in place and not
    // created anew.
    std::vector<TCharHolder>& strings = GetRefVString(list.place());
    strings.assign(10, TCharHolder("text"));
    // Equal capacity afterwards shows that the buffer was kept, so refilling a cleared list needs
    // no new allocation up to that size.
    const size_t capacity = strings.capacity();
    TData::ClearDataInstance(TYPE_VSTRING, list.place());
    EXPECT_TRUE(strings.empty());
    EXPECT_EQ(strings.capacity(), capacity);

    Value sprite(TYPE_SPRITE);
    GetRefSprite(sprite.place()).SetImageSize(64, 32);
    GetRefSprite(sprite.place()).SetPath(TCharHolder("a.png"));
    TData::ClearDataInstance(TYPE_SPRITE, sprite.place());
    EXPECT_TRUE(GetRefSprite(sprite.place()).IsEmpty());
    // Emptiness does not depend on the image size: the sprite counts as empty although its width
    // is still 64.
    EXPECT_EQ(GetRefSprite(sprite.place()).GetWidth(), 64);
}

TEST(TDataTest, EveryKindSurvivesCreateFillDelete) {
    // Under the sanitizers this shows that each kind frees what it holds.
    for (eTypeData kind : kAllKinds) {
        // Uses bare storage instead of the holder so that the create and delete pair under test
        // stands in plain sight.
        alignas(std::max_align_t) unsigned char storage[128];
        TData::CreateDataInstance(kind, storage);
        switch (kind) {
        case TYPE_STRING: GetRefString(storage) = "some text"; break;
        case TYPE_PATH: GetRefPath(storage) = "a/b.png"; break;
        case TYPE_SPRITE: GetRefSprite(storage).SetPath(TCharHolder("s.png")); break;
        case TYPE_VSPRITE: GetRefVSprite(storage).resize(3); break;
        case TYPE_VSTRING: GetRefVString(storage).assign(3, TCharHolder("x")); break;
        case TYPE_VPATH: GetRefVPath(storage).assign(2, TCharHolder("p")); break;
        case TYPE_VTEXT:
            GetRefVText(storage).resize(2);
            GetRefVText(storage)[0].text = "t";
            break;
        case TYPE_VBOOL: GetRefVBool(storage).assign(100, true); break;
        case TYPE_LINKS: GetRefLinks(storage).push_back(TLink(TId(1, 2), 3, false)); break;
        case TYPE_VINT: GetRefVInt(storage).assign(5, 1); break;
        // Kinds without a case above are deleted just as they were created.
        default: break;
        }
        TData::DeleteDataInstance(kind, storage, nullptr);
    }
}

// ---- comparison ----

TEST(TDataTest, CompareScalars) {
    Value a(TYPE_INT), b(TYPE_INT);
    // Both are fresh and hold -1, hence equal. The result is 0 for equal and -1 for different, so
    // it cannot be used to sort.
    EXPECT_EQ(TData::Compare(TYPE_INT, a.place(), b.place()), 0);
    GetRefInt(b.place()) = 4;
    EXPECT_EQ(TData::Compare(TYPE_INT, a.place(), b.place()), -1);
    EXPECT_EQ(TData::Compare(TYPE_INT, b.place(), a.place()), -1);  // never an ordering

    Value fa(TYPE_FLOAT), fb(TYPE_FLOAT);
    GetRefFloat(fa.place()) = 0.0f;
    GetRefFloat(fb.place()) = -0.0f;
    // Floats are compared as numbers, not as bytes: the two zeros differ in their sign bit and
    // still match.
    EXPECT_EQ(TData::Compare(TYPE_FLOAT, fa.place(), fb.place()), 0);
    GetRefFloat(fa.place()) = std::numeric_limits<float>::quiet_NaN();
    // Even the same address gives -1 for NaN, so Compare must not take a shortcut when both
    // pointers are equal.
    EXPECT_EQ(TData::Compare(TYPE_FLOAT, fa.place(), fa.place()), -1);

    // Bools compare by their stored byte.
    unsigned char one = 1, two = 2, zero = 0;
    EXPECT_EQ(TData::Compare(TYPE_BOOL, &one, &one), 0);
    EXPECT_EQ(TData::Compare(TYPE_BOOL, &one, &two), -1);
    EXPECT_EQ(TData::Compare(TYPE_BOOL, &zero, &one), -1);
    EXPECT_EQ(TData::ToString(TYPE_BOOL, &two, nullptr), wxString(L"true"));

    Value pa(TYPE_POINT), pb(TYPE_POINT);
    GetRefPoint(pb.place()) = wxPoint(0, 1);
    EXPECT_EQ(TData::Compare(TYPE_POINT, pa.place(), pb.place()), -1);
    Value ra(TYPE_RECT), rb(TYPE_RECT);
    GetRefRect(rb.place()).height = 1;
    // Only the height differs, which shows that the size takes part in the comparison and not just
    // the position.
    EXPECT_EQ(TData::Compare(TYPE_RECT, ra.place(), rb.place()), -1);
    GetRefRect(ra.place()).height = 1;
    EXPECT_EQ(TData::Compare(TYPE_RECT, ra.place(), rb.place()), 0);
}

TEST(TDataTest, CompareTextsAndLists) {
    Value a(TYPE_STRING), b(TYPE_STRING);
    GetRefString(a.place()) = "same";
    // Assigned separately, so the match has to come from the characters and not from a shared
    // pointer.
    GetRefString(b.place()) = "same";
    EXPECT_EQ(TData::Compare(TYPE_STRING, a.place(), b.place()), 0);
    GetRefString(b.place()) = "other";
    EXPECT_EQ(TData::Compare(TYPE_STRING, a.place(), b.place()), -1);

    Value la(TYPE_VSTRING), lb(TYPE_VSTRING);
    GetRefVString(la.place()) = {TCharHolder("x"), TCharHolder("y")};
    GetRefVString(lb.place()) = {TCharHolder("x"), TCharHolder("y")};
    EXPECT_EQ(TData::Compare(TYPE_VSTRING, la.place(), lb.place()), 0);
    // For text lists the order counts, unlike for the link lists in the next test.
    GetRefVString(lb.place()) = {TCharHolder("y"), TCharHolder("x")};
    EXPECT_EQ(TData::Compare(TYPE_VSTRING, la.place(), lb.place()), -1);

    Value ba(TYPE_VBOOL), bb(TYPE_VBOOL);
    GetRefVBool(ba.place()) = {true, false};
    GetRefVBool(bb.place()) = {true, false};
    EXPECT_EQ(TData::Compare(TYPE_VBOOL, ba.place(), bb.place()), 0);
    GetRefVBool(bb.place()) = {true, true};
    EXPECT_EQ(TData::Compare(TYPE_VBOOL, ba.place(), bb.place()), -1);

    Value fa(TYPE_VFLOAT);
    // The NaN rule holds inside lists too: a list with a NaN in it differs from itself.
    GetRefVFloat(fa.place()) = {std::numeric_limits<float>::quiet_NaN()};
    EXPECT_EQ(TData::Compare(TYPE_VFLOAT, fa.place(), fa.place()), -1);

    Value sa(TYPE_VSPRITE), sb(TYPE_VSPRITE);
    GetRefVSprite(sa.place()).resize(1);
    GetRefVSprite(sb.place()).resize(1);
    // The image size is no part of a sprite's identity, so the lists still match.
    GetRefVSprite(sb.place())[0].SetImageSize(3, 3);
    EXPECT_EQ(TData::Compare(TYPE_VSPRITE, sa.place(), sb.place()), 0);
}

// Equal length plus a search for each link of the first list in the second is not enough: {a, a}
// against {a, b} finds a twice and would pass. The reversed pair {a, b} against {a, a} catches the
// same shortcut taken from the other side, so both rows are needed.
TEST(TDataTest, LinkListsCompareWithoutOrderButWithMultiplicity) {
    const TLink a(TId(1, 4), 10, false), b(TId(2, 4), 10, false), c(TId(3, 4), 10, false);
    struct Case {
        const char* name;
        TLinkList first;
        TLinkList second;
        int expected;
    };
    const Case cases[] = {
        {"same order", {a, b, c}, {a, b, c}, 0},
        {"other order", {a, b, c}, {c, a, b}, 0},
        {"both empty", {}, {}, 0},
        {"other length", {a, b}, {a, b, c}, -1},
        {"other link", {a, b}, {a, c}, -1},
        {"duplicate against distinct", {a, a}, {a, b}, -1},
        {"distinct against duplicate", {a, b}, {a, a}, -1},
        {"duplicates both sides", {a, b, a}, {a, a, b}, 0},
        {"targetless links match whatever the field", {TLink(TId(), 1, false)}, {TLink(TId(), 2, false)}, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Value x(TYPE_LINKS), y(TYPE_LINKS);
        GetRefLinks(x.place()) = k.first;
        // The value is copied into y for Compare, while CompareDataWithValue gets the address of
        // the original list; both ways must agree.
        GetRefLinks(y.place()) = k.second;
        EXPECT_EQ(TData::Compare(TYPE_LINKS, x.place(), y.place()), k.expected);
        EXPECT_EQ(TData::CompareDataWithValue(TYPE_LINKS, x.place(), &k.second), k.expected);
    }
}

TEST(TDataTest, KindsThatNeverCompareEqual) {
    Value a(TYPE_VTEXT), b(TYPE_VTEXT);
    EXPECT_EQ(TData::Compare(TYPE_VTEXT, a.place(), b.place()), -1);
    // Text lists differ even from themselves, so a caller that uses Compare to detect a change
    // will see one each time for this kind.
    EXPECT_EQ(TData::Compare(TYPE_VTEXT, a.place(), a.place()), -1);
    // The two ints only provide readable addresses. They are equal, so the -1 comes from the kind
    // and not from the contents.
    int x = 0, y = 0;
    for (int kind : {5, 19, 21, -1, 1000}) {
        EXPECT_EQ(TData::Compare(static_cast<eTypeData>(kind), &x, &y), -1) << kind;
        EXPECT_EQ(TData::CompareDataWithValue(static_cast<eTypeData>(kind), &x, &y), -1) << kind;
    }
}

TEST(TDataTest, CompareDataWithValue) {
    Value s(TYPE_SPRITE);
    TSprite other;
    EXPECT_EQ(TData::CompareDataWithValue(TYPE_SPRITE, s.place(), &other), 0);
    other.SetPause(3);
    EXPECT_EQ(TData::CompareDataWithValue(TYPE_SPRITE, s.place(), &other), -1);

    Value link(TYPE_LINK);
    TLink any(true);
    // A freshly created link is empty, which is not the same as the any link. Only after the
    // Serialize call do the two match.
    EXPECT_EQ(TData::CompareDataWithValue(TYPE_LINK, link.place(), &any), -1);
    GetRefLink(link.place()).Serialize(1, 1, 1, false, true);
    EXPECT_EQ(TData::CompareDataWithValue(TYPE_LINK, link.place(), &any), 0);

    QuietLog quiet(-1);
    const int zero = 0;
    // The two arguments treat null differently: a null place stands for the neutral value 0, while
    // a null value gives -1.
    EXPECT_EQ(TData::CompareDataWithValue(TYPE_INT, nullptr, &zero), 0);  // a null place reads as 0
    EXPECT_EQ(TData::CompareDataWithValue(TYPE_INT, s.place(), nullptr), -1);
}

// ---- assignment ----

TEST(TDataTest, AssignCopiesValues) {
    Value i(TYPE_INT);
    const int seven = 7;
    TData::Assign(TYPE_INT, i.place(), &seven);
    EXPECT_EQ(GetRefInt(i.place()), 7);
    {
        QuietLog quiet(-1);
        // The 7 must survive this call; the inner scope silences the log just for it.
        TData::Assign(TYPE_INT, i.place(), nullptr);  // no value: refused, not dereferenced
    }
    EXPECT_EQ(GetRefInt(i.place()), 7);

    Value b(TYPE_BOOL);
    const unsigned char two = 2;
    TData::Assign(TYPE_BOOL, b.place(), &two);
    // A byte of 2 becomes true on assignment, so the stored bool is a proper one whatever the
    // source byte was.
    EXPECT_TRUE(GetRefBool(b.place()));

    Value s(TYPE_PATH);
    const TCharHolder path("x/y.png");
    TData::Assign(TYPE_PATH, s.place(), &path);
    EXPECT_STREQ(GetRefPath(s.place()).mb_str(), "x/y.png");
    // Different addresses with equal text mean that the characters were copied, so neither holder
    // depends on the other's lifetime.
    EXPECT_NE(GetRefPath(s.place()).mb_str(), path.mb_str());

    Value sp(TYPE_SPRITE);
    TSprite sprite;
    sprite.SetImageSize(64, 32);
    sprite.SetPath(TCharHolder("p.png"));
    TData::Assign(TYPE_SPRITE, sp.place(), &sprite);
    // Equality ignores the image size, so the next line alone would not notice if it were lost.
    EXPECT_EQ(GetRefSprite(sp.place()).GetWidth(), 64);  // copy assignment takes the image size too
    EXPECT_EQ(GetRefSprite(sp.place()), sprite);

    Value l(TYPE_VINT);
    const std::vector<int> ints = {1, 2, 3};
    TData::Assign(TYPE_VINT, l.place(), &ints);
    EXPECT_EQ(GetRefVInt(l.place()), ints);
    // Copying a list onto itself must not empty it before reading it.
    TData::Assign(TYPE_VINT, l.place(), l.place());  // itself: nothing happens
    EXPECT_EQ(GetRefVInt(l.place()), ints);

    Value t(TYPE_VTEXT);
    std::vector<TTextLanguage> texts(1);
    texts[0].text = "hi";
    texts[0].language = 2;
    TData::Assign(TYPE_VTEXT, t.place(), &texts);
    // Text lists do not compare as equal, so size and field are checked by hand. The ASSERT guards
    // the index on the next line.
    ASSERT_EQ(GetRefVText(t.place()).size(), 1u);
    EXPECT_EQ(GetRefVText(t.place())[0].language, 2);
}

// Assign passes over both link kinds without an error: the single link keeps its empty id and the
// list stays empty. Whoever copies a value by Assign has to set its links by another way.
TEST(TDataTest, AssignLeavesLinksAlone) {
    Value link(TYPE_LINK);
    const TLink target(TId(4, 4), 1, false);
    TData::Assign(TYPE_LINK, link.place(), &target);
    EXPECT_EQ(GetRefLink(link.place()).GetId(), TId());

    Value links(TYPE_LINKS);
    const TLinkList list = {target};
    TData::Assign(TYPE_LINKS, links.place(), &list);
    EXPECT_TRUE(GetRefLinks(links.place()).empty());
}

// ---- text form ----

TEST(TDataTest, ToStringOfValues) {
    struct Case {
        eTypeData kind;
        // A plain function pointer, which works because none of the lambdas capture anything. It
        // gets the raw address and must use the GetRef function that fits the row's kind.
        void (*fill)(void*);
        const wchar_t* text;
    };
    const Case cases[] = {
        {TYPE_BOOL, [](void* p) { GetRefBool(p) = true; }, L"true"},
        {TYPE_INT, [](void* p) { GetRefInt(p) = -42; }, L"-42"},
        {TYPE_FLOAT, [](void* p) { GetRefFloat(p) = 2.5f; }, L"2.5"},
        {TYPE_STRING, [](void* p) { GetRefString(p) = TCharHolder(L"gr\u00fc\u00df"); }, L"gr\u00fc\u00df"},
        {TYPE_PATH, [](void* p) { GetRefPath(p) = "a\\b.png"; }, L"a\\b.png"},
        {TYPE_POINT, [](void* p) { GetRefPoint(p) = wxPoint(5, -6); }, L"5,-6"},
        {TYPE_RECT, [](void* p) { GetRefRect(p) = wxRect(1, 2, 10, 20); }, L"1,2-10,21"},
        {TYPE_SPRITE, [](void* p) { GetRefSprite(p).SetPath(TCharHolder("s.png")); },
         L"{path='s.png',position={x=0,y=0},pause=-1}"},
        {TYPE_LINK, [](void* p) { GetRefLink(p) = TLink(true); }, L"[any]"},
        {TYPE_LINK, [](void* p) { GetRefLink(p) = TLink(TId(1, 1), 1, false); }, L""},  // no database
        {TYPE_VRECT,
         [](void* p) {
             // The second corner is position + size - 1, so a 2 by 2 rectangle at 0,0 ends at 1,1.
             // In lists each corner stands in brackets; a single rectangle is written without
             // them, as 1,2-10,21.
             GetRefVRect(p) = {wxRect(0, 0, 2, 2), wxRect(1, 1, 1, 1)};
         },
         L"(0,0)-(1,1), (1,1)-(1,1)"},
        {TYPE_VSPRITE, [](void* p) { GetRefVSprite(p).resize(2); },
         L"{path='',position={x=0,y=0},pause=-1}, {path='',position={x=0,y=0},pause=-1}"},
        {TYPE_VPOINT,
         [](void* p) {
             GetRefVPoint(p) = {wxPoint(1, 2), wxPoint(-3, 4)};
         },
         L"(1,2), (-3,4)"},
        {TYPE_VSTRING,
         [](void* p) {
             // An empty text still takes its place between two separators, so the number of
             // entries can be read from the result.
             GetRefVString(p) = {TCharHolder("a"), TCharHolder(), TCharHolder("c")};
         },
         L"a, , c"},
        {TYPE_VPATH, [](void* p) { GetRefVPath(p) = {TCharHolder("x.png")}; }, L"x.png"},
        {TYPE_VINT,
         [](void* p) {
             GetRefVInt(p) = {1, -2, 3};
         },
         L"1, -2, 3"},
        {TYPE_VFLOAT,
         [](void* p) {
             // List elements get two decimals, unlike the single float printed as 2.5. The value
             // 0.125 is exact in binary, so it is a true tie and goes to the even digit, 0.12.
             GetRefVFloat(p) = {1.0f, 0.125f};
         },
         L"1.00, 0.12"},
        {TYPE_VBOOL,
         [](void* p) {
             GetRefVBool(p) = {true, false};
         },
         L"true, false"},
        {TYPE_LINKS,
         [](void* p) {
             // The middle link has a target but no database to name it, so it yields an empty
             // text. Its separator remains, hence the two line breaks in a row.
             GetRefLinks(p) = {TLink(), TLink(TId(1, 1), 1, false), TLink()};
         },
         L"[empty]\n\n[empty]"},
        {TYPE_VTEXT, [](void* p) { GetRefVText(p).resize(1); }, L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.kind));
        Value v(c.kind);
        c.fill(v.place());
        EXPECT_EQ(v.text(), wxString(c.text));
    }
}

// ---- reading attribute text ----

TEST(TDataTest, ReadBoolAttributes) {
    // Only a single T or t counts as true. Longer words do not, not even "true", nor does "1".
    const std::pair<const char*, bool> cases[] = {{"T", true},  {"t", true}, {"true", false}, {"1", false},
                                                  {"F", false}, {"", false}, {"TT", false}};
    for (const auto& [text, expected] : cases) {
        Value v(TYPE_BOOL);
        // Starts from the opposite of the expected result, so a reader that wrote nothing would
        // fail.
        GetRefBool(v.place()) = !expected;
        TData::SerializeParam(text, text + std::strlen(text), TYPE_BOOL, v.place());
        EXPECT_EQ(GetRefBool(v.place()), expected) << text;
    }
}

TEST(TDataTest, ReadIntAttributes) {
    // A new int holds -1, so the 0 expected for the empty text proves that it is written and not
    // left alone.
    const std::pair<const char*, int> cases[] = {
        {"42", 42}, {"-17", -17}, {"0", 0}, {"-0", 0}, {"2147483647", 2147483647}, {"", 0}};
    for (const auto& [text, expected] : cases) {
        Value v(TYPE_INT);
        TData::SerializeParam(text, text + std::strlen(text), TYPE_INT, v.place());
        EXPECT_EQ(GetRefInt(v.place()), expected) << text;
    }
    // The number stops at end even when more digits follow in the buffer.
    const char quoted[] = {'1', '2', '3', '4', '5', '6'};
    Value v(TYPE_INT);
    TData::SerializeParam(quoted, quoted + 3, TYPE_INT, v.place());
    EXPECT_EQ(GetRefInt(v.place()), 123);
}

TEST(TDataTest, ReadTextAndFloatAttributes) {
    // The trailing quote stands for the rest of an attribute buffer. The path is its first 9
    // characters, and end must keep the quote out.
    const char text[] = "a\\b\\c.png\"";
    Value path(TYPE_PATH);
    TData::SerializeParam(text, text + 9, TYPE_PATH, path.place());
    EXPECT_STREQ(GetRefPath(path.place()).mb_str(), "a/b/c.png");
    // An empty range clears the path read just before instead of keeping it.
    TData::SerializeParam(text, text, TYPE_PATH, path.place());
    EXPECT_FALSE(GetRefPath(path.place()).IsOk());

    Value str(TYPE_STRING);
    // The same backslash that a path turns into a slash stays as it is in a plain string.
    TData::SerializeParam(text, text + 3, TYPE_STRING, str.place());
    EXPECT_STREQ(GetRefString(str.place()).mb_str(), "a\\b");

    // Text that is no number reads as 0, which differs from the -1 a new float holds.
    const std::pair<const char*, float> floats[] = {{"2.5", 2.5f}, {"-0.75", -0.75f}, {"abc", 0.0f}, {"", 0.0f}};
    for (const auto& [t, expected] : floats) {
        Value f(TYPE_FLOAT);
        TData::SerializeParam(t, t + std::strlen(t), TYPE_FLOAT, f.place());
        EXPECT_EQ(GetRefFloat(f.place()), expected) << t;
    }

    // Compound kinds are filled element by element, not from attribute text.
    Value p(TYPE_POINT);
    const char point[] = "3,4";
    TData::SerializeParam(point, point + 3, TYPE_POINT, p.place());
    // The zeros are the value the point was created with, so the text "3,4" was not used at all.
    EXPECT_EQ(GetRefPoint(p.place()), wxPoint(0, 0));
}

// Texts read into a store read as without one: a path's backslashes turned,
// a string's kept, an empty value clearing what was there; each text stands
// alone and stays when the store goes.
TEST(TDataTest, ReadTextAttributesIntoAStore) {
    const char text[] = "a\\b\\c.png\"";
    Value path(TYPE_PATH), str(TYPE_STRING), cleared(TYPE_STRING);
    GetRefString(cleared.place()) = "old";
    {
        // The inner scope destroys the store before the first check, so a text that still pointed
        // into it would be caught reading freed memory under a sanitizer.
        TTextStore store;
        TData::SerializeParam(text, text + 9, TYPE_PATH, path.place(), &store);
        TData::SerializeParam(text, text + 3, TYPE_STRING, str.place(), &store);
        TData::SerializeParam(text, text, TYPE_STRING, cleared.place(), &store);
    }
    EXPECT_STREQ(GetRefPath(path.place()).mb_str(), "a/b/c.png");
    // Nine characters plus the terminator: size counts both.
    EXPECT_EQ(GetRefPath(path.place()).size(), 10u);
    EXPECT_STREQ(GetRefString(str.place()).mb_str(), "a\\b");
    EXPECT_FALSE(GetRefString(cleared.place()).IsOk());
    // Writes into one text and then reads the other, to show that they share no characters
    // although they came from the same store.
    GetRefString(str.place()).data()[0] = 'x';
    EXPECT_STREQ(GetRefString(str.place()).mb_str(), "x\\b");
    EXPECT_STREQ(GetRefPath(path.place()).mb_str(), "a/b/c.png");
}

TEST(TDataTest, AttributeTextHelpers) {
    const char t[] = "Tx";
    EXPECT_TRUE(ConvertToBool(t, t + 1));
    // The length decides here: one character T is true, while "Tx" is false although it begins
    // with T.
    EXPECT_FALSE(ConvertToBool(t, t + 2));
    EXPECT_FALSE(ConvertToBool(nullptr, nullptr));
    const char num[] = "1.25e2xyz";
    // The end pointer cuts the number: six characters give 1.25e2 = 125, four characters stop
    // before the exponent and give 1.25.
    EXPECT_DOUBLE_EQ(ConvertToFloat(num, num + 6), 125.0);
    EXPECT_DOUBLE_EQ(ConvertToFloat(num, num + 4), 1.25);

    // Unlike the two converters above, dtol takes no end pointer and reads up to the terminator. A
    // lone minus sign gives 0.
    const std::pair<const char*, long> ints[] = {
        {"123", 123}, {"-5", -5}, {"", 0}, {"-", 0}, {"2147483648", -2147483648L},  // 32-bit accumulation wraps
        {"12a", 169},  // every byte is taken as a digit: 12 * 10 + ('a' - '0')
    };
    for (const auto& [text, expected] : ints)
        EXPECT_EQ(dtol(text), expected) << text;
    EXPECT_EQ(dtol(nullptr), 0);

    // An array and not a pointer to a literal, because the text is changed in place. Each
    // backslash becomes one slash, so the length stays the same and a doubled one gives two.
    char path[] = "a\\b\\\\c";
    normalizepath(path);
    EXPECT_STREQ(path, "a/b//c");
    normalizepath(nullptr);
}

// ---- writing ----

TEST(TDataTest, SerializeParamWritesScalarAttributes) {
    TRecordingWriter writer;
    // A raw byte other than 0 and 1 must still be written as T.
    unsigned char boolByte = 5;
    TData::SerializeParam(writer, TYPE_BOOL, 11, &boolByte);
    Value i(TYPE_INT);
    TData::SerializeParam(writer, TYPE_INT, 12, i.place());
    Value f(TYPE_FLOAT);
    GetRefFloat(f.place()) = 0.5f;
    TData::SerializeParam(writer, TYPE_FLOAT, 13, f.place());
    Value s(TYPE_STRING);
    // The text reaches the writer just as it is stored, with the < untouched.
    GetRefString(s.place()) = "a<b";
    TData::SerializeParam(writer, TYPE_STRING, 14, s.place());
    Value p(TYPE_PATH);
    GetRefPath(p.place()) = "x.png";
    TData::SerializeParam(writer, TYPE_PATH, 15, p.place());
    // Kinds that do not fit in an attribute must make no call at all; the exact list below would
    // show a stray entry with the number 99.
    for (eTypeData kind : {TYPE_POINT, TYPE_VINT, TYPE_SPRITE, TYPE_LINK, TYPE_NONE}) {
        Value other(kind);
        TData::SerializeParam(writer, kind, 99, other.place());
    }
    const std::vector<std::string> expected = {"Bool 11 T", "Int 12 -1", "Float 13 0.500000", "Text 14 a<b",
                                               "Text 15 x.png"};
    EXPECT_EQ(writer.calls, expected);
}

// The counterpart to the attribute test: compound kinds write here and scalar kinds do nothing, so
// calling both functions for a value writes it exactly once. An empty list still makes its call,
// as in "Points 7 n=0", and an empty link list still opens and finishes its tag.
TEST(TDataTest, SerializeContentWritesCompoundValues) {
    struct Case {
        eTypeData kind;
        void (*fill)(void*);
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {TYPE_VRECT, [](void* p) { GetRefVRect(p).resize(2); }, {"Rects 7 n=2"}},
        {TYPE_VSPRITE, [](void* p) { GetRefVSprite(p).resize(1); }, {"Sprites 7 n=1"}},
        {TYPE_VPOINT, [](void*) {}, {"Points 7 n=0"}},
        {TYPE_VSTRING,
         [](void* p) {
             GetRefVString(p) = {TCharHolder("a"), TCharHolder("b")};
         },
         {"Texts 7 a b"}},
        {TYPE_VPATH, [](void* p) { GetRefVPath(p) = {TCharHolder("p")}; }, {"Texts 7 p"}},
        {TYPE_VINT,
         [](void* p) {
             GetRefVInt(p) = {4, 5};
         },
         {"Ints 7 4 5"}},
        {TYPE_VFLOAT, [](void* p) { GetRefVFloat(p) = {1.0f}; }, {"Floats 7 n=1"}},
        {TYPE_POINT, [](void* p) { GetRefPoint(p) = wxPoint(1, 2); }, {"Point 7 1,2"}},
        {TYPE_RECT, [](void* p) { GetRefRect(p) = wxRect(1, 2, 3, 4); }, {"Rect 7 1,2,3,4"}},
        {TYPE_SPRITE, [](void*) {}, {"Sprite 7 {path='',position={x=0,y=0},pause=-1}"}},
        {TYPE_LINK,
         [](void* p) { GetRefLink(p) = TLink(TId(3, 4), 7, true); },
         {"StartTag 7", "Bool 21 T", "Int 13 3", "Int 19 4", "Bool 36 F", "Close"}},
        {TYPE_LINKS, [](void*) {}, {"StartTag 7", "Open", "FinishTag 7"}},
        {TYPE_VTEXT, [](void* p) { GetRefVText(p).resize(3); }, {"LangTexts 7 n=3"}},
        {TYPE_VBOOL, [](void* p) { GetRefVBool(p) = {true}; }, {"Bools 7 n=1"}},
        {TYPE_BOOL, [](void*) {}, {}},
        {TYPE_INT, [](void*) {}, {}},
        {TYPE_FLOAT, [](void*) {}, {}},
        {TYPE_STRING, [](void*) {}, {}},
        {TYPE_PATH, [](void*) {}, {}},
        {TYPE_NONE, [](void*) {}, {}},
        {TYPE_NONE2, [](void*) {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.kind));
        // A new writer for each case, so the recorded calls belong to this kind alone.
        TRecordingWriter writer;
        Value v(c.kind);
        c.fill(v.place());
        // True is also the answer for kinds that write nothing, so it does not tell whether there
        // was any output.
        EXPECT_TRUE(TData::SerializeContent(writer, c.kind, 7, v.place()));
        EXPECT_EQ(writer.calls, c.calls);
    }
}

// ---- memory statistics ----

TEST(TDataTest, GetSizeMemory) {
    struct Case {
        eTypeData kind;
        void (*fill)(void*);
        size_t bytes;
    };
    const Case cases[] = {
        {TYPE_STRING, [](void* p) { GetRefString(p) = "abc"; }, 4},
        {TYPE_PATH, [](void*) {}, 0},
        {TYPE_SPRITE,
         [](void* p) {
             // Both texts of a sprite count: "ab" takes 3 bytes and "abcd" takes 5, together 8.
             GetRefSprite(p).SetPath(TCharHolder("ab"));
             GetRefSprite(p).SetName(TCharHolder("abcd"));
         },
         3 + 5},
        {TYPE_VRECT, [](void* p) { GetRefVRect(p).resize(3); }, 3 * sizeof(wxRect)},
        {TYPE_VPOINT, [](void* p) { GetRefVPoint(p).resize(2); }, 2 * sizeof(wxPoint)},
        {TYPE_VINT, [](void* p) { GetRefVInt(p).resize(5); }, 5 * sizeof(int)},
        {TYPE_VFLOAT, [](void* p) { GetRefVFloat(p).resize(5); }, 5 * sizeof(float)},
        {TYPE_VSPRITE,
         [](void* p) {
             // The two elements count in full, plus 2 bytes for the path "a" of the first; the
             // second holds no text.
             GetRefVSprite(p).resize(2);
             GetRefVSprite(p)[0].SetPath(TCharHolder("a"));
         },
         2 + 2 * sizeof(TSprite)},
        {TYPE_VSTRING,
         [](void* p) {
             // The empty holder adds no characters but still its own size as a list element.
             GetRefVString(p) = {TCharHolder("ab"), TCharHolder()};
         },
         3 + 2 * sizeof(TCharHolder)},
        {TYPE_VPATH, [](void* p) { GetRefVPath(p) = {TCharHolder("x")}; }, 2 + sizeof(TCharHolder)},
        {TYPE_LINKS, [](void* p) { GetRefLinks(p).resize(4); }, 4 * sizeof(TLink)},
        {TYPE_VTEXT,
         [](void* p) {
             // Text and speech are both counted: "hi" is 3 bytes and "s.ogg" 6, on top of the two
             // elements. The flag list further down counts one byte per flag, although
             // std::vector<bool> usually packs them.
             GetRefVText(p).resize(2);
             GetRefVText(p)[0].text = "hi";
             GetRefVText(p)[1].speech = "s.ogg";
         },
         3 + 6 + 2 * sizeof(TTextLanguage)},
        {TYPE_VBOOL, [](void* p) { GetRefVBool(p).assign(10, true); }, 10},
        {TYPE_INT, [](void*) {}, 0},
        {TYPE_POINT, [](void*) {}, 0},
        {TYPE_LINK, [](void*) {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.kind));
        Value v(c.kind);
        c.fill(v.place());
        EXPECT_EQ(TData::GetSizeMemory(c.kind, v.place(), false, nullptr), c.bytes);
    }
    EXPECT_EQ(TData::SizePath(TCharHolder("abc")), 4u);
}

// ---- null places ----

TEST(TDataTest, NullPlacesAreLoggedAndServedFromScratch) {
    // The level must be raised before the first null access, or the messages looked for at the end
    // would not be written.
    QuietLog level(2);
    testing::internal::CaptureStdout();
    // Writing through a null address goes to a shared scratch value. The next access resets it, so
    // the 5 is gone and no caller sees another's leftovers.
    GetRefInt(nullptr) = 5;
    EXPECT_EQ(GetRefInt(nullptr), 0);  // reset on every access
    GetRefBool(nullptr) = true;
    EXPECT_FALSE(GetRefBool(nullptr));
    GetRefPoint(nullptr) = wxPoint(3, 3);
    EXPECT_EQ(GetRefPoint(nullptr), wxPoint(0, 0));
    GetRefSprite(nullptr).SetPause(4);
    EXPECT_EQ(GetRefSprite(nullptr).GetPause(), -1);
    GetRefVInt(nullptr).push_back(1);
    EXPECT_TRUE(GetRefVInt(nullptr).empty());

    // The scratch texts are made once and keep what was written.
    TCharHolder& s = GetRefString(nullptr);
    s = "kept";
    EXPECT_EQ(&GetRefString(nullptr), &s);
    EXPECT_STREQ(GetRefString(nullptr).mb_str(), "kept");
    // Strings and paths have the same C++ type but separate scratch values, and so do their lists.
    // A text left in one cannot turn up in the other.
    EXPECT_NE(&GetRefPath(nullptr), &s);
    EXPECT_NE(static_cast<void*>(&GetRefVPath(nullptr)), static_cast<void*>(&GetRefVString(nullptr)));
    // The scratch text is not reset on access, so it has to be emptied by hand before other tests
    // read it.
    GetRefString(nullptr).Clear();

    // Ends the capture, so any failure reported below goes to the real output again.
    const std::string out = testing::internal::GetCapturedStdout();
    for (const char* message :
         {"value for int is NULL", "value for bool is NULL", "value for point is NULL", "value for sprite is NULL",
          "value for list is NULL", "value for string is NULL", "value for path is NULL"}) {
        EXPECT_NE(out.find(message), std::string::npos) << message;
    }
}

TEST(TDataTest, NullPlacesWriteNothingBelowLevelTwo) {
    QuietLog level(1);
    testing::internal::CaptureStdout();
    // The results are dropped on purpose: the access alone would trigger the message at level 2.
    GetRefFloat(nullptr);
    GetRefLink(nullptr);
    GetRefRect(nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST(TDataTest, OperationsAcceptNullPlaces) {
    QuietLog quiet(-1);
    for (eTypeData kind : kAllKinds) {
        SCOPED_TRACE(static_cast<int>(kind));
        TData::ClearDataInstance(kind, nullptr);
        // These calls pass if they return; the text and the size they give for a null place are
        // not compared here.
        TData::ToString(kind, nullptr, nullptr);
        TData::GetSizeMemory(kind, nullptr);
        TRecordingWriter writer;
        TData::SerializeParam(writer, kind, 1, nullptr);
        TData::SerializeContent(writer, kind, 1, nullptr);
        const char text[] = "T";
        TData::SerializeParam(text, text + 1, kind, nullptr);
        // The excluded kinds give -1 even for identical values, so equality cannot be asked of
        // them.
        if (kind != TYPE_VTEXT && kind != TYPE_NONE && kind != TYPE_NONE2) {
            // Two null places read the same neutral value.
            EXPECT_EQ(TData::Compare(kind, nullptr, nullptr), 0);
        }
    }
    // A null second place compares like the neutral value.
    Value i(TYPE_INT);
    // Set to 0 first, because a null place reads as 0 while a new int holds -1.
    GetRefInt(i.place()) = 0;
    EXPECT_EQ(TData::Compare(TYPE_INT, i.place(), nullptr), 0);
    Value s(TYPE_STRING);
    GetRefString(s.place()) = "x";
    // The loop may have left its "T" in the scratch string. The stored "x" differs from that as
    // well as from an empty text, so the result does not depend on it.
    EXPECT_EQ(TData::Compare(TYPE_STRING, s.place(), nullptr), -1);
    EXPECT_EQ(TData::ToString(TYPE_INT, nullptr, nullptr), wxString(L"0"));
    // Text read for the null places stays in these two scratch values, so they are emptied for the
    // tests that follow.
    GetRefString(nullptr).Clear();
    GetRefPath(nullptr).Clear();
}

TEST(TDataTest, UnknownKindsDoNothing) {
    TRecordingWriter writer;
    // A plain int serves as the place for each unknown kind. Any operation that took it for a real
    // value would change the 77 or fail on it.
    int value = 77;
    for (int raw : {-1, 21, 255}) {
        const eTypeData kind = static_cast<eTypeData>(raw);
        TData::CreateDataInstance(kind, &value);
        TData::ClearDataInstance(kind, &value);
        const int other = 1;
        TData::Assign(kind, &value, &other);
        EXPECT_EQ(TData::ToString(kind, &value, nullptr), wxString());
        EXPECT_EQ(TData::GetSizeMemory(kind, &value), 0u);
        TData::SerializeParam(writer, kind, 1, &value);
        // An unknown kind reports success like the kinds without content, so it does not stop the
        // writing of the values after it.
        EXPECT_TRUE(TData::SerializeContent(writer, kind, 1, &value));
        const char text[] = "5";
        TData::SerializeParam(text, text + 1, kind, &value);
        TData::DeleteDataInstance(kind, &value, nullptr);
    }
    EXPECT_EQ(value, 77);
    EXPECT_TRUE(writer.calls.empty());
}

}  // namespace
