// Building a scene object's entity from its data object.
#include "player/object.h"

#include <algorithm>
#include <vector>

#include "data/schema/animation.h"
#include "data/schema/scene.h"
#include "graphics/pictures/picture.h"
#include "player/components/basicComponents.h"
#include "player/components/components.h"
#include <rapidjson/document.h>

#include "data/schema/condition.h"
#include "data/schema/script.h"
#include "player/control/fieldIds.h"
#include "player/control/gameControl.h"
#include "player/control/runtimeServices.h"

namespace {

// Field ids of the object's data: the getters take them, and OnEvent receives several of them back
// as `field`.
constexpr int kObjectSprite = 170;
constexpr int kObjectCenter = 329;
constexpr int kObjectPolygon = 341;
constexpr int kObjectCondition = 169;
constexpr int kObjectConditionNegate = 359;
constexpr int kObjectValue = 846;
constexpr int kObjectSnoopAnimation = 665;
constexpr int kObjectSnoopAnimationPos = 666;
constexpr int kObjectLightmapAffected = 910;
constexpr int kObjectComponents = 902;
// Unlike the numbers above, this is a value of ComponentType, not a field id.
constexpr int kTransformComponent = 0;

}  // namespace

// Builds the entity's components from the data fields, then registers for changes, so that OnEvent
// keeps the two in step from there on. Without an entity nothing is attached or registered, which
// is why OnEvent and SetActive test for kNoEntity too.
TObject::TObject(const TBrnObjRef& object) : TBrnObjRef(object) {
    if (entity == kNoEntity)
        return;
    AddEvents(ClassId<TObject>());
    EEntityHub* hub = EE();
    hub->FAdd<TObject*>(entity, this);
    hub->FAdd<TBrennacObject*>(entity, GetObjectPointer());

    const TBrnObjRef sprite = GetLink(kObjectSprite);
    if (!sprite.IsEmpty())
        picture.Set(sprite.GetSprite(TTSprite::SpriteSprite));
    // The component points at this object's own picture member, so the TObject must stay at its
    // address as long as the entity uses it.
    hub->FAdd<RSprite>(entity, RSprite{&picture});
    hub->FAdd<RTransform>(entity);
    const int visibility = GetInt(TTObject::ObjectVisibility);
    // Holds the id of the field, not its value; the value itself goes into RColor below.
    hub->FAdd<RAlphaField>(entity, RAlphaField{TTObject::ObjectVisibility});
    RColor* colour = hub->FAdd<RColor>(entity);
    if (colour) {
        // Visibility is a percentage: 50 becomes 0.5, and values outside the range are clamped, so
        // 130 becomes 1.0.
        colour->alpha = static_cast<float>(std::clamp(visibility, 0, 100)) / 100.0f;
    }
    BasicEntity::SetDestAlpha(static_cast<int>(entity), GetInt(TTObject::ObjectDestVisibility),
                              GetInt(TTObject::ObjectTimeToDestVisibility));

    std::vector<wxPoint> points;
    GetPoints(kObjectPolygon, points);
    BasicEntity::SetPolygon(static_cast<int>(entity), *this, points);

    updateWalkPosition();

    // The order is set only when the entity already has an EParent; none is added here.
    if (EParent* parent = hub->FGet<EParent>(entity))
        parent->order = static_cast<float>(GetInt(kObjectCenter));

    const int scrollX = GetInt(TTObject::ObjectScrollFactorX);
    const int scrollY = GetInt(TTObject::ObjectScrollFactorY);
    // 100 percent on both axes is the neutral case and needs no component; 50 and 100 would be
    // stored as 0.5 and 1.0.
    if (scrollX != 100 || scrollY != 100)
        hub->FAdd<RScrollFactor>(entity, RScrollFactor{scrollX / 100.0f, scrollY / 100.0f});

    updateTransforms();
    // Must follow the loading of the sprite, since SetActive decides from the picture whether
    // there is anything to draw.
    SetActive(BasicEntity::IsActive(*this, kObjectCondition, kObjectConditionNegate, kObjectValue,
                                    TTObject::ObjectValueInt, TTObject::ObjectValueOperator));

    if (!IsEmpty()) {
        RegisterEventHandler(this, false);
        // The sprite is remembered besides being linked, so that the handler can still be taken
        // off it after the link has changed.
        m_spriteObject = GetLink(kObjectSprite);
        m_spriteObject.RegisterEventHandler(this, false);
    }
    // The same watchedObjects list goes to UnregisterCondVal in the destructor.
    BasicEntity::RegisterCondVal(*this, this, kObjectCondition, kObjectValue, watchedObjects);

    hub->FAdd<ESnoopField>(entity, ESnoopField{kObjectSnoopAnimation, kObjectSnoopAnimationPos});
    const bool lit = GetBool(kObjectLightmapAffected);
    if (lit && !hub->FGet<RLightmapAffected>(entity))
        hub->FAdd<RLightmapAffected>(entity);
    else if (!lit && hub->FGet<RLightmapAffected>(entity))
        hub->FRemove<RLightmapAffected>(entity);
    // Comes after the handler registration, because the transform settings are plain field writes
    // that take effect through OnEvent.
    readComponents();
}

// Components in kind order; a settings text that is not JSON, or a kind
// this object does not read, is passed over.
void TObject::readComponents() {
    // The links are gathered in stored order and copied into a vector of references, which can
    // then be sorted by ComponentType.
    TBList list;
    GetLinks(kObjectComponents, eOrderStored, list);
    std::vector<TBrnObjRef> components;
    for (TBrennacObject* c : list)
        components.emplace_back(c);
    std::sort(components.begin(), components.end(), [](const TBrnObjRef& a, const TBrnObjRef& b) {
        return a.GetInt(TTComponent::ComponentType) < b.GetInt(TTComponent::ComponentType);
    });
    for (const TBrnObjRef& component : components) {
        // Settings may be written with single quotes.
        std::string text(component.GetStr(TTComponent::ComponentData).mb_str());
        // For example, {'rot':90} becomes {"rot":90}, which the parser accepts.
        std::replace(text.begin(), text.end(), '\'', '"');
        rapidjson::Document settings;
        settings.Parse(text.c_str(), text.size());
        // The test for an object is needed as well as the one for errors: a bare number or array
        // is valid JSON, but readTransform looks up members, which only an object has.
        if (settings.HasParseError() || !settings.IsObject())
            continue;
        if (component.GetInt(TTComponent::ComponentType) == kTransformComponent)
            readTransform(settings);
    }
}

// The values go through the object's own fields, so the data-change handler
// rebuilds the transform as for any other write.
void TObject::readTransform(const rapidjson::Value& settings) {
    // Gives 0 for a key that is missing or not a number, and reports through `present` which case
    // it was, so the caller can tell a written 0 from none.
    const auto number = [&](const char* key, bool& present) {
        const auto it = settings.FindMember(key);
        present = it != settings.MemberEnd() && it->value.IsNumber();
        return present ? static_cast<float>(it->value.GetDouble()) : 0.0f;
    };
    wxPoint pos(0, 0);
    if (const auto it = settings.FindMember("pos"); it != settings.MemberEnd() && it->value.IsObject()) {
        const auto coordinate = [&](const char* key) {
            const auto m = it->value.FindMember(key);
            // Coordinates are cut towards zero, 12.9 to 12 and -3.7 to -3; a missing one counts as
            // 0.
            return m != it->value.MemberEnd() && m->value.IsNumber() ? static_cast<int>(m->value.GetDouble()) : 0;
        };
        pos = wxPoint(coordinate("x"), coordinate("y"));
    }
    bool present = false;
    // Offset, rotation centre and rotation are written even when the settings leave them out,
    // which resets them to 0. The scales below are written only when present, so otherwise the
    // object's own values stay.
    SetValue(TTObject::ObjectOffset, pos, eSendChanged);
    SetValue(TTObject::ObjectRotationCenter, wxPoint(0, 0), eSendChanged);
    SetValue(TTObject::ObjectRotation, number("rot", present), eSendChanged);
    // The common scale goes before the single axes, since OnEvent answers it by writing both
    // ScaleX and ScaleY. With the event handled during the write, {"sc":2,"scx":3} ends with X at
    // 3 and Y at 2.
    if (const float sc = number("sc", present); present)
        SetValue(TTObject::ObjectScale, sc, eSendChanged);
    if (const float scx = number("scx", present); present)
        SetValue(TTObject::ObjectScaleX, scx, eSendChanged);
    if (const float scy = number("scy", present); present)
        SetValue(TTObject::ObjectScaleY, scy, eSendChanged);
}

// Takes this object out of everything that could still call it before the entity goes: the sprite,
// the condition and value objects and its own data hold it as a handler. The removal notice comes
// first, while the entity has not yet been destroyed here. The entity may already be gone, hence
// the IsAlive test.
TObject::~TObject() {
    Runtime().objects->NotifyObjectRemoved(GetEntity());
    BasicEntity::UnregisterCondVal(*this, this, kObjectValue, watchedObjects);
    UnRegisterEventHandler(this);
    m_spriteObject.UnRegisterEventHandler(this);
    RemoveEvents();
    if (entity != kNoEntity && EE()->IsAlive(entity))
        EE()->DestroyEntity(entity);
}

// An inactive object stays on the scene but is neither drawn nor found, and
// holds no picture memory; becoming active draws it again when it has
// something to show.
void TObject::SetActive(bool active) {
    if (entity == kNoEntity)
        return;
    EEntityHub* hub = EE();
    // The presence of EActive is the whole state; asking for the state the object already has
    // changes nothing.
    const bool isActive = hub->FGet<EActive>(entity) != nullptr;
    if (active == isActive)
        return;
    if (!active) {
        // Movie and animation are removed, not paused, so becoming active again does not bring
        // them back.
        hub->FRemove<RMovie>(entity);
        hub->FRemove<ERenderable>(entity);
        hub->FRemove<EActive>(entity);
        hub->FRemove<RAnimation>(entity);
        picture.RemoveSprite();
        return;
    }
    // An object with nothing to show becomes active without ERenderable; setSpritePicture adds it
    // once a picture arrives.
    if (!picture.IsEmpty() || hub->FGet<RText>(entity) || hub->FGet<RMovie>(entity) ||
        hub->FGet<RParticles>(entity))
        hub->FAssignOrReplace<ERenderable>(entity);
    hub->FAssignOrReplace<EActive>(entity);
}

// Passes field ids, from which the helper works on this object's data. ObjectScale is not among
// them: it reaches the transform only through ScaleX and ScaleY.
void TObject::updateTransforms() {
    BasicEntity::UpdateTransforms(*this, static_cast<int>(entity), TTObject::ObjectRotation,
                                  TTObject::ObjectRotationCenter, TTObject::ObjectScaleX, TTObject::ObjectScaleY,
                                  TTObject::ObjectOffset, TTObject::ObjectShaderSet, nullptr);
}

// Serves both a new sprite link and a new picture in the same sprite. The handler leaves the
// remembered sprite before the link is read again, or a replaced sprite would go on sending its
// changes here.
void TObject::setSpritePicture() {
    m_spriteObject.UnRegisterEventHandler(this);
    m_spriteObject = GetLink(kObjectSprite);
    m_spriteObject.RegisterEventHandler(this, false);
    picture.Set(m_spriteObject.IsEmpty() ? TSprite() : m_spriteObject.GetSprite(TTSprite::SpriteSprite));
    // An inactive object gets its picture but not ERenderable; SetActive adds that later.
    if (EE()->FGet<EActive>(entity) && !picture.IsEmpty())
        EE()->FAssignOrReplace<ERenderable>(entity);
}

// Receives changes of the object's own fields and of the sprite, condition and value objects it is
// registered with, all through one switch on the field id. Events for an entity that is already
// destroyed are dropped.
void TObject::OnEvent(int field, TBrennacObject* object) {
    if (entity == kNoEntity || !EE()->IsAlive(entity))
        return;
    EEntityHub* hub = EE();
    switch (field) {
    case kObjectCondition:
        BasicEntity::RegisterCondVal(*this, this, kObjectCondition, kObjectValue, watchedObjects);
        break;
    case kConditionValue:
    case TTValue::ValueInt:
    case TTObject::ObjectValueOperator:
    case TTObject::ObjectValueInt:
        // Condition, value and comparison all feed one decision, so a change in one of them
        // evaluates it afresh. The game control, which may not exist, is told afterwards so that
        // it meets the new state.
        SetActive(BasicEntity::IsActive(*this, kObjectCondition, kObjectConditionNegate, kObjectValue,
                                        TTObject::ObjectValueInt, TTObject::ObjectValueOperator));
        if (g_pGameControl)
            g_pGameControl->UpdateCurrentObject();
        break;
    case kObjectSprite:
        // The object that came with the event is detached first; setSpritePicture then attaches
        // the handler to whatever the link names now.
        if (object)
            TBrnObjRef(object).UnRegisterEventHandler(this);
        setSpritePicture();
        break;
    case TTSprite::SpriteSprite: setSpritePicture(); break;
    case kObjectPosition: updateWalkPosition(); break;
    case TTObject::ObjectScrollFactorX:
    case TTObject::ObjectScrollFactorY: {
        const int x = GetInt(TTObject::ObjectScrollFactorX);
        const int y = GetInt(TTObject::ObjectScrollFactorY);
        // Same rule as in the constructor: back at 100 on both axes, the component is removed.
        if (x == 100 && y == 100)
            hub->FRemove<RScrollFactor>(entity);
        else
            hub->FAssignOrReplace<RScrollFactor>(entity, RScrollFactor{x / 100.0f, y / 100.0f});
        break;
    }
    case TTObject::ObjectVisibility: {
        const int value = GetInt(TTObject::ObjectVisibility);
        // A direct change of visibility also moves the destination, so that no earlier fade target
        // remains. The call after it passes a duration of 0 in place of the stored time.
        SetValue(TTObject::ObjectDestVisibility, value, eSendChanged);
        BasicEntity::SetDestAlpha(static_cast<int>(entity), value, 0);
        break;
    }
    case TTObject::ObjectDestVisibility:
        BasicEntity::SetDestAlpha(static_cast<int>(entity), GetInt(TTObject::ObjectDestVisibility),
                                  GetInt(TTObject::ObjectTimeToDestVisibility));
        break;
    case TTObject::ObjectOffset:
    case TTObject::ObjectRotation:
    case TTObject::ObjectRotationCenter:
    case TTObject::ObjectShaderSet:
    case TTObject::ObjectMatrixId:
    case TTObject::ObjectScaleX:
    case TTObject::ObjectScaleY:
        updateTransforms();
        // The walk position includes the offset, so it is renewed together with the transform.
        updateWalkPosition();
        break;
    case TTObject::ObjectScale: {
        const float scale = GetFloat(TTObject::ObjectScale);
        // No transform update is needed here: each of the two writes raises its own event, which
        // lands in the group above.
        SetValue(TTObject::ObjectScaleX, scale, eSendChanged);
        SetValue(TTObject::ObjectScaleY, scale, eSendChanged);
        break;
    }
    case kObjectValue:
        if (object)
            TBrnObjRef(object).UnRegisterEventHandler(this);
        // The handler moves to the value object linked now; an empty link leaves nothing to watch.
        if (TBrnObjRef value = GetLink(kObjectValue); !value.IsEmpty())
            value.RegisterEventHandler(this, false);
        break;
    case kObjectLightmapAffected: {
        const bool lit = GetBool(kObjectLightmapAffected);
        // The component is added or removed only when its presence differs from the field, so a
        // repeated event has no effect.
        if (lit && !hub->FGet<RLightmapAffected>(entity))
            hub->FAdd<RLightmapAffected>(entity);
        else if (!lit && hub->FGet<RLightmapAffected>(entity))
            hub->FRemove<RLightmapAffected>(entity);
        break;
    }
    default: break;
    }
}

// Position plus offset: (100, 200) with offset (10, -5) gives (110, 195). Assign-or-replace lets
// the constructor's first call and the later ones from OnEvent share this code.
void TObject::updateWalkPosition() {
    const wxPoint& position = GetPoint(kObjectPosition);
    const wxPoint& offset = GetPoint(TTObject::ObjectOffset);
    EE()->FAssignOrReplace<EWalkPosition>(entity, EWalkPosition{wxPoint(position.x + offset.x, position.y + offset.y)});
}
