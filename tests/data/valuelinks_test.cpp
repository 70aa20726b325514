// Link values against a real database: link targets print as object names,
// and deleting a link value keeps the reverse link index in step.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <vector>

#include "data/datakinds.h"
#include "testschema.h"

namespace {

// Each test gets a fresh database with two scene objects, named "A" and "B" so that printed text
// can be told apart. The values under test live outside the database, in the raw buffer, and reach
// it only through the calls that are handed db or an owner.
class ValueLinksTest : public testing::Test {
protected:
    void SetUp() override {
        a = db.CreateObjectWithId(eScenes, TId(1, eScenes), 1);
        b = db.CreateObjectWithId(eScenes, TId(2, eScenes), 2);
        ASSERT_NE(a, nullptr);
        ASSERT_NE(b, nullptr);
        a->SetName(TCharHolder("A"));
        b->SetName(TCharHolder("B"));
    }

    // An entry counts only if source, target and field all match, so the same pair of objects
    // under another field is not found.
    bool Indexed(const TId& source, const TId& target, int field) const {
        const std::vector<TLinkRef>& refs = db.GetLinkRefs();
        return std::any_of(refs.begin(), refs.end(), [&](const TLinkRef& r) {
            return r.source == source && r.target == target && r.field == field;
        });
    }

    ts::TTestBrennac db;
    TBrennacObject* a = nullptr;
    TBrennacObject* b = nullptr;
    // Raw bytes in which no value exists until CreateDataInstance builds one. Each value must be
    // ended with DeleteDataInstance before the next is created here, because the fixture itself
    // destroys nothing in it.
    alignas(std::max_align_t) unsigned char place[64];
};

TEST_F(ValueLinksTest, LinkTargetsPrintAsNames) {
    TData::CreateDataInstance(TYPE_LINK, place);
    GetRefLink(place) = TLink(b->GetId(), ts::SceneLink, false);
    EXPECT_EQ(TData::ToString(TYPE_LINK, place, &db), wxString(L"B"));
    // No object has id 99, so there is no name to print and the text is empty.
    GetRefLink(place) = TLink(TId(99, eScenes), ts::SceneLink, false);
    EXPECT_EQ(TData::ToString(TYPE_LINK, place, &db), wxString());
    TData::DeleteDataInstance(TYPE_LINK, place, nullptr);

    TData::CreateDataInstance(TYPE_LINKS, place);
    // One entry of each kind, joined by line breaks: a prints "A", the missing id 99 an empty
    // line, and the default link "[empty]".
    GetRefLinks(place) = {TLink(a->GetId(), ts::SceneRefs, false), TLink(TId(99, eScenes), ts::SceneRefs, false),
                          TLink()};
    EXPECT_EQ(TData::ToString(TYPE_LINKS, place, &db), wxString(L"A\n\n[empty]"));
    TData::DeleteDataInstance(TYPE_LINKS, place, nullptr);
}

TEST_F(ValueLinksTest, DeletingAPlainLinkTakesItOutOfTheIndex) {
    db.AddLink(a->GetId(), b->GetId(), ts::SceneLink, true);
    TData::CreateDataInstance(TYPE_LINK, place);
    GetRefLink(place) = TLink(b->GetId(), ts::SceneLink, false);

    // Clearing leaves the index alone.
    TData::ClearDataInstance(TYPE_LINK, place);
    EXPECT_TRUE(Indexed(a->GetId(), b->GetId(), ts::SceneLink));

    // Set again so that the deletion starts from a link to b, whatever the clear left in the
    // value.
    GetRefLink(place) = TLink(b->GetId(), ts::SceneLink, false);
    // The last argument is the owning object. It supplies the source of the entry to remove, while
    // the value supplies target and field.
    TData::DeleteDataInstance(TYPE_LINK, place, a);
    EXPECT_FALSE(Indexed(a->GetId(), b->GetId(), ts::SceneLink));
}

TEST_F(ValueLinksTest, DeletingAParentLinkLeavesTheIndex) {
    db.AddLink(a->GetId(), b->GetId(), ts::SceneChild, true);
    TData::CreateDataInstance(TYPE_LINK, place);
    // The true flag marks a parent link. Even with its owner given, deleting such a value must not
    // touch the index.
    GetRefLink(place) = TLink(b->GetId(), ts::SceneChild, true);
    TData::DeleteDataInstance(TYPE_LINK, place, a);
    EXPECT_TRUE(Indexed(a->GetId(), b->GetId(), ts::SceneChild));
}

TEST_F(ValueLinksTest, DeletingWithoutOwnerLeavesTheIndex) {
    db.AddLink(a->GetId(), b->GetId(), ts::SceneLink, true);
    TData::CreateDataInstance(TYPE_LINK, place);
    GetRefLink(place) = TLink(b->GetId(), ts::SceneLink, false);
    // Without an owner the source of the entry is unknown, so nothing is removed.
    TData::DeleteDataInstance(TYPE_LINK, place, nullptr);
    EXPECT_TRUE(Indexed(a->GetId(), b->GetId(), ts::SceneLink));
}

TEST_F(ValueLinksTest, DeletingALinkListTakesOutItsPlainLinks) {
    db.AddLink(a->GetId(), b->GetId(), ts::SceneRefs, true);
    db.AddLink(a->GetId(), a->GetId(), ts::SceneRefs, true);
    db.AddLink(a->GetId(), b->GetId(), ts::SceneObjects, true);
    TData::CreateDataInstance(TYPE_LINKS, place);
    // The parent link stands between two plain ones, so passing over it must not end the walk
    // through the list. One of the plain links points from a to itself.
    GetRefLinks(place) = {TLink(b->GetId(), ts::SceneRefs, false), TLink(b->GetId(), ts::SceneObjects, true),
                          TLink(a->GetId(), ts::SceneRefs, false)};
    TData::DeleteDataInstance(TYPE_LINKS, place, a);
    EXPECT_FALSE(Indexed(a->GetId(), b->GetId(), ts::SceneRefs));
    EXPECT_FALSE(Indexed(a->GetId(), a->GetId(), ts::SceneRefs));
    EXPECT_TRUE(Indexed(a->GetId(), b->GetId(), ts::SceneObjects));
}

}  // namespace
