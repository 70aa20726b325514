// Edits brought in without parsing the whole text again must leave exactly
// what a parse of the whole new text leaves: random edits of a script, each
// compared with a fresh parse of the same text.

#include <gtest/gtest.h>

#include "antlr4-runtime.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <random>
#include <regex>
#include <sstream>

#include "base/base64.h"
#include "data/schema/brennacgame.h"
#include "data/schema/objectpath.h"
#include "editorFixture.h"
#include "zorbel/runtime/ZorbelScope.h"

using namespace zbed;

namespace {

// The statements of Update are indented by four blanks, which the random edits search for. The
// accented letters take two bytes but are one code point each, so token positions counted in
// characters and text positions counted in bytes drift apart behind them; a partial parse that
// mixed the two would show up here.
const char* const kScript = "interface IThing { int Update(int dt); }\n"
                            "class Base { int id; virtual int Id() { return id; } }\n"
                            "enum Mode { Off, On, Auto }\n"
                            "class Item : Base, IThing {\n"
                            "  int count = 3;\n"
                            "  string name = \"it\xC3\xA9m\";\n"
                            "  int Twice => count * 2;\n"
                            "  Item(int c) { count = c; }\n"
                            "  override int Id() { return count + 1; }\n"
                            "  int Update(int dt) {\n"
                            "    int sum = 0;\n"
                            "    /* a comment */\n"
                            "    for (int i = 0; i < count; i++) {\n"
                            "      sum += i * 2 + (count - i) % 3; // l\xC3\xADnea\n"
                            "      if sum > 100 && dt < 5 { sum = sum / 2; } else if sum == 0 { break; }\n"
                            "    }\n"
                            "    while sum > 10 { sum -= 3; }\n"
                            "    switch count { case 1, 2: sum += 1; default: sum += 2; }\n"
                            "    string s = \"name=${name}\";\n"
                            "    return sum > 0 ? sum : -sum;\n"
                            "  }\n"
                            "  void Use(Item other) {\n"
                            "    Item o = new Item(1);\n"
                            "    int k = o.Update(2) + other.count;\n"
                            "    Mode m = Mode.On;\n"
                            "  }\n"
                            "}\n"
                            "class Probe {\n"
                            "  Item held;\n"
                            "  int G(int a, int b) { return a * b; }\n"
                            "  void F() { Item o = new Item(1); o.Use(o); }\n"
                            "}\n";

// Generated members carry a process-wide hexadecimal number: which one a
// parse gets depends on how many parses ran before, not on the text.
std::string Unnumbered(std::string s) {
    // The middle part cannot contain an underscore, so the match ends at the number:
    // "_backing_Twice_1f" becomes "_backing_Twice_#".
    static const std::regex number("(_backing_[A-Za-z0-9]*)_[0-9a-f]+");
    return std::regex_replace(s, number, "$1_#");
}

// Two block containers of one game, one for each editor to store into.
struct StoreTargets {
    TBrennacGame game;
    TBrnObjRef incremental, fresh;
    // Each editor needs a container of its own. With a shared one the second store would overwrite
    // the first, and the comparison would hold whatever the first had written.
    StoreTargets() {
        InitObjectAccess(&game);
        incremental = game.CreateObject(eBlockContainers, TBrnObjRef(), -1, false);
        fresh = game.CreateObject(eBlockContainers, TBrnObjRef(), -1, false);
    }
};

// The records of the code stored into a container, generated names written
// without their number (the length before each name goes with it).
std::string StoredRecords(const TBrnObjRef& container) {
    const std::string code(container.GetStr(903).mb_str());
    std::string body;
    int pos = 0;
    // The "none: " prefix tells missing or unreadable code from real records, and the test checks
    // for it before its first edit. On success pos is where the records begin.
    if (code.empty() || !ZbOpenPayload(base64_decode(code.substr(1)), body, pos))
        return "none: " + code;
    static const std::string generated = "_backing_";
    std::string out;
    size_t from = static_cast<size_t>(pos);
    // A name is preceded by its length in four bytes. The loop goes on only while those four bytes
    // lie in the part not yet copied, which also keeps the subtractions below from wrapping round.
    for (size_t at = body.find(generated, from); at != std::string::npos && at >= from + 4;
         at = body.find(generated, from)) {
        int32_t length = 0;
        // The length can stand at any offset, so it is copied out and not read through an int
        // pointer.
        std::memcpy(&length, body.data() + at - 4, 4);
        const std::string name = body.substr(at, static_cast<size_t>(std::max(0, length)));
        // For "_backing_Twice_1f" the length is 17; the four length bytes are left out and
        // "<_backing_Twice>" is written. The length has to go because a number with one more digit
        // changes it.
        out += body.substr(from, at - 4 - from) + "<" + name.substr(0, name.rfind('_')) + ">";
        from = at + name.size();
    }
    return out + body.substr(from);
}

// Everything a parse leaves that the editor, hover and completion read.
std::string StateText(Editor& e);
// The numbers are taken out of the finished text, because generated names can turn up in several
// of its sections.
std::string State(Editor& e) { return Unnumbered(StateText(e)); }

std::string StateText(Editor& e) {
    std::ostringstream s;
    ZorbelLangInterface& v = *e.svc;
    if (v.tokens)
        for (const auto& t : *v.tokens)
            s << "T" << t->getTokenIndex() << ":" << t->getType() << "," << t->getChannel() << "," << t->getStartIndex()
              << "-" << t->getStopIndex() << "@" << t->getLine() << ":" << t->getCharPositionInLine() << "'"
              << t->getText() << "'\n";
    s << "offsets";
    for (int o : v.tokenOffsets)
        s << " " << o;
    s << "\nregions";
    for (const region& r : e.ed->regions)
        s << " " << r.start << "-" << r.end << ":" << r.colour;
    s << "\nmarks";
    for (const backdrop& b : e.ed->backdrops)
        s << " " << b.start << "-" << b.end << ":" << b.color << ":" << b.message;
    s << "\ndiagnostics " << v.diagnostics << "syntax " << v.lastSyntaxError << "\n";
    // Tokens without a node are skipped, but the index is printed with each node, so a node
    // attached to the wrong token still makes the texts differ.
    for (size_t i = 0; i < v.nodeAtToken.size(); ++i) {
        INode* n = v.nodeAtToken[i];
        if (!n)
            continue;
        bpType* t = n->GetType();
        s << "N" << i << ":" << n->kind << "," << n->range.firstToken << "-" << n->range.lastToken << "@"
          << n->range.line << "," << (t ? t->GetName(false) : std::string("-")) << ",p"
          << (n->parent ? n->parent->kind : -1) << "\n";
    }
    // Ordered maps make the text independent of the order in which the service's own containers
    // are walked.
    std::map<int, std::string> vars, types;
    for (auto& entry : v.varNodes) {
        bpType* t = entry.second ? entry.second->GetType() : nullptr;
        vars[entry.first] = t ? t->GetName(false) : "-";
    }
    for (auto& entry : v.typeNodes)
        types[entry.first] = std::to_string(entry.second.kind) + entry.second.GetName(false);
    for (auto& entry : vars)
        s << "V" << entry.first << ":" << entry.second << "\n";
    for (auto& entry : types)
        s << "Y" << entry.first << ":" << entry.second << "\n";
    return s.str();
}

// The member list that "." after the token before `at` shows.
std::vector<std::string> MemberRows(Editor& e, size_t at) {
    e.Caret(at);
    // OnChar is called directly, so the list opens as if a dot had been typed while the text stays
    // as it is, and both editors can be probed at the same place without an edit.
    e.svc->OnChar('.');
    std::vector<std::string> rows = e.Rows();
    for (std::string& r : rows)
        r = Unnumbered(r);
    // Closed again so that no open list is carried into the next step's edit.
    e.svc->HideList();
    return rows;
}

}  // namespace

class ZbReparseSeeds : public testing::TestWithParam<unsigned> {};

TEST_P(ZbReparseSeeds, RandomEditsMatchAFullParse) {
    StoreTargets stores;
    Editor incremental, fresh;
    // The containers are attached before any text is set, so that the very first parse already
    // stores its code.
    incremental.svc->SelectObject(stores.incremental.GetObjectPointer());
    fresh.svc->SelectObject(stores.fresh.GetObjectPointer());
    std::string text = kScript;
    incremental.Set(text);
    fresh.Set(text);
    ASSERT_NE(StoredRecords(stores.fresh).rfind("none: ", 0), 0u) << "the script is stored";
    // The generator's sequence is fixed by the C++ standard, and plain remainders are used in
    // place of library distributions, whose results may differ between implementations. A failing
    // seed and step can therefore be repeated.
    std::mt19937 random(GetParam());
    static const char* const pieces[] = {"a", "x",  "1",          " ",    "\n", ".",   "{",  "}",
                                         "(", ")",  ";",          "\"",   "/*", "*/",  "//", "$",
                                         "'", "o.", "int q = o;", "\"${", "[",  "@\"", "\t", "\xC3\xA9"};
    const size_t steps = 600;
    for (size_t step = 0; step < steps; ++step) {
        // Mostly inside the statements of a body (lines indented four).
        size_t at = random() % (text.size() + 1);
        if (random() % 4 != 0) {
            const size_t line = text.find("\n    ", at);
            // The match is five characters long, so line + 5 is the first character behind the
            // indent, and up to 7 more are added. Near the end that can pass the text, hence the
            // limit below.
            if (line != std::string::npos)
                at = line + 5 + random() % 8;
            at = std::min(at, text.size());
        }
        switch (random() % 4) {
        case 0:
        case 1: text.insert(at, pieces[random() % (sizeof pieces / sizeof *pieces)]); break;
        // Positions count bytes, so an erase may leave half of an accented letter behind; both
        // editors must agree on such text too. At the very end nothing is erased.
        case 2: text.erase(at, 1 + random() % 3); break;
        default: {
            // A whole line goes, or comes back doubled.
            const size_t from = text.rfind('\n', at == 0 ? 0 : at - 1);
            const size_t begin = from == std::string::npos ? 0 : from + 1;
            const size_t end = text.find('\n', at);
            const std::string line = text.substr(begin, end == std::string::npos ? std::string::npos : end - begin + 1);
            if (random() % 2)
                text.erase(begin, line.size());
            else
                text.insert(begin, line);
        }
        }
        // Now and then the text goes back to the script, so that most edits
        // meet a text that parses.
        if (step % 8 == 7)
            text = kScript;
        // The caret still stands where the last probe put it, which may be past the end of a
        // shorter text.
        incremental.Caret(0);
        // The text is swapped in place and then formatted, which the service can treat as an edit
        // of what it already parsed. The other editor gets the same text through SetText.
        incremental.ed->text = text;
        incremental.ed->FormatText();
        fresh.Set(text);
        ASSERT_EQ(State(incremental), State(fresh)) << "step " << step << " text:\n" << text;
        // The stored code (a text that does not parse keeps the last one's).
        ASSERT_EQ(StoredRecords(stores.incremental), StoredRecords(stores.fresh)) << "step " << step;
        // The + 1 includes the position behind the last character.
        const size_t probe = random() % (text.size() + 1);
        ASSERT_EQ(MemberRows(incremental, probe), MemberRows(fresh, probe)) << "step " << step;
        const int position = static_cast<int>(random() % (text.size() + 1));
        ASSERT_EQ(incremental.svc->GetSymbolAt(position), fresh.svc->GetSymbolAt(position)) << "step " << step;
    }
    // Most edits fall inside method bodies: those did not parse the whole text.
    EXPECT_GT(incremental.svc->partialParses, steps / 10);
    // The services let go of the containers while the game that owns them still exists.
    incremental.svc->SelectObject(nullptr);
    fresh.svc->SelectObject(nullptr);
}

INSTANTIATE_TEST_SUITE_P(Edits, ZbReparseSeeds, testing::Values(20261218u, 7u, 99u));

TEST(ZbReparse, TypingAMemberAccessListsTheMembersAFullParseLists) {
    Editor incremental, fresh;
    const std::string text = kScript;
    const size_t at = text.find("o.Use(o);");
    // Nine characters, "o.Use(o);", are cut down to the "o", with the caret right behind it.
    incremental.Set(text.substr(0, at + 1) + text.substr(at + 9), at + 1);
    incremental.Type(".");
    ASSERT_TRUE(incremental.svc->listShown);
    // Setting the text parses the whole of it and does not count; the typed dot is the one partial
    // parse.
    EXPECT_EQ(incremental.svc->partialParses, 1u);
    fresh.Set(incremental.ed->GetText(), at + 2);
    EXPECT_EQ(State(incremental), State(fresh));
    // The second editor got its dot as part of the text, with no typing event, so MemberRows has
    // to ask for its list.
    EXPECT_EQ(incremental.Rows(), MemberRows(fresh, at + 2));
    // Two empty lists would compare equal as well.
    EXPECT_FALSE(incremental.Rows().empty());
}
