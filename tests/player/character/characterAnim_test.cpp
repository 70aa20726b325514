// Character animation states: direction indices with the script hook, the
// state machine, turning, random idle animations and lip-sync.
#include <climits>

#include "player/character/character_fixture.h"
#include "data/schema/animation.h"
#include "data/schema/character.h"
#include "data/schema/game.h"
#include "media/bones.h"
#include "media/modelAnimation.h"
#include "script/brnLua.h"
#include "testutil/capturedlog.h"

using namespace chartest;

namespace {

// Drives a character through its animation logic and checks which animation, state, frame or
// direction results, without judging any drawing. The tests build the scene, give the hero an
// outfit with just the animations the case needs, then change properties or call the hero
// directly; several let time pass with Frame, in milliseconds. Setting a property with eSendNever
// only prepares a value, while eSendChanged makes the hero react, so starting directions are set
// silently before the outfit is linked. The hooks fixture adds a Lua state for the script
// callback, and a stub skeleton stands in where layered animations are tested.
class CharacterAnims : public CharacterTest {
protected:
    // The animation names shown over the frames, each change once.
    void Track(std::vector<std::string>& shown) {
        // Only neighbours are compared, so an animation that comes back after another one is
        // listed again.
        const std::string now = AnimName(hero->currentAnimation);
        if (shown.empty() || shown.back() != now)
            shown.push_back(now);
    }
};

// The nearest direction wins, measured around the circle: 350 is 10 degrees from 0 and gives index
// 0. When a direction is listed twice, the animation index picks among the equals: 260 is nearest
// to 270, held at 3 and 4, and index 1 takes 4, while 2 and -3 both end at 3. Ties do not simply
// go to the earlier entry: over {90, 270}, 180 gives index 0 but 0 gives index 1. An empty list
// gives -1.
TEST_F(CharacterAnims, DirectionIndices) {
    Build();
    struct Case {
        std::vector<int> directions;
        int animIndex, direction, index;
    } cases[] = {
        {{0, 90, 180, 270, 270}, 1, 260, 4},
        {{0, 90, 180, 270, 270}, 1, 270, 4},
        {{0, 90, 180, 270, 270}, 1, 300, 4},
        {{0, 90, 180, 270, 270}, 2, 300, 3},
        {{0, 90, 180, 270, 270}, -3, 300, 3},
        {{0, 90, 180, 270, 270}, 0, 350, 0},
        {{0, 180}, 0, 90, 0},
        {{0, 180}, 0, 270, 0},
        {{90, 270}, 0, 0, 1},
        {{90, 270}, 0, 180, 0},
        {{90, 270}, 0, 135, 0},
        {{90, 270}, 0, 225, 1},
        {{}, 0, 90, -1},
    };
    for (const Case& c : cases) {
        hero->walkDirections = c.directions;
        hero->object.SetValue(TTCharacter::CharacterAnimIndex, c.animIndex, eSendNever);
        EXPECT_EQ(hero->GetDirectionIndex(c.direction, eWalkAnim), c.index)
            << c.direction << " with index " << c.animIndex << " over " << c.directions.size();
    }
}

class CharacterHooks : public CharacterAnims {
protected:
    // The flag has to be set before the base SetUp, so that it already holds while the fixture is
    // being set up.
    void SetUp() override {
        withLua = true;
        CharacterAnims::SetUp();
    }
};

// The hook's answer counts only when it indexes the list; a failing hook
// is reported once for its name.
TEST_F(CharacterHooks, TheDirectionHookMayChooseAnIndexOfTheList) {
    Build();
    // The global answer lets each case change the hook's result without registering it again. The
    // function raises its error before it writes seen, so seen keeps the arguments of the last
    // call that succeeded.
    ASSERT_TRUE(LuaDoString("answer = 1\n"
                            "function pick(c, kind, d) if answer == 'fail' then error('broken') end\n"
                            "  seen = kind .. ' ' .. d return answer end\n"
                            "registerHookFunction('getCharacterAnimationIndex', 'pick')",
                            "test"));
    // 170 is nearest to 180, so index 2 is the result whenever the hook's answer is not used. -1
    // and -7 lie below the list and 4 is one past its end; 3 is the last valid index, and coming
    // after the failure it also shows that a failed call does not disable the hook.
    hero->walkDirections = {0, 90, 180, 270};
    struct Case {
        const char* answer;
        int index;
    } cases[] = {{"1", 1}, {"-1", 2}, {"4", 2}, {"-7", 2}, {"'fail'", 2}, {"3", 3}};
    CapturedLog log;
    for (const Case& c : cases) {
        ASSERT_TRUE(LuaDoString(std::string("answer = ") + c.answer, "test"));
        EXPECT_EQ(hero->GetDirectionIndex(170, eWalkAnim), c.index) << c.answer;
        if (std::string(c.answer) == "'fail'") {
            EXPECT_EQ(hero->GetDirectionIndex(170, eWalkAnim), 2);  // again, silently
        }
    }
    // The hook receives the animation kind and the requested direction as numbers, here eWalkAnim
    // as 1 and then 170. The pop keeps the Lua stack balanced.
    lua_getglobal(L, "seen");
    EXPECT_STREQ(lua_tostring(L, -1), "1 170");
    lua_pop(L, 1);
    const std::string text = log.Text();
    const std::string failed = "Failed to execute hook function 'pick'";
    EXPECT_NE(text.find(failed), std::string::npos) << text;
    // The first and last occurrence are the same position, so the message was logged exactly once
    // although the hook failed twice.
    EXPECT_EQ(text.find(failed), text.rfind(failed)) << text;
    TGCharacter::RegisterHookFunctionGetCharacterAnimationIndex(wxString());
    // 0 would be a valid index, so a hook that was still registered would return 0 here instead of
    // the default 2.
    ASSERT_TRUE(LuaDoString("answer = 0", "test"));
    EXPECT_EQ(hero->GetDirectionIndex(170, eWalkAnim), 2);  // switched off
}

// Walks one way, reverses in mid-walk and stops, checking the order of animations and of states
// separately. The turn animation leads from 0 to 180, which is the reversal the second destination
// causes.
TEST_F(CharacterAnims, StandWalkTurnWalkStand) {
    Build();
    TBrnObjRef outfit = NewOutfit(hero->object, 200);
    NewAnim(outfit, TTOutfit::OutfitStandingAnimations, 0);
    NewAnim(outfit, TTOutfit::OutfitStandingAnimations, 180);
    NewAnim(outfit, TTOutfit::OutfitWalkAnimations, 0);
    NewAnim(outfit, TTOutfit::OutfitWalkAnimations, 180);
    NewAnim(outfit, TTOutfit::OutfitTurnAnimations, 0, 2, 180);
    hero->object.SetValue(TTCharacter::CharacterDirection, 0, eSendNever);
    hero->object.SetLink(TTCharacter::CharacterCurrentOutfit, outfit, true);
    std::vector<std::string> shown;
    std::vector<int> states;
    auto step = [&] {
        Frame(40);
        Track(shown);
        if (states.empty() || states.back() != hero->state)
            states.push_back(hero->state);
    };
    // The starting point is recorded before any frame runs; otherwise the initial standing entry
    // would be missing from both lists.
    Track(shown);
    states.push_back(hero->state);
    hero->object.SetValue(TTCharacter::CharacterDestination, wxPoint(200, 100), eSendChanged);
    for (int i = 0; i < 5; ++i)
        step();
    // The walk is still under way after five frames of 40 ms, so the new destination leads from
    // walking straight into turning, with no standing state between.
    hero->object.SetValue(TTCharacter::CharacterDestination, wxPoint(60, 100), eSendChanged);
    // At least three steps run whatever the state is, and the limit of 200 steps, or 8 seconds,
    // ends the test if the hero never comes to rest.
    for (int i = 0; i < 200 && (hero->state != eStateStanding || i < 3); ++i)
        step();
    // The next state update shows the standing animation.
    step();
    // The suffix of each name is the animation's direction, so the walk and standing animations
    // must change from 0 to 180 after the turn.
    EXPECT_EQ(shown, (std::vector<std::string>{"a383_0", "a267_0", "a810_0", "a267_180", "a383_180"}));
    EXPECT_EQ(states, (std::vector<int>{eStateStanding, eStateWalking, eStateTurning, eStateWalking, eStateStanding}));
    EXPECT_EQ(hero->position, wxPoint(60, 100));
    EXPECT_EQ(hero->object.GetInt(TTCharacter::CharacterAnimState), eStandingAnim);
}

TEST_F(CharacterAnims, TalkingWithAndWithoutATalkAnimation) {
    Build();
    TBrnObjRef outfit = NewOutfit(hero->object);
    NewAnim(outfit, TTOutfit::OutfitStandingAnimations, 270);
    hero->object.SetValue(TTCharacter::CharacterDirection, 270, eSendNever);
    hero->object.SetLink(TTCharacter::CharacterCurrentOutfit, outfit, true);
    hero->StartTalkAnim(nullptr, -1);  // no talk animation: standing at once
    EXPECT_EQ(hero->state, eStateStanding);
    Frame(20);
    EXPECT_EQ(AnimName(hero->currentAnimation), "a383_270");

    NewAnim(outfit, TTOutfit::OutfitTalkAnimations, 270, 6);
    // The outfit is already the current one, so its sprites and the reference are dropped before
    // it is set again with the talk animation added in the meantime.
    hero->ClearSprites();
    hero->currentOutfit.Clear();
    hero->SetCurrentOutfit(outfit);
    // Each cue pairs a time with a frame counted from 0, so frame 3 appears as 4 below. The second
    // cue is not due yet, which keeps the index at 0.
    const std::vector<std::pair<float, int>> cues{{0.0f, 3}, {100.0f, 1}};
    hero->StartTalkAnim(&cues, 4711);
    EXPECT_EQ(hero->state, eStateTalking);
    ASSERT_EQ(AnimName(hero->currentAnimation), "a268_270");
    Frame(20);
    // The speech is at 0 s: the first cue's frame, counted from 1.
    EXPECT_EQ(hero->lipSyncIndex, 0);
    // First and last frame are equal, which holds the animation on the single mouth position of
    // the cue instead of letting it run.
    EXPECT_EQ(hero->currentAnimation->GetInt(TSAnimation::AnimationFirstFrame), 4);
    EXPECT_EQ(hero->currentAnimation->GetInt(TSAnimation::AnimationLastFrame), 4);
    hero->StopTalkAnim();
    EXPECT_EQ(hero->state, eStateStanding);
    // Stopping must drop both the cues and the speech sound's id, or the next talk could follow
    // old lip-sync data.
    EXPECT_TRUE(hero->lipSync.empty());
    EXPECT_EQ(hero->speechSoundId, -1);
}

// An animation started during a walk cancels the walk for good: the destination is moved to the
// present position, so nothing is left to walk to afterwards.
TEST_F(CharacterAnims, ACharacterAnimationStopsTheWalk) {
    Build();
    TBrnObjRef outfit = NewOutfit(hero->object);
    NewAnim(outfit, TTOutfit::OutfitWalkAnimations, 0);
    TBrnObjRef wave = NewAnim(TBrnObjRef(), -1, 0, 4);
    hero->object.SetLink(TTCharacter::CharacterCurrentOutfit, outfit, true);
    hero->object.SetValue(TTCharacter::CharacterDestination, wxPoint(300, 100), eSendChanged);
    // No frame has run yet; the change notice of the destination alone starts the walk.
    ASSERT_EQ(hero->state, eStateWalking);
    hero->StartCharacterAnim(wave, false, -1);
    EXPECT_EQ(hero->state, eStateStanding);
    EXPECT_EQ(hero->object.GetPoint(TTCharacter::CharacterDestination), hero->position);
    EXPECT_EQ(hero->object.GetInt(TTCharacter::CharacterAnimState), eCharacterAnim);
    EXPECT_TRUE(hero->IsCharacterAnimRunning());
    EXPECT_EQ(hero->currentAnimation->GetDataObject(), wave);
    hero->StopCharacterAnim();
    // Stopping takes the animation away at once, and the walk animation does not return in its
    // place.
    EXPECT_EQ(hero->currentAnimation, nullptr);
    EXPECT_FALSE(hero->IsCharacterAnimRunning());
}

// Eight frames cover the full circle at 45 degrees each, so 270 is frame 270 / 45 = 6. Forwards
// that is six steps from frame 0, backwards only two, and the shorter way must be taken.
TEST_F(CharacterAnims, EightFrameRotationFromZeroTo270RunsBackwards) {
    Build();
    TBrnObjRef outfit = NewOutfit(hero->object);
    TBrnObjRef rotation = NewAnim(outfit, TTOutfit::OutfitTurnAnimations, 0, 8, 0);
    hero->object.SetValue(TTCharacter::CharacterDirection, 0, eSendNever);
    hero->object.SetLink(TTCharacter::CharacterCurrentOutfit, outfit, true);
    hero->object.SetValue(TTCharacter::CharacterDirection, 270, eSendChanged);
    EXPECT_EQ(hero->state, eStateTurning);
    EXPECT_EQ(hero->turnTargetFrame, 6);
    ASSERT_NE(hero->currentAnimation, nullptr);
    EXPECT_EQ(hero->currentAnimation->GetDataObject(), rotation);
    EXPECT_EQ(hero->currentAnimation->GetCurrentSpriteIndex(), 0);
    std::vector<int> frames;
    for (int i = 0; i < 50 && hero->state == eStateTurning; ++i) {
        Frame(20);
        // The outfit has no standing animation, so the pointer may be null once the turn is over.
        if (hero->currentAnimation)
            frames.push_back(hero->currentAnimation->GetCurrentSpriteIndex());
    }
    EXPECT_EQ(hero->state, eStateStanding);
    // Backwards from 0 over 7 to 6, never forwards through 1 to 5.
    ASSERT_FALSE(frames.empty());
    for (int f : frames)
        EXPECT_TRUE(f == 0 || f == 7 || f == 6) << f;
    EXPECT_EQ(frames.back(), 6);
}

// A turn of 30 degrees is below the minimum of 45, so a walking hero just takes the new direction.
// The same turn while not walking plays the animation. The outfit has a turn from 0 to 30, so only
// the walking flag decides.
TEST_F(CharacterAnims, SmallWalkingTurnsPlayNoTurnAnimation) {
    Build();
    control->GetGameObject().SetValue(TTGame::GameMinimumWalkTurnAngle, 45, eSendNever);
    TBrnObjRef outfit = NewOutfit(hero->object);
    NewAnim(outfit, TTOutfit::OutfitTurnAnimations, 0, 2, 30);
    hero->object.SetValue(TTCharacter::CharacterDirection, 0, eSendNever);
    hero->object.SetLink(TTCharacter::CharacterCurrentOutfit, outfit, true);
    struct Case {
        bool walking;
        int state;
    } cases[] = {{true, eStateStanding}, {false, eStateTurning}};
    for (const Case& c : cases) {
        hero->state = eStateStanding;
        hero->object.SetValue(TTCharacter::CharacterDirection, 0, eSendNever);
        hero->CheckTurning(30, c.walking);
        // The direction property holds the target at once in both cases, even while the turn
        // animation is still to play.
        EXPECT_EQ(hero->object.GetInt(TTCharacter::CharacterDirection), 30);
        EXPECT_EQ(hero->state, c.state) << c.walking;
    }
}

// The upper bound is exclusive: 1000 to 2000 gives at most 1999. A minimum of 0 or -5 is replaced
// by 10000, and a maximum of 0 leads to results below 30000. Equal bounds leave an empty span and
// must give the minimum itself, and the span up to INT_MAX must not overflow.
TEST_F(CharacterAnims, RandomIntervals) {
    Build();
    TBrnObjRef outfit = NewOutfit(hero->object);
    hero->object.SetLink(TTCharacter::CharacterCurrentOutfit, outfit, true);
    struct Case {
        int min, max, low, high;
    } cases[] = {{0, 0, 10000, 29999},
                 {500, 500, 500, 500},
                 {1000, 2000, 1000, 1999},
                 {-5, 20000, 10000, 19999},
                 {1, INT_MAX, 1, INT_MAX - 1}};
    for (const Case& c : cases) {
        outfit.SetValue(TTOutfit::OutfitRandomMinTime, c.min, eSendNever);
        outfit.SetValue(TTOutfit::OutfitRandomMaxTime, c.max, eSendNever);
        // The extremes start reversed so that the first draw replaces both. The checks only prove
        // that no draw leaves the range, not that its ends are reached.
        int low = INT_MAX, high = INT_MIN;
        for (int i = 0; i < 300; ++i) {
            hero->SetRandomTime();
            low = std::min(low, hero->randomInterval);
            high = std::max(high, hero->randomInterval);
        }
        EXPECT_GE(low, c.low) << c.min << ".." << c.max;
        EXPECT_LE(high, c.high) << c.min << ".." << c.max;
        // Drawing a new interval also restarts the count towards it.
        EXPECT_EQ(hero->randomTimer, 0);
    }
}

// A skeleton that does nothing: it makes a running animation skeletal.
struct StillBones : BonesSystem {
    // The loading calls succeed without reading their input, and every query has a fixed answer,
    // so the tests need no skeleton data.
    bool Init(const std::vector<wxString>&) override { return true; }
    bool Init(const wxString&, const wxString&, const char*, unsigned long, const char*, unsigned long) override {
        return true;
    }
    std::vector<std::string> EnumAnimations(int) const override { return {"a"}; }
    std::vector<std::pair<int, std::string>> EnumAnimations() const override { return {}; }
    wxRect GetSize(int) override { return wxRect(0, 0, 10, 10); }
    float GetAnimationIdDuration(int) const override { return 100.0f; }
    float GetAnimationDuration(int) const override { return 100.0f; }
    int SetAnimation(const std::string&, const std::string&, bool) override { return 0; }
    int SetAnimation(const std::string&, bool) override { return 0; }
    void Update(int, float, bool) override {}
    void MixUpdate(int, float) override {}
    void SetTime(int, float) override {}
    void Draw(int, const TMatrix3&, float, float, float, float) override {}
    void SetPosition(int, float, float) override {}
    void SetScale(int, float, float) override {}
    bool PushSkeleton(const char*, unsigned long, const char*, unsigned long) override { return true; }
    int GetSkeletonCount() const override { return 1; }
};

// A 3D-model turn eases to the new direction at 5 ms per degree at speed
// 100; without a speed, or with nothing to turn, it ends at once.
TEST_F(CharacterAnims, ModelTurnsEndAndNeverHang) {
    Build();
    TBrnObjRef outfit = NewOutfit(hero->object);
    hero->object.SetLink(TTCharacter::CharacterCurrentOutfit, outfit, true);
    ModelAnimation model(nullptr);
    // From 0 to 90 takes 90 * 5 = 450 ms, so 225 ms shows 45. From 350 to 10 the short way over 0
    // is 20 degrees, or 100 ms, so 50 ms shows 0. The samples in mid-turn lie at half time, where
    // a linear course and a symmetric easing agree, so they do not fix the shape of the curve.
    struct Case {
        int speed, start, target;
        int64_t ms;
        bool ended;
        int shown;
    } cases[] = {{100, 0, 90, 0, false, 0},    {100, 0, 90, 225, false, 45}, {100, 0, 90, 450, true, 90},
                 {0, 0, 90, 0, true, 90},      {-20, 0, 90, 0, true, 90},    {100, 90, 90, 0, true, 90},
                 {100, 350, 10, 50, false, 0}, {100, 350, 10, 100, true, 10}};
    for (const Case& c : cases) {
        outfit.SetValue(TTOutfit::OutfitModelTurnSpeed, c.speed, eSendNever);
        hero->RemoveAnimations();
        ASSERT_NE(hero->StartCharacterAnim(NewAnim(TBrnObjRef(), -1, 0, 2), eTurningAnimation, false, -1), nullptr);
        hero->currentAnimation->SetModelAnimation(&model);
        // The turn is set up by hand: state, start and timer are written directly and the target
        // is set silently, so that no turn of the hero's own begins. TurnProgress then sees
        // exactly the elapsed time of the case.
        hero->state = eStateTurning;
        hero->object.SetValue(TTCharacter::CharacterDirection, c.target, eSendNever);
        hero->modelTurnStart = hero->modelTurnDirection = c.start;
        hero->modelTurnTimer = c.ms;
        hero->TurnProgress();
        SCOPED_TRACE(std::to_string(c.speed) + ": " + std::to_string(c.start) + " to " + std::to_string(c.target) +
                     " after " + std::to_string(c.ms));
        EXPECT_EQ(hero->state != eStateTurning, c.ended);
        if (!c.ended) {
            // During the turn GetDirection gives the direction shown, not the property, which
            // already holds the target.
            EXPECT_EQ(hero->GetDirection(), c.shown);
        }
        // Crossing 0 may carry the value to 360 or beyond, so it is reduced before comparing.
        EXPECT_EQ(hero->modelTurnDirection % 360, c.shown);
        // The model is a local of this test, so the animation must let go of it before it is
        // removed. The turn may have ended with no current animation left, hence the check.
        if (hero->currentAnimation)
            hero->currentAnimation->SetModelAnimation(nullptr);
    }
    hero->RemoveAnimations();
}

// Over a skeletal animation, some kinds play as layers on top of it.
TEST_F(CharacterAnims, SkeletalAnimationsTakeLayers) {
    Build();
    StillBones bones;
    struct Case {
        int current, added;
        bool layer;
    } cases[] = {{eCharacterAnim, eTalkAnim, true},      {eWalkAnim, eTalkAnim, true},
                 {eTalkAnim, eWalkAnim, true},           {eRandomAnim, eCharacterAnim, true},
                 {eStandingAnim, eCharacterAnim, false}, {eWalkAnim, eStandingAnim, false}};
    for (const Case& c : cases) {
        hero->RemoveAnimations();
        hero->state = eStateStanding;
        // Two separate animations, so that comparing data objects later shows whether the base or
        // the added one survived.
        TBrnObjRef base = NewAnim(TBrnObjRef(), -1, 0, 2), top = NewAnim(TBrnObjRef(), -1, 0, 2);
        ASSERT_NE(hero->StartCharacterAnim(base, c.current, false, -1), nullptr);
        // The skeleton is attached after the start and before the second animation, because the
        // choice between layer and replacement depends on the running animation being skeletal.
        hero->currentAnimation->SetBones(&bones, 0);
        ASSERT_TRUE(hero->IsSpineAnimation());
        ASSERT_NE(hero->StartCharacterAnim(top, c.added, false, -1), nullptr);
        SCOPED_TRACE(std::to_string(c.current) + " then " + std::to_string(c.added));
        EXPECT_EQ(hero->layerAnimations.size(), c.layer ? 1u : 0u);
        // The kinds run parallel to the animations: entry 0 belongs to the current animation and
        // the layers follow in order. A replacement therefore changes entry 0 and adds nothing.
        ASSERT_EQ(hero->animationKinds.size(), hero->layerAnimations.size() + 1);
        EXPECT_EQ(hero->animationKinds[0], c.layer ? c.current : c.added);
        if (c.layer) {
            EXPECT_EQ(hero->animationKinds[1], c.added);
            // Stopping the layer's kind takes only the layer.
            hero->StopCharacterAnim(c.added);
            EXPECT_TRUE(hero->layerAnimations.empty());
            EXPECT_EQ(hero->currentAnimation->GetDataObject(), base);
        }
        // The skeleton is a local too and is detached before the next round removes the animation.
        if (TGAnimation* a = hero->currentAnimation)
            a->SetBones(nullptr, -1);
    }
    hero->RemoveAnimations();
}

// Fault: an outfit without random animations standing for 40 s starts
// nothing and keeps restarting its timer; one with a candidate plays it.
TEST_F(CharacterAnims, IdleAnimationsWithAndWithoutCandidates) {
    Build();
    TBrnObjRef outfit = NewOutfit(hero->object);
    outfit.SetValue(TTOutfit::OutfitRandomMinTime, 1000, eSendNever);
    outfit.SetValue(TTOutfit::OutfitRandomMaxTime, 2000, eSendNever);
    NewAnim(outfit, TTOutfit::OutfitStandingAnimations, 270);
    hero->object.SetValue(TTCharacter::CharacterDirection, 270, eSendNever);
    hero->object.SetLink(TTCharacter::CharacterCurrentOutfit, outfit, true);
    for (int i = 0; i < 40; ++i)
        Frame(1000);
    EXPECT_EQ(hero->state, eStateStanding);
    EXPECT_EQ(AnimName(hero->currentAnimation), "a383_270");
    // Intervals stay below 2000 ms, so the timer runs out many times in these 40 seconds. Without
    // the restarts it would stand near 40000.
    EXPECT_LE(hero->randomTimer, 2000);

    // The candidate is added to the outfit already in use, which is not set again, so it has to be
    // found when an interval runs out.
    TBrnObjRef idle = NewAnim(outfit, TTOutfit::OutfitRandomAnimations, -1, 2);
    idle.SetValue(TTAnimation::AnimationNumberOfLoops, 1, eSendNever);
    bool played = false;
    // Twenty seconds are far more than one interval. The loop stops at the first sighting because
    // the animation plays only once and would be gone again later.
    for (int i = 0; i < 40 && !played; ++i) {
        Frame(500);
        played = AnimName(hero->currentAnimation) == Name(idle);
    }
    EXPECT_TRUE(played);
    EXPECT_EQ(hero->object.GetInt(TTCharacter::CharacterAnimState), eRandomAnim);
}

}  // namespace
