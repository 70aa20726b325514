// Timelines of the skeleton runtime's animations (inside the runtime only):
// keyed values over time with linear, stepped or Bezier curves between keys.
#pragma once

#include "platform/spine/spine.h"

namespace spine {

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

// Slot colour: rgba, rgb or alpha channels.
class ColorTimeline : public CurveTimeline {
public:
    enum Parts { RGBA, RGB, Alpha };
    ColorTimeline(Parts parts, int slot) : CurveTimeline(parts == RGBA ? 4 : parts == RGB ? 3 : 1), parts(parts), slot(slot) {}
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
