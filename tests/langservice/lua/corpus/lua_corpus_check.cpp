// Checks the Lua editing service over the Lua files that the system's
// packages install: every file the Lua compiler accepts gets no error mark,
// the symbol under each name is that name, and after random one-character
// edits one service agrees with a fresh one on every colour and mark; and
// "." typed after a name whose field the text used before opens a completion
// list with that field, at 20 places.
// Exits 0 when every check holds.

#include <lua.hpp>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <string>

#include "gui/component.h"
#include "langservice/lua/LuaLangInterface.h"
#include "langservice/lua/LuaLexer.h"

namespace {

constexpr int kEditsPerFile = 200;
constexpr int kSingleEdits = 10;

bool sameLook(const ScriptEditor& a, const ScriptEditor& b) {
    if (a.regions.size() != b.regions.size() || a.backdrops.size() != b.backdrops.size())
        return false;
    for (size_t i = 0; i < a.regions.size(); ++i)
        if (a.regions[i].start != b.regions[i].start || a.regions[i].end != b.regions[i].end ||
            a.regions[i].colour != b.regions[i].colour)
            return false;
    for (size_t i = 0; i < a.backdrops.size(); ++i)
        if (a.backdrops[i].start != b.backdrops[i].start || a.backdrops[i].end != b.backdrops[i].end ||
            a.backdrops[i].message != b.backdrops[i].message || a.backdrops[i].color != b.backdrops[i].color)
            return false;
    return true;
}

// The service's own tables agree too: positions, and the kind and range of
// the node each token resolved to.
bool sameTables(const LuaLangInterface& a, const LuaLangInterface& b) {
    if (a.tokenPositions != b.tokenPositions || a.tokenTable.size() != b.tokenTable.size())
        return false;
    for (size_t i = 0; i < a.tokenTable.size(); ++i) {
        const LNode* x = a.tokenTable[i];
        const LNode* y = b.tokenTable[i];
        if (!x != !y)
            return false;
        if (x && (x->kind != y->kind || x->range.firstToken != y->range.firstToken ||
                  x->range.lastToken != y->range.lastToken))
            return false;
    }
    return true;
}

constexpr int kCompletionPlaces = 20;

// The first place where a name is indexed by a field that the same name was
// indexed by before: the text up to the name, and the field. False if none.
bool completionPlace(const std::vector<antlr4::Token*>& tokens, const std::string& text, std::string& prefix,
                     std::string& field) {
    std::set<std::string> seen;
    std::vector<size_t> visible;
    for (size_t t = 0; t < tokens.size(); ++t)
        if (tokens[t]->getChannel() == antlr4::Token::DEFAULT_CHANNEL)
            visible.push_back(t);
    for (size_t v = 0; v + 2 < visible.size(); ++v) {
        antlr4::Token* base = tokens[visible[v]];
        antlr4::Token* dot = tokens[visible[v + 1]];
        antlr4::Token* key = tokens[visible[v + 2]];
        if (base->getType() != LuaLexer::NAME || dot->getText() != "." || key->getType() != LuaLexer::NAME)
            continue;
        if (v > 0) {
            const std::string before = tokens[visible[v - 1]]->getText();
            if (before == "." || before == ":")
                continue;
        }
        const std::string path = base->getText() + "." + key->getText();
        if (!seen.insert(path).second) {
            // character indexes are byte offsets in ASCII text only
            if (text.size() != tokens.back()->getStartIndex())
                return false;
            prefix = text.substr(0, base->getStopIndex() + 1);
            field = key->getText();
            return true;
        }
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    const std::filesystem::path top = argc > 1 ? argv[1] : "/usr/share/lua";
    std::set<std::filesystem::path> files;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(top, ec); !ec && it != std::filesystem::end(it);
         it.increment(ec))
        if (it->path().extension() == ".lua")
            files.insert(std::filesystem::canonical(it->path(), ec));
    lua_State* compiler = luaL_newstate();
    std::mt19937 random(12345);
    int failures = 0, checked = 0, completed = 0;
    BaseContainer root;
    root.Resize(800, 600);
    for (const std::filesystem::path& file : files) {
        std::ifstream in(file, std::ios::binary);
        std::stringstream buffer;
        buffer << in.rdbuf();
        const std::string text = buffer.str();
        const bool accepted = luaL_loadbuffer(compiler, text.data(), text.size(), "corpus") == LUA_OK;
        lua_settop(compiler, 0);
        ScriptEditor editor;
        LuaLangInterface service(&editor, nullptr, nullptr);
        editor.text = text;
        service.Parse();
        ++checked;
        if (accepted && !editor.backdrops.empty()) {
            std::printf("%s: marked at %llu: %s\n", file.c_str(), (unsigned long long)editor.backdrops[0].start,
                        editor.backdrops[0].message.c_str());
            ++failures;
        }
        const std::vector<antlr4::Token*>& tokens = service.Tokens();
        for (size_t t = 0; t < tokens.size(); ++t) {
            if (tokens[t]->getType() != LuaLexer::NAME)
                continue;
            const std::string name = tokens[t]->getText();
            const std::string symbol = service.GetSymbolAt(service.Span(t).first);
            const bool ok =
                symbol.empty() || symbol == name ||
                (symbol.size() > name.size() && symbol.compare(symbol.size() - name.size(), name.size(), name) == 0 &&
                 symbol[symbol.size() - name.size() - 1] == '.');
            if (!ok) {
                std::printf("%s: symbol at name %s is %s\n", file.c_str(), name.c_str(), symbol.c_str());
                ++failures;
                break;
            }
        }
        std::string prefix, field;
        if (completed < kCompletionPlaces && completionPlace(tokens, text, prefix, field)) {
            ScriptEditor* typing = new ScriptEditor;
            root.AddChild(typing);
            typing->langInterface = new LuaLangInterface(typing, nullptr, nullptr);
            typing->SetText(prefix);
            typing->selections.assign(1,
                                      TextBox::Selection(int(prefix.size()), int(prefix.size()), int(prefix.size())));
            Event dot(22);
            dot.keyCode = '.';
            typing->ProcessEvent(&dot);
            auto* typed = static_cast<LuaLangInterface*>(typing->langInterface);
            bool listed = false;
            if (typed->completionShown && typed->completionData)
                for (const AutoCompleteStruct& row : typed->completionData->rows)
                    listed = listed || row.name == field;
            if (!listed) {
                std::printf("%s: \".\" after %zu bytes lists no %s\n", file.c_str(), prefix.size(), field.c_str());
                ++failures;
            }
            ++completed;
            root.RemoveChild(typing);
            delete typing;
        }
        // Single characters typed into the file as it is (so the text around
        // them is free of errors), each checked against a fresh service.
        for (int e = 0; e < kSingleEdits && !text.empty(); ++e) {
            editor.text = text;
            service.Parse();
            const size_t at = random() % (text.size() + 1);
            editor.text.insert(at, 1, "a \n]"[random() % 4]);
            service.Parse();
            ScriptEditor fresh;
            LuaLangInterface freshService(&fresh, nullptr, nullptr);
            fresh.text = editor.text;
            freshService.Parse();
            if (!sameLook(editor, fresh) || !sameTables(service, freshService)) {
                std::printf("%s: a character typed at %zu makes the service differ from a fresh parse\n", file.c_str(),
                            at);
                ++failures;
                break;
            }
        }
        editor.text = text;
        service.Parse();
        // Every tenth edit, and the last, is checked against a fresh service.
        static const char kTyped[] = "a \n.(=e:\"[]-";
        for (int e = 0; e < kEditsPerFile && !text.empty(); ++e) {
            const size_t at = random() % (editor.text.size() + 1);
            if (random() % 2 && at < editor.text.size())
                editor.text.erase(at, 1);
            else
                editor.text.insert(at, 1, kTyped[random() % (sizeof kTyped - 1)]);
            service.Parse();
            if (e % 10 != 9 && e + 1 != kEditsPerFile)
                continue;
            ScriptEditor fresh;
            LuaLangInterface freshService(&fresh, nullptr, nullptr);
            fresh.text = editor.text;
            freshService.Parse();
            if (!sameLook(editor, fresh) || !sameTables(service, freshService)) {
                std::printf("%s: after edit %d the service differs from a fresh parse\n", file.c_str(), e + 1);
                ++failures;
                break;
            }
        }
    }
    lua_close(compiler);
    std::printf("%d files checked, completion at %d places, %d failures\n", checked, completed, failures);
    return failures == 0 && checked > 0 && completed == kCompletionPlaces ? 0 : 1;
}
