// The running scene: background, scroll area, brightness, its objects and
// the actions of its beginning and end.
#include "player/scene/sceneGame.h"

#include "player/scene/sceneEvth.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "data/brennac.h"
#include "data/schema/action.h"
#include "data/schema/game.h"
#include "data/schema/interface.h"
#include "data/schema/scene.h"
#include "player/action/actionGame.h"
#include "player/components/components.h"
#include "player/components/entitySystem.h"
#include "player/cursorControl.h"
#include "player/gameParts.h"
#include "player/object/object.h"
#include "player/object/objectManager.h"
#include "player/object/objectRuntime.h"
#include "player/object/objectComponents.h"
#include "player/texts/gameText.h"
#include "data/schema/particles.h"
#include "player/components/behaviourComponents.h"
#include "zorbel/runtime/ZorbelBehaviours.h"
#include "zorbel/runtime/ZorbelRuntime.h"
#include "zorbel/zbStruct.h"
#include "data/schema/animation.h"
#include "data/schema/polygons.h"
#include "graphics/mathtypes.h"
#include "graphics/pictures/picture.h"
#include "media/modelAnimation.h"
#include "player/animation/animationGame.h"
#include "player/components/basicComponents.h"
#include "player/components/renderComponents.h"

namespace {

uint64_t idKey(const TId& id) { return (uint64_t(uint32_t(id.table)) << 32) | uint32_t(id.nr); }

// The window point in the entity's own coordinates, truncated.
// (x, y, 1) times the inverse, written out: the hit test runs it for every
// entity on every mouse move, and the out-of-line product costs as much as
// the rest of the test. The sums are the product's, in its order.
wxPoint localPoint(const RTransform& t, const wxPoint& pos) {
    const float* m = t.inverse.m;
    const float x = static_cast<float>(pos.x), y = static_cast<float>(pos.y);
    return wxPoint(static_cast<int>(x * m[0] + y * m[3] + m[6]), static_cast<int>(x * m[1] + y * m[4] + m[7]));
}

bool rectContains(const wxRect& r, const wxPoint& p) {
    return p.x >= r.x && p.y >= r.y && p.x < r.x + r.width && p.y < r.y + r.height;
}

bool areaHit(const EInteractionArea& area, const wxPoint& local) {
    return area.polygons && rectContains(area.bounds, local) && IsPointInsidePolygon(local, *area.polygons);
}

bool frameHit(int entity, const wxPoint& local) {
    const wxRect r = BasicEntity::GetCurrentSpriteRect(entity);
    if (!rectContains(r, local))
        return false;
    const RAnimation* ra = EE()->FGet<RAnimation>(static_cast<uint32_t>(entity));
    if (!ra)
        return false;
    const TGAnimation* animation = ra->animation;
    TPictureIO* frame = animation ? animation->GetCurrentSprite() : nullptr;
    const bool model = animation && animation->IsModelAnimation();
    if (!frame || (frame->IsEmpty() && !model))
        return true;
    // A size of zero or less cannot scale a pixel back into the frame.
    const float size = animation->GetFloat(TSAnimation::AnimationSize) / 100.0f;
    if (!(size > 0.0f))
        return false;
    const wxPoint offset(static_cast<int>((local.x - r.x) / size), static_cast<int>((local.y - r.y) / size));
    if (model)
        return !animation->GetModelAnimation()->IsTransparent(offset, r);
    return !frame->IsTransparent(offset);
}

}  // namespace

// An owner for the scene entity's hub events: the scene's entity is made
// when the scene begins, after the scene itself.
class TGScene::THubEvents : public EComponent {
public:
    THubEvents(TGScene* s, uint32_t sceneEntity) : scene(s) {
        // Its own entity is not needed: it subscribes to the scene's.
        EE()->DestroyEntity(entity);
        entity = sceneEntity;
        static bool registered = false;
        if (!registered) {
            registered = true;
            const uint64_t id = ClassId<THubEvents>();
            EE()->RegisterEvent(id, EEntityHub::EventId<::FixedUpdate>(), &EHandler<&THubEvents::FixedUpdate>::Call);
            EE()->RegisterEvent(id, EEntityHub::EventId<::Update>(), &EHandler<&THubEvents::Update>::Call);
        }
        AddEvents(ClassId<THubEvents>());
    }
    ~THubEvents() override { RemoveEvents(); }
    void FixedUpdate() { scene->FixedUpdate(); }
    void Update(float dt) { scene->Update(dt); }
    TGScene* scene;
};

TGScene::TGScene() = default;

TGScene::~TGScene() {
    m_hubEvents.reset();
    endParticles();
    // References of the behaviours, each released under a trap of its own.
    std::vector<void*> list;
    list.swap(behaviours);
    for (void* b : list)
        ZbReleaseTrapped(b);
    Clear();
}

void TGScene::FixedUpdate() { callBehaviours(zbslot::SceneFixedUpdate); }

void TGScene::Update(float dt) { callBehaviours(zbslot::SceneUpdate, dt); }

void TGScene::callBehaviours(int slot) {
    // By index over the live list, each referenced over its call: a
    // behaviour may attach or remove others.
    for (size_t i = 0; i < behaviours.size(); ++i) {
        void* b = behaviours[i];
        if (!b)
            continue;
        StructRef(b);
        ZbCallSlot(b, slot);
        ZbReleaseTrapped(b);
    }
}

void TGScene::callBehaviours(int slot, float value) {
    for (size_t i = 0; i < behaviours.size(); ++i) {
        void* b = behaviours[i];
        if (!b)
            continue;
        StructRef(b);
        ZbCallSlot(b, slot, value);
        ZbReleaseTrapped(b);
    }
}

void TGScene::loadBehaviours() {
    TBList components;
    m_scene.GetLinks(TTScene::SceneComponents, eOrderStored, components);
    for (TBrennacObject* c : components) {
        TComponentSettings settings;
        if (!settings.Read(TBrnObjRef(c)) || settings.Kind() != eComponentBehaviour)
            continue;
        Struct* behaviour = LoadBehaviour(m_scene, c, m_entity);
        if (!behaviour)
            continue;
        ZbCallSlot(behaviour, zbslot::SceneBeginScene);
        behaviours.push_back(behaviour);
    }
}

void TGScene::startParticles() {
    const TBrnObjRef system = m_scene.GetLink(TTScene::SceneParticleSystem);
    if (system.IsEmpty())
        return;
    const wxString text = system.GetStr(TTParticleContainer::ParticleContainerSettings);
    if (text.empty())
        return;
    EEntityHub* hub = EE();
    hub->SetParent(m_entity);
    const uint32_t e = hub->CreateEntity();
    hub->SetParent(-1);
    if (e == kNoEntity)
        return;
    m_particleEntity = static_cast<int>(e);
    if (EParent* parent = hub->FGet<EParent>(e))
        parent->order = 10000.0f;
    hub->FAdd<ERenderable>(e);
    hub->FAdd<EActive>(e);
    hub->FAdd<RColor>(e);
    hub->FAdd<RTransform>(e);
    if (ParticleContainer* container = CreateParticleContainer(text, m_scene)) {
        if (hub->IsAlive(e))
            hub->FAdd<RParticles>(e, RParticles{container});
        else
            DeleteParticleContainer(container);
    }
}

void TGScene::endParticles() {
    if (m_particleEntity >= 0)
        EE()->DestroyEntity(static_cast<uint32_t>(m_particleEntity));
    m_particleEntity = -1;
}

float TGScene::NextOrderKey(float previous, float key) {
    // Strictly rising keys: the next float towards +infinity, so that keys
    // above 10000 still rise instead of collapsing onto one value.
    if (key == -1.0f || !(key > previous))
        return std::nextafter(previous, std::numeric_limits<float>::infinity());
    return key;
}

wxRect TGScene::NormaliseScrollArea(wxRect area, const wxSize& background) {
    if ((area.x == 0 && area.width == 0) || (area.x == -1 && area.width <= 1))
        area.width = background.width;
    if ((area.y == 0 && area.height == 0) || (area.y == -1 && area.height <= 1))
        area.height = background.height;
    if (area.x == -1)
        area.x = 0;
    if (area.y == -1)
        area.y = 0;
    return area;
}

wxPoint TGScene::ClampStartScroll(const wxPoint& pos, const wxRect& area, const wxSize& window) {
    const int x = std::max(std::min(pos.x, area.x + area.width - window.width), area.x);
    const int y = std::max(std::min(pos.y, area.y + area.height - window.height), area.y);
    return wxPoint(x, y);
}

void TGScene::BeginScene() {
    Clear();
    beginPicture();
    if (m_scene.IsEmpty() || m_entity < 0)
        return;
    m_begun = true;
    initialiseBackground();
    setScene();
    SetCharacters();
    if (GameParts())
        GameParts()->ReattachSceneObjectTexts();
    startParticles();
    BeginLook();
    TGAnimation::ContinueAnimations(0);
    runActions(eAtBeginningOfScene);
}

void TGScene::EndScene() {
    // Game start names the first scene before any scene begins; leaving that
    // never-shown scene must not run its end actions.
    if (m_begun && !m_scene.IsEmpty())
        runActions(eAtEndOfScene);
    endParticles();
    if (m_begun)
        callBehaviours(zbslot::SceneEndScene);
    m_hubEvents.reset();
    m_begun = false;
    EndLook();
    TRunningScene::EndScene();
}

void TGScene::Draw() {
    TRunningScene::Draw();
    if (m_entity < 0)
        return;
    DrawEntity(m_entity);
    DrawSnoops();
}

wxPoint TGScene::GetScrollPos() const {
    const RSceneScroll* s = m_entity >= 0 ? EE()->FGet<RSceneScroll>(static_cast<uint32_t>(m_entity)) : nullptr;
    if (!s)
        return wxPoint(0, 0);
    return wxPoint(static_cast<int>(s->scroll.x), static_cast<int>(s->scroll.y));
}

void TGScene::Clear() {
    // Objects die before the scene entity that parents them. The list is
    // taken out first: an object's OnDestroy may change the scene's objects,
    // and the list is not walked while it changes.
    std::vector<TObject*> objects;
    objects.swap(m_objects);
    m_objectEntities.clear();
    ++m_clearing;
    for (TObject* o : objects)
        TObject::Delete(o);
    --m_clearing;
}

namespace {

// The pools whose changes make the hit index stale, in THitIndex::changes order.
void hitPoolChanges(uint64_t out[4]) {
    EEntityHub& hub = *EE();
    out[0] = hub.assure<EParent>().Changes();
    out[1] = hub.assure<RTransform>().Changes();
    out[2] = hub.assure<EInteractionArea>().Changes();
    out[3] = hub.assure<EInteractWithAnimation>().Changes();
}

// The window points whose local point (localPoint, truncated) may fall in
// the local box, with a margin for the float sums and the truncation; false
// where no rectangle can be trusted (a flat or huge transform).
bool screenBox(const RTransform& t, const wxRect& local, TRectIndex::Rect& out) {
    const float* m = t.inverse.m;
    const double a = m[0], b = m[1], c = m[3], d = m[4], e = m[6], f = m[7];
    const double det = a * d - c * b;
    if (!std::isfinite(det) || std::fabs(det) < 1e-9)
        return false;
    const double u0 = double(local.x) - 2.0, u1 = double(local.x) + double(local.width) + 1.0;
    const double v0 = double(local.y) - 2.0, v1 = double(local.y) + double(local.height) + 1.0;
    double minX = 0, minY = 0, maxX = 0, maxY = 0;
    const double us[2] = {u0, u1}, vs[2] = {v0, v1};
    for (int k = 0; k < 4; ++k) {
        const double u = us[k & 1] - e, v = vs[k >> 1] - f;
        const double x = (u * d - v * c) / det, y = (v * a - u * b) / det;
        // Beyond this the float sums of localPoint may be off by a unit.
        if (!(std::fabs(x * a) + std::fabs(y * c) + std::fabs(e) < 1e5) ||
            !(std::fabs(x * b) + std::fabs(y * d) + std::fabs(f) < 1e5))
            return false;
        minX = k ? std::min(minX, x) : x;
        maxX = k ? std::max(maxX, x) : x;
        minY = k ? std::min(minY, y) : y;
        maxY = k ? std::max(maxY, y) : y;
    }
    out.left = static_cast<int>(std::floor(minX)) - 2;
    out.top = static_cast<int>(std::floor(minY)) - 2;
    out.right = static_cast<int>(std::ceil(maxX)) + 3;
    out.bottom = static_cast<int>(std::ceil(maxY)) + 3;
    return true;
}

}  // namespace

void TGScene::buildHitIndex() {
    EEntityHub& hub = *EE();
    auto& parents = hub.assure<EParent>();
    auto& transforms = hub.assure<RTransform>();
    auto& areas = hub.assure<EInteractionArea>();
    auto& withAnimation = hub.assure<EInteractWithAnimation>();
    std::vector<TRectIndex::Rect> rects;
    m_hits.entities.clear();
    m_hits.unbounded.clear();
    const std::vector<uint32_t>& ids = parents.Entities();
    for (size_t i = 0; i < ids.size(); ++i) {
        const uint32_t id = ids[i];
        // Frames change with every animation step: those are tested each time.
        if (parents.At(i).parent != m_entity || withAnimation.Contains(id))
            continue;
        const RTransform* t = transforms.TryGet(id);
        const EInteractionArea* area = areas.TryGet(id);
        if (!t || !area || !area->polygons || area->bounds.width <= 0 || area->bounds.height <= 0)
            continue;
        TRectIndex::Rect r;
        if (!screenBox(*t, area->bounds, r)) {
            m_hits.unbounded.push_back(id);
            continue;
        }
        rects.push_back(r);
        m_hits.entities.push_back(id);
    }
    m_hits.rects.Set(std::move(rects));
    m_hits.scene = m_entity;
    m_hits.built = true;
    hitPoolChanges(m_hits.changes);
}

int TGScene::GetObject(const wxPoint& pos) {
    if (m_entity < 0)
        return -1;
    TGDetectInfo info;
    TGObjectManager::GetDetectInfo(info);
    EEntityHub& hub = *EE();
    uint64_t changes[4];
    hitPoolChanges(changes);
    if (!m_hits.built || m_hits.scene != m_entity || !std::equal(changes, changes + 4, m_hits.changes))
        buildHitIndex();
    auto& parents = hub.assure<EParent>();
    auto& transforms = hub.assure<RTransform>();
    auto& active = hub.assure<EActive>();
    auto& interactable = hub.assure<EInteractable>();
    auto& areas = hub.assure<EInteractionArea>();
    auto& withAnimation = hub.assure<EInteractWithAnimation>();
    // The topmost hit: the highest key above -10000, the first in the draw
    // order among equal keys, as a walk over every entity would pick.
    int best = -1;
    float bestKey = -10000.0f;
    uint32_t bestAt = brn::SparseSetBase::kAbsent;
    const auto consider = [&](uint32_t id) {
        const uint32_t at = parents.Position(id);
        if (at == brn::SparseSetBase::kAbsent)
            return;
        const EParent& parent = parents.At(at);
        if (parent.parent != m_entity)
            return;
        if (!(parent.order > bestKey) && !(best != -1 && parent.order == bestKey && at < bestAt))
            return;
        const RTransform* t = transforms.TryGet(id);
        if (!t || !active.Contains(id) || !interactable.Contains(id))
            return;
        const wxPoint local = localPoint(*t, pos);
        bool hit = false;
        if (info.testAreas)
            if (const EInteractionArea* area = areas.TryGet(id))
                hit = areaHit(*area, local);
        if (!hit && info.testFrames && static_cast<int>(id) != info.excludedEntity && withAnimation.Contains(id))
            hit = frameHit(static_cast<int>(id), local);
        if (hit) {
            best = static_cast<int>(id);
            bestKey = parent.order;
            bestAt = at;
        }
    };
    if (info.testAreas) {
        // The boxes that hold the point, topmost first: the exact tests stop
        // at the first hit, since no box after it can be above it.
        std::vector<THitIndex::Candidate>& found = m_hits.found;
        found.clear();
        m_hits.rects.ForEachAt(pos.x, pos.y, [&](size_t i) {
            const uint32_t id = m_hits.entities[i];
            const uint32_t at = parents.Position(id);
            if (at != brn::SparseSetBase::kAbsent && parents.At(at).order > -10000.0f)
                found.push_back({parents.At(at).order, at, id});
        });
        std::sort(found.begin(), found.end(), [](const THitIndex::Candidate& a, const THitIndex::Candidate& b) {
            return a.key != b.key ? a.key > b.key : a.at < b.at;
        });
        for (const THitIndex::Candidate& c : found) {
            consider(c.id);
            if (best != -1)
                break;
        }
    }
    for (uint32_t id : m_hits.unbounded)
        consider(id);
    // Indexed by nothing: they are few (characters), and their parent may
    // change without a new entity.
    const std::vector<uint32_t>& animated = withAnimation.Entities();
    for (size_t k = 0; k < animated.size(); ++k)
        consider(animated[k]);
    return best;
}

int TGScene::GetObject(const TBrnObjRef& object) const {
    if (object.IsEmpty())
        return -1;
    const auto it = m_objectEntities.find(idKey(object.GetId()));
    return it == m_objectEntities.end() ? -1 : it->second;
}

wxPoint TGScene::GetRelativePoint(const wxPoint& pos) {
    const RTransform* t = m_entity >= 0 ? EE()->FGet<RTransform>(static_cast<uint32_t>(m_entity)) : nullptr;
    return t ? localPoint(*t, pos) : pos;
}

void TGScene::initialiseBackground() {
    const uint32_t e = static_cast<uint32_t>(m_entity);
    EE()->FAssignOrReplace<RBrightness>(
        e, RBrightness{static_cast<float>(m_scene.GetInt(TTScene::SceneBrightness)) / 100.0f});
    RSceneScroll* s = EE()->FGet<RSceneScroll>(e);
    if (!s)
        return;
    const wxSize background(s->sceneSize.width, s->sceneSize.height);
    s->scrollArea = NormaliseScrollArea(m_scene.GetRect(TTScene::SceneScrollableArea), background);
    TGameParts* parts = GameParts();
    if (!parts)
        return;
    changeMenuState();
    // A savegame made on a menu stores the playable scene behind it, and
    // where that scene was scrolled to when the menu opened.
    const wxPoint start = parts->TakeStartScroll(m_scene, IsMenu());
    if (start == wxPoint(-1, -1)) {
        parts->CenterScene();
    } else {
        const wxPoint p = ClampStartScroll(start, s->scrollArea, wxSize(s->viewSize.width, s->viewSize.height));
        s->scroll.x = static_cast<float>(p.x);
        s->scroll.y = static_cast<float>(p.y);
    }
    TGText::RestartTalkAnimations(m_scene);
    // The current character's interfaces are placed for the new scene.
    parts->AdjustInterfacesOnScreen(false, nullptr);
    if (TCursorControl* cursor = parts->GetCursorControl()) {
        if (IsMenu()) {
            cursor->SetCursor(false, m_scene.GetLink(TTScene::SceneCursor));
        } else {
            const TBrnObjRef command = parts->GetGameObject().GetLink(TTGame::GameActiveCommand);
            if (!command.IsEmpty() && !command.GetLink(TTButton::ButtonCursor).IsEmpty())
                cursor->SetCursor(false, command);
        }
    }
}

void TGScene::setScene() {
    TBList list;
    m_scene.GetLinks(TTScene::SceneObjects, eOrderByOrder, list);
    EEntityHub* hub = EE();
    hub->SetParent(m_entity);
    // The first object of the list is drawn on top: keys rise from the last
    // object to the first.
    float previous = -1.0f;
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
        auto* object = new TObject(TBrnObjRef(*it));
        m_objects.push_back(object);
        m_objectEntities[idKey(object->GetId())] = object->GetEntity();
        EParent* parent = hub->FGet<EParent>(object->entity);
        if (!parent)
            continue;
        parent->order = NextOrderKey(previous, parent->order);
        previous = parent->order;
    }
    hub->SetParent(-1);
    // Animations kept by a savegame find their objects again.
    for (TObject* object : m_objects)
        TGAnimation::ReattachAnimations(object->GetEntity());
    if (!m_hubEvents && m_entity >= 0)
        m_hubEvents = std::make_unique<THubEvents>(this, static_cast<uint32_t>(m_entity));
    loadBehaviours();
}

void TGScene::syncObjects() {
    if (m_clearing > 0)
        return;
    TBList list;
    m_scene.GetLinks(TTScene::SceneObjects, eOrderByOrder, list);
    std::unordered_map<TBrennacObject*, bool> listed;
    for (TBrennacObject* o : list)
        listed[o] = true;
    // Removal first, the survivors keep their order.
    std::vector<TObject*> kept;
    std::vector<TObject*> gone;
    for (TObject* o : m_objects)
        (listed.count(o->GetObjectPointer()) ? kept : gone).push_back(o);
    m_objects = std::move(kept);
    for (TObject* o : gone)
        m_objectEntities.erase(idKey(o->GetId()));
    // An object removed during one of its own calls goes once it returns.
    for (TObject* o : gone)
        TObject::Delete(o);
    if (m_entity < 0)
        return;
    // OnDestroy of the removed objects may have changed the list again.
    if (!gone.empty()) {
        list.clear();
        m_scene.GetLinks(TTScene::SceneObjects, eOrderByOrder, list);
    }
    EEntityHub* hub = EE();
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
        const TBrnObjRef data(*it);
        if (m_objectEntities.count(idKey(data.GetId())))
            continue;
        float previous = 0.0f;
        if (!m_objects.empty())
            if (const EParent* p = hub->FGet<EParent>(m_objects.back()->entity))
                previous = p->order;
        hub->SetParent(m_entity);
        auto* object = new TObject(data);
        m_objects.push_back(object);
        m_objectEntities[idKey(data.GetId())] = object->GetEntity();
        if (EParent* parent = hub->FGet<EParent>(object->entity))
            parent->order = NextOrderKey(previous, parent->order);
        hub->SetParent(-1);
    }
}

void TGScene::runActions(int executionType) {
    TBList actions;
    m_scene.GetLinks(TTScene::SceneActions, eOrderByOrder, actions);
    for (TBrennacObject* o : actions) {
        const TBrnObjRef action(o);
        if (action.GetInt(TTAction::ActionExecutionType) != executionType)
            continue;
        if (TGAction* running = TGAction::AddRunningAction(action))
            running->Execute(0, false, nullptr);
    }
}

namespace {

// Makes scenes; characters and interfaces still come from the factory that
// was installed before.
class TSceneFactory : public TRuntimeFactory {
public:
    TRuntimeFactory* previous = nullptr;
    std::unique_ptr<TRunningScene> NewScene() override { return std::make_unique<THScene>(); }
    std::unique_ptr<TRuntimeCharacter> NewCharacter(const TBrnObjRef& character) override {
        return previous->NewCharacter(character);
    }
    std::unique_ptr<TRuntimeInterface> NewInterface(const TBrnObjRef& iface) override {
        return previous->NewInterface(iface);
    }
    void InitActionAreas(TBrennac* game) override { TGScene::InitActionAreas(game); }
    void ClearActionAreas() override { TGScene::ClearActionAreas(); }
};

TSceneFactory sceneFactory;

}  // namespace

void InstallSceneRuntime() {
    TRuntimeServices services = Runtime();
    if (services.factory == &sceneFactory)
        return;
    sceneFactory.previous = services.factory;
    services.factory = &sceneFactory;
    SetRuntimeServices(services);
    InstallObjectManager();
    InstallObjectRuntime();
}
