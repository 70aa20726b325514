// Inside the bus layer: the values a bus or mixer reads from its bus object's
// settings text, and the default builder of bus trees.
#pragma once

#include <string>
#include <vector>

#include "base/curves.h"
#include "data/brnobjref.h"

namespace soundengine {

class AudioBus;

// One automated value: the value object's number, put through the curve,
// becomes the target value each time the data objects are read.
struct AudioAutomation {
    enum Target : int { kVolume, kPan, kPitch, kLowpass, kHighpass };
    Target target = kVolume;
    TBrnObjRef value;
    FloatCurveEvaluater curve;
};

struct AudioValues {
    std::vector<AudioAutomation> automation;
};

void brnFreeAudioValues(AudioValues* values);
// The tree of a bus object; null when the object is empty or a mixer.
AudioBus* brnBuildBus(TBrnObjRef& object);

}  // namespace soundengine
