#include "data/schema/animation.h"

#include <vector>

#include "data/schema/character.h"
#include "data/schema/scene.h"

namespace {

// clang-format off
// Animation (9): game data, all versions.
const TFieldRow kAnimationFields[] = {
    // id  kind         link                   vIn   vOut savegame      sgIn sgOut
    { 184, TYPE_BOOL,   eAnyTable,               1,   -1, eSaveGameNo,     -1,   -1},  // AnimationLoopRandom
    { 185, TYPE_BOOL,   eAnyTable,              -1,  112, eSaveGameNo,     -1,   -1},  // AnimationOppositeDirection
    { 186, TYPE_BOOL,   eAnyTable,              -1,  112, eSaveGameNo,     -1,   -1},  // AnimationRandomOrder
    { 187, TYPE_INT,    eAnyTable,               1,   -1, eSaveGameNo,     -1,   -1},  // AnimationNumberOfLoops
    { 188, TYPE_INT,    eAnyTable,               1,   -1, eSaveGameNo,     -1,   -1},  // AnimationPause
    { 189, TYPE_POINT,  eAnyTable,               1,   -1, eSaveGameNo,     -1,   -1},  // AnimationPosition
    { 190, TYPE_LINK,   eAnyTable,               1,   -1, eSaveGameNo,     -1,   -1},  // AnimationAction
    { 235, TYPE_VSPRITE, eAnyTable,              18,   -1, eSaveGameNo,     -1,   -1},  // AnimationSprites
    { 284, TYPE_LINK,   eAnyTable,              23,   -1, eSaveGameNo,     -1,   -1},  // AnimationMirror
    { 285, TYPE_INT,    eAnyTable,              23,   -1, eSaveGameNo,     -1,   -1},  // AnimationDirection
    { 338, TYPE_BOOL,   eAnyTable,              24,   -1, eSaveGameNo,     -1,   -1},  // AnimationMove
    { 344, TYPE_BOOL,   eAnyTable,              25,   -1, eSaveGameNo,     -1,   -1},  // AnimationUseIndividualPause
    { 360, TYPE_SPRITE, eAnyTable,              27,  111, eSaveGameNo,     -1,   -1},  // AnimationStandingSprite
    { 366, TYPE_BOOL,   eAnyTable,              30,  111, eSaveGameNo,     -1,   -1},  // AnimationResetPosition
    { 367, TYPE_POINT,  eAnyTable,              30,   -1, eSaveGameNo,     -1,   -1},  // AnimationCenter
    { 576, TYPE_LINKS,  eAnimationFrames,       54,   -1, eSaveGameNo,     -1,   -1},  // AnimationPropertyFrames
    { 656, TYPE_INT,    eAnyTable,             112,   -1, eSaveGameNo,     -1,   -1},  // AnimationReplay
    { 726, TYPE_INT,    eAnyTable,             142,   -1, eSaveGameNo,     -1,   -1},  // AnimationModelAnimIndex
    { 727, TYPE_INT,    eAnyTable,             142,   -1, eSaveGameNo,     -1,   -1},  // AnimationModelAnimSpeed
    { 760, TYPE_VFLOAT, eAnyTable,             166,   -1, eSaveGameNo,     -1,   -1},  // AnimationWalkSteps
    { 808, TYPE_PATH,   eAnyTable,             180,   -1, eSaveGameNo,     -1,   -1},  // AnimationModelFile
    { 809, TYPE_STRING, eAnyTable,             180,   -1, eSaveGameNo,     -1,   -1},  // AnimationModelName
    { 811, TYPE_INT,    eAnyTable,             180,   -1, eSaveGameNo,     -1,   -1},  // AnimationEndDirection
    { 849, TYPE_VINT,   eAnyTable,             187,   -1, eSaveGameNo,     -1,   -1},  // AnimationPauses
    { 940, TYPE_BOOL,   eAnyTable,             206,   -1, eSaveGameNo,     -1,   -1},  // AnimationMirrorCopied
};

// ActiveAnimation (26): savegames only, all versions.
const TFieldRow kActiveAnimationFields[] = {
    // id  kind         link                   vIn   vOut savegame      sgIn sgOut
    { 626, TYPE_LINK,   eAnyTable,               1,   -1, eSaveGameOnly,   -1,   -1},  // AnimationSavedObject
    { 493, TYPE_INT,    eAnyTable,               1,   -1, eSaveGameOnly,   -1,   -1},  // AnimationLoops
    { 541, TYPE_BOOL,   eAnyTable,              -1,   -1, eSaveGameOnly,   42,   -1},  // PlayOppositeDirection
    { 494, TYPE_INT,    eAnyTable,               1,   -1, eSaveGameOnly,   -1,   -1},  // AnimationCurrentSpriteIndex
    { 495, TYPE_POINT,  eAnyTable,               1,   -1, eSaveGameOnly,   -1,   -1},  // AnimationCurrentSpritePos
    { 496, TYPE_POINT,  eAnyTable,               1,   -1, eSaveGameOnly,   -1,   -1},  // AnimationCurrentPosition
    { 497, TYPE_INT,    eAnyTable,               1,   -1, eSaveGameOnly,   -1,   -1},  // AnimationCalledTime
    { 499, TYPE_FLOAT,  eAnyTable,               1,   -1, eSaveGameOnly,   -1,   -1},  // AnimationSize
    { 500, TYPE_BOOL,   eAnyTable,               1,   -1, eSaveGameOnly,   -1,   -1},  // AnimationWaiting
    { 501, TYPE_INT,    eAnyTable,               1,   -1, eSaveGameOnly,   -1,   -1},  // AnimationWaitingTime
    { 542, TYPE_INT,    eAnyTable,              -1,   -1, eSaveGameOnly,   42,   -1},  // FrameCount
    { 577, TYPE_BOOL,   eAnyTable,              -1,   -1, eSaveGameOnly,   54,   -1},  // AnimationPreloaded
    { 580, TYPE_BOOL,   eAnyTable,              -1,   -1, eSaveGameOnly,   56,   -1},  // AnimationActive
    { 644, TYPE_INT,    eAnyTable,              -1,   -1, eSaveGameOnly,   99,   -1},  // AnimationFirstFrame
    { 645, TYPE_INT,    eAnyTable,              -1,   -1, eSaveGameOnly,   99,   -1},  // AnimationLastFrame
    { 691, TYPE_BOOL,   eAnyTable,              -1,   -1, eSaveGameOnly,  133,   -1},  // AnimationStartedByUser
};

// AnimationFrame (28): game data from version 54.
const TFieldRow kAnimationFrameFields[] = {
    // id  kind         link                   vIn   vOut savegame      sgIn sgOut
    { 571, TYPE_INT,    eAnyTable,               1,   -1, eSaveGameNo,     -1,   -1},  // AnimationFrameIndex
    { 572, TYPE_PATH,   eAnyTable,               1,   -1, eSaveGameNo,     -1,   -1},  // AnimationFrameSound
    { 573, TYPE_INT,    eAnyTable,               1,   -1, eSaveGameNo,     -1,   -1},  // AnimationFrameSoundVolume
    { 574, TYPE_INT,    eAnyTable,               1,   -1, eSaveGameNo,     -1,   -1},  // AnimationFrameSoundBalance
    { 575, TYPE_LINK,   eAnyTable,               1,   -1, eSaveGameNo,     -1,   -1},  // AnimationFrameAction
};

// Sprite (13): game data, all versions.
const TFieldRow kSpriteFields[] = {
    // id  kind         link                   vIn   vOut savegame      sgIn sgOut
    { 237, TYPE_SPRITE, eAnyTable,              18,   -1, eSaveGameNo,     -1,   -1},  // SpriteSprite
};
// clang-format on

// The file name of a path without directory and extension.
wxString bareName(const TBrnObjRef& object, int field) { return object.GetPath(field).GetName(); }

}  // namespace

// ---------------------------------------------------------------------------
// TTAnimation

TTypeGroup* TTAnimation::CreateTypeGroup(TBrennac* database) {
    return new TTypeGroup(database, 182, eAnimations, eSaveGameNo, -1, -1, -1, -1);
}

void TTAnimation::InitType(TTypeGroup& group, int loadedVersion, int currentVersion) {
    brnDeclareFields(group, loadedVersion, currentVersion, kAnimationFields);
    group.SetCreate(OnCreate);
    group.SetInit(OnInit);
}

void TTAnimation::OnCreate(TBrennacObject* object) {
    if (!object)
        return;
    object->SetValue(AnimationPosition, wxPoint(0, 0), eSendNever);
    object->SetValue(AnimationPause, 20, eSendNever);
    object->SetValue(AnimationNumberOfLoops, 1, eSendNever);
    object->SetValue(AnimationReplay, 0, eSendNever);
}

void TTAnimation::OnInit(TBrennacObject*) {}

void TTAnimation::SetMirrored(bool mirrored) {
    std::vector<TSprite> sprites;
    GetSprites(AnimationSprites, sprites);
    for (TSprite& sprite : sprites)
        sprite.SetMirrored(mirrored);
    SetValue(AnimationSprites, sprites, eSendChanged);
}

bool TTAnimation::IsModelAnimation(const TBrnObjRef& animation) {
    const TBrnObjRef parent = animation.GetParent();
    if (parent.IsEmpty() || parent.GetId().table != eOutfits)
        return false;
    return !bareName(parent, TTOutfit::OutfitModel).empty();
}

bool TTAnimation::IsBonesAnimation(const TBrnObjRef& animation) {
    const TBrnObjRef parent = animation.GetParent();
    if (parent.IsEmpty())
        return false;
    if (parent.GetId().table == eOutfits) {
        std::vector<TCharHolder> files;
        return parent.GetPaths(TTOutfit::OutfitModelFiles, files) > 0;
    }
    if (parent.GetId().table == eObjects) {
        if (bareName(parent, TTObject::ObjectModel).empty())
            return false;
        return parent.GetPath(TTObject::ObjectModel).GetExt().Contains(L"json");
    }
    return false;
}

// ---------------------------------------------------------------------------
// TSAnimation

TTypeGroup* TSAnimation::CreateTypeGroup(TBrennac* database) {
    return new TTypeGroup(database, 535, eActiveAnimations, eSaveGameOnly, -1, -1, -1, -1);
}

void TSAnimation::InitType(TTypeGroup& group, int loadedVersion, int currentVersion) {
    brnDeclareFields(group, loadedVersion, currentVersion, kActiveAnimationFields);
    group.SetCreate(OnCreate);
    group.SetInit(OnInit);
}

void TSAnimation::OnCreate(TBrennacObject* object) {
    if (!object)
        return;
    object->SetValue(PlayOppositeDirection, false, eSendNever);
    object->SetValue(AnimationCurrentSpriteIndex, -1, eSendNever);
    object->SetValue(AnimationPreloaded, false, eSendNever);
    object->SetValue(AnimationActive, false, eSendNever);
    object->SetValue(FrameCount, 0, eSendNever);
    object->SetValue(AnimationSize, -1.0f, eSendNever);
    object->SetValue(AnimationWaitingTime, 0, eSendNever);
    object->SetValue(AnimationStartedByUser, false, eSendNever);
}

void TSAnimation::OnInit(TBrennacObject*) {}

// ---------------------------------------------------------------------------
// TTAnimationFrame

TTypeGroup* TTAnimationFrame::CreateTypeGroup(TBrennac* database) {
    return new TTypeGroup(database, 570, eAnimationFrames, eSaveGameNo, 54, -1, -1, -1);
}

void TTAnimationFrame::InitType(TTypeGroup& group, int loadedVersion, int currentVersion) {
    brnDeclareFields(group, loadedVersion, currentVersion, kAnimationFrameFields);
    group.SetCreate(OnCreate);
    group.SetInit(OnInit);
}

void TTAnimationFrame::OnCreate(TBrennacObject* object) {
    if (!object)
        return;
    object->SetValue(AnimationFrameSoundVolume, 100, eSendChanged);
    object->SetValue(AnimationFrameSoundBalance, 0, eSendChanged);
}

void TTAnimationFrame::OnInit(TBrennacObject*) {}

// ---------------------------------------------------------------------------
// TTSprite

TTypeGroup* TTSprite::CreateTypeGroup(TBrennac* database) {
    return new TTypeGroup(database, 207, eSprites, eSaveGameNo, -1, -1, -1, -1);
}

void TTSprite::InitType(TTypeGroup& group, int loadedVersion, int currentVersion) {
    brnDeclareFields(group, loadedVersion, currentVersion, kSpriteFields);
    group.SetCreate(OnCreate);
    group.SetInit(OnInit);
}

void TTSprite::OnCreate(TBrennacObject*) {}
void TTSprite::OnInit(TBrennacObject*) {}

void TTSprite::SetPosition(const wxPoint& position) {
    TSprite sprite = GetSprite(SpriteSprite);
    sprite.SetPosition(position);
    SetValue(SpriteSprite, sprite, eSendChanged);
}
