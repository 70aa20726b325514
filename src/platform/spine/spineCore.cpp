// The skeleton runtime's objects: memory, atlases, attachments, skins,
// bones, slots and skeletons.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string_view>

#include "platform/spine/spine.h"

namespace spine {

// ---------------------------------------------------------------- memory

void* SpineExtension::alloc(size_t size) { return std::malloc(size ? size : 1); }
void SpineExtension::free(void* memory) { std::free(memory); }

// The program's hook replaces this one; programs that only pull the runtime
// in through shared library code (and never use it) link without it.
__attribute__((weak)) SpineExtension* getDefaultExtension() {
    static DefaultSpineExtension extension;
    return &extension;
}

SpineExtension* SpineExtension::getInstance() {
    static SpineExtension* instance = getDefaultExtension();
    return instance;
}

void* SpineObject::operator new(size_t size) {
    void* p = SpineExtension::getInstance()->alloc(size);
    if (!p)
        throw std::bad_alloc();
    return p;
}

void SpineObject::operator delete(void* memory) {
    if (memory)
        SpineExtension::getInstance()->free(memory);
}

bool JsonNestingWithin(const char* text, size_t length, int limit) {
    int depth = 0;
    bool inString = false;
    for (size_t i = 0; i < length; ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"')
            inString = true;
        else if (c == '[' || c == '{') {
            if (++depth > limit)
                return false;
        } else if (c == ']' || c == '}')
            --depth;
    }
    return true;
}

// ---------------------------------------------------------------- atlas

namespace {

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

// "a, b, c" into up to four integers; the count read, -1 on a non-number.
int readInts(std::string_view value, int* out, int most) {
    int n = 0;
    while (!value.empty() && n < most) {
        const size_t comma = value.find(',');
        std::string_view part = trim(value.substr(0, comma));
        if (part.empty())
            return -1;
        bool negative = false;
        if (part.front() == '-') {
            negative = true;
            part.remove_prefix(1);
        }
        long v = 0;
        if (part.empty() || part.size() > 9)
            return -1;
        for (char c : part) {
            if (c < '0' || c > '9')
                return -1;
            v = v * 10 + (c - '0');
        }
        out[n++] = static_cast<int>(negative ? -v : v);
        if (comma == std::string_view::npos)
            break;
        value.remove_prefix(comma + 1);
    }
    return n;
}

}  // namespace

Atlas::Atlas(const char* data, int length, const char* directory, TextureLoader*, bool)
    : m_directory(directory ? directory : "") {
    if (!data || length < 0 || !parse(data, size_t(length)) || m_pages.empty()) {
        if (m_error.empty())
            m_error = data ? "the atlas has no pages" : "atlas text missing";
        for (AtlasRegion* r : m_regions)
            delete r;
        for (AtlasPage* p : m_pages)
            delete p;
        m_regions.clear();
        m_pages.clear();
    }
}

Atlas::~Atlas() {
    for (AtlasRegion* r : m_regions)
        delete r;
    for (AtlasPage* p : m_pages)
        delete p;
}

AtlasRegion* Atlas::findRegion(const String& name) const {
    for (AtlasRegion* r : m_regions)
        if (r->name == name)
            return r;
    return nullptr;
}

// The text: pages separated by blank lines; a page is its picture's name,
// its "key: value" lines, then its regions, each a name and its own
// "key: value" lines (xy/size/orig/offset/rotate, or bounds/offsets/rotate).
bool Atlas::parse(const char* data, size_t length) {
    std::string_view text(data, length);
    AtlasPage* page = nullptr;
    AtlasRegion* region = nullptr;
    bool havePage = false;  // a page name was read and its size may follow
    int line = 0;
    auto fail = [&](const char* why) {
        m_error = "atlas line " + std::to_string(line) + ": " + why;
        return false;
    };
    auto finishRegion = [&]() -> bool {
        if (!region)
            return true;
        AtlasRegion& r = *region;
        region = nullptr;
        if (r.width < 0 || r.height < 0 || r.originalWidth < 0 || r.originalHeight < 0)
            return fail("negative region size");
        if (r.originalWidth == 0 && r.originalHeight == 0)
            r.originalWidth = r.width, r.originalHeight = r.height;
        if (page->width <= 0 || page->height <= 0)
            return fail("region on a page without a size");
        const float pw = float(page->width), ph = float(page->height);
        const bool turned = r.degrees == 90;
        r.u = float(r.x) / pw;
        r.v = float(r.y) / ph;
        r.u2 = float(r.x + (turned ? r.height : r.width)) / pw;
        r.v2 = float(r.y + (turned ? r.width : r.height)) / ph;
        return true;
    };
    while (!text.empty()) {
        ++line;
        const size_t end = text.find('\n');
        std::string_view raw = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        const std::string_view l = trim(raw);
        if (l.empty()) {
            if (!finishRegion())
                return false;
            page = nullptr;
            havePage = false;
            continue;
        }
        const size_t colon = l.find(':');
        if (!page) {
            page = new AtlasPage(String(l));
            m_pages.push_back(page);
            havePage = true;
            continue;
        }
        if (colon == std::string_view::npos) {
            if (!finishRegion())
                return false;
            havePage = false;
            region = new AtlasRegion();
            m_regions.push_back(region);
            region->name = String(l);
            region->page = page;
            continue;
        }
        const std::string_view key = trim(l.substr(0, colon)), value = trim(l.substr(colon + 1));
        int v[4] = {0, 0, 0, 0};
        if (havePage && !region) {
            if (key == "size") {
                if (readInts(value, v, 2) != 2 || v[0] <= 0 || v[1] <= 0 || v[0] > 65536 || v[1] > 65536)
                    return fail("bad page size");
                page->width = v[0], page->height = v[1];
            }
            continue;  // format, filter, repeat, pma: the renderer decides these
        }
        if (!region)
            return fail("value outside a region");
        AtlasRegion& r = *region;
        auto two = [&](int& a, int& b) -> bool {
            if (readInts(value, v, 2) != 2)
                return fail("expected two numbers");
            a = v[0], b = v[1];
            return true;
        };
        if (key == "xy") {
            if (!two(r.x, r.y))
                return false;
        } else if (key == "size") {
            if (!two(r.width, r.height))
                return false;
        } else if (key == "orig") {
            if (!two(r.originalWidth, r.originalHeight))
                return false;
        } else if (key == "offset") {
            int ox = 0, oy = 0;
            if (!two(ox, oy))
                return false;
            r.offsetX = float(ox), r.offsetY = float(oy);
        } else if (key == "bounds") {
            if (readInts(value, v, 4) != 4)
                return fail("bounds need four numbers");
            r.x = v[0], r.y = v[1], r.width = v[2], r.height = v[3];
        } else if (key == "offsets") {
            if (readInts(value, v, 4) != 4)
                return fail("offsets need four numbers");
            r.offsetX = float(v[0]), r.offsetY = float(v[1]), r.originalWidth = v[2], r.originalHeight = v[3];
        } else if (key == "rotate") {
            if (value == "true")
                r.degrees = 90;
            else if (value == "false")
                r.degrees = 0;
            else if (readInts(value, v, 1) == 1 && (v[0] == 0 || v[0] == 90))
                r.degrees = v[0];
            else
                return fail("only 0 and 90 degrees are supported");
        } else if (key == "index") {
            if (readInts(value, v, 1) != 1)
                return fail("bad index");
            r.index = v[0];
        }
        if (r.x < 0 || r.y < 0)
            return fail("negative region position");
    }
    return finishRegion();
}

RegionAttachment* AtlasAttachmentLoader::newRegionAttachment(Skin&, const String& name, const String& path,
                                                             Sequence*) {
    AtlasRegion* region = m_atlas ? m_atlas->findRegion(path) : nullptr;
    if (!region) {
        error = "region not found in atlas: " + path + " (region attachment: " + name + ")";
        return nullptr;
    }
    auto* a = new RegionAttachment(name);
    a->setRegion(region);
    return a;
}

MeshAttachment* AtlasAttachmentLoader::newMeshAttachment(Skin&, const String& name, const String& path, Sequence*) {
    AtlasRegion* region = m_atlas ? m_atlas->findRegion(path) : nullptr;
    if (!region) {
        error = "region not found in atlas: " + path + " (mesh attachment: " + name + ")";
        return nullptr;
    }
    auto* a = new MeshAttachment(name);
    a->setRegion(region);
    return a;
}

BoundingBoxAttachment* AtlasAttachmentLoader::newBoundingBoxAttachment(Skin&, const String& name) {
    return new BoundingBoxAttachment(name);
}
PathAttachment* AtlasAttachmentLoader::newPathAttachment(Skin&, const String& name) { return new PathAttachment(name); }
PointAttachment* AtlasAttachmentLoader::newPointAttachment(Skin&, const String& name) {
    return new PointAttachment(name);
}
ClippingAttachment* AtlasAttachmentLoader::newClippingAttachment(Skin&, const String& name) {
    return new ClippingAttachment(name);
}

// ---------------------------------------------------------------- attachments

void RegionAttachment::updateRegion() {
    const TextureRegion& r = *m_region;
    const float ow = r.originalWidth > 0 ? float(r.originalWidth) : width;
    const float oh = r.originalHeight > 0 ? float(r.originalHeight) : height;
    const float pw = r.width > 0 ? float(r.width) : ow, ph = r.height > 0 ? float(r.height) : oh;
    const float sx = ow != 0 ? width / ow * scaleX : scaleX, sy = oh != 0 ? height / oh * scaleY : scaleY;
    // The quad around the attachment's centre, trimmed edges left out.
    const float lx = -width / 2 * scaleX + r.offsetX * sx, ly = -height / 2 * scaleY + r.offsetY * sy;
    const float lx2 = lx + pw * sx, ly2 = ly + ph * sy;
    const float rad = rotation * 3.14159265358979f / 180.0f, cs = std::cos(rad), sn = std::sin(rad);
    auto put = [&](int i, float px, float py) {
        m_offset[i] = px * cs - py * sn + x;
        m_offset[i + 1] = px * sn + py * cs + y;
    };
    put(0, lx, ly);    // bottom left
    put(2, lx, ly2);   // top left
    put(4, lx2, ly2);  // top right
    put(6, lx2, ly);   // bottom right
    if (r.degrees == 90) {
        // Stored turned a quarter counter-clockwise: the picture's top edge
        // runs up the left side of its place in the page.
        m_uvs[0] = r.u2, m_uvs[1] = r.v2;
        m_uvs[2] = r.u, m_uvs[3] = r.v2;
        m_uvs[4] = r.u, m_uvs[5] = r.v;
        m_uvs[6] = r.u2, m_uvs[7] = r.v;
    } else {
        m_uvs[0] = r.u, m_uvs[1] = r.v2;
        m_uvs[2] = r.u, m_uvs[3] = r.v;
        m_uvs[4] = r.u2, m_uvs[5] = r.v;
        m_uvs[6] = r.u2, m_uvs[7] = r.v2;
    }
}

void RegionAttachment::computeWorldVertices(Slot& slot, float* out, size_t offset, size_t stride) const {
    computeWorldVertices(slot.getBone(), out, offset, stride);
}

void RegionAttachment::computeWorldVertices(const Bone& bone, float* out, size_t offset, size_t stride) const {
    for (int i = 0; i < 4; ++i) {
        const float px = m_offset[2 * i], py = m_offset[2 * i + 1];
        out[offset] = px * bone.a + py * bone.b + bone.worldX;
        out[offset + 1] = px * bone.c + py * bone.d + bone.worldY;
        offset += stride;
    }
}

void VertexAttachment::computeWorldVertices(Slot& slot, size_t start, size_t count, float* out, size_t offset,
                                            size_t stride) const {
    count = offset + (count >> 1) * stride;
    const std::vector<float>& deform = slot.getDeform();
    const bool useDeform = !deform.empty();
    if (m_bones.empty()) {
        const std::vector<float>& v = useDeform && deform.size() == m_vertices.size() ? deform : m_vertices;
        const Bone& bone = slot.getBone();
        for (size_t i = start, w = offset; w < count && i + 1 < v.size(); i += 2, w += stride) {
            const float vx = v[i], vy = v[i + 1];
            out[w] = vx * bone.a + vy * bone.b + bone.worldX;
            out[w + 1] = vx * bone.c + vy * bone.d + bone.worldY;
        }
        return;
    }
    // Weighted: skip to the first wanted point, then sum each point's bones.
    const std::vector<Bone*>& bones = slot.getBone().getSkeleton().getBones();
    size_t v = 0, skip = 0;
    for (size_t i = 0; i < start; i += 2) {
        const int n = m_bones[v];
        v += size_t(n) + 1;
        skip += size_t(n);
    }
    size_t b = skip * 3, f = skip * 2;
    for (size_t w = offset; w < count; w += stride) {
        float wx = 0, wy = 0;
        const int n = m_bones[v++];
        for (int k = 0; k < n; ++k, ++v, b += 3, f += 2) {
            const Bone& bone = *bones[size_t(m_bones[v])];
            float vx = m_vertices[b], vy = m_vertices[b + 1];
            if (useDeform && deform.size() == deformLength())
                vx += deform[f], vy += deform[f + 1];
            const float weight = m_vertices[b + 2];
            wx += (vx * bone.a + vy * bone.b + bone.worldX) * weight;
            wy += (vx * bone.c + vy * bone.d + bone.worldY) * weight;
        }
        out[w] = wx;
        out[w + 1] = wy;
    }
}

void MeshAttachment::updateRegion() {
    const TextureRegion& r = *m_region;
    m_uvs.resize(m_regionUVs.size());
    const float du = r.u2 - r.u, dv = r.v2 - r.v;
    const bool turned = r.degrees == 90;
    // The page size in pixels follows from the packed size and its share of the page.
    const float pw = du != 0 ? float(turned ? r.height : r.width) / du : 0;
    const float ph = dv != 0 ? float(turned ? r.width : r.height) / dv : 0;
    float u = r.u, v = r.v, w = du, h = dv;
    if (pw > 0 && ph > 0 && r.originalWidth > 0 && r.originalHeight > 0) {
        if (turned) {
            u -= (float(r.originalHeight) - r.offsetY - float(r.height)) / pw;
            v -= (float(r.originalWidth) - r.offsetX - float(r.width)) / ph;
            w = float(r.originalHeight) / pw;
            h = float(r.originalWidth) / ph;
        } else {
            u -= r.offsetX / pw;
            v -= (float(r.originalHeight) - r.offsetY - float(r.height)) / ph;
            w = float(r.originalWidth) / pw;
            h = float(r.originalHeight) / ph;
        }
    }
    for (size_t i = 0; i + 1 < m_regionUVs.size(); i += 2) {
        if (turned) {
            m_uvs[i] = u + m_regionUVs[i + 1] * w;
            m_uvs[i + 1] = v + (1 - m_regionUVs[i]) * h;
        } else {
            m_uvs[i] = u + m_regionUVs[i] * w;
            m_uvs[i + 1] = v + m_regionUVs[i + 1] * h;
        }
    }
}

// ---------------------------------------------------------------- skins and data

Skin::~Skin() {
    for (auto& e : m_attachments)
        delete e.second;
}

void Skin::setAttachment(size_t slotIndex, const String& name, Attachment* attachment) {
    Attachment*& place = m_attachments[{slotIndex, name}];
    if (place != attachment)
        delete place;
    place = attachment;
}

Attachment* Skin::getAttachment(size_t slotIndex, const String& name) const {
    const auto it = m_attachments.find({slotIndex, name});
    return it == m_attachments.end() ? nullptr : it->second;
}

void Skin::attachAll(Skeleton& skeleton, const Skin& oldSkin) const {
    std::vector<Slot*>& slots = skeleton.getSlots();
    for (const auto& e : oldSkin.m_attachments) {
        const size_t slotIndex = e.first.first;
        if (slotIndex >= slots.size() || slots[slotIndex]->getAttachment() != e.second)
            continue;
        if (Attachment* a = getAttachment(slotIndex, e.first.second))
            slots[slotIndex]->setAttachment(a);
    }
}

SkeletonData::~SkeletonData() {
    for (Animation* a : animations)
        delete a;
    for (Skin* s : skins)
        delete s;
    for (SlotData* s : slots)
        delete s;
    for (BoneData* b : bones)
        delete b;
}

template <class T>
static T* byName(const std::vector<T*>& list, const String& name) {
    for (T* item : list)
        if (item->name == name)
            return item;
    return nullptr;
}

BoneData* SkeletonData::findBone(const String& n) const { return byName(bones, n); }
SlotData* SkeletonData::findSlot(const String& n) const { return byName(slots, n); }
Skin* SkeletonData::findSkin(const String& n) const {
    for (Skin* s : skins)
        if (s->getName() == n)
            return s;
    return nullptr;
}
Animation* SkeletonData::findAnimation(const String& n) const {
    for (Animation* a : animations)
        if (a->getName() == n)
            return a;
    return nullptr;
}

// ---------------------------------------------------------------- bones, slots, skeleton

namespace {
bool yDown = false;
constexpr float kDegRad = 3.14159265358979f / 180.0f;
}  // namespace

void Bone::setYDown(bool down) { yDown = down; }
bool Bone::isYDown() { return yDown; }

Bone::Bone(BoneData& data, Skeleton& skeleton, Bone* parent) : m_data(data), m_skeleton(skeleton), m_parent(parent) {
    setToSetupPose();
}

void Bone::setToSetupPose() {
    x = m_data.x, y = m_data.y, rotation = m_data.rotation;
    scaleX = m_data.scaleX, scaleY = m_data.scaleY, shearX = m_data.shearX, shearY = m_data.shearY;
}

void Bone::updateWorldTransform() {
    const float rx = (rotation + shearX) * kDegRad, ry = (rotation + 90 + shearY) * kDegRad;
    float la = std::cos(rx) * scaleX, lb = std::cos(ry) * scaleY;
    float lc = std::sin(rx) * scaleX, ld = std::sin(ry) * scaleY;
    if (!m_parent) {
        // The root: the skeleton's place and scale, y turned for screens.
        const float sx = m_skeleton.getScaleX(), sy = m_skeleton.getScaleY() * (yDown ? -1.0f : 1.0f);
        a = la * sx, b = lb * sx, c = lc * sy, d = ld * sy;
        worldX = x * sx + m_skeleton.getX();
        worldY = y * sy + m_skeleton.getY();
        return;
    }
    const Bone& p = *m_parent;
    worldX = p.a * x + p.b * y + p.worldX;
    worldY = p.c * x + p.d * y + p.worldY;
    const float sx = m_skeleton.getScaleX(), sy = m_skeleton.getScaleY() * (yDown ? -1.0f : 1.0f);
    // The parent's transform without the skeleton's scale and turn of y.
    float qa = p.a, qb = p.b, qc = p.c, qd = p.d;
    if (m_data.transformMode != TransformMode_Normal && sx != 0 && sy != 0)
        qa /= sx, qb /= sx, qc /= sy, qd /= sy;
    float ba = qa, bb = qb, bc = qc, bd = qd;  // the basis the local transform is taken in
    switch (m_data.transformMode) {
        case TransformMode_OnlyTranslation:
            // The skeleton's axes, not the parent's.
            ba = 1, bb = 0, bc = 0, bd = 1;
            break;
        case TransformMode_NoRotationOrReflection: {
            // The parent's scale along the skeleton's axes, unturned, unmirrored.
            const float kx = std::sqrt(qa * qa + qc * qc);
            const float ky = kx > 0 ? std::fabs(qa * qd - qb * qc) / kx : 0;
            ba = kx, bb = 0, bc = 0, bd = ky;
            break;
        }
        case TransformMode_NoScale:
        case TransformMode_NoScaleOrReflection: {
            // The parent's turn at unit scale; a mirrored parent mirrors too
            // unless reflection is left out.
            const float angle = std::atan2(qc, qa);
            const float cs = std::cos(angle), sn = std::sin(angle);
            const bool mirrored = m_data.transformMode == TransformMode_NoScale && qa * qd - qb * qc < 0;
            ba = cs, bc = sn;
            bb = mirrored ? sn : -sn;
            bd = mirrored ? -cs : cs;
            break;
        }
        default:
            break;
    }
    if (m_data.transformMode == TransformMode_Normal || sx == 0 || sy == 0) {
        a = p.a * la + p.b * lc;
        b = p.a * lb + p.b * ld;
        c = p.c * la + p.d * lc;
        d = p.c * lb + p.d * ld;
        return;
    }
    a = sx * (ba * la + bb * lc);
    b = sx * (ba * lb + bb * ld);
    c = sy * (bc * la + bd * lc);
    d = sy * (bc * lb + bd * ld);
}

Slot::Slot(SlotData& data, Bone& bone) : m_data(data), m_bone(bone) {}

void Slot::setAttachment(Attachment* attachment) {
    if (attachment != m_attachment)
        m_deform.clear();
    m_attachment = attachment;
}

void Slot::setToSetupPose() { m_color = m_data.color; }

Skeleton::Skeleton(SkeletonData* data) : m_data(data) {
    for (BoneData* bd : data->bones) {
        Bone* parent = bd->parent ? m_bones[size_t(bd->parent->index)] : nullptr;
        m_bones.push_back(new Bone(*bd, *this, parent));
    }
    for (SlotData* sd : data->slots)
        m_slots.push_back(new Slot(*sd, *m_bones[size_t(sd->boneData->index)]));
    m_drawOrder = m_slots;
    setSlotsToSetupPose();
}

Skeleton::~Skeleton() {
    for (Slot* s : m_slots)
        delete s;
    for (Bone* b : m_bones)
        delete b;
}

void Skeleton::setSkin(Skin* skin) {
    if (skin == m_skin)
        return;
    if (skin) {
        if (m_skin) {
            skin->attachAll(*this, *m_skin);
        } else {
            for (Slot* slot : m_slots) {
                const String& name = slot->getData().attachmentName;
                if (!name.empty())
                    if (Attachment* a = skin->getAttachment(size_t(slot->getData().index), name))
                        slot->setAttachment(a);
            }
        }
    }
    m_skin = skin;
}

bool Skeleton::setSkin(const String& name) {
    Skin* skin = m_data->findSkin(name);
    if (!skin)
        return false;
    setSkin(skin);
    return true;
}

Attachment* Skeleton::getAttachment(size_t slotIndex, const String& name) const {
    if (m_skin)
        if (Attachment* a = m_skin->getAttachment(slotIndex, name))
            return a;
    if (m_data->defaultSkin)
        return m_data->defaultSkin->getAttachment(slotIndex, name);
    return nullptr;
}

bool Skeleton::setAttachment(const String& slotName, const String& attachmentName) {
    for (Slot* slot : m_slots) {
        if (slot->getData().name != slotName)
            continue;
        if (attachmentName.empty()) {
            slot->setAttachment(nullptr);
            return true;
        }
        Attachment* a = getAttachment(size_t(slot->getData().index), attachmentName);
        if (!a)
            return false;
        slot->setAttachment(a);
        return true;
    }
    return false;
}

void Skeleton::setToSetupPose() {
    setBonesToSetupPose();
    setSlotsToSetupPose();
}

void Skeleton::setBonesToSetupPose() {
    for (Bone* b : m_bones)
        b->setToSetupPose();
}

void Skeleton::setSlotsToSetupPose() {
    m_drawOrder = m_slots;
    for (Slot* slot : m_slots) {
        slot->setToSetupPose();
        const String& name = slot->getData().attachmentName;
        slot->setAttachment(name.empty() ? nullptr : getAttachment(size_t(slot->getData().index), name));
    }
}

void Skeleton::updateWorldTransform() {
    // Bones are stored parents first.
    for (Bone* b : m_bones)
        b->updateWorldTransform();
}

}  // namespace spine
