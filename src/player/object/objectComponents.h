// Reading component objects of scene elements: the settings text with its
// short keys, the links the settings select by index, and the pieces that
// scene objects, buttons and interfaces build alike (the shader with its
// "time" uniform, particle systems made by the Lua chunk).
#pragma once

#include <string>

#include <rapidjson/document.h>

#include "base/wxgeometry.h"
#include "base/wxstring.h"
#include "data/brnobjref.h"
#include "player/object/componentKinds.h"
#include "player/object/componentParts.h"

class EComponent;
class TBrennacObject;
class TShader;
class ParticleContainer;
struct Struct;

// One component's settings. A value of the wrong JSON type, or an integer
// that does not fit an int, reads as absent.
class TComponentSettings {
public:
    // False when the text is not a JSON object (the component is then
    // passed over without a message).
    bool Read(const TBrnObjRef& component);

    const TBrnObjRef& Component() const { return m_component; }
    int Kind() const { return m_kind; }
    const rapidjson::Value& Root() const { return m_doc; }
    const TBList& Links() const { return m_links; }

    bool Has(const char* key) const;
    // True (and *out set) when the key holds a number that fits a float.
    bool Number(const char* key, float* out) const;
    float Number(const char* key, float absent = 0.0f) const;
    // True (and *out set) when the key holds a JSON integer within int range.
    bool Integer(const char* key, int* out) const;
    int Integer(const char* key, int absent = 0) const;
    // True only for the literal true; absent gives the default.
    bool Bool(const char* key, bool absent = false) const;
    // Members "x" and "y", each truncated towards zero; missing ones 0.
    wxPoint Point(const char* key) const;
    std::string String(const char* key) const;
    // The link the index under key selects (0 when absent). An index
    // outside the links is an error in the data: false, with a warning
    // naming the owner and the key.
    bool Link(const char* key, const TBrnObjRef& owner, TBrnObjRef& out) const;

private:
    const rapidjson::Value* member(const char* key) const;

    TBrnObjRef m_component;
    rapidjson::Document m_doc;
    TBList m_links;
    int m_kind = -1;
};

// The sort of an element's components: by kind, a kind's components in
// their list order.
void SortComponentsByKind(TBList& components);

// The shader of a shader component, compiled from the shader object's
// "ShaderCompiled" text, with the float uniforms of the pixel stage set from
// the settings object (never "color") and the time callback installed when
// that stage has a float "time". Null without a graphics backend. *attach
// tells whether both stages were found, so that the element draws with it.
TShader* CreateComponentShader(const TBrnObjRef& shaderObject, const rapidjson::Value* uniforms, bool* attach);
// Sets "time" to the seconds since start each time the shader is bound.
void InstallShaderTimeCallback(TShader* shader);

// Runs "return particleSystem:new(<settings>)" and takes the particle system
// it returns; null when the chunk fails or returns anything but a particle
// system (with a warning naming the owner). The Lua stack keeps its height.
ParticleContainer* CreateParticleContainer(const wxString& settings, const TBrnObjRef& owner);

// Replaces the entity's particle system by the container, which the entity
// owns from now on; a dead entity deletes it. False when not attached.
bool AttachComponentParticles(uint32_t entity, ParticleContainer* container);

// The shader of a shader component when the element has none yet; attached
// to the entity when both stages load.
void ReadComponentShader(const TComponentSettings& settings, const TBrnObjRef& owner, uint32_t entity,
                         TShader*& shader);

// The typed-script behaviour of a behaviour component, awakened under the
// error trap (with the element in currentlyLoading when loading is given);
// the entity gets RObjBehRender when its class overrides the base's Render.
// Null when no behaviour could be made.
Struct* ReadComponentBehaviour(TBrennacObject* component, const TBrnObjRef& owner, uint32_t entity, int base,
                               int awakeSlot, int renderSlot, EComponent* loading);
