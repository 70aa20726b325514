/*
 * Plays a model's animations through handles that forward to the model they point at, and owns the
 * models in one cache keyed by path. A model enters the cache through LoadModel, is completed by
 * ReadLoadedModel, and leaves when its count drops to zero, its read fails, it is reloaded or the
 * container is destroyed. Leaving deletes it, so raw Model pointers obtained earlier then dangle.
 * Handles tolerate a null model and answer with neutral values.
 */
#include "media/modelAnimation.h"

#include "media/model.h"

ModelContainer* ModelContainer::s_pInstance = nullptr;

void ModelAnimation::Start() {
    if (m_model)
        m_model->SetAnimation(m_animationIndex);
}

void ModelAnimation::Update(int direction) {
    if (m_model)
        m_model->Update(direction);
}

int ModelAnimation::Draw(long timeMs, double ticksPerSecond, int* outTick) {
    if (!m_model)
        return 0;
    // A negative animation index pins the time to 0, so the pose does not advance with timeMs.
    m_model->Draw(m_animationIndex < 0 ? 0 : timeMs, ticksPerSecond, outTick);
    m_previousTick = m_currentTick;
    m_currentTick = outTick ? *outTick : m_currentTick;
    return m_currentTick;
}

void ModelAnimation::Draw(long timeMs, double ticksPerSecond) {
    m_previousTick = m_currentTick;
    if (!m_model)
        return;
    // Seeded with the current tick, so a draw that writes no tick leaves the stored one unchanged.
    int tick = m_currentTick;
    m_model->Draw(m_animationIndex < 0 ? 0 : timeMs, ticksPerSecond, &tick);
    m_currentTick = tick;
    m_previousTick = m_currentTick;
}

bool ModelAnimation::IsAlreadyRunning() const { return m_model && m_model->IsRunning(m_animationIndex); }

wxPoint ModelAnimation::GetAnimationCenter() const { return m_model ? m_model->GetAnimationCenter() : wxPoint(); }

wxRect ModelAnimation::GetCurrentRect(const wxRect& frame) const {
    return m_model ? m_model->GetCurrentRect(frame) : frame;
}

bool ModelAnimation::IsTransparent(const wxPoint& p, const wxRect& r) const {
    return !m_model || m_model->IsTransparent(p, r);
}

// A positive request wins, then a nonzero native rate, then 15, which keeps the divisor in
// GetDurationInMs from being zero.
double ModelAnimation::ValidateTicksPerSecond(double ticksPerSecond) const {
    if (ticksPerSecond > 0.0)
        return ticksPerSecond;
    return m_nativeTicksPerSecond != 0.0 ? m_nativeTicksPerSecond : 15.0;
}

int64_t ModelAnimation::GetDurationInMs(double ticksPerSecond) const {
    const double rate = ValidateTicksPerSecond(ticksPerSecond);
    // Adding 0.5 before the cast rounds to the nearest millisecond: 10 ticks at 15 per second give
    // 666.67, stored as 667.
    return static_cast<int64_t>(m_durationInTicks / rate * 1000.0 + 0.5);
}

ModelContainer* ModelContainer::GetInstance() {
    if (!s_pInstance)
        s_pInstance = new ModelContainer();
    return s_pInstance;
}

void ModelContainer::Destroy() {
    if (!s_pInstance)
        return;
    for (auto& [path, model] : s_pInstance->m_models)
        delete model;
    s_pInstance->m_models.clear();
    delete s_pInstance;
    // Cleared so that the next GetInstance builds a fresh, empty container.
    s_pInstance = nullptr;
}

Model* ModelContainer::GetModel(const wxString& path) const {
    const auto it = m_models.find(path);
    return it == m_models.end() ? nullptr : it->second;
}

Model* ModelContainer::LoadModel(const wxString& path, const TBrnObjRef& outfit, bool reload) {
    if (reload) {
        DeleteModel(path);
        m_refused.erase(path);
    }
    if (Model* existing = GetModel(path))
        return existing;
    if (m_refused.count(path))
        return nullptr;
    auto* model = new Model();
    if (!model->Load(path, outfit)) {
        // Only a file refused for its content is remembered and skipped by later calls; after
        // other failures the next call tries again. A reload forgets the refusal first.
        if (model->IsRefused())
            m_refused.insert(path);
        delete model;
        return nullptr;
    }
    m_models[path] = model;
    return model;
}

void ModelContainer::DeleteModel(const wxString& path) {
    const auto it = m_models.find(path);
    if (it == m_models.end())
        return;
    Model* model = it->second;
    m_models.erase(it);
    delete model;
}

// True only when this call did the reading; an unknown path and an already read model both give
// false. A failed read also removes the model from the cache.
bool ModelContainer::ReadLoadedModel(const wxString& path) {
    Model* model = GetModel(path);
    if (!model || model->IsRead())
        return false;
    if (model->Read())
        return true;
    DeleteModel(path);
    return false;
}

ModelAnimation* ModelContainer::GetModelAnimation(const wxString& path, int index) {
    Model* model = GetModel(path);
    return model ? model->GetModelAnimation(index) : nullptr;
}

void ModelContainer::DeleteModelAnimation(ModelAnimation* handle) {
    if (!handle || !handle->GetModel())
        return;
    handle->GetModel()->DeleteModelAnimation(handle);
}

void ModelContainer::AddReference(const wxString& path) {
    if (Model* model = GetModel(path))
        model->IncreaseReferenceCount();
}

void ModelContainer::ReleaseReference(const wxString& path) {
    Model* model = GetModel(path);
    if (model && model->DecreaseReferenceCount() == 0)
        DeleteModel(path);
}

void ModelContainer::ReleaseAllReferences() {
    // The paths are copied first because ReleaseReference can erase map entries, which would
    // invalidate the iterator of a loop over m_models.
    std::vector<wxString> paths;
    for (const auto& entry : m_models)
        paths.push_back(entry.first);
    for (const wxString& path : paths)
        ReleaseReference(path);
}
