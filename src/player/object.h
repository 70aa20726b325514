// A scene object as an entity: a child of the scene entity at the object's
// position, ordered among its siblings, pointing back at its data object.
#pragma once

#include <rapidjson/fwd.h>

#include "data/brennacobject.h"
#include "data/brnobjref.h"
#include "graphics/pictures/picture.h"
#include "player/components/entitySystem.h"

class TObject : public EComponent, public TBrnObjRef, public TEventHandlerInterface {
public:
    // The scene entity must be the hub's current parent.
    explicit TObject(const TBrnObjRef& object);
    ~TObject() override;
    TObject(const TObject&) = delete;
    TObject& operator=(const TObject&) = delete;

    int GetEntity() const { return static_cast<int>(entity); }
    void SetActive(bool active);
    // Follows changes of the object, its sprite object and the objects its
    // activity depends on.
    void OnEvent(int field, TBrennacObject* object) override;

    // Objects the handler is registered on because the activity depends on them.
    TBList watchedObjects;

    // The object's picture; the entity's RSprite points at it.
    TPictureIO picture;

private:
    void updateTransforms();
    void setSpritePicture();
    void updateWalkPosition();
    void readComponents();
    void readTransform(const rapidjson::Value& settings);

    // The sprite object the handler is registered on: a link rewritten
    // without notification must not leave the handler behind on the old one.
    TBrnObjRef m_spriteObject;
};
