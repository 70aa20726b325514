// The skeleton runtime's objects: memory, atlases, attachments, skins,
// bones, slots and skeletons.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string_view>

#include "platform/spine/spineTimelines.h"

namespace spine {

// ---------------------------------------------------------------- memory

void* SpineExtension::alloc(size_t size) { return std::malloc(size ? size : 1); }
void SpineExtension::free(void* memory) { std::free(memory); }

// The program's hook replaces this one; programs that only pull the runtime
// in through shared library code (and never use it) link without it.
__attribute__((weak)) SpineExtension* getDefaultExtension() {
    // Built on the first call and kept until the program ends, so objects created during static
    // initialisation can already allocate through it.
    static DefaultSpineExtension extension;
    return &extension;
}

SpineExtension* SpineExtension::getInstance() {
    // The hook is asked once and its answer is kept, so memory taken from an extension is given
    // back to the same one.
    static SpineExtension* instance = getDefaultExtension();
    return instance;
}

void* SpineObject::operator new(size_t size) {
    void* p = SpineExtension::getInstance()->alloc(size);
    // The extension reports failure with null, but a plain operator new must throw instead:
    // returning null here would let the constructor run on a null object.
    if (!p)
        throw std::bad_alloc();
    return p;
}

void SpineObject::operator delete(void* memory) {
    if (memory)
        SpineExtension::getInstance()->free(memory);
}

// Counts open brackets in one pass, without recursion or allocation. With a limit of 2, "[[1]]"
// reaches depth 2 and passes, while "[[[" is refused at its third bracket. Only depth is measured:
// "[}" counts as closed, so the result says nothing about whether the text is valid JSON.
bool JsonNestingWithin(const char* text, size_t length, int limit) {
    int depth = 0;
    bool inString = false;
    for (size_t i = 0; i < length; ++i) {
        const char c = text[i];
        if (inString) {
            // The character after a backslash is skipped, so an escaped quote does not end the
            // string and brackets after it are still ignored. A backslash at the very end just
            // moves i past length and ends the loop.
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

// Returns a view into the same buffer, so the text must outlive it. Stripping '\r' lets files with
// Windows line ends parse like the others.
std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

// "a, b, c" into up to four integers; the count read, -1 on a non-number.
int readInts(std::string_view value, int* out, int most) {
    // Reading stops after `most` numbers and ignores the rest: "1, 2, 3" with most 2 gives 2. An
    // empty value gives 0 and a trailing comma is accepted, but an empty part before another
    // comma, as in "4,,5", gives -1. Numbers read before an error are already in out.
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
        // Nine digits at most keep v below 1,000,000,000, so neither the sum nor the cast to int
        // can overflow. The empty test catches a lone minus sign.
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
    // The sign of length is tested before the cast, since a negative value would become a huge
    // size_t. parse may stop halfway with pages and regions already listed, so on failure they are
    // all freed and the lists emptied; callers then see an empty atlas with m_error set.
    if (!data || length < 0 || !parse(data, size_t(length)) || m_pages.empty()) {
        // parse leaves its own message with a line number; these general ones fill in only when it
        // left none.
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

// The atlas owns its pages and regions. Attachments and sequences filled by AtlasAttachmentLoader
// keep plain pointers to the regions, so the atlas must outlive them.
Atlas::~Atlas() {
    for (AtlasRegion* r : m_regions)
        delete r;
    for (AtlasPage* p : m_pages)
        delete p;
}

// A linear search with an exact, case-sensitive match; of several regions with the same name the
// first in the file is returned, whatever their index.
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
    // The view shrinks from the front as lines are consumed. The state lies in two pointers: with
    // no page, the next non-blank line names one; with a page but no region, lines are the page's
    // values; with a region, they are the region's.
    std::string_view text(data, length);
    AtlasPage* page = nullptr;
    AtlasRegion* region = nullptr;
    bool havePage = false;  // a page name was read and its size may follow
    int line = 0;
    // Returns false so that an error can be recorded and passed on in one return statement.
    auto fail = [&](const char* why) {
        m_error = "atlas line " + std::to_string(line) + ": " + why;
        return false;
    };
    // A region's values may come in any order, so its sizes are checked and its texture
    // coordinates worked out only once its lines are over: at a blank line, at the next region's
    // name and at the end of the text. With no open region it does nothing and succeeds.
    auto finishRegion = [&]() -> bool {
        if (!region)
            return true;
        AtlasRegion& r = *region;
        region = nullptr;
        if (r.width < 0 || r.height < 0 || r.originalWidth < 0 || r.originalHeight < 0)
            return fail("negative region size");
        // Without an original size the picture was not trimmed, so its packed size is also its
        // whole size.
        if (r.originalWidth == 0 && r.originalHeight == 0)
            r.originalWidth = r.width, r.originalHeight = r.height;
        if (page->width <= 0 || page->height <= 0)
            return fail("region on a page without a size");
        const float pw = float(page->width), ph = float(page->height);
        // A turned picture takes up its height across the page and its width down it. A 40 by 20
        // picture at (10, 0) on a 100 by 100 page, turned, gives u 0.1, u2 0.3, v 0 and v2 0.4.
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
        // The last line may lack a newline; then the whole rest is consumed, which ends the loop.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        const std::string_view l = trim(raw);
        // Several blank lines in a row are harmless, since the later ones find no region to finish
        // and no page to close.
        if (l.empty()) {
            if (!finishRegion())
                return false;
            page = nullptr;
            havePage = false;
            continue;
        }
        const size_t colon = l.find(':');
        // Tested before the colon, so a page's picture name may itself contain one.
        if (!page) {
            page = new AtlasPage(String(l));
            // Listed as soon as it is created, so the constructor can free it if a later line
            // fails. Regions below are handled the same way.
            m_pages.push_back(page);
            havePage = true;
            continue;
        }
        // A line without a colon names a new region. The one before it must be finished first,
        // while `region` still points to it.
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
                // Sides from 1 to 65536 are accepted; zero has to be refused because finishRegion
                // divides by the page size.
                if (readInts(value, v, 2) != 2 || v[0] <= 0 || v[1] <= 0 || v[0] > 65536 || v[1] > 65536)
                    return fail("bad page size");
                page->width = v[0], page->height = v[1];
            }
            continue;  // format, filter, repeat, pma: the renderer decides these
        }
        if (!region)
            return fail("value outside a region");
        AtlasRegion& r = *region;
        // Reads into v first, so the targets keep their old values when the line is malformed.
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
            // The offsets are stored as floats while the helper fills ints, so they pass through
            // two locals.
            int ox = 0, oy = 0;
            if (!two(ox, oy))
                return false;
            r.offsetX = float(ox), r.offsetY = float(oy);
        } else if (key == "bounds") {
            if (readInts(value, v, 4) != 4)
                return fail("bounds need four numbers");
            // One line that does the work of "xy" and "size" together; "offsets" below does the
            // same for "offset" and "orig".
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
        // Checked after each region line. Unknown keys also arrive here and are otherwise ignored,
        // while negative sizes are left to finishRegion.
        if (r.x < 0 || r.y < 0)
            return fail("negative region position");
    }
    // The last region need not be followed by a blank line, so it is finished here.
    return finishRegion();
}

namespace {

// The atlas region of a path, or of each picture of a sequence (the setup
// one is the attachment's); false with the loader's error set when one is missing.
bool findRegions(Atlas* atlas, const String& name, const String& path, Sequence* sequence, const char* kind,
                 String& error, TextureRegion*& region) {
    // A missing atlas is treated like a missing region. The message names both the path looked up
    // and the attachment that wanted it.
    auto find = [&](const String& p) -> AtlasRegion* {
        AtlasRegion* r = atlas ? atlas->findRegion(p) : nullptr;
        if (!r)
            error = "region not found in atlas: " + p + " (" + kind + " attachment: " + name + ")";
        return r;
    };
    if (!sequence) {
        region = find(path);
        return region != nullptr;
    }
    // A reference, so the regions found are stored in the sequence itself and regionFor can later
    // switch pictures without searching the atlas. When one is missing, the search stops there and
    // the earlier ones stay filled in.
    std::vector<TextureRegion*>& regions = sequence->getRegions();
    for (size_t i = 0; i < regions.size(); ++i)
        if (!(regions[i] = find(sequence->getPath(path, int(i)))))
            return false;
    // A negative index asks for the setup picture.
    region = sequence->regionFor(-1);
    return true;
}

}  // namespace

RegionAttachment* AtlasAttachmentLoader::newRegionAttachment(Skin&, const String& name, const String& path,
                                                             Sequence* sequence) {
    TextureRegion* region = nullptr;
    // The region is looked up before anything is allocated, so a failure leaves nothing to free:
    // the caller gets null and the reason in `error`.
    if (!findRegions(m_atlas, name, path, sequence, "region", error, region))
        return nullptr;
    auto* a = new RegionAttachment(name);
    a->setRegion(region);
    return a;
}

MeshAttachment* AtlasAttachmentLoader::newMeshAttachment(Skin&, const String& name, const String& path,
                                                         Sequence* sequence) {
    TextureRegion* region = nullptr;
    if (!findRegions(m_atlas, name, path, sequence, "mesh", error, region))
        return nullptr;
    auto* a = new MeshAttachment(name);
    a->setRegion(region);
    return a;
}

// This kind and the three below draw no picture, so they need no atlas region and do not fail for
// lack of one.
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
    // Missing sizes fall back in steps: the original size to the attachment's own, then the packed
    // size to the original, so a region without sizes fills the whole quad.
    const float ow = r.originalWidth > 0 ? float(r.originalWidth) : width;
    const float oh = r.originalHeight > 0 ? float(r.originalHeight) : height;
    const float pw = r.width > 0 ? float(r.width) : ow, ph = r.height > 0 ? float(r.height) : oh;
    // Units per picture pixel. An attachment 50 wide showing a 100 pixel picture at scale 2 gives
    // 50 / 100 * 2 = 1. The zero tests avoid dividing by an empty size.
    const float sx = ow != 0 ? width / ow * scaleX : scaleX, sy = oh != 0 ? height / oh * scaleY : scaleY;
    // The quad around the attachment's centre, trimmed edges left out.
    const float lx = -width / 2 * scaleX + r.offsetX * sx, ly = -height / 2 * scaleY + r.offsetY * sy;
    // The far corner is reached by the packed size, not the original one. With width and original
    // width 100, offsetX 10, packed width 60 and scale 1, lx is -40 and lx2 is 20, leaving the 30
    // trimmed pixels on the right empty.
    const float lx2 = lx + pw * sx, ly2 = ly + ph * sy;
    const float rad = rotation * 3.14159265358979f / 180.0f, cs = std::cos(rad), sn = std::sin(rad);
    // Turns a corner and then moves it by the attachment's x and y. The result is relative to the
    // bone, so computeWorldVertices needs only the bone's transform. After a change to size,
    // position, rotation, scale or region, updateRegion has to run again.
    auto put = [&](int i, float px, float py) {
        m_offset[i] = px * cs - py * sn + x;
        m_offset[i + 1] = px * sn + py * cs + y;
    };
    // The corner order here must match the order of m_uvs below: bottom left, top left, top right,
    // bottom right.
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
        // v grows down the page, so the bottom corners take v2 and the top ones v.
        m_uvs[0] = r.u, m_uvs[1] = r.v2;
        m_uvs[2] = r.u, m_uvs[3] = r.v;
        m_uvs[4] = r.u2, m_uvs[5] = r.v;
        m_uvs[6] = r.u2, m_uvs[7] = r.v2;
    }
}

void RegionAttachment::computeWorldVertices(Slot& slot, float* out, size_t offset, size_t stride) const {
    computeWorldVertices(slot.getBone(), out, offset, stride);
}

// Writes four x, y pairs, `stride` floats apart, starting at `offset`. A stride above 2 leaves the
// floats between them untouched for other vertex data. The bone must already have its world
// transform.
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
    // start and count are in floats, two to a point; from here on count is the end position in
    // out. With count 8, offset 3 and stride 5 it becomes 3 + 4 * 5 = 23, so points are written at
    // 3, 8, 13 and 18.
    count = offset + (count >> 1) * stride;
    const std::vector<float>& deform = slot.getDeform();
    const bool useDeform = !deform.empty();
    if (m_bones.empty()) {
        // Without weights the deform holds complete positions and replaces the vertices. One of
        // another length does not fit this attachment and is ignored.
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
    // m_bones holds, for each point, a bone count and then that many bone indices; m_vertices
    // holds x, y and weight for each of those bones, and the deform x and y. Points vary in
    // length, so the start is found by walking. If the first two points have 2 and 1 bones, start
    // 4 gives v 5 and skip 3, hence b 9 and f 6.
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
            // The indices refer to the skeleton's bone list, not to the slot's bone or its
            // children. Each vertex is stored in the space of the bone it is weighted to.
            const Bone& bone = *bones[size_t(m_bones[v])];
            float vx = m_vertices[b], vy = m_vertices[b + 1];
            // Here the deform is an offset added for each bone of the point, unlike the unweighted
            // case, where it replaces the position.
            if (useDeform && deform.size() == deformLength())
                vx += deform[f], vy += deform[f + 1];
            const float weight = m_vertices[b + 2];
            // The weights are used as they are, not normalised: they must add up to 1 for a point
            // to move fully with its bones.
            wx += (vx * bone.a + vy * bone.b + bone.worldX) * weight;
            wy += (vx * bone.c + vy * bone.d + bone.worldY) * weight;
        }
        out[w] = wx;
        out[w + 1] = wy;
    }
}

void MeshAttachment::updateRegion() {
    const TextureRegion& r = *m_region;
    // m_regionUVs run from 0 to 1 over the untrimmed picture and stay unchanged, so the page
    // coordinates can be worked out anew whenever the region changes.
    m_uvs.resize(m_regionUVs.size());
    const float du = r.u2 - r.u, dv = r.v2 - r.v;
    const bool turned = r.degrees == 90;
    // The page size in pixels follows from the packed size and its share of the page.
    const float pw = du != 0 ? float(turned ? r.height : r.width) / du : 0;
    const float ph = dv != 0 ? float(turned ? r.width : r.height) / dv : 0;
    // u, v, w and h describe the place the untrimmed picture would take in the page. They start as
    // the packed rectangle and stay so when the page size or original size is unknown.
    float u = r.u, v = r.v, w = du, h = dv;
    if (pw > 0 && ph > 0 && r.originalWidth > 0 && r.originalHeight > 0) {
        if (turned) {
            // In a turned picture the page's u follows the picture's height and v its width
            // backwards, so the strips trimmed from the top and the right come before the packed
            // area.
            u -= (float(r.originalHeight) - r.offsetY - float(r.height)) / pw;
            v -= (float(r.originalWidth) - r.offsetX - float(r.width)) / ph;
            w = float(r.originalHeight) / pw;
            h = float(r.originalWidth) / ph;
        } else {
            // Moves the start back by the trimmed strip. On a page 100 wide, a picture packed at x
            // 20 with width 60, offsetX 10 and original width 80 gets u 0.1 and w 0.8; a vertex at
            // 0.125 then lands on 0.2, the packed left edge.
            u -= r.offsetX / pw;
            // offsetY is measured from the picture's bottom but v from the top, so the strip above
            // is what remains of the original height.
            v -= (float(r.originalHeight) - r.offsetY - float(r.height)) / ph;
            w = float(r.originalWidth) / pw;
            h = float(r.originalHeight) / ph;
        }
    }
    for (size_t i = 0; i + 1 < m_regionUVs.size(); i += 2) {
        if (turned) {
            // The axes change places, and the horizontal one is reversed. The picture's top left,
            // (0, 0), goes to (u, v + h), in agreement with the turned corners of
            // RegionAttachment.
            m_uvs[i] = u + m_regionUVs[i + 1] * w;
            m_uvs[i + 1] = v + (1 - m_regionUVs[i]) * h;
        } else {
            m_uvs[i] = u + m_regionUVs[i] * w;
            m_uvs[i + 1] = v + m_regionUVs[i + 1] * h;
        }
    }
}

String Sequence::getPath(const String& basePath, int index) const {
    // Numbers are padded with zeros to `digits` and longer ones kept whole: start 1, index 0 and
    // digits 4 turn "run" into "run0001". A negative digits means no padding.
    String number = std::to_string(start + index);
    if (number.size() < size_t(std::max(digits, 0)))
        number.insert(0, size_t(digits) - number.size(), '0');
    return basePath + number;
}

// A negative index means the setup picture, and an index past the end gives null, which
// showSequencePicture takes as "keep the present one".
TextureRegion* Sequence::regionFor(int index) const {
    if (index < 0)
        index = setupIndex;
    if (index < 0 || size_t(index) >= m_regions.size())
        return nullptr;
    return m_regions[size_t(index)];
}

namespace {

// Points the attachment at the slot's picture of its sequence; true when it changed.
bool showSequencePicture(const Sequence* sequence, const Slot& slot, TextureRegion*& region) {
    TextureRegion* wanted = sequence ? sequence->regionFor(slot.getSequenceIndex()) : nullptr;
    // Comparing pointers spares updateRegion while the picture stays the same. The region is
    // stored in the attachment, not the slot, so with shared attachments the last slot applied
    // decides what it shows.
    if (!wanted || wanted == region)
        return false;
    region = wanted;
    return true;
}

}  // namespace

void TexturedAttachment::applySequence(Slot& slot) {
    if (showSequencePicture(m_sequence.get(), slot, m_region))
        updateRegion();
}

void MeshAttachment::applySequence(Slot& slot) {
    if (showSequencePicture(m_sequence.get(), slot, m_region))
        updateRegion();
}

// Copies the parent's geometry instead of referring to it, so the parent must be complete first
// and later changes to it are not followed. The region and m_uvs are left alone; updateRegion has
// to run afterwards to map the new m_regionUVs. A null parent only clears the link.
void MeshAttachment::setParentMesh(MeshAttachment* parent) {
    m_parentMesh = parent;
    if (!parent)
        return;
    m_bones = parent->m_bones;
    m_vertices = parent->m_vertices;
    m_worldVerticesLength = parent->m_worldVerticesLength;
    m_regionUVs = parent->m_regionUVs;
    m_triangles = parent->m_triangles;
    hullLength = parent->hullLength;
}

// ---------------------------------------------------------------- skins and data

Skin::~Skin() {
    for (auto& e : m_attachments)
        delete e.second;
}

void Skin::setAttachment(size_t slotIndex, const String& name, Attachment* attachment) {
    // The skin takes ownership of the attachment and deletes the one it replaces, so no slot may
    // still be showing that one. Setting the same pointer again keeps it, and a new entry starts
    // as null, which delete accepts.
    Attachment*& place = m_attachments[{slotIndex, name}];
    if (place != attachment)
        delete place;
    place = attachment;
}

Attachment* Skin::getAttachment(size_t slotIndex, const String& name) const {
    // Looks up with find because operator[] would add an empty entry for each missed name.
    const auto it = m_attachments.find({slotIndex, name});
    return it == m_attachments.end() ? nullptr : it->second;
}

// Carries a change of skin over to the slots. Only a slot showing exactly the old skin's
// attachment, compared by pointer, is switched to this skin's attachment of the same slot and
// name. Slots showing something else, or with no counterpart here, keep what they have.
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

// The data owns these objects, and skeletons built from it keep pointing into them, so the
// skeletons must be destroyed first.
SkeletonData::~SkeletonData() {
    for (IkConstraintData* c : ikConstraints)
        delete c;
    for (TransformConstraintData* c : transformConstraints)
        delete c;
    for (PathConstraintData* c : pathConstraints)
        delete c;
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
    // The first match wins and null means none. The search is linear, so results are better kept
    // than looked up again on each frame.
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
// One setting for all skeletons in the program. It is read whenever bones are posed, so a change
// shows at the next updateWorldTransform.
bool yDown = false;
}  // namespace

void Bone::setYDown(bool down) { yDown = down; }
bool Bone::isYDown() { return yDown; }

Bone::Bone(BoneData& data, Skeleton& skeleton, Bone* parent) : m_data(data), m_skeleton(skeleton), m_parent(parent) {
    setToSetupPose();
}

// Resets the local pose only; the applied values and the world transform stay as they were until
// the bones are posed again.
void Bone::setToSetupPose() {
    x = m_data.x, y = m_data.y, rotation = m_data.rotation;
    scaleX = m_data.scaleX, scaleY = m_data.scaleY, shearX = m_data.shearX, shearY = m_data.shearY;
}

// Gives the 2 by 2 matrix that a bone's local axes are multiplied by. updateWorldTransformWith
// applies it and updateAppliedTransform inverts it, so both must take it from here to agree.
void Bone::parentBasis(float& ma, float& mb, float& mc, float& md) const {
    const float sx = m_skeleton.getScaleX(), sy = m_skeleton.getScaleY() * (yDown ? -1.0f : 1.0f);
    if (!m_parent) {
        // The root: the skeleton's scale, y turned for screens.
        ma = sx, mb = 0, mc = 0, md = sy;
        return;
    }
    const Bone& p = *m_parent;
    // A skeleton scale of zero also takes this path, because the other modes divide by it below.
    if (m_data.transformMode == TransformMode_Normal || sx == 0 || sy == 0) {
        ma = p.a, mb = p.b, mc = p.c, md = p.d;
        return;
    }
    // The parent's transform without the skeleton's scale and turn of y.
    const float qa = p.a / sx, qb = p.b / sx, qc = p.c / sy, qd = p.d / sy;
    float ba = 1, bb = 0, bc = 0, bd = 1;  // the basis the local transform is taken in
    switch (m_data.transformMode) {
    case TransformMode_NoRotationOrReflection: {
        // The parent's scale along the skeleton's axes, unturned, unmirrored.
        const float kx = std::sqrt(qa * qa + qc * qc);
        // The determinant over the x scale is the parent's height across its x axis, which drops
        // shear, and fabs drops mirroring. A parent turned by 90 degrees with scales 2 and 3 has
        // qa 0, qb -3, qc 2 and qd 0, so kx is 2 and ky 6 / 2 = 3.
        const float ky = kx > 0 ? std::fabs(qa * qd - qb * qc) / kx : 0;
        ba = kx, bd = ky;
        break;
    }
    case TransformMode_NoScale:
    case TransformMode_NoScaleOrReflection: {
        // The parent's turn at unit scale; a mirrored parent mirrors too
        // unless reflection is left out.
        const float angle = std::atan2(qc, qa);
        const float cs = std::cos(angle), sn = std::sin(angle);
        // A negative determinant means the parent's axes are mirrored.
        const bool mirrored = m_data.transformMode == TransformMode_NoScale && qa * qd - qb * qc < 0;
        ba = cs, bc = sn;
        // Mirroring reverses the y axis and keeps the x axis: at angle 0 the basis becomes 1, 0,
        // 0, -1.
        bb = mirrored ? sn : -sn;
        bd = mirrored ? -cs : cs;
        break;
    }
    default:  // only translation: the skeleton's axes, not the parent's
        break;
    }
    // The skeleton's scale and turn of y, divided out above, are put back along the skeleton's own
    // axes.
    ma = sx * ba, mb = sx * bb, mc = sy * bc, md = sy * bd;
}

void Bone::updateWorldTransform() { updateWorldTransformWith(x, y, rotation, scaleX, scaleY, shearX, shearY); }

void Bone::updateWorldTransformWith(float x_, float y_, float rotation_, float scaleX_, float scaleY_, float shearX_,
                                    float shearY_) {
    // The values used are recorded as the applied pose, so that it matches the world transform
    // even when they differ from the local pose.
    ax = x_, ay = y_, arotation = rotation_, ascaleX = scaleX_, ascaleY = scaleY_, ashearX = shearX_, ashearY = shearY_;
    // The x and y axes have separate angles, 90 degrees apart without shear. Rotation 30 with
    // shearY 10 puts them at 30 and 130; shear in this form changes only the angle between the
    // axes, not their lengths.
    const float rx = (rotation_ + shearX_) * kDegRad, ry = (rotation_ + 90 + shearY_) * kDegRad;
    const float la = std::cos(rx) * scaleX_, lb = std::cos(ry) * scaleY_;
    const float lc = std::sin(rx) * scaleX_, ld = std::sin(ry) * scaleY_;
    if (!m_parent) {
        // The skeleton's scale acts on the root's position, but its own x and y are added
        // unscaled: x 10 at scale 2 in a skeleton at 100 gives 120.
        const float sx = m_skeleton.getScaleX(), sy = m_skeleton.getScaleY() * (yDown ? -1.0f : 1.0f);
        worldX = x_ * sx + m_skeleton.getX();
        worldY = y_ * sy + m_skeleton.getY();
    } else {
        const Bone& p = *m_parent;
        // The position follows the parent's full transform in every mode; the transform mode
        // affects only the axes. The parent must have been posed already.
        worldX = p.a * x_ + p.b * y_ + p.worldX;
        worldY = p.c * x_ + p.d * y_ + p.worldY;
    }
    float ma, mb, mc, md;
    parentBasis(ma, mb, mc, md);
    a = ma * la + mb * lc;
    b = ma * lb + mb * ld;
    c = mc * la + md * lc;
    d = mc * lb + md * ld;
}

// The reverse of updateWorldTransformWith: it recovers applied values from the present world
// transform, for use after that was changed directly. The local pose is not touched.
void Bone::updateAppliedTransform() {
    // Position: the world point in the parent's space.
    if (!m_parent) {
        const float sx = m_skeleton.getScaleX(), sy = m_skeleton.getScaleY() * (yDown ? -1.0f : 1.0f);
        ax = sx != 0 ? (worldX - m_skeleton.getX()) / sx : 0;
        ay = sy != 0 ? (worldY - m_skeleton.getY()) / sy : 0;
    } else {
        const Bone& p = *m_parent;
        // Solves the parent's 2 by 2 transform for the local point. A determinant of zero means
        // the parent is flattened to a line or a point and has no inverse, so the position becomes
        // 0.
        const float det = p.a * p.d - p.b * p.c;
        const float dx = worldX - p.worldX, dy = worldY - p.worldY;
        ax = det != 0 ? (dx * p.d - dy * p.b) / det : 0;
        ay = det != 0 ? (dy * p.a - dx * p.c) / det : 0;
    }
    // Axes: the world axes in the local frame, split into turn, scales and shear.
    float ma, mb, mc, md;
    parentBasis(ma, mb, mc, md);
    const float det = ma * md - mb * mc;
    // The axes cannot be recovered from a flattened basis, so their applied values stay as they
    // were; the position is already updated.
    if (det == 0)
        return;
    const float la = (md * a - mb * c) / det, lb = (md * b - mb * d) / det;
    const float lc = (ma * c - mc * a) / det, ld = (ma * d - mc * b) / det;
    // A turn and an x shear cannot be told apart in the matrix, so the x axis is put down to
    // rotation alone. Rotation 20 with shearX 10 has axes at 30 and 110 degrees and comes back as
    // rotation 30 with shearY -10, the same transform.
    ashearX = 0;
    ascaleX = std::sqrt(la * la + lc * lc);
    const float ldet = la * ld - lb * lc;
    if (ascaleX > 1e-4f) {
        arotation = std::atan2(lc, la) / kDegRad;
        // Mirroring is expressed as a negative y scale. Dividing by that signed scale on the next
        // line turns the y axis back before its angle is measured.
        ascaleY = std::sqrt(lb * lb + ld * ld) * (ldet < 0 ? -1.0f : 1.0f);
        const float yAngle = std::atan2(ld / ascaleY, lb / ascaleY) / kDegRad;
        ashearY = wrapDegrees(yAngle - 90 - arotation);
    } else {
        // The x axis is too short to have a reliable direction, so the turn is taken from the y
        // axis: one at 120 degrees gives rotation 30.
        ascaleX = 0;
        ascaleY = std::sqrt(lb * lb + ld * ld);
        arotation = ascaleY > 0 ? std::atan2(ld, lb) / kDegRad - 90 : 0;
        ashearY = 0;
    }
}

float Bone::getWorldRotationX() const { return std::atan2(c, a) / kDegRad; }

Slot::Slot(SlotData& data, Bone& bone) : m_data(data), m_bone(bone) {}

void Slot::setAttachment(Attachment* attachment) {
    // Deform values and the sequence index belong to one attachment, so a change drops them.
    // Setting the same attachment again keeps both.
    if (attachment != m_attachment) {
        m_deform.clear();
        m_sequenceIndex = -1;
    }
    m_attachment = attachment;
}

// The setup attachment is not restored here, since finding it needs the skeleton's skins;
// Skeleton::setSlotsToSetupPose does that next.
void Slot::setToSetupPose() {
    m_color = m_data.color;
    m_dark = m_data.darkColor;
    m_sequenceIndex = -1;
}

Skeleton::Skeleton(SkeletonData* data) : m_data(data) {
    for (BoneData* bd : data->bones) {
        // The parent is looked up among the bones made so far, so the data must list parents
        // before their children, and each bone's index must be its position in the list.
        Bone* parent = bd->parent ? m_bones[size_t(bd->parent->index)] : nullptr;
        m_bones.push_back(new Bone(*bd, *this, parent));
        if (parent)
            parent->m_children.push_back(m_bones.back());
    }
    for (SlotData* sd : data->slots)
        m_slots.push_back(new Slot(*sd, *m_bones[size_t(sd->boneData->index)]));
    // Constraints are handed the skeleton, so they are created after its bones and slots.
    for (IkConstraintData* c : data->ikConstraints)
        m_ik.push_back(new IkConstraint(*c, *this));
    for (TransformConstraintData* c : data->transformConstraints)
        m_transform.push_back(new TransformConstraint(*c, *this));
    for (PathConstraintData* c : data->pathConstraints)
        m_path.push_back(new PathConstraint(*c, *this));
    m_drawOrder = m_slots;
    setSlotsToSetupPose();
    // The bones have only their local pose at this point; updateWorldTransform must run before
    // world positions are read.
    updateCache();
}

// Only the objects made by the constructor are freed. The data and the skin are shared and stay.
Skeleton::~Skeleton() {
    for (IkConstraint* c : m_ik)
        delete c;
    for (TransformConstraint* c : m_transform)
        delete c;
    for (PathConstraint* c : m_path)
        delete c;
    for (Slot* s : m_slots)
        delete s;
    for (Bone* b : m_bones)
        delete b;
}

// Without recursion: a file may chain its bones thousands deep.
void Skeleton::sortBone(Bone* bone) {
    std::vector<Bone*> chain;
    // Climbs to the first ancestor already in the order, then adds the chain from the top down so
    // that parents are posed before children. With the root sorted, asking for b under a adds a
    // and then b. A null or already sorted bone adds nothing.
    for (Bone* b = bone; b && !b->m_sorted; b = b->m_parent)
        chain.push_back(b);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        (*it)->m_sorted = true;
        m_cache.push_back({Step::BoneStep, size_t((*it)->getData().index)});
    }
}

// Clears the marks of these bones and of sorted bones below them, so that they are added to the
// order again after a constraint. Branches are not followed past an unmarked bone. The explicit
// stack avoids recursion on deep chains.
void Skeleton::sortReset(std::vector<Bone*>& bones) {
    std::vector<Bone*> pending;
    for (Bone* b : bones)
        if (b->m_sorted)
            pending.push_back(b);
    while (!pending.empty()) {
        Bone* b = pending.back();
        pending.pop_back();
        b->m_sorted = false;
        for (Bone* child : b->m_children)
            if (child->m_sorted)
                pending.push_back(child);
    }
}

// Rebuilds the list of steps that updateWorldTransform runs. For a chain root, arm, hand with a
// constraint on arm, and a target that is already sorted, the steps are root, arm, the constraint,
// hand. A bone may occur more than once when several constraints affect it.
void Skeleton::updateCache() {
    m_cache.clear();
    for (Bone* b : m_bones)
        b->m_sorted = false;
    // Constraints in their order; for equal orders IK, then transform, then path.
    struct Entry {
        int order;
        Step step;
    };
    std::vector<Entry> entries;
    // A constraint that needs a skin takes part only while the current skin lists it, compared by
    // address. Without a skin it is inactive.
    auto listed = [&](const ConstraintData& c) {
        if (!c.skinRequired)
            return true;
        if (!m_skin)
            return false;
        const auto& on = m_skin->getConstraints();
        return std::find(on.begin(), on.end(), &c) != on.end();
    };
    // The assignment inside the condition is intended: `active` is set for the constraints left
    // out as well as for those added.
    for (size_t i = 0; i < m_ik.size(); ++i)
        if ((m_ik[i]->active = listed(m_ik[i]->getData())))
            entries.push_back({m_ik[i]->getData().order, {Step::IkStep, i}});
    for (size_t i = 0; i < m_transform.size(); ++i)
        if ((m_transform[i]->active = listed(m_transform[i]->getData())))
            entries.push_back({m_transform[i]->getData().order, {Step::TransformStep, i}});
    for (size_t i = 0; i < m_path.size(); ++i)
        if ((m_path[i]->active = listed(m_path[i]->getData())))
            entries.push_back({m_path[i]->getData().order, {Step::PathStep, i}});
    // The sort must be stable, since the order in which the three loops above added the entries
    // decides between equal orders.
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.order < b.order; });
    for (const Entry& e : entries) {
        std::vector<Bone*>* bones = nullptr;
        switch (e.step.kind) {
        case Step::IkStep: {
            IkConstraint& c = *m_ik[e.step.index];
            // The target is posed first, because the constraint reads where it is.
            sortBone(c.getTarget());
            bones = &c.getBones();
            break;
        }
        case Step::TransformStep: {
            TransformConstraint& c = *m_transform[e.step.index];
            sortBone(c.getTarget());
            bones = &c.getBones();
            if (c.getData().local)
                for (Bone* b : *bones)
                    sortBone(b->getParent());
            break;
        }
        case Step::PathStep: {
            PathConstraint& c = *m_path[e.step.index];
            // Every bone a path of the target slot may hang on.
            Slot& slot = *c.getTarget();
            const size_t slotIndex = size_t(slot.getData().index);
            // Looks through the skins instead of at the slot's present attachment, which may
            // change later without this order being rebuilt.
            auto sortPaths = [&](const Skin* skin) {
                if (!skin)
                    return;
                for (const auto& entry : skin->entries()) {
                    if (entry.first.first != slotIndex)
                        continue;
                    auto* path = dynamic_cast<PathAttachment*>(entry.second);
                    if (!path)
                        continue;
                    if (path->getBones().empty()) {
                        sortBone(&slot.getBone());
                        continue;
                    }
                    const std::vector<int>& weights = path->getBones();
                    // The same layout as in computeWorldVertices: a bone count, then that many
                    // bone indices, point after point.
                    for (size_t i = 0; i < weights.size();) {
                        const size_t n = size_t(weights[i++]);
                        for (size_t k = 0; k < n && i < weights.size(); ++k, ++i)
                            sortBone(m_bones[size_t(weights[i])]);
                    }
                }
            };
            sortPaths(m_skin);
            // When the default skin is also the current one it has just been searched.
            if (m_data->defaultSkin != m_skin)
                sortPaths(m_data->defaultSkin);
            sortBone(&slot.getBone());
            bones = &c.getBones();
            break;
        }
        default: continue;
        }
        // The constrained bones are posed before the constraint changes
        // them, their children after.
        for (Bone* b : *bones)
            sortBone(b);
        m_cache.push_back(e.step);
        // Bones below the constrained ones lose their marks, so they are posed again from the
        // changed parents.
        for (Bone* b : *bones)
            sortReset(b->m_children);
        // The constrained bones count as done, since another step of their own would overwrite the
        // constraint's result. This has to follow the reset: if a bone and its child are both
        // constrained, resetting the first unmarks the second, and this loop marks it again.
        for (Bone* b : *bones)
            b->m_sorted = true;
    }
    // Adds the bones no constraint needed, and those unmarked after the last constraint that
    // affects them.
    for (Bone* b : m_bones)
        sortBone(b);
}

// Replacing one skin with another swaps matching attachments; going from none to a skin fills in
// setup attachments only. A null skin leaves the slots as they are.
void Skeleton::setSkin(Skin* skin) {
    if (skin == m_skin)
        return;
    if (skin) {
        if (m_skin) {
            // Must run before m_skin is replaced, as it compares the slots with the old skin.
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
    // The skin decides which skin-bound constraints are active and which paths are searched, so
    // the order of steps is built again.
    updateCache();
}

bool Skeleton::setSkin(const String& name) {
    Skin* skin = m_data->findSkin(name);
    // An unknown name leaves the present skin in place.
    if (!skin)
        return false;
    setSkin(skin);
    return true;
}

// The current skin comes first and the default skin fills its gaps, so a skin need hold only the
// attachments it changes.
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
        // An empty name hides the slot's attachment and counts as success. An unknown slot or
        // attachment gives false and changes nothing.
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

// Constraints are reset along with the bones, because their settings are part of the pose too.
void Skeleton::setBonesToSetupPose() {
    for (Bone* b : m_bones)
        b->setToSetupPose();
    for (IkConstraint* c : m_ik)
        c->setToSetupPose();
    for (TransformConstraint* c : m_transform)
        c->setToSetupPose();
    for (PathConstraint* c : m_path)
        c->setToSetupPose();
}

void Skeleton::setSlotsToSetupPose() {
    // The draw order is part of the setup pose, so it goes back to the order of the slots.
    m_drawOrder = m_slots;
    for (Slot* slot : m_slots) {
        slot->setToSetupPose();
        const String& name = slot->getData().attachmentName;
        // The lookup goes through the current skin, so the attachment shown depends on the skin
        // set at the time. A name found in neither skin leaves the slot empty.
        slot->setAttachment(name.empty() ? nullptr : getAttachment(size_t(slot->getData().index), name));
    }
}

void Skeleton::updateWorldTransform() {
    // Constraints start from the pose: bones a constraint poses before
    // their own step are not posed again.
    for (Bone* b : m_bones) {
        b->ax = b->x, b->ay = b->y, b->arotation = b->rotation, b->ascaleX = b->scaleX, b->ascaleY = b->scaleY;
        b->ashearX = b->shearX, b->ashearY = b->shearY;
    }
    // The steps rely on the order from updateCache: a bone reads its parent's world transform, and
    // a constraint reads bones posed by earlier steps.
    for (const Step& s : m_cache) {
        switch (s.kind) {
        case Step::BoneStep: m_bones[s.index]->updateWorldTransform(); break;
        case Step::IkStep: m_ik[s.index]->update(); break;
        case Step::TransformStep: m_transform[s.index]->update(); break;
        case Step::PathStep: m_path[s.index]->update(); break;
        }
    }
    // Attachments shared by skeletons of the same data show each slot's
    // picture of their sequence when they are posed for drawing.
    for (Slot* slot : m_slots) {
        Attachment* a = slot->getAttachment();
        if (!a)
            continue;
        // The type is checked before each cast. The other kinds have no picture to choose and are
        // passed over.
        if (a->getType() == AttachmentType_Region)
            static_cast<RegionAttachment*>(a)->applySequence(*slot);
        else if (a->getType() == AttachmentType_Mesh)
            static_cast<MeshAttachment*>(a)->applySequence(*slot);
    }
}

}  // namespace spine
