// The running scene's lightmap, snoop highlights and savegame slots.
#include "player/scene/sceneLook.h"

#include "data/brennac.h"
#include "data/schema/character.h"
#include "data/schema/game.h"
#include "data/schema/scene.h"
#include "graphics/mathtypes.h"
#include "player/components/components.h"
#include "player/components/entitySystem.h"
#include "player/gameParts.h"
#include "player/scene/sceneGame.h"

namespace {

// Falls back to the identity matrix when the entity is negative or has no transform, so slots are
// then drawn untransformed.
TMatrix3 sceneMatrix(int entity) {
    TMatrix3 m;
    m.Identity();
    if (entity >= 0)
        if (const RTransform* t = EE()->FGet<RTransform>(static_cast<uint32_t>(entity)))
            m = t->matrix;
    return m;
}

}  // namespace

TSceneLook::TSceneLook() = default;
TSceneLook::~TSceneLook() = default;

// Needs the scene entity to exist and does nothing without one. Each component is added only when
// missing, so beginning again on the same entity is harmless to those already there.
void TSceneLook::BeginLook() {
    if (m_entity < 0)
        return;
    EEntityHub* hub = EE();
    const uint32_t e = static_cast<uint32_t>(m_entity);
    // The entity drawer finds the scene (tints, slots) through its entity and
    // visits the scene entity itself once per drawn frame.
    if (TGScene* self = dynamic_cast<TGScene*>(this)) {
        // An entity that already holds a scene pointer gets it overwritten, so the drawer can't
        // follow one left from an earlier scene.
        if (TGScene** held = hub->FGet<TGScene*>(e))
            *held = self;
        else
            hub->FAdd<TGScene*>(e, self);
    }
    if (!hub->Has<ERenderable>(e))
        hub->FAdd<ERenderable>(e);
    if (!hub->Has<EActive>(e))
        hub->FAdd<EActive>(e);
    if (!hub->Has<RColor>(e))
        hub->FAdd<RColor>(e, RColor{1, 1, 1, 1});
    SetCurrentLightmap();
    snoop.Reset();
    // Cleared first because SetSavegames returns early for a scene that is no menu or has no
    // areas, which would leave the old slots standing.
    slots.ClearSavegames();
    SetSavegames();
}

void TSceneLook::EndLook() { lighting.ClearPictures(); }

// A side left at 0 here makes the lightmap fall back to the resolution for that side. With a
// background 1920 wide, a lightmap 480 wide gets scale 0.25, so scene x 400 samples column 100.
void TSceneLook::SetCurrentLightmap() {
    wxSize background(0, 0);
    if (m_entity >= 0)
        if (const RSceneScroll* s = EE()->FGet<RSceneScroll>(static_cast<uint32_t>(m_entity)))
            background = wxSize(s->sceneSize.width, s->sceneSize.height);
    wxSize resolution(0, 0);
    if (GameParts() && GameParts()->GetGame()) {
        const wxPoint r = GameParts()->GetGameObject().GetPoint(TTGame::GameWindowResolution);
        resolution = wxSize(r.x, r.y);
    }
    lighting.SetCurrentLightmap(m_scene, background, resolution);
}

// Brightness counts as 1 without an entity or component. With no lightmap, 0.5 gives 0xFF7F7F7F.
unsigned TSceneLook::GetTint(const TBrnObjRef& object, const wxPoint& point) const {
    float brightness = 1.0f;
    if (m_entity >= 0)
        if (const RBrightness* b = EE()->FGet<RBrightness>(static_cast<uint32_t>(m_entity)))
            brightness = b->brightness;
    return lighting.GetTint(object, point, brightness);
}

// Built anew on each call, objects first in their link order, then characters. Objects without an
// entity in this scene are left out.
std::vector<TSceneSnoop::Element> TSceneLook::snoopElements() const {
    std::vector<TSceneSnoop::Element> out;
    TBList objects;
    m_scene.GetLinks(TTScene::SceneObjects, eOrderByOrder, objects);
    for (TBrennacObject* o : objects) {
        TSceneSnoop::Element e;
        e.object = TBrnObjRef(o);
        e.entity = GetObject(e.object);
        if (e.entity >= 0)
            out.push_back(e);
    }
    if (!GameParts() || m_scene.IsEmpty())
        return out;
    for (TRuntimeCharacter* c : GameParts()->GetCharacters()) {
        // The list spans the whole game, so characters linked to other scenes or without an entity
        // are skipped.
        if (!c || c->GetEntity() < 0 || c->object.GetLink(TTCharacter::CharacterScene) != m_scene)
            continue;
        TSceneSnoop::Element e;
        e.object = c->object;
        e.entity = c->GetEntity();
        e.character = true;
        e.spriteRect = c->GetCurrentSpriteRect();
        out.push_back(e);
    }
    return out;
}

void TSceneLook::ShowSnoopAnimations(bool show, int ms) { snoop.ShowSnoopAnimations(show, ms, snoopElements()); }

void TSceneLook::UpdateSnoopAnimAlpha(int ms) {
    // Nothing to walk while no fade runs (every frame calls this).
    if (snoop.snoopAlpha == snoop.snoopTargetAlpha && snoop.snoopState != TSceneSnoop::eFadingIn &&
        snoop.snoopState != TSceneSnoop::eFadingOut)
        return;
    snoop.UpdateSnoopAnimAlpha(ms, snoopElements());
}

void TSceneLook::SetSavegames() {
    std::vector<wxRect> rects;
    m_scene.GetRects(TTScene::SceneSavegameAreas, rects);
    if (!IsMenu() || rects.empty())
        return;
    slots.SetSlots(rects, m_scene.GetInt(TTScene::SceneSavegameScrollStep),
                   GameParts() ? GameParts()->GetGame() : nullptr);
    slots.SetSavegames();
}

void TSceneLook::DrawSaveGames() {
    // Steps the lightmap's cross fade even when the scene has no slots; skipping this call would
    // stall the blend. A 200 ms gap advances it by just 50.
    lighting.BlendStep(ControlTicks());
    slots.DrawSaveGames(sceneMatrix(m_entity));
}

void TSceneLook::DrawSaveGameNames() { slots.DrawSaveGameNames(sceneMatrix(m_entity)); }
