// What every part of a running game may ask of the game it runs in: the
// game's data, its sound and fonts, the running scene, the characters and
// the mouse. Game control owns all of these and answers; the runtime's files
// include this header, never game control's own, so that they stand below it.
#pragma once

#include <vector>

#include "base/wxgeometry.h"
#include "data/brnobjref.h"

class TBrennacGame;
class TFontManager;
class TRunningScene;
class TRuntimeCharacter;
class TSoundInterface;

class TGameParts {
public:
    virtual ~TGameParts() = default;

    // The running game's database; null before a game is loaded.
    virtual TBrennacGame* GetGame() const = 0;
    // The game's own object (BrennacGame table row); empty without a game.
    virtual TBrnObjRef GetGameObject() const = 0;
    // Null in tools that run without sound.
    virtual TSoundInterface* GetSoundManager() const = 0;
    virtual TFontManager* GetFontManager() const = 0;
    // The scene being played; null between scenes.
    virtual TRunningScene* GetScene() const = 0;
    // The entity of the running engine object of a game object; -1 when none.
    virtual int GetObject(const TBrnObjRef& object) const = 0;
    virtual const std::vector<TRuntimeCharacter*>& GetCharacters() const = 0;
    virtual TRuntimeCharacter* GetCurrentCharacter() const = 0;
    virtual TRuntimeCharacter* FindCharacter(const TBrnObjRef& character) const = 0;
    // The mouse in game coordinates, as the last input left it.
    virtual const wxPoint& GetMousePos() const = 0;
};

// The running game's parts; null outside a running game.
TGameParts* GameParts();
