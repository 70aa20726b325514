// Starting a game's script code: controller.lua, the plug-ins with their
// custom action parts, the definition scripts, the typed-script classes and
// the game's and interfaces' behaviours.
#include <lua.hpp>

#include <algorithm>
#include <filesystem>
#include <map>
#include <fstream>
#include <iterator>

#include "base/membuffer.h"
#include "base/wxfile.h"
#include "base/wxfileconfig.h"
#include "base/wxlog.h"
#include "data/schema/brennacgame.h"
#include "data/schema/game.h"
#include "data/schema/objectpath.h"
#include "data/schema/script.h"
#include "data/typegroup.h"
#include "files/composedfileManager.h"
#include "player/components/behaviourComponents.h"
#include "player/components/componentServices.h"
#include "player/control/gameControl.h"
#include "player/control/gameControlLists.h"
#include "player/runtimeServices.h"
#include "script/brnLua.h"
#include "zorbel/zbCompile.h"

// Brings up the script side of a game in a fixed order: controller script, plug-ins, definition
// scripts, typed-script classes, then the behaviours of game, interfaces and characters. While a
// plug-in loads, this map translates its action part names into numeric ids, and the Lua or
// typed-script code registers functions under those names. The two maps below keep the functions
// by id across all plug-ins and own a reference to each. InitScripts refills the name map for
// every plug-in, so a registration depends on which plug-in is loading. ReleaseActionParts gives
// the references back.
std::map<std::string, int> fieldsForCurrentPlugin;
// Holds one reference in the Lua registry per id, which keeps the function from being collected.
std::map<int, int> ActionPartToLuaRef;
// Each function here has been counted up once through the script service and must be released
// exactly once.
std::map<int, void*> ActionPartToZBFunc;

namespace {

// An id is this base plus the position in the game's list of custom action parts: position 0 gives
// 1000, position 3 gives 1003.
constexpr int kFirstCustomActionPart = 1000;

void logError(const wchar_t* format, const wxString& value) { BRN_LOG(wxLOG_Error, format, value); }

// A plug-in directory from game data names one folder below "plugins":
// anything else could reach outside it.
bool plainComponent(const wxString& name) {
    if (name.empty() || name == wxString(".") || name == wxString(".."))
        return false;
    for (wchar_t c : name)
        if (c == L'/' || c == L'\\' || c == 0)
            return false;
    return true;
}

// A missing file and an empty one both give an empty string. Binary mode keeps the bytes as they
// are on disk.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::string();
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Called from Lua with a name and a function. A first argument that is not a string raises a Lua
// error, while an unknown name or a wrong second argument is only logged, and the script runs on.
int registeractionpart(lua_State* state) {
    const char* name = luaL_checkstring(state, 1);
    const auto it = fieldsForCurrentPlugin.find(name);
    if (it == fieldsForCurrentPlugin.end() || lua_type(state, 2) != LUA_TFUNCTION) {
        BRN_LOG(wxLOG_Error, L"%s id not found or wrong arg typ", wxString(name));
        return 0;
    }
    // Extra arguments are cut off so that the function is on top of the stack, where luaL_ref
    // takes it from.
    lua_settop(state, 2);
    const int ref = luaL_ref(state, LUA_REGISTRYINDEX);
    // The entry replaced lets go of its function.
    const auto old = ActionPartToLuaRef.find(it->second);
    if (old != ActionPartToLuaRef.end())
        luaL_unref(state, LUA_REGISTRYINDEX, old->second);
    ActionPartToLuaRef[it->second] = ref;
    return 0;
}

}  // namespace

bool RegisterActionPartZB(const std::string& name, void* function) {
    const auto it = fieldsForCurrentPlugin.find(name);
    if (it == fieldsForCurrentPlugin.end()) {
        BRN_LOG(wxLOG_Error, L"%s id not found", wxString(name.c_str()));
        return false;
    }
    TScriptCallService& scripts = *Runtime().scripts;
    // The new reference is taken before the old one is released, so registering the same function
    // again cannot drop its count to zero in between.
    scripts.AddRef(function);
    const auto old = ActionPartToZBFunc.find(it->second);
    if (old != ActionPartToZBFunc.end())
        scripts.Release(old->second);
    ActionPartToZBFunc[it->second] = function;
    return true;
}

// Needs the script service to be still there, as the typed-script functions are released through
// it. Emptying the maps keeps a second call from releasing anything twice.
void ReleaseActionParts() {
    for (auto& [id, ref] : ActionPartToLuaRef)
        luaUnrefIfOpen(ref);
    ActionPartToLuaRef.clear();
    for (auto& [id, function] : ActionPartToZBFunc)
        Runtime().scripts->Release(function);
    ActionPartToZBFunc.clear();
    fieldsForCurrentPlugin.clear();
}

void TGameControl::InitScripts() {
    // 1. controller.lua beside the game.
    if (L && (!m_compiled || m_controllerLuaOption) && wxFile::Exists(wxString("controller.lua"))) {
        const std::string text = readFile("controller.lua");
        LuaDoString(text, "controller");
    }
    // 2. Plug-ins.
    const TBrnObjRef game = GetGameObject();
    TBList pluginList;
    game.GetLinks(TTGame::GamePlugins, eOrderStored, pluginList);
    std::vector<TCharHolder> customParts;
    game.GetStrings(TTGame::GameCustomActionParts, customParts);
    if (L)
        lua_register(L, "registerActionPart", registeractionpart);
    // The overload with an error code does not throw: if the working directory cannot be
    // determined, the path is empty and the result is just "/plugins".
    const std::string pluginsDir = [] {
        std::error_code error;
        return std::filesystem::current_path(error).string();
    }() + "/plugins";
    // Collects the action part names across all plug-ins, so that two of them cannot both provide
    // the same one.
    std::vector<wxString> claimed;
    const bool compiled = TComposedFileManager::IsGameCompiled();
    for (TBrennacObject* p : pluginList) {
        const TBrnObjRef plugin(p);
        if (!plugin.GetBool(TTPlugin::PluginActive))
            continue;
        const wxString directory = plugin.GetStr(TTPlugin::PluginDirectory);
        const std::string dir = pluginsDir + "/" + std::string(directory.mb_str());
        std::unique_ptr<wxFileConfig> settings;
        if (compiled) {
            TMemoryFile file;
            // The name is checked before it is used for any lookup. In a compiled game the
            // settings come from the container, under the plug-in's directory name.
            if (!plainComponent(directory) || !TComposedFileManager::GetMemoryFile(file, wxFileName(directory))) {
                logError(L"plugin directory '%s' or files missing", directory);
                continue;
            }
            settings = std::make_unique<wxFileConfig>(reinterpret_cast<const char*>(file.GetBuffer()),
                                                      static_cast<size_t>(file.GetSize()), true);
        } else {
            // Outside a compiled game the folder must hold config.ini and at least one of
            // editor.lua and plugin.zb.
            if (!plainComponent(directory) || !wxFile::Exists(wxString((dir + "/config.ini").c_str())) ||
                (!wxFile::Exists(wxString((dir + "/editor.lua").c_str())) &&
                 !wxFile::Exists(wxString((dir + "/plugin.zb").c_str())))) {
                logError(L"plugin directory '%s' or files missing", directory);
                continue;
            }
            settings = std::make_unique<wxFileConfig>(wxFileName(wxString((dir + "/config.ini").c_str())), true);
        }
        wxString value, actionParts, options, className;
        bool complete = true;
        // Only the presence of these keys is required. "Options" and "Class" are read further down
        // without a check and stay empty when absent.
        for (const char* key : {"Name", "Description", "Date", "Version", "Author", "ActionParts"})
            if (!settings->Read(wxString(key), &value))
                complete = false;
        if (!complete) {
            logError(L"plugin info '%s' missing", directory);
            continue;
        }
        settings->Read(wxString("ActionParts"), &actionParts);
        settings->Read(wxString("Options"), &options);
        settings->Read(wxString("Class"), &className);
        std::vector<wxString> names;
        // Splits at commas without trimming: "fade,shake" gives "fade" and "shake", whereas "fade,
        // shake" gives a second name with a leading space that would not match "shake". An empty
        // text gives one empty name.
        for (size_t start = 0;;) {
            const size_t comma = actionParts.find(L',', start);
            names.push_back(actionParts.substr(start, comma == wxString::npos ? wxString::npos : comma - start));
            if (comma == wxString::npos)
                break;
            start = comma + 1;
        }
        bool refused = false;
        for (const wxString& n : names) {
            if (std::find(claimed.begin(), claimed.end(), n) != claimed.end()) {
                BRN_LOG(wxLOG_Error, L"tried to register a claimed action part");
                refused = true;
                break;
            }
            claimed.push_back(n);
        }
        if (refused)
            continue;
        // Emptied for each plug-in, so its code can register only action parts it listed itself.
        fieldsForCurrentPlugin.clear();
        // The id follows from the game's list, not from the order in the plug-in: with custom
        // parts "fade" and "shake", "shake" gets 1001. A name the game does not list gets no id,
        // and registering it fails.
        for (const wxString& n : names)
            for (size_t i = 0; i < customParts.size(); ++i)
                if (customParts[i].c_str() == n) {
                    fieldsForCurrentPlugin.emplace(std::string(n.mb_str()),
                                                   kFirstCustomActionPart + static_cast<int>(i));
                    break;
                }
        // Without a component the plug-in is a Lua one and ends in this branch; with one, it is
        // typed script and is compiled below.
        const TBrnObjRef component = plugin.GetLink(TTPlugin::PluginComponent);
        if (component.IsEmpty()) {
            if (!L)
                continue;
            if (compiled) {
                LuaDoString(std::string(plugin.GetStr(TTPlugin::PluginData).mb_str()), ScriptChunkName(plugin));
            } else {
                // A failure is logged with the Lua error, which leaves the stack.
                LuaDoFile(wxFileName(wxString((dir + "/player.lua").c_str())));
            }
            continue;
        }
        std::string source;
        if (compiled)
            source = plugin.GetStr(TTPlugin::PluginData).mb_str();
        else if (wxFile::Exists(wxString((dir + "/plugin.zb").c_str())))
            source = file_get_contents((dir + "/plugin.zb").c_str());
        if (source.empty())
            continue;
        VariablesStack stack;
        CompileResult result = CompileResult::LoadCode(source, stack);
        const std::string wanted = className.mb_str();
        ClassDef* pluginClass = nullptr;
        // The class is picked by the name in the settings, because the source may define several.
        for (ClassDef* c : result.classes)
            if (c && wanted == TypeName(c->name))
                pluginClass = c;
        if (!pluginClass) {
            // Nothing was analysed or compiled: the definitions are nobody's.
            result.DeleteDefinitions();
            continue;
        }
        if (!result.CompileCode(source))
            continue;
        TBList links;
        component.GetLinks(TTComponent::ComponentLinks, eOrderStored, links);
        const std::string json =
            BehaviourSettingsToJson(std::string(component.GetStr(TTComponent::ComponentData).mb_str()));
        // A text that does not parse leaves every member missing.
        rapidjson::Document arguments;
        arguments.Parse(json.c_str(), json.size());
        if (arguments.HasParseError())
            arguments.SetNull();
        // Only the first constructor overload is considered, and it must have generated or native
        // code to be callable.
        FunctionDef* ctor = pluginClass->constructors && !pluginClass->constructors->overloads.empty()
                                ? pluginClass->constructors->overloads.front()
                                : nullptr;
        if (!ctor || !(ctor->generatedCode || ctor->nativeEntry))
            continue;
        void* object = nullptr;
        {
            // The argument slots live in this block only, so they remain valid during the
            // construction call and are gone right after it.
            EBehaviourArguments args;
            if (BuildPluginArguments(*ctor, arguments, links, args))
                object = ComponentServices().ConstructScriptObject(ctor, static_cast<unsigned long>(args.slots.size()),
                                                                   args.slots.data());
        }
        if (!object)
            continue;
        TScriptCallService& scripts = *Runtime().scripts;
        // An object that loads is kept in the plugins list; one that does not is released here,
        // since nothing else holds it.
        if (scripts.PluginLoad(object)) {
            plugins.push_back(object);
        } else {
            BRN_LOG(wxLOG_Error, L"zb Load() failed");
            scripts.Release(object);
        }
    }
    // 4. Definition scripts, by order number.
    TBList scripts;
    game.GetLinks(TTGame::GameScriptLinks, eOrderByOrder, scripts);
    // Only scripts of type 1 are run here, and without a Lua state all are passed over. They come
    // after the plug-ins, so they can use what those defined.
    for (TBrennacObject* s : scripts) {
        const TBrnObjRef script(s);
        if (script.GetInt(TTScript::ScriptType) != 1 || !L)
            continue;
        LuaDoString(LuaSourceFromStored(script.GetStr(TTScript::ScriptScript).mb_str()), ScriptChunkName(script));
    }
    // 5. Typed-script classes.
    TBList containers;
    // The classes must be loaded before any behaviour below.
    m_game->GetList(eBlockContainers, containers, true);
    if (!containers.empty())
        Runtime().scripts->LoadClasses(containers);
    // 6. Game behaviours.
    TBList behaviours;
    game.GetLinks(TTGame::GameBehaviours, eOrderStored, behaviours);
    for (TBrennacObject* c : behaviours) {
        // Components of other types are skipped, and a behaviour that cannot be loaded is left out
        // without stopping the rest.
        if (TBrnObjRef(c).GetInt(TTComponent::ComponentType) != kBehaviourComponentType)
            continue;
        if (Struct* behaviour = LoadBehaviour(game, c, -1)) {
            Runtime().scripts->BehaviourAwake(behaviour, eGameBehaviour);
            gameBehaviours.push_back(behaviour);
            EE()->Listen(entity);
        }
    }
    // 7. Interface behaviours, over a copy: loading may change the list.
    const std::vector<TRuntimeInterface*> interfaces = m_allInterfaces;
    for (TRuntimeInterface* i : interfaces)
        i->LoadBehaviours();
    // 8. Character behaviours: their classes are loaded only now.
    for (TRuntimeCharacter* c : m_characters)
        c->LoadBehaviours();
}
