/*
 * Collects the script texts held in a game database and hands each non-empty one to a callback as
 * a TScriptText record. The tables are taken in a fixed order: scripts, action parts, conditions,
 * block containers. The first two share a helper for Lua fields, while the other two fill their
 * records in place. The callback runs during the walk and gets a reference to a local record, so
 * it must copy what it wants to keep.
 */
#include "files/scriptTexts.h"

#include <vector>

#include "data/brennac.h"
#include "data/schema/action_part.h"
#include "data/schema/condition.h"
#include "data/schema/objectpath.h"
#include "data/schema/script.h"
#include "data/schema/tabletypes.h"

namespace {

std::string stored(const TBrnObjRef& object, int field) { return std::string(object.GetStr(field).mb_str()); }

// The command alone decides both the language and whether an answer is expected, so the Lua pass
// and the owner test for block containers rest on the same lookup.
TTActionPart::TScript scriptOf(const TBrnObjRef& part) {
    return TTActionPart::ScriptOf(static_cast<eCommand>(part.GetInt(TTActionPart::ActionPartCommand)));
}

// A Lua text the player reads with its <br/> as line ends.
void visitLua(const TBrnObjRef& object, int field, const std::string& chunkName, bool answers,
              const std::function<void(const TScriptText&)>& visit) {
    // kind and index keep their defaults, Lua and -1, since the text fills a whole field.
    TScriptText t;
    t.object = object;
    t.field = field;
    t.text = stored(object, field);
    t.lineBreaks = true;
    t.chunkName = chunkName;
    t.answers = answers;
    if (!t.text.empty())
        visit(t);
}

}  // namespace

void brnVisitScriptTexts(TBrennac& db, const std::function<void(const TScriptText&)>& visit) {
    TBList objects;
    if (db.GetList(eScripts, objects, false))
        for (TBrennacObject* o : objects)
            visitLua(TBrnObjRef(o), TTScript::ScriptScript, ScriptChunkName(TBrnObjRef(o)), false, visit);
    objects.clear();
    if (db.GetList(eActionParts, objects, false))
        for (TBrennacObject* o : objects) {
            const TBrnObjRef part(o);
            const TTActionPart::TScript script = scriptOf(part);
            // Typed parts are passed over here; their text is reached through the block container
            // they own.
            if (script.language == TTActionPart::eLanguage::Lua)
                visitLua(part, TTActionPart::ActionPartString, ActionPartChunkName(part), script.answers, visit);
        }
    // A setting whose operand is no object is Lua that gives the operand's
    // value; a variable condition runs none.
    objects.clear();
    if (db.GetList(eConditions, objects, false))
        for (TBrennacObject* o : objects) {
            const TBrnObjRef condition(o);
            if (condition.GetBool(TTCondition::ConditionIsVariable))
                continue;
            TBList operands;
            condition.GetLinks(TTCondition::ConditionConditions, eOrderStored, operands);
            std::vector<TCharHolder> settings;
            condition.GetStrings(TTCondition::ConditionSettings, settings);
            // Operands and settings are paired by position and the shorter list ends the walk:
            // with three operands and two settings only items 0 and 1 are looked at.
            for (size_t i = 0; i < operands.size() && i < settings.size(); ++i) {
                const TBrennacObject* operand = operands[static_cast<int>(i)];
                if ((operand && !operand->IsEmpty()) || !settings[i].IsOk() || settings[i].size() == 0)
                    continue;
                TScriptText t;
                t.object = condition;
                t.field = TTCondition::ConditionSettings;
                // The position in the stored list, not a count of texts visited: if item 0 has an
                // operand and item 1 has none, the first record carries index 1.
                t.index = static_cast<int>(i);
                t.text = settings[i].mb_str();
                t.chunkName = ConditionChunkName(condition, i);
                t.answers = true;
                visit(t);
            }
        }
    // The block container an action part of typed script owns holds the
    // part's block; every other one a module.
    objects.clear();
    if (db.GetList(eBlockContainers, objects, false))
        for (TBrennacObject* o : objects) {
            const TBrnObjRef container(o);
            const TBrnObjRef owner = container.GetParent();
            // The emptiness test stands first so that the id and command are read only from an
            // owner that exists.
            const bool ofPart = !owner.IsEmpty() && owner.GetId().table == eActionParts &&
                                scriptOf(owner).language == TTActionPart::eLanguage::Typed;
            TScriptText t;
            t.kind = TScriptText::eKind::TypedSource;
            t.object = container;
            t.field = TTBlockContainer::BlockContainerSource;
            t.text = stored(container, t.field);
            if (ofPart) {
                t.part = owner;
                t.answers = scriptOf(owner).answers;
            }
            if (!t.text.empty())
                visit(t);
            // The same record is used again for the code, so object, part and answers carry over
            // from the source even when the source was empty and not visited.
            t.kind = TScriptText::eKind::TypedCode;
            t.field = TTBlockContainer::BlockContainerCode;
            t.text = stored(container, t.field);
            if (!t.text.empty())
                visit(t);
        }
}
