// What the running scene shows beside its entities: the lightmap tint, the
// snoop highlights and, on menu scenes, the savegame slots. The running
// scene (TGScene) derives from this and calls BeginLook and EndLook.
#pragma once

#include <vector>

#include "player/runtimeServices.h"
#include "player/scene/sceneLightmap.h"
#include "player/scene/sceneSlots.h"
#include "player/scene/sceneSnoop.h"

class TSceneLook : public TRunningScene {
public:
    TSceneLook();
    ~TSceneLook() override;

    // Once the scene's entity, background and objects are set up: the scene
    // entity names the scene for the entity drawer, the lightmap loads, the
    // snoops start hidden and a menu scene lists its savegames.
    void BeginLook();
    // The scene ends: the lightmaps let their pixels go.
    void EndLook();

    // Lightmap and tint.
    void SetLightmapFadeTime(int ms) { lighting.SetLightmapFadeTime(ms); }
    void SetCurrentLightmap();
    TPictureIO* GetLightMap() const { return lighting.GetLightMap(); }
    unsigned GetTint(const TBrnObjRef& object, const wxPoint& point) const;

    // Snoop highlighting.
    void ShowSnoopAnimations(bool show, int ms);
    void UpdateSnoopAnimAlpha(int ms) override;

    // Savegame slots.
    void SetSavegames();
    void ScrollSavegames(bool back) { slots.ScrollSavegames(back); }
    void SelectSavegame(const wxPoint& pos) override { slots.SelectSavegame(pos); }
    void SetSelectedSavegame(int index) { slots.SetSelectedSavegame(index); }
    TMSavegame* GetSelectedSavegame(bool create) override { return slots.GetSelectedSavegame(create); }
    TMSavegame* GetSavegameAt(const wxPoint& pos) override { return slots.GetSavegameAt(pos); }
    void DeleteSelectedSavegame() override { slots.DeleteSelectedSavegame(); }
    // Drawn with the scene entity: the lightmap blend advances once per drawn
    // frame, then the snapshots; the captions after the entities.
    void DrawSaveGames();
    void DrawSaveGameNames();

    TSceneLightmap lighting;
    TSceneSnoop snoop;
    TSceneSlots slots;

protected:
    // The scene's objects and its characters that may show snoop markers.
    std::vector<TSceneSnoop::Element> snoopElements() const;
};
