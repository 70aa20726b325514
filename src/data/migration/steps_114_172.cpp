// Version steps 114 to 172: defaults of the settings these versions added, a
// few argument conversions of action parts, the clean-up of point relations
// and animation frames, and the move of text languages into their texts.
#include <iterator>
#include <string>
#include <vector>

#include "base/wxlog.h"
#include "data/migration/migrationutil.h"
#include "data/migration/steps.h"
#include "data/schema/brennacgame.h"

namespace {

// A default written to one field of the game object or of every outfit.
struct TDefault {
    int threshold;
    const char* field;
    enum { eInt, eBool, eFloat } kind;
    double value;
    TSendEventEnum mode;
};

// The table keeps each value as a double, and the cast to int, bool or float picks the SetValue
// overload that fits the field. A double holds every 32-bit integer exactly, so a colour such as
// 0x99998E comes through unchanged. The present value is not looked at, so whatever the field held
// before is replaced.
void writeDefault(TBrnObjRef object, const TDefault& d) {
    const int field = brnField(d.field);
    switch (d.kind) {
    case TDefault::eInt: object.SetValue(field, static_cast<int>(d.value), d.mode); break;
    case TDefault::eBool: object.SetValue(field, d.value != 0, d.mode); break;
    case TDefault::eFloat: object.SetValue(field, static_cast<float>(d.value), d.mode); break;
    }
}

// Rows are picked by threshold, not by position, so several rows may share one, as the three of
// 146 do. The zeros for GameInterfaceComposedFiles and GameGameComposedFiles matter again later:
// step179 writes no build rule for a container whose count is below 1.
constexpr TDefault kGameDefaults[] = {
    {117, "GamePictureCacheSize", TDefault::eInt, 40, eSendNever},
    {118, "GameInterfaceComposedFiles", TDefault::eInt, 0, eSendNever},
    {120, "GameGameComposedFiles", TDefault::eInt, 0, eSendNever},
    {133, "GameVideosEncrypted", TDefault::eBool, 1, eSendNever},
    {136, "GameObjectTextOutput", TDefault::eInt, 0, eSendNever},
    {146, "GamePreloadPicThreads", TDefault::eInt, 3, eSendNever},
    {146, "GamePreloadedPicBufferSize", TDefault::eInt, 16384, eSendNever},
    {146, "GamePicBufferSize", TDefault::eInt, 120000, eSendNever},
    {163, "SpeakerSoundPanFactor", TDefault::eInt, 8, eSendNever},
    {172, "GameLeftHoldBehaviour", TDefault::eInt, 0, eSendNever},
    {172, "GameMiddleClickBehaviour", TDefault::eInt, 0, eSendNever},
    {172, "GameRightClickBehaviour", TDefault::eInt, 0, eSendNever},
};

// These rows are written to each outfit in turn. OutfitSlideWalkAnimation is switched on at 167,
// and step184 passes over outfits that have it set, so walk steps are rescaled only where it has
// been turned off since.
constexpr TDefault kOutfitDefaults[] = {
    {139, "OutfitCameraHeight", TDefault::eInt, 0, eSendChanged},
    {139, "OutfitCameraAngle", TDefault::eInt, 0, eSendChanged},
    {139, "OutfitLightPosX", TDefault::eFloat, 1.0, eSendChanged},
    {139, "OutfitLightPosY", TDefault::eFloat, 1.0, eSendChanged},
    {139, "OutfitLightPosZ", TDefault::eFloat, 1.0, eSendChanged},
    {139, "OutfitLightColor", TDefault::eInt, 0x99998E, eSendChanged},
    {141, "OutfitModelScaleFactor", TDefault::eInt, 100, eSendChanged},
    {141, "OutfitModelUseToonShading", TDefault::eBool, 0, eSendChanged},
    {141, "OutfitModelToonNuances", TDefault::eInt, 3, eSendChanged},
    {141, "OutfitModelShowOutline", TDefault::eBool, 0, eSendChanged},
    {141, "OutfitModelOutlineColor", TDefault::eInt, 0, eSendChanged},
    {141, "OutfitModelOutlineWidth", TDefault::eInt, 20, eSendChanged},
    {143, "OutfitAmbientLightColor", TDefault::eInt, 0x7F7F66, eSendNever},
    {159, "OutfitModelShadow", TDefault::eInt, 2, eSendNever},
    {159, "OutfitModelAmbientOcclusion", TDefault::eInt, 50, eSendNever},
    {162, "OutfitRandomMinTime", TDefault::eInt, 10000, eSendChanged},
    {162, "OutfitRandomMaxTime", TDefault::eInt, 30000, eSendChanged},
    {167, "OutfitSlideWalkAnimation", TDefault::eBool, 1, eSendChanged},
};

// The defaults of one threshold, game ones first; they run in the step of
// that threshold, before its own work.
void writeDefaults(TBrennacGame& game, int threshold) {
    for (const TDefault& d : kGameDefaults)
        if (d.threshold == threshold)
            writeDefault(game.GetGame(), d);
    // This first scan of the table spares a walk over all outfits when the threshold has game rows
    // only. For 146, for example, the three game values are written and the function returns here.
    bool any = false;
    for (const TDefault& d : kOutfitDefaults)
        any = any || d.threshold == threshold;
    if (!any)
        return;
    brnForEachObject(game, eOutfits, [&](TBrnObjRef outfit) {
        for (const TDefault& d : kOutfitDefaults)
            if (d.threshold == threshold)
                writeDefault(outfit, d);
    });
}

// A step function gets the version of the game but not its own threshold, so the threshold is
// baked in as N. It has to equal the threshold of the kSteps entry that uses it, or the rows of
// another version are written.
template <int N>
void defaultsOnly(TBrennacGame& game, int) {
    writeDefaults(game, N);
}

void step114(TBrennacGame& game, int) {
    const int tint = brnField("CharacterTint");
    brnForEachObject(game, eCharacters, [&](TBrnObjRef c) { c.SetValue(tint, -1, eSendNever); });
}

// Folds each non-zero value of command 123, negative ones included, into 2. A game that also
// passes step122 ends up with 3 there, since that step adds one to positive values.
void step121(TBrennacGame& game, int) {
    const TActionPartFields f;
    brnForEachActionPart(game, f, [&](TBrnObjRef part, int command) {
        if (command == 123 && part.GetInt(f.i) != 0)
            part.SetValue(f.i, 2, eSendNever);
    });
}

// Shifts positive values up by one, so 1 becomes 2 and 2 becomes 3, while 0 and negative values
// stay. The shift is not repeatable: a second run would move the same values again, so it relies
// on being run once per game.
void step122(TBrennacGame& game, int) {
    const TActionPartFields f;
    brnForEachActionPart(game, f, [&](TBrnObjRef part, int command) {
        if (command == 123 && part.GetInt(f.i) > 0)
            part.SetValue(f.i, part.GetInt(f.i) + 1, eSendNever);
    });
}

// Folds the pair of integers of an IfCurrentObject part into the first one and zeroes the second.
// The results are 0 for no selection, 1 for the old setting 2, 2 to 4 for the selections 1 to 3,
// and -1 for a pair that makes no sense. Values of the first integer other than 0, 1 and 2 are
// kept.
void step123(TBrennacGame& game, int) {
    const TActionPartFields f;
    brnForEachActionPart(game, f, [&](TBrnObjRef part, int command) {
        if (command != 103)  // IfCurrentObject
            return;
        // Both integers are read before either is written, because the result for the first
        // depends on the second.
        const int i = part.GetInt(f.i), a = part.GetInt(f.altInt);
        const bool selects = a >= 1 && a <= 3;
        int result = i;
        bool invalid = false;
        // Setting 0 needs a selection from 1 to 3. With i = 0 and a = 2 the result is 3; with a =
        // 5 the 6 computed here is thrown away and -1 is stored instead.
        if (i == 0) {
            invalid = !selects;
            result = a + 1;
        } else if (i == 1) {
            // Unlike setting 0, setting 1 may go without a selection: a = 3 gives 4, and a = 0
            // gives 0 without a log entry.
            result = selects ? a + 1 : 0;
        } else if (i == 2) {
            // Setting 2 is the reverse of setting 0: it is valid only without a selection and then
            // becomes 1.
            invalid = selects;
            result = 1;
        }
        if (invalid) {
            result = -1;
            // The part alone would be hard to find for the user, so the log entry also names the
            // action that holds it and the object that holds the action.
            const TBrnObjRef action = part.GetParent(), owner = action.GetParent();
            BRN_LOG(1,
                    L"IF_CURRENT_OBJECT action part (id: %d) of action '%s' (id: %d) contains invalid "
                    L"settings. Action is stored in '%s' (id %d, table: %s). Please correct this settings.",
                    part.GetId().nr, action.GetName().c_str(), action.GetId().nr, owner.GetName().c_str(),
                    owner.GetId().nr,
                    wxString(game.GetTableNameSingular(owner.IsEmpty() ? -1 : owner.GetId().table, false)));
        }
        part.SetValue(f.i, result, eSendNever);
        // Cleared for invalid parts as well, so the second integer no longer carries a selection
        // after this step.
        part.SetValue(f.altInt, 0, eSendNever);
    });
}

// Rebuilds the relations of each point without null or empty entries, objects of other tables and
// repeats. The first occurrence stays and the order is kept: A, B, A, null becomes A, B.
void step126(TBrennacGame& game, int) {
    const int relations = brnField("PointRelations");
    brnForEachObject(game, ePoints, [&](TBrnObjRef point) {
        TBList old, kept;
        point.GetLinks(relations, eOrderStored, old);
        for (TBrennacObject* entry : old) {
            if (!entry || entry->IsEmpty() || entry->GetId().table != ePoints)
                continue;
            bool seen = false;
            // Repeats are found by comparing object pointers, so two different points count as
            // different even if their contents are equal.
            for (const TBrennacObject* k : kept)
                seen = seen || k == entry;
            if (!seen)
                kept.push_back(entry);
        }
        // Entries are only ever dropped, so a shorter list is the sole sign of a change, and
        // points whose list was already in order are not written.
        if (kept.size() < old.size())
            point.SetValue(relations, kept, false);
    });
}

void step128(TBrennacGame& game, int) { game.BeforeSave(); }

void step130(TBrennacGame& game, int) {
    brnForEachObject(game, eAnimations, [&](TBrnObjRef a) {
        // Only the exact name matches; an animation whose name merely contains this text stays.
        if (std::string(a.GetName().mb_str()) == "<TempMirroredAnimation>")
            a.Remove();
    });
}

// Removes frames whose index does not point into the sprite list of their animation. With 4
// sprites the indices 0 to 3 stay, while -1 and 4 go; with no sprites all frames go.
void step134(TBrennacGame& game, int) {
    const int frames = brnField("AnimationPropertyFrames"), sprites = brnField("AnimationSprites"),
              index = brnField("AnimationFrameIndex");
    brnForEachObject(game, eAnimations, [&](TBrnObjRef a) {
        // Checked first so that the sprites are not fetched for animations that have no frames to
        // test.
        if (a.GetLinksListSize(frames) == 0)
            return;
        std::vector<TSprite> list;
        a.GetSprites(sprites, list);
        const int n = static_cast<int>(list.size());
        brnForEachLink(a, frames, eOrderStored, [&](TBrnObjRef frame) {
            const int at = frame.GetInt(index);
            if (at < 0 || at >= n)
                frame.Remove();
        });
    });
}

void step148(TBrennacGame& game, int) {
    const int destination = brnField("CharacterActionDestPosition");
    brnForEachObject(game, eCharacters, [&](TBrnObjRef c) { c.SetValue(destination, wxPoint(-1, -1), eSendNever); });
}

// Copies the float positions to the integer fields. The cast cuts off the fraction towards zero,
// so 12.9 becomes 12 and -3.7 becomes -3. The old fields keep their values.
void step151(TBrennacGame& game, int) {
    const int oldX = brnField("ParticleXPos"), oldY = brnField("ParticleYPos"), x = brnField("ParticlePosX"),
              y = brnField("ParticlePosY");
    brnForEachObject(game, eParticles, [&](TBrnObjRef particle) {
        particle.SetValue(x, static_cast<int>(particle.GetFloat(oldX)), eSendNever);
        particle.SetValue(y, static_cast<int>(particle.GetFloat(oldY)), eSendNever);
    });
}

// The two separate texture counts become one total: 10 and 5 give 15.
void steps151To153(TBrennacGame& game, int) {
    TBrnObjRef settings = game.GetGame();
    settings.SetValue(brnField("GamePreallocatedTextures"),
                      settings.GetInt(brnField("GamePreallocatedTextures3Bpt")) +
                          settings.GetInt(brnField("GamePreallocatedTextures4Bpt")),
                      eSendNever);
}

void step158(TBrennacGame& game, int) {
    const TActionPartFields f;
    brnForEachActionPart(game, f, [&](TBrnObjRef part, int command) {
        if (command == 66 && part.GetInt(f.altInt) == 2)  // PlayVideo
            part.SetValue(f.altInt, 3, eSendNever);
    });
}

// Turns translucency into its opposite, visibility: 30 becomes 70. The version of the game decides
// whether the old value counts at all: below 143 visibility is simply 100, and from 143 on a value
// outside 0 to 100 gives -1.
void step159(TBrennacGame& game, int version) {
    const int translucency = brnField("OutfitModelShadowTranslucency"),
              visibility = brnField("OutfitModelShadowVisibility");
    brnForEachObject(game, eOutfits, [&](TBrnObjRef outfit) {
        const int t = outfit.GetInt(translucency);
        outfit.SetValue(visibility, version < 143 ? 100 : (t >= 0 && t <= 100 ? 100 - t : -1), eSendNever);
    });
    // Called by hand because this step has work of its own and so is not a defaultsOnly entry. It
    // writes the shadow and ambient occlusion defaults, neither of which is read above.
    writeDefaults(game, 159);
}

// Moves key codes stored in the actions of the game object to the new numbering. The new codes lie
// far outside the old ranges, so a converted value would not be converted again.
void step164(TBrennacGame& game, int) {
    const int execution = brnField("ActionExecutionType");
    brnForEachLink(game.GetGame(), brnField("GameActions"), eOrderStored, [&](TBrnObjRef action) {
        const int old = action.GetInt(execution);
        int key = old;
        switch (old) {
        case 273:
            key = 0x40000052;  // up
            break;
        case 274:
            key = 0x40000051;  // down
            break;
        case 275:
            key = 0x4000004F;  // right
            break;
        case 276:
            key = 0x40000050;  // left
            break;
        default:
            // The twelve codes keep their order: 282 becomes 0x4000003A and 293 becomes
            // 0x40000045.
            if (old >= 282 && old <= 293)  // F1 to F12
                key = 0x40000000 + old - 224;
            break;
        }
        if (key != old)
            action.SetValue(execution, key, eSendChanged);
    });
}

// Copies each language version of a text into the list held by the text itself, then empties the
// table the versions came from.
void step166(TBrennacGame& game, int) {
    const int all = brnField("TextAll"), list = brnField("TextTextLanguages"), text = brnField("TextLanguageText"),
              sound = brnField("TextLanguageSound"), language = brnField("TextLanguageLanguage");
    brnForEachObject(game, eTexts, [&](TBrnObjRef owner) {
        std::vector<TTextLanguage>* entries = nullptr;
        owner.GetTexts(list, &entries);
        brnForEachLink(owner, all, eOrderStored, [&](TBrnObjRef version) {
            TCharHolder value = version.GetStrHolder(text);
            TCharHolder speech = version.GetStrHolder(sound);
            // A version is dropped only if both text and sound are empty; one with a sound but no
            // text is still moved.
            if (!*value.mb_str() && !*speech.mb_str())
                return;
            TTextLanguage entry;
            entry.text = value;
            entry.speech = speech;
            const TBrnObjRef lang = version.GetLink(language);
            // The entry keeps the plain number of the language object instead of a link, with -1
            // when no language is linked.
            entry.language = lang.IsEmpty() ? -1 : lang.GetId().nr;
            version.SetValue(text, TCharHolder(), eSendNever);
            version.SetValue(sound, TCharHolder(), eSendNever);
            if (entries)
                entries->push_back(entry);
        });
    });
    // Has to come after the loop, which still reads the versions through the links of their texts.
    game.ClearTable(eTextLanguages);
}

void step170(TBrennacGame& game, int) {
    const int trueType = brnField("FontTrueTypeFont"), size = brnField("FontSize"), border = brnField("FontBorderSize");
    brnForEachObject(game, eFonts, [&](TBrnObjRef font) {
        font.SetValue(trueType, false, eSendNever);
        font.SetValue(size, 12.0f, eSendNever);
        font.SetValue(border, 2.0f, eSendNever);
    });
    const TActionPartFields f;
    // Must run before the mouse settings below: they create new SetCommand parts with a value of 1
    // or 2, which this loop would reset to 0.
    brnForEachActionPart(game, f, [&](TBrnObjRef part, int command) {
        if (command == 45)  // SetCommand
            part.SetValue(f.i, 0, eSendNever);
    });

    // Only settings 3 and 4 run an action.
    TBrnObjRef settings = game.GetGame();
    // The order matters, because the loop below recognises the right click by its index 1.
    static const char* const kPairs[][2] = {{"GameLeftMouseClick", "GameLeftClickAction"},
                                            {"GameRightMouseClick", "GameRightClickAction"},
                                            {"GameLeftMouseDblClick", "GameLeftDblClickAction"},
                                            {"GameLeftMouseHold", "GameLeftHoldAction"},
                                            {"GameLeftMouseHolding", "GameLeftHoldingAction"}};
    for (size_t p = 0; p < std::size(kPairs); ++p) {
        const auto& pair = kPairs[p];
        // A setting without a value is read as -1 and so counts as one that runs no action.
        const int setting = brnIntOr(settings, brnField(pair[0]), -1), actionField = brnField(pair[1]);
        if (setting != 3 && setting != 4)
            settings.ClearLink(actionField, false);
        // Right click settings 1 and 2 live on as an action: a new one is created with a single
        // SetCommand part that carries the setting as its value. The action link was cleared just
        // above, since neither value is 3 or 4.
        if (p == 1 && (setting == 1 || setting == 2)) {
            TBrnObjRef action = game.CreateObject(eActions, settings, actionField, false);
            TBrnObjRef part = game.CreateObject(eActionParts, action, brnField("ActionActionParts"), false);
            part.SetValue(f.command, 45, eSendNever);
            part.SetValue(f.i, setting, eSendNever);
        }
    }

    const int spriteLink = brnField("ObjectSprite"), sprite = brnField("SpriteSprite");
    // Removes the linked sprite object when it holds no image; objects without a link are left
    // alone.
    brnForEachObject(game, eObjects, [&](TBrnObjRef object) {
        TBrnObjRef linked = object.GetLink(spriteLink);
        if (!linked.IsEmpty() && linked.GetSprite(sprite).IsEmpty())
            linked.Remove();
    });
}

// Each threshold used in the two tables of defaults needs an entry here whose function calls
// writeDefaults for it, otherwise its rows are never written. Steps 121 and 122 build on each
// other, so their order counts.
constexpr TMigrationStep kSteps[] = {
    {114, 0, step114},           {117, 0, defaultsOnly<117>}, {118, 0, defaultsOnly<118>}, {120, 0, defaultsOnly<120>},
    {121, 0, step121},           {122, 0, step122},           {123, 0, step123},           {126, 0, step126},
    {128, 0, step128},           {130, 0, step130},           {133, 0, defaultsOnly<133>}, {134, 0, step134},
    {136, 0, defaultsOnly<136>}, {139, 0, defaultsOnly<139>}, {141, 0, defaultsOnly<141>}, {143, 0, defaultsOnly<143>},
    {146, 0, defaultsOnly<146>}, {148, 0, step148},           {151, 0, step151},           {153, 151, steps151To153},
    {158, 0, step158},           {159, 0, step159},           {162, 0, defaultsOnly<162>}, {163, 0, defaultsOnly<163>},
    {164, 0, step164},           {166, 0, step166},           {167, 0, defaultsOnly<167>}, {170, 0, step170},
    {172, 0, defaultsOnly<172>},
};

}  // namespace

// The span only points to kSteps, which has static storage, so it stays valid after the return.
std::span<const TMigrationStep> brnMigrationSteps114To172() { return kSteps; }
