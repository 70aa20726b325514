// The running scene's lightmap: a colour picture stretched over the scene
// that tints lightmap-affected objects and characters by the colour under
// their walk position, scaled by the scene's brightness, cross-fading from
// the old picture to a new one when a fade time was set.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "base/wxgeometry.h"

class TBrnObjRef;
class TPictureIO;

class TSceneLightmap {
public:
    TSceneLightmap();
    ~TSceneLightmap();
    TSceneLightmap(const TSceneLightmap&) = delete;
    TSceneLightmap& operator=(const TSceneLightmap&) = delete;

    // The next lightmap change blends over this time.
    void SetLightmapFadeTime(int ms);
    // Loads the scene's lightmap. The reference size is the game's window
    // resolution with each side replaced by the background's when above 0.
    void SetCurrentLightmap(const TBrnObjRef& scene, const wxSize& background, const wxSize& resolution);
    TPictureIO* GetLightMap() const { return lightmap.get(); }
    // The tint as 0xRRGGBB (top byte 0xFF for a plain brightness grey).
    unsigned GetTint(const TBrnObjRef& object, const wxPoint& point, float brightness) const;
    // One drawn frame of the cross fade at the engine tick `now`; a frame
    // advances the blend by at most 50 ms.
    void BlendStep(uint64_t now);
    // The scene ends: both pictures let their pixels go.
    void ClearPictures();

    // Lightmap pixels per scene pixel; a reference side of 0 or less gives 1.
    static float ScaleOf(int lightmapSide, int referenceSide);
    // A fraction as a colour channel: trunc(value x 255) modulo 256, so 1.5
    // gives 126 and -0.5 gives 129; what is no number gives 0.
    static unsigned ToChannel(double value);

    // The Lua function computing tints ("graphics.lightmapCallback"); empty
    // for none.
    static std::string LuaLightmapCallback;
    // The tick of the previous blend step, shared by all scenes; -1 before one.
    static int64_t oldTime;

    std::unique_ptr<TPictureIO> lightmap;
    std::unique_ptr<TPictureIO> previousLightmap;
    float lightmapScale[2] = {0, 0};
    float previousLightmapScale[2] = {0, 0};
    int lightmapFadeTime = 0;
    int lightmapFadeElapsed = 0;

private:
    unsigned sample(const TPictureIO& picture, const float scale[2], const wxPoint& point, float brightness) const;
};

// Registers "lightmapCallback" in the scripts' "graphics" table.
void InitLightmapLua();
