#include "files/namedFiles.h"

#include <vector>

#include "data/brennac.h"
#include "data/schema/text.h"
#include "data/table.h"
#include "data/typegroup.h"

void brnVisitFields(TBrennac& database, const std::function<void(TBrnObjRef& object, const TTypeData& field)>& visit) {
    for (int tableId = 0; tableId < TBrennac::kTableIdLimit; ++tableId) {
        TTable* table = nullptr;
        if (!database.GetTable(tableId, &table) || !table || !table->GetTypeGroup())
            continue;
        TBList objects;
        table->GetList(objects, false);
        const std::vector<TTypeData*> fields = table->GetTypeGroup()->GetTypes();
        for (TBrennacObject* object : objects) {
            TBrnObjRef ref(object);
            for (const TTypeData* type : fields)
                visit(ref, *type);
        }
    }
}

void brnVisitNamedFiles(TBrennac& database, const TNamedFileVisitor& visit) {
    brnVisitFields(database, [&](TBrnObjRef& ref, const TTypeData& type) {
        const int field = type.GetDescription();
        switch (type.GetType()) {
        case TYPE_PATH: {
            wxFileName path = ref.GetPath(field);
            if (!path.GetFullPath().empty() && visit(path, ref, field))
                ref.SetValue(field, path, eSendNever);
            break;
        }
        case TYPE_SPRITE: {
            TSprite sprite = ref.GetSprite(field);
            wxFileName path = sprite.GetPath();
            if (!path.GetFullPath().empty() && visit(path, ref, field)) {
                sprite.SetPath(TCharHolder(path));
                ref.SetValue(field, sprite, eSendNever);
            }
            break;
        }
        case TYPE_VSPRITE: {
            std::vector<TSprite> sprites;
            if (ref.GetSprites(field, sprites) <= 0)
                break;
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
        default:
            break;
        }
    });
}
