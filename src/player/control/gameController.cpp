// Game controllers, their rumble and their force-feedback effects.
#include "player/control/gameController.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "base/wxlog.h"

// Turns stick positions into movement globals and keeps a list of open controllers, each with an
// optional force-feedback device. Adding a controller opens its device and creates a rumble effect
// there at once, so starting a rumble later just updates and runs that effect. A script effect is
// built as an SDL structure, tried on each device, and recorded once per device that accepts it.
// Starting or stopping by script id goes through those records, and removing a controller deletes
// its own. A device must be closed before the controller it was opened from.
int movex = 0, movey = 0;
int charmovex = 0, charmovey = 0;
bool stopped_char = false;

namespace {

// Owns the SDL handle from construction and closes it on destruction. The calls pass SDL's results
// through unchanged, so 0 or an id means success and a negative value means failure.
class TSDLHapticDevice : public THapticDevice {
public:
    explicit TSDLHapticDevice(SDL_Haptic* haptic) : m_haptic(haptic) {}
    ~TSDLHapticDevice() override { SDL_HapticClose(m_haptic); }
    int NumEffects() override { return SDL_HapticNumEffects(m_haptic); }
    unsigned Query() override { return SDL_HapticQuery(m_haptic); }
    int NumAxes() override { return SDL_HapticNumAxes(m_haptic); }
    int NewEffect(SDL_HapticEffect& e) override { return SDL_HapticNewEffect(m_haptic, &e); }
    int UpdateEffect(int id, SDL_HapticEffect& e) override { return SDL_HapticUpdateEffect(m_haptic, id, &e); }
    int RunEffect(int id, Uint32 n) override { return SDL_HapticRunEffect(m_haptic, id, n); }
    int StopEffect(int id) override { return SDL_HapticStopEffect(m_haptic, id); }
    int StopAll() override { return SDL_HapticStopAll(m_haptic); }

private:
    SDL_Haptic* m_haptic;
};

// Yields null at each step that fails, which callers read as a controller without force feedback.
// The comparison with SDL_TRUE also rejects the negative error result of SDL_JoystickIsHaptic,
// which a plain truth test would accept.
std::unique_ptr<THapticDevice> openSDLHaptic(SDL_Joystick* joystick) {
    if (!joystick || SDL_JoystickIsHaptic(joystick) != SDL_TRUE)
        return nullptr;
    SDL_Haptic* haptic = SDL_HapticOpenFromJoystick(joystick);
    if (!haptic)
        return nullptr;
    return std::make_unique<TSDLHapticDevice>(haptic);
}

// The opener is a local static, built on first use, and is returned by reference so that
// SetHapticOpener can replace it in place.
THapticOpener& hapticOpener() {
    static THapticOpener opener = openSDLHaptic;
    return opener;
}

// Script values of -1 mean "not given".
int given(int v) { return v == -1 ? 0 : v; }
// Values outside 16 bits wrap: 70000 becomes 4464. A -1 becomes 0 instead of 65535.
Uint16 u16(int v) { return static_cast<Uint16>(given(v)); }
// Because -1 stands for "not given", a signed level of exactly -1 also comes out as 0, while -2
// passes through.
Sint16 s16(int v) { return static_cast<Sint16>(given(v)); }

// Fills just the components the chosen kind uses; the rest stay 0 from the initialisation.
SDL_HapticDirection direction(int kind, int d1, int d2, int d3) {
    SDL_HapticDirection d{};
    switch (kind) {
    // No direction is sent as a polar direction with angle 0, since the structure needs some valid
    // type.
    case eDirectionNone: d.type = SDL_HAPTIC_POLAR; break;
    case eDirectionPolar:
        d.type = SDL_HAPTIC_POLAR;
        d.dir[0] = given(d1);
        break;
    case eDirectionCartesian:
        d.type = SDL_HAPTIC_CARTESIAN;
        d.dir[0] = given(d1);
        d.dir[1] = given(d2);
        d.dir[2] = given(d3);
        break;
    case eDirectionSpherical:
        d.type = SDL_HAPTIC_SPHERICAL;
        d.dir[0] = given(d1);
        d.dir[1] = given(d2);
        break;
    // An unknown kind gets a type that matches none of the SDL kinds above, so it is not mistaken
    // for polar, whose value is 0.
    default: d.type = 0xFF; break;
    }
    return d;
}

// The -1 is also what HapticControllerEffectUpload returns on failure, so callers of the
// HapticNewEffect methods test for one value.
int refuseType() {
    BRN_LOG(wxLOG_Warning, L"Unsupported property for haptic constant effect");
    return -1;
}

// The magnitude of a rumble strength: clamped to 0..1 first, so that a
// strength above 1 cannot wrap the 16-bit magnitude.
Uint16 magnitude(float strength) {
    // Written as a negated comparison so that NaN also ends here; converting NaN to an integer
    // would be undefined.
    if (!(strength > 0.0f))
        return 0;
    if (strength > 1.0f)
        strength = 1.0f;
    // Strength 0.5 gives 32500 and full strength 65000, which stays below the 16-bit limit of
    // 65535.
    return static_cast<Uint16>(strength * 65000.0f);
}

// What the constant, periodic and ramp effects share: their kind, direction,
// length, delay and envelope.
template <class Effect>
void setDirected(Effect& effect, Uint16 type, int dir, int d1, int d2, int d3, int length, int delay, int attackLength,
                 int attackLevel, int fadeLength, int fadeLevel) {
    // SDL_HapticEffect is a union whose members all start with the type, so this writes the same
    // storage as the caller's e.type.
    effect.type = type;
    effect.direction = direction(dir, d1, d2, d3);
    // The length has 32 bits, unlike the delay and envelope times. Without given(), a -1 would
    // turn into SDL_HAPTIC_INFINITY and the effect would never end by itself.
    effect.length = static_cast<Uint32>(given(length));
    effect.delay = u16(delay);
    effect.attack_length = u16(attackLength);
    effect.attack_level = u16(attackLevel);
    effect.fade_length = u16(fadeLength);
    effect.fade_level = u16(fadeLevel);
}

// Runs an effect once or stops it; true where the device took the call.
bool runOrStop(THapticDevice& device, int sdlId, bool run) {
    return (run ? device.RunEffect(sdlId, 1) : device.StopEffect(sdlId)) == 0;
}

}  // namespace

// Rewrites the global stick vector as well as returning the step, so after this call charmovex and
// charmovey hold a direction of length about 100, no longer raw axis values.
wxPoint CharacterStickStep(float size, int speed) {
    // The length is divided by 100 so that dividing by it scales to 100: for (300, 400) it is 5,
    // which gives (60, 80). The products are taken in double because squares of large axis values
    // could overflow an int.
    const double len =
        std::sqrt(static_cast<double>(charmovex) * charmovex + static_cast<double>(charmovey) * charmovey) / 100;
    if (len != 0) {
        charmovex = static_cast<int>(charmovex / len);
        charmovey = static_cast<int>(charmovey / len);
    } else {
        charmovex = charmovey = 0;
    }
    stopped_char = false;
    auto step = [&](int direction) {
        // With size 100, speed 100 and direction 80 this is 5.33, and the conversion cuts it to 5.
        // Results between -1 and 1 become 0, so a small or slow character may not move in a frame.
        const double v = static_cast<double>(size * static_cast<float>(speed * direction)) * 0.02 / 30 / 100;
        return std::clamp(static_cast<int>(v), -30, 30);
    };
    return wxPoint(step(charmovex), step(charmovey));
}

// The enum values are the bit positions of SDL's effect flags, so type 2 (left/right) gives 4,
// which is SDL_HAPTIC_LEFTRIGHT. Renumbering the enum would break this mapping and the range
// checks in the HapticNewEffect methods.
unsigned ConvertHapticEffectType(int type) { return type >= 0 && type <= 10 ? 1u << type : 0xFFFFu; }

// Unlike direction(), this gives no polar fallback for eDirectionNone; it takes the default value.
unsigned ConvertHapticEffectDirection(int kind) {
    switch (kind) {
    case eDirectionPolar: return SDL_HAPTIC_POLAR;
    case eDirectionCartesian: return SDL_HAPTIC_CARTESIAN;
    case eDirectionSpherical: return SDL_HAPTIC_SPHERICAL;
    default: return 0xFFFF;
    }
}

TGameController::TGameController() = default;

TGameController::~TGameController() {
    // The device is reset by hand because the vector would otherwise destroy it after this body,
    // when its controller is already closed.
    for (GameControllerInfo& info : m_gamecontrollers) {
        info.haptic.reset();
        SDL_GameControllerClose(info.controller);
    }
}

// An empty opener brings back the SDL one. The change affects controllers added afterwards; those
// already open keep their device.
void TGameController::SetHapticOpener(THapticOpener opener) {
    hapticOpener() = opener ? std::move(opener) : THapticOpener(openSDLHaptic);
}

// The pointer leads into the vector, so it must not be kept across adding or removing a
// controller.
TGameController::GameControllerInfo* TGameController::find(SDL_JoystickID instance) {
    for (GameControllerInfo& info : m_gamecontrollers)
        if (info.instance == instance)
            return &info;
    return nullptr;
}

// Takes SDL's device index but returns the instance id, which is the number RemoveGameController
// expects. Returns -1 when the device is no game controller or cannot be opened.
int TGameController::AddGameController(int deviceIndex) {
    if (SDL_IsGameController(deviceIndex) != SDL_TRUE)
        return -1;
    SDL_GameController* controller = SDL_GameControllerOpen(deviceIndex);
    if (!controller)
        return -1;
    SDL_Joystick* joystick = SDL_GameControllerGetJoystick(controller);
    const SDL_JoystickID instance = SDL_JoystickInstanceID(joystick);
    // The instance id is known only once the controller is open, so a duplicate is detected after
    // opening. This comes before the haptic device is opened, so one controller never gets two
    // entries.
    if (find(instance)) {
        // SDL counts opens: this one goes, the first stays open.
        SDL_GameControllerClose(controller);
        return instance;
    }
    BRN_LOG(wxLOG_Info, L"Added controller: %s", SDL_GameControllerName(controller));  // null gives empty text
    GameControllerInfo info;
    info.controller = controller;
    info.instance = instance;
    // May be null; the controller is still listed and counted, and the haptic methods skip it.
    info.haptic = hapticOpener()(joystick);
    if (info.haptic) {
        BRN_LOG(wxLOG_Info, L"Haptic Effects: %d", info.haptic->NumEffects());
        BRN_LOG(wxLOG_Info, L"Haptic Query: %d", static_cast<int>(info.haptic->Query()));
        SDL_HapticEffect rumble{};
        rumble.type = SDL_HAPTIC_LEFTRIGHT;
        // A negative id means the device refused the effect; the rumble methods then pass over
        // this controller, though script effects may still be tried on it.
        info.rumble = info.haptic->NewEffect(rumble);
    }
    m_gamecontrollers.push_back(std::move(info));
    return instance;
}

// Returns the given id whether or not a controller matched.
int TGameController::RemoveGameController(int instance) {
    for (auto it = m_gamecontrollers.begin(); it != m_gamecontrollers.end(); ++it) {
        if (it->instance != instance)
            continue;
        // The device goes first, as in the destructor, and the name is logged while the controller
        // is still open.
        it->haptic.reset();
        BRN_LOG(wxLOG_Info, L"Closed controller: %s", SDL_GameControllerName(it->controller));  // null gives empty text
        SDL_GameControllerClose(it->controller);
        m_gamecontrollers.erase(it);
        // Its effects ended with the device; an id of another device's
        // effect must never be run there.
        std::erase_if(m_gamecontrollerHapticEffects, [&](const HapticEffect& e) { return e.device == instance; });
        // Needed because the erase has invalidated the iterator.
        break;
    }
    return instance;
}

void TGameController::ControllerAxisMouseMove(const wxPoint& axes, int deadZone, int c) {
    // A dead zone equal to c would divide by zero: no movement then.
    const int divisor = deadZone - c;
    // Widening to long long keeps std::abs defined for the smallest int. A value must exceed the
    // dead zone to count: with deadZone 8000 and c 7000 the divisor is 1000, so 16000 moves 16 and
    // 8000 moves 0.
    auto move = [&](int v) {
        return (std::abs(static_cast<long long>(v)) > deadZone && divisor != 0) ? v / divisor : 0;
    };
    movex = move(axes.x);
    movey = move(axes.y);
}

// Stores raw axis values for CharacterStickStep to scale. This method sets stopped_char but does
// not clear it; CharacterStickStep does that.
void TGameController::ControllerAxisCharacterMove(const wxPoint& axes, int deadZone) {
    // The old values are kept because the x part overwrites charmovex before the y part runs.
    const int oldx = charmovex, oldy = charmovey;
    if (std::abs(static_cast<long long>(axes.x)) > deadZone) {
        charmovex = axes.x;
    } else {
        charmovex = 0;
        if ((oldx != 0 || oldy != 0) && oldy == 0)
            stopped_char = true;
    }
    if (std::abs(static_cast<long long>(axes.y)) > deadZone) {
        charmovey = axes.y;
    } else {
        charmovey = 0;
        // charmovex is already the new value here. Letting go of a diagonal, from (9000, 9000) to
        // (0, 0), therefore sets the flag in this branch, while the x branch held back because
        // oldy was not 0.
        if ((oldy != 0 || charmovex != 0) && charmovex == 0)
            stopped_char = true;
    }
}

// True means that some device has a rumble effect to play; the results of the update and run calls
// do not change it.
bool TGameController::HapticStartRumble(float large, float small, unsigned length) {
    bool played = false;
    for (GameControllerInfo& info : m_gamecontrollers) {
        if (!info.haptic || info.rumble < 0)
            continue;
        SDL_HapticEffect effect{};
        effect.type = SDL_HAPTIC_LEFTRIGHT;
        effect.leftright.length = length;
        effect.leftright.large_magnitude = magnitude(large);
        effect.leftright.small_magnitude = magnitude(small);
        // The new strengths are loaded into the existing effect before it runs, so repeated
        // rumbles use up no further effect slots on the device.
        info.haptic->UpdateEffect(info.rumble, effect);
        info.haptic->RunEffect(info.rumble, 1);
        played = true;
    }
    return played;
}

bool TGameController::HapticStopRumble() {
    bool any = false;
    for (GameControllerInfo& info : m_gamecontrollers)
        if (info.haptic && info.rumble >= 0) {
            // Stops everything playing on the device, script effects included. Devices without a
            // rumble effect are left alone here, unlike in HapticStopAll.
            info.haptic->StopAll();
            any = true;
        }
    return any;
}

bool TGameController::hapticEffect(int effect, bool run) {
    bool took = false;
    // One script id can have a record for each of several devices. The call stands before "||
    // took" so that an earlier success does not short-circuit it and leave later devices out.
    for (const HapticEffect& e : m_gamecontrollerHapticEffects)
        if (e.id == effect)
            if (GameControllerInfo* info = find(e.device); info && info->haptic)
                took = runOrStop(*info->haptic, e.sdlId, run) || took;
    return took;
}

// An SDL id is numbered per device, so the same number may name a different effect on each one, or
// none. As in hapticEffect, each device is called even after one has succeeded.
bool TGameController::hapticControllerEffect(int sdlEffect, bool run) {
    bool took = false;
    for (GameControllerInfo& info : m_gamecontrollers)
        if (info.haptic)
            took = runOrStop(*info.haptic, sdlEffect, run) || took;
    return took;
}

bool TGameController::HapticStartEffect(int effect) { return hapticEffect(effect, true); }

bool TGameController::HapticStopEffect(int effect) { return hapticEffect(effect, false); }

bool TGameController::HapticControllerStartEffect(int sdlEffect) { return hapticControllerEffect(sdlEffect, true); }

bool TGameController::HapticControllerStopEffect(int sdlEffect) { return hapticControllerEffect(sdlEffect, false); }

bool TGameController::HapticStopAll() {
    bool any = false;
    for (GameControllerInfo& info : m_gamecontrollers)
        if (info.haptic) {
            info.haptic->StopAll();
            any = true;
        }
    return any;
}

// Offers the effect to each device and returns one script id for all that accept it, or -1 when
// none does.
int TGameController::HapticControllerEffectUpload(int type, SDL_HapticEffect effect) {
    if (m_gamecontrollers.empty())
        return -1;
    // Fixed before the loop so that all devices share the id. The counter then grows once per
    // accepting device: if two accept id 1, the next effect gets id 3. Ids may skip numbers but do
    // not repeat, even after records are removed.
    const int id = m_effectsMade + 1;
    const unsigned bit = ConvertHapticEffectType(type);
    bool accepted = false;
    for (GameControllerInfo& info : m_gamecontrollers) {
        if (!info.haptic)
            continue;
        // Query returns the device's supported features as bits, so one controller lacking this
        // kind is skipped without failing the others.
        if ((info.haptic->Query() & bit) == 0) {
            BRN_LOG(wxLOG_Warning, L"controller: %s does not support this effect",
                    SDL_GameControllerName(info.controller));  // null gives empty text
            continue;
        }
        const int sdlId = info.haptic->NewEffect(effect);
        // A device that supports the kind can still refuse it, for example when its effect slots
        // are full; no record is made for it then.
        if (sdlId < 0)
            continue;
        m_gamecontrollerHapticEffects.push_back(HapticEffect{id, sdlId, info.instance});
        ++m_effectsMade;
        accepted = true;
    }
    return accepted ? id : -1;
}

int TGameController::HapticNewEffectConstant(int type, int dir, int d1, int d2, int d3, int length, int delay,
                                             int level, int attackLength, int attackLevel, int fadeLength,
                                             int fadeLevel) {
    if (type != eEffectConstant)
        return refuseType();
    SDL_HapticEffect e{};
    e.type = static_cast<Uint16>(ConvertHapticEffectType(type));
    // Passing e.constant picks the union member to fill; the level is set afterwards because
    // setDirected covers only what the directed kinds share.
    setDirected(e.constant, e.type, dir, d1, d2, d3, length, delay, attackLength, attackLevel, fadeLength, fadeLevel);
    e.constant.level = s16(level);
    return HapticControllerEffectUpload(type, e);
}

int TGameController::HapticNewEffectPeriodic(int type, int dir, int d1, int d2, int d3, int length, int delay,
                                             int period, int magnitudeValue, int offset, int phase, int attackLength,
                                             int attackLevel, int fadeLength, int fadeLevel) {
    if (type < eEffectSine || type > eEffectSawtoothDown)
        return refuseType();
    SDL_HapticEffect e{};
    e.type = static_cast<Uint16>(ConvertHapticEffectType(type));
    setDirected(e.periodic, e.type, dir, d1, d2, d3, length, delay, attackLength, attackLevel, fadeLength, fadeLevel);
    e.periodic.period = u16(period);
    // The magnitude is signed here, unlike the rumble magnitudes, so a negative value is kept.
    e.periodic.magnitude = s16(magnitudeValue);
    e.periodic.offset = s16(offset);
    e.periodic.phase = u16(phase);
    return HapticControllerEffectUpload(type, e);
}

int TGameController::HapticNewEffectCondition(int type, int length, int delay, int rightSat, int leftSat,
                                              int rightCoeff, int leftCoeff, int deadBand, int center) {
    if (type < eEffectSpring || type > eEffectFriction)
        return refuseType();
    SDL_HapticEffect e{};
    e.type = static_cast<Uint16>(ConvertHapticEffectType(type));
    e.condition.type = e.type;
    e.condition.length = static_cast<Uint32>(given(length));
    e.condition.delay = u16(delay);
    // One structure is sent to all devices, so it is filled for the one with the most axes: with
    // devices of 1 and 2 axes, two entries are set.
    int axes = 0;
    for (GameControllerInfo& info : m_gamecontrollers)
        if (info.haptic)
            axes = std::max(axes, info.haptic->NumAxes());
    // SDL's condition arrays have three entries, which the cap of 3 respects whatever a device
    // reports. Each axis gets the same values.
    for (int a = 0; a < std::min(axes, 3); ++a) {
        e.condition.right_sat[a] = u16(rightSat);
        e.condition.left_sat[a] = u16(leftSat);
        e.condition.right_coeff[a] = s16(rightCoeff);
        e.condition.left_coeff[a] = s16(leftCoeff);
        e.condition.deadband[a] = u16(deadBand);
        e.condition.center[a] = s16(center);
    }
    return HapticControllerEffectUpload(type, e);
}

int TGameController::HapticNewEffectRamp(int type, int dir, int d1, int d2, int d3, int length, int delay, int start,
                                         int end, int attackLength, int attackLevel, int fadeLength, int fadeLevel) {
    if (type != eEffectRamp)
        return refuseType();
    SDL_HapticEffect e{};
    e.type = static_cast<Uint16>(ConvertHapticEffectType(type));
    setDirected(e.ramp, e.type, dir, d1, d2, d3, length, delay, attackLength, attackLevel, fadeLength, fadeLevel);
    // Start and end are signed, so a ramp can cross zero.
    e.ramp.start = s16(start);
    e.ramp.end = s16(end);
    return HapticControllerEffectUpload(type, e);
}

int TGameController::HapticNewEffectLeftRight(int type, int length, int large, int small) {
    if (type != eEffectLeftRight)
        return refuseType();
    SDL_HapticEffect e{};
    e.type = SDL_HAPTIC_LEFTRIGHT;
    e.leftright.type = e.type;
    e.leftright.length = static_cast<Uint32>(given(length));
    // Takes raw 16-bit magnitudes from the script, not the 0..1 strengths of HapticStartRumble,
    // and so does no clamping.
    e.leftright.large_magnitude = u16(large);
    e.leftright.small_magnitude = u16(small);
    return HapticControllerEffectUpload(type, e);
}
