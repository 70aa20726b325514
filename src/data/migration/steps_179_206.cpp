// Version steps 179 to 206, run after the every-load corrections: build
// rules from the old container settings, walk steps in time, condition
// lists, volumes in decibel, audio buses written anew, particle systems as
// components, component paths, and defaults of new settings.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "data/migration/audiobuses.h"
#include "data/migration/migrationutil.h"
#include "data/migration/steps.h"
#include "data/schema/brennacgame.h"

namespace {

// One kind of container: its count and path fields, the rule's prefix, the
// numbered extension and whether a single container is copied. The numbered
// extensions are the ones the containers themselves carry.
struct TContainerRule {
    const char* countField;
    const char* pathField;
    const char* prefix;
    const char* numbered;
    const char* single;
};

// The table order is the order of the rules in the build list. Only the video entry has a suffix
// for a single container, so its files are copied in both cases.
constexpr TContainerRule kContainerRules[] = {
    {"GameMovieComposedFiles", "GameMovieComposedFile", "\\eActionParts(BActionPartCommand=66);", ".bv<3c>;copy",
     ";copy"},
    {"GameSceneComposedFiles", "GameSceneComposedFile", "\\eScenes;", ".bs<3i>", ""},
    {"GameCharacterComposedFiles", "GameCharacterComposedFile", "\\eCharacters;", ".bc<3i>", ""},
    {"GameInterfaceComposedFiles", "GameInterfaceComposedFile", "\\eInterfaces;", ".bi<3i>", ""},
    {"GameGameComposedFiles", "GameGameComposedFile", "\\eObjects;", ".bo<3i>", ""},
};

// Builds one rule for each container in use as prefix, path and suffix. For scenes, a count of 1
// gives the prefix and the path alone, and a count of 3 adds .bs<3i>.
void step179(TBrennacGame& game, int) {
    TBrnObjRef settings = game.GetGame();
    std::vector<TCharHolder> rules;
    for (const TContainerRule& r : kContainerRules) {
        const int count = settings.GetInt(brnField(r.countField));
        // Covers a count of 0, which steps 118 and 120 write as the default for interfaces and
        // objects.
        if (count < 1)
            continue;
        const std::string path = settings.GetPath(brnField(r.pathField)).GetFullPath().mb_str();
        rules.emplace_back((r.prefix + path + (count >= 2 ? r.numbered : r.single)).c_str());
    }
    // Added whatever the counts are, so a game without containers gets a list with just this rule.
    rules.emplace_back("\\eGame;<Main.brn>");
    settings.SetValue(brnField("GameBuildRules"), rules, eSendChanged);
}

void step182(TBrennacGame& game, int) { game.GetGame().SetValue(brnField("GameSmoothScrolling"), true, eSendChanged); }

// Walk steps were distances per sprite; now they are speeds scaled by the
// pause before the sprite.
void step184(TBrennacGame& game, int) {
    const int slide = brnField("OutfitSlideWalkAnimation"), walks = brnField("OutfitWalkAnimations"),
              mirror = brnField("AnimationMirror"), stepsField = brnField("AnimationWalkSteps"),
              pauseField = brnField("AnimationPause"), individual = brnField("AnimationUseIndividualPause"),
              spritesField = brnField("AnimationSprites");
    brnForEachObject(game, eOutfits, [&](TBrnObjRef outfit) {
        // Outfits with slide walking keep their steps unchanged; step167 of the earlier range
        // switches it on for each outfit.
        if (outfit.GetBool(slide))
            return;
        brnForEachLink(outfit, walks, eOrderStored, [&](TBrnObjRef walk) {
            // A walk that mirrors another animation is skipped.
            if (!walk.GetLink(mirror).IsEmpty())
                return;
            std::vector<float> steps, scaled;
            walk.GetFloats(stepsField, steps);
            std::vector<TSprite> sprites;
            walk.GetSprites(spritesField, sprites);
            const bool own = walk.GetBool(individual);
            int pause = walk.GetInt(pauseField);
            // With individual pauses there is none before the first sprite, so that sprite uses
            // its own. An empty sprite list gives 0, which avoids reading sprites[0].
            if (own)
                pause = sprites.empty() ? 0 : sprites[0].GetPause();
            for (size_t k = 0; k < sprites.size(); ++k) {
                // The pause is in effect a factor in thousandths: a step of 50 with a pause of 100
                // gives 5. Steps beyond the last sprite are dropped.
                if (k < steps.size() && steps[k] != 0.0f)
                    scaled.push_back(static_cast<float>(pause) * (steps[k] / 1000.0f));
                // Updated after use, so each later sprite is scaled by the pause of the one before
                // it. Pauses of 100, 200 and 50 scale the three steps by 100, 100 and 200.
                if (own)
                    pause = sprites[k].GetPause();
            }
            walk.SetValue(stepsField, scaled, eSendChanged);
        });
    });
}

// Percent to decibel: 100 is 0 dB, nothing is -100 dB.
int percentToDecibel(int percent) {
    // The lower bound keeps the logarithm finite for zero and negative percentages, and 20 *
    // log10(0.00001) is the -100 dB floor. Within the range, 50 gives -6.02, rounded to -6, and
    // 200 gives 6.
    const float share = std::max(static_cast<float>(percent) / 100.0f, 0.00001f);
    return static_cast<int>(std::lround(static_cast<float>(20.0 * std::log10(static_cast<double>(share)))));
}

// Replaces the two fixed condition links with a list, and their negate flags with a second list
// that runs parallel to it. Conditions that test a variable have no such pair to convert and are
// skipped.
void step186(TBrennacGame& game, int) {
    const int variable = brnField("ConditionIsVariable"), first = brnField("ConditionCondition1"),
              second = brnField("ConditionCondition2"), firstNegate = brnField("ConditionCondition1Negate"),
              secondNegate = brnField("ConditionCondition2Negate"), list = brnField("ConditionConditions"),
              negations = brnField("ConditionConditionsNegate");
    brnForEachObject(game, eConditions, [&](TBrnObjRef condition) {
        if (condition.GetBool(variable))
            return;
        TBList conditions;
        std::vector<bool> flags;
        for (auto [link, negate] : {std::pair{first, firstNegate}, std::pair{second, secondNegate}}) {
            const TBrnObjRef target = condition.GetLink(link);
            // An empty link is left out of both lists, so that a flag keeps the same index as its
            // condition. If only the second link is set and negated, the result is one condition
            // and one flag, true.
            if (target.IsEmpty())
                continue;
            conditions.push_back(target, false);
            flags.push_back(condition.GetBool(negate));
        }
        condition.SetValue(list, conditions, true);
        condition.SetValue(negations, flags, eSendChanged);
    });
    const TActionPartFields f;
    brnForEachActionPart(game, f, [&](TBrnObjRef part, int command) {
        if (command == 59)  // SetMusic: fade time
            part.SetValue(f.altInt2, 3000, eSendNever);
    });
}

void step189(TBrennacGame& game, int) {
    const int speed = brnField("OutfitModelTurnSpeed");
    brnForEachObject(game, eOutfits, [&](TBrnObjRef outfit) { outfit.SetValue(speed, 100, eSendChanged); });
}

// Converts the volumes of scenes, animation frames and sound action parts in place. The fields
// stay the same, so nothing marks a value as converted: a second run would read 0 dB as 0 percent
// and turn full volume into -100.
void step190(TBrennacGame& game, int) {
    const int music = brnField("SceneMusicVolume");
    brnForEachObject(game, eScenes, [&](TBrnObjRef scene) {
        scene.SetValue(music, percentToDecibel(scene.GetInt(music)), eSendChanged);
    });
    const int sound = brnField("AnimationFrameSoundVolume");
    brnForEachObject(game, eAnimationFrames, [&](TBrnObjRef frame) {
        frame.SetValue(sound, percentToDecibel(frame.GetInt(sound)), eSendChanged);
    });
    const TActionPartFields f;
    brnForEachActionPart(game, f, [&](TBrnObjRef part, int command) {
        // PlaySound, SetMusic, PlayLoopedSound, ChangeSoundSettings, FadeSound
        if (command == 24 || command == 59 || command == 72 || command == 77 || command == 166)
            part.SetValue(f.i, percentToDecibel(part.GetInt(f.i)), eSendChanged);
    });
}

// Has the serializer produce the settings text and the ids of the objects it refers to, then
// stores both on the bus.
void step193(TBrennacGame& game, int) {
    const int type = brnField("AudioBusType"), settingsField = brnField("AudioBusSettings"),
              linked = brnField("AudioBusLinkedObjects");
    const TAudioBusSerializer& serializer = brnAudioBusSerializer();
    brnForEachObject(game, eAudioBusses, [&](TBrnObjRef bus) {
        const int kind = bus.GetInt(type);
        std::string text;
        std::vector<TId> ids;
        // A bus that cannot be serialized keeps its old settings and links, since nothing has been
        // written up to here.
        if (!serializer.Serialize(bus, kind == 1 || kind == 6, text, ids))
            return;
        bus.SetValue(settingsField, wxString(text), eSendChanged);
        TBList objects;
        // The ids are resolved to objects in the order the serializer returned them, because the
        // field stores links and not numbers.
        for (const TId& id : ids)
            objects.push_back(game.GetObjectById(id));
        bus.SetValue(linked, objects, true);
    });
}

void step195(TBrennacGame& game, int) { game.GetGame().SetValue(brnField("GameLeftClickBehaviour"), 1, eSendChanged); }

// Gives each object that has a particle system a component of type 2 linked to that system. The
// old link stays in place, so running this twice would add a second component.
void step197(TBrennacGame& game, int) {
    const int particles = brnField("ObjectParticleSystem"), components = brnField("ObjectComponents"),
              type = brnField("ComponentType"), data = brnField("ComponentData"), links = brnField("ComponentLinks");
    brnForEachObject(game, eObjects, [&](TBrnObjRef object) {
        const TBrnObjRef system = object.GetLink(particles);
        if (system.IsEmpty())
            return;
        TBrnObjRef component = game.CreateObject(eComponents, object, components, false);
        component.SetValue(type, 2, eSendChanged);
        component.SetValue(data, wxString(L"{'pt':0}"), eSendChanged);
        TBList list;
        list.push_back(system, false);
        component.SetValue(links, list, true);
    });
}

// Component data is JSON with ' for ".
void step198(TBrennacGame& game, int) {
    const int type = brnField("ComponentType"), data = brnField("ComponentData");
    brnForEachObject(game, eComponents, [&](TBrnObjRef component) {
        if (component.GetInt(type) != 9)
            return;
        std::string text = component.GetStr(data).mb_str();
        // The parser accepts only double quotes, so they are swapped in here and swapped back
        // before the text is stored.
        std::replace(text.begin(), text.end(), '\'', '"');
        rapidjson::Document document;
        document.Parse(text.c_str(), text.size());
        if (document.HasParseError() || !document.IsObject())
            return;
        if (!document.HasMember("m") || !document["m"].IsString())
            return;
        rapidjson::Value& member = document["m"];
        std::string path(member.GetString(), member.GetStringLength());
        // True unless the path starts with the prefix, so a path that already has it is not given
        // a second one.
        if (path.rfind("brnpath:", 0) != 0)
            path = "brnpath:" + path;
        // Passing the allocator makes the document copy the characters, so it does not depend on
        // the local string.
        member.SetString(path.c_str(), static_cast<rapidjson::SizeType>(path.size()), document.GetAllocator());
        rapidjson::StringBuffer buffer;
        rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
        document.Accept(writer);
        std::string written(buffer.GetString(), buffer.GetSize());
        std::replace(written.begin(), written.end(), '"', '\'');
        component.SetValue(data, wxString(written), eSendChanged);
    });
}

void step202(TBrennacGame& game, int) {
    TBrnObjRef settings = game.GetGame();
    settings.SetValue(brnField("GameMinimumTurnAngle"), 30, eSendChanged);
    settings.SetValue(brnField("GameMinimumWalkTurnAngle"), 60, eSendChanged);
    settings.SetValue(brnField("GameLimitFramerate"), 0, eSendChanged);
}

void step205(TBrennacGame& game, int) {
    const int shadow = brnField("FontShadowColor");
    // The constant does not fit a signed int; the cast keeps its bits, which gives -16777216.
    brnForEachObject(game, eFonts,
                     [&](TBrnObjRef font) { font.SetValue(shadow, static_cast<int>(0xFF000000u), eSendChanged); });
}

void step206(TBrennacGame& game, int) {
    TBrnObjRef settings = game.GetGame();
    settings.SetValue(brnField("GameCommentWithStandardCommand"), true, eSendChanged);
    settings.SetValue(brnField("GameDialogTextAlignment"), 0, eSendChanged);
}

// Step 190 must not be applied twice to the same game, as its conversion starts from percentages.
constexpr TMigrationStep kSteps[] = {
    {179, 0, step179}, {182, 0, step182}, {184, 0, step184}, {186, 0, step186}, {189, 0, step189},
    {190, 0, step190}, {193, 0, step193}, {195, 0, step195}, {197, 0, step197}, {198, 0, step198},
    {202, 0, step202}, {205, 0, step205}, {206, 0, step206},
};

}  // namespace

std::span<const TMigrationStep> brnMigrationSteps179To206() { return kSteps; }
