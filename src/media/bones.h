// Skeletal ("bones") animation: the interface of a loaded bones system (one
// or more skeletons, any number of playing instances each with its own
// time), the process-wide container that loads and shares systems by file
// or by the id of the data object listing the files, and the choice of the
// implementation from a file's content.
#pragma once

#include <rapidjson/fwd.h>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/wxgeometry.h"
#include "base/wxstring.h"

struct TMatrix3;

class BonesSystem {
public:
    BonesSystem() = default;
    virtual ~BonesSystem() = default;
    BonesSystem(const BonesSystem&) = delete;
    BonesSystem& operator=(const BonesSystem&) = delete;

    virtual bool Init(const std::vector<wxString>& files) = 0;
    virtual bool Init(const wxString& file, const wxString& directory, const char* skeleton, unsigned long size,
                      const char* atlas, unsigned long atlasSize) = 0;
    virtual std::vector<std::string> EnumAnimations(int skeleton) const = 0;
    // (skeleton index x 1000 + animation index, name) of every animation.
    virtual std::vector<std::pair<int, std::string>> EnumAnimations() const = 0;
    virtual wxRect GetSize(int instance) = 0;
    virtual float GetAnimationIdDuration(int animation) const = 0;
    virtual float GetAnimationDuration(int instance) const = 0;
    virtual int SetAnimation(const std::string& file, const std::string& animation, bool loop) = 0;
    virtual int SetAnimation(const std::string& animation, bool loop) = 0;
    virtual void Update(int instance, float time, bool reset) = 0;
    virtual void MixUpdate(int instance, float time) = 0;
    virtual void SetTime(int instance, float time) = 0;
    virtual void Draw(int instance, const TMatrix3& matrix, float red, float green, float blue, float alpha) = 0;
    virtual void SetSkin(const std::string& /*skin*/) {}
    virtual void SetAttachment(const std::string& /*slot*/, const std::string& /*attachment*/) {}
    virtual void SetPosition(int instance, float x, float y) = 0;
    virtual void SetScale(int instance, float x, float y) = 0;
    virtual bool PushSkeleton(const char* skeleton, unsigned long size, const char* atlas, unsigned long atlasSize) = 0;
    // Skeletons read successfully; a system without any is not kept.
    virtual int GetSkeletonCount() const = 0;

    const std::vector<wxString>& EnumFiles() const { return files; }
    float GetTime(int instance) const;
    void FreeAnimation(int instance);

    std::vector<wxString> files;
    int references = 0;
    std::vector<bool> freeInstances;
    std::vector<float> times;
    int lastInstance = -1;
    std::vector<int> instanceSkeletons;
};

// The loaded systems, shared by reference count. Main thread only.
class BonesContainer {
public:
    static BonesContainer* GetInstance();
    // Deletes every held system (at exit).
    static void Destroy();

    BonesSystem* Load(const wxString& file);
    BonesSystem* Load(int id, const std::vector<wxString>& files);
    void DecRef(BonesSystem* system);

    // For tests: systems held by file, by id, and replaced but still in use.
    size_t FileCount() const { return m_byFile.size(); }
    size_t IdCount() const { return m_byId.size(); }
    size_t RetiredCount() const { return m_retired.size(); }

private:
    BonesContainer() = default;
    std::map<int, std::unique_ptr<BonesSystem>> m_byId;
    std::map<wxString, std::unique_ptr<BonesSystem>> m_byFile;
    // Systems replaced under their id while users still held them: kept
    // until their last release, so that nobody holds a deleted system.
    std::vector<std::unique_ptr<BonesSystem>> m_retired;
};

// A new, empty system suited to the content, or null.
std::unique_ptr<BonesSystem> ChooseBonesImporter(const char* data, int length);

// The text of a JSON value when it is a string, else the default.
std::string JsonString(const rapidjson::Value& value, const char* fallback);

// A compiled game's entry holds the skeleton JSON, a byte 0x01, then the
// atlas text: the parts before and after the first 0x01 (no atlas without one).
struct TBonesEntryParts {
    const char* skeleton = nullptr;
    unsigned long skeletonSize = 0;
    const char* atlas = nullptr;
    unsigned long atlasSize = 0;
};
TBonesEntryParts SplitBonesEntry(const char* data, unsigned long size);
