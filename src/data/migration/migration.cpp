/*
 * Brings the loaded data of an older game up to the form the program works with.
 * brnMigrateGameData refuses versions that are too old, then runs the early steps, the general
 * corrections, the checks unless they are skipped, the late steps and finally the audio buses.
 * Everything is changed in place in the one game object, so each stage sees the results of those
 * before it. The corrections between the two step lists do not depend on the version.
 */
#include "data/migration/migration.h"

#include <string>
#include <vector>

#include "base/wxlog.h"
#include "data/migration/migrationutil.h"
#include "data/migration/steps.h"
#include "data/schema/animation.h"
#include "data/schema/brennacgame.h"
#include "data/schema/condition.h"

namespace {

constexpr int kCommandMakePause = 30;
constexpr int kMinimumPause = 15;

// Both ends of the range count: a step with lowest 100 and threshold 110 runs for versions 100 and
// 110 but not for 111. The version stays the same throughout, so steps do not switch each other on
// or off, and those that apply run in list order. An entry without a function is passed over.
void runSteps(TBrennacGame& game, const std::vector<TMigrationStep>& steps, int version) {
    for (const TMigrationStep& step : steps)
        if (version <= step.threshold && version >= step.lowest && step.run)
            step.run(game, version);
}

// Objects placed at (-1, -1) stand on the first point of their scene's way
// system; value operators below 0 are not defined and become the first one.
void correctObjects(TBrennacGame& game) {
    const int isItem = brnField("ObjectIsItem"), position = brnField("ObjectPosition"),
              wayField = brnField("SceneCurrentWaySystem"), pointsField = brnField("WaySystemPoints"),
              pointPosition = brnField("PointPosition"), valueOperator = brnField("ObjectValueOperator");
    brnForEachObject(game, eObjects, [&](TBrnObjRef object) {
        if (!object.GetBool(isItem) && object.GetPoint(position) == wxPoint(-1, -1)) {
            // Stored order makes entry 0 the first point of the way system. If the list is empty
            // or that entry is null, the object stays at (-1, -1).
            TBList points;
            object.GetParent().GetLink(wayField).GetLinks(pointsField, eOrderStored, points);
            if (points.size() > 0 && points[0])
                object.SetValue(position, TBrnObjRef(points[0]).GetPoint(pointPosition), eSendChanged);
        }
        if (object.GetInt(valueOperator) < 0)
            object.SetValue(valueOperator, 0, eSendChanged);
    });
    const int partOperator = brnField("DialogPartValueOperator");
    brnForEachObject(game, eDialogParts, [&](TBrnObjRef part) {
        if (part.GetInt(partOperator) < 0)
            part.SetValue(partOperator, 0, eSendChanged);
    });
}

// Values marked as random get a new number within their own limits each time the migration runs,
// whatever the version, so the number they held before does not last.
void rollRandomValues(TBrennacGame& game) {
    const int random = brnField("ValueRandom"), low = brnField("ValueRandomMin"), high = brnField("ValueRandomMax");
    brnForEachObject(game, eValues, [&](TBrnObjRef value) {
        if (value.GetBool(random))
            TTValue(value).SetRandomValue(value.GetInt(low), value.GetInt(high));
    });
}

void setScrollDistances(TBrennacGame& game) {
    TBrnObjRef settings = game.GetGame();
    const wxPoint resolution = settings.GetPoint(brnField("GameWindowResolution"));
    // Both sides must be positive, otherwise the fixed 100 and 30 are used. Integer division cuts
    // the rest off: 1920 x 1080 gives 320 and 67.
    const bool known = resolution.x > 0 && resolution.y > 0;
    settings.SetValue(brnField("GameHorizontalScrollDistance"), known ? resolution.x / 6 : 100, eSendNever);
    settings.SetValue(brnField("GameVerticalScrollDistance"), known ? resolution.y / 16 : 30, eSendNever);
}

// A mirrored animation is a copy of its source whose sprites are flipped;
// the copy is refreshed on every load so that edits of the source show.
void resolveMirrors(TBrennacGame& game) {
    const int mirrorField = brnField("AnimationMirror"), direction = brnField("AnimationDirection"),
              copied = brnField("AnimationMirrorCopied"), frames = brnField("AnimationPropertyFrames"),
              pause = brnField("AnimationPause");
    brnForEachObject(game, eAnimations, [&](TBrnObjRef animation) {
        const TBrnObjRef mirror = animation.GetLink(mirrorField);
        if (!mirror.IsEmpty()) {
            if (mirror == animation)
                BRN_LOG(1, L"The animation '%s' (id: %d) mirrors itself.", animation.GetNameWithParents(3),
                        animation.GetId().nr);
            // The copy may bring in the direction of the source, so the animation's own is saved
            // first and put back afterwards.
            const int keptDirection = animation.GetInt(direction);
            animation.CopyContent(mirror, false);
            animation.SetValue(direction, keptDirection, eSendChanged);
            if (!animation.GetBool(copied))
                TTAnimation(animation).SetMirrored(true);
            // Set again after the copy so that the next load still finds the source, whatever the
            // copy did to this link.
            animation.SetLink(mirrorField, mirror, true);
            // When the animation has no frames after the copy, it takes over the source's frame
            // list, sorted by order.
            if (animation.GetLinksListSize(frames) == 0) {
                TBList sourceFrames;
                mirror.GetLinks(frames, eOrderByOrder, sourceFrames);
                animation.SetValue(frames, sourceFrames, true);
            }
        }
        // Applies to animations without a mirror too, and comes after the copy so that a short
        // pause taken from the source is raised as well.
        if (animation.GetInt(pause) <= kMinimumPause)
            animation.SetValue(pause, kMinimumPause, eSendChanged);
    });
}

// A pause of 10 in unit 0 becomes 15, as do zero and negative amounts; an amount of 10 in another
// unit is left alone.
void raiseShortPauses(TBrennacGame& game) {
    const int command = brnField("ActionPartCommand"), amount = brnField("ActionPartInt"),
              unit = brnField("ActionPartAltInt");
    brnForEachObject(game, eActionParts, [&](TBrnObjRef part) {
        // Unit 0 is milliseconds.
        if (part.GetInt(command) == kCommandMakePause && part.GetInt(unit) == 0 && part.GetInt(amount) <= kMinimumPause)
            part.SetValue(amount, kMinimumPause, eSendChanged);
    });
}

// A game without scenes passes even if no first character is set. A false result makes
// brnMigrateGameData stop before the late steps and the audio buses.
bool hasFirstCharacter(TBrennacGame& game) {
    if (game.GetListSize(eScenes) == 0 || !game.GetGame().GetLink(brnField("GameFirstCharacter")).IsEmpty())
        return true;
    BRN_LOG(0, L"The game must have one character activated as first character in the game settings");
    return false;
}

// The mixer expects these four buses; older games lack some or all of them.
void addStandardAudioBuses(TBrennacGame& game) {
    static const char* const kNames[] = {"eMusicVolume", "eSoundVolume", "eSpeechVolume", "eMovieVolume"};
    // The names are gathered in a full pass first, so no bus is created while the table is being
    // walked. The comparison is exact, including case.
    bool present[4] = {};
    brnForEachObject(game, eAudioBusses, [&](TBrnObjRef bus) {
        const std::string name = bus.GetName().mb_str();
        for (int i = 0; i < 4; ++i)
            if (name == kNames[i])
                present[i] = true;
    });
    const int busType = brnField("AudioBusType");
    for (int i = 0; i < 4; ++i) {
        if (present[i])
            continue;
        TBrnObjRef bus = game.CreateObject(eAudioBusses, game.GetGame(), brnField("GameAudioMixLinks"), false);
        bus.SetValue(busType, 1, eSendChanged);
        // The scan above goes by this name, so it must be set for a later run to recognise the bus
        // and not add a second one.
        bus.SetName(TCharHolder(kNames[i]));
    }
}

}  // namespace

// False means the version is too old or the first character is missing. In the second case the
// early steps and corrections have already changed the game and are not undone.
bool brnMigrateGameData(TBrennacGame& game, int version, bool skipChecks) {
    if (version < kBrnOldestDataVersion) {
        BRN_LOG(0, L"only games in Version >= 99 are supported... (please convert your game from 2.x to 3.0 "
                   L"with the converter tool)");
        return false;
    }
    runSteps(game, brnEarlyMigrationSteps(), version);
    correctObjects(game);
    rollRandomValues(game);
    setScrollDistances(game);
    // Skipping the checks also leaves out the refresh of mirrored animations and the raising of
    // short pauses, not just the test for a first character.
    if (!skipChecks) {
        resolveMirrors(game);
        raiseShortPauses(game);
        if (!hasFirstCharacter(game))
            return false;
    }
    runSteps(game, brnLateMigrationSteps(), version);
    addStandardAudioBuses(game);
    return true;
}

// The list is joined once, on the first call, and then shared. The groups must stay in ascending
// order here, because runSteps follows the list order.
const std::vector<TMigrationStep>& brnEarlyMigrationSteps() {
    static const std::vector<TMigrationStep> steps = [] {
        std::vector<TMigrationStep> all;
        for (auto group : {brnMigrationSteps99To109(), brnMigrationSteps110To113(), brnMigrationSteps114To172()})
            all.insert(all.end(), group.begin(), group.end());
        return all;
    }();
    return steps;
}

const std::vector<TMigrationStep>& brnLateMigrationSteps() {
    // Both iterators have to belong to the same vector, so this relies on
    // brnMigrationSteps179To206 returning a reference to one list on each call.
    static const std::vector<TMigrationStep> steps(brnMigrationSteps179To206().begin(),
                                                   brnMigrationSteps179To206().end());
    return steps;
}
