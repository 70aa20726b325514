/*
 * Gives scripts particle systems: a userdata handle points at a container made by the installed
 * factory, and its methods update and draw that container. New fills a system from a definition
 * table, and assignments to the handle change single parameters later; both paths use
 * particles_updateValue, which picks the setter by the value's type and the parameter's name. Many
 * parameters need an emitter, so it is created before its values are set. A handle may be without
 * a container, and then updating, drawing and assigning have no effect.
 */
#include "script/particlesLua.h"

#include <lua.hpp>

#include <cmath>
#include <cstdint>
#include <cstring>

#include "base/wxlog.h"
#include "script/luaconvert.h"

namespace {

constexpr const char* kParticlesMeta = "Brennac.TParticles";

TParticleFactory g_factory = nullptr;

struct ParticleHandle {
    TParticleSystemLua* container;
    // A scene object's system: the handle drives it but cannot hand it on.
    bool borrowed;
};

const char* const kEmitterTypes[] = {"line", "basic", "circle", "square", "box", "point", "image"};
const char* const kEmitterValues[] = {"length", "angle", "radius",   "innerRadius",
                                      "sizeX",  "sizeY", "duration", "directionToRotationOffset"};
// Arrays under these names go to SetMinMaxCurve and those of the next list to SetCurve. Apart from
// colorOverLife and center, an array under another name is logged as unknown.
const char* const kMinMaxCurves[] = {
    "emissionDirection", "life",       "velocity", "size", "weight", "spin", "angularVelocity",
    "motionRandomness",  "visibility", "rotation"};
const char* const kCurves[] = {
    "velocityOverLife",         "sizeOverLife",       "weightOverLife", "spinOverLife", "angularVelocityOverLife",
    "motionRandomnessOverLife", "visibilityOverLife", "numberOfEmitted"};

template <size_t N>
bool isOneOf(const char* name, const char* const (&names)[N]) {
    for (const char* n : names)
        if (std::strcmp(n, name) == 0)
            return true;
    return false;
}

void noField(const char* name) { wxLog::log(wxLOG_Error, L"no field %s in particle system", name); }

// The numbers of the array at index; false when an entry is no number.
bool readNumbers(lua_State* state, int index, std::vector<float>& out) {
    // Entries are judged by type, so the string "3" is no number here. On false, out keeps what
    // came before: {1, 2, "a"} leaves 1 and 2.
    const lua_Unsigned n = lua_rawlen(state, index);
    out.clear();
    for (lua_Unsigned i = 1; i <= n; ++i) {
        const bool number = lua_rawgeti(state, index, static_cast<lua_Integer>(i)) == LUA_TNUMBER;
        if (number)
            out.push_back(static_cast<float>(lua_tonumber(state, -1)));
        lua_pop(state, 1);
        if (!number)
            return false;
    }
    return true;
}

// The integer value of a number; 0 when it has a fraction.
int wholeOrZero(lua_State* state, int index) {
    if (lua_isinteger(state, index)) {
        const lua_Integer v = lua_tointeger(state, index);
        return v > INT32_MAX || v < INT32_MIN ? 0 : static_cast<int>(v);
    }
    const lua_Number n = lua_tonumber(state, index);
    // The negated range test also catches NaN, and it comes before the cast, which is undefined
    // for values an int cannot hold. 2.0 gives 2, while 2.5 and 3e9 give 0.
    if (!(n >= INT32_MIN && n <= INT32_MAX) || n != std::floor(n))
        return 0;
    return static_cast<int>(n);
}

}  // namespace

// Sets one parameter by name from the value at index (particles_updateValue).
void particles_updateValue(lua_State* state, TParticleSystemLua& c, const char* name, int index) {
    index = lua_absindex(state, index);
    // The value's type selects the names that are known: creationRate = 20 reaches its setter,
    // creationRate = "20" is logged as an unknown field. Types without a case, such as nil or a
    // function, are ignored without a log.
    switch (lua_type(state, index)) {
    case LUA_TBOOLEAN:
        if (std::strcmp(name, "directionToRotation") == 0 && c.HasEmitter())
            c.SetDirectionToRotation(lua_toboolean(state, index) != 0);
        else
            noField(name);
        return;
    case LUA_TNUMBER:
        if (std::strcmp(name, "imageChoice") == 0) {
            c.SetImageChoice(lua_tonumber(state, index), false);
        } else if (std::strcmp(name, "creationRate") == 0) {
            c.SetCreationRate(wholeOrZero(state, index));
        } else if (std::strcmp(name, "maximum") == 0) {
            c.SetMaximum(wholeOrZero(state, index));
        } else if (std::strcmp(name, "warmup") == 0) {
            c.SetWarmup(wholeOrZero(state, index));
        } else if (isOneOf(name, kEmitterValues) && c.HasEmitter()) {
            c.SetEmitterValue(name, static_cast<float>(lua_tonumber(state, index)));
        } else if (std::strcmp(name, "loops") == 0 && c.HasEmitter()) {
            c.SetLoops(brnLuaToInt(lua_tonumber(state, index)));
        } else {
            noField(name);
        }
        return;
    // For imageChoice it only matters that the value is a string, not what it says. For
    // transferMode any string but "add" switches additive off.
    case LUA_TSTRING:
        if (std::strcmp(name, "imageChoice") == 0)
            c.SetImageChoice(0.0, true);
        else if (std::strcmp(name, "transferMode") == 0)
            c.SetAdditive(std::strcmp(lua_tostring(state, index), "add") == 0);
        else
            noField(name);
        return;
    case LUA_TTABLE: {
        const bool minMax = isOneOf(name, kMinMaxCurves);
        const bool curve = isOneOf(name, kCurves);
        const bool color = std::strcmp(name, "colorOverLife") == 0;
        const bool center = std::strcmp(name, "center") == 0;
        if (!minMax && !curve && !color && !center) {
            noField(name);
            return;
        }
        // A known name is dropped without a log when there is no emitter, unlike the numbers
        // above, which then end in noField.
        if (!c.HasEmitter())
            return;
        std::vector<float> values;
        // Only center looks at this result, and it needs exactly two numbers. The curve setters
        // get whatever was read before the first bad entry.
        const bool numbers = readNumbers(state, index, values);
        if (center) {
            if (numbers && values.size() == 2)
                c.SetEmitterCenter(values[0], values[1]);
            else
                noField(name);
        } else if (minMax) {
            c.SetMinMaxCurve(name, values);
        } else if (curve) {
            c.SetCurve(name, values);
        } else {
            c.SetColorCurve(values);
        }
        return;
    }
    default: return;
    }
}

namespace {

ParticleHandle* checkHandle(lua_State* state) {
    return static_cast<ParticleHandle*>(luaL_checkudata(state, 1, kParticlesMeta));
}

// Strings of the list at index, "brnpath:" cut off.
void readImages(lua_State* state, int index, std::vector<std::string>& paths) {
    // Entries that are no strings are skipped, so later images move up: {"a", 5, "b"} makes "a"
    // image 0 and "b" image 1.
    const lua_Unsigned n = lua_rawlen(state, index);
    for (lua_Unsigned i = 1; i <= n; ++i) {
        if (lua_rawgeti(state, index, static_cast<lua_Integer>(i)) == LUA_TSTRING) {
            const char* path = lua_tostring(state, -1);
            if (std::strncmp(path, "brnpath:", 8) == 0)
                path += 8;
            paths.emplace_back(path);
        }
        lua_pop(state, 1);
    }
}

// Matches centres to images by counting the table entries of imageCenter. An entry without exactly
// two numbers still uses up its number: {{1, 2}, {3}, {5, 6}} sets images 0 and 2 when there are
// three images.
void readImageCenters(lua_State* state, int index, TParticleSystemLua& c) {
    lua_getfield(state, index, "imageCenter");
    if (lua_type(state, -1) == LUA_TTABLE) {
        const int centers = lua_gettop(state);
        int image = 0;
        lua_pushnil(state);
        while (lua_next(state, centers)) {
            if (lua_type(state, -1) == LUA_TTABLE) {
                const int entry = lua_gettop(state);
                float xy[2] = {0.0f, 0.0f};
                bool two = lua_rawlen(state, entry) == 2;
                for (int k = 0; k < 2 && two; ++k) {
                    two = lua_rawgeti(state, entry, k + 1) == LUA_TNUMBER;
                    if (two)
                        xy[k] = static_cast<float>(lua_tonumber(state, -1));
                    lua_pop(state, 1);
                }
                if (two && image < c.GetImageCount())
                    c.SetImageCenter(image, xy[0], xy[1]);
                ++image;
            }
            lua_pop(state, 1);
        }
    }
    lua_pop(state, 1);
}

// The index must be absolute, since values are pushed while it is in use. The type is fetched by
// name and the emitter made before the walk, because lua_next has no fixed order and the setters
// test HasEmitter.
void readEmitter(lua_State* state, int index, TParticleSystemLua& c) {
    lua_getfield(state, index, "emitterType");
    const std::string type = lua_type(state, -1) == LUA_TSTRING ? lua_tostring(state, -1) : "";
    lua_pop(state, 1);
    if (isOneOf(type.c_str(), kEmitterTypes)) {
        std::string image;
        bool alpha = false;
        if (type == "image") {
            lua_getfield(state, index, "image");
            if (lua_type(state, -1) == LUA_TSTRING) {
                image = lua_tostring(state, -1);
                if (image.rfind("brnpath:", 0) == 0)
                    image.erase(0, 8);
            }
            lua_getfield(state, index, "imageType");
            alpha = lua_type(state, -1) == LUA_TSTRING && std::strcmp(lua_tostring(state, -1), "alpha") == 0;
            lua_pop(state, 2);
        }
        c.CreateEmitter(type, image, alpha);
    } else {
        wxLog::log(wxLOG_Error, L"no emittertype %s", type.c_str());
    }
    lua_pushnil(state);
    while (lua_next(state, index)) {
        if (lua_type(state, -2) == LUA_TSTRING) {
            const char* key = lua_tostring(state, -2);
            // These three were used above; passed on, they would be logged as unknown fields.
            if (std::strcmp(key, "emitterType") != 0 && std::strcmp(key, "image") != 0 &&
                std::strcmp(key, "imageType") != 0)
                particles_updateValue(state, c, key, -1);
        }
        lua_pop(state, 1);
    }
}

// Walks the definition into the container. Holds nothing with a destructor
// across calls that may raise but the vectors of its helpers.
void readDefinition(lua_State* state, int index, TParticleSystemLua& c) {
    lua_pushnil(state);
    while (lua_next(state, index)) {
        if (lua_type(state, -2) == LUA_TSTRING) {
            const char* key = lua_tostring(state, -2);
            const int type = lua_type(state, -1);
            // At this level only numbers, strings and the tables images and emitter count; other
            // values, booleans included, are passed over without a log.
            if (type == LUA_TNUMBER || type == LUA_TSTRING) {
                particles_updateValue(state, c, key, -1);
            } else if (type == LUA_TTABLE && std::strcmp(key, "images") == 0) {
                std::vector<std::string> paths;
                readImages(state, lua_gettop(state), paths);
                c.SetImages(paths);
                // Takes the definition itself, where imageCenter stands beside images, and runs
                // after SetImages because centres beyond the image count are dropped.
                readImageCenters(state, index, c);
            } else if (type == LUA_TTABLE && std::strcmp(key, "emitter") == 0) {
                readEmitter(state, lua_gettop(state), c);
            }
        }
        lua_pop(state, 1);
    }
}

int New(lua_State* state) {
    auto* h = static_cast<ParticleHandle*>(lua_newuserdatauv(state, sizeof(ParticleHandle), 1));
    // Set before the metatable goes on, because from then on Gc can run for this handle and must
    // not find an uninitialised pointer.
    h->container = nullptr;
    h->borrowed = false;
    luaL_setmetatable(state, kParticlesMeta);
    if (!g_factory) {
        wxLog::log(wxLOG_Error, L"particle systems are not available");
        return 1;
    }
    // Stored in the handle at once, so an error raised while the definition is read leaves the
    // system to the collector.
    h->container = g_factory();
    if (!h->container)
        return 1;
    TParticleSystemLua& c = *h->container;
    // In particleSystem:new{...} the global table is argument 1 and the definition argument 2;
    // without both, the system keeps the state the factory gave it.
    if (lua_type(state, 1) == LUA_TTABLE && lua_type(state, 2) == LUA_TTABLE) {
        lua_pushnil(state);
        const bool any = lua_next(state, 2) != 0;
        // lua_next pushed a key and a value, but only if the table had an entry.
        if (any)
            lua_pop(state, 2);
        if (any)
            readDefinition(state, 2, c);
    }
    // Warm-up is a count of steps, not a time: a value of 50 calls Advance(16) fifty times before
    // the script gets the handle. The cap bounds how long that can block.
    int steps = c.GetWarmup();
    if (steps > kMaxWarmupSteps) {
        wxLog::log(wxLOG_Warning, L"particle system: %d warm-up steps, only %d run", steps, kMaxWarmupSteps);
        steps = kMaxWarmupSteps;
    }
    for (int i = 0; i < steps; ++i)
        c.Advance(16);
    return 1;
}

int UpdateSystem(lua_State* state) {
    if (ParticleHandle* h = checkHandle(state); h->container)
        h->container->Update();
    return 0;
}

float opacityArg(lua_State* state) { return static_cast<float>(luaL_optnumber(state, 2, 1.0)); }

int DrawSystem(lua_State* state) {
    ParticleHandle* h = checkHandle(state);
    // Read before the container is tested, so a wrong opacity raises even on an empty handle.
    const float opacity = opacityArg(state);
    if (h->container)
        h->container->Draw(opacity);
    return 0;
}

int UpdateDraw(lua_State* state) {
    ParticleHandle* h = checkHandle(state);
    const float opacity = opacityArg(state);
    if (h->container) {
        h->container->Update();
        h->container->Draw(opacity);
    }
    return 0;
}

int Gc(lua_State* state) {
    // The table particleSystem carries this metatable too, so Lua finalizes it as well.
    // luaL_testudata gives null for it where luaL_checkudata would raise.
    auto* h = static_cast<ParticleHandle*>(luaL_testudata(state, 1, kParticlesMeta));
    if (h) {
        delete h->container;
        h->container = nullptr;
    }
    return 0;
}

// ps.creationRate = 20 arrives as handle, name and value, so the value is at index 3. A key that
// is no string raises.
int NewIndex(lua_State* state) {
    ParticleHandle* h = checkHandle(state);
    luaL_checktype(state, 2, LUA_TSTRING);
    const char* name = lua_tostring(state, 2);
    if (h->container)
        particles_updateValue(state, *h->container, name, 3);
    return 0;
}

const luaL_Reg kParticleMethods[] = {
    {"new", New}, {"draw", DrawSystem}, {"update", UpdateSystem}, {"updateDraw", UpdateDraw}, {nullptr, nullptr},
};

// Only the methods are readable; parameters cannot be read back.
int Index(lua_State* state) {
    if (lua_type(state, 2) != LUA_TSTRING)
        return 0;
    const char* key = lua_tostring(state, 2);
    for (const luaL_Reg* m = kParticleMethods; m->name; ++m)
        if (std::strcmp(m->name, key) == 0) {
            lua_pushcfunction(state, m->func);
            return 1;
        }
    if (std::strcmp(key, "__index") == 0 || std::strcmp(key, "__newindex") == 0 || std::strcmp(key, "__gc") == 0) {
        lua_getmetatable(state, 1);
        lua_getfield(state, -1, key);
        return 1;
    }
    return 0;
}

}  // namespace

// Moves the system out: the caller owns it afterwards and the handle stays behind empty. Null
// comes back for a value that is no handle, for a borrowed system and for a handle already
// emptied.
TParticleSystemLua* TakeParticleSystem(lua_State* state, int index) {
    auto* h = static_cast<ParticleHandle*>(luaL_testudata(state, index, kParticlesMeta));
    if (!h || h->borrowed)
        return nullptr;
    TParticleSystemLua* system = h->container;
    h->container = nullptr;
    return system;
}

void PushBorrowedParticleSystem(lua_State* state, TParticleSystemLua* system) {
    auto* h = static_cast<ParticleHandle*>(lua_newuserdatauv(state, sizeof(ParticleHandle), 1));
    h->container = system;
    h->borrowed = true;
    luaL_setmetatable(state, kParticlesMeta);
}

void ClearParticleHandle(lua_State* state, int index) {
    auto* h = static_cast<ParticleHandle*>(luaL_testudata(state, index, kParticlesMeta));
    if (!h)
        return;
    delete h->container;
    h->container = nullptr;
}

// Returns the factory set before, so a caller can put it back. With null, New logs an error and
// hands out handles without a container.
TParticleFactory SetParticleFactory(TParticleFactory factory) {
    TParticleFactory old = g_factory;
    g_factory = factory;
    return old;
}

// One metatable serves the handles and the global table, so particleSystem:new is found through
// Index. Calling update or draw on that table raises, because it is no userdata handle.
int luaopen_Particles(lua_State* state) {
    luaL_newmetatable(state, kParticlesMeta);
    luaL_setfuncs(state, kParticleMethods, 0);
    lua_pushcfunction(state, Index);
    lua_setfield(state, -2, "__index");
    lua_pushcfunction(state, NewIndex);
    lua_setfield(state, -2, "__newindex");
    lua_pushcfunction(state, Gc);
    lua_setfield(state, -2, "__gc");
    // With this field set, getmetatable gives scripts the string instead of the table, and
    // setmetatable refuses to replace it on particleSystem.
    lua_pushliteral(state, "Brennac.TParticles");
    lua_setfield(state, -2, "__metatable");
    lua_newtable(state);
    lua_pushvalue(state, -2);
    lua_setmetatable(state, -2);
    lua_setglobal(state, "particleSystem");
    lua_pop(state, 1);
    return 0;
}
