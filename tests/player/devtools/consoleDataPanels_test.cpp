// The graphical console's list providers and its data and media panels,
// over a small loaded game with a recording stand-in for the scene runtime.
#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <string>
#include <vector>

#include "audio/almixer.h"
#include "audio/soundFFMPEG.h"
#include "audio/soundengine.h"
#include "audio/soundtestutil.h"
#include "data/schema/action.h"
#include "data/schema/action_part.h"
#include "data/schema/character.h"
#include "data/schema/condition.h"
#include "data/schema/game.h"
#include "data/schema/objectpath.h"
#include "data/schema/script.h"
#include "gui/bars.h"
#include "gui/controls.h"
#include "gui/listbox.h"
#include "gui/recordingpainter.h"
#include "gui/scripteditor.h"
#include "gui/scrollpane.h"
#include "gui/textedit.h"
#include "gui/valuewidgets.h"
#include "gui/widgetfixture.h"
#include "player/control/control_fixture.h"
#include "player/devtools/console.h"
#include "player/devtools/consolePanelHelpers.h"
#include "player/devtools/consoleGui.h"
#include "player/devtools/consolePanels.h"
#include "player/devtools/consoleProviders.h"
#include "player/devtools/consoleViewers.h"

using controltest::link;
using controltest::links;

namespace {

using Names = std::vector<std::string>;
using Ranges = std::vector<std::pair<size_t, size_t>>;

// Numbers of link fields, passed to GetLink on a scene and on the game object.
constexpr int kSceneCurrentWaySystem = 641, kGameCurrentScene = 469;

// The tests count on this layout. Room has two way systems, Hall one and Garden none. Score
// belongs to Room, Coins to Hall, and Lives to no scene; only "Door open" is tied to a scene.
// Hall's first object has a negative y and Garden's only one a negative x, which decides where
// "Change to scene" can place the hero.
controltest::Project PanelProject() {
    controltest::Project p;
    p.game = link("GameFirstCharacter", 0, 0) + link("GameFirstScene", 0, 4) + links("GameItems", {3, 4}, 6) +
             links("GameSceneLinks", {0, 1, 2}, 4) + links("GameCharacterLinks", {0, 1}, 0);
    // The last number of a link is the tableId it points into: CharacterStartScene with 0 and 4
    // means id 0 in the Scenes table, which is Room.
    p.tables =
        "<Characters tableId=\"0\"><Character id=\"0\" name=\"Hero\">" + link("CharacterStartScene", 0, 4) +
        links("CharacterOutfits", {0, 1}, 17, true) + link("CharacterCurrentOutfit", 0, 17) +
        "<CharacterStartPos x=\"10\" y=\"20\"/></Character>"
        "<Character id=\"1\" name=\"Villain\">" +
        link("CharacterStartScene", 1, 4) + links("CharacterOutfits", {2}, 17, true) +
        link("CharacterCurrentOutfit", 2, 17) +
        "</Character></Characters>\n"
        "<Outfits tableId=\"17\"><Outfit id=\"0\" name=\"Suit\"/><Outfit id=\"1\" name=\"Cape\"/>"
        "<Outfit id=\"2\" name=\"Cloak\"/></Outfits>\n"
        "<Scenes tableId=\"4\"><Scene id=\"0\" name=\"Room\">" +
        links("SceneObjects", {0, 1}, 6, true) + links("SceneWaySystems", {0, 1}, 29, true) +
        links("SceneValues", {0}, 20) + links("SceneConditions", {0}, 10) + "</Scene><Scene id=\"1\" name=\"Hall\">" +
        links("SceneObjects", {2, 5}, 6, true) + links("SceneWaySystems", {2}, 29, true) +
        links("SceneValues", {1}, 20) + "</Scene><Scene id=\"2\" name=\"Garden\">" +
        links("SceneObjects", {6}, 6, true) +
        "</Scene></Scenes>\n"
        "<WaySystems tableId=\"29\"><WaySystem id=\"0\" name=\"Floor\"/><WaySystem id=\"1\" name=\"Stairs\"/>"
        "<WaySystem id=\"2\" name=\"Corridor\"/></WaySystems>\n"
        "<Objects tableId=\"6\"><Object id=\"0\" name=\"Door\"><ObjectPosition x=\"0\" y=\"60\"/></Object>"
        "<Object id=\"1\" name=\"Window\"><ObjectPosition x=\"30\" y=\"40\"/></Object>"
        "<Object id=\"2\" name=\"Stair\"><ObjectPosition x=\"5\" y=\"-1\"/></Object>"
        "<Object id=\"5\" name=\"Bench\"><ObjectPosition x=\"70\" y=\"80\"/></Object>"
        "<Object id=\"6\" name=\"Tree\"><ObjectPosition x=\"-4\" y=\"9\"/></Object>"
        "<Object id=\"3\" name=\"Key\" ObjectIsItem=\"T\"/><Object id=\"4\" name=\"Lamp\" ObjectIsItem=\"T\"/>"
        "</Objects>\n"
        "<Conditions tableId=\"10\"><Condition id=\"0\" name=\"Door open\" ConditionIsVariable=\"T\" "
        "ConditionValue=\"F\"/><Condition id=\"1\" name=\"Lit\" ConditionIsVariable=\"T\" ConditionValue=\"T\"/>"
        "</Conditions>\n"
        "<Values tableId=\"20\"><Value id=\"0\" name=\"Score\" ValueInt=\"4\"/>"
        "<Value id=\"1\" name=\"Coins\" ValueInt=\"9\"/><Value id=\"2\" name=\"Lives\" ValueInt=\"3\"/></Values>\n";
    return p;
}

// Every component of type T below c, in tree order.
template <class T>
void Collect(Component* c, std::vector<T*>& out) {
    // Panel() gives null when no container is shown; the search then simply finds nothing.
    if (!c)
        return;
    // A match is added before its children and is still descended into. List(0), List(1) and the
    // at(0) lookups depend on this order.
    if (auto* t = dynamic_cast<T*>(c))
        out.push_back(t);
    // Only the child on display is searched, so widgets of a panel that has been switched away are
    // not found.
    if (auto* sw = dynamic_cast<SwitchableComponent*>(c)) {
        Collect(sw->current, out);
        return;
    }
    if (Container* k = c->AsContainer()) {
        for (Component* child : k->GetChildren())
            Collect(child, out);
        // A scroll pane's content may or may not be among its children; the HasChild check keeps
        // it from being collected twice.
        if (auto* pane = dynamic_cast<ScrollPane*>(c))
            if (pane->content && !k->HasChild(pane->content))
                Collect(pane->content, out);
    }
}

// A canvas whose animation and texture views answer from plain numbers.
struct ViewCanvas : TConsoleCanvas {
    // Tests set the counts to say how many animations or textures exist, and read `calls` to see
    // which index the panel asked for.
    int animations = 0, textures = 0;
    std::vector<std::string> calls;
    int AnimationCount() override { return animations; }
    void DrawAnimation(int index, const wxPoint& p, unsigned colour, float, std::vector<wxString>& lines) override {
        // Recorded before the range check, so a request for an invalid index such as -1 shows up
        // as well.
        calls.push_back("animation " + std::to_string(index) + " at " + std::to_string(p.x) + "," +
                        std::to_string(p.y) + " " + std::to_string(colour));
        if (index < 0 || index >= animations)
            lines.emplace_back(L"Invalid Animation");
        else
            lines.emplace_back(wxString::Format(L"animation %d", index));
    }
    int TextureCount() override { return textures; }
    bool DrawTexture(int index, const wxPoint&, unsigned, float, wxString& info, float, const wxPoint&) override {
        calls.push_back("texture " + std::to_string(index));
        // An index out of range leaves `info` untouched and reports that nothing was drawn. The
        // texture test relies on this to see the old label kept.
        if (index < 0 || index >= textures)
            return false;
        info = wxString::Format(L"texture %d", index);
        return true;
    }
};

// Fixture that gives the Open...Panel functions what they work on: a console, a tab bar and an
// area whose current child is the open panel. A test opens a panel, finds its widgets by type and
// tree order, drives them through their callbacks and runs Frame() where the panel has to catch up
// with the game.
class ConsolePanels : public controltest::ControlTest {
protected:
    void SetUp() override {
        ControlTest::SetUp();
        ASSERT_TRUE(Load(PanelProject()));
        gui = std::make_unique<WidgetRoot>("");
        tabs = new TabBar(1, "sidetab", "sidebutton");
        // The panels select their tab by index, so the bar needs enough buttons; the highest index
        // expected here is 13.
        for (int i = 0; i < 15; ++i)
            tabs->AddButton(new TabButton(
                "tab" + std::to_string(i), "sidebutton", [] {}, 0));
        gui->root.AddChild(tabs);
        area = new SwitchableComponent(new Container(""), true);
        gui->root.AddChild(area);
        SetConsoleCanvas(&canvas);
        // The panels keep the scene option and the last scene in globals. Without this reset a
        // test would inherit the choice of the one before.
        consolepanels_reset();
    }
    void TearDown() override {
        // The console holds a pointer to a member of this fixture, so it is taken back before the
        // fixture goes away.
        SetConsoleCanvas(nullptr);
        // The panels hold handles on the game's objects: they go first.
        gui->root.DeleteQueued();
        gui.reset();
        ControlTest::TearDown();
    }
    // Defined further down, because the globals it sets must first be declared in their own
    // namespace, outside this unnamed one.
    static void consolepanels_reset();
    Container* Panel() const { return dynamic_cast<Container*>(area->current); }
    template <class T>
    std::vector<T*> All() {
        std::vector<T*> out;
        Collect(Panel(), out);
        return out;
    }
    // The i-th list box in tree order, or null past the end. Opening a panel again builds new
    // widgets, so the pointer has to be fetched anew after that.
    ListBox* List(size_t i) {
        auto lists = All<ListBox>();
        return i < lists.size() ? lists[i] : nullptr;
    }
    TextBox* Search() {
        for (TextBox* t : All<TextBox>())
            if (t->placeholder == "Search")
                return t;
        return nullptr;
    }
    Button* ButtonNamed(const std::string& caption) {
        for (Button* b : All<Button>())
            if (b->caption == caption)
                return b;
        return nullptr;
    }
    // Gives -2 when no tab or more than one is selected, so a comparison with an index also proves
    // that the previous tab was released.
    int SelectedTab() const {
        int selected = -1, count = 0;
        for (size_t i = 0; i < tabs->GetChildren().size(); ++i)
            if (auto* b = dynamic_cast<TabButton*>(tabs->GetChildren()[i]); b && b->selected) {
                selected = int(i);
                ++count;
            }
        return count == 1 ? selected : -2;
    }
    static Names Rows(ListBox* list) {
        Names out;
        for (size_t i = 0; i < list->provider->GetCount(); ++i)
            out.push_back(list->provider->GetItemAt(i));
        return out;
    }
    // Here -1 means that no row is marked; -3 stands for a provider that has no mark at all, so
    // the two cannot be confused.
    static int Marked(ListBox* list) {
        if (auto* s = dynamic_cast<SearchableBrnObjProvider*>(list->provider))
            return s->markedRow;
        if (auto* b = dynamic_cast<BrnObjProvider*>(list->provider))
            return b->markedRow;
        return -3;
    }
    // Clearing first is needed because adding a row that is already selected leaves no current
    // object. The selection handlers run once per added row, so with {0, 1} they see row 0 alone
    // before they see both.
    static void Select(ListBox* list, std::vector<int> rows) {
        list->SelectionClear();
        for (int r : rows)
            list->SelectionAdd(r, true);
    }
    // The event carries no position. What a double click acts on is the selection, so a test calls
    // Select first.
    static void DoubleClick(ListBox* list) {
        Event e(evLeftDClick);
        list->ProcessEvent(&e);
    }
    // Sets the text and then runs the edit callback by hand, as typing would, so that the panel
    // filters again. A failed ASSERT leaves only this helper, not the test that called it.
    void Type(const std::string& text) {
        TextBox* s = Search();
        ASSERT_NE(s, nullptr);
        s->SetText(text);
        s->edited();
    }
    // Runs the per-frame update that the open panel installed in the console. Marks and option
    // changes are checked after it.
    void Frame() {
        ASSERT_TRUE(console.panelUpdateActive);
        console.panelUpdate();
    }
    TBrnObjRef Named(int table, const char* name) {
        TBrnObjRef o;
        control->GetGame()->GetObjectByName(wxString(name), table, o);
        return o;
    }
    TBrnObjRef Game() { return control->GetGameObject(); }
    // Name of the object that a link field of the game object points to, such as the current scene
    // or character.
    std::string Current(int field) { return controltest::name(Game().GetLink(field)); }

    std::unique_ptr<WidgetRoot> gui;
    // Both point into the tree held by `gui` and must not be used once that has been reset.
    TabBar* tabs = nullptr;
    SwitchableComponent* area = nullptr;
    TConsoleGUI console;
    ViewCanvas canvas;
};

}  // namespace

namespace consolepanels {
extern bool CurrentScene;
extern int CurrentSceneId;
}  // namespace consolepanels

void ConsolePanels::consolepanels_reset() {
    // Option on and no scene remembered: the state in which the Values test expects its first
    // frame to narrow the list to the current scene.
    consolepanels::CurrentScene = true;
    consolepanels::CurrentSceneId = -1;
}

// ---------------------------------------------------------------- providers

TEST_F(ConsolePanels, SearchFiltersIgnoringCaseAndRecordsExactRanges) {
    TBList source;
    for (const char* n : {"Abba", "cab", "xyz", "aaa"}) {
        TBrnObjRef o = control->GetGame()->CreateObject(eObjects, TBrnObjRef(), -1, true);
        o.SetName(TCharHolder(n));
        source.push_back(o, false);
    }
    // `ranges` has one entry per listed row, each a list of half-open character ranges, so {1, 3}
    // in "cab" covers "ab".
    struct Case {
        std::string search;
        Names names;
        std::vector<Ranges> ranges;
    };
    // Filtering ignores case but the ranges are exact. "ab" therefore lists "Abba" without a
    // range, and "AB" lists two names with none. Ranges may overlap: "aa" is found in "aaa" at 0
    // to 2 and again at 1 to 3. An empty search lists everything and marks nothing.
    const std::vector<Case> cases = {
        {"ab", {"Abba", "cab"}, {{}, {{1, 3}}}},
        {"aa", {"aaa"}, {{{0, 2}, {1, 3}}}},
        {"AB", {"Abba", "cab"}, {{}, {}}},
        {"", {"Abba", "cab", "xyz", "aaa"}, {{}, {}, {}, {}}},
        {"q", {}, {}},
    };
    for (const Case& c : cases) {
        auto* provider = new SearchableBrnObjProvider;
        ListBox list(provider);
        TextBox field;
        field.SetText(c.search);
        SearchDataProvider(source, provider, &field);
        Names names;
        std::vector<Ranges> ranges;
        // matchRanges runs parallel to the rows, so row i has its ranges at index i even when
        // there are none.
        for (size_t i = 0; i < provider->GetCount(); ++i) {
            names.push_back(provider->GetItemAt(i));
            Ranges r;
            for (const region& g : provider->matchRanges[i])
                r.emplace_back(g.start, g.end);
            ranges.push_back(r);
        }
        EXPECT_EQ(names, c.names) << c.search;
        EXPECT_EQ(ranges, c.ranges) << c.search;
    }
    // Without a field every object is listed.
    SearchableBrnObjProvider all;
    SearchDataProvider(source, &all, nullptr);
    EXPECT_EQ(all.GetCount(), 4u);
}

TEST_F(ConsolePanels, MatchesAreDrawnOverHalfTransparentBoxes) {
    auto* provider = new SearchableBrnObjProvider;
    ListBox* list = gui->Add(new ListBox(provider), rect(0, 0, 200, 100));
    TBList source;
    for (const char* n : {"Abba", "cabab"}) {
        TBrnObjRef o = control->GetGame()->CreateObject(eObjects, TBrnObjRef(), -1, true);
        o.SetName(TCharHolder(n));
        source.push_back(o, false);
    }
    TextBox field;
    field.SetText("ab");
    SearchDataProvider(source, provider, &field);
    TFreetypeFont* font = list->itemStyle.font;
    ASSERT_NE(font, nullptr);
    // The painter records what is drawn while it lives, so a fresh one per call sees this row
    // alone. Only the lines with the colour of the match boxes are kept.
    auto boxes = [&](int row) {
        RecordingPainter painter;
        GLCharBuffer buffer;
        provider->RenderItem(row, rect(0, 5, 200, 20), &list->itemStyle, false, false, 10, 5, buffer);
        Names out;
        for (const std::string& c : painter.calls)
            if (c.find(" 1ee5 ") != std::string::npos)
                out.push_back(c);
        return out;
    };
    // "Abba" is listed because case is ignored, but it has no exact match and so gets no box.
    EXPECT_EQ(boxes(0), Names{});
    // Expected positions come from the font's own widths, so the test does not depend on a
    // particular font. In "cabab" the first "ab" starts after "c" and the second after "c" plus
    // one "ab".
    const int c = font->StringLength("c"), ab = font->StringLength("ab");
    auto box = [&](int x) {
        char b[96];
        // The box starts at the text's x of 10 plus the width of the letters before it, is as wide
        // as "ab" and as high as the row, and has an opacity of one half.
        std::snprintf(b, sizeof b, "BoxF %g 5 %g 20 1ee5 0.5000", double(10 + x), double(ab));
        return std::string(b);
    };
    EXPECT_EQ(boxes(1), (Names{box(c), box(c + ab)}));
}

TEST(ConsoleProviders, ContainsComparesLettersIgnoringCase) {
    struct Case {
        const char* text;
        const char* part;
        bool found;
    };
    // An empty part is not contained in anything, unlike an empty search field, which lists every
    // object. "aab" covers a match that begins inside a failed attempt: the first "a" does not
    // lead to "ab", the second does.
    for (const Case& c : std::vector<Case>{{"Abba", "ab", true},
                                           {"cab", "AB", true},
                                           {"xyz", "ab", false},
                                           {"ab", "abc", false},
                                           {"aab", "ab", true},
                                           {"", "a", false},
                                           {"a", "", false},
                                           {nullptr, "a", false}})
        EXPECT_EQ(contains(c.text, c.part), c.found) << (c.text ? c.text : "null") << " / " << c.part;
}

TEST_F(ConsolePanels, ValueRowsShowStringRandomMarkOrNumberWhole) {
    // A value's integer and float are one number: the float is set, the
    // integer follows it (cut toward zero).
    struct Case {
        float number;
        bool random;
        const char* string;
        std::string shown;
    };
    // A string wins over the random mark and the mark over the number, so 5.5 appears in neither
    // random case. Decimals show only from a whole hundredth on: -12.005 gives "-12" and 3.75
    // gives "3.75". A float still holds -8388607.5 exactly, being just below 2^23, where the steps
    // are one half.
    const std::vector<Case> cases = {
        {-12.25f, false, "", "-12.25"},
        {-12.005f, false, "", "-12"},
        {3.75f, false, "", "3.75"},
        {7.0f, false, "", "7"},
        {5.5f, true, "", "R"},
        {5.5f, true, "a long text that no fixed buffer would hold", "a long text that no fixed buffer would hold"},
        // Eight characters before the decimals: shown whole.
        {-8388607.5f, false, "", "-8388607.50"},
        // Between -1 and 0 the integer is 0: the sign stays.
        {-0.5f, false, "", "-0.50"},
    };
    TBrnObjRef value = Named(eValues, "Score");
    // One value object serves all cases, so each sets all three fields; a string or random mark
    // left from the case before would hide the number.
    for (const Case& c : cases) {
        value.SetValue(TTValue::ValueFloat, c.number, eSendNever);
        value.SetValue(TTValue::ValueRandom, c.random, eSendNever);
        value.SetValue(TTValue::ValueString, TCharHolder(c.string), eSendNever);
        EXPECT_EQ(ValueStateText(value), c.shown) << c.number;
    }
    // Eleven characters without decimals: shown whole.
    value.SetValue(TTValue::ValueInt, INT_MIN, eSendNever);
    // The last case left the string empty and the random mark off, so it is the integer that
    // shows.
    EXPECT_EQ(ValueStateText(value), "-2147483648");
}

TEST_F(ConsolePanels, ConditionRowsShowTheirTruthAndTheLinkedMark) {
    TBrnObjRef condition = Named(eConditions, "Door open");
    struct Case {
        bool variable, value, negate;
        Names icons;
    };
    // The second case has negation switched on, yet a variable still shows its stored false:
    // negation counts only where the condition is evaluated.
    const std::vector<Case> cases = {
        {true, true, false, {"condition-true.png"}},
        {true, false, true, {"condition-false.png"}},
        // Not a variable: the evaluated truth (no operands: false, negated:
        // true), whatever the stored value, with the linked mark over it.
        {false, true, false, {"condition-false.png", "condition-linked.png"}},
        {false, false, true, {"condition-true.png", "condition-linked.png"}},
    };
    for (const Case& c : cases) {
        condition.SetValue(TTCondition::ConditionIsVariable, c.variable, eSendNever);
        condition.SetValue(TTCondition::ConditionValue, c.value, eSendNever);
        condition.SetValue(TTCondition::ConditionReturnNegate, c.negate, eSendNever);
        EXPECT_EQ(ConditionIcons(condition), c.icons);
    }
}

TEST_F(ConsolePanels, SelectionHandlersGetTheRowOrAnEmptyObject) {
    auto* provider = new SearchableBrnObjProvider;
    ListBox list(provider);
    TBList source;
    control->GetGame()->GetList(eValues, source, true);
    SearchDataProvider(source, provider, nullptr);
    Names seen;
    // Two handlers, so that the expected lists also show the order in which they run: as
    // registered, each of them once per change.
    for (int h = 0; h < 2; ++h)
        provider->selectionHandlers.push_back([&seen, h](TBrnObjRef o) {
            seen.push_back(std::to_string(h) + ":" + (o.IsEmpty() ? "empty" : controltest::name(o)));
        });
    list.SelectionAdd(1, true);
    EXPECT_EQ(seen, (Names{"0:Coins", "1:Coins"}));
    EXPECT_EQ(controltest::name(provider->GetCurrentObject()), "Coins");
    seen.clear();
    // With a second row selected there is no single current object, so the handlers get an empty
    // one.
    list.SelectionAdd(2, true);
    EXPECT_EQ(seen, (Names{"0:empty", "1:empty"}));
    seen.clear();
    list.SelectionClear();
    // Clearing calls no handler, as the list below holds nothing but the two additions. Adding the
    // same row again reports an empty object, which other tests use to reach "no row" with the
    // panel being told.
    list.SelectionAdd(0, true);
    list.SelectionAdd(0, true);
    EXPECT_EQ(seen, (Names{"0:Score", "1:Score", "0:empty", "1:empty"}));
    EXPECT_TRUE(provider->GetCurrentObject().IsEmpty());
}

// ---------------------------------------------------------------- sound rows

TEST(ConsoleSoundRows, MixerTreesAreIndentedByDepth) {
    using soundengine::AudioMixer;
    // A mixer owns its children.
    AudioMixer master;
    auto* music = new AudioMixer;
    auto* loud = new AudioMixer;
    auto* speech = new AudioMixer;
    master.name = "Master";
    music->name = "Music";
    loud->name = "Loud";
    speech->name = "Speech";
    // Master holds Music and Speech, and Music holds Loud. Walked depth first this gives the
    // depths 0, 1, 2, 1.
    master.children = {music, speech};
    music->children = {loud};
    // One value is changed per mixer, so each column can be told apart: gain, pitch, highpass,
    // lowpass. What is not set stays at 1.00 for the gain and 0.00 for the rest.
    music->combinedGain = 0.5f;
    loud->combinedPitch = 2.0f;
    speech->combinedHighpass = 10.0f;
    speech->combinedLowpass = 25.5f;
    SoundDataProvider p;
    // Fills the mixers and their depths side by side. TakeRows turns them into text, three spaces
    // per level, and drops the pointers.
    AddPlusSubs(p.mixers, p.depths, &master, 0);
    EXPECT_EQ(p.depths, (std::vector<int>{0, 1, 2, 1}));
    p.TakeRows();
    EXPECT_EQ(p.rows, (Names{"Mixer: Master 1.00 0.00 0.00 0.00", "   Mixer: Music 0.50 0.00 0.00 0.00",
                             "      Mixer: Loud 1.00 2.00 0.00 0.00", "   Mixer: Speech 1.00 0.00 10.00 25.50"}));
    EXPECT_TRUE(p.mixers.empty());
    EXPECT_EQ(p.icons, (std::vector<int>(4, SoundDataProvider::iconNone)));
    // Eleven levels deep is still indented fully.
    EXPECT_EQ(MixerRowText(master, 11).substr(0, 40), std::string(33, ' ') + "Mixer: ");
}

TEST(ConsoleSoundRows, RandomBusesListEveryCandidateOneLevelDeeper) {
    auto* steps = new soundengine::RandomBus;
    steps->name = "Steps";
    for (const char* n : {"Step1", "Step2", "Step3"}) {
        auto* c = new soundengine::AudioGroupBus;
        c->name = n;
        steps->candidates.push_back(c);
    }
    // Step2 is the only child, yet all three candidates are expected, each once. The rows come
    // from the candidates, not from the children.
    steps->children = {steps->candidates[1]};
    soundengine::AudioGroupBus root;
    root.name = "Ambience";
    root.children = {steps};
    root.combinedGain = 0.25f;
    SoundDataProvider p;
    // Buses and mixers share one list of depths. The buses are added first because their rows also
    // come out first; the other order would pair rows with the wrong indentation.
    AddPlusSubs(p.buses, p.depths, &root, 0);
    soundengine::AudioMixer mixer;
    mixer.name = "Main";
    AddPlusSubs(p.mixers, p.depths, &mixer, 0);
    p.TakeRows();
    EXPECT_EQ(p.rows, (Names{"Ambience 0.25 0.00 0.00 0.00", "   Steps 1.00 0.00 0.00 0.00",
                             "      Step1 1.00 0.00 0.00 0.00", "      Step2 1.00 0.00 0.00 0.00",
                             "      Step3 1.00 0.00 0.00 0.00", "Mixer: Main 1.00 0.00 0.00 0.00"}));
}

TEST(ConsoleSoundRows, SoundRowsShowLoopThroughAndTheFade) {
    struct Case {
        SoundRowValues v;
        std::string text;
    };
    // The other two rows are copies of this one with only their own fields changed, so a
    // difference in the text comes from those.
    SoundRowValues plain;
    plain.name = "music.ogg";
    plain.volume = 80;
    plain.effective = 40;
    plain.position = 1.25;
    plain.duration = 60;
    SoundRowValues looped = plain;
    looped.loop = looped.through = true;
    SoundRowValues fading = plain;
    fading.fading = true;
    fading.fadeTarget = 0.5;
    fading.fadeStep = 12;
    fading.fadeSteps = 30;
    fading.scale = 0.75;
    // Volumes have two decimals and times one, so 1.25 shows as 1.2. Loop and through leave their
    // blanks behind when they are off. A fade adds its target, its step out of all steps and the
    // current scale.
    const std::vector<Case> cases = {
        {plain, "music.ogg 80.00 40.00 1.2 60.0   "},
        {looped, "music.ogg 80.00 40.00 1.2 60.0  loop through "},
        {fading, "music.ogg 80.00 40.00 1.2 60.0   0.500000 12/30 0.750000"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SoundRowText(c.v), c.text);
}

TEST(ConsoleSoundRows, SoundItemsTakeTheirValuesAndTheIconOfTheirBridge) {
    soundengine::AudioMixer mixer;
    mixer.combinedGain = 0.5f;
    // The first bridge keeps the state it is created with, which must count as playing; only the
    // second one is set to paused.
    soundengine::AudioBusBridge playing(nullptr), paused(nullptr);
    paused.state = soundengine::AudioBusBridge::kPaused;
    struct Case {
        soundengine::AudioBusBridge* bridge;
        int icon;
    };
    const std::vector<Case> cases = {{&playing, SoundDataProvider::iconPlay},
                                     {&paused, SoundDataProvider::iconPause},
                                     {nullptr, SoundDataProvider::iconStop}};
    for (const Case& c : cases) {
        TFFMPEGSoundItem item;
        item.key = L"door.wav";
        item.volume = 50;
        item.scale = 0.5f;
        item.mixer = &mixer;
        item.bridge = c.bridge;
        SoundDataProvider p;
        p.sounds.push_back(&item);
        p.TakeRows();
        // The effective volume is 50 times the item's scale of 0.5 times the mixer's gain of 0.5,
        // which makes 12.50.
        EXPECT_EQ(p.rows, (Names{"door.wav 50.00 12.50 0.0 0.0   "}));
        EXPECT_EQ(p.icons, (std::vector<int>{c.icon}));
        // The bridges live on this test's stack, so the item lets go of its bridge before it is
        // destroyed.
        item.bridge = nullptr;
    }
}

TEST(ConsoleSoundRows, CollectTakesTheRowsOfSoundsAndRunningBusesAtOnce) {
    brntest::TempDir dir{"brn_console_sounds"};
    const std::string path = dir / "tone.wav";
    brntest::writeFile(path, brntest::toneWave(440.0, 22050, 22050 * 2, 1, 0.5f));
    {
        // The inner scope ends the sound before the buffer factory is cleared and the mixer reset
        // below.
        TSoundFFMPEG sound;
        const int id = sound.Play(wxFileName(wxString(path)), TBrnObjRef(), 0, 0, true, eSoundSound, 0, 0);
        ASSERT_GE(id, 0);
        auto* rain = new brntest::EndlessBus;
        rain->name = "Rain";
        auto* bridge = new soundengine::AudioBusBridge(rain);
        {
            // ActiveBusses is shared and may be changed only under AudioBusLock. The block holds
            // the lock for this one change and releases it before Collect runs.
            wxCriticalSectionLocker lock(AudioBusLock);
            ActiveBusses.push_back(bridge);
        }
        SoundDataProvider p;
        p.Collect(&sound);
        ASSERT_EQ(p.rows.size(), 2u);
        // Only the beginning of the row is compared, because the position moves on while the sound
        // plays.
        EXPECT_EQ(p.rows[0].rfind(path + " 100.00 100.00 ", 0), 0u) << p.rows[0];
        EXPECT_NE(p.rows[0].find("  loop "), std::string::npos) << p.rows[0];
        EXPECT_EQ(p.rows[1], "Rain 1.00 0.00 0.00 0.00");
        EXPECT_EQ(p.icons, (std::vector<int>{SoundDataProvider::iconPlay, SoundDataProvider::iconNone}));
        // After Collect the provider holds text and icons but no pointers, so sounds and buses may
        // end before the rows are drawn.
        EXPECT_TRUE(p.sounds.empty() && p.buses.empty() && p.depths.empty());
        sound.Pause(id, false);
        // A second Collect replaces the rows instead of adding to them: the icon at index 0 would
        // otherwise still be the play icon.
        p.Collect(&sound);
        EXPECT_EQ(p.icons.at(0), SoundDataProvider::iconPause);
        {
            wxCriticalSectionLocker lock(AudioBusLock);
            // The bridge has to leave the list before it is deleted, or the list would keep a
            // dangling pointer.
            std::erase(ActiveBusses, bridge);
        }
        delete bridge;
        // Without a sound engine there are no sound rows, and with the bus gone as well the
        // earlier rows must disappear too.
        p.Collect(nullptr);
        EXPECT_TRUE(p.rows.empty());
    }
    // Buffers and mixer are shared by the whole process, so they are cleared for the tests that
    // follow.
    soundengine::AudioBufferFactory::GetInstance()->Clear();
    brnMixerReset();
}

// ---------------------------------------------------------------- panels

TEST_F(ConsolePanels, ScenesListMarksTheCurrentSceneAndChangesIntoIt) {
    OpenScenesPanel(console, area, tabs);
    EXPECT_EQ(SelectedTab(), 2);
    ListBox* scenes = List(0);
    ListBox* ways = List(1);
    ASSERT_TRUE(scenes && ways);
    EXPECT_EQ(Rows(scenes), (Names{"Room", "Hall", "Garden"}));
    ASSERT_EQ(Current(kGameCurrentScene), "Room");
    // The mark is checked after a frame, since the panel's update is what compares the rows with
    // the current scene.
    Frame();
    EXPECT_EQ(Marked(scenes), 0);

    Type("AL");
    EXPECT_EQ(Rows(scenes), (Names{"Hall"}));
    Type("");
    // The way systems follow the selection; several rows or none empty them.
    Select(scenes, {0});
    EXPECT_EQ(Rows(ways), (Names{"Floor", "Stairs"}));
    Select(scenes, {0, 1});
    EXPECT_EQ(Rows(ways), Names{});
    Select(scenes, {2});
    EXPECT_EQ(Rows(ways), Names{});

    // Garden has no object with both coordinates above zero: no change.
    recorder.calls.clear();
    // Garden is still selected from above. Its only object, the tree, stands at (-4, 9), so there
    // is no place to put the hero.
    ButtonNamed("Change to scene")->clickCallbacks();
    EXPECT_TRUE(Calls("place").empty());
    // Hall's first such object is the bench, not the stair at (5, -1).
    Select(scenes, {1});
    ButtonNamed("Change to scene")->clickCallbacks();
    // Game control gets one update to carry out the change before the scene and the placing are
    // checked.
    control->Update();
    EXPECT_EQ(Calls("place"), (Names{"place Hero in Hall at 70,80 facing -1"}));
    EXPECT_EQ(Current(kGameCurrentScene), "Hall");
    Frame();
    EXPECT_EQ(Marked(scenes), 1);

    // "Show scene" on Garden switches without moving anybody.
    recorder.calls.clear();
    Select(scenes, {2});
    ButtonNamed("Show scene")->clickCallbacks();
    control->Update();
    EXPECT_EQ(Current(kGameCurrentScene), "Garden");
    EXPECT_TRUE(Calls("place").empty());
    Frame();
    EXPECT_EQ(Marked(scenes), 2);
}

TEST_F(ConsolePanels, DoubleClickedWaySystemBecomesItsOwnScenesCurrentOne) {
    OpenScenesPanel(console, area, tabs);
    ListBox* scenes = List(0);
    ListBox* ways = List(1);
    // Hall is selected while the game stays in Room, so the scene whose way system changes is not
    // the current one.
    Select(scenes, {1});
    Select(ways, {0});
    DoubleClick(ways);
    EXPECT_EQ(controltest::name(Named(eScenes, "Hall").GetLink(kSceneCurrentWaySystem)), "Corridor");
    EXPECT_EQ(Current(kGameCurrentScene), "Room");
    // Nothing selected: nothing changes.
    Select(scenes, {0});
    ways->SelectionClear();
    DoubleClick(ways);
    // Room started without a current way system, so an empty link shows that the double click
    // wrote nothing.
    EXPECT_TRUE(Named(eScenes, "Room").GetLink(kSceneCurrentWaySystem).IsEmpty());
}

TEST_F(ConsolePanels, CharactersMarkTheControlledOneAndTheCurrentOutfit) {
    OpenCharactersPanel(console, area, tabs);
    EXPECT_EQ(SelectedTab(), 3);
    ListBox* characters = List(0);
    ListBox* outfits = List(1);
    EXPECT_EQ(Rows(characters), (Names{"Hero", "Villain"}));
    Frame();
    EXPECT_EQ(Marked(characters), 0);
    // No character is selected yet, so the outfit list is empty and has no row to mark.
    EXPECT_EQ(Marked(outfits), -1);
    Select(characters, {0});
    EXPECT_EQ(Rows(outfits), (Names{"Suit", "Cape"}));
    Frame();
    EXPECT_EQ(Marked(outfits), 0);
    Select(outfits, {1});
    DoubleClick(outfits);
    EXPECT_EQ(controltest::name(Named(eCharacters, "Hero").GetLink(TTCharacter::CharacterCurrentOutfit)), "Cape");
    Frame();
    EXPECT_EQ(Marked(outfits), 1);
    // With two characters selected it is not clear whose outfits to show, so the list is emptied.
    Select(characters, {0, 1});
    EXPECT_EQ(Rows(outfits), Names{});

    Select(characters, {1});
    EXPECT_EQ(Rows(outfits), (Names{"Cloak"}));
    DoubleClick(characters);
    // As with scenes, the switch to the other character is checked after an update, and its mark
    // after the frame that follows.
    control->Update();
    EXPECT_EQ(Current(TTGame::GameCurrentCharacter), "Villain");
    Frame();
    EXPECT_EQ(Marked(characters), 1);
    Type("her");
    EXPECT_EQ(Rows(characters), (Names{"Hero"}));
}

TEST_F(ConsolePanels, ItemsAreGivenOnceAndRemovalPastTheEndDoesNothing) {
    OpenItemsPanel(console, area, tabs);
    EXPECT_EQ(SelectedTab(), 4);
    ListBox* items = List(0);
    ListBox* inventory = List(1);
    EXPECT_EQ(Rows(items), (Names{"Key", "Lamp"}));
    Frame();
    EXPECT_EQ(Rows(inventory), Names{});
    // Key is given twice and Lamp once; the inventory must still list each of them once.
    for (int row : {0, 0, 1}) {
        Select(items, {row});
        DoubleClick(items);
    }
    Frame();
    EXPECT_EQ(Rows(inventory), (Names{"Key", "Lamp"}));
    EXPECT_EQ(Marked(inventory), -1);

    // Row 1 is Lamp. Key is then taken away without using the panel, so Lamp moves up to row 0
    // while the selection stays at 1.
    Select(inventory, {1});
    TTCharacter(Named(eCharacters, "Hero")).RemoveItem(Named(eObjects, "Key"));
    Frame();
    EXPECT_EQ(Rows(inventory), (Names{"Lamp"}));
    // The selection still names row 1, past the end now.
    ButtonNamed("Remove Item")->clickCallbacks();
    Frame();
    EXPECT_EQ(Rows(inventory), (Names{"Lamp"}));
    // With nothing selected the button must leave the inventory alone too. Only the valid row 0 at
    // the end removes Lamp.
    inventory->SelectionClear();
    ButtonNamed("Remove Item")->clickCallbacks();
    Frame();
    EXPECT_EQ(Rows(inventory), (Names{"Lamp"}));
    Select(inventory, {0});
    ButtonNamed("Remove Item")->clickCallbacks();
    Frame();
    EXPECT_EQ(Rows(inventory), Names{});
}

TEST_F(ConsolePanels, ValuesFollowTheCurrentSceneOptionAcrossBothTabs) {
    OpenValuesPanel(console, area, tabs);
    EXPECT_EQ(SelectedTab(), 5);
    ListBox* values = List(0);
    EXPECT_EQ(Rows(values), (Names{"Score", "Coins", "Lives"}));
    // The list opens with every value; the first frame applies the option and leaves Room's only
    // one.
    Frame();
    EXPECT_EQ(Rows(values), (Names{"Score"}));

    Spinner* spinner = All<Spinner>().at(0);
    Select(values, {0});
    EXPECT_EQ(spinner->GetValue(), 4);
    // Calls what a change by the user would call. The new number goes to the selected value.
    spinner->valueCallbacks(17);
    EXPECT_EQ(Named(eValues, "Score").GetInt(TTValue::ValueInt), 17);
    // No row: the spinner shows -1 and a change changes nothing.
    values->SelectionClear();
    // Adding the same row twice is what tells the panel that there is no current value; clearing
    // alone would leave the spinner at its old number.
    values->SelectionAdd(0, true);
    values->SelectionAdd(0, true);
    EXPECT_EQ(spinner->GetValue(), -1);
    spinner->valueCallbacks(99);
    EXPECT_EQ(Named(eValues, "Score").GetInt(TTValue::ValueInt), 17);

    CheckBox* only = All<CheckBox>().at(0);
    EXPECT_TRUE(only->GetValue());
    only->SetValue(false);
    only->changeCallbacks(false);
    Frame();
    EXPECT_EQ(Rows(values), (Names{"Score", "Coins", "Lives"}));
    // The choice holds in the Conditions tab.
    OpenConditionsPanel(console, area, tabs);
    // Drops the panel that was replaced. Pointers into it, such as `values` and `only`, are dead
    // from here on and are fetched again before they are used.
    gui->root.DeleteQueued();
    EXPECT_EQ(SelectedTab(), 6);
    EXPECT_FALSE(All<CheckBox>().at(0)->GetValue());
    Frame();
    EXPECT_EQ(Rows(List(0)), (Names{"Door open", "Lit"}));

    OpenValuesPanel(console, area, tabs);
    gui->root.DeleteQueued();
    values = List(0);
    only = All<CheckBox>().at(0);
    only->SetValue(true);
    only->changeCallbacks(true);
    // Coins also contains an "o" but belongs to Hall, so the search and the scene option apply
    // together.
    Type("o");
    EXPECT_EQ(Rows(values), (Names{"Score"}));
    // A scene change refills from the new scene, the search still applied.
    control->GetSceneControl().ShowScene(Named(eScenes, "Hall"), false, false);
    control->Update();
    Frame();
    EXPECT_EQ(Rows(values), (Names{"Coins"}));
    Type("x");
    EXPECT_EQ(Rows(values), Names{});
}

TEST_F(ConsolePanels, ConditionsAreSetByTheRadioButtonsOnlyWithASelection) {
    // Option off, so that "Lit", which belongs to no scene, stays in the list.
    consolepanels::CurrentScene = false;
    OpenConditionsPanel(console, area, tabs);
    ListBox* conditions = List(0);
    // Tree order puts "true" first and "false" second; the label check below guards this.
    auto radios = All<RadioButton>();
    ASSERT_EQ(radios.size(), 2u);
    RadioButton* yes = radios[0];
    RadioButton* no = radios[1];
    EXPECT_EQ(yes->label, "true");
    // A handle on the object, so reading it later gives the condition's value at that time.
    const TBrnObjRef door = Named(eConditions, "Door open");
    // No selection: no condition changes.
    yes->SetValue(true);
    yes->selectCallbacks(true);
    EXPECT_FALSE(door.GetBool(TTCondition::ConditionValue));
    EXPECT_TRUE(Named(eConditions, "Lit").GetBool(TTCondition::ConditionValue));

    Select(conditions, {0});
    // Selecting a condition loads its value into the buttons; "Door open" starts out false.
    EXPECT_FALSE(yes->GetValue());
    EXPECT_TRUE(no->GetValue());
    yes->SetValue(true);
    yes->selectCallbacks(true);
    EXPECT_TRUE(door.GetBool(TTCondition::ConditionValue));
    EXPECT_TRUE(yes->GetValue());
    // The two buttons exclude each other: setting one must clear the other as well as change the
    // condition.
    EXPECT_FALSE(no->GetValue());
    no->SetValue(true);
    no->selectCallbacks(true);
    EXPECT_FALSE(door.GetBool(TTCondition::ConditionValue));
    EXPECT_FALSE(yes->GetValue());
}

TEST_F(ConsolePanels, ActionsShowThePartsOfTheChosenRunningActionWithItsPartMarked) {
    TBrennac* db = control->GetGame();
    TBrnObjRef action = db->CreateObject(eActions, TBrnObjRef(), -1, true);
    action.SetName(TCharHolder("Walk"));
    for (const char* n : {"go", "turn", "say"}) {
        TBrnObjRef part = db->CreateObject(eActionParts, action, TTAction::ActionActionParts, true);
        part.SetName(TCharHolder(n));
    }
    // A running action is an object of its own. It links to the action it runs and holds the index
    // of its current part, counted from 0, so 1 is "turn".
    TBrnObjRef running = db->CreateObject(eActiveActions, TBrnObjRef(), -1, true);
    running.SetName(TCharHolder("Walk running"));
    running.SetLink(TSAction::ActionSavedObject, action, false);
    running.SetValue(TSAction::ActionActionPartIndex, 1, eSendNever);

    OpenActionsPanel(console, area, tabs);
    EXPECT_EQ(SelectedTab(), 7);
    ListBox* actions = List(0);
    ListBox* parts = List(1);
    EXPECT_EQ(Rows(actions), (Names{"Walk running"}));
    // The first row is selected on opening, which is why the parts appear without a click.
    EXPECT_EQ(actions->GetSelection(), 0);
    EXPECT_EQ(Rows(parts), (Names{"go", "turn", "say"}));
    EXPECT_EQ(Marked(parts), 1);
    running.SetValue(TSAction::ActionActionPartIndex, 2, eSendNever);
    Frame();
    EXPECT_EQ(Marked(parts), 2);
    // The action ends: the selection points past the rows, the parts stay.
    running.Remove();
    Frame();
    EXPECT_EQ(Rows(actions), Names{});
    EXPECT_EQ(Rows(parts), (Names{"go", "turn", "say"}));
}

TEST_F(ConsolePanels, AnimationViewClampsToTheLastAnimationOrShowsInvalid) {
    OpenAnimationsPanel(console, area, tabs);
    EXPECT_EQ(SelectedTab(), 9);
    Frame();
    auto* rows = dynamic_cast<StringVecDataProvider*>(List(0)->provider);
    OverrideableComponent* view = All<OverrideableComponent>().at(0);
    Label* label = All<Label>().at(0);
    struct Case {
        int running, chosen;
        std::string drawn, label;
    };
    // The index drawn is the smaller of the chosen one and the last one: 5 of 3 animations gives
    // 2, and with none running the last index is -1, which the canvas reports as invalid.
    const std::vector<Case> cases = {
        {0, -1, "animation -1", "Invalid Animation\n"},
        {3, 1, "animation 1", "animation 1\n"},
        {3, 5, "animation 2", "animation 2\n"},
        {0, 5, "animation -1", "Invalid Animation\n"},
    };
    for (const Case& c : cases) {
        canvas.animations = c.running;
        canvas.calls.clear();
        // Stands in for a click on that row. The canvas is not asked until the view renders.
        rows->selectionCallbacks(c.chosen);
        view->Render();
        ASSERT_EQ(canvas.calls.size(), 1u);
        // The blank after the index is compared too, so "animation 1" would not pass for
        // "animation 12". The label gets every line with a line break after it.
        EXPECT_EQ(canvas.calls[0].substr(0, c.drawn.size() + 1), c.drawn + " ");
        EXPECT_EQ(label->GetLabel(), c.label);
    }
    // Input over the view goes nowhere else.
    Event e(evLeftDown);
    EXPECT_TRUE(view->ProcessEvent(&e));
}

TEST_F(ConsolePanels, TextureViewListsTheTexturesAndKeepsTheLabelWhenNothingIsDrawn) {
    canvas.textures = 3;
    OpenTexturesPanel(console, area, tabs);
    EXPECT_EQ(SelectedTab(), 10);
    Frame();
    EXPECT_EQ(Rows(List(0)), (Names{"0", "1", "2"}));
    auto* rows = dynamic_cast<StringVecDataProvider*>(List(0)->provider);
    OverrideableComponent* view = All<OverrideableComponent>().at(0);
    Label* label = All<Label>().at(0);
    EXPECT_EQ(label->GetLabel(), "\n");
    rows->selectionCallbacks(1);
    view->Render();
    EXPECT_EQ(label->GetLabel(), "texture 1");
    // Unlike the animation view, this one hands the index on without clamping it. The canvas draws
    // nothing for 7, so the label keeps the text of texture 1.
    rows->selectionCallbacks(7);
    view->Render();
    EXPECT_EQ(canvas.calls.back(), "texture 7");
    EXPECT_EQ(label->GetLabel(), "texture 1");
    canvas.textures = 1;
    // The rows follow the number of textures at every frame, here from three down to one.
    Frame();
    EXPECT_EQ(Rows(List(0)), (Names{"0"}));
}

TEST_F(ConsolePanels, SoundsPanelRefillsEveryFrame) {
    OpenSoundsPanel(console, area, tabs);
    EXPECT_EQ(SelectedTab(), 8);
    auto* sounds = dynamic_cast<SoundDataProvider*>(List(0)->provider);
    ASSERT_NE(sounds, nullptr);
    // A made-up row that no refill would produce; it has to be gone after the frame.
    sounds->rows = {"stale"};
    Frame();
    // Nothing is playing, so whatever rows there are can only be mixers.
    for (const std::string& row : sounds->rows)
        EXPECT_NE(row.find("Mixer: "), std::string::npos) << row;
    EXPECT_TRUE(sounds->sounds.empty() && sounds->buses.empty() && sounds->mixers.empty());
}

TEST_F(ConsolePanels, ErrorsInAScriptOrActionPartNameItAndShowItsLines) {
    TBrennacGame* db = control->GetGame();
    // Gives the object access the loaded game to find objects in. It is set back to null at the
    // end, before the game is torn down.
    InitObjectAccess(db);
    TBrnObjRef script = db->CreateObject(eScripts, TBrnObjRef(), -1, true);
    script.SetName(TCharHolder("Boot"));
    script.SetValue(TTScript::ScriptScript, TCharHolder("local a = 1<br/>error(a)<br/>"), eSendNever);
    TBrnObjRef action = db->CreateObject(eActions, TBrnObjRef(), -1, true);
    action.SetName(TCharHolder("Walk"));
    TBrnObjRef part = db->CreateObject(eActionParts, action, TTAction::ActionActionParts, true);
    part.SetName(TCharHolder("go"));
    part.SetValue(TTActionPart::ActionPartString, TCharHolder("x()<br/>y()<br/>z()"), eSendNever);
    TBrnObjRef condition = db->CreateObject(eConditions, TBrnObjRef(), -1, true);
    condition.SetName(TCharHolder("Ready"));
    // The settings are a list of texts, so they are set through the object pointer as a vector;
    // the one script in it is setting 1 in the row's name.
    condition.GetObjectPointer()->SetValue(TTCondition::ConditionSettings,
                                           std::vector<TCharHolder>{TCharHolder("local r = 1<br/>return r.x")},
                                           eSendNever);
    struct Case {
        TBrnObjRef object;
        std::string row, text;
        std::string source;  // the chunk name; empty: the object's id text
    };
    // Under its id text an action part is named after its action; under the
    // names the player runs them by, each text by where it stands. "<br/>"
    // are line breaks.
    const std::vector<Case> cases = {
        {script, "Boot:2", "local a = 1\nerror(a)\n", ""},
        {part, "Walk:2", "x()\ny()\nz()", ""},
        {script, "Scripts[Boot]:2", "local a = 1\nerror(a)\n", ScriptChunkName(script)},
        {part, "Actions[Walk] part 1:2", "x()\ny()\nz()", ActionPartChunkName(part)},
        {condition, "Conditions[Ready] setting 1:2", "local r = 1\nreturn r.x", ConditionChunkName(condition, 0)},
    };
    for (const Case& c : cases) {
        // The records are global. Starting from an empty list makes this case's record the only
        // one the panel can show.
        Exceptions.clear();
        ExceptionRecord record;
        record.message = "boom";
        // Two calls that belong to no game object come first: "=[C]" is what Lua reports for a C
        // function. The panel has to pass over both and select the call at index 2.
        for (const char* source : {"=[C]", "#print(1)"}) {
            ExceptionRecord::Call call;
            call.source = source;
            record.calls.push_back(call);
        }
        ExceptionRecord::Call call;
        // The same error is looked up either by the object's id text or by the chunk name the
        // player runs it under. Both must lead to the same source text.
        call.source = c.source.empty() ? IdStrStd(c.object.GetId()) : c.source;
        call.line = 2;
        record.calls.push_back(call);
        Exceptions.push_back(record);
        EXPECT_EQ(ErrorStackRow(call), c.row);

        OpenLuaErrorsPanel(console, area, tabs);
        gui->root.DeleteQueued();
        EXPECT_EQ(SelectedTab(), 13);
        EXPECT_EQ(Rows(List(1)).at(2), c.row);
        EXPECT_EQ(List(1)->GetSelection(), 2);
        ScriptEditor* source = All<ScriptEditor>().at(0);
        EXPECT_EQ(source->GetText(), c.text);
        ASSERT_GE(source->lines.size(), 2u);
        EXPECT_FALSE(source->lines[0].marked);
        EXPECT_TRUE(source->lines[1].marked) << "the error's line";
        EXPECT_EQ(source->lines[1].markColor, 0x220000);
    }
    Exceptions.clear();
    InitObjectAccess(nullptr);
}
