// The schema as files and savegames see it: every field of every table
// (id, name, kind, savegame kind, version ranges, link table), each table's
// rows in order with their offsets in the current version, the meanings the
// reference is written from, and the list of schema names. A change to any
// of these changes the binary or XML format, so it is compared with the
// listing kept beside this test.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

#include "data/schema/brennacgame.h"
#include "data/schema/character.h"
#include "data/schema/clipboard.h"
#include "data/schema/game.h"
#include "data/schema/scene.h"
#include "data/xmlnames.h"

namespace {

std::string nameOf(int id) {
    for (const TSchemaXMLName& n : brnSchemaXMLNames())
        if (n.id == id)
            return n.name;
    return "-";
}

std::string fieldLine(int table, const TTypeData& t) {
    std::ostringstream out;
    out << table << ' ' << t.GetDescription() << ' ' << nameOf(t.GetDescription()) << " kind "
        << static_cast<int>(t.GetType()) << " sg " << static_cast<int>(t.GetSaveGameType()) << " v " << t.GetVersionIn()
        << ' ' << t.GetVersionOut() << " sgv " << t.GetVersionSaveGameIn() << ' ' << t.GetVersionSaveGameOut()
        << " link " << static_cast<int>(t.GetTypeLink());
    return out.str();
}

// Every version's fields (the union: a field once), then the current
// layout, then the meanings and the names.
std::string schemaListing() {
    std::ostringstream out;
    TBrennacGame db;
    std::set<std::pair<int, int>> seen;
    out << "# fields of every version\n";
    for (int version = 1; version <= kBrnCurrentDataVersion; ++version) {
        db.InitWithVersion(version);
        for (int table = -1; table < TBrennac::kTableIdLimit; ++table) {
            const TTypeGroup* group = db.GetTypeGroup(static_cast<eBrennacTable>(table));
            for (const TTypeData* t : group->GetTypes())
                if (seen.insert({table, t->GetDescription()}).second)
                    out << fieldLine(table, *t) << '\n';
        }
    }
    out << "# current layout\n";
    db.InitWithVersion(kBrnCurrentDataVersion);
    for (int table = -1; table < TBrennac::kTableIdLimit; ++table) {
        const TTypeGroup* group = db.GetTypeGroup(static_cast<eBrennacTable>(table));
        out << "table " << table << " group " << group->GetDescription() << ' ' << nameOf(group->GetDescription())
            << " size " << group->GetSizeData() << '\n';
        for (const TTypeData* t : group->GetTypes())
            out << "  " << t->GetDescription() << " @" << t->GetOffset() << '\n';
    }
    out << "# clipboard\n";
    TBrennacClipboard clipboard;
    for (int table = -1; table < TBrennac::kTableIdLimit; ++table) {
        const TTypeGroup* group = clipboard.GetTypeGroup(static_cast<eBrennacTable>(table));
        if (!group)
            continue;
        for (const TTypeData* t : group->GetTypes())
            out << fieldLine(table, *t) << " @" << t->GetOffset() << '\n';
    }
    out << "# meanings\n";
    for (std::span<const TFieldRow> rows :
         {TTGame::Fields(), TTScene::Fields(), TTObject::Fields(), TTCharacter::Fields()})
        for (const TFieldRow& row : rows)
            out << row.id << ' ' << static_cast<int>(row.path) << ' ' << (row.meaning ? row.meaning : "-") << '\n';
    out << "# names\n";
    for (const TSchemaXMLName& n : brnSchemaXMLNames())
        out << n.id << ' ' << n.name << '\n';
    return out.str();
}

TEST(SchemaFields, MatchTheKeptListing) {
    const char* root = std::getenv("BRN_TEST_SOURCE_DIR");
    ASSERT_NE(root, nullptr);
    const std::string keptPath = std::string(root) + "/tests/data/schema_fields.txt";
    std::ifstream in(keptPath, std::ios::binary);
    ASSERT_TRUE(in.good()) << keptPath;
    std::stringstream kept;
    kept << in.rdbuf();

    const std::string actual = schemaListing();
    if (actual != kept.str()) {
        // The differing listing, for a diff against the kept one.
        std::string actualPath = ::testing::TempDir() + "schema_fields.XXXXXX";
        const int fd = mkstemp(actualPath.data());
        ASSERT_GE(fd, 0);
        close(fd);
        std::ofstream(actualPath, std::ios::binary) << actual;
        std::istringstream a(actual), k(kept.str());
        std::string la, lk;
        int line = 1;
        while (std::getline(a, la) && std::getline(k, lk) && la == lk)
            ++line;
        FAIL() << "the schema differs from " << keptPath << " from line " << line << ": now \"" << la << "\", kept \""
               << lk << "\"; the whole listing is in " << actualPath;
    }
}

// A field's number is written once, in its table class (TTCharacter::
// CharacterScene, ...); elsewhere it is used by that name. This check reads
// every source file outside the schema and lists each constant that
// restates a field: a k-constant named after a field (kCharacterScene, or
// with a prefix such as kFieldCharacterScene) holding the field's number or
// named exactly as it, and a constant bearing a field's own name. The
// migration steps stay out of the check: they describe formats of the past,
// whose field numbers may stand as they were then.
TEST(SchemaFields, NoFieldNumberRestatedOutsideTheSchema) {
    const char* root = std::getenv("BRN_TEST_SOURCE_DIR");
    ASSERT_NE(root, nullptr);
    std::map<std::string, int> fields;
    {
        TBrennacGame db;
        std::set<int> ids;
        for (int version = 1; version <= kBrnCurrentDataVersion; ++version) {
            db.InitWithVersion(version);
            for (int table = -1; table < TBrennac::kTableIdLimit; ++table)
                for (const TTypeData* t : db.GetTypeGroup(static_cast<eBrennacTable>(table))->GetTypes())
                    ids.insert(t->GetDescription());
        }
        for (const TSchemaXMLName& n : brnSchemaXMLNames())
            if (ids.count(n.id))
                fields[n.name] = n.id;
    }
    ASSERT_GT(fields.size(), 600u);

    const std::filesystem::path src = std::filesystem::path(root) / "src";
    const std::regex kConstant(R"(\bk([A-Z]\w*)\s*=\s*([0-9]+)\b)");
    const std::regex plainConstant(R"(\bconstexpr\s+(?:int|std::int32_t|int32_t)\s+([A-Z]\w*)\s*=\s*([0-9]+)\s*[;,])");
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(src)) {
        const std::filesystem::path& path = entry.path();
        const std::string ext = path.extension().string();
        if (!entry.is_regular_file() || (ext != ".h" && ext != ".cpp"))
            continue;
        const std::string rel = std::filesystem::relative(path, src).generic_string();
        if (rel.rfind("data/schema/", 0) == 0 || rel.rfind("data/migration/", 0) == 0)
            continue;
        std::ifstream in(path);
        std::string line;
        for (int number = 1; std::getline(in, line); ++number) {
            auto report = [&](const std::string& name, const std::string& field) {
                found.push_back(rel + ":" + std::to_string(number) + ": " + name + " restates " + field);
            };
            for (std::sregex_iterator m(line.begin(), line.end(), kConstant), end; m != end; ++m) {
                const std::string name = (*m)[1];
                const int value = std::stoi((*m)[2]);
                for (const auto& [field, id] : fields)
                    if (name.size() >= field.size() &&
                        name.compare(name.size() - field.size(), field.size(), field) == 0 &&
                        (value == id || name == field))
                        report("k" + name, field);
            }
            for (std::sregex_iterator m(line.begin(), line.end(), plainConstant), end; m != end; ++m)
                if (fields.count((*m)[1]))
                    report((*m)[1], (*m)[1]);
        }
    }
    std::string list;
    for (const std::string& f : found)
        list += f + "\n";
    EXPECT_TRUE(found.empty()) << "field numbers restated outside the schema; use the table class's name:\n" << list;
}

}  // namespace
