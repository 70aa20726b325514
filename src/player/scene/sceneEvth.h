// The running scene kept in step with changes of its scene object.
#pragma once

#include "data/brennacobject.h"
#include "player/scene/sceneGame.h"

class THScene : public TGScene, public TEventHandlerInterface {
public:
    THScene() = default;
    ~THScene() override;

    void RegisterEvents() override;
    void UnregisterEvents() override;
    void OnEvent(int field, TBrennacObject* object) override;

private:
    TBrnObjRef m_registered;
};
