/*
 * Routes events, focus and drawing through a tree of components and manages their lifetime. Input
 * enters at the BaseContainer, is offered to the overlays from the top down and then to the tree,
 * where each Container shifts the position into its child's coordinates. Containers remember which
 * child has capture, mouse focus and keyboard focus, and destructors report to the parent so that
 * those pointers are dropped. Drawing walks the same tree with the origin accumulated in two
 * globals. A component that must outlive its own handler is queued with MarkGC and deleted when a
 * later event reaches the root.
 */
#include "gui/component.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <typeinfo>

#include "fonts/font.h"
#include "graphics/pictures/picture.h"
#include "gui/guidraw.h"
#include "gui/sizer.h"
#include "gui/skinmanager.h"

// Origin of whatever is being drawn. A container adds the child's position before its Render and
// subtracts it afterwards, so changes must balance.
float roffsetx = 0, roffsety = 0;
// The root that parentless components fall back on; the last one constructed wins.
BaseContainer* BaseContainer::instance = nullptr;

// The list is allocated once and not freed, so components destroyed during program exit can still
// take themselves off it.
std::vector<Component*>& compToDelete() {
    static std::vector<Component*>* list = new std::vector<Component*>;
    return *list;
}

namespace {

// Removes every occurrence and does nothing if c is absent.
void unlist(std::vector<Component*>& v, Component* c) { v.erase(std::remove(v.begin(), v.end(), c), v.end()); }

// Moves the event's position into c's coordinates, and back.
void toChild(Event* e, const Component* c) {
    // Truncates, so with fractional positions the way back may differ by one: 10 - 3.5 gives 6,
    // and 6 + 3.5 gives 9.
    e->x = int(float(e->x) - c->position.x);
    e->y = int(float(e->y) - c->position.y);
}
void fromChild(Event* e, const Component* c) {
    e->x = int(float(e->x) + c->position.x);
    e->y = int(float(e->y) + c->position.y);
}

// Sends e to the container's capture child in its coordinates; false
// without one.
bool sendToCapture(Container& c, Event* e) {
    if (!c.capture)
        return false;
    Component* t = c.capture;
    toChild(e, t);
    // The child may free the capture or be deleted in here, so the field is read again and t is
    // not touched. If the capture is gone, e stays in the child's coordinates; callers therefore
    // return at once on true.
    t->ProcessEvent(e);
    if (c.capture)
        fromChild(e, c.capture);
    return true;
}

// The old mouse-focus child hears that the mouse left, the new one that it came.
void moveMouseFocus(Container& c, Component* to) {
    if (Component* old = c.mouseFocus) {
        Event leave(evLeave);
        old->ProcessEvent(&leave);
    }
    // Set before the enter event, so the child already sees itself as having mouse focus in its
    // handler.
    c.mouseFocus = to;
    Event enter(evEnter);
    to->ProcessEvent(&enter);
}

}  // namespace

// ------------------------------------------------------------------ Component

Component::Component(const char* name) : domName(name ? name : "") {}

// Leaving the queue prevents a second deletion by DeleteQueued, and telling the parent clears its
// pointers to this object.
Component::~Component() {
    unlist(compToDelete(), this);
    if (parent)
        parent->InformDeletion(this);
}

// The cast runs once and its result, even null, is kept. A first call from a constructor would
// store the answer for a half-built object.
CssSkinnedObject* Component::Skinned() {
    if (!m_skinChecked) {
        m_skinned = dynamic_cast<CssSkinnedObject*>(this);
        m_skinChecked = true;
    }
    return m_skinned;
}

bool Component::runHandlers(Event* e) {
    // Handlers bound while the list runs wait for the next event.
    const size_t n = handlers.size();
    for (size_t i = 0; i < n; ++i) {
        // A handler bound to -1 hears every event type.
        if (handlers[i].first != -1 && handlers[i].first != e->type)
            continue;
        // Called through a copy, because a handler that binds another can make the vector move its
        // elements.
        Handler h = handlers[i].second;
        if (h(e))
            return true;
    }
    return false;
}

bool Component::ProcessEvent(Event* e) { return runHandlers(e); }

// Routing rewrites the event's coordinates, so a copy protects the caller's event.
bool Component::ProcessEvent(const Event& e) {
    Event copy(e);
    return ProcessEvent(&copy);
}

void Component::Resize() {
    if (CssSkinnedObject* s = Skinned())
        s->RefreshStyle();
}

void Component::ReloadSkin() {
    if (CssSkinnedObject* s = Skinned())
        s->ReloadStyle();
}

// Climbs to the root adding each position: x = 5 in a child at 10 whose parent is at 100 becomes
// 115.
void Component::GetRealPos(int& x, int& y, bool flag) {
    x = int(float(x) + position.x);
    y = int(float(y) + position.y);
    if (parent)
        parent->GetRealPos(x, y, flag);
}

// The parent hears first, so it has stored the new focus and told the old one before this
// component reacts.
void Component::SetFocus() {
    const Event e = Event::FocusEvent(evFocusSet, this);
    if (parent && parent->focus != this)
        parent->ProcessEvent(e);
    ProcessEvent(e);
}

// Ancestors write first, so the path reads from the root down to this component.
void Component::BuildDomHierarchy(std::vector<std::string>& out) {
    if (parent)
        parent->BuildDomHierarchy(out);
    out.push_back(domName);
}

eCursor Component::GetCursor(GuiCursor*& picture) {
    picture = guiCursor;
    return cursor;
}

// Shifts r from this component's coordinates into the parent's at each level, until the root
// applies it. Without a parent nothing is clipped.
void Component::Scissor(const rect& r) {
    if (parent)
        parent->Scissor(rect(r.x + position.x, r.y + position.y, r.width, r.height));
}

// position is already in the parent's coordinates, so it is passed on unshifted.
void Component::Scissor() {
    if (parent)
        parent->Scissor(position);
}

// A detached component gets the current root, which is null when none exists.
BaseContainer* Component::GetBase() { return parent ? parent->GetBase() : BaseContainer::instance; }

void Component::SetDirty() {
    dirty = true;
    if (BaseContainer* b = GetBase())
        b->SetDirty();
}

void Component::DebugDraw() {
    guiPainter().Frame(wxRect(int(roffsetx), int(roffsety), int(position.width - 2), int(position.height - 2)), 0xffff,
                       0.7f);
    curFont.RenderString(roffsetx + 5, roffsety + 5, typeid(*this).name(), 1, nullptr, false, nullptr, nullptr, 0);
}

bool Component::HasFocus() const { return parent && parent->focus == this; }
bool Component::HasMouseFocus() const { return parent && parent->mouseFocus == this; }
bool Component::HasCapture() const { return parent && parent->capture == this; }

// Sent as an event so that every ancestor stores its own child on the path; the root can then
// steer the mouse down that chain.
void Component::CaptureMouse() {
    if (parent)
        parent->ProcessEvent(Event::FocusEvent(evCapture, this));
}

void Component::FreeMouse() {
    if (parent)
        parent->ProcessEvent(Event::FocusEvent(evFreeMouse, this));
}

// A disabled ancestor disables everything below it.
bool Component::IsEnabled() const {
    for (const Component* c = this; c; c = c->parent)
        if (!c->enabled)
            return false;
    return true;
}

// Scales by DPI except for kUnbounded, which must stay exact because later code compares against
// it. The flag keeps Container::RefreshSize from replacing this size with the sizer's.
void Component::SetMaxSize(const guisize& s) {
    maxSizeSet = true;
    const float d = SkinManager::Dpi();
    maxSize.width = s.width == kUnbounded ? s.width : s.width * d;
    maxSize.height = s.height == kUnbounded ? s.height : s.height * d;
}

void Component::SetMinSize(const guisize& s) {
    const float d = SkinManager::Dpi();
    minSize.width = s.width == kUnbounded ? s.width : s.width * d;
    minSize.height = s.height == kUnbounded ? s.height : s.height * d;
}

// Queues a component once however often it is marked; a second entry would mean a second delete.
void Component::MarkGC() {
    std::vector<Component*>& l = compToDelete();
    if (std::find(l.begin(), l.end(), this) == l.end())
        l.push_back(this);
}

GuiCursor::~GuiCursor() { delete picture; }

// ------------------------------------------------------------------ Container

Container::Container(const char* name) : Component(name) {}

Container::~Container() {
    // From here InformDeletion leaves the list and the sizer alone, since this loop is emptying
    // the list itself.
    dying = true;
    // Children are taken from the list one by one, so each is deleted once
    // whatever their destructors do.
    while (!children.empty()) {
        Component* c = children.front();
        children.erase(children.begin());
        forget(c);
        delete c;
    }
    delete sizer;
    sizer = nullptr;
}

// Ownership passes to the container, which deletes its children. Null is ignored, but a duplicate
// is not detected, so add each child once.
void Container::AddChild(Component* c) {
    if (!c)
        return;
    children.push_back(c);
    c->SetParent(this);
}

// Must run whenever a child leaves, or later events would be sent to a stale pointer.
void Container::forget(Component* c) {
    if (capture == c)
        capture = nullptr;
    if (mouseFocus == c)
        mouseFocus = nullptr;
    if (focus == c)
        focus = nullptr;
}

// Gives the child back without deleting it. Its parent pointer is not changed here.
void Container::RemoveChild(Component* c) {
    unlist(children, c);
    forget(c);
}

bool Container::HasChild(Component* c) const {
    return std::find(children.begin(), children.end(), c) != children.end();
}

// The container deletes the sizer it holds when it dies; one replaced here is not deleted.
void Container::SetSizer(Sizer* s) {
    sizer = s;
    if (s)
        s->SetParent(this);
}

// Called from a child's destructor, so c may be compared but not used. The sizer has to forget it
// as well, or the next layout would touch it.
void Container::InformDeletion(Component* c) {
    forget(c);
    if (!dying) {
        unlist(children, c);
        if (sizer)
            sizer->Forget(c);
    }
}

bool Container::ProcessEvent(const Event& e) {
    Event copy(e);
    return ProcessEvent(&copy);
}

bool Container::ProcessEvent(Event* e) {
    // Moves the position into content coordinates: with an offset of -50, y = 10 means 60 in the
    // content.
    if (scrollPane) {
        e->x -= scrollOffset.x;
        e->y -= scrollOffset.y;
    }
    // The result is ignored, so the container's own handlers cannot stop the routing below.
    runHandlers(e);
    switch (e->type) {
    case evFocusSet: {
        Component* t = e->target;
        if (t == this)
            return true;
        Component* old = focus;
        // Stored before the old child is told, so that child no longer counts as focused inside
        // its handler.
        focus = t;
        if (old && old != t)
            old->ProcessEvent(Event(evFocusLost));
        // Focus climbs too, so a chain of focus pointers leads from the root to the component, and
        // keys can follow it down.
        if (parent && parent->focus != this)
            parent->ProcessEvent(Event::FocusEvent(evFocusSet, this));
        return false;
    }
    case evFocusLost:
        // The loss goes down the chain before the link is cut; in the other order the deeper
        // components would not hear of it.
        if (Component* f = focus)
            f->ProcessEvent(e);
        focus = nullptr;
        return false;
    case evKeyDown:
    case evKeyOther:
    case evKeyUp:
    case evText:
        if (focus)
            focus->ProcessEvent(e);
        return false;
    case evLeftDown:
    case evLeftUp:
    case evMiddleDown:
    case evMiddleUp:
    case evRightDown:
    case evRightUp:
    case evLeftDClick: {
        // A captured mouse goes to its holder wherever the pointer is.
        if (sendToCapture(*this, e))
            return true;
        if (mouseFocus) {
            // A press moves keyboard focus to a leaf. A container with children is passed over,
            // because the same press will settle focus deeper down.
            if (e->type == evLeftDown && !mouseFocus->IsSwitchable()) {
                Container* asC = mouseFocus->AsContainer();
                if (!asC || asC->children.empty())
                    mouseFocus->WantsFocus();
            }
            // Read again because gaining focus can remove the child.
            Component* c = mouseFocus;
            if (!c)
                return true;
            toChild(e, c);
            const bool r = c->ProcessEvent(e);
            // A child gone after its handler ran is not touched, and neither is the event.
            if (!mouseFocus)
                return true;
            fromChild(e, mouseFocus);
            return r;
        }
        // A press on bare background gives the focus to the container itself.
        if (e->type == evLeftDown) {
            const Event f = Event::FocusEvent(evFocusSet, this);
            if (parent && parent->focus != this)
                parent->ProcessEvent(f);
            ProcessEvent(f);
        }
        return false;
    }
    case evMotion: {
        if (sendToCapture(*this, e))
            return true;
        // Taken before dispatch, since the event is shifted while a child handles it.
        const point p = e->GetPosition();
        bool result = false;
        // The first shown child containing the pointer gets the motion. Indexing keeps the loop
        // usable when handlers change the list.
        for (size_t i = 0; i < children.size(); ++i) {
            Component* c = children[i];
            if (!c->shown || !c->position.Inside(p))
                continue;
            if (c != mouseFocus)
                moveMouseFocus(*this, c);
            toChild(e, c);
            result = c->ProcessEvent(e);
            fromChild(e, c);
            break;
        }
        // Catches the pointer moving off a child onto bare background, where no new child takes
        // over and sends the leave.
        if (mouseFocus && !mouseFocus->position.Inside(p)) {
            Component* old = mouseFocus;
            Event leave(evLeave);
            old->ProcessEvent(&leave);
            mouseFocus = nullptr;
        }
        return result;
    }
    case evEnter: return false;
    case evLeave:
        if (Component* m = mouseFocus)
            m->ProcessEvent(e);
        mouseFocus = nullptr;
        return false;
    case evWheelUp:
    case evWheelDown:
        if (mouseFocus)
            return mouseFocus->ProcessEvent(e);
        return false;
    case evSize:
        for (size_t i = 0; i < children.size(); ++i)
            children[i]->ProcessEvent(e);
        return false;
    case evCapture:
        // Each level stores its direct child and then names itself to its parent.
        capture = e->target;
        if (parent)
            parent->ProcessEvent(Event::FocusEvent(evCapture, this));
        return false;
    case evFreeMouse:
        capture = nullptr;
        if (parent)
            parent->ProcessEvent(Event::FocusEvent(evFreeMouse, this));
        return false;
    case evOther25:
    case evOther26:
    case evDropFile:
        if (mouseFocus)
            mouseFocus->ProcessEvent(e);
        return false;
    default: return false;
    }
}

void Container::Render() {
    // A clip is removed only when it reached a root: a detached tree pushes none.
    BaseContainer* base = scrollPane ? GetBase() : nullptr;
    // Compared after drawing, to see whether this pane's clip really was pushed.
    const size_t depth = base ? base->scissorStack.size() : 0;
    if (scrollPane) {
        if (parent)
            parent->Scissor(position);
        // The offset is added after clipping, so the visible window stays put while the content
        // moves under it.
        roffsetx += scrollOffset.x;
        roffsety += scrollOffset.y;
    }
    for (size_t i = 0; i < children.size(); ++i) {
        Component* c = children[i];
        if (!c->shown)
            continue;
        // Copied so that the same amount is subtracted even if the child moves itself while
        // drawing.
        const float cx = c->position.x, cy = c->position.y;
        roffsetx += cx;
        roffsety += cy;
        c->Render();
        roffsetx -= cx;
        roffsety -= cy;
    }
    if (scrollPane) {
        if (base && base->scissorStack.size() > depth)
            base->ScissorDisable();
        roffsetx -= scrollOffset.x;
        roffsety -= scrollOffset.y;
    }
}

// Covers this container and its direct children, not deeper levels.
void Container::refreshStyles() {
    if (CssSkinnedObject* s = Skinned())
        s->RefreshStyle();
    for (Component* c : children)
        if (CssSkinnedObject* s = c->Skinned())
            s->RefreshStyle();
}

// The order matters: styles feed the sizes, the sizer then places the children, and evSize tells
// them last, when their positions are final.
void Container::Resize() {
    refreshStyles();
    if (sizer) {
        if (scrollPane) {
            RefreshSize();
            // A scroll pane grows to fit its content: width 200 becomes 300 with a minimum of 300,
            // or 250 with no larger minimum and a maximum of 250.
            if (minSize.width != kUnbounded && minSize.width > position.width)
                position.width = minSize.width;
            else if (maxSize.width != kUnbounded)
                position.width = std::max(position.width, maxSize.width);
            if (maxSize.height != kUnbounded)
                position.height = std::max(position.height, maxSize.height);
        }
        sizer->Size();
    }
    ProcessEvent(Event(evSize));
}

void Container::Resize(int w, int h) {
    position.width = float(w);
    position.height = float(h);
    Resize();
}

void Container::ReloadSkin() {
    if (CssSkinnedObject* s = Skinned())
        s->ReloadStyle();
    for (size_t i = 0; i < children.size(); ++i)
        children[i]->ReloadSkin();
}

// A size set through SetMaxSize wins over the sizer's. Styles are refreshed first because the
// sizer measures the children.
void Container::RefreshSize() {
    if (!sizer || maxSizeSet)
        return;
    refreshStyles();
    sizer->RefreshSize();
    maxSize = sizer->maxSize;
}

// The child under the mouse decides, at any depth, unless its answer is the default cursor. Its
// picture goes into a local so that a default answer leaves the caller's untouched.
eCursor Container::GetCursor(GuiCursor*& picture) {
    if (mouseFocus) {
        GuiCursor* p = nullptr;
        const eCursor c = mouseFocus->GetCursor(p);
        if (c != cursorDefault) {
            picture = p;
            return c;
        }
    }
    picture = guiCursor;
    return cursor;
}

Component* Container::GetComponentUnderMouse(point p) {
    // Backwards, because later children are drawn over earlier ones.
    for (size_t i = children.size(); i-- > 0;) {
        Component* c = children[i];
        if (c->shown && c->position.Inside(p))
            return c->GetComponentUnderMouse(p - point(c->position.x, c->position.y));
    }
    return this;
}

// Follows the focus chain to its end; without a focused child that is the container itself.
Component* Container::GetRecursiveFocusComponent() { return focus ? focus->GetRecursiveFocusComponent() : this; }

void Container::DebugDraw() {
    if (sizer) {
        sizer->DebugDraw();
        return;
    }
    guiPainter().Frame(wxRect(int(roffsetx), int(roffsety), int(position.width - 2), int(position.height - 2)), 0xffff,
                       0.7f);
    curFont.RenderString(roffsetx + 5, roffsety + 5, "Empty", 1, nullptr, false, nullptr, nullptr, 0);
    for (size_t i = 0; i < children.size(); ++i) {
        Component* c = children[i];
        roffsetx += c->position.x;
        roffsety += c->position.y;
        c->DebugDraw();
        roffsetx -= c->position.x;
        roffsety -= c->position.y;
    }
}

// ------------------------------------------------------------------ BaseContainer

BaseContainer::BaseContainer() : Container("basecontainer") {
    dirty = true;
    instance = this;
}

BaseContainer::~BaseContainer() {
    // Makes RemoveOverlay do nothing, so components destroyed below can't edit the lists while
    // they are being emptied.
    destroyed = true;
    DeleteQueued();
    while (!overlays.empty()) {
        Component* o = overlays.front();
        overlays.erase(overlays.begin());
        // modal runs parallel to overlays, index for index, so the two change together.
        modal.erase(modal.begin());
        // Such an overlay is merely detached, as its owner will delete it.
        if (o->OwnedElsewhere()) {
            if (o->parent == this)
                o->parent = nullptr;
            continue;
        }
        clearRefs(o);
        delete o;
    }
    // Destructors above may have queued more components.
    DeleteQueued();
    // The children go while this is still a root whose lists are empty.
    dying = true;
    while (!children.empty()) {
        Component* c = children.front();
        children.erase(children.begin());
        forget(c);
        delete c;
    }
    DeleteQueued();
    delete sizer;
    // Keeps Container's destructor, which runs next, from deleting the sizer twice.
    sizer = nullptr;
    for (SDL_Cursor*& c : m_cursors)
        if (c) {
            SDL_FreeCursor(c);
            c = nullptr;
        }
    // A newer root may have taken the slot and must keep it.
    if (instance == this)
        instance = nullptr;
}

void BaseContainer::clearRefs(Component* c) { forget(c); }

void BaseContainer::DeleteQueued() {
    std::vector<Component*>& l = compToDelete();
    // Loops until empty because a destructor may queue others. Each entry is popped before its
    // delete, so the destructor does not find itself in the list.
    while (!l.empty()) {
        Component* c = l.back();
        l.pop_back();
        // Out of every list first; its destructor then informs nobody again.
        if (Container* p = c->parent)
            p->InformDeletion(c);
        // The root may point at a component whose parent is another container.
        clearRefs(c);
        c->parent = nullptr;
        delete c;
    }
}

void BaseContainer::AddToDelete(Component* c) {
    if (c)
        c->MarkGC();
}

bool BaseContainer::ProcessEvent(const Event& e) {
    Event copy(e);
    return ProcessEvent(&copy);
}

bool BaseContainer::ProcessEvent(Event* e) {
    // Focus and size changes concern the tree itself and skip the overlay logic, including the
    // deletion of queued components.
    if (e->type == evFocusSet || e->type == evFocusLost || e->type == evSize)
        return Container::ProcessEvent(e);
    // Here queued components are deleted, before routing starts. Capture requests climb up to this
    // point too, so a handler that has queued its own component must not capture or free the mouse
    // afterwards.
    DeleteQueued();
    overlaysChanged = false;
    if (e->type == evMotion)
        mousePos = e->GetPosition();
    // Starts at the topmost overlay. The range is checked again because handlers may have
    // shortened the list.
    for (size_t i = overlays.size(); i-- > 0;) {
        if (i >= overlays.size())
            continue;
        Component* o = overlays[i];
        const bool isModal = modal[i];
        if (!o->shown)
            continue;
        switch (e->type) {
        case evKeyDown:
        case evKeyOther:
        case evKeyUp:
        case evText:
            // While an overlay is shown, keys go straight to the focused child, whether or not
            // that is the overlay.
            if (focus) {
                focus->ProcessEvent(e);
                return true;
            }
            break;
        case evLeftDown:
        case evLeftUp:
        case evMiddleDown:
        case evMiddleUp:
        case evRightDown:
        case evRightUp:
        case evLeftDClick:
        case evMotion: {
            if (sendToCapture(*this, e))
                return true;
            if (o->position.Inside(e->GetPosition())) {
                if (o != mouseFocus)
                    moveMouseFocus(*this, o);
                toChild(e, o);
                const bool r = o->ProcessEvent(e);
                fromChild(e, o);
                // The event ends here if the overlay still holds the mouse or handled it, so
                // nothing beneath reacts as well.
                if (mouseFocus == o || r)
                    return true;
            } else if (isModal && mouseFocus == o) {
                // A modal overlay ends the routing below, so the leave is sent here; for others
                // Container's motion handling does it.
                Event leave(evLeave);
                o->ProcessEvent(&leave);
                mouseFocus = nullptr;
            }
            break;
        }
        // Stored here as well as in Container, because a modal overlay returns before Container is
        // reached.
        case evCapture: capture = e->target; break;
        case evFreeMouse: capture = nullptr; break;
        case evFocusSet: break;
        default:
            if (o->ProcessEvent(e))
                return true;
            break;
        }
        // The indices no longer fit once overlays were added or removed, so the loop stops and the
        // tree gets the event.
        if (overlaysChanged)
            break;
        // A modal overlay keeps the event from everything beneath it.
        if (isModal)
            return true;
    }
    return Container::ProcessEvent(e);
}

void BaseContainer::Render() {
    roffsetx = roffsety = 0;
    // Cleared before drawing, so a component that calls SetDirty while it draws still gets another
    // frame.
    dirty = false;
    Container::Render();
    // Overlays are drawn in list order, so the last one added ends up on top, matching the
    // backward search for events.
    for (size_t i = 0; i < overlays.size(); ++i) {
        Component* o = overlays[i];
        if (!o->shown)
            continue;
        roffsetx += o->position.x;
        roffsety += o->position.y;
        o->Render();
        if (i < overlays.size()) {
            roffsetx -= overlays[i]->position.x;
            roffsety -= overlays[i]->position.y;
        }
    }
    roffsetx = roffsety = 0;
    for (size_t i = 0; i < drawAfterwards.size(); ++i) {
        // Copied because the callback may replace or clear its own entry. Entries stay for later
        // frames until ClearDrawAfterwards.
        std::function<void()> f = drawAfterwards[i].second;
        f();
    }
    // Callbacks given while these run wait for the next frame.
    std::vector<std::function<void()>> run;
    run.swap(nextFrame);
    // Runs from the back of the list, so the last entry goes first.
    while (!run.empty()) {
        std::function<void()> f = std::move(run.back());
        run.pop_back();
        f();
    }
    GuiCursor* pic = nullptr;
    const eCursor want = GetCursor(pic);
    // SDL is called just when the cursor changes, not every frame.
    if (want != shownCursor || pic != shownGuiCursor) {
        if (want == cursorPicture) {
            // The system cursor is hidden while a picture stands in for it, and shown again on the
            // way back.
            if (shownCursor != cursorPicture)
                SDL_ShowCursor(0);
        } else {
            if (shownCursor == cursorPicture)
                SDL_ShowCursor(1);
            SetCursorSDL(want);
        }
        shownCursor = want;
        shownGuiCursor = pic;
    }
    if (shownCursor == cursorPicture && shownGuiCursor && shownGuiCursor->picture) {
        TPictureIO* p = shownGuiCursor->picture;
        if (p->RefreshSprite(false)) {
            const float d = SkinManager::Dpi();
            // The hot spot scales with DPI: mouse x at 100 and a hot spot of 4 at scale 2 put the
            // picture's left edge at 92.
            p->DrawWithDestRect(wxRect(int(mousePos.x - shownGuiCursor->hotSpot.x * d),
                                       int(mousePos.y - shownGuiCursor->hotSpot.y * d), p->GetWidth(), p->GetHeight()),
                                1.0f, 0xffffffffu);
        }
    }
}

// Created on first request and kept until the root's destructor frees it. SDL's twelve system
// cursors have ids 0 to 11; other ids give null.
SDL_Cursor* BaseContainer::systemCursor(int sdlId) {
    if (sdlId < 0 || sdlId >= 12)
        return nullptr;
    if (!m_cursors[sdlId])
        m_cursors[sdlId] = SDL_CreateSystemCursor(static_cast<SDL_SystemCursor>(sdlId));
    return m_cursors[sdlId];
}

void BaseContainer::SetCursorSDL(eCursor c) {
    // Values 0 and 1 both select SDL's cursor 0, and 12 selects 11.
    if (c >= 0 && c <= 12)
        SDL_SetCursor(systemCursor(c == 0 ? 0 : int(c) - 1));
    else
        SDL_SetCursor(nullptr);
}

void BaseContainer::Resize() {
    dirty = true;
    Container::Resize();
}

void BaseContainer::Resize(int w, int h) {
    dirty = true;
    position.width = float(w);
    position.height = float(h);
    Resize();
}

// The overlay lists are pruned before the general cleanup, so drawing and routing can't reach a
// deleted overlay.
void BaseContainer::InformDeletion(Component* c) {
    for (size_t i = 0; i < overlays.size();) {
        if (overlays[i] == c) {
            overlays.erase(overlays.begin() + long(i));
            modal.erase(modal.begin() + long(i));
        } else {
            ++i;
        }
    }
    Container::InformDeletion(c);
}

void BaseContainer::AddOverlay(Component* c) {
    if (!c || HasOverlay(c))
        return;
    // Shifts the overlay back inside: in a root 800 wide, one at x = 700 with width 230 moves to
    // 570. One wider than the root gets a negative x.
    if (c->position.x + c->position.width > position.width)
        c->position.x = position.width - c->position.width;
    if (c->position.y + c->position.height > position.height)
        c->position.y = position.height - c->position.height;
    overlays.push_back(c);
    modal.push_back(false);
    c->SetParent(this);
    overlaysChanged = true;
    c->Resize();
    // The overlay may open under a resting pointer. It gets mouse focus and an artificial motion
    // at once, instead of waiting for the mouse to move.
    if (c->position.Inside(mousePos)) {
        if (mouseFocus && mouseFocus != c) {
            Event leave(evLeave);
            mouseFocus->ProcessEvent(&leave);
        }
        mouseFocus = c;
        Event m(evMotion);
        m.x = int(mousePos.x - c->position.x);
        m.y = int(mousePos.y - c->position.y);
        c->ProcessEvent(m);
    }
}

// Unlike AddOverlay, this neither shifts the overlay into view nor looks for a duplicate, and it
// gives the overlay keyboard focus.
void BaseContainer::AddModalOverlay(Component* c) {
    if (!c)
        return;
    c->SetParent(GetBase());
    overlays.push_back(c);
    modal.push_back(true);
    if (c->parent) {
        const Event f = Event::FocusEvent(evFocusSet, c);
        // The parent records the focus if needed; the overlay itself is told in either case.
        if (c->parent->focus != c)
            c->parent->ProcessEvent(f);
        c->ProcessEvent(f);
    }
    if (c->position.Inside(mousePos)) {
        if (mouseFocus) {
            Event leave(evLeave);
            mouseFocus->ProcessEvent(&leave);
        }
        mouseFocus = c;
        c->Resize();
        Event m(evMotion);
        m.x = int(mousePos.x - c->position.x);
        m.y = int(mousePos.y - c->position.y);
        c->ProcessEvent(m);
    }
}

// Unlists and detaches without deleting, so the caller still has the component to keep or delete.
void BaseContainer::RemoveOverlay(Component* c) {
    if (destroyed)
        return;
    forget(c);
    for (size_t i = 0; i < overlays.size(); ++i)
        if (overlays[i] == c) {
            overlays.erase(overlays.begin() + long(i));
            modal.erase(modal.begin() + long(i));
            c->SetParent(nullptr);
            overlaysChanged = true;
            break;
        }
}

bool BaseContainer::HasOverlay(Component* c) const {
    return std::find(overlays.begin(), overlays.end(), c) != overlays.end();
}

// A hidden modal overlay does not count, just as event routing passes it by.
bool BaseContainer::HasModalOverlay() const {
    for (size_t i = 0; i < overlays.size(); ++i)
        if (overlays[i]->shown && modal[i])
            return true;
    return false;
}

// One callback per component: a new one replaces the old and runs after the overlays in each
// frame.
void BaseContainer::DrawAfterwards(Component* c, std::function<void()> f) {
    ClearDrawAfterwards(c);
    drawAfterwards.emplace_back(c, std::move(f));
}

void BaseContainer::ClearDrawAfterwards(Component* c) {
    drawAfterwards.erase(
        std::remove_if(drawAfterwards.begin(), drawAfterwards.end(), [c](const auto& p) { return p.first == c; }),
        drawAfterwards.end());
}

// Boxes from 0 to 100 and from 50 to 150 on both axes give 50 to 100. Boxes that do not overlap
// give zero size rather than a negative one.
void Intersect(rect& a, const rect& b) {
    const float x = std::max(a.x, b.x), y = std::max(a.y, b.y);
    float w = std::min(a.x + a.width, b.x + b.width) - x;
    float h = std::min(a.y + a.height, b.y + b.height) - y;
    if (w <= 0 || h <= 0)
        w = h = 0;
    a = rect(x, y, w, h);
}

// The backend counts y from the bottom: in a root 600 high, a clip at y = 100 with height 50
// starts at 450.
void BaseContainer::toBackend(const rect& r) {
    guiPainter().Scissor(int(r.x), int(position.height - r.height - r.y), int(r.width), int(r.height));
}

void BaseContainer::Scissor(const rect& r) {
    rect clip;
    if (scissorStack.empty()) {
        // The outermost clip gets one unit more on the left, top and bottom. Nested clips are cut
        // to the one around them, so a child can't draw outside its ancestor.
        clip = rect(r.x - 1, r.y - 1, r.width + 1, r.height + 2);
    } else {
        clip = r;
        Intersect(clip, scissorStack.back());
    }
    toBackend(clip);
    scissorStack.push_back(clip);
}

void BaseContainer::ScissorDisable() {
    if (scissorStack.empty()) {
        guiPainter().ScissorEnd();
        return;
    }
    // Dropping the top clip brings back the one around it, so each pushed clip needs one matching
    // call.
    scissorStack.pop_back();
    if (!scissorStack.empty())
        toBackend(scissorStack.back());
    else
        guiPainter().ScissorEnd();
}

// Uses the backend's bottom-up y, as toBackend does; with no clip active it is the whole root.
wxRect BaseContainer::GetScissor() const {
    if (scissorStack.empty())
        return wxRect(0, 0, int(position.width), int(position.height));
    const rect& r = scissorStack.back();
    return wxRect(int(r.x), int(position.height - r.height - r.y), int(r.width), int(r.height));
}

// Puts the current clip back after other drawing code has changed the backend's; without one it
// does nothing.
void BaseContainer::RestoreScissor() {
    if (!scissorStack.empty())
        toBackend(scissorStack.back());
}

Component* BaseContainer::GetComponentUnderMouse(point p) {
    // Overlays are searched before the tree, topmost first, in the same order as events.
    for (size_t i = overlays.size(); i-- > 0;) {
        Component* o = overlays[i];
        if (o->shown && o->position.Inside(p))
            return o->GetComponentUnderMouse(p - point(o->position.x, o->position.y));
    }
    return Container::GetComponentUnderMouse(p);
}

void BaseContainer::DebugDraw() {
    curFont.textColor = 0xffffff;
    Container::DebugDraw();
    for (Component* o : overlays) {
        if (!o->shown)
            continue;
        roffsetx += o->position.x;
        roffsety += o->position.y;
        // A black box hides what lies beneath, so the outlines of the overlay stay readable.
        guiPainter().Box(wxRect(int(roffsetx), int(roffsety), int(o->position.width), int(o->position.height)), 0,
                         1.0f);
        o->DebugDraw();
        roffsetx -= o->position.x;
        roffsety -= o->position.y;
    }
}
