// Component settings, component shaders and component particle systems.
#include "player/object/objectComponents.h"

#include <SDL2/SDL_timer.h>
#include <lua.hpp>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>
#include <vector>

#include "base/wxlog.h"
#include "data/schema/particles.h"
#include "data/schema/script.h"
#include "graphics/graphicsSubSystem.h"
#include "graphics/shaders/shaderloader.h"
#include "media/particleSystem.h"
#include "media/video.h"
#include "player/components/behaviourComponents.h"
#include "player/components/components.h"
#include "player/gameParts.h"
#include "player/runtimeServices.h"
#include "player/object/objectRuntime.h"
#include "script/brnLua.h"
#include "zorbel/runtime/ZorbelBehaviours.h"
#include "zorbel/zbStruct.h"
#include "script/particlesLua.h"

namespace {

// Turns component data objects into live parts of an entity: text, movie, particle system, shader
// and script behaviour. TComponentSettings parses the settings text once and answers typed
// lookups, and the readers take their values and their index-selected links from it. Text and
// movie parts work in two steps, Read and then Start, because Start uses the fields that Read
// filled in. Movies and particle systems are handed to the entity hub after a test that the entity
// is alive, and an earlier one of the same sort is removed first.
void warn(const wxString& text) { BRN_LOG(wxLOG_Warning, L"%s", text); }

wxString ownerName(const TBrnObjRef& owner) {
    return wxString::Format(L"'%s' (id: %d)", owner.GetNameWithParents(3), owner.GetId().GetNr());
}

}  // namespace

// Every field is reset before the first test, so an object that is read again after a failure
// holds nothing of the earlier component: kind -1, no links and a null document. Lookups on it
// then give their defaults.
bool TComponentSettings::Read(const TBrnObjRef& component) {
    m_component = component;
    m_links.clear();
    m_kind = -1;
    m_doc.SetNull();
    if (component.IsEmpty())
        return false;
    // Single quotes stand for double quotes; an apostrophe inside a
    // double-quoted string stays one.
    const std::string text = BehaviourSettingsToJson(component.GetStr(TTComponent::ComponentData).mb_str());
    m_doc.Parse(text.c_str(), text.size());
    if (m_doc.HasParseError() || !m_doc.IsObject()) {
        m_doc.SetNull();
        return false;
    }
    // Kind and links are filled in only once the text has parsed as an object, so a non-empty link
    // list implies that Root() is an object. ReadComponentShader relies on this.
    m_kind = component.GetInt(TTComponent::ComponentType);
    // Indices count in the stored order of the list.
    component.GetLinks(TTComponent::ComponentLinks, eOrderStored, m_links);
    return true;
}

// The typed getters go through here. The object test comes first because rapidjson allows
// FindMember only on an object, and the document is null after a failed Read.
const rapidjson::Value* TComponentSettings::member(const char* key) const {
    if (!m_doc.IsObject())
        return nullptr;
    const auto it = m_doc.FindMember(key);
    return it == m_doc.MemberEnd() ? nullptr : &it->value;
}

bool TComponentSettings::Has(const char* key) const { return member(key) != nullptr; }

// Leaves *out untouched on failure, which lets the overload below preset it with the default.
// Integers count as numbers too, so 2 and 2.0 both give 2.0f.
bool TComponentSettings::Number(const char* key, float* out) const {
    const rapidjson::Value* v = member(key);
    if (!v || !v->IsNumber())
        return false;
    const double d = v->GetDouble();
    // A value no float holds is no usable number.
    if (!std::isfinite(d) || std::fabs(d) > FLT_MAX)
        return false;
    *out = static_cast<float>(d);
    return true;
}

float TComponentSettings::Number(const char* key, float absent) const {
    float value = absent;
    return Number(key, &value) ? value : absent;
}

// A number written with a fraction is refused, not rounded: 3 is read, while 3.0 counts as absent.
bool TComponentSettings::Integer(const char* key, int* out) const {
    const rapidjson::Value* v = member(key);
    if (!v || !v->IsInt())
        return false;
    *out = v->GetInt();
    return true;
}

int TComponentSettings::Integer(const char* key, int absent) const {
    int value = absent;
    return Integer(key, &value) ? value : absent;
}

// A value of another type gives the default just as a missing key does, so 0 or "false" does not
// switch off a setting whose default is true.
bool TComponentSettings::Bool(const char* key, bool absent) const {
    const rapidjson::Value* v = member(key);
    if (!v || !v->IsBool())
        return absent;
    return v->IsTrue();
}

wxPoint TComponentSettings::Point(const char* key) const {
    const rapidjson::Value* v = member(key);
    return v ? jGetPoint(*v) : wxPoint(0, 0);
}

// The length is passed along so that a string with an embedded null character keeps its full text.
std::string TComponentSettings::String(const char* key) const {
    const rapidjson::Value* v = member(key);
    if (!v || !v->IsString())
        return std::string();
    return std::string(v->GetString(), v->GetStringLength());
}

// Valid indices run from 0 to size - 1. With 3 links, index 2 is taken, while index 3 fails and
// the warning reads "link 3 of 3". A null entry in the list fails the same way, and out is left as
// it was.
bool TComponentSettings::Link(const char* key, const TBrnObjRef& owner, TBrnObjRef& out) const {
    const int index = Integer(key, 0);
    if (index < 0 || static_cast<size_t>(index) >= m_links.size() || !m_links[index]) {
        warn(wxString::Format(L"component of object %s: \"%s\" selects link %d of %d", ownerName(owner), wxString(key),
                              index, static_cast<int>(m_links.size())));
        return false;
    }
    out = TBrnObjRef(m_links[index]);
    return true;
}

// Sorts a separate vector and then refills the caller's list in place. The sort has to be the
// stable one to keep the list order within a kind: kinds 4, 1, 4, 0 become 0, 1, 4, 4 with the
// first 4 still ahead of the second.
void SortComponentsByKind(TBList& components) {
    std::vector<TBrnObjRef> sorted;
    sorted.reserve(components.size());
    for (TBrennacObject* c : components)
        sorted.emplace_back(c);
    std::stable_sort(sorted.begin(), sorted.end(), [](const TBrnObjRef& a, const TBrnObjRef& b) {
        return a.GetInt(TTComponent::ComponentType) < b.GetInt(TTComponent::ComponentType);
    });
    components.clear();
    for (const TBrnObjRef& c : sorted)
        components.push_back(c, false);
}

void InstallShaderTimeCallback(TShader* shader) {
    if (!shader)
        return;
    // The lambda holds the plain pointer of the shader it is stored in, so it must not be copied
    // to another shader. The division is done in double before narrowing: 1500 ticks give 1.5.
    shader->boundCallback = [shader] {
        shader->SetFloat("time", static_cast<float>(static_cast<double>(SDL_GetTicks64()) / 1000.0));
    };
}

namespace {

// The stages of the first API the container has: the editor's "hlsl4",
// else the "glsl" of our own build. The probe stays quiet: only the
// missing fallback is worth a message.
bool loadStages(const std::string& container, ShaderInfo& pixel, ShaderInfo& vertex) {
    {
        // The log level is global, so it is put back right after the probe and before the early
        // return. Otherwise later messages would be affected as well.
        const int level = wxLog::loglevel;
        wxLog::loglevel = -1;
        const bool found =
            LoadShader(container, "", "hlsl4", "ps", &pixel) && LoadShader(container, "", "hlsl4", "vs", &vertex);
        wxLog::loglevel = level;
        if (found)
            return true;
    }
    return LoadShader(container, "", "glsl", "ps", &pixel) && LoadShader(container, "", "glsl", "vs", &vertex);
}

}  // namespace

// There are three outcomes to tell apart: null, a shader with *attach false because a stage was
// not found, and a shader with *attach true. The second is still returned, so callers must test
// *attach before drawing with it.
TShader* CreateComponentShader(const TBrnObjRef& shaderObject, const rapidjson::Value* uniforms, bool* attach) {
    if (attach)
        *attach = false;
    if (!g_subSys || shaderObject.IsEmpty())
        return nullptr;
    TShader* shader = g_subSys->CreateShader();
    if (!shader)
        return nullptr;
    const std::string text = shaderObject.GetStr(TTShader::ShaderCompiled).mb_str();
    // The decoded container serves twice, for compiling and for the uniform list that loadStages
    // reads from it.
    const std::string container = DecodeBase64Shader(text);
    shader->CompileFromMemory(container, std::string(shaderObject.GetName().mb_str()).c_str());
    ShaderInfo pixel;
    ShaderInfo vertex;
    if (!loadStages(container, pixel, vertex))
        return shader;
    for (const ShaderInfo::Uniform& u : pixel.uniforms) {
        if (u.type != eUniformFloat || u.name == "color")
            continue;
        // Comes before the test of the settings object, so the clock runs even for a component
        // without uniform settings, and a "time" value in the settings is not used.
        if (u.name == "time") {
            InstallShaderTimeCallback(shader);
            continue;
        }
        if (!uniforms || !uniforms->IsObject())
            continue;
        const auto it = uniforms->FindMember(u.name.c_str());
        if (it == uniforms->MemberEnd() || !it->value.IsNumber())
            continue;
        const double d = it->value.GetDouble();
        // The same limit as in TComponentSettings::Number: 1e39 does not fit a float, so that
        // uniform is not set here.
        if (std::isfinite(d) && std::fabs(d) <= FLT_MAX)
            shader->SetFloat(u.name.c_str(), static_cast<float>(d));
    }
    if (attach)
        *attach = true;
    return shader;
}

ParticleContainer* CreateParticleContainer(const wxString& settings, const TBrnObjRef& owner) {
    if (!L)
        return nullptr;
    // The height is noted before the chunk runs. It shows afterwards whether a value was returned,
    // and it is the level to go back to.
    const int top = lua_gettop(L);
    LuaDoStringWithReturn("return particleSystem:new(" + settings.mb_str() + ")", "particles");
    ParticleContainer* container = nullptr;
    if (lua_gettop(L) > top) {
        // Only our own particle handle is taken; any other value (a table,
        // a foreign userdata) stays Lua's.
        TParticleSystemLua* system = TakeParticleSystem(L, -1);
        container = ReleaseParticleContainer(system);
    }
    // The particle system must be taken before this line, since the reset drops the returned value
    // from the stack.
    lua_settop(L, top);
    if (!container)
        warn(wxString::Format(L"particle settings of object %s make no particle system", ownerName(owner)));
    return container;
}

namespace {

// Sets currentlyLoading for one call.
struct TComponentLoadingScope {
    // A null element leaves the variable as it is. The old value is kept and restored, so scopes
    // may be nested.
    explicit TComponentLoadingScope(EComponent* element) : previous(currentlyLoading) {
        if (element)
            currentlyLoading = element;
    }
    ~TComponentLoadingScope() { currentlyLoading = previous; }
    EComponent* previous;
};

}  // namespace

// A failed link does not stop the other from being read, so both problems are reported and the
// text may be kept without its font. Without "tx" and "ft" both select link 0. The result tells
// whether both links were found.
bool TComponentText::Read(const TComponentSettings& settings, const TBrnObjRef& owner) {
    alignment = settings.Integer("a", 0);
    offset = settings.Point("off");
    followsTransform = settings.Bool("r", false);
    TBrnObjRef link;
    bool complete = true;
    if (settings.Link("tx", owner, link))
        text = link;
    else
        complete = false;
    if (settings.Link("ft", owner, link))
        font = link;
    else
        complete = false;
    return complete;
}

void TComponentText::Start(EComponent* element, const TBrnObjRef& owner) const {
    if (text.IsEmpty() || !GameParts())
        return;
    TComponentLoadingScope loading(element);
    GameParts()->StartObjectText(text, owner, static_cast<TextAlignmentEnum>(alignment), font, offset,
                                 followsTransform);
}

// Only a missing file name makes this fail. An absent "s" reads as 0 and so gives the same warning
// as a written 0.
bool TComponentMovie::Read(const TComponentSettings& settings, const TBrnObjRef& owner) {
    file = wxString(settings.String("m"));
    if (file.empty())
        return false;
    offset = settings.Point("o");
    loop = settings.Bool("l", true);
    blend = settings.Bool("a", false);
    scale = settings.Number("s", 0.0f);
    if (scale == 0.0f)
        warn(wxString::Format(L"component of object %s: the movie %s has the size factor \"s\" 0 and is not drawn",
                              ownerName(owner), file));
    // Without "b" the first link is taken, and none when there is none; an
    // index outside the links plays the movie without a link.
    TBrnObjRef chosen;
    // The condition avoids a needless warning. No "b" and no links skips the lookup quietly, while
    // "b": 2 with one link calls Link, which warns and leaves link unset.
    if ((settings.Has("b") || !settings.Links().empty()) && settings.Link("b", owner, chosen))
        link = chosen;
    return true;
}

void TComponentMovie::Start(uint32_t entity) {
    if (file.empty() || !GameParts() || !GameParts()->AreMoviesEnabled() || entity == kNoEntity ||
        !EE()->IsAlive(entity))
        return;
    // The prefix is 8 characters long. It is cut from the member itself, so a second Start finds
    // the name already shortened.
    if (file.StartsWith(L"brnpath:"))
        file = file.Mid(8);
    TMovie* movie = StartSceneMovie(wxFileName(file), link);
    if (!movie)
        return;
    // Tested again after the start: if the entity is gone by now, no component could take the
    // movie over, so it is ended here.
    if (!EE()->IsAlive(entity)) {
        FinishAndDeleteMovie(movie);
        return;
    }
    movie->SetBlend(blend);
    movie->SetLoop(loop);
    // A movie already shown goes with its component's destroy callback.
    EE()->FRemove<RMovie>(entity);
    EE()->FAdd<RMovie>(entity, RMovie{movie, static_cast<float>(offset.x), static_cast<float>(offset.y), scale});
    EE()->FAssignOrReplace<ERenderable>(entity);
}

// The container belongs to this function from the call on, whatever the result, so the caller must
// not delete it after a false.
bool AttachComponentParticles(uint32_t entity, ParticleContainer* container) {
    if (!container)
        return false;
    EEntityHub* hub = EE();
    if (entity == kNoEntity || !hub->IsAlive(entity)) {
        delete container;
        return false;
    }
    // The old system's destroy callback deletes it.
    hub->FRemove<RParticles>(entity);
    hub->FAdd<RParticles>(entity, RParticles{container});
    hub->FAssignOrReplace<ERenderable>(entity);
    return true;
}

void ReadComponentShader(const TComponentSettings& settings, const TBrnObjRef& owner, uint32_t entity,
                         TShader*& shader) {
    // The first shader made wins. It also counts when it was not attached, so later shader
    // components of the element are passed over.
    if (shader)
        return;
    TBrnObjRef shaderObject;
    if (!settings.Link("sh", owner, shaderObject))
        return;
    const auto uniforms = settings.Root().FindMember("U");
    bool attach = false;
    shader = CreateComponentShader(shaderObject, uniforms == settings.Root().MemberEnd() ? nullptr : &uniforms->value,
                                   &attach);
    if (shader && attach && EE()->IsAlive(entity))
        EE()->FAssignOrReplace<TShader*>(entity, shader);
}

// The behaviour is returned even when the entity is no longer alive; only the render mark depends
// on the entity.
Struct* ReadComponentBehaviour(TBrennacObject* component, const TBrnObjRef& owner, uint32_t entity, int base,
                               int awakeSlot, int renderSlot, EComponent* loading) {
    Struct* behaviour = LoadBehaviour(owner, component, static_cast<int>(entity));
    if (!behaviour)
        return nullptr;
    {
        TComponentLoadingScope scope(loading);
        // A failing Awake is trapped and logged; the behaviour stays.
        ZbCallSlot(behaviour, awakeSlot);
    }
    EEntityHub* hub = EE();
    if (entity == kNoEntity || !hub->IsAlive(entity))
        return behaviour;
    // Drawing calls Render only for classes that override the base's.
    void** table = ZbBaseTable(static_cast<ZbBase>(base));
    // Compares the function pointers in the render slot of both tables. Equal pointers mean that
    // the class inherited the base's method.
    if (table && behaviour->vtable && behaviour->vtable[renderSlot] != table[renderSlot])
        hub->FAssignOrReplace<RObjBehRender>(entity);
    return behaviour;
}
