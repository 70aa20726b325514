// Language versions, value placeholders and list names of texts, and the
// display names of dialog parts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/schema/action.h"
#include "data/schema/action_part.h"
#include "data/schema/condition.h"
#include "data/schema/dialog.h"
#include "data/schema/game.h"
#include "data/schema_a_util.h"
#include "data/schema/text.h"

namespace {

using sa::SchemaATest;

std::string textUtf8(const wxString& s) { return s.mb_str(); }

// Both languages exist as objects in the database, but neither is set as current. A test that
// expects lines must call SetLanguage first.
class TextTest : public SchemaATest {
protected:
    void SetUp() override {
        // The base set-up has to run as well: it puts both language ids back to -1, and they are
        // static, so a value left by another test would otherwise leak in.
        SchemaATest::SetUp();
        english = Named(eLanguages, "English");
        german = Named(eLanguages, "German");
    }
    // A version of the text in the language.
    void Put(TTText text, const TBrnObjRef& language, const char* line, const char* sound = "") {
        // TTText is a handle, so writing through the by-value parameter still changes the stored
        // text. A second Put for the same language overwrites that version, and leaving out the
        // sound replaces an earlier one with an empty string.
        TTextLanguage& v = text.GetTextLanguageOrCreate(language.GetId().nr);
        v.text = TCharHolder(line);
        v.speech = TCharHolder(sound);
    }
    TBrnObjRef english, german;
};

TEST_F(TextTest, OnlyLanguageObjectsSetTheLanguage) {
    EXPECT_EQ(TTText::GetLanguageId(), -1);
    EXPECT_EQ(TTText::GetSpeechLanguageId(), -1);
    TTText::SetLanguage(TBrnObjRef());
    // Neither an empty reference nor an object of another table is taken as a language, so the id
    // stays at -1.
    TTText::SetLanguage(Create(eTexts));
    EXPECT_EQ(TTText::GetLanguageId(), -1);
    TTText::SetLanguage(german);
    EXPECT_EQ(TTText::GetLanguageId(), german.GetId().nr);
    // A wrong object does not clear the setting either: German stays current.
    TTText::SetLanguage(Create(eValues));
    EXPECT_EQ(TTText::GetLanguageId(), german.GetId().nr);
    TTText::SetSpeechLanguage(Create(eConditions));
    EXPECT_EQ(TTText::GetSpeechLanguageId(), -1);
    TTText::SetSpeechLanguage(english);
    EXPECT_EQ(TTText::GetSpeechLanguageId(), english.GetId().nr);
}

TEST_F(TextTest, VersionsByLanguageWithoutFallback) {
    TTText text(Create(eTexts));
    Put(text, english, "Hello", "en/hello.ogg");
    Put(text, german, "Hallo", "de/hallo.ogg");
    EXPECT_EQ(textUtf8(text.GetTextString()), "");  // no current language yet
    TTText::SetLanguage(german);
    EXPECT_EQ(textUtf8(text.GetTextString()), "Hallo");
    EXPECT_EQ(text.GetTextLanguage(english.GetId().nr).text, "Hello");
    // An unknown id yields a record whose language is -1, so callers can test that field to see
    // that nothing was found.
    EXPECT_EQ(text.GetTextLanguage(999).language, -1);

    wxString line;
    wxFileName sound;
    text.GetTextProperties(line, sound);
    EXPECT_EQ(textUtf8(line), "Hallo");
    // No speech language is set yet (-1), so the sound comes from the version of the text
    // language.
    EXPECT_EQ(textUtf8(sound.GetFullPath()), "de/hallo.ogg");
    TTText::SetSpeechLanguage(english);
    // Line and sound are now chosen by separate settings: the German line comes with the English
    // recording.
    text.GetTextProperties(line, sound);
    EXPECT_EQ(textUtf8(line), "Hallo");
    EXPECT_EQ(textUtf8(sound.GetFullPath()), "en/hello.ogg");

    // A speech language without a version: no sound, the text stays.
    const TBrnObjRef french = Named(eLanguages, "French");
    TTText::SetSpeechLanguage(french);
    // The variable still holds en/hello.ogg from the call before, so the check below also shows
    // that a missing version clears the output. Once a speech language is set, the sound no longer
    // follows the text language.
    text.GetTextProperties(line, sound);
    EXPECT_EQ(textUtf8(line), "Hallo");
    EXPECT_FALSE(sound.IsOk());

    // A text language without a version gives nothing.
    TTText::SetLanguage(french);
    EXPECT_TRUE(text.GetTextString().empty());
    EXPECT_TRUE(TTText().GetTextString().empty());
}

TEST_F(TextTest, FirstVersionOfALanguageWinsAndCreateAppendsOnce) {
    TTText text(Create(eTexts));
    TTextLanguage& created = text.GetTextLanguageOrCreate(german.GetId().nr);
    EXPECT_EQ(created.language, german.GetId().nr);
    EXPECT_FALSE(created.text.IsOk());
    created.text = TCharHolder("first");
    // This finds the record made above instead of adding one, which is why the copy below counts
    // 1.
    text.GetTextLanguageOrCreate(german.GetId().nr);
    std::vector<TTextLanguage> copy;
    EXPECT_EQ(text.GetTextsCopy(TTText::TextTextLanguages, copy), 1);

    // A second record of the same language is never the one found.
    std::vector<TTextLanguage>* own = nullptr;
    text.GetTexts(TTText::TextTextLanguages, &own);
    ASSERT_NE(own, nullptr);
    TTextLanguage dup;
    dup.language = german.GetId().nr;
    dup.text = TCharHolder("second");
    // The record goes straight into the text's own list, as GetTextLanguageOrCreate would not make
    // a duplicate. Growing the vector can move its records, so the reference taken above must not
    // be used after this.
    own->push_back(dup);
    EXPECT_EQ(text.GetTextLanguage(german.GetId().nr).text, "first");

    // The record handed out for an empty handle does not keep what a caller wrote.
    TTText none;
    none.GetTextLanguageOrCreate(3).text = TCharHolder("junk");
    EXPECT_FALSE(none.GetTextLanguageOrCreate(3).text.IsOk());
    // The requested id 3 is not stored in the record of an empty handle; its language reads -1.
    EXPECT_EQ(none.GetTextLanguageOrCreate(3).language, -1);
}

TEST_F(TextTest, ValuePlaceholdersAreExpanded) {
    TBrnObjRef a = Named(eValues, "a");
    // The same value gets a number and a string that differ, so the cases show which one a
    // placeholder reads: v and vi give 5, vs gives x.
    a.SetValue(TTValue::ValueInt, 5, eSendNever);
    a.SetValue(TTValue::ValueString, wxString(L"x"), eSendNever);
    TBrnObjRef n = Named(eValues, "neg");
    n.SetValue(TTValue::ValueInt, -12, eSendNever);
    TBrnObjRef nested = Named(eValues, "nested");
    // The string holds a placeholder itself. The result [5] shows that inserted text is expanded
    // too.
    nested.SetValue(TTValue::ValueString, wxString(L"[<v=a>]"), eSendNever);

    struct Case {
        const char* in;
        const char* out;
        bool ok;
    };
    // A placeholder that can't be read ends the work with false: what was replaced before it
    // stays, and the rest is left as it was. So "<v=a> <vq=a> <v=a>" gives "5 <vq=a> <v=a>". A
    // well-formed placeholder for an unknown value is no failure; it becomes '?' and the work goes
    // on.
    const Case cases[] = {
        {"", "", true},
        {"<", "<", true},
        {"no placeholder", "no placeholder", true},
        {"<v=a>", "5", true},
        {"<vi=a>", "5", true},
        {"<vs=a>", "x", true},
        {"n=<v=neg>!", "n=-12!", true},
        {"<v=none>", "'?'", true},
        {"<vs=none>", "'?'", true},
        {"<v=a> and <vs=a>", "5 and x", true},
        {"<vs=nested>", "[5]", true},
        {"<vq=a> <v=a>", "<vq=a> <v=a>", false},
        {"<v=a> <vq=a> <v=a>", "5 <vq=a> <v=a>", false},
        {"<v=a> <v=a", "5 <v=a", false},
        {"<vs>", "<vs>", false},
        {"<vs=>", "<vs=>", false},  // fewer than six characters from "<"
        {"<vs=a", "<vs=a", false},
        {"<v=>", "'?'", true},
        {"<<v=a>", "<5", true},
        // Text inserted behind a '<' can open a new placeholder.
        {"<<vs=vee>", "5", true},
    };
    TBrnObjRef vee = Named(eValues, "vee");
    // For "<<vs=vee>" the inserted text joins the leading '<' to make "<v=a>", which then becomes
    // 5. The search must therefore look again from before the insertion.
    vee.SetValue(TTValue::ValueString, wxString(L"v=a>"), eSendNever);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        wxString text(c.in);
        EXPECT_EQ(TTText::ReplaceValues(text, &db), c.ok);
        EXPECT_EQ(textUtf8(text), c.out);
    }
    wxString noDb(L"<v=a>");
    // Without a database the value counts as not found, so the call still succeeds and gives '?'.
    EXPECT_TRUE(TTText::ReplaceValues(noDb, nullptr));
    EXPECT_EQ(textUtf8(noDb), "'?'");
}

TEST_F(TextTest, SelfReferringValueStopsWithALogLine) {
    TBrnObjRef loop = Named(eValues, "loop");
    // This grows by one character a round: "+<vs=loop>", then "++<vs=loop>". The next value puts
    // two placeholders in place of one, so more remain after each replacement.
    loop.SetValue(TTValue::ValueString, wxString(L"+<vs=loop>"), eSendNever);
    TBrnObjRef twice = Named(eValues, "twice");
    twice.SetValue(TTValue::ValueString, wxString(L"<vs=twice><vs=twice>"), eSendNever);
    for (const char* start : {"<vs=loop>", "<vs=twice>"}) {
        SCOPED_TRACE(start);
        // The capture is made inside the loop, before the call, so each start text is checked
        // against its own log.
        sa::LogCapture log;
        wxString text(start);
        EXPECT_FALSE(TTText::ReplaceValues(text, &db));
        EXPECT_TRUE(log.contains("keep expanding"));
        // The extra 100 characters leave room for an insertion that carries the text past the
        // limit.
        EXPECT_LE(text.size(), TTText::kMaxExpandedLength + 100);
    }
}

class TextNameTest : public TextTest {
protected:
    // A text held by an action part of the action.
    TBrnObjRef TextInPart(const TBrnObjRef& action, const char* name = "txt") {
        // This puts two owners above the text, first the part and then the action. Names that skip
        // the part level depend on this chain.
        TBrnObjRef part = Named(eActionParts, "part", action, TTAction::ActionActionParts);
        return Named(eTexts, name, part, TTActionPart::ActionPartLink);
    }
};

TEST_F(TextNameTest, ListNamesFollowTheOwners) {
    TTText::SetLanguage(english);
    // The set-up leaves ids switched on. They are turned off here so that the names below come
    // without the id prefix.
    TTText::ShowIdInTextNames(false);

    // A comment: its set, the word, the start of the line, the text's name.
    TBrnObjRef set = Named(eCommentSets, "Jokes");
    TBrnObjRef entry = Named(eCommentSetEntries, "entry", set, TTCommentSet::CommentSetEntries);
    TBrnObjRef comment = entry.GetLink(TTCommentSetEntry::CommentSetEntryText);
    comment.SetName(TCharHolder("c1"));
    Put(comment, english, "Short");
    // The dots follow even a line that is shorter than the cut. The word in the middle is the
    // default that the set-up restores.
    EXPECT_EQ(textUtf8(TTText::GetNameInList(comment.GetObjectPointer())), "Jokes: CommentSetEntry: Short...: c1");
    Put(comment, english, "Twenty characters!!!");
    TTText::SetStaticTexts(L"Comment");
    // The line is cut to its first ten characters, "Twenty cha", before the dots.
    EXPECT_EQ(textUtf8(TTText::GetNameInList(comment.GetObjectPointer())), "Jokes: Comment: Twenty cha...: c1");

    // Three levels below a character.
    TBrnObjRef ann = Named(eCharacters, "Ann");
    TBrnObjRef wave = Named(eActions, "Wave", ann, sa::kCharacterActions);
    TBrnObjRef said = TextInPart(wave, "said");
    // The action part between the text and the action does not appear in the name.
    EXPECT_EQ(textUtf8(TTText::GetNameInList(said.GetObjectPointer())), "Ann: Wave: said");

    // A line of a nested dialog: the character and the outermost dialog.
    TBrnObjRef top = Named(eDialogs, "Top", ann, sa::kCharacterDialogs);
    TBrnObjRef choice = Named(eDialogParts, "choice", top, TTDialog::DialogDialogParts);
    TBrnObjRef sub = Named(eDialogs, "Sub", choice, TTDialogPart::DialogPartNextDialog);
    TBrnObjRef inner = Named(eDialogParts, "inner", sub, TTDialog::DialogDialogParts);
    TBrnObjRef line = inner.GetLink(TTDialogPart::DialogPartText);
    Put(line, english, "Thirteen char");
    // Thirteen characters still fit whole. The line of fourteen below is cut to ten plus three
    // dots, thirteen again. The inner dialog "Sub" is left out of the name.
    EXPECT_EQ(textUtf8(TTText::GetNameInList(line.GetObjectPointer())), "Ann: Top: Thirteen char");
    Put(line, english, "Fourteen chars");
    EXPECT_EQ(textUtf8(TTText::GetNameInList(line.GetObjectPointer())), "Ann: Top: Fourteen c...");
    // A dialog part text directly under a character's dialog is caught by
    // the character rule first.
    TBrnObjRef outerLine = choice.GetLink(TTDialogPart::DialogPartAnswerText);
    outerLine.SetName(TCharHolder("ans"));
    // The text's own name is used here, not its line, unlike in the nested dialog above.
    EXPECT_EQ(textUtf8(TTText::GetNameInList(outerLine.GetObjectPointer())), "Ann: Top: ans");
    // Without a character above, only the line.
    TBrnObjRef loose = Named(eDialogs, "Loose");
    TBrnObjRef looseChoice = Named(eDialogParts, "lc", loose, TTDialog::DialogDialogParts);
    TBrnObjRef looseLine = looseChoice.GetLink(TTDialogPart::DialogPartText);
    Put(looseLine, english, "Hi");
    EXPECT_EQ(textUtf8(TTText::GetNameInList(looseLine.GetObjectPointer())), "Hi");

    // Below an object, with and without its scene.
    TBrnObjRef hall = Named(eScenes, "Hall");
    TBrnObjRef door = Named(eObjects, "Door", hall, sa::kSceneObjects);
    TBrnObjRef open = Named(eActions, "Open", door, sa::kObjectActions);
    EXPECT_EQ(textUtf8(TTText::GetNameInList(TextInPart(open).GetObjectPointer())), "Hall: Door: Open");
    TBrnObjRef box = Named(eObjects, "Box");
    TBrnObjRef shake = Named(eActions, "Shake", box, sa::kObjectActions);
    EXPECT_EQ(textUtf8(TTText::GetNameInList(TextInPart(shake).GetObjectPointer())), "Box: Shake");

    // The name text of an item.
    TBrnObjRef key = Named(eObjects, "Key", db.GetGame(), TTGame::GameItems);
    TBrnObjRef keyName = Named(eTexts, "kn", key, sa::kObjectName);
    EXPECT_EQ(textUtf8(TTText::GetNameInList(keyName.GetObjectPointer())), "Key");
    // The name text of a scene object is no item.
    TBrnObjRef doorName = Named(eTexts, "dn", door, sa::kObjectName);
    EXPECT_EQ(textUtf8(TTText::GetNameInList(doorName.GetObjectPointer())), "Hall: Door");

    // Otherwise the two nearest owners.
    TBrnObjRef lone = Named(eActions, "Lone");
    // The outer owner comes first: the action, then the part.
    EXPECT_EQ(textUtf8(TTText::GetNameInList(TextInPart(lone).GetObjectPointer())), "Lone: part");
    // With no owners both names are empty and just the separator is left.
    EXPECT_EQ(textUtf8(TTText::GetNameInList(Create(eTexts).GetObjectPointer())), ": ");

    // With ids.
    TTText::ShowIdInTextNames(true);
    // The number is the id of the text itself, not that of the item whose name is shown.
    EXPECT_EQ(textUtf8(TTText::GetNameInList(keyName.GetObjectPointer())),
              "Id: " + std::to_string(keyName.GetId().nr) + " - Key");
    EXPECT_TRUE(TTText::GetNameInList(nullptr).empty());
}

TEST_F(TextNameTest, DialogPartNamesNumberEachLevel) {
    TTText::SetLanguage(english);
    TBrnObjRef ann = Named(eCharacters, "Ann");
    TBrnObjRef top = Named(eDialogs, "Top", ann, sa::kCharacterDialogs);
    TBrnObjRef first = Create(eDialogParts, top, TTDialog::DialogDialogParts);
    TBrnObjRef second = Create(eDialogParts, top, TTDialog::DialogDialogParts);
    TBrnObjRef sub = Create(eDialogs, second, TTDialogPart::DialogPartNextDialog);
    std::vector<TBrnObjRef> subParts;
    for (int i = 0; i < 3; ++i)
        subParts.push_back(Create(eDialogParts, sub, TTDialog::DialogDialogParts));
    Put(subParts[2].GetLink(TTDialogPart::DialogPartText), english, "Bye");
    Put(first.GetLink(TTDialogPart::DialogPartText), english, "Hello");

    // The number is built from the outside in: the nested dialog hangs on the second part of
    // "Top", and this is the third part within it, hence 2.3.
    EXPECT_EQ(textUtf8(TTDialogPart(subParts[2]).GenerateName()), "2.3. Bye");
    EXPECT_EQ(textUtf8(TTDialogPart(first).GenerateName()), "1. Hello");
    // No text: the number and a blank.
    EXPECT_EQ(textUtf8(TTDialogPart(subParts[0]).GenerateName()), "2.1. ");
    first.ClearLink(TTDialogPart::DialogPartText, false);
    EXPECT_EQ(textUtf8(TTDialogPart(first).GenerateName()), "1. ");

    // Moving changes the numbers by order.
    EXPECT_TRUE(second.ChangeOrder(eMoveFirst));
    EXPECT_EQ(textUtf8(TTDialogPart(subParts[2]).GenerateName()), "1.3. Bye");

    // A part its dialog does not list gets no number for that level.
    TBrnObjRef stray = Create(eDialogParts, sub, TTDialog::DialogCharacter);
    EXPECT_EQ(textUtf8(TTDialogPart(stray).GenerateName()), "1. ");
    EXPECT_TRUE(TTDialogPart().GenerateName().empty());

    // Lines are cut beyond 80 characters.
    const std::string eighty(80, 'a');
    Put(subParts[1].GetLink(TTDialogPart::DialogPartText), english, eighty.c_str());
    // The limit applies to the line alone; the number in front does not count towards it.
    EXPECT_EQ(textUtf8(TTDialogPart(subParts[1]).GenerateName()), "1.2. " + eighty);
    const std::string longer = eighty + "b";
    Put(subParts[1].GetLink(TTDialogPart::DialogPartText), english, longer.c_str());
    // With 81 characters the line is cut to 77 plus three dots, which makes 80 again.
    EXPECT_EQ(textUtf8(TTDialogPart(subParts[1]).GenerateName()), "1.2. " + std::string(77, 'a') + "...");
}

}  // namespace
