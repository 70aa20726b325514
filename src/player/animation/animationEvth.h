// A running animation that reacts to writes into its ActiveAnimation object:
// scripts and action parts change its frame range or switch it on there.
#pragma once

#include "data/brennacobject.h"
#include "player/animation/animationGame.h"

class THAnimation : public TGAnimation, public TEventHandlerInterface {
public:
    THAnimation(const TBrnObjRef& active, const TBrnObjRef& data);
    THAnimation(const TBrnObjRef& active, const TBrnObjRef& data, TAnimationSource source);
    ~THAnimation() override;
    void OnEvent(int field, TBrennacObject* object) override;
};
