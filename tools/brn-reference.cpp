// brn-reference: writes docs/reference.md, the game makers' reference, from
// what the player itself registers (the Lua state with its tables and
// functions, the action-part cases with what each field they read means, the
// execution types, the schema's fields with their meanings, the mouse
// messages, the typed-script enums), from a project that leaves every field
// out (the defaults), and from the sources that read game data (which fields
// each action-part command reads, the settings keys of each component kind).
// A field a command reads, or a field game makers set, without a meaning
// fails the run. With --check it compares the file instead and says how to
// write it again.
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

#include <unistd.h>

#include "base/wxlog.h"
#include "data/datahooks.h"
#include "data/schema/action.h"
#include "data/schema/action_part.h"
#include "data/schema/brennacgame.h"
#include "data/schema/character.h"
#include "data/schema/game.h"
#include "data/schema/scene.h"
#include "files/brennacLoad.h"
#include "player/action/actionGame.h"
#include "player/control/keyActions.h"
#include "player/eventTranslation.h"
#include "player/main/scriptInstall.h"
#include "script/brnLua.h"
#include "script/command.h"
#include "script/scriptEvents.h"
#include "zorbel/runtime/ZorbelLifecycle.h"
#include "zorbel/runtime/ZorbelLoad.h"
#include "zorbel/runtime/ZorbelRegistry.h"
#include "toolCommandLine.h"

namespace fs = std::filesystem;

namespace {

// What the code's tables lack; any entry fails the run.
std::vector<std::string> problems;

// The Lua constants a predicate picks, by their values.
template <class Pick>
std::map<lua_Integer, std::string> constantsNamed(const std::map<std::string, lua_Integer>& numbers, Pick pick) {
    std::map<lua_Integer, std::string> out;
    for (const auto& [name, value] : numbers)
        if (pick(name))
            out[value] = name;
    return out;
}

// A table cell: a bar would end it.
std::string cell(const std::string& text) {
    std::string out;
    for (char c : text)
        out += c == '|' ? std::string("\\|") : std::string(1, c);
    return out;
}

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
    static const std::regex head(
        R"(^(?:\[\[[^\]]*\]\]\s*)?(?:static\s+|inline\s+|constexpr\s+)*[A-Za-z_][\w:<>,\s\*&]*?[\s\*&]((?:\w+::)*(\w+))\()");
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
    std::map<std::string, std::string> caseFunction;     // command name -> function
    std::map<std::string, std::set<std::string>> reads;  // function -> ActionPart fields
};

void scanCommands(const fs::path& source, CommandSource& out) {
    static const std::regex registration(R"(\{eCommand::(\w+),\s*(\w+)[,}])");
    static const std::regex field(R"(\bActionPart(Int|AltInt2|AltInt|AltLink|Link|Path|String)\b)");
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(source / "src/player/action"))
        if (entry.path().filename().string().rfind("actionCommands", 0) == 0 && entry.path().extension() == ".cpp")
            files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    for (const fs::path& file : files) {
        const std::string text = readText(file);
        const std::vector<Function> functions = functionsOf(text);
        std::map<std::string, std::set<std::string>> direct, calls;
        for (const Function& f : functions) {
            for (auto it = std::sregex_iterator(f.body.begin(), f.body.end(), field); it != std::sregex_iterator();
                 ++it)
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
        for (auto it = std::sregex_iterator(text.begin(), text.end(), registration); it != std::sregex_iterator();
             ++it) {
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

// ---- what a project gets for a field it leaves out: a project with one
// object of each table listed below, each without a field, loaded as the
// player loads a project.

const char* kBlankProject = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                            "<BrennacAdventure projectType=\"0\" revision=\"1\" version=\"207\">\n"
                            "  <Game/>\n"
                            "  <Characters tableId=\"0\"><Character id=\"0\" name=\"C\"/></Characters>\n"
                            "  <Scenes tableId=\"4\"><Scene id=\"0\" name=\"S\"/></Scenes>\n"
                            "  <Objects tableId=\"6\"><Object id=\"0\" name=\"O\"/></Objects>\n"
                            "  <ActionParts tableId=\"8\"><ActionPart id=\"0\" name=\"P\"/></ActionParts>\n"
                            "</BrennacAdventure>\n";

struct Blank {
    TBrennacGame db;
    bool loaded = false;
    TBrnObjRef first(int table) const {
        TBList list;
        db.GetList(table, list, false);
        return list.empty() ? TBrnObjRef() : TBrnObjRef(list.front());
    }
};

void loadBlank(Blank& blank) {
    char folder[] = "/tmp/brn_reference_XXXXXX";
    if (!mkdtemp(folder)) {
        problems.push_back("no scratch folder for the blank project");
        return;
    }
    const fs::path file = fs::path(folder) / "blank.xml";
    std::ofstream(file, std::ios::binary) << kBlankProject;
    blank.loaded = brnLoadProject(blank.db, wxFileName(wxString(file.string())), wxString(), eSaveGameNo, eLoadingWhole,
                                  nullptr, nullptr, nullptr);
    std::error_code ec;
    fs::remove_all(folder, ec);
    if (!blank.loaded)
        problems.push_back("the blank project does not load");
}

// A value as the reference shows it.
std::string shownField(const TBrnObjRef& object, int field, eTypeData kind) {
    if (object.IsEmpty())
        return "?";
    const auto number = [](double v) {
        std::ostringstream s;
        s << v;
        return s.str();
    };
    const auto listed = [](int n) { return n <= 0 ? std::string("empty") : std::to_string(n) + " entries"; };
    std::vector<wxPoint> points;
    std::vector<wxRect> rects;
    std::vector<TCharHolder> texts;
    switch (kind) {
    case TYPE_BOOL: return object.GetBool(field) ? "T" : "F";
    case TYPE_INT: return std::to_string(object.GetInt(field));
    case TYPE_FLOAT: return number(object.GetFloat(field));
    case TYPE_STRING:
    case TYPE_PATH: {
        const std::string text(object.GetStr(field).mb_str());
        return text.empty() ? "empty" : "\"" + cell(text) + "\"";
    }
    case TYPE_POINT: {
        const wxPoint p = object.GetPoint(field);
        return "(" + std::to_string(p.x) + ", " + std::to_string(p.y) + ")";
    }
    case TYPE_RECT: {
        const wxRect r = object.GetRect(field);
        if (r.width == 0 && r.height == 0)
            return "none";
        return "left " + std::to_string(r.x) + ", top " + std::to_string(r.y) + ", right " +
               std::to_string(r.x + r.width - 1) + ", bottom " + std::to_string(r.y + r.height - 1);
    }
    case TYPE_SPRITE: return object.GetSprite(field).GetPath().IsOk() ? "a picture" : "none";
    case TYPE_LINK: {
        const TBrnObjRef linked = object.GetLink(field);
        return linked.IsEmpty() ? "none" : std::string(linked.GetName().mb_str());
    }
    case TYPE_LINKS: return listed(object.GetLinksListSize(field));
    case TYPE_VPOINT: return listed(object.GetPoints(field, points));
    case TYPE_VRECT: return listed(object.GetRects(field, rects));
    case TYPE_VSTRING: return listed(object.GetStrings(field, texts));
    case TYPE_VPATH: return listed(object.GetPaths(field, texts));
    default: return "empty";
    }
}

std::string kindOf(eTypeData kind, eBrennacTable link, const TBrennac& db) {
    const auto table = [&]() -> std::string {
        if (link == eAnyTable)
            return "";
        const std::string& name = db.GetTableNamePlural(static_cast<int>(link), false);
        return name.empty() ? "" : " (" + name + ")";
    };
    switch (kind) {
    case TYPE_BOOL: return "T or F";
    case TYPE_INT: return "whole number";
    case TYPE_FLOAT: return "number";
    case TYPE_STRING: return "text";
    case TYPE_PATH: return "path";
    case TYPE_POINT: return "point (x, y)";
    case TYPE_RECT: return "rectangle";
    case TYPE_SPRITE: return "picture";
    case TYPE_LINK: return "link" + table();
    case TYPE_LINKS: return "links" + table();
    case TYPE_VPOINT: return "points";
    case TYPE_VRECT: return "rectangles";
    case TYPE_VSTRING: return "texts";
    case TYPE_VPATH: return "paths";
    case TYPE_VINT: return "whole numbers";
    case TYPE_VFLOAT: return "numbers";
    case TYPE_VBOOL: return "T or F list";
    case TYPE_VTEXT: return "texts in languages";
    case TYPE_VSPRITE: return "pictures";
    default: return "-";
    }
}

// ---- how scripts, files and fonts enter a game

void writeEntering(std::ostream& out) {
    out << R"(## How things enter a game

A project is an XML file: one element per table (with its `tableId`), one per object (with its `id` and `name`);
a field is an attribute (numbers, `T` or `F`, texts, paths) or an element (links, lists, points, rectangles,
pictures) named by the field's XML name. A field a project leaves out has the value "left out" gives below.

- **Paths** (`SceneBackgroundMusic`, `ActionPartPath`, `FontTrueTypeFontPath`, a picture's `path`, ...) name a file
  of the game by its path below the asset folder that `brn-build-game` packs, with `/` between folders and the
  case as on disk: `SceneBackgroundMusic="music/hall.ogg"` is the file `ASSETS/music/hall.ogg`. `brn-build-game`
  warns about each path that names no file of the folder. A picture is a `<sprite name="..." path="..."
  pause="0"><position x="0" y="0"/></sprite>` element (`SceneSprite`, `SpriteSprite`, `InterfaceSprite`, the
  frames of `AnimationSprites`); sounds and music are WAV, Ogg Vorbis or Opus files, or what Debian's FFmpeg reads.
- **Lua scripts**: an object of the `Scripts` table (tableId 30) holds its Lua text in `ScriptScript`. With
  `ScriptType="1"` and a link from the game's `GameScriptLinks`, it runs once when the game starts, after
  `controller.lua` and the plug-ins, in the order of the scripts' `order` numbers: it defines the functions and
  registers the handlers (`registerEventHandler`). A script of another type runs when an action part with command
  137 (`CallScript`) links it; command 138 (`ExecuteScript`) runs the Lua text of its `ActionPartString`, 163
  (`IfLua`) asks it. In the XML attribute, write strings in single quotes, `&lt;` for `<` and `&amp;` for `&`;
  a line end is `&#10;` or the text `&lt;br/&gt;` (an XML reader may turn a plain line end in an attribute into a
  space, so the script needs no `--` comment that the next line would continue). A Lua error is logged with the
  line and the name of where its text stands: `Scripts[Main]`, `Actions[Light] part 2` (the second part of the
  action `Light`), `Conditions[Dark] setting 1` (the first of the `ConditionSettings` of a condition with
  `ConditionIsVariable="F"`: where its operand in `ConditionConditions` is no object, a setting is Lua that returns
  a boolean); an object whose name does not find it (one without a name, or a second of the same name) stands
  there as its id, `(7,0) part 2`.
- **Typed scripts (Zorbel)**: a game carries them compiled. `brn_zorbel_check --emit FILE.zb` checks a source file
  and prints its compiled form, `#` and a line of letters; that text is the `BlockContainerCode` of an object of
  the `BlockContainers` table (tableId 40; the game may own it through `GameBlockContainers`). The player loads
  the code of every block container when the game starts. A class becomes the behaviour of a scene object,
  character, scene, interface, button or of the game through a component of `ComponentType` 8 in the owner's
  components list (`ObjectComponents`, `CharacterComponents`, `SceneComponents`, ..., `GameBehaviours`) whose
  `ComponentData` is `{'sh':'ClassName'}`; its other keys fill the class constructor's parameters of the same names
  after the first two (the owner and its entity). Action parts 171 (`IfZorbel`) and 172 (`ExecZorbel`) run the
  function `__ap` and the part's object number of the compiled code: the block of the block container the part
  owns (its `ActionPartLink` with `parentLink="T"`), whose `BlockContainerSource` is that block's statements
  (returning a `bool` for `IfZorbel`; `brn-build-game` compiles them so).
- **Dialog fonts**: the character who chooses the lines of a dialog (the current character) shows them in his
  `CharacterDialogArea`, the line under the mouse in his `CharacterActiveDialogFont` and the others in his
  `CharacterInactiveDialogFont`; without these two fonts no line shows. Lines already chosen use
  `CharacterActiveUsedDialogFont` and `CharacterInactiveUsedDialogFont`, or the first two when those are none.
  The lines themselves are said in the `CharacterFont` of the one who chooses, the answers in that of the
  character the dialog belongs to (`CharacterDialogs`).
- **Texts** show only in a language of the game (the `int` of a `<text>` is the language's id) and in a font.

)";
}

// ---- action-part commands: the rows of the command sources, checked
// against the fields their cases read

void writeCommands(std::ostream& out, const fs::path& source, const Blank& blank) {
    CommandSource scanned;
    scanCommands(source, scanned);
    const TBrnObjRef part = blank.first(eActionParts);
    const std::map<int, std::string> fieldNames = {
        {TTActionPart::ActionPartLink, "ActionPartLink"},       {TTActionPart::ActionPartAltLink, "ActionPartAltLink"},
        {TTActionPart::ActionPartInt, "ActionPartInt"},         {TTActionPart::ActionPartAltInt, "ActionPartAltInt"},
        {TTActionPart::ActionPartAltInt2, "ActionPartAltInt2"}, {TTActionPart::ActionPartPath, "ActionPartPath"},
        {TTActionPart::ActionPartString, "ActionPartString"}};
    // The builder loads a text the command runs as Lua, to see it compiles.
    const auto kindOfPart = [](int field, eCommand command) -> std::string {
        switch (field) {
        case TTActionPart::ActionPartLink:
        case TTActionPart::ActionPartAltLink: return "link";
        case TTActionPart::ActionPartPath: return "path";
        case TTActionPart::ActionPartString: return TTActionPart::RunsTextAsLua(command) ? "Lua text" : "text";
        default: return "whole number";
        }
    };
    const auto partKind = [](int field) {
        switch (field) {
        case TTActionPart::ActionPartLink:
        case TTActionPart::ActionPartAltLink: return TYPE_LINK;
        case TTActionPart::ActionPartPath: return TYPE_PATH;
        case TTActionPart::ActionPartString: return TYPE_STRING;
        default: return TYPE_INT;
        }
    };
    out << "## Action-part commands\n\n"
           "An action runs its parts (`ActionActionParts`, in the order of their `order` numbers); a part's "
           "`ActionPartCommand` says what it does, and each command reads the fields of the part listed with it: "
           "their kind, unit, the value a part that leaves the field out has, and what the command takes it for. "
           "\"none\" for a link means the part leaves it out. An IF command runs the parts after it up to its "
           "`Else` or `Endif` when its test holds, else those after the `Else`; IF commands nest. A number no "
           "command has (and 1000 and more, `GameCustomActionParts`) is a plug-in's part.\n\n";
    const EnumDesc* commands = enumNamed("ActionCommand");
    std::vector<std::string> without;
    for (const EnumValueDesc* v = commands ? commands->values : nullptr; v && v->name; ++v) {
        const std::string name = v->name;
        if (name == "MaxActionpartCommand")
            continue;
        const TCommandCase* info = TGAction::GetCommandInfo(v->value);
        if (!TGAction::GetCommandCase(v->value)) {
            without.push_back(std::to_string(v->value) + " " + name);
            continue;
        }
        if (!info || !info->does) {
            problems.push_back("command " + std::to_string(v->value) + " " + name +
                               " has a case but no row saying what it does");
            continue;
        }
        std::set<std::string> meant;
        for (const TCommandField& f : info->fields)
            if (f.field != 0) {
                const auto known = fieldNames.find(f.field);
                meant.insert(known == fieldNames.end() ? std::to_string(f.field) : known->second);
                if (!f.meaning)
                    problems.push_back("command " + name + ": field " + std::to_string(f.field) + " has no meaning");
            }
        const auto read = scanned.reads.find(name);
        if (read != scanned.reads.end()) {
            for (const std::string& f : read->second)
                if (!meant.count(f))
                    problems.push_back("command " + std::to_string(v->value) + " " + name + " reads " + f +
                                       " but its row gives it no meaning");
            const bool ifCommand = TTActionPart::IsIFActionPart(static_cast<eCommand>(v->value));
            for (const std::string& f : meant)
                if (!read->second.count(f) && !(ifCommand && f == "ActionPartAltInt2"))
                    problems.push_back("command " + std::to_string(v->value) + " " + name + " gives " + f +
                                       " a meaning but does not read it");
        }
        std::string does = info->does;
        does[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(does[0])));
        out << "### " << v->value << " " << name << "\n\n" << cell(does) << ".\n\n";
        if (meant.empty())
            continue;
        out << "| field | kind | unit | left out | meaning |\n|---|---|---|---|---|\n";
        for (const TCommandField& f : info->fields) {
            if (f.field == 0)
                continue;
            const auto known = fieldNames.find(f.field);
            out << "| `" << (known == fieldNames.end() ? std::to_string(f.field) : known->second) << "` | "
                << kindOfPart(f.field, static_cast<eCommand>(v->value)) << " | " << (f.unit ? f.unit : "") << " | "
                << shownField(part, f.field, partKind(f.field)) << " | " << cell(f.meaning ? f.meaning : "") << " |\n";
        }
        out << "\n";
    }
    out << "### Numbers without a command of their own\n\n"
           "These have a name but no case: a part with one of them is a plug-in's part (it logs \"no plugin "
           "registered action part\" when no plug-in takes it).\n\n";
    for (const std::string& w : without)
        out << "- " << w << "\n";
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
            } else if (type == LUA_TNUMBER &&
                       lua_tonumber(L, -1) == static_cast<lua_Number>(static_cast<lua_Integer>(lua_tonumber(L, -1)))) {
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
           "What the player adds to Lua 5.4's standard libraries (`"
        << join(
               [&] {
                   std::set<std::string> s;
                   for (const auto& [table, fns] : standard)
                       if (!table.empty())
                           s.insert(table);
                   return s;
               }(),
               "`, `")
        << "`).\n\n"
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
           "An action's `ActionExecutionType`: what starts it. An action of the object (`ObjectActions`, "
           "`CharacterActions`, `ButtonActions`) that says \"after walking there\" runs when the current "
           "character stands at the object's `ObjectPosition`: the click sends him there when the game's behaviour "
           "for that button is not 0 (`GameLeftClickBehaviour`, `GameRightClickBehaviour`, "
           "`GameLeftHoldBehaviour`, `GameMiddleClickBehaviour`). One that says \"at once\" runs where he is. The "
           "first action of the list that matches a click runs. The name is the Lua constant that holds the "
           "number.\n\n"
           "| number | Lua name | starts the action |\n|---|---|---|\n";
    const std::map<lua_Integer, std::string> names = constantsNamed(numbers, [](const std::string& name) {
        return name.rfind("eExecutionType", 0) == 0 || name == "eAtBeginningOfScene" || name == "eAtEndOfScene";
    });
    std::set<lua_Integer> meant;
    for (const TTAction::ExecutionTypeMeaning& e : TTAction::ExecutionTypes()) {
        meant.insert(e.type);
        const auto name = names.find(e.type);
        out << "| " << e.type << " | " << (name == names.end() ? "" : "`" + name->second + "`") << " | "
            << cell(e.meaning) << " |\n";
    }
    for (const auto& [value, name] : names)
        if (!meant.count(value))
            problems.push_back("the execution type " + name + " (" + std::to_string(value) + ") has no meaning");
    out << "\n### Key actions\n\n"
           "The actions of the game's `GameActions` are key actions: their `ActionExecutionType` is the code of a "
           "key, and the action runs when that key goes down: while a dialog runs only with "
           "`GameExecuteActionsDuringDialog`, and not while a text is shown unless the action skips texts "
           "(`SkipCurrentText`) or shows the hot spots. A key's code is its character for the character keys: "
           "97 to 122 for a to z (115 is s, 108 is l), 48 to 57 for the digits; the others are SDL's key codes, "
           "below. "
        << kKeyActionRelease
        << " more than a code runs the action when the key comes up instead, for the keys below, the digits and "
           "the letters. A game controller's button is 1000001 and the button's number.\n\n"
           "| key | code | | key | code |\n|---|---|---|---|---|\n";
    std::vector<TKeyActionCode> keys(std::begin(kKeyActionReleaseKeys), std::end(kKeyActionReleaseKeys));
    keys.insert(keys.end(), std::begin(kKeyActionControllerButtons), std::end(kKeyActionControllerButtons));
    for (size_t i = 0; i < keys.size(); i += 2) {
        const auto shown = [](const TKeyActionCode& k) {
            const bool button = k.code >= std::begin(kKeyActionControllerButtons)->code &&
                                k.code <= std::prev(std::end(kKeyActionControllerButtons))->code;
            return (button ? std::string("controller ") : std::string()) + cell(k.key) + " | " + std::to_string(k.code);
        };
        out << "| " << shown(keys[i]) << " | | " << (i + 1 < keys.size() ? shown(keys[i + 1]) : " | ") << " |\n";
    }
    out << "\n";
}

// ---- the fields of the tables game makers write most

void writeFields(std::ostream& out, const Blank& blank) {
    struct Table {
        const char* title;
        std::span<const TFieldRow> rows;
        int table;
    };
    const Table tables[] = {{"The game (`<Game>`)", TTGame::Fields(), -1},
                            {"Scenes (`<Scene>`, tableId 4)", TTScene::Fields(), eScenes},
                            {"Objects (`<Object>`, tableId 6)", TTObject::Fields(), eObjects},
                            {"Characters (`<Character>`, tableId 0)", TTCharacter::Fields(), eCharacters}};
    out << "## Fields of the game, its scenes, objects and characters\n\n"
           "The fields a project sets, by their XML names (an attribute, or an element for links, lists, points, "
           "rectangles and pictures), with their kind, the value an object that leaves the field out has (\"left "
           "out\"), and what the player does with them. The fields the player keeps only in savegames (where a "
           "character is, what it carries, ...) are not set in a project; scripts read them under the same "
           "names.\n\n";
    for (const Table& table : tables) {
        const TBrnObjRef object = table.table == -1 ? blank.db.GetGame() : blank.first(table.table);
        out << "### " << table.title << "\n\n| field | kind | left out | meaning |\n|---|---|---|---|\n";
        for (const TFieldRow& row : table.rows) {
            const std::string name(brnXmlName(row.id).mb_str());
            const bool set = row.saveGame != eSaveGameOnly && row.versionOut == -1;
            if (!set) {
                if (row.meaning)
                    problems.push_back("the field " + name + " has a meaning but no project sets it");
                continue;
            }
            if (!row.meaning) {
                problems.push_back("the field " + name + " has no meaning in its schema table");
                continue;
            }
            out << "| `" << name << "` | " << kindOf(row.kind, row.link, blank.db) << " | "
                << shownField(object, row.id, row.kind) << " | " << cell(row.meaning) << " |\n";
        }
        out << "\n";
    }
}

// ---- components: the kinds, which function of a scene object reads each,
// and the settings keys every reading function takes.

void writeComponents(std::ostream& out, const fs::path& source) {
    static const std::regex kind(R"(eComponent(\w+)\s*=\s*(\d+))");
    static const std::regex dispatch(R"(case eComponent(\w+):\s*(?:return\s+)?(\w+)\()");
    static const std::regex key(
        R"(settings\.(Has|Number|Integer|Bool|Point|String|Link|FindMember|HasMember)\(\s*\"([^\"]+)\"\s*(?:,\s*([^,\)]+))?)");
    // The physics kinds read their JSON through helpers of their own.
    static const std::regex helperKey(R"(\b(Number|Integer|Bool|Member|String)\(\s*\*?\w+\s*,\s*\"([^\"]+)\"\s*\))");
    const std::string kinds = readText(source / "src/player/object/componentKinds.h");
    std::map<int, std::string> byNumber;
    for (auto it = std::sregex_iterator(kinds.begin(), kinds.end(), kind); it != std::sregex_iterator(); ++it)
        byNumber[std::stoi((*it)[2])] = (*it)[1];
    const std::string object = readText(source / "src/player/object/object.cpp");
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
    // The runtime's files: the player's top level, its families and the entity hub.
    for (const char* folder :
         {"src/player", "src/player/action", "src/player/animation", "src/player/character", "src/player/interface",
          "src/player/object", "src/player/scene", "src/player/way", "src/player/savegame", "src/player/components"})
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
            for (auto it = std::sregex_iterator(f.body.begin(), f.body.end(), key); it != std::sregex_iterator();
                 ++it) {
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

void writeEvents(std::ostream& out, const std::map<std::string, lua_Integer>& numbers) {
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
    out << "\n### Mouse messages\n\n"
           "What a \"mouseEvent\" handler gets as its first argument, for the messages it asked for "
           "(`registerEventHandler('mouseEvent', 'name', {3, 4})`; without a list, 1 to 17), with when the player "
           "sends each. A frame sends the move, then a hold when it is due, then at most one button or wheel "
           "message (the last of the frame). Handlers see every message before the game does, also while a movie "
           "plays; what they return is not read.\n\n"
           "| number | Lua name | sent |\n|---|---|---|\n";
    const std::map<lua_Integer, std::string> mouseNames = constantsNamed(numbers, [](const std::string& name) {
        return name.rfind("eEvtMouse", 0) == 0 || name.rfind("eEvtTouch", 0) == 0 || name == "eEvtMultiGesture" ||
               name == "eEvtDollarGesture";
    });
    std::set<lua_Integer> described;
    for (const TMouseMessageInfo& m : kMouseMessages) {
        described.insert(m.message);
        const auto name = mouseNames.find(m.message);
        out << "| " << static_cast<int>(m.message) << " | "
            << (name == mouseNames.end() ? "" : "`" + name->second + "`") << " | " << cell(m.posted) << " |\n";
    }
    for (const auto& [value, name] : mouseNames)
        if (!described.count(value))
            problems.push_back("the mouse message " + name + " (" + std::to_string(value) + ") is not described");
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
    Blank blank;
    loadBlank(blank);
    Names functions;
    std::map<std::string, lua_Integer> numbers;
    Values values;
    collect(L, functions, numbers, values);
    writeEntering(out);
    writeCommands(out, source, blank);
    writeExecutionTypes(out, numbers);
    writeFields(out, blank);
    writeComponents(out, source);
    writeEvents(out, numbers);
    writeLua(out, functions, numbers, values);
    return out.str();
}

}  // namespace

int main(int argc, char** argv) {
    TToolCommandLine args("brn-reference", "usage: brn-reference SOURCE_FOLDER OUTPUT.md\n"
                                           "       brn-reference --check SOURCE_FOLDER FILE.md\n"
                                           "  writes docs/reference.md from the code; --check compares instead\n"
                                           "  --help, --version   this text; the version\n");
    const int done = args.Read(argc, argv, {{"check", false}});
    if (done >= 0)
        return done;
    const bool check = args.Has("check");
    if (args.Operands().size() != 2)
        return args.UsageError("a source folder and a file are needed");
    const fs::path source = args.Operands()[0];
    const fs::path target = args.Operands()[1];
    wxLog::loglevel = 0;
    auto* game = new TBrennacGame();
    InstallScriptingAndRuntime(game, wxString(), wxString(), wxString());
    const std::string text = reference(source);
    // A meaning the code's tables lack fails the run, written or checked.
    for (const std::string& p : problems)
        std::fprintf(stderr, "brn-reference: %s\n", p.c_str());
    // What the start-up made goes as the player's shutdown lets it go.
    CloseCommands();
    TBrennac::CleanUp();
    ZbReleaseGameGlobal();
    delete game;
    CleanUpZorbel();
    if (!problems.empty())
        return 1;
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
