// An interface of the game on screen: its background and border, its
// buttons sorted by role (item placeholders, scroll buttons, commands,
// action areas), the current character's inventory items in the
// placeholders with a scroll position, the active command, its fade, its
// hit test and its drawing with the action text.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "base/clock.h"
#include "base/wxgeometry.h"
#include "data/brnobjref.h"
#include "data/schema/polygons.h"
#include "graphics/pictures/picture.h"
#include "player/components/entitySystem.h"
#include "player/runtimeServices.h"

class TButton;
class TItem;

class TGInterface : public TRuntimeInterface, public EComponent {
public:
    explicit TGInterface(const TBrnObjRef& iface);
    ~TGInterface() override;
    TGInterface(const TGInterface&) = delete;
    TGInterface& operator=(const TGInterface&) = delete;

    // (Re)reads the interface and builds its buttons.
    void Init();
    void LoadBehaviours() override;
    void UpdateActiveStatus();
    void SetObjectsActive(bool updateCursorObject) override;
    // The scroll buttons and the window of shown items.
    void TestActiveObjects();
    void InitActiveCommand();
    void SetActiveCommand(const TBrnObjRef& command, bool notify);
    TBrnObjRef GetActiveCommand() const;
    void UpdateItems(const TBList& itemObjects) override;
    void RemoveAllItems() override;
    int GetObject(const wxPoint& point) override;
    int GetObject(const TBrnObjRef& object) const override;
    bool IsInside(const wxPoint& point) override;
    int GetPlaceHolder(int itemEntity) const override;
    // An action part shows a button's active or inactive picture.
    void SetButtonActiveSprite(const TBrnObjRef& button, bool active) override;
    void SetDestAlpha(int percent, int milliseconds);
    void UpdateAlpha();
    int GetDestAlpha() const { return static_cast<int>(destAlpha * 100.0f); }
    void Draw() override;
    void StartAnimations();
    void ReattachAnimations();
    void RemoveSpritesAndAnimations() override;
    void Load() override;
    bool IsActive() const override { return active; }
    int GetEntity() const override { return static_cast<int>(entity); }
    wxSize GetWorktopSize() const override { return wxSize(worktop.width, worktop.height); }
    int GetWorktopWidth() const { return worktop.width; }
    int GetWorktopHeight() const { return worktop.height; }
    void ApplyTextComponent() override;
    void SetPolygon(const std::vector<wxPoint>& points);
    // Buttons made or deleted while the game runs (the button list changed).
    void ButtonsChanged();

    // Hub events of the interface's entity.
    void FixedUpdate();
    void Update(float delta);
    // Each behaviour's Render, in list order.
    void RenderBehaviours();

    // Items and buttons, for the game's code and for tests.
    const std::vector<TButton*>& GetButtons() const { return buttons; }
    const std::vector<TItem*>& GetItems() const { return items; }
    const std::vector<TButton*>& GetPlaceholders() const { return placeholders; }
    const std::vector<TButton*>& GetCommandButtons() const { return commandButtons; }
    const std::vector<TButton*>& GetActionAreas() const { return actionAreas; }
    TButton* GetScrollBackButton() const { return scrollBackButton; }
    TButton* GetScrollForwardButton() const { return scrollForwardButton; }
    TButton* GetActiveCommandButton() const { return activeCommandButton; }
    int GetActivePlaceholderCount() const { return activePlaceholderCount; }
    float GetCurrentAlpha() const { return currentAlpha; }
    const wxRect& GetWorktop() const { return worktop; }
    TTimer& GetFadeTimer() { return fadeTimer; }

protected:
    bool active = false;
    float currentAlpha = 1.0f;
    float startAlpha = 1.0f;
    float destAlpha = 1.0f;
    int fadeDuration = 0;
    wxRect worktop{0, 0, 0, 0};
    TPolygonList polygons;
    TPictureIO background;
    std::vector<TButton*> actionAreas;
    std::vector<TButton*> commandButtons;
    std::vector<TItem*> items;
    TButton* scrollBackButton = nullptr;
    TButton* scrollForwardButton = nullptr;
    std::vector<TButton*> placeholders;
    std::vector<TButton*> buttons;
    std::unordered_map<uint64_t, int> buttonIndex;
    std::unordered_map<uint64_t, int> itemIndex;
    TButton* activeCommandButton = nullptr;
    int activePlaceholderCount = 0;
    TTimer fadeTimer;

private:
    void assignButton(TButton* button);
    // Takes the button out of every list and member.
    void forgetButton(TButton* button);
    void rebuildButtonIndex();
    void markCommandButtons();
    void placeItems();
    int scrollPosition() const;
    // The hit test's walk: the buttons in ascending order key.
    void prepareWalk();

    // One button of the walk, with where its components stood in their
    // pools the last time.
    struct WalkEntry {
        uint32_t entity = 0;
        bool placeholder = false;
        uint32_t transformHint = 0;
        uint32_t areaHint = 0;
        uint32_t activeHint = 0;
    };
    std::vector<WalkEntry> m_walk;
    bool m_walkDirty = true;
};

// One entry of the map of ids: the object's table and number.
uint64_t InterfaceIdKey(const TBrnObjRef& object);
