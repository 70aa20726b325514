// The script binding's container over ParticleContainer.
#include <cstring>

#include "graphics/mathtypes.h"
#include "media/particleSystem.h"
#include "script/particlesLua.h"

namespace {

// Each call from the script lands on m_system, so the methods work the same on an owned container
// and on a borrowed one. The emitter setters look the emitter up afresh on every call and do
// nothing while the container has none, so CreateEmitter has to come before any of them; a value
// set earlier is dropped, not kept for later.
class TParticleSystemAdapter : public TParticleSystemLua {
public:
    // m_system takes its pointer from m_owned, which works only because m_owned is declared first
    // and so is built first.
    TParticleSystemAdapter() : m_owned(std::make_unique<ParticleContainer>()), m_system(m_owned.get()) {}
    // Drives a container someone else owns.
    explicit TParticleSystemAdapter(ParticleContainer* borrowed) : m_system(borrowed) {}

    void Update() override { m_system->Update(); }
    void Advance(int ms) override { m_system->Advance(ms); }
    // The container wants a transform, but the script's Draw gives only an opacity, so the
    // identity leaves the particles where the container has them.
    void Draw(float opacity) override {
        TMatrix3 identity;
        identity.Identity();
        m_system->Draw(identity, opacity);
    }
    void SetCreationRate(int rate) override { m_system->creationRate = rate; }
    void SetMaximum(int maximum) override { m_system->maximum = maximum; }
    void SetWarmup(int steps) override { m_system->warmup = steps; }
    int GetWarmup() const override { return m_system->warmup; }
    void SetAdditive(bool additive) override { m_system->additive = additive; }
    // Both fields change together: a script that wants only the other random flag has to pass the
    // same choice again.
    void SetImageChoice(double choice, bool random) override {
        m_system->frameDelay = choice;
        m_system->randomFrame = random;
    }
    void SetImages(const std::vector<std::string>& paths) override { m_system->SetImages(paths); }
    int GetImageCount() const override { return static_cast<int>(m_system->frames.size()); }
    // An index outside the loaded images is ignored. The test for a negative index comes first
    // because the cast to size_t would turn -1 into a huge number.
    void SetImageCenter(int image, float x, float y) override {
        if (image < 0 || static_cast<size_t>(image) >= m_system->frames.size())
            return;
        m_system->frames[static_cast<size_t>(image)].pivotX = x;
        m_system->frames[static_cast<size_t>(image)].pivotY = y;
    }
    void CreateEmitter(const std::string& type, const std::string& image, bool alphaImage) override {
        m_system->SetEmitter(type, image, alphaImage);
    }
    bool HasEmitter() const override { return m_system->emitter != nullptr; }
    void SetDirectionToRotation(bool on) override {
        if (Emitter* e = m_system->emitter.get())
            e->directionToRotation = on;
    }
    // Finds the float field through a table of member pointers: "radius" with 40 sets e->radius to
    // 40. A name that is not in the table changes nothing. A new script value needs a row here,
    // and one in Emitter::serializeBody if it is to be written out too.
    void SetEmitterValue(const std::string& name, float value) override {
        Emitter* e = m_system->emitter.get();
        if (!e)
            return;
        const std::pair<const char*, float Emitter::*> fields[] = {
            {"length", &Emitter::length},     {"angle", &Emitter::angle},
            {"radius", &Emitter::radius},     {"innerRadius", &Emitter::innerRadius},
            {"sizeX", &Emitter::sizeX},       {"sizeY", &Emitter::sizeY},
            {"duration", &Emitter::duration}, {"directionToRotationOffset", &Emitter::directionToRotationOffset},
        };
        for (const auto& [key, field] : fields)
            if (name == key)
                e->*field = value;
    }
    void SetLoops(int loops) override {
        if (Emitter* e = m_system->emitter.get())
            e->loops = loops;
    }
    void SetEmitterCenter(float x, float y) override {
        if (Emitter* e = m_system->emitter.get()) {
            e->centerX = x;
            e->centerY = y;
        }
    }
    // Takes the ranges a new particle's values are drawn from, while SetCurve takes the curves
    // over its life. The names differ only by their ending, and a name given to the wrong one of
    // the two is ignored.
    void SetMinMaxCurve(const std::string& name, const std::vector<float>& values) override {
        Emitter* e = m_system->emitter.get();
        if (!e)
            return;
        // The key "rotation" stands for the field rotationRange; the other keys are spelled like
        // their fields.
        const std::pair<const char*, MinMaxFloatCurveEvaluater Emitter::*> curves[] = {
            {"emissionDirection", &Emitter::emissionDirection},
            {"life", &Emitter::life},
            {"velocity", &Emitter::velocity},
            {"size", &Emitter::size},
            {"weight", &Emitter::weight},
            {"spin", &Emitter::spin},
            {"angularVelocity", &Emitter::angularVelocity},
            {"motionRandomness", &Emitter::motionRandomness},
            {"visibility", &Emitter::visibility},
            {"rotation", &Emitter::rotationRange},
        };
        for (const auto& [key, curve] : curves)
            if (name == key)
                (e->*curve).ParseFloatArray(values);
    }
    void SetCurve(const std::string& name, const std::vector<float>& values) override {
        Emitter* e = m_system->emitter.get();
        if (!e)
            return;
        const std::pair<const char*, FloatCurveEvaluater Emitter::*> curves[] = {
            {"velocityOverLife", &Emitter::velocityOverLife},
            {"sizeOverLife", &Emitter::sizeOverLife},
            {"weightOverLife", &Emitter::weightOverLife},
            {"spinOverLife", &Emitter::spinOverLife},
            {"angularVelocityOverLife", &Emitter::angularVelocityOverLife},
            {"motionRandomnessOverLife", &Emitter::motionRandomnessOverLife},
            {"visibilityOverLife", &Emitter::visibilityOverLife},
            {"numberOfEmitted", &Emitter::numberOfEmitted},
        };
        for (const auto& [key, curve] : curves)
            if (name == key)
                (e->*curve).ParseFloatArray(values);
    }
    void SetColorCurve(const std::vector<float>& values) override {
        if (Emitter* e = m_system->emitter.get())
            e->colorOverLife.ParseFloatArray(values);
    }

    ParticleContainer& System() { return *m_system; }
    // Null for a borrowed container.
    std::unique_ptr<ParticleContainer> Take() { return std::move(m_owned); }

private:
    // Empty for a borrowed container, so deleting the adapter then leaves the container to its
    // owner. It must stay above m_system, whose initializer reads it.
    std::unique_ptr<ParticleContainer> m_owned;
    // Never null: the owned container until Take hands it over, or the
    // borrowed one.
    ParticleContainer* m_system;
};

}  // namespace

// Has to run before scripts can get systems made by this adapter. Each call of the factory makes a
// new adapter with a container of its own.
void InstallParticleSystems() {
    SetParticleFactory([]() -> TParticleSystemLua* { return new TParticleSystemAdapter; });
}

// The adapter does not keep the container alive, so the container has to outlive it.
TParticleSystemLua* BorrowParticleContainer(ParticleContainer* container) {
    return container ? new TParticleSystemAdapter(container) : nullptr;
}

// Gives null for a null binding and for one that is not this adapter. The container still belongs
// to whoever owned it before.
ParticleContainer* ParticleContainerOf(TParticleSystemLua* binding) {
    auto* a = dynamic_cast<TParticleSystemAdapter*>(binding);
    return a ? &a->System() : nullptr;
}

// Ends the binding and hands its container to the caller, who must delete it. The container is
// taken out before the delete, which would otherwise destroy it as well. A borrowed container
// gives null here, though the binding is deleted all the same.
ParticleContainer* ReleaseParticleContainer(TParticleSystemLua* binding) {
    auto* a = dynamic_cast<TParticleSystemAdapter*>(binding);
    ParticleContainer* container = a ? a->Take().release() : nullptr;
    delete binding;
    return container;
}
