// The cursor: loading cursors, selecting them by cursor or button, the wait
// cursor, the dragged item and the animations' end.
#include "control_fixture.h"
#include "data/schema/game.h"
#include "data/typegroup.h"
#include "player/cursorControl.h"

using namespace controltest;

namespace {

// Loads a game with three cursors and clears the record, so each test can compare complete call
// lists. The animation counter is not reset; the tests count on loading having started no
// animation, which makes their first handle 1001.
class CursorControl : public ControlTest {
protected:
    void SetUp() override {
        ControlTest::SetUp();
        Project p = HeroProject();
        p.game += link("GameWaitCursor", 1, 15);
        // Cursor n uses animation 2n when active and 2n + 1 when inactive, so the Hourglass with
        // id 1 has 2 and 3. Animation 6 belongs to no cursor and serves as the dragged item. Of
        // the two buttons only Take is linked to a cursor.
        p.tables += "<Cursors tableId=\"15\">"
                    "<Cursor id=\"0\" name=\"Arrow\">" +
                    link("CursorActiveAnimation", 0, 9) + link("CursorInactiveAnimation", 1, 9) +
                    "</Cursor>"
                    "<Cursor id=\"1\" name=\"Hourglass\">" +
                    link("CursorActiveAnimation", 2, 9) + link("CursorInactiveAnimation", 3, 9) +
                    "</Cursor>"
                    "<Cursor id=\"2\" name=\"Hand\">" +
                    link("CursorActiveAnimation", 4, 9) + link("CursorInactiveAnimation", 5, 9) +
                    "</Cursor></Cursors>\n"
                    "<Animations tableId=\"9\"><Animation id=\"0\"/><Animation id=\"1\"/><Animation id=\"2\"/>"
                    "<Animation id=\"3\"/><Animation id=\"4\"/><Animation id=\"5\"/><Animation id=\"6\" name=\"Key\"/>"
                    "</Animations>\n"
                    "<Buttons tableId=\"2\"><Button id=\"0\" name=\"Take\">" +
                    link("ButtonCursor", 2, 15) + "</Button><Button id=\"1\" name=\"Look\"/></Buttons>\n";
        ASSERT_TRUE(Load(p));
        cursor = control->GetCursorControl();
        recorder.calls.clear();
    }
    TBrnObjRef Cursor(int id) { return Object(eCursors, id); }

    TCursorControl* cursor = nullptr;
};

TEST_F(CursorControl, LoadingNamesTheAnimationsAndKeepsOneEntryPerCursor) {
    // Loading the game has already loaded all three, so loading Arrow again must find its entry
    // and not add a fourth.
    EXPECT_EQ(cursor->GetCursorCount(), 3u);
    cursor->LoadCursor(Cursor(0));
    EXPECT_EQ(cursor->GetCursorCount(), 3u);
    // The project gives these animations no names; they get them from their cursor and its state
    // when it is loaded.
    EXPECT_EQ(name(Object(eAnimations, 0)), "Arrow (active)");
    EXPECT_EQ(name(Object(eAnimations, 5)), "Hand (inactive)");
    EXPECT_EQ(Object(eAnimations, 0).GetInt(187), 0);  // loops for ever
    // Loading alone selects nothing.
    EXPECT_TRUE(cursor->GetCurrentCursor().IsEmpty());
}

TEST_F(CursorControl, SelectingByCursorStartsItsAnimationEvenWhenItIsCurrent) {
    cursor->SetCursor(true, Cursor(0));
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"start Arrow (active)"}));
    EXPECT_TRUE(cursor->IsCursorActive());
    recorder.calls.clear();
    cursor->SetCursor(Cursor(0));  // keeps the active state, restarts
    // The old animation is hidden before the new one starts, and the restart gets the next handle,
    // 1002.
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"hide 1001", "start Arrow (active)"}));
    recorder.calls.clear();
    cursor->SetInactiveCursor();
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"hide 1002", "start Arrow (inactive)"}));
    recorder.calls.clear();
    // Unlike SetCursor, asking for the inactive state a second time does not restart the
    // animation.
    cursor->SetInactiveCursor();
    EXPECT_TRUE(recorder.calls.empty());
}

TEST_F(CursorControl, ACursorThatIsNotLoadedLeavesNoneButTheRunningAnimationGoesOn) {
    cursor->SetCursor(true, Cursor(0));
    // Clear drops the loaded cursors but leaves animation 1001 running.
    cursor->Clear();
    cursor->LoadCursor(Cursor(1));
    recorder.calls.clear();
    cursor->SetCursor(true, Cursor(0));
    EXPECT_TRUE(cursor->GetCurrentCursor().IsEmpty());
    // No "hide" appears: selecting a cursor that isn't loaded empties the current one without
    // touching the animation.
    EXPECT_TRUE(recorder.calls.empty());
    // Another table's object is ignored.
    cursor->SetCursor(true, Object(eScenes, 0));
    EXPECT_TRUE(recorder.calls.empty());
}

TEST_F(CursorControl, AButtonSelectsItsLinkedCursorButNeverTheCurrentOne) {
    const TBrnObjRef take = Object(eButtons, 0);
    // The button leads to cursor 2, whose inactive animation is number 5.
    cursor->SetCursor(false, take);
    EXPECT_EQ(name(cursor->GetCurrentCursor()), "Hand");
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"start Hand (inactive)"}));
    recorder.calls.clear();
    cursor->SetCursor(true, take);  // Hand is current and the only one linked
    EXPECT_TRUE(recorder.calls.empty());
    // The request for the active state is lost together with the selection, so Hand stays
    // inactive.
    EXPECT_FALSE(cursor->IsCursorActive());
    cursor->SetCursor(true, Object(eButtons, 1));  // linked to none
    EXPECT_TRUE(recorder.calls.empty());
}

TEST_F(CursorControl, TheWaitCursorShowsTheInactiveAnimationOfTheGamesWaitCursor) {
    cursor->SetCursor(true, Cursor(0));
    cursor->SetCursorPosition(12, 34);
    recorder.calls.clear();
    // The wait cursor is cursor 1, so its inactive animation 3 starts as handle 1002 in place of
    // Arrow's 1001. It is drawn at the position set for the normal cursor.
    cursor->DrawWaitCursor();
    EXPECT_EQ(recorder.calls,
              (std::vector<std::string>{"hide 1001", "start Hourglass (inactive)", "drawAnimation 1002 at 12,34"}));
    recorder.calls.clear();
    // Arrow comes back in its earlier active state but as a new animation, 1003, because 1001 was
    // hidden for the wait cursor.
    cursor->Draw();  // the normal cursor ends the wait animation
    EXPECT_EQ(recorder.calls,
              (std::vector<std::string>{"hide 1002", "start Arrow (active)", "drawAnimation 1003 at 12,34"}));
    // A wait cursor that was never loaded draws nothing.
    cursor->SetWaitCursor(Object(eAnimations, 6));
    recorder.calls.clear();
    cursor->DrawWaitCursor();
    EXPECT_TRUE(Calls("drawAnimation").empty());
}

TEST_F(CursorControl, ADraggedItemReplacesTheCursorPicture) {
    cursor->SetCursor(true, Cursor(0));
    cursor->SetCursorPosition(50, 60);
    // The item takes handle 1002 from the shared counter while Arrow's animation 1001 keeps
    // running beneath it.
    cursor->SetMoveObject(Object(eAnimations, 6));
    EXPECT_TRUE(cursor->IsActiveMoveObject());
    // The point comes from the item's service and is passed on unchanged; it does not depend on
    // the cursor's 50,60.
    EXPECT_EQ(cursor->GetPositionNextToCursor(), wxPoint(77, 88));
    recorder.calls.clear();
    cursor->Draw();
    // Only the item is drawn; there is no drawAnimation for Arrow.
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"drawItem at 50,60"}));
    // Releasing chooses the cursor's state by what lies under the mouse. With nothing usable
    // there, Arrow returns inactive although it was active before the drag.
    runtime.detectable = false;
    recorder.calls.clear();
    cursor->ReleaseMoveObject();
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"deleteItem", "hide 1001", "start Arrow (inactive)"}));
    EXPECT_FALSE(cursor->IsActiveMoveObject());
}

TEST_F(CursorControl, TheEndOfAnAnimationForgetsIt) {
    cursor->SetCursor(true, Cursor(0));
    TGAnimation* running = cursor->GetCursorAnimation();
    ASSERT_NE(running, nullptr);
    // The event is addressed to the cursor's entity and carries the handle that ended. The cursor
    // must drop that handle, or it would go on using an animation that is over.
    EE()->SendEvent<AnimationStopped>(cursor->entity, running);
    EXPECT_EQ(cursor->GetCursorAnimation(), nullptr);
}

// Each update sets the state anew from the object under the mouse or an active dialog part. At
// time 2 nothing is detectable, so the dialog alone makes the cursor active.
TEST_F(CursorControl, TheFrameFollowsWhatIsUnderTheMouse) {
    cursor->SetCursor(false, Cursor(0));
    runtime.detectable = true;
    control->UpdateAt(0);
    EXPECT_TRUE(cursor->IsCursorActive());
    runtime.detectable = false;
    control->UpdateAt(1);
    EXPECT_FALSE(cursor->IsCursorActive());
    runtime.dialog.running = true;  // an active dialog part counts as usable
    control->UpdateAt(2);
    EXPECT_TRUE(cursor->IsCursorActive());
}

}  // namespace
