// The script classes of the game database: a class per table with a
// property per field, the collection and list classes, BrnField, and the
// properties read and written by scripts.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "data/brennac.h"
#include "data/table.h"
#include "data/typegroup.h"
#include "data/xmlnames.h"
#include "zorbel/runtime/ZorbelSchemaClasses.h"
#include "zorbel/runtime/library/zbLibraryTest.h"

using namespace zblib;

namespace {

// A null class gives nullptr, so a caller can pass the result of a lookup straight in and check
// once. The conditional has a temporary in one arm, so the loop walks a copy of the list; the
// definitions it points at are still the registered ones.
FieldDef* Prop(ClassDef* c, const std::string& name) {
    for (FieldDef* p : c ? c->properties : std::vector<FieldDef*>())
        if (TypeName(p->name) == name)
            return p;
    return nullptr;
}

// Finds the first method of that name, with the same tolerance of a null class as Prop.
FunctionDef* Method(ClassDef* c, const char* name) {
    for (FunctionDef* f : c ? c->methods : std::vector<FunctionDef*>())
        if (TypeName(f->name) == std::string(name))
            return f;
    return nullptr;
}

// A base can be recorded by name among the supers or as the resolved base class, so both places
// count. The class itself must not be null, which the caller asserts first.
bool HasBase(ClassDef* c, const char* name) {
    for (const bpType& t : c->supers)
        if (TypeName(t.name) == std::string(name))
            return true;
    return c->base && TypeName(c->base->name) == std::string(name);
}

// The fields of a table as (xml name, kind).
std::vector<std::pair<std::string, int>> Fields(int table) {
    TBrennacGame& g = Game();
    // An argument for GetTypeGroup; its value is not used afterwards.
    int xml = 0;
    TTypeGroup* schema = table == -1 ? g.GetGameSchema() : g.GetTypeGroup(table, xml);
    std::vector<std::pair<std::string, int>> out;
    // Empty slots of the schema and types whose description has no text are left out, so the list
    // holds just the fields that can have a script name.
    for (const TTypeData* d : schema->GetTypes())
        if (d && TXMLNames::GetStringUtf8(d->GetDescription()))
            out.push_back({TXMLNames::GetStringUtf8(d->GetDescription()), static_cast<int>(d->GetType())});
    return out;
}

}  // namespace

TEST(ZbSchemaClasses, OneClassPerTableAndCollectionsForTheTables) {
    TBrennacGame& g = Game();
    // Table -1 is the game itself and the numbered tables start at 0, so the loop covers both
    // kinds in one pass.
    for (int table = -1; table < kZbSchemaTables; ++table) {
        const std::string singular = g.GetTableNameSingular(table, false);
        SCOPED_TRACE(singular);
        ClassDef* c = Class(singular.c_str());
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->tableId, table);
        EXPECT_TRUE(HasBase(c, "BrnObj"));
        ClassDef* list = Class((singular + "List").c_str());
        ClassDef* all = Class(g.GetTableNamePlural(table, false).c_str());
        if (table < 0) {
            // There is a single game, so no list class may exist for it, and the checks for
            // collections are skipped.
            EXPECT_EQ(list, nullptr);
            continue;
        }
        ASSERT_NE(list, nullptr);
        ASSERT_NE(all, nullptr);
        // The collection of a table is checked for reading and walking through it. The list class
        // below also has to offer Add, Remove and ToArray.
        for (const char* m : {"Index", "Len", "GetEnumerator"})
            EXPECT_NE(Method(all, m), nullptr) << m;
        for (const char* m : {"Add", "Remove", "Index", "Len", "ToArray", "GetEnumerator"})
            EXPECT_NE(Method(list, m), nullptr) << m;
    }
    // The list of the game must be missing, while the plain wrapper has a list class although it
    // is no table.
    EXPECT_EQ(Class("GameList"), nullptr);
    EXPECT_NE(Class("BrnObjList"), nullptr);
}

TEST(ZbSchemaClasses, PropertyNamesAndTypes) {
    struct Row {
        const char* cls;
        const char* prop;
        const char* type;  // type name; "" for a basic kind
        BlockParamType kind;
    };
    // AudioBus.OutputBus links to its own table and the command of an ActionPart is an enum, so
    // the rows cover a link to another class, a link to the same class and a field with named
    // values.
    const Row rows[] = {
        {"Object", "NameLink", "Text", bpObject},
        {"Game", "FirstScene", "Scene", bpObject},
        {"Game", "CurrentCharacter", "Character", bpObject},
        {"AudioBus", "OutputBus", "AudioBus", bpObject},
        {"ActionPart", "Command", "ActionCommand", bpEnum},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.cls) + "." + r.prop);
        FieldDef* p = Prop(Class(r.cls), r.prop);
        ASSERT_NE(p, nullptr);
        EXPECT_STREQ(TypeName(p->type.name), r.type);
        EXPECT_TRUE(p->hasBoundArg);
    }
    // Every field of every table: renamed names, link targets, BrnField.
    TBrennacGame& g = Game();
    EnumDef* field = nullptr;
    ASSERT_TRUE(bpGlobalEnums().get(TypeLookup("BrnField"), &field) && field);
    // Counts the fields of all tables together. BrnField is one enum shared by them, so its size
    // is compared with this total after the loop.
    size_t fields = 0;
    int unknownLinks = 0;
    for (int table = -1; table < kZbSchemaTables; ++table) {
        ClassDef* c = Class(g.GetTableNameSingular(table, false).c_str());
        for (const auto& [xml, kind] : Fields(table)) {
            // The count comes before the continue below, because fields of the skipped kinds have
            // a BrnField value as well.
            ++fields;
            SCOPED_TRACE(xml);
            bool named = false;
            // The value's name must be the xml name and its number the one that the xml name table
            // gives for it, not its position in the enum.
            for (const EnumValue& v : field->values)
                if (v.name == xml)
                    named = v.value == TXMLNames::GetNrByUtf8Name(xml.c_str(), xml.size());
            EXPECT_TRUE(named);
            // Fields of these two kinds are checked in BrnField alone; no property is looked for.
            if (kind == 5 || kind == 19)
                continue;
            const std::string singular = g.GetTableNameSingular(table, false);
            // An xml name starts with a prefix for its table, and the property name is the rest.
            // The prefix is normally as long as the singular name, five characters for Scene, and
            // four for the game.
            size_t prefix = table == -1 ? 4 : singular.size();
            // From here on the prefix length is set by table number and not taken from the
            // singular name. If tables are renumbered, these numbers must move with them.
            if (table == 24)
                prefix = 4;
            if (table == 25)
                prefix = 6;
            if (table == 26)
                prefix = 9;
            if (table == 27)
                prefix = 15;
            if (table == 31)
                prefix = 14;
            if (table == 37)
                prefix = 8;
            // The new names below are applied after the prefix is cut, so they compare the short
            // name. A prefix longer than the xml name makes substr throw, which fails the test.
            std::string name = xml.substr(prefix);
            if (name == "Remove")
                name = "PartRemoved";
            // The new name depends on the kind as well: a Name of kind 16 becomes NameLink, one of
            // kind 2 becomes NameField.
            if (kind == 16 && name == "Name")
                name = "NameLink";
            if (kind == 2 && name == "Name")
                name = "NameField";
            if (kind == 2 && name == "Id")
                name = "GameId";
            FieldDef* p = Prop(c, name);
            ASSERT_NE(p, nullptr) << name;
            // No generated property may be called Name or Id. A field with such a name whose kind
            // has no rule above would be caught here.
            EXPECT_NE(name, "Name");
            EXPECT_NE(name, "Id");
            // Counts the links typed as the plain wrapper class, so that the check after the loop
            // can show that this case really occurs.
            if (kind == 16 && TypeName(p->type.name) == std::string("BrnObj"))
                ++unknownLinks;
        }
    }
    // Equal totals mean that the enum holds no values beyond the fields of the tables.
    EXPECT_EQ(field->values.size(), fields);
    // Links outside the target table are the plain wrapper class.
    EXPECT_GT(unknownLinks, 0);
    // A class the catalogue declares keeps its natives beside the fields.
    ClassDef* object = Class("Object");
    // GetBody and Movie come from the catalogue and NameLink from the schema, so finding the three
    // on one class shows that neither source replaced the other.
    EXPECT_NE(Method(object, "GetBody"), nullptr);
    EXPECT_NE(Prop(object, "Movie"), nullptr);
    EXPECT_NE(Prop(object, "NameLink"), nullptr);
}

TEST(ZbSchemaClasses, ScriptsReadAndWriteFields) {
    struct Row {
        const char* name;
        const char* source;
        int32_t result;
    };
    // The second row gives 3 only when both collections are empty; one object would make it 13. An
    // unknown name yields null and does not fail. The last row reads the old frame limit but
    // multiplies it by 0, so the getter runs and the result is still the 25 just written.
    const Row rows[] = {
        {"the game object and its properties",
         "class P { static int Main() { Game g = game; g.GameName = \"Quest\"; if (g.GameName == \"Quest\") { return "
         "1; } return 0; } }",
         1},
        {"collections of an empty game",
         "class P { static int Main() { return Scenes.Len() + Objects.Len() * 10 + 3; } }", 3},
        {"an absent object by name",
         "class P { static int Main() { Scene s = Scenes[\"none\"]; if (s == null) { return 4; } return 0; } }", 4},
        {"bool and int fields",
         "class P { static int Main() { Game g = game; int before = g.LimitFramerate; g.LimitFramerate = 25; return "
         "g.LimitFramerate + before * 0; } }",
         25},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const zblib::Run run = Execute(r.source);
        ASSERT_TRUE(run.compiled) << run.report;
        EXPECT_FALSE(run.trapped) << run.log;
        EXPECT_EQ(static_cast<int32_t>(run.result), r.result);
    }
}
