// Our own skeleton runtime: texture atlases in the atlas text format,
// skeleton data read from skeleton JSON, skeletons with their bone
// hierarchy, IK, transform and path constraints and world transforms, slots,
// skins, region, mesh and linked mesh attachments with their sequences,
// animations with their timelines and an animation state on track 0. It
// holds what the skeletal animation of the player needs, no more.
//
// Every file it reads is untrusted: counts, indices, curve data and sizes
// are checked, and a bad file gives a null result with an error text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace spine {

using String = std::string;

// Memory services of the runtime. The program supplies the instance through
// getDefaultExtension(); every runtime object is allocated through it.
class SpineExtension {
public:
    virtual ~SpineExtension() = default;
    virtual void* alloc(size_t size);
    virtual void free(void* memory);
    // The process-wide extension (getDefaultExtension() on first use).
    static SpineExtension* getInstance();
};
class DefaultSpineExtension : public SpineExtension {};
// Supplied by the program that uses the runtime (a plain default stands in
// where it does not).
SpineExtension* getDefaultExtension();

// Base of the runtime's objects: allocated through the extension.
class SpineObject {
public:
    static void* operator new(size_t size);
    static void operator delete(void* memory);
    virtual ~SpineObject() = default;
};

// JSON nesting beyond this depth is refused before parsing.
constexpr int kMaxJsonDepth = 64;
// True when the text's arrays and objects nest at most `limit` deep.
bool JsonNestingWithin(const char* text, size_t length, int limit);

struct Color {
    float r = 1, g = 1, b = 1, a = 1;
    void set(float R, float G, float B, float A) { r = R, g = G, b = B, a = A; }
};

using DisposeRendererObject = void (*)(void*);

// An object slot the program fills (pictures, buffers); the disposer runs
// with the object when its holder is destroyed.
class HasRendererObject {
public:
    HasRendererObject() = default;
    HasRendererObject(const HasRendererObject&) = delete;
    HasRendererObject& operator=(const HasRendererObject&) = delete;
    ~HasRendererObject() {
        if (m_dispose && m_object)
            m_dispose(m_object);
    }
    void* getRendererObject() const { return m_object; }
    void setRendererObject(void* object, DisposeRendererObject dispose = nullptr) {
        if (m_dispose && m_object && m_object != object)
            m_dispose(m_object);
        m_object = object;
        m_dispose = dispose;
    }

private:
    void* m_object = nullptr;
    DisposeRendererObject m_dispose = nullptr;
};

class AtlasPage;

// Where an attachment's picture lies in its texture: texture coordinates,
// degrees turned (0 or 90), the packed size, the trim offset (from the
// bottom left) and the untrimmed size, in pixels.
struct TextureRegion {
    float u = 0, v = 0, u2 = 1, v2 = 1;
    int degrees = 0;
    float offsetX = 0, offsetY = 0;
    int width = 0, height = 0;
    int originalWidth = 0, originalHeight = 0;
    AtlasPage* page = nullptr;  // null for a region of the attachment's own picture
};

class AtlasPage : public SpineObject, public HasRendererObject {
public:
    explicit AtlasPage(const String& name) : m_name(name) {}
    const String& getName() const { return m_name; }
    int width = 0, height = 0;

private:
    String m_name;
};

class AtlasRegion : public SpineObject, public TextureRegion {
public:
    String name;
    int x = 0, y = 0;
    int index = -1;
};

// Atlas text: pages (a picture each) and the named regions on them. A text
// that does not read leaves the atlas without pages (getError tells why).
class TextureLoader;
class Atlas : public SpineObject {
public:
    Atlas(const char* data, int length, const char* directory, TextureLoader* loader, bool createTextures = true);
    ~Atlas() override;
    std::vector<AtlasPage*>& getPages() { return m_pages; }
    std::vector<AtlasRegion*>& getRegions() { return m_regions; }
    AtlasRegion* findRegion(const String& name) const;
    const String& getError() const { return m_error; }
    const String& getDirectory() const { return m_directory; }

private:
    bool parse(const char* data, size_t length);
    std::vector<AtlasPage*> m_pages;
    std::vector<AtlasRegion*> m_regions;
    String m_directory;
    String m_error;
};

class Skin;
class Slot;
class Bone;
class Skeleton;
class Sequence;

enum AttachmentType {
    AttachmentType_Region,
    AttachmentType_Mesh,
    AttachmentType_Boundingbox,
    AttachmentType_Path,
    AttachmentType_Point,
    AttachmentType_Clipping,
};

class Attachment : public SpineObject {
public:
    explicit Attachment(const String& name) : m_name(name) {}
    const String& getName() const { return m_name; }
    virtual AttachmentType getType() const = 0;

private:
    String m_name;
};

// Pictures an attachment shows in turn: regions named by the path and a
// number (start + i, zero-padded to `digits`), `setupIndex` shown outside
// an animation that keys it.
class Sequence : public SpineObject {
public:
    Sequence(int count, int start, int digits, int setupIndex)
        : m_regions(size_t(count), nullptr), start(start), digits(digits), setupIndex(setupIndex) {}
    std::vector<TextureRegion*>& getRegions() { return m_regions; }
    const std::vector<TextureRegion*>& getRegions() const { return m_regions; }
    // The path of picture `index` of an attachment with the given base path.
    String getPath(const String& basePath, int index) const;
    // The region of the slot's index (the setup one for -1), or null.
    TextureRegion* regionFor(int index) const;

private:
    std::vector<TextureRegion*> m_regions;

public:
    int start, digits, setupIndex;
};

// Attachments with a picture: the region they show (their own until a
// loader points it at an atlas region), a path and a colour.
class TexturedAttachment : public Attachment, public HasRendererObject {
public:
    using Attachment::Attachment;
    TextureRegion* getRegion() { return m_region; }
    void setRegion(TextureRegion* region) { m_region = region ? region : &m_ownRegion; }
    const String& getPath() const { return m_path; }
    void setPath(const String& path) { m_path = path; }
    Color& getColor() { return m_color; }
    // Recomputes what follows from the region (offsets, texture coordinates).
    virtual void updateRegion() = 0;
    Sequence* getSequence() const { return m_sequence.get(); }
    void setSequence(Sequence* sequence) { m_sequence.reset(sequence); }
    // Shows the picture of the slot's sequence index (a region of its own
    // otherwise, nothing changes).
    void applySequence(Slot& slot);

protected:
    std::unique_ptr<Sequence> m_sequence;
    TextureRegion m_ownRegion;
    TextureRegion* m_region = &m_ownRegion;
    String m_path;
    Color m_color;
};

class RegionAttachment : public TexturedAttachment {
public:
    using TexturedAttachment::TexturedAttachment;
    AttachmentType getType() const override { return AttachmentType_Region; }
    void updateRegion() override;
    // The four corners (bottom left, top left, top right, bottom right).
    void computeWorldVertices(Slot& slot, float* out, size_t offset, size_t stride) const;
    void computeWorldVertices(const Bone& bone, float* out, size_t offset, size_t stride) const;
    const float* getUVs() const { return m_uvs; }
    const float* getOffset() const { return m_offset; }

    float x = 0, y = 0, rotation = 0, scaleX = 1, scaleY = 1, width = 32, height = 32;

private:
    float m_offset[8] = {};
    float m_uvs[8] = {};
};

// Vertices of a mesh or an outline, unweighted (x, y per point, in the
// bone's space) or weighted (per point: count, then bone, x, y, weight).
class VertexAttachment : public Attachment {
public:
    using Attachment::Attachment;
    size_t getWorldVerticesLength() const { return m_worldVerticesLength; }
    // Points start/2 .. (start+count)/2 in world space; the slot's deform
    // replaces the vertices when it has the right length.
    void computeWorldVertices(Slot& slot, size_t start, size_t count, float* out, size_t offset, size_t stride) const;
    std::vector<int>& getBones() { return m_bones; }
    std::vector<float>& getVertices() { return m_vertices; }
    void setWorldVerticesLength(size_t n) { m_worldVerticesLength = n; }
    // Floats a deform of this attachment holds: the positions, or for a
    // weighted one an (x, y) offset per bone influence.
    size_t deformLength() const { return m_bones.empty() ? m_vertices.size() : m_vertices.size() / 3 * 2; }
    // The attachment whose deform keys this one follows: itself, or for a
    // linked mesh that shares its parent's keys, the parent.
    VertexAttachment* getTimelineAttachment() { return m_timelineAttachment ? m_timelineAttachment : this; }
    void setTimelineAttachment(VertexAttachment* a) { m_timelineAttachment = a; }

protected:
    VertexAttachment* m_timelineAttachment = nullptr;
    std::vector<int> m_bones;  // empty when unweighted
    std::vector<float> m_vertices;
    size_t m_worldVerticesLength = 0;
};

class MeshAttachment : public VertexAttachment, public HasRendererObject {
public:
    using VertexAttachment::VertexAttachment;
    AttachmentType getType() const override { return AttachmentType_Mesh; }
    TextureRegion* getRegion() { return m_region; }
    void setRegion(TextureRegion* region) { m_region = region ? region : &m_ownRegion; }
    const String& getPath() const { return m_path; }
    void setPath(const String& path) { m_path = path; }
    Color& getColor() { return m_color; }
    void updateRegion();
    std::vector<float>& getRegionUVs() { return m_regionUVs; }
    std::vector<float>& getUVs() { return m_uvs; }
    std::vector<unsigned short>& getTriangles() { return m_triangles; }
    Sequence* getSequence() const { return m_sequence.get(); }
    void setSequence(Sequence* sequence) { m_sequence.reset(sequence); }
    void applySequence(Slot& slot);
    // A linked mesh takes its parent's vertices, triangles and texture
    // coordinates, keeping its own picture, colour and size.
    void setParentMesh(MeshAttachment* parent);
    MeshAttachment* getParentMesh() const { return m_parentMesh; }
    int hullLength = 0;
    float width = 0, height = 0;

private:
    std::unique_ptr<Sequence> m_sequence;
    MeshAttachment* m_parentMesh = nullptr;
    TextureRegion m_ownRegion;
    TextureRegion* m_region = &m_ownRegion;
    String m_path;
    Color m_color;
    std::vector<float> m_regionUVs, m_uvs;
    std::vector<unsigned short> m_triangles;
};

// Kept as plain records: read, never drawn.
class BoundingBoxAttachment : public VertexAttachment {
public:
    using VertexAttachment::VertexAttachment;
    AttachmentType getType() const override { return AttachmentType_Boundingbox; }
};
class PathAttachment : public VertexAttachment {
public:
    using VertexAttachment::VertexAttachment;
    AttachmentType getType() const override { return AttachmentType_Path; }
    bool closed = false, constantSpeed = true;
    std::vector<float> lengths;
};
class ClippingAttachment : public VertexAttachment {
public:
    using VertexAttachment::VertexAttachment;
    AttachmentType getType() const override { return AttachmentType_Clipping; }
    int endSlot = -1;
};
class PointAttachment : public Attachment {
public:
    using Attachment::Attachment;
    AttachmentType getType() const override { return AttachmentType_Point; }
    float x = 0, y = 0, rotation = 0;
};

// Makes the attachments the skeleton reader finds; null skips one.
class AttachmentLoader : public SpineObject {
public:
    ~AttachmentLoader() override = default;
    virtual const char* getTypeName() const { return "AttachmentLoader"; }
    virtual RegionAttachment* newRegionAttachment(Skin& skin, const String& name, const String& path,
                                                  Sequence* sequence) = 0;
    virtual MeshAttachment* newMeshAttachment(Skin& skin, const String& name, const String& path,
                                              Sequence* sequence) = 0;
    virtual BoundingBoxAttachment* newBoundingBoxAttachment(Skin& skin, const String& name) = 0;
    virtual PathAttachment* newPathAttachment(Skin& skin, const String& name) = 0;
    virtual PointAttachment* newPointAttachment(Skin& skin, const String& name) = 0;
    virtual ClippingAttachment* newClippingAttachment(Skin& skin, const String& name) = 0;
    virtual void configureAttachment(Attachment* attachment) = 0;
    // Set by a loader that refuses an attachment (the reader then fails).
    String error;
};

// Points region and mesh attachments at the atlas region of their path.
class AtlasAttachmentLoader : public AttachmentLoader {
public:
    explicit AtlasAttachmentLoader(Atlas* atlas) : m_atlas(atlas) {}
    const char* getTypeName() const override { return "AtlasAttachmentLoader"; }
    RegionAttachment* newRegionAttachment(Skin& skin, const String& name, const String& path,
                                          Sequence* sequence) override;
    MeshAttachment* newMeshAttachment(Skin& skin, const String& name, const String& path, Sequence* sequence) override;
    BoundingBoxAttachment* newBoundingBoxAttachment(Skin&, const String& name) override;
    PathAttachment* newPathAttachment(Skin&, const String& name) override;
    PointAttachment* newPointAttachment(Skin&, const String& name) override;
    ClippingAttachment* newClippingAttachment(Skin&, const String& name) override;
    void configureAttachment(Attachment*) override {}

private:
    Atlas* m_atlas;
};

enum TransformMode {
    TransformMode_Normal,
    TransformMode_OnlyTranslation,
    TransformMode_NoRotationOrReflection,
    TransformMode_NoScale,
    TransformMode_NoScaleOrReflection,
};

struct BoneData {
    int index = 0;
    String name;
    BoneData* parent = nullptr;
    float length = 0, x = 0, y = 0, rotation = 0, scaleX = 1, scaleY = 1, shearX = 0, shearY = 0;
    TransformMode transformMode = TransformMode_Normal;
};

// Constraints: what they tie together, their setup mixes and offsets. A
// skin-required one acts only while the skeleton's skin lists it.
struct ConstraintData {
    String name;
    int order = 0;
    bool skinRequired = false;
};

struct IkConstraintData : ConstraintData {
    std::vector<BoneData*> bones;  // one bone, or a parent and its child
    BoneData* target = nullptr;
    int bendDirection = 1;
    bool compress = false, stretch = false, uniform = false;
    float mix = 1, softness = 0;
};

struct TransformConstraintData : ConstraintData {
    std::vector<BoneData*> bones;
    BoneData* target = nullptr;
    float mixRotate = 1, mixX = 1, mixY = 1, mixScaleX = 1, mixScaleY = 1, mixShearY = 1;
    float offsetRotation = 0, offsetX = 0, offsetY = 0, offsetScaleX = 0, offsetScaleY = 0, offsetShearY = 0;
    bool relative = false, local = false;
};

struct SlotData;
struct PathConstraintData : ConstraintData {
    enum PositionMode { Fixed, Percent };
    enum SpacingMode { SpacingLength, SpacingFixed, SpacingPercent, SpacingProportional };
    enum RotateMode { Tangent, Chain, ChainScale };
    std::vector<BoneData*> bones;
    SlotData* target = nullptr;
    PositionMode positionMode = Percent;
    SpacingMode spacingMode = SpacingLength;
    RotateMode rotateMode = Tangent;
    float offsetRotation = 0, position = 0, spacing = 0, mixRotate = 1, mixX = 1, mixY = 1;
};

struct SlotData {
    int index = 0;
    String name;
    BoneData* boneData = nullptr;
    Color color;
    Color darkColor{0, 0, 0, 1};
    bool hasDarkColor = false;
    String attachmentName;
    int blendMode = 0;  // read, not used: the player draws every slot alike
};

class Skin : public SpineObject {
public:
    explicit Skin(const String& name) : m_name(name) {}
    ~Skin() override;
    const String& getName() const { return m_name; }
    // Takes ownership; replaces an attachment of the same slot and name.
    void setAttachment(size_t slotIndex, const String& name, Attachment* attachment);
    Attachment* getAttachment(size_t slotIndex, const String& name) const;
    // Skeleton::setSkin: the new skin's attachments where the old skin's were shown.
    void attachAll(Skeleton& skeleton, const Skin& oldSkin) const;
    const std::map<std::pair<size_t, String>, Attachment*>& entries() const { return m_attachments; }
    // Skin-required constraints this skin turns on.
    std::vector<const ConstraintData*>& getConstraints() { return m_constraints; }

private:
    String m_name;
    std::vector<const ConstraintData*> m_constraints;
    std::map<std::pair<size_t, String>, Attachment*> m_attachments;
};

class Timeline;

class Animation : public SpineObject {
public:
    Animation(const String& name, std::vector<Timeline*> timelines, float duration);
    ~Animation() override;
    const String& getName() const { return m_name; }
    float getDuration() const { return m_duration; }
    // Poses the skeleton at the time (seconds): keyed properties take their
    // values, others keep theirs.
    void apply(Skeleton& skeleton, float time, bool loop) const;
    const std::vector<Timeline*>& getTimelines() const { return m_timelines; }

private:
    String m_name;
    std::vector<Timeline*> m_timelines;
    float m_duration;
};

class SkeletonData : public SpineObject {
public:
    ~SkeletonData() override;
    std::vector<BoneData*>& getBones() { return bones; }
    std::vector<SlotData*>& getSlots() { return slots; }
    std::vector<Skin*>& getSkins() { return skins; }
    std::vector<Animation*>& getAnimations() { return animations; }
    Skin* getDefaultSkin() const { return defaultSkin; }
    BoneData* findBone(const String& name) const;
    SlotData* findSlot(const String& name) const;
    Skin* findSkin(const String& name) const;
    Animation* findAnimation(const String& name) const;
    std::vector<IkConstraintData*>& getIkConstraints() { return ikConstraints; }
    std::vector<TransformConstraintData*>& getTransformConstraints() { return transformConstraints; }
    std::vector<PathConstraintData*>& getPathConstraints() { return pathConstraints; }
    // What the file holds that changes a pose or a draw but this runtime
    // does not apply, one text per kind of thing (the program logs them).
    const std::vector<String>& getUnapplied() const { return unapplied; }

    String name, version, hash;
    float x = 0, y = 0, width = 0, height = 0;
    std::vector<BoneData*> bones;
    std::vector<SlotData*> slots;
    std::vector<Skin*> skins;
    Skin* defaultSkin = nullptr;
    std::vector<Animation*> animations;
    std::vector<IkConstraintData*> ikConstraints;
    std::vector<TransformConstraintData*> transformConstraints;
    std::vector<PathConstraintData*> pathConstraints;
    std::vector<String> unapplied;
};

// Reads skeleton JSON. Region and mesh attachments come from the atlas, or
// from the attachment loader.
class SkeletonJson : public SpineObject {
public:
    explicit SkeletonJson(Atlas* atlas);
    SkeletonJson(AttachmentLoader* loader, bool ownsLoader);
    ~SkeletonJson() override;
    void setScale(float scale) { m_scale = scale; }
    // The skeleton data or null; getError then says why.
    SkeletonData* readSkeletonData(const char* json);
    SkeletonData* readSkeletonData(const char* json, size_t length);
    const String& getError() const { return m_error; }

private:
    AttachmentLoader* m_loader;
    bool m_ownsLoader;
    float m_scale = 1;
    String m_error;
};

class Bone : public SpineObject {
public:
    Bone(BoneData& data, Skeleton& skeleton, Bone* parent);
    // Whether y grows downwards in world space (as on screen); process-wide.
    static void setYDown(bool down);
    static bool isYDown();
    BoneData& getData() { return m_data; }
    const BoneData& getData() const { return m_data; }
    Bone* getParent() { return m_parent; }
    Skeleton& getSkeleton() const { return m_skeleton; }
    void setToSetupPose();
    // The world transform from the pose (x, y, rotation, ...).
    void updateWorldTransform();
    // The world transform from the given local values, which become the
    // applied ones (constraints pose bones through this).
    void updateWorldTransformWith(float x, float y, float rotation, float scaleX, float scaleY, float shearX,
                                  float shearY);
    // The applied local values that give the current world transform
    // (after a constraint changed the world transform itself).
    void updateAppliedTransform();
    // The linear map from this bone's local axes' frame to world space: the
    // parent's world transform, or what the transform mode keeps of it.
    void parentBasis(float& ma, float& mb, float& mc, float& md) const;
    void setScaleX(float v) { scaleX = v; }
    void setScaleY(float v) { scaleY = v; }
    float getWorldX() const { return worldX; }
    float getWorldY() const { return worldY; }
    float getWorldRotationX() const;
    std::vector<Bone*>& getChildren() { return m_children; }

    float x = 0, y = 0, rotation = 0, scaleX = 1, scaleY = 1, shearX = 0, shearY = 0;
    // Applied values: the pose after constraints.
    float ax = 0, ay = 0, arotation = 0, ascaleX = 1, ascaleY = 1, ashearX = 0, ashearY = 0;
    float a = 1, b = 0, c = 0, d = 1, worldX = 0, worldY = 0;

private:
    friend class Skeleton;
    BoneData& m_data;
    Skeleton& m_skeleton;
    Bone* m_parent;
    std::vector<Bone*> m_children;
    bool m_sorted = false;
};

// Constraints of a skeleton, their mixes posed by animations.
class IkConstraint : public SpineObject {
public:
    IkConstraint(IkConstraintData& data, Skeleton& skeleton);
    IkConstraintData& getData() { return m_data; }
    void setToSetupPose();
    void update();
    std::vector<Bone*>& getBones() { return m_bones; }
    Bone* getTarget() { return m_target; }
    int bendDirection = 1;
    bool compress = false, stretch = false;
    float mix = 1, softness = 0;
    bool active = true;

private:
    IkConstraintData& m_data;
    std::vector<Bone*> m_bones;
    Bone* m_target;
};

class TransformConstraint : public SpineObject {
public:
    TransformConstraint(TransformConstraintData& data, Skeleton& skeleton);
    TransformConstraintData& getData() { return m_data; }
    void setToSetupPose();
    void update();
    std::vector<Bone*>& getBones() { return m_bones; }
    Bone* getTarget() { return m_target; }
    float mixRotate = 1, mixX = 1, mixY = 1, mixScaleX = 1, mixScaleY = 1, mixShearY = 1;
    bool active = true;

private:
    TransformConstraintData& m_data;
    std::vector<Bone*> m_bones;
    Bone* m_target;
};

class PathConstraint : public SpineObject {
public:
    PathConstraint(PathConstraintData& data, Skeleton& skeleton);
    PathConstraintData& getData() { return m_data; }
    void setToSetupPose();
    void update();
    std::vector<Bone*>& getBones() { return m_bones; }
    Slot* getTarget() { return m_target; }
    float position = 0, spacing = 0, mixRotate = 1, mixX = 1, mixY = 1;
    bool active = true;

private:
    PathConstraintData& m_data;
    std::vector<Bone*> m_bones;
    Slot* m_target;
    // Scratch of the last update (only grows).
    std::vector<float> m_spaces, m_lengths, m_world, m_curves, m_points;
};

class Slot : public SpineObject {
public:
    Slot(SlotData& data, Bone& bone);
    SlotData& getData() { return m_data; }
    Bone& getBone() { return m_bone; }
    Color& getColor() { return m_color; }
    Attachment* getAttachment() { return m_attachment; }
    // A different attachment clears the deform and shows its setup picture.
    void setAttachment(Attachment* attachment);
    std::vector<float>& getDeform() { return m_deform; }
    // The dark colour of two-colour tinting (kept, not drawn).
    Color& getDarkColor() { return m_dark; }
    // The picture of the attachment's sequence shown; -1 for its setup one.
    int getSequenceIndex() const { return m_sequenceIndex; }
    void setSequenceIndex(int index) { m_sequenceIndex = index; }
    void setToSetupPose();

private:
    friend class Skeleton;
    SlotData& m_data;
    Bone& m_bone;
    Color m_color, m_dark{0, 0, 0, 1};
    int m_sequenceIndex = -1;
    Attachment* m_attachment = nullptr;
    std::vector<float> m_deform;
};

class Skeleton : public SpineObject {
public:
    explicit Skeleton(SkeletonData* data);
    ~Skeleton() override;
    SkeletonData* getData() { return m_data; }
    std::vector<Bone*>& getBones() { return m_bones; }
    std::vector<Slot*>& getSlots() { return m_slots; }
    std::vector<Slot*>& getDrawOrder() { return m_drawOrder; }
    std::vector<IkConstraint*>& getIkConstraints() { return m_ik; }
    std::vector<TransformConstraint*>& getTransformConstraints() { return m_transform; }
    std::vector<PathConstraint*>& getPathConstraints() { return m_path; }
    Bone* getRootBone() { return m_bones.empty() ? nullptr : m_bones[0]; }
    Skin* getSkin() { return m_skin; }
    void setSkin(Skin* skin);
    // False (nothing changes) for an unknown name.
    bool setSkin(const String& name);
    Attachment* getAttachment(size_t slotIndex, const String& name) const;
    // False for an unknown slot or attachment; an empty name clears the slot.
    bool setAttachment(const String& slotName, const String& attachmentName);
    void setToSetupPose();
    // Bones and constraints.
    void setBonesToSetupPose();
    void setSlotsToSetupPose();
    // Bones and constraints in the order that poses each constraint's
    // target before it and its bones' children after it.
    void updateWorldTransform();
    void setX(float v) { m_x = v; }
    void setY(float v) { m_y = v; }
    float getX() const { return m_x; }
    float getY() const { return m_y; }
    float getScaleX() const { return m_scaleX; }
    float getScaleY() const { return m_scaleY; }
    Color& getColor() { return m_color; }

private:
    void updateCache();
    void sortBone(Bone* bone);
    void sortReset(std::vector<Bone*>& bones);
    struct Step {
        enum Kind : uint8_t { BoneStep, IkStep, TransformStep, PathStep } kind;
        size_t index;
    };
    SkeletonData* m_data;
    std::vector<Bone*> m_bones;
    std::vector<Slot*> m_slots;
    std::vector<Slot*> m_drawOrder;
    std::vector<IkConstraint*> m_ik;
    std::vector<TransformConstraint*> m_transform;
    std::vector<PathConstraint*> m_path;
    std::vector<Step> m_cache;
    Skin* m_skin = nullptr;
    Color m_color;
    float m_x = 0, m_y = 0, m_scaleX = 1, m_scaleY = 1;
};

class AnimationStateData : public SpineObject {
public:
    explicit AnimationStateData(SkeletonData* data) : m_data(data) {}
    SkeletonData* getSkeletonData() { return m_data; }

private:
    SkeletonData* m_data;
};

class TrackEntry : public SpineObject {
public:
    Animation* getAnimation() { return m_animation; }
    bool getLoop() const { return m_loop; }
    float getTrackTime() const { return m_trackTime; }
    void setTrackTime(float t) { m_trackTime = t; }
    // The animation time the entry poses at (wrapped when looping).
    float getAnimationTime() const;

private:
    friend class AnimationState;
    Animation* m_animation = nullptr;
    bool m_loop = false;
    float m_trackTime = 0;
};

// Plays one animation at a time on track 0.
class AnimationState : public SpineObject {
public:
    explicit AnimationState(AnimationStateData* data) : m_data(data) {}
    ~AnimationState() override;
    // Only track 0 exists; other tracks give null.
    TrackEntry* setAnimation(size_t track, Animation* animation, bool loop);
    TrackEntry* setAnimation(size_t track, const String& name, bool loop);
    void update(float delta);
    // False when nothing plays.
    bool apply(Skeleton& skeleton);
    std::vector<TrackEntry*>& getTracks() { return m_tracks; }
    AnimationStateData* getData() { return m_data; }

private:
    AnimationStateData* m_data;
    std::vector<TrackEntry*> m_tracks;
};

}  // namespace spine
