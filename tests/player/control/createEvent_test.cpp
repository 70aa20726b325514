// Synthetic input from scripts: the SDL events "createEvent" queues, the
// stick values it sets, and the engine-event entry points by wide names.
#include "input_fixture.h"

#include <SDL2/SDL.h>

#include "player/main/mainSDL.h"
#include "testutil/capturedlog.h"

namespace controltest {
namespace {

// Reads the queued events straight from SDL. That queue belongs to the whole process, so it is
// flushed before and after each test.
class CreateEvent : public InputTest {
protected:
    void SetUp() override {
        InputTest::SetUp();
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS), 0);
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        ASSERT_TRUE(LoadInput(HeroProject()));
    }
    void TearDown() override {
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        SDL_QuitSubSystem(SDL_INIT_EVENTS);
        // The stick values are globals and would carry over into the next test.
        movex = movey = charmovex = charmovey = 0;
        stopped_char = false;
        InputTest::TearDown();
    }
    // Takes the events off the queue, including those it filters out, so a second call returns
    // only what was queued in between.
    std::vector<SDL_Event> Queued() {
        std::vector<SDL_Event> out;
        SDL_Event e;
        // Only input: the process's other subsystems may queue their own.
        while (SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0)
            if ((e.type >= SDL_KEYDOWN && e.type <= SDL_MOUSEWHEEL) ||
                (e.type >= SDL_CONTROLLERAXISMOTION && e.type <= SDL_CONTROLLERBUTTONUP))
                out.push_back(e);
        return out;
    }
};

TEST_F(CreateEvent, EachTypeQueuesItsEvent) {
    // The chain of "and" stops at the first refused call, so ok is true only when all five were
    // accepted.
    ASSERT_TRUE(Run("ok = createEvent(4, 30, 40) and createEvent(11, {x = 0, y = 0}, 97, 1) and "
                    "createEvent(12, 0, 0, 3, 5) and createEvent(14, 7, 0, 2, -40000) and createEvent(7)"));
    EXPECT_EQ(Global("ok"), "true");
    const std::vector<SDL_Event> q = Queued();
    // Five calls give six events, because the mouse button of the first call is preceded by a
    // motion to its point.
    ASSERT_EQ(q.size(), 6u);
    EXPECT_EQ(q[0].type, unsigned(SDL_MOUSEMOTION));
    EXPECT_EQ(q[0].motion.x, 30);
    EXPECT_EQ(q[1].type, unsigned(SDL_MOUSEBUTTONDOWN));
    EXPECT_EQ(q[1].button.button, SDL_BUTTON_RIGHT);
    EXPECT_EQ(q[1].button.clicks, 1);
    EXPECT_EQ(q[2].type, unsigned(SDL_KEYUP));
    EXPECT_EQ(q[2].key.keysym.sym, 97);
    EXPECT_EQ(q[2].key.keysym.mod, 1);
    EXPECT_EQ(q[3].type, unsigned(SDL_CONTROLLERBUTTONDOWN));
    EXPECT_EQ(q[3].cbutton.button, 3);
    EXPECT_EQ(q[3].cbutton.which, 5);
    EXPECT_EQ(q[4].type, unsigned(SDL_CONTROLLERAXISMOTION));
    EXPECT_EQ(q[4].caxis.axis, 2);
    // -40000 does not fit the 16-bit axis value and is held at the lower limit; a plain conversion
    // would wrap to 25536 and turn the direction round.
    EXPECT_EQ(q[4].caxis.value, -32768);
    EXPECT_EQ(q[4].caxis.which, 7);
    EXPECT_EQ(q[5].type, unsigned(SDL_MOUSEWHEEL));
    EXPECT_EQ(q[5].wheel.y, 1);
}

// Sticks bypass the SDL queue and write the movement values directly. The small deflections -300
// and 100 end as 0, while 9000 arrives as 9 through type 8 and 20000 unchanged through type 9.
TEST_F(CreateEvent, SticksSetTheMovementValuesAndUnknownTypesAreRefused) {
    ASSERT_TRUE(Run("createEvent(8, 9000, -300, 8000, 7000)\ncreateEvent(9, 20000, 100, 8000)"));
    EXPECT_TRUE(Queued().empty());
    EXPECT_EQ(movex, 9);
    EXPECT_EQ(movey, 0);
    EXPECT_EQ(charmovex, 20000);
    EXPECT_EQ(charmovey, 0);
    CapturedLog log;
    // A refusal is no Lua error: the chunk runs through, and the script sees false as the result.
    ASSERT_TRUE(Run("refused = createEvent(99)"));
    EXPECT_EQ(Global("refused"), "false");
    EXPECT_TRUE(log.Contains("Event can't be pushed: there is no event type 99")) << log.Text();
    // Haptics without a controller answer no.
    ASSERT_TRUE(Run("r = startHapticRumble(1, 1, 100)\ne = createHapticEffectLeftRight(2, 100, 1, 1)"));
    EXPECT_EQ(Global("r"), "false");
    EXPECT_EQ(Global("e"), "-1");
}

TEST_F(CreateEvent, APointOutsideTheWindowIsRefusedWithALogLine) {
    // The limits in the cases follow from this size: x runs from 0 to 319 and y from 0 to 199, so
    // 320 and 200 are the first values outside.
    ASSERT_EQ(control->GetGameSize(), wxSize(320, 200));
    const struct {
        const char* call;
        bool pushed;
    } cases[] = {
        {"createEvent(0, -1, 5)", false},   {"createEvent(1, 320, 10)", false},
        {"createEvent(4, 10, 200)", false}, {"createEvent(5, {x = -500, y = 9999})", false},
        {"createEvent(0, 319, 199)", true}, {"createEvent(2, 0, 0)", true},
    };
    for (const auto& c : cases) {
        // A new log per case, so a line from an earlier refusal can't satisfy a later one.
        CapturedLog log;
        ASSERT_TRUE(Run(std::string("ok = ") + c.call));
        EXPECT_EQ(Global("ok"), c.pushed ? "true" : "false") << c.call;
        EXPECT_EQ(log.Contains("lies outside the window"), !c.pushed) << c.call << log.Text();
        // An accepted call queues two events, a refused one not even the motion. Reading them also
        // empties the queue for the next case.
        EXPECT_EQ(Queued().size(), c.pushed ? 2u : 0u) << c.call;
    }
}

TEST_F(CreateEvent, EngineEventsByWideNamesQueueOrRunAtOnce) {
    ASSERT_TRUE(
        Run("function onEngine(n, a) note(n .. ' ' .. a) end\nregisterEventHandler('engineEvent', 'onEngine')"));
    Clear();
    // The wide character has to reach the script as UTF-8: U+00E4 becomes the bytes C3 A4 expected
    // below.
    PushEngineEvent(wxString(L"Queued"), wxString(L"\u00e4"));
    HandleEngineEvent(wxString(L"AtOnce"), wxString(L"x"));
    EXPECT_EQ(Calls("AtOnce"), std::vector<std::string>{"AtOnce x"});
    EXPECT_TRUE(Calls("Queued").empty());
    // The pushed event waits for this update, whereas the handled one had already run its handler
    // before the call returned.
    control->UpdateAt(5000);
    EXPECT_EQ(Calls("Queued"), std::vector<std::string>{"Queued \xc3\xa4"});
}

}  // namespace
}  // namespace controltest
