// A scene object as an entity: a child of the scene entity at the object's
// position, ordered among its siblings, pointing back at its data object.
#pragma once

#include "data/brnobjref.h"
#include "graphics/pictures/picture.h"
#include "player/components/entitySystem.h"

class TObject : public EComponent, public TBrnObjRef {
public:
    // The scene entity must be the hub's current parent.
    explicit TObject(const TBrnObjRef& object);
    ~TObject() override;
    TObject(const TObject&) = delete;
    TObject& operator=(const TObject&) = delete;

    int GetEntity() const { return static_cast<int>(entity); }
    void SetActive(bool active);

    // The object's picture; the entity's RSprite points at it.
    TPictureIO picture;
};
