// What the game texts need of the rest of the running game: the speaking
// character, and the game control's database, fonts, sound, scene and
// entities. Game control implements TTextGameControl and sets
// g_textGameControl; tests put a fake in its place.
#pragma once

#include <functional>
#include <utility>
#include <vector>

#include "base/wxgeometry.h"
#include "base/wxstring.h"
#include "data/brnobjref.h"

class TBrennac;
class TFontManager;
class TSignalSlot;
class TGText;

// The part of a character a text uses.
class TTextSpeaker {
public:
    virtual ~TTextSpeaker() = default;
    virtual TBrnObjRef GetObject() const = 0;  // the Character object
    virtual wxRect GetCurrentSpriteRect() const = 0;
    virtual wxPoint GetPosition() const = 0;
    virtual bool IsWalking() const = 0;
    virtual bool IsSpineAnimation() const = 0;
    virtual void StartTalkAnim(const std::vector<std::pair<float, int>>* cues, int soundId) = 0;
    virtual void StopTalkAnim() = 0;
    virtual void StopWalking(bool now) = 0;
    // The alpha of the character entity's colour component.
    virtual float GetAlpha() const = 0;
};

// The scene entity's scroll component.
struct TTextSceneScroll {
    float scrollX = 0, scrollY = 0;
    int visibleWidth = 0, visibleHeight = 0;
    int sceneWidth = 0, sceneHeight = 0;
};

class TTextGameControl {
public:
    virtual ~TTextGameControl() = default;
    virtual TBrennac* GetGame() const = 0;
    virtual TFontManager* GetFontManager() const = 0;
    virtual TSignalSlot* GetSoundManager() const = 0;
    virtual TBrnObjRef GetScene() const = 0;
    virtual TTextSceneScroll GetSceneScroll() const = 0;
    virtual TTextSpeaker* GetCharacterPointer(const TBrnObjRef& character) const = 0;
    // Removes the entity's RText component showing `text` (its destroy
    // callback detaches the text first).
    virtual void RemoveTextComponent(int entity, TGText* text) = 0;
};

extern TTextGameControl* g_textGameControl;

// Hooks of typed scripts: text hooks see every new part; render hooks may
// draw a text themselves (true) and may move its position.
struct TTextTypedHooks {
    std::vector<std::function<void(const TBrnObjRef& activeText)>> text;
    std::vector<std::function<bool(const TBrnObjRef& activeText, const std::vector<wxString>& lines,
                                   const std::vector<int>& widths, wxPoint& position, float alpha, int alignment)>>
        render;
};
TTextTypedHooks& TextTypedHooks();
