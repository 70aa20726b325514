#include <gtest/gtest.h>

#include <climits>

#include "data/brnid.h"
#include "data/recordingwriter.h"

namespace {

TEST(TIdTest, ObjectNumberComesFirst) {
    TId a(3, 4);
    EXPECT_EQ(a.nr, 3);
    EXPECT_EQ(a.table, 4);
    EXPECT_NE(a, TId(4, 3));
    EXPECT_EQ(a, TId(3, 4));
    EXPECT_FALSE(a != TId(3, 4));
    EXPECT_EQ(TId(), TId(-1, -1));
}

struct PackCase {
    TId id;
    long packed;
};

TEST(TIdTest, PackAndUnpack) {
    const PackCase cases[] = {
        {TId(5, 3), 643},
        {TId(5, -1), 767},
        {TId(0, 0), 0},
        {TId(1, -1), 255},
        {TId(0, 43), 43},
        {TId((1 << 24) - 1, 43), (((1L << 24) - 1) << 7) | 43},
        {TId(-1, -1), -1},  // all ones: number -1, table 127
        {TId(-2, 5), -256 + 5},
    };
    for (const PackCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.id.nr << "," << c.id.table);
        EXPECT_EQ(PackId(c.id), c.packed);
        EXPECT_EQ(UnpackId(c.packed), c.id);
    }
}

TEST(TIdTest, PackKeepsOnlyTheLowSevenBitsOfATable) {
    // Any table whose low byte is 0xFF is the game table.
    EXPECT_EQ(PackId(TId(2, 0x1FF)), (2L << 7) | 127);
    EXPECT_EQ(PackId(TId(2, 0x85)), (2L << 7) | 5);
}

TEST(TIdTest, PackFormsThirtyTwoBitsAndWidensWithSign) {
    // Number 2^24 shifted by 7 sets bit 31: the packed value is negative.
    EXPECT_EQ(PackId(TId(1 << 24, 0)), static_cast<long>(INT32_MIN));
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
    copy.Clear();
    EXPECT_EQ(copy.GetId(), TId());
    EXPECT_EQ(copy.GetField(), -1);
    EXPECT_FALSE(copy.IsParentLink());
}

TEST(TLinkTest, LoadingSetterSetsBothFlags) {
    TLink link;
    link.Serialize(0, 0, 5, true, true);
    EXPECT_TRUE(link.IsParentLink());
    EXPECT_TRUE(link.IsAnyLink());
    EXPECT_EQ(link.GetId(), TId(0, 0));
    EXPECT_EQ(link.GetField(), 5);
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

TEST(TLinkTest, Equality) {
    const LinkEqCase cases[] = {
        {"two any links", TLink(true), TLink(true), true},
        {"any vs no target", TLink(true), TLink(), false},
        {"no target vs any", TLink(), TLink(true), false},
        {"any link with target vs any link", [] { TLink l; l.Serialize(1, 2, 3, false, true); return l; }(),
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
        EXPECT_EQ(c.b == c.a, c.equal);
        EXPECT_EQ(c.a != c.b, !c.equal);
    }
}

TEST(TLinkTest, SerializeWritesOneElementWithFourAttributes) {
    TRecordingWriter writer;
    TLink link(TId(12, 4), 99, true);
    EXPECT_TRUE(link.Serialize(writer, 301));
    const std::vector<std::string> expected = {"StartTag 301", "Bool 21 T", "Int 13 12", "Int 19 4", "Bool 36 F",
                                               "Close"};
    EXPECT_EQ(writer.calls, expected);
}

TEST(TLinkTest, SerializeListWritesOneLinkElementPerEntry) {
    TRecordingWriter writer;
    std::vector<TLink> list = {TLink(TId(1, 2), 7, false), TLink(true)};
    EXPECT_TRUE(TLink::Serialize(writer, 500, list));
    const std::vector<std::string> expected = {
        "StartTag 500", "Open",      "StartTag 15", "Bool 21 F", "Int 13 1",     "Int 19 2", "Bool 36 F", "Close",
        "StartTag 15",  "Bool 21 F", "Int 13 -1",   "Int 19 -1", "Bool 36 T",    "Close",    "FinishTag 500"};
    EXPECT_EQ(writer.calls, expected);

    TRecordingWriter empty;
    EXPECT_TRUE(TLink::Serialize(empty, 500, {}));
    EXPECT_EQ(empty.calls, (std::vector<std::string>{"StartTag 500", "Open", "FinishTag 500"}));
}

}  // namespace
