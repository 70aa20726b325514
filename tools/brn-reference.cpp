// brn-reference: writes docs/reference.md, the game makers' reference, from
// what the player itself registers (the Lua state with its tables and
// functions, the action-part cases, the typed-script enums) and from the
// sources that read game data (which fields each action-part command reads,
// the settings keys of each component kind). With --check it compares the
// file instead and says how to write it again.
#include <lua.hpp>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "base/wxlog.h"
#include "data/schema/brennacgame.h"
#include "player/actionGame.h"
#include "player/main/scriptInstall.h"
#include "script/brnLua.h"
#include "script/command.h"
#include "script/scriptEvents.h"
#include "zorbel/runtime/ZorbelLifecycle.h"
#include "zorbel/runtime/ZorbelLoad.h"
#include "zorbel/runtime/ZorbelRegistry.h"

namespace fs = std::filesystem;

namespace {

std::string readText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

std::string join(const std::set<std::string>& items, const char* separator = ", ") {
    std::string out;
    for (const std::string& i : items)
        out += (out.empty() ? "" : separator) + i;
    return out;
}

// ---- function bodies of a source file, as the project writes them: a
// definition starts at column 0 and its body ends at the next "}" there (or
// on the same line for a one-line function).

struct Function {
    std::string name;       // unqualified
    std::string qualified;  // as written, e.g. TObject::readText
    std::string body;
};

std::vector<Function> functionsOf(const std::string& text) {
    static const std::regex head(R"(^(?:\[\[[^\]]*\]\]\s*)?(?:static\s+|inline\s+|constexpr\s+)*[A-Za-z_][\w:<>,\s\*&]*?[\s\*&]((?:\w+::)*(\w+))\()");
    std::vector<Function> out;
    const std::vector<std::string> all = lines(text);
    for (size_t i = 0; i < all.size(); ++i) {
        const std::string& line = all[i];
        if (line.empty() || line[0] == ' ' || line[0] == '/' || line[0] == '#' || line[0] == '}')
            continue;
        std::smatch m;
        if (!std::regex_search(line, m, head) || m[2] == "if" || m[2] == "for" || m[2] == "switch" ||
            (line.back() == ';' && line.find('{') == std::string::npos))
            continue;
        Function f{m[2], m[1], line + "\n"};
        const bool oneLine = line.find('{') != std::string::npos && line.find('}') != std::string::npos &&
                             line.rfind('}') > line.find('{');
        if (!oneLine)
            for (size_t j = i + 1; j < all.size(); ++j) {
                f.body += all[j] + "\n";
                if (all[j] == "}" || all[j].rfind("};", 0) == 0) {
                    i = j;
                    break;
                }
            }
        out.push_back(std::move(f));
    }
    return out;
}

// The names called in a body, not as members of something else.
std::set<std::string> callsIn(const std::string& body) {
    static const std::regex call(R"(([\w\.>]?)\b(\w+)\s*\()");
    std::set<std::string> out;
    for (auto it = std::sregex_iterator(body.begin(), body.end(), call); it != std::sregex_iterator(); ++it) {
        const std::string before = (*it)[1];
        if (before != "." && before != ">")
            out.insert((*it)[2]);
    }
    return out;
}

// ---- action-part commands

struct CommandSource {
    std::map<std::string, std::string> caseFunction;  // command name -> function
    std::map<std::string, std::set<std::string>> reads;  // function -> ActionPart fields
};

void scanCommands(const fs::path& source, CommandSource& out) {
    static const std::regex registration(R"(\{eCommand::(\w+),\s*(\w+)\})");
    static const std::regex field(R"(\bActionPart(Int|AltInt2|AltInt|AltLink|Link|Path|String)\b)");
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(source / "src/player"))
        if (entry.path().filename().string().rfind("actionCommands", 0) == 0 && entry.path().extension() == ".cpp")
            files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    for (const fs::path& file : files) {
        const std::string text = readText(file);
        const std::vector<Function> functions = functionsOf(text);
        std::map<std::string, std::set<std::string>> direct, calls;
        for (const Function& f : functions) {
            for (auto it = std::sregex_iterator(f.body.begin(), f.body.end(), field); it != std::sregex_iterator(); ++it)
                direct[f.name].insert("ActionPart" + (*it)[1].str());
            for (const std::string& c : callsIn(f.body))
                if (c != f.name)
                    calls[f.name].insert(c);
        }
        std::function<void(const std::string&, std::set<std::string>&, std::set<std::string>&)> gather =
            [&](const std::string& name, std::set<std::string>& fields, std::set<std::string>& seen) {
                if (!seen.insert(name).second)
                    return;
                fields.insert(direct[name].begin(), direct[name].end());
                for (const std::string& c : calls[name])
                    if (direct.count(c) || calls.count(c))
                        gather(c, fields, seen);
            };
        for (auto it = std::sregex_iterator(text.begin(), text.end(), registration); it != std::sregex_iterator(); ++it) {
            const std::string command = (*it)[1], fn = (*it)[2];
            out.caseFunction[command] = fn;
            std::set<std::string> fields, seen;
            gather(fn, fields, seen);
            out.reads[command] = fields;
        }
    }
}

const EnumDesc* enumNamed(const char* name) {
    for (const EnumDesc& e : enums)
        if (std::string(e.name) == name)
            return &e;
    return nullptr;
}

void writeEnum(std::ostream& out, const char* name) {
    const EnumDesc* e = enumNamed(name);
    if (!e)
        return;
    out << "| number | name |\n|---|---|\n";
    for (const EnumValueDesc* v = e->values; v->name; ++v)
        out << "| " << v->value << " | " << v->name << " |\n";
}

void writeCommands(std::ostream& out, const fs::path& source) {
    CommandSource scanned;
    scanCommands(source, scanned);
    out << "## Action-part commands\n\n"
           "An action part's `ActionPartCommand`. \"reads\" are the part's fields its case reads (`ActionPartInt`, "
           "`ActionPartAltInt`, `ActionPartAltInt2`, `ActionPartLink`, `ActionPartAltLink`, `ActionPartPath`, "
           "`ActionPartString`); a command without a case of its own is run by the interpreter itself (IF, ELSE, "
           "values, jumps) or is no longer read; a number no command has is a plug-in's part.\n\n"
           "| number | command | case | reads |\n|---|---|---|---|\n";
    const EnumDesc* commands = enumNamed("ActionCommand");
    for (const EnumValueDesc* v = commands ? commands->values : nullptr; v && v->name; ++v) {
        const std::string name = v->name;
        if (name == "MaxActionpartCommand")
            continue;
        const auto fn = scanned.caseFunction.find(name);
        const bool hasCase = TGAction::GetCommandCase(v->value) != nullptr;
        std::set<std::string> reads;
        if (fn != scanned.caseFunction.end())
            reads = scanned.reads[name];
        out << "| " << v->value << " | " << name << " | "
            << (hasCase ? (fn != scanned.caseFunction.end() ? "`" + fn->second + "`" : std::string("yes")) : "-")
            << " | " << join(reads) << " |\n";
    }
    out << "\n";
}

// ---- Lua: what a script finds in the player's state, beside the standard
// libraries of a bare Lua state.

using Names = std::map<std::string, std::set<std::string>>;  // table -> functions; "" for globals
// table ("" for globals) -> name -> the value as a script reads it, for what is not a function
// (integer globals are listed as constants and field numbers instead).
using Values = std::map<std::string, std::map<std::string, std::string>>;

// A value that is not a function, as the reference shows it.
std::string shownValue(lua_State* L, int index) {
    switch (lua_type(L, index)) {
    case LUA_TNUMBER:
        if (lua_isinteger(L, index))
            return std::to_string(lua_tointeger(L, index));
        return "number " + std::string(lua_tostring(L, index));
    case LUA_TSTRING: {
        std::string text = lua_tostring(L, index);
        std::string shown;
        for (char c : text)
            shown += c == '\n' ? std::string("\\n") : c == '|' ? std::string("\\|") : std::string(1, c);
        return "string \"" + shown + "\"";
    }
    case LUA_TBOOLEAN: return lua_toboolean(L, index) ? "true" : "false";
    default: return luaL_typename(L, index);
    }
}

void collect(lua_State* L, Names& functions, std::map<std::string, lua_Integer>& numbers, Values& values) {
    lua_pushglobaltable(L);
    lua_pushnil(L);
    while (lua_next(L, -2)) {
        if (lua_type(L, -2) == LUA_TSTRING) {
            const std::string key = lua_tostring(L, -2);
            const int type = lua_type(L, -1);
            if (type == LUA_TFUNCTION) {
                functions[""].insert(key);
            } else if (type == LUA_TNUMBER && lua_tonumber(L, -1) == static_cast<lua_Number>(
                                                   static_cast<lua_Integer>(lua_tonumber(L, -1)))) {
                numbers[key] = static_cast<lua_Integer>(lua_tonumber(L, -1));
            } else if (type == LUA_TTABLE && key != "_G" && key != "package") {
                values[""][key] = "table";
                lua_pushnil(L);
                while (lua_next(L, -2)) {
                    if (lua_type(L, -2) == LUA_TSTRING) {
                        if (lua_type(L, -1) == LUA_TFUNCTION)
                            functions[key].insert(lua_tostring(L, -2));
                        else
                            values[key][lua_tostring(L, -2)] = shownValue(L, -1);
                    }
                    lua_pop(L, 1);
                }
            } else {
                values[""][key] = shownValue(L, -1);
            }
        }
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
}

void writeLua(std::ostream& out, Names& player, const std::map<std::string, lua_Integer>& numbers,
              const Values& values) {
    lua_State* bare = luaL_newstate();
    luaL_openlibs(bare);
    Names standard;
    std::map<std::string, lua_Integer> standardNumbers;
    Values standardValues;
    collect(bare, standard, standardNumbers, standardValues);
    lua_close(bare);

    out << "## Lua: tables and functions scripts can call\n\n"
           "What the player adds to Lua 5.4's standard libraries (`" << join([&] {
               std::set<std::string> s;
               for (const auto& [table, fns] : standard)
                   if (!table.empty())
                       s.insert(table);
               return s;
           }(), "`, `") << "`).\n\n"
           "| table | functions |\n|---|---|\n";
    for (auto& [table, fns] : player) {
        std::set<std::string> own;
        const auto known = standard.find(table);
        for (const std::string& f : fns)
            if (known == standard.end() || !known->second.count(f))
                own.insert(f);
        if (own.empty())
            continue;
        out << "| " << (table.empty() ? "(global)" : "`" + table + "`") << " | " << join(own) << " |\n";
    }
    out << "\n### Lua values\n\n"
           "The values the player's start-up leaves in the global table and in its tables that are not functions "
           "(beside the integer constants below): each with what a script reads from it at start-up.\n\n"
           "| table | name | value |\n|---|---|---|\n";
    for (const auto& [table, named] : values) {
        const auto known = standardValues.find(table);
        for (const auto& [name, value] : named) {
            if (known != standardValues.end() && known->second.count(name))
                continue;
            // A table shows up with its own rows; one that holds only functions is in the table above.
            if (table.empty() && value == "table" && (values.count(name) || player.count(name)))
                continue;
            out << "| " << (table.empty() ? "(global)" : "`" + table + "`") << " | " << name << " | " << value
                << " |\n";
        }
    }
    std::vector<std::pair<std::string, lua_Integer>> fields, others;
    for (const auto& [name, value] : numbers)
        if (!standardNumbers.count(name))
            (name.size() > 1 && name[0] == 'B' && std::isupper(static_cast<unsigned char>(name[1])) ? fields : others)
                .emplace_back(name, value);
    out << "\n### Lua constants\n\n"
           "Global numbers the player defines. The execution types of actions, the mouse and key messages of "
           "`registerEventHandler` and the easings of the tweens are among them.\n\n"
           "| name | value |\n|---|---|\n";
    for (const auto& [name, value] : others)
        out << "| " << name << " | " << value << " |\n";
    out << "\n### Field numbers\n\n"
           "Every field of the game's tables is a global number too: `B` and the field's name in projects "
           "(the number also names the field in a project as `T` and the number).\n\n"
           "| field | number | field | number | field | number |\n|---|---|---|---|---|---|\n";
    for (size_t i = 0; i < fields.size(); i += 3) {
        for (size_t j = i; j < i + 3; ++j)
            if (j < fields.size())
                out << "| " << fields[j].first << " | " << fields[j].second << " ";
            else
                out << "| | ";
        out << "|\n";
    }
    out << "\n";
}

void writeExecutionTypes(std::ostream& out, const std::map<std::string, lua_Integer>& numbers) {
    out << "## Execution types of actions\n\n"
           "An action's `ActionExecutionType`: when the action runs.\n\n"
           "| number | name |\n|---|---|\n";
    std::multimap<lua_Integer, std::string> types;
    for (const auto& [name, value] : numbers)
        if (name.rfind("eExecutionType", 0) == 0)
            types.emplace(value, name.substr(14));
        else if (name == "eAtBeginningOfScene" || name == "eAtEndOfScene")
            types.emplace(value, name.substr(1));
    for (const auto& [value, name] : types)
        out << "| " << value << " | " << name << " |\n";
    out << "\n";
}

// ---- components: the kinds, which function of a scene object reads each,
// and the settings keys every reading function takes.

void writeComponents(std::ostream& out, const fs::path& source) {
    static const std::regex kind(R"(eComponent(\w+)\s*=\s*(\d+))");
    static const std::regex dispatch(R"(case eComponent(\w+):\s*(?:return\s+)?(\w+)\()");
    static const std::regex key(R"(settings\.(Has|Number|Integer|Bool|Point|String|Link|FindMember|HasMember)\(\s*\"([^\"]+)\"\s*(?:,\s*([^,\)]+))?)");
    // The physics kinds read their JSON through helpers of their own.
    static const std::regex helperKey(R"(\b(Number|Integer|Bool|Member|String)\(\s*\*?\w+\s*,\s*\"([^\"]+)\"\s*\))");
    const std::string kinds = readText(source / "src/player/componentKinds.h");
    std::map<int, std::string> byNumber;
    for (auto it = std::sregex_iterator(kinds.begin(), kinds.end(), kind); it != std::sregex_iterator(); ++it)
        byNumber[std::stoi((*it)[2])] = (*it)[1];
    const std::string object = readText(source / "src/player/object.cpp");
    std::map<std::string, std::string> reader;
    std::string pending;  // kinds that fall through to the next case's reader
    const auto settle = [&](const std::string& function) {
        std::istringstream names(pending);
        for (std::string n; std::getline(names, n, ',');)
            reader[n] = function;
        pending.clear();
    };
    for (const std::string& line : lines(object)) {
        std::smatch m;
        if (std::regex_search(line, m, dispatch)) {
            // The last case of a fall-through may call its reader on its own line.
            reader[m[1]] = m[2];
            settle(m[2]);
        } else if (line.find("case eComponent") != std::string::npos) {
            const size_t at = line.find("case eComponent") + 15;
            pending += (pending.empty() ? "" : ",") + line.substr(at, line.find(':', at) - at);
        } else if (!pending.empty()) {
            std::smatch call;
            if (std::regex_search(line, call, std::regex(R"((\w+)\()")))
                settle(call[1]);
        }
    }
    out << "## Components\n\n"
           "A component's kind, and the function of a scene object that reads its settings (a JSON object; "
           "single quotes are allowed).\n\n"
           "| kind | name | read by |\n|---|---|---|\n";
    for (const auto& [number, name] : byNumber)
        out << "| " << number << " | " << name << " | " << (reader.count(name) ? "`" + reader[name] + "`" : "-")
            << " |\n";
    out << "\n### Settings keys\n\n"
           "Every key a reading function takes, how it reads it and its default when absent (\"-\": the value "
           "stays as it was, or the part is not made).\n\n"
           "| function | key | read as | default |\n|---|---|---|---|\n";
    std::vector<fs::path> files;
    for (const char* folder : {"src/player", "src/player/components"})
        for (const auto& entry : fs::directory_iterator(source / folder))
            if (entry.path().extension() == ".cpp")
                files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    std::set<std::string> rows;
    for (const fs::path& file : files) {
        const std::string text = readText(file);
        if (text.find("settings") == std::string::npos)
            continue;
        for (const Function& f : functionsOf(text))
            for (auto it = std::sregex_iterator(f.body.begin(), f.body.end(), key); it != std::sregex_iterator(); ++it) {
                std::string fallback = (*it)[3].matched ? (*it)[3].str() : "-";
                if (fallback.empty() || fallback[0] == '&' || fallback.find(' ') != std::string::npos ||
                    fallback == "owner" || fallback == "*this")
                    fallback = "-";
                rows.insert("| `" + f.qualified + "` | `" + (*it)[2].str() + "` | " + (*it)[1].str() + " | " +
                            fallback + " |");
            }
        if (file.filename() == "objectPhysics.cpp")
            for (const Function& f : functionsOf(text))
                for (auto it = std::sregex_iterator(f.body.begin(), f.body.end(), helperKey);
                     it != std::sregex_iterator(); ++it)
                    rows.insert("| `" + f.qualified + "` | `" + (*it)[2].str() + "` | " + (*it)[1].str() + " | - |");
    }
    for (const std::string& row : rows)
        out << row << "\n";
    out << "\n";
}

void writeEvents(std::ostream& out) {
    out << "## Events\n\n"
           "### `createEvent` types\n\n"
           "The first argument of `createEvent(type, x, y [, first, second])`.\n\n";
    writeEnum(out, "CreateEventType");
    out << "\n### Input event types of typed scripts\n\n";
    writeEnum(out, "EventType");
    out << "\n### Key modifiers of typed scripts\n\n";
    writeEnum(out, "KeyMod");
    out << "\n### Events of `registerEventHandler`\n\n"
           "The first argument of `registerEventHandler(event, function [, messages])` and "
           "`unregisterEventHandler(event, function)`; the function is a global's name, called as below. "
           "Savegames keep the handlers under the same names.\n\n"
           "| number | event | called when | arguments |\n|---|---|---|---|\n";
    for (const TScriptEventInfo& e : kScriptEvents)
        out << "| " << e.event << " | " << e.name << " | " << e.called << " | " << e.arguments << " |\n";
    out << "\n### Engine events\n\n"
           "What the player itself tells the `engineEvent` handlers: the event's name is their first argument.\n\n"
           "| name | raised when | argument |\n|---|---|---|\n";
    for (const TEngineEventInfo& e : kEngineEvents)
        out << "| " << e.name << " | " << e.raised << " | " << e.argument << " |\n";
    out << "\n";
}

std::string reference(const fs::path& source) {
    std::ostringstream out;
    out << "# Reference for game makers\n\n"
           "Written by `brn-reference` from the player's own tables and sources; `make reference` writes it "
           "again. Do not edit it by hand.\n\n";
    writeCommands(out, source);
    Names functions;
    std::map<std::string, lua_Integer> numbers;
    Values values;
    collect(L, functions, numbers, values);
    writeExecutionTypes(out, numbers);
    writeComponents(out, source);
    writeEvents(out);
    writeLua(out, functions, numbers, values);
    return out.str();
}

}  // namespace

int main(int argc, char** argv) {
    const bool check = argc == 4 && std::string(argv[1]) == "--check";
    if (argc != 3 && !check) {
        std::fprintf(stderr,
                     "usage: brn-reference SOURCE_FOLDER OUTPUT.md\n"
                     "       brn-reference --check SOURCE_FOLDER FILE.md\n");
        return 2;
    }
    const fs::path source = argv[check ? 2 : 1];
    const fs::path target = argv[check ? 3 : 2];
    wxLog::loglevel = 0;
    auto* game = new TBrennacGame();
    InstallScriptingAndRuntime(game, wxString(), wxString(), wxString());
    const std::string text = reference(source);
    // What the start-up made goes as the player's shutdown lets it go.
    CloseCommands();
    TBrennac::CleanUp();
    ZbReleaseGameGlobal();
    delete game;
    CleanUpZorbel();
    if (check) {
        if (readText(target) == text)
            return 0;
        std::fprintf(stderr,
                     "%s is not what the code says any more. Write it again with\n"
                     "  make reference\n"
                     "(or: %s %s %s) and commit it.\n",
                     target.string().c_str(), argv[0], source.string().c_str(), target.string().c_str());
        return 1;
    }
    std::ofstream out(target, std::ios::binary);
    out << text;
    if (!out) {
        std::fprintf(stderr, "brn-reference: %s could not be written\n", target.string().c_str());
        return 1;
    }
    std::printf("written: %s\n", target.string().c_str());
    return 0;
}
