// The data-change handler of a running interface, and the installation of
// interfaces, buttons and items into game control's runtime.
#pragma once

#include "data/brennacobject.h"
#include "player/interface/interfaceGame.h"

class TButton;

class THInterface : public TGInterface, public TEventHandlerInterface {
public:
    explicit THInterface(const TBrnObjRef& iface);
    ~THInterface() override;
    void OnEvent(int field, TBrennacObject* object) override;
};

// The hub's Render calls of button and interface behaviours.
void RenderButtonBehaviours(TButton* button);
void RenderInterfaceBehaviours(TGInterface* iface);

// Game control makes THInterface from now on; dragged items, the behaviours
// of buttons and the placeholders of items are served by these runtimes.
void InstallInterfaceRuntime();
