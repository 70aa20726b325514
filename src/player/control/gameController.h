// The open game controllers with their force-feedback devices: controllers
// come and go as SDL reports them, sticks that scripts forward steer the
// pointer and the character, and rumble and force-feedback effects play on
// the devices that accepted them.
#pragma once

#include <SDL2/SDL_gamecontroller.h>
#include <SDL2/SDL_haptic.h>

#include <functional>
#include <memory>
#include <vector>

#include "base/wxgeometry.h"

// Pointer and character movement from the sticks, read by the frame loop.
extern int movex, movey;
extern int charmovex, charmovey;
extern bool stopped_char;

enum TControllerEffectType : int {
    eEffectConstant = 0,
    eEffectSine = 1,
    eEffectLeftRight = 2,
    eEffectTriangle = 3,
    eEffectSawtoothUp = 4,
    eEffectSawtoothDown = 5,
    eEffectRamp = 6,
    eEffectSpring = 7,
    eEffectDamper = 8,
    eEffectInertia = 9,
    eEffectFriction = 10,
};
enum TControllerEffectDirection : int {
    eDirectionNone = 0,
    eDirectionPolar = 1,
    eDirectionCartesian = 2,
    eDirectionSpherical = 3
};

// The frame's character step from the stick: scales (charmovex, charmovey)
// to length 100 and clears stopped_char; the step of a character of this
// size and speed, each axis within -30..30.
wxPoint CharacterStickStep(float size, int speed);

unsigned ConvertHapticEffectType(int type);
unsigned ConvertHapticEffectDirection(int direction);

// One force-feedback device: the few SDL_Haptic calls the effects need.
class THapticDevice {
public:
    virtual ~THapticDevice() = default;
    virtual int NumEffects() = 0;
    virtual unsigned Query() = 0;
    virtual int NumAxes() = 0;
    virtual int NewEffect(SDL_HapticEffect& effect) = 0;
    virtual int UpdateEffect(int effect, SDL_HapticEffect& data) = 0;
    virtual int RunEffect(int effect, Uint32 iterations) = 0;
    virtual int StopEffect(int effect) = 0;
    virtual int StopAll() = 0;
};

// Opens the force-feedback device of a controller's joystick; null without one.
using THapticOpener = std::function<std::unique_ptr<THapticDevice>(SDL_Joystick*)>;

class TGameController {
public:
    TGameController();
    virtual ~TGameController();
    TGameController(const TGameController&) = delete;
    TGameController& operator=(const TGameController&) = delete;

    int AddGameController(int deviceIndex);
    int RemoveGameController(int instance);
    size_t GetControllerCount() const { return m_gamecontrollers.size(); }

    void ControllerAxisMouseMove(const wxPoint& axes, int deadZone, int c);
    void ControllerAxisCharacterMove(const wxPoint& axes, int deadZone);

    bool HapticStartRumble(float large, float small, unsigned length);
    bool HapticStopRumble();
    bool HapticStartEffect(int effect);
    bool HapticStopEffect(int effect);
    bool HapticControllerStartEffect(int sdlEffect);
    bool HapticControllerStopEffect(int sdlEffect);
    bool HapticStopAll();

    int HapticNewEffectConstant(int type, int direction, int d1, int d2, int d3, int length, int delay, int level,
                                int attackLength, int attackLevel, int fadeLength, int fadeLevel);
    int HapticNewEffectPeriodic(int type, int direction, int d1, int d2, int d3, int length, int delay, int period,
                                int magnitude, int offset, int phase, int attackLength, int attackLevel, int fadeLength,
                                int fadeLevel);
    int HapticNewEffectCondition(int type, int length, int delay, int rightSat, int leftSat, int rightCoeff,
                                 int leftCoeff, int deadBand, int center);
    int HapticNewEffectRamp(int type, int direction, int d1, int d2, int d3, int length, int delay, int start, int end,
                            int attackLength, int attackLevel, int fadeLength, int fadeLevel);
    int HapticNewEffectLeftRight(int type, int length, int large, int small);
    int HapticControllerEffectUpload(int type, SDL_HapticEffect effect);

    // Tests put a recording device in place of SDL's.
    static void SetHapticOpener(THapticOpener opener);

private:
    struct GameControllerInfo {
        SDL_GameController* controller = nullptr;
        SDL_JoystickID instance = -1;
        std::unique_ptr<THapticDevice> haptic;
        int rumble = -1;
    };
    // A script effect id on one device.
    struct HapticEffect {
        int id;
        int sdlId;
        SDL_JoystickID device;
    };
    GameControllerInfo* find(SDL_JoystickID instance);
    // Runs (or stops) a script effect on each device it was made on, or an
    // SDL effect id on every device; true where any device took it.
    bool hapticEffect(int effect, bool run);
    bool hapticControllerEffect(int sdlEffect, bool run);

    std::vector<GameControllerInfo> m_gamecontrollers;
    std::vector<HapticEffect> m_gamecontrollerHapticEffects;
    int m_effectsMade = 0;
};
