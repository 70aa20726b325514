/*
 * Builds script objects from component data. LoadBehaviour turns the settings text into strict
 * JSON, finds the class and its first constructor, has the arguments converted, runs the
 * constructor through the component services and makes the hub listen to the entity. Each
 * parameter takes the settings member of its own name, and its declared type decides the
 * conversion. Values made on the way belong to EBehaviourArguments, which must outlive the
 * constructor call and releases them afterwards. Badly typed settings are logged and replaced by
 * zero or empty values, whereas unusable JSON or a missing class stops the build.
 */
#include "player/components/behaviourComponents.h"

#include <cmath>
#include <limits>

#include "base/wxfilename.h"
#include "base/wxlog.h"
#include "data/brennacobject.h"
#include "data/brnobjref.h"
#include "data/schema/script.h"
#include "player/components/componentServices.h"
#include "player/components/entitySystem.h"
#include "zorbel/zbClass.h"
#include "zorbel/zbDefs.h"
#include "zorbel/zbTypes.h"

namespace {

void Warn(const wxString& what, const TBrnObjRef& component) {
    BRN_LOG(wxLOG_Warning, L"behaviour component %d: %s", component.GetId().GetNr(), what);
}

// Static, so that convertParameter can hold a pointer to it for a missing member.
const rapidjson::Value& Null() {
    static const rapidjson::Value null;
    return null;
}

// Anything that is not a number gives 0. Integers beyond 53 bits may lose their lowest digits in
// the double.
double Number(const rapidjson::Value& v) {
    if (v.IsDouble())
        return v.GetDouble();
    if (v.IsInt())
        return v.GetInt();
    if (v.IsUint())
        return v.GetUint();
    if (v.IsInt64())
        return static_cast<double>(v.GetInt64());
    if (v.IsUint64())
        return static_cast<double>(v.GetUint64());
    return 0.0;
}

// A number with a fraction is truncated; one outside 32 bits reads as 0.
int32_t IntegerOf(const rapidjson::Value& v, bool* ok) {
    *ok = v.IsNumber();
    if (!*ok)
        return 0;
    if (v.IsInt())
        return v.GetInt();
    // Fractions and integers too large for int32 come this way: -3.9 gives -3, while 3000000000
    // exceeds 2147483647 and so gives 0 with ok cleared.
    const double d = std::trunc(Number(v));
    if (d < std::numeric_limits<int32_t>::min() || d > std::numeric_limits<int32_t>::max()) {
        *ok = false;
        return 0;
    }
    return static_cast<int32_t>(d);
}

int ToInt(double d) {
    // Written as a negated range test so that NaN, which fails both comparisons, also gives 0. The
    // two limits themselves are excluded.
    if (!(d > std::numeric_limits<int>::min() && d < std::numeric_limits<int>::max()))
        return 0;
    return static_cast<int>(d);
}

// The class definition may be missing from the type; it is then looked up by the type's name. A
// table number of 0 or more marks a class backed by a data table.
bool IsDataTableClass(const bpType& type) {
    ClassDef* c = type.classDef;
    if (!c && !bpBlocksClasses().get(type.name, &c))
        c = nullptr;
    return c && c->tableId >= 0;
}

}  // namespace

// A value that is not an object gives (0, 0), and fractions are cut off: x 3.7 with y given as a
// string becomes (3, 0).
wxPoint jGetPoint(const rapidjson::Value& value) {
    if (!value.IsObject())
        return wxPoint(0, 0);
    auto member = [&](const char* name) {
        auto it = value.FindMember(name);
        return it == value.MemberEnd() ? 0.0 : Number(it->value);
    };
    return wxPoint(ToInt(member("x")), ToInt(member("y")));
}

// One pass that tracks which kind of string it is in. For example 'It\'s' becomes "It's", and
// 'a"b' becomes "a\"b".
std::string BehaviourSettingsToJson(const std::string& in) {
    std::string out;
    out.reserve(in.size());
    for (size_t i = 0; i < in.size(); ++i) {
        const char c = in[i];
        if (c == '"') {
            // A double-quoted string is copied as it stands.
            out += c;
            for (++i; i < in.size(); ++i) {
                out += in[i];
                // The character after a backslash is copied along with it, so an escaped quote
                // does not end the string.
                if (in[i] == '\\' && i + 1 < in.size())
                    out += in[++i];
                else if (in[i] == '"')
                    break;
            }
        } else if (c == '\'') {
            out += '"';
            for (++i; i < in.size() && in[i] != '\''; ++i) {
                if (in[i] == '\\' && i + 1 < in.size()) {
                    // JSON has no \' escape, so the backslash is dropped here; other escapes are
                    // passed on unchanged.
                    if (in[i + 1] == '\'')
                        out += '\'';
                    else {
                        out += '\\';
                        out += in[i + 1];
                    }
                    ++i;
                } else if (in[i] == '"') {
                    // A bare double quote would end the new string early, so it gets a backslash.
                    out += "\\\"";
                } else {
                    out += in[i];
                }
            }
            if (i < in.size())
                out += '"';  // an unclosed string stays unclosed and fails to parse
        } else {
            out += c;
        }
    }
    return out;
}

EBehaviourArguments::~EBehaviourArguments() {
    EComponentServices& s = ComponentServices();
    // The pointers are stored untyped, so the kind recorded with each one selects the matching
    // delete or the release of a script reference.
    for (auto& [kind, p] : cleanup) {
        switch (kind) {
        case eWrapper: s.ReleaseScriptObject(p); break;
        case eString: delete static_cast<std::string*>(p); break;
        case ePath: delete static_cast<wxFileName*>(p); break;
        case ePoint: delete static_cast<wxPoint*>(p); break;
        }
    }
    if (ownerWrapper)
        s.ReleaseScriptObject(ownerWrapper);
}

namespace {

// One constructor argument from the settings member of the parameter's name
// (null when missing), by the parameter's kind; made values go to args.
void convertParameter(const bpParam* param, const rapidjson::Value& settings, const TBList& links,
                      EBehaviourArguments& args, MIR_val_t& slot) {
    EComponentServices& s = ComponentServices();
    const bool object = settings.IsObject();
    {
        const char* key = TypeName(param->name);
        // A missing member and an explicit null are handled alike from here on: both yield the
        // default value, and wrongType stays silent for both.
        const rapidjson::Value* found = &Null();
        if (object) {
            auto it = settings.FindMember(key);
            if (it != settings.MemberEnd())
                found = &it->value;
        }
        const rapidjson::Value& v = *found;
        const bool given = !v.IsNull();
        auto wrongType = [&](const char* expected) {
            if (given)
                BRN_LOG(wxLOG_Warning, L"behaviour setting '%s' is not %s", wxString(key), wxString(expected));
        };
        switch (param->type.kind) {
        case bpBool:
            if (given && !v.IsBool())
                wrongType("true or false");
            slot.i = v.IsTrue() ? 1 : 0;
            break;
        case bpInt:
        case bpChar:
        case bpLong:
        case bpEnum:
        case bpByte: {
            bool ok = false;
            slot.i = static_cast<int64_t>(IntegerOf(v, &ok));
            if (!ok)
                wrongType("a 32-bit number");
            break;
        }
        case bpFloat:
            if (!v.IsNumber())
                wrongType("a number");
            slot.f = static_cast<float>(Number(v));
            break;
        case bpDouble:
            if (!v.IsNumber())
                wrongType("a number");
            slot.d = Number(v);
            break;
        case bpString: {
            if (!v.IsString())
                wrongType("a string");
            // A string object is made even for a missing or wrong setting, so the constructor gets
            // an empty string, not a null pointer. The explicit length keeps embedded zero
            // characters.
            auto* text = new std::string(v.IsString() ? std::string(v.GetString(), v.GetStringLength()) : "");
            args.cleanup.emplace_back(EBehaviourArguments::eString, text);
            slot.a = text;
            break;
        }
        case bpObject: {
            if (!IsDataTableClass(param->type))
                break;
            // The setting is an index into the component's links, counted from 0, not an object
            // id. With two links, 0 and 1 are valid; 2 is logged and the slot stays unset.
            bool ok = false;
            const int32_t index = IntegerOf(v, &ok);
            if (!ok || index < 0 || static_cast<size_t>(index) >= links.size() || !links[index]) {
                if (given)
                    BRN_LOG(wxLOG_Warning, L"behaviour setting '%s' names no linked object (%d links)", wxString(key),
                            int(links.size()));
                break;
            }
            void* wrapper = s.WrapObject(TBrnObjRef(links[index]));
            // Recorded just when a wrapper was made, as it carries a strong reference that must be
            // dropped after the call.
            if (wrapper)
                args.cleanup.emplace_back(EBehaviourArguments::eWrapper, wrapper);
            slot.a = wrapper;
            break;
        }
        case bpStruct:
            // Points and paths are made even from a missing setting; other structs leave the slot
            // as it was.
            if (param->type.name == pnPoint) {
                if (given && !v.IsObject())
                    wrongType("a point");
                auto* point = new wxPoint(jGetPoint(v));
                args.cleanup.emplace_back(EBehaviourArguments::ePoint, point);
                slot.a = point;
            } else if (param->type.name == pnPath) {
                if (!v.IsString())
                    wrongType("a string");
                auto* path = new wxFileName(v.IsString() ? wxString(std::string(v.GetString(), v.GetStringLength()))
                                                         : wxString());
                args.cleanup.emplace_back(EBehaviourArguments::ePath, path);
                slot.a = path;
            }
            break;
        default: break;
        }
    }
}

}  // namespace

bool BuildBehaviourArguments(const FunctionDef& ctor, const rapidjson::Value& settings, const TBrnObjRef& owner,
                             const TBList& links, int entity, EBehaviourArguments& args) {
    const size_t n = ctor.params.size();
    // Counts the arguments that do not come from the settings: the owner, and the entity unless it
    // is -1.
    const size_t leading = entity != -1 ? 2 : 1;
    // The first declared parameter is the object under construction, hence the extra one.
    if (n < leading + 1) {
        BRN_LOG(wxLOG_Warning, L"behaviour constructor takes %d arguments, %d needed", int(n) - 1, int(leading));
        return false;
    }
    EComponentServices& s = ComponentServices();
    // Slots leave out the object itself, so parameter p lands in slot p - 1. With four parameters
    // and entity 7 there are three slots: the owner, 7, and the setting named by params[3]. Slots
    // that no conversion fills keep this initial value.
    args.slots.assign(n - 1, MIR_val_t{});
    args.ownerWrapper = s.WrapObject(owner);
    args.slots[0].a = args.ownerWrapper;
    if (entity != -1)
        args.slots[1].i = static_cast<int64_t>(entity);
    for (size_t p = leading + 1; p < n; ++p)
        if (const bpParam* param = ctor.params[p])
            convertParameter(param, settings, links, args, args.slots[p - 1]);
    return true;
}

bool BuildPluginArguments(const FunctionDef& ctor, const rapidjson::Value& settings, const TBList& links,
                          EBehaviourArguments& args) {
    const size_t n = ctor.params.size();
    // Also keeps n - 1 below from wrapping around.
    if (n == 0)
        return false;
    args.slots.assign(n - 1, MIR_val_t{});
    for (size_t p = 1; p < n; ++p)
        if (const bpParam* param = ctor.params[p])
            convertParameter(param, settings, links, args, args.slots[p - 1]);
    return true;
}

// Returns null at the first step that fails. Errors in the settings are logged, but another
// component type, an unknown class or a class without a runnable constructor ends quietly.
Struct* LoadBehaviour(const TBrnObjRef& owner, TBrennacObject* componentObject, int entity) {
    const TBrnObjRef component(componentObject);
    if (component.IsEmpty())
        return nullptr;
    TBList links;
    component.GetLinks(TTComponent::ComponentLinks, eOrderStored, links);
    const std::string text = BehaviourSettingsToJson(component.GetStr(TTComponent::ComponentData).mb_str());
    rapidjson::Document document;
    document.Parse(text.c_str(), text.size());
    if (document.HasParseError()) {
        Warn(L"settings are not valid JSON", component);
        return nullptr;
    }
    // Read through a const view: rapidjson's non-const member iterators
    // compare ambiguously under C++20.
    const rapidjson::Value& settings = document;
    if (component.GetInt(TTComponent::ComponentType) != kBehaviourComponentType)
        return nullptr;
    if (!settings.IsObject()) {
        Warn(L"settings are not a JSON object", component);
        return nullptr;
    }
    auto sh = settings.FindMember("sh");
    if (sh == settings.MemberEnd() || !sh->value.IsString()) {
        Warn(L"settings name no class in \"sh\"", component);
        return nullptr;
    }
    const short id = TypeLookup(std::string_view(sh->value.GetString(), sh->value.GetStringLength()));
    ClassDef* cls = nullptr;
    if (id < 0 || !bpBlocksClasses().get(id, &cls) || !cls)
        return nullptr;
    if (!cls->constructors || cls->constructors->overloads.empty())
        return nullptr;
    // Overloads are not matched against the settings; the first one is taken, and it needs either
    // generated code or a native entry.
    FunctionDef* ctor = cls->constructors->overloads.front();
    if (!ctor || !(ctor->generatedCode || ctor->nativeEntry))
        return nullptr;
    // Lives until this function returns, so the strings, points and wrappers remain valid
    // throughout the constructor call.
    EBehaviourArguments args;
    if (!BuildBehaviourArguments(*ctor, settings, owner, links, entity, args))
        return nullptr;
    auto* behaviour = static_cast<Struct*>(ComponentServices().ConstructScriptObject(
        ctor, static_cast<unsigned long>(args.slots.size()), args.slots.data()));
    // Runs just for a built object and a real entity; a failed constructor leaves the hub
    // unchanged.
    if (behaviour && entity >= 0)
        EE()->Listen(static_cast<uint32_t>(entity));
    return behaviour;
}
