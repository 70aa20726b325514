/*
 * Describes four tables to the database: animations, the savegame records of running ones, the
 * frames with sound and action, and single sprites. For each table CreateTypeGroup makes the
 * group, then InitType declares the field rows and registers OnCreate, which sets the defaults of
 * a new object, and OnInit. The row tables carry the version limits of the fields, so a change of
 * the data format starts there. The two model tests look only at the parent of an animation, never
 * at its own fields. SetMirrored and SetPosition read sprite values, change them locally and write
 * them back.
 */
#include "data/schema/animation.h"

#include <vector>

#include "data/schema/character.h"
#include "data/schema/scene.h"

namespace {

// clang-format off
// Animation (9): game data, all versions.
const TFieldRow kAnimationFields[] = {
    // id                                       kind         link                   vIn   vOut savegame      sgIn sgOut
    { TTAnimation::AnimationLoopRandom,         TYPE_BOOL,   eAnyTable,               1,   -1, eSaveGameNo,     -1,   -1},
    { TTAnimation::AnimationOppositeDirection,  TYPE_BOOL,   eAnyTable,              -1,  112, eSaveGameNo,     -1,   -1},
    { TTAnimation::AnimationRandomOrder,        TYPE_BOOL,   eAnyTable,              -1,  112, eSaveGameNo,     -1,   -1},
    { TTAnimation::AnimationNumberOfLoops,      TYPE_INT,    eAnyTable,               1,   -1, eSaveGameNo,     -1,   -1},
    { TTAnimation::AnimationPause,              TYPE_INT,    eAnyTable,               1,   -1, eSaveGameNo,     -1,   -1},
    { TTAnimation::AnimationPosition,           TYPE_POINT,  eAnyTable,               1,   -1, eSaveGameNo,     -1,   -1},
    { TTAnimation::AnimationAction,             TYPE_LINK,   eAnyTable,               1,   -1, eSaveGameNo,     -1,   -1},
    { TTAnimation::AnimationSprites,            TYPE_VSPRITE, eAnyTable,              18,   -1, eSaveGameNo,     -1,   -1},
    { TTAnimation::AnimationMirror,             TYPE_LINK,   eAnyTable,              23,   -1, eSaveGameNo,     -1,   -1},
    { TTAnimation::AnimationDirection,          TYPE_INT,    eAnyTable,              23,   -1, eSaveGameNo,     -1,   -1},
    { TTAnimation::AnimationMove,               TYPE_BOOL,   eAnyTable,              24,   -1, eSaveGameNo,     -1,   -1},
    { TTAnimation::AnimationUseIndividualPause, TYPE_BOOL,   eAnyTable,              25,   -1, eSaveGameNo,     -1,   -1},
    { TTAnimation::AnimationStandingSprite,     TYPE_SPRITE, eAnyTable,              27,  111, eSaveGameNo,     -1,   -1},
    { TTAnimation::AnimationResetPosition,      TYPE_BOOL,   eAnyTable,              30,  111, eSaveGameNo,     -1,   -1},
    { TTAnimation::AnimationCenter,             TYPE_POINT,  eAnyTable,              30,   -1, eSaveGameNo,     -1,   -1},
    { TTAnimation::AnimationPropertyFrames,     TYPE_LINKS,  eAnimationFrames,       54,   -1, eSaveGameNo,     -1,   -1},
    { TTAnimation::AnimationReplay,             TYPE_INT,    eAnyTable,             112,   -1, eSaveGameNo,     -1,   -1},
    { TTAnimation::AnimationModelAnimIndex,     TYPE_INT,    eAnyTable,             142,   -1, eSaveGameNo,     -1,   -1},
    { TTAnimation::AnimationModelAnimSpeed,     TYPE_INT,    eAnyTable,             142,   -1, eSaveGameNo,     -1,   -1},
    { TTAnimation::AnimationWalkSteps,          TYPE_VFLOAT, eAnyTable,             166,   -1, eSaveGameNo,     -1,   -1},
    { TTAnimation::AnimationModelFile,          TYPE_PATH,   eAnyTable,             180,   -1, eSaveGameNo,     -1,   -1},
    { TTAnimation::AnimationModelName,          TYPE_STRING, eAnyTable,             180,   -1, eSaveGameNo,     -1,   -1},
    { TTAnimation::AnimationEndDirection,       TYPE_INT,    eAnyTable,             180,   -1, eSaveGameNo,     -1,   -1},
    { TTAnimation::AnimationPauses,             TYPE_VINT,   eAnyTable,             187,   -1, eSaveGameNo,     -1,   -1},
    { TTAnimation::AnimationMirrorCopied,       TYPE_BOOL,   eAnyTable,             206,   -1, eSaveGameNo,     -1,   -1},
};

// ActiveAnimation (26): savegames only, all versions.
const TFieldRow kActiveAnimationFields[] = {
    // id                                       kind         link                   vIn   vOut savegame      sgIn sgOut
    { TSAnimation::AnimationSavedObject,        TYPE_LINK,   eAnyTable,               1,   -1, eSaveGameOnly,   -1,   -1},
    { TSAnimation::AnimationLoops,              TYPE_INT,    eAnyTable,               1,   -1, eSaveGameOnly,   -1,   -1},
    { TSAnimation::PlayOppositeDirection,       TYPE_BOOL,   eAnyTable,              -1,   -1, eSaveGameOnly,   42,   -1},
    { TSAnimation::AnimationCurrentSpriteIndex, TYPE_INT,    eAnyTable,               1,   -1, eSaveGameOnly,   -1,   -1},
    { TSAnimation::AnimationCurrentSpritePos,   TYPE_POINT,  eAnyTable,               1,   -1, eSaveGameOnly,   -1,   -1},
    { TSAnimation::AnimationCurrentPosition,    TYPE_POINT,  eAnyTable,               1,   -1, eSaveGameOnly,   -1,   -1},
    { TSAnimation::AnimationCalledTime,         TYPE_INT,    eAnyTable,               1,   -1, eSaveGameOnly,   -1,   -1},
    { TSAnimation::AnimationSize,               TYPE_FLOAT,  eAnyTable,               1,   -1, eSaveGameOnly,   -1,   -1},
    { TSAnimation::AnimationWaiting,            TYPE_BOOL,   eAnyTable,               1,   -1, eSaveGameOnly,   -1,   -1},
    { TSAnimation::AnimationWaitingTime,        TYPE_INT,    eAnyTable,               1,   -1, eSaveGameOnly,   -1,   -1},
    { TSAnimation::FrameCount,                  TYPE_INT,    eAnyTable,              -1,   -1, eSaveGameOnly,   42,   -1},
    { TSAnimation::AnimationPreloaded,          TYPE_BOOL,   eAnyTable,              -1,   -1, eSaveGameOnly,   54,   -1},
    { TSAnimation::AnimationActive,             TYPE_BOOL,   eAnyTable,              -1,   -1, eSaveGameOnly,   56,   -1},
    { TSAnimation::AnimationFirstFrame,         TYPE_INT,    eAnyTable,              -1,   -1, eSaveGameOnly,   99,   -1},
    { TSAnimation::AnimationLastFrame,          TYPE_INT,    eAnyTable,              -1,   -1, eSaveGameOnly,   99,   -1},
    { TSAnimation::AnimationStartedByUser,      TYPE_BOOL,   eAnyTable,              -1,   -1, eSaveGameOnly,  133,   -1},
};

// AnimationFrame (28): game data from version 54.
const TFieldRow kAnimationFrameFields[] = {
    // id                                           kind         link                   vIn   vOut savegame      sgIn sgOut
    { TTAnimationFrame::AnimationFrameIndex,        TYPE_INT,    eAnyTable,               1,   -1, eSaveGameNo,     -1,   -1},
    { TTAnimationFrame::AnimationFrameSound,        TYPE_PATH,   eAnyTable,               1,   -1, eSaveGameNo,     -1,   -1},
    { TTAnimationFrame::AnimationFrameSoundVolume,  TYPE_INT,    eAnyTable,               1,   -1, eSaveGameNo,     -1,   -1},
    { TTAnimationFrame::AnimationFrameSoundBalance, TYPE_INT,    eAnyTable,               1,   -1, eSaveGameNo,     -1,   -1},
    { TTAnimationFrame::AnimationFrameAction,       TYPE_LINK,   eAnyTable,               1,   -1, eSaveGameNo,     -1,   -1},
};

// Sprite (13): game data, all versions.
const TFieldRow kSpriteFields[] = {
    // id, kind, link, vIn, vOut, savegame, sgIn, sgOut
    { TTSprite::SpriteSprite, TYPE_SPRITE, eAnyTable,              18,   -1, eSaveGameNo,     -1,   -1},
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
    // The version columns of the rows matter here: AnimationReplay has vIn 112, the same number
    // that AnimationOppositeDirection and AnimationRandomOrder have as vOut.
    brnDeclareFields(group, loadedVersion, currentVersion, kAnimationFields);
    group.SetCreate(OnCreate);
    group.SetInit(OnInit);
}

void TTAnimation::OnCreate(TBrennacObject* object) {
    if (!object)
        return;
    // Only these four fields get a value for a new animation: it plays one loop with a pause of 20
    // at position (0, 0). The sprite list, the links, the flags and the model fields are left
    // alone.
    object->SetValue(AnimationPosition, wxPoint(0, 0), eSendNever);
    object->SetValue(AnimationPause, 20, eSendNever);
    object->SetValue(AnimationNumberOfLoops, 1, eSendNever);
    object->SetValue(AnimationReplay, 0, eSendNever);
}

// Nothing to do, but InitType registers this function, so it has to exist.
void TTAnimation::OnInit(TBrennacObject*) {}

// Works on a local list, so the object changes only with the SetValue at the end. The flag is set,
// not toggled: a second call with the same argument makes no difference. AnimationStandingSprite,
// AnimationMirror and AnimationMirrorCopied are not touched, so a caller that needs them to agree
// must set them itself.
void TTAnimation::SetMirrored(bool mirrored) {
    std::vector<TSprite> sprites;
    GetSprites(AnimationSprites, sprites);
    // The loop variable has to be a reference; with a copy the flag would be lost before the list
    // is written back.
    for (TSprite& sprite : sprites)
        sprite.SetMirrored(mirrored);
    SetValue(AnimationSprites, sprites, eSendChanged);
}

// Answers for outfits only. An animation owned by a scene object gives false even if that object
// names a model; IsBonesAnimation deals with those.
bool TTAnimation::IsModelAnimation(const TBrnObjRef& animation) {
    const TBrnObjRef parent = animation.GetParent();
    // The table test has to come before the read below, because OutfitModel is a field of outfits
    // and the parent may belong to another table.
    if (parent.IsEmpty() || parent.GetId().table != eOutfits)
        return false;
    // Only the bare name counts: "models/anna.x" gives "anna" and so true, while an unset path or
    // one that names just a folder gives an empty name and so false.
    return !bareName(parent, TTOutfit::OutfitModel).empty();
}

// Uses a different rule for each kind of parent: an outfit needs a list of model files, a scene
// object a single model file of the right type. The answer is independent of IsModelAnimation: an
// outfit with both OutfitModel and OutfitModelFiles gives true in both, so the order in which a
// caller asks matters.
bool TTAnimation::IsBonesAnimation(const TBrnObjRef& animation) {
    const TBrnObjRef parent = animation.GetParent();
    if (parent.IsEmpty())
        return false;
    if (parent.GetId().table == eOutfits) {
        std::vector<TCharHolder> files;
        // One file is enough. The list is needed only to receive the paths; its content is not
        // looked at.
        return parent.GetPaths(TTOutfit::OutfitModelFiles, files) > 0;
    }
    if (parent.GetId().table == eObjects) {
        // An object without a model ends here, before its extension is examined.
        if (bareName(parent, TTObject::ObjectModel).empty())
            return false;
        // For "hero.json" the extension is "json" and the answer true, for "hero.x" it is false.
        // The comparison is case-sensitive and accepts "json" anywhere in the extension.
        return parent.GetPath(TTObject::ObjectModel).GetExt().Contains(L"json");
    }
    // Parents in any other table, such as buttons and cursors, have no skeletal model.
    return false;
}

// ---------------------------------------------------------------------------
// TSAnimation

TTypeGroup* TSAnimation::CreateTypeGroup(TBrennac* database) {
    // The group is marked eSaveGameOnly, as is each row of kActiveAnimationFields; a field added
    // there needs the same mark.
    return new TTypeGroup(database, 535, eActiveAnimations, eSaveGameOnly, -1, -1, -1, -1);
}

void TSAnimation::InitType(TTypeGroup& group, int loadedVersion, int currentVersion) {
    // Each of these rows sets just one of vIn and sgIn and leaves the other at -1: AnimationLoops
    // has vIn 1, PlayOppositeDirection has sgIn 42. The higher sgIn values belong to fields such
    // as AnimationStartedByUser with 133.
    brnDeclareFields(group, loadedVersion, currentVersion, kActiveAnimationFields);
    group.SetCreate(OnCreate);
    group.SetInit(OnInit);
}

// Prepares the record of an animation that is not yet active. AnimationLoops, AnimationWaiting,
// the positions, the first and last frame and the link to the saved object get no value here, so
// code that reads them has to set them first.
void TSAnimation::OnCreate(TBrennacObject* object) {
    if (!object)
        return;
    object->SetValue(PlayOppositeDirection, false, eSendNever);
    // Index 0 is the first sprite, so -1 marks a record that has not reached any sprite yet.
    object->SetValue(AnimationCurrentSpriteIndex, -1, eSendNever);
    object->SetValue(AnimationPreloaded, false, eSendNever);
    object->SetValue(AnimationActive, false, eSendNever);
    object->SetValue(FrameCount, 0, eSendNever);
    // A negative number cannot be a real size, so it stands for "not set". The suffix makes it a
    // float, in line with the TYPE_FLOAT of the row; a plain -1 would be an int.
    object->SetValue(AnimationSize, -1.0f, eSendNever);
    object->SetValue(AnimationWaitingTime, 0, eSendNever);
    object->SetValue(AnimationStartedByUser, false, eSendNever);
}

void TSAnimation::OnInit(TBrennacObject*) {}

// ---------------------------------------------------------------------------
// TTAnimationFrame

TTypeGroup* TTAnimationFrame::CreateTypeGroup(TBrennac* database) {
    // The table starts at version 54, which is also the vIn of AnimationPropertyFrames, the list
    // of links from an animation to its frames. The rows of the frame fields say 1, so the later
    // start comes from this argument alone.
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
    // A frame that is given nothing but a sound path already has a volume of 100 and a balance of
    // 0. Both are set with eSendChanged, while the defaults of the other tables here use
    // eSendNever. Index, sound and action are left to the caller.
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
    // The only row has vIn 18, the same as AnimationSprites, although the table itself names no
    // first version.
    brnDeclareFields(group, loadedVersion, currentVersion, kSpriteFields);
    group.SetCreate(OnCreate);
    group.SetInit(OnInit);
}

// A new sprite object gets no default, so its value stays unset until a caller writes
// SpriteSprite.
void TTSprite::OnCreate(TBrennacObject*) {}
void TTSprite::OnInit(TBrennacObject*) {}

void TTSprite::SetPosition(const wxPoint& position) {
    // The whole value is read first so that everything in it except the position goes back
    // unchanged. Without the SetValue below, the move would affect only this local sprite.
    TSprite sprite = GetSprite(SpriteSprite);
    sprite.SetPosition(position);
    SetValue(SpriteSprite, sprite, eSendChanged);
}
