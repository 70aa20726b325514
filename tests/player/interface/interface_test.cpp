// Interfaces, their buttons and inventory items, built from a loaded test
// game: roles and order keys, the active command, the item window and its
// scroll position, hit tests, fades, buttons made and deleted at run time,
// the components buttons read, and the items' own look.
#include <lua.hpp>

#include <memory>

#include "player/control/control_fixture.h"
#include "data/schema/animation.h"
#include "data/schema/condition.h"
#include "data/schema/game.h"
#include "data/schema/interface.h"
#include "data/schema/scene.h"
#include "graphics/graphicsSubSystem.h"
#include "media/particleSystem.h"
#include "player/animation/animationGame.h"
#include "player/interface/button.h"
#include "player/components/components.h"
#include "player/components/renderComponents.h"
#include "player/interface/interfaceEvth.h"
#include "player/interface/item.h"
#include "script/particlesLua.h"
#include "testutil/capturedlog.h"
#include "testutil/fakeclock.h"
#include "testutil/pngpixel.h"
#include "testutil/recordingbackend.h"
#include "platform/mir/mir.h"
#include "player/components/componentServices.h"
#include "zorbel/runtime/ZorbelBehaviours.h"
#include "zorbel/zbClass.h"
#include "zorbel/zbDefs.h"
#include "zorbel/zbStruct.h"
#include "zorbel/zbTypes.h"

using namespace controltest;

namespace {

// A polygon field with four corners, clockwise on screen from the top left.
// Square("ButtonPolygon", 30, 0, 20) lists (30,0), (50,0), (50,20) and (30,20).
std::string Square(const char* field, int x, int y, int size) {
    auto pt = [](int px, int py) {
        return "<Point x=\"" + std::to_string(px) + "\" y=\"" + std::to_string(py) + "\"/>";
    };
    return std::string("<") + field + ">" + pt(x, y) + pt(x + size, y) + pt(x + size, y + size) + pt(x, y + size) +
           "</" + field + ">";
}

// A button at (x, 0) of 20 x 20 pixels.
std::string Button(int id, int type, int x, const std::string& attributes = "", const std::string& children = "") {
    // The id also serves as order and name. Attributes go into the opening tag and children behind
    // the polygon, so Button(4, 1, 120) is "B4" of type 1, covering x from 120 to 140.
    return "<Button id=\"" + std::to_string(id) + "\" order=\"" + std::to_string(id) + "\" name=\"B" +
           std::to_string(id) + "\" ButtonType=\"" + std::to_string(type) + "\" " + attributes + ">" +
           Square("ButtonPolygon", x, 0, 20) + children + "</Button>";
}

// The file is looked up below pics/, so it has to be one of the pictures that SetUp writes.
std::string Sprite(int id, const std::string& file) {
    return "<Sprite id=\"" + std::to_string(id) + "\" name=\"S" + std::to_string(id) + "\"><SpriteSprite name=\"" +
           file + "\" path=\"pics/" + file + "\"/></Sprite>";
}

// A negative sprite number leaves the picture link out, which gives an item without a picture; any
// further links come in through extra.
std::string Item(int id, int sprite, const std::string& extra = "") {
    return "<Object id=\"" + std::to_string(id) + "\" name=\"I" + std::to_string(id) + "\" ObjectIsItem=\"T\">" +
           (sprite >= 0 ? link("ObjectSprite", sprite, 13) : std::string()) + extra + "</Object>";
}

// The data is JSON in single quotes, because it stands inside a double-quoted attribute. Each pair
// in links is table first, then object, the reverse of what link() takes. Numbers in the JSON such
// as 'tx' or 'pt' are positions in this list, not object ids.
std::string Component(int id, int kind, const std::string& data, const std::vector<std::pair<int, int>>& links = {}) {
    std::string out = "<Component id=\"" + std::to_string(id) + "\" name=\"C" + std::to_string(id) +
                      "\" ComponentType=\"" + std::to_string(kind) + "\" ComponentData=\"" + data + "\">";
    if (!links.empty()) {
        out += "<ComponentLinks>";
        for (auto [table, target] : links)
            out += link("Link", target, table);
        out += "</ComponentLinks>";
    }
    return out + "</Component>";
}

// Two frames are enough for an animation that runs; both use the same picture, since the tests
// look at the animation's state and not at its image.
std::string Animation(int id) {
    return "<Animation id=\"" + std::to_string(id) + "\" name=\"A" + std::to_string(id) +
           "\" AnimationPause=\"50\"><AnimationSprites>"
           "<sprite name=\"f0\" pause=\"0\" path=\"pics/item.png\"/><sprite name=\"f1\" pause=\"0\" "
           "path=\"pics/item.png\"/></AnimationSprites></Animation>";
}

// The standard buttons: placeholders 0 and 1, commands 2 and 3, scroll back
// 4 and forward 5, left to right 30 pixels apart.
std::string StandardButtons(const std::string& placeholder1 = "") {
    // The second argument is the type: 0 is a placeholder, 1 scrolls back, 2 scrolls forward and 3
    // is a command. Both commands use sprite 1 as active and sprite 2 as inactive picture, so a
    // test can tell from the picture which command is on.
    return Button(0, 0, 0) + Button(1, 0, 30, placeholder1) +
           Button(2, 3, 60, "", link("ButtonActiveSprite", 1, 13) + link("ButtonInactiveSprite", 2, 13)) +
           Button(3, 3, 90, "", link("ButtonActiveSprite", 1, 13) + link("ButtonInactiveSprite", 2, 13)) +
           Button(4, 1, 120) + Button(5, 2, 150);
}

class Interfaces : public LuaControlTest {
protected:
    // The pictures have to be on disk before Build loads the game. Their sizes matter: the 200 x
    // 40 background decides what is inside an interface without a border, and the odd width of 31
    // shows how centring rounds.
    void SetUp() override {
        LuaControlTest::SetUp();
        std::filesystem::create_directories(dir / "pics");
        const unsigned char grey[4] = {90, 90, 90, 255};
        ASSERT_TRUE(brntest::WritePng(dir / "pics/bg.png", 200, 40, grey));
        ASSERT_TRUE(brntest::WritePng(dir / "pics/on.png", 20, 20, grey));
        ASSERT_TRUE(brntest::WritePng(dir / "pics/off.png", 20, 20, grey));
        ASSERT_TRUE(brntest::WritePng(dir / "pics/item.png", 31, 20, grey));
    }
    // The interface goes first, while the animations and the game data that its buttons and items
    // use still exist; the base class then takes the data away.
    void TearDown() override {
        iface.reset();
        // The running animations point into this game's data: they go with it.
        TGAnimation::ClearAnimations();
        LuaControlTest::TearDown();
    }
    // Loads the game and builds the interface with these buttons (ids in
    // list order), then hands it the first `items` of ten item objects.
    bool Build(const std::string& buttons, const std::vector<int>& ids, const std::string& attributes = "",
               const std::string& extra = "", const std::string& interfaceChildren = "",
               const std::string& moreObjects = "") {
        // Items 10 to 19 are always made, each with sprite 5, so moreObjects must use other ids.
        // The extra text has to hold whole tables, while interfaceChildren ends up inside the
        // interface element. When loading fails, no interface is made and the caller's ASSERT_TRUE
        // ends the test.
        Project p = HeroProject();
        std::string objects = moreObjects;
        for (int i = 0; i < 10; ++i)
            objects += Item(10 + i, 5);
        p.tables += "<Interfaces tableId=\"1\"><Interface id=\"0\" name=\"Bar\" InterfaceVisible=\"T\" " + attributes +
                    "><InterfaceSprite name=\"bg\" path=\"pics/bg.png\"/>" + links("InterfaceButtons", ids, 2, true) +
                    interfaceChildren + "</Interface></Interfaces>\n<Buttons tableId=\"2\">" + buttons +
                    "</Buttons>\n<Sprites tableId=\"13\">" + Sprite(1, "on.png") + Sprite(2, "off.png") +
                    Sprite(5, "item.png") + "</Sprites>\n<Objects tableId=\"6\">" + objects + "</Objects>\n" + extra;
        if (!LoadWithLua(p))
            return false;
        iface = std::make_unique<THInterface>(Object(eInterfaces, 0));
        return true;
    }
    // Items(3) lists the objects 10, 11 and 12. With the default first id the count may go up to
    // 10, the number of items Build makes.
    TBList Items(int count, int first = 10) {
        TBList list;
        for (int i = 0; i < count; ++i)
            list.push_back(Object(eObjects, first + i).GetObjectPointer(), false);
        return list;
    }
    // Looks through the interface's present buttons each time, so a button that has been removed
    // gives null instead of an old pointer.
    TButton* ButtonOf(int id) {
        for (TButton* b : iface->GetButtons())
            if (b->GetId().nr == id)
                return b;
        return nullptr;
    }
    // Which items show (their ids), in items order.
    std::vector<int> Shown() {
        // An item counts as shown when its entity carries EActive; items outside the window stay
        // in the interface's list without it.
        std::vector<int> out;
        for (TItem* i : iface->GetItems())
            if (EE()->Has<EActive>(i->entity))
                out.push_back(i->GetId().nr);
        return out;
    }
    TBrnObjRef Data() { return Object(eInterfaces, 0); }

    std::unique_ptr<THInterface> iface;
};

TEST_F(Interfaces, RolesOrderKeysAndTheActiveCommand) {
    ASSERT_TRUE(Build(StandardButtons() + Button(6, 4, 180) + Button(7, 5, 180), {0, 1, 2, 3, 4, 5, 6, 7}));
    // Types 0 to 4 account for seven of the eight buttons in the checks below. Button 7 has type 5
    // and is counted here but appears in none of the role lists.
    ASSERT_EQ(iface->GetButtons().size(), 8u);
    EXPECT_EQ(iface->GetPlaceholders().size(), 2u);
    EXPECT_EQ(iface->GetCommandButtons().size(), 2u);
    EXPECT_EQ(iface->GetActionAreas().size(), 1u);
    EXPECT_EQ(iface->GetScrollBackButton(), ButtonOf(4));
    EXPECT_EQ(iface->GetScrollForwardButton(), ButtonOf(5));
    EXPECT_TRUE(EE()->Has<EPlaceholder>(ButtonOf(0)->entity));
    EXPECT_FALSE(EE()->Has<EPlaceholder>(ButtonOf(2)->entity));
    // The first button gets the highest order key: it wins the hit test.
    EXPECT_FLOAT_EQ(EE()->FGet<EParent>(ButtonOf(0)->entity)->order, 7.0f);
    EXPECT_FLOAT_EQ(EE()->FGet<EParent>(ButtonOf(7)->entity)->order, 0.0f);
    EXPECT_EQ(EE()->FGet<EParent>(ButtonOf(0)->entity)->parent, iface->GetEntity());
    // Without a standard command the first command is the active one.
    EXPECT_EQ(Data().GetLink(TTInterface::InterfaceActiveCommand), TBrnObjRef(*ButtonOf(2)));
    EXPECT_EQ(iface->GetActiveCommandButton(), ButtonOf(2));
    // The sprite component points at a picture inside the button itself, so comparing addresses
    // tells which of the two is shown.
    EXPECT_EQ(EE()->FGet<RSprite>(ButtonOf(2)->entity)->picture, &ButtonOf(2)->activePicture);
    EXPECT_EQ(EE()->FGet<RSprite>(ButtonOf(3)->entity)->picture, &ButtonOf(3)->inactivePicture);
    // A command set through the data notifies the game.
    TBrnObjRef data = Data();
    // The last argument asks for the notification. Through it the interface swaps the pictures of
    // both commands and passes the new command on to the game object.
    data.SetLink(TTInterface::InterfaceActiveCommand, *ButtonOf(3), true);
    EXPECT_EQ(iface->GetActiveCommand(), TBrnObjRef(*ButtonOf(3)));
    EXPECT_EQ(EE()->FGet<RSprite>(ButtonOf(2)->entity)->picture, &ButtonOf(2)->inactivePicture);
    EXPECT_EQ(control->GetGameObject().GetLink(TTGame::GameActiveCommand), TBrnObjRef(*ButtonOf(3)));
    // A standard command is the active one from the start.
    iface.reset();
    // The old interface is gone by now, so nothing reacts to these changes. The active command is
    // emptied to make the new interface take it from the standard command.
    data.SetLink(TTInterface::InterfaceStandardCommand, Object(eButtons, 3), false);
    data.SetLink(TTInterface::InterfaceActiveCommand, TBrnObjRef(), false);
    iface = std::make_unique<THInterface>(data);
    EXPECT_EQ(iface->GetActiveCommandButton(), ButtonOf(3));
}

// The action part that shows a button's active or inactive picture reaches
// the button through its interface; a button of another interface is left.
TEST_F(Interfaces, AnActionPartSwitchesAButtonsPicture) {
    ASSERT_TRUE(Build(StandardButtons(), {0, 1, 2, 3, 4, 5}));
    // The call goes through the base class, the type by which code outside the interface reaches
    // it.
    TRuntimeInterface& runtime = *iface;
    runtime.SetButtonActiveSprite(*ButtonOf(3), true);
    EXPECT_EQ(EE()->FGet<RSprite>(ButtonOf(3)->entity)->picture, &ButtonOf(3)->activePicture);
    runtime.SetButtonActiveSprite(*ButtonOf(3), false);
    EXPECT_EQ(EE()->FGet<RSprite>(ButtonOf(3)->entity)->picture, &ButtonOf(3)->inactivePicture);
    // A reference into the objects table and an empty one name no button of this interface, so
    // asking for the active picture must leave button 3 as it is.
    runtime.SetButtonActiveSprite(Object(eObjects, 0), true);
    runtime.SetButtonActiveSprite(TBrnObjRef(), true);
    EXPECT_EQ(EE()->FGet<RSprite>(ButtonOf(3)->entity)->picture, &ButtonOf(3)->inactivePicture);
}

TEST_F(Interfaces, TheItemWindowFollowsTheScrollPosition) {
    ASSERT_TRUE(Build(StandardButtons(), {0, 1, 2, 3, 4, 5}));
    // Two placeholders show two items. A position at or past the end goes back by whole steps
    // until it is below the item count: 10 with step 2 becomes 8. A step of 0 cannot move it, so
    // 12 stays and nothing shows. 2147483647 leaves a remainder of 1 when divided by 3, so it
    // lands on 7, the highest such position below 10. Back is active above position 0, forward
    // while position + 2 is below the count.
    struct Case {
        int items, step, position;
        int expectedPosition;
        std::vector<int> shown;
        bool back, forward;
    } cases[] = {
        {10, 2, 10, 8, {18, 19}, true, false},
        {10, 0, 12, 12, {}, true, false},
        {0, 2, 0, 0, {}, false, false},
        {10, 2, -3, 0, {10, 11}, false, true},
        {10, 3, 2147483647, 7, {17, 18}, true, true},  // whole steps in one computation
        {3, 1, 1, 1, {11, 12}, true, false},
    };
    for (const Case& c : cases) {
        TBrnObjRef data = Data();
        // Both values are written without a notification, so the correction checked below comes
        // from UpdateItems alone.
        data.SetValue(TTInterface::InterfaceScrollStepSize, c.step, eSendNever);
        data.SetValue(TTInterface::InterfaceItemsScrollPosition, c.position, eSendNever);
        iface->UpdateItems(Items(c.items));
        EXPECT_EQ(data.GetInt(TTInterface::InterfaceItemsScrollPosition), c.expectedPosition) << c.position;
        EXPECT_EQ(Shown(), c.shown) << c.position;
        EXPECT_EQ(ButtonOf(4)->IsActive(), c.back) << c.position;
        EXPECT_EQ(ButtonOf(5)->IsActive(), c.forward) << c.position;
    }
    // A script's position is corrected without a second notification.
    iface->UpdateItems(Items(10));
    TBrnObjRef data = Data();
    // Here the change is sent, and the interface corrects the value while it handles it; no
    // UpdateItems call is needed.
    data.SetValue(TTInterface::InterfaceItemsScrollPosition, -3, eSendChanged);
    EXPECT_EQ(data.GetInt(TTInterface::InterfaceItemsScrollPosition), 0);
    data.SetValue(TTInterface::InterfaceItemsScrollPosition, 12, eSendChanged);
    // The step is still 1 from the last case, so 12 goes back to 9, the last position with an
    // item, and the second placeholder stays empty.
    EXPECT_EQ(data.GetInt(TTInterface::InterfaceItemsScrollPosition), 9);
    EXPECT_EQ(Shown(), (std::vector<int>{19}));
    data.SetValue(TTInterface::InterfaceItemsScrollPosition, 4, eSendChanged);
    EXPECT_EQ(Shown(), (std::vector<int>{14, 15}));
}

TEST_F(Interfaces, APlaceholderWhoseConditionIsFalsePassesItsItemOn) {
    const std::string extra = "<Conditions tableId=\"10\"><Condition id=\"0\" name=\"Off\" ConditionIsVariable=\"T\" "
                              "ConditionValue=\"F\"/></Conditions>\n";
    // Only placeholders are built, so the interface also has to do without commands and scroll
    // buttons. The condition belongs to the first one.
    ASSERT_TRUE(Build(Button(0, 0, 0, "", link("ButtonCondition", 0, 10)) + Button(1, 0, 30) + Button(2, 0, 60),
                      {0, 1, 2}, "", extra));
    iface->UpdateItems(Items(3));
    // With button 0 off, two places remain for three items: item 10 moves to button 1, item 11 to
    // button 2, and item 12 finds none.
    EXPECT_EQ(iface->GetActivePlaceholderCount(), 2);
    EXPECT_FALSE(ButtonOf(0)->IsActive());
    EXPECT_EQ(iface->GetPlaceHolder(iface->GetItems()[0]->GetEntity()), ButtonOf(1)->GetEntity());
    EXPECT_EQ(iface->GetPlaceHolder(iface->GetItems()[1]->GetEntity()), ButtonOf(2)->GetEntity());
    EXPECT_EQ(iface->GetPlaceHolder(iface->GetItems()[2]->GetEntity()), -1);  // not shown
    // The condition turns true: every button and item is evaluated again.
    TBrnObjRef condition = Object(10, 0);
    // The change has to be sent, because the interface evaluates its placeholders again in answer
    // to it, without a new item list.
    condition.SetValue(TTCondition::ConditionValue, true, eSendChanged);
    EXPECT_EQ(iface->GetActivePlaceholderCount(), 3);
    EXPECT_EQ(iface->GetPlaceHolder(iface->GetItems()[0]->GetEntity()), ButtonOf(0)->GetEntity());
    EXPECT_EQ(Shown(), (std::vector<int>{10, 11, 12}));
}

TEST_F(Interfaces, HitTestsFindItemsThroughTheirPlaceholders) {
    ASSERT_TRUE(Build(StandardButtons(), {0, 1, 2, 3, 4, 5}));
    iface->UpdateItems(Items(1));
    // The interface is moved away from the origin so that a hit test which forgets to convert the
    // point fails. The matrix is written by hand together with its inverse, which takes a screen
    // point back: (15, 105) becomes (5, 5).
    iface->SetPosition(wxPoint(10, 100));
    TMatrix3 m, inv;
    m.Identity();
    m.Translate(10, 100);
    inv = m;
    inv.Inverse();
    EE()->FAssignOrReplace<RTransform>(iface->entity, m, inv, false);
    UpdateTransform();
    // Minus the offset (10, 100), the points are (5,5), (35,5), (65,5), (5,35) and (-5,5). The
    // first three lie in the squares from 0, 30 and 60. The fourth is below the buttons, which are
    // 20 high, but still on the background of 40; the last is left of everything.
    struct Case {
        wxPoint point;
        int entity;
    } cases[] = {
        {{15, 105}, iface->GetItems()[0]->GetEntity()},  // the item in the first placeholder
        {{45, 105}, ButtonOf(1)->GetEntity()},           // an empty placeholder
        {{75, 105}, ButtonOf(2)->GetEntity()},
        {{15, 135}, -1},  // the background, no button
        {{5, 105}, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(iface->GetObject(c.point), c.entity) << c.point.x << "," << c.point.y;
    // Without a border the background rectangle is the interface.
    EXPECT_TRUE(iface->IsInside(wxPoint(15, 135)));
    // The far edges count as inside: 10 + 200 = 210 and 100 + 40 = 140.
    EXPECT_TRUE(iface->IsInside(wxPoint(210, 140)));
    EXPECT_FALSE(iface->IsInside(wxPoint(211, 100)));
    // By object: buttons, then items.
    EXPECT_EQ(iface->GetObject(Object(eButtons, 3)), ButtonOf(3)->GetEntity());
    EXPECT_EQ(iface->GetObject(Object(eObjects, 10)), iface->GetItems()[0]->GetEntity());
    // Object 11 exists in the game but was not in the list given to UpdateItems, so the interface
    // has no entity for it.
    EXPECT_EQ(iface->GetObject(Object(eObjects, 11)), -1);
    // Hidden: nothing is found and nothing is inside.
    TBrnObjRef data = Data();
    // Hiding has to be sent as a change; it also takes the activity from the buttons, not just
    // from the interface.
    data.SetValue(TTInterface::InterfaceVisible, false, eSendChanged);
    EXPECT_EQ(iface->GetObject(wxPoint(75, 105)), -1);
    EXPECT_FALSE(iface->IsInside(wxPoint(75, 105)));
    EXPECT_FALSE(ButtonOf(2)->IsActive());
}

TEST_F(Interfaces, ABorderLimitsTheInterface) {
    // The point (100, 10) lies on the background and within button 3, which covers 90 to 110. It
    // is outside all the same, since a border replaces the background rectangle.
    ASSERT_TRUE(Build(StandardButtons(), {0, 1, 2, 3, 4, 5}, "", "", Square("InterfaceBorder", 0, 0, 30)));
    EXPECT_TRUE(iface->IsInside(wxPoint(10, 10)));
    EXPECT_FALSE(iface->IsInside(wxPoint(100, 10)));
}

TEST_F(Interfaces, FadesAdvanceWithTheirTimer) {
    // Made before the interface, so that the timers below move on only through Advance.
    brntest::FakeClock clock;
    ASSERT_TRUE(Build(StandardButtons(), {0, 1, 2, 3, 4, 5}));
    iface->UpdateItems(Items(2));
    // The fade runs from full to 0 in 500 ms, so after 250 ms half is left. UpdateAlpha is what
    // computes the new value and hands it to the buttons and items.
    iface->SetDestAlpha(0, 500);
    clock.Advance(250);
    iface->UpdateAlpha();
    EXPECT_NEAR(iface->GetCurrentAlpha(), 0.5f, 0.02f);
    EXPECT_NEAR(EE()->FGet<RColor>(ButtonOf(0)->entity)->alpha, 0.5f, 0.02f);
    EXPECT_NEAR(EE()->FGet<RColor>(iface->GetItems()[0]->entity)->alpha, 0.5f, 0.02f);
    // Destinations are percentages while the current alpha runs from 0 to 1. With a time of 0 the
    // value applies at once, without a call of UpdateAlpha.
    iface->SetDestAlpha(30, 0);
    EXPECT_FLOAT_EQ(iface->GetCurrentAlpha(), 0.3f);
    EXPECT_EQ(iface->GetDestAlpha(), 30);
    // Items made now take the interface's alpha at once.
    iface->UpdateItems(Items(3));
    EXPECT_NEAR(EE()->FGet<RColor>(iface->GetItems()[2]->entity)->alpha, 0.3f, 0.01f);
    // A savegame was loaded: the saved visibility at once, then the fade to
    // the saved destination, and the saved active command.
    TBrnObjRef data = Data();
    // Written silently, as loading a savegame would leave them: the interface knows nothing of
    // these values until Load reads them.
    data.SetValue(TTInterface::InterfaceVisibility, 40, eSendNever);
    data.SetValue(TTInterface::InterfaceDestVisibility, 80, eSendNever);
    data.SetValue(TTInterface::InterfaceTimeToDestVisibility, 1000, eSendNever);
    data.SetLink(TTInterface::InterfaceActiveCommand, Object(eButtons, 3), false);
    iface->RemoveAllItems();
    iface->Load();
    // The clock has not moved since Load, so the alpha is still the saved 40 percent although the
    // fade to 80 has begun.
    EXPECT_FLOAT_EQ(iface->GetCurrentAlpha(), 0.4f);
    EXPECT_EQ(iface->GetDestAlpha(), 80);
    EXPECT_EQ(iface->GetActiveCommandButton(), ButtonOf(3));
    EXPECT_EQ(EE()->FGet<RSprite>(ButtonOf(3)->entity)->picture, &ButtonOf(3)->activePicture);
}

TEST_F(Interfaces, ButtonsAddedAndDeletedAtRunTime) {
    ASSERT_TRUE(Build(StandardButtons(), {0, 1, 2, 3, 4, 5}));
    TBrnObjRef data = Data();
    // The active command and the scroll-back button leave; a command is added.
    ASSERT_EQ(iface->GetActiveCommandButton(), ButtonOf(2));
    // The notification makes the interface delete its runtime button. Pointers to buttons 2 and 4
    // taken before this line must not be used afterwards.
    data.RemoveLink(TTInterface::InterfaceButtons, Object(eButtons, 2).GetId(), true);
    data.RemoveLink(TTInterface::InterfaceButtons, Object(eButtons, 4).GetId(), true);
    EXPECT_EQ(iface->GetButtons().size(), 4u);
    CapturedLog log;
    TBrnObjRef added = control->GetGame()->CreateObject(eButtons, TBrnObjRef(), -1, true);
    // The type is set before the button is linked, because the interface looks at it when the link
    // arrives. It asks for a command, gets a message in the log and ends up as an action area.
    added.SetValue(TTButton::ButtonType, 3, eSendNever);
    data.SetLink(TTInterface::InterfaceButtons, added, false, true);
    EXPECT_TRUE(log.Contains("only action areas can be created/duplicated")) << log.Text();
    EXPECT_EQ(iface->GetButtons().size(), 5u);
    // Command 3 is still there but does not take over: when the active command is deleted, the
    // interface has none until one is set.
    EXPECT_EQ(iface->GetActiveCommandButton(), nullptr);
    EXPECT_EQ(iface->GetScrollBackButton(), nullptr);
    EXPECT_EQ(iface->GetCommandButtons().size(), 1u);
    ASSERT_EQ(iface->GetActionAreas().size(), 1u);
    EXPECT_EQ(TBrnObjRef(*iface->GetActionAreas()[0]), added);
    // A button made at run time is found by its object in the same way as one built with the
    // interface.
    EXPECT_EQ(iface->GetObject(added), iface->GetActionAreas()[0]->GetEntity());
    // Nothing reaches the deleted buttons any more (AddressSanitizer).
    iface->UpdateItems(Items(10));
    // New items, switching everything off and scrolling each go through the buttons, so a leftover
    // pointer to a deleted one would be used here.
    iface->SetObjectsActive(false);
    data.SetValue(TTInterface::InterfaceItemsScrollPosition, 3, eSendChanged);
    // The point lies in the square of the deleted button 4, which covered x from 120 to 140.
    EXPECT_EQ(iface->GetObject(wxPoint(125, 5)), -1);
}

TEST_F(Interfaces, AnItemListedTwiceShowsOnce) {
    ASSERT_TRUE(Build(StandardButtons(), {0, 1, 2, 3, 4, 5}));
    // The list holds the objects 10, 11 and then 10 again; the repeat is dropped with a message in
    // the log.
    TBList list = Items(2);
    list.push_back(Object(eObjects, 10).GetObjectPointer(), false);
    CapturedLog log;
    iface->UpdateItems(list);
    EXPECT_EQ(iface->GetItems().size(), 2u);
    EXPECT_TRUE(log.Contains("listed more than once")) << log.Text();
    // Kept by id: the same runtime item after a new list.
    TItem* first = iface->GetItems()[0];
    // The pointer has to stay the same, because an item made anew would lose its running state,
    // such as its animation, with each new list.
    iface->UpdateItems(Items(3));
    EXPECT_EQ(iface->GetItems()[0], first);
    iface->RemoveAllItems();
    EXPECT_TRUE(iface->GetItems().empty());
}

// ---- buttons

TEST_F(Interfaces, ButtonActivityByConditionAndValue) {
    const std::string extra =
        "<Conditions tableId=\"10\"><Condition id=\"0\" name=\"No\" ConditionIsVariable=\"T\" ConditionValue=\"F\"/>"
        "</Conditions>\n<Values tableId=\"20\"><Value id=\"0\" name=\"V\" ValueInt=\"5\"/></Values>\n";
    const std::string cond = link("ButtonCondition", 0, 10);
    const std::string value = link("ButtonValue", 0, 20);
    // All the buttons share one square, as only their activity counts here. The condition is false
    // and the value is 5, so each button differs in how it combines the two.
    ASSERT_TRUE(
        Build(Button(0, 3, 0) + Button(1, 3, 0, "ButtonConditionNegate=\"T\"") + Button(2, 3, 0, "", cond) +
                  Button(3, 3, 0, "ButtonValueOperator=\"0\" ButtonValueInt=\"5\"", cond + value) +
                  Button(4, 3, 0, "ButtonValueOperator=\"6\" ButtonValueInt=\"5\"", value) +
                  Button(5, 3, 0, "ButtonValueOperator=\"6\" ButtonValueInt=\"5\" ButtonConditionNegate=\"T\"", value) +
                  Button(6, 3, 0, "ButtonVisibility=\"150\"") + Button(7, 3, 0, "ButtonVisibility=\"-5\""),
              {0, 1, 2, 3, 4, 5, 6, 7}, "", extra));
    // Without a condition a button is active, and negating turns that off. Button 3 is active
    // although its condition is false, because its value matches 5. Button 4's comparison with
    // operator 6 does not hold, and button 5 shows that negating does not turn that result round.
    struct Case {
        int button;
        bool active;
    } cases[] = {{0, true}, {1, false}, {2, false}, {3, true}, {4, false}, {5, false}};
    for (const Case& c : cases)
        EXPECT_EQ(ButtonOf(c.button)->IsActive(), c.active) << c.button;
    // Visibilities only a savegame holds are clamped.
    Object(eButtons, 6).SetValue(TTButton::ButtonVisibility, 150, eSendChanged);
    Object(eButtons, 7).SetValue(TTButton::ButtonVisibility, -5, eSendChanged);
    // 150 percent ends at an alpha of 1 and -5 at 0, so the colour component stays within its
    // range.
    EXPECT_FLOAT_EQ(EE()->FGet<RColor>(ButtonOf(6)->entity)->alpha, 1.0f);
    EXPECT_FLOAT_EQ(EE()->FGet<RColor>(ButtonOf(7)->entity)->alpha, 0.0f);
    // The value changes: the interface evaluates its buttons again.
    TBrnObjRef v = Object(20, 0);
    v.SetValue(TTValue::ValueInt, 4, eSendChanged);
    // With 4 instead of 5 the comparison fails, and the false condition leaves nothing else to
    // keep the button active.
    EXPECT_FALSE(ButtonOf(3)->IsActive());
}

TEST_F(Interfaces, ButtonAnimationsAreStartedOnceAndRecordedOnce) {
    const std::string extra = "<Animations tableId=\"9\">" + Animation(0) + Animation(1) + "</Animations>\n";
    ASSERT_TRUE(Build(Button(0, 3, 0, "", link("ButtonAnimation", 0, 9)), {0}, "", extra));
    TButton* b = ButtonOf(0);
    // Building the interface has already activated the button, and that started its own animation.
    ASSERT_NE(b->currentAnimation, nullptr);
    TGAnimation* own = b->currentAnimation;
    // Activating an active button must change nothing: the same animation goes on, and the count
    // shows that no second one was started beside it.
    b->SetActive(true);
    EXPECT_EQ(b->currentAnimation, own);
    EXPECT_EQ(TGAnimation::GetAnimationCount(), 1);
    b->StartAnimation();  // runs already: no restart
    EXPECT_EQ(b->currentAnimation, own);
    // Another animation sent twice is recorded once; its stop forgets it.
    TGAnimation* other = TGAnimation::StartAnimation(Object(9, 1), b->GetEntity(), false, 100.0f, -1);
    ASSERT_NE(other, nullptr);
    b->SetAnimation(other);
    EXPECT_EQ(b->animations.size(), 1u);
    EXPECT_TRUE(EE()->Has<RAnimations>(b->entity));
    b->AnimationStopped(other);
    EXPECT_TRUE(b->animations.empty());
    EXPECT_FALSE(EE()->Has<RAnimations>(b->entity));
    // The button keeps its own animation apart from the others: currentAnimation goes with
    // RAnimation, the animations list with RAnimations. Stopping one kind leaves the other
    // untouched.
    b->AnimationStopped(own);
    EXPECT_EQ(b->currentAnimation, nullptr);
    EXPECT_FALSE(EE()->Has<RAnimation>(b->entity));
    // Hidden and shown again: the own animation starts anew.
    b->StartAnimation();
    EXPECT_NE(b->currentAnimation, nullptr);
    // Switching the button off stops the animation and also takes ERenderable away, so it is no
    // longer drawn.
    b->SetActive(false);
    EXPECT_EQ(b->currentAnimation, nullptr);
    EXPECT_FALSE(EE()->Has<ERenderable>(b->entity));
}

// Kind 0 is a transform, 1 a text, 2 a particle system, 7 a shader and 9 a movie. The ignored
// kinds 3, 4 and 10 carry a position of (99, 99), which would show up in the button's offset if
// one of them were read as a transform.
TEST_F(Interfaces, ButtonComponentsByKind) {
    // Button 0: transform without "sc", ignored kinds, two movies (the first
    // without "l"). Button 1: an empty movie ends the reading before the
    // second. Button 2: broken JSON and link indexes past the links.
    const std::string components =
        Component(0, 0, "{'pos':{'x':7,'y':3},'rot':0}") + Component(1, 3, "{'pos':{'x':99,'y':99}}") +
        Component(2, 4, "{'pos':{'x':99,'y':99}}") + Component(3, 5, "{}") + Component(4, 6, "{}") +
        Component(5, 10, "{'pos':{'x':99,'y':99}}") + Component(6, 9, "{'m':'clip.ogv','o':{'x':1,'y':2},'s':2}") +
        Component(7, 9, "{'m':'b.ogv','l':false,'a':true}") + Component(8, 9, "{'m':''}") +
        Component(9, 9, "{'m':'late.ogv'}") + Component(10, 0, "{'pos':") +
        Component(11, 1, "{'tx':4,'ft':9}", {{14, 0}}) + Component(12, 2, "{'pt':3}", {{23, 0}}) +
        Component(13, 7, "{'sh':2}", {{36, 0}}) + Component(14, 0, "{'pos':{'x':5,'y':6},'sc':2}") +
        Component(15, 2, "{'pt':0}", {{23, 1}}) + Component(16, 2, "{'pt':0}", {{23, 2}}) +
        Component(17, 7, "{'sh':0}", {{36, 1}}) + Component(18, 7, "{'sh':0}", {{36, 1}}) +
        Component(19, 2, "{'pt':0}", {{23, 1}});
    // Button 3: a movie that does not loop; button 4: a good particle system
    // after a failing one, and two shaders; button 5: only the failing one.
    const std::string buttons = Button(0, 4, 0, "", links("ButtonComponents", {0, 1, 2, 3, 4, 5, 6}, 43)) +
                                Button(1, 4, 100, "", links("ButtonComponents", {8, 9, 7}, 43)) +
                                Button(2, 4, 0, "", links("ButtonComponents", {10, 11, 12, 13, 14}, 43)) +
                                Button(3, 4, 100, "", links("ButtonComponents", {7}, 43)) +
                                Button(4, 4, 100, "", links("ButtonComponents", {15, 16, 17, 18}, 43)) +
                                Button(5, 4, 100, "", links("ButtonComponents", {19}, 43));
    // The particle settings are Lua chunks: container 1 raises an error and container 2 gives a
    // table. That makes it possible to see whether reading goes on after a failure.
    const std::string extra = "<Components tableId=\"43\">" + components + "</Components>\n" +
                              "<Texts tableId=\"14\"><Text id=\"0\" name=\"T\"/></Texts>\n"
                              "<ParticleContainers tableId=\"23\"><ParticleContainer id=\"0\" name=\"P\"/>"
                              "<ParticleContainer id=\"1\" name=\"Fails\" ParticleContainerSettings=\"error('x')\"/>"
                              "<ParticleContainer id=\"2\" name=\"Good\" ParticleContainerSettings=\""
                              "{creationRate = 1, maximum = 4}\"/></ParticleContainers>\n"
                              "<Shaders tableId=\"36\"><Shader id=\"0\" name=\"S\"/><Shader id=\"1\" name=\"Broken\" "
                              "ShaderCompiled=\"QZCBINxx\"/></Shaders>\n";
    ASSERT_TRUE(Build(buttons, {0, 1, 2, 3, 4, 5}, "", extra));
    InstallParticleSystems();
    brntest::RecordingBackend backend;
    // The recording backend is a local object, so the global pointer must be put back before the
    // test returns. It is in place only while the components are read, which is when shaders are
    // compiled.
    TGraphicsSubSystem* oldBackend = g_subSys;
    g_subSys = &backend;
    CapturedLog log;
    // A chunk that fails leaves its error on the Lua stack. The depth has to be the same
    // afterwards, or every failing component would make the stack grow.
    const int top = lua_gettop(L);
    iface->LoadBehaviours();
    g_subSys = oldBackend;
    EXPECT_EQ(lua_gettop(L), top);
    // Component 7 gives 'l' as false and 'a' as true; they end up as loop and blend.
    EXPECT_FALSE(ButtonOf(3)->movie.loop);
    EXPECT_TRUE(ButtonOf(3)->movie.blend);
    // The failing chunk makes no particle system; the good one is taken.
    EXPECT_TRUE(EE()->Has<RParticles>(ButtonOf(4)->entity));
    EXPECT_TRUE(EE()->Has<ERenderable>(ButtonOf(4)->entity));
    EXPECT_FALSE(EE()->Has<RParticles>(ButtonOf(5)->entity));
    EXPECT_TRUE(log.Contains("make no particle system")) << log.Text();
    // Only the first shader component makes a shader; without stages it is
    // kept but not drawn with.
    EXPECT_EQ(backend.Calls("Shader.CompileFromMemory").size(), 1u);
    EXPECT_NE(ButtonOf(4)->shader, nullptr);
    EXPECT_FALSE(EE()->Has<TShader*>(ButtonOf(4)->entity));
    TBrnObjRef b0 = Object(eButtons, 0);
    EXPECT_EQ(b0.GetPoint(TTButton::ButtonOffset), wxPoint(7, 3));
    EXPECT_FLOAT_EQ(b0.GetFloat(TTButton::ButtonScaleX), 0.0f);  // no "sc": a scale of 0
    EXPECT_FLOAT_EQ(b0.GetFloat(TTButton::ButtonScaleY), 0.0f);
    // The later movie component replaces the settings of the first.
    EXPECT_EQ(std::string(ButtonOf(0)->movie.file.mb_str()), "clip.ogv");
    // Component 6 has no 'l', and a movie then loops; only an explicit false, as in component 7,
    // turns that off.
    EXPECT_TRUE(ButtonOf(0)->movie.loop);
    EXPECT_EQ(ButtonOf(0)->movie.offset, wxPoint(1, 2));
    EXPECT_FLOAT_EQ(ButtonOf(0)->movie.scale, 2.0f);
    EXPECT_TRUE(ButtonOf(1)->movie.file.empty());  // the empty one came first and ended the reading
    // Broken JSON is passed over; indexes past the links select nothing.
    TBrnObjRef b2 = Object(eButtons, 2);
    // The valid transform is the last of button 2's components, so it proves that the bad ones
    // before it did not end the reading.
    EXPECT_EQ(b2.GetPoint(TTButton::ButtonOffset), wxPoint(5, 6));
    EXPECT_FLOAT_EQ(b2.GetFloat(TTButton::ButtonScaleX), 2.0f);
    EXPECT_TRUE(ButtonOf(2)->text.text.IsEmpty());
    EXPECT_FALSE(EE()->Has<RText>(ButtonOf(2)->entity));
    EXPECT_FALSE(EE()->Has<RParticles>(ButtonOf(2)->entity));
    EXPECT_EQ(ButtonOf(2)->shader, nullptr);
    EXPECT_TRUE(log.Contains("\"tx\" selects link 4 of 1")) << log.Text();
    EXPECT_TRUE(log.Contains("\"sh\" selects link 2 of 1")) << log.Text();
    // A zero-scale button under the mouse is passed over by the hit test.
    UpdateTransform();
    // Button 0 comes first in the hit test but has a scale of 0, which cannot be inverted. Button
    // 2 is moved by (5, 6) and doubled, so (10, 10) becomes (2.5, 2) in its own square of 20. The
    // point (1, 1) would become (-2, -2.5) and misses.
    EXPECT_EQ(iface->GetObject(wxPoint(10, 10)), ButtonOf(2)->GetEntity());
    EXPECT_EQ(iface->GetObject(wxPoint(1, 1)), -1);
}

// A button behaviour of native slots that counts its calls.
int g_buttonDestroyed = 0;
// The counters are global because the slot functions below are plain functions and cannot capture
// anything. The test sets them to 0 before use.
int g_buttonUpdates = 0;
// Builds an object by hand whose table is marked as native, with its number of slots, so that its
// entries are called as C++ functions. Locator and table are static because each object keeps
// pointing to them.
Struct* CountingButtonBehaviour() {
    static CompleteObjectLocator locator = [] {
        CompleteObjectLocator l;
        l.signature = kNativeTableMark;
        l.nativeSlots = zbslot::ButtonSlots;
        return l;
    }();
    static NativeTable<zbslot::ButtonSlots> table = [] {
        NativeTable<zbslot::ButtonSlots> t{&locator, {}};
        // A slot left null has no function; only the four filled in below can be called.
        for (void*& s : t.slots)
            s = nullptr;
        t.slots[0] = reinterpret_cast<void*>(+[](void*) {});
        // The second slot frees the object, and it has to match zbAllocObject, which provides the
        // memory further down.
        t.slots[1] = reinterpret_cast<void*>(+[](void* self) { zbFreeObject(self); });
        // The plus sign turns the lambda into a plain function pointer; the cast would not accept
        // the lambda itself.
        t.slots[zbslot::ButtonUpdate] = reinterpret_cast<void*>(+[](void*, float) { ++g_buttonUpdates; });
        t.slots[zbslot::ButtonOnDestroy] = reinterpret_cast<void*>(+[](void*) { ++g_buttonDestroyed; });
        return t;
    }();
    auto* s = static_cast<Struct*>(zbAllocObject(sizeof(Struct)));
    s->vtable = table.Table();
    // The object starts with a count of one, which belongs to whoever receives the pointer: in the
    // test below, the button's list.
    s->count = 1;
    return s;
}

// An empty component type, needed only as a second owner with a class id of its own.
struct OtherOwner : EComponent {};

TEST_F(Interfaces, ButtonEventsBehavioursAndDestruction) {
    ASSERT_TRUE(Build(StandardButtons(), {0, 1, 2, 3, 4, 5}));
    TButton* b = ButtonOf(2);
    // The owner subscribed last hears the entity's events first.
    const EEvents* events = EE()->FGet<EEvents>(b->entity);
    ASSERT_NE(events, nullptr);
    ASSERT_FALSE(events->subscriptions.empty());
    EXPECT_EQ(events->subscriptions.front().owner, b);
    OtherOwner other;
    // The component is put on the button's entity just long enough to subscribe there. Its own
    // entity is restored before it goes out of scope, so that its destruction does not touch the
    // button's.
    const uint32_t own = other.entity;
    other.entity = b->entity;
    other.AddEvents(EComponent::ClassId<OtherOwner>());
    EXPECT_EQ(EE()->FGet<EEvents>(b->entity)->subscriptions.front().owner, &other);
    other.RemoveEvents();
    other.entity = own;
    // Behaviours hear the hub's Update; OnDestroy runs when the button goes.
    g_buttonDestroyed = g_buttonUpdates = 0;
    // From here the button owns the object: destroying the button calls OnDestroy and releases it.
    b->behaviours.push_back(CountingButtonBehaviour());
    EE()->SendEvent<::Update>(b->entity, 0.02f);
    EXPECT_EQ(g_buttonUpdates, 1);
    // The lookup by entity gives the button's own list and not a copy, so the addresses have to be
    // equal.
    EXPECT_EQ(ButtonEntityBehaviours(b->GetEntity()), &b->behaviours);
    // Data changes: scale to both axes, visibility to the colour.
    TBrnObjRef data = *b;
    // The single scale is written through to both axis fields by the button while it handles the
    // change.
    data.SetValue(TTButton::ButtonScale, 3.0f, eSendChanged);
    EXPECT_FLOAT_EQ(data.GetFloat(TTButton::ButtonScaleX), 3.0f);
    EXPECT_FLOAT_EQ(data.GetFloat(TTButton::ButtonScaleY), 3.0f);
    EXPECT_TRUE(EE()->Has<RTransforms>(b->entity));
    data.SetValue(TTButton::ButtonVisibility, 40, eSendChanged);
    EXPECT_FLOAT_EQ(EE()->FGet<RColor>(b->entity)->alpha, 0.4f);
    iface.reset();
    // Exactly one call: the behaviour was neither skipped nor told twice when the interface
    // deleted its buttons.
    EXPECT_EQ(g_buttonDestroyed, 1);
}

// Behaviour classes whose constructors the services answer with native
// objects of the base's table: "Plain" keeps the base's Render, "Painter"
// has its own.
void paintNothing(void*) {}

// One static table for each pairing of base and painter, since objects keep pointing to their
// table. The slots start as a copy of the base's own, so a "Plain" object has the very same Render
// entry as the base. Only a differing entry shows that a class draws something itself.
void** BehaviourTable(ZbBase base, bool painter) {
    static NativeTable<zbslot::ButtonSlots> tables[2][2];
    static CompleteObjectLocator locator = [] {
        CompleteObjectLocator l;
        l.signature = kNativeTableMark;
        l.nativeSlots = zbslot::ButtonSlots;
        return l;
    }();
    // One table type serves both bases. That works only while they have the same number of slots
    // and Render at the same index.
    static_assert(static_cast<int>(zbslot::ButtonRender) == static_cast<int>(zbslot::InterfaceRender));
    static_assert(static_cast<int>(zbslot::ButtonSlots) == static_cast<int>(zbslot::InterfaceSlots));
    NativeTable<zbslot::ButtonSlots>& t = tables[base == ZbBase::ButtonBehaviour ? 0 : 1][painter ? 1 : 0];
    // Filled in again at each call, but with the same values, so objects made earlier are not
    // affected.
    t.locator = &locator;
    void** defaults = ZbBaseTable(base);
    for (int i = 0; i < zbslot::ButtonSlots; ++i)
        t.slots[i] = defaults[i];
    if (painter)
        t.slots[zbslot::ButtonRender] = reinterpret_cast<void*>(&paintNothing);
    return t.Table();
}

// Registers itself when made and takes itself out when destroyed, so that no pointer to it remains
// after the test.
class BehaviourServices : public EComponentServices {
public:
    BehaviourServices() { SetComponentServices(this); }
    ~BehaviourServices() override { SetComponentServices(nullptr); }
    // The arguments are the owner and the entity: the interface's entity
    // makes an interface behaviour, any other a button behaviour.
    void* ConstructScriptObject(FunctionDef* ctor, unsigned long count, MIR_val_t* args) override {
        // The count is checked before the second argument is read. The entity has to be stored in
        // interfaceEntity before any behaviour is loaded; until then each object would be made as
        // a button behaviour.
        const bool forInterface = count >= 2 && args[1].i == interfaceEntity;
        auto* s = static_cast<Struct*>(zbAllocObject(sizeof(Struct)));
        s->vtable =
            BehaviourTable(forInterface ? ZbBase::InterfaceBehaviour : ZbBase::ButtonBehaviour, ctor == painter);
        s->count = 1;
        return s;
    }
    FunctionDef* painter = nullptr;
    int64_t interfaceEntity = -1;
};

TEST_F(Interfaces, BehavioursOfTheInterfaceAndItsActionAreas) {
    // Owns the class definitions, as the class table gets plain pointers. Their names have to
    // leave that table before this vector is destroyed.
    std::vector<std::unique_ptr<ClassDef>> classes;
    BehaviourServices services;
    for (const char* name : {"Plain", "Painter"}) {
        auto* cls = new ClassDef();
        classes.emplace_back(cls);
        cls->name = TypeLookup(name);
        auto* ctor = new FunctionDef();
        // The constructor declares "this" in front, but the arguments passed to
        // ConstructScriptObject begin with the owner; the entity is therefore args[1] there.
        ctor->params.push_back(new bpParam(TypeLookup("this"), bpType(bpObject)));
        ctor->params.push_back(new bpParam(TypeLookup("owner"), bpType(bpObject)));
        ctor->params.push_back(new bpParam(TypeLookup("entity"), bpType(bpInt)));
        // The address is no code: ConstructScriptObject above answers the construction without
        // running it.
        ctor->generatedCode = &services;
        cls->constructors = new OverloadNode(ctor, true);
        bpBlocksClasses().put(cls->name, cls);
        if (std::string(name) == "Painter")
            services.painter = ctor;
    }
    const std::string components =
        Component(0, 8, "{'sh':'Plain'}") + Component(1, 8, "{'sh':'Painter'}") + Component(2, 8, "{'sh':'Missing'}");
    // Button 0 is a command: buttons other than action areas read no components.
    ASSERT_TRUE(Build(Button(0, 3, 0, "", links("ButtonComponents", {1}, 43)) +
                          Button(1, 4, 30, "", links("ButtonComponents", {0, 2}, 43)) +
                          Button(2, 4, 60, "", links("ButtonComponents", {1}, 43)),
                      {0, 1, 2}, "", "<Components tableId=\"43\">" + components + "</Components>\n",
                      links("InterfaceComponents", {0, 1}, 43)));
    // Set once more after Build, so that these services are the ones in use when the behaviours
    // are loaded.
    SetComponentServices(&services);
    // The entity is known only once the interface has been built, and LoadBehaviours needs it to
    // get the right kind of object.
    services.interfaceEntity = iface->GetEntity();
    iface->LoadBehaviours();
    EXPECT_EQ(iface->behaviours.size(), 2u);
    // The interface has both classes, and one that brings its own Render is enough to give it the
    // render component.
    EXPECT_TRUE(EE()->Has<RObjBehRender>(iface->entity));
    EXPECT_TRUE(EE()->Has<ERenderable>(iface->entity));
    EXPECT_TRUE(ButtonOf(0)->behaviours.empty());
    EXPECT_EQ(ButtonOf(1)->behaviours.size(), 1u);  // the missing class is passed over
    EXPECT_EQ(ButtonOf(2)->behaviours.size(), 1u);
    // "Plain" keeps the base's Render, so button 1 gets no render component, while "Painter" on
    // button 2 does.
    EXPECT_FALSE(EE()->Has<RObjBehRender>(ButtonOf(1)->entity));
    EXPECT_TRUE(EE()->Has<RObjBehRender>(ButtonOf(2)->entity));
    // The interface deletes its behaviours here, while the classes and services they came from
    // still exist.
    iface.reset();
    for (auto& cls : classes)
        bpBlocksClasses().remove(cls->name);
}

// ---- items

TEST_F(Interfaces, ItemsFadeCentreAndAnimate) {
    // Links the same animation as the item's current one and in its list. Item 31 has only this
    // animation, while item 32 has a picture as well.
    const std::string animated = link("ObjectAnimation", 0, 9) + links("ObjectAnimations", {0}, 9, true);
    const std::string objects = "<Object id=\"30\" name=\"Fading\" ObjectVisibility=\"0\" ObjectDestVisibility=\"100\" "
                                "ObjectTimeToDestVisibility=\"1000\">" +
                                link("ObjectSprite", 5, 13) + "</Object>" + Item(31, -1, animated) +
                                Item(32, 5, animated);
    ASSERT_TRUE(Build(StandardButtons(), {0, 1, 2, 3, 4, 5}, "",
                      "<Animations tableId=\"9\">" + Animation(0) + "</Animations>\n", "", objects));
    {
        // Made transparent, it fades in over a second (values a savegame holds).
        TBrnObjRef data = Object(eObjects, 30);
        data.SetValue(TTObject::ObjectVisibility, 0, eSendNever);
        data.SetValue(TTObject::ObjectDestVisibility, 100, eSendNever);
        data.SetValue(TTObject::ObjectTimeToDestVisibility, 1000, eSendNever);
        // An item made directly, without an interface; it is destroyed at the end of this block,
        // before the dragged items are made.
        TItem fading(data, true);
        EXPECT_FLOAT_EQ(EE()->FGet<RColor>(fading.entity)->alpha, 0.0f);
        const RToDestAlpha* fade = EE()->FGet<RToDestAlpha>(fading.entity);
        ASSERT_NE(fade, nullptr);
        // The saved destination of 100 percent becomes 1.0 in the fade component, while the time
        // stays in milliseconds.
        EXPECT_FLOAT_EQ(fade->targetAlpha, 1.0f);
        EXPECT_EQ(fade->duration, 1000);
        // Centred: a 31 x 20 picture on (100, 50) starts at (85, 40).
        fading.SetCenteredPosition(wxPoint(100, 50));
        // Half of 31 is rounded down to 15, so the picture starts at 100 - 15 = 85 and 50 - 10 =
        // 40. The point next to the item uses the same 15 on the other side: 100 + 15 = 115.
        EXPECT_EQ(fading.picture.GetPosition(), wxPoint(85, 40));
        EXPECT_EQ(fading.GetPositionNextToItem(), wxPoint(115, 50));
    }
    // Dragged: with a picture only the picture, without one the animation.
    TItem* withPicture = NewDraggedItem(Object(eObjects, 32));
    ASSERT_NE(withPicture, nullptr);
    EXPECT_EQ(withPicture->currentAnimation, nullptr);
    EXPECT_FALSE(EE()->Has<RAnimation>(withPicture->entity));
    // A dragged item belongs to no interface, hence no parent entity. The test has to release it
    // itself with DeleteDraggedItem.
    EXPECT_EQ(EE()->FGet<EParent>(withPicture->entity)->parent, -1);
    DeleteDraggedItem(withPicture);
    TItem* withoutPicture = NewDraggedItem(Object(eObjects, 31));
    ASSERT_NE(withoutPicture, nullptr);
    EXPECT_NE(withoutPicture->currentAnimation, nullptr);
    EXPECT_TRUE(EE()->Has<RAnimation>(withoutPicture->entity));
    DeleteDraggedItem(withoutPicture);
    // An empty reference gives no item, so a caller has to expect null.
    EXPECT_EQ(NewDraggedItem(TBrnObjRef()), nullptr);
    // In an interface: a shown animation is not started again.
    TBList list;
    list.push_back(Object(eObjects, 32).GetObjectPointer(), false);
    iface->UpdateItems(list);
    TItem* item = iface->GetItems()[0];
    TGAnimation* running = item->currentAnimation;
    // The same object 32 that showed only its picture while dragged does run its animation inside
    // an interface.
    ASSERT_NE(running, nullptr);
    EXPECT_EQ(EE()->FGet<EParent>(item->entity)->parent, iface->GetEntity());
    // Neither activating the item again nor asking for the start may replace the running
    // animation, or it would jump back to its first frame.
    item->SetActive(true, true);
    EXPECT_EQ(item->currentAnimation, running);
    item->StartAnimation();
    EXPECT_EQ(item->currentAnimation, running);
    // The animation loops for as long as the item shows.
    EXPECT_EQ(Object(9, 0).GetInt(TTAnimation::AnimationNumberOfLoops), 0);
    // Stops the animations and hides the items but keeps them in the list, which is why the item
    // pointer can still be used below.
    iface->RemoveSpritesAndAnimations();
    EXPECT_EQ(item->currentAnimation, nullptr);
    EXPECT_FALSE(EE()->Has<EActive>(item->entity));
}

}  // namespace
