// The editing service over a script editor: colours, positions, error marks,
// the symbol under the caret, and the free functions over Lua text.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "gui/skinmanager.h"
#include "langservice/lua/LuaLangInterface.h"

namespace {

// The index is the code: each name gets the colour 100 + index in the skin, so "keyword" is 100
// and "error" is 110. Style() turns the number back into the name, so both directions depend on
// this one order.
const char* const kStyles[] = {"keyword", "string", "knownglobal", "comment", "foreground", "upvalue",
                               "unknown", "field",  "scope",       "warning", "error"};

// One editor with its own skin and service, built without a window. The tests read results as
// short strings such as "0-5:keyword", which makes a failed comparison readable.
struct Service {
    SkinManager skin;
    ScriptEditor editor;
    LuaLangInterface* service;

    Service() {
        // The skin is published through a static pointer, so only one Service can be in use at a
        // time. The destructor clears the pointer before the skin member it refers to goes away.
        SkinManager::instance = &skin;
        for (int i = 0; i < int(std::size(kStyles)); ++i)
            skin.SetTextColor(kStyles[i], 100 + i);
        service = new LuaLangInterface(&editor, nullptr, nullptr);
        editor.langInterface = service;
    }
    ~Service() { SkinManager::instance = nullptr; }

    // The text is put into the editor first because the service's Parse takes no argument and
    // works on the text of the editor it was built with.
    void Parse(const std::string& text) {
        editor.text = text;
        service->Parse();
    }
    static std::string Style(int colour) {
        // A colour outside 100 to 110 becomes "?", so a region painted with something other than a
        // skin style fails the comparison instead of indexing past the table.
        return colour >= 100 && colour < 100 + int(std::size(kStyles)) ? kStyles[colour - 100] : "?";
    }
    // Regions as "start-end:style".
    std::string Regions() const {
        // Regions are listed in stored order and the end is exclusive: "local" at the start of a
        // text is 0-5.
        std::string out;
        for (const region& r : editor.regions)
            out += (out.empty() ? "" : " ") + std::to_string(r.start) + "-" + std::to_string(r.end) + ":" +
                   Style(r.colour);
        return out;
    }
    // Same form as Regions(), with a trailing "_" for underlined marks, so that error marks and
    // symbol highlights can be told apart.
    std::string Backdrops() const {
        std::string out;
        for (const backdrop& b : editor.backdrops)
            out += (out.empty() ? "" : " ") + std::to_string(b.start) + "-" + std::to_string(b.end) + ":" +
                   Style(b.color) + (b.type == backdrop::Underline ? "_" : "");
        return out;
    }
};

TEST(LuaEditing, Colours) {
    // In the two-line row, z starts at byte 9 but is reported at 8, because the two-byte letter
    // before it counts as one character. The next line starts from its byte offset again, so y is
    // at 15. A byte order mark counts as one character, and so does each invalid byte.
    const struct {
        const char* text;
        const char* regions;
    } cases[] = {
        {"", ""},
        {"local x = 1 print(x)", "0-5:keyword 6-7:foreground 8-9:keyword 10-11:knownglobal 12-17:unknown 17-18:keyword "
                                 "18-19:foreground 19-20:keyword"},
        {"local x function f() return x end",
         "0-5:keyword 6-7:foreground 8-16:keyword 17-18:knownglobal 18-19:keyword 19-20:keyword 21-27:keyword "
         "28-29:upvalue 30-33:keyword"},
        {"t.x = 'a' -- c", "0-1:knownglobal 1-2:keyword 2-3:field 4-5:keyword 6-9:string 10-14:comment"},
        {"local function f() end",
         "0-5:keyword 6-14:keyword 15-16:foreground 16-17:keyword 17-18:keyword 19-22:keyword"},
        // positions count characters from the byte offset of the line start
        {"s = '\xC3\xA9' z = 1\ny = 2", "0-1:knownglobal 2-3:keyword 4-7:string 8-9:knownglobal 10-11:keyword "
                                        "12-13:knownglobal 15-16:knownglobal 17-18:keyword 19-20:knownglobal"},
        {"\xEF\xBB\xBFx = 1", "1-2:knownglobal 3-4:keyword 5-6:knownglobal"},
        {"x = '\xFF\xFE' y = x",
         "0-1:knownglobal 2-3:keyword 4-8:string 9-10:knownglobal 11-12:keyword 13-14:knownglobal"},
        {"x = 1 \0 y = 2", "0-1:knownglobal 2-3:keyword 4-5:knownglobal"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // A new Service per row, so no regions are left over from the row before.
        Service s;
        s.Parse(c.text);
        EXPECT_EQ(s.Regions(), c.regions);
    }
}

TEST(LuaEditing, ErrorMarks) {
    // A syntax error shows as an underline in the "warning" colour, not "error". In the last row
    // the text is 18 bytes long and its last token, 1, starts at 16, hence 16-18. An error in
    // mid-text marks just the offending token.
    const struct {
        std::string text;
        const char* marks;
    } cases[] = {
        {"x = 1", ""},
        // at the end of the text: from the last token's start to the end
        {"if x then\n", "5-10:warning_"},
        {"if x then", "5-9:warning_"},
        {"", ""},
        {"if", "0-2:warning_"},
        {"x = = 1", "4-5:warning_"},
        {"while x do\n y = 1\n", "16-18:warning_"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Service s;
        s.Parse(c.text);
        EXPECT_EQ(s.Backdrops(), c.marks);
    }
}

TEST(LuaEditing, TokenSearchAndText) {
    Service s;
    s.Parse("a = bb  c");
    // tokens: a 0-0, = 2-2, bb 4-5, c 8-8
    const struct {
        // IndexToToken gives -1 between tokens. PreviousToken gives the first token that ends at
        // or after the position, so in a gap it is the following one: position 6 lies between bb
        // and c and yields 3. Past the last token both give -1.
        int position, index, previous;
    } cases[] = {{0, 0, 0}, {1, -1, 1}, {4, 2, 2}, {5, 2, 2}, {6, -1, 3}, {8, 3, 3}, {9, -1, -1}};
    for (const auto& c : cases) {
        EXPECT_EQ(s.service->IndexToToken(c.position), c.index) << c.position;
        EXPECT_EQ(s.service->PreviousToken(c.position), c.previous) << c.position;
    }
    // Both ends of a range are inclusive, and the token texts are joined without the spaces
    // between them. A negative start gives an empty string.
    EXPECT_EQ(s.service->GetText(TokenRange(0, 2)), "a=bb");
    EXPECT_EQ(s.service->GetText(TokenRange(-1, 2)), "");
}

TEST(LuaEditing, SymbolAt) {
    Service s;
    s.Parse("local t = {}\nt.x = 1\nprint(t.x)\nwhile t do end");
    // Besides returning the name, the call marks every use of the symbol in the editor. The exact
    // lists below also show that each call replaces the marks of the one before.
    EXPECT_EQ(s.service->GetSymbolAt(6), "t");
    EXPECT_EQ(s.Backdrops(), "6-7:scope 13-14:scope 27-28:scope 38-39:scope");
    // On a field the result is the whole path, but only the field's own name is marked: 15-16, not
    // 13-16.
    EXPECT_EQ(s.service->GetSymbolAt(15), "t.x");
    EXPECT_EQ(s.Backdrops(), "15-16:scope 29-30:scope");
    // A keyword has no symbol name, yet the words of its block are marked together: while, do and
    // end.
    EXPECT_EQ(s.service->GetSymbolAt(32), "");
    EXPECT_EQ(s.Backdrops(), "32-37:scope 40-42:scope 43-46:scope");
    EXPECT_EQ(s.service->GetSymbolAt(21), "print");
    // Position 5 is the space before t, and 500 is far beyond the text; both must give an empty
    // name.
    EXPECT_EQ(s.service->GetSymbolAt(5), "");
    EXPECT_EQ(s.service->GetSymbolAt(500), "");
    // after Cleanup nothing of the old text is read
    s.service->Cleanup();
    EXPECT_EQ(s.service->GetSymbolAt(6), "");
    EXPECT_EQ(s.service->IndexToToken(6), -1);
    // No result to compare: the call only has to get through with no parsed text behind it.
    s.service->OnMovedCaret();
}

TEST(LuaEditing, FreeFunctions) {
    std::vector<std::string> strings;
    // Strings arrive with their quotes or long brackets, and the quoted text inside the comment is
    // not reported.
    GetStrings("x = 'a' .. \"b\" -- 'c'\ny = [==[d]==]", [&](const std::string& s) { strings.push_back(s); });
    EXPECT_EQ(strings, (std::vector<std::string>{"'a'", "\"b\"", "[==[d]==]"}));
    std::vector<std::string> modules;
    std::string found;
    GetGlobals(
        "require('m')\na.b = 1\nprint(a.b.c)\n",
        [&](const std::vector<std::string*>& path, int line, bool assigned) {
            for (size_t i = 0; i < path.size(); ++i)
                found += (i ? "." : "") + *path[i];
            found += ":" + std::to_string(line) + (assigned ? "=" : "") + " ";
        },
        modules);
    EXPECT_EQ(modules, std::vector<std::string>{"m"});
    EXPECT_EQ(found, "require:1 a:3 a:2= a.b:2 a.b:3 a.b.c:3 print:3 ");
    // Inserted text is not searched again, otherwise the X in "XY" would be replaced without end.
    // An empty search text leaves the input as it is.
    EXPECT_EQ(ReplaceAll("aXbXX", "X", "XY"), "aXYbXYXY");
    EXPECT_EQ(ReplaceAll("abc", "", "Q"), "abc");
}

}  // namespace

namespace {

// Texts the service must survive: NUL bytes, a text past the size limit, a
// service replaced under its editor, hover after the text was dropped.
TEST(LuaEditing, HostileTexts) {
    Service s;
    // The explicit length keeps the NUL and what follows it; converting the bare literal would
    // stop after "x = 1 ". The NUL takes up a position, so y is at 8.
    s.Parse(std::string("x = 1 \0 y = 2", 13));
    EXPECT_EQ(s.Regions(),
              "0-1:knownglobal 2-3:keyword 4-5:knownglobal 8-9:knownglobal 10-11:keyword 12-13:knownglobal");
    // One byte over the limit. The regions of the previous parse must be gone too, not just left
    // unchanged.
    s.Parse(std::string(kMaxSourceBytes + 1, 'x'));
    EXPECT_TRUE(s.editor.regions.empty());
    EXPECT_EQ(s.service->GetSymbolAt(0), "");
    delete s.service;
    s.service = new LuaLangInterface(&s.editor, nullptr, nullptr);
    // Both pointers have to be renewed: the helpers go through s.service, the editor through
    // langInterface.
    s.editor.langInterface = s.service;
    s.Parse("local a = a");
    EXPECT_EQ(s.service->GetSymbolAt(6), "a");
    s.service->Cleanup();
    EXPECT_EQ(s.service->GetSymbolAt(6), "");
    // With no tokens left even position 0 finds nothing, whereas on a parsed text it gives token
    // 0.
    EXPECT_EQ(s.service->PreviousToken(0), -1);
}

}  // namespace
