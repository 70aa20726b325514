// A tween of one field of a game object, as scripts and action parts start
// it and game control runs it with the frame.
#pragma once

#include "base/tween.h"
#include "data/brnobjref.h"

// One object-field tween: int and float fields move with x, point fields
// with x and y.
struct TBrnObjTween {
    TBrnObjTween(const Tween& tx, const Tween& ty, const TBrnObjRef& o, int f) : x(tx), y(ty), object(o), field(f) {}
    Tween x;
    Tween y;
    TBrnObjRef object;
    int field = -1;
    // Advances both tweens and writes the field; false when the entry ends.
    bool update(double ms);
    // Looks up the field's value kind once (a schema does not change while a
    // game runs); update does it when nobody did.
    void ResolveKind() { m_kind = object.GetTypeField(field); }

private:
    int m_kind = -2;
};
