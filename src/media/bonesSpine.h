// The bones system over our skeleton runtime: skeleton JSON with or without
// an atlas, one skeleton per file, animation instances posed by time, and
// drawing of region and mesh attachments with the textured shader.
#pragma once

#include <set>

#include "media/bones.h"
#include "platform/spine/spine.h"

class TPictureIO;
class TBuffer;

// What a page or a loader-made attachment draws with: its picture and the
// vertex and index buffers of its draws (reused every frame).
struct SpineRenderObject {
    // Buffer pairs a render object cycles through at most.
    static constexpr size_t kBufferPairs = 128;
    std::unique_ptr<TPictureIO> picture;
    std::vector<TBuffer*> vertexBuffers;
    std::vector<TBuffer*> indexBuffers;
    size_t nextPair = 0;
    ~SpineRenderObject();
};
void disposeRenderObject(void* object);

// Attachments of skeletons without an atlas: each region or mesh shows a
// picture file of its own beside the skeleton.
class BAttachmentLoader : public spine::AttachmentLoader {
public:
    ~BAttachmentLoader() override = default;
    const char* getTypeName() const override { return "BAttachmentLoader"; }
    spine::RegionAttachment* newRegionAttachment(spine::Skin& skin, const spine::String& name,
                                                 const spine::String& path, spine::Sequence* sequence) override;
    spine::MeshAttachment* newMeshAttachment(spine::Skin& skin, const spine::String& name, const spine::String& path,
                                             spine::Sequence* sequence) override;
    spine::BoundingBoxAttachment* newBoundingBoxAttachment(spine::Skin& skin, const spine::String& name) override;
    spine::PathAttachment* newPathAttachment(spine::Skin& skin, const spine::String& name) override;
    spine::PointAttachment* newPointAttachment(spine::Skin& skin, const spine::String& name) override;
    spine::ClippingAttachment* newClippingAttachment(spine::Skin& skin, const spine::String& name) override;
    void configureAttachment(spine::Attachment*) override {}

    wxString directory;  // of the skeleton file being read, ending with "/"
    wxString subFolder;  // stays empty

private:
    SpineRenderObject* makeRenderObject(const spine::String& path) const;
};

class BonesSystem_Spine : public BonesSystem {
public:
    // Floats of the world-vertex scratch (1500 points).
    static constexpr size_t kWorldVertexFloats = 3000;

    BonesSystem_Spine();
    ~BonesSystem_Spine() override;

    bool Init(const std::vector<wxString>& files) override;
    bool Init(const wxString& file, const wxString& directory, const char* skeleton, unsigned long size,
              const char* atlas, unsigned long atlasSize) override;
    std::vector<std::string> EnumAnimations(int skeleton) const override;
    std::vector<std::pair<int, std::string>> EnumAnimations() const override;
    wxRect GetSize(int instance) override;
    float GetAnimationIdDuration(int animation) const override;
    float GetAnimationDuration(int instance) const override;
    int SetAnimation(const std::string& file, const std::string& animation, bool loop) override;
    int SetAnimation(const std::string& animation, bool loop) override;
    void Update(int instance, float time, bool reset) override;
    void MixUpdate(int instance, float time) override;
    void SetTime(int instance, float time) override;
    void Draw(int instance, const TMatrix3& matrix, float red, float green, float blue, float alpha) override;
    void SetSkin(const std::string& skin) override;
    void SetAttachment(const std::string& slot, const std::string& attachment) override;
    void SetPosition(int instance, float x, float y) override;
    void SetScale(int instance, float x, float y) override;
    bool PushSkeleton(const char* skeleton, unsigned long size, const char* atlas, unsigned long atlasSize) override;
    int GetSkeletonCount() const override { return static_cast<int>(m_skeletons.size()); }

    spine::Skeleton* GetSkeleton(int instance);
    // Draw calls made by the last Draw (one per run of attachments sharing
    // a texture and a colour).
    int LastDrawCalls() const { return m_lastDrawCalls; }
    // The vertices (x, y, u, v) and indices of the last run drawn.
    static const std::vector<float>& LastRunVertices();
    static const std::vector<uint32_t>& LastRunIndices();

private:
    int setAnimation(int skeleton, int animation, bool loop);
    // Makes the instance's skeleton current; false for an id outside the table.
    bool select(int instance);
    void advance(int instance, float delta);
    void finishInit();
    bool meshFits(spine::MeshAttachment& mesh);

    std::vector<std::pair<spine::Atlas*, spine::SkeletonData*>> m_loaded;
    std::vector<spine::Skeleton*> m_skeletons;
    spine::Skeleton* m_current = nullptr;
    spine::SkeletonData* m_currentData = nullptr;
    BAttachmentLoader* m_loader;
    std::vector<spine::AnimationState*> m_states;
    std::vector<spine::AnimationStateData*> m_stateData;
    bool m_atlasUsed = false;
    float* m_worldVertices = nullptr;
    wxString m_reading;  // the file PushSkeleton reads, for its messages
    std::set<const void*> m_tooLargeLogged;
    int m_lastDrawCalls = 0;
};
