// Animations, their timelines and the animation state of track 0.
#include <algorithm>
#include <cmath>

#include "platform/spine/spineTimelines.h"

namespace spine {

// Poses a skeleton from keyed animations. AnimationState::update advances the track time, and
// AnimationState::apply turns it into a time inside the animation and passes it to
// Animation::apply, which runs the timelines in stored order. A timeline finds its current key
// with keyBefore, blends towards the next one where it has curves, and overwrites pose values in
// the skeleton; before its first key it usually puts setup values back. The order of timelines
// matters, because sequence and deform keys act only on the attachment their slot shows at that
// moment.
int keyBefore(const std::vector<float>& times, float time) {
    // Needs ascending times. With keys at 0, 0.5 and 1, time 0.5 gives 1, so a key takes effect
    // exactly at its own time. Of keys with equal times the last wins, and an empty list or an
    // earlier time gives -1.
    const auto it = std::upper_bound(times.begin(), times.end(), time);
    return static_cast<int>(it - times.begin()) - 1;
}

namespace {

// The value of a cubic Bezier from (0,0) to (1,1) at the given x: its
// parameter t is found by Newton steps (x is monotonic for control points
// inside the key span, which the caller ensures), by bisection when they
// do not settle.
float bezierAt(float x, float x1, float y1, float x2, float y2) {
    // The end points are fixed at 0 and 1, so the first Bernstein term drops out and the last is
    // plain t cubed.
    auto coord = [](float t, float p1, float p2) {
        const float u = 1 - t;
        return 3 * u * u * t * p1 + 3 * u * t * t * p2 + t * t * t;
    };
    auto slope = [](float t, float p1, float p2) {
        const float u = 1 - t;
        return 3 * u * u * p1 + 6 * u * t * (p2 - p1) + 3 * t * t * (1 - p2);
    };
    // For a straight curve t equals x, which makes x a good first guess.
    float t = x;
    for (int i = 0; i < 6; ++i) {
        const float f = coord(t, x1, x2) - x;
        if (std::fabs(f) < 1e-5f)
            return coord(t, y1, y2);
        const float d = slope(t, x1, x2);
        // Dividing by a nearly flat slope would throw the step far off, so bisection takes over.
        if (std::fabs(d) < 1e-6f)
            break;
        t = std::clamp(t - f / d, 0.0f, 1.0f);
    }
    // Relies on x growing with t. After 24 halvings the interval is about 6e-8 wide, near the
    // precision of a float.
    float lo = 0, hi = 1;
    for (int i = 0; i < 24; ++i) {
        t = (lo + hi) * 0.5f;
        if (coord(t, x1, x2) < x)
            lo = t;
        else
            hi = t;
    }
    return coord(t, y1, y2);
}

}  // namespace

// Fills out with one value per channel, so the caller's array must hold at least that many. Before
// the first key it returns false and leaves out untouched; callers must then use setup values
// instead of reading it.
bool CurveTimeline::valuesAt(float time, float* out) const {
    const int k = keyBefore(times, time);
    if (k < 0)
        return false;
    const size_t i = static_cast<size_t>(k);
    const float* a = &values[i * channels];
    // The last key holds its values for good. Testing for it first also keeps the curve and the
    // next key from being read past the end.
    if (i + 1 >= times.size() || curves[i].kind == Curve::Stepped) {
        std::copy(a, a + channels, out);
        return true;
    }
    const float* b = a + channels;
    const float t0 = times[i], t1 = times[i + 1];
    const float span = t1 - t0;
    // Keys at 1 and 3 with time 1.5 give 0.25.
    const float f = span > 0 ? (time - t0) / span : 1.0f;
    for (int ch = 0; ch < channels; ++ch) {
        float p = f;
        const Curve& c = curves[i];
        // Each channel has four numbers of its own; a channel the curve has no points for is
        // blended linearly.
        if (c.kind == Curve::Bezier && c.points.size() >= size_t(4 * (ch + 1))) {
            const float* q = &c.points[size_t(4 * ch)];
            const float dv = b[ch] - a[ch];
            // Control points are stored as (time, value); normalise to the key span.
            const float x1 = span > 0 ? (q[0] - t0) / span : 0, x2 = span > 0 ? (q[2] - t0) / span : 1;
            // Handle values become shares of the change: from 10 to 20, a handle at 25 gives 1.5.
            // Equal key values would divide by zero, so they skip the curve.
            const float y1 = dv != 0 ? (q[1] - a[ch]) / dv : 0, y2 = dv != 0 ? (q[3] - a[ch]) / dv : 1;
            // Only x is clamped, which keeps it monotonic for the solver. y may leave 0..1, so a
            // curve can overshoot its keys.
            p = dv != 0 ? bezierAt(f, std::clamp(x1, 0.0f, 1.0f), y1, std::clamp(x2, 0.0f, 1.0f), y2) : 0;
        }
        out[ch] = a[ch] + (b[ch] - a[ch]) * p;
    }
    return true;
}

void BoneTimeline::apply(Skeleton& skeleton, float time) const {
    // A timeline only poses a skeleton that has its bone (another
    // skeleton's animation may be applied by mistake).
    if (size_t(this->bone) >= skeleton.getBones().size())
        return;
    Bone& bone = *skeleton.getBones()[size_t(this->bone)];
    const BoneData& s = bone.getData();
    float v[2] = {0, 0};
    if (!valuesAt(time, v)) {
        // Before the first key the property shows its setup value.
        switch (property) {
        case Rotate: bone.rotation = s.rotation; break;
        case TranslateX: bone.x = s.x; break;
        case TranslateY: bone.y = s.y; break;
        case Translate: bone.x = s.x, bone.y = s.y; break;
        case ScaleX: bone.scaleX = s.scaleX; break;
        case ScaleY: bone.scaleY = s.scaleY; break;
        case Scale: bone.scaleX = s.scaleX, bone.scaleY = s.scaleY; break;
        case ShearX: bone.shearX = s.shearX; break;
        case ShearY: bone.shearY = s.shearY; break;
        case Shear: bone.shearX = s.shearX, bone.shearY = s.shearY; break;
        }
        return;
    }
    // Keys are relative to the setup pose: rotation, translation and shear are added, scale is
    // multiplied. A setup rotation of 30 with a key of 15 gives 45; a setup scale of 2 with a key
    // of 0.5 gives 1. Starting from setup rather than the current value keeps repeated calls from
    // accumulating.
    switch (property) {
    case Rotate: bone.rotation = s.rotation + v[0]; break;
    case TranslateX: bone.x = s.x + v[0]; break;
    case TranslateY: bone.y = s.y + v[0]; break;
    case Translate: bone.x = s.x + v[0], bone.y = s.y + v[1]; break;
    case ScaleX: bone.scaleX = s.scaleX * v[0]; break;
    case ScaleY: bone.scaleY = s.scaleY * v[0]; break;
    case Scale: bone.scaleX = s.scaleX * v[0], bone.scaleY = s.scaleY * v[1]; break;
    case ShearX: bone.shearX = s.shearX + v[0]; break;
    case ShearY: bone.shearY = s.shearY + v[0]; break;
    case Shear: bone.shearX = s.shearX + v[0], bone.shearY = s.shearY + v[1]; break;
    }
}

void ColorTimeline::apply(Skeleton& skeleton, float time) const {
    // The cast turns a negative index into a huge one, so this single test rejects it too.
    if (size_t(this->slot) >= skeleton.getSlots().size())
        return;
    Slot& slot = *skeleton.getSlots()[size_t(this->slot)];
    Color& c = slot.getColor();
    Color& dark = slot.getDarkColor();
    const Color& setup = slot.getData().color;
    float v[7];
    if (!valuesAt(time, v)) {
        // Channels outside parts are left alone, so separate colour and alpha timelines can drive
        // the same slot.
        if (parts != Alpha)
            c.r = setup.r, c.g = setup.g, c.b = setup.b;
        if (parts != RGB && parts != RGB2)
            c.a = setup.a;
        if (parts == RGBA2 || parts == RGB2) {
            const Color& d = slot.getData().darkColor;
            dark.r = d.r, dark.g = d.g, dark.b = d.b;
        }
        return;
    }
    if (parts == Alpha) {
        c.a = v[0];
        return;
    }
    // Unlike bone keys, colour keys replace the setup colour instead of being combined with it.
    c.r = v[0], c.g = v[1], c.b = v[2];
    const bool alpha = parts == RGBA || parts == RGBA2;
    if (alpha)
        c.a = v[3];
    if (parts == RGBA2 || parts == RGB2) {
        // The dark colour follows the light one, so it starts at value 4 when alpha is keyed and
        // at 3 when it is not.
        const float* d = v + (alpha ? 4 : 3);
        dark.r = d[0], dark.g = d[1], dark.b = d[2];
    }
}

void IkTimeline::apply(Skeleton& skeleton, float time) const {
    if (size_t(constraint) >= skeleton.getIkConstraints().size())
        return;
    IkConstraint& c = *skeleton.getIkConstraints()[size_t(constraint)];
    float v[2];
    if (!valuesAt(time, v)) {
        c.setToSetupPose();
        return;
    }
    // valuesAt succeeded, so a key exists and the index cannot be -1. The bend direction and the
    // flags cannot be blended and switch at each key, while mix and softness are interpolated.
    const size_t k = size_t(keyBefore(times, time));
    c.mix = v[0], c.softness = v[1];
    c.bendDirection = bendDirections[k], c.compress = compress[k] != 0, c.stretch = stretch[k] != 0;
}

void TransformTimeline::apply(Skeleton& skeleton, float time) const {
    if (size_t(constraint) >= skeleton.getTransformConstraints().size())
        return;
    TransformConstraint& c = *skeleton.getTransformConstraints()[size_t(constraint)];
    float v[6];
    if (!valuesAt(time, v)) {
        c.setToSetupPose();
        return;
    }
    // The channel order here must match the order in which the keys were stored.
    c.mixRotate = v[0], c.mixX = v[1], c.mixY = v[2], c.mixScaleX = v[3], c.mixScaleY = v[4], c.mixShearY = v[5];
}

void PathTimeline::apply(Skeleton& skeleton, float time) const {
    if (size_t(constraint) >= skeleton.getPathConstraints().size())
        return;
    PathConstraint& c = *skeleton.getPathConstraints()[size_t(constraint)];
    const PathConstraintData& setup = c.getData();
    float v[3];
    // v stays unset when this is false, so each read below depends on it.
    const bool keyed = valuesAt(time, v);
    switch (property) {
    case Position: c.position = keyed ? v[0] : setup.position; break;
    case Spacing: c.spacing = keyed ? v[0] : setup.spacing; break;
    case Mix:
        c.mixRotate = keyed ? v[0] : setup.mixRotate;
        c.mixX = keyed ? v[1] : setup.mixX;
        c.mixY = keyed ? v[2] : setup.mixY;
        break;
    }
}

namespace {

Sequence* sequenceOf(Attachment* a) {
    if (!a)
        return nullptr;
    if (a->getType() == AttachmentType_Region)
        return static_cast<RegionAttachment*>(a)->getSequence();
    if (a->getType() == AttachmentType_Mesh)
        return static_cast<MeshAttachment*>(a)->getSequence();
    return nullptr;
}

// The attachment whose keys an attachment follows.
Attachment* keyedAs(Attachment* a) {
    // A mesh may name another attachment as the owner of its keys; other types, and null, stand
    // for themselves.
    if (a && a->getType() == AttachmentType_Mesh)
        return static_cast<MeshAttachment*>(a)->getTimelineAttachment();
    return a;
}

}  // namespace

void SequenceTimeline::apply(Skeleton& skeleton, float time) const {
    if (size_t(this->slot) >= skeleton.getSlots().size())
        return;
    Slot& slot = *skeleton.getSlots()[size_t(this->slot)];
    Attachment* shown = slot.getAttachment();
    Sequence* sequence = sequenceOf(shown);
    // While the slot shows something else, its sequence index stays as it is.
    if (!sequence || keyedAs(shown) != attachment)
        return;
    const int k = keyBefore(times, time);
    if (k < 0) {
        slot.setSequenceIndex(-1);
        return;
    }
    const size_t i = size_t(k);
    const long count = long(sequence->getRegions().size());
    long index = indices[i];
    // Adds the whole frames elapsed since the key: from index 1 with a delay of 0.1, 0.25 seconds
    // later gives 3. The small bias stops rounding from showing the previous frame when the time
    // falls on a frame boundary.
    if (modes[i] != Hold && delays[i] > 0)
        index += long(std::floor((time - times[i]) / delays[i] + 1e-4f));
    index = std::max(0L, index);
    auto forward = [&](Mode mode) -> long {
        switch (mode) {
        case Once:
        case OnceReverse: return std::min(index, count - 1);
        case Loop:
        case LoopReverse: return index % count;
        case Pingpong:
        case PingpongReverse: {
            // A round trip shows the end frames once: with 4 regions n is 6 and the order is 0 1 2
            // 3 2 1, so index 4 gives 6 - 4 = 2. A single region makes n 0, which must not reach
            // the modulo.
            const long n = count * 2 - 2;
            const long m = n > 0 ? index % n : 0;
            return m >= count ? n - m : m;
        }
        default: return std::min(index, count - 1);
        }
    };
    long shownIndex = forward(modes[i]);
    // Reverse modes run the same count and mirror the result: with 4 regions, 1 becomes 2.
    if (modes[i] == OnceReverse || modes[i] == LoopReverse || modes[i] == PingpongReverse)
        shownIndex = count - 1 - shownIndex;
    slot.setSequenceIndex(int(shownIndex));
}

void AttachmentTimeline::apply(Skeleton& skeleton, float time) const {
    if (size_t(this->slot) >= skeleton.getSlots().size())
        return;
    Slot& slot = *skeleton.getSlots()[size_t(this->slot)];
    const int k = keyBefore(times, time);
    // An empty name, from a key or from the setup pose, leaves the slot with no attachment.
    const String& name = k < 0 ? slot.getData().attachmentName : names[size_t(k)];
    slot.setAttachment(name.empty() ? nullptr : skeleton.getAttachment(size_t(this->slot), name));
}

void DeformTimeline::apply(Skeleton& skeleton, float time) const {
    if (size_t(this->slot) >= skeleton.getSlots().size())
        return;
    Slot& slot = *skeleton.getSlots()[size_t(this->slot)];
    // A linked mesh that shares its parent's keys takes them too.
    Attachment* shown = slot.getAttachment();
    // The keys hold one number per deform value, so a mesh of another length cannot take them.
    if (!shown || keyedAs(shown) != attachment ||
        static_cast<VertexAttachment*>(shown)->deformLength() != attachment->deformLength())
        return;
    std::vector<float>& deform = slot.getDeform();
    const int k = keyBefore(times, time);
    if (k < 0) {
        deform.clear();
        return;
    }
    const size_t i = static_cast<size_t>(k);
    const std::vector<float>& a = frames[i];
    deform.resize(a.size());
    if (i + 1 >= times.size() || curves[i].kind == Curve::Stepped) {
        deform = a;
        return;
    }
    // One progress value for all vertices: channel 0 of a 0..1 ramp.
    float p = 0;
    const float span = times[i + 1] - times[i];
    const float f = span > 0 ? (time - times[i]) / span : 1.0f;
    p = f;
    // The handles' y values are used as they are, since progress already runs from 0 to 1;
    // valuesAt has to normalise them.
    if (curves[i].kind == Curve::Bezier && curves[i].points.size() >= 4) {
        const float* q = curves[i].points.data();
        const float x1 = span > 0 ? (q[0] - times[i]) / span : 0, x2 = span > 0 ? (q[2] - times[i]) / span : 1;
        p = bezierAt(f, std::clamp(x1, 0.0f, 1.0f), q[1], std::clamp(x2, 0.0f, 1.0f), q[3]);
    }
    // Both frames must have the same length, as b is indexed by the size of a.
    const std::vector<float>& b = frames[i + 1];
    for (size_t v = 0; v < a.size(); ++v)
        deform[v] = a[v] + (b[v] - a[v]) * p;
}

void DrawOrderTimeline::apply(Skeleton& skeleton, float time) const {
    std::vector<Slot*>& drawOrder = skeleton.getDrawOrder();
    std::vector<Slot*>& slots = skeleton.getSlots();
    const int k = keyBefore(times, time);
    // An empty order stands for the setup order, which is the order of the slot list itself.
    if (k < 0 || orders[size_t(k)].empty()) {
        drawOrder = slots;
        return;
    }
    const std::vector<int>& order = orders[size_t(k)];
    if (order.size() != slots.size())
        return;
    drawOrder.resize(slots.size());
    // Each entry is the index of the slot drawn at that place: 2, 0, 1 draws the third slot first.
    // Only the draw list changes, so slot indices used by other timelines stay valid.
    for (size_t i = 0; i < order.size(); ++i)
        drawOrder[i] = slots[size_t(order[i])];
}

Animation::Animation(const String& name, std::vector<Timeline*> timelines, float duration)
    : m_name(name), m_timelines(std::move(timelines)), m_duration(duration) {}

// The animation owns its timelines, so each must come from new and belong to one animation only.
Animation::~Animation() {
    for (Timeline* t : m_timelines)
        delete t;
}

void Animation::apply(Skeleton& skeleton, float time, bool loop) const {
    // With a duration of 2, time 5 becomes 1, and time 2 starts again at 0.
    if (loop && m_duration > 0)
        time = std::fmod(time, m_duration);
    for (const Timeline* t : m_timelines)
        t->apply(skeleton, time);
}

// A looping entry wraps around, while any other stops at the duration and so holds the final pose.
// The stored track time itself keeps growing.
float TrackEntry::getAnimationTime() const {
    const float duration = m_animation ? m_animation->getDuration() : 0;
    if (m_loop)
        return duration > 0 ? std::fmod(m_trackTime, duration) : 0;
    return std::min(m_trackTime, duration);
}

// Only the entries are owned here; the animations they point to are not deleted.
AnimationState::~AnimationState() {
    for (TrackEntry* e : m_tracks)
        delete e;
}

// Track 0 is the only one supported; another track or a null animation returns null and leaves the
// current animation playing. The single entry is reused, so a pointer from an earlier call stays
// valid but now describes the new animation, restarted at 0.
TrackEntry* AnimationState::setAnimation(size_t track, Animation* animation, bool loop) {
    if (track != 0 || !animation)
        return nullptr;
    if (m_tracks.empty())
        m_tracks.push_back(new TrackEntry());
    TrackEntry* e = m_tracks[0];
    e->m_animation = animation;
    e->m_loop = loop;
    e->m_trackTime = 0;
    return e;
}

TrackEntry* AnimationState::setAnimation(size_t track, const String& name, bool loop) {
    // Missing data or an unknown name ends as null, which the other overload turns down.
    Animation* a = m_data && m_data->getSkeletonData() ? m_data->getSkeletonData()->findAnimation(name) : nullptr;
    return setAnimation(track, a, loop);
}

void AnimationState::update(float delta) {
    for (TrackEntry* e : m_tracks)
        if (e && e->m_animation)
            e->m_trackTime = std::max(0.0f, e->m_trackTime + delta);
}

bool AnimationState::apply(Skeleton& skeleton) {
    if (m_tracks.empty() || !m_tracks[0]->m_animation)
        return false;
    const TrackEntry& e = *m_tracks[0];
    // The entry has already wrapped or clamped the time, so looping is off here. This sets local
    // bone values; world transforms follow from Skeleton::updateWorldTransform.
    e.m_animation->apply(skeleton, e.getAnimationTime(), false);
    return true;
}

}  // namespace spine
