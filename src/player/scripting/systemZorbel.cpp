// Game-object natives of typed scripts. They act on the running game through
// game control and its neighbours' services; a native whose neighbour is not
// there (no game control, no running dialog) answers with its neutral value.

#include "player/scripting/systemZorbel.h"

#include <SDL2/SDL_events.h>
#include <SDL2/SDL_mouse.h>

#include <cmath>
#include <cstddef>
#include <cstring>
#include <new>
#include <string>

#include "base/tween.h"
#include "base/wxlog.h"
#include "data/brennac.h"
#include "data/brnobjgame.h"
#include "data/datakinds.h"
#include "data/schema/curves.h"
#include "data/schema/game.h"
#include "data/sprite.h"
#include "graphics/graphics.h"
#include "graphics/pictures/picture.h"
#include "graphics/texture.h"
#include "player/action/actionGame.h"
#include "player/animation/animationGame.h"
#include "player/character/characterGame.h"
#include "player/control/gameControl.h"
#include "player/gameParts.h"
#include "player/runtimeServices.h"
#include "player/display.h"
#include "player/object/objectPhysics.h"
#include "player/scripting/drawZorbel.h"
#include "zorbel/runtime/ZorbelArrays.h"
#include "zorbel/runtime/ZorbelBehaviours.h"
#include "zorbel/runtime/ZorbelLoad.h"
#include "zorbel/runtime/ZorbelRuntime.h"
#include "zorbel/runtime/ZorbelWrappers.h"
#include "zorbel/zbActionPartConfig.h"
#include "zorbel/zbStruct.h"

namespace {

// Unwraps the object handle of a script's wrapper. A null wrapper ends in jit_nullcheck_fail, and
// the code after it relies on that call not returning. The reference points into the wrapper, so
// it is good only as long as the wrapper exists.
const TBrnObjRef& objectOf(BrnObj* self) {
    if (!self)
        jit_nullcheck_fail();
    return self->obj;
}

// The database comes through a hook that may not be set, so callers have to expect null.
TBrennac* database() { return gZbGame ? gZbGame() : nullptr; }

// Asks the database first and the game parts second; with neither, the handle is empty.
TBrnObjRef gameObject() {
    if (TBrennac* game = database())
        return game->GetGame();
    return GameParts() ? GameParts()->GetGameObject() : TBrnObjRef();
}

// ---- BrnObj: tweens, copies, new and removed objects

void startTween(const TBrnObjRef& object, int32_t field, double fromX, double toX, double fromY, double toY,
                float seconds, int32_t ease, bool point) {
    // Nothing is started without game control or for an empty handle, so the script simply goes
    // on.
    if (!g_pGameControl || object.IsEmpty())
        return;
    const ZbEaseFunction f = ScriptEasing(ease);
    // In float precision, as the script gave it: 0.1 s is 100 ms, not a hair more.
    const double ms = static_cast<double>(seconds * 1000.0f);
    const Tween x(fromX, toX, ms, f, false, false);
    // An object tween has two halves. For a single number the second one runs from 0 to 0 in no
    // time, as there is no y to move.
    const Tween y = point ? Tween(fromY, toY, ms, f, false, false) : Tween(0, 0, 0, EasingFunctions[18], false, false);
    g_pGameControl->StartTween(TBrnObjTween(x, y, object, field));
}

// The three To functions differ in how they read the field. The value it holds at the time of the
// call becomes the start of the tween, so the script gives only the target.
void ToPoint(BrnObj* self, int32_t field, const wxPoint* target, float seconds, int32_t ease) {
    const TBrnObjRef& o = objectOf(self);
    // target is a pointer into the script's data, so a null one has to fail the call before it is
    // read below.
    if (!target)
        jit_nullcheck_fail();
    const wxPoint from = o.GetPoint(field);
    startTween(o, field, from.x, target->x, from.y, target->y, seconds, ease, true);
}
// The int values travel as doubles, which hold any 32-bit integer exactly.
void ToInt(BrnObj* self, int32_t field, int32_t target, float seconds, int32_t ease) {
    const TBrnObjRef& o = objectOf(self);
    startTween(o, field, o.GetInt(field), target, 0, 0, seconds, ease, false);
}
void ToFloat(BrnObj* self, int32_t field, float target, float seconds, int32_t ease) {
    const TBrnObjRef& o = objectOf(self);
    startTween(o, field, o.GetFloat(field), target, 0, 0, seconds, ease, false);
}

// A null string counts as empty. The view is copied into a std::string first, because c_str
// supplies the ending zero that a view need not have.
TCharHolder holder(const zb_string* s) { return TCharHolder(s ? std::string(s->View()).c_str() : ""); }

// A temporary copy of the object and all its descendants under the same
// parent, named name.
BrnObj* Duplicate(BrnObj* self, const zb_string* name) {
    const TBrnObjRef& o = objectOf(self);
    TBrennac* game = database();
    // The script gets a wrapper around an empty handle here and not null, so it has an object to
    // test.
    if (!game || o.IsEmpty())
        return BrnObj::Construct(TBrnObjRef());
    const TBrnObjRef copy = DuplicateBrnObjectGame(*game, o, holder(name), TBrnObjRef(), -1, TBrnObjRef());
    return BrnObj::Construct(copy);
}

// A new temporary child under field, in the one table the field links to.
BrnObj* Create(BrnObj* self, int32_t field, const zb_string* name) {
    const TBrnObjRef& o = objectOf(self);
    TBrennac* game = database();
    const int kind = o.GetTypeField(field);
    const int table = o.GetTypeLink(field);
    // The new object needs one definite table to be created in. A field that is unknown, or whose
    // link does not name one, fails the script call, and so does a missing database. The code
    // below uses game without another check and so relies on jit_fail not returning.
    if (kind < 0 || table == -2 || !game) {
        char text[96];
        std::snprintf(text, sizeof text, "don't know which table the field %d has", field);
        jit_fail(text);
    }
    const TBrnObjRef made = CreateBrnObjectGame(*game, table, o, field, holder(name), TBrnObjRef());
    return BrnObj::Construct(made);
}

void Remove(BrnObj* self) {
    // A copy: the wrapper lets go of its handle while the object leaves.
    const TBrnObjRef o = objectOf(self);
    // Objects that belong to the game's own data stay; a script can take away just what was
    // created as temporary. An empty handle ends in the same log message.
    if (!o.IsEmpty() && o.IsTemporary()) {
        DeleteBrnObjectGame(o);
        return;
    }
    BRN_LOG(wxLOG_Error, L"can't remove an object which is not temporary");
}

// ---- Brn: value tweens and coroutine delays

void BrnTween(float from, float to, float seconds, int32_t ease, void* callback) {
    // Tested before game control, so a null callback fails the call even when no tween could be
    // started.
    if (!callback)
        jit_nullcheck_fail();
    // Returning before the count is raised matters: no tween would exist to give the reference
    // back.
    if (!g_pGameControl)
        return;
    // Game control releases the reference when the tween ends.
    static_cast<Struct*>(callback)->count += 1;
    // The seconds are multiplied in float before they are widened, in the same way as for the
    // object tweens.
    g_pGameControl->StartTween(
        Tween(from, to, static_cast<double>(seconds * 1000.0f), ScriptEasing(ease), false, false), callback);
}

// Leaves a waiting coroutine with game control, which resumes it after ms milliseconds. A null
// machine is ignored. No reference is counted here, unlike for the callback of BrnTween.
void Delay(void* machine, int32_t ms) {
    if (machine && g_pGameControl)
        g_pGameControl->SetDelay(static_cast<double>(ms), machine);
}
// A delay of 0 ms, so it takes the same way through game control as any other delay.
void NextFrame(void* machine) { Delay(machine, 0); }
// Takes milliseconds as they are, whereas the tweens take seconds and multiply them by 1000.
void BrnSetDelay(void* machine, float ms) {
    if (machine && g_pGameControl)
        g_pGameControl->SetDelay(static_cast<double>(ms), machine);
}

void ExecuteObject() { Runtime().objects->HandleEvent(1); }

// A behaviour has a wrapper's layout (table, count word, object handle).
b2Body* BehaviourBody(ZbBehaviour* self) {
    if (!self)
        jit_nullcheck_fail();
    // The cast reads the object handle at the place where BrnObj keeps it, so the two layouts may
    // only change together.
    return ObjectGetBody(reinterpret_cast<BrnObj*>(self));
}

// ---- System: the cursor

void CursorPos(wxPoint* out) { *out = g_pGameControl ? g_pGameControl->GetCursorPos() : wxPoint(0, 0); }

// Places the cursor at a point given in game coordinates. The point is converted to window
// coordinates, the system cursor is moved there, and a motion event for the same place is queued.
void SetCursorPos(const wxPoint* p) {
    if (!p)
        jit_nullcheck_fail();
    const wxPoint resolution = gameObject().GetPoint(TTGame::GameWindowResolution);
    wxPoint at;
    // Without a usable resolution or display area there is nothing to scale by, so the cursor
    // stays where it is.
    if (!CursorWarpPoint(*p, wxSize(resolution.x, resolution.y), Display().displayedArea, Display().macdpi, &at)) {
        BRN_LOG(wxLOG_Warning, L"System.CursorPos: no game resolution or displayed area to place the cursor in");
        return;
    }
    // A null window means the one that has the mouse focus to SDL, so the call also works before
    // graphics exists.
    SDL_WarpMouseInWindow(graphics ? graphics->GetWindow() : nullptr, at.x, at.y);
    SDL_Event e;
    // Clears the fields not set below, so the event reports no pressed buttons and no relative
    // motion. SDL_PushEvent copies the event, so a local one is enough.
    std::memset(&e, 0, sizeof e);
    e.type = SDL_MOUSEMOTION;
    e.motion.x = at.x;
    e.motion.y = at.y;
    SDL_PushEvent(&e);
}

// ---- Character, Animation, ActiveAnimation, Action

// Only a character of the running game: the lookup that falls back to the
// current character would answer for any other object.
TRuntimeCharacter* character(BrnObj* self) {
    const TBrnObjRef& o = objectOf(self);
    return g_pGameControl ? g_pGameControl->GetCharacterPointerEx(o) : nullptr;
}

void TextPosition(wxPoint* out, BrnObj* self) {
    *out = wxPoint(0, 0);
    // The point is the middle of the sprite's upper edge, with the half width rounded down: a
    // sprite at x 100 with a width of 51 gives x 125. Without a character it stays (0, 0).
    if (TRuntimeCharacter* c = character(self)) {
        const wxRect r = c->GetCurrentSpriteRect();
        *out = wxPoint(r.x + r.width / 2, r.y);
    }
}

BrnObj* CurrentAnimation(BrnObj* self) {
    // dynamic_cast passes a null pointer through as null, so the one test below covers both a
    // missing character and one of another type. The script then gets a wrapper with an empty
    // handle.
    auto* c = dynamic_cast<TGCharacter*>(character(self));
    return BrnObj::Construct(c ? c->GetCharacterAnim() : TBrnObjRef());
}

void AnimationStart(BrnObj* self) { TGAction::ShowAnimation(objectOf(self), false); }
void AnimationStartReversed(BrnObj* self, bool reversed) { TGAction::ShowAnimation(objectOf(self), reversed); }
void AnimationStop(BrnObj* self) { TGAction::HideAnimation(objectOf(self)); }

// Null when no animation is found for the object or it has no current sprite. The three functions
// below turn that into a zero size, a zero rectangle or a default sprite.
TPictureIO* currentSprite(BrnObj* self) {
    TGAnimation* a = TGAnimation::GetAnimationByObject(objectOf(self));
    return a ? a->GetCurrentSprite() : nullptr;
}

void ActiveGetSize(wxPoint* out, BrnObj* self) {
    TPictureIO* p = currentSprite(self);
    *out = p ? wxPoint(p->GetWidth(), p->GetHeight()) : wxPoint(0, 0);
}

void ActiveGetInnerSize(wxRect* out, BrnObj* self) {
    *out = wxRect(0, 0, 0, 0);
    TPictureIO* p = currentSprite(self);
    TSpriteHandle* s = p ? p->GetSpriteHandle() : nullptr;
    // The list may be empty and its first entry may be null; both leave the zero rectangle set
    // above.
    if (!s || s->parts.empty() || !s->parts.front())
        return;
    // Only the first part of the sprite counts. Its edges become a position and a size: left 10,
    // top 20, right 110 and bottom 70 give (10, 20) with 100 by 50.
    const TSpritePartHandle& part = *s->parts.front();
    *out = wxRect(part.srcLeft, part.srcTop, part.srcRight - part.srcLeft, part.srcBottom - part.srcTop);
}

// out is raw memory for the result, so the sprite is constructed in place; an assignment would
// treat leftover bytes as an existing sprite. Both branches construct one, and the cast copies
// just the TSprite part of the picture.
void ActiveGetCurrentSprite(TSprite* out, BrnObj* self) {
    TPictureIO* p = currentSprite(self);
    if (p)
        new (out) TSprite(static_cast<const TSprite&>(*p));
    else
        new (out) TSprite();
}

void ActionStart(BrnObj* self) { TGAction::AddRunningAction(objectOf(self)); }
void ActionStop(BrnObj* self) { TGAction::DeleteRunningAction(objectOf(self), false); }
bool ActionIsRunning(BrnObj* self) { return TGAction::IsActionRunning(objectOf(self)); }
// Answers null when no action is active, unlike CurrentAnimation, which wraps an empty handle.
BrnObj* ActionGetActive(BrnObj* self) {
    const TBrnObjRef active = TGAction::GetActiveAction(objectOf(self));
    return active.IsEmpty() ? nullptr : BrnObj::Construct(active);
}

// ---- Dialog: the running dialog

int32_t DialogCurrentOption(BrnObj*) { return Runtime().dialog->GetCurrentDialogPart(); }
void SetDialogCurrentOption(BrnObj*, int32_t option) {
    TDialogService& d = *Runtime().dialog;
    const int count = d.GetDialogPartsCount();
    // With no options shown the count is 0 and any option is refused. A refused value is logged
    // and the selection stays as it was.
    if (option < 0 || option >= count) {
        BRN_LOG(wxLOG_Warning, L"Dialog.CurrentOption: option %d is not one of the %d shown", option, count);
        return;
    }
    d.SetCurrentDialogPart(option);
}
int32_t DialogScrollPosition(BrnObj*) { return Runtime().dialog->GetCurrentScrollPosition(); }
void SetDialogScrollPosition(BrnObj*, int32_t position) {
    TDialogService& d = *Runtime().dialog;
    const int count = d.GetDialogPartsCount();
    // Position 0 is accepted even when the dialog has no options, which is what the maximum with 1
    // is for. With five options the range is 0 to 4.
    if (position < 0 || position >= std::max(count, 1)) {
        BRN_LOG(wxLOG_Warning, L"Dialog.ScrollPosition: %d is outside the dialog's %d options", position, count);
        return;
    }
    d.SetCurrentScrollPosition(position);
}
int32_t DialogOptionCount(BrnObj*) { return Runtime().dialog->GetDialogPartsCount(); }
// Chooses the current option by way of the dialog's own mouse-click handling. Without a running
// dialog it does nothing.
void DialogSelectOption(BrnObj*) {
    TDialogService& d = *Runtime().dialog;
    if (!d.IsRunning())
        return;
    d.SetCurrentDialogPart(d.GetCurrentDialogPart());
    d.HandleMouseClick();
}

// ---- Curve

TCurveCache* curve(BrnObj* self) { return GetCurveObject(objectOf(self)); }

// The position on the curve, with both coordinates cut toward zero to fit a wxPoint: 12.9 becomes
// 12 and -0.5 becomes 0. An object without a curve gives (0, 0).
void CurveAt(wxPoint* out, BrnObj* self, double t) {
    TCurveCache* c = curve(self);
    const b2Vec2 p = c ? c->at(static_cast<float>(t)) : b2Vec2(0, 0);
    *out = wxPoint(static_cast<int>(p.x), static_cast<int>(p.y));
}
double CurveDirection(BrnObj* self, double t) {
    TCurveCache* c = curve(self);
    return c ? c->direction(static_cast<float>(t)) : 0.0;
}
// Unlike CurveAt this keeps the fractions, as the result is a float vector.
void CurveDerivate(b2Vec2* out, BrnObj* self, double t) {
    TCurveCache* c = curve(self);
    *out = c ? c->derivate(static_cast<float>(t)) : b2Vec2(0, 0);
}

// ---- Editor (the player runs no editor: only the message is shown)

void EditorMessage(const zb_string* title, const zb_string* message) {
    // Shown through the log at error level; a null title or message is printed as empty text.
    BRN_LOG(wxLOG_Error, L"%s: %s", std::string(title ? title->View() : "").c_str(),
            std::string(message ? message->View() : "").c_str());
}
void EditorRegisterActionPart(const zb_string*, void*) {}

// ---- Player: plug-ins register their action parts

void PlayerRegisterActionPart(const zb_string* name, void* function) {
    RegisterActionPartZB(std::string(name ? name->View() : ""), function);
}

// ---- MouseEvent: scripts may capture or skip an event; the engine's own
// handling does not change either way.

void MouseEventLeftAlone(void*) {}
void EditorTranslation(int32_t, const zb_string*, const zb_string*) {}

// ---- The action-part configuration records. Each counts its share of the
// Options array: Assign takes a reference and lets go of the old one,
// CleanUp lets go of it.

void copyText(zb_string* to, const zb_string* from) { zb_string::Assign(to, from); }
// Replaces one counted reference by another. The new array is counted before the old one is
// released, and the field already points to the new one by then, so whatever the release sets off
// finds the record in a valid state. Assigning the array it already holds changes no count.
void assignOptions(varr** to, varr* from) {
    if (*to == from)
        return;
    if (from)
        StructRef(from);
    varr* old = *to;
    *to = from;
    StructDeref(old);
}

// Sets a new record to zero, which means null pointers in its strings and arrays. It has to run
// before the first Assign, because Assign releases what the fields held before and would otherwise
// take leftover bytes for references.
template <class R>
void recordInit(R* out) {
    std::memset(static_cast<void*>(out), 0, sizeof(R));
}

// Copies field by field, since the text must go through zb_string::Assign and not be copied as
// bytes. The other Assign functions follow the same pattern: a field added to a record has to be
// added to its Assign too, and to its CleanUp if it holds a reference.
void LinkAssign(APConfigLink* a, const APConfigLink* b) {
    copyText(&a->Text, &b->Text);
    a->Use = b->Use;
    a->Control = b->Control;
}
void LinkCleanUp(APConfigLink* a) { zb_string::CleanUp(&a->Text); }
void IntegersAssign(APConfigIntegers* a, const APConfigIntegers* b) {
    a->Use = b->Use;
    a->UseInt3 = b->UseInt3;
    copyText(&a->PointLabel, &b->PointLabel);
    a->PointDialog = b->PointDialog;
}
void IntegersCleanUp(APConfigIntegers* a) { zb_string::CleanUp(&a->PointLabel); }
// Besides its text this record shares the Options array, so that goes through assignOptions to
// keep the count right.
void IntegerAssign(APConfigInteger* a, const APConfigInteger* b) {
    copyText(&a->Text, &b->Text);
    a->Control = b->Control;
    a->Min = b->Min;
    a->Max = b->Max;
    a->Val = b->Val;
    assignOptions(&a->Options, b->Options);
}
void IntegerCleanUp(APConfigInteger* a) {
    zb_string::CleanUp(&a->Text);
    varr* old = a->Options;
    // Cleared before the release, so the record never points to an array that may be gone, and a
    // later Assign finds an empty field.
    a->Options = nullptr;
    StructDeref(old);
}
void LinkPAssign(APConfigLinkP* a, const APConfigLinkP* b) {
    copyText(&a->Text, &b->Text);
    a->Use = b->Use;
    a->Filter = b->Filter;
}
void LinkPCleanUp(APConfigLinkP* a) { zb_string::CleanUp(&a->Text); }
void LinkSAssign(APConfigLinkS* a, const APConfigLinkS* b) {
    copyText(&a->Text, &b->Text);
    a->Use = b->Use;
    assignOptions(&a->Options, b->Options);
}
void LinkSCleanUp(APConfigLinkS* a) {
    zb_string::CleanUp(&a->Text);
    varr* old = a->Options;
    // The same order as in IntegerCleanUp: first the field is emptied, then the share is given
    // back.
    a->Options = nullptr;
    StructDeref(old);
}

}  // namespace

// Converts a point of the game's resolution into a window position: scaled to the displayed area,
// moved by its origin, then divided by scale. With a resolution of 1920 by 1080, a displayed area
// of 1280 by 720 at (0, 60) and a scale of 2, the point (960, 540) becomes (640, 420) and then
// (320, 210). Points beyond the resolution are not clamped.
bool CursorWarpPoint(const wxPoint& p, const wxSize& resolution, const wxRect& displayed, float scale, wxPoint* out) {
    // Guards the divisions below. The scale test is written as a negation so that NaN is refused
    // too, and out is not written when the answer is false.
    if (resolution.width <= 0 || resolution.height <= 0 || displayed.width <= 0 || displayed.height <= 0 ||
        !(scale > 0))
        return false;
    // Divided as double, because an integer division would give 0 for any point inside the
    // resolution.
    const double x = displayed.x + std::trunc(static_cast<double>(p.x) / resolution.width * displayed.width);
    const double y = displayed.y + std::trunc(static_cast<double>(p.y) / resolution.height * displayed.height);
    *out = wxPoint(static_cast<int>(std::trunc(static_cast<float>(x) / scale)),
                   static_cast<int>(std::trunc(static_cast<float>(y) / scale)));
    return true;
}

// Hands the functions above to the typed-script runtime under the class and member names that
// scripts use.
void InstallSystemNatives() {
    // The table holds functions of many signatures as plain pointers. The compiler therefore
    // cannot compare a function with its script declaration, and a changed parameter list has to
    // be matched there by hand.
    auto N = [](auto f) { return reinterpret_cast<void*>(f); };
    // A row names the class, the member and the function, and for a property the setter after it.
    // Overloads need more: the two Start rows differ in their parameter count, and the three To
    // rows, with four parameters each, in the list of parameter types. Delay and NextFrame have no
    // class name.
    static const ZbPlayerNative kNatives[] = {
        {"BrnObj", "To", N(&ToPoint), nullptr, 4, nullptr, "BrnField,point,float,Ease"},
        {"BrnObj", "To", N(&ToInt), nullptr, 4, nullptr, "BrnField,int,float,Ease"},
        {"BrnObj", "To", N(&ToFloat), nullptr, 4, nullptr, "BrnField,float,float,Ease"},
        {"BrnObj", "Duplicate", N(&Duplicate)},
        {"BrnObj", "Create", N(&Create)},
        {"BrnObj", "Remove", N(&Remove)},
        {"Brn", "Tween", N(&BrnTween)},
        {"Brn", "SetDelay", N(&BrnSetDelay)},
        {"Brn", "ExecuteObject", N(&ExecuteObject)},
        {"Object", "GetEntity", N(&ObjectGetEntity)},
        {"ObjectBehaviour", "Body", N(&BehaviourBody)},
        {nullptr, "Delay", N(&Delay)},
        {nullptr, "NextFrame", N(&NextFrame)},
        {"System", "CursorPos", N(&CursorPos), N(&SetCursorPos)},
        {"Character", "TextPosition", N(&TextPosition)},
        {"Character", "CurrentAnimation", N(&CurrentAnimation)},
        {"Animation", "Start", N(&AnimationStart), nullptr, 0},
        {"Animation", "Start", N(&AnimationStartReversed), nullptr, 1},
        {"Animation", "Stop", N(&AnimationStop)},
        {"ActiveAnimation", "GetSize", N(&ActiveGetSize)},
        {"ActiveAnimation", "GetInnerSize", N(&ActiveGetInnerSize)},
        {"ActiveAnimation", "GetCurrentSprite", N(&ActiveGetCurrentSprite)},
        {"Action", "Start", N(&ActionStart)},
        {"Action", "Stop", N(&ActionStop)},
        {"Action", "IsRunning", N(&ActionIsRunning)},
        {"Action", "GetActiveAction", N(&ActionGetActive)},
        {"Dialog", "CurrentOption", N(&DialogCurrentOption), N(&SetDialogCurrentOption)},
        {"Dialog", "ScrollPosition", N(&DialogScrollPosition), N(&SetDialogScrollPosition)},
        {"Dialog", "OptionCount", N(&DialogOptionCount)},
        {"Dialog", "SelectOption", N(&DialogSelectOption)},
        {"Curve", "CurveAt", N(&CurveAt)},
        {"Curve", "CurveDirection", N(&CurveDirection)},
        {"Curve", "CurveDerivate", N(&CurveDerivate)},
        {"Editor", "Message", N(&EditorMessage)},
        {"Editor", "RegisterActionPart", N(&EditorRegisterActionPart)},
        {"Editor", "Translation", N(&EditorTranslation)},
        {"Player", "RegisterActionPart", N(&PlayerRegisterActionPart)},
        {"MouseEvent", "Capture", N(&MouseEventLeftAlone)},
        {"MouseEvent", "Skip", N(&MouseEventLeftAlone)},
        {"ActionPartConfig", "Init", N(&zb_ActionPartConfig::Init)},
        {"APConfigLink", "Init", N(&recordInit<APConfigLink>)},
        {"APConfigLink", "Assign", N(&LinkAssign)},
        {"APConfigLink", "CleanUp", N(&LinkCleanUp)},
        {"APConfigIntegers", "Init", N(&recordInit<APConfigIntegers>)},
        {"APConfigIntegers", "Assign", N(&IntegersAssign)},
        {"APConfigIntegers", "CleanUp", N(&IntegersCleanUp)},
        {"APConfigInteger", "Init", N(&recordInit<APConfigInteger>)},
        {"APConfigInteger", "Assign", N(&IntegerAssign)},
        {"APConfigInteger", "CleanUp", N(&IntegerCleanUp)},
        {"APConfigLinkP", "Init", N(&recordInit<APConfigLinkP>)},
        {"APConfigLinkP", "Assign", N(&LinkPAssign)},
        {"APConfigLinkP", "CleanUp", N(&LinkPCleanUp)},
        {"APConfigLinkS", "Init", N(&recordInit<APConfigLinkS>)},
        {"APConfigLinkS", "Assign", N(&LinkSAssign)},
        {"APConfigLinkS", "CleanUp", N(&LinkSCleanUp)},
    };
    // A second call returns here, so the rows are not appended twice.
    static bool done = false;
    if (done)
        return;
    done = true;
    ZbAppendPlayerNatives(kNatives, static_cast<int>(sizeof kNatives / sizeof kNatives[0]));
}
