// The object clipboard: copies through the system clipboard's text (SDL's
// clipboard, under the virtual X server without a screen), pastes with new
// ids, the selective copy of animation sprites and the undo store.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/clipboard.h"
#include "data/migration/migrationutil.h"
#include "data/schema/brennacgame.h"
#include "data/schema/clipboard.h"
#include "files/clipboardText.h"
#include "testutil/capturedlog.h"
#include "testutil/owndisplay.h"

namespace {

// Turns a field's name into the number the database calls take, so the tests can spell out schema
// fields as text.
int F(const char* name) { return brnField(name); }

TSprite Sprite(const char* path) { return TSprite(wxFileName(wxString(path))); }

// Reads the animation's sprites in list order. Each path is copied into a std::string, so the
// result does not depend on the local sprite list.
std::vector<std::string> SpritePaths(const TBrnObjRef& animation) {
    std::vector<TSprite> sprites;
    animation.GetSprites(F("AnimationSprites"), sprites);
    std::vector<std::string> paths;
    for (const TSprite& s : sprites)
        paths.push_back(s.GetPath().GetFullPath().mb_str());
    return paths;
}

// Gives the sprite index held by each frame, in the order the frames are linked. The tests
// therefore check the frames' order as well as their numbers.
std::vector<int> FrameIndices(const TBrnObjRef& animation) {
    std::vector<int> indices;
    brnForEachLink(animation, F("AnimationPropertyFrames"), eOrderStored,
                   [&](TBrnObjRef frame) { indices.push_back(frame.GetInt(F("AnimationFrameIndex"))); });
    return indices;
}

// Puts arbitrary text where a paste looks for a copy. The result is false when the clipboard
// cannot be opened or does not take the text. The data object is handed over to the clipboard and
// is not deleted here.
bool SetClipboardText(const char* text) {
    wxClipboard clipboard;
    if (!clipboard.Open())
        return false;
    const bool ok = clipboard.AddData(new wxTextDataObject(wxString(std::string(text))));
    clipboard.Close();
    return ok;
}

// Fixture for the tests that share one game database. Its helpers build objects directly in that
// database, so each test starts from an empty game and can count the objects of a table exactly.
class Clipboard : public ::testing::Test {
protected:
    // Without a clipboard that opens, the tests are skipped, not failed. The probe is a local of
    // this method, so it is gone before the test body opens a clipboard of its own.
    void SetUp() override {
        wxClipboard probe;
        if (!probe.Open())
            GTEST_SKIP() << "no display for the system clipboard";
    }
    // A null field passes -1, which creates the object under its parent without naming a link
    // field for it.
    TBrnObjRef Make(int table, TBrnObjRef parent, const char* field) {
        return db.CreateObject(table, parent, field ? F(field) : -1, false);
    }
    // An animation with sprites s0..s<count-1> and frames for the indices.
    TBrnObjRef Animation(int count, std::vector<int> frames) {
        TBrnObjRef animation = Make(eAnimations, db.GetGame(), nullptr);
        std::vector<TSprite> sprites;
        for (int i = 0; i < count; ++i)
            sprites.push_back(Sprite(("s" + std::to_string(i) + ".png").c_str()));
        animation.SetValue(F("AnimationSprites"), sprites, eSendNever);
        // Frames are linked in the order given, and their indices are not checked against count. A
        // test can thus set up unsorted frames, or frames that point past the last sprite.
        for (int index : frames)
            Make(eAnimationFrames, animation, "AnimationPropertyFrames")
                .SetValue(F("AnimationFrameIndex"), index, eSendNever);
        return animation;
    }
    TBrennacGame db;
};

TEST_F(Clipboard, ObjectsArePastedWithTheirChildrenUnderNewIds) {
    BRN_ON_OWN_DISPLAY();
    TBrnObjRef hall = Make(eScenes, db.GetGame(), "GameSceneLinks");
    TBrnObjRef attic = Make(eScenes, db.GetGame(), "GameSceneLinks");
    TBrnObjRef lamp = Make(eObjects, hall, "SceneObjects");
    lamp.SetName(TCharHolder("Lamp"));
    TBrnObjRef use = Make(eActions, lamp, "ObjectActions");
    TBrnObjRef part = Make(eActionParts, use, "ActionActionParts");
    // A link inside the copy and one to outside it.
    part.SetLink(F("ActionPartLink"), lamp, false);
    part.SetLink(F("ActionPartAltLink"), hall, false);
    // Only the lamp is listed. Its action and the action's part must come along because they hang
    // below it.
    TBList copied;
    copied.push_back(lamp, false);
    ASSERT_TRUE(brnCopyToClipboard(copied));

    TBList pasted;
    ASSERT_TRUE(brnPasteFromClipboard(db, attic, F("SceneObjects"), pasted));
    ASSERT_EQ(pasted.size(), 1u);
    const TBrnObjRef copy(pasted[0]);
    EXPECT_NE(copy.GetId(), lamp.GetId());
    EXPECT_EQ(std::string(copy.GetName().mb_str()), "Lamp");
    EXPECT_TRUE(copy.GetParent() == attic);
    TBList actions;
    copy.GetLinks(F("ObjectActions"), eOrderStored, actions);
    ASSERT_EQ(actions.size(), 1u);
    EXPECT_NE(TBrnObjRef(actions[0]).GetId(), use.GetId());
    TBList parts;
    TBrnObjRef(actions[0]).GetLinks(F("ActionActionParts"), eOrderStored, parts);
    ASSERT_EQ(parts.size(), 1u);
    const TBrnObjRef pastedPart(parts[0]);
    EXPECT_NE(pastedPart.GetId(), part.GetId());
    // A link to an object inside the copy is turned to the pasted twin, while a link to something
    // outside keeps its old target. So the first leads to the new lamp and the second still to the
    // hall.
    EXPECT_TRUE(pastedPart.GetLink(F("ActionPartLink")) == copy);
    EXPECT_TRUE(pastedPart.GetLink(F("ActionPartAltLink")) == hall);
    // The original is untouched.
    EXPECT_TRUE(part.GetLink(F("ActionPartLink")) == lamp);
    // The lamp and its one copy.
    EXPECT_EQ(db.GetListSize(eObjects), 2);

    // The same copy pastes into another game database too.
    TBrennacGame other;
    TBrnObjRef scene = other.CreateObject(eScenes, other.GetGame(), F("GameSceneLinks"), false);
    TBList again;
    ASSERT_TRUE(brnPasteFromClipboard(other, scene, F("SceneObjects"), again));
    // The count is taken in the other database, which had no action parts before, so the single
    // one proves that the whole tree below the lamp arrived.
    EXPECT_EQ(other.GetListSize(eActionParts), 1);
}

TEST_F(Clipboard, AFieldThatDoesNotTakeTheObjectsRefusesThePaste) {
    BRN_ON_OWN_DISPLAY();
    TBrnObjRef hall = Make(eScenes, db.GetGame(), "GameSceneLinks");
    TBList copied;
    copied.push_back(Make(eObjects, hall, "SceneObjects"), false);
    ASSERT_TRUE(brnCopyToClipboard(copied));
    TBList pasted;
    // The result list starts with one unrelated entry, so that the size check after the loop shows
    // that a refused paste neither clears the list nor adds to it.
    pasted.push_back(hall, false);
    // Three ways for field and object not to match: a scene's field that holds actions, a field
    // that belongs to actions and not to the scene, and the game's field for scenes. The copied
    // thing is an object, which none of them takes.
    struct Case {
        TBrnObjRef parent;
        const char* field;
    } cases[] = {{hall, "SceneActions"}, {hall, "ActionActionParts"}, {db.GetGame(), "GameSceneLinks"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        // A new capture for each case, so every refusal has to log something itself.
        CapturedLog log;
        TBrnObjRef parent = c.parent;
        EXPECT_FALSE(brnPasteFromClipboard(db, parent, F(c.field), pasted));
        EXPECT_FALSE(log.Text().empty());
    }
    EXPECT_EQ(pasted.size(), 1u);
    EXPECT_EQ(db.GetListSize(eObjects), 1);
}

TEST_F(Clipboard, TextThatIsNoCopyPastesNothing) {
    BRN_ON_OWN_DISPLAY();
    TBrnObjRef hall = Make(eScenes, db.GetGame(), "GameSceneLinks");
    // In order: no XML at all, well-formed XML with an unknown element, an object with a negative
    // id, and a tag that is cut off.
    const char* texts[] = {
        "plain words",
        "<BrennacAdventure version=\"207\"><Bogus/></BrennacAdventure>",
        "<BrennacAdventure version=\"207\"><Objects tableId=\"6\"><Object id=\"-4\"/></Objects></BrennacAdventure>",
        "<BrennacAdventure",
    };
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        ASSERT_TRUE(SetClipboardText(text));
        CapturedLog log;
        TBList pasted;
        EXPECT_FALSE(brnPasteFromClipboard(db, hall, F("SceneObjects"), pasted));
        // The sprite paste reads the same clipboard text and must refuse it too, leaving the two
        // sprites of this animation as they were.
        TBrnObjRef animation = Animation(2, {});
        EXPECT_FALSE(brnPasteFromClipboardIndizes(db, animation, pasted, 0));
        EXPECT_FALSE(log.Text().empty());
        EXPECT_EQ(db.GetListSize(eObjects), 0);
        EXPECT_EQ(SpritePaths(animation).size(), 2u);
    }
}

TEST_F(Clipboard, SelectedSpritesAndTheirFramesAreCopiedAndInserted) {
    BRN_ON_OWN_DISPLAY();
    const TBrnObjRef source = Animation(4, {0, 1, 2});
    // A local clipboard database lets the test look at the selection itself before the same
    // selection goes through the system clipboard below.
    TBrennacClipboard clipboard;
    clipboard.CopyToClipboardIndizes(source, {0, 2});
    TBList root;
    clipboard.GetGame().GetLinks(F("ClipboardObjects"), eOrderStored, root);
    ASSERT_EQ(root.size(), 1u);
    EXPECT_EQ(SpritePaths(TBrnObjRef(root[0])), (std::vector<std::string>{"s0.png", "s2.png"}));
    // Frames are renumbered to positions in the selection {0, 2}: frame 0 becomes 0, frame 2
    // becomes 1, and frame 1 is dropped because its sprite was not selected.
    EXPECT_EQ(FrameIndices(TBrnObjRef(root[0])), (std::vector<int>{0, 1}));

    ASSERT_TRUE(brnCopyToClipboardIndizes(source, {0, 2}));
    TBrnObjRef target = Animation(3, {});
    TBList pasted;
    ASSERT_TRUE(brnPasteFromClipboardIndizes(db, target, pasted, 1));
    // Inserting at 1 puts s0 and s2 between the target's own s0 and s1. The copied frames 0 and 1
    // move by the same offset and become 1 and 2.
    EXPECT_EQ(SpritePaths(target), (std::vector<std::string>{"s0.png", "s0.png", "s2.png", "s1.png", "s2.png"}));
    EXPECT_EQ(FrameIndices(target), (std::vector<int>{1, 2}));
    // The list receives the two new frames, whose parent is the target animation.
    ASSERT_EQ(pasted.size(), 2u);
    EXPECT_TRUE(TBrnObjRef(pasted[0]).GetParent() == target);

    // Positions outside the animation change nothing.
    for (int position : {-1, 6, 1 << 30}) {
        CapturedLog log;
        TBList none;
        EXPECT_FALSE(brnPasteFromClipboardIndizes(db, target, none, position)) << position;
        EXPECT_NE(log.Text().find("outside"), std::string::npos);
        EXPECT_EQ(SpritePaths(target).size(), 5u);
        EXPECT_EQ(FrameIndices(target).size(), 2u);
    }
    // At the end.
    TBList more;
    ASSERT_TRUE(brnPasteFromClipboardIndizes(db, target, more, 5));
    EXPECT_EQ(SpritePaths(target).size(), 7u);
    // Frames 0 and 1 are shifted by 5 and linked after the ones from the first paste.
    EXPECT_EQ(FrameIndices(target), (std::vector<int>{1, 2, 5, 6}));
}

TEST_F(Clipboard, IndicesThatAreNotAscendingStopTheSpriteSelection) {
    BRN_ON_OWN_DISPLAY();
    const TBrnObjRef source = Animation(4, {1, 3, 0});
    TBrennacClipboard clipboard;
    // The source has sprites 0 to 3, so -5 and 99 name none of them.
    clipboard.CopyToClipboardIndizes(source, {2, 1, 3, -5, 99});
    TBList root;
    clipboard.GetGame().GetLinks(F("ClipboardObjects"), eOrderStored, root);
    ASSERT_EQ(root.size(), 1u);
    // Sprite 2 is taken, but the next entry, 1, lies before it. Nothing after that is selected,
    // not even 3, which does exist.
    EXPECT_EQ(SpritePaths(TBrnObjRef(root[0])), (std::vector<std::string>{"s2.png"}));
    // Frames still match every entry: frame 1 at position 1, frame 3 at 2.
    EXPECT_EQ(FrameIndices(TBrnObjRef(root[0])), (std::vector<int>{1, 2}));

    // Pasted, frames beyond the copied sprites are left out.
    TBrnObjRef target = Animation(1, {});
    TBList pasted;
    CapturedLog log;
    TBrnObjRef copied(root[0]);
    ASSERT_TRUE(clipboard.PasteFromClipboardIndizes(db, target, pasted, 0));
    // One sprite was copied, so only frame index 0 would be valid. The copied frames 1 and 2 both
    // lie beyond it and are left out with a log line, while the sprite itself is still inserted at
    // the front.
    EXPECT_EQ(SpritePaths(target), (std::vector<std::string>{"s2.png", "s0.png"}));
    EXPECT_TRUE(FrameIndices(target).empty());
    EXPECT_NE(log.Text().find("frame index"), std::string::npos);
}

TEST_F(Clipboard, TheUndoStoreGivesObjectsAndTheirLinksBack) {
    BRN_ON_OWN_DISPLAY();
    TBrennacClipboard store;
    TBList list;
    // The game serves as a marker entry: asking an empty store must leave the caller's list alone.
    list.push_back(db.GetGame(), false);
    store.GetUndoObjects(list);
    EXPECT_EQ(list.size(), 1u);  // empty store: unchanged

    TBrnObjRef hall = Make(eScenes, db.GetGame(), "GameSceneLinks");
    TBrnObjRef lamp = Make(eObjects, hall, "SceneObjects");
    lamp.SetName(TCharHolder("Lamp"));
    TBrnObjRef use = Make(eActions, lamp, "ObjectActions");
    TBrnObjRef part = Make(eActionParts, use, "ActionActionParts");
    part.SetLink(F("ActionPartLink"), lamp, false);  // inside: not recorded
    // This part lies outside the lamp's tree but links to it. Removing the lamp clears that link,
    // so restoring has to set it again from what the store recorded.
    TBrnObjRef pointer = Make(eActionParts, Make(eActions, hall, "SceneActions"), "ActionActionParts");
    pointer.SetLink(F("ActionPartLink"), lamp, false);
    // Kept before the removal, because the store finds its entry by this id.
    const TId id = lamp.GetId();

    // The store must take the lamp while it is still in the database, with its children and the
    // links to it intact.
    store.AddToUndo(lamp);
    store.GetUndoObjects(list);
    // The lamp first, then its descendants (a new object has a few of its own).
    ASSERT_GE(list.size(), 3u);
    EXPECT_EQ(TBrnObjRef(list[0]).GetId(), id);
    lamp.Remove();
    EXPECT_TRUE(pointer.GetLink(F("ActionPartLink")).IsEmpty());

    TBrnObjRef back = store.RestoreFromUndo(id, &db);
    ASSERT_FALSE(back.IsEmpty());
    EXPECT_EQ(std::string(back.GetName().mb_str()), "Lamp");
    EXPECT_TRUE(back.GetParent() == hall);
    // The hall lists the lamp once, so restoring neither misses the parent's link list nor enters
    // the lamp twice.
    EXPECT_EQ(hall.GetLinksListSize(F("SceneObjects")), 1);
    EXPECT_TRUE(pointer.GetLink(F("ActionPartLink")) == back);
    TBList actions;
    back.GetLinks(F("ObjectActions"), eOrderStored, actions);
    ASSERT_EQ(actions.size(), 1u);
    TBList parts;
    TBrnObjRef(actions[0]).GetLinks(F("ActionActionParts"), eOrderStored, parts);
    ASSERT_EQ(parts.size(), 1u);
    EXPECT_TRUE(TBrnObjRef(parts[0]).GetLink(F("ActionPartLink")) == back);
    // The entry is gone.
    TBList after;
    store.GetUndoObjects(after);
    EXPECT_TRUE(after.empty());
    // Restoring uses the entry up: a second attempt with the same id gives an empty reference, not
    // another lamp.
    EXPECT_TRUE(store.RestoreFromUndo(id, &db).IsEmpty());
}

}  // namespace

namespace {

// Parent links that run in a circle (only bad data has them) end the walk
// instead of recursing for ever.
TEST(ClipboardData, ACircleOfParentLinksIsCopiedAndPastedOnce) {
    TBrennacGame db;
    TBrnObjRef dialog = db.CreateObject(eDialogs, db.GetGame(), -1, false);
    TBrnObjRef part = db.CreateObject(eDialogParts, dialog, F("DialogDialogParts"), false);
    // This closes the circle: the dialog holds the part, and the part leads back to the dialog.
    // The link is set on the object itself, not through the reference as in the other tests.
    part.GetObjectPointer()->SetLink(F("DialogPartNextDialog"), dialog.GetId(), true, false);

    TBrennacClipboard clipboard;
    TBList copied;
    copied.push_back(dialog, false);
    clipboard.CopyToClipboard(copied);
    // The walk goes from the dialog to the part and meets the dialog again. One object in each
    // table shows that it stopped there and made no second copy.
    EXPECT_EQ(clipboard.GetListSize(eDialogs), 1);
    EXPECT_EQ(clipboard.GetListSize(eDialogParts), 1);

    TBrennacGame target;
    TBrnObjRef character = target.CreateObject(eCharacters, target.GetGame(), F("GameCharacterLinks"), false);
    TBList pasted;
    ASSERT_TRUE(clipboard.PasteFromClipboard(target, character, F("CharacterDialogs"), pasted));
    // Only the top dialog is reported as pasted. Its part is counted in the target's table
    // instead.
    EXPECT_EQ(pasted.size(), 1u);
    EXPECT_EQ(target.GetListSize(eDialogParts), 1);
}

}  // namespace
