// The face of the 3D model layer towards the game runtime: ModelContainer,
// the process-wide cache of models by path, and ModelAnimation, the counted
// handle a running animation holds while it plays one animation of a model.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include "base/wxgeometry.h"
#include "base/wxstring.h"
#include "data/brnobjref.h"

class Model;
class TFramebuffer;

class ModelAnimation {
public:
    explicit ModelAnimation(Model* model) : m_model(model) {}

    void Start();
    void Update(int direction);
    int Draw(long timeMs, double ticksPerSecond, int* outTick);
    void Draw(long timeMs, double ticksPerSecond);
    bool IsAlreadyRunning() const;
    wxPoint GetAnimationCenter() const;
    wxRect GetCurrentRect(const wxRect& frame) const;
    bool IsTransparent(const wxPoint& p, const wxRect& r) const;
    int64_t GetDurationInTicks() const { return static_cast<int64_t>(m_durationInTicks); }
    int64_t GetDurationInMs(double ticksPerSecond) const;
    double ValidateTicksPerSecond(double ticksPerSecond) const;
    int IncreaseReferenceCount() { return ++m_referenceCount; }
    int DecreaseReferenceCount() { return --m_referenceCount; }
    int GetReferenceCount() const { return m_referenceCount; }

    void SetRenderedSprite(void* sprite) { m_renderedSprite = sprite; }
    void* GetRenderedSprite() const { return m_renderedSprite; }
    void SetTextureIndex(TFramebuffer* target) { m_textureTarget = target; }
    TFramebuffer* GetTextureIndex() const { return m_textureTarget; }
    void SetAnimationIndex(int index) { m_animationIndex = index; }
    int GetAnimationIndex() const { return m_animationIndex; }
    void SetAnimationName(const wxString& name) { m_animationName = name; }
    const wxString& GetAnimationName() const { return m_animationName; }
    void SetModelPath(const wxString& path) { m_modelPath = path; }
    wxString GetModelPath() const { return m_modelPath; }
    void SetDurationInTicks(double ticks) { m_durationInTicks = ticks; }
    void SetNativeTicksPerSecond(double rate) { m_nativeTicksPerSecond = rate; }
    double GetNativeTicksPerSecond() const { return m_nativeTicksPerSecond; }
    void SetModel(Model* model) { m_model = model; }
    Model* GetModel() const { return m_model; }
    int GetCurrentTick() const { return m_currentTick; }
    int GetLastTick() const { return m_previousTick; }

private:
    void* m_renderedSprite = nullptr;
    TFramebuffer* m_textureTarget = nullptr;
    int32_t m_animationIndex = -1;
    double m_durationInTicks = 0.0;
    int32_t m_referenceCount = 0;
    int32_t m_currentTick = 0;
    int32_t m_previousTick = 0;
    double m_nativeTicksPerSecond = 15.0;
    wxString m_animationName;
    wxString m_modelPath;
    Model* m_model = nullptr;
};

class ModelContainer {
public:
    static ModelContainer* GetInstance();
    // Deletes every model and the instance (game shutdown).
    static void Destroy();

    // The model of the path, loaded on first use. A file refused for what it
    // holds is not tried again (its reason was logged once; an import that
    // ran out of time would take that time again) until a reload asks for it.
    Model* LoadModel(const wxString& path, const TBrnObjRef& outfit, bool reload);
    void DeleteModel(const wxString& path);
    bool ReadLoadedModel(const wxString& path);
    ModelAnimation* GetModelAnimation(const wxString& path, int index);
    void DeleteModelAnimation(ModelAnimation* handle);
    void AddReference(const wxString& path);
    void ReleaseReference(const wxString& path);
    void ReleaseAllReferences();
    bool ModelExists(const wxString& path) const { return m_models.count(path) != 0; }
    // The registered model of the path, null when none.
    Model* GetModel(const wxString& path) const;

    static ModelContainer* s_pInstance;

private:
    ModelContainer() = default;
    std::map<wxString, Model*> m_models;
    std::set<wxString> m_refused;
};
