// Interface buttons: construction, activity, pictures, animations, the
// components they read, and following their data.
#include "player/interface/button.h"

#include <algorithm>

#include "data/schema/animation.h"
#include "data/schema/condition.h"
#include "data/schema/interface.h"
#include "data/schema/particles.h"
#include "graphics/graphicsSubSystem.h"
#include "player/animation/animationGame.h"
#include "player/components/basicComponents.h"
#include "player/components/components.h"
#include "player/runtimeServices.h"
#include "player/interface/interfaceGame.h"
#include "player/object/objectComponents.h"
#include "zorbel/runtime/ZorbelBehaviours.h"
#include "zorbel/runtime/ZorbelRuntime.h"
#include "zorbel/zbStruct.h"

namespace {

// Runs an interface button as an entity in the hub: the constructor adds its components and starts
// watching its data, and the destructor takes all of that back. Changes of the data arrive in
// OnEvent, which refreshes just the part concerned, while SetActive switches drawing, movie and
// animation together. Components loaded from the data add text, particles, a shader, a movie or
// script behaviours. Script code runs with m_calls raised and is followed by endCall, which may
// delete the button, so nothing may touch the button after that.
void registerButtonHandlers() {
    // The handlers belong to the class and not to one button, so the first button made registers
    // them for all later ones.
    static bool done = false;
    if (done)
        return;
    done = true;
    EEntityHub* hub = EE();
    const uint64_t id = EComponent::ClassId<TButton>();
    hub->RegisterEvent(id, EEntityHub::EventId<::AnimationStopped>(), &EHandler<&TButton::AnimationStopped>::Call);
    hub->RegisterEvent(id, EEntityHub::EventId<::SetAnimation>(), &EHandler<&TButton::SetAnimation>::Call);
    hub->RegisterEvent(id, EEntityHub::EventId<::FixedUpdate>(), &EHandler<&TButton::FixedUpdate>::Call);
    hub->RegisterEvent(id, EEntityHub::EventId<::Update>(), &EHandler<&TButton::Update>::Call);
}

// Turns a percentage into an alpha value: 50 gives 0.5, while 150 is cut to 1 and -20 to 0.
float visibilityAlpha(int percent) { return static_cast<float>(std::clamp(percent, 0, 100)) / 100.0f; }

}  // namespace

TButton::TButton(const TBrnObjRef& button, TGInterface* owner) : TBrnObjRef(button), ownerInterface(owner) {
    // Without an entity the button stays a bare reference: nothing is registered, read or watched,
    // and the methods below test for this case themselves.
    if (entity == kNoEntity)
        return;
    registerButtonHandlers();
    AddEvents(ClassId<TButton>());
    EEntityHub* hub = EE();
    hub->FAdd<RColor>(entity);
    hub->FAdd<TBrennacObject*>(entity, GetObjectPointer());
    hub->FAdd<TButton*>(entity, this);
    hub->FAdd<RTransform>(entity);
    hub->FAdd<RAlphaField>(entity, RAlphaField{TTButton::ButtonVisibility});
    std::vector<wxPoint> points;
    GetPoints(TTButton::ButtonPolygon, points);
    BasicEntity::SetPolygon(static_cast<int>(entity), *this, points);
    readPictures();
    updateTransforms();
    // The component holds the address of the member, not a copy. A new picture set by readPictures
    // therefore shows without touching RSprite, but the button must stay at its address while the
    // entity uses it.
    hub->FAdd<RSprite>(entity, RSprite{&inactivePicture});
    // Has to follow readPictures, because SetActive looks at the pictures to decide whether the
    // entity can be drawn.
    SetActive(IsConditionActive());
    if (!IsEmpty())
        RegisterEventHandler(this, false);
    // watchedObjects records what is being watched; the destructor hands the same list back to end
    // it.
    BasicEntity::RegisterCondVal(*this, this, TTButton::ButtonCondition, TTButton::ButtonValue, watchedObjects);
    if (RColor* colour = hub->FGet<RColor>(entity))
        colour->alpha = visibilityAlpha(GetInt(TTButton::ButtonVisibility));
}

TButton::~TButton() {
    // Held, so that no call ending inside OnDestroy deletes it again.
    ++m_calls;
    // Behaviours go first, while the entity, the pictures and the data handlers are still there
    // for their OnDestroy code.
    ZbDestroyBehaviours(behaviours, zbslot::ButtonOnDestroy);
    UnRegisterEventHandler(this);
    m_inactiveSpriteObject.UnRegisterEventHandler(this);
    m_activeSpriteObject.UnRegisterEventHandler(this);
    BasicEntity::UnregisterCondVal(*this, this, TTButton::ButtonValue, watchedObjects);
    RemoveEvents();
    // The number is kept because the object list and the animations still have to be told about it
    // after the entity is destroyed.
    const int e = static_cast<int>(entity);
    if (entity != kNoEntity && EE()->IsAlive(entity))
        EE()->DestroyEntity(entity, this);
    hideCurrentAnimation();
    if (e >= 0)
        Runtime().objects->NotifyObjectRemoved(e);
    TGAnimation::ReleaseFromElement(e, animations);
    // The button owns the shader that ReadComponentShader stored here; deleting null does nothing.
    delete shader;
    shader = nullptr;
}

// Finds the button behind an entity number. A negative number, a dead entity and an entity that is
// no button all give null, so callers can pass any number but must test the result.
TButton* TButton::OfEntity(int entity) {
    if (entity < 0 || !EE()->IsAlive(static_cast<uint32_t>(entity)))
        return nullptr;
    // The component is itself a pointer, so FGet returns a pointer to it, which is null when the
    // entity has none.
    TButton** b = EE()->FGet<TButton*>(static_cast<uint32_t>(entity));
    return b ? *b : nullptr;
}

// The result points into the button and is good only as long as the button lives; null means the
// entity is no button.
std::vector<void*>* ButtonEntityBehaviours(int entity) {
    TButton* button = TButton::OfEntity(entity);
    return button ? &button->behaviours : nullptr;
}

void TButton::readPictures() {
    // The old sprite objects are left before the links are replaced, since afterwards nothing here
    // would remember them.
    m_activeSpriteObject.UnRegisterEventHandler(this);
    m_inactiveSpriteObject.UnRegisterEventHandler(this);
    m_activeSpriteObject = GetLink(TTButton::ButtonActiveSprite);
    m_inactiveSpriteObject = GetLink(TTButton::ButtonInactiveSprite);
    // Set changes the member in place, so the address held by RSprite stays right.
    activePicture.Set(m_activeSpriteObject.IsEmpty() ? TSprite()
                                                     : m_activeSpriteObject.GetSprite(TTSprite::SpriteSprite));
    inactivePicture.Set(m_inactiveSpriteObject.IsEmpty() ? TSprite()
                                                         : m_inactiveSpriteObject.GetSprite(TTSprite::SpriteSprite));
    m_inactiveSpriteObject.RegisterEventHandler(this, false);
    // If both links name the same sprite object, it is registered once.
    if (m_activeSpriteObject != m_inactiveSpriteObject)
        m_activeSpriteObject.RegisterEventHandler(this, false);
    // Covers an active button that gets its first picture later. An inactive one is left alone, as
    // SetActive makes this decision when it is switched on.
    if (entity != kNoEntity && EE()->Has<EActive>(entity) && (!activePicture.IsEmpty() || !inactivePicture.IsEmpty()))
        EE()->FAssignOrReplace<ERenderable>(entity);
}

void TButton::updateTransforms() {
    BasicEntity::UpdateTransforms(*this, static_cast<int>(entity), TTButton::ButtonRotation,
                                  TTButton::ButtonRotationCenter, TTButton::ButtonScaleX, TTButton::ButtonScaleY,
                                  TTButton::ButtonOffset, TTButton::ButtonShaderSet, nullptr);
}

void TButton::hideCurrentAnimation() { TGAnimation::HideOnElement(static_cast<int>(entity), currentAnimation); }

bool TButton::IsActive() const { return entity != kNoEntity && EE()->Has<EActive>(entity); }

// Only works out the answer from the button's data; nothing changes until SetActive is called with
// it.
bool TButton::IsConditionActive() {
    return BasicEntity::IsActive(*this, TTButton::ButtonCondition, TTButton::ButtonConditionNegate,
                                 TTButton::ButtonValue, TTButton::ButtonValueInt, TTButton::ButtonValueOperator);
}

// An inactive button stays in its interface but is neither drawn nor found,
// and holds no picture memory; becoming active starts its movie and its own
// animation.
void TButton::SetActive(bool active) {
    if (entity == kNoEntity || !EE()->IsAlive(entity))
        return;
    EEntityHub* hub = EE();
    // A repeated call with the same state does nothing, so a running animation or movie is not
    // started over.
    if (hub->Has<EActive>(entity) == active)
        return;
    hideCurrentAnimation();
    hub->FRemove<RAnimation>(entity);
    if (!active) {
        hub->FRemove<RMovie>(entity);
        hub->FRemove<ERenderable>(entity);
        hub->FRemove<EActive>(entity);
        activePicture.RemoveSprite();
        inactivePicture.RemoveSprite();
        return;
    }
    // The movie comes before the test below because a button without pictures can still be drawn
    // for its RMovie.
    InitMovie();
    if (!activePicture.IsEmpty() || !inactivePicture.IsEmpty() || hub->Has<RMovie>(entity))
        hub->FAssignOrReplace<ERenderable>(entity);
    hub->FAssignOrReplace<EActive>(entity);
    const TBrnObjRef animation = GetLink(TTButton::ButtonAnimation);
    if (animation.IsEmpty())
        return;
    currentAnimation = TGAnimation::StartAnimation(animation, static_cast<int>(entity), false, 100.0f, -1);
    // The entity is tested again after the animation start, and if it is gone nothing more is
    // written to it.
    if (!hub->IsAlive(entity))
        return;
    if (currentAnimation)
        hub->FAssignOrReplace<RAnimation>(entity, RAnimation{currentAnimation});
    else
        hub->FRemove<RAnimation>(entity);
    // A button with an animation link is drawable even if it has neither pictures nor a movie.
    hub->FAssignOrReplace<ERenderable>(entity);
}

// Chooses which of the two pictures is shown. It does not touch EActive, so despite the similar
// name it is independent of SetActive.
void TButton::SetActiveSprite(bool active) {
    if (entity == kNoEntity || !EE()->IsAlive(entity))
        return;
    EE()->FAssignOrReplace<RSprite>(entity, RSprite{active ? &activePicture : &inactivePicture});
}

// Starts the button's own animation again once none is current. SetActive ignores a state the
// button already has, so it is switched off and on; that also releases both pictures and starts
// the movie anew.
void TButton::StartAnimation() {
    if (!IsActive() || GetLink(TTButton::ButtonAnimation).IsEmpty() || currentAnimation)
        return;
    SetActive(false);
    SetActive(true);
}

void TButton::RemoveAnimations() {
    const int e = static_cast<int>(entity);
    hideCurrentAnimation();
    std::vector<TGAnimation*> list;
    // The loop runs over a local list, so a change to animations while one of them is being hidden
    // cannot upset it.
    list.swap(animations);
    for (TGAnimation* a : list)
        TGAnimation::HideAnimation(a, e);
    if (entity != kNoEntity && EE()->IsAlive(entity)) {
        EE()->FRemove<RAnimation>(entity);
        EE()->FRemove<RAnimations>(entity);
    }
}

void TButton::InitMovie() { movie.Start(entity); }

void TButton::ApplyTextComponent() {
    // With an empty text link nothing is started.
    if (!text.text.IsEmpty())
        text.Start(this, *this);
}

// Components in kind order, a kind's in list order; a settings text that is
// not a JSON object, or a kind buttons do not read, is passed over.
void TButton::LoadComponents() {
    TBList components;
    // The stored order is what keeps components of one kind in list order after the sorting.
    GetLinks(TTButton::ButtonComponents, eOrderStored, components);
    SortComponentsByKind(components);
    // The button is not deleted while its components run script code.
    ++m_calls;
    for (TBrennacObject* c : components) {
        TComponentSettings settings;
        if (!settings.Read(TBrnObjRef(c)))
            continue;
        // Loading stops here if a component reports failure, if deletion was asked for, or if the
        // entity is gone. It leaves by break and not by return, so that endCall is still reached.
        if (!readComponent(settings) || m_deletePending || !EE()->IsAlive(entity))
            break;
    }
    // Balances the count raised above and may delete the button, so it has to stay the last
    // statement.
    endCall();
}

// The result says whether loading may go on. Only a movie that cannot be read gives false; a kind
// that is not handled gives true, so the components after it are still loaded.
bool TButton::readComponent(const TComponentSettings& settings) {
    switch (settings.Kind()) {
    case eComponentTransform: readTransform(settings); break;
    case eComponentText: readText(settings); break;
    case eComponentParticles: readParticles(settings); break;
    case eComponentShader: ReadComponentShader(settings, *this, entity, shader); break;
    case eComponentBehaviour: readBehaviour(settings); break;
    case eComponentMovie:
        if (!movie.Read(settings, *this))
            return false;
        // For an inactive button the movie is only read; SetActive starts it later.
        if (IsActive())
            InitMovie();
        break;
    default: break;  // kinds buttons do not read
    }
    return true;
}

// The values go through the button's own fields, so the data-change handler
// rebuilds the transform as for any other write. A missing scale is 0.
void TButton::readTransform(const TComponentSettings& settings) {
    SetValue(TTButton::ButtonOffset, settings.Point("pos"), eSendChanged);
    SetValue(TTButton::ButtonRotationCenter, wxPoint(0, 0), eSendChanged);
    SetValue(TTButton::ButtonRotation, settings.Number("rot", 0.0f), eSendChanged);
    // updateTransforms does not read ButtonScale itself. OnEvent spreads the value to ButtonScaleX
    // and ButtonScaleY, which it does read.
    SetValue(TTButton::ButtonScale, settings.Number("sc", 0.0f), eSendChanged);
}

// A link index outside the links selects nothing: without a text nothing
// shows, without a font the text keeps the default one.
void TButton::readText(const TComponentSettings& settings) {
    // Reading into a fresh object leaves nothing over from an earlier text component; with several
    // of them the last one read stays in the member.
    TComponentText read;
    read.Read(settings, *this);
    text = read;
    ApplyTextComponent();
}

void TButton::readParticles(const TComponentSettings& settings) {
    TBrnObjRef system;
    // No particles are attached if the link selects no system, or if the system's settings text is
    // empty.
    if (!settings.Link("pt", *this, system))
        return;
    const wxString settingsText = system.GetStr(TTParticleContainer::ParticleContainerSettings);
    if (settingsText.empty())
        return;
    AttachComponentParticles(entity, CreateParticleContainer(settingsText, *this));
}

void TButton::readBehaviour(const TComponentSettings& settings) {
    Struct* behaviour = ReadComponentBehaviour(settings.Component().GetObjectPointer(), *this, entity,
                                               static_cast<int>(ZbBase::ButtonBehaviour), zbslot::ButtonAwake,
                                               zbslot::ButtonRender, nullptr);
    // Only a behaviour that was really made is kept. The list is what the update and render calls
    // walk through and what the destructor takes down.
    if (behaviour)
        behaviours.push_back(behaviour);
}

// Runs f over the behaviours with the button held. The first function lets the walk see that
// deletion was asked for, and endCall may then carry it out. Callers must not use the button
// afterwards, which is why the three methods below do nothing else.
template <class F>
void TButton::eachBehaviour(F f) {
    ++m_calls;
    ZbEachHeld(
        behaviours, [this] { return m_deletePending; }, f);
    endCall();
}

void TButton::FixedUpdate() {
    eachBehaviour([](void* b) { ZbCallSlot(b, zbslot::ButtonFixedUpdate); });
}

void TButton::Update(float delta) {
    eachBehaviour([delta](void* b) { ZbCallSlot(b, zbslot::ButtonUpdate, delta); });
}

// Not among the hub events registered above, unlike FixedUpdate and Update, so it has to be called
// directly.
void TButton::RenderBehaviours() {
    eachBehaviour([](void* b) { ZbCallSlot(b, zbslot::ButtonRender); });
}

void TButton::SetAnimation(TGAnimation* animation) {
    if (!animation || entity == kNoEntity)
        return;
    TGAnimation::ShowOnElement(animation, entity, GetLink(TTButton::ButtonAnimation), currentAnimation, animations);
}

// Works on the same two fields as SetAnimation, currentAnimation and animations, so a stopped
// animation is looked for where a shown one was entered.
void TButton::AnimationStopped(TGAnimation* animation) {
    if (entity == kNoEntity)
        return;
    TGAnimation::StoppedOnElement(animation, entity, currentAnimation, animations);
}

void TButton::OnEvent(int field, TBrennacObject* object) {
    // Data can still change while the button is on its way out; such changes are ignored.
    if (entity == kNoEntity || !EE()->IsAlive(entity) || m_deletePending)
        return;
    switch (field) {
    case TTCondition::ConditionValue:
    case TTValue::ValueInt:
    case TTButton::ButtonValueOperator:
    case TTButton::ButtonValueInt:
        // The button does not switch itself: the owning interface goes over its objects. Without
        // an owner the change has no effect here.
        if (ownerInterface)
            ownerInterface->SetObjectsActive(true);
        break;
    case TTSprite::SpriteSprite: readPictures(); break;
    case TTButton::ButtonActiveSprite:
    case TTButton::ButtonInactiveSprite:
        // readPictures leaves only the two sprite objects it remembers, so another one is left
        // here. This has to come first, because readPictures registers the newly linked objects.
        if (object && object != m_activeSpriteObject.GetObjectPointer() &&
            object != m_inactiveSpriteObject.GetObjectPointer())
            TBrnObjRef(object).UnRegisterEventHandler(this);
        readPictures();
        break;
    case TTButton::ButtonPolygon: {
        std::vector<wxPoint> points;
        GetPoints(TTButton::ButtonPolygon, points);
        BasicEntity::SetPolygon(static_cast<int>(entity), *this, points);
        break;
    }
    // The value object is among the watched ones: registering again leaves
    // the previous one and watches the new one.
    case TTButton::ButtonCondition:
    case TTButton::ButtonValue:
        BasicEntity::RegisterCondVal(*this, this, TTButton::ButtonCondition, TTButton::ButtonValue, watchedObjects);
        break;
    case TTButton::ButtonRotation:
    case TTButton::ButtonRotationCenter:
    case TTButton::ButtonShaderSet:
    case TTButton::ButtonMatrixId:
    case TTButton::ButtonScaleX:
    case TTButton::ButtonScaleY:
    case TTButton::ButtonOffset: updateTransforms(); break;
    case TTButton::ButtonScale:
        BasicEntity::SpreadScale(*this, TTButton::ButtonScale, TTButton::ButtonScaleX, TTButton::ButtonScaleY);
        break;
    case TTButton::ButtonVisibility:
        // Only the alpha changes, so a visibility of 30 gives 0.3 and the rest of the colour stays
        // as it was.
        if (RColor* colour = EE()->FGet<RColor>(entity))
            colour->alpha = visibilityAlpha(GetInt(TTButton::ButtonVisibility));
        break;
    default: break;
    }
}
