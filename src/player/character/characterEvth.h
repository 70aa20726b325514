// A running character that follows changes of its data and of the outfit it
// wears: whatever writes a field with notification reaches OnEvent, which
// re-applies only what that field affects.
#pragma once

#include "data/brennacobject.h"
#include "player/character/characterGame.h"

class THCharacter : public TGCharacter, public TEventHandlerInterface {
public:
    THCharacter(const TBrnObjRef& character, const TBrnObjRef& scene);
    ~THCharacter() override;

    void OnEvent(int field, TBrennacObject* previous) override;
    // A savegame may dress the character differently: the handler moves to
    // the loaded outfit first.
    void Load() override;

    // The outfit the handler is registered on (not the one linked now: a
    // link rewritten without notification must not leave it behind).
    const TBrnObjRef& GetWatchedOutfit() const { return m_outfit; }

private:
    void watchOutfit(const TBrnObjRef& outfit);
    void moveToScene(const TBrnObjRef& newScene, TBrennacObject* previous);
    void interfacesChanged();

    TBrnObjRef m_outfit;
};
