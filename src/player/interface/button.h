// A button of a shown interface as an entity: its two pictures, its own
// animation, its activity by condition or value, and what its components
// add (transform, text, particles, shader, typed-script behaviours, movie).
// Its interface creates, activates and deletes it.
#pragma once

#include <vector>

#include "data/brennacobject.h"
#include "data/brnobjref.h"
#include "graphics/pictures/picture.h"
#include "player/object/componentParts.h"
#include "player/components/entitySystem.h"

class TComponentSettings;
class TGAnimation;
class TGInterface;
class TShader;

class TButton : public EComponent, public TBrnObjRef, public TEventHandlerInterface, public TDeferredDelete<TButton> {
public:
    // The interface's entity must be the hub's current parent.
    TButton(const TBrnObjRef& button, TGInterface* owner);
    ~TButton() override;
    TButton(const TButton&) = delete;
    TButton& operator=(const TButton&) = delete;

    // Delete (deferred while one of its behaviours runs) comes with
    // TDeferredDelete.
    // The button of a live entity; null for any other.
    static TButton* OfEntity(int entity);

    int GetEntity() const { return static_cast<int>(entity); }
    void SetActive(bool active);
    bool IsActive() const;
    bool IsConditionActive();
    // The active picture when true, else the inactive one.
    void SetActiveSprite(bool active);
    // Restarts the button when it shows and its own animation does not run.
    void StartAnimation();
    void RemoveAnimations();
    void LoadComponents();
    void InitMovie();
    // Shows the text of the text component again (a new language).
    void ApplyTextComponent();
    void OnEvent(int field, TBrennacObject* object) override;

    // Hub events of the button's entity.
    void AnimationStopped(TGAnimation* animation);
    void SetAnimation(TGAnimation* animation);
    void FixedUpdate();
    void Update(float delta);
    // Each behaviour's Render, in list order.
    void RenderBehaviours();

    // Typed-script behaviours, one strong reference each, in component order.
    std::vector<void*> behaviours;
    // Made by the first shader component that names a shader object.
    TShader* shader = nullptr;
    TBList watchedObjects;
    TGInterface* ownerInterface = nullptr;
    TPictureIO activePicture;
    TPictureIO inactivePicture;
    TGAnimation* currentAnimation = nullptr;
    std::vector<TGAnimation*> animations;
    TComponentMovie movie;
    TComponentText text;

private:
    void readPictures();
    void updateTransforms();
    void hideCurrentAnimation();
    // False ends the reading (a movie component without a file).
    bool readComponent(const TComponentSettings& settings);
    void readTransform(const TComponentSettings& settings);
    void readText(const TComponentSettings& settings);
    void readParticles(const TComponentSettings& settings);
    void readBehaviour(const TComponentSettings& settings);
    template <class F>
    void eachBehaviour(F f);

    // The sprite objects the handler is registered on (a link may be
    // rewritten without notification).
    TBrnObjRef m_activeSpriteObject;
    TBrnObjRef m_inactiveSpriteObject;
};

// The behaviours of the button of a live entity; null for any other.
std::vector<void*>* ButtonEntityBehaviours(int entity);
