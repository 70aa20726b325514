// Game controllers from SDL's virtual joysticks, stick values, and haptics
// through a recording device (there is no force-feedback device here).
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <map>
#include <string>
#include <vector>

#include "player/control/gameController.h"
#include "testutil/capturedlog.h"

namespace {

// Every call of every recording device, in order.
std::vector<std::string>* g_calls = nullptr;

// Acts as a haptic device that records its calls. Notes from all devices go into one list, marked
// dev and the device's number, so a test can compare the order of calls across devices.
struct RecordingHaptic : THapticDevice {
    explicit RecordingHaptic(int n, unsigned supported, int axes) : number(n), query(supported), axisCount(axes) {}
    ~RecordingHaptic() override { note("close"); }
    void note(const std::string& s) {
        if (g_calls)
            g_calls->push_back("dev" + std::to_string(number) + " " + s);
    }
    int NumEffects() override { return 8; }
    unsigned Query() override { return query; }
    int NumAxes() override { return axisCount; }
    int NewEffect(SDL_HapticEffect& e) override {
        last = e;
        note("new " + std::to_string(e.type));
        // Ids count from 0 per device. The controller uploads its rumble effect first, so that
        // takes 0 and the first effect a test uploads gets 1 on that device.
        return nextId++;
    }
    int UpdateEffect(int id, SDL_HapticEffect& e) override {
        last = e;
        note("update " + std::to_string(id) + " " + std::to_string(e.leftright.large_magnitude) + " " +
             std::to_string(e.leftright.small_magnitude) + " " + std::to_string(e.leftright.length));
        return 0;
    }
    int RunEffect(int id, Uint32 n) override {
        note("run " + std::to_string(id) + " x" + std::to_string(n));
        return 0;
    }
    int StopEffect(int id) override {
        note("stop " + std::to_string(id));
        return 0;
    }
    int StopAll() override {
        note("stopAll");
        return 0;
    }
    int number;
    unsigned query;
    int axisCount;
    int nextId = 0;
    SDL_HapticEffect last{};
};

// Recording devices by number, as plain pointers. The controller owns the devices, so an entry can
// be used until its game controller is removed.
std::map<int, RecordingHaptic*> g_devices;

// Fixture with SDL's joystick subsystems running and the haptic opener replaced. A test sets
// withHaptics and supported before it adds a controller, because the opener reads them when a
// device is opened.
class Controllers : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
        g_calls = &calls;
        g_devices.clear();
        TGameController::SetHapticOpener([this](SDL_Joystick*) -> std::unique_ptr<THapticDevice> {
            if (!withHaptics)
                return nullptr;
            auto device = std::make_unique<RecordingHaptic>(++opened, supported, 2);
            g_devices[opened] = device.get();
            return device;
        });
        movex = movey = charmovex = charmovey = 0;
        stopped_char = false;
    }
    void TearDown() override {
        // Goes first, while the virtual joysticks, SDL and the call list still exist, since
        // destroying the controller also closes its devices, and closing writes a note.
        controller.reset();
        for (int index : attached)
            SDL_JoystickDetachVirtual(index);
        // The opener captures this fixture and is set on the class, not on one controller, so it
        // has to be cleared before the fixture goes.
        TGameController::SetHapticOpener(nullptr);
        g_calls = nullptr;
        SDL_QuitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER);
    }
    // A virtual game controller; its device index.
    int Attach() {
        const int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 6, 15, 0);
        // Newest first, so TearDown detaches from the highest device index down and the remaining
        // indexes do not shift. It also makes attached.back() the first device attached.
        attached.insert(attached.begin(), index);
        return index;
    }
    std::unique_ptr<TGameController> controller = std::make_unique<TGameController>();
    std::vector<std::string> calls;
    std::vector<int> attached;
    bool withHaptics = true;
    unsigned supported = 0xFFFF;
    int opened = 0;
};

TEST_F(Controllers, AddingTwiceKeepsOneRecordAndRemovingAnUnknownIdChangesNothing) {
    const int index = Attach();
    ASSERT_GE(index, 0) << SDL_GetError();
    ASSERT_EQ(SDL_IsGameController(index), SDL_TRUE);
    const int id = controller->AddGameController(index);
    ASSERT_GE(id, 0);
    EXPECT_EQ(controller->AddGameController(index), id);
    EXPECT_EQ(controller->GetControllerCount(), 1u);
    EXPECT_EQ(controller->RemoveGameController(id + 100), id + 100);
    EXPECT_EQ(controller->GetControllerCount(), 1u);
    // The rumble effect was made once, on the one device.
    EXPECT_EQ(calls, (std::vector<std::string>{"dev1 new 4"}));
    controller->RemoveGameController(id);
    EXPECT_EQ(controller->GetControllerCount(), 0u);
    EXPECT_EQ(calls.back(), "dev1 close");
    // A device that is no game controller.
    EXPECT_EQ(controller->AddGameController(999), -1);
}

TEST_F(Controllers, RumbleClampsItsStrengthsAndUses65000) {
    controller->AddGameController(Attach());
    calls.clear();
    struct {
        float large, small;
        int expectedLarge, expectedSmall;
    } cases[] = {{1.0f, 0.5f, 65000, 32500}, {2.0f, -1.0f, 65000, 0}, {0.0f, 0.25f, 0, 16250}};
    for (const auto& c : cases) {
        calls.clear();
        EXPECT_TRUE(controller->HapticStartRumble(c.large, c.small, 300));
        EXPECT_EQ(calls, (std::vector<std::string>{"dev1 update 0 " + std::to_string(c.expectedLarge) + " " +
                                                       std::to_string(c.expectedSmall) + " 300",
                                                   "dev1 run 0 x1"}));
    }
    EXPECT_TRUE(controller->HapticStopRumble());
}

// An id returned by the controller stands for pairs of a device and an SDL effect id, one pair per
// device that took the upload. HapticStartEffect and HapticStopEffect walk those pairs, while the
// HapticController calls take the SDL id directly.
TEST_F(Controllers, EffectsGetOneIdPerUploadAndRunOnlyOnTheirDevices) {
    controller->AddGameController(Attach());
    controller->AddGameController(Attach());
    ASSERT_EQ(controller->GetControllerCount(), 2u);
    calls.clear();
    // A constant effect with level -1 is uploaded with level 0, on both devices.
    EXPECT_EQ(controller->HapticNewEffectConstant(0, 1, 90, -1, -1, 500, -1, -1, -1, -1, -1, -1), 1);
    EXPECT_EQ(g_devices[1]->last.constant.level, 0);
    EXPECT_EQ(g_devices[1]->last.constant.direction.dir[0], 90);
    EXPECT_EQ(g_devices[2]->last.constant.length, 500u);
    // Two pairs for id 1: the next upload's id is 3.
    EXPECT_EQ(controller->HapticNewEffectLeftRight(2, 100, 1000, 2000), 3);
    // Types the builder does not take.
    CapturedLog log;
    EXPECT_EQ(controller->HapticNewEffectConstant(3, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1), -1);
    EXPECT_EQ(controller->HapticNewEffectPeriodic(0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1), -1);
    EXPECT_TRUE(log.Contains("Unsupported property for haptic constant effect"));
    calls.clear();
    EXPECT_TRUE(controller->HapticStartEffect(1));
    EXPECT_EQ(calls, (std::vector<std::string>{"dev1 run 1 x1", "dev2 run 1 x1"}));
    // Stopping reaches the same pairs; an SDL effect id goes to every device as it is.
    calls.clear();
    EXPECT_TRUE(controller->HapticStopEffect(1));
    // Here 2 is the SDL id of the left/right effect, after rumble 0 and constant 1; the
    // controller's own id for it is 3.
    EXPECT_TRUE(controller->HapticControllerStartEffect(2));
    EXPECT_TRUE(controller->HapticControllerStopEffect(0));
    EXPECT_EQ(calls, (std::vector<std::string>{"dev1 stop 1", "dev2 stop 1", "dev1 run 2 x1", "dev2 run 2 x1",
                                               "dev1 stop 0", "dev2 stop 0"}));
    // The first controller goes: its effect pairs go with it.
    calls.clear();
    // The first device attached is at the back of the list. Removal goes by instance id, so the
    // device index is translated first.
    controller->RemoveGameController(SDL_JoystickGetDeviceInstanceID(attached.back()));
    calls.clear();
    EXPECT_TRUE(controller->HapticStartEffect(1));
    EXPECT_EQ(calls, (std::vector<std::string>{"dev2 run 1 x1"}));
    EXPECT_FALSE(controller->HapticStartEffect(42));
    EXPECT_FALSE(controller->HapticStopEffect(42));
}

// What the constant, periodic and ramp effects share, read from an uploaded one.
struct DirectedFields {
    Uint16 type;
    Uint8 directionType;
    Sint32 direction;
    Uint32 length;
    Uint16 delay, attackLength, attackLevel, fadeLength, fadeLevel;
    bool operator==(const DirectedFields&) const = default;
};
// The SDL effect structs share no base but name these fields alike, so a template can read them.
// Of the direction, just the first value is taken.
template <class Effect>
DirectedFields directedFields(const Effect& e) {
    return {e.type,          e.direction.type, e.direction.dir[0], e.length,    e.delay,
            e.attack_length, e.attack_level,   e.fade_length,      e.fade_level};
}

// The numbers passed for length, delay, envelope and the effect's own values differ from one
// another within a case, so two swapped arguments in a builder show up in the comparison.
TEST_F(Controllers, DirectedEffectsCarryTheirDirectionTimesAndEnvelope) {
    controller->AddGameController(Attach());
    using Effect = SDL_HapticEffect;
    const struct {
        const char* name;
        int type;
        int (*upload)(TGameController&);
        DirectedFields (*shared)(const Effect&);
        std::vector<int> (*own)(const Effect&);
        std::vector<int> ownExpected;
    } cases[] = {
        {"constant",
         eEffectConstant,
         [](TGameController& c) {
             return c.HapticNewEffectConstant(eEffectConstant, 1, 90, -1, -1, 500, 20, 7, 30, 40, 50, 60);
         },
         [](const Effect& e) { return directedFields(e.constant); },
         [](const Effect& e) { return std::vector<int>{e.constant.level}; },
         {7}},
        {"periodic",
         eEffectSine,
         [](TGameController& c) {
             return c.HapticNewEffectPeriodic(eEffectSine, 1, 90, -1, -1, 500, 20, 100, 8, 9, 10, 30, 40, 50, 60);
         },
         [](const Effect& e) { return directedFields(e.periodic); },
         [](const Effect& e) {
             const SDL_HapticPeriodic& p = e.periodic;
             return std::vector<int>{p.period, p.magnitude, p.offset, p.phase};
         },
         {100, 8, 9, 10}},
        {"ramp",
         eEffectRamp,
         [](TGameController& c) {
             return c.HapticNewEffectRamp(eEffectRamp, 1, 90, -1, -1, 500, 20, 11, 12, 30, 40, 50, 60);
         },
         [](const Effect& e) { return directedFields(e.ramp); },
         [](const Effect& e) {
             return std::vector<int>{e.ramp.start, e.ramp.end};
         },
         {11, 12}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Stops here on failure, since last would otherwise still hold the effect of the case
        // before.
        ASSERT_GT(c.upload(*controller), 0);
        const Effect& e = g_devices[1]->last;
        // The expected type and direction go through the converters, which
        // EffectTypesAndDirections checks against fixed values.
        const DirectedFields expected{static_cast<Uint16>(ConvertHapticEffectType(c.type)),
                                      static_cast<Uint8>(ConvertHapticEffectDirection(1)),
                                      90,
                                      500u,
                                      20,
                                      30,
                                      40,
                                      50,
                                      60};
        EXPECT_EQ(e.type, expected.type);
        EXPECT_TRUE(c.shared(e) == expected);
        EXPECT_EQ(c.own(e), c.ownExpected);
    }
}

// The one device supports left/right effects alone. It refuses the condition effect, and as no
// device took the upload the result is -1.
TEST_F(Controllers, UnsupportedEffectsAreRefusedPerDevice) {
    supported = SDL_HAPTIC_LEFTRIGHT;
    controller->AddGameController(Attach());
    CapturedLog log;
    EXPECT_EQ(controller->HapticNewEffectCondition(7, 100, 0, 1, 2, 3, 4, 5, 6), -1);
    EXPECT_TRUE(log.Contains("does not support this effect")) << log.Text();
}

// Covers two states in turn: no controller at all, then a controller for which the opener returned
// null. The calls report failure by false or -1, and the empty list confirms that no haptic device
// was reached.
TEST_F(Controllers, HapticCallsWithoutADeviceDoNothing) {
    withHaptics = false;
    EXPECT_FALSE(controller->HapticStartRumble(1, 1, 10));
    EXPECT_EQ(controller->HapticNewEffectLeftRight(2, 1, 1, 1), -1);
    controller->AddGameController(Attach());
    EXPECT_FALSE(controller->HapticStartRumble(1, 1, 10));
    EXPECT_FALSE(controller->HapticStopRumble());
    EXPECT_FALSE(controller->HapticStopAll());
    EXPECT_FALSE(controller->HapticStartEffect(1));
    EXPECT_FALSE(controller->HapticControllerStartEffect(0));
    EXPECT_FALSE(controller->HapticStopEffect(1));
    EXPECT_FALSE(controller->HapticControllerStopEffect(0));
    EXPECT_EQ(controller->HapticNewEffectRamp(6, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1), -1);
    EXPECT_TRUE(calls.empty());
}

// The axes are judged separately: in the second case 5000 lies inside the dead zone of 8000 and
// gives 0, while 20000 gives 20.
TEST_F(Controllers, SticksGiveMouseAndCharacterMovement) {
    struct {
        wxPoint axes;
        int deadZone, c, x, y;
    } mouse[] = {
        {{9000, -9000}, 8000, 7000, 9, -9}, {{5000, 20000}, 8000, 7000, 0, 20}, {{9000, 9000}, 8000, 8000, 0, 0}};
    for (const auto& m : mouse) {
        controller->ControllerAxisMouseMove(m.axes, m.deadZone, m.c);
        EXPECT_EQ(movex, m.x);
        EXPECT_EQ(movey, m.y);
    }
    // Character movement keeps the raw axis value, here -9000, and zeroes an axis inside the dead
    // zone. stopped_char stays false while one axis is still outside it.
    controller->ControllerAxisCharacterMove(wxPoint(5000, -9000), 8000);
    EXPECT_EQ(charmovex, 0);
    EXPECT_EQ(charmovey, -9000);
    EXPECT_FALSE(stopped_char);
    controller->ControllerAxisCharacterMove(wxPoint(0, 0), 8000);
    EXPECT_EQ(charmovey, 0);
    EXPECT_TRUE(stopped_char);
}

// The globals are both input and output. The direction is scaled to a length of 100: (3000, 4000)
// has length 5000 and becomes (60, 80). A centred stick has length 0 and must come out as 0. The
// pixel step is returned separately and depends on size and speed as well.
TEST(ControllerMappings, TheCharacterStickStepsAtItsSizeAndSpeed) {
    struct {
        int x, y;
        float size;
        int speed;
        int nx, ny, sx, sy;
    } cases[] = {
        {3000, 4000, 100, 150, 60, 80, 6, 8},
        {0, 0, 100, 150, 0, 0, 0, 0},
        {-32768, 0, 10000, 10000, -100, 0, -30, 0},  // clamped to 30 pixels
    };
    for (const auto& c : cases) {
        charmovex = c.x;
        charmovey = c.y;
        stopped_char = true;
        const wxPoint step = CharacterStickStep(c.size, c.speed);
        EXPECT_EQ(charmovex, c.nx);
        EXPECT_EQ(charmovey, c.ny);
        EXPECT_EQ(step, wxPoint(c.sx, c.sy));
        EXPECT_FALSE(stopped_char);
    }
    // No fixture resets these globals for this test, so it leaves them at 0 itself.
    charmovex = charmovey = 0;
}

// A type becomes the bit at its position: 0 gives 1 and 10 gives 1 << 10 = 1024. Numbers without a
// counterpart give 0xFFFF, here type 11 and direction 0.
TEST(ControllerMappings, EffectTypesAndDirections) {
    EXPECT_EQ(ConvertHapticEffectType(0), 1u);
    EXPECT_EQ(ConvertHapticEffectType(10), 1024u);
    EXPECT_EQ(ConvertHapticEffectType(11), 0xFFFFu);
    EXPECT_EQ(ConvertHapticEffectDirection(1), unsigned(SDL_HAPTIC_POLAR));
    EXPECT_EQ(ConvertHapticEffectDirection(3), unsigned(SDL_HAPTIC_SPHERICAL));
    EXPECT_EQ(ConvertHapticEffectDirection(0), 0xFFFFu);
}

}  // namespace
