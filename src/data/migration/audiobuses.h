// What the migration needs of the sound engine: an audio-bus object written
// back in the form the engine reads. The sound engine registers its own
// serialiser; without one the built-in form keeps what the object holds,
// normalised.
#pragma once

#include <string>
#include <vector>

#include "data/brnid.h"
#include "data/brnobjref.h"

class TAudioBusSerializer {
public:
    virtual ~TAudioBusSerializer() = default;
    // Builds a mixer chain (mixer set) or a bus tree from the bus object,
    // writes it as JSON text (UTF-8) and collects the ids of the objects it
    // refers to, in order. False leaves the object as it is.
    virtual bool Serialize(const TBrnObjRef& bus, bool mixer, std::string& text, std::vector<TId>& ids) const = 0;
};

// The serialiser the migration uses; null goes back to the built-in one. The
// caller keeps the object alive while it is set.
void brnSetAudioBusSerializer(const TAudioBusSerializer* serializer);
const TAudioBusSerializer& brnAudioBusSerializer();
