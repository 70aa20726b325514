// Timelines of the skeleton runtime's animations (inside the runtime only):
// keyed values over time with linear, stepped or Bezier curves between keys.
#pragma once

#include <cmath>

#include "platform/spine/spine.h"

namespace spine {

constexpr float kPi = 3.14159265358979f;
constexpr float kDegRad = kPi / 180.0f;

// Degrees into (-180, 180].
inline float wrapDegrees(float degrees) {
    degrees = std::fmod(degrees, 360.0f);
    if (degrees > 180)
        degrees -= 360;
    else if (degrees <= -180)
        degrees += 360;
    return degrees;
}

// How one value moves from a key to the next.
struct Curve {
    enum Kind : uint8_t { Linear, Stepped, Bezier } kind = Linear;
    // Bezier control points (time, value) per channel: cx1, cy1, cx2, cy2.
    std::vector<float> points;
};

class Timeline {
public:
    virtual ~Timeline() = default;
    virtual void apply(Skeleton& skeleton, float time) const = 0;
    // The time of the last key.
    virtual float lastTime() const = 0;
};

// Keys of `channels` floats each, their curves to the next key.
class CurveTimeline : public Timeline {
public:
    explicit CurveTimeline(int channels) : channels(channels) {}
    float lastTime() const override { return times.empty() ? 0 : times.back(); }
    // Values of every channel at the time into out; false before the first key.
    bool valuesAt(float time, float* out) const;

    int channels;
    std::vector<float> times;
    std::vector<float> values;  // channels per key
    std::vector<Curve> curves;  // per key
};

// What a bone timeline changes, relative to the setup pose.
enum BoneProperty { Rotate, TranslateX, TranslateY, Translate, ScaleX, ScaleY, Scale, ShearX, ShearY, Shear };

class BoneTimeline : public CurveTimeline {
public:
    BoneTimeline(BoneProperty property, int bone, int channels)
        : CurveTimeline(channels), property(property), bone(bone) {}
    void apply(Skeleton& skeleton, float time) const override;
    BoneProperty property;
    int bone;
};

// Slot colour: rgba, rgb or alpha channels; the two-colour kinds add the
// dark colour's rgb after them.
class ColorTimeline : public CurveTimeline {
public:
    enum Parts { RGBA, RGB, Alpha, RGBA2, RGB2 };
    static int channelsOf(Parts parts) {
        return parts == RGBA ? 4 : parts == RGB ? 3 : parts == Alpha ? 1 : parts == RGBA2 ? 7 : 6;
    }
    ColorTimeline(Parts parts, int slot) : CurveTimeline(channelsOf(parts)), parts(parts), slot(slot) {}
    void apply(Skeleton& skeleton, float time) const override;
    Parts parts;
    int slot;
};

class AttachmentTimeline : public Timeline {
public:
    explicit AttachmentTimeline(int slot) : slot(slot) {}
    void apply(Skeleton& skeleton, float time) const override;
    float lastTime() const override { return times.empty() ? 0 : times.back(); }
    int slot;
    std::vector<float> times;
    std::vector<String> names;  // empty: no attachment
};

// Mesh vertex offsets (weighted meshes) or positions (unweighted), one full
// vertex list per key, for one attachment of one slot.
class DeformTimeline : public CurveTimeline {
public:
    DeformTimeline(int slot, VertexAttachment* attachment) : CurveTimeline(1), slot(slot), attachment(attachment) {}
    void apply(Skeleton& skeleton, float time) const override;
    int slot;
    VertexAttachment* attachment;
    std::vector<std::vector<float>> frames;  // per key, world-vertices length each
};

// An IK constraint's mix and softness (curves), bend direction, compress
// and stretch (held from key to key).
class IkTimeline : public CurveTimeline {
public:
    explicit IkTimeline(int constraint) : CurveTimeline(2), constraint(constraint) {}
    void apply(Skeleton& skeleton, float time) const override;
    int constraint;
    std::vector<int8_t> bendDirections;
    std::vector<uint8_t> compress, stretch;
};

// A transform constraint's six mixes: rotate, x, y, scale x, scale y, shear y.
class TransformTimeline : public CurveTimeline {
public:
    explicit TransformTimeline(int constraint) : CurveTimeline(6), constraint(constraint) {}
    void apply(Skeleton& skeleton, float time) const override;
    int constraint;
};

// A path constraint's position, spacing, or mixes (rotate, x, y).
class PathTimeline : public CurveTimeline {
public:
    enum Property { Position, Spacing, Mix };
    PathTimeline(Property property, int constraint)
        : CurveTimeline(property == Mix ? 3 : 1), property(property), constraint(constraint) {}
    void apply(Skeleton& skeleton, float time) const override;
    Property property;
    int constraint;
};

// Which picture of an attachment's sequence a slot shows: per key a mode,
// the index it starts from and the seconds each picture stays.
class SequenceTimeline : public Timeline {
public:
    enum Mode { Hold, Once, Loop, Pingpong, OnceReverse, LoopReverse, PingpongReverse };
    SequenceTimeline(int slot, Attachment* attachment) : slot(slot), attachment(attachment) {}
    void apply(Skeleton& skeleton, float time) const override;
    float lastTime() const override { return times.empty() ? 0 : times.back(); }
    int slot;
    Attachment* attachment;
    std::vector<float> times, delays;
    std::vector<Mode> modes;
    std::vector<int> indices;
};

class DrawOrderTimeline : public Timeline {
public:
    void apply(Skeleton& skeleton, float time) const override;
    float lastTime() const override { return times.empty() ? 0 : times.back(); }
    std::vector<float> times;
    std::vector<std::vector<int>> orders;  // per key: slot indices in draw order; empty = setup order
};

// Key index: the last key at or before time (times sorted), -1 before the first.
int keyBefore(const std::vector<float>& times, float time);

}  // namespace spine
