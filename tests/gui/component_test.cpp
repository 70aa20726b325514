/*
 * Checks how a root container passes events down its tree of components, and how focus, mouse
 * capture, overlays, deferred deletion, clipping and frame callbacks behave on the way. Probes
 * write the events they get to a shared log as name:type@x,y, with the position in their own
 * coordinates, and the tests compare that log or the root's state. In the codes used here 13 is
 * motion, 5 a press, 14 and 15 enter and leave, 0 and 1 focus gained and lost. Motion comes before
 * a press, because it records which child is under the mouse.
 */
#include <gtest/gtest.h>

#include "gui/component.h"
#include "gui/skinmanager.h"
#include "probe.h"
#include "recordingpainter.h"

namespace {

Event mouse(int type, int x, int y) {
    Event e(type);
    e.x = x;
    e.y = y;
    return e;
}

// Gives each test a fresh 1000 by 600 root and an empty log, which is shared between tests and
// would otherwise carry old lines over. Tests delete by hand only components that are not in the
// tree, such as one taken out with RemoveChild.
class Routing : public ::testing::Test {
protected:
    void SetUp() override {
        probeLog().clear();
        root = new BaseContainer;
        root->Resize(1000, 600);
    }
    void TearDown() override { delete root; }
    BaseContainer* root = nullptr;
};

}  // namespace

TEST(ComponentBase, HandlersAndFlags) {
    Component c("x");
    EXPECT_FALSE(c.ProcessEvent(Event(2)));
    std::vector<std::string> order;
    // Handlers run in the order they were bound, and -1 matches any type. The first one to return
    // true ends the walk, so the third is not reached.
    c.Bind(2, [&](Event*) {
        order.push_back("two");
        return false;
    });
    c.Bind(-1, [&](Event*) {
        order.push_back("any");
        return true;
    });
    c.Bind(2, [&](Event*) {
        order.push_back("never");
        return true;
    });
    EXPECT_TRUE(c.ProcessEvent(Event(2)));
    EXPECT_EQ(order, (std::vector<std::string>{"two", "any"}));
    // Type 13 has no handler of its own, so the one bound to -1 answers.
    EXPECT_TRUE(c.ProcessEvent(Event(13)));
    c.CaptureMouse();  // no parent: nothing
    c.FreeMouse();
    EXPECT_FALSE(c.HasFocus());
}

TEST(ComponentBase, EnabledThroughAncestors) {
    BaseContainer root;
    auto* mid = new Container("mid");
    auto* leaf = new Component("leaf");
    root.AddChild(mid);
    mid->AddChild(leaf);
    EXPECT_TRUE(leaf->IsEnabled());
    root.Disable();
    // IsEnabled also asks the ancestors, here two levels up, while the leaf's own flag stays set.
    EXPECT_FALSE(leaf->IsEnabled());
    EXPECT_TRUE(leaf->enabled);
}

TEST(ComponentBase, MaxSizeScalesAndDefaultsToOneWithoutSkin) {
    Component c("x");
    c.SetMaxSize(guisize(20, 30));
    EXPECT_EQ(c.GetMaxSize(), guisize(20, 30));
    // Without a skin manager the scale was 1; creating one is enough for the component to pick up
    // its scale of 2. A size of 10000 is left unscaled, so 50 becomes 100 but 10000 stays.
    SkinManager skin;
    skin.SetDpi(2);
    c.SetMaxSize(guisize(10000, 50));
    EXPECT_EQ(c.GetMaxSize(), guisize(10000, 100));
    EXPECT_TRUE(c.maxSizeSet);
    c.SetMinSize(guisize(5, 10000));
    EXPECT_EQ(c.minSize, guisize(10, 10000));
}

TEST(ComponentBase, RealPosAndDomPath) {
    BaseContainer root;
    auto* box = new Container("box");
    box->position = rect(100, 0, 200, 200);
    auto* leaf = new Component("leaf");
    leaf->position = rect(10, 20, 5, 5);
    root.AddChild(box);
    box->AddChild(leaf);
    int x = 3, y = 4;
    // Adds the offsets up to the root: 3 + 10 + 100 = 113 and 4 + 20 + 0 = 24.
    leaf->GetRealPos(x, y, false);
    EXPECT_EQ(x, 113);
    EXPECT_EQ(y, 24);
    std::vector<std::string> path;
    leaf->BuildDomHierarchy(path);
    EXPECT_EQ(path, (std::vector<std::string>{"basecontainer", "box", "leaf"}));
}

TEST_F(Routing, SetFocusChainAndAlreadyFocused) {
    auto* box = new ProbeContainer("box", rect(0, 0, 100, 100));
    auto* a = new Probe("a", rect(0, 0, 10, 10));
    auto* b = new Probe("b", rect(20, 0, 10, 10));
    root->AddChild(box);
    box->AddChild(a);
    box->AddChild(b);
    // Focus is recorded at each level: box points at a and the root points at box.
    // GetRecursiveFocusComponent follows these links down to a.
    a->SetFocus();
    EXPECT_EQ(box->focus, a);
    EXPECT_EQ(root->focus, box);
    EXPECT_EQ(root->GetRecursiveFocusComponent(), a);
    probeLog().clear();
    a->SetFocus();  // already the focus child: only itself hears it
    EXPECT_EQ(probeLog(), (std::vector<std::string>{"a:0@0,0"}));
    probeLog().clear();
    b->SetFocus();
    EXPECT_GE(findLine("a:1@0,0"), 0);  // the old focus child loses it
    Event k(2);
    root->ProcessEvent(&k);
    EXPECT_GE(findLine("b:2@0,0"), 0);
    // Removal must also clear the focus link to b, or the next event of type 2 would still be sent
    // to it.
    box->RemoveChild(b);
    probeLog().clear();
    EXPECT_FALSE(root->ProcessEvent(Event(2)));
    EXPECT_EQ(findLine("b:2@0,0"), -1);
    delete b;
}

TEST_F(Routing, PressFocusRules) {
    auto* empty = new ProbeContainer("empty", rect(0, 0, 50, 50));
    auto* full = new ProbeContainer("full", rect(100, 0, 50, 50));
    auto* inner = new Probe("inner", rect(0, 0, 50, 50));
    root->AddChild(empty);
    root->AddChild(full);
    full->AddChild(inner);
    root->ProcessEvent(mouse(13, 10, 10));
    root->ProcessEvent(mouse(5, 10, 10));
    // A container without children takes the focus before the press reaches it.
    EXPECT_EQ(root->focus, empty);
    // findLine gives the position in the log, or -1 when the line is absent, so comparing two
    // results compares the order of arrival.
    const long focusAt = findLine("empty:0@0,0");
    const long pressAt = findLine("empty:5@10,10");
    EXPECT_GE(focusAt, 0);
    EXPECT_GT(pressAt, focusAt);
    probeLog().clear();
    root->ProcessEvent(mouse(13, 110, 10));
    root->ProcessEvent(mouse(5, 110, 10));
    // With children the focus is set further down.
    EXPECT_EQ(full->focus, inner);
    EXPECT_EQ(root->focus, full);
    EXPECT_GE(findLine("empty:1@0,0"), 0);
    probeLog().clear();
    // Nothing of a container under the mouse: it takes the focus itself and
    // tells its parent, whose old focus child loses it.
    auto* outer = new ProbeContainer("outer", rect(300, 0, 200, 200));
    outer->AddChild(new Probe("corner", rect(0, 0, 10, 10)));
    root->AddChild(outer);
    // The point is 150,150 inside outer, which misses its only child of 10 by 10.
    root->ProcessEvent(mouse(13, 450, 150));
    root->ProcessEvent(mouse(5, 450, 150));
    EXPECT_EQ(root->focus, outer);
    EXPECT_EQ(outer->focus, nullptr);
    EXPECT_GE(findLine("full:1@0,0"), 0);
}

TEST_F(Routing, MotionEnterLeaveOverlapAndUnderMouse) {
    auto* a = new Probe("a", rect(0, 0, 100, 100));
    auto* b = new Probe("b", rect(50, 0, 100, 100));
    root->AddChild(a);
    root->AddChild(b);
    root->ProcessEvent(mouse(13, 60, 10));
    // Motion goes to the earlier of two overlapping children...
    EXPECT_EQ(probeLog(), (std::vector<std::string>{"a:14@0,0", "a:13@60,10"}));
    // ...while the search under the mouse prefers the one drawn last.
    EXPECT_EQ(root->GetComponentUnderMouse(point(60, 10)), b);
    probeLog().clear();
    // Only b covers x = 120. The old child hears its leave before the new one hears its enter,
    // then the motion arrives at 120 - 50 = 70.
    root->ProcessEvent(mouse(13, 120, 10));
    EXPECT_EQ(probeLog(), (std::vector<std::string>{"a:15@0,0", "b:14@0,0", "b:13@70,10"}));
    probeLog().clear();
    root->ProcessEvent(mouse(13, 900, 500));
    EXPECT_EQ(probeLog(), (std::vector<std::string>{"b:15@0,0"}));
    EXPECT_EQ(root->mouseFocus, nullptr);
    EXPECT_EQ(root->GetComponentUnderMouse(point(900, 500)), root);
}

TEST_F(Routing, CaptureTakesButtonsAndMotionEverywhere) {
    auto* box = new ProbeContainer("box", rect(100, 100, 100, 100));
    auto* a = new Probe("a", rect(10, 10, 20, 20));
    root->AddChild(box);
    box->AddChild(a);
    // The capture is recorded in each ancestor, like the focus, so the root can lead events down
    // to a.
    a->CaptureMouse();
    EXPECT_EQ(box->capture, a);
    EXPECT_EQ(root->capture, box);
    probeLog().clear();
    // Far outside both boxes, yet a still gets it, at 900 - 100 - 10 = 790 and 5 - 100 - 10 =
    // -105.
    Event far = mouse(13, 900, 5);
    EXPECT_TRUE(root->ProcessEvent(&far));
    EXPECT_EQ(far.x, 900);  // translated back
    EXPECT_GE(findLine("a:13@790,-105"), 0);
    EXPECT_TRUE(root->ProcessEvent(mouse(6, 0, 0)));
    EXPECT_GE(findLine("a:6@-110,-110"), 0);
    a->FreeMouse();
    EXPECT_EQ(root->capture, nullptr);
    EXPECT_EQ(box->capture, nullptr);
}

TEST_F(Routing, CodesRoutedPerTable) {
    auto* a = new Probe("a", rect(0, 0, 100, 100), true);
    root->AddChild(a);
    root->ProcessEvent(mouse(13, 5, 5));
    struct Case {
        int type;
        bool reachesA;
    };
    // The child is under the mouse but has not been given the focus, so the codes marked true
    // reach it without focus.
    const Case cases[] = {{11, false}, {16, true},  {17, true}, {19, false}, {25, true},
                          {26, true},  {27, false}, {28, true}, {29, false}, {30, false}};
    for (const Case& c : cases) {
        probeLog().clear();
        Event e(c.type);
        root->ProcessEvent(&e);
        EXPECT_EQ(findLine("a:" + std::to_string(c.type) + "@0,0") >= 0, c.reachesA) << c.type;
    }
    probeLog().clear();
    root->ProcessEvent(Event(18));
    EXPECT_GE(findLine("a:18@0,0"), 0);
    // A wheel's result is the child's.
    EXPECT_TRUE(root->ProcessEvent(Event(16)));
}

TEST_F(Routing, OverlaysFirstModalSwallows) {
    auto* under = new Probe("under", rect(0, 0, 1000, 600));
    root->AddChild(under);
    auto* over = new Probe("over", rect(100, 100, 50, 50));
    root->AddOverlay(over);
    root->ProcessEvent(mouse(13, 10, 10));
    EXPECT_GE(findLine("under:13@10,10"), 0);
    probeLog().clear();
    // A non-modal overlay that takes the mouse stops it there.
    root->ProcessEvent(mouse(13, 110, 110));
    EXPECT_GE(findLine("over:14@0,0"), 0);
    EXPECT_GE(findLine("over:13@10,10"), 0);
    EXPECT_EQ(findLine("under:13@110,110"), -1);
    auto* dialog = new Probe("dialog", rect(300, 300, 100, 100));
    root->AddModalOverlay(dialog);
    EXPECT_TRUE(root->HasModalOverlay());
    EXPECT_EQ(root->focus, dialog);
    probeLog().clear();
    // The press is reported as handled although nobody receives it. The older, non-modal overlay
    // is shut out as well as the child below.
    EXPECT_TRUE(root->ProcessEvent(mouse(5, 10, 10)));  // outside: swallowed
    EXPECT_EQ(findLine("under:5@10,10"), -1);
    EXPECT_EQ(findLine("over:5@-90,-90"), -1);
    probeLog().clear();
    EXPECT_TRUE(root->ProcessEvent(Event(2)));
    EXPECT_GE(findLine("dialog:2@0,0"), 0);
    // A modal overlay added twice is listed twice and needs two removals, while AddOverlay keeps a
    // single entry for one already listed.
    root->AddModalOverlay(dialog);
    EXPECT_EQ(std::count(root->overlays.begin(), root->overlays.end(), dialog), 2);
    root->AddOverlay(over);
    EXPECT_EQ(std::count(root->overlays.begin(), root->overlays.end(), over), 1);
    root->RemoveOverlay(dialog);
    root->RemoveOverlay(dialog);
    EXPECT_FALSE(root->HasModalOverlay());
    EXPECT_EQ(root->overlays.size(), 1u);
    auto* stranger = new Probe("stranger", rect(0, 0, 1, 1));
    root->RemoveOverlay(stranger);  // not listed: nothing but references
    EXPECT_EQ(root->overlays.size(), 1u);
    delete stranger;
    // Allowed only now that both entries are gone; otherwise the root would keep a pointer to a
    // dead component.
    delete dialog;
}

TEST_F(Routing, OverlayClampedIntoRoot) {
    auto* o = new Probe("o", rect(900, 550, 300, 100));
    root->AddOverlay(o);
    // Overlays are pushed back from the right and bottom edges: 1000 - 300 = 700 and 600 - 100 =
    // 500. The wide one below lands at 1000 - 1200 = -200.
    EXPECT_EQ(o->position.x, 700);
    EXPECT_EQ(o->position.y, 500);
    auto* wide = new Probe("wide", rect(0, 0, 1200, 10));
    root->AddOverlay(wide);
    EXPECT_EQ(wide->position.x, -200);  // no left clamping
    // An overlay has the root as its parent without being among the root's children.
    EXPECT_EQ(o->parent, root);
    EXPECT_FALSE(root->HasChild(o));
}

TEST_F(Routing, DeferredDeletionOnceAndNoReferencesLeft) {
    auto* box = new ProbeContainer("box", rect(0, 0, 200, 200));
    auto* victim = new Probe("victim", rect(0, 0, 50, 50));
    root->AddChild(box);
    box->AddChild(victim);
    bool deleted = false;
    // Reports its own destruction through the flag, so the test can tell when the deletion really
    // happens.
    struct Watch : Component {
        bool* flag;
        Watch(bool* f) : Component("w"), flag(f) {}
        ~Watch() override { *flag = true; }
    };
    auto* watched = new Watch(&deleted);
    box->AddChild(watched);
    // The component removes itself while its own handler is running, so it must outlive the call.
    // MarkGC and AddToDelete only list it, and together they may list it only once, or it would be
    // deleted twice.
    watched->Bind(5, [&](Event*) {
        box->RemoveChild(watched);
        watched->MarkGC();
        watched->MarkGC();  // listed once
        root->AddToDelete(watched);
        return true;
    });
    watched->position = rect(100, 100, 50, 50);
    root->ProcessEvent(mouse(13, 110, 110));
    root->ProcessEvent(mouse(5, 110, 110));
    EXPECT_FALSE(deleted);
    EXPECT_EQ(compToDelete().size(), 1u);
    root->ProcessEvent(Event(18));  // a size event deletes nothing
    EXPECT_FALSE(deleted);
    // The next event that is not a size event empties the list before the test looks again. The
    // press had given the removed component the focus, so box must have dropped that link too.
    root->ProcessEvent(mouse(13, 1, 1));
    EXPECT_TRUE(deleted);
    EXPECT_EQ(box->focus, nullptr);
    EXPECT_EQ(box->mouseFocus, victim);
    EXPECT_TRUE(compToDelete().empty());
    // Marked but still listed by its container: it leaves the list first.
    victim->MarkGC();
    // Deleting victim must also take it out of the child list and clear the mouse link that the
    // previous motion had set.
    root->ProcessEvent(mouse(13, 500, 500));
    EXPECT_FALSE(box->HasChild(victim));
    EXPECT_EQ(box->mouseFocus, nullptr);
}

TEST_F(Routing, DyingRootUnlistsOverlaysOwnedElsewhere) {
    struct Tip : Component {
        Tip() : Component("tooltip") {}
        bool OwnedElsewhere() const override { return true; }
    };
    // Lives on the stack, so the root must not delete it; OwnedElsewhere tells it to unlist the
    // tip and clear its parent instead.
    Tip tip;
    auto* owned = new Probe("owned", rect(0, 0, 5, 5));
    root->AddOverlay(&tip);
    root->AddOverlay(owned);
    delete root;
    // TearDown deletes this member, so it must not keep the old pointer.
    root = nullptr;
    EXPECT_EQ(BaseContainer::instance, nullptr);
    EXPECT_EQ(tip.parent, nullptr);
    root = new BaseContainer;
}

TEST_F(Routing, ClipStack) {
    RecordingPainter rec;
    root->Resize(1000, 600);
    // The clip's y counts from the bottom: 600 - 10 - 50 = 540. It is then widened, giving 9 and
    // 539 for the corner and 101 by 52 for the size.
    root->Scissor(rect(10, 10, 100, 50));
    // Clips nest by intersection. This one misses the first, so its size is 0 by 0, with no
    // widening.
    root->Scissor(rect(500, 500, 10, 10));
    root->ScissorDisable();
    EXPECT_EQ(root->GetScissor(), wxRect(9, 539, 101, 52));
    // Sends the current clip again without changing the stack. Of the two calls after it, the
    // first pops the last clip and the second finds the stack empty, which is allowed.
    root->RestoreScissor();
    root->ScissorDisable();
    root->ScissorDisable();
    EXPECT_EQ(rec.calls,
              (std::vector<std::string>{"Scissor 9 539 101 52", "Scissor 500 100 0 0", "Scissor 9 539 101 52",
                                        "Scissor 9 539 101 52", "ScissorEnd", "ScissorEnd"}));
    EXPECT_EQ(root->GetScissor(), wxRect(0, 0, 1000, 600));
    rect a(0, 0, 10, 10);
    Intersect(a, rect(5, 5, 10, 10));
    EXPECT_EQ(a, rect(5, 5, 5, 5));
    // The overlap would be 10 - 100 = -90 wide; the size must become zero, not negative.
    Intersect(a, rect(100, 0, 1, 100));
    EXPECT_EQ(a.width, 0);
    EXPECT_EQ(a.height, 0);
}

TEST_F(Routing, RenderOffsetsAfterDrawAndNextFrame) {
    struct Drawer : Component {
        std::vector<std::pair<float, float>>* at;
        Drawer(std::vector<std::pair<float, float>>* a) : Component("d"), at(a) {}
        // Records the offset that the parent has set by the time the component is drawn.
        void Render() override { at->emplace_back(roffsetx, roffsety); }
    };
    std::vector<std::pair<float, float>> at;
    auto* box = new Container("box");
    box->position = rect(10, 20, 100, 100);
    auto* d = new Drawer(&at);
    d->position = rect(1, 2, 5, 5);
    root->AddChild(box);
    box->AddChild(d);
    auto* o = new Drawer(&at);
    o->position = rect(300, 300, 5, 5);
    root->AddOverlay(o);
    std::vector<int> order;
    root->DrawAfterwards(d, [&] { order.push_back(0); });
    root->DrawAfterwards(d, [&] { order.push_back(1); });  // replaces the first
    // Runs once, in the next Render, unlike a DrawAfterwards callback, which stays until it is
    // cleared.
    root->NextFrame([&] { order.push_back(2); });
    root->NextFrame([&] {
        order.push_back(3);
        root->NextFrame([&] { order.push_back(4); });  // waits a frame
    });
    root->Render();
    // The child is drawn at 10 + 1 and 20 + 2, then the overlay at its own position.
    EXPECT_EQ(at, (std::vector<std::pair<float, float>>{{11, 22}, {300, 300}}));
    // The draw callback comes first, then the frame callbacks from the last added to the first.
    // The one queued by callback 3 waits for the second Render, which adds 1 and 4.
    EXPECT_EQ(order, (std::vector<int>{1, 3, 2}));
    EXPECT_FALSE(root->IsDirty());
    root->Render();
    EXPECT_EQ(order, (std::vector<int>{1, 3, 2, 1, 4}));
    root->ClearDrawAfterwards(d);
    root->Render();
    EXPECT_EQ(order.size(), 5u);
}

TEST_F(Routing, CursorOfDeepestComponent) {
    auto* box = new Container("box");
    box->position = rect(0, 0, 100, 100);
    box->SetCursor(cursorHand);
    auto* text = new Component("t");
    text->position = rect(0, 0, 10, 10);
    text->SetCursor(cursorIBeam);
    root->AddChild(box);
    box->AddChild(text);
    root->ProcessEvent(mouse(13, 5, 5));
    // The shown cursor is checked after a Render that follows the motion; here both components are
    // hit and the inner one decides.
    root->Render();
    EXPECT_EQ(root->shownCursor, cursorIBeam);
    root->ProcessEvent(mouse(13, 50, 50));
    root->Render();
    EXPECT_EQ(root->shownCursor, cursorHand);
    GuiCursor pic;
    text->SetCursor(&pic);
    root->ProcessEvent(mouse(13, 5, 5));
    root->Render();
    EXPECT_EQ(root->shownCursor, cursorPicture);
    EXPECT_EQ(root->shownGuiCursor, &pic);
    // The picture is a local that dies before TearDown deletes the root, so the component must let
    // go of its pointer first.
    text->SetCursor(cursorDefault);
}
