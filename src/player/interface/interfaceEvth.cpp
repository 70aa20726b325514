// Running interfaces follow their data objects; game control makes them.
#include "player/interface/interfaceEvth.h"

#include "data/schema/interface.h"
#include "player/interface/button.h"
#include "player/gameParts.h"
#include "player/runtimeServices.h"

namespace {}  // namespace

// Keeps a running interface in step with its data object: the interface registers as an event
// handler on the object, and OnEvent turns a changed field into the matching TGInterface call. The
// factory further down makes THInterface for game control and passes scene, character and
// action-area requests to the factory that was installed before it. That earlier factory therefore
// has to be in place when InstallInterfaceRuntime is called.
THInterface::THInterface(const TBrnObjRef& iface) : TGInterface(iface) {
    if (!object.IsEmpty())
        object.RegisterEventHandler(this, false);
}

THInterface::~THInterface() { object.UnRegisterEventHandler(this); }

void THInterface::OnEvent(int field, TBrennacObject* /*changed*/) {
    switch (field) {
    case TTInterface::InterfaceButtons: ButtonsChanged(); break;
    case TTInterface::InterfaceOffset:
    case TTInterface::InterfaceDisplacement:
    case TTInterface::InterfaceSize:
        if (GameParts())
            GameParts()->AdjustInterfacesOnScreen(false, this);
        break;
    case TTInterface::InterfaceBorder: {
        std::vector<wxPoint> points;
        object.GetPoints(TTInterface::InterfaceBorder, points);
        SetPolygon(points);
        break;
    }
    // A duration of 0 applies the new alpha within the call, while the destination field below
    // fades over the time stored in the object.
    case TTInterface::InterfaceVisibility: SetDestAlpha(object.GetInt(TTInterface::InterfaceVisibility), 0); break;
    case TTInterface::InterfaceDestVisibility:
        SetDestAlpha(object.GetInt(TTInterface::InterfaceDestVisibility),
                     object.GetInt(TTInterface::InterfaceTimeToDestVisibility));
        break;
    case TTInterface::InterfaceVisible:
        UpdateActiveStatus();
        if (GameParts())
            GameParts()->AdjustInterfacesOnScreen(true, this);
        break;
    case TTInterface::InterfaceActiveCommand:
        // The true also hands the command on to the current character and the game object, not
        // just to the button pictures.
        SetActiveCommand(object.GetLink(TTInterface::InterfaceActiveCommand), true);
        break;
    case TTInterface::InterfaceItemsScrollPosition: {
        const int value = object.GetInt(TTInterface::InterfaceItemsScrollPosition);
        const int count = static_cast<int>(GetItems().size());
        // Brings the position back into 0 to count - 1: with 5 items 7 becomes 4 and -2 becomes 0,
        // and without items it becomes 0. The correction uses eSendNever because this handler is
        // already answering a change of the same field.
        if (value < 0 || value >= count)
            object.SetValue(TTInterface::InterfaceItemsScrollPosition, value < 0 || count == 0 ? 0 : count - 1,
                            eSendNever);
        TestActiveObjects();
        break;
    }
    default: break;
    }
}

void RenderButtonBehaviours(TButton* button) {
    if (button)
        button->RenderBehaviours();
}

void RenderInterfaceBehaviours(TGInterface* iface) {
    if (iface)
        iface->RenderBehaviours();
}

namespace {

// Makes THInterface; scenes and characters come from the factory installed
// before.
class TInterfaceFactory : public TRuntimeFactory {
public:
    TRuntimeFactory* previous = nullptr;
    std::unique_ptr<TRunningScene> NewScene() override { return previous->NewScene(); }
    std::unique_ptr<TRuntimeCharacter> NewCharacter(const TBrnObjRef& character) override {
        return previous->NewCharacter(character);
    }
    std::unique_ptr<TRuntimeInterface> NewInterface(const TBrnObjRef& iface) override {
        return std::make_unique<THInterface>(iface);
    }
    void InitActionAreas(TBrennac* game) override { previous->InitActionAreas(game); }
    void ClearActionAreas() override { previous->ClearActionAreas(); }
};

TInterfaceFactory interfaceFactory;

}  // namespace

void InstallInterfaceRuntime() {
    TRuntimeServices services = Runtime();
    // Without this test a second call would make the factory its own previous, and its forwarding
    // calls would recurse without end.
    if (services.factory == &interfaceFactory)
        return;
    interfaceFactory.previous = services.factory;
    services.factory = &interfaceFactory;
    SetRuntimeServices(services);
}
