// Operations of the action and action-part tables.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/schema/action.h"
#include "data/schema/action_part.h"
#include "data/schema_a_util.h"

namespace {

using sa::SchemaATest;

// Gives a std::string, so that EXPECT_EQ compares the characters and prints them readably on
// failure.
std::string utf8(const wxString& s) { return s.mb_str(); }
std::string nameOf(const TBrnObjRef& o) { return o.GetName().c_str().mb_str(); }

TEST(ActionTypes, ImmediateExecutionTypes) {
    const std::vector<int> immediate = {1, 2, 7, 13, 15, 16, 18, 19, 20, 22, 24, 26, 28, 34, 35, 36};
    // The range starts below zero and ends above the largest listed type, so unlisted and negative
    // values are checked to be false as well.
    for (int t = -3; t <= 40; ++t) {
        const bool expected = std::find(immediate.begin(), immediate.end(), t) != immediate.end();
        EXPECT_EQ(TTAction::IsImmediateExecutionType(static_cast<TypeActionExecution>(t)), expected) << t;
    }
    EXPECT_FALSE(TTAction::IsImmediateExecutionType(eExecutionTypeActionCommandIm));
}

TEST(ActionPartCommands, IfBlocksAndSoundControls) {
    const std::vector<int> ifs = {69, 79, 84, 92, 95, 103, 122, 123, 140, 160, 161, 163, 171};
    const std::vector<int> sounds = {24, 59, 72, 166};
    // Both lists are checked over the same range, -1 to 175, which reaches past their smallest and
    // largest entries.
    for (int c = -1; c <= 175; ++c) {
        const eCommand command = static_cast<eCommand>(c);
        EXPECT_EQ(TTActionPart::IsIFActionPart(command), std::find(ifs.begin(), ifs.end(), c) != ifs.end()) << c;
        EXPECT_EQ(TTActionPart::HasSoundControls(command), std::find(sounds.begin(), sounds.end(), c) != sounds.end())
            << c;
    }
}

TEST(ActionPartCommands, SetStringStartsAgainAtCommandZero) {
    // The table is static and outlives a test. Setting command zero empties it first, so names
    // have to be registered from zero upwards, and a test that needs its own names starts again
    // there.
    TTActionPart::SetString(eCommand::Empty, L"Empty");
    TTActionPart::SetString(static_cast<eCommand>(1), L"One");
    TTActionPart::SetString(static_cast<eCommand>(2), L"Two");
    EXPECT_EQ(TTActionPart::Strings.size(), 3u);
    TTActionPart::SetString(eCommand::Empty, L"Again");
    ASSERT_EQ(TTActionPart::Strings.size(), 1u);
    EXPECT_EQ(TTActionPart::Strings[0], "Again");
}

// Builds actions whose parts have chosen commands and names, and reads the names back after Format
// has rewritten them.
class ActionFormatTest : public SchemaATest {
protected:
    // An action with one part per (command, name), in order.
    TTAction MakeAction(const std::vector<std::pair<int, const char*>>& parts) {
        TTAction action(Create(eActions));
        for (const auto& [command, name] : parts) {
            // Creating the part under the action also links it there, so the order of creation is
            // the order in which Format numbers the parts.
            TBrnObjRef part = Create(eActionParts, action, TTAction::ActionActionParts);
            part.SetValue(TTActionPart::ActionPartCommand, command, eSendNever);
            part.SetName(TCharHolder(name));
        }
        return action;
    }
    std::vector<std::string> Names(const TTAction& action) {
        TBList parts;
        // Asks for the parts by their order, because the expected names are compared position by
        // position.
        action.GetLinks(TTAction::ActionActionParts, eOrderByOrder, parts);
        std::vector<std::string> out;
        for (const TBrennacObject* p : parts)
            out.push_back(p->GetName().c_str().mb_str());
        return out;
    }
};

TEST_F(ActionFormatTest, NumbersAndIndentsIfBlocks) {
    // Command 140 opens a block and 6 closes it. The closing part is still indented and the depth
    // drops after it, so " 4   End" is the number, a blank, two blanks for one level and the name.
    TTAction action = MakeAction({{0, "Show"}, {140, "If"}, {23, "Do"}, {6, "End"}});
    action.Format(true);
    const std::vector<std::string> expected = {" 1 Show", " 2 If", " 3   Do", " 4   End"};
    EXPECT_EQ(Names(action), expected);
    // A second run must not pile up prefixes: the old number and indent are removed before new
    // ones are added.
    action.Format(true);
    EXPECT_EQ(Names(action), expected);
    action.Format(false);
    EXPECT_EQ(Names(action), (std::vector<std::string>{"Show", "If", "  Do", "  End"}));
}

TEST_F(ActionFormatTest, ElseIsIndentedOneLevelLessAndDepthMayGoNegative) {
    // The depth runs 0, 1, 2 up to the first Else, which is shown at 2 - 1 = 1 without changing
    // it. EndB stands at 2, EndA at 1 and Extra at 0, which takes the depth to -1. Else2 and After
    // then have a negative depth and get no indent.
    TTAction action = MakeAction(
        {{69, "IfA"}, {84, "IfB"}, {5, "Else"}, {6, "EndB"}, {6, "EndA"}, {6, "Extra"}, {5, "Else2"}, {0, "After"}});
    action.Format(false);
    EXPECT_EQ(Names(action),
              (std::vector<std::string>{"IfA", "  IfB", "  Else", "    EndB", "  EndA", "Extra", "Else2", "After"}));
}

TEST_F(ActionFormatTest, NameOfOnlyBlanksAndDigitsIsKept) {
    // Leading blanks and digits are taken for an old prefix, so "007Bond" loses its zeros and the
    // seven. " 12 " would have nothing left and is kept whole behind the new number.
    TTAction action = MakeAction({{0, " 12 "}, {0, "007Bond"}, {0, ""}});
    action.Format(true);
    EXPECT_EQ(Names(action), (std::vector<std::string>{" 1  12 ", " 2 Bond", " 3 "}));
}

TEST_F(ActionFormatTest, EmptyHandleRenamesNothing) {
    // A handle without an object is allowed: Format does nothing, the links come back empty and
    // the type is -1.
    TTAction none;
    none.Format(true);
    EXPECT_TRUE(none.GetCommand().IsEmpty());
    EXPECT_TRUE(none.GetFixture().IsEmpty());
    EXPECT_EQ(none.GetTypeAction(), -1);
}

TEST_F(SchemaATest, ActionAccessorsReadTheirFields) {
    TTAction action(Create(eActions));
    const TBrnObjRef item = Named(eObjects, "Key");
    const TBrnObjRef command = Named(eButtons, "Use");
    action.SetLink(TTAction::ActionFixture, item, false);
    action.SetLink(TTAction::ActionCommand, command, false);
    action.SetValue(TTAction::ActionExecutionType, 13, eSendNever);
    EXPECT_EQ(action.GetFixture(), item);
    EXPECT_EQ(action.GetCommand(), command);
    EXPECT_EQ(action.GetTypeAction(), 13);
}

TEST_F(SchemaATest, ActionPartListNamesAndDescriptions) {
    TTActionPart::SetString(eCommand::Empty, L"Empty");
    // Command 1 is not used below, but it fills its place so that "Show" lands at index 2.
    TTActionPart::SetString(static_cast<eCommand>(1), L"Unused");
    TTActionPart::SetString(static_cast<eCommand>(2), L"Show");
    TTActionPart part(Create(eActionParts));
    part.SetValue(TTActionPart::ActionPartCommand, 2, eSendNever);
    EXPECT_EQ(utf8(TTActionPart::GetNameInList(part.GetObjectPointer())), "Show");

    part.SetLink(TTActionPart::ActionPartLink, Named(eScenes, "Hall"), false);
    part.SetLink(TTActionPart::ActionPartAltLink, Named(eCharacters, "Ann"), false);
    part.SetValue(TTActionPart::ActionPartPath, wxFileName(L"sounds/door.ogg"), eSendNever);
    // The name is the command's text followed by the link, the alternative link and the path, each
    // quoted after a blank. Only the file name of the path appears, without its folder.
    EXPECT_EQ(utf8(TTActionPart::GetNameInList(part.GetObjectPointer())), "Show 'Hall' 'Ann' 'door.ogg'");
    // Without an argument SetName stores the same text that GetNameInList builds.
    part.SetName();
    EXPECT_EQ(nameOf(part), "Show 'Hall' 'Ann' 'door.ogg'");

    // Only the main link goes into this text; the alternative link is left out.
    EXPECT_EQ(utf8(part.MakeDescrLink(L"go to", L"now")), "go to 'Hall' now");
    EXPECT_EQ(utf8(part.MakeDescrPath(L"play")), "play 'door.ogg'");

    // A command without a name contributes nothing; an empty part has no name.
    part.SetValue(TTActionPart::ActionPartCommand, 99, eSendNever);
    EXPECT_EQ(utf8(TTActionPart::GetNameInList(part.GetObjectPointer())), " 'Hall' 'Ann' 'door.ogg'");
    // A negative command is treated like one beyond the table: no text, but the blank before the
    // first link stays.
    part.SetValue(TTActionPart::ActionPartCommand, -5, eSendNever);
    EXPECT_EQ(utf8(TTActionPart::GetNameInList(part.GetObjectPointer())), " 'Hall' 'Ann' 'door.ogg'");
    EXPECT_TRUE(TTActionPart::GetNameInList(nullptr).empty());

    TTActionPart bare(Create(eActionParts));
    // With no link or path set the quotes remain, with nothing between them.
    EXPECT_EQ(utf8(bare.MakeDescrLink(L"a", L"b")), "a '' b");
    EXPECT_EQ(utf8(bare.MakeDescrPath(L"a")), "a ''");
}

}  // namespace
