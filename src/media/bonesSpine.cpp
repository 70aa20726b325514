// Skeletons over our skeleton runtime: loading, instances, posing, sizes
// and drawing through the renderer's textured shader.
#include "media/bonesSpine.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "base/membuffer.h"
#include "base/wxfilename.h"
#include "base/wxlog.h"
#include "files/composedfileManager.h"
#include "graphics/graphics.h"
#include "graphics/graphicsSubSystem.h"
#include "graphics/mathtypes.h"
#include "graphics/pictures/picture.h"
#include "graphics/texture.h"

// Loads skeletons with their atlases, plays animations on them and draws the result in batches.
// Init feeds each file to PushSkeleton, which stores the data and one posed skeleton; setAnimation
// then hands out instance ids that index several parallel arrays. Instances playing on the same
// skeleton share its pose, so Update, SetTime and MixUpdate select or check m_current before they
// move an instance's clock and apply its animation. GetSize and Draw read whatever pose was
// applied last, so an instance must be updated just before it is measured or drawn.
spine::SpineExtension* spine::getDefaultExtension() {
    static DefaultSpineExtension extension;
    return &extension;
}

// The render object owns its buffer pairs; the null entries that a failed creation may leave are
// harmless to delete.
SpineRenderObject::~SpineRenderObject() {
    for (TBuffer* b : vertexBuffers)
        delete b;
    for (TBuffer* b : indexBuffers)
        delete b;
}

// Passed along with the render objects given to the runtime, which sees them as void pointers. The
// cast back is what makes delete run the destructor and free the buffers and the picture.
void disposeRenderObject(void* object) { delete static_cast<SpineRenderObject*>(object); }

namespace {

// The caller takes ownership of the raw pointer, here by handing it to an attachment or an atlas
// page together with disposeRenderObject. Draw asks for the sprite when it first needs it.
SpineRenderObject* renderObjectFor(const wxString& path) {
    auto* ro = new SpineRenderObject();
    ro->picture = std::make_unique<TPictureIO>();
    ro->picture->SetPath(TCharHolder(path));
    ro->picture->SetKeepEdges(true);
    return ro;
}

std::string utf8(const wxString& s) { return s.mb_str(); }

// Process-wide scratch of the draw (only grows). After a draw it still
// holds the last run drawn.
std::vector<float> s_vertices;
// Indices count vertices, not floats: a vertex takes four floats in s_vertices, x, y, u and v.
std::vector<uint32_t> s_indices;
bool s_drawn = false;  // the scratch holds a run already drawn

}  // namespace

// ---------------------------------------------------------------- attachment loader

SpineRenderObject* BAttachmentLoader::makeRenderObject(const spine::String& path) const {
    // The directory ends with "/": the parts are joined without doubled separators.
    wxString file = directory;
    // Directory "a/", subfolder "b" and path "c" give "a/b/c.png".
    if (!subFolder.empty())
        file += subFolder + L"/";
    file += wxString(path) + L".png";
    return renderObjectFor(file);
}

namespace {

// A sequence's pictures are files of their own; without an atlas the
// attachment shows its setup picture.
spine::String picturePath(const spine::String& path, const spine::Sequence* sequence) {
    // A null sequence means a plain attachment, whose path already names its picture.
    return sequence ? sequence->getPath(path, sequence->setupIndex) : path;
}

}  // namespace

// Used when a skeleton is read without an atlas: the attachment carries a render object of its
// own, which Draw then takes instead of a page's. The stored path stays the base path, even when a
// sequence chose another picture.
spine::RegionAttachment* BAttachmentLoader::newRegionAttachment(spine::Skin&, const spine::String& name,
                                                                const spine::String& path, spine::Sequence* sequence) {
    auto* a = new spine::RegionAttachment(name);
    a->setRendererObject(makeRenderObject(picturePath(path, sequence)), disposeRenderObject);
    a->setPath(path);
    return a;
}

// Same arrangement as for regions, with the picture attached to the mesh.
spine::MeshAttachment* BAttachmentLoader::newMeshAttachment(spine::Skin&, const spine::String& name,
                                                            const spine::String& path, spine::Sequence* sequence) {
    auto* a = new spine::MeshAttachment(name);
    a->setRendererObject(makeRenderObject(picturePath(path, sequence)), disposeRenderObject);
    a->setPath(path);
    return a;
}

// This and the next three kinds have no picture, so they get no render object; Draw and GetSize
// pass over them by type.
spine::BoundingBoxAttachment* BAttachmentLoader::newBoundingBoxAttachment(spine::Skin&, const spine::String& name) {
    return new spine::BoundingBoxAttachment(name);
}
spine::PathAttachment* BAttachmentLoader::newPathAttachment(spine::Skin&, const spine::String& name) {
    return new spine::PathAttachment(name);
}
spine::PointAttachment* BAttachmentLoader::newPointAttachment(spine::Skin&, const spine::String& name) {
    return new spine::PointAttachment(name);
}
spine::ClippingAttachment* BAttachmentLoader::newClippingAttachment(spine::Skin&, const spine::String& name) {
    return new spine::ClippingAttachment(name);
}

// ---------------------------------------------------------------- loading

BonesSystem_Spine::BonesSystem_Spine() : m_loader(new BAttachmentLoader()) {}

// Objects go before what they were built from: animation states before their state data, skeletons
// and state data before the skeleton data.
BonesSystem_Spine::~BonesSystem_Spine() {
    delete m_loader;
    delete[] m_worldVertices;
    for (spine::AnimationState* s : m_states)
        delete s;
    for (spine::AnimationStateData* d : m_stateData)
        delete d;
    for (spine::Skeleton* s : m_skeletons)
        delete s;
    // Data first: its attachments point into the atlas's regions.
    for (auto& [atlas, data] : m_loaded) {
        delete data;
        delete atlas;
    }
}

// Reads the list in order. A file that is missing or does not parse is logged and passed over, and
// the result is true when at least one skeleton was read.
bool BonesSystem_Spine::Init(const std::vector<wxString>& list) {
    files = list;
    for (const wxString& given : list) {
        wxString file = given;
        for (wchar_t& c : file)
            if (c == L'\\')
                c = L'/';
        // Set anew for each file, because picture and atlas page paths are built from it during
        // PushSkeleton.
        m_loader->directory = wxFileName(file).GetPath() + L"/";
        TMemoryFile bytes;
        if (!TComposedFileManager::GetMemoryFile(bytes, wxFileName(file)) || bytes.GetSize() <= 0) {
            wxLog::log(wxLOG_Error, L"spine: missing file %s", file);
            continue;
        }
        // Kept for the log messages of PushSkeleton, which does not receive the file name.
        m_reading = file;
        const char* data = reinterpret_cast<const char*>(bytes.GetBuffer());
        const unsigned long size = static_cast<unsigned long>(bytes.GetSize());
        // Outside a compiled game the atlas is a file beside the skeleton with the extension
        // "atlas"; in a compiled one it follows the skeleton inside the same entry.
        if (!TComposedFileManager::IsGameCompiled()) {
            wxFileName atlasName(file);
            atlasName.SetExt(L"atlas");
            TMemoryFile atlas;
            if (TComposedFileManager::FileExists(atlasName) && TComposedFileManager::GetMemoryFile(atlas, atlasName) &&
                atlas.GetSize() > 0)
                PushSkeleton(data, size, reinterpret_cast<const char*>(atlas.GetBuffer()),
                             static_cast<unsigned long>(atlas.GetSize()));
            else
                PushSkeleton(data, size, nullptr, 0);
        } else {
            const TBonesEntryParts parts = SplitBonesEntry(data, size);
            PushSkeleton(parts.skeleton, parts.skeletonSize, parts.atlas, parts.atlasSize);
        }
    }
    finishInit();
    return !m_skeletons.empty();
}

// Takes bytes that the caller has already read. Unlike the list form, it appends to files instead
// of replacing them.
bool BonesSystem_Spine::Init(const wxString& file, const wxString& directory, const char* skeleton, unsigned long size,
                             const char* atlas, unsigned long atlasSize) {
    m_loader->directory = directory + L"/";
    files.push_back(file);
    m_reading = file;
    // An atlas given by the caller takes precedence; the entry is split only when there is none
    // and the game is compiled.
    if (!atlas && TComposedFileManager::IsGameCompiled()) {
        const TBonesEntryParts parts = SplitBonesEntry(skeleton, size);
        PushSkeleton(parts.skeleton, parts.skeletonSize, parts.atlas, parts.atlasSize);
    } else {
        PushSkeleton(skeleton, size, atlas, atlasSize);
    }
    finishInit();
    return !m_skeletons.empty();
}

void BonesSystem_Spine::finishInit() {
    // The "#" suffix is cut only now, since the reading before it needed the full entry name.
    // SetAnimation cuts its file argument the same way, so the two compare equal.
    for (wxString& f : files) {
        const size_t hash = f.find(L'#');
        if (hash != wxString::npos)
            f.erase(hash);
    }
    // The first skeleton read becomes current, so that calls which take no instance work before
    // any animation is set.
    if (!m_skeletons.empty()) {
        m_current = m_skeletons[0];
        m_currentData = m_loaded[0].second;
    }
    // A static setting, shared by the skeletons of the whole process and not just this system's.
    spine::Bone::setYDown(true);
    // One scratch buffer per system, which GetSize and Draw both fill. Its fixed size is the limit
    // that meshFits enforces.
    if (!m_worldVertices)
        m_worldVertices = new float[kWorldVertexFloats];
}

// Reads one skeleton, with an atlas when text for it is given, and appends it to m_loaded and
// m_skeletons. Failure leaves both lists as they were and is logged; the smart pointers free the
// atlas and the reader.
bool BonesSystem_Spine::PushSkeleton(const char* skeleton, unsigned long size, const char* atlasText,
                                     unsigned long atlasSize) {
    auto fail = [&](const std::string& why) {
        std::printf("Error: %s\n", why.c_str());
        wxLog::log(wxLOG_Error, L"spine: %s could not be read: %s", m_reading, wxString(why));
        return false;
    };
    if (!skeleton)
        return fail("no skeleton text");
    std::unique_ptr<spine::Atlas> atlas;
    std::unique_ptr<spine::SkeletonJson> reader;
    if (atlasText) {
        const std::string directory = utf8(m_loader->directory);
        // The atlas takes its length as an int, so a larger size must be refused before the cast
        // below.
        if (atlasSize > unsigned(std::numeric_limits<int>::max()))
            return fail("atlas too large");
        atlas =
            std::make_unique<spine::Atlas>(atlasText, static_cast<int>(atlasSize), directory.c_str(), nullptr, true);
        // An atlas that yields no page counts as unreadable.
        if (atlas->getPages().empty())
            return fail(atlas->getError());
        // The render object belongs to the page, so attachments cut from one page share a picture
        // and can be drawn in one run.
        for (spine::AtlasPage* page : atlas->getPages())
            page->setRendererObject(renderObjectFor(m_loader->directory + wxString(page->getName())),
                                    disposeRenderObject);
        reader = std::make_unique<spine::SkeletonJson>(atlas.get());
        m_atlasUsed = true;
    } else {
        // Without an atlas the attachments come from m_loader, which names one picture file per
        // attachment.
        reader = std::make_unique<spine::SkeletonJson>(m_loader, false);
        m_atlasUsed = false;
    }
    reader->setScale(1);
    spine::SkeletonData* data = reader->readSkeletonData(skeleton, size);
    if (!data)
        return fail(reader->getError());
    reader.reset();
    // What the file holds but the runtime does not apply, once per kind.
    for (const spine::String& what : data->getUnapplied())
        wxLog::log(wxLOG_Warning, L"spine: %s: %s", m_reading, wxString(what));
    if (!m_atlasUsed)
        for (spine::Skin* skin : data->getSkins())
            for (const auto& entry : skin->entries()) {
                spine::Attachment* a = entry.second;
                const spine::Sequence* sequence = a->getType() == spine::AttachmentType_Region
                                                      ? static_cast<spine::RegionAttachment*>(a)->getSequence()
                                                  : a->getType() == spine::AttachmentType_Mesh
                                                      ? static_cast<spine::MeshAttachment*>(a)->getSequence()
                                                      : nullptr;
                // One region or none loses nothing by showing the setup picture, so the warning
                // starts at two.
                if (sequence && sequence->getRegions().size() > 1)
                    wxLog::log(wxLOG_Warning,
                               L"spine: %s: attachment \"%s\" shows only the setup picture of its "
                               L"sequence without an atlas",
                               m_reading, wxString(a->getName()));
            }
    // Ownership moves into m_loaded here, after the last way to fail. The atlas may be null.
    // m_skeletons gets its entry below in the same call, so one index serves both lists.
    m_loaded.emplace_back(atlas.release(), data);
    auto* s = new spine::Skeleton(data);
    // A skeleton that starts without a skin takes the first one in the data.
    if (!s->getSkin() && !data->getSkins().empty())
        s->setSkin(data->getSkins()[0]);
    // Leaves the skeleton in a valid pose at the origin, so it has world transforms before its
    // first animation.
    s->setToSetupPose();
    s->setX(0);
    s->setY(0);
    s->updateWorldTransform();
    m_skeletons.push_back(s);
    return true;
}

// ---------------------------------------------------------------- instances

int BonesSystem_Spine::setAnimation(int skeleton, int animation, bool loop) {
    // Returns the instance id that later calls take, or -1 when an index is out of range. A bad
    // animation index is noticed after m_current has already changed to the given skeleton.
    if (skeleton < 0 || size_t(skeleton) >= m_skeletons.size()) {
        wxLog::log(wxLOG_Error, L"Id %d is not in container", skeleton);
        return -1;
    }
    m_current = m_skeletons[size_t(skeleton)];
    std::vector<spine::Animation*>& animations = m_loaded[size_t(skeleton)].second->getAnimations();
    if (animation < 0 || size_t(animation) >= animations.size()) {
        wxLog::log(wxLOG_Error, L"Animation %d is not in spine file", animation);
        return -1;
    }
    int id = -1;
    // The lowest freed slot is taken first: with slots 0 to 2 and slot 1 free the id is 1, with
    // none free it is 3.
    for (size_t i = 0; i < freeInstances.size(); ++i)
        if (freeInstances[i]) {
            id = static_cast<int>(i);
            break;
        }
    // The five arrays grow together, which keeps an id valid as an index into each of them. Slots
    // are reused and not erased, so the ids of other instances stay the same.
    if (id < 0) {
        id = static_cast<int>(m_states.size());
        m_stateData.push_back(new spine::AnimationStateData(m_currentData));
        m_states.push_back(new spine::AnimationState(m_stateData.back()));
        times.push_back(0);
        freeInstances.push_back(false);
        instanceSkeletons.push_back(0);
    }
    // Clears what the previous animation left in the pose. This matters when the reused slot is
    // lastInstance, since Update resets the pose only on a change of instance or on request.
    m_current->setToSetupPose();
    // Played on track 0, the track that GetAnimationDuration reads.
    m_states[size_t(id)]->setAnimation(0, animations[size_t(animation)], loop);
    times[size_t(id)] = 0;
    instanceSkeletons[size_t(id)] = skeleton;
    freeInstances[size_t(id)] = false;
    return id;
}

int BonesSystem_Spine::SetAnimation(const std::string& file, const std::string& animation, bool loop) {
    // Without a "#", find returns npos and substr keeps the whole name.
    const std::string cut = file.substr(0, file.find('#'));
    const wxString wanted(cut);
    size_t index = files.size();
    for (size_t i = 0; i < files.size(); ++i)
        if (files[i] == wanted) {
            index = i;
            break;
        }
    if (index >= files.size() || index >= m_skeletons.size()) {
        wxLog::log(wxLOG_Error, L"File %s is not in container", wanted);
        return -1;
    }
    const std::vector<spine::Animation*>& animations = m_loaded[index].second->getAnimations();
    // Names are compared exactly, and the first match wins if a name occurs twice.
    for (size_t j = 0; j < animations.size(); ++j)
        if (animations[j]->getName() == animation)
            return setAnimation(static_cast<int>(index), static_cast<int>(j), loop);
    wxLog::log(wxLOG_Error, L"Animation %s is not in spine file", wxString(animation));
    return -1;
}

int BonesSystem_Spine::SetAnimation(const std::string& animation, bool loop) {
    if (!m_current)
        return -1;
    // The name is looked up in the current skeleton, and plays on it.
    const size_t skeleton = size_t(std::find(m_skeletons.begin(), m_skeletons.end(), m_current) - m_skeletons.begin());
    // If m_current were not in the list, the index would equal its size and setAnimation would
    // refuse it with -1.
    const std::vector<spine::Animation*>& animations = m_current->getData()->getAnimations();
    for (size_t j = 0; j < animations.size(); ++j)
        if (animations[j]->getName() == animation)
            return setAnimation(static_cast<int>(skeleton), static_cast<int>(j), loop);
    return -1;
}

// Makes the instance's skeleton current. An unknown instance gives false and leaves m_current
// alone; GetSize and Draw ignore the result, so they then work on the skeleton selected last.
bool BonesSystem_Spine::select(int instance) {
    if (instance < 0 || size_t(instance) >= instanceSkeletons.size())
        return false;
    const size_t skeleton = size_t(instanceSkeletons[size_t(instance)]);
    if (skeleton < m_skeletons.size())
        m_current = m_skeletons[skeleton];
    return true;
}

// Moves the instance's clock by delta and applies its animation to m_current. The caller must have
// checked the index and made the right skeleton current. The update comes before the apply so that
// the pose shows the new time.
void BonesSystem_Spine::advance(int instance, float delta) {
    spine::AnimationState* state = m_states[size_t(instance)];
    state->update(delta);
    times[size_t(instance)] += delta;
    if (m_current)
        state->apply(*m_current);
}

// The time is absolute. An instance at 1.5 updated to 1.75 advances by 0.25, and an earlier time
// gives a negative step. The reset flag restores the setup pose but does not rewind the clock.
void BonesSystem_Spine::Update(int instance, float time, bool reset) {
    if (instance == -1 || !select(instance) || !m_current)
        return;
    // Another instance may have posed this skeleton in between; without the reset, bones that this
    // animation does not key would keep the other's values.
    if (instance != lastInstance || reset) {
        m_current->setToSetupPose();
        lastInstance = instance;
    }
    advance(instance, time - times[size_t(instance)]);
}

void BonesSystem_Spine::SetTime(int instance, float time) {
    if (instance == -1 || instance < 0 || size_t(instance) >= times.size() || !select(instance) || !m_current)
        return;
    if (instance != lastInstance) {
        m_current->setToSetupPose();
        lastInstance = instance;
    }
    // The state's clock is brought to the time whichever instance was posed last.
    advance(instance, time - times[size_t(instance)]);
    // Adding a float difference can miss the target by a rounding step, so the exact time is
    // stored afterwards.
    times[size_t(instance)] = time;
}

// Applies a second instance over the pose already there, with no reset to the setup pose.
// lastInstance stays as it was, so the next Update of the base instance does not count as a
// change. A typical order is Update(0, t) and then MixUpdate(1, t).
void BonesSystem_Spine::MixUpdate(int instance, float time) {
    if (instance == -1 || instance < 0 || size_t(instance) >= times.size())
        return;
    const size_t skeleton = size_t(instanceSkeletons[size_t(instance)]);
    // Tested instead of selected: switching skeletons here would apply the animation to a pose it
    // was not meant to mix with.
    if (skeleton >= m_skeletons.size() || m_current != m_skeletons[skeleton]) {
        wxLog::log(wxLOG_Error, L"Cannot mix in spine animation because it's not the same skeleton");
        return;
    }
    advance(instance, time - times[size_t(instance)]);
    times[size_t(instance)] = time;
}

// The position belongs to the skeleton, so it also moves other instances that play on it.
void BonesSystem_Spine::SetPosition(int instance, float x, float y) {
    if (!select(instance) || !m_current)
        return;
    m_current->setX(x);
    m_current->setY(y);
}

// Scales through the root bone, replacing its scale instead of multiplying it. The change shows
// once world transforms are updated, which GetSize and Draw do first.
void BonesSystem_Spine::SetScale(int instance, float x, float y) {
    if (!select(instance) || !m_current || !m_current->getRootBone())
        return;
    m_current->getRootBone()->setScaleX(x);
    m_current->getRootBone()->setScaleY(y);
}

// Works on the current skeleton, not on an instance, so the wanted one has to be selected by an
// earlier call. The same holds for SetAttachment.
void BonesSystem_Spine::SetSkin(const std::string& skin) {
    if (m_current)
        m_current->setSkin(skin);
}

void BonesSystem_Spine::SetAttachment(const std::string& slot, const std::string& attachment) {
    if (m_current)
        m_current->setAttachment(slot, attachment);
}

// Looks the skeleton up without making it current, and gives null for an unknown instance.
spine::Skeleton* BonesSystem_Spine::GetSkeleton(int instance) {
    if (instance < 0 || size_t(instance) >= instanceSkeletons.size())
        return nullptr;
    const size_t skeleton = size_t(instanceSkeletons[size_t(instance)]);
    return skeleton < m_skeletons.size() ? m_skeletons[skeleton] : nullptr;
}

// ---------------------------------------------------------------- queries

std::vector<std::string> BonesSystem_Spine::EnumAnimations(int skeleton) const {
    std::vector<std::string> out;
    // A skeleton index out of range gives an empty list.
    if (skeleton < 0 || size_t(skeleton) >= m_loaded.size())
        return out;
    for (spine::Animation* a : m_loaded[size_t(skeleton)].second->getAnimations())
        out.push_back(a->getName());
    return out;
}

std::vector<std::pair<int, std::string>> BonesSystem_Spine::EnumAnimations() const {
    std::vector<std::pair<int, std::string>> out;
    if (!m_current)
        return out;
    // Animation 5 of skeleton 2 gets the id 2005. Ids stay distinct as long as a skeleton has no
    // more than 1000 animations.
    for (size_t k = 0; k < m_loaded.size(); ++k) {
        const std::vector<spine::Animation*>& list = m_loaded[k].second->getAnimations();
        for (size_t j = 0; j < list.size(); ++j)
            out.emplace_back(static_cast<int>(k * 1000 + j), list[j]->getName());
    }
    return out;
}

// The argument is a plain index into the current skeleton's animations. Out of range gives 0.
float BonesSystem_Spine::GetAnimationIdDuration(int animation) const {
    if (!m_current || animation < 0)
        return 0;
    const std::vector<spine::Animation*>& list = m_current->getData()->getAnimations();
    return size_t(animation) < list.size() ? list[size_t(animation)]->getDuration() : 0;
}

float BonesSystem_Spine::GetAnimationDuration(int instance) const {
    if (instance < 0 || size_t(instance) >= m_states.size())
        return 0.001f;
    std::vector<spine::TrackEntry*>& tracks = m_states[size_t(instance)]->getTracks();
    if (tracks.empty() || !tracks[0]->getAnimation())
        return 0.001f;
    // A duration of 1.0 gives 0.998, and one of 0.002 falls to the floor of 0.001. The result is
    // thus positive for short, empty and unknown animations too.
    const float d = tracks[0]->getAnimation()->getDuration() - 0.002f;
    return d > 0.001f ? d : 0.001f;
}

// Guards m_worldVertices: computing a mesh writes this many floats, so a larger one would run past
// the buffer. A mesh of exactly the limit fits.
bool BonesSystem_Spine::meshFits(spine::MeshAttachment& mesh) {
    if (mesh.getWorldVerticesLength() <= kWorldVertexFloats)
        return true;
    // The insert succeeds the first time a mesh is seen, which limits the warning to one per mesh
    // and not one per frame.
    if (m_tooLargeLogged.insert(&mesh).second)
        wxLog::log(wxLOG_Warning, L"spine: mesh %s has %d vertex values, more than %d: it is not drawn",
                   wxString(mesh.getName()), int(mesh.getWorldVerticesLength()), int(kWorldVertexFloats));
    return false;
}

// Bounding box of the visible regions and meshes in the pose applied last. It does not advance the
// animation.
wxRect BonesSystem_Spine::GetSize(int instance) {
    if (instance == -1)
        return wxRect(0, 0, 0, 0);
    select(instance);
    if (!m_current || m_current->getDrawOrder().empty())
        return wxRect(0, 0, 0, 0);
    m_current->updateWorldTransform();
    // The limits start inverted, so the first vertex sets both of them. If they are still inverted
    // after the loop, nothing was measured and the box is empty.
    float minX = std::numeric_limits<float>::max(), minY = minX;
    float maxX = std::numeric_limits<float>::lowest(), maxY = maxX;
    auto take = [&](const float* v, size_t floats) {
        for (size_t i = 0; i + 1 < floats; i += 2) {
            minX = std::min(minX, v[i]), maxX = std::max(maxX, v[i]);
            minY = std::min(minY, v[i + 1]), maxY = std::max(maxY, v[i + 1]);
        }
    };
    for (spine::Slot* slot : m_current->getDrawOrder()) {
        spine::Attachment* a = slot->getAttachment();
        if (!a)
            continue;
        if (a->getType() == spine::AttachmentType_Region) {
            static_cast<spine::RegionAttachment*>(a)->computeWorldVertices(*slot, m_worldVertices, 0, 2);
            // A region has four corners of two floats each.
            take(m_worldVertices, 8);
        } else if (a->getType() == spine::AttachmentType_Mesh) {
            auto* mesh = static_cast<spine::MeshAttachment*>(a);
            if (!meshFits(*mesh))
                continue;
            const size_t n = mesh->getWorldVerticesLength();
            mesh->computeWorldVertices(*slot, 0, n, m_worldVertices, 0, 2);
            take(m_worldVertices, n);
        }
    }
    if (minX > maxX || minY > maxY)
        return wxRect(0, 0, 0, 0);
    // The casts cut towards zero: a span from -3.7 to 10.9 gives left -3 and width 13.
    const int x0 = static_cast<int>(minX), y0 = static_cast<int>(minY);
    const int x1 = static_cast<int>(maxX), y1 = static_cast<int>(maxY);
    return wxRect(x0, y0, x1 - x0, y1 - y0);
}

// ---------------------------------------------------------------- drawing

const std::vector<float>& BonesSystem_Spine::LastRunVertices() { return s_vertices; }
// Refers to the shared scratch, so the next draw of any system overwrites what the caller sees.
const std::vector<uint32_t>& BonesSystem_Spine::LastRunIndices() { return s_indices; }

void BonesSystem_Spine::Draw(int instance, const TMatrix3& matrix, float red, float green, float blue, float alpha) {
    // Cleared before the early returns, so a call that draws nothing reports 0.
    m_lastDrawCalls = 0;
    if (instance == -1 || !graphics || !g_subSys)
        return;
    select(instance);
    if (!m_current)
        return;
    m_current->updateWorldTransform();
    TShader* shader = graphics->texturedShader;
    if (!shader)
        return;
    // Polygons queued earlier go out before the blend mode and shader change, which keeps the
    // drawing order.
    graphics->FlushPolygons();
    g_subSys->SetBlendMode(eBlendOne, eBlendInvSrcAlpha, eBlendOne, eBlendOne);
    shader->Use();
    shader->SetMat4("mvp_mat", matrix.ExpandTo4() * graphics->projection);
    shader->SetInt("texel", 0);
    const int position = shader->GetAttrib("position"), uv = shader->GetAttrib("uv");

    // Attachments that share a texture and a colour in draw order go to the
    // backend together: one draw per run.
    SpineRenderObject* batchObject = nullptr;
    TTexture* batchTexture = nullptr;
    float batchColour[4] = {0, 0, 0, 0};
    // Starting with empty scratch and s_drawn false keeps the final flush from sending a run left
    // by an earlier draw.
    s_vertices.clear();
    s_indices.clear();
    s_drawn = false;
    auto flush = [&]() {
        // Nothing to send: the run has gone out already, is empty, or no attachment has been
        // accepted yet.
        if (s_drawn || s_indices.empty() || !batchObject)
            return;
        // Runs take the render object's buffer pairs in turn, so that a
        // buffer is filled again only after many later draws: refilling one
        // that a pending draw still reads makes the driver copy or wait.
        const size_t n = batchObject->nextPair;
        batchObject->nextPair = (n + 1) % SpineRenderObject::kBufferPairs;
        const int vertexBytes = static_cast<int>(s_vertices.size() * sizeof(float));
        const int indexBytes = static_cast<int>(s_indices.size() * sizeof(uint32_t));
        // Buffers grow on upload, so a pair made for a smaller run still fits.
        while (batchObject->vertexBuffers.size() <= n) {
            batchObject->vertexBuffers.push_back(g_subSys->CreateBuffer(false, true, vertexBytes));
            batchObject->indexBuffers.push_back(g_subSys->CreateBuffer(true, true, indexBytes));
        }
        // When a buffer could not be made the run is skipped, yet it still counts as drawn below,
        // so it is not sent again.
        TBuffer* vb = batchObject->vertexBuffers[n];
        TBuffer* ib = batchObject->indexBuffers[n];
        if (vb && ib) {
            // Bound here: making another attachment's sprite since the run
            // began may have bound its texture for the upload.
            if (batchTexture)
                batchTexture->Bind(0);
            shader->SetFloat4("color", batchColour[0], batchColour[1], batchColour[2], batchColour[3]);
            vb->Update(vertexBytes, s_vertices.data());
            vb->Bind();
            // A vertex is 16 bytes, four floats: the position starts at byte 0 and the texture
            // coordinates at byte 8. An attribute the shader lacks has a negative location and is
            // left out.
            if (position >= 0)
                g_subSys->SetupArray(position, 2, 16, 0, 4);
            if (uv >= 0)
                g_subSys->SetupArray(uv, 2, 16, 8, 4);
            ib->Update(indexBytes, reinterpret_cast<unsigned char*>(s_indices.data()));
            ib->Bind();
            g_subSys->DrawIndexedTriangles(0, static_cast<int>(s_indices.size()));
            ++m_lastDrawCalls;
        }
        // The scratch is kept, not cleared, so that LastRunVertices and LastRunIndices can still
        // show this run.
        s_drawn = true;
    };

    const spine::Color& sc = m_current->getColor();
    for (spine::Slot* slot : m_current->getDrawOrder()) {
        spine::Attachment* a = slot->getAttachment();
        if (!a)
            continue;
        const bool isRegion = a->getType() == spine::AttachmentType_Region;
        if (!isRegion && a->getType() != spine::AttachmentType_Mesh)
            continue;
        auto* region = isRegion ? static_cast<spine::RegionAttachment*>(a) : nullptr;
        auto* mesh = isRegion ? nullptr : static_cast<spine::MeshAttachment*>(a);
        if (mesh && !meshFits(*mesh))
            continue;
        spine::TextureRegion* tr = region ? region->getRegion() : mesh->getRegion();
        void* object = nullptr;
        // With an atlas the page's render object is used, which lets attachments of one page join
        // a run. Otherwise the attachment brings its own.
        if (m_atlasUsed)
            object = tr && tr->page ? tr->page->getRendererObject() : nullptr;
        else
            object = region ? region->getRendererObject() : mesh->getRendererObject();
        if (!object)
            continue;
        auto* ro = static_cast<SpineRenderObject*>(object);
        TPictureIO& picture = *ro->picture;
        picture.SetKeepEdges(true);
        // The sprite is made on first use. If that fails the attachment is left out of this draw
        // and tried again in the next.
        if (!picture.GetSpriteHandle() && !picture.RefreshSprite(false))
            continue;
        TSpriteHandle* sprite = picture.GetSpriteHandle();
        if (!sprite || sprite->parts.empty())
            continue;
        const TSpritePartHandle& part = *sprite->parts[0];
        auto& textures = graphics->GetTextures();
        // The texture index is checked on each draw before use, because the renderer owns the
        // list.
        if (part.textureIndex < 0 || size_t(part.textureIndex) >= textures.size() ||
            !textures[size_t(part.textureIndex)]->texture)
            continue;
        const TTextureRecord& record = *textures[size_t(part.textureIndex)]->texture;
        if (record.width <= 0 || record.height <= 0)
            continue;
        const float W = float(record.width), H = float(record.height);
        if (!m_atlasUsed) {
            // The attachment's picture lies where the renderer placed its sprite.
            const int left = part.srcLeft, top = part.srcTop, right = part.srcRight, bottom = part.srcBottom;
            // With the part at texel 100, a left margin of 4 and a texture 512 wide, a region
            // starts at 100/512 and a mesh at 96/512. A mesh's coordinates span the whole picture,
            // so its origin moves back over the margin.
            tr->u = region ? float(part.texLeft) / W : float(part.texLeft - left) / W;
            tr->v = region ? float(part.texTop) / H : float(part.texTop - top) / H;
            if (mesh)
                tr->degrees = 0;
            tr->u2 = float(part.texRight) / W;
            tr->v2 = float(part.texBottom) / H;
            tr->offsetX = float(left);
            // Measured from the bottom edge: a picture 64 high whose part ends at row 60 has an
            // offset of 4.
            tr->offsetY = float(picture.GetHeight() - bottom);
            tr->width = right - left;
            tr->height = bottom - top;
            tr->originalWidth = picture.GetWidth();
            tr->originalHeight = picture.GetHeight();
            // Must follow the assignments above and precede the reading of the UVs below, which
            // are worked out from these fields.
            if (region)
                region->updateRegion();
            else
                mesh->updateRegion();
        }
        // Atlas coordinates are of the page picture: map them into the texels
        // the renderer gave the page's sprite.
        const float su = m_atlasUsed ? float(part.texRight - part.texLeft) / W : 1.0f;
        // If a page fills texels 256 to 512 of a texture 1024 wide, scale and offset are both
        // 0.25, and a page coordinate of 0.5 lands at 0.375. Without an atlas, scale 1 and offset
        // 0 change nothing.
        const float sv = m_atlasUsed ? float(part.texBottom - part.texTop) / H : 1.0f;
        const float ou = m_atlasUsed ? float(part.texLeft) / W : 0.0f;
        const float ov = m_atlasUsed ? float(part.texTop) / H : 0.0f;

        const spine::Color& lc = slot->getColor();
        // Skeleton colour, slot colour and the caller's tint multiply per channel: 0.5, 0.5 and 1
        // give 0.25.
        const float colour[4] = {sc.r * lc.r * red, sc.g * lc.g * green, sc.b * lc.b * blue, sc.a * lc.a * alpha};
        // Draw order must hold, so only neighbours are joined: render objects A, A, B, A in one
        // colour make three runs. The flush comes first because it still needs the old object,
        // texture and colour.
        if (ro != batchObject || !std::equal(colour, colour + 4, batchColour)) {
            flush();
            batchObject = ro;
            batchTexture = graphics->GetTextureIndex(sprite);
            std::copy(colour, colour + 4, batchColour);
        }
        // The drawn run is dropped only when a new one begins, which leaves the last run readable
        // after the draw.
        if (s_drawn) {
            s_vertices.clear();
            s_indices.clear();
            s_drawn = false;
        }
        // Four floats make a vertex, so 16 floats already in the scratch give base 4, and a region
        // then adds the indices 4, 5, 6, 6, 7, 4.
        const uint32_t base = static_cast<uint32_t>(s_vertices.size() / 4);
        if (region) {
            region->computeWorldVertices(*slot, m_worldVertices, 0, 2);
            const float* uvs = region->getUVs();
            for (int i = 0; i < 4; ++i)
                s_vertices.insert(s_vertices.end(), {m_worldVertices[2 * i], m_worldVertices[2 * i + 1],
                                                     ou + uvs[2 * i] * su, ov + uvs[2 * i + 1] * sv});
            s_indices.insert(s_indices.end(), {base, base + 1, base + 2, base + 2, base + 3, base});
        } else {
            const size_t n = mesh->getWorldVerticesLength();
            mesh->computeWorldVertices(*slot, 0, n, m_worldVertices, 0, 2);
            const std::vector<float>& uvs = mesh->getUVs();
            // Stops at the shorter of the two lists, so a mesh with too few texture coordinates is
            // not read past its end.
            for (size_t i = 0; i + 1 < n && i + 1 < uvs.size(); i += 2)
                s_vertices.insert(s_vertices.end(),
                                  {m_worldVertices[i], m_worldVertices[i + 1], ou + uvs[i] * su, ov + uvs[i + 1] * sv});
            // A mesh numbers its vertices from 0; adding base shifts them to their place in the
            // run. The sum is kept in 32 bits, since a run may hold more vertices than 16 bits can
            // count.
            for (unsigned short t : mesh->getTriangles())
                s_indices.push_back(base + t);
        }
    }
    // The loop flushes when the object or colour changes, so the last run is still waiting here.
    flush();
    // Takes the instance's matrix back out of the shared shader, so that later users draw with the
    // plain projection.
    shader->SetMat4("mvp_mat", graphics->projection);
}
