// Building a scene object's entity from its data object and components, and
// its life on the scene afterwards.
#include "player/object/object.h"

#include <algorithm>
#include <vector>

#include "data/schema/animation.h"
#include "data/schema/condition.h"
#include "data/schema/game.h"
#include "data/schema/particles.h"
#include "data/schema/scene.h"
#include "data/schema/script.h"
#include "graphics/graphicsSubSystem.h"
#include "graphics/pictures/picture.h"
#include "media/particleSystem.h"
#include "media/video.h"
#include "player/animation/animationGame.h"
#include "player/components/basicComponents.h"
#include "player/components/behaviourComponents.h"
#include "player/components/components.h"
#include "player/gameParts.h"
#include "player/runtimeServices.h"
#include "player/object/objectComponents.h"
#include "player/object/objectRuntime.h"
#include "player/object/objectManager.h"
#include "zorbel/runtime/ZorbelBehaviours.h"
#include "zorbel/runtime/ZorbelRuntime.h"
#include "zorbel/zbStruct.h"
#include "player/object/objectPhysics.h"

namespace {

// Binds six hub events to TObject members once for the whole class, under the class id that each
// object later passes to AddEvents. The flag keeps a second object from registering them again. An
// event added to the class needs a line here, or its member is not reached through the hub.
void registerHandlers() {
    static bool done = false;
    if (done)
        return;
    done = true;
    EEntityHub* hub = EE();
    const uint64_t id = EComponent::ClassId<TObject>();
    hub->RegisterEvent(id, EEntityHub::EventId<::AnimationStopped>(), &EHandler<&TObject::AnimationStopped>::Call);
    hub->RegisterEvent(id, EEntityHub::EventId<::SetAnimation>(), &EHandler<&TObject::SetAnimation>::Call);
    hub->RegisterEvent(id, EEntityHub::EventId<::FixedUpdate>(), &EHandler<&TObject::FixedUpdate>::Call);
    hub->RegisterEvent(id, EEntityHub::EventId<::Update>(), &EHandler<&TObject::Update>::Call);
    hub->RegisterEvent(id, EEntityHub::EventId<::OnContact>(), &EHandler<&TObject::OnContact>::Call);
    hub->RegisterEvent(id, EEntityHub::EventId<::OnContactEnd>(), &EHandler<&TObject::OnContactEnd>::Call);
}

}  // namespace

// Order matters here: the picture, transform and colour exist before the activity is decided, and
// the data handlers are registered before the components are read. Without an entity nothing is
// set up, and the other methods that could reach the hub test for that case themselves.
TObject::TObject(const TBrnObjRef& object) : TBrnObjRef(object) {
    if (entity == kNoEntity)
        return;
    registerHandlers();
    AddEvents(ClassId<TObject>());
    EEntityHub* hub = EE();
    hub->FAdd<TObject*>(entity, this);
    hub->FAdd<TBrennacObject*>(entity, GetObjectPointer());

    const TBrnObjRef sprite = GetLink(TTObject::ObjectSprite);
    if (!sprite.IsEmpty())
        picture.Set(sprite.GetSprite(TTSprite::SpriteSprite));
    // The sprite holds the address of the member, so a later picture.Set is seen without touching
    // the entity. It also means the object must stay where it was built.
    hub->FAdd<RSprite>(entity, RSprite{&picture});
    hub->FAdd<RTransform>(entity);
    const int visibility = GetInt(TTObject::ObjectVisibility);
    hub->FAdd<RAlphaField>(entity, RAlphaField{TTObject::ObjectVisibility});
    // Visibility is a percentage: 40 gives an alpha of 0.4, and 150 is clamped to 100 and gives
    // 1.0. Only the colour is clamped; the stored field keeps its value.
    if (RColor* colour = hub->FAdd<RColor>(entity))
        colour->alpha = static_cast<float>(std::clamp(visibility, 0, 100)) / 100.0f;
    BasicEntity::SetDestAlpha(static_cast<int>(entity), GetInt(TTObject::ObjectDestVisibility),
                              GetInt(TTObject::ObjectTimeToDestVisibility));

    std::vector<wxPoint> points;
    GetPoints(TTObject::ObjectPolygon, points);
    BasicEntity::SetPolygon(static_cast<int>(entity), *this, points);

    updateWalkPosition();

    if (EParent* parent = hub->FGet<EParent>(entity))
        parent->order = static_cast<float>(GetInt(TTObject::ObjectCenter));

    const int scrollX = GetInt(TTObject::ObjectScrollFactorX);
    const int scrollY = GetInt(TTObject::ObjectScrollFactorY);
    // Scroll factors are percentages too: 50 and 100 become 0.5 and 1.0. An object with 100 on
    // both axes gets no component, and OnEvent keeps to the same rule when the fields change.
    if (scrollX != 100 || scrollY != 100)
        hub->FAdd<RScrollFactor>(entity, RScrollFactor{scrollX / 100.0f, scrollY / 100.0f});

    updateTransforms();
    SetActive(BasicEntity::IsActive(*this, TTObject::ObjectCondition, TTObject::ObjectConditionNegate,
                                    TTObject::ObjectValue, TTObject::ObjectValueInt, TTObject::ObjectValueOperator));

    if (!IsEmpty()) {
        // Must come before readComponents: readTransform only writes fields and counts on this
        // handler to carry them into the entity's transform. The sprite object is remembered so
        // that exactly this registration can be taken back.
        RegisterEventHandler(this, false);
        m_spriteObject = GetLink(TTObject::ObjectSprite);
        m_spriteObject.RegisterEventHandler(this, false);
    }
    BasicEntity::RegisterCondVal(*this, this, TTObject::ObjectCondition, TTObject::ObjectValue, watchedObjects);

    hub->FAdd<ESnoopField>(entity, ESnoopField{TTObject::ObjectSnoopAnimation, TTObject::ObjectSnoopAnimationPos});
    setLightmapAffected();
    readComponents();
}

// Compares the field with the marker first, so it can be called at any time and changes the entity
// only when the two differ.
void TObject::setLightmapAffected() {
    EEntityHub* hub = EE();
    const bool lit = GetBool(TTObject::ObjectLightmapAffected);
    if (lit && !hub->Has<RLightmapAffected>(entity))
        hub->FAdd<RLightmapAffected>(entity);
    else if (!lit && hub->Has<RLightmapAffected>(entity))
        hub->FRemove<RLightmapAffected>(entity);
}

// Components in kind order, a kind's in list order; a settings text that is
// not a JSON object, or a kind this object does not read, is passed over.
void TObject::readComponents() {
    TBList components;
    GetLinks(TTObject::ObjectComponents, eOrderStored, components);
    // The order is relied on below: the transform (kind 0) is read before the body (3) and the
    // shapes (100 and up), which need its position and angle.
    SortComponentsByKind(components);
    // Defaults for an object without a transform component: a body then starts at the object's own
    // offset with angle 0. readTransform overwrites both.
    bodyPosition = GetPoint(TTObject::ObjectOffset);
    bodyAngle = 0.0f;
    // The object is not deleted while its components run script code.
    ++m_calls;
    for (TBrennacObject* c : components) {
        TComponentSettings settings;
        if (!settings.Read(TBrnObjRef(c)))
            continue;
        // Stops for a movie without a file, or when a component's script has destroyed the entity.
        // With kinds 0, 8, 9 and 100, an empty movie file at 9 means that the box at 100 is not
        // read.
        if (!readComponent(settings) || !EE()->IsAlive(entity))
            break;
    }
    endCall();
}

// Only the movie case can return false. A kind that is not read returns true, so the components
// after it still get their turn.
bool TObject::readComponent(const TComponentSettings& settings) {
    switch (settings.Kind()) {
    case eComponentTransform: readTransform(settings); break;
    case eComponentText: readText(settings); break;
    case eComponentParticles: readParticles(settings); break;
    case eComponentShader: readShader(settings); break;
    case eComponentBehaviour: readBehaviour(settings); break;
    case eComponentMovie: return readMovie(settings);
    case eComponentBody:
    case eComponentBox:
    case eComponentCircle:
    case eComponentEdgeChain:
    case eComponentTileMap: ReadPhysicsComponent(*this, entity, settings.Kind(), settings.Root()); break;
    default: break;  // kinds scene objects do not read
    }
    return true;
}

// The values go through the object's own fields, so the data-change handler
// rebuilds the transform as for any other write.
void TObject::readTransform(const TComponentSettings& settings) {
    const wxPoint pos = settings.Point("pos");
    const float rotation = settings.Number("rot", 0.0f);
    SetValue(TTObject::ObjectOffset, pos, eSendChanged);
    SetValue(TTObject::ObjectRotationCenter, wxPoint(0, 0), eSendChanged);
    SetValue(TTObject::ObjectRotation, rotation, eSendChanged);
    // The scale keys are optional, and an absent one leaves its field alone. "sc" is written first
    // because its change event spreads it over both axes, after which "scx" and "scy" can replace
    // one of them: "sc" 2 with "scy" 0.5 ends as 2 by 0.5.
    float scale = 0.0f;
    if (settings.Number("sc", &scale))
        SetValue(TTObject::ObjectScale, scale, eSendChanged);
    if (settings.Number("scx", &scale))
        SetValue(TTObject::ObjectScaleX, scale, eSendChanged);
    if (settings.Number("scy", &scale))
        SetValue(TTObject::ObjectScaleY, scale, eSendChanged);
    bodyPosition = pos;
    bodyAngle = rotation;
}

void TObject::readText(const TComponentSettings& settings) {
    TComponentText text;
    if (text.Read(settings, *this))
        text.Start(this, *this);
}

void TObject::readParticles(const TComponentSettings& settings) {
    TBrnObjRef system;
    if (!settings.Link("pt", *this, system))
        return;
    const wxString text = system.GetStr(TTParticleContainer::ParticleContainerSettings);
    if (text.empty())
        return;
    // Made first: settings that make no particle system leave the old one.
    ParticleContainer* container = CreateParticleContainer(text, *this);
    if (!container)
        return;
    // Each sub-particle object is built from its own settings text. One that yields no container
    // is left out, and the rest of the system is still used.
    TBList children;
    system.GetLinks(TTParticleContainer::ParticleContainerSubParticles, eOrderByOrder, children);
    for (TBrennacObject* c : children)
        if (ParticleContainer* child =
                CreateParticleContainer(TBrnObjRef(c).GetStr(TTParticleContainer::ParticleContainerSettings), *this))
            container->children.emplace_back(child);
    // Done last, so the entity receives the system with its children already in place.
    AttachComponentParticles(entity, container);
}

// The shader member is shared by all shader components of the object. updateTransforms passes it
// on as well, and the destructor deletes it.
void TObject::readShader(const TComponentSettings& settings) { ReadComponentShader(settings, *this, entity, shader); }

void TObject::readBehaviour(const TComponentSettings& settings) {
    Struct* behaviour = ReadComponentBehaviour(settings.Component().GetObjectPointer(), *this, entity,
                                               static_cast<int>(ZbBase::ObjectBehaviour), zbslot::ObjectAwake,
                                               zbslot::ObjectRender, this);
    if (!behaviour)
        return;
    // Listed before the entity is checked: script code may have destroyed the entity by now, yet
    // the behaviour must still reach the destructor, which hands the whole list to
    // ZbDestroyBehaviours.
    behaviours.push_back(behaviour);
    EEntityHub* hub = EE();
    if (!hub->IsAlive(entity))
        return;
    hub->FAssignOrReplace<TObjectBehaviour>(entity);
}

bool TObject::readMovie(const TComponentSettings& settings) {
    if (!movie.Read(settings, *this))
        return false;
    // The constructor settles the activity before it reads components, when the movie is still
    // empty, so an active object has to start it here. For an inactive one, SetActive starts it
    // later.
    if (EE()->Has<EActive>(entity))
        InitMovie();
    return true;
}

// While the count is raised, a Delete from inside a behaviour only sets m_deletePending, which the
// walk is given as its stop test. Calls may nest: an inner one takes the count from 2 to 1 and the
// object stays, and the outermost reaches 0 and deletes it.
template <class F>
void TObject::eachBehaviour(F f) {
    ++m_calls;
    ZbEachHeld(
        behaviours, [this] { return m_deletePending; }, f);
    // May delete the object, so nothing after this line, nor in the callers after the walk, may
    // touch a member.
    endCall();
}

void TObject::FixedUpdate() {
    eachBehaviour([](void* b) { ZbCallSlot(b, zbslot::ObjectFixedUpdate); });
}

void TObject::Update(float dt) {
    eachBehaviour([dt](void* b) { ZbCallSlot(b, zbslot::ObjectUpdate, dt); });
}

// Box2D owns the contact, so a behaviour may use it during the call but must not keep the pointer.
void TObject::OnContact(b2Contact* contact) {
    eachBehaviour([contact](void* b) { ZbCallSlot(b, zbslot::ObjectOnContact, static_cast<void*>(contact)); });
}

void TObject::OnContactEnd(b2Contact* contact) {
    eachBehaviour([contact](void* b) { ZbCallSlot(b, zbslot::ObjectOnContactEnd, static_cast<void*>(contact)); });
}

// Not among the events registered with the hub, so it runs only when called directly.
void TObject::RenderBehaviours() {
    eachBehaviour([](void* b) { ZbCallSlot(b, zbslot::ObjectRender); });
}

TObject* TObject::OfEntity(int entity) {
    // The sign is tested before the cast, since -1 would turn into a very large unsigned number. A
    // live entity that carries no TObject pointer gives null as well.
    if (entity < 0 || !EE()->IsAlive(static_cast<uint32_t>(entity)))
        return nullptr;
    TObject** o = EE()->FGet<TObject*>(static_cast<uint32_t>(entity));
    return o ? *o : nullptr;
}

void TObject::SetAnimation(TGAnimation* animation) {
    if (!animation)
        return;
    TGAnimation::ShowOnElement(animation, entity, GetLink(TTObject::ObjectAnimation), currentAnimation, animations);
}

// A stopped animation is either the one in the entity's snoop or one of the object's own. The
// snoop's is settled here alone and leaves currentAnimation and the list untouched.
void TObject::AnimationStopped(TGAnimation* animation) {
    EEntityHub* hub = EE();
    if (RSnoop* snoop = hub->FGet<RSnoop>(entity); snoop && snoop->animation == animation) {
        // Cleared first: the snoop's destroy callback hides its animation.
        snoop->animation = nullptr;
        hub->FRemove<RSnoop>(entity);
        return;
    }
    TGAnimation::StoppedOnElement(animation, entity, currentAnimation, animations);
}

void TObject::hideCurrentAnimation() { TGAnimation::HideOnElement(static_cast<int>(entity), currentAnimation); }

TObject::~TObject() {
    delete shader;
    // Cleared because OnDestroy code below can still change fields while the handler is
    // registered, and that leads through OnEvent to updateTransforms, which passes this pointer
    // on.
    shader = nullptr;
    // Held, so that no call ending inside OnDestroy deletes it again.
    ++m_calls;
    // Runs before the entity is destroyed, so that OnDestroy code can still work with it if it is
    // alive.
    ZbDestroyBehaviours(behaviours, zbslot::ObjectOnDestroy);
    BasicEntity::UnregisterCondVal(*this, this, TTObject::ObjectValue, watchedObjects);
    // Every data object that could still call this handler has to let go of it before the memory
    // is freed: the watched ones, the object itself, its sprite and its value object.
    UnRegisterEventHandler(this);
    m_spriteObject.UnRegisterEventHandler(this);
    m_valueObject.UnRegisterEventHandler(this);
    RemoveEvents();
    const int e = static_cast<int>(entity);
    if (entity != kNoEntity && EE()->IsAlive(entity))
        EE()->DestroyEntity(entity, this);
    hideCurrentAnimation();
    if (e >= 0)
        ObjectManager().NotifyObjectRemoved(e);
    TGAnimation::ReleaseFromElement(e, animations);
}

// An inactive object stays on the scene but is neither drawn nor found, and
// holds no picture memory; becoming active draws it again when it has
// something to show, and restarts its own animation and its movie.
void TObject::SetActive(bool active) {
    if (entity == kNoEntity)
        return;
    EEntityHub* hub = EE();
    const bool isActive = hub->Has<EActive>(entity);
    // Repeated condition events with the same result end here, so they do not restart the
    // animation or the movie.
    if (active == isActive)
        return;
    if (!active) {
        hub->FRemove<RMovie>(entity);
        hub->FRemove<ERenderable>(entity);
        hub->FRemove<EActive>(entity);
        hub->FRemove<RAnimation>(entity);
        hideCurrentAnimation();
        picture.RemoveSprite();
        return;
    }
    // Comes before the test below, because the RMovie it may add is one of the things that make
    // the object worth drawing.
    InitMovie();
    if (!picture.IsEmpty() || hub->Has<RText>(entity) || hub->Has<RMovie>(entity) || hub->Has<RParticles>(entity))
        hub->FAssignOrReplace<ERenderable>(entity);
    hub->FAssignOrReplace<EActive>(entity);
    hideCurrentAnimation();
    hub->FRemove<RAnimation>(entity);
    const TBrnObjRef animation = GetLink(TTObject::ObjectAnimation);
    if (animation.IsEmpty())
        return;
    TBList own;
    GetLinks(TTObject::ObjectAnimations, eOrderStored, own);
    // Only an animation that is also in the object's own list is started. A link to any other
    // leaves the object active without one.
    if (std::find(own.begin(), own.end(), animation.GetObjectPointer()) == own.end())
        return;
    // The test above may have found no picture, text, movie or particles; the animation is reason
    // enough to draw.
    hub->FAssignOrReplace<ERenderable>(entity);
    currentAnimation = TGAnimation::StartAnimation(animation, static_cast<int>(entity), false, 100.0f, -1);
    if (currentAnimation)
        hub->FAssignOrReplace<RAnimation>(entity, RAnimation{currentAnimation});
    else
        hub->FRemove<RAnimation>(entity);
}

void TObject::InitMovie() { movie.Start(entity); }

void TObject::updateTransforms() {
    BasicEntity::UpdateTransforms(*this, static_cast<int>(entity), TTObject::ObjectRotation,
                                  TTObject::ObjectRotationCenter, TTObject::ObjectScaleX, TTObject::ObjectScaleY,
                                  TTObject::ObjectOffset, TTObject::ObjectShaderSet, shader);
}

void TObject::setSpritePicture() {
    // The handler moves from the remembered sprite object to the one now linked. This also runs
    // when only the sprite's picture changed, and then ends on the same object.
    m_spriteObject.UnRegisterEventHandler(this);
    m_spriteObject = GetLink(TTObject::ObjectSprite);
    m_spriteObject.RegisterEventHandler(this, false);
    picture.Set(m_spriteObject.IsEmpty() ? TSprite() : m_spriteObject.GetSprite(TTSprite::SpriteSprite));
    // An inactive object gets the picture but is not made drawable; SetActive decides that when it
    // becomes active.
    if (EE()->Has<EActive>(entity) && !picture.IsEmpty())
        EE()->FAssignOrReplace<ERenderable>(entity);
}

// One handler serves the object, its sprite object and the watched objects, so the field number
// alone chooses the case. Several cases write further fields and so re-enter this method.
void TObject::OnEvent(int field, TBrennacObject* object) {
    // Events can still arrive after the entity has died or while a deletion is waiting, and the
    // cases below would then write to a dead entity.
    if (entity == kNoEntity || !EE()->IsAlive(entity) || m_deletePending)
        return;
    EEntityHub* hub = EE();
    switch (field) {
    case TTObject::ObjectCondition:
        BasicEntity::RegisterCondVal(*this, this, TTObject::ObjectCondition, TTObject::ObjectValue, watchedObjects);
        break;
    case TTCondition::ConditionValue:
    case TTValue::ValueInt:
    case TTObject::ObjectValueOperator:
    case TTObject::ObjectValueInt:
        SetActive(BasicEntity::IsActive(*this, TTObject::ObjectCondition, TTObject::ObjectConditionNegate,
                                        TTObject::ObjectValue, TTObject::ObjectValueInt,
                                        TTObject::ObjectValueOperator));
        // Comes after SetActive, so that the current object is looked up with the new activity, as
        // an inactive object is not to be found.
        if (GameParts())
            GameParts()->UpdateCurrentObject();
        break;
    case TTObject::ObjectSprite:
        if (object && object != m_spriteObject.GetObjectPointer())
            TBrnObjRef(object).UnRegisterEventHandler(this);
        setSpritePicture();
        break;
    case TTSprite::SpriteSprite: setSpritePicture(); break;
    case TTObject::ObjectPosition: updateWalkPosition(); break;
    case TTObject::ObjectScrollFactorX:
    case TTObject::ObjectScrollFactorY: {
        const int x = GetInt(TTObject::ObjectScrollFactorX);
        const int y = GetInt(TTObject::ObjectScrollFactorY);
        if (x == 100 && y == 100)
            hub->FRemove<RScrollFactor>(entity);
        else
            hub->FAssignOrReplace<RScrollFactor>(entity, RScrollFactor{x / 100.0f, y / 100.0f});
        break;
    }
    case TTObject::ObjectVisibility: {
        const int value = GetInt(TTObject::ObjectVisibility);
        SetValue(TTObject::ObjectDestVisibility, value, eSendChanged);
        // Must follow the write above. Setting visibility to 40 also sets the destination to 40,
        // whose own event starts a change over the stored time; this call with time 0 then
        // replaces it, so the value applies at once.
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
        // The walk position includes the offset, so it has to follow it. For the other fields of
        // this group the same value is written again.
        updateWalkPosition();
        break;
    case TTObject::ObjectScale:
        BasicEntity::SpreadScale(*this, TTObject::ObjectScale, TTObject::ObjectScaleX, TTObject::ObjectScaleY);
        break;
    case TTObject::ObjectValue:
        // The one registered on, remembered: the link may have been
        // rewritten without notification since.
        if (object)
            TBrnObjRef(object).UnRegisterEventHandler(this);
        m_valueObject.UnRegisterEventHandler(this);
        m_valueObject = GetLink(TTObject::ObjectValue);
        if (!m_valueObject.IsEmpty())
            m_valueObject.RegisterEventHandler(this, false);
        break;
    case TTObject::ObjectLightmapAffected: setLightmapAffected(); break;
    default: break;
    }
}

// The walk position is the plain sum of position and offset, without rotation or scale: position
// (100, 50) with offset (5, -10) gives (105, 40).
void TObject::updateWalkPosition() {
    const wxPoint& position = GetPoint(TTObject::ObjectPosition);
    const wxPoint& offset = GetPoint(TTObject::ObjectOffset);
    EE()->FAssignOrReplace<EWalkPosition>(entity, EWalkPosition{wxPoint(position.x + offset.x, position.y + offset.y)});
}
