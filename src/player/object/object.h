// A scene object as an entity: a child of the scene entity at the object's
// position, ordered among its siblings, pointing back at its data object,
// with what its components describe (transform, text, particles, shader,
// typed-script behaviours, movie).
#pragma once

#include <vector>

#include "base/wxgeometry.h"
#include "base/wxstring.h"
#include "data/brennacobject.h"
#include "data/brnobjref.h"
#include "graphics/pictures/picture.h"
#include "player/components/entitySystem.h"
#include "player/object/componentParts.h"

class b2Contact;
class TComponentSettings;
class TGAnimation;
class TShader;

class TObject : public EComponent, public TBrnObjRef, public TEventHandlerInterface, public TDeferredDelete<TObject> {
public:
    // The scene entity must be the hub's current parent.
    explicit TObject(const TBrnObjRef& object);
    ~TObject() override;
    TObject(const TObject&) = delete;
    TObject& operator=(const TObject&) = delete;

    // Delete (deferred while one of its own calls runs: a behaviour, a
    // contact) comes with TDeferredDelete.

    int GetEntity() const { return static_cast<int>(entity); }
    void SetActive(bool active);
    // Starts the movie of the object's movie component.
    void InitMovie();
    // Follows changes of the object, its sprite object and the objects its
    // activity depends on.
    void OnEvent(int field, TBrennacObject* object) override;

    // Hub events of the object's entity.
    void FixedUpdate();
    void Update(float dt);
    void OnContact(b2Contact* contact);
    void OnContactEnd(b2Contact* contact);
    void SetAnimation(TGAnimation* animation);
    void AnimationStopped(TGAnimation* animation);

    // Each behaviour's Render, in list order.
    void RenderBehaviours();

    // The object of a live entity; null for any other.
    static TObject* OfEntity(int entity);

    // Typed-script behaviours, one strong reference each, in component order.
    std::vector<void*> behaviours;
    // Made by the first shader component that names a shader object.
    TShader* shader = nullptr;
    // Objects the handler is registered on because the activity depends on them.
    TBList watchedObjects;
    // The object's picture; the entity's RSprite points at it.
    TPictureIO picture;
    TGAnimation* currentAnimation = nullptr;
    std::vector<TGAnimation*> animations;
    TComponentMovie movie;

    // What the transform components give a physics body made later in the
    // reading: its position (pixels) and angle (radians).
    wxPoint bodyPosition{0, 0};
    float bodyAngle = 0.0f;

private:
    void updateTransforms();
    void setSpritePicture();
    void updateWalkPosition();
    void readComponents();
    // False ends the reading (a movie component without a file).
    bool readComponent(const TComponentSettings& settings);
    void readTransform(const TComponentSettings& settings);
    void readText(const TComponentSettings& settings);
    void readParticles(const TComponentSettings& settings);
    void readShader(const TComponentSettings& settings);
    void readBehaviour(const TComponentSettings& settings);
    bool readMovie(const TComponentSettings& settings);
    void setLightmapAffected();
    void hideCurrentAnimation();
    // Calls f on each behaviour with a reference held over the call; the
    // object is not deleted before the walk ends.
    template <class F>
    void eachBehaviour(F f);

    // The sprite object the handler is registered on: a link rewritten
    // without notification must not leave the handler behind on the old one.
    TBrnObjRef m_spriteObject;
    // The value object registered on through the ObjectValue field.
    TBrnObjRef m_valueObject;
};
