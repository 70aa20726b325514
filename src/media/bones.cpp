// The bones container: systems loaded once and shared by reference count,
// and the choice of the implementation from the file's content.
#include "media/bones.h"

#include <rapidjson/document.h>

#include <cstring>

#include "base/membuffer.h"
#include "base/wxfilename.h"
#include "base/wxlog.h"
#include "files/composedfileManager.h"
#include "media/bonesSpine.h"
#include "platform/spine/spine.h"

// Picks, loads and shares skeletal animation systems. ChooseBonesImporter decides from a file's
// text which implementation fits, and the container's two Load methods read the bytes, have the
// chosen system initialise itself and keep it under its file name or its id. The first Load of a
// system leaves its reference count at zero, so the count is the number of users beyond the first,
// and DecRef deletes a system when it is called with the count at zero. A Load that returns a
// system must therefore be matched by one DecRef.
float BonesSystem::GetTime(int instance) const {
    if (instance < 0 || size_t(instance) >= times.size())
        return 0;
    return times[size_t(instance)];
}

// Marks the slot for reuse without touching its time or skeleton. An index out of range, -1
// included, is ignored.
void BonesSystem::FreeAnimation(int instance) {
    if (instance == -1 || instance < 0 || size_t(instance) >= freeInstances.size())
        return;
    freeInstances[size_t(instance)] = true;
}

// The explicit length keeps zero bytes inside the string. A null fallback gives an empty string,
// since std::string must not be built from null.
std::string JsonString(const rapidjson::Value& value, const char* fallback) {
    if (value.IsString())
        return std::string(value.GetString(), value.GetStringLength());
    return fallback ? fallback : "";
}

TBonesEntryParts SplitBonesEntry(const char* data, unsigned long size) {
    TBonesEntryParts parts;
    parts.skeleton = data;
    parts.skeletonSize = size;
    if (!data)
        return parts;
    // With size 10 and the mark at offset 6, the skeleton is bytes 0 to 5 and the atlas the 3
    // bytes from offset 7. Both parts point into the caller's buffer, which must outlive them. A
    // mark on the last byte gives a non-null atlas of size 0.
    if (const void* mark = std::memchr(data, 0x01, size)) {
        const unsigned long at = static_cast<unsigned long>(static_cast<const char*>(mark) - data);
        parts.skeletonSize = at;
        parts.atlas = data + at + 1;
        parts.atlasSize = size - at - 1;
    }
    return parts;
}

std::unique_ptr<BonesSystem> ChooseBonesImporter(const char* data, int length) {
    if (!data || length < 0)
        return nullptr;
    const std::string text(data, size_t(length));
    // The usual skeleton JSON starts with its skeleton member: decide without parsing.
    static const char kWord[] = "\"skeleton\"";
    if (text.size() >= 10) {
        // The word with its quotes is 10 characters, so a match can start no later than size - 10.
        // The size test above keeps this subtraction from wrapping.
        const size_t last = text.size() - 9;
        for (size_t at = text.find('"'); at != std::string::npos && at < last; at = text.find('"', at + 1)) {
            if (text.compare(at, 10, kWord) == 0) {
                // In {"skeleton": the word is at offset 1 and settles the choice. Found at 20 or
                // later it may belong to a nested object, so the full parse decides.
                if (at < 20)
                    return std::make_unique<BonesSystem_Spine>();
                break;
            }
        }
    }
    // Checked before the parse because rapidjson's default parser recurses once per nesting level
    // and could exhaust the stack.
    if (!spine::JsonNestingWithin(text.data(), text.size(), spine::kMaxJsonDepth))
        return nullptr;
    rapidjson::Document doc;
    doc.Parse(text.c_str(), text.size());
    if (doc.HasParseError() || !doc.IsObject())
        return nullptr;
    if (doc.HasMember("skeleton"))
        return std::make_unique<BonesSystem_Spine>();
    return nullptr;
}

// ---------------------------------------------------------------- container

namespace {
BonesContainer* s_container = nullptr;

// Game paths as the lists compare them: before the first "#" (container
// entry names carry such suffixes), with forward slashes.
wxString normalised(const wxString& path) {
    // For example, a\b.json#3 becomes a/b.json.
    wxString p = path;
    const size_t hash = p.find(L'#');
    if (hash != wxString::npos)
        p.erase(hash);
    for (wchar_t& c : p)
        if (c == L'\\')
            c = L'/';
    return p;
}

wxString withExtension(const wxString& path, const wchar_t* ext) {
    wxFileName name(path);
    name.SetExt(ext);
    return name.GetFullPath();
}
}  // namespace

BonesContainer* BonesContainer::GetInstance() {
    if (!s_container)
        s_container = new BonesContainer();
    return s_container;
}

// Pointers handed out by Load dangle after this. Clearing the pointer lets a later GetInstance
// start with an empty container.
void BonesContainer::Destroy() {
    delete s_container;
    s_container = nullptr;
}

// The name is the key exactly as given, so two spellings of one path load two systems.
BonesSystem* BonesContainer::Load(const wxString& file) {
    if (const auto it = m_byFile.find(file); it != m_byFile.end()) {
        ++it->second->references;
        return it->second.get();
    }
    TMemoryFile bytes;
    if (!TComposedFileManager::GetMemoryFile(bytes, wxFileName(file)) || bytes.GetSize() <= 0)
        return nullptr;
    const char* data = reinterpret_cast<const char*>(bytes.GetBuffer());
    std::unique_ptr<BonesSystem> system = ChooseBonesImporter(data, static_cast<int>(bytes.GetSize()));
    if (!system)
        return nullptr;
    const wxString directory = wxFileName(file).GetPath();
    TMemoryFile atlas;
    // Skeletons without an atlas are usual: a missing one is not an error.
    const wxFileName atlasName(withExtension(file, L"atlas"));
    const bool haveAtlas = TComposedFileManager::FileExists(atlasName) &&
                           TComposedFileManager::GetMemoryFile(atlas, atlasName) && atlas.GetSize() > 0;
    // A null atlas with size 0 leaves Init free to look for the atlas inside the entry itself.
    // Both buffers die when this method returns.
    system->Init(file, directory, data, static_cast<unsigned long>(bytes.GetSize()),
                 haveAtlas ? reinterpret_cast<const char*>(atlas.GetBuffer()) : nullptr,
                 haveAtlas ? static_cast<unsigned long>(atlas.GetSize()) : 0);
    // A file whose skeleton does not read gives no system (logged by Init).
    if (system->GetSkeletonCount() == 0)
        return nullptr;
    system->references = 0;
    BonesSystem* out = system.get();
    m_byFile[file] = std::move(system);
    return out;
}

// An id is tied to the list it was loaded with: the same list shares the system, another list
// replaces it.
BonesSystem* BonesContainer::Load(int id, const std::vector<wxString>& files) {
    std::vector<wxString> wanted;
    wanted.reserve(files.size());
    for (const wxString& f : files)
        wanted.push_back(normalised(f));
    if (const auto it = m_byId.find(id); it != m_byId.end()) {
        if (it->second->files == wanted) {
            ++it->second->references;
            return it->second.get();
        }
        // Every system held here has at least one user: the users of the
        // old list keep their system until the last of them releases it.
        m_retired.push_back(std::move(it->second));
        // The pointer has been moved out, so this removes an empty entry and deletes no system. If
        // the load below fails, the id stays free while the old system lives on in m_retired.
        m_byId.erase(it);
    }
    if (files.empty())
        return nullptr;
    TMemoryFile bytes;
    // The first file alone decides the implementation; Init then reads the whole list itself.
    if (!TComposedFileManager::GetMemoryFile(bytes, wxFileName(files[0])) || bytes.GetSize() <= 0)
        return nullptr;
    std::unique_ptr<BonesSystem> system =
        ChooseBonesImporter(reinterpret_cast<const char*>(bytes.GetBuffer()), static_cast<int>(bytes.GetSize()));
    if (!system)
        return nullptr;
    system->Init(files);
    if (system->GetSkeletonCount() == 0)
        return nullptr;
    system->references = 0;
    BonesSystem* out = system.get();
    m_byId[id] = std::move(system);
    return out;
}

// Finds the system by address, first by file, then by id, then among the retired. After two Loads
// of one system the count is 1: the first DecRef lowers it to 0, the second deletes the system. An
// unknown pointer is ignored.
void BonesContainer::DecRef(BonesSystem* system) {
    if (!system)
        return;
    auto release = [&](auto& map) -> bool {
        for (auto it = map.begin(); it != map.end(); ++it) {
            if (it->second.get() != system)
                continue;
            if (system->references > 0)
                --system->references;
            else
                map.erase(it);
            return true;
        }
        return false;
    };
    if (release(m_byFile) || release(m_byId))
        return;
    for (auto it = m_retired.begin(); it != m_retired.end(); ++it) {
        if (it->get() != system)
            continue;
        if (system->references > 0)
            --system->references;
        else
            m_retired.erase(it);
        return;
    }
}
