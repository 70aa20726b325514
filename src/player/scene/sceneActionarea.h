// One action area of a scene: a polygon whose area actions run when
// characters move into or out of it.
#pragma once

#include "base/wxgeometry.h"
#include "data/brnobjref.h"
#include "data/schema/polygons.h"

class TSceneActionArea {
public:
    explicit TSceneActionArea(const TBrnObjRef& area);

    // An execute-always area triggers for characters on any scene; others
    // only for characters on the shown scene.
    bool CanTrigger(const TBrnObjRef& character) const;
    // The same for a character on the scene of that id.
    bool CanTrigger(const TId& characterScene) const;
    // The point is in scene coordinates, as the polygon's.
    bool IsInside(const wxPoint& point) const;

    TBrnObjRef area;
    TPolygonList polygons;
    wxRect bounds;
    bool executeAlways = false;
};
