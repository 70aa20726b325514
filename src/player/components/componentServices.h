// What the entity systems need of the objects that components point at
// (animations, texts, movies, particles, tile maps, scenes, characters, the
// behaviours of owners, the script error trap, the line drawing of the
// renderer). The hub sits below the game runtime, so the runtime installs its
// implementation here; the defaults draw pictures through the renderer and do
// nothing for the rest.
#pragma once

#include <cstdint>
#include <vector>

#include "base/wxgeometry.h"
#include "player/components/runtimeClasses.h"

struct TMatrix3;
class TSprite;
class TBrennacObject;
class TBrnObjRef;
class FunctionDef;
union MIR_val;
typedef union MIR_val MIR_val_t;
class TPictureIO;
class TShader;

// The end callbacks a movie held when it was asked for them.
struct EMovieEndCallbacks {
    void* scriptCallback = nullptr;  // typed-script callback object, or null
    int luaRef = -1;                 // Lua registry reference, or -1
};

class EComponentServices {
public:
    virtual ~EComponentServices() = default;

    // ---- script ----
    // Runs fn(context) under the typed-script error trap; false after a
    // script error (the trap reports it).
    virtual bool CallTrapped(void (*fn)(void*), void* context);
    // Calls a typed-script callback object with no arguments (under the trap).
    virtual void CallScriptCallback(void*) {}
    // Drops one strong reference of a typed-script object.
    virtual void ReleaseScriptObject(void*) {}
    // The script wrapper of a data object, with one strong reference for the
    // caller (BrnObj::Construct).
    virtual void* WrapObject(const TBrnObjRef&) { return nullptr; }
    // Runs a constructor with its argument slots under the trap; the new
    // object, or null after a script error.
    virtual void* ConstructScriptObject(FunctionDef*, unsigned long, MIR_val_t*) { return nullptr; }
    // The shader's script callback with the drawn data object.
    virtual void ShaderCallback(TShader*, TBrennacObject*) {}
    // The Render operation of every behaviour of the owner, in list order.
    virtual void RenderObjectBehaviours(TObject*) {}
    virtual void RenderButtonBehaviours(TButton*) {}
    virtual void RenderInterfaceBehaviours(TGInterface*) {}

    // ---- animations ----
    virtual bool AnimationCanDraw(TGAnimation*) { return false; }
    virtual void AnimationDraw(TGAnimation*, const TMatrix3&, float, unsigned, int, TShader*) {}
    // True when the running animation refers to a data object.
    virtual bool AnimationHasData(TGAnimation*) { return false; }
    virtual void AnimationSetPosition(TGAnimation*, const wxPoint&, float) {}
    // Releases the entity's ownership; hides the animation when none is left.
    virtual void AnimationHide(TGAnimation*, int) {}
    // The current frame's sprite (null without one) and its position.
    virtual const TSprite* AnimationCurrentSprite(TGAnimation*, wxPoint*) { return nullptr; }
    // The animation's size in percent (its data object's AnimationSize).
    virtual int AnimationSizePercent(TGAnimation*) { return 100; }
    // The screen rectangle of a 3D-model animation's frame; false otherwise.
    virtual bool AnimationModelRect(TGAnimation*, const wxRect&, wxRect*) { return false; }
    // The bounding rectangle of a bones animation; false otherwise.
    virtual bool AnimationBonesRect(TGAnimation*, wxRect*) { return false; }

    // ---- pictures, texts, particles, tile maps, panes ----
    virtual void PictureDraw(TPictureIO*, const TMatrix3&, float alpha, unsigned colour, float scale, TShader*);
    virtual void TextCalculate(TGText*, int) {}
    virtual void TextDetachOwner(TGText*, int) {}
    virtual void TextDraw(TGText*, const TMatrix3&, float) {}
    virtual void ParticlesUpdate(ParticleContainer*) {}
    virtual void ParticlesDraw(ParticleContainer*, const TMatrix3&, float) {}
    virtual void ParticlesDelete(ParticleContainer*) {}
    virtual void TileMapRender(TMXRenderer*, const TMatrix3&) {}
    virtual void TileMapDelete(TMXRenderer*) {}
    virtual void ScrollPaneRender(TextScrollPane*) {}

    // ---- movies ----
    virtual wxSize MovieSize(TMovie*) { return wxSize(0, 0); }
    // Draws the current frame; false when the movie has ended.
    virtual bool MovieNowaitDraw(TMovie*, float, float, float, float) { return false; }
    // Takes both end callbacks out of the movie, which keeps none.
    virtual EMovieEndCallbacks MovieTakeEndCallbacks(TMovie*) { return {}; }
    // Finishes and deletes the movie.
    virtual void MovieFinishAndDelete(TMovie*) {}

    // ---- scenes and characters ----
    virtual unsigned SceneGetTint(TGScene*, TBrennacObject*, const wxPoint&) { return 0xFFFFFF; }
    virtual void SceneDrawSaveGames(TGScene*) {}
    virtual void SceneDrawSaveGameNames(TGScene*) {}
    virtual int CharacterGetDirection(TGCharacter*) { return 0; }
    virtual void CharacterUpdateSpriteRect(TGCharacter*) {}
    virtual float WayCalculatedSize(TGWaySystem*, const wxPoint&) { return 100.0f; }

    // ---- renderer ----
    // A one-pixel line; colour is red | green << 8 | blue << 16.
    virtual void DrawLine(const wxPoint&, const wxPoint&, unsigned, float) {}
};

// The entity drawer's colours are 0xRRGGBB (red in bits 16 to 23, as tints
// are); the renderer takes red in the low byte. The draw hooks convert once,
// right before the renderer.
inline unsigned RendererColour(unsigned rrggbb) {
    return (rrggbb & 0xFF000000u) | (rrggbb & 0xFFu) << 16 | (rrggbb & 0xFF00u) | ((rrggbb >> 16) & 0xFFu);
}

// The installed services (the defaults until the runtime installs its own).
EComponentServices& ComponentServices();
// Null restores the defaults. The caller keeps ownership.
void SetComponentServices(EComponentServices* services);
// The defaults: a started player has installed its own in their place.
EComponentServices& DefaultComponentServices();
