// Constraints of the skeleton runtime: IK (one bone, or a parent and its
// child), transform (world or local, absolute or relative) and path
// constraints, each changing its bones' world transforms during
// Skeleton::updateWorldTransform.
#include <algorithm>
#include <cmath>

#include "platform/spine/spineTimelines.h"

namespace spine {

namespace {

// The inverse of the 2 x 2 map applied to (x, y); false for a map without one.
bool unmap(float ma, float mb, float mc, float md, float x, float y, float& outX, float& outY) {
    const float det = ma * md - mb * mc;
    if (std::fabs(det) < 1e-12f)
        return false;
    outX = (md * x - mb * y) / det;
    outY = (ma * y - mc * x) / det;
    return true;
}

// Turns the bone's world axes by the angle (radians).
void turnWorld(Bone& bone, float radians) {
    const float cs = std::cos(radians), sn = std::sin(radians);
    const float a = bone.a, b = bone.b, c = bone.c, d = bone.d;
    bone.a = cs * a - sn * c;
    bone.b = cs * b - sn * d;
    bone.c = sn * a + cs * c;
    bone.d = sn * b + cs * d;
}

// Radians into (-pi, pi].
float wrapRadians(float r) { return wrapDegrees(r / kDegRad) * kDegRad; }

// Angles are counted anticlockwise in the skeleton's own (y up) frame; in a
// mirrored world (y down on screen) an offset angle turns the other way.
float mirrorSign(const Bone& bone) { return bone.a * bone.d - bone.b * bone.c > 0 ? 1.0f : -1.0f; }

// One bone pointing its x axis at the target (in world space).
void aimOne(Bone& bone, float targetX, float targetY, bool compress, bool stretch, bool uniform, float alpha) {
    float ma, mb, mc, md, lx, ly;
    bone.parentBasis(ma, mb, mc, md);
    if (!unmap(ma, mb, mc, md, targetX - bone.worldX, targetY - bone.worldY, lx, ly))
        return;
    float want = std::atan2(ly, lx) / kDegRad;
    if (bone.ascaleX < 0)
        want += 180;  // a mirrored bone's axis points away from its rotation
    const float turn = wrapDegrees(want - bone.ashearX - bone.arotation);
    float sx = bone.ascaleX, sy = bone.ascaleY;
    if (compress || stretch) {
        const float length = bone.getData().length * std::fabs(sx), distance = std::sqrt(lx * lx + ly * ly);
        if (length > 1e-4f && ((compress && distance < length) || (stretch && distance > length))) {
            const float s = (distance / length - 1) * alpha + 1;
            sx *= s;
            if (uniform)
                sy *= s;
        }
    }
    bone.updateWorldTransformWith(bone.ax, bone.ay, bone.arotation + turn * alpha, sx, sy, bone.ashearX, bone.ashearY);
}

// A parent and its child bending at the child's joint so that the child's
// tip reaches the target: the law of cosines in the parent's local units,
// with the bend on the side bendDirection gives (anticlockwise at the joint
// for +1, seen in the skeleton's y-up frame).
void aimTwo(Bone& parent, Bone& child, float targetX, float targetY, int bendDirection, bool stretch, bool uniform,
            float softness, float alpha) {
    if (alpha == 0)
        return;
    // The parent's scale, taken as uniform; a mirrored axis turns the bend.
    const float psx = parent.ascaleX, psy = parent.ascaleY;
    const float s = std::fabs(psx);
    const float sgx = psx < 0 ? -1.0f : 1.0f, sgy = psy < 0 ? -1.0f : 1.0f;
    const float cx = child.ax, cy = child.ay;
    const float l1 = std::sqrt(cx * cx + cy * cy);
    const float l2 = child.getData().length * std::fabs(child.ascaleX);
    if (s < 1e-4f || l1 < 1e-4f || l2 < 1e-4f) {
        aimOne(parent, targetX, targetY, false, stretch, uniform, alpha);
        child.updateWorldTransformWith(child.ax, child.ay, child.arotation, child.ascaleX, child.ascaleY, child.ashearX,
                                       child.ashearY);
        return;
    }
    // The target in the frame the parent's rotation is taken in.
    float ma, mb, mc, md, tx, ty;
    parent.parentBasis(ma, mb, mc, md);
    if (!unmap(ma, mb, mc, md, targetX - parent.worldX, targetY - parent.worldY, tx, ty))
        return;
    float distance = std::sqrt(tx * tx + ty * ty);
    const float reach = s * (l1 + l2);
    if (softness > 0 && distance > 0) {
        // Within `softness` of full reach the chain straightens gradually:
        // the reached distance runs from reach - softness to reach.
        const float over = distance - reach + softness;
        if (over > 0) {
            const float p = std::min(1.0f, over / (softness * 2)) - 1;
            const float reached = reach - softness * p * p;
            tx *= reached / distance;
            ty *= reached / distance;
            distance = reached;
        }
    }
    float sx = psx, sy = psy;
    if (stretch && distance > reach && reach > 0) {
        const float k = (distance / reach - 1) * alpha + 1;
        sx *= k;
        if (uniform)
            sy *= k;
    }
    const float dLocal = distance / s;
    const float cosine = std::clamp((dLocal * dLocal - l1 * l1 - l2 * l2) / (2 * l1 * l2), -1.0f, 1.0f);
    const float bend = std::acos(cosine) * float(bendDirection) * sgx * sgy;
    const float toChild = std::atan2(cy, cx);
    const float childAngle = toChild + bend;  // the child's axis in the parent's local frame
    const float qx = cx + l2 * std::cos(childAngle), qy = cy + l2 * std::sin(childAngle);
    // The parent turns its (possibly mirrored) local tip direction onto the target.
    const float parentAngle = std::atan2(ty, tx) - std::atan2(sgy * qy, sgx * qx);
    float parentRotation = parentAngle / kDegRad - parent.ashearX;
    float childRotation = childAngle / kDegRad - child.ashearX + (child.ascaleX < 0 ? 180.0f : 0.0f);
    parentRotation = parent.arotation + wrapDegrees(parentRotation - parent.arotation) * alpha;
    childRotation = child.arotation + wrapDegrees(childRotation - child.arotation) * alpha;
    parent.updateWorldTransformWith(parent.ax, parent.ay, parentRotation, sx, sy, parent.ashearX, parent.ashearY);
    child.updateWorldTransformWith(child.ax, child.ay, childRotation, child.ascaleX, child.ascaleY, child.ashearX,
                                   child.ashearY);
}

}  // namespace

// ---------------------------------------------------------------- IK

IkConstraint::IkConstraint(IkConstraintData& data, Skeleton& skeleton)
    : m_data(data), m_target(skeleton.getBones()[size_t(data.target->index)]) {
    for (BoneData* b : data.bones)
        m_bones.push_back(skeleton.getBones()[size_t(b->index)]);
    setToSetupPose();
}

void IkConstraint::setToSetupPose() {
    mix = m_data.mix, softness = m_data.softness, bendDirection = m_data.bendDirection;
    compress = m_data.compress, stretch = m_data.stretch;
}

void IkConstraint::update() {
    if (mix == 0)
        return;
    const float x = m_target->worldX, y = m_target->worldY;
    if (m_bones.size() == 1)
        aimOne(*m_bones[0], x, y, compress, stretch, m_data.uniform, mix);
    else if (m_bones.size() == 2)
        aimTwo(*m_bones[0], *m_bones[1], x, y, bendDirection, stretch, m_data.uniform, softness, mix);
}

// ---------------------------------------------------------------- transform

TransformConstraint::TransformConstraint(TransformConstraintData& data, Skeleton& skeleton)
    : m_data(data), m_target(skeleton.getBones()[size_t(data.target->index)]) {
    for (BoneData* b : data.bones)
        m_bones.push_back(skeleton.getBones()[size_t(b->index)]);
    setToSetupPose();
}

void TransformConstraint::setToSetupPose() {
    mixRotate = m_data.mixRotate, mixX = m_data.mixX, mixY = m_data.mixY;
    mixScaleX = m_data.mixScaleX, mixScaleY = m_data.mixScaleY, mixShearY = m_data.mixShearY;
}

void TransformConstraint::update() {
    if (mixRotate == 0 && mixX == 0 && mixY == 0 && mixScaleX == 0 && mixScaleY == 0 && mixShearY == 0)
        return;
    const TransformConstraintData& k = m_data;
    const Bone& t = *m_target;
    if (k.local) {
        // In the bones' own local values.
        for (Bone* bone : m_bones) {
            Bone& b = *bone;
            float rotation = b.arotation, x = b.ax, y = b.ay, sx = b.ascaleX, sy = b.ascaleY, shearY = b.ashearY;
            if (k.relative) {
                rotation += (t.arotation + k.offsetRotation) * mixRotate;
                x += (t.ax + k.offsetX) * mixX;
                y += (t.ay + k.offsetY) * mixY;
                sx *= (t.ascaleX - 1 + k.offsetScaleX) * mixScaleX + 1;
                sy *= (t.ascaleY - 1 + k.offsetScaleY) * mixScaleY + 1;
                shearY += (t.ashearY + k.offsetShearY) * mixShearY;
            } else {
                rotation += wrapDegrees(t.arotation - rotation + k.offsetRotation) * mixRotate;
                x += (t.ax - x + k.offsetX) * mixX;
                y += (t.ay - y + k.offsetY) * mixY;
                sx += (t.ascaleX - sx + k.offsetScaleX) * mixScaleX;
                sy += (t.ascaleY - sy + k.offsetScaleY) * mixScaleY;
                shearY += wrapDegrees(t.ashearY - shearY + k.offsetShearY) * mixShearY;
            }
            b.updateWorldTransformWith(x, y, rotation, sx, sy, b.ashearX, shearY);
        }
        return;
    }
    // In world space.
    const float mirror = mirrorSign(t);
    const float offsetRotation = k.offsetRotation * kDegRad * mirror, offsetShearY = k.offsetShearY * kDegRad * mirror;
    const float targetScaleX = std::sqrt(t.a * t.a + t.c * t.c), targetScaleY = std::sqrt(t.b * t.b + t.d * t.d);
    const float targetAngle = std::atan2(t.c, t.a);
    // The target's shear: its y axis's angle from a right angle to its x axis.
    const float targetShear = wrapRadians(std::atan2(t.d, t.b) - targetAngle);
    const float px = t.a * k.offsetX + t.b * k.offsetY + t.worldX, py = t.c * k.offsetX + t.d * k.offsetY + t.worldY;
    for (Bone* bone : m_bones) {
        Bone& b = *bone;
        if (mixRotate != 0) {
            const float turn = k.relative ? targetAngle + offsetRotation
                                          : wrapRadians(targetAngle - std::atan2(b.c, b.a) + offsetRotation);
            turnWorld(b, wrapRadians(turn) * mixRotate);
        }
        if (k.relative) {
            b.worldX += px * mixX;
            b.worldY += py * mixY;
        } else {
            b.worldX += (px - b.worldX) * mixX;
            b.worldY += (py - b.worldY) * mixY;
        }
        if (mixScaleX != 0) {
            const float own = std::sqrt(b.a * b.a + b.c * b.c);
            const float f = k.relative ? (targetScaleX - 1 + k.offsetScaleX) * mixScaleX + 1
                            : own != 0 ? (own + (targetScaleX - own + k.offsetScaleX) * mixScaleX) / own
                                       : 1;
            b.a *= f, b.c *= f;
        }
        if (mixScaleY != 0) {
            const float own = std::sqrt(b.b * b.b + b.d * b.d);
            const float f = k.relative ? (targetScaleY - 1 + k.offsetScaleY) * mixScaleY + 1
                            : own != 0 ? (own + (targetScaleY - own + k.offsetScaleY) * mixScaleY) / own
                                       : 1;
            b.b *= f, b.d *= f;
        }
        if (mixShearY != 0) {
            // The y axis keeps its length and turns towards the target's
            // angle from the x axis (plus the offset).
            const float xAngle = std::atan2(b.c, b.a), yAngle = std::atan2(b.d, b.b);
            const float ownShear = wrapRadians(yAngle - xAngle);
            const float want = k.relative ? ownShear + (targetShear - kPi / 2 + offsetShearY) * mixShearY
                                          : ownShear + wrapRadians(targetShear - ownShear + offsetShearY) * mixShearY;
            const float length = std::sqrt(b.b * b.b + b.d * b.d);
            b.b = std::cos(xAngle + want) * length;
            b.d = std::sin(xAngle + want) * length;
        }
        b.updateAppliedTransform();
    }
}

// ---------------------------------------------------------------- path

PathConstraint::PathConstraint(PathConstraintData& data, Skeleton& skeleton)
    : m_data(data), m_target(skeleton.getSlots()[size_t(data.target->index)]) {
    for (BoneData* b : data.bones)
        m_bones.push_back(skeleton.getBones()[size_t(b->index)]);
    setToSetupPose();
}

void PathConstraint::setToSetupPose() {
    position = m_data.position, spacing = m_data.spacing;
    mixRotate = m_data.mixRotate, mixX = m_data.mixX, mixY = m_data.mixY;
}

namespace {

struct CurvePoint {
    float x, y, angle;  // position and tangent angle (radians)
};

// The point and tangent of a cubic Bezier at parameter t.
CurvePoint cubic(const float* p, float t) {
    const float u = 1 - t;
    const float b0 = u * u * u, b1 = 3 * u * u * t, b2 = 3 * u * t * t, b3 = t * t * t;
    const float x = b0 * p[0] + b1 * p[2] + b2 * p[4] + b3 * p[6];
    const float y = b0 * p[1] + b1 * p[3] + b2 * p[5] + b3 * p[7];
    // Derivative; at a knot whose handle sits on it, the chord decides.
    float dx = 3 * (u * u * (p[2] - p[0]) + 2 * u * t * (p[4] - p[2]) + t * t * (p[6] - p[4]));
    float dy = 3 * (u * u * (p[3] - p[1]) + 2 * u * t * (p[5] - p[3]) + t * t * (p[7] - p[5]));
    if (std::fabs(dx) < 1e-6f && std::fabs(dy) < 1e-6f)
        dx = p[6] - p[0], dy = p[7] - p[1];
    return {x, y, std::atan2(dy, dx)};
}

constexpr int kCurveSteps = 32;

}  // namespace

void PathConstraint::update() {
    Attachment* attachment = m_target->getAttachment();
    if (!attachment || attachment->getType() != AttachmentType_Path || m_bones.empty())
        return;
    if (mixRotate == 0 && mixX == 0 && mixY == 0)
        return;
    auto& path = static_cast<PathAttachment&>(*attachment);
    const size_t points = path.getWorldVerticesLength() / 2;
    // Knots with their two handles: in, knot, out per knot.
    const size_t knots = points / 3;
    const size_t curves = path.closed ? knots : (knots > 0 ? knots - 1 : 0);
    if (curves == 0)
        return;
    m_world.resize(points * 2);
    path.computeWorldVertices(*m_target, 0, points * 2, m_world.data(), 0, 2);
    // Control points of every curve (knot, out, in of the next, next knot).
    m_curves.resize(curves * 8);
    for (size_t i = 0; i < curves; ++i) {
        const size_t at[4] = {3 * i + 1, 3 * i + 2, (3 * i + 3) % points, (3 * i + 4) % points};
        for (int k = 0; k < 4; ++k) {
            m_curves[i * 8 + size_t(2 * k)] = m_world[at[k] * 2];
            m_curves[i * 8 + size_t(2 * k) + 1] = m_world[at[k] * 2 + 1];
        }
    }
    // Arc lengths: cumulative per step of every curve at constant speed,
    // or per curve from the lengths the file gives.
    const bool constantSpeed = path.constantSpeed || path.lengths.size() != curves;
    m_lengths.assign(curves * kCurveSteps + 1, 0);
    float total = 0;
    for (size_t i = 0; i < curves; ++i) {
        const float* p = &m_curves[i * 8];
        float lastX = p[0], lastY = p[1];
        const float start = total;
        for (int s = 1; s <= kCurveSteps; ++s) {
            const CurvePoint q = cubic(p, float(s) / kCurveSteps);
            total += std::sqrt((q.x - lastX) * (q.x - lastX) + (q.y - lastY) * (q.y - lastY));
            lastX = q.x, lastY = q.y;
            m_lengths[i * kCurveSteps + size_t(s)] = total;
        }
        if (!constantSpeed) {
            // The editor's lengths are in setup units; the parameter runs
            // evenly through each curve.
            const float given = path.lengths[i] - (i > 0 ? path.lengths[i - 1] : 0);
            for (int s = 1; s <= kCurveSteps; ++s)
                m_lengths[i * kCurveSteps + size_t(s)] = start + given * float(s) / kCurveSteps;
            total = start + given;
        }
    }
    if (total <= 0)
        return;
    // Where each bone goes: a start and spaces along the path.
    const size_t n = m_bones.size();
    const bool chain = m_data.rotateMode != PathConstraintData::Tangent;
    m_spaces.assign(n + 1, 0);
    std::vector<float> boneLengths(n, 0);
    float lengthSum = 0;
    for (size_t i = 0; i < n; ++i) {
        const Bone& b = *m_bones[i];
        boneLengths[i] = b.getData().length * std::sqrt(b.a * b.a + b.c * b.c);
        lengthSum += boneLengths[i];
    }
    for (size_t i = 0; i < n; ++i) {
        switch (m_data.spacingMode) {
        case PathConstraintData::SpacingLength: {
            // The bone's length and the spacing, both at the bone's world scale.
            const float setup = m_bones[i]->getData().length;
            m_spaces[i + 1] = setup < 1e-4f ? spacing : (setup + spacing) * boneLengths[i] / setup;
            break;
        }
        case PathConstraintData::SpacingFixed: m_spaces[i + 1] = spacing; break;
        case PathConstraintData::SpacingPercent: m_spaces[i + 1] = spacing * total; break;
        case PathConstraintData::SpacingProportional:
            m_spaces[i + 1] = lengthSum > 0 ? spacing * total * boneLengths[i] / lengthSum : 0;
            break;
        }
    }
    float distance = m_data.positionMode == PathConstraintData::Percent ? position * total : position;
    m_points.resize((n + 1) * 3);
    for (size_t i = 0; i <= n; ++i) {
        distance += m_spaces[i];
        float d = distance;
        if (path.closed) {
            d = std::fmod(d, total);
            if (d < 0)
                d += total;
        }
        CurvePoint q;
        if (d < 0 || d > total) {
            // Past an open path's ends the line of its end tangent goes on.
            const bool before = d < 0;
            const CurvePoint end = cubic(&m_curves[before ? 0 : (curves - 1) * 8], before ? 0.0f : 1.0f);
            const float over = before ? d : d - total;
            q = {end.x + std::cos(end.angle) * over, end.y + std::sin(end.angle) * over, end.angle};
        } else {
            const size_t step = size_t(std::upper_bound(m_lengths.begin(), m_lengths.end(), d) - m_lengths.begin());
            const size_t s = std::clamp<size_t>(step, 1, m_lengths.size() - 1);
            const float l0 = m_lengths[s - 1], l1 = m_lengths[s];
            const size_t curve = (s - 1) / kCurveSteps;
            const float within = float((s - 1) % kCurveSteps) + (l1 > l0 ? (d - l0) / (l1 - l0) : 0);
            q = cubic(&m_curves[curve * 8], within / kCurveSteps);
        }
        m_points[i * 3] = q.x, m_points[i * 3 + 1] = q.y, m_points[i * 3 + 2] = q.angle;
    }
    const float offset = m_data.offsetRotation * kDegRad * mirrorSign(m_target->getBone());
    for (size_t i = 0; i < n; ++i) {
        Bone& b = *m_bones[i];
        const float* p = &m_points[i * 3];
        b.worldX += (p[0] - b.worldX) * mixX;
        b.worldY += (p[1] - b.worldY) * mixY;
        if (mixRotate != 0) {
            const float dx = p[3] - p[0], dy = p[4] - p[1];
            if (m_data.rotateMode == PathConstraintData::ChainScale && boneLengths[i] > 1e-4f) {
                const float f = (std::sqrt(dx * dx + dy * dy) / boneLengths[i] - 1) * mixRotate + 1;
                b.a *= f, b.c *= f;
            }
            const float want = chain ? std::atan2(dy, dx) : p[2];
            turnWorld(b, wrapRadians(want - std::atan2(b.c, b.a) + offset) * mixRotate);
        }
        b.updateAppliedTransform();
    }
}

}  // namespace spine
