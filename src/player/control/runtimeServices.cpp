// The stand-ins of the runtime's neighbours.
#include "player/control/runtimeServices.h"

#include "graphics/graphics.h"
#include "graphics/mathtypes.h"
#include "graphics/pictures/picture.h"
#include "player/control/fieldIds.h"

TRunningScene::TRunningScene() = default;
TRunningScene::~TRunningScene() = default;

void TRunningScene::BeginScene() {
    m_picture.reset();
    if (!graphics || m_scene.IsEmpty())
        return;
    const TSprite& sprite = m_scene.GetSprite(kSceneSprite);
    if (sprite.GetPath().GetFullPath().empty())
        return;
    m_picture = std::make_unique<TPictureIO>(sprite, false);
    if (!m_picture->LoadPicture(sprite.GetPath(), TPictureIO::eLoadCached))
        m_picture.reset();
}

void TRunningScene::EndScene() { m_picture.reset(); }

void TRunningScene::Draw() {
    if (!m_picture)
        return;
    TMatrix3 identity;
    identity.Identity();
    m_picture->Draw(identity, 1.0f, 0xffffffffu, 1.0f, nullptr);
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

const TRuntimeServices kStandIns{&standInFactory, &standInObjects,  &standInActions, &standInAnimations,
                                 &standInDialog,  &standInConsoles, &standInScripts};
TRuntimeServices installed = kStandIns;

template <class T>
void pick(T*& slot, T* given, T* standIn) {
    slot = given ? given : standIn;
}

}  // namespace

TRuntimeServices& Runtime() { return installed; }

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
