// The stand-ins of the runtime's neighbours.
#include "player/control/runtimeServices.h"

#include "graphics/graphics.h"
#include "graphics/mathtypes.h"
#include "graphics/pictures/picture.h"
#include "player/components/components.h"
#include "player/components/entitySystem.h"
#include "player/control/fieldIds.h"
#include "player/control/gameControl.h"

TRunningScene::TRunningScene() = default;
// After EndScene m_entity is -1 and nothing is left to destroy. The entity system is checked too,
// as a scene may be destroyed when EE() gives none.
TRunningScene::~TRunningScene() {
    if (m_entity >= 0 && EE())
        EE()->DestroyEntity(static_cast<uint32_t>(m_entity));
}

// Loads the scene's picture and gives its entity the scroll sizes. The scene object has to be set
// before; with an empty one the old picture is dropped and nothing else happens.
void TRunningScene::BeginScene() {
    m_picture.reset();
    if (m_scene.IsEmpty())
        return;
    // The scene's entity carries its scroll state; the scene picture gives
    // the scene size, the game size the window onto it.
    if (m_entity < 0) {
        // The entity and its two components are made once and kept when the scene begins again
        // without an EndScene between.
        m_entity = static_cast<int>(EE()->CreateEntity());
        EE()->FAdd<RTransform>(static_cast<uint32_t>(m_entity));
        EE()->FAdd<RSceneScroll>(static_cast<uint32_t>(m_entity));
    }
    if (graphics) {
        const TSprite& sprite = m_scene.GetSprite(kSceneSprite);
        if (!sprite.GetPath().GetFullPath().empty()) {
            m_picture = std::make_unique<TPictureIO>(sprite, false);
            // Dropping the failed picture makes Draw skip it and the scene size below fall back to
            // the game size.
            if (!m_picture->LoadPicture(sprite.GetPath(), TPictureIO::eLoadCached))
                m_picture.reset();
        }
    }
    const wxSize game = g_pGameControl ? g_pGameControl->GetGameSize() : wxSize(0, 0);
    // A picture 1600 wide in a game 800 wide gives a view of 800 over a scroll area of 1600.
    // Without a picture both are equal.
    const wxSize scene = m_picture ? wxSize(m_picture->GetBmpWidth(), m_picture->GetBmpHeight()) : game;
    SetScrollSizes(game, scene);
}

void TRunningScene::SetScrollSizes(const wxSize& view, const wxSize& scene) {
    RSceneScroll* s = m_entity >= 0 ? EE()->FGet<RSceneScroll>(static_cast<uint32_t>(m_entity)) : nullptr;
    if (!s)
        return;
    s->viewSize.width = view.width;
    s->viewSize.height = view.height;
    s->sceneSize.width = scene.width;
    s->sceneSize.height = scene.height;
    s->scrollArea = wxRect(0, 0, scene.width, scene.height);
    s->scrollOnEdges = m_scene.GetBool(kSceneScrollOnEdges);
}

void TRunningScene::EndScene() {
    m_picture.reset();
    if (m_entity >= 0)
        EE()->DestroyEntity(static_cast<uint32_t>(m_entity));
    // Keeps the destructor from destroying the entity a second time and lets the next BeginScene
    // create a new one.
    m_entity = -1;
}

void TRunningScene::Draw() {
    if (!m_picture)
        return;
    TMatrix3 matrix;
    matrix.Identity();
    // The entity's transform moves the picture when there is one; otherwise the identity draws it
    // unmoved.
    if (m_entity >= 0)
        if (const RTransform* t = EE()->FGet<RTransform>(static_cast<uint32_t>(m_entity)))
            matrix = t->matrix;
    m_picture->Draw(matrix, 1.0f, 0xffffffffu, 1.0f, nullptr);
}

bool TRunningScene::IsMenu() const { return m_scene.GetBool(kSceneIsMenu); }

int TRuntimeCharacter::GetAnimState() const { return object.GetInt(kCharacterAnimState); }

void TRuntimeCharacter::GetInterfaces(TBList& out) const {
    out.clear();
    object.GetLinks(kCharacterInterfaces, eOrderStored, out);
}

namespace {

TRuntimeFactory standInFactory;
TObjectManagerService standInObjects;
TActionService standInActions;
TAnimationService standInAnimations;
TDialogService standInDialog;
TConsoleService standInConsoles;
TScriptCallService standInScripts;

// The order of the pointers has to follow the members of TRuntimeServices, as they are filled by
// position.
const TRuntimeServices kStandIns{&standInFactory, &standInObjects,  &standInActions, &standInAnimations,
                                 &standInDialog,  &standInConsoles, &standInScripts};
TRuntimeServices installed = kStandIns;

template <class T>
void pick(T*& slot, T* given, T* standIn) {
    slot = given ? given : standIn;
}

}  // namespace

TRuntimeServices& Runtime() { return installed; }

// Replaces the whole table: a member left null goes back to its default and does not keep the
// service from an earlier call. Only pointers are stored, so the given services have to outlive
// their use.
void SetRuntimeServices(const TRuntimeServices& s) {
    pick(installed.factory, s.factory, kStandIns.factory);
    pick(installed.objects, s.objects, kStandIns.objects);
    pick(installed.actions, s.actions, kStandIns.actions);
    pick(installed.animations, s.animations, kStandIns.animations);
    pick(installed.dialog, s.dialog, kStandIns.dialog);
    pick(installed.consoles, s.consoles, kStandIns.consoles);
    pick(installed.scripts, s.scripts, kStandIns.scripts);
}

// Has to run before installed services are destroyed, or Runtime() would go on handing out
// pointers to them.
void ResetRuntimeServices() { installed = kStandIns; }
