// Collecting the texts of actions, dialogs, components and name texts, and
// the plain text replacement.
#include <gtest/gtest.h>

#include <vector>

#include "data/schema/action.h"
#include "data/schema/action_part.h"
#include "data/schema/dialog.h"
#include "data/schema_a_util.h"
#include "data/schema/script.h"
#include "data/schema/textcollectors.h"
#include "data/schema/character.h"
#include "data/schema/game.h"
#include "data/schema/scene.h"
#include "data/schema/text.h"

namespace {

using sa::SchemaATest;

// Turns a list into ids so that two lists can be compared as vectors. A null entry becomes a
// default TId and keeps its place, so an unexpected empty entry shows up as a mismatch instead of
// vanishing.
std::vector<TId> ids(const TBList& list) {
    std::vector<TId> out;
    for (const TBrennacObject* o : list)
        out.push_back(o ? o->GetId() : TId());
    return out;
}

class CollectorTest : public SchemaATest {
protected:
    // Builds an action with one part per target, in the order given. An empty target still gets
    // its part, with an empty link, so a test can check that such parts are skipped.
    TBrnObjRef ActionWith(const std::vector<TBrnObjRef>& targets) {
        TBrnObjRef action = Create(eActions);
        for (const TBrnObjRef& t : targets) {
            TBrnObjRef part = Create(eActionParts, action, TTAction::ActionActionParts);
            part.SetLink(TTActionPart::ActionPartLink, t, false);
        }
        return action;
    }
};

// The list has to stay empty for a text without versions and for one whose version 1 holds no
// characters. The single push at the end must come from the third call, as the fourth passes an
// empty handle.
TEST_F(CollectorTest, NameTextNeedsANonEmptyVersion) {
    TTText text(Create(eTexts));
    TBList list;
    AddNameText(list, text);
    text.GetTextLanguageOrCreate(1);
    AddNameText(list, text);
    EXPECT_TRUE(list.empty());
    // Version 1 is still blank here, so one filled version among several is enough to have the
    // text listed.
    text.GetTextLanguageOrCreate(2).text = TCharHolder("x");
    AddNameText(list, text);
    AddNameText(list, TBrnObjRef());
    EXPECT_EQ(ids(list), std::vector<TId>{text.GetId()});
}

// The five parts link t1, a scene, nothing, t2 and t1 again. The scene and the empty link drop
// out, while the second t1 stays: the collector keeps part order and does not remove duplicates.
TEST_F(CollectorTest, ActionTextsAreTheTextsItsPartsLink) {
    TBrnObjRef t1 = Create(eTexts), t2 = Create(eTexts);
    TBrnObjRef action = ActionWith({t1, Create(eScenes), TBrnObjRef(), t2, t1});
    TBList list;
    AddActionTexts(list, action);
    AddActionTexts(list, TBrnObjRef());
    EXPECT_EQ(ids(list), (std::vector<TId>{t1.GetId(), t2.GetId(), t1.GetId()}));
}

TEST_F(CollectorTest, DialogTextsFollowNextDialogsAndActionsOnce) {
    TBrnObjRef top = Create(eDialogs);
    TBrnObjRef a = Create(eDialogParts, top, TTDialog::DialogDialogParts);
    TBrnObjRef b = Create(eDialogParts, top, TTDialog::DialogDialogParts);
    TBrnObjRef sub = Create(eDialogs);
    TBrnObjRef c = Create(eDialogParts, sub, TTDialog::DialogDialogParts);
    // b leads to sub, whose part leads back to top: a cycle.
    b.SetLink(TTDialogPart::DialogPartNextDialog, sub, false);
    // Closes the loop top, sub, top. The walk has to notice that top was already visited, or it
    // would not end.
    c.SetLink(TTDialogPart::DialogPartNextDialog, top, false);
    // A part without its own texts still leads on to its action.
    for (int f : {TTDialogPart::DialogPartText, TTDialogPart::DialogPartAltText, TTDialogPart::DialogPartAnswerText})
        c.ClearLink(f, false);
    // With the three own texts of c cleared, this is the one text that sub can contribute, which
    // proves that the walk went through b into sub and on to the action of c.
    TBrnObjRef said = Create(eTexts);
    c.SetLink(TTDialogPart::DialogPartAction, ActionWith({said}), false);

    TBList list;
    AddDialogTexts(list, top);
    // Gives the texts of a part in the order the collector must use: text, alternative text,
    // answer text.
    const auto texts = [](const TBrnObjRef& part) {
        return std::vector<TId>{part.GetLink(TTDialogPart::DialogPartText).GetId(),
                                part.GetLink(TTDialogPart::DialogPartAltText).GetId(),
                                part.GetLink(TTDialogPart::DialogPartAnswerText).GetId()};
    };
    // Expected are seven ids: three of a, three of b, then the one said in sub. The texts of a and
    // b appear once although c leads back to top.
    std::vector<TId> expected = texts(a);
    for (const TId& id : texts(b))
        expected.push_back(id);
    expected.push_back(said.GetId());
    EXPECT_EQ(ids(list), expected);
}

// t2 is linked before t1 although t1 was created first, so a result sorted by id or by creation
// would fail. The empty link and the curve between them add nothing.
TEST_F(CollectorTest, ComponentTextsKeepLinkOrder) {
    TBrnObjRef component = Create(eComponents);
    TBrnObjRef t1 = Create(eTexts), t2 = Create(eTexts);
    TBList links;
    links.push_back(t2, false);
    links.push_back(TBrnObjRef(), true);
    links.push_back(Create(eCurves), false);
    links.push_back(t1, false);
    component.SetValue(TTComponent::ComponentLinks, links, false);
    TBList list;
    AddComponentTexts(list, component);
    EXPECT_EQ(ids(list), (std::vector<TId>{t2.GetId(), t1.GetId()}));
}

// The search goes from left to right and continues behind each replacement. "aaa" with "aa" to "b"
// gives "ba", since the third character has no partner left. "xyx" with "x" to "xx" gives "xxyxx",
// so inserted text is not searched again. An empty search string leaves the input unchanged.
TEST(TextReplace, ReplacesEveryOccurrenceOnce) {
    struct Case {
        const wchar_t* in;
        const wchar_t* from;
        const wchar_t* to;
        const wchar_t* out;
    };
    const Case cases[] = {
        {L"a<br>b<br>", L"<br>", L"<br/>", L"a<br/>b<br/>"},
        {L"<br><br>", L"<br>", L"<br/>", L"<br/><br/>"},
        {L"plain", L"<br>", L"<br/>", L"plain"},
        {L"", L"<br>", L"<br/>", L""},
        {L"aaa", L"aa", L"b", L"ba"},
        {L"xyx", L"x", L"xx", L"xxyxx"},
        {L"keep", L"", L"z", L"keep"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(replace(c.in, c.from, c.to), wxString(c.out)) << wxString(c.in).mb_str();
}

}  // namespace

namespace {

class PopulateListTest : public CollectorTest {
protected:
    // A text with one non-empty language version.
    TBrnObjRef SpokenText(const char* name) {
        // The version is written straight into the list field, so the text counts as non-empty for
        // the collectors.
        TBrnObjRef text = Named(eTexts, name);
        TTextLanguage version;
        version.text = TCharHolder(name);
        version.language = 0;
        text.GetObjectPointer()->SetValue(TTText::TextTextLanguages, std::vector<TTextLanguage>{version});
        return text;
    }
    // Each such scene yields two texts: the name of its object, then the text linked by the
    // object's action.
    TBrnObjRef SceneWithObject(const char* name, const TBrnObjRef& text, const TBrnObjRef& actionText) {
        TBrnObjRef scene = Named(eScenes, name, db.GetGame(), TTGame::GameSceneLinks);
        TBrnObjRef object = Named(eObjects, name, scene, TTScene::SceneObjects);
        object.SetLink(TTObject::ObjectName, text, false);
        TBrnObjRef action = Create(eActions, object, 172);  // ObjectActions
        TBrnObjRef part = Create(eActionParts, action, TTAction::ActionActionParts);
        part.SetLink(TTActionPart::ActionPartLink, actionText, false);
        return scene;
    }
};

// The expected order is scenes with their objects, then characters, then the start action. B is
// created before A to show that the name decides.
TEST_F(PopulateListTest, TextsComeInTheOrderAPlayerMeetsThem) {
    TBrnObjRef b = SpokenText("b"), bAction = SpokenText("b action"), a = SpokenText("a"),
               aAction = SpokenText("a action"), hero = SpokenText("hero"), start = SpokenText("start");
    // Scenes are visited by name, whatever order the game lists them in.
    SceneWithObject("B", b, bAction);
    SceneWithObject("A", a, aAction);
    TBrnObjRef character = Named(eCharacters, "Hero", db.GetGame(), TTGame::GameCharacterLinks);
    character.SetLink(TTCharacter::CharacterName, hero, false);
    db.GetGame().SetLink(TTGame::GameStartAction, ActionWith({start, a}), false);

    TBList list;
    db.PopulateList(eTexts, list, false);
    // A text reached twice is listed twice.
    EXPECT_EQ(ids(list), (std::vector<TId>{a.GetId(), aAction.GetId(), b.GetId(), bAction.GetId(), hero.GetId(),
                                           start.GetId(), a.GetId()}));

    // Other tables come as GetList gives them.
    TBList scenes, expected;
    db.PopulateList(eScenes, scenes, true);
    db.GetList(eScenes, expected, true);
    EXPECT_EQ(ids(scenes), ids(expected));

    // A game named "##TEXTS" lists the texts among its scene links.
    TBList plain;
    // The name switches PopulateList to a different source. The result is start alone, without the
    // texts reached through objects, the character or the start action.
    db.GetGame().SetName(TCharHolder("##TEXTS"));
    db.GetGame().SetLink(TTGame::GameSceneLinks, start, false);
    db.PopulateList(eTexts, plain, false);
    EXPECT_EQ(ids(plain), (std::vector<TId>{start.GetId()}));
}

}  // namespace
