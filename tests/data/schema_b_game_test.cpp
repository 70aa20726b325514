// The presentation tables inside a complete game database.
#include <gtest/gtest.h>

#include "data/schema/animation.h"
#include "data/schema/brennacgame.h"
#include "data/schema/character.h"
#include "data/schema/interface.h"
#include "data/schema/scene.h"

namespace {

// Runs against the real TBrennacGame rather than the reduced fixture, so it also covers what a new
// game creates by itself.
TEST(SchemaBGame, NewObjectsInAFullGame) {
    TBrennacGame game;
    // A new game lists its interface classes; a new interface takes the first.
    const TTInterface ui(game.CreateObject(eInterfaces, TBrnObjRef(), -1, true));
    const TBrnObjRef interfaceClass = ui.GetLink(TTInterface::InterfaceInterfaceClass);
    ASSERT_FALSE(interfaceClass.IsEmpty());
    EXPECT_EQ(interfaceClass.GetStr(TTInterfaceClass::InterfaceClassName), L"MainInterface");

    const TTCharacter hero(game.CreateObject(eCharacters, TBrnObjRef(), -1, true));
    // These are totals for the whole game, taken after both the interface and the character were
    // created. Anything else that starts to create outfits or animations changes them too.
    EXPECT_EQ(game.GetListSize(eOutfits), 1);
    EXPECT_EQ(game.GetListSize(eAnimations), 8);
    EXPECT_TRUE(hero.GetBool(TTCharacter::CharacterActive));
    EXPECT_FALSE(hero.GetLink(TTCharacter::CharacterName).IsEmpty());

    const TTButton button(game.CreateObject(eButtons, ui, TTInterface::InterfaceButtons, true));
    EXPECT_EQ(button.GetInt(TTButton::ButtonType), TTButton::ButtonTypeNew);
    EXPECT_TRUE(button.IsActive());

    std::vector<wxString> lines;
    TTScene::PrintScenes(lines, game);
    TTCharacter::PrintCharacters(lines, game);
    // One line says there are no scenes, one is the character heading, and the single character
    // adds three: name, activity and a blank line. The assertion also guards the indexing below.
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], L"This Game Has No Scenes");
    EXPECT_EQ(lines[1], L"All Characters:");
}

TEST(SchemaBGame, OlderVersionAndBackGiveTheSameLayout) {
    TBrennacGame fresh;
    TBrennacGame game;
    game.InitWithVersion(150);
    // Shows that the switch to 150 really rebuilt the layout. Without it, a call that did nothing
    // would pass the comparison below.
    EXPECT_NE(game.GetTypeGroup(eObjects)->GetTypeDataPtr(467), nullptr);  // ObjectParticleSystem, ended at 198
    game.InitWithVersion(207);
    EXPECT_EQ(game.GetTypeGroup(eObjects)->GetTypeDataPtr(467), nullptr);
    // Texts, languages and conditions are left out of the comparison.
    for (int table : {eCharacters,       eInterfaces,
                      eButtons,          eFonts,
                      eScenes,           ePoints,
                      eObjects,          eAnimations,
                      eSprites,          eCursors,
                      eOutfits,          eLoadings,
                      eParticles,        eParticleContainers,
                      eActiveAnimations, eAnimationFrames,
                      eWaySystems,       eInterfaceClasses,
                      eModels,           eShaders,
                      eAudioBusses}) {
        SCOPED_TRACE(table);
        const TTypeGroup* a = game.GetTypeGroup(static_cast<eBrennacTable>(table));
        const TTypeGroup* b = fresh.GetTypeGroup(static_cast<eBrennacTable>(table));
        ASSERT_TRUE(a && b);
        // Has to stop the test on a mismatch, because the loop below indexes both lists by the
        // length of the first.
        ASSERT_EQ(a->GetTypes().size(), b->GetTypes().size());
        EXPECT_EQ(a->GetSizeData(), b->GetSizeData());
        // Equal offsets at equal positions show that nothing left over from version 150 has
        // shifted a later field.
        for (size_t i = 0; i < a->GetTypes().size(); ++i)
            EXPECT_EQ(a->GetTypes()[i]->GetOffset(), b->GetTypes()[i]->GetOffset());
    }
}

}  // namespace
