// The running scene: its background, scrolling and brightness, its objects as
// children of the scene entity, and the actions that run when it begins and
// ends.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "base/wxgeometry.h"
#include "player/rectIndex.h"
#include "player/scene/sceneLook.h"

class TBrennac;
class TObject;
class TSceneActionArea;

// One scene's action areas with their bounds filed by cell: every
// character's per-frame test looks only at the areas whose bounds may hold
// its position.
class TSceneAreaList {
public:
    explicit TSceneAreaList(std::vector<std::unique_ptr<TSceneActionArea>> areas);
    const std::vector<std::unique_ptr<TSceneActionArea>>& Areas() const { return m_areas; }
    const TRectIndex& Bounds() const { return m_bounds; }

private:
    std::vector<std::unique_ptr<TSceneActionArea>> m_areas;
    TRectIndex m_bounds;
};

class TGScene : public TSceneLook {
public:
    TGScene();
    ~TGScene() override;
    // Hub events of the scene entity: the behaviours' FixedUpdate and Update.
    void FixedUpdate();
    void Update(float dt);
    int GetParticleEntity() const { return m_particleEntity; }

    void BeginScene() override;
    void EndScene() override;
    wxPoint GetScrollPos() const override;
    // The background, then the scene's children in their drawing order,
    // then the snoop highlights.
    void Draw() override;
    using TRunningScene::GetObject;
    // The hit test: the topmost interactable child of the scene entity
    // under the window point; -1 when none.
    int GetObject(const wxPoint& pos) override;
    // The entity of this scene's object; -1 when it is not one of them.
    int GetObject(const TBrnObjRef& object) const override;
    // The characters of this scene join its entity (characterScene.cpp).
    void SetCharacters() override;
    void InitialiseCharacter(const TBrnObjRef& character, const wxPoint& pos, int direction) override;
    // The window point in scene coordinates.
    wxPoint GetRelativePoint(const wxPoint& pos) override;

    // Deletes the scene objects (each destroys its entity).
    void Clear();
    const std::vector<TObject*>& GetObjects() const { return m_objects; }

    // Action areas of every scene of the game, by scene number.
    static void InitActionAreas(TBrennac* game);
    static void ClearActionAreas();
    // Null when the scene has none.
    static const std::vector<std::unique_ptr<TSceneActionArea>>* GetActionAreas(const TBrnObjRef& scene);
    // The areas of the scene with that number and their bounds; null when
    // it has none.
    static const TSceneAreaList* FindActionAreas(int sceneNumber);
    // Changes whenever the areas are built or cleared: a list found before
    // is still the scene's list while this stays the same.
    static uint64_t ActionAreasGeneration() { return s_areasGeneration; }

    // The order key an object gets after a sibling keyed `previous`: its own
    // key when that is set (not -1) and greater, else the next float above.
    static float NextOrderKey(float previous, float key);
    // The scrollable area with its "whole picture" forms (0,0 or -1,<=1 per
    // axis) replaced by the background's size and -1 positions by 0.
    static wxRect NormaliseScrollArea(wxRect area, const wxSize& background);
    // A start scroll position that keeps the window inside the area; the
    // area's top-left corner wins when the area is smaller than the window.
    static wxPoint ClampStartScroll(const wxPoint& pos, const wxRect& area, const wxSize& window);

protected:
    // Brings the objects in line with the scene's object list while shown:
    // gone ones are deleted, new ones are put on top.
    void syncObjects();
    void initialiseBackground();
    void setScene();
    // Runs the scene's actions of this execution type at once, in order.
    void runActions(int executionType);
    // The behaviours of the scene's behaviour components, each begun.
    void loadBehaviours();
    // The scene's particle system as a child entity above its objects.
    void startParticles();
    void endParticles();
    // Each behaviour's slot, each call under a trap of its own.
    void callBehaviours(int slot);
    void callBehaviours(int slot, float value);
    // Delivers the scene entity's hub events to the scene.
    class THubEvents;
    std::unique_ptr<THubEvents> m_hubEvents;
    int m_particleEntity = -1;

    std::vector<TObject*> m_objects;
    std::unordered_map<uint64_t, int> m_objectEntities;
    bool m_begun = false;
    int m_clearing = 0;

    // The mouse's hit test asks an index of where the objects' areas lie on
    // the screen; it is built again when an entity, a transform or an area
    // has changed since, as the pools' change counts tell.
    struct THitIndex {
        bool built = false;
        int scene = -1;
        uint64_t changes[4] = {0, 0, 0, 0};
        TRectIndex rects;
        std::vector<uint32_t> entities;   // of each rectangle
        std::vector<uint32_t> unbounded;  // no rectangle could be trusted: tested each time
        struct Candidate {
            float key;
            uint32_t at;  // in the draw order
            uint32_t id;
        };
        std::vector<Candidate> found;  // kept between the tests for its memory
    };
    THitIndex m_hits;
    void buildHitIndex();

private:
    static std::unordered_map<int, TSceneAreaList> s_actionAreas;
    static uint64_t s_areasGeneration;
};

// Game control makes its running scenes as TGScene, and reaches the object
// manager, from here on.
void InstallSceneRuntime();
