// Bad project and savegame files are refused whole; the formats' details:
// the XML text the writers produce, old savegame names, content flags,
// progress events and the savegame migration.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <zlib.h>

#include "testutil/capturedlog.h"
#include "data/schema/condition.h"
#include "data/schema/game.h"
#include "data/objectslab.h"
#include "data/table.h"
#include "data/schema/scene.h"
#include "data/schema/text.h"
#include "data/xmlnames.h"
#include "files/binaryProjectReader.h"
#include "files/brennacLoad.h"
#include "files/files_test_util.h"
#include "files/gamepacker.h"
#include "files/loadprogress.h"
#include "files/signalslot.h"
#include "files/project_test_util.h"
#include "files/projectload.h"
#include "files/xmlProjectReader.h"

using namespace projecttest;

namespace {

// Adds up the objects of every registered table. The refusal tests compare the sum with 0, so a
// load that leaves even one half-read object in a table fails them.
int objectCount(TBrennac& db) {
    int n = 0;
    for (TTable* t : db.GetRegisteredTables())
        n += static_cast<int>(t->GetCount());
    return n;
}

// A body: the tree, the header and the game block of a game object without
// fields, then one Scenes block with the given items and record bytes.
std::string sceneBody(const std::vector<uint16_t>& items, const std::string& records, int version = 207,
                      uint16_t tableTag = 101) {
    TMemoryBuffer b;
    TBinaryBodyWriter w(b);
    bin_structure group{149, {}};
    // The tree declares which fields a record holds and in what order, while the records
    // themselves are bare values without tags. With items {13, 14} the caller has to supply a
    // record count and then eight bytes for each record, a number and an order.
    for (uint16_t i : items)
        group.children.push_back(bin_structure{i, {}});
    // tableTag swaps the tag of the table alone, so 950 gives a body that is well formed except
    // that its table is unknown.
    bin_structure root{100, {{53, {}}, {54, {}}, {17, {}}, {116, {}}, {tableTag, {group}}}};
    w.writeStructure(root);
    w.u32(kBinaryBodyMarker);
    w.i32(0);
    w.i32(1);
    // This is the header value a caller can choose. The loads accept 207, while 300 and 0 are
    // refused by the reader with a message that names the version.
    w.i32(version);
    w.i32(-1);  // the game object's last-modified
    w.u32(kBinaryBodyMarker);
    w.i32(-1);
    // The length is passed along with the pointer because the body holds zero bytes, and a string
    // made from the pointer alone would end at the first of them.
    std::string body(reinterpret_cast<const char*>(b.GetData()), b.GetLen());
    return body + records;
}

// Eight bytes, the number first, matching the items 13 and 14. The casts keep the bit pattern of
// negative values, low byte first: -3 is stored as FD FF FF FF.
std::string record(int32_t number, int32_t order) {
    return le32(static_cast<uint32_t>(number)) + le32(static_cast<uint32_t>(order));
}

// gtest builds a new fixture for each test, and with it a new dir, so a file name used in one test
// is independent of the same name in another.
class ProjectInput : public ::testing::Test {
protected:
    void SetUp() override {
        // The open container is static state that outlives a test. One left open by a test that
        // stopped early could otherwise answer for the file names used by the next.
        TComposedFileManager::CleanUp();
        // The writer's tests use the names without making a database first.
        TBrennacGame::InitXMLNames();
    }

    // Writes bytes as a file and loads them as game data.
    bool loadGameData(TBrennacGame& db, const std::string& bytes, const char* name = "in.dat") {
        // The bytes go through a file on disk, so a case covers the whole way from opening the
        // file to the filled tables. The result is the loader's own, and what it logged is left
        // for the caller to capture.
        filestest::writeBytes(dir.file(name), bytes);
        return brnLoadProject(db, wxFileName(dir.wfile(name)), wxString(), eSaveGameNo, eLoadingWhole, nullptr, nullptr,
                              nullptr);
    }
    filestest::TempDir dir;
};

// Each case first loads a good project and then bytes with one fault into the same database. The
// second load has to return false, log the expected words and leave no objects, neither those of
// the good project nor those read before the fault.
TEST_F(ProjectInput, BadBinaryGameDataIsRefusedWhole) {
    TBrennacGame good;
    populate(good);
    const std::string image = binaryImage(good);
    const std::string body = bodyOf(image);
    // A list field is stored as a count and then its entries, so the count alone is enough to
    // claim more bytes than the body has.
    const uint16_t fieldName = TTScene::SceneObjects;
    // Enough good records for their objects to share a slab, then one whose
    // list runs past the end.
    std::string goodThenBad = le32(12);
    // Records 0 to 10 have an empty list, which is just a zero count. With the one added below
    // they make up the twelve that the leading count promises, so the fault lies in the last list
    // and not in the number of records.
    for (int i = 0; i < 11; ++i)
        goodThenBad += record(i, i) + le32(0);
    goodThenBad += record(11, 11) + le32(0x10000000);
    struct Case {
        const char* what;
        std::string bytes;
        const char* logged;
    };
    // image is a finished file, header included, while body is the plain content that imageOf
    // wraps anew. Damage done to body or in sceneBody therefore gets past the file header and
    // reaches the reader behind it. In the raw trees a node begins with a 16-bit tag and a 16-bit
    // child count, low byte first: b8 03 is tag 952, and 64 00 e8 03 is tag 100 with 1000
    // children.
    const Case cases[] = {
        {"truncated stored body", image.substr(0, image.size() - 200), "corrupt"},
        {"truncated plain body", imageOf(body.substr(0, body.size() - 3)), "corrupt"},
        {"header only", image.substr(0, 16), "shorter"},
        {"oversized body", "BBIN" + le32(0) + le32(0x7fffffff) + le32(4) + "abcd", "larger"},
        {"unknown table", imageOf(sceneBody({13, 14}, le32(0), 207, 950)), "unknown table"},
        {"unknown field", imageOf(sceneBody({13, 14, 116}, le32(0))), "field 116"},
        {"field of another table", imageOf(sceneBody({13, 14, 251}, le32(0))), "field 251"},
        {"records without id", imageOf(sceneBody({14}, le32(0))), "id or order"},
        {"duplicate id", imageOf(sceneBody({13, 14}, le32(2) + record(5, 0) + record(5, 1))), "present twice"},
        {"negative id", imageOf(sceneBody({13, 14}, le32(1) + record(-3, 0))), "out of range"},
        {"count past the end", imageOf(sceneBody({13, 14}, le32(1000) + record(1, 0))), "more records"},
        {"list past the end", imageOf(sceneBody({13, 14, fieldName}, le32(1) + record(1, 0) + le32(0x10000000))),
         "past the end"},
        {"good records, then a bad one", imageOf(sceneBody({13, 14, fieldName}, goodThenBad)), "past the end"},
        {"tag out of range", imageOf(std::string("\xb8\x03\x00\x00", 4)), "tag id 952 is out of range"},
        {"too many children", imageOf(std::string("\x64\x00\xe8\x03", 4)), "subtags count 1000 is out of range"},
        {"future data version", imageOf(sceneBody({13, 14}, le32(0), 300)), "data version 300"},
        {"no data version", imageOf(sceneBody({13, 14}, le32(0), 0)), "data version 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Counted before db loads anything, so the slabs of the good project must be gone at the
        // end as well. Those that belong to the object good stay live throughout and are part of
        // both counts.
        const size_t slabs = TObjectSlab::Live();
        TBrennacGame db;
        // The database must hold something first. On an empty one, the check for zero objects
        // would also pass for a reader that refuses a file but keeps the old contents.
        ASSERT_TRUE(loadGameData(db, image, "good.pkb"));
        // Capturing begins after the good load, so that whatever it logs cannot satisfy the search
        // below.
        CapturedLog log;
        EXPECT_FALSE(loadGameData(db, c.bytes));
        EXPECT_NE(log.Text().find(c.logged), std::string::npos) << log.Text();
        EXPECT_EQ(objectCount(db), 0);
        // Not even the memory of the objects read before the fault stays.
        EXPECT_EQ(TObjectSlab::Live(), slabs);
        // The good load set 207, and this has to hold even where the refused file says 300 or 0:
        // the version of a refused file is not taken over.
        EXPECT_EQ(db.GetSchemaVersion(), 207);
        // The pending load is kept in the database, so one left set would outlast the call that
        // failed.
        EXPECT_EQ(db.PendingLoad(), nullptr);
    }
}

// Each record's fixed-size values are read as one checked run: every value
// lands in its own field, a text between runs splits them, and a record cut
// inside a run after good ones fails the whole load.
TEST_F(ProjectInput, RunsOfFixedSizeValuesLandInTheirFields) {
    // The probe is used for its schema alone. Fields are picked by their kind, so the test needs
    // two ints and one field of each other kind among the scenes, but no particular field numbers.
    TBrennacGame probe;
    TTable* table = nullptr;
    ASSERT_TRUE(probe.GetTable(eScenes, &table));
    std::vector<const TTypeData*> ints;
    const TTypeData *aBool = nullptr, *aLink = nullptr, *aPoint = nullptr, *aRect = nullptr, *aText = nullptr,
                    *aList = nullptr;
    for (const TTypeData* t : table->GetTypeGroup()->GetNeededTypes()) {
        const TTypeData** slot = nullptr;
        // Ints are gathered in full because two are needed, one on either side of the text. For
        // the other kinds the first one found is kept. Strings and paths share a slot, as one text
        // field of either sort will do.
        switch (t->GetType()) {
        case TYPE_INT: ints.push_back(t); break;
        case TYPE_BOOL: slot = &aBool; break;
        case TYPE_LINK: slot = &aLink; break;
        case TYPE_LINKS: slot = &aList; break;
        case TYPE_POINT: slot = &aPoint; break;
        case TYPE_RECT: slot = &aRect; break;
        case TYPE_STRING:
        case TYPE_PATH: slot = &aText; break;
        default: break;
        }
        if (slot && !*slot)
            *slot = t;
    }
    ASSERT_GE(ints.size(), 2u);
    ASSERT_TRUE(aBool && aLink && aPoint && aRect && aText && aList);
    // This order is the order of the values in the records built below, and the two must change
    // together. Int, bool, link and point stand ahead of the text, which breaks the run; int and
    // rectangle follow as the next run, and the list comes last.
    const std::vector<uint16_t> items = {13,
                                         14,
                                         static_cast<uint16_t>(ints[0]->GetDescription()),
                                         static_cast<uint16_t>(aBool->GetDescription()),
                                         static_cast<uint16_t>(aLink->GetDescription()),
                                         static_cast<uint16_t>(aPoint->GetDescription()),
                                         static_cast<uint16_t>(aText->GetDescription()),
                                         static_cast<uint16_t>(ints[1]->GetDescription()),
                                         static_cast<uint16_t>(aRect->GetDescription()),
                                         static_cast<uint16_t>(aList->GetDescription())};
    auto i32 = [](int v) { return le32(static_cast<uint32_t>(v)); };
    // A list entry that makes record i the parent of the scene two on, and
    // one that points at the record itself.
    auto listOf = [&](int i) {
        // A list is a count and then ten bytes for each entry: number, table and two flag bytes,
        // the second of which marks a parent link. For i = 2 the entries are scene 1, whose parent
        // this record becomes, and scene 2 itself.
        return i32(2) + i32((i + 2) % 3) + i32(eScenes) + std::string(1, '\0') + std::string(1, '\1') + i32(i) +
               i32(eScenes) + std::string(2, '\0');
    };
    auto goodRecord = [&](int i) {
        // The values differ between fields and between records, so one that lands in a neighbour's
        // place shows. The stored length of the text counts its closing zero: "scene 1" has 7
        // characters and is stored with 8. The bool takes a single byte, so the link starts at
        // byte 13 of the record and the numbers after it are not aligned to it.
        const std::string text = "scene " + std::to_string(i);
        return record(i, i) + i32(100 + i) + std::string(1, static_cast<char>(i & 1)) + i32((i + 1) % 3) +
               i32(eScenes) + std::string(2, '\0') + i32(i) + i32(-i) + i32(static_cast<int>(text.size() + 1)) + text +
               std::string(1, '\0') + i32(-7 * i) + i32(i) + i32(2) + i32(3) + i32(4 + i) + listOf(i);
    };
    std::string goodRecords;
    for (int i = 0; i < 3; ++i)
        goodRecords += goodRecord(i);

    TBrennacGame db;
    ASSERT_TRUE(loadGameData(db, imageOf(sceneBody(items, le32(3) + goodRecords))));
    ASSERT_TRUE(db.GetTable(eScenes, &table));
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        TBrennacObject* o = table->GetObject(TId(i, eScenes));
        ASSERT_NE(o, nullptr);
        EXPECT_EQ(GetRefInt(o->GetData(*ints[0])), 100 + i);
        EXPECT_EQ(GetRefBool(o->GetData(*aBool)), (i & 1) != 0);
        // Links go both ways through the table: record 0 names record 1, which is read after it,
        // and record 2 names record 0, which is already there.
        const TLink& link = GetRefLink(o->GetData(*aLink));
        EXPECT_EQ(link.GetId(), TId((i + 1) % 3, eScenes));
        // The stored link has a number, a table and flags but no field. The reader has to fill in
        // the field from the description under which it reads the value.
        EXPECT_EQ(link.GetField(), aLink->GetDescription());
        EXPECT_FALSE(link.IsParentLink());
        EXPECT_EQ(GetRefPoint(o->GetData(*aPoint)), wxPoint(i, -i));
        EXPECT_STREQ(GetRefString(o->GetData(*aText)).mb_str(), ("scene " + std::to_string(i)).c_str());
        EXPECT_EQ(GetRefInt(o->GetData(*ints[1])), -7 * i);
        EXPECT_EQ(GetRefRect(o->GetData(*aRect)), wxRect(i, 2, 3, 4 + i));
        const TLinkList& list = GetRefLinks(o->GetData(*aList));
        ASSERT_EQ(list.size(), 2u);
        EXPECT_TRUE(list[0].IsParentLink());
        EXPECT_EQ(list[1].GetId(), TId(i, eScenes));
        EXPECT_EQ(list[1].GetField(), aList->GetDescription());
        // The parent entry made this record the parent of the one two on.
        const TBrennacObject* child = table->GetObject(TId((i + 2) % 3, eScenes));
        ASSERT_NE(child, nullptr);
        EXPECT_EQ(child->GetParentId(), TId(i, eScenes));
        EXPECT_EQ(child->GetParentField(), aList->GetDescription());
    }
    // The plain entries and the single links are entered; the parent ones are not.
    int listRefs = 0, linkRefs = 0;
    // The plain list entry of a record points at the record itself, so its source equals its
    // target. Three records give three such references and three for the single links.
    for (const TLinkRef& ref : db.GetLinkRefs()) {
        listRefs += ref.field == aList->GetDescription() && ref.source == ref.target;
        linkRefs += ref.field == aLink->GetDescription();
    }
    EXPECT_EQ(listRefs, 3);
    EXPECT_EQ(linkRefs, 3);

    // Cut inside the first run (after the first int), inside the last run
    // and inside the link list.
    const std::string fourth = goodRecord(3);
    const size_t listBytes = listOf(3).size();
    // The fourth record has 87 bytes, 63 up to the list and 24 for the list. The cuts keep 10, 60
    // and 84 of them: they end two bytes into the int behind number and order, one byte into the
    // last value of the rectangle, and inside the second list entry.
    for (size_t cut : {size_t{8 + 2}, fourth.size() - listBytes - 3, fourth.size() - 3}) {
        SCOPED_TRACE(cut);
        TBrennacGame bad;
        CapturedLog log;
        // The count promises four records, so three good ones are read before the fault is met,
        // and the zero checked below means that they were dropped again.
        EXPECT_FALSE(loadGameData(bad, imageOf(sceneBody(items, le32(4) + goodRecords + fourth.substr(0, cut)))));
        EXPECT_NE(log.Text().find("past the end"), std::string::npos) << log.Text();
        EXPECT_EQ(objectCount(bad), 0);
    }
}

// Ints and floats whose places follow each other as their values do in the
// file are copied together; the copy stops where the places stop following
// (a gap, a step back, a field of another kind) and after a record.
TEST_F(ProjectInput, NeighbouringNumbersLandInTheirOwnFields) {
    TBrennacGame probe;
    TTable* table = nullptr;
    ASSERT_TRUE(probe.GetTable(eScenes, &table));
    std::vector<const TTypeData*> numbers;
    // A negative offset is no place in the object, and temporary fields are passed over too, so
    // what remains are numbers whose places can be compared.
    for (const TTypeData* t : table->GetTypeGroup()->GetNeededTypes())
        if ((t->GetType() == TYPE_INT || t->GetType() == TYPE_FLOAT) && !t->IsTempType() && t->GetOffset() >= 0)
            numbers.push_back(t);
    // The search for a row compares neighbours in this vector, so it has to be sorted by place
    // first.
    std::sort(numbers.begin(), numbers.end(),
              [](const TTypeData* a, const TTypeData* b) { return a->GetOffset() < b->GetOffset(); });
    // Three fields in a row in memory, then one further on, then the first
    // of the row again by another way round: b a (step back), then c d.
    const TTypeData* row[3] = {};
    // An int and a float take four bytes each, so offsets such as 40, 44 and 48 form a row.
    // Writing i + 2 < size, and not i < size - 2, keeps the unsigned arithmetic right when there
    // are fewer than three numbers. The loop ends once row[0] is set.
    for (size_t i = 0; i + 2 < numbers.size() && !row[0]; ++i)
        if (numbers[i + 1]->GetOffset() == numbers[i]->GetOffset() + 4 &&
            numbers[i + 2]->GetOffset() == numbers[i + 1]->GetOffset() + 4)
            row[0] = numbers[i], row[1] = numbers[i + 1], row[2] = numbers[i + 2];
    ASSERT_NE(row[0], nullptr) << "the scene table has no three neighbouring numbers";
    const TTypeData* far = nullptr;
    // There is no break, so far ends up as the last match, the number with the highest offset. If
    // row[2] lies at 48, a field at 52 would still continue the row, hence the demand for more
    // than row[2] plus 4.
    for (const TTypeData* t : numbers)
        if (t->GetOffset() > row[2]->GetOffset() + 4)
            far = t;
    ASSERT_NE(far, nullptr);
    // From row[1] to row[0] the place falls by 4, and from row[0] to row[2] it rises by 8. Neither
    // step is the 4 that would allow a joint copy, so the values have to be placed one by one.
    const TTypeData* order[] = {row[1], row[0], row[2], far};  // a step back, then onwards
    const TTypeData* inRow[] = {row[0], row[1], row[2], far};  // one copy of three, then a gap
    for (const auto* fields : {order, inRow}) {
        std::vector<uint16_t> items = {13, 14};
        for (int k = 0; k < 4; ++k)
            items.push_back(static_cast<uint16_t>(fields[k]->GetDescription()));
        // Each value names its field and record, as the field's own kind.
        auto value = [](const TTypeData* t, int record, int k) {
            // Record 1, value 2 gives 2002, or 2002.25 for a float. A quarter is exact in binary
            // at this size, so the check below can compare for equality.
            const int v = 1000 * (record + 1) + k;
            if (t->GetType() == TYPE_INT)
                return le32(static_cast<uint32_t>(v));
            const float f = static_cast<float>(v) + 0.25f;
            uint32_t bits = 0;
            // Copying the bytes reads the bits of the float without a pointer cast, which the
            // aliasing rules forbid.
            std::memcpy(&bits, &f, 4);
            return le32(bits);
        };
        std::string records;
        // A second record is needed to notice a copy that runs on past the last field, as it would
        // take in the next record's number and order.
        for (int r = 0; r < 2; ++r) {
            records += record(r, r);
            for (int k = 0; k < 4; ++k)
                records += value(fields[k], r, k);
        }
        TBrennacGame db;
        ASSERT_TRUE(loadGameData(db, imageOf(sceneBody(items, le32(2) + records))));
        ASSERT_TRUE(db.GetTable(eScenes, &table));
        for (int r = 0; r < 2; ++r)
            for (int k = 0; k < 4; ++k) {
                SCOPED_TRACE(testing::Message() << "record " << r << " value " << k);
                const TBrennacObject* o = table->GetObject(TId(r, eScenes));
                ASSERT_NE(o, nullptr);
                const void* place = const_cast<TBrennacObject*>(o)->GetData(*fields[k]);
                const int v = 1000 * (r + 1) + k;
                if (fields[k]->GetType() == TYPE_INT)
                    EXPECT_EQ(GetRefInt(place), v);
                else
                    EXPECT_EQ(GetRefFloat(place), static_cast<float>(v) + 0.25f);
            }
    }
}

// The databases start out empty here, so zero objects at the end means that those read before the
// fault were removed, as with scene 1 in front of the broken scene 2.
TEST_F(ProjectInput, BadXmlGameDataIsRefusedWhole) {
    // The root is left open, so each case decides for itself whether and how it is closed.
    const std::string head =
        "<?xml version=\"1.0\"?><BrennacAdventure projectType=\"0\" revision=\"1\" version=\"207\"><Game/>";
    // The number must be the one the reader expects for the table named by the element. Scenes
    // expect 4, which is why the case with 3 is refused.
    const std::string scenes = "<Scenes tableId=\"4\">";
    auto repeated = [](const std::string& s, int n) {
        std::string out;
        for (int i = 0; i < n; ++i)
            out += s;
        return out;
    };
    struct Case {
        const char* what;
        std::string text;
        const char* logged;
    };
    // In the nesting cases the 20000 start tags are left unclosed, so the text is malformed as
    // well. The expected message shows that the depth is checked before the parser gets to
    // complain about the missing end tags.
    const Case cases[] = {
        {"unknown element in an object",
         head + scenes + "<Scene id=\"1\"><Wobble/></Scene></Scenes></BrennacAdventure>", "Found unknown tag: Wobble"},
        {"element that is no field",
         head + scenes + "<Scene id=\"1\"><CharacterName/></Scene></Scenes></BrennacAdventure>", "no field of Scene"},
        {"other table's objects", head + scenes + "<Character id=\"1\"/></Scenes></BrennacAdventure>",
         "among the objects"},
        {"unknown table", head + "<Wobbles tableId=\"4\"/></BrennacAdventure>", "unknown tag"},
        {"wrong table id", head + "<Scenes tableId=\"3\"><Scene id=\"1\"/></Scenes></BrennacAdventure>",
         "Expected identifier 4 but found 3"},
        {"duplicate id", head + scenes + "<Scene id=\"2\"/><Scene id=\"2\"/></Scenes></BrennacAdventure>",
         "present twice"},
        {"negative id", head + scenes + "<Scene id=\"-1\"/></Scenes></BrennacAdventure>", "out of range"},
        {"no id", head + scenes + "<Scene name=\"x\"/></Scenes></BrennacAdventure>", "out of range"},
        {"savegame root", "<SaveGame version=\"207\"><Game/></SaveGame>",
         "Expected tag BrennacAdventure but found SaveGame"},
        {"no version", "<BrennacAdventure><Game/></BrennacAdventure>", "Missing file version."},
        // The root stays unopened: its first child is refused as the root.
        {"no version, then its child", "<BrennacAdventure><Game/></BrennacAdventure>",
         "Expected tag BrennacAdventure but found Game"},
        {"bad sprite child",
         head + scenes + "<Scene id=\"1\"><SceneSprite><name/></SceneSprite></Scene></Scenes></BrennacAdventure>",
         "Failed to read sprite"},
        {"malformed", head + "<Scenes tableId=\"4\"></Scene>", "File is corrupt"},
        {"malformed object after good ones",
         head + scenes + "<Scene id=\"1\"/><Scene id=\"2\" broken></Scene></Scenes></BrennacAdventure>",
         "File is corrupt"},
        {"outer end tag with more than a name", head + scenes + "</Scenes x></BrennacAdventure>", "File is corrupt"},
        {"deeply nested",
         [] {
             // The '/>' stands inside a quoted value, so each of these is a start tag that opens a
             // level. A check that took it for a self-closing tag would see no depth at all.
             std::string s;
             for (int i = 0; i < 20000; ++i)
                 s += "<a x='/>'>";
             return s;
         }(),
         "nest too deep"},
        {"deep nesting behind end tags in a declaration",
         [] {
             std::string s = "<!DOCTYPE x [";
             // These end tags lie inside the declaration and close nothing. If they were counted,
             // the depth would be off by 200 before the first real start tag.
             for (int i = 0; i < 200; ++i)
                 s += "</a>";
             s += "]>";
             for (int i = 0; i < 20000; ++i)
                 s += "<a>";
             return s;
         }(),
         "nest too deep"},
        {"deeply nested inside an object",
         head + scenes + "<Scene id=\"1\">" + repeated("<SceneSprite name=\"x\">", 20000), "nest too deep"},
        {"deep nesting behind the root", head + "</BrennacAdventure>" + repeated("<a>", 20000), "nest too deep"},
        {"empty", "", "File is empty"},
        {"no element", "<!-- nothing -->", "File is empty"},
        {"second root", head + "</BrennacAdventure><BrennacAdventure version=\"207\"/>", "beside the root"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TBrennacGame db;
        CapturedLog log;
        EXPECT_FALSE(loadGameData(db, c.text, "in.xml"));
        EXPECT_NE(log.Text().find(c.logged), std::string::npos) << log.Text();
        EXPECT_EQ(objectCount(db), 0);
    }
}

// The three ways a text is read: one element at a time (as written), laid
// out after a scan (something before the root), parsed whole (text beside
// the tables).
struct ReadingWay {
    const char* way;
    std::string before;  // put in front of the root, lines added
    // Has to equal the number of line breaks in before, since it is added to each expected line.
    // The comment used here has one break inside it and one behind it, which makes 2.
    int addedLines;
    // Makes the tests put a word in front of the game element. The word has no line break, so
    // addedLines holds for this way too.
    bool beside;  // text beside the tables
};
const ReadingWay kReadingWays[] = {{"by element", "", 0, false},
                                   {"laid out", "<!-- a\ncomment -->\n", 2, false},
                                   {"whole", "<!-- a\ncomment -->\n", 2, true}};

// Each refusal names the file and the line where the refused element starts,
// whichever way the text is read: one element at a time (as written), laid
// out after a scan (something before the root), or parsed whole (text beside
// the tables).
TEST_F(ProjectInput, RefusalsNameTheLine) {
    const std::string head =
        "<?xml version=\"1.0\"?>\n<BrennacAdventure projectType=\"0\" revision=\"1\" version=\"207\">\n"
        "<Game/>\n";
    const std::string scenes = "<Scenes tableId=\"4\">\n";
    const std::string end = "</Scenes>\n</BrennacAdventure>\n";
    struct Case {
        const char* what;
        std::string text;
        const char* logged;
        int line;  // in the text as written, head being lines 1 to 3
    };
    const Case cases[] = {
        {"wrong table id", head + "\n<Scenes tableId=\"3\">\n<Scene id=\"1\"/>\n" + end,
         "Expected identifier 4 but found 3", 5},
        {"number used twice", head + scenes + "<Scene id=\"2\"/>\n\n<Scene\n id=\"2\"/>\n" + end, "was not read", 7},
        // A line break right behind a name is where the parser ends the name.
        {"number used twice behind tags over lines",
         head + scenes + "<Scene\n id=\"1\"\n name=\"a\"/>\n<Scene\n id=\"1\"/>\n" + end, "was not read", 8},
        {"unknown element in an object", head + scenes + "<Scene id=\"1\">\n  <Wobble/>\n</Scene>\n" + end,
         "Found unknown tag: Wobble", 6},
        {"element that is no field", head + scenes + "<Scene id=\"1\">\n\n\n<CharacterName/></Scene>\n" + end,
         "no field of Scene", 8},
        {"other table's objects", head + scenes + "<Scene id=\"1\"/>\n<Character id=\"1\"/>\n" + end,
         "among the objects", 6},
        {"bad sprite child", head + scenes + "<Scene id=\"1\">\n<SceneSprite>\n<name/>\n</SceneSprite></Scene>\n" + end,
         "Failed to read sprite", 7},
        {"unknown table", head + "\n\n<Wobbles tableId=\"4\"/>\n</BrennacAdventure>\n", "unknown tag", 6},
        {"wrong root", "\n\n<SaveGame version=\"207\"><Game/></SaveGame>", "Expected tag BrennacAdventure", 3},
    };
    for (const ReadingWay& w : kReadingWays)
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << w.way << ": " << c.what);
            std::string text = c.text;
            // The addition goes right in front of the root and not to the start of the text,
            // because an XML declaration has to stay first. The wrong root case has no
            // BrennacAdventure tag, hence the second search.
            const size_t root = text.find("<BrennacAdventure ") != std::string::npos ? text.find("<BrennacAdventure ")
                                                                                     : text.find("<SaveGame");
            text.insert(root, w.before);
            // The game element is searched for after the first insertion, which has moved it.
            if (w.beside)
                text.insert(text.find("<Game/>") != std::string::npos ? text.find("<Game/>") : root, "stray ");
            TBrennacGame db;
            CapturedLog log;
            EXPECT_FALSE(loadGameData(db, text, "broken.xml"));
            EXPECT_NE(log.Text().find(c.logged), std::string::npos) << log.Text();
            EXPECT_NE(log.Text().find("(broken.xml, line " + std::to_string(c.line + w.addedLines) + ")"),
                      std::string::npos)
                << log.Text();
        }
}

// An end tag that names another element than the one it closes is the
// parser's error, however the text is read (one element at a time, laid out
// after a scan, parsed whole), told with the file, line and column of the
// end tag's name: the parser would otherwise take it for the open one's.
TEST_F(ProjectInput, MismatchedEndTagsAreRefusedWithLineAndColumn) {
    const std::string head =
        "<?xml version=\"1.0\"?>\n<BrennacAdventure projectType=\"0\" revision=\"1\" version=\"207\">\n"
        "<Game/>\n";
    struct Case {
        const char* what;
        std::string body;  // behind the head
        // Both count from 1.
        int line, column;  // behind the end tag's name (where RapidXML points), the head being lines 1 to 3
    };
    // In the first case two spaces and '</' take columns 1 to 4 and SceneObject takes 5 to 15, so
    // the place behind the name is column 16. In the last, the first end tag fills columns 1 to 9,
    // and the name of the second takes 12 to 17, which gives 18.
    const Case cases[] = {
        {"in a field of an object",
         "<Scenes tableId=\"4\">\n<Scene id=\"1\"><SceneObjects>\n  </SceneObject></Scene>\n</Scenes>\n", 6, 16},
        {"an object closed as another", "<Scenes tableId=\"4\">\n<Scene id=\"1\">\n</Scenes>\n</Scenes>\n", 6, 9},
        {"a table closed as another", "<Scenes tableId=\"4\">\n<Scene id=\"1\"/>\n</Texts>\n", 6, 8},
        {"the root closed as a table", "<Scenes tableId=\"4\">\n</Scenes></Scenes>\n", 5, 18},
    };
    for (const ReadingWay& w : kReadingWays)
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << w.way << ": " << c.what);
            // The body of the root case already ends with the wrong end tag in place of the root's
            // own, so no closing tag is added there.
            std::string text =
                head + c.body + (std::string(c.what).find("root") == std::string::npos ? "</BrennacAdventure>\n" : "");
            // Neither insertion shifts a column that is checked: before ends with a line break,
            // and the stray word goes on the line of the game element, above the faulty tags.
            text.insert(text.find("<BrennacAdventure "), w.before);
            if (w.beside)
                text.insert(text.find("<Game/>"), "stray ");
            TBrennacGame db;
            CapturedLog log;
            EXPECT_FALSE(loadGameData(db, text, "tags.xml"));
            EXPECT_NE(
                log.Text().find("Error: invalid closing tag name (tags.xml, line " +
                                std::to_string(c.line + w.addedLines) + ", column " + std::to_string(c.column) + ")"),
                std::string::npos)
                << log.Text();
            EXPECT_EQ(objectCount(db), 0);
        }
}

// The nesting check reads markup as the parser does: only start tags that
// are not self-closing open a level, whatever quoted values, comments and
// declarations hold, also where a tag runs over many bytes.
TEST(XmlNesting, CountsOnlyOpenStartTags) {
    // Puts 150 characters between a quoted '/>' and the other parts of the tag, so a check that
    // looks just at the bytes around a '>' cannot get these cases right by luck.
    const std::string longValue(150, 'v');
    struct Case {
        const char* what;
        std::string text;
        // How many levels may be open at once. With 0, a single start tag that is not self-closing
        // is already too much.
        int limit;
        bool within;
    };
    // In the last two cases the text ends inside a tag. Such a tag counts as opened, so a limit of
    // 0 does not hold.
    const Case cases[] = {
        {"two levels at a limit of two", "<a><b></b></a>", 2, true},
        {"two levels at a limit of one", "<a><b></b></a>", 1, false},
        {"self-closing tags open nothing", "<a><b/><b/><b x='1'/></a>", 1, true},
        {"'>' and '/>' inside double quotes", "<a x=\"1>2\" y=\"/>\"><b z=\"/>\"></b></a>", 1, false},
        {"'/>' inside double quotes on a self-closing tag", "<a x=\"/>\"/><a/>", 0, true},
        {"'/>' inside single quotes", "<a x='/>'>", 0, false},
        {"a single quote inside double quotes", "<a x=\"it's\"/><b/>", 0, true},
        {"a double quote inside single quotes", "<a x='say \"hi/>' y='>'/>", 0, true},
        {"quotes in text are text", "<a>it's \"x</a><b/>", 1, true},
        {"a long value with '>' and '/>' inside", "<a x=\"" + longValue + "/>" + longValue + "\"><b/></a>", 1, true},
        {"a long value hiding '/>' from the end", "<a x=\"" + longValue + "/>\"><b></b></a>", 1, false},
        {"a long single-quoted value", "<a y='" + longValue + "\"/>" + longValue + "'/>", 0, true},
        {"tags in a comment", "<!-- <a><b><c> --><a/>", 0, true},
        {"tags in CDATA", "<a><![CDATA[<b><c>]]></a>", 1, true},
        {"a processing instruction", "<?xml version='1.0'?><a/>", 0, true},
        {"a declaration with brackets", "<!DOCTYPE x [<!ELEMENT a ANY>]><a></a>", 1, true},
        {"a start tag never closed", "<a x='1", 0, false},
        {"a quoted value never closed", "<a x=\"1>", 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(XmlNestingWithin(c.text.data(), c.text.data() + c.text.size(), c.limit), c.within);
    }
}

TEST_F(ProjectInput, XmlReadsTheFormsTheFormatAllows) {
    // T-numbers for names, either quote, entities, comments, an old version.
    const std::string text =
        "<?xml version='1.0'?>\n<!-- a comment -->\n<BrennacAdventure version='207' revision='4'>"
        "<Game name='Quest' id='5' order='2' lastModified='9'/>"
        "<Characters tableId='0'><Character id='3' order='7' name='Ann &amp; Bob' T456='T'>"
        "<CharacterActions/></Character></Characters>"
        "<Scenes tableId='4'><Scene id='1' name='Hall'><SceneSprite name='bg' path='a\\b.png' pause='3'>"
        "<position x='4' y='5'/><transparent/><cutting/></SceneSprite></Scene></Scenes>"
        "</BrennacAdventure>";
    TBrennacGame db;
    ASSERT_TRUE(loadGameData(db, text, "ok.xml"));
    TBrnObjRef ann;
    // The lookup uses the decoded name, so finding the object already shows that the entity in the
    // attribute was resolved.
    ASSERT_TRUE(db.GetObjectByName(wxString(L"Ann & Bob"), eCharacters, ann));
    EXPECT_EQ(ann.GetId().nr, 3);
    EXPECT_EQ(ann.GetObjectPointer()->GetOrder(), 7);
    // The attribute T456 names its field by number, and the value T reads as true.
    EXPECT_TRUE(ann.GetBool(456));
    EXPECT_EQ(db.GetRevision(), 4);
    // The root in this text has no projectType attribute, which leaves -1.
    EXPECT_EQ(db.GetProjectType(), -1);
    // The game element's name, number and order are not the game object's:
    // it always reads as number 1, order 1, without a name.
    const TBrennacObject* game = db.GetGamePointer();
    EXPECT_EQ(std::string(game->GetName().mb_str()), "");
    EXPECT_EQ(game->GetId().nr, 1);
    EXPECT_EQ(game->GetOrder(), 1);
    // Unlike name, number and order, the time of the last change is taken from the element.
    EXPECT_EQ(game->GetLastModified(), 9);
    TBrnObjRef hall;
    ASSERT_TRUE(db.GetObjectByName(wxString(L"Hall"), eScenes, hall));
    const TSprite& bg = hall.GetObjectPointer()->GetSprite(236);
    // The backslash in the text's path arrives as a slash.
    EXPECT_EQ(std::string(bg.GetPathHolder().mb_str()), "a/b.png");
    EXPECT_EQ(bg.GetPosition(), wxPoint(4, 5));
    EXPECT_EQ(bg.GetPause(), 3);
    // The table's next free number follows the objects read.
    TTable* characters = nullptr;
    ASSERT_TRUE(db.GetTable(eCharacters, &characters));
    // The highest number read is 3, so the next one handed out is 4.
    EXPECT_EQ(characters->GetNextId(), 4);
}

// A regular document is read one object at a time, any other is parsed
// whole first: both give the database the text was written from, and a
// document made irregular is still read the same.
TEST_F(ProjectInput, XmlReadByObjectGivesWhatTheWholeParseGives) {
    TBrennacGame source;
    populate(source);
    const std::string text = xmlText(source);
    // Finds the end of the root's start tag, so that an insertion at rootEnd + 1 falls between the
    // root and its first child.
    const size_t rootEnd = text.find('>', text.find("<BrennacAdventure"));
    const size_t objectTag = text.find("<Scene ");
    ASSERT_NE(rootEnd, std::string::npos);
    ASSERT_NE(objectTag, std::string::npos);
    auto insert = [&](size_t at, const std::string& what) { return text.substr(0, at) + what + text.substr(at); };
    auto crlf = [&] {
        std::string out;
        for (char c : text)
            out += c == '\n' ? std::string("\r\n") : std::string(1, c);
        return out;
    };
    struct Case {
        const char* what;
        std::string text;
        bool byElement;
    };
    // objectTag + 7 is the place behind "<Scene ", which has 7 characters, so the odd attribute
    // becomes the first of the object. Its name holds a quote and its value a '>', which leaves
    // the end of the tag unclear to a simple scan.
    const Case cases[] = {
        {"as written", text, true},
        {"with a byte order mark", "\xEF\xBB\xBF" + text, true},
        {"with CR LF line ends", crlf(), true},
        {"with a comment and CDATA inside an object",
         insert(text.find('>', objectTag) + 1, "<!-- c --><![CDATA[<x>]]>"), true},
        {"with a comment beside the tables", insert(rootEnd + 1, "<!-- whole -->"), false},
        {"with text beside the tables", insert(rootEnd + 1, "words"), false},
        {"with a quote in an attribute name", insert(objectTag + 7, "a\"b='>' "), false},
        {"with a doctype", "<!DOCTYPE x>" + text, false},
    };
    const std::string expected = xmlText(source);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Asked separately because both ways must give the same database, so the load alone would
        // not tell which of them was taken.
        EXPECT_EQ(XmlReadsByElement(c.text.data(), c.text.data() + c.text.size()), c.byElement);
        TBrennacGame db;
        ASSERT_TRUE(loadGameData(db, c.text, "same.xml"));
        EXPECT_EQ(firstDifference(expected, xmlText(db)), "");
    }
}

// A project's text ends at its first zero byte, wherever in the file it
// lies (the file is read in pieces): what follows it is not read; a zero
// byte inside the root cuts the document short.
TEST_F(ProjectInput, XmlTextEndsAtItsFirstZeroByte) {
    TBrennacGame source;
    populate(source);
    const std::string text = xmlText(source);
    const std::string zero(1, '\0');
    // Broken markup with a zero byte of its own. Read as part of the document it would spoil the
    // load, so a load that succeeds shows that reading ended at the zero in front of it.
    const std::string junk = "<Scene id=\"x\">" + zero + "\x01\x02<";
    struct Case {
        const char* what;
        std::string bytes;
        bool ok;
    };
    const Case cases[] = {
        {"right behind the root", text + zero + junk, true},
        {"far past the first piece", text + std::string(600000, ' ') + zero + junk + std::string(300000, 'x'), true},
        {"inside the root", text.substr(0, text.size() / 2) + zero + text.substr(text.size() / 2), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CapturedLog log;
        TBrennacGame db;
        EXPECT_EQ(loadGameData(db, c.bytes, "zero.xml"), c.ok);
        if (c.ok)
            EXPECT_EQ(firstDifference(text, xmlText(db)), "");
        else
            EXPECT_TRUE(log.Contains("File is corrupt")) << log.Text();
    }
}

// Damaged copies of a document (bytes changed, added, dropped where markup
// lives) are read alike by either path: the same ones fail, and the others
// give the same database. A comment before the root makes a document
// irregular, which leaves the parser's reading of it as it was.
TEST_F(ProjectInput, XmlReadByObjectAgreesWithTheWholeParseOnDamagedText) {
    TBrennacGame source;
    populate(source, 1);
    const std::string text = xmlText(source);
    // As a load reads it: into an emptied database.
    auto read = [](TBrennacGame& db, const std::string& t, std::string& out) {
        db.Clear();
        TProjectContent c;
        // size leaves out the closing zero, but the buffer has room for it and the copy takes it
        // along. A std::string guarantees that zero at data()[size()].
        c.size = t.size();
        c.data.reset(new char[t.size() + 1]);
        std::memcpy(c.data.get(), t.data(), t.size() + 1);
        TXMLProjectReader reader(&db);
        const bool ok = reader.ReadXMLText(c, false, XML_BrennacAdventure, eLoadingWhole, nullptr, nullptr, nullptr);
        // A failed read gives an empty text, so two failures compare as equal and the comparison
        // of texts says something about successful reads.
        out = ok ? xmlText(db) : std::string();
        return ok;
    };
    // For a given seed std::mt19937 yields the same numbers on every platform. Plain modulo keeps
    // it so, whereas the library's distributions may differ, and the case number in a failure thus
    // leads back to the same text.
    std::mt19937 rng(7);
    // The characters that decide how markup is read. The literal's closing zero is part of the
    // array, and the sizeof below is reduced by one to keep it out, as a zero byte would end the
    // text.
    const char markup[] = "<>\"'/=! ?-[]a\n&;";
    int byElement = 0, loaded = 0;
    CapturedLog log;
    for (int i = 0; i < 300; ++i) {
        std::string t = text;
        for (int e = 1 + static_cast<int>(rng() % 3); e > 0; --e) {
            const size_t at = rng() % t.size();
            const char c = markup[rng() % (sizeof markup - 1)];
            // One character is overwritten, one is inserted, or one to four are dropped. With at
            // most three edits, a copy differs from the original in a few places and often stays
            // readable.
            switch (rng() % 3) {
            case 0: t[at] = c; break;
            case 1: t.insert(t.begin() + static_cast<long>(at), c); break;
            default: t.erase(at, 1 + rng() % 4); break;
            }
        }
        byElement += XmlReadsByElement(t.data(), t.data() + t.size());
        TBrennacGame a, b;
        std::string fromA, fromB;
        const bool okA = read(a, t, fromA);
        // The added comment sends b through the whole parse, while a takes whichever way its
        // damaged text allows.
        const bool okB = read(b, "<!-- whole -->" + t, fromB);
        loaded += okA;
        ASSERT_EQ(okA, okB) << "case " << i;
        ASSERT_EQ(firstDifference(fromB, fromA), "") << "case " << i;
    }
    // Both kinds of document and both outcomes were met.
    EXPECT_GT(byElement, 0);
    EXPECT_LT(byElement, 300);
    EXPECT_GT(loaded, 0);
    EXPECT_LT(loaded, 300);
}

// A list item is read from the attribute its kind names, found by its text:
// the first of them in the item, in any order among others; an item without
// it adds nothing (a language text still adds its entry).
TEST_F(ProjectInput, XmlListItemsReadTheAttributeTheirKindNames) {
    const std::string text =
        "<BrennacAdventure version=\"207\"><Game id=\"1\">"
        "<GameContainers><path x=\"1\" path=\"p\\q\" text=\"second\"/><path text=\"t\"/><path int=\"3\"/>"
        "<path text=\"a\" text=\"b\"/></GameContainers>"
        "<GameAdditionalFolders><path path=\"a\\b\"/><path text=\"no\"/></GameAdditionalFolders>"
        "</Game><Conditions tableId=\"" +
        std::to_string(static_cast<int>(eConditions)) +
        "\">"
        "<Condition id=\"0\"><ConditionConditionsNegate><value value=\"T\"/><value value=\"t\"/>"
        "<value x=\"T\"/><value val=\"T\" value=\"T\"/></ConditionConditionsNegate></Condition>"
        "</Conditions></BrennacAdventure>";
    TBrennacGame db;
    ASSERT_TRUE(loadGameData(db, text, "items.xml"));
    auto strings = [](const std::vector<TCharHolder>& list) {
        std::vector<std::string> out;
        for (const TCharHolder& h : list)
            out.push_back(h.mb_str());
        return out;
    };
    TBrennacObject* game = db.GetGamePointer();
    const TTypeGroup* group = game->GetTypeGroup();
    // The first item has its path in front of its text and gives p\q, the second gives t, the
    // third has neither attribute and adds nothing, and the fourth takes the first of its two
    // texts. The backslash stays as it is in this list of strings, but becomes a slash in the list
    // of paths below.
    EXPECT_EQ(strings(GetRefVString(game->GetData(group->GetTypeData(803)))),
              (std::vector<std::string>{"p\\q", "t", "a"}));
    EXPECT_EQ(strings(GetRefVPath(game->GetData(group->GetTypeData(918)))), (std::vector<std::string>{"a/b"}));
    TBrennacObject* condition = db.GetObjectById(TId(0, eConditions));
    ASSERT_NE(condition, nullptr);
    // The four items give three entries. A value of t is present but is not T and so adds false,
    // the item with just x adds nothing, and in the last one val is passed over for value.
    EXPECT_EQ(GetRefVBool(condition->GetData(condition->GetTypeGroup()->GetTypeData(845))),
              (std::vector<bool>{true, false, true}));
}

TEST_F(ProjectInput, WriterProducesTheExpectedText) {
    TXMLStringWriter w;
    w.StartTag(XML_BrennacAdventure);
    w.AddAttribute(XML_version, 207);
    // With true the element stays open, and what follows is indented inside it until its
    // FinishTag. With false, as below, it is closed at once with '/>'.
    w.FinishAttributes(true);
    w.StartTag(XML_id);
    w.AddAttribute(XML_id, -5);
    // The apostrophe is expected unchanged: values are written in double quotes, where it needs no
    // escape.
    w.AddAttributeS(XML_name, TCharHolder("a\"b&c<d>e'f"));
    w.AddAttribute(XML_value, false);
    w.AddAttribute(XML_float, 1.5f);
    w.AddAttribute(XML_x, 0.1f);
    w.FinishAttributes(false);
    // The far edges are inclusive. For x 1, y 2, width 3 and height 4, right is 1 + 3 - 1 = 3 and
    // bottom is 2 + 4 - 1 = 5.
    w.Serialize(XML_rect, wxRect(1, 2, 3, 4));
    // Three empty lists of different kinds are written, but one pair of Links tags is expected, so
    // two of the kinds write nothing at all when empty.
    w.Serialize(XML_Links, std::vector<int>{});
    w.Serialize(XML_Links, std::vector<bool>{});
    w.Serialize(XML_Links, std::vector<TTextLanguage>{});
    w.StartTagS("note");
    w.AddAttributeS("t", wxString(L"<&>"));
    w.FinishWithContent(wxString(L"note"), wxString(L"x<y"));
    w.AddContent(wxString(L"a&b"));
    w.FinishTag(XML_BrennacAdventure);
    const TMemoryBuffer& b = w.GetBuffer();
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.GetData()), b.GetLen()),
              "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
              "<BrennacAdventure version=\"207\">\r\n"
              "\t<id id=\"-5\" name=\"a&quot;b&amp;c&lt;d&gt;e'f\" value=\"F\" float=\"1.5\" x=\"0.1\"/>\r\n"
              "\t<rect top=\"2\" left=\"1\" bottom=\"5\" right=\"3\"/>\r\n"
              "\t<Links>\r\n"
              "\t</Links>\r\n"
              "\t<note t=\"&lt;&amp;&gt;\">x&lt;y</note>\r\n"
              "\ta&amp;b\r\n"
              "</BrennacAdventure>\r\n");
}

// Rectangles from a corrupt project: the far edges wrap around in 32 bits
// (undefined behaviour before, caught by the sanitizer build).
TEST_F(ProjectInput, RectangleEdgesBeyondTheIntRangeWrapAround) {
    TXMLStringWriter w;
    // Right is INT_MAX + INT_MAX - 1 = 4294967293, which is -3 in 32 bits. Bottom is INT_MIN +
    // INT_MAX - 1 = -2 and stays in range as a result.
    w.Serialize(XML_rect, wxRect(INT_MAX, INT_MIN, INT_MAX, INT_MAX));
    const TMemoryBuffer& b = w.GetBuffer();
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.GetData()), b.GetLen()),
              "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
              "<rect top=\"-2147483648\" left=\"2147483647\" bottom=\"-2\" right=\"-3\"/>\r\n");
}

TEST_F(ProjectInput, CompressedAndEncipheredEntriesAreReadNotMisread) {
    TBrennacGame source;
    populate(source);
    const std::string image = binaryImage(source);
    const std::string xml = xmlText(source);
    TGamePackOptions options;
    options.password = L"pw";
    // One entry gets the plain compression flag and the other the chunked one, and both are
    // enciphered, so the two kinds of packed content are read with a password.
    options.flagsByPath[L"game.pkb"] = kContentCompressed | kContentEncrypted;
    options.flagsByPath[L"game.xml"] = kContentCompressedChunks | kContentEncrypted;
    TGamePack pack;
    ASSERT_TRUE(TGamePacker::PackFiles({{L"game.pkb", image}, {L"game.xml", xml}}, wxFileName(dir.wfile("g.brn")),
                                       options, &pack));
    // The loads below pass bare entry names, which are found in the container opened here, so it
    // has to be open before them.
    ASSERT_TRUE(TComposedFileManager::InitMainContainer(pack.mainFile, L"pw"));
    for (const wchar_t* entry : {L"game.pkb", L"game.xml"}) {
        TBrennacGame loaded;
        ASSERT_TRUE(brnLoadProject(loaded, wxFileName(wxString(entry)), L"pw", eSaveGameNo, eLoadingWhole, nullptr,
                                   nullptr, nullptr));
        // Both entries are compared with the same XML text, which checks the binary one against
        // the XML form of the source.
        EXPECT_EQ(firstDifference(xml, xmlText(loaded)), "");
    }
    // The container is closed before the next part, which opens a file on disk by its path.
    TComposedFileManager::CleanUp();

    // Content flags nobody can undo are refused by name.
    filestest::writeBytes(dir.file("odd.xml"), xml);
    TPkfFile file;
    ASSERT_TRUE(file.OpenRead(wxFileName(dir.wfile("odd.xml"))));
    // The flags normally come with a container entry. Here they are set by hand on a loose file,
    // after opening and before the reader looks at them.
    file.SetContentFlags(0x100);
    TBrennacGame db;
    TXMLProjectReader reader(&db);
    CapturedLog log;
    EXPECT_FALSE(
        reader.ReadXMLDoc(file, wxString(), XML_BrennacAdventure, eLoadingWhole, nullptr, nullptr, nullptr, 44));
    EXPECT_NE(log.Text().find("cannot read (content flags 0x100)"), std::string::npos) << log.Text();
}

TEST_F(ProjectInput, CutOrCorruptChunkedFilesAreReportedByTheirChunk) {
    TMemoryBuffer zipped;
    const std::string xml = "<BrennacAdventure version=\"207\"><Game/></BrennacAdventure>";
    zipped.AppendData(xml.data(), static_cast<unsigned long>(xml.size()));
    ASSERT_TRUE(zipped.Compress());
    // Taken after Compress, which replaces the contents of the buffer, so both the pointer and the
    // length are those of the packed data.
    const std::string zip(reinterpret_cast<char*>(zipped.GetData()), zipped.GetLen());
    // A chunk is the plain size, the stored size and then the stored bytes, with both sizes in 32
    // bits, high byte first. The plain text here has 58 bytes.
    const std::string chunk =
        filestest::u32be(static_cast<uint32_t>(xml.size())) + filestest::u32be(static_cast<uint32_t>(zip.size())) + zip;
    struct Case {
        const char* what;
        std::string stored;
        std::string logged;
    };
    // Two cases put a whole chunk in front, so their fault is met after a chunk was read without
    // trouble. The limit on the stored size is what compressBound gives for 8 MiB. The last case
    // claims 59 bytes for data that inflates to 58, which must count as corrupt even though zlib
    // itself can unpack it.
    const Case cases[] = {
        {"header cut after five bytes", chunk + chunk.substr(0, 5), "Invalid chunk, file is corrupt."},
        {"stored size beyond any chunk", filestest::u32be(17) + filestest::u32be(0x7FFFFFFF) + zip,
         "Invalid chunk size, compressed chunk size is 2147483647, maximum chunk size is " +
             std::to_string(compressBound(8u << 20)) + ". File is corrupt."},
        {"body cut", chunk + filestest::u32be(17) + filestest::u32be(1000) + zip,
         "Invalid chunk size, expected chunk size is 1000, read chunk size is " + std::to_string(zip.size()) +
             ". File is corrupt."},
        {"body no zlib stream",
         filestest::u32be(static_cast<uint32_t>(xml.size())) + filestest::u32be(static_cast<uint32_t>(xml.size())) +
             xml,
         "Failed to uncompress buffer of project file. File is corrupt."},
        {"body inflates short of its size",
         filestest::u32be(static_cast<uint32_t>(xml.size()) + 1) + filestest::u32be(static_cast<uint32_t>(zip.size())) +
             zip,
         "Failed to uncompress buffer of project file. File is corrupt."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        filestest::writeBytes(dir.file("cut.xml"), c.stored);
        TPkfFile file;
        ASSERT_TRUE(file.OpenRead(wxFileName(dir.wfile("cut.xml"))));
        file.SetContentFlags(kContentCompressedChunks);
        TBrennacGame db;
        TXMLProjectReader reader(&db);
        CapturedLog log;
        EXPECT_FALSE(
            reader.ReadXMLDoc(file, wxString(), XML_BrennacAdventure, eLoadingWhole, nullptr, nullptr, nullptr, 44));
        EXPECT_NE(log.Text().find(c.logged), std::string::npos) << log.Text();
        // The message about the chunk has to stand by itself, without a general one about the
        // entry that would hide where the fault lies.
        EXPECT_EQ(log.Text().find("Could not read the entry"), std::string::npos) << log.Text();
    }
    // The same file whole reads.
    filestest::writeBytes(dir.file("whole.xml"), chunk + filestest::u32be(0xFFEEFFEE) + filestest::u32be(0));
    // In this file one more eight-byte header, with a second value of 0 and no data, follows the
    // chunk and ends the file.
    TPkfFile file;
    ASSERT_TRUE(file.OpenRead(wxFileName(dir.wfile("whole.xml"))));
    file.SetContentFlags(kContentCompressedChunks);
    TBrennacGame db;
    TXMLProjectReader reader(&db);
    EXPECT_TRUE(
        reader.ReadXMLDoc(file, wxString(), XML_BrennacAdventure, eLoadingWhole, nullptr, nullptr, nullptr, 44));
}

// All cases run on the same game, so a trace left by one would also be seen by the cases after it.
TEST_F(ProjectInput, BadSavegameLeavesTheStateAsItWas) {
    TBrennacGame game;
    populate(game);
    // The state is compared as savegame text, so the check covers what a savegame holds.
    const std::string before = savegameXml(game);
    const std::string good = binaryImage(game, true);
    struct Case {
        const char* what;
        std::string bytes;
    };
    // In the case with the unknown element a good active text comes first, so something has been
    // read by the time the fault is met. The cut binary likewise loses only its last 50 bytes.
    const Case cases[] = {
        {"truncated binary", good.substr(0, good.size() - 50)},
        {"xml with an unknown element",
         "<SaveGame version=\"207\"><Game/><ActiveTexts tableId=\"24\"><ActiveText id=\"0\"/><Nope/>"
         "</ActiveTexts></SaveGame>"},
        {"xml project instead", xmlText(game)},
        {"older xml with a bad table", "<SaveGame version=\"150\"><Game/><Scenes tableId=\"9\"/></SaveGame>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        filestest::writeBytes(dir.file("bad.sav"), c.bytes);
        EXPECT_FALSE(brnLoadSaveGame(game, wxFileName(dir.wfile("bad.sav")), wxString()));
        EXPECT_EQ(firstDifference(before, savegameXml(game)), "");
        // One of the refused files gives version 150, and it must not become the schema version of
        // the running game.
        EXPECT_EQ(game.GetSchemaVersion(), 207);
    }
}

TEST_F(ProjectInput, OldSavegameNamesAndTheSavegameMigration) {
    TBrennacGame game;
    populate(game);
    const std::string doc =
        "<SaveGame version=\"123\"><Game GameTextOutput=\"5\" GameScrollCenterCharacter=\"F\"/>"
        "<TextsSave tableId=\"24\"><TextSave id=\"4\"><TextSpeaker id=\"0\" tableId=\"0\"/></TextSave>"
        "<TextSave id=\"6\"/></TextsSave>"
        "<AnimationsSave tableId=\"26\"><AnimationSave id=\"1\"/></AnimationsSave></SaveGame>";
    filestest::writeBytes(dir.file("old.sav"), doc);
    ASSERT_TRUE(brnLoadSaveGame(game, wxFileName(dir.wfile("old.sav")), wxString()));
    // The elements TextsSave and AnimationsSave have to end up in the tables of the active texts
    // and animations, with two objects and one.
    EXPECT_EQ(game.GetListSize(eActiveTexts), 2);
    EXPECT_EQ(game.GetListSize(eActiveAnimations), 1);
    TBrennacObject* text = game.GetObjectById(TId(4, eActiveTexts));
    ASSERT_NE(text, nullptr);
    // The speaker element of the old text becomes the owner link. The element names the target by
    // number and table, here character 0.
    EXPECT_EQ(text->GetLinkId(TSText::TextOwner).GetId(), TId(0, eCharacters));
    // Text 6 has no speaker element, so its owner is the empty id.
    EXPECT_EQ(game.GetObjectById(TId(6, eActiveTexts))->GetLinkId(TSText::TextOwner).GetId(), TId());
    EXPECT_EQ(text->GetInt(TSText::TextAlignment), 0);
    // The file gives no value for this field, so the true comes from the load itself.
    EXPECT_TRUE(game.GetObjectById(TId(1, eActiveAnimations))->GetBool(691));
    EXPECT_EQ(game.GetGamePointer()->GetInt(TTGame::GameTextOutput), 5);  // version 123 > 58
    EXPECT_FALSE(game.GetGamePointer()->GetBool(TTGame::GameScrollCenterCharacter));

    // Version 50: the text output is reset, the scroll centring kept.
    EXPECT_TRUE(game.UpdateVersionGame(50));
    // 50 lies below the bound of 58, so the 5 that survived the load at version 123 is now
    // replaced.
    EXPECT_EQ(game.GetGamePointer()->GetInt(TTGame::GameTextOutput), 0);
    EXPECT_FALSE(game.GetGamePointer()->GetBool(TTGame::GameScrollCenterCharacter));
    // Version 155 and later change nothing.
    text->SetValue(TSText::TextAlignment, 3, eSendNever);
    // The alignment was set to 3 just before because that differs from the 0 found after the load,
    // so a migration step that touched it would show.
    EXPECT_TRUE(game.UpdateVersionGame(155));
    EXPECT_EQ(text->GetInt(TSText::TextAlignment), 3);
    // The next game-data load brings the schema back.
    filestest::writeBytes(dir.file("g.pkb"), binaryImage(game));
    TBrennacGame fresh;
    ASSERT_TRUE(
        brnLoadGameData(fresh, wxFileName(dir.wfile("g.pkb")), wxString(), eLoadingWhole, false, nullptr, nullptr));
    EXPECT_EQ(fresh.GetSchemaVersion(), 207);
}

// recordEvent is a free function and has nowhere else to keep what it receives. The test has to
// clear this before each load, or the events of the first file would count for the second.
std::vector<std::string> g_events;
void recordEvent(EventHandler*, const wxString& key, int table, bool perTable) {
    // Events for single tables are dropped. On the others, a table other than -1 adds a question
    // mark to the key, which then no longer matches the expected list.
    if (!perTable)
        g_events.push_back(std::string(key.mb_str()) + (table == -1 ? "" : "?"));
}

TEST_F(ProjectInput, GameDataLoadPostsItsProgressAndClearsTheModifiedFlag) {
    TBrennacGame source;
    populate(source);
    // Every load rolls random values and completes the standard audio buses:
    // the source has fixed values and the buses too.
    TBList values;
    source.GetList(eValues, values, false);
    for (TBrennacObject* value : values)
        value->SetValue(TTValue::ValueRandom, false, eSendNever);
    ASSERT_TRUE(source.UpdateVersion(kBrnCurrentDataVersion, true));
    for (const char* name : {"g.pkb", "g.xml"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(brnSaveProject(source, wxFileName(dir.wfile(name)), nullptr));
        g_events.clear();
        const TLoadSaveProgressPoster old = SetLoadSaveProgressPoster(recordEvent);
        TBrennacGame db;
        // Set beforehand, as the check for a cleared flag would otherwise pass for a load that
        // does not touch it.
        db.SetModified(true);
        // Its address merely serves as a handler that is not null. recordEvent ignores the
        // pointer, so nothing is ever called through it.
        int handler = 0;
        const bool ok = brnLoadGameData(db, wxFileName(dir.wfile(name)), wxString(), eLoadingWhole, false, nullptr,
                                        reinterpret_cast<EventHandler*>(&handler));
        // The poster is shared by the whole program. It is put back before the assertion, which
        // would leave the test at once on failure and keep recordEvent installed for later tests.
        SetLoadSaveProgressPoster(old);
        ASSERT_TRUE(ok);
        EXPECT_EQ(g_events,
                  (std::vector<std::string>{"ProgressLoad", "ProgressUpdateVersion", "ProgressLoadFinalizing"}));
        EXPECT_FALSE(db.IsModified());
        EXPECT_EQ(firstDifference(xmlText(source), xmlText(db)), "");
    }
    // A missing file with the directory switch: false, nothing logged.
    TBrennacGame db;
    CapturedLog log;
    EXPECT_FALSE(
        brnLoadGameData(db, wxFileName(dir.wfile("none.pkb")), wxString(), eLoadingWhole, true, nullptr, nullptr));
    EXPECT_EQ(log.Text(), "");
}

}  // namespace

namespace {

// Keeps a copy of each signal, so the test can look at the values after the load has returned, and
// gives the answer a definite code.
struct RecordingSlot : TSignalSlot {
    std::vector<TSignalData> signals;
    void Signal(const TSignalData& in, TSignalData& out) override {
        signals.push_back(in);
        out.code = 0;
    }
};

TEST_F(ProjectInput, ChunksAsLargeAsTheContainerWriterMakesAreRead) {
    // Text that hardly compresses: one chunk of the container writer stores
    // more than 2 MiB.
    TBrennacGame source;
    populate(source, 1);
    std::string noise = filestest::randomBytes(3u << 20, 9);
    // Maps each byte to one of the 90 characters from '!' (33) to 'z' (122). No zero is left at
    // which c_str() would end the text, and since 90 values need about 6.5 bits each, the 3 MiB
    // hardly shrink below 2.4 MiB.
    for (char& c : noise)
        c = static_cast<char>('!' + (static_cast<unsigned char>(c) % 90));
    source.GetGamePointer()->SetValue(TTGame::GameDescription, TCharHolder(noise.c_str()), eSendNever);
    const std::string xml = xmlText(source);
    TGamePackOptions options;
    options.flagsByPath[L"big.xml"] = kContentCompressedChunks;
    TGamePack pack;
    ASSERT_TRUE(TGamePacker::PackFiles({{L"big.xml", xml}}, wxFileName(dir.wfile("big.brn")), options, &pack));
    ASSERT_TRUE(TComposedFileManager::InitMainContainer(pack.mainFile, wxString()));
    TBrennacGame loaded;
    RecordingSlot slot;
    ASSERT_TRUE(brnLoadProject(loaded, wxFileName(wxString(L"big.xml")), wxString(), eSaveGameNo, eLoadingWhole,
                               nullptr, &slot, nullptr));
    // Compared inside EXPECT_TRUE so that a failure does not print two texts of several megabytes.
    EXPECT_TRUE(xmlText(loaded) == xml);
    TComposedFileManager::CleanUp();
    // One loading-progress signal: 0 of 12.
    ASSERT_EQ(slot.signals.size(), 1u);
    EXPECT_EQ(slot.signals[0].code, 256);
    EXPECT_EQ(slot.signals[0].values[0], 0);
    EXPECT_EQ(slot.signals[0].values[1], 12);
}

}  // namespace

namespace {

std::vector<std::pair<std::string, int>> g_saveEvents;
// Unlike recordEvent this keeps each event together with its table, as the test checks how many
// there are and which come first, second and last.
void recordSaveEvent(EventHandler*, const wxString& key, int table, bool) {
    g_saveEvents.emplace_back(std::string(key.mb_str()), table);
}

TEST(ProjectProgress, BinarySavePostsPerTableEvents) {
    TBrennacGame db;
    g_saveEvents.clear();
    const TLoadSaveProgressPoster old = SetLoadSaveProgressPoster(recordSaveEvent);
    int handler = 0;
    // The save writes into this sink, which is why the file name can stay empty.
    TXMLStringWriter sink;
    const bool ok = brnBinarySave(db, wxFileName(), reinterpret_cast<EventHandler*>(&handler), false, &sink);
    SetLoadSaveProgressPoster(old);
    ASSERT_TRUE(ok);
    // Counts the tables that belong in a project. The others are announced as well but add one
    // event and not two: ten tables of which eight are stored would give 1 + 10 + 8 + 1 = 20.
    size_t stored = 0;
    for (TTable* t : db.GetRegisteredTables())
        if (t->GetTypeGroup()->IsFittingSaveGameType(false))
            ++stored;
    // The game object, each table before its block, each stored table after
    // it, and the end.
    ASSERT_EQ(g_saveEvents.size(), 1 + db.GetRegisteredTables().size() + stored + 1);
    EXPECT_EQ(g_saveEvents.front(), std::make_pair(std::string("ProgressSave%s"), -1));
    EXPECT_EQ(g_saveEvents[1], std::make_pair(std::string("ProgressSave%s"), static_cast<int>(eLoadings)));
    EXPECT_EQ(g_saveEvents.back(), std::make_pair(std::string("Saving"), -1));
    // No handler, no events.
    g_saveEvents.clear();
    // The recording poster is installed again, so that the silence checked below is due to the
    // null handler.
    SetLoadSaveProgressPoster(recordSaveEvent);
    brnBinarySave(db, wxFileName(), nullptr, false, &sink);
    SetLoadSaveProgressPoster(old);
    EXPECT_TRUE(g_saveEvents.empty());
}

}  // namespace
