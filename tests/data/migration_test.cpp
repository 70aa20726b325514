// The frame of the data migration: refusal of old data, and the corrections
// every load applies to data of any version.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/migration/migration.h"
#include "data/migration/migrationutil.h"
#include "data/schema/brennacgame.h"
#include "testutil/capturedlog.h"

namespace {

// Runs UpdateVersion on small databases built by hand and checks its return value, the log and the
// changed fields. Apart from the refusal test, the cases pass the current data version, so they
// show what happens without old data. The second argument says whether the game is loaded whole:
// with true, short pauses stay as they are and a missing first character is accepted. A test that
// has scenes and passes false must therefore link a first character, or the load fails. Repeated
// loads within one test work on the same, already corrected data.
constexpr int kCurrent = kBrnCurrentDataVersion;

class Migration : public ::testing::Test {
protected:
    // A new object of the table, child of parent in field (the game object
    // and no field when not given).
    TBrnObjRef Make(int table, TBrnObjRef parent = TBrnObjRef(), const char* field = nullptr) {
        if (parent.IsEmpty())
            parent = db.GetGame();
        return db.CreateObject(table, parent, field ? brnField(field) : -1, false);
    }
    // Follows the game's links in stored order, so the tests can check where a bus was inserted
    // and not only that it exists.
    std::vector<std::string> BusNames() {
        std::vector<std::string> names;
        TBList buses;
        db.GetGame().GetLinks(brnField("GameAudioMixLinks"), eOrderStored, buses);
        for (TBrennacObject* bus : buses)
            names.push_back(TBrnObjRef(bus).GetName().mb_str());
        return names;
    }
    TBrennacGame db;
};

TEST_F(Migration, DataOlderThan99IsRefusedAndLeftAlone) {
    CapturedLog log;
    EXPECT_FALSE(db.UpdateVersion(98, false));
    EXPECT_NE(log.Text().find("only games in Version >= 99 are supported... (please convert your game from 2.x to "
                              "3.0 with the converter tool)"),
              std::string::npos)
        << log.Text();
    // No standard bus was created, which shows that the refusal comes before the corrections.
    EXPECT_EQ(db.GetListSize(eAudioBusses), 0);
}

TEST_F(Migration, CurrentDataGetsOnlyTheEveryLoadCorrections) {
    CapturedLog log;
    EXPECT_TRUE(db.UpdateVersion(kCurrent, false));
    EXPECT_EQ(log.Text(), "");
    EXPECT_EQ(BusNames(), (std::vector<std::string>{"eMusicVolume", "eSoundVolume", "eSpeechVolume", "eMovieVolume"}));
    // A second load adds nothing.
    EXPECT_TRUE(db.UpdateVersion(kCurrent, false));
    // Counts the objects of the table and not the game's links, so a duplicate bus that nobody
    // links would be noticed too.
    EXPECT_EQ(db.GetListSize(eAudioBusses), 4);
}

// Existing buses keep their places and the missing ones are appended behind them as music, speech,
// movie. The sound bus also keeps its type 0, while the three added ones, at index 2 to 4, have
// type 1.
TEST_F(Migration, MissingStandardBusesAreAddedInMixerOrder) {
    TBrnObjRef sound = Make(eAudioBusses, db.GetGame(), "GameAudioMixLinks");
    sound.SetName(TCharHolder("eSoundVolume"));
    sound.SetValue(brnField("AudioBusType"), 0, eSendNever);
    // Names compare exactly.
    Make(eAudioBusses, db.GetGame(), "GameAudioMixLinks").SetName(TCharHolder("emusicvolume"));
    ASSERT_TRUE(db.UpdateVersion(kCurrent, true));
    EXPECT_EQ(BusNames(), (std::vector<std::string>{"eSoundVolume", "emusicvolume", "eMusicVolume", "eSpeechVolume",
                                                    "eMovieVolume"}));
    TBList buses;
    db.GetGame().GetLinks(brnField("GameAudioMixLinks"), eOrderStored, buses);
    EXPECT_EQ(TBrnObjRef(buses[0]).GetInt(brnField("AudioBusType")), 0);
    for (int i = 2; i < 5; ++i)
        EXPECT_EQ(TBrnObjRef(buses[i]).GetInt(brnField("AudioBusType")), 1);
}

// For 1280 x 720 the distances are 213, which is 1280 / 6 cut to a whole number, and 45, which is
// 720 / 16. If either side is zero or negative, both fall back to 100 and 30. The first case
// leaves 213 and 45 behind, so the later ones prove that the fallback is really written.
TEST_F(Migration, ScrollDistancesFollowTheWindowResolution) {
    struct Case {
        wxPoint resolution;
        int horizontal, vertical;
    } cases[] = {{{1280, 720}, 213, 45}, {{1024, 0}, 100, 30}, {{0, 768}, 100, 30}, {{-640, 480}, 100, 30}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.resolution.x);
        db.GetGame().SetValue(brnField("GameWindowResolution"), c.resolution, eSendNever);
        ASSERT_TRUE(db.UpdateVersion(kCurrent, true));
        EXPECT_EQ(db.GetGame().GetInt(brnField("GameHorizontalScrollDistance")), c.horizontal);
        EXPECT_EQ(db.GetGame().GetInt(brnField("GameVerticalScrollDistance")), c.vertical);
    }
}

TEST_F(Migration, UnplacedObjectsStandOnTheFirstWayPoint) {
    TBrnObjRef scene = Make(eScenes, db.GetGame(), "GameSceneLinks");
    TBrnObjRef ways = Make(eWaySystems, scene, "SceneWaySystems");
    scene.SetLink(brnField("SceneCurrentWaySystem"), ways, false);
    // This point is created first and is the one expected. The second, at (1, 2), is there to
    // catch a wrong pick.
    Make(ePoints, ways, "WaySystemPoints").SetValue(brnField("PointPosition"), wxPoint(40, 50), eSendNever);
    Make(ePoints, ways, "WaySystemPoints").SetValue(brnField("PointPosition"), wxPoint(1, 2), eSendNever);
    // Only the exact position (-1, -1) counts as unplaced, so (-1, 0) stays. Items stay at (-1,
    // -1) as well, even in a scene with a way system.
    struct Case {
        bool item;
        wxPoint before, after;
    } cases[] = {{false, {-1, -1}, {40, 50}}, {true, {-1, -1}, {-1, -1}}, {false, {-1, 0}, {-1, 0}}};
    std::vector<TBrnObjRef> objects;
    for (const Case& c : cases) {
        objects.push_back(Make(eObjects, scene, "SceneObjects"));
        objects.back().SetValue(brnField("ObjectIsItem"), c.item, eSendNever);
        objects.back().SetValue(brnField("ObjectPosition"), c.before, eSendNever);
    }
    // A scene without a way system leaves its objects where they are.
    TBrnObjRef bare = Make(eScenes, db.GetGame(), "GameSceneLinks");
    TBrnObjRef lost = Make(eObjects, bare, "SceneObjects");
    lost.SetValue(brnField("ObjectPosition"), wxPoint(-1, -1), eSendNever);
    // The game has scenes and is not loaded whole below, so without a first character
    // UpdateVersion would return false.
    db.GetGame().SetLink(brnField("GameFirstCharacter"), Make(eCharacters), false);

    ASSERT_TRUE(db.UpdateVersion(kCurrent, false));
    for (size_t i = 0; i < objects.size(); ++i)
        EXPECT_EQ(objects[i].GetPoint(brnField("ObjectPosition")), cases[i].after) << i;
    EXPECT_EQ(lost.GetPoint(brnField("ObjectPosition")), wxPoint(-1, -1));
}

TEST_F(Migration, NegativeValueOperatorsBecomeTheFirst) {
    TBrnObjRef object = Make(eObjects), kept = Make(eObjects), part = Make(eDialogParts);
    object.SetValue(brnField("ObjectValueOperator"), -3, eSendNever);
    kept.SetValue(brnField("ObjectValueOperator"), 2, eSendNever);
    part.SetValue(brnField("DialogPartValueOperator"), -1, eSendNever);
    ASSERT_TRUE(db.UpdateVersion(kCurrent, true));
    EXPECT_EQ(object.GetInt(brnField("ObjectValueOperator")), 0);
    EXPECT_EQ(kept.GetInt(brnField("ObjectValueOperator")), 2);
    EXPECT_EQ(part.GetInt(brnField("DialogPartValueOperator")), 0);
}

TEST_F(Migration, RandomValuesAreRolledInTheirRange) {
    TBrnObjRef value = Make(eValues), fixed = Make(eValues);
    value.SetValue(brnField("ValueRandom"), true, eSendNever);
    // Equal limits leave 7 as the only possible roll, which makes the result predictable. fixed
    // has the same limits but not the ValueRandom flag, so it must keep its value.
    value.SetValue(brnField("ValueRandomMin"), 7, eSendNever);
    value.SetValue(brnField("ValueRandomMax"), 7, eSendNever);
    fixed.SetValue(brnField("ValueRandomMin"), 7, eSendNever);
    fixed.SetValue(brnField("ValueRandomMax"), 7, eSendNever);
    const int before = fixed.GetInt(brnField("ValueInt"));
    ASSERT_TRUE(db.UpdateVersion(kCurrent, true));
    EXPECT_EQ(value.GetInt(brnField("ValueInt")), 7);
    EXPECT_EQ(fixed.GetInt(brnField("ValueInt")), before);
}

// The lower limit is 15, and 15 itself passes. Zero and negative pauses are raised as well, so -4
// becomes 15, but a 0 survives when the game is loaded whole.
TEST_F(Migration, ShortPausesAreRaisedUnlessLoadedWhole) {
    struct Case {
        int pause;
        bool whole;
        int after;
    } cases[] = {{16, false, 16}, {15, false, 15}, {0, false, 15}, {-4, false, 15}, {0, true, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pause);
        TBrnObjRef animation = Make(eAnimations);
        animation.SetValue(brnField("AnimationPause"), c.pause, eSendNever);
        ASSERT_TRUE(db.UpdateVersion(kCurrent, c.whole));
        EXPECT_EQ(animation.GetInt(brnField("AnimationPause")), c.after);
    }
    // Pause commands count only when the duration is in milliseconds.
    struct Part {
        int command, amount, unit, after;
    } parts[] = {{30, 10, 0, 15}, {30, -2, 0, 15}, {30, 16, 0, 16}, {30, 10, 1, 10}, {31, 10, 0, 10}};
    // The unit sits in AltInt, and only unit 0 is held to the limit: 10 with unit 0 becomes 15, 10
    // with unit 1 stays. Command 31 shows that other commands keep a small Int.
    for (const Part& p : parts) {
        SCOPED_TRACE(p.amount);
        TBrnObjRef part = Make(eActionParts);
        part.SetValue(brnField("ActionPartCommand"), p.command, eSendNever);
        part.SetValue(brnField("ActionPartInt"), p.amount, eSendNever);
        part.SetValue(brnField("ActionPartAltInt"), p.unit, eSendNever);
        ASSERT_TRUE(db.UpdateVersion(kCurrent, false));
        EXPECT_EQ(part.GetInt(brnField("ActionPartInt")), p.after);
    }
}

// A plain copy of the source would also bring its direction 2 and its empty mirror link. Direction
// 6 and the link therefore have to outlast the copy. The pause of 40 is above the lower limit, so
// it can only come from the source.
TEST_F(Migration, MirroredAnimationsCopyTheirSourceButKeepTheirDirection) {
    TBrnObjRef source = Make(eAnimations), mirrored = Make(eAnimations);
    source.SetValue(brnField("AnimationPause"), 40, eSendNever);
    source.SetValue(brnField("AnimationDirection"), 2, eSendNever);
    mirrored.SetValue(brnField("AnimationDirection"), 6, eSendNever);
    mirrored.SetLink(brnField("AnimationMirror"), source, false);
    CapturedLog log;
    ASSERT_TRUE(db.UpdateVersion(kCurrent, false));
    EXPECT_EQ(mirrored.GetInt(brnField("AnimationPause")), 40);
    EXPECT_EQ(mirrored.GetInt(brnField("AnimationDirection")), 6);
    EXPECT_TRUE(mirrored.GetLink(brnField("AnimationMirror")) == source);
    EXPECT_EQ(log.Text(), "");
}

TEST_F(Migration, AnAnimationMirroringItselfIsReportedOnceAndStillProcessed) {
    TBrnObjRef animation = Make(eAnimations);
    animation.SetName(TCharHolder("Loop"));
    animation.SetValue(brnField("AnimationPause"), 3, eSendNever);
    animation.SetLink(brnField("AnimationMirror"), animation, false);
    CapturedLog log;
    ASSERT_TRUE(db.UpdateVersion(kCurrent, false));
    const std::string text = log.Text();
    const size_t at = text.find("mirrors itself.");
    ASSERT_NE(at, std::string::npos) << text;
    // Searching on from just behind the first hit proves that the message appears once.
    EXPECT_EQ(text.find("mirrors itself.", at + 1), std::string::npos) << text;
    EXPECT_NE(text.find("'Loop"), std::string::npos) << text;
    // The pause went from 3 to the minimum of 15, so the report does not exclude the animation
    // from the other corrections.
    EXPECT_EQ(animation.GetInt(brnField("AnimationPause")), 15);
}

TEST_F(Migration, AGameWithScenesNeedsAFirstCharacter) {
    // No scenes: nothing to start in, nothing to check.
    EXPECT_TRUE(db.UpdateVersion(kCurrent, false));
    Make(eScenes, db.GetGame(), "GameSceneLinks");
    {
        // The inner block ends the capture before the following loads run.
        CapturedLog log;
        EXPECT_FALSE(db.UpdateVersion(kCurrent, false));
        EXPECT_NE(log.Text().find("The game must have one character activated as first character in the game "
                                  "settings"),
                  std::string::npos);
    }
    // Loaded whole for editing: the check is not made.
    EXPECT_TRUE(db.UpdateVersion(kCurrent, true));
    db.GetGame().SetLink(brnField("GameFirstCharacter"), Make(eCharacters), false);
    EXPECT_TRUE(db.UpdateVersion(kCurrent, false));
}

}  // namespace
