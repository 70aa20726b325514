/*
 * Walks the data of a game through the type groups that describe its fields, taking the game
 * object first and then each table by id. brnVisitNamedFiles runs on top of brnVisitFields and
 * picks out the field types that hold file paths. brnVisitLinkProblems makes its own walk, because
 * it first reduces each type group to its link fields and then checks every object against that
 * short list.
 */
#include "files/namedFiles.h"

#include <map>
#include <span>
#include <vector>

#include "data/brennac.h"
#include "data/brennacobject.h"
#include "data/schema/character.h"
#include "data/schema/game.h"
#include "data/schema/linktargets.h"
#include "data/schema/scene.h"
#include "data/schema/text.h"
#include "data/table.h"
#include "data/typegroup.h"
#include "data/xmlnames.h"

void brnVisitFields(TBrennac& database, const std::function<void(TBrnObjRef& object, const TTypeData& field)>& visit) {
    // The game object first (it stands in no table), then the tables.
    TBrnObjRef game = database.GetGame();
    if (TBrennacObject* g = game.GetObjectPointer())
        if (const TTypeGroup* group = g->GetTypeGroup())
            for (const TTypeData* type : group->GetTypes())
                visit(game, *type);
    for (int tableId = 0; tableId < TBrennac::kTableIdLimit; ++tableId) {
        TTable* table = nullptr;
        // Ids without a table, or whose table has no type group, are passed over, so gaps in the
        // id range do no harm.
        if (!database.GetTable(tableId, &table) || !table || !table->GetTypeGroup())
            continue;
        TBList objects;
        table->GetList(objects, false);
        // Fetched once per table, as all its objects share the same fields.
        const std::vector<TTypeData*> fields = table->GetTypeGroup()->GetTypes();
        for (TBrennacObject* object : objects) {
            TBrnObjRef ref(object);
            for (const TTypeData* type : fields)
                visit(ref, *type);
        }
    }
}

// The map is built on the first call and then reused. It holds only rows that differ from
// ePathOpened, so a field not found there gets that value. The four schemas share one map keyed by
// field id; if an id occurred twice, the later row would win.
ePathNames brnPathFieldNames(int field) {
    static const std::map<int, ePathNames> named = [] {
        std::map<int, ePathNames> out;
        for (std::span<const TFieldRow> rows :
             {TTGame::Fields(), TTScene::Fields(), TTObject::Fields(), TTCharacter::Fields()})
            for (const TFieldRow& row : rows)
                if (row.path != ePathOpened)
                    out[row.id] = row.path;
        return out;
    }();
    const auto found = named.find(field);
    return found == named.end() ? ePathOpened : found->second;
}

// The visitor gets a local copy of each path, so a change reaches the data only through the
// write-back in the branch for the field's type. Values set here use eSendNever.
void brnVisitNamedFiles(TBrennac& database, const TNamedFileVisitor& visit) {
    brnVisitFields(database, [&](TBrnObjRef& ref, const TTypeData& type) {
        const int field = type.GetDescription();
        if (brnPathFieldNames(field) == ePathOutside)
            return;
        switch (type.GetType()) {
        case TYPE_PATH: {
            wxFileName path = ref.GetPath(field);
            // The emptiness test must stay first: it keeps the visitor from being called for
            // fields that name no file.
            if (!path.GetFullPath().empty() && visit(path, ref, field))
                ref.SetValue(field, path, eSendNever);
            break;
        }
        case TYPE_SPRITE: {
            TSprite sprite = ref.GetSprite(field);
            wxFileName path = sprite.GetPath();
            if (!path.GetFullPath().empty() && visit(path, ref, field)) {
                // Only the path is replaced in the fetched sprite, so its other values go back as
                // they were.
                sprite.SetPath(TCharHolder(path));
                ref.SetValue(field, sprite, eSendNever);
            }
            break;
        }
        case TYPE_VSPRITE: {
            std::vector<TSprite> sprites;
            if (ref.GetSprites(field, sprites) <= 0)
                break;
            // The list is written back once, after all sprites were visited. If only the second of
            // three changed, one SetValue stores all three.
            bool changed = false;
            for (TSprite& sprite : sprites) {
                wxFileName path = sprite.GetPath();
                if (!path.GetFullPath().empty() && visit(path, ref, field)) {
                    sprite.SetPath(TCharHolder(path));
                    changed = true;
                }
            }
            if (changed)
                ref.SetValue(field, sprites, eSendNever);
            break;
        }
        case TYPE_VPATH: {
            std::vector<TCharHolder> paths;
            ref.GetPaths(field, paths);
            for (const TCharHolder& p : paths) {
                wxFileName path = static_cast<wxFileName>(p);
                if (!path.GetFullPath().empty())
                    visit(path, ref, field);
            }
            break;
        }
        case TYPE_VTEXT: {
            // GetTexts fills in a pointer to the texts, and a changed speech path is assigned
            // through it, with no SetValue afterwards.
            std::vector<TTextLanguage>* texts = nullptr;
            if (ref.GetTexts(field, &texts) <= 0 || !texts)
                break;
            for (TTextLanguage& t : *texts) {
                if (!t.speech.IsOk())
                    continue;
                wxFileName path = static_cast<wxFileName>(t.speech);
                if (!path.GetFullPath().empty() && visit(path, ref, field))
                    t.speech = TCharHolder(path.GetFullPath());
            }
            break;
        }
        default: break;
        }
    });
}

namespace {

// The table a link field names objects of, or -2 (any).
int linkTargetTable(TBrennac& database, const TTypeData& field) {
    // A link list carries its table in its type. A single link is resolved by name: the schema
    // gives a target name for the field, which is compared with the singular table names. Without
    // a name or a match the result is eAnyTable, which turns off the table check for that field.
    if (field.GetType() == TYPE_LINKS)
        return field.GetTypeLink();
    if (const char* name = BrnLinkTarget(TXMLNames::GetStringUtf8(field.GetDescription())))
        for (int t = 0; t < TBrennac::kTableIdLimit; ++t)
            if (database.GetTableNameSingular(t, false) == name)
                return t;
    return eAnyTable;
}

// Keeps the expected table beside the field, so the search by name runs once per type group and
// not for every object.
struct TLinkField {
    const TTypeData* type;
    int expectedTable;
};

// The link fields a game file holds of a table's schema: what a savegame
// alone holds, or an older version's field kept for the migration, is not
// the game's to follow.
std::vector<TLinkField> linkFieldsOf(TBrennac& database, const TTypeGroup& group) {
    std::vector<TLinkField> fields;
    for (const TTypeData* type : group.GetTypes())
        if ((type->GetType() == TYPE_LINK || type->GetType() == TYPE_LINKS) &&
            type->GetSaveGameType() != eSaveGameOnly && !type->IsTempType())
            fields.push_back(TLinkField{type, linkTargetTable(database, *type)});
    return fields;
}

}  // namespace

void brnVisitLinkProblems(TBrennac& database, const std::function<void(const TLinkProblem&)>& visit) {
    auto check = [&](TBrennacObject* object, const TLinkField& field, const TLink& link, int index) {
        const TId& id = link.GetId();
        // "Any" links and negative numbers name no particular object, so there is nothing to look
        // up.
        if (link.IsAnyLink() || id.nr < 0)
            return;
        const bool missing = database.GetObjectById(id) == nullptr;
        // If a field expects table 3, an existing object of table 3 passes, an existing one of
        // table 5 is reported with missing false, and an id with no object is reported with
        // missing true. With eAnyTable only missing objects are reported.
        if (!missing && (field.expectedTable == eAnyTable || field.expectedTable == id.table))
            return;
        TLinkProblem problem;
        problem.object = TBrnObjRef(object);
        problem.field = field.type->GetDescription();
        problem.index = index;
        problem.target = id;
        problem.expectedTable = field.expectedTable;
        problem.missing = missing;
        visit(problem);
    };
    auto objects = [&](const TBList& list, const TTypeGroup& group) {
        const std::vector<TLinkField> fields = linkFieldsOf(database, group);
        // Saves walking the objects of a table that has no link fields.
        if (fields.empty())
            return;
        for (TBrennacObject* o : list)
            for (const TLinkField& f : fields) {
                if (f.type->GetType() == TYPE_LINK) {
                    // A single link has no place in a list, which index -1 tells the visitor.
                    check(o, f, o->GetLinkId(f.type->GetDescription()), -1);
                    continue;
                }
                // Null means there is no list to read for this object.
                const void* place = o->GetData(*f.type);
                if (!place)
                    continue;
                int index = 0;
                // The index advances for every link, also those that check lets pass, so it is the
                // true position: if only the last of three links is broken, the problem carries
                // index 2.
                for (const TLink& link : GetRefLinks(place))
                    check(o, f, link, index++);
            }
    };
    // The game object first (its first scene and character), then the tables.
    TBrnObjRef game = database.GetGame();
    if (TBrennacObject* g = game.GetObjectPointer())
        if (const TTypeGroup* group = g->GetTypeGroup()) {
            // The game object stands in no table, so a list of one lets it go through the same
            // check as table objects.
            TBList list;
            list.push_back(g);
            objects(list, *group);
        }
    for (int tableId = 0; tableId < TBrennac::kTableIdLimit; ++tableId) {
        TTable* table = nullptr;
        if (!database.GetTable(tableId, &table) || !table || !table->GetTypeGroup())
            continue;
        TBList list;
        table->GetList(list, false);
        objects(list, *table->GetTypeGroup());
    }
}
