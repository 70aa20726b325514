// A character's lifecycle: its entity, outfit lists, comment groups, items,
// interfaces, placement on a scene and the savegame round trip.
#include "player/character/characterGame.h"

#include <algorithm>
#include <cmath>

#include "base/randomgen.h"
#include "base/wxlog.h"
#include "data/schema/animation.h"
#include "data/schema/brennacgame.h"
#include "data/schema/character.h"
#include "data/schema/dialog.h"
#include "data/schema/game.h"
#include "data/schema/interface.h"
#include "data/schema/scene.h"
#include "player/animation/animationGame.h"
#include "player/components/basicComponents.h"
#include "player/components/components.h"
#include "player/gameParts.h"
#include "player/scene/sceneActionarea.h"
#include "zorbel/runtime/ZorbelBehaviours.h"
#include "zorbel/runtime/ZorbelRuntime.h"
#include "zorbel/zbStruct.h"

// Runs a character's life: it builds the entity and its hub events, fills the outfit and comment
// lists, places the character in scenes and restores it from a savegame. The data object holds the
// lasting values, while members such as state, position and currentOutfit are the running copy,
// and most writes back are silent so they do not return as events. The constructor only sets up
// the entity and a standing state; Init then fills the lists from the data. Lists of animations
// are emptied only after StopCharacterAnim, and Load depends on a strict order of its steps.
wxPoint failedPoint(-1, -1);

namespace {

// Replaces the contents of out rather than adding to them, and sorts by eOrderByOrder instead of
// the stored order.
void appendSorted(const TBrnObjRef& owner, int field, TBList& out) {
    out.clear();
    owner.GetLinks(field, eOrderByOrder, out);
}

}  // namespace

TGCharacter::TGCharacter(const TBrnObjRef& character, const TBrnObjRef& scene) : TRuntimeCharacter(character) {
    // Without an entity no handlers or components are set up, and the later methods that need the
    // entity test for kNoEntity again.
    if (entity != kNoEntity) {
        EEntityHub* hub = EE();
        const uint64_t id = ClassId<TGCharacter>();
        hub->RegisterEvent(id, EEntityHub::EventId<::SetAnimation>(), EHandler<&TGCharacter::OnSetAnimation>::Call);
        hub->RegisterEvent(id, EEntityHub::EventId<::AnimationStopped>(),
                           EHandler<&TGCharacter::OnAnimationStopped>::Call);
        hub->RegisterEvent(id, EEntityHub::EventId<::FixedUpdate>(), EHandler<&TGCharacter::FixedUpdate>::Call);
        hub->RegisterEvent(id, EEntityHub::EventId<::Update>(), EHandler<&TGCharacter::Update>::Call);
        AddEvents(id);
        hub->FAdd<RTransform>(entity);
        hub->FAdd<RAlphaField>(entity, RAlphaField{TTCharacter::CharacterVisibility});
        hub->FAdd<EInteractable>(entity);
        hub->FAdd<EInteractWithAnimation>(entity);
        // The hub keeps the address of this character and of its waySystem member, so the
        // character must stay where it is in memory until the destructor destroys the entity.
        hub->FAdd<TGCharacter*>(entity, this);
        hub->FAdd<TGWaySystem*>(entity, &waySystem);
        hub->FAdd<EWalkPosition>(entity, EWalkPosition{wxPoint(0, 0)});
        // EActive is a mere marker: having the component means being active. SetActive adds and
        // removes it later.
        if (object.GetBool(TTCharacter::CharacterActive))
            hub->FAdd<EActive>(entity);
        hub->FAdd<RLightmapAffected>(entity);
        BasicEntity::UpdateTransforms(object, static_cast<int>(entity), -1, -1, TTCharacter::CharacterScaleX,
                                      TTCharacter::CharacterScaleY, -1, TTCharacter::CharacterShaderSet, nullptr);
        hub->FAdd<RColor>(entity);
        hub->FAdd<TBrennacObject*>(entity, object.GetObjectPointer());
    }
    // A new character stands without animation, whatever state its data held. Load brings a saved
    // state back afterwards.
    state = eStateStanding;
    object.SetValue(TTCharacter::CharacterState, int(eStateStanding), eSendNever);
    object.SetLink(TTCharacter::CharacterScene, scene, false);
    this->scene = scene;
    object.SetValue(TTCharacter::CharacterAnimState, int(eNoAnim), eSendNever);
}

namespace {}  // namespace

// Each call under its own trap, by index over the live list (a behaviour may
// attach or remove others), with a reference held across the call.
template <class F>
void TGCharacter::eachBehaviour(F f) {
    ZbEachHeld(
        behaviours, [] { return false; }, f);
}

// Behaviours get their OnDestroy while the entity, the animation and the comment groups still
// exist. The entity goes last, because hiding the animation still needs its id.
TGCharacter::~TGCharacter() {
    // A copy: OnDestroy may change the list.
    const std::vector<void*> owned = behaviours;
    // Emptied before the calls, so a loop over the behaviours started from an OnDestroy finds
    // none.
    behaviours.clear();
    for (void* b : owned) {
        ZbCallSlot(b, zbslot::CharacterOnDestroy);
        // The list held a reference to each behaviour; it is given back only after the behaviour's
        // last call.
        ZbReleaseTrapped(b);
    }
    StopWalkingSound();
    StopCharacterAnim(eNoAnim);
    if (currentAnimation) {
        TGAnimation::HideAnimation(currentAnimation, static_cast<int>(entity));
        currentAnimation = nullptr;
    }
    clearCommentGroups();
    RemoveEvents();
    if (entity != kNoEntity)
        EE()->DestroyEntity(entity);
}

void TGCharacter::FixedUpdate() {
    eachBehaviour([](void* b) { ZbCallSlot(b, zbslot::CharacterFixedUpdate); });
}

void TGCharacter::Update(float seconds) {
    eachBehaviour([seconds](void* b) { ZbCallSlot(b, zbslot::CharacterUpdate, seconds); });
}

// Fills from the data what the constructor leaves out. walkingSoundValid keeps the result of the
// path check next to the path, so the two have to be set together, as Load also does.
void TGCharacter::Init() {
    SetCurrentOutfit(object.GetLink(TTCharacter::CharacterCurrentOutfit));
    SetCurrentCommentSet(object.GetLink(TTCharacter::CharacterCurrentCommentSet));
    walkingSound = object.GetPath(TTCharacter::CharacterWalkingSound);
    walkingSoundValid = walkingSound.IsOk();
    SetRandomTime();
    walkTimer = 0;
}

// An empty scene is never the current one, even when the game has no current scene either.
bool TGCharacter::sceneIsCurrent(const TBrnObjRef& s) const {
    if (!GameParts() || s.IsEmpty())
        return false;
    return s == GameParts()->GetGameObject().GetLink(TTGame::GameCurrentScene);
}

// Null and an empty object both come back as null, so callers have a single case to test. The
// pointer is borrowed from the data.
TBrennacObject* TGCharacter::rawLink(int field) const {
    TBrennacObject* self = object.GetObjectPointer();
    TBrennacObject* o = self ? self->GetLink(field) : nullptr;
    return o && !o->IsEmpty() ? o : nullptr;
}

// Game parts, game, game object and link may each be absent; any gap ends in null.
TBrennacObject* TGCharacter::currentSceneObject() {
    TBrennacGame* game = GameParts() ? GameParts()->GetGame() : nullptr;
    TBrennacObject* g = game ? game->GetGamePointer() : nullptr;
    TBrennacObject* s = g ? g->GetLink(TTGame::GameCurrentScene) : nullptr;
    return s && !s->IsEmpty() ? s : nullptr;
}

// Remembers where the often-read fields lie inside self, so later reads need no lookup by field
// number. The places belong to this one object, recorded in owner, and a place may be null, which
// is why writeState tests it before reading.
void TGCharacter::findFieldPlaces(const TBrennacObject* self) const {
    const auto at = [self](int field, eTypeData kind) { return self->FixedPlace(field, kind); };
    m_places.owner = self;
    m_places.scene = static_cast<const TLink*>(at(TTCharacter::CharacterScene, TYPE_LINK));
    m_places.followCharacter = static_cast<const TLink*>(at(TTCharacter::CharacterFollowCharacter, TYPE_LINK));
    m_places.actionCharacter = static_cast<const TLink*>(at(TTCharacter::CharacterActionCharacter, TYPE_LINK));
    m_places.animState = static_cast<const int*>(at(TTCharacter::CharacterAnimState, TYPE_INT));
    m_places.direction = static_cast<const int*>(at(TTCharacter::CharacterDirection, TYPE_INT));
    m_places.size = static_cast<const float*>(at(TTCharacter::CharacterSize, TYPE_FLOAT));
    m_places.state = static_cast<const int*>(at(TTCharacter::CharacterState, TYPE_INT));
}

// When the data already holds this state, the value is not written again, but the data is still
// marked as modified. Otherwise, or without a known place, the ordinary silent write is used.
void TGCharacter::writeState() {
    if (const SFieldPlaces* p = fieldPlaces(); p && p->state && *p->state == state) {
        if (TBrennac* data = p->owner->GetBrennac())
            data->SetModified(true);
        return;
    }
    object.SetValue(TTCharacter::CharacterState, state, eSendNever);
}

// Returns a pointer into the game object, or null if there is no game, so it is for immediate
// comparison and not for keeping. An empty game object, or one without a fixed place for the
// field, is asked through GetLinkId.
const TId* TGCharacter::currentSceneId() const {
    const TBrennacGame* g = GameParts() ? GameParts()->GetGame() : nullptr;
    const TBrennacObject* game = g ? g->GetGamePointer() : nullptr;
    if (!game)
        return nullptr;
    if (game->IsEmpty())
        return &game->GetLinkId(TTGame::GameCurrentScene).GetId();
    // The place depends on the object and on its type group, so a change of either forces a new
    // lookup. A null result is remembered as well.
    if (m_sceneGameOwner != game || m_sceneGameSchema != game->GetTypeGroup()) {
        m_sceneGameOwner = game;
        m_sceneGameSchema = game->GetTypeGroup();
        m_sceneGamePlace = static_cast<const TLink*>(game->FixedPlace(TTGame::GameCurrentScene, TYPE_LINK));
    }
    return m_sceneGamePlace ? &m_sceneGamePlace->GetId() : &game->GetLinkId(TTGame::GameCurrentScene).GetId();
}

// By ids: the frame update asks this several times per character.
bool TGCharacter::IsOnCurrentScene() const { return isOnCurrentScene(linkId(TTCharacter::CharacterScene)); }

TBrnObjRef TGCharacter::characterScene() const { return object.GetLink(TTCharacter::CharacterScene); }

// Updates the running position and the entity but not the data field; Save and AssignToScene write
// that. With exact false the fractional exactPosition stays as it is, otherwise it becomes the
// whole point.
void TGCharacter::placeAt(const wxPoint& point, bool exact) {
    position = point;
    if (exact)
        exactPosition = wxRealPoint(static_cast<float>(point.x), static_cast<float>(point.y));
    if (entity == kNoEntity)
        return;
    // Every step writes these: the hub keeps a pool from its first use to
    // the end of the program, so each is looked up once.
    static brn::SparseSet<EWalkPosition>& walks = EE()->assure<EWalkPosition>();
    static brn::SparseSet<EParent>& parents = EE()->assure<EParent>();
    if (EWalkPosition* walk = walks.TryGet(entity))
        walk->position = point;
    // The order follows the height on the scene: at (120, 340) it becomes 340.
    if (EParent* parent = parents.TryGet(entity))
        parent->order = static_cast<float>(point.y);
}

// Writes the data silently, because a notified scene link would lead through OnEvent and
// moveToScene back to this method. A direction of -1 keeps the present one.
void TGCharacter::AssignToScene(const TBrnObjRef& s, const wxPoint& point, int direction) {
    object.SetLink(TTCharacter::CharacterScene, s, false);
    scene = s;
    placeAt(point, true);
    object.SetValue(TTCharacter::CharacterPosition, point, eSendNever);
    if (direction != -1) {
        directionIndex = GetDirectionIndex(direction, eNoAnim);
        object.SetValue(TTCharacter::CharacterDirection, direction, eSendNever);
        this->direction = direction;
    }
    // Walk and animation end after the character has its new place and before the new scene's way
    // system is set.
    StopWalking(false);
    object.SetValue(TTCharacter::CharacterState, state, eSendNever);
    StopCharacterAnim(eNoAnim);
    SetWaySystem(s.GetLink(TTScene::SceneCurrentWaySystem), false);
    // Areas of the scene just left are forgotten, so the update starts from none with the new
    // scene and position.
    actionAreas.clear();
    UpdateActionAreas();
    UpdateCharacterState();
}

void TGCharacter::SetWaySystem(const TBrnObjRef& way, bool rebuildSizes) {
    waySystemValid = waySystem.SetWaySystem(way);
    if (rebuildSizes)
        waySystem.SetNoLines(0);
    // A walk planned on the old way system cannot go on in the new one. A character that stands or
    // has no state needs no stop.
    if (state != eStateNone && state != eStateStanding)
        StopWalking(false);
}

void TGCharacter::InitWaySystem(int) { waySystem.SetNoLines(0); }

// Wearing the same outfit again changes nothing and leaves the running animation alone. A new one
// rebuilds the lists, in which entry i of a direction list describes entry i of its animation
// list.
void TGCharacter::SetCurrentOutfit(const TBrnObjRef& outfit) {
    if (outfit == currentOutfit)
        return;
    currentOutfit = outfit;
    StopCharacterAnim(eNoAnim);
    // These clears keep the pairs equally long: fill empties the animation lists itself but only
    // appends directions, and the turn lists are only appended to.
    walkAnimations.clear();
    talkAnimations.clear();
    talkDirections.clear();
    standingAnimations.clear();
    standingDirections.clear();
    walkDirections.clear();
    turnDirections.clear();
    turnAnimations.clear();
    rotationAnimation.Clear();
    const auto fill = [&](int field, TBList& animations, std::vector<int>& directions) {
        appendSorted(outfit, field, animations);
        for (TBrennacObject* raw : animations) {
            TBrnObjRef a(raw);
            directions.push_back(a.GetInt(TTAnimation::AnimationDirection));
            a.SetValue(TTAnimation::AnimationMove, true, eSendChanged);
            a.SetValue(TTAnimation::AnimationNumberOfLoops, 0, eSendChanged);
        }
    };
    fill(TTOutfit::OutfitTalkAnimations, talkAnimations, talkDirections);
    fill(TTOutfit::OutfitStandingAnimations, standingAnimations, standingDirections);
    fill(TTOutfit::OutfitWalkAnimations, walkAnimations, walkDirections);
    TBList turns;
    appendSorted(outfit, TTOutfit::OutfitTurnAnimations, turns);
    for (TBrennacObject* raw : turns) {
        TBrnObjRef a(raw);
        const int start = a.GetInt(TTAnimation::AnimationDirection), end = a.GetInt(TTAnimation::AnimationEndDirection);
        // A turn from 90 to 180 is stored as the pair (90, 180) and plays once. One from 90 to 90
        // ends where it began, so it becomes the rotation animation with two loops; if there are
        // several of these, the last one stays.
        if (start == end) {
            a.SetValue(TTAnimation::AnimationNumberOfLoops, 2, eSendChanged);
            rotationAnimation = a;
        } else {
            a.SetValue(TTAnimation::AnimationNumberOfLoops, 1, eSendChanged);
            turnDirections.emplace_back(start, end);
            turnAnimations.push_back(raw);
        }
    }
    // The index has to be found again once the new lists are filled, since the one from the old
    // outfit may point elsewhere.
    directionIndex = GetDirectionIndex(object.GetInt(TTCharacter::CharacterDirection), eNoAnim);
    // A character whose text is still running goes back to talking before the state update, as its
    // animation was stopped above.
    if (GameParts() && GameParts()->IsTalking(object))
        state = eStateTalking;
    UpdateCharacterState();
}

// commentGroups owns its entries through plain pointers, so they are deleted before the list
// forgets them.
void TGCharacter::clearCommentGroups() {
    for (SCommentSetEntries* g : commentGroups)
        delete g;
    commentGroups.clear();
}

void TGCharacter::SetCurrentCommentSet(const TBrnObjRef& set) {
    clearCommentGroups();
    // This first group has no command and is created before any entry is read, so ShowComment can
    // rely on the front group as its fallback.
    commentGroups.push_back(new SCommentSetEntries());
    TBList entries;
    set.GetLinks(TTCommentSet::CommentSetEntries, eOrderStored, entries);
    for (TBrennacObject* raw : entries) {
        const TBrnObjRef entry(raw);
        const TBrnObjRef command = entry.GetLink(TTCommentSetEntry::CommentSetEntryCommand);
        const TBrnObjRef text = entry.GetLink(TTCommentSetEntry::CommentSetEntryText);
        SCommentSetEntries* group = nullptr;
        // Entries with the same command share a group: look/t1, use/t2, look/t3 give look with t1
        // and t3, and use with t2.
        for (SCommentSetEntries* g : commentGroups)
            if (g->command == command) {
                group = g;
                break;
            }
        if (!group) {
            group = new SCommentSetEntries();
            group->command = command;
            commentGroups.push_back(group);
        }
        // An entry without text still creates its group, so ShowComment finds that group for the
        // command and stays silent instead of falling back.
        if (!text.IsEmpty())
            group->texts.push_back(text.GetObjectPointer());
    }
}

// Takes the first group, in list order, that names the command itself or a button whose
// ButtonGroup contains it. An earlier containing button therefore wins over a later exact match.
void TGCharacter::ShowComment(const TBrnObjRef& command) {
    if (commentGroups.empty())
        return;
    SCommentSetEntries* chosen = nullptr;
    for (SCommentSetEntries* g : commentGroups) {
        if (g->command == command) {
            chosen = g;
            break;
        }
        // Only commands with one of these two button types have their members searched.
        const int type = g->command.GetInt(TTButton::ButtonType);
        if (!g->command.IsEmpty() && (type == 5 || type == 6)) {
            TBList members;
            g->command.GetLinks(TTButton::ButtonGroup, eOrderStored, members);
            bool member = false;
            for (TBrennacObject* m : members)
                if (!command.IsEmpty() && TBrnObjRef(m) == command)
                    member = true;
            if (member) {
                chosen = g;
                break;
            }
        }
    }
    // A command without a group of its own gets a text from the group made first.
    if (!chosen)
        chosen = commentGroups.front();
    if (chosen->texts.empty() || !GameParts())
        return;
    // The remainder keeps the index in range: with three texts a random 7 gives index 1. The check
    // for empty texts above also prevents a division by zero.
    const size_t index = static_cast<size_t>(generator.rand() % chosen->texts.size());
    const TBrnObjRef text(chosen->texts[static_cast<int>(index)]);
    const int alignment = GameParts()->GetGameObject().GetInt(TTGame::GameTextAlignment);
    GameParts()->StartText(text, this, static_cast<TextAlignmentEnum>(alignment), TBrnObjRef(), wxPoint(0, 0));
}

// Both references are checked before anything moves, so an item is not taken away when there is
// nobody to receive it.
bool TGCharacter::GiveItemTo(const TBrnObjRef& receiver, const TBrnObjRef& item) {
    if (receiver.IsEmpty() || item.IsEmpty())
        return false;
    TTCharacter(object).RemoveItem(item);
    TTCharacter(receiver).AddItem(item, false);
    return true;
}

// The items are read into a list of their own first, handed over, and only then is this
// character's field emptied.
void TGCharacter::GiveAllItemsTo(const TBrnObjRef& receiver) {
    if (receiver.IsEmpty())
        return;
    TBList items;
    object.GetLinks(TTCharacter::CharacterItems, eOrderStored, items);
    TTCharacter(receiver).AddItems(items);
    object.SetValue(TTCharacter::CharacterItems, TBList(), true);
}

void TGCharacter::GetInterfaces(TBList& out) const {
    out.clear();
    for (const TRuntimeInterface* i : interfaces)
        out.push_back(i->object.GetObjectPointer());
}

// Keeps the order of the character's data, not that of the game's list. The pointers are borrowed
// from the game parts, so clearing the list deletes nothing, and a wanted interface the game does
// not have is left out.
void TGCharacter::SetInterfaces() {
    interfaces.clear();
    if (!GameParts())
        return;
    TBList wanted;
    object.GetLinks(TTCharacter::CharacterInterfaces, eOrderByOrder, wanted);
    for (TBrennacObject* raw : wanted)
        for (TRuntimeInterface* i : GameParts()->GetAllInterfaces())
            if (i->object == TBrnObjRef(raw)) {
                interfaces.push_back(i);
                break;
            }
}

void TGCharacter::SetActive(bool active) {
    if (entity == kNoEntity)
        return;
    EEntityHub* hub = EE();
    // Hiding happens only on the step from active to inactive; a repeated call with the same value
    // changes nothing.
    if (hub->FGet<EActive>(entity) && !active) {
        hideCurrent();
        removeRAnimation();
    }
    if (!active && hub->FGet<EActive>(entity))
        hub->FRemove<EActive>(entity);
    else if (active && !hub->FGet<EActive>(entity))
        hub->FAdd<EActive>(entity);
}

// A walk moves only the running position, so the data is brought up to date here. The write is
// silent because a notified one would end the walk through the CharacterPosition case.
void TGCharacter::Save() { object.SetValue(TTCharacter::CharacterPosition, position, eSendNever); }

// First corrects values out of range, then notes state, animation and destination, then puts on
// outfit, comment set and place. The noted values are written back only after that, and a saved
// walk starts again from them.
void TGCharacter::Load() {
    // A savegame is outside input: states and directions are checked.
    const int savedState = object.GetInt(TTCharacter::CharacterState);
    // Valid are 0 and 2 to 5, so 1 and 6 both become standing.
    if (savedState != 0 && (savedState < 2 || savedState > 5)) {
        BRN_LOG(wxLOG_Warning, L"character %s: savegame state %d is no state, standing instead",
                wxString(object.GetName().c_str()), savedState);
        object.SetValue(TTCharacter::CharacterState, int(eStateStanding), eSendNever);
    }
    const int savedAnim = object.GetInt(TTCharacter::CharacterAnimState);
    if (savedAnim < 0 || savedAnim > 6) {
        BRN_LOG(wxLOG_Warning, L"character %s: savegame animation state %d is no state, none instead",
                wxString(object.GetName().c_str()), savedAnim);
        object.SetValue(TTCharacter::CharacterAnimState, int(eNoAnim), eSendNever);
    }
    const int savedDirection = object.GetInt(TTCharacter::CharacterDirection);
    if (savedDirection < 0 || savedDirection > 359) {
        // The remainder keeps the sign of its left side, hence the added 360: -90 becomes 270, and
        // 725 becomes 5.
        const int d = ((savedDirection % 360) + 360) % 360;
        BRN_LOG(wxLOG_Warning, L"character %s: savegame direction %d brought to %d", wxString(object.GetName().c_str()),
                savedDirection, d);
        object.SetValue(TTCharacter::CharacterDirection, d, eSendNever);
    }
    scene = object.GetLink(TTCharacter::CharacterScene);
    // Read before the outfit is put on: its state update writes the
    // character's state back and would end a saved walk.
    const int loadedState = object.GetInt(TTCharacter::CharacterState);
    const int loadedAnim = object.GetInt(TTCharacter::CharacterAnimState);
    const wxPoint loadedDestination = object.GetPoint(TTCharacter::CharacterDestination);
    // SetCurrentOutfit would return at once for the outfit already worn, so the direction index
    // and the animations are renewed here instead.
    if (currentOutfit == object.GetLink(TTCharacter::CharacterCurrentOutfit)) {
        directionIndex = GetDirectionIndex(object.GetInt(TTCharacter::CharacterDirection), eNoAnim);
        TGAnimation::ReattachAnimations(static_cast<int>(entity));
    } else {
        SetCurrentOutfit(object.GetLink(TTCharacter::CharacterCurrentOutfit));
    }
    SetCurrentCommentSet(object.GetLink(TTCharacter::CharacterCurrentCommentSet));
    SetActive(object.GetBool(TTCharacter::CharacterActive));
    placeAt(object.GetPoint(TTCharacter::CharacterPosition), true);
    // Set on the member directly, because the method SetWaySystem may call StopWalking.
    waySystemValid = waySystem.SetWaySystem(scene.GetLink(TTScene::SceneCurrentWaySystem));
    waySystem.SetNoLines(0);
    // Comes after the steps above that may change the state or the destination, so the saved
    // values win.
    state = loadedState;
    object.SetValue(TTCharacter::CharacterState, state, eSendNever);
    object.SetValue(TTCharacter::CharacterDestination, loadedDestination, eSendNever);
    walkingSound = object.GetPath(TTCharacter::CharacterWalkingSound);
    walkingSoundValid = walkingSound.IsOk();
    walkingSoundPlaying = false;
    // The object the walk leads to stays: the interaction saved with it runs
    // on arrival.
    if (state == eStateWalking)
        SetFreeDestination(loadedDestination, true, false, false);
    // A saved random animation is not continued; the character falls back to its standing
    // animation.
    if (loadedAnim == eRandomAnim)
        object.SetValue(TTCharacter::CharacterAnimState, int(eStandingAnim), eSendChanged);
    if (entity != kNoEntity) {
        // The visibility is a percentage held to 0 to 100, so 45 gives an alpha of 0.45. It is set
        // at once, and the change to the target visibility starts from there.
        if (RColor* colour = EE()->FGet<RColor>(entity))
            colour->alpha =
                static_cast<float>(std::clamp(object.GetInt(TTCharacter::CharacterVisibility), 0, 100)) / 100.0f;
        BasicEntity::SetDestAlpha(static_cast<int>(entity), object.GetInt(TTCharacter::CharacterDestVisibility),
                                  object.GetInt(TTCharacter::CharacterTimeToDestVisibility));
    }
    TBList items;
    object.GetLinks(TTCharacter::CharacterItems, eOrderStored, items);
    for (TRuntimeInterface* i : interfaces)
        i->UpdateItems(items);
    // Waits until scene and position are the loaded ones, so that no area from before the load
    // remains.
    actionAreas.clear();
    UpdateActionAreas();
    SetRandomTime();
}

// Normalizes a copy; the stored path stays as it was given.
wxFileName TGCharacter::GetWalkingSound() const {
    wxFileName f = walkingSound;
    f.NormalizePath();
    return f;
}

// Stops the animation before the lists go. currentOutfit keeps its value, and SetCurrentOutfit
// returns early for that outfit, so the lists stay empty until a different one is put on.
void TGCharacter::ClearSprites() {
    StopCharacterAnim(eNoAnim);
    walkAnimations.clear();
    talkAnimations.clear();
    standingAnimations.clear();
    turnAnimations.clear();
    walkDirections.clear();
    talkDirections.clear();
    standingDirections.clear();
    turnDirections.clear();
    rotationAnimation.Clear();
}

// Without an entity or a colour the character counts as fully opaque.
float TGCharacter::GetAlpha() const {
    if (entity == kNoEntity)
        return 1.0f;
    const RColor* colour = EE()->FGet<RColor>(entity);
    return colour ? colour->alpha : 1.0f;
}
