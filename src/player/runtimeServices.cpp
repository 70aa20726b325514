// The stand-ins of the runtime's neighbours.
#include "player/runtimeServices.h"

#include "data/schema/character.h"
#include "data/schema/game.h"
#include "data/schema/scene.h"
#include "graphics/graphics.h"
#include "graphics/mathtypes.h"
#include "graphics/pictures/picture.h"
#include "media/bones.h"
#include "player/components/components.h"
#include "player/components/entitySystem.h"
#include "player/gameParts.h"
#include "player/texts/gameText.h"

// Runs a scene from start to end and holds the services through which the runtime's parts reach
// each other. BeginScene sets up picture, skeletons and scroll entity, then pauses or resumes the
// game on a change into or out of a menu; Draw shows the scene, and EndScene or the destructor
// releases it. The services are one shared set of pointers that SetRuntimeServices changes in
// place, with a default object for each null slot.
EComponent* currentlyLoading = nullptr;

TRunningScene::TRunningScene() = default;
TRunningScene::~TRunningScene() {
    releaseBones();
    // EE() is tested because the entity system may be gone before the scene is. After EndScene
    // m_entity is -1, so the entity is not destroyed twice.
    if (m_entity >= 0 && EE())
        EE()->DestroyEntity(static_cast<uint32_t>(m_entity));
}

void TRunningScene::BeginScene() {
    beginPicture();
    if (!m_scene.IsEmpty())
        changeMenuState();
}

// Acts only on a change between menu and game; going from menu to menu or from game scene to game
// scene stops and resumes nothing. OldSceneIsMenu must still describe the previous scene when this
// runs.
void TRunningScene::changeMenuState() {
    if (!GameParts())
        return;
    const bool oldMenu = GameParts()->OldSceneIsMenu();
    TBrnObjRef game = GameParts()->GetGameObject();
    if (IsMenu() && !oldMenu) {
        Runtime().actions->StopRunningActions();
        Runtime().animations->StopRunningAnimations();
        TGText::StopRunningTexts();
        // The dialog is linked before EndDialog so it can be found on the way back. With none
        // running an empty link is stored, which clears an older one.
        const TBrnObjRef dialog = Runtime().dialog->IsRunning() ? Runtime().dialog->GetDialog() : TBrnObjRef();
        game.SetLink(TTGame::GameHiddenDialog, dialog, true);
        if (!dialog.IsEmpty())
            GameParts()->EndDialog();
    } else if (!IsMenu() && oldMenu) {
        Runtime().actions->ContinueStoppedActions();
        Runtime().animations->ContinueStoppedAnimations();
        TGText::ContinueStoppedTexts();
        if (graphics)
            graphics->ClearSnapshotForSavegame(false);
        // The link is emptied once the dialog has started, so the next return from a menu does not
        // start it again.
        const TBrnObjRef hidden = game.GetLink(TTGame::GameHiddenDialog);
        if (!hidden.IsEmpty()) {
            GameParts()->StartDialog(hidden);
            game.SetLink(TTGame::GameHiddenDialog, TBrnObjRef(), true);
        }
    }
}

// Can run again without EndScene: the old picture and skeletons are released first and an existing
// entity is reused.
void TRunningScene::beginPicture() {
    m_picture.reset();
    releaseBones();
    if (m_scene.IsEmpty())
        return;
    // The scene's entity carries its scroll state; the scene picture gives
    // the scene size, the game size the window onto it.
    if (m_entity < 0) {
        m_entity = static_cast<int>(EE()->CreateEntity());
        EE()->FAdd<RTransform>(static_cast<uint32_t>(m_entity));
        EE()->FAdd<RSceneScroll>(static_cast<uint32_t>(m_entity));
    }
    if (graphics) {
        startBones();
        const TSprite& sprite = m_scene.GetSprite(TTScene::SceneSprite);
        if (!sprite.GetPath().GetFullPath().empty()) {
            m_picture = std::make_unique<TPictureIO>(sprite, false);
            // A failed load drops the picture, so the scene size below falls back to the game
            // size.
            if (!m_picture->LoadPicture(sprite.GetPath(), TPictureIO::eLoadCached))
                m_picture.reset();
        }
    }
    const wxSize game = GameParts() ? GameParts()->GetGameSize() : wxSize(0, 0);
    // An 800 x 600 game with a 1600 x 600 picture gets a scene twice as wide as the view. Without
    // a picture both are 800 x 600, leaving nothing to scroll to.
    const wxSize scene = m_picture ? wxSize(m_picture->GetBmpWidth(), m_picture->GetBmpHeight()) : game;
    SetScrollSizes(game, scene);
}

// Does nothing without the entity and its RSceneScroll, which is why beginPicture adds them first.
void TRunningScene::SetScrollSizes(const wxSize& view, const wxSize& scene) {
    RSceneScroll* s = m_entity >= 0 ? EE()->FGet<RSceneScroll>(static_cast<uint32_t>(m_entity)) : nullptr;
    if (!s)
        return;
    s->viewSize.width = view.width;
    s->viewSize.height = view.height;
    s->sceneSize.width = scene.width;
    s->sceneSize.height = scene.height;
    s->scrollArea = wxRect(0, 0, scene.width, scene.height);
    s->scrollOnEdges = m_scene.GetBool(TTScene::SceneScrollOnEdges);
}

void TRunningScene::EndScene() {
    m_picture.reset();
    releaseBones();
    if (m_entity >= 0)
        EE()->DestroyEntity(static_cast<uint32_t>(m_entity));
    // -1 makes beginPicture create a new entity for the next scene.
    m_entity = -1;
}

// The picture and the skeletons move with the scene's scroll transform.
void TRunningScene::Draw() {
    TMatrix3 matrix;
    matrix.Identity();
    if (m_entity >= 0)
        if (const RTransform* t = EE()->FGet<RTransform>(static_cast<uint32_t>(m_entity)))
            matrix = t->matrix;
    if (m_picture)
        m_picture->Draw(matrix, 1.0f, 0xffffffffu, 1.0f, nullptr);
    // Counts from the end of startBones: a start at tick 1000 and a draw at 2500 give 1.5 seconds,
    // the same for each skeleton.
    const float seconds = static_cast<float>(ControlTicks() - m_bonesStart) / 1000.0f;
    for (const TSceneBones& b : m_bones) {
        // Objects showing the same file share one skeleton: each places it.
        b.system->SetPosition(b.instance, float(b.position.x), float(b.position.y));
        b.system->Update(b.instance, seconds, false);
        b.system->Draw(b.instance, matrix, 1.0f, 1.0f, 1.0f, 1.0f);
    }
}

// Every object of the scene whose model is a skeleton JSON plays the first
// animation of its skeleton, looping, with the skeleton's origin at the
// object's position.
void TRunningScene::startBones() {
    TBList objects;
    m_scene.GetLinks(TTScene::SceneObjects, eOrderStored, objects);
    for (TBrennacObject* o : objects) {
        const TBrnObjRef object(o);
        const wxFileName model = object.GetPath(TTObject::ObjectModel);
        if (model.GetFullPath().empty() || !model.GetExt().Contains(L"json"))
            continue;
        BonesSystem* system = BonesContainer::GetInstance()->Load(model.GetFullPath());
        if (!system)
            continue;
        const std::vector<std::string> names = system->EnumAnimations(0);
        // -1 stands for a skeleton without animations, which then takes the same way out as a
        // failed start. The reference from Load is given back there, because releaseBones only
        // knows the entries of m_bones.
        const int instance = names.empty() ? -1 : system->SetAnimation(names[0], true);
        if (instance < 0) {
            BonesContainer::GetInstance()->DecRef(system);
            continue;
        }
        TSceneBones b;
        b.system = system;
        b.instance = instance;
        b.position = object.GetPoint(TTObject::ObjectPosition);
        system->SetPosition(instance, float(b.position.x), float(b.position.y));
        m_bones.push_back(b);
    }
    // Taken after the loop, so the time spent loading does not skip the start of the animations.
    m_bonesStart = ControlTicks();
}

// Each instance is freed before its reference is given back, since DecRef may let the system go.
// Clearing the list leaves a second call, as from the destructor after EndScene, nothing to
// release.
void TRunningScene::releaseBones() {
    for (const TSceneBones& b : m_bones) {
        b.system->FreeAnimation(b.instance);
        BonesContainer::GetInstance()->DecRef(b.system);
    }
    m_bones.clear();
}

bool TRunningScene::IsMenu() const { return m_scene.GetBool(TTScene::SceneIsMenu); }

int TRuntimeCharacter::GetAnimState() const { return object.GetInt(TTCharacter::CharacterAnimState); }

int TRuntimeCharacter::GetState() const { return object.GetInt(TTCharacter::CharacterState); }

void TRuntimeCharacter::GetInterfaces(TBList& out) const {
    out.clear();
    object.GetLinks(TTCharacter::CharacterInterfaces, eOrderStored, out);
}

namespace {

TRuntimeFactory standInFactory;
TObjectManagerService standInObjects;
TActionService standInActions;
TAnimationService standInAnimations;
TDialogService standInDialog;
TConsoleService standInConsoles;
TScriptCallService standInScripts;

// The pointers are matched to the fields of TRuntimeServices by position, so both orders must stay
// the same.
const TRuntimeServices kStandIns{&standInFactory, &standInObjects,  &standInActions, &standInAnimations,
                                 &standInDialog,  &standInConsoles, &standInScripts};
TRuntimeServices installed = kStandIns;

template <class T>
void pick(T*& slot, T* given, T* standIn) {
    slot = given ? given : standIn;
}

}  // namespace

// Refers to the one installed set, so a reference kept by a caller sees later changes.
TRuntimeServices& Runtime() { return installed; }

// Replaces the whole set: a null slot gets the default and does not keep what was installed
// before. To change one service, pass a changed copy of Runtime(), as InstallObjectManager does.
void SetRuntimeServices(const TRuntimeServices& s) {
    pick(installed.factory, s.factory, kStandIns.factory);
    pick(installed.objects, s.objects, kStandIns.objects);
    pick(installed.actions, s.actions, kStandIns.actions);
    pick(installed.animations, s.animations, kStandIns.animations);
    pick(installed.dialog, s.dialog, kStandIns.dialog);
    pick(installed.consoles, s.consoles, kStandIns.consoles);
    pick(installed.scripts, s.scripts, kStandIns.scripts);
}

void ResetRuntimeServices() { installed = kStandIns; }

const TRuntimeServices& RuntimeStandIns() { return kStandIns; }
