// The running scene's lightmap and the tints it gives.
#include "player/scene/sceneLightmap.h"

#include <lua.hpp>

#include <algorithm>
#include <cmath>

#include "base/wxlog.h"
#include "data/brnobjref.h"
#include "data/schema/scene.h"
#include "graphics/pictures/picture.h"
#include "script/argument.h"
#include "script/brnLua.h"
#include "script/luadebug.h"

namespace {

// The hook name whose failure was logged last: a hook that fails in every
// frame is reported once per name, not once per drawn object.
std::string g_failedHook;

int lightmapCallback(lua_State* state) {
    const char* name = lua_tostring(state, 1);
    TSceneLightmap::LuaLightmapCallback = name ? name : "";
    g_failedHook.clear();
    return 0;
}

// 0xRRGGBB from the picture's red-low packing.
unsigned toRRGGBB(unsigned redLow) { return (redLow & 0xFF) << 16 | (redLow & 0xFF00) | ((redLow >> 16) & 0xFF); }

unsigned interpolate(unsigned a, unsigned b, float t) {
    unsigned out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const float ca = static_cast<float>((a >> shift) & 0xFF), cb = static_cast<float>((b >> shift) & 0xFF);
        out |= (static_cast<unsigned>(ca * (1.0f - t) + cb * t) & 0xFF) << shift;
    }
    return out;
}

}  // namespace

std::string TSceneLightmap::LuaLightmapCallback;
int64_t TSceneLightmap::oldTime = -1;

TSceneLightmap::TSceneLightmap() = default;
TSceneLightmap::~TSceneLightmap() = default;

void TSceneLightmap::SetLightmapFadeTime(int ms) {
    lightmapFadeTime = ms;
    lightmapFadeElapsed = 0;
}

float TSceneLightmap::ScaleOf(int lightmapSide, int referenceSide) {
    return referenceSide > 0 ? static_cast<float>(lightmapSide) / static_cast<float>(referenceSide) : 1.0f;
}

unsigned TSceneLightmap::ToChannel(double value) {
    const double whole = std::trunc(value * 255.0);
    if (!std::isfinite(whole))
        return 0;
    // The remainder first: a huge value would not fit an integer.
    return static_cast<unsigned>(static_cast<int64_t>(std::fmod(whole, 256.0))) & 0xFFu;
}

void TSceneLightmap::SetCurrentLightmap(const TBrnObjRef& scene, const wxSize& background, const wxSize& resolution) {
    if (!lightmap)
        lightmap = std::make_unique<TPictureIO>();
    if (lightmapFadeTime <= 0 || !lightmap->GetMemoryData()) {
        lightmap->Clear();
        lightmapFadeTime = lightmapFadeElapsed = 0;
    } else {
        // The shown picture blends out while the new one loads. Each picture
        // keeps pixels of its own: a block shared between scenes could be
        // reallocated by the next scene's load while this one still draws.
        previousLightmap = std::move(lightmap);
        previousLightmapScale[0] = lightmapScale[0];
        previousLightmapScale[1] = lightmapScale[1];
        lightmap = std::make_unique<TPictureIO>();
    }
    const wxFileName path = scene.GetPath(TTScene::SceneLightMap);
    if (path.GetFullPath().empty()) {
        lightmap.reset();
        return;
    }
    if (!lightmap->LoadPicture(path, TPictureIO::eLoadPixelsOnly) || !lightmap->GetMemoryData()) {
        BRN_LOG(wxLOG_Warning, L"The lightmap '%s' could not be loaded", path.GetFullPath());
        lightmap.reset();
        previousLightmap.reset();
        return;
    }
    const int refWidth = background.width > 0 ? background.width : resolution.width;
    const int refHeight = background.height > 0 ? background.height : resolution.height;
    lightmapScale[0] = ScaleOf(lightmap->GetBmpWidth(), refWidth);
    lightmapScale[1] = ScaleOf(lightmap->GetBmpHeight(), refHeight);
}

unsigned TSceneLightmap::sample(const TPictureIO& picture, const float scale[2], const wxPoint& point,
                                float brightness) const {
    const int w = picture.GetBmpWidth(), h = picture.GetBmpHeight();
    const float fx = static_cast<float>(point.x) * scale[0], fy = static_cast<float>(point.y) * scale[1];
    // Clamped in float first: a huge point must not overflow the int.
    const int x = static_cast<int>(std::clamp(std::isfinite(fx) ? fx : 0.0f, 0.0f, static_cast<float>(w - 1)));
    const int y = static_cast<int>(std::clamp(std::isfinite(fy) ? fy : 0.0f, 0.0f, static_cast<float>(h - 1)));
    return toRRGGBB(picture.GetPixel(wxPoint(x, y), brightness)) & 0xFFFFFF;
}

unsigned TSceneLightmap::GetTint(const TBrnObjRef& object, const wxPoint& point, float brightness) const {
    if (!lightmap || !lightmap->GetMemoryData() || lightmap->GetBmpWidth() <= 0 || lightmap->GetBmpHeight() <= 0) {
        return 0xFF000000u + ToChannel(brightness) * 0x010101u;
    }
    unsigned c = sample(*lightmap, lightmapScale, point, brightness);
    if (lightmapFadeTime != 0 && previousLightmap && previousLightmap->GetMemoryData() &&
        previousLightmap->GetBmpWidth() > 0 && previousLightmap->GetBmpHeight() > 0) {
        const float t = static_cast<float>(lightmapFadeElapsed) / static_cast<float>(lightmapFadeTime);
        c = interpolate(sample(*previousLightmap, previousLightmapScale, point, brightness), c, t);
    }
    if (!LuaLightmapCallback.empty()) {
        TArgument o, blue, green, red, r1, r2, r3;
        o.Set(object);
        blue.Set(static_cast<double>(c & 0xFF) / 255.0);
        green.Set(static_cast<double>((c >> 8) & 0xFF) / 255.0);
        red.Set(static_cast<double>((c >> 16) & 0xFF) / 255.0);
        // The first output takes the last result: the function gets blue,
        // green, red and gives red, green, blue back.
        for (TArgument* r : {&r1, &r2, &r3})
            r->SetType(eArgFloat);
        std::vector<TArgument*> in{&o, &blue, &green, &red}, out{&r1, &r2, &r3};
        LuaDebugName("LightmapCallback");
        std::string error;
        if (LuaExecuteFunctionQuietly(LuaLightmapCallback, in, out, error)) {
            c = ToChannel(r1.GetFloat()) | ToChannel(r2.GetFloat()) << 8 | ToChannel(r3.GetFloat()) << 16;
        } else if (g_failedHook != LuaLightmapCallback) {
            g_failedHook = LuaLightmapCallback;
            BRN_LOG(wxLOG_Error, L"The lightmap callback '%s' failed: %s", wxString(LuaLightmapCallback),
                    wxString(error));
        }
    }
    return c;
}

void TSceneLightmap::BlendStep(uint64_t now) {
    if (lightmapFadeTime <= 0)
        return;
    const int64_t tick = static_cast<int64_t>(now);
    const int step = oldTime < 0 ? 0 : static_cast<int>(std::clamp<int64_t>(tick - oldTime, 0, 50));
    oldTime = tick;
    lightmapFadeElapsed += step;
    if (lightmapFadeElapsed > lightmapFadeTime) {
        lightmapFadeElapsed = lightmapFadeTime = 0;
        previousLightmap.reset();
        previousLightmapScale[0] = previousLightmapScale[1] = 0;
        oldTime = -1;
    }
}

void TSceneLightmap::ClearPictures() {
    if (lightmap)
        lightmap->Clear();
    if (previousLightmap)
        previousLightmap->Clear();
}

void InitLightmapLua() {
    TSceneLightmap::LuaLightmapCallback.clear();
    g_failedHook.clear();
    if (!L)
        return;
    LuaPushGlobalTable(L, "graphics");
    // Raw: the table's metatable refuses names it does not know.
    lua_pushstring(L, "lightmapCallback");
    lua_pushcfunction(L, lightmapCallback);
    lua_rawset(L, -3);
    lua_pop(L, 1);
}
