// The tables of a binary project read on helper threads: the database, its
// parents and links, and every refusal with its log line come out as when the
// loading thread reads every table itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "testutil/capturedlog.h"
#include "data/schema/action.h"
#include "data/schema/action_part.h"
#include "data/schema/game.h"
#include "data/schema/scene.h"
#include "data/objectslab.h"
#include "data/table.h"
#include "data/xmlnames.h"
#include "files/binaryProjectReader.h"
#include "files/brennacLoad.h"
#include "files/files_test_util.h"
#include "files/project_test_util.h"
#include "files/projectload.h"
#include "base/workcrew.h"

using namespace projecttest;

namespace {

// A game of every table filled, plus scenes holding objects holding actions
// holding parts: children whose parents record them in link lists, parts
// that link texts, so that loading has parents and links to enter across
// tables.
void populateTree(TBrennacGame& db) {
    populate(db, 3);
    const TBrnObjRef game = db.GetGame();
    for (int s = 0; s < 6; ++s) {
        TBrnObjRef scene = db.CreateObject(eScenes, game, TTGame::GameSceneLinks, true);
        scene.SetName(TCharHolder(("scene " + std::to_string(s)).c_str()));
        for (int o = 0; o < 5; ++o) {
            TBrnObjRef object = db.CreateObject(eObjects, scene, TTScene::SceneObjects, true);
            TBrnObjRef action = db.CreateObject(eActions, object, 172, true);
            for (int p = 0; p < 3; ++p) {
                TBrnObjRef part = db.CreateObject(eActionParts, action, TTAction::ActionActionParts, true);
                part.SetLink(TTActionPart::ActionPartLink, object.GetLink(TTObject::ObjectName), false);
            }
        }
    }
}

// What a load gave: whether it did, what it logged, and the database.
struct Loaded {
    bool ok = false;
    std::string log;
    std::string xml;
    std::string parents;  // each object's parent and field, table by table
    std::string links;    // the reverse link index
    std::string next;     // the number each table gives its next object
};

Loaded load(TBrennacGame& db, const std::string& file, TLoadingTypeEnum type) {
    Loaded r;
    {
        CapturedLog log;
        r.ok = brnLoadProject(db, wxFileName(wxString(file)), wxString(), eSaveGameNo,
                              type == eLoadingContinue ? eLoadingPreload : type, nullptr, nullptr, nullptr);
        if (r.ok && type == eLoadingContinue)
            r.ok = brnLoadProject(db, wxFileName(wxString(file)), wxString(), eSaveGameNo, eLoadingContinue, nullptr,
                                  nullptr, nullptr);
        r.log = log.Text();
    }
    if (!r.ok)
        return r;
    r.xml = xmlText(db);
    for (TTable* table : db.GetRegisteredTables()) {
        TBList list;
        table->GetList(list, false);
        for (const TBrennacObject* o : list)
            r.parents += std::to_string(o->GetId().nr) + ":" + std::to_string(o->GetParentId().nr) + "/" +
                         std::to_string(o->GetParentId().table) + "@" + std::to_string(o->GetParentField()) + " ";
        r.parents += "\n";
        r.next += std::to_string(table->GetNextId()) + " ";
    }
    for (const TLinkRef& l : db.GetLinkRefs())
        r.links += std::to_string(l.source.nr) + "/" + std::to_string(l.source.table) + ">" +
                   std::to_string(l.target.nr) + "/" + std::to_string(l.target.table) + "@" + std::to_string(l.field) +
                   " ";
    return r;
}

// The log without the time of each line, and without the lines that say
// how long a step took.
std::string untimed(const std::string& log) {
    std::string out;
    size_t at = 0;
    while (at < log.size()) {
        size_t end = log.find('\n', at);
        if (end == std::string::npos)
            end = log.size();
        std::string line = log.substr(at, end - at);
        const size_t colon = line.find(": ");
        if (line.find("Needed time") == std::string::npos)
            out += (colon != std::string::npos ? line.substr(colon + 2) : line) + "\n";
        at = end + 1;
    }
    return out;
}

// Damage anywhere in the tables: cut bodies, and single bytes changed in
// counts, lengths, numbers and values.
std::vector<std::string> damagedBodies(const std::string& body, int changes) {
    std::vector<std::string> damaged;
    for (size_t cut = body.size() / 3; cut < body.size(); cut += body.size() / 23)
        damaged.push_back(body.substr(0, cut));
    std::mt19937 random(85);
    for (int i = 0; i < changes; ++i) {
        std::string b = body;
        const size_t at = body.size() / 4 + random() % (body.size() - body.size() / 4);
        b[at] = static_cast<char>(random() % 2 ? b[at] + 1 + random() % 3 : 0xff);
        damaged.push_back(b);
    }
    return damaged;
}

class BinaryTables : public ::testing::Test {
protected:
    void SetUp() override {
        TComposedFileManager::CleanUp();
        populateTree(source);
    }
    void TearDown() override { brnSetBinaryLoadHelpers(7); }

    // The file loaded by the loading thread alone and with helpers; both
    // must agree in everything.
    void expectSameWithHelpers(const std::string& bytes, TLoadingTypeEnum type, Loaded* alone = nullptr) {
        filestest::writeBytes(dir.file("game.pkb"), bytes);
        const std::string file = dir.file("game.pkb");
        brnSetBinaryLoadHelpers(0);
        TBrennacGame one;
        const Loaded a = load(one, file, type);
        for (unsigned helpers : {1u, 7u}) {
            SCOPED_TRACE(helpers);
            brnSetBinaryLoadHelpers(helpers);
            TBrennacGame many;
            const Loaded b = load(many, file, type);
            ASSERT_EQ(a.ok, b.ok) << b.log;
            EXPECT_EQ(untimed(a.log), untimed(b.log));
            EXPECT_EQ(firstDifference(a.xml, b.xml), "");
            EXPECT_EQ(a.parents, b.parents);
            EXPECT_EQ(a.links, b.links);
            EXPECT_EQ(a.next, b.next);
        }
        if (alone)
            *alone = a;
    }
    // The image in one pass and in two, as expectSameWithHelpers checks it;
    // the loading thread alone gives the source game.
    void expectLoadsAsSource(const std::string& image) {
        for (TLoadingTypeEnum type : {eLoadingWhole, eLoadingContinue}) {
            SCOPED_TRACE(type);
            Loaded alone;
            expectSameWithHelpers(image, type, &alone);
            ASSERT_TRUE(alone.ok) << alone.log;
            EXPECT_EQ(firstDifference(xmlText(source), alone.xml), "");
        }
    }
    filestest::TempDir dir;
    TBrennacGame source;
};

TEST_F(BinaryTables, HelpersGiveTheDatabaseOneThreadGives) {
    expectLoadsAsSource(binaryImage(source));
    // The parents came from the link lists of the tables before.
    TBrennacGame db;
    const Loaded r = load(db, dir.file("game.pkb"), eLoadingWhole);
    TBList parts;
    db.GetList(eActionParts, parts, false);
    ASSERT_FALSE(parts.empty());
    for (const TBrennacObject* part : parts)
        if (part->GetId().nr >= 3) {
            ASSERT_NE(part->GetParent(), nullptr) << part->GetId().nr;
            EXPECT_EQ(part->GetParent()->GetId().table, eActions);
            EXPECT_EQ(part->GetParentField(), TTAction::ActionActionParts);
        }
}

// A game large enough that its load makes the pages of its body and of its
// objects' arena ahead of use: with the player's database and the editor's
// (which indexes links), in one pass and in two, helpers give what the
// loading thread gives alone, and the objects lie in the arena.
TEST_F(BinaryTables, ALargeGameLoadsAsOnOneThread) {
    for (int i = 0; i < 4200; ++i) {
        TBrnObjRef text = source.CreateObject(eTexts, TBrnObjRef(), -1, true);
        text.SetName(TCharHolder(("text " + std::to_string(i)).c_str()));
    }
    const std::string image = binaryImage(source);
    for (const bool player : {false, true}) {
        SCOPED_TRACE(player);
        TBrennac::SetBrnPlayerMode(player);
        expectLoadsAsSource(image);
        const size_t arenas = TSlabArena::Live();
        {
            TBrennacGame db;
            ASSERT_TRUE(load(db, dir.file("game.pkb"), eLoadingWhole).ok);
            EXPECT_EQ(TSlabArena::Live(), arenas + 1);
        }
        EXPECT_EQ(TSlabArena::Live(), arenas);
    }
    // Damage in tables that several threads share; nothing stays behind.
    const std::vector<std::string> damaged = damagedBodies(bodyOf(image), 12);
    for (size_t i = 0; i < damaged.size(); ++i) {
        SCOPED_TRACE(i);
        expectSameWithHelpers(imageOf(damaged[i]), eLoadingWhole);
        if (HasFatalFailure())
            break;
    }
    EXPECT_EQ(TSlabArena::Live(), 0u);
    TBrennac::SetBrnPlayerMode(false);
}

// A large load's helpers stay for the next large load, which takes them
// (and keeps them again) and gives the same game.
TEST_F(BinaryTables, ALargeLoadLeavesItsHelpersToTheNext) {
    for (int i = 0; i < 4200; ++i) {
        TBrnObjRef text = source.CreateObject(eTexts, TBrnObjRef(), -1, true);
        text.SetName(TCharHolder(("text " + std::to_string(i)).c_str()));
    }
    filestest::writeBytes(dir.file("game.pkb"), binaryImage(source));
    brnSetBinaryLoadHelpers(3);
    brnWaitForEndsLater();
    brnTakeKeptCrew(3).reset();  // none kept from before
    TBrennacGame first;
    const Loaded a = load(first, dir.file("game.pkb"), eLoadingWhole);
    ASSERT_TRUE(a.ok) << a.log;
    EXPECT_EQ(firstDifference(xmlText(source), a.xml), "");
    brnWaitForEndsLater();
    std::unique_ptr<TWorkCrew> kept = brnTakeKeptCrew(3);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->Threads(), 3u);
    TWorkCrew* const crew = kept.get();
    brnKeepCrew(std::move(kept));

    TBrennacGame second;
    const Loaded b = load(second, dir.file("game.pkb"), eLoadingWhole);
    ASSERT_TRUE(b.ok) << b.log;
    EXPECT_EQ(firstDifference(a.xml, b.xml), "");
    EXPECT_EQ(a.parents, b.parents);
    EXPECT_EQ(a.links, b.links);
    brnWaitForEndsLater();
    std::unique_ptr<TWorkCrew> again = brnTakeKeptCrew(3);
    EXPECT_EQ(again.get(), crew);
    brnKeepCrew(std::move(again));
}

// A header's lengths and count are the file's word: a small file that
// claims a huge body and millions of objects gets memory made ahead only as
// far as its stored bytes can fairly need, and its load fails with the
// reader's line, leaving nothing behind.
TEST_F(BinaryTables, AHeaderThatClaimsAHugeBodyGetsLittleMadeAhead) {
    const uint32_t stored = 64 * 1024, claimed = 64u << 20, objects = 6000000;
    std::string image = "BBIN";
    for (uint32_t v : {objects, claimed, stored})
        image.append(reinterpret_cast<const char*>(&v), 4);
    std::mt19937 random(85);
    for (uint32_t i = 0; i < stored; ++i)
        image.push_back(static_cast<char>(random()));
    {
        TBrennacGame db;
        TPendingProjectLoad state;
        brnBinaryLoadPrepare(db, reinterpret_cast<const unsigned char*>(image.data()), image.size(), state);
        ASSERT_NE(state.arena, nullptr);
        EXPECT_LE(state.arena->Size(), 2u * 32 * stored + 4096);
        EXPECT_GE(state.body.GetCapacity(), claimed);  // room, as the inflate would take
        // The inflate refuses the body and leaves its room, whose pages the
        // warmer may still be writing, to the state.
        CapturedLog log;
        EXPECT_FALSE(
            brnBinaryImageBody(reinterpret_cast<const unsigned char*>(image.data()), image.size(), state.body));
        EXPECT_GE(state.body.GetCapacity(), claimed);
        EXPECT_EQ(state.body.GetLen(), 0u);
    }
    filestest::writeBytes(dir.file("claims.pkb"), image);
    TBrennacGame db;
    const Loaded r = load(db, dir.file("claims.pkb"), eLoadingWhole);
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.log.find("Binary project is corrupt"), std::string::npos) << r.log;
    EXPECT_EQ(TSlabArena::Live(), 0u);
}

// The tree may name the body header's leaves anywhere: one among the tables
// ends a run of tables read apart, and the ones after it are read as well.
TEST_F(BinaryTables, ALeafAmongTheTablesIsPassedOver) {
    const std::string body = bodyOf(binaryImage(source));
    TBinaryBodyReader r(reinterpret_cast<const unsigned char*>(body.data()), body.size());
    bin_structure root;
    ASSERT_TRUE(r.make_structure(root));
    const size_t rest = r.offset();
    auto version = std::find_if(root.children.begin(), root.children.end(),
                                [](const bin_structure& n) { return n.tag == XML_version; });
    ASSERT_NE(version, root.children.end());
    const bin_structure leaf = *version;
    root.children.erase(version);
    root.children.insert(root.children.begin() + static_cast<long>(root.children.size() / 2), leaf);
    TMemoryBuffer tree;
    TBinaryBodyWriter(tree).writeStructure(root);
    Loaded alone;
    expectSameWithHelpers(
        imageOf(std::string(reinterpret_cast<const char*>(tree.GetData()), tree.GetLen()) + body.substr(rest)),
        eLoadingWhole, &alone);
    ASSERT_TRUE(alone.ok) << alone.log;
    EXPECT_EQ(firstDifference(xmlText(source), alone.xml), "");
}

// Whatever a load makes of a damaged body (a refusal with its line, or
// other values), helpers make the same.
TEST_F(BinaryTables, DamagedTablesFailOrLoadAsOnOneThread) {
    const std::string body = bodyOf(binaryImage(source));
    ASSERT_GT(body.size(), 4096u);
    const std::vector<std::string> damaged = damagedBodies(body, 60);
    int refused = 0;
    for (size_t i = 0; i < damaged.size(); ++i) {
        SCOPED_TRACE(i);
        Loaded alone;
        expectSameWithHelpers(imageOf(damaged[i]), eLoadingWhole, &alone);
        refused += alone.ok ? 0 : 1;
        if (HasFatalFailure())
            return;
    }
    // Both kinds of outcome were met.
    EXPECT_GT(refused, 0);
    EXPECT_LT(refused, static_cast<int>(damaged.size()));
}

}  // namespace
