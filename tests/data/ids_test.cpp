/*
 * Checks the ids and links that objects use to refer to each other, and the list that stores
 * links. Ids are packed into a single number and unpacked again, links are compared and written
 * through a recording writer, and TLinkList is run step by step beside a std::vector that serves
 * as the model. The list tests share linkNumbered, which derives a distinct link from a number,
 * and expectSame, which compares a list with its model.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "base/sanitizer.h"
#include "data/brnid.h"
#include "data/recordingwriter.h"

#if defined(BRN_ADDRESS_SANITIZER)
#include <sanitizer/lsan_interface.h>
#endif

namespace {

TEST(TIdTest, ObjectNumberComesFirst) {
    TId a(3, 4);
    EXPECT_EQ(a.nr, 3);
    EXPECT_EQ(a.table, 4);
    EXPECT_NE(a, TId(4, 3));
    EXPECT_EQ(a, TId(3, 4));
    EXPECT_FALSE(a != TId(3, 4));
    // An id without a target has -1 in both parts, not 0, since TId(0, 0) is a valid id.
    EXPECT_EQ(TId(), TId(-1, -1));
}

// The packed form is the number shifted left by 7 with the table in the low 7 bits: TId(5, 3)
// gives 5 * 128 + 3 = 643. Table -1 is stored as 127, so TId(5, -1) gives 640 + 127 = 767 and
// comes back as -1.
struct PackCase {
    TId id;
    long packed;
};

TEST(TIdTest, PackAndUnpack) {
    const PackCase cases[] = {
        {TId(5, 3), 643},       {TId(5, -1), 767}, {TId(0, 0), 0},
        {TId(1, -1), 255},      {TId(0, 43), 43},  {TId((1 << 24) - 1, 43), (((1L << 24) - 1) << 7) | 43},
        {TId(-1, -1), -1},  // all ones: number -1, table 127
        {TId(-2, 5), -256 + 5},
    };
    for (const PackCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.id.nr << "," << c.id.table);
        EXPECT_EQ(PackId(c.id), c.packed);
        // The way back must be exact, which holds for these cases because their tables are -1 or
        // fit in 7 bits below 127.
        EXPECT_EQ(UnpackId(c.packed), c.id);
    }
}

TEST(TIdTest, PackKeepsOnlyTheLowSevenBitsOfATable) {
    // Any table whose low byte is 0xFF is the game table.
    EXPECT_EQ(PackId(TId(2, 0x1FF)), (2L << 7) | 127);
    // 0x85 is 133. Its top bit is dropped and 5 remains, so this id would not come back as it went
    // in.
    EXPECT_EQ(PackId(TId(2, 0x85)), (2L << 7) | 5);
}

TEST(TIdTest, PackFormsThirtyTwoBitsAndWidensWithSign) {
    // Number 2^24 shifted by 7 sets bit 31: the packed value is negative.
    EXPECT_EQ(PackId(TId(1 << 24, 0)), static_cast<long>(INT32_MIN));
    // The shift back keeps the sign: -2^31 divided by 128 is -2^24. Numbers from 2^24 up therefore
    // do not survive packing; 2^24 - 1 is the largest that does.
    EXPECT_EQ(UnpackId(static_cast<long>(INT32_MIN)), TId(-(1 << 24), 0));
    // Unpacking looks at 32 bits only.
    EXPECT_EQ(UnpackId(643L + (1L << 32)), TId(5, 3));
}

TEST(TLinkTest, Constructors) {
    TLink plain;
    EXPECT_EQ(plain.GetId(), TId());
    EXPECT_EQ(plain.GetField(), -1);
    EXPECT_FALSE(plain.IsParentLink());
    EXPECT_FALSE(plain.IsAnyLink());

    // An any link is marked by its flag alone. Its id is the same as that of a link without a
    // target, so the id cannot tell the two apart.
    TLink any(true);
    EXPECT_TRUE(any.IsAnyLink());
    EXPECT_FALSE(any.IsParentLink());
    EXPECT_EQ(any.GetId(), TId());
    EXPECT_FALSE(TLink(false).IsAnyLink());

    TLink parent(TId(7, 2), 844, true);
    EXPECT_EQ(parent.GetId(), TId(7, 2));
    EXPECT_EQ(parent.GetField(), 844);
    EXPECT_TRUE(parent.IsParentLink());
    EXPECT_FALSE(parent.IsAnyLink());

    // The field is kept in 16 bits and read back with its sign.
    EXPECT_EQ(TLink(TId(1, 1), 0x18000, false).GetField(), static_cast<int16_t>(0x8000));

    TLink copy(parent);
    EXPECT_EQ(copy.GetField(), 844);
    // Clear takes back the target, the field and the parent flag together, as in a default link.
    copy.Clear();
    EXPECT_EQ(copy.GetId(), TId());
    EXPECT_EQ(copy.GetField(), -1);
    EXPECT_FALSE(copy.IsParentLink());
}

TEST(TLinkTest, LoadingSetterSetsBothFlags) {
    TLink link;
    // This form of Serialize fills the link from plain values instead of writing it, and it can
    // set both flags, which the constructors used above do not.
    link.Serialize(0, 0, 5, true, true);
    EXPECT_TRUE(link.IsParentLink());
    EXPECT_TRUE(link.IsAnyLink());
    EXPECT_EQ(link.GetId(), TId(0, 0));
    EXPECT_EQ(link.GetField(), 5);
    // The second call must also switch the flags off again, so a link can be refilled without
    // clearing it first.
    link.Serialize(3, 4, 6, false, false);
    EXPECT_FALSE(link.IsParentLink());
    EXPECT_FALSE(link.IsAnyLink());
}

struct LinkEqCase {
    const char* name;
    TLink a;
    TLink b;
    bool equal;
};

// The any flag decides first: two any links are equal whatever their targets, and an any link
// never equals one without the flag. Next, two links without a target are equal whatever their
// field and parent flag. Otherwise target, field and parent flag must all match.
TEST(TLinkTest, Equality) {
    const LinkEqCase cases[] = {
        {"two any links", TLink(true), TLink(true), true},
        {"any vs no target", TLink(true), TLink(), false},
        {"no target vs any", TLink(), TLink(true), false},
        {"any link with target vs any link",
         [] {
             // Built through the loading setter because this link needs both a target and the any
             // flag.
             TLink l;
             l.Serialize(1, 2, 3, false, true);
             return l;
         }(),
         TLink(true), true},
        {"no targets, other fields", TLink(TId(-1, -1), 3, false), TLink(TId(-1, -1), 9, true), true},
        {"same target field flag", TLink(TId(1, 2), 3, false), TLink(TId(1, 2), 3, false), true},
        {"other target", TLink(TId(1, 2), 3, false), TLink(TId(2, 2), 3, false), false},
        {"other field", TLink(TId(1, 2), 3, false), TLink(TId(1, 2), 4, false), false},
        {"other parent flag", TLink(TId(1, 2), 3, false), TLink(TId(1, 2), 3, true), false},
        {"one without target", TLink(TId(1, 2), 3, false), TLink(), false},
    };
    for (const LinkEqCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.a == c.b, c.equal);
        // Both directions are checked, since the rules treat the two sides in turn and could
        // easily become lopsided.
        EXPECT_EQ(c.b == c.a, c.equal);
        EXPECT_EQ(c.a != c.b, !c.equal);
    }
}

TEST(TLinkTest, SerializeWritesOneElementWithFourAttributes) {
    TRecordingWriter writer;
    TLink link(TId(12, 4), 99, true);
    EXPECT_TRUE(link.Serialize(writer, 301));
    const std::vector<std::string> expected = {"StartTag 301", "Bool 21 T", "Int 13 12",
                                               "Int 19 4",     "Bool 36 F", "Close"};
    // The order of the calls counts as well as their values. The link's field, 99, appears in none
    // of them, so it is not part of what is written.
    EXPECT_EQ(writer.calls, expected);
}

TEST(TLinkTest, SerializeListWritesOneLinkElementPerEntry) {
    TRecordingWriter writer;
    TLinkList list = {TLink(TId(1, 2), 7, false), TLink(true)};
    // The list opens an element that encloses the links and ends it with FinishTag, while each
    // link has only attributes and ends with Close.
    EXPECT_TRUE(TLink::Serialize(writer, 500, list));
    const std::vector<std::string> expected = {
        "StartTag 500", "Open",      "StartTag 15", "Bool 21 F", "Int 13 1",  "Int 19 2", "Bool 36 F",    "Close",
        "StartTag 15",  "Bool 21 F", "Int 13 -1",   "Int 19 -1", "Bool 36 T", "Close",    "FinishTag 500"};
    EXPECT_EQ(writer.calls, expected);

    TRecordingWriter empty;
    // An empty list still writes its enclosing element.
    EXPECT_TRUE(TLink::Serialize(empty, 500, {}));
    EXPECT_EQ(empty.calls, (std::vector<std::string>{"StartTag 500", "Open", "FinishTag 500"}));
}

// ---------------------------------------------------------------------------
// link lists

TLink linkNumbered(int n) { return TLink(TId(n, n % 7), 100 + n, n % 2 == 0); }

// Compares through the getters and not with ==, because == ignores the field and parent flag of
// links without a target, and the target of any links. A damaged entry could pass unnoticed that
// way.
void expectSame(const TLinkList& list, const std::vector<TLink>& model) {
    ASSERT_EQ(list.size(), model.size());
    EXPECT_EQ(list.empty(), model.empty());
    EXPECT_GE(list.capacity(), list.size());
    for (size_t i = 0; i < model.size(); ++i) {
        EXPECT_EQ(list[i].GetId(), model[i].GetId()) << i;
        EXPECT_EQ(list[i].GetField(), model[i].GetField()) << i;
        EXPECT_EQ(list[i].IsParentLink(), model[i].IsParentLink()) << i;
        EXPECT_EQ(list[i].IsAnyLink(), model[i].IsAnyLink()) << i;
    }
    EXPECT_EQ(static_cast<size_t>(list.end() - list.begin()), model.size());
}

// A list and a vector take the same steps; after every step the list holds
// what the vector holds, in the same order.
TEST(TLinkListTest, StepsKeepWhatAVectorKeeps) {
    // One operation with up to two operands. p appends link a, s appends the list's own element a,
    // i inserts link b at a, j inserts the list's own element b at a, e erases a, x erases from a
    // up to but not including b, c clears, r resizes to a, v reserves a, and C, M and S copy, move
    // and self-assign.
    struct Step {
        char op;
        int a = 0;
        int b = 0;
    };
    const struct {
        const char* name;
        std::vector<Step> steps;
    } cases[] = {
        {"one link stays in place", {{'p', 1}}},
        {"growth past one", {{'p', 1}, {'p', 2}, {'p', 3}, {'p', 4}, {'p', 5}}},
        {"the only link erased, then growth", {{'p', 1}, {'e', 0}, {'p', 2}, {'p', 3}}},
        {"front, middle and back erased", {{'p', 1}, {'p', 2}, {'p', 3}, {'p', 4}, {'e', 0}, {'e', 1}, {'e', 1}}},
        {"a range erased", {{'p', 1}, {'p', 2}, {'p', 3}, {'p', 4}, {'x', 1, 3}, {'x', 0, 0}}},
        {"inserted at front, middle and end", {{'i', 0, 1}, {'i', 0, 2}, {'i', 1, 3}, {'i', 3, 4}}},
        {"cleared, then more than before", {{'p', 1}, {'p', 2}, {'c'}, {'p', 3}, {'p', 4}, {'p', 5}}},
        {"resized up with blank links and down", {{'p', 1}, {'r', 4}, {'r', 1}, {'r', 0}, {'p', 7}}},
        {"room reserved, then filled past it", {{'v', 3}, {'p', 1}, {'p', 2}, {'p', 3}, {'p', 4}}},
        {"a link of the list itself appended while it grows", {{'p', 1}, {'s', 0}, {'s', 1}, {'s', 0}, {'s', 3}}},
        {"a link of the list itself inserted", {{'p', 1}, {'p', 2}, {'j', 0, 1}, {'j', 3, 0}}},
        {"copied, moved and assigned to itself", {{'p', 1}, {'p', 2}, {'C'}, {'M'}, {'S'}, {'p', 3}}},
        {"one link copied and moved", {{'p', 1}, {'C'}, {'M'}, {'S'}}},
        {"an empty list copied and moved", {{'C'}, {'M'}, {'p', 1}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TLinkList list;
        std::vector<TLink> model;
        for (const Step& s : c.steps) {
            SCOPED_TRACE(testing::Message() << s.op << " " << s.a << " " << s.b);
            switch (s.op) {
            case 'p':
                list.push_back(linkNumbered(s.a));
                model.push_back(linkNumbered(s.a));
                break;
            case 's':
                // The argument refers into the list's own array. If the list has to grow, it must
                // copy the link before it gives up the old array.
                list.push_back(list[s.a]);
                model.push_back(TLink(model[s.a]));
                break;
            case 'i':
                list.insert(list.begin() + s.a, linkNumbered(s.b));
                model.insert(model.begin() + s.a, linkNumbered(s.b));
                break;
            case 'j': {
                // The model gets a copy taken beforehand, while the list gets a reference to its
                // own element, which the insertion may shift. With links 1, 2 the step j 0 1 must
                // give 2, 1, 2.
                const TLink copy = model[s.b];
                list.insert(list.begin() + s.a, list[s.b]);
                model.insert(model.begin() + s.a, copy);
                break;
            }
            case 'e':
                list.erase(list.begin() + s.a);
                model.erase(model.begin() + s.a);
                break;
            case 'x':
                // An empty range such as 0, 0 erases nothing; 1, 3 on four links leaves the first
                // and the last.
                list.erase(list.begin() + s.a, list.begin() + s.b);
                model.erase(model.begin() + s.a, model.begin() + s.b);
                break;
            case 'c':
                list.clear();
                model.clear();
                break;
            case 'r':
                list.resize(s.a);
                model.resize(s.a);
                break;
            case 'v':
                list.reserve(s.a);
                // Reserving changes the capacity but not the contents, so the model takes no step
                // here.
                EXPECT_GE(list.capacity(), static_cast<size_t>(s.a));
                break;
            case 'C': {
                const TLinkList copy(list);
                // Starts with three links of its own, so the assignment has to replace contents
                // and not just fill an empty list.
                TLinkList assigned = {linkNumbered(50), linkNumbered(51), linkNumbered(52)};
                assigned = copy;
                list = assigned;
                break;
            }
            case 'M': {
                TLinkList moved(std::move(list));
                // The source must be empty right after the move, before anything else is assigned
                // to it.
                expectSame(list, {});
                TLinkList other = {linkNumbered(60), linkNumbered(61)};
                other = std::move(moved);
                list = std::move(other);
                break;
            }
            case 'S': {
                TLinkList& self = list;
                // Must keep the links, so the list may not clear itself before it reads from the
                // source.
                list = self;
                break;
            }
            }
            expectSame(list, model);
        }
    }
}

// Copies hold links of their own; a list moved from is empty and takes
// links again; lists that are equal hold equal links in the same order.
TEST(TLinkListTest, CopiesAndMovesStandAlone) {
    // Covers no link, a single one and several, since the list may store a single link differently
    // from a longer array.
    for (int n : {0, 1, 2, 5}) {
        SCOPED_TRACE(n);
        TLinkList list;
        std::vector<TLink> model;
        for (int i = 0; i < n; ++i) {
            list.push_back(linkNumbered(i));
            model.push_back(linkNumbered(i));
        }
        TLinkList copy = list;
        EXPECT_TRUE(copy == list);
        list.push_back(linkNumbered(90));
        // Changing an element in place, besides appending, shows that the copy does not share
        // storage. An empty list has no front to change.
        if (n > 0)
            list.front() = linkNumbered(91);
        EXPECT_FALSE(copy == list);
        expectSame(copy, model);

        TLinkList moved = std::move(copy);
        expectSame(moved, model);
        expectSame(copy, {});
        // The list moved from must start afresh, without reaching into the array that moved now
        // owns.
        copy.push_back(linkNumbered(92));
        expectSame(copy, {linkNumbered(92)});
        expectSame(moved, model);
    }
    EXPECT_TRUE((TLinkList{linkNumbered(1), linkNumbered(2)} != TLinkList{linkNumbered(2), linkNumbered(1)}));
}

// A list placed right after 4 bytes, as an object's fields place it: the leak
// checker still finds its array held (it looks for pointers only at
// pointer-aligned places).
TEST(TLinkListTest, AnArrayAfterFourBytesIsSeenAsHeld) {
    // The compiler pads after the 4 bytes so that the list starts at a multiple of its own
    // alignment, and that has to be at least the alignment of a pointer.
    struct Holder {
        int32_t before = 0;
        TLinkList list;
    };
    auto holder = std::make_unique<Holder>();
    for (int i = 0; i < 8; ++i)
        holder->list.push_back(linkNumbered(i));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(&holder->list) % alignof(void*), 0u);
#if defined(BRN_ADDRESS_SANITIZER)
    // Returns 0 when no leak is found. The holder is still alive here, so an array reported as
    // lost would mean that the checker could not see the pointer to it.
    EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0);
#endif
    EXPECT_EQ(holder->list.size(), 8u);
}

}  // namespace
