// Snoop highlighting of the running scene: every scene object and character
// with a snoop animation shows it as a marker, faded in and out together.
#pragma once

#include <vector>

#include "base/wxgeometry.h"
#include "data/brnobjref.h"

class TSceneSnoop {
public:
    enum State { eHidden = 0, eFadingIn = 1, eShown = 2, eFadingOut = 3 };

    // One element that may show a marker: its data object, its entity and,
    // for characters, the rectangle of the shown sprite.
    struct Element {
        TBrnObjRef object;
        int entity = -1;
        bool character = false;
        wxRect spriteRect;
    };

    // Starts fading the markers in (show) or out over ms; reversing a running
    // fade starts from the current alpha at the same speed. Showing starts
    // the snoop animations of the elements that have none yet.
    void ShowSnoopAnimations(bool show, int ms, const std::vector<Element>& elements);
    // Advances the fade and writes the alpha into every marker; a finished
    // fade out removes the scene objects' markers.
    void UpdateSnoopAnimAlpha(int ms, const std::vector<Element>& elements);
    // A new scene starts hidden.
    void Reset();

    int snoopState = eHidden;
    int snoopFadeDuration = 0;
    float snoopAlpha = 0, snoopStartAlpha = 0, snoopTargetAlpha = 0;
    int snoopElapsed = 0;
};
