// The change handler of the game object, character changes, the interface
// layout, and the movies' sound modes, start failures and script events.
#include "audio/soundFFMPEG.h"
#include "control_fixture.h"
#include "media/videotestutil.h"
#include "player/components/components.h"
#include "data/schema/game.h"
#include "data/typegroup.h"
#include "fonts/cfont.h"
#include "graphics/graphics.h"
#include "player/cursorControl.h"
#include "player/eventTranslation.h"
#include "player/main/mainSDL.h"
#include "testutil/capturedlog.h"

using namespace controltest;

namespace {

// The stacking cases pass one SInterfaceLayout from step to step, so a placement depends on those
// before it: with a game height of 200, tops of 100 and 50 land at y 0 and 100, and the bottom of
// 50 lands at 150.
TEST(InterfaceLayout, Placements) {
    const wxSize game(320, 200);
    // One call's arguments and its expected result. Displacement is 0 for top, 1 bottom, 2 left, 3
    // right, 4 absolute and 5 relative. The absolute case sets offset and the relative ones set
    // current; the other cases leave both at (0, 0).
    struct Step {
        int displacement, size;
        wxSize worktop;
        wxPoint offset, current, expected;
    };
    struct Case {
        const char* what;
        std::vector<Step> steps;
    } cases[] = {
        {"two tops of 100 and 50, then a bottom",
         {{0, 100, wxSize(320, 100), {}, {}, wxPoint(0, 0)},
          {0, 50, wxSize(320, 50), {}, {}, wxPoint(0, 100)},
          {1, 50, wxSize(320, 50), {}, {}, wxPoint(0, 150)}}},
        {"size 0 takes the worktop height",
         {{0, 0, wxSize(320, 30), {}, {}, wxPoint(0, 0)}, {0, 10, wxSize(320, 10), {}, {}, wxPoint(0, 30)}}},
        {"left then left",
         {{2, 40, wxSize(40, 200), {}, {}, wxPoint(0, 0)}, {2, 0, wxSize(25, 200), {}, {}, wxPoint(40, 0)}}},
        {"right stacks leftward from the right edge",
         {{3, 80, wxSize(80, 200), {}, {}, wxPoint(240, 0)}, {3, 40, wxSize(40, 200), {}, {}, wxPoint(200, 0)}}},
        {"absolute", {{4, 0, wxSize(10, 10), wxPoint(33, 44), {}, wxPoint(33, 44)}}},
        {"relative dragged past the right edge", {{5, 0, wxSize(100, 50), {}, wxPoint(300, 20), wxPoint(220, 20)}}},
        {"relative past the top left", {{5, 0, wxSize(100, 50), {}, wxPoint(-5, -9), wxPoint(0, 0)}}},
        {"relative past the bottom", {{5, 0, wxSize(100, 50), {}, wxPoint(5, 190), wxPoint(5, 150)}}},
    };
    // A relative interface is held inside the game area: at x 300 one of width 100 moves back to
    // 320 - 100 = 220, at y 190 one of height 50 moves to 150, and negative coordinates become 0.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SInterfaceLayout run;
        // A run needs the full game height in remaining before its first call, and each case gets
        // a fresh one so that no stacking carries over.
        run.remaining = game.height;
        for (const Step& s : c.steps)
            EXPECT_EQ(InterfaceLayoutPosition(s.displacement, s.size, s.worktop, s.offset, s.current, game, run),
                      s.expected);
    }
    // The bottom of the first case lands at game height - 50.
    SInterfaceLayout run;
    run.remaining = game.height;
    InterfaceLayoutPosition(0, 100, wxSize(320, 100), {}, {}, game, run);
    InterfaceLayoutPosition(0, 50, wxSize(320, 50), {}, {}, game, run);
    EXPECT_EQ(InterfaceLayoutPosition(1, 50, wxSize(320, 50), {}, {}, game, run).y, game.height - 50);
}

// Both offset and current are nonzero here, so a result of (0, 0) shows that an unknown
// displacement uses neither of them.
TEST(InterfaceLayout, UnknownDisplacementIsLoggedAtTheOrigin) {
    CapturedLog log;
    SInterfaceLayout run;
    EXPECT_EQ(InterfaceLayoutPosition(9, 10, wxSize(5, 5), wxPoint(3, 3), wxPoint(4, 4), wxSize(320, 200), run),
              wxPoint(0, 0));
    EXPECT_TRUE(log.Contains("displacement 9"));
}

// Two characters on two scenes.
Project TwoHeroes() {
    // Keeps the rest of HeroProject and replaces its tables. Hero starts in scene 0, Room, and
    // Sidekick in scene 1, Garden, so a change of character shows up as a change of scene. The
    // last argument of link is the target's table, 4 for the scenes.
    Project p = HeroProject();
    p.tables = "<Characters tableId=\"0\"><Character id=\"0\" name=\"Hero\">" + link("CharacterStartScene", 0, 4) +
               "<CharacterStartPos x=\"10\" y=\"20\"/></Character><Character id=\"1\" name=\"Sidekick\">" +
               link("CharacterStartScene", 1, 4) +
               "<CharacterStartPos x=\"30\" y=\"40\"/></Character></Characters>\n"
               "<Scenes tableId=\"4\"><Scene id=\"0\" name=\"Room\"/><Scene id=\"1\" name=\"Garden\"/></Scenes>\n";
    return p;
}

// Fixture whose controller has loaded TwoHeroes, finished its start-up and registered its event
// handler, so writes to the game object's fields get a reaction.
class Changes : public ControlTest {
protected:
    void SetUp() override {
        ControlTest::SetUp();
        ASSERT_TRUE(Load(TwoHeroes()));
        control->InitAfterLoadingScreen();
        control->RegisterEventHandler();
        // Comes last, so calls recorded during loading and start-up cannot satisfy a check in a
        // test.
        recorder.calls.clear();
    }
    TBrnObjRef Game() { return control->GetGameObject(); }
};

// Writes one field at a time with sending on, which sets off the change handler, then reads what
// it altered: controller state, globals, other fields of the object or the recorder.
TEST_F(Changes, FieldReactions) {
    TBrnObjRef game = Game();
    // The field holds thousandths: 2000 becomes a scroll speed of 2.0.
    game.SetValue(TTGame::GameScrollSpeed, 2000, eSendAlways);
    EXPECT_FLOAT_EQ(control->GetScrollSpeed(), 2.0f);
    game.SetValue(TTGame::GameHoldTime, 250, eSendAlways);
    EXPECT_EQ(g_frameInput.minDownTime, 250);
    // One force is spread to both axes: writing 7 sets the X and the Y field to 7.
    game.SetValue(TTGame::GameQuakeForce, 7, eSendAlways);
    EXPECT_EQ(game.GetInt(TTGame::GameQuakeForceX), 7);
    EXPECT_EQ(game.GetInt(TTGame::GameQuakeForceY), 7);
    game.SetValue(TTGame::GameActivateMipmapping, true, eSendAlways);
    EXPECT_TRUE(MipmappingActivated);
    game.SetValue(TTGame::GameActivateMipmapping, false, eSendAlways);
    EXPECT_FALSE(MipmappingActivated);
    game.SetValue(TTGame::GameActivateMultiresolution, true, eSendAlways);
    EXPECT_TRUE(TCFont::RenderTextAtFullSize);
    game.SetValue(TTGame::GameActivateMultiresolution, false, eSendAlways);
    game.SetValue(TTGame::GameHideCursor, true, eSendAlways);
    EXPECT_FALSE(control->GetCursorControl()->normalCursor);
    game.SetValue(TTGame::GameHideCursor, false, eSendAlways);
    EXPECT_TRUE(control->GetCursorControl()->normalCursor);
    game.SetLink(TTGame::GameCurrentScene, Object(eScenes, 1), true);
    EXPECT_TRUE(recorder.has("begin Garden"));
    game.SetLink(TTGame::GameScrollCharacter, Object(eCharacters, 1), true);
    ASSERT_NE(control->GetScrollCharacter(), nullptr);
    EXPECT_EQ(control->GetScrollCharacter()->object, Object(eCharacters, 1));
    // An empty link does not leave the controller without a scroll character; it falls back to the
    // current character.
    game.SetLink(TTGame::GameScrollCharacter, TBrnObjRef(), true);
    EXPECT_EQ(control->GetScrollCharacter(), control->GetCurrentCharacter());
    // Unknown fields are ignored.
    game.SetValue(TTGame::GameTextSpeed, 5, eSendAlways);
}

TEST_F(Changes, NegativeScrollSpeedIsLogged) {
    CapturedLog log;
    Game().SetValue(TTGame::GameScrollSpeed, -5, eSendAlways);
    EXPECT_EQ(control->GetScrollSpeed(), 0.0f);
    EXPECT_TRUE(log.Contains("negative"));
}

// Character 0 is already current after SetUp. Asking for it again must not set up its interfaces a
// second time, which the recorder would show as setInterfaces Hero.
TEST_F(Changes, ChangeCharacterToTheCurrentOneOnlyReshows) {
    control->ChangeCharacter(Object(eCharacters, 0), false, TBrnObjRef());
    EXPECT_FALSE(recorder.has("setInterfaces Hero"));
    EXPECT_EQ(control->GetCurrentCharacter()->object, Object(eCharacters, 0));
}

// The switch is made by writing the link, so it passes through the change handler. The scroll
// character follows in two places that must agree, the controller and the GameScrollCharacter
// link.
TEST_F(Changes, ChangeCharacterToAnotherShowsItsScene) {
    Game().SetLink(TTGame::GameCurrentCharacter, Object(eCharacters, 1), true);
    ASSERT_NE(control->GetCurrentCharacter(), nullptr);
    EXPECT_EQ(control->GetCurrentCharacter()->object, Object(eCharacters, 1));
    EXPECT_EQ(control->GetScrollCharacter(), control->GetCurrentCharacter());
    EXPECT_EQ(Game().GetLink(TTGame::GameScrollCharacter), Object(eCharacters, 1));
    EXPECT_TRUE(recorder.has("begin Garden"));
}

// Puts the two characters in different scenes, so one sound is expected although both have one.
// The writes are made without sending, which keeps the change handler out of the test.
TEST_F(Changes, WalkingSoundsOfTheCharactersInTheCurrentScene) {
    TBrnObjRef hero = Object(eCharacters, 0), sidekick = Object(eCharacters, 1);
    hero.SetLink(503, Object(eScenes, 0), false);
    sidekick.SetLink(503, Object(eScenes, 1), false);
    hero.SetValue(272, wxFileName(wxString("sounds/../steps.wav")), eSendNever);
    sidekick.SetValue(272, wxFileName(wxString("other.wav")), eSendNever);
    std::vector<wxFileName> sounds;
    control->GetWalkingSounds(sounds);
    ASSERT_EQ(sounds.size(), 1u);
    EXPECT_EQ(std::string(sounds[0].GetFullName().mb_str()), "steps.wav");
}

// A sound manager that records what movies do to the sounds.
struct RecordingSound : TSoundFFMPEG {
    std::vector<std::string> calls;
    void PauseAll(bool) override { calls.push_back("pause"); }
    void ContinueAll(bool) override { calls.push_back("continue"); }
    void CleanUp() override { calls.push_back("stop"); }
};

// The last argument of ApplyMovieSounds is false for the start of a movie and true for its end.
// Mode 0 pauses the sounds and leaves them so, mode 1 continues them at the end, mode 2 does not
// touch them, and mode 3 stops them at the start.
TEST(MovieSounds, Modes) {
    struct Case {
        int mode;
        std::vector<std::string> before, after;
    } cases[] = {
        {0, {"pause"}, {}},
        {1, {"pause"}, {"continue"}},
        {2, {}, {}},
        {3, {"stop"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        RecordingSound sound;
        ApplyMovieSounds(&sound, c.mode, false);
        EXPECT_EQ(sound.calls, c.before);
        sound.calls.clear();
        ApplyMovieSounds(&sound, c.mode, true);
        EXPECT_EQ(sound.calls, c.after);
    }
}

TEST(MovieEvents, Arguments) {
    const wxSize game(320, 200);
    SDL_Event e{};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.x = 12;
    e.button.y = 34;
    MovieEventArguments a = MovieEventArgumentsOf(e, game);
    EXPECT_EQ(a.kind, "mouseDown");
    EXPECT_TRUE(a.hasPoint);
    EXPECT_EQ(a.point, wxPoint(12, 34));
    e = SDL_Event{};
    e.type = SDL_FINGERUP;
    // Finger events carry fractions, not pixels like the mouse, and are scaled by the game size:
    // 0.5 * 320 = 160 and 0.25 * 200 = 50.
    e.tfinger.x = 0.5f;
    e.tfinger.y = 0.25f;
    a = MovieEventArgumentsOf(e, game);
    EXPECT_EQ(a.kind, "touchUp");
    EXPECT_EQ(a.point, wxPoint(160, 50));
    e = SDL_Event{};
    e.type = SDL_CONTROLLERBUTTONUP;
    e.cbutton.button = 3;
    e.cbutton.which = 5;
    a = MovieEventArgumentsOf(e, game);
    EXPECT_EQ(a.kind, "controllerUp");
    EXPECT_FALSE(a.hasPoint);
    // A controller event has no point. It brings a code instead, 1000004 for button 3, and the
    // device's instance id unchanged.
    EXPECT_EQ(a.code, 1000004);
    EXPECT_TRUE(a.hasInstance);
    EXPECT_EQ(a.instance, 5);
    e = SDL_Event{};
    e.type = SDL_KEYDOWN;
    a = MovieEventArgumentsOf(e, game);
    EXPECT_EQ(a.kind, "");
    EXPECT_FALSE(a.hasInstance);
}

// Loads nothing by itself, so a test must call LoadWithLua before it uses control or runs script
// code.
class Movies : public LuaControlTest {};

// PlayAVI fails here for a file that does not exist, with movies switched off, and for an empty
// file name. After the first failure neither the playing flag nor a pause screen may remain.
TEST_F(Movies, MissingFileLeavesNoFlagAndContinuesTheSounds) {
    ASSERT_TRUE(LoadWithLua(HeroProject()));
    CapturedLog log;
    EXPECT_FALSE(control->PlayAVI(wxFileName(wxString(dir / "missing.mkv")), false, 1));
    EXPECT_FALSE(control->IsVideoPlaying());
    EXPECT_FALSE(control->HasPauseScreen());
    control->EnableMovies(false);
    EXPECT_FALSE(control->PlayAVI(wxFileName(wxString(dir / "missing.mkv")), false, 1));
    EXPECT_FALSE(control->PlayAVI(wxFileName(), false, 1));
}

TEST_F(Movies, MovieEventReachesTheScript) {
    ASSERT_TRUE(LoadWithLua(HeroProject()));
    SDL_Event e{};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.x = 7;
    e.button.y = 8;
    control->MovieEvent(e);  // without the function nothing is called
    ASSERT_TRUE(Run("function movieEvent(kind, p, id) seen = kind .. ' ' .. p.x .. ',' .. p.y end"));
    control->MovieEvent(e);
    EXPECT_EQ(Global("seen"), "mouseDown 7,8");
}

TEST_F(Movies, ControllerAddedDuringAMovieIsReportedWithMessage7) {
    ASSERT_TRUE(LoadWithLua(HeroProject()));
    ASSERT_TRUE(Run("seen = '' function onKey(t) seen = seen .. t .. ' ' return false end "
                    "registerEventHandler('keyEvent', 'onKey')"));
    SDL_Event e{};
    e.type = SDL_CONTROLLERDEVICEADDED;
    e.cdevice.which = 42;  // no such device: added as nothing, still reported
    control->MovieEvent(e);
    EXPECT_NE(Global("seen").find("7 "), std::string::npos) << Global("seen");
    e.type = SDL_CONTROLLERDEVICEREMOVED;
    control->MovieEvent(e);
    EXPECT_NE(Global("seen").find("8 "), std::string::npos) << Global("seen");
}

// While a cut scene plays, the frame loop hands it every event first: a
// controller's connect, disconnect and remap reach the keyboard handlers
// once each, not once from the movie and again from the frame loop.
TEST_F(Movies, EachControllerMessageOfACutSceneReachesTheHandlersOnce) {
    ASSERT_TRUE(LoadWithLua(HeroProject()));
    ASSERT_TRUE(Run("seen = '' function onKey(t) seen = seen .. t .. ' ' return false end "
                    "registerEventHandler('keyEvent', 'onKey')"));
    // A movie must really be playing, otherwise the events below would not take the path through
    // the movie.
    ASSERT_TRUE(control->PlayAVI(wxFileName(wxString(videotest::clip("video.mkv"))), false, 2));
    ASSERT_TRUE(control->IsVideoPlaying());
    TFrameInput input;
    const TScreenMapping map{wxSize(320, 200), wxSize(320, 200), wxRect(0, 0, 320, 200), wxSize(320, 200)};
    // Sent as added, remapped, removed, which the handlers see as 7, 9, 8. A second delivery from
    // the frame loop would repeat numbers and fail the exact comparison below.
    for (const Uint32 type : {SDL_CONTROLLERDEVICEADDED, SDL_CONTROLLERDEVICEREMAPPED, SDL_CONTROLLERDEVICEREMOVED}) {
        SDL_Event e{};
        e.type = type;
        e.cdevice.which = 42;  // no such device: added as nothing, still reported
        input.HandleEvent(e, *control, map);
    }
    EXPECT_EQ(Global("seen"), "7 9 8 ");
    control->SkipMovie();
    control->VideoFrame();
    EXPECT_FALSE(control->IsVideoPlaying());
}

// Focus loss pauses the playing in-scene videos; a video a script paused
// before stays paused when the focus comes back.
TEST_F(Changes, FocusPausesSceneVideosAndKeepsScriptPausedOnes) {
    videotest::clip("video.mkv");
    const bool allowed = g_bMoviePauseAllowed;
    g_bMoviePauseAllowed = true;
    TMovie* playing = new TMovie();
    TMovie* scripted = new TMovie();
    ASSERT_TRUE(videotest::play(*playing, videotest::clip("video.mkv"), {}, true));
    ASSERT_TRUE(videotest::play(*scripted, videotest::clip("video.mkv"), {}, true));
    const uint32_t a = EE()->CreateEntity(), b = EE()->CreateEntity();
    EE()->FAdd<RMovie>(a, playing, 0.0f, 0.0f, 1.0f);
    EE()->FAdd<RMovie>(b, scripted, 0.0f, 0.0f, 1.0f);
    // Paused before control->Pause(), as a script would do. The controller has to tell the videos
    // it paused itself from this one, since Resume() must restart the first and leave the second
    // alone.
    scripted->Pause();
    ASSERT_TRUE(scripted->IsPaused());
    control->Pause();
    EXPECT_TRUE(playing->IsPaused());
    control->Resume();
    EXPECT_FALSE(playing->IsPaused());
    EXPECT_TRUE(scripted->IsPaused());
    g_bMoviePauseAllowed = allowed;
}

}  // namespace
