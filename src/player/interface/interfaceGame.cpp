// Interfaces on screen: building their buttons, activity and the item
// window, the active command, items, hit testing, fading and drawing.
#include "player/interface/interfaceGame.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "base/wxlog.h"
#include "data/schema/character.h"
#include "data/schema/game.h"
#include "data/schema/interface.h"
#include "data/schema/script.h"
#include "fonts/cfont.h"
#include "fonts/font.h"
#include "player/animation/animationGame.h"
#include "player/interface/button.h"
#include "player/components/basicComponents.h"
#include "player/components/behaviourComponents.h"
#include "player/components/components.h"
#include "player/components/renderComponents.h"
#include "player/gameParts.h"
#include "player/interface/item.h"
#include "player/object/objectComponents.h"
#include "zorbel/runtime/ZorbelBehaviours.h"
#include "zorbel/runtime/ZorbelRuntime.h"
#include "zorbel/zbStruct.h"

namespace {

// Builds an interface from its data object as buttons and items, and decides which of them show,
// where items sit and what a point hits. The button list is the base: the role lists, the index by
// object id and the cached walk for hit testing are derived from it and have to follow its
// changes. SetObjectsActive counts the active placeholders, and that count together with the
// scroll position forms a window over the items that activity, placement and hit testing share.
// Drawing first advances the fade, then places the items, then draws the entity.
constexpr int kBehaviourKind = 8;

// Handlers are registered for the class id and not for one interface, so the static flag lets this
// happen once however many interfaces are made. AddEvents in the constructor is the step for the
// single interface.
void registerInterfaceHandlers() {
    static bool done = false;
    if (done)
        return;
    done = true;
    EEntityHub* hub = EE();
    const uint64_t id = EComponent::ClassId<TGInterface>();
    hub->RegisterEvent(id, EEntityHub::EventId<::FixedUpdate>(), &EHandler<&TGInterface::FixedUpdate>::Call);
    hub->RegisterEvent(id, EEntityHub::EventId<::Update>(), &EHandler<&TGInterface::Update>::Call);
}

bool isPlaceholderType(int type) { return type == TTButton::ButtonTypeItem; }

// One coordinate of the point in the entity's own space, truncated, when it
// lies within [low, low + size); false also when the transform cannot be
// inverted (a scale of 0 leaves infinities and NaNs in the inverse) or the
// value is beyond what an int holds.
bool localCoordinate(float value, int low, int size, int& out) {
    constexpr float kLimit = 2147483520.0f;  // the largest float below 2^31
    // Written as a negated comparison so that a NaN, for which the comparison is false, is
    // rejected together with infinities and values that are too large.
    if (!(std::fabs(value) <= kLimit))
        return false;
    out = static_cast<int>(value);
    // The sum is taken in 64 bits so that a large low plus size cannot overflow. With low 10 and
    // size 5 the values 10 to 14 pass and 15 fails.
    return out >= low && static_cast<int64_t>(out) < static_cast<int64_t>(low) + size;
}

// The pool position of the entity's component, tried first at the position
// it had the last time (pools move only when components come or go).
uint32_t hintedPosition(const brn::SparseSetBase& pool, uint32_t entity, uint32_t& hint) {
    const std::vector<uint32_t>& ids = pool.Entities();
    // The hint counts only if that slot still holds this entity. Otherwise the pool is asked, and
    // an entity without the component leaves the hint as it was.
    if (hint < ids.size() && ids[hint] == entity)
        return hint;
    const uint32_t position = pool.Position(entity);
    if (position != brn::SparseSetBase::kAbsent)
        hint = position;
    return position;
}

}  // namespace

// Puts the table into the upper 32 bits and the number into the lower: table 2, number 5 gives
// 0x0000000200000005. The casts through uint32_t keep a negative number from spilling its sign
// into the table half.
uint64_t InterfaceIdKey(const TBrnObjRef& object) {
    const TId& id = object.GetId();
    return static_cast<uint64_t>(static_cast<uint32_t>(id.table)) << 32 | static_cast<uint32_t>(id.nr);
}

TGInterface::TGInterface(const TBrnObjRef& iface) : TRuntimeInterface(iface) {
    fadeTimer.SetTime();
    if (entity != kNoEntity) {
        EEntityHub* hub = EE();
        hub->FAdd<RTransform>(entity);
        hub->FAdd<TGInterface*>(entity, this);
        registerInterfaceHandlers();
        AddEvents(ClassId<TGInterface>());
    }
    // Comes last because the buttons made in Init are parented to this entity, whose components
    // and events are set up above.
    Init();
}

TGInterface::~TGInterface() {
    // The behaviours go first, so their OnDestroy runs while the buttons and items still exist.
    ZbDestroyBehaviours(behaviours, zbslot::InterfaceOnDestroy);
    RemoveEvents();
    if (entity != kNoEntity && EE()->IsAlive(entity))
        EE()->DestroyEntity(entity, this);
    std::vector<TButton*> all;
    // The members are emptied before the deletions, so code that runs while a button is being
    // deleted finds no dying button through this interface. TButton::Delete may also put the
    // deletion off while one of the button's behaviours runs.
    all.swap(buttons);
    actionAreas.clear();
    commandButtons.clear();
    placeholders.clear();
    scrollBackButton = scrollForwardButton = activeCommandButton = nullptr;
    for (TButton* b : all)
        TButton::Delete(b);
    activePlaceholderCount = 0;
    std::vector<TItem*> shown;
    shown.swap(items);
    for (TItem* i : shown)
        delete i;
    buttonIndex.clear();
    itemIndex.clear();
    background.RemoveSprite();
}

void TGInterface::assignButton(TButton* button) {
    switch (button->GetInt(TTButton::ButtonType)) {
    case TTButton::ButtonTypeItem:
        placeholders.push_back(button);
        // prepareWalk copies this tag into the walk, which lets the hit test recognise a
        // placeholder without asking its data object.
        if (button->entity != kNoEntity)
            EE()->FAssignOrReplace<EPlaceholder>(button->entity);
        break;
    case TTButton::ButtonTypeScrollBack: scrollBackButton = button; break;
    case TTButton::ButtonTypeScrollForward: scrollForwardButton = button; break;
    case TTButton::ButtonTypeCommand:
    case TTButton::ButtonTypeCommandGroup: commandButtons.push_back(button); break;
    case TTButton::ButtonTypeNew: actionAreas.push_back(button); break;
    default: break;
    }
}

// buttonIndex is not touched, so its positions may be out of date until rebuildButtonIndex runs;
// the lookups therefore compare the object they find. The caller still deletes the button itself.
void TGInterface::forgetButton(TButton* button) {
    for (std::vector<TButton*>* list : {&buttons, &actionAreas, &commandButtons, &placeholders})
        list->erase(std::remove(list->begin(), list->end(), button), list->end());
    if (scrollBackButton == button)
        scrollBackButton = nullptr;
    if (scrollForwardButton == button)
        scrollForwardButton = nullptr;
    if (activeCommandButton == button)
        activeCommandButton = nullptr;
    m_walkDirty = true;
}

// A removal or a sort shifts many positions at once, so the map is filled anew. The walk is marked
// with it because buttons of equal order keep their list order there.
void TGInterface::rebuildButtonIndex() {
    buttonIndex.clear();
    for (size_t i = 0; i < buttons.size(); ++i)
        buttonIndex[InterfaceIdKey(*buttons[i])] = static_cast<int>(i);
    m_walkDirty = true;
}

void TGInterface::Init() {
    UpdateActiveStatus();
    InitActiveCommand();
    background.Set(object.GetSprite(TTInterface::InterfaceSprite));
    worktop = wxRect(0, 0, 0, 0);
    std::vector<wxPoint> border;
    object.GetPoints(TTInterface::InterfaceBorder, border);
    polygons.clear();
    CreatePolygonsFromPointList(border, polygons);
    if (!polygons.empty())
        worktop = GetBoundingBox(polygons);
    // A second reading starts from no buttons.
    if (!buttons.empty()) {
        std::vector<TButton*> old;
        // Swapped out first, since forgetButton erases from buttons and would disturb a loop over
        // that same list.
        old.swap(buttons);
        for (TButton* b : old) {
            forgetButton(b);
            TButton::Delete(b);
        }
    }
    EEntityHub* hub = EE();
    // A new button expects the interface's entity as the hub's current parent. It is set for the
    // whole loop and has to be reset to -1 afterwards, or entities made later would land under
    // this interface.
    if (entity != kNoEntity)
        hub->SetParent(static_cast<int>(entity));
    TBList links;
    object.GetLinks(TTInterface::InterfaceButtons, eOrderByOrder, links);
    const int n = static_cast<int>(links.size());
    int made = 0;
    for (TBrennacObject* link : links) {
        const TBrnObjRef data(link);
        if (data.IsEmpty())
            continue;
        auto* button = new TButton(data, this);
        assignButton(button);
        buttonIndex[InterfaceIdKey(data)] = static_cast<int>(buttons.size());
        buttons.push_back(button);
        // Three links give the orders 2, 1 and 0, so the first linked button has the greatest key
        // and wins the hit test where buttons overlap.
        if (button->entity != kNoEntity)
            if (EParent* parent = hub->FGet<EParent>(button->entity))
                parent->order = static_cast<float>(n - 1 - made);
        ++made;
    }
    hub->SetParent(-1);
    m_walkDirty = true;
    // Has to come before SetObjectsActive, which looks at activeCommandButton and asks for the
    // next command if that button is not active.
    markCommandButtons();
    SetObjectsActive(true);
}

// Reads the active command from the data object and touches only the pictures and
// activeCommandButton. SetActiveCommand gets the command passed in and can also inform the
// character and the game.
void TGInterface::markCommandButtons() {
    const TBrnObjRef current = object.GetLink(TTInterface::InterfaceActiveCommand);
    for (TButton* b : commandButtons) {
        const bool on = !current.IsEmpty() && TBrnObjRef(*b) == current;
        b->SetActiveSprite(on);
        if (on)
            activeCommandButton = b;
    }
}

void TGInterface::UpdateActiveStatus() {
    const bool visible = object.GetBool(TTInterface::InterfaceVisible);
    // Only a real change goes on, so repeated calls do not evaluate the button conditions again.
    if (visible == active)
        return;
    active = visible;
    if (active) {
        SetObjectsActive(true);
        return;
    }
    // Hiding switches everything off without asking any condition, whereas showing goes through
    // SetObjectsActive, where conditions and the item window decide.
    for (TButton* b : buttons)
        b->SetActive(false);
    for (TItem* i : items)
        i->SetActive(false, false);
}

void TGInterface::InitActiveCommand() {
    // The standard command comes first, then the first linked button that is a command. With
    // neither, the link stored in the object stays as it is.
    TBrnObjRef command = object.GetLink(TTInterface::InterfaceStandardCommand);
    if (command.IsEmpty()) {
        TBList links;
        object.GetLinks(TTInterface::InterfaceButtons, eOrderByOrder, links);
        for (TBrennacObject* link : links)
            if (link && TTButton(TBrnObjRef(link)).IsCommand()) {
                command = TBrnObjRef(link);
                break;
            }
    }
    if (!command.IsEmpty())
        object.SetLink(TTInterface::InterfaceActiveCommand, command, false);
}

void TGInterface::SetActiveCommand(const TBrnObjRef& command, bool notify) {
    for (TButton* b : commandButtons) {
        const bool on = !command.IsEmpty() && TBrnObjRef(*b) == command;
        b->SetActiveSprite(on);
        if (on)
            activeCommandButton = b;
    }
    // An empty command still turns all command pictures to inactive above, but it is not passed
    // on: character and game keep the command they had.
    if (!notify || command.IsEmpty() || !GameParts())
        return;
    if (TRuntimeCharacter* character = GameParts()->GetCurrentCharacter())
        character->object.SetLink(TTCharacter::CharacterActiveCommand, command, false);
    TBrnObjRef game = GameParts()->GetGameObject();
    game.SetLink(TTGame::GameActiveCommand, command, true);
}

TBrnObjRef TGInterface::GetActiveCommand() const {
    return activeCommandButton ? TBrnObjRef(*activeCommandButton) : TBrnObjRef();
}

void TGInterface::SetObjectsActive(bool updateCursorObject) {
    background.EnsureSizeValid();
    worktop = wxRect(0, 0, background.GetWidth(), background.GetHeight());
    activePlaceholderCount = 0;
    // Over a copy: a condition's reaction may change the list.
    const std::vector<TButton*> list = buttons;
    for (TButton* b : list) {
        // A button in the copy may have been deleted by an earlier condition, so its pointer is
        // looked up in the live list before anything is called on it.
        if (std::find(buttons.begin(), buttons.end(), b) == buttons.end())
            continue;
        if (b->IsEmpty()) {
            b->SetActive(false);
            continue;
        }
        // The scroll buttons are left out because their activity also depends on the scroll
        // position and the number of items; TestActiveObjects sets them below.
        if (b != scrollBackButton && b != scrollForwardButton)
            b->SetActive(b->IsConditionActive());
        // Counted after SetActive, so a placeholder whose condition has just failed no longer
        // widens the item window.
        if (isPlaceholderType(b->GetInt(TTButton::ButtonType)) && b->IsActive())
            ++activePlaceholderCount;
        b->ApplyTextComponent();
    }
    // The condition of the active command's button may have just switched it off, so the data
    // object is told to move to the next command.
    if (activeCommandButton && !activeCommandButton->IsActive()) {
        TTInterface next(object);
        next.SetNextCommand();
    }
    // Needs the finished placeholder count, hence after the loop.
    TestActiveObjects();
    if (updateCursorObject && GameParts())
        GameParts()->UpdateCurrentObject();
}

int TGInterface::scrollPosition() const { return object.GetInt(TTInterface::InterfaceItemsScrollPosition); }

// Shows the items from p up to p + c - 1. With position 2, three active placeholders and 6 items,
// items 2, 3 and 4 show, back is possible as 2 >= 1, and forward as 5 < 6; at position 3 forward
// goes off, since 6 < 6 fails.
void TGInterface::TestActiveObjects() {
    // Held in 64 bits because the stored position may be any int, and p + c could overflow one.
    const int64_t p = scrollPosition();
    const int64_t c = activePlaceholderCount;
    const int64_t n = static_cast<int64_t>(items.size());
    if (scrollBackButton)
        scrollBackButton->SetActive(p >= 1 && scrollBackButton->IsConditionActive());
    if (scrollForwardButton)
        scrollForwardButton->SetActive(p + c < n && scrollForwardButton->IsConditionActive());
    for (int64_t i = 0; i < n; ++i)
        items[static_cast<size_t>(i)]->SetActive(p <= i && i < p + c, true);
}

void TGInterface::UpdateItems(const TBList& itemObjects) {
    std::vector<TItem*> fresh;
    std::unordered_set<uint64_t> listed;
    bool created = false;
    bool duplicates = false;
    EEntityHub* hub = EE();
    for (TBrennacObject* raw : itemObjects) {
        const TBrnObjRef data(raw);
        if (data.IsEmpty())
            continue;
        const uint64_t key = InterfaceIdKey(data);
        // An item listed twice shows once, at its first place.
        if (!listed.insert(key).second) {
            duplicates = true;
            continue;
        }
        // An item that is already running for this object is taken over with its entity instead of
        // being made again.
        const auto it = itemIndex.find(key);
        if (it != itemIndex.end() && it->second >= 0 && it->second < static_cast<int>(items.size()) &&
            items[it->second]) {
            fresh.push_back(items[it->second]);
            // Null marks the slot as taken over. Whatever is still set after the loop belongs to
            // an object that is no longer listed and gets deleted.
            items[it->second] = nullptr;
            continue;
        }
        if (entity != kNoEntity)
            hub->SetParent(static_cast<int>(entity));
        auto* item = new TItem(data, true);
        hub->SetParent(-1);
        if (item->entity != kNoEntity) {
            // An item made during or after a fade has to start at the interface's present alpha,
            // because UpdateAlpha returns early once the goal is reached and would not correct it.
            BasicEntity::SetDestAlpha(item->GetEntity(), static_cast<int>(currentAlpha * 100.0f), 0);
            // Just a starting value; placeItems gives the item its real order once it has a
            // placeholder.
            if (EParent* parent = hub->FGet<EParent>(item->entity))
                parent->order = 0.0f;
        }
        fresh.push_back(item);
        created = true;
    }
    if (duplicates)
        BRN_LOG(wxLOG_Warning, L"Interface '%s': an item is listed more than once; it is shown once",
                object.GetNameWithParents(2));
    std::vector<TItem*> gone;
    for (TItem* old : items)
        if (old)
            gone.push_back(old);
    items = std::move(fresh);
    itemIndex.clear();
    for (size_t i = 0; i < items.size(); ++i)
        itemIndex[InterfaceIdKey(*items[i])] = static_cast<int>(i);
    // Deletion waits until items and itemIndex hold the new state. The notice goes out before the
    // delete, while the item can still name its entity.
    for (TItem* old : gone) {
        Runtime().objects->NotifyObjectRemoved(old->GetEntity());
        delete old;
    }
    // The position comes down by whole steps until it lies within the items
    // (one computation: a savegame may hold any number).
    int64_t p = scrollPosition();
    const int64_t s = object.GetInt(TTInterface::InterfaceScrollStepSize);
    const int64_t n = static_cast<int64_t>(items.size());
    if (n == 0) {
        p = 0;
    } else if (s > 0) {
        // With 5 items, step 3 and position 9 this takes off ((9 - 5) / 3 + 1) * 3 = 6 and leaves
        // 3. A step larger than the list can lead below 0, which the next test raises to 0.
        if (p >= n)
            p -= ((p - n) / s + 1) * s;
        if (p <= 0)
            p = 0;
    }
    // Sent to nobody, since TestActiveObjects follows here anyway.
    object.SetValue(TTInterface::InterfaceItemsScrollPosition, static_cast<int>(p), eSendNever);
    if (created)
        UpdateTransform();
    TestActiveObjects();
}

// Scroll position and scroll buttons are left as they are; a caller that keeps the interface on
// screen has to bring them up to date.
void TGInterface::RemoveAllItems() {
    std::vector<TItem*> shown;
    shown.swap(items);
    itemIndex.clear();
    for (TItem* i : shown)
        delete i;
}

// The walk holds copies of order and placeholder tag, and its choice of buttons depends on their
// parent. Code that changes one of these has to set m_walkDirty, or hit testing goes on with the
// old values.
void TGInterface::prepareWalk() {
    if (!m_walkDirty)
        return;
    m_walkDirty = false;
    EEntityHub* hub = EE();
    struct Keyed {
        float order;
        size_t position;
        WalkEntry entry;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(buttons.size());
    for (size_t i = 0; i < buttons.size(); ++i) {
        const TButton* b = buttons[i];
        if (b->entity == kNoEntity)
            continue;
        const EParent* parent = hub->FGet<EParent>(b->entity);
        // A button that hangs under another entity is left out, as its order is not comparable
        // with that of this interface's direct children.
        if (!parent || parent->parent != static_cast<int32_t>(entity))
            continue;
        WalkEntry entry;
        entry.entity = b->entity;
        entry.placeholder = hub->Has<EPlaceholder>(b->entity);
        keyed.push_back(Keyed{parent->order, i, entry});
    }
    // Stable, so buttons of equal order keep their sequence in the list, and the later one wins
    // the hit test.
    std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) { return a.order < b.order; });
    m_walk.clear();
    for (const Keyed& k : keyed)
        m_walk.push_back(k.entry);
}

int TGInterface::GetObject(const wxPoint& point) {
    if (!active || entity == kNoEntity)
        return -1;
    prepareWalk();
    EEntityHub& hub = *EE();
    auto& areas = hub.assure<EInteractionArea>();
    auto& transforms = hub.assure<RTransform>();
    auto& actives = hub.assure<EActive>();
    constexpr uint32_t kAbsent = brn::SparseSetBase::kAbsent;
    const float px = static_cast<float>(point.x);
    const float py = static_cast<float>(point.y);
    // The last hit wins (the greatest order key): walk from the end and stop
    // at the first.
    size_t hit = m_walk.size();
    for (size_t j = m_walk.size(); j-- > 0;) {
        WalkEntry& w = m_walk[j];
        const uint32_t at = hintedPosition(transforms, w.entity, w.transformHint);
        if (at == kAbsent)
            continue;
        const uint32_t areaAt = hintedPosition(areas, w.entity, w.areaHint);
        if (areaAt == kAbsent)
            continue;
        const float* inverse = transforms.At(at).inverse.m;
        const EInteractionArea& area = areas.At(areaAt);
        // The point in the button's space, one axis at a time: most buttons
        // are passed over after the first.
        int lx = 0, ly = 0;
        // The inverse matrix takes the point as a row vector. For a button merely moved by (100,
        // 50), inverse[6] is -100 and inverse[7] is -50, so the point (110, 60) becomes (10, 10)
        // and is compared with the area's bounds.
        if (localCoordinate(px * inverse[0] + py * inverse[3] + inverse[6], area.bounds.x, area.bounds.width, lx) &&
            localCoordinate(px * inverse[1] + py * inverse[4] + inverse[7], area.bounds.y, area.bounds.height, ly) &&
            area.polygons && hintedPosition(actives, w.entity, w.activeHint) != kAbsent &&
            IsPointInsidePolygon(wxPoint(lx, ly), *area.polygons)) {
            hit = j;
            break;
        }
    }
    if (hit == m_walk.size())
        return -1;
    if (!m_walk[hit].placeholder)
        return static_cast<int>(m_walk[hit].entity);
    // A placeholder answers with its item: the items count down from the
    // last one shown, one for every placeholder met before it in the walk.
    int64_t k = static_cast<int64_t>(scrollPosition()) + activePlaceholderCount - 1;
    // With scroll position 2 and three active placeholders k starts at 4. A hit on the third
    // placeholder of the walk has two before it, so item 2 answers.
    for (size_t j = 0; j < hit; ++j) {
        WalkEntry& w = m_walk[j];
        // A placeholder counts only with transform, area and activity, the same components the hit
        // itself needs; an inactive one must not shift the item numbers.
        if (w.placeholder && hintedPosition(transforms, w.entity, w.transformHint) != kAbsent &&
            hintedPosition(areas, w.entity, w.areaHint) != kAbsent &&
            hintedPosition(actives, w.entity, w.activeHint) != kAbsent)
            --k;
    }
    // When there are fewer items than placeholders, k can lie past the end; the empty placeholder
    // then answers with its own entity.
    if (k >= 0 && k < static_cast<int64_t>(items.size()))
        return items[static_cast<size_t>(k)]->GetEntity();
    return static_cast<int>(m_walk[hit].entity);
}

int TGInterface::GetObject(const TBrnObjRef& data) const {
    if (data.IsEmpty())
        return -1;
    const uint64_t key = InterfaceIdKey(data);
    // The stored position is believed only if the button there still stands for this object,
    // because removals and sorts shift the list before the index is rebuilt.
    if (const auto b = buttonIndex.find(key); b != buttonIndex.end() && b->second >= 0 &&
                                              b->second < static_cast<int>(buttons.size()) &&
                                              TBrnObjRef(*buttons[b->second]) == data)
        return buttons[b->second]->GetEntity();
    if (const auto i = itemIndex.find(key);
        i != itemIndex.end() && i->second >= 0 && i->second < static_cast<int>(items.size()))
        return items[i->second]->GetEntity();
    return -1;
}

// Changes the picture alone; activeCommandButton and the data object keep their values.
void TGInterface::SetButtonActiveSprite(const TBrnObjRef& data, bool show) {
    if (data.IsEmpty())
        return;
    if (const auto b = buttonIndex.find(InterfaceIdKey(data)); b != buttonIndex.end() && b->second >= 0 &&
                                                               b->second < static_cast<int>(buttons.size()) &&
                                                               TBrnObjRef(*buttons[b->second]) == data)
        buttons[b->second]->SetActiveSprite(show);
}

bool TGInterface::IsInside(const wxPoint& point) {
    const wxPoint q(point.x - position.x, point.y - position.y);
    // Worktop and polygons are relative to the interface, hence q. Without a border the rectangle
    // decides alone, otherwise the point has to lie in both.
    return active && worktop.Contains(q) && (polygons.empty() || IsPointInsidePolygon(q, polygons));
}

// Pairs active placeholders in list order with items from the scroll position on: at position 2
// the second active placeholder belongs to item 3. This has to agree with placeItems. An item
// outside the window gives -1.
int TGInterface::GetPlaceHolder(int itemEntity) const {
    int64_t i = scrollPosition();
    const int64_t n = static_cast<int64_t>(items.size());
    for (const TButton* p : placeholders) {
        if (!p->IsActive())
            continue;
        if (i >= 0 && i < n && items[static_cast<size_t>(i)]->GetEntity() == itemEntity)
            return p->GetEntity();
        ++i;
    }
    return -1;
}

void TGInterface::SetDestAlpha(int percent, int milliseconds) {
    // A fade that interrupts another starts from the alpha reached so far, so there is no jump.
    startAlpha = currentAlpha;
    destAlpha = static_cast<float>(percent) / 100.0f;
    fadeDuration = milliseconds;
    // With a duration of 0 the elapsed time cannot be below it, so UpdateAlpha goes straight to
    // the goal. Other durations advance with each Draw.
    if (milliseconds == 0)
        UpdateAlpha();
    fadeTimer.SetTime();
}

void TGInterface::UpdateAlpha() {
    if (currentAlpha == destAlpha)
        return;
    const int64_t t = fadeTimer.GetTime();
    // From 1.0 to 0.0 over 1000 ms, 250 ms give 0.75, which reaches the entities as 75 percent. A
    // duration of 0 never gets to the division.
    if (t < fadeDuration)
        currentAlpha = startAlpha + static_cast<float>(t) / static_cast<float>(fadeDuration) * (destAlpha - startAlpha);
    else
        currentAlpha = destAlpha;
    const int percent = static_cast<int>(currentAlpha * 100.0f);
    for (TButton* b : buttons)
        if (b->entity != kNoEntity)
            BasicEntity::SetDestAlpha(b->GetEntity(), percent, 0);
    for (TItem* i : items)
        if (i->entity != kNoEntity)
            BasicEntity::SetDestAlpha(i->GetEntity(), percent, 0);
}

void TGInterface::placeItems() {
    const int64_t p = scrollPosition();
    const int64_t c = activePlaceholderCount;
    const int64_t n = static_cast<int64_t>(items.size());
    // k numbers the active placeholders and m the items, both from the back. With position 2,
    // three placeholders and 4 items, k starts at 2 and m at 3: placeholder 2 stays empty as 2 is
    // not 3 - 2, then placeholder 1 gets item 3 and placeholder 0 item 2.
    int64_t k = c - 1;
    int64_t m = std::min(c + p, n) - 1;
    EEntityHub* hub = EE();
    for (auto it = buttons.rbegin(); it != buttons.rend(); ++it) {
        TButton* b = *it;
        if (!isPlaceholderType(b->GetInt(TTButton::ButtonType)) || !b->IsActive())
            continue;
        const EInteractionArea* area = hub->FGet<EInteractionArea>(b->entity);
        if (m >= p && m >= 0 && k == m - p && m < n && area) {
            TItem* item = items[static_cast<size_t>(m)];
            const wxRect& r = area->bounds;
            item->SetCenteredPosition(wxPoint(r.x + r.width / 2, r.y + r.height / 2));
            const EParent* own = hub->FGet<EParent>(b->entity);
            // Init hands out whole numbers as button orders, so the added half puts the item
            // directly after its placeholder and before the next button.
            if (EParent* parent = hub->FGet<EParent>(item->entity); parent && own)
                parent->order = own->order + 0.5f;
            --m;
        }
        --k;
    }
}

void TGInterface::Draw() {
    if (!active || object.IsEmpty())
        return;
    // Runs before any drawing so that the background, which takes currentAlpha directly, and the
    // entities show the same step of the fade.
    UpdateAlpha();
    TMatrix3 at;
    at.Identity();
    at.Translate(static_cast<float>(position.x), static_cast<float>(position.y));
    background.Draw(at, currentAlpha, 0xFFFFFFFFu, 1.0f, nullptr);
    // Remembered because an interface with matrix id 0 switches the flag off for its entities and
    // its action text; the last line puts the old value back.
    const bool matrices = matricesActive;
    if (object.GetInt(TTInterface::InterfaceMatrixId) == 0)
        matricesActive = false;
    placeItems();
    if (entity != kNoEntity && EE()->IsAlive(entity))
        DrawEntity(static_cast<int>(entity));
    TFontManager* fonts = GameParts() ? GameParts()->GetFontManager() : nullptr;
    if (object.GetBool(TTInterface::InterfaceDrawActionText) && fonts && entity != kNoEntity) {
        fonts->SetCurrentFont(object.GetLink(TTInterface::InterfaceActionTextFont), false);
        const wxString text = Runtime().objects->GetActionText();
        const wxRect& r = object.GetRect(TTInterface::InterfaceActionTextRect);
        wxPoint size(0, 0);
        fonts->GetTextDimension(text, size);
        const RTransform* t = EE()->FGet<RTransform>(entity);
        TMatrix3 m;
        m.Identity();
        // Centres the text across the rectangle and starts it at the top edge: with x 100, width
        // 200 and a text 60 wide it begins at 100 + 100 - 30 = 170.
        fonts->PrintText(t ? t->matrix : m, text, eAlignLeft, wxPoint(r.x + (r.width >> 1) - (size.x >> 1), r.y),
                         currentAlpha, true);
    }
    matricesActive = matrices;
}

void TGInterface::StartAnimations() {
    for (TButton* b : buttons)
        b->StartAnimation();
    for (TItem* i : items)
        i->StartAnimation();
}

void TGInterface::ReattachAnimations() {
    for (TButton* b : buttons)
        TGAnimation::ReattachAnimations(b->GetEntity());
}

void TGInterface::RemoveSpritesAndAnimations() {
    for (TButton* b : buttons) {
        b->SetActive(false);
        b->RemoveAnimations();
    }
    for (TItem* i : items)
        i->SetActive(false, false);
}

void TGInterface::Load() {
    UpdateActiveStatus();
    StartAnimations();
    ReattachAnimations();
    // The stored visibility is applied at once through a duration of 0. SetDestAlpha below then
    // takes it as its start and fades to the stored goal over the full stored time.
    startAlpha = currentAlpha;
    destAlpha = static_cast<float>(object.GetInt(TTInterface::InterfaceVisibility)) / 100.0f;
    fadeDuration = 0;
    UpdateAlpha();
    fadeTimer.SetTime();
    SetDestAlpha(object.GetInt(TTInterface::InterfaceDestVisibility),
                 object.GetInt(TTInterface::InterfaceTimeToDestVisibility));
    markCommandButtons();
}

void TGInterface::ApplyTextComponent() {
    for (TButton* b : actionAreas)
        b->ApplyTextComponent();
}

void TGInterface::SetPolygon(const std::vector<wxPoint>& points) {
    polygons.clear();
    CreatePolygonsFromPointList(points, polygons);
    // An empty border leaves worktop as it was, and IsInside then tests that rectangle alone.
    if (!polygons.empty())
        worktop = GetBoundingBox(polygons);
}

void TGInterface::LoadBehaviours() {
    TBList components;
    object.GetLinks(TTInterface::InterfaceComponents, eOrderStored, components);
    SortComponentsByKind(components);
    for (TBrennacObject* c : components) {
        // Components of other kinds are passed over for the interface itself; the action areas
        // read their own in the loop at the end.
        if (TBrnObjRef(c).GetInt(TTComponent::ComponentType) != kBehaviourKind)
            continue;
        if (Struct* b = ReadComponentBehaviour(c, object, entity, static_cast<int>(ZbBase::InterfaceBehaviour),
                                               zbslot::InterfaceAwake, zbslot::InterfaceRender, nullptr))
            behaviours.push_back(b);
    }
    // The drawing calls Render only for entities it draws: the interface's
    // entity draws nothing else (it has no colour).
    if (entity != kNoEntity && EE()->IsAlive(entity) && EE()->Has<RObjBehRender>(entity)) {
        EE()->FAssignOrReplace<ERenderable>(entity);
        EE()->FAssignOrReplace<EActive>(entity);
    }
    // Over a copy: a component's script may change the interface's buttons.
    const std::vector<TButton*> areas = actionAreas;
    // Runs after the interface's own behaviours are listed. Each pointer is looked up in the live
    // list first, as the script of an earlier button may have deleted it.
    for (TButton* b : areas)
        if (std::find(actionAreas.begin(), actionAreas.end(), b) != actionAreas.end())
            b->LoadComponents();
}

namespace {

// The size is read again on every pass, so a behaviour attached by an earlier one is still called
// in the same round.
template <class F>
void eachInterfaceBehaviour(std::vector<void*>& list, F f) {
    // By index over the live list: a behaviour may attach or remove others.
    for (size_t i = 0; i < list.size(); ++i) {
        void* b = list[i];
        if (!b)
            continue;
        // The extra reference keeps the behaviour alive through its own call even if its script
        // takes it off the list; the release afterwards may then be the last one.
        StructRef(b);
        f(b);
        ZbReleaseTrapped(b);
    }
}

}  // namespace

void TGInterface::FixedUpdate() {
    eachInterfaceBehaviour(behaviours, [](void* b) { ZbCallSlot(b, zbslot::InterfaceFixedUpdate); });
}

void TGInterface::Update(float delta) {
    eachInterfaceBehaviour(behaviours, [delta](void* b) { ZbCallSlot(b, zbslot::InterfaceUpdate, delta); });
}

void TGInterface::RenderBehaviours() {
    eachInterfaceBehaviour(behaviours, [](void* b) { ZbCallSlot(b, zbslot::InterfaceRender); });
}

// Works by difference: buttons whose object is no longer linked go, newly linked objects get a
// button, and the others keep their entity and state. Objects are compared by pointer.
void TGInterface::ButtonsChanged() {
    TBList links;
    object.GetLinks(TTInterface::InterfaceButtons, eOrderByOrder, links);
    std::unordered_set<TBrennacObject*> listed(links.begin(), links.end());
    bool changed = false;
    // Deleted buttons leave every list and member before they go.
    const std::vector<TButton*> all = buttons;
    for (TButton* b : all)
        if (!listed.count(b->GetObjectPointer())) {
            forgetButton(b);
            TButton::Delete(b);
            changed = true;
        }
    std::unordered_set<TBrennacObject*> present;
    for (TButton* b : buttons)
        present.insert(b->GetObjectPointer());
    EEntityHub* hub = EE();
    for (auto it = links.rbegin(); it != links.rend(); ++it) {
        const TBrnObjRef data(*it);
        // Together with the insert below this also keeps an object that is linked twice from
        // getting two buttons.
        if (data.IsEmpty() || present.count(data.GetObjectPointer()))
            continue;
        if (data.GetInt(TTButton::ButtonType) != TTButton::ButtonTypeNew)
            BRN_LOG(wxLOG_Error, L"only action areas can be created/duplicated");
        if (entity != kNoEntity)
            hub->SetParent(static_cast<int>(entity));
        auto* button = new TButton(data, this);
        hub->SetParent(-1);
        actionAreas.push_back(button);
        buttons.push_back(button);
        present.insert(data.GetObjectPointer());
        changed = true;
    }
    auto byOrder = [](const TButton* a, const TButton* b) { return a->GetOrder() < b->GetOrder(); };
    // Done even if no button came or went, because the change may be one of order alone. New
    // buttons were appended at the end and find their place here.
    std::stable_sort(buttons.begin(), buttons.end(), byOrder);
    std::stable_sort(actionAreas.begin(), actionAreas.end(), byOrder);
    if (changed)
        rebuildButtonIndex();
}
