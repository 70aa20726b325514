// The component tree: Component (the base of every widget), Container (owns
// children and a sizer, routes events to the focus, capture and mouse-focus
// children) and BaseContainer (the root: overlays, deferred deletion, the
// clip stack, after-draw callbacks and the mouse cursor).
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "base/wxgeometry.h"
#include "gui/gui.h"

class BaseContainer;
class Container;
class CssSkinnedObject;
class GuiCursor;
class Layout;
class ScrollPane;
class Sizer;
class TPictureIO;
struct SDL_Cursor;

enum eCursor : int32_t {
    cursorDefault = 0,
    cursorArrow = 1,
    cursorIBeam = 2,
    cursorWait = 3,
    cursorCrosshair = 4,
    cursorWaitArrow = 5,
    cursorSizeNWSE = 6,
    cursorSizeNESW = 7,
    cursorSizeWE = 8,
    cursorSizeNS = 9,
    cursorSizeAll = 10,
    cursorNo = 11,
    cursorHand = 12,
    cursorPicture = 13,
};

// The global draw offset: each widget draws its rectangle at (roffsetx, roffsety).
extern float roffsetx, roffsety;

class Component : public EventHandler {
public:
    using Handler = std::function<bool(Event*)>;

    explicit Component(const char* domName);
    ~Component() override;

    bool ProcessEvent(Event* e) override;
    virtual void Render() {}
    virtual void Resize();
    virtual void ReloadSkin();
    virtual void Resize(int, int) {}
    virtual void GetRealPos(int& x, int& y, bool flag);
    virtual void SetFocus();
    virtual bool ProcessEvent(const Event& e);
    virtual void RefreshSize() {}
    virtual void InformDeletion(Component*) {}
    virtual void BuildDomHierarchy(std::vector<std::string>& out);
    virtual eCursor GetCursor(GuiCursor*& picture);
    virtual void Scissor(const rect& r);
    virtual void Enable(bool on) { enabled = on; }
    virtual Component* GetComponentUnderMouse(point) { return this; }
    virtual Component* GetRecursiveFocusComponent() { return this; }
    virtual BaseContainer* GetBase();
    virtual void SetDirty();
    virtual void DebugDraw();

    // Queries that later widgets answer, so that this layer names none of them.
    // A switchable component does not take the focus on a press.
    virtual bool IsSwitchable() const { return false; }
    // Overlays that belong to some other object (tooltips, popups, completion
    // lists): a dying root unlists them instead of deleting them.
    virtual bool OwnedElsewhere() const { return false; }
    // Content that applies a scroll pane's offset itself (list boxes).
    virtual bool AppliesOwnScroll() const { return false; }
    virtual Container* AsContainer() { return nullptr; }
    // The skinned-object part of the widget, or null.
    CssSkinnedObject* Skinned();

    void Bind(int32_t type, const Handler& h) { handlers.emplace_back(type, h); }
    void AddHandler(int32_t type, Handler h) { handlers.emplace_back(type, std::move(h)); }

    void WantsFocus() { SetFocus(); }
    bool HasFocus() const;
    bool HasMouseFocus() const;
    bool HasCapture() const;
    void CaptureMouse();
    void FreeMouse();
    void SetCanReceiveDblClick() { canReceiveDblClick = true; }
    bool CanReceiveDblClick() const { return canReceiveDblClick; }

    void SetDomName(const char* n) { domName = n ? n : ""; }
    void SetExtraDomName(const char* n) { extraDomName = n ? n : ""; }
    const std::string& GetDomName() const { return domName; }
    const std::string& GetDomNameExtra() const { return extraDomName; }
    void SetCursor(eCursor c) { cursor = c; }
    void SetCursor(GuiCursor* c) {
        guiCursor = c;
        cursor = cursorPicture;
    }

    void Show(bool on = true) { shown = on; }
    void Hide() { shown = false; }
    bool IsShown() const { return shown; }
    void Disable() { enabled = false; }
    bool IsEnabled() const;
    bool IsDirty() const { return dirty; }
    Container* GetParent() const { return parent; }
    void SetParent(Container* p) { parent = p; }
    rect* getPosition() { return &position; }
    void SetPosition(const rect& r) { position = r; }
    void SetPosition(int x, int y) {
        position.x = float(x);
        position.y = float(y);
    }
    guisize GetSize() const { return guisize(position.width, position.height); }
    void SetMaxSize(const guisize& s);
    guisize GetMaxSize() const { return maxSize; }
    void SetMinSize(const guisize& s);
    ScrollPane* GetScrollPane() const { return scrollPane; }
    void Scissor();
    // Queues the component for deletion at the root's next event; the caller
    // has taken it out of the tree.
    void MarkGC();

    rect position;
    guisize minSize;
    guisize maxSize{kUnbounded, kUnbounded};
    std::vector<std::pair<int32_t, Handler>> handlers;
    Container* parent = nullptr;
    struct {
        int32_t x = 0, y = 0;
    } scrollOffset;
    ScrollPane* scrollPane = nullptr;
    eCursor cursor = cursorDefault;
    GuiCursor* guiCursor = nullptr;
    bool shown = true;
    bool enabled = true;
    bool dirty = false;
    bool maxSizeSet = false;
    bool canReceiveDblClick = false;
    std::string domName;
    std::string extraDomName;

protected:
    // Runs the bound handlers; true when one used the event.
    bool runHandlers(Event* e);

private:
    CssSkinnedObject* m_skinned = nullptr;
    bool m_skinChecked = false;
};

class Container : public Component {
public:
    explicit Container(const char* domName);
    ~Container() override;

    using Component::ProcessEvent;
    bool ProcessEvent(Event* e) override;
    void Render() override;
    void Resize() override;
    void ReloadSkin() override;
    void Resize(int w, int h) override;
    bool ProcessEvent(const Event& e) override;
    void RefreshSize() override;
    void InformDeletion(Component* c) override;
    eCursor GetCursor(GuiCursor*& picture) override;
    Component* GetComponentUnderMouse(point p) override;
    Component* GetRecursiveFocusComponent() override;
    void DebugDraw() override;
    Container* AsContainer() override { return this; }

    std::vector<Component*>& GetChildren() { return children; }
    // Appends c and makes this its parent.
    void AddChild(Component* c);
    void RemoveChild(Component* c);
    void ClearChildren() { children.clear(); }
    bool HasChild(Component* c) const;
    void SetSizer(Sizer* s);
    Sizer* GetSizer() const { return sizer; }
    // Builds a declarative layout into this container.
    void LayoutCreator(Layout* layout);
    Component* GetFocusComponent() const { return focus; }
    Component* GetMouseFocusComponent() const { return mouseFocus; }
    Component* GetCaptureComponent() const { return capture; }
    bool IsDying() const { return dying; }

    Sizer* sizer = nullptr;
    std::vector<Component*> children;
    Component* mouseFocus = nullptr;
    Component* focus = nullptr;
    Component* capture = nullptr;

protected:
    void refreshStyles();
    // Clears the three child references where they name c.
    void forget(Component* c);
    bool dying = false;
};

class BaseContainer : public Container {
public:
    BaseContainer();
    ~BaseContainer() override;

    static BaseContainer* instance;

    using Container::ProcessEvent;
    bool ProcessEvent(Event* e) override;
    void Render() override;
    void Resize() override;
    void Resize(int w, int h) override;
    void GetRealPos(int&, int&, bool) override {}
    bool ProcessEvent(const Event& e) override;
    void InformDeletion(Component* c) override;
    void Scissor(const rect& r) override;
    Component* GetComponentUnderMouse(point p) override;
    BaseContainer* GetBase() override { return this; }
    void SetDirty() override { dirty = true; }
    void DebugDraw() override;

    void AddOverlay(Component* c);
    void AddModalOverlay(Component* c);
    void RemoveOverlay(Component* c);
    bool HasOverlay(Component* c) const;
    bool HasModalOverlay() const;
    void AddToDelete(Component* c);

    void DrawAfterwards(Component* c, std::function<void()> f);
    void ClearDrawAfterwards(Component* c);
    void NextFrame(std::function<void()> f) { nextFrame.push_back(std::move(f)); }

    void ScissorDisable();
    wxRect GetScissor() const;
    void RestoreScissor();
    void SetCursorSDL(eCursor c);
    bool IsDestroyed() const { return destroyed; }
    // Deletes what is queued for deletion (the start of a routed event does it).
    void DeleteQueued();

    std::vector<Component*> overlays;
    std::vector<bool> modal;
    bool overlaysChanged = false;
    GuiCursor* shownGuiCursor = nullptr;
    eCursor shownCursor = cursorDefault;
    point mousePos;
    std::vector<std::pair<Component*, std::function<void()>>> drawAfterwards;
    std::vector<rect> scissorStack;
    std::vector<std::function<void()>> nextFrame;

private:
    void clearRefs(Component* c);
    void toBackend(const rect& r);
    SDL_Cursor* systemCursor(int sdlId);
    bool destroyed = false;
    SDL_Cursor* m_cursors[12] = {};
};

// The deferred-deletion set that MarkGC and AddToDelete share: each component
// at most once; a dying component takes itself out.
std::vector<Component*>& compToDelete();

// The intersection of a and b into a; width and height both 0 when empty.
void Intersect(rect& a, const rect& b);

// A picture cursor: shown by the root at the mouse minus the hot spot.
class GuiCursor {
public:
    GuiCursor() = default;
    virtual ~GuiCursor();
    GuiCursor(const GuiCursor&) = delete;
    GuiCursor& operator=(const GuiCursor&) = delete;
    TPictureIO* picture = nullptr;
    struct {
        int32_t x = 0, y = 0;
    } hotSpot;
};
