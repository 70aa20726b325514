// Copying, comparing and writing whole objects, and adapting the links of
// copies.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "recordingwriter.h"
#include "testschema.h"

using namespace ts;

namespace {

struct CopyCompareFixture : ::testing::Test {
    // GoogleTest builds a new fixture for each test, so every test starts with its own database
    // and no objects from another.
    TTestBrennac db;

    CopyCompareFixture() {
        for (int table : {eScenes, eObjects, eConditions})
            db.GetTypeGroup(static_cast<eBrennacTable>(table))->SetupNeededTypes(false, false, true);
    }
    TBrnObjRef scene(const char* name) { return NamedObject(db, eScenes, name); }
    // Without a parent the object stands alone. With one, it becomes a child in the given link
    // field of that parent.
    TBrnObjRef object(const char* name, const TBrnObjRef& parent = TBrnObjRef(), int field = -1) {
        return NamedObject(db, eObjects, name, parent, field);
    }
    // Asks the database's link index, not the link value inside the object. The two are kept
    // separately, so tests check both to see that they agree.
    bool indexed(const TId& source, const TId& target, int field) const {
        return HasLinkRef(db, source, target, field);
    }
    // Runs the compare activity over a's fields with b as the other side. Values of a land in
    // value and those of b in otherValue, and an empty list means no difference was found.
    std::vector<TDataCompareInfo> compare(const TBrnObjRef& a, const TBrnObjRef& b) {
        TBrnObjectCompareInfo info;
        a.GetObjectPointer()->ForEachCall(eActivityCompare, b.GetObjectPointer(), &info);
        return info.differences;
    }
};

// Reduces the differences to their field numbers, keeping order and duplicates, so one comparison
// checks which fields differ and in what sequence.
std::vector<int> fieldsOf(const std::vector<TDataCompareInfo>& d) {
    std::vector<int> out;
    for (const TDataCompareInfo& e : d)
        out.push_back(e.field);
    return out;
}

TEST_F(CopyCompareFixture, EqualObjectsCompareWithoutEntries) {
    TBrnObjRef a = object("Door");
    TBrnObjRef b = object("Door");
    TBrnObjRef target = object("Key");
    for (TBrnObjRef* o : {&a, &b}) {
        o->SetValue(ObjInt, 7);
        o->SetValue(ObjName, "text");
        // Both objects must point at the same target here, because plain links with different
        // targets count as a difference.
        o->SetLink(ObjLink, target, false);
        o->SetLink(ObjRefs, target, false);
    }
    EXPECT_TRUE(compare(a, b).empty());
}

// Language-text lists never compare equal, not even two empty ones: a
// scene, which has such a field, always differs in it.
TEST_F(CopyCompareFixture, LanguageTextListsAlwaysDiffer) {
    EXPECT_EQ(fieldsOf(compare(scene("Room"), scene("Room"))), (std::vector<int>{SceneTexts}));
}

TEST_F(CopyCompareFixture, DifferencesAreListedInFieldOrderWithTextForms) {
    TBrnObjRef a = scene("Room");
    TBrnObjRef b = scene("Hall");
    a.SetValue(SceneInt, 7);
    b.SetValue(SceneInt, 8);
    a.SetValue(SceneName, "left");
    b.SetValue(SceneName, "right");
    a.SetValue(ScenePoint, wxPoint(1, 2));
    const std::vector<TDataCompareInfo> d = compare(a, b);
    // The name is reported first, under field -1. ScenePoint is set in one scene alone and still
    // counts, and SceneTexts appears because two scenes differ there regardless of content.
    ASSERT_EQ(fieldsOf(d), (std::vector<int>{-1, SceneInt, SceneName, ScenePoint, SceneTexts}));
    EXPECT_EQ(d[0].value, wxString(L"Room"));
    EXPECT_EQ(d[0].otherValue, wxString(L"Hall"));
    EXPECT_EQ(d[1].value, wxString(L"7"));
    EXPECT_EQ(d[1].otherValue, wxString(L"8"));
    EXPECT_EQ(d[2].value, wxString(L"left"));
    EXPECT_EQ(d[2].otherValue, wxString(L"right"));
}

TEST_F(CopyCompareFixture, ParentLinksAreNotComparedButPlainLinksAre) {
    TBrnObjRef a = scene("Room");
    TBrnObjRef b = scene("Room");
    // Different children: the children are objects of their own.
    object("A", a, SceneObjects);
    object("B", b, SceneObjects);
    object("C", b, SceneChild);
    // For two scenes this is the result when nothing else differs, since the language texts are
    // reported even for equal ones.
    const std::vector<int> textsOnly{SceneTexts};
    EXPECT_EQ(fieldsOf(compare(a, b)), textsOnly);
    // When this list is empty the other's first entry decides.
    EXPECT_EQ(fieldsOf(compare(scene("Room"), b)), textsOnly);

    TBrnObjRef x = object("X");
    TBrnObjRef y = object("Y");
    a.SetLink(SceneLink, x, false);
    b.SetLink(SceneLink, y, false);
    // Set on one side only, so a filled plain link list is compared with an empty one and must be
    // reported.
    a.SetLink(SceneRefs, x, false);
    EXPECT_EQ(fieldsOf(compare(a, b)), (std::vector<int>{SceneLink, SceneTexts, SceneRefs}));
}

TEST_F(CopyCompareFixture, ComparingAcrossDatabasesUsesEachDatabasesNames) {
    TTestBrennac other;
    // The second database is not covered by the fixture's setup and needs its own before a scene
    // is created in it.
    other.GetTypeGroup(eScenes)->SetupNeededTypes(false, false, true);
    TBrnObjRef a = scene("Room");
    TBrnObjRef b = other.CreateObject(eScenes, TBrnObjRef(), -1, false);
    b.SetName(TCharHolder("Room"));
    a.SetValue(SceneFloat, 1.5f);
    const std::vector<TDataCompareInfo> d = compare(a, b);
    // No entry for -1: the names are equal as text, although the two scenes belong to different
    // databases.
    ASSERT_EQ(fieldsOf(d), (std::vector<int>{SceneFloat, SceneTexts}));
}

// The flag decides about child links. With false the target keeps its own child while its name is
// replaced; with true its list names the source's child itself, not a clone.
TEST_F(CopyCompareFixture, CopyContentDGKeepsChildrenUnlessAskedAndNeverCopiesChildObjects) {
    TBrnObjRef source = scene("Source");
    TBrnObjRef child = object("Child", source, SceneObjects);
    TBrnObjRef target = scene("Target");
    TBrnObjRef own = object("Own", target, SceneObjects);
    // Counted after the last object is made, so the final check shows that neither copy created
    // another.
    const size_t objects = db.GetListSize(eObjects);

    target.GetObjectPointer()->CopyContentDG(*source.GetObjectPointer(), false, nullptr);
    EXPECT_EQ(target.GetName(), TCharHolder("Source"));
    TBList kids;
    target.GetLinks(SceneObjects, eOrderStored, kids);
    ASSERT_EQ(kids.size(), 1u);
    EXPECT_EQ(kids[0], own.GetObjectPointer());

    target.GetObjectPointer()->CopyContentDG(*source.GetObjectPointer(), true, nullptr);
    target.GetLinks(SceneObjects, eOrderStored, kids);
    ASSERT_EQ(kids.size(), 1u);
    EXPECT_EQ(kids[0], child.GetObjectPointer());
    EXPECT_EQ(static_cast<size_t>(db.GetListSize(eObjects)), objects);
}

TEST_F(CopyCompareFixture, CopiedPlainLinksAreIndexedWithTheCopyAsSource) {
    TBrnObjRef source = scene("Source");
    TBrnObjRef x = object("X");
    TBrnObjRef y = object("Y");
    source.SetLink(SceneLink, x, false);
    source.SetLink(SceneRefs, y, false);
    TBrnObjRef copy = scene("Copy");
    // Gives the copy a link that the copying must replace, so that its index entry has to
    // disappear too.
    TBrnObjRef old = object("Old");
    copy.SetLink(SceneLink, old, false);

    copy.CopyContent(source, false);
    // CopyContent leaves the name of the target alone, unlike CopyContentDG, which took over the
    // source's name above.
    EXPECT_EQ(copy.GetName(), TCharHolder("Copy"));
    EXPECT_EQ(copy.GetLink(SceneLink), x);
    EXPECT_TRUE(indexed(copy.GetId(), x.GetId(), SceneLink));
    EXPECT_TRUE(indexed(copy.GetId(), y.GetId(), SceneRefs));
    EXPECT_FALSE(indexed(copy.GetId(), old.GetId(), SceneLink));
    // Removing a target takes the copy's link with it.
    x.Remove();
    EXPECT_TRUE(copy.GetLink(SceneLink).IsEmpty());
}

// Covers three outcomes in one list: a link to an existing object stays, one to a mapped object is
// moved to its new target, and one without a target is dropped. The three entries become two, in
// their former order.
TEST_F(CopyCompareFixture, ValidateAndAdaptLinksRetargetsMappedAndDropsMissingTargets) {
    TBrnObjRef keep = object("Keep");
    TBrnObjRef old = object("Old");
    TBrnObjRef fresh = object("New");
    TBrnObjRef s = scene("Room");
    TBrennacObject* o = s.GetObjectPointer();
    s.SetLink(SceneRefs, keep, false);
    s.SetLink(SceneRefs, old, false);
    // A link to an object that is gone, as a copy from another database has.
    GetRefLinks(o->GetValue(SceneRefs, TYPE_LINKS)).push_back(TLink(TId(999, eObjects), SceneRefs, false));
    s.SetLink(SceneLink, old, false);
    // Written straight into the field instead of through SetLink, so there is a single link whose
    // target does not exist. Adapting must reset it to an empty id.
    GetRefLink(o->GetValue(SceneChild, TYPE_LINK)) = TLink(TId(998, eObjects), SceneChild, true);

    // The mapping is added and sorted before the links are adapted, and cleared afterwards so that
    // it does not reach later work on this database.
    db.AddMappedId(old.GetId(), fresh.GetId());
    db.SortMappedIds();
    o->ValidateAndAdaptLinks();
    db.ClearMappedIds();

    const TLinkList& refs = GetRefLinks(o->GetValue(SceneRefs, TYPE_LINKS));
    ASSERT_EQ(refs.size(), 2u);
    EXPECT_EQ(refs[0].GetId(), keep.GetId());
    EXPECT_EQ(refs[1].GetId(), fresh.GetId());
    // Retargeting changes the id but must keep the field and the kind of link.
    EXPECT_EQ(refs[1].GetField(), SceneRefs);
    EXPECT_FALSE(refs[1].IsParentLink());
    EXPECT_EQ(s.GetLink(SceneLink), fresh);
    EXPECT_TRUE(indexed(o->GetId(), fresh.GetId(), SceneRefs));
    EXPECT_TRUE(indexed(o->GetId(), fresh.GetId(), SceneLink));
    // Moving a link has to take the old target out of the index as well as add the new one, for
    // the list and for the single link alike.
    EXPECT_FALSE(indexed(o->GetId(), old.GetId(), SceneRefs));
    EXPECT_FALSE(indexed(o->GetId(), old.GetId(), SceneLink));
    EXPECT_EQ(GetRefLink(o->GetValue(SceneChild, TYPE_LINK)).GetId(), TId());
}

TEST_F(CopyCompareFixture, ValidateAndAdaptLinksRemovesEntriesWithoutTarget) {
    TBrnObjRef c = db.CreateObject(eConditions, TBrnObjRef(), -1, false);
    TBrnObjRef other = db.CreateObject(eConditions, TBrnObjRef(), -1, false);
    TBrennacObject* o = c.GetObjectPointer();
    // A link with an empty id is accepted and takes a place in this list, which is why the size is
    // 2 before adapting and 1 after.
    ASSERT_TRUE(o->SetLink(ConditionConditions, TId(), false));
    ASSERT_TRUE(o->SetLink(ConditionConditions, other.GetId(), false));
    ASSERT_EQ(o->GetListSize(ConditionConditions), 2);
    o->ValidateAndAdaptLinks();
    const TLinkList& list = GetRefLinks(o->GetValue(ConditionConditions, TYPE_LINKS));
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].GetId(), other.GetId());
}

// Such a link names no particular object, so the search for missing targets must not mistake it
// for a dead one.
TEST_F(CopyCompareFixture, ValidateAndAdaptLinksKeepsAnyLinks) {
    TBrnObjRef s = scene("Room");
    ASSERT_TRUE(s.SetLinkAnyObject(SceneLink, false));
    s.GetObjectPointer()->ValidateAndAdaptLinks();
    EXPECT_TRUE(s.GetObjectPointer()->GetLinkId(SceneLink).IsAnyLink());
}

TEST_F(CopyCompareFixture, SerializeWritesAttributesThenContent) {
    TTestBrennac plain;
    TTypeGroup* g = plain.GetTypeGroup(eObjects);
    g->SetupNeededTypes(false, false, true);
    TBrnObjRef parent = plain.CreateObject(eObjects, TBrnObjRef(), -1, false);
    TBrnObjRef o = plain.CreateObject(eObjects, TBrnObjRef(), -1, false);
    o.SetName(TCharHolder("Door & <Key>"));
    o.SetValue(ObjInt, 5);
    o.SetValue(ObjName, "n");
    o.SetLink(ObjLink, parent, false);
    TRecordingWriter w;
    // The recorder keeps the writer calls as text in the order they arrive, so the check below
    // covers the sequence as well as the values.
    EXPECT_TRUE(o.GetObjectPointer()->Serialize(w));
    // Plain values are written before Open and links after it, so 704 comes ahead of 701. The name
    // reaches the writer unescaped. The link element has attributes alone and ends with Close,
    // while the two empty lists still get Open and FinishTag.
    const std::vector<std::string> expected = {
        "StartTag " + std::to_string(XmlObjects),
        "Text 12 Door & <Key>",
        "Int 13 1",
        "Int 14 1",
        "Int 55 -1",  // never modified
        "Int 700 5",
        "Text 704 n",
        "Open",
        "StartTag 701",
        "Bool 21 F",
        "Int 13 0",
        "Int 19 6",
        "Bool 36 F",
        "Close",
        "StartTag 702",
        "Open",
        "FinishTag 702",
        "StartTag 703",
        "Open",
        "FinishTag 703",
        "FinishTag " + std::to_string(XmlObjects),
    };
    EXPECT_EQ(w.calls, expected);
}

// The two flags are independent: setting the second does not make a link a parent link, and both
// can be set together.
TEST(LinkLoadingSetter, FlagsFollowTheArguments) {
    struct Case {
        bool parent, any;
        bool isParent, isAny;
    };
    const Case cases[] = {
        {false, false, false, false}, {true, false, true, false}, {false, true, false, true}, {true, true, true, true}};
    for (const Case& c : cases) {
        TLink link;
        link.Serialize(3, 4, 5, c.parent, c.any);
        EXPECT_EQ(link.GetId(), TId(3, 4));
        EXPECT_EQ(link.GetField(), 5);
        EXPECT_EQ(link.IsParentLink(), c.isParent);
        EXPECT_EQ(link.IsAnyLink(), c.isAny);
    }
}

TEST(ObjectLoadingSetter, SetsIdentityWithoutBookkeeping) {
    TTestBrennac db;
    TBrnObjRef o = db.CreateObject(eObjects, TBrnObjRef(), -1, false);
    // Cleared first, because creating the object may have marked the database; the last check can
    // then tell whether the setter did.
    db.SetModified(false);
    // Passes the object's own number again, so its identity stays valid. The time value is 2^24 +
    // 5, one bit above what is kept, so 5 must remain.
    o.GetObjectPointer()->Serialize(o.GetId().nr, 9, 0x1000005, TCharHolder("Loaded"));
    EXPECT_EQ(o.GetOrder(), 9);
    EXPECT_EQ(o.GetLastModified(), 5);  // low 24 bits
    EXPECT_EQ(o.GetName(), TCharHolder("Loaded"));
    EXPECT_FALSE(db.IsModified());
}

}  // namespace
