/*
 * Turns the stored fields of scene elements into components on their entities and answers whether
 * an element is active. Callers pass field numbers, so the same functions serve element types with
 * different layouts. The entity functions go through the hub EE(), and a repeated call replaces or
 * removes what an earlier one set. The watching functions share a caller-owned list, watched:
 * registering fills it with the objects that carry the handler, and unregistering walks it and
 * empties it. That list must therefore stay with its handler between the two calls.
 */
#include "player/components/basicComponents.h"

#include <algorithm>

#include "base/wxlog.h"
#include "data/brennacobject.h"
#include "data/brnobjref.h"
#include "data/schema/condition.h"
#include "data/schema/polygons.h"
#include "data/sprite.h"
#include "graphics/graphicsSubSystem.h"
#include "player/components/componentServices.h"
#include "player/components/components.h"

ELuaConditionWatchers luaConditionWatchers;

// The top byte is ignored. For example 0x0080FF gives red 1.0, green 128/255 (about 0.5) and blue
// 0.
void CharacterTintToColour(uint32_t tint, float& red, float& green, float& blue) {
    red = static_cast<float>(tint & 0xFF) / 255.0f;
    green = static_cast<float>((tint >> 8) & 0xFF) / 255.0f;
    blue = static_cast<float>((tint >> 16) & 0xFF) / 255.0f;
}

// Swaps the outer bytes, keeps green in place and drops the top byte: 0x112233 becomes 0x332211.
uint32_t CharacterTintToDrawColour(uint32_t tint) {
    return (tint & 0xFF) << 16 | (tint & 0xFF00) | ((tint >> 16) & 0xFF);
}

namespace BasicEntity {

// Tries the current sprite first, then the bones, and gives an empty rectangle when neither exists
// or the entity has no animation.
wxRect GetCurrentSpriteRect(int entity) {
    RAnimation* a = EE()->FGet<RAnimation>(static_cast<uint32_t>(entity));
    if (!a || !a->animation)
        return wxRect(0, 0, 0, 0);
    EComponentServices& s = ComponentServices();
    wxPoint pos;
    if (const TSprite* sprite = s.AnimationCurrentSprite(a->animation, &pos)) {
        // The percentage scales the size but not the position, and the product is truncated: a
        // sprite 101 wide at 50 percent gives 50.
        const float f = static_cast<float>(s.AnimationSizePercent(a->animation)) / 100.0f;
        const wxRect r(pos.x, pos.y, static_cast<int>(static_cast<float>(sprite->GetWidth()) * f),
                       static_cast<int>(static_cast<float>(sprite->GetHeight()) * f));
        wxRect model;
        // A 3D-model animation supplies its own screen rectangle, which then replaces the one
        // worked out from the sprite.
        return s.AnimationModelRect(a->animation, r, &model) ? model : r;
    }
    wxRect bones;
    if (s.AnimationBonesRect(a->animation, &bones))
        return bones;
    return wxRect(0, 0, 0, 0);
}

void SetDestAlpha(int entity, int alphaPercent, int durationMs) {
    const uint32_t e = static_cast<uint32_t>(entity);
    RColor* colour = EE()->FGet<RColor>(e);
    if (!colour) {
        BRN_LOG(wxLOG_Warning, L"alpha fade of entity %u ignored: it has no colour", unsigned(e));
        return;
    }
    const float target = static_cast<float>(std::clamp(alphaPercent, 0, 100)) / 100.0f;
    if (durationMs > 0) {
        // The fade starts from the alpha held now, so a fade begun while another is under way
        // replaces it without a jump.
        EE()->FAssignOrReplace<RToDestAlpha>(e, colour->alpha, target, durationMs, 0);
        return;
    }
    // Setting the alpha at once also ends a pending fade. The colour is then looked up again
    // rather than used through the pointer taken before the removal.
    EE()->FRemove<RToDestAlpha>(e);
    if (RColor* again = EE()->FGet<RColor>(e))
        again->alpha = target;
}

// The condition and the value comparison are joined by "or": with value 5, compare number 3 and
// operator 5 (greater) the result is true even when the condition fails. The negate flag applies
// to the condition alone.
bool IsActive(TBrnObjRef& element, int conditionField, int negateField, int valueField, int compareField,
              int operatorField) {
    const TBrnObjRef value = element.GetLink(valueField);
    const TTCondition condition(element.GetLink(conditionField));
    bool result = false;
    // With a value but no condition this is skipped, so the comparison decides alone. With neither
    // link, the result of the empty condition, negated if asked, is the answer.
    if (!condition.IsEmpty() || value.IsEmpty())
        result = condition.IsTrue() != element.GetBool(negateField);
    if (!value.IsEmpty()) {
        const int n = value.GetInt(TTValue::ValueInt);
        const int k = element.GetInt(compareField);
        switch (element.GetInt(operatorField)) {
        case 0: result |= n == k; break;
        case 1: result |= n != k; break;
        case 2: result |= n <= k; break;
        case 3: result |= n < k; break;
        case 4: result |= n >= k; break;
        case 5: result |= n > k; break;
        // An unknown operator adds nothing and leaves the result of the condition.
        default: break;
        }
    }
    return result;
}

void SpreadScale(TBrnObjRef& element, int scaleField, int scaleXField, int scaleYField) {
    // Read once before the writes, because each write notifies and a handler could change the
    // field; both axes get the same number.
    const float scale = element.GetFloat(scaleField);
    element.SetValue(scaleXField, scale, eSendChanged);
    element.SetValue(scaleYField, scale, eSendChanged);
}

// A field number of -1 means the element has no such field. That holds for rotation, pivot, X
// scale and offset; the Y scale and shader fields are read without such a test.
void UpdateTransforms(TBrnObjRef& element, int entity, int rotationField, int pivotField, int scaleXField,
                      int scaleYField, int offsetField, int shaderField, TShader* defaultShader) {
    const uint32_t e = static_cast<uint32_t>(entity);
    EEntityHub& hub = *EE();
    // Without a scale field the transforms are left untouched, while the shader part below still
    // runs.
    if (scaleXField != -1) {
        const float rotation = rotationField == -1 ? 0.0f : element.GetFloat(rotationField);
        const wxPoint pivot = pivotField == -1 ? wxPoint(-1, -1) : element.GetPoint(pivotField);
        const float sx = element.GetFloat(scaleXField);
        const float sy = element.GetFloat(scaleYField);
        const wxPoint offset = offsetField == -1 ? wxPoint(0, 0) : element.GetPoint(offsetField);
        // Values that change nothing are stored as no component at all. The pivot is not tested,
        // since it has no effect without rotation or scaling.
        if (offset.x == 0 && offset.y == 0 && rotation == 0.0f && sx == 1.0f && sy == 1.0f) {
            hub.FRemove<RTransforms>(e);
        } else {
            hub.FAssignOrReplace<RTransforms>(e, static_cast<float>(offset.x), static_cast<float>(offset.y), sx, sy,
                                              rotation, pivot);
        }
    }
    const int n = element.GetInt(shaderField);
    if (n >= 1) {
        // Number 1 means shader_list[0]. A number past the end, or a shader not yet created, keeps
        // whatever shader the entity already has; the default is used just for numbers below 1.
        if (static_cast<size_t>(n) <= shader_list.size() && shader_list[n - 1] && shader_list[n - 1]->IsCreated())
            hub.FAssignOrReplace<TShader*>(e, shader_list[n - 1]);
    } else if (defaultShader) {
        hub.FAssignOrReplace<TShader*>(e, defaultShader);
    } else {
        hub.FRemove<TShader*>(e);
    }
}

// An empty point list returns early and leaves an existing area as it was, so it cannot be used to
// clear one.
void SetPolygon(int entity, TBrnObjRef& element, std::vector<wxPoint>& points) {
    if (points.empty())
        return;
    const uint32_t e = static_cast<uint32_t>(entity);
    EEntityHub& hub = *EE();
    if (!hub.IsAlive(e))
        return;
    hub.FAssignOrReplace<EInteractable>(e);
    EInteractionArea* area = hub.FGet<EInteractionArea>(e);
    if (!area)
        area = hub.FAdd<EInteractionArea>(e, new TPolygonList, wxRect(0, 0, 0, 0));
    if (!area)
        return;
    if (!area->polygons)
        area->polygons = new TPolygonList;
    // A failure is only logged; the bounds below are still taken from whatever the list then
    // holds.
    if (!CreatePolygonsFromPointList(points, *area->polygons))
        BRN_LOG(wxLOG_Warning, L"Illegal polygon border for object '%s' (id: %d)", element.GetNameWithParents(3),
                element.GetId().GetNr());
    area->bounds = GetBoundingBox(*area->polygons);
    // The area was changed in place through its pointer, not assigned through the hub, so its
    // storage is touched explicitly.
    hub.assure<EInteractionArea>().Touch();
}

namespace {

// Clearing the list makes a second call harmless. An object listed twice is unregistered twice,
// matching its two registrations.
void UnregisterAll(TEventHandlerInterface* handler, TBList& watched) {
    for (TBrennacObject* object : watched)
        if (object)
            object->UnRegisterEventHandler(handler, false);
    watched.clear();
}

bool InPath(const TBList& path, const TBrnObjRef& c) {
    return std::any_of(path.begin(), path.end(), [&](const TBrennacObject* o) { return o == c.GetObjectPointer(); });
}

wxString Named(const TBrnObjRef& c) {
    return wxString::Format(L"'%s' (id: %d)", c.GetName().c_str(), c.GetId().GetNr());
}

}  // namespace

void RegisterCondVal(TBrnObjRef& element, TEventHandlerInterface* handler, int conditionField, int valueField,
                     TBList& watched) {
    // Old registrations go first, so calling this again after a link has changed does not leave
    // the handler on the former objects.
    UnregisterAll(handler, watched);
    TBrnObjRef value = element.GetLink(valueField);
    if (!value.IsEmpty()) {
        value.RegisterEventHandler(handler, false);
        // Remembered: the link may be rewritten without notification, and
        // the handler must leave the object it was put on.
        watched.push_back(value.GetObjectPointer());
    }
    TBrnObjRef condition = element.GetLink(conditionField);
    if (!condition.IsEmpty()) {
        TBList path;
        RegisterConditions(handler, condition, watched, path);
    }
}

// Walks the condition tree depth first and puts the handler on its leaves: variable conditions and
// linked objects of other tables. A compound condition gets no handler itself. path holds the
// compound conditions between the root and the current one.
void RegisterConditions(TEventHandlerInterface* handler, TBrnObjRef& condition, TBList& watched, TBList& path) {
    if (condition.IsEmpty())
        return;
    if (condition.GetBool(TTCondition::ConditionIsVariable)) {
        condition.RegisterEventHandler(handler, false);
        watched.push_back(condition.GetObjectPointer());
        return;
    }
    // Just the current branch is searched, so a condition shared by two branches is allowed. With
    // A linking to B and B back to A, the walk logs "A - B - A" and stops there.
    if (InPath(path, condition)) {
        const auto chain = [&path, &condition] {
            wxString chain;
            for (TBrennacObject* o : path)
                chain += Named(TBrnObjRef(o)) + L" - ";
            chain += Named(condition);
            return chain;
        };
        BRN_LOG(wxLOG_Warning, L"Condition '%s' (id: %d) has a cyclic reference: %s",
                TBrnObjRef(path.front()).GetName().c_str(), TBrnObjRef(path.front()).GetId().GetNr(), chain());
        return;
    }
    path.push_back(condition.GetObjectPointer());
    TBList links;
    condition.GetLinks(TTCondition::ConditionConditions, eOrderStored, links);
    std::vector<TCharHolder> settings;
    condition.GetStrings(TTCondition::ConditionSettings, settings);
    for (size_t i = 0; i < links.size(); ++i) {
        TBrennacObject* entry = links[static_cast<int>(i)];
        if (!entry) {
            // Links and settings run in parallel by index. An empty link with a non-empty setting
            // has no object to watch, so the handler goes to the script-condition watchers
            // instead.
            if (i < settings.size() && settings[i].size() > 0 && luaConditionWatchers.registerObject)
                luaConditionWatchers.registerObject(handler);
            continue;
        }
        TBrnObjRef linked(entry);
        if (linked.GetId().GetTable() == eConditions) {
            RegisterConditions(handler, linked, watched, path);
        } else {
            linked.RegisterEventHandler(handler, false);
            watched.push_back(entry);
        }
    }
    // Leaves the branch; without this a sibling that links to the same condition would be reported
    // as a cycle.
    path.pop_back();
}

// The value linked now is treated apart from the list, as the link may have been rewritten since
// registration.
void UnregisterCondVal(TBrnObjRef& element, TEventHandlerInterface* handler, int valueField, TBList& watched) {
    TBrnObjRef value = element.GetLink(valueField);
    if (!value.IsEmpty())
        value.UnRegisterEventHandler(handler, false);
    UnregisterAll(handler, watched);
    if (luaConditionWatchers.unregisterObject)
        luaConditionWatchers.unregisterObject(handler);
}

// Covers the watched objects alone; the script-condition watcher is dropped in UnregisterCondVal.
void UnRegisterConditions(TEventHandlerInterface* handler, TBList& watched) { UnregisterAll(handler, watched); }

}  // namespace BasicEntity
