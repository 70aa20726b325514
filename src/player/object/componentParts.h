// What scene objects and buttons share: the settings of text and movie
// components they keep after reading them (read and started in
// objectComponents.cpp), and their deletion deferred past their own calls.
#pragma once

#include <cstdint>

#include "base/wxgeometry.h"
#include "base/wxstring.h"
#include "data/brnobjref.h"

class EComponent;
class TComponentSettings;

// What a text component shows and where: the text and font links ("tx",
// "ft"), alignment "a", offset "off" and whether it follows the element's
// transform ("r").
struct TComponentText {
    TBrnObjRef text;
    TBrnObjRef font;
    wxPoint offset{0, 0};
    int alignment = 0;
    bool followsTransform = false;
    // Reads every key; false when "tx" or "ft" selects no link (the links
    // that were found are kept).
    bool Read(const TComponentSettings& settings, const TBrnObjRef& owner);
    // Starts the text at the element (a shown one is replaced). The element
    // is announced in currentlyLoading meanwhile, so that game control finds
    // its entity before its owner lists it.
    void Start(EComponent* element, const TBrnObjRef& owner) const;
};

// The movie of a movie component: file "m", offset "o", loop "l" (absent:
// on), blend "a", size "s" and the link "b" the movie plays with.
struct TComponentMovie {
    wxString file;
    wxPoint offset{0, 0};
    float scale = 1.0f;
    bool blend = false;
    bool loop = false;
    TBrnObjRef link;
    // False for an empty "m": the reading of the element's components ends.
    bool Read(const TComponentSettings& settings, const TBrnObjRef& owner);
    // Plays the movie into the entity (its RMovie); nothing without a file,
    // with videos switched off or for a dead entity.
    void Start(uint32_t entity);
};

// An element whose own calls (its behaviours, its contacts, the reading of
// its components) may ask for its deletion: that waits until the outermost
// call has returned. A call is begun with ++m_calls and ended with endCall.
template <class T>
class TDeferredDelete {
public:
    // Deletes the element, or, while one of its calls runs, once that call
    // has returned.
    static void Delete(T* element) {
        if (!element)
            return;
        if (element->m_calls > 0) {
            element->m_deletePending = true;
            return;
        }
        delete element;
    }

protected:
    void endCall() {
        if (--m_calls == 0 && m_deletePending)
            delete static_cast<T*>(this);
    }

    int m_calls = 0;
    bool m_deletePending = false;
};
