// Scene changes with their fades: a queue of requests, the two halves of a
// fade, the switch between them, and the drawing of the running scene (and
// of the old one while two scenes blend).
#pragma once

#include <cstdint>
#include <deque>
#include <memory>

#include "base/wxgeometry.h"
#include "data/brnobjref.h"
#include "player/gameParts.h"

class TRunningScene;

struct TFadeInfo {
    bool fade = false;
    TBrnObjRef scene;
    TBrnObjRef character;
    wxPoint position{0, 0};
    int direction = -1;
    bool keepSceneMusic = false;
};

class TSceneControl {
public:
    TSceneControl();
    ~TSceneControl();
    TSceneControl(const TSceneControl&) = delete;
    TSceneControl& operator=(const TSceneControl&) = delete;

    void ToScene(bool fade, const TBrnObjRef& scene, const TBrnObjRef& character, const wxPoint& position,
                 int direction, bool keepSceneMusic);
    void ChangeScene(const TBrnObjRef& character, const TBrnObjRef& object, bool fade, int direction);
    void ChangeScene(const TBrnObjRef& character, const TBrnObjRef& scene, bool fade, const wxPoint& position,
                     int direction);
    void ShowScene(const TBrnObjRef& scene, bool fade, bool keepSceneMusic);
    void FinishFade();
    void DrawFade();
    void Draw();
    TRunningScene* GetScene() const;
    // The scene object of the running scene (empty without one).
    const TBrnObjRef& GetSceneObject() const;
    void GetLastPlayableSceneParams(TBrnObjRef& scene, wxPoint& scroll) const;
    void SetNextStartScrollPos(const wxPoint& p) { nextStartScrollPos = p; }
    bool OldSceneIsMenu() const { return m_oldSceneWasMenu; }
    bool FadingToNewScene() const { return m_fading; }
    void Set(const TBrnObjRef& scene);
    // Lets go of the running scenes and every scene object held, before the
    // database that holds them goes (game control's last step).
    void ClearScenes();

    // Read and written by the running scene when it starts.
    wxPoint lastPlayableScrollPos{0, 0};
    wxPoint oldSceneScrollPos{0, 0};
    wxPoint nextStartScrollPos{-1, -1};
    TBrnObjRef lastPlayableScene;

    // For tests and the drawing: the state of a running change.
    bool IsSecondHalf() const { return m_secondHalf; }
    bool IsBlending() const { return m_blend; }
    int GetDuration() const { return m_duration; }
    int GetCloneEntity() const { return m_cloneEntity; }
    size_t GetQueueSize() const { return m_queue.size(); }
    TRunningScene* GetOldScene() const { return m_old.get(); }

private:
    void StartFade();
    void MidFade();
    void AfterFade();
    int CloneEntity(int entity);
    void endOld();

    std::unique_ptr<TRunningScene> m_current;
    std::unique_ptr<TRunningScene> m_old;
    int m_drawIndex = 0;
    bool m_fading = false;
    bool m_blend = false;
    bool m_secondHalf = false;
    bool m_restartTimer = false;
    bool m_inAfterFade = false;
    uint64_t m_startTick = 0;
    int m_duration = 0;
    int m_cloneEntity = -1;
    std::deque<TFadeInfo> m_queue;
    bool m_oldSceneWasMenu = false;
};
