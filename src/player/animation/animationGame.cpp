// Frame sequencing of one animation (TCAnimation) and the running animation
// with its owners and handlers (TGAnimation).
#include "player/animation/animationGame.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "audio/soundInterface.h"
#include "base/wxlog.h"
#include "data/brennac.h"
#include "data/schema/animation.h"
#include "data/schema/character.h"
#include "data/schema/game.h"
#include "data/schema/scene.h"
#include "data/typegroup.h"
#include "graphics/graphics.h"
#include "graphics/mathtypes.h"
#include "graphics/pictures/picture.h"
#include "graphics/pictures/picturePreloader.h"
#include "media/bones.h"
#include "media/model.h"
#include "media/modelAnimation.h"
#include "player/action/actionGame.h"
#include "player/animation/animationEvth.h"
#include "player/components/components.h"
#include "player/components/entitySystem.h"
#include "player/runtimeServices.h"
#include "player/interface/item.h"
#include "script/brnLua.h"
#include "script/luadebug.h"

namespace {

// Seconds that one skeleton source frame lasts, about a thirtieth; GetFrameCount and
// NextSpriteSelected use the matching factor 30.0.
constexpr float kSourceFrame = 0.03334f;
// Frame numbers far beyond any real range keep the arithmetic inside int.
constexpr int kFrameLimit = 1 << 24;

wxString nameOf(const TBrnObjRef& o) { return wxString(o.GetName().c_str()); }

// Two clamped values differ by at most 33,554,432, so sums such as last - lo + 1 in EofSprite
// cannot overflow.
int clampFrame(int v) { return v < -kFrameLimit ? -kFrameLimit : (v > kFrameLimit ? kFrameLimit : v); }

// A non-finite size counts as the pictures' own size.
float sizeOf(const TBrnObjRef& active) {
    const float s = active.GetFloat(TSAnimation::AnimationSize);
    return std::isfinite(s) ? s : 100.0f;
}

// Callers use the result as a yes or no before PreloadSprites, which fetches the manager itself
// and does not ask about threads.
TPreloadedPicManager* preloaderWithThreads() {
    if (!graphics)
        return nullptr;
    TPreloadedPicManager* m = graphics->GetPreloadedPicManager();
    return m && m->HasThreads() ? m : nullptr;
}

// The hold time of a skeleton source frame in seconds.
float holdTime(const std::vector<int>& pauses, size_t i) {
    // A pause of -1 and a frame past the end of the list both mean the normal frame length; a
    // pause of 100 gives 0.1 seconds.
    if (i >= pauses.size() || pauses[i] == -1)
        return kSourceFrame;
    return static_cast<float>(pauses[i]) / 1000.0f;
}

}  // namespace

// ---- TCAnimation

TAnimationSource AnimationSourceOf(const TBrnObjRef& data) {
    // The model test comes first, so data that passed both tests would count as a model animation.
    if (TTAnimation::IsModelAnimation(data))
        return TAnimationSource::Model;
    return TTAnimation::IsBonesAnimation(data) ? TAnimationSource::Bones : TAnimationSource::Sprites;
}

TCAnimation::TCAnimation(const TBrnObjRef& activeAnimation, const TBrnObjRef& animationData)
    : TCAnimation(activeAnimation, animationData, AnimationSourceOf(animationData)) {}

// Sets up one of three sources. A model animation ends here with or without a model; a skeleton
// animation whose system cannot be loaded goes on to the sprite list at the end. At most one of
// m_model, m_bones and m_pictures is filled.
TCAnimation::TCAnimation(const TBrnObjRef& activeAnimation, const TBrnObjRef& animationData, TAnimationSource source)
    : TSAnimation(activeAnimation), m_data(animationData) {
    SetName(m_data.GetName());
    const TBrnObjRef parent = m_data.GetParent();
    const int parentTable = parent.GetId().table;
    if (source == TAnimationSource::Model) {
        ModelContainer* models = ModelContainer::GetInstance();
        if (!models)
            return;
        m_modelPath = parent.GetPath(TTOutfit::OutfitModel).GetFullPath();
        // A model already in the container is reused; the texture paths are set just on the load
        // that brings it in.
        if (!models->ModelExists(m_modelPath)) {
            std::vector<TCharHolder> textures;
            parent.GetPaths(TTOutfit::OutfitModelTextures, textures);
            if (Model* model = models->LoadModel(m_modelPath, parent, false))
                model->SetTexturePaths(textures);
        }
        // Asked again because the load above can fail; then m_model stays null and the animation
        // has nothing to draw.
        if (models->ModelExists(m_modelPath)) {
            m_model = models->GetModelAnimation(m_modelPath, m_data.GetInt(TTAnimation::AnimationModelAnimIndex));
            // Remembers that the destructor has to give this animation back to the container.
            m_modelFromContainer = m_model != nullptr;
            if (m_model) {
                // The validated speed is written back to the data object, because SetCurrentSprite
                // and Draw read it from there again for the duration and the drawing time and must
                // work with the same number.
                const int speed = static_cast<int>(m_model->ValidateTicksPerSecond(
                    static_cast<double>(m_data.GetInt(TTAnimation::AnimationModelAnimSpeed))));
                m_data.SetValue(TTAnimation::AnimationModelAnimSpeed, speed, eSendChanged);
                m_modelTick = 0;
                m_rendered = static_cast<TPictureIO*>(m_model->GetRenderedSprite());
            }
        }
        return;
    }
    if (source == TAnimationSource::Bones) {
        if (BonesContainer* bones = BonesContainer::GetInstance()) {
            // An object names a single skeleton file, an outfit a list of files that is loaded
            // under the outfit's id. An outfit with an empty list leaves m_bones null and so ends
            // up with sprites.
            if (parentTable == eObjects) {
                m_bones = bones->Load(parent.GetPath(TTObject::ObjectModel).GetFullPath());
            } else if (parentTable == eOutfits) {
                std::vector<TCharHolder> files;
                parent.GetPaths(TTOutfit::OutfitModelFiles, files);
                if (!files.empty()) {
                    std::vector<wxString> names;
                    for (const TCharHolder& f : files)
                        names.push_back(wxString(f.c_str()));
                    m_bones = bones->Load(parent.GetId().nr, names);
                }
            }
            if (m_bones) {
                m_bonesFromContainer = true;
                const std::string name(wxString(m_data.GetStr(TTAnimation::AnimationModelName)).mb_str());
                // An outfit's system is loaded from a list of files, so the animation's file is
                // passed along with its name; for an object the name is enough.
                if (parentTable == eOutfits)
                    m_bonesInstance = m_bones->SetAnimation(
                        std::string(m_data.GetPath(TTAnimation::AnimationModelFile).GetFullPath().mb_str()), name,
                        true);
                else
                    m_bonesInstance = m_bones->SetAnimation(name, true);
                // Leaves before the sprite list is read, so m_pictures stays empty while a
                // skeleton is in use.
                return;
            }
        }
    }
    std::vector<TSprite> sprites;
    m_data.GetSprites(TTAnimation::AnimationSprites, sprites);
    const bool outfit = parentTable == eOutfits;
    m_pictures.reserve(sprites.size());
    // These pictures are owned by this object through raw pointers and are deleted in the
    // destructor.
    for (const TSprite& s : sprites)
        m_pictures.push_back(new TPictureIO(s, outfit));
}

// Runs after ~TGAnimation, which has already stopped the preloading of m_pictures and told the
// owners; the pictures can be deleted here because of that order.
TCAnimation::~TCAnimation() {
    for (TPictureIO* p : m_pictures)
        delete p;
    m_pictures.clear();
    // m_current owns nothing: it points into m_pictures or at the model's rendered sprite.
    m_current = nullptr;
    Remove();
    // Goes back to the container just when it came from there. A model handed in through
    // SetModelAnimation is left alone.
    if (m_model && m_modelFromContainer)
        ModelContainer::GetInstance()->DeleteModelAnimation(m_model);
    m_model = nullptr;
    // The instance is freed while the system is still referenced, and the reference is dropped
    // after that. A system set with SetBones is not released here.
    if (m_bones && m_bonesFromContainer) {
        m_bones->FreeAnimation(m_bonesInstance);
        BonesContainer::GetInstance()->DecRef(m_bones);
    }
    m_bones = nullptr;
}

// Takes a borrowed system: with the flag cleared, the destructor neither frees the instance nor
// drops a reference.
void TCAnimation::SetBones(BonesSystem* system, int instance) {
    m_bones = system;
    m_bonesInstance = instance;
    m_bonesFromContainer = false;
}

// Stores seconds as whole milliseconds, so 2.5 becomes 2500. The value is limited to the int range
// before the cast, since converting a larger floating point number to int is undefined; a
// non-finite time becomes 0.
void TCAnimation::SetTime(float seconds) {
    const double ms = static_cast<double>(seconds) * 1000.0;
    m_calledTime = std::isfinite(ms) ? static_cast<int>(std::fmax(std::fmin(ms, 2147483647.0), -2147483648.0)) : 0;
}

void TCAnimation::AddTime(float milliseconds) {
    // Saturates: a savegame's called time near the limit never wraps.
    const double t = static_cast<double>(m_calledTime) + static_cast<double>(milliseconds);
    // A non-finite step leaves the time as it was, whereas SetTime falls back to 0.
    m_calledTime =
        std::isfinite(t) ? static_cast<int>(std::fmax(std::fmin(t, 2147483647.0), -2147483648.0)) : m_calledTime;
}

// A picture can be dropped once it will not be shown again: in the last pass (a loop count of 1,
// as 0 means endless) and not with replay 2, where the random order may come back to it.
bool TCAnimation::CanRemoveCurrentSprite() const {
    return m_current && GetAnimationLoops() == 1 && GetCurrentSpriteIndex() != -1 &&
           m_data.GetInt(TTAnimation::AnimationReplay) != 2;
}

// Puts the active object back to the beginning of its first pass but chooses no frame yet; that is
// left to the next SetCurrentSprite, which sees index -1. Position, loops and direction are copied
// from the data, the size comes from the caller.
void TCAnimation::Start(bool reverse, float size) {
    int loops = m_data.GetInt(TTAnimation::AnimationNumberOfLoops);
    if (loops < 0) {
        BRN_LOG(wxLOG_Warning, L"Animation \"%s\" (data id: %d) has an invalid number of loops (%d).", nameOf(m_data),
                m_data.GetId().nr, loops);
        // 0 stands for endless, so an invalid negative count plays without end.
        loops = 0;
    }
    SetValue(AnimationLoops, loops, eSendNever);
    const int replay = m_data.GetInt(TTAnimation::AnimationReplay);
    // Replay 1 and 3 store true unless the caller asks for reverse, which turns the choice around:
    // replay 1 with reverse gives false. For replay 3 this is the value before the first pass, as
    // FirstSprite flips it before use.
    SetValue(PlayOppositeDirection, (replay == 1 || replay == 3) != reverse, eSendNever);
    SetValue(TSAnimation::AnimationCurrentPosition, m_data.GetPoint(TTAnimation::AnimationPosition), eSendNever);
    SetValue(AnimationSize, size, eSendNever);
    setIndex(-1);
    m_current = nullptr;
    m_stopped = false;
    SetValue(AnimationActive, true, eSendNever);
    const bool loopRandom = m_data.GetBool(TTAnimation::AnimationLoopRandom);
    // Gives a wait of 5000 to 19999, compared with m_calledTime in milliseconds. The waiting flag
    // set below makes a random loop begin with such a wait, not with a frame.
    if (loopRandom)
        SetValue(AnimationWaitingTime, std::rand() % 15000 + 5000, eSendNever);
    SetValue(TSAnimation::AnimationWaiting, loopRandom, eSendNever);
    SetValue(FrameCount, 0, eSendNever);
    // The frame range counts from 1 and includes its end, while the sprite index counts from 0.
    // Five pictures give 1 to 5; without pictures the range is 1 to 0.
    SetValue(TSAnimation::AnimationFirstFrame, 1, eSendNever);
    SetValue(TSAnimation::AnimationLastFrame, static_cast<int>(m_pictures.size()), eSendNever);
    if (m_model) {
        // A model that is already running keeps its time and is not started again, so its playback
        // does not jump back to the beginning.
        if (!m_model->IsAlreadyRunning()) {
            m_calledTime = 0;
            m_model->Start();
        }
    } else {
        m_calledTime = 0;
    }
}

// Fills in the range, counted from 1, and returns the smaller end. A reversed range of 5 to 3
// gives 3, which leaves index 2 as the one index that EofSprite accepts. Subtract 1 before using
// the result as an index.
int TCAnimation::range(int& first, int& last) const {
    first = clampFrame(GetInt(TSAnimation::AnimationFirstFrame));
    last = clampFrame(GetInt(TSAnimation::AnimationLastFrame));
    return first < last ? first : last;
}

// False for a model whatever the index says, as its picture comes from rendering and not from
// m_pictures.
bool TCAnimation::IsSpriteIndexValid() const {
    const int i = GetCurrentSpriteIndex();
    return !m_model && i >= 0 && i < static_cast<int>(m_pictures.size());
}

// The unit depends on the source: thirtieths of a second for a skeleton (2.5 seconds give 75),
// ticks for a model, otherwise pictures. InitCurrentSprite checks its start frame against this
// number.
int TCAnimation::GetFrameCount() const {
    if (m_bones) {
        const double frames = static_cast<double>(m_bones->GetAnimationDuration(m_bonesInstance)) * 30.0;
        // Checked before the cast, which would be undefined for a value that does not fit an int.
        if (!std::isfinite(frames) || frames >= 2147483647.0)
            return std::numeric_limits<int>::max();
        return frames <= 0 ? 0 : static_cast<int>(frames);
    }
    if (m_model) {
        const int64_t ticks = m_model->GetDurationInTicks();
        return ticks > std::numeric_limits<int>::max() ? std::numeric_limits<int>::max() : static_cast<int>(ticks);
    }
    return static_cast<int>(m_pictures.size());
}

// The pause of the current picture in milliseconds. A picture's own pause counts when the data
// allows it and it is not -1; in the other cases, also before the first frame, the common pause
// applies. A negative result makes SetCurrentSprite hold the frame.
int TCAnimation::GetCurrentPause() const {
    const int i = GetCurrentSpriteIndex();
    if (m_data.GetBool(TTAnimation::AnimationUseIndividualPause) && i >= 0 && i < static_cast<int>(m_pictures.size())) {
        const int own = m_pictures[static_cast<size_t>(i)]->GetPause();
        if (own != -1)
            return own;
    }
    return m_data.GetInt(TTAnimation::AnimationPause);
}

// How far the current frame's pause has run, from 0 to 1 for a positive pause: 50 of 200
// milliseconds give 0.25. A pause of 0 is answered first, because it would divide by zero.
float TCAnimation::GetPauseCompletion() const {
    const int p = GetCurrentPause();
    if (p == 0)
        return 0.0f;
    if (m_calledTime > p)
        return 1.0f;
    return static_cast<float>(m_calledTime) / static_cast<float>(p);
}

// Closes a pass. The argument is the loop count that held during the pass: 1 was the last one and
// switches the animation off, 0 is endless and is never counted down. Three loops therefore end
// their passes with 3, 2 and 1.
void TCAnimation::endPass(int remaining) {
    if (remaining == 1) {
        SetValue(AnimationActive, false, eSendNever);
        return;
    }
    if (m_data.GetBool(TTAnimation::AnimationLoopRandom)) {
        // Index -1 makes the next pass begin with FirstSprite once the newly drawn waiting time is
        // over.
        setIndex(-1);
        SetValue(AnimationWaitingTime, std::rand() % 15000 + 5000, eSendNever);
        SetValue(TSAnimation::AnimationWaiting, true, eSendNever);
    } else {
        FirstSprite();
    }
    if (remaining != 0)
        SetValue(AnimationLoops, remaining - 1, eSendNever);
}

// Decides at the current m_calledTime whether the animation moves on, and leaves m_current at the
// picture to show. ContinueAnimations calls it after AddTime; InitCurrentSprite forces a step with
// it. It can end the animation by clearing AnimationActive, which the caller has to check.
void TCAnimation::SetCurrentSprite(bool force) {
    if (!GetBool(AnimationActive))
        return;
    if (m_data.GetBool(TTAnimation::AnimationLoopRandom) && WaitBetweenLoops() &&
        GetBool(TSAnimation::AnimationWaiting)) {
        if (m_calledTime < GetInt(AnimationWaitingTime)) {
            // Nothing is shown during the wait between two random passes.
            m_current = nullptr;
            return;
        }
        SetValue(TSAnimation::AnimationWaiting, false, eSendNever);
        // The waiting time must not count towards the pause of the first frame.
        m_calledTime = 0;
    }
    const int pause = GetCurrentPause();
    const int index = GetCurrentSpriteIndex();
    // Models and skeletons have no picture index to step through: their end is found from the
    // elapsed time, and the pause and the frame range below do not apply.
    if (m_model || m_bones) {
        bool ended;
        if (m_model)
            ended = m_model->GetDurationInMs(static_cast<double>(m_data.GetInt(TTAnimation::AnimationModelAnimSpeed))) <
                    static_cast<int64_t>(m_calledTime);
        else
            ended = ProjectTime(static_cast<float>(m_calledTime) / 1000.0f) >
                    MaximumProjectTime(m_bones->GetAnimationDuration(m_bonesInstance));
        if (ended) {
            const int remaining = GetAnimationLoops();
            m_calledTime = 0;
            endPass(remaining);
        }
        // Runs on each call, also in the middle of a pass, so that frames reached by time get
        // their sounds and actions.
        NextSpriteSelected();
        return;
    }
    int first, last;
    range(first, last);
    // A step is due when no frame is chosen yet, the pause is over, the caller forces it, or the
    // frame range was changed so that the index lies outside. A negative pause never runs out and
    // holds the frame until one of the other cases applies.
    const bool change =
        index == -1 || (pause >= 0 && m_calledTime >= pause) || force || index < first - 1 || index >= last;
    if (!change)
        return;
    const int remaining = GetAnimationLoops();
    // Has to come before the step, because the check looks at the index and loop count of the
    // picture being left.
    if (CanRemoveCurrentSprite() && m_current)
        m_current->RemoveSprite();
    // Extra time is dropped: a call with 250 milliseconds on a pause of 100 moves one frame and
    // loses the other 150, so a long gap does not skip frames.
    m_calledTime = 0;
    if (index == -1)
        FirstSprite();
    else
        NextSprite();
    // The step above may have left the range; endPass then either starts the next pass, which
    // picks a valid index again, or switches the animation off.
    if (EofSprite())
        endPass(remaining);
    // After the last pass, or with an index outside m_pictures, there is no current picture and a
    // sprite animation draws nothing.
    m_current = GetBool(AnimationActive) && IsSpriteIndexValid()
                    ? m_pictures[static_cast<size_t>(GetCurrentSpriteIndex())]
                    : nullptr;
}

// Chooses the index at which a pass begins, by replay mode and direction, and then fires that
// frame's sounds and actions.
void TCAnimation::FirstSprite() {
    if (m_model) {
        NextSpriteSelected();
        return;
    }
    int first, last;
    const int lo = range(first, last);
    int index;
    switch (m_data.GetInt(TTAnimation::AnimationReplay)) {
    case 3: {
        // Replay 3 runs back and forth, turning at the start of each pass. With frames 1 to 4, a
        // backward pass begins at index 2 and the forward pass after it at index 1, so the frames
        // at the turns, 3 and 0, are not shown twice in a row. A range of fewer than three frames
        // begins at lo in both directions.
        const bool backwards = !GetBool(PlayOppositeDirection);
        SetValue(PlayOppositeDirection, backwards, eSendChanged);
        index = lo;
        if (last - lo >= 2 && backwards)
            index = last - 2;
        break;
    }
    case 2:
        // A random order has no natural end, so EofSprite tells the end of a pass by this counter.
        SetValue(FrameCount, 0, eSendNever);
        if (m_pictures.empty())
            index = -1;
        else if (last > first)
            index = first - 1 + std::rand() % (last - first);
        else
            index = lo - 1;
        break;
    // Plays from one end of the range: frames 2 to 5 begin at index 1 forwards and at index 4
    // backwards.
    default: index = GetBool(PlayOppositeDirection) ? last - 1 : lo - 1; break;
    }
    // Any negative result is stored as -1, the mark for no frame chosen.
    setIndex(index < 0 ? -1 : index);
    NextSpriteSelected();
}

// Moves one frame on. Outside the random mode the new index may fall just outside the range;
// SetCurrentSprite asks EofSprite right afterwards and ends the pass then.
void TCAnimation::NextSprite() {
    if (m_model) {
        NextSpriteSelected();
        return;
    }
    int first, last;
    const int lo = range(first, last);
    const int current = GetCurrentSpriteIndex();
    int index;
    if (m_data.GetInt(TTAnimation::AnimationReplay) == 2) {
        // A range of a single frame must not reach the loop below, which draws until the index
        // differs and would never end.
        if (last - lo <= 0) {
            index = lo - 1;
        } else {
            // Draws from the whole range but never the same frame twice running. Frames 1 to 4 at
            // index 2 give 0, 1 or 3.
            do
                index = lo - 1 + std::rand() % (last - lo + 1);
            while (index == current);
        }
        SetValue(FrameCount, GetInt(FrameCount) + 1, eSendNever);
    } else {
        index = GetBool(PlayOppositeDirection) ? current - 1 : current + 1;
    }
    setIndex(index);
    NextSpriteSelected();
}

// Tells whether the pass has left its range. In random mode it counts steps: with frames 1 to 4
// the first frame leaves the counter at 0, three more steps bring it to 3, and the fourth step
// makes it 4 and ends the pass after four shown frames.
bool TCAnimation::EofSprite() {
    int first, last;
    const int lo = range(first, last);
    if (m_data.GetInt(TTAnimation::AnimationReplay) == 2)
        return GetInt(FrameCount) >= last - lo + 1;
    const int index = GetCurrentSpriteIndex();
    return index < lo - 1 || index >= last;
}

// Turns played seconds into seconds of the skeleton's source, where each source frame may be held
// for its own pause. With pauses 100 and -1 a time of 0.12 uses up the first 0.1, stops within the
// second frame and returns 0.03334. With a pause list the result is the start of a frame; without
// one the time passes unchanged.
float TCAnimation::ProjectTime(float seconds) const {
    std::vector<int> pauses;
    m_data.GetInts(TTAnimation::AnimationPauses, pauses);
    if (pauses.empty())
        return seconds;
    double t = seconds;
    double source = 0;
    for (size_t i = 0; i < pauses.size(); ++i) {
        t -= holdTime(pauses, i);
        // The remaining time lies inside this frame, so the start of the frame is the answer.
        if (t < 0)
            return static_cast<float>(source);
        source += kSourceFrame;
    }
    // Past the list every frame holds its normal length: counted at once,
    // so a huge time ends at once.
    source += std::floor(t / kSourceFrame) * kSourceFrame;
    return static_cast<float>(source);
}

// Adds up how long the source frames inside the duration are held. With a duration of 0.1 and a
// single pause of 100, two whole frames fit: 0.1 for the first and 0.03334 for the second,
// together 0.13334.
float TCAnimation::MaximumProjectTime(float duration) const {
    // A duration of zero still gets a small positive length.
    if (duration == 0.0f)
        return 0.01f;
    std::vector<int> pauses;
    m_data.GetInts(TTAnimation::AnimationPauses, pauses);
    if (pauses.empty())
        return duration;
    // One frame is taken off in advance, so a frame counts just when it fits completely.
    double r = static_cast<double>(duration) - kSourceFrame;
    double sum = 0;
    size_t i = 0;
    for (; r >= 0 && i < pauses.size(); ++i) {
        sum += holdTime(pauses, i);
        r -= kSourceFrame;
    }
    // Frames past the pause list are added in one step, so a very long duration needs no long
    // loop. The finite check stops an infinite duration from entering the sum.
    if (r >= 0 && std::isfinite(r))
        sum += (std::floor(r / kSourceFrame) + 1) * kSourceFrame;
    return static_cast<float>(sum);
}

// Where the current picture's top left corner goes: its offset from the animation's centre, scaled
// by the size, plus the animation's position.
wxPoint TCAnimation::GetCurrentSpritePosition() const {
    if (!m_current)
        return wxPoint(0, 0);
    // Must come before the width, the position and the mirroring are read, as they may be known
    // only once the picture is loaded.
    m_current->RefreshSprite(false);
    const wxPoint centre = m_data.GetPoint(TTAnimation::AnimationCenter);
    const wxPoint offset = m_current->GetPosition();
    double x, y;
    if (m_current->IsMirrored()) {
        // Reflects the picture at the centre. With centre 50, offset 10 and width 30, the plain
        // picture covers -40 to -10 and the mirrored one 10 to 40, which begins at 50 - (10 + 30).
        x = static_cast<double>(centre.x) - (static_cast<double>(offset.x) + m_current->GetWidth());
        y = static_cast<double>(offset.y) - centre.y;
    } else {
        const wxPoint c = m_model ? m_model->GetAnimationCenter() : centre;
        x = static_cast<double>(offset.x) - c.x;
        y = static_cast<double>(offset.y) - c.y;
    }
    const float size = sizeOf(*this);
    // Just the offset from the centre is scaled, not the position: at size 50 an offset of -40
    // becomes -20. At 100 the rounding is skipped.
    if (size != 100.0f) {
        x = std::round(x * size / 100.0);
        y = std::round(y * size / 100.0);
    }
    const wxPoint at = GetPoint(TSAnimation::AnimationCurrentPosition);
    // The sums are made in double and limited before the cast, so extreme positions stop at the
    // int limits instead of overflowing.
    auto toInt = [](double v) { return static_cast<int>(std::fmax(std::fmin(v, 2147483647.0), -2147483648.0)); };
    return wxPoint(toInt(x + at.x), toInt(y + at.y));
}

void TCAnimation::SetPosition(const wxPoint& position, float size) {
    SetValue(TSAnimation::AnimationCurrentPosition, position, eSendNever);
    // -1 keeps the present size; the service's DrawAnimation uses this to move an animation
    // without resizing it.
    if (size != -1.0f)
        SetValue(AnimationSize, size, eSendNever);
}

void TCAnimation::PreloadSprites(bool lowPriority) {
    TPreloadedPicManager* m = graphics ? graphics->GetPreloadedPicManager() : nullptr;
    if (!m)
        return;
    // The priority number is the picture's place in the sequence, or 999 for low priority. It is
    // set before the picture is handed over. Draw later gives the pictures coming next the numbers
    // 0 and 1.
    for (size_t i = 0; i < m_pictures.size(); ++i) {
        m_pictures[i]->SetPreloadPriority(lowPriority ? 999 : static_cast<int>(i));
        m->PreloadPicture(m_pictures[i]);
    }
}

void TCAnimation::RefreshSprites() {
    for (TPictureIO* p : m_pictures)
        p->RefreshSprite(false);
}

void TCAnimation::RemoveSprites() {
    for (TPictureIO* p : m_pictures)
        p->RemoveSprite();
}

// Takes a borrowed model: with the flag cleared, the destructor does not hand it back to the
// container.
void TCAnimation::SetModelAnimation(ModelAnimation* model) {
    m_model = model;
    m_modelFromContainer = false;
    if (model)
        m_rendered = static_cast<TPictureIO*>(model->GetRenderedSprite());
}

void TCAnimation::SetModelAnimationCurrentTick(int tick) {
    m_modelTick = tick;
    // Ticks run from 0 to the duration minus 1. With 40 ticks, 39 is kept while 40 and -1 become
    // 0. Without a model there is no upper limit to check.
    if (tick < 0 || (m_model && static_cast<int64_t>(tick) >= m_model->GetDurationInTicks()))
        m_modelTick = 0;
}

// ---- TGAnimation

std::vector<TGAnimation*> TGAnimation::RunningAnimations;
// Names of the Lua functions called when an animation starts or stops; an empty name means that
// none is registered.
wxString TGAnimation::EventHandlerAnimStarted;
wxString TGAnimation::EventHandlerAnimStopped;

namespace {

// Needs both the animation trace flag and a log level that is high enough; callers test it first
// to avoid building the texts.
bool animTrace(int level) { return (g_traceFlags & kTraceAnimation) != 0 && wxLog::loglevel >= level; }

}  // namespace

TGAnimation::TGAnimation(const TBrnObjRef& active, const TBrnObjRef& data)
    : TGAnimation(active, data, AnimationSourceOf(data)) {}

// Adds what a running animation needs beyond its frames: the frame entries with sounds and
// actions, read once here, and the object it belongs to.
TGAnimation::TGAnimation(const TBrnObjRef& active, const TBrnObjRef& data, TAnimationSource source)
    : TCAnimation(active, data, source) {
    data.GetLinks(TTAnimation::AnimationPropertyFrames, eOrderStored, m_propertyFrames);
    m_ownerObject = data.GetParent();
    // An outfit's animation counts as its character's, so that NextSpriteSelected can compare the
    // character's scene and ReattachAnimations can match the character.
    if (m_ownerObject.GetId().table == eOutfits)
        m_ownerObject = m_ownerObject.GetParent();
    // m_model can be set at this point only if the container exists, so the instance needs no null
    // check.
    if (m_model && source == TAnimationSource::Model)
        ModelContainer::GetInstance()->ReadLoadedModel(m_modelPath);
}

TGAnimation::~TGAnimation() {
    // The base destructor deletes m_pictures right after this one, so the preloader must have let
    // go of them by then.
    if (TPreloadedPicManager* m = graphics ? graphics->GetPreloadedPicManager() : nullptr)
        m->StopPreloading(m_pictures);
    // Owners that hide has already told are no longer in m_owners and do not hear of it a second
    // time.
    NotifyOwnersAnimationFinished();
}

// The hook comes last, when the fields are reset and the animation is active. The script may act
// on animations itself, which is why the callers hold this object during the call.
void TGAnimation::Start(bool reverse, float size) {
    TCAnimation::Start(reverse, size);
    if (!EventHandlerAnimStarted.empty() && L) {
        LuaDebugName("AnimationStartedHook");
        LuaExecuteEventHandler(std::string(EventHandlerAnimStarted.mb_str()), *this);
        LuaDebugName("");
    }
}

bool TGAnimation::CanRemoveCurrentSprite() const {
    // A preloaded animation keeps its pictures for the next showing, and an endless or not yet
    // final pass needs them again.
    if (GetBool(AnimationPreloaded) || GetInt(AnimationLoops) != 1 || GetCurrentSpriteIndex() == -1)
        return false;
    return !m_data.GetBool(TTAnimation::AnimationLoopRandom);
}

// Fires the sounds and actions attached to the frame just reached. Sprite animations match by
// index; models and skeletons, whose index does not follow the playback, match by tick or by time.
void TGAnimation::NextSpriteSelected() const {
    const int index = GetCurrentSpriteIndex();
    if (index == -1 && IsSpriteAnimation())
        return;
    for (TBrennacObject* o : m_propertyFrames) {
        const TBrnObjRef frame(o);
        const int at = frame.GetInt(TTAnimationFrame::AnimationFrameIndex);
        bool reached = at == index;
        // The last tick must differ, so that a tick that stays current over several calls fires
        // once.
        if (!reached && m_model)
            reached = m_model->GetCurrentTick() == at && m_model->GetLastTick() != at;
        if (!reached && m_bones) {
            // Turns the skeleton's seconds into a frame number, so 0.5 gives 15. Finite and range
            // checks come before the cast, which would be undefined otherwise.
            const double t = static_cast<double>(m_bones->GetTime(m_bonesInstance)) * 30.0;
            reached = std::isfinite(t) && std::fabs(t) < 2147483647.0 && static_cast<int>(t) == at;
        }
        if (!reached)
            continue;
        const wxFileName sound = frame.GetPath(TTAnimationFrame::AnimationFrameSound);
        if (!sound.GetFullPath().empty()) {
            TActionHost& host = ActionHost();
            bool heard = true;
            TBrennac* game = host.Game();
            const TBrnObjRef current = game ? game->GetGame().GetLink(TTGame::GameCurrentScene) : TBrnObjRef();
            // An animation of a character or of an object in a scene is heard only while that
            // scene is the current one. Other owners, such as buttons or objects not placed in a
            // scene, are heard everywhere.
            if (m_ownerObject.GetId().table == eCharacters)
                heard = m_ownerObject.GetLink(TTCharacter::CharacterScene) == current;
            else if (m_ownerObject.GetId().table == eObjects && m_ownerObject.GetParent().GetId().table == eScenes)
                heard = m_ownerObject.GetParent() == current;
            if (heard)
                if (TSoundInterface* s = host.Sound())
                    s->Play(sound, TBrnObjRef(), frame.GetInt(TTAnimationFrame::AnimationFrameSoundVolume),
                            frame.GetInt(TTAnimationFrame::AnimationFrameSoundBalance), false, eSoundSound, 0, 0);
        }
        TBrnObjRef action = frame.GetLink(TTAnimationFrame::AnimationFrameAction);
        // Just a link to an entry of the actions table is run. The action is renamed first to show
        // where it came from; index 2 of an animation Walk gives Walk: Frame #3.
        if (!action.IsEmpty() && action.GetId().table == eActions) {
            const wxString name = wxString::Format(L"%s: Frame #%d", nameOf(*this), index + 1);
            action.SetName(TCharHolder(name));
            TGAction::AddRunningAction(action);
        }
    }
}

// Compares addresses and reads nothing through the argument, so it may be called with a pointer to
// an animation that no longer exists.
int TGAnimation::find(const TGAnimation* animation) {
    for (size_t i = 0; i < RunningAnimations.size(); ++i)
        if (RunningAnimations[i] == animation)
            return static_cast<int>(i);
    return -1;
}

// Copies from StartLuaAnimation share the data id and are left out here. Starting, hiding or
// unloading by data therefore never acts on such a copy.
TGAnimation* TGAnimation::findId(const TId& id) {
    for (TGAnimation* a : RunningAnimations)
        if (!a->m_instance && a->m_data.GetId() == id)
            return a;
    return nullptr;
}

bool TGAnimation::IsInList(const TGAnimation* animation) { return animation && find(animation) >= 0; }

// Takes the animation off the list and then deletes it, or leaves the deletion to the release of
// the last hold. The flag is set before the delete, because the destructor tells the owners, and a
// second call for the same object has to return without deleting again.
void TGAnimation::dispose(TGAnimation* animation) {
    const int at = find(animation);
    if (at >= 0)
        RunningAnimations.erase(RunningAnimations.begin() + at);
    if (animation->m_disposed)
        return;
    animation->m_disposed = true;
    if (animation->m_holds == 0)
        delete animation;
}

void TGAnimation::SendSetAnimation(int entity, TGAnimation* animation) {
    // A negative entity stands for none and gets no event.
    if (entity >= 0)
        EE()->SendEvent<SetAnimation>(static_cast<uint32_t>(entity), animation);
}

// The element's own animation takes the single place in current; any other animation joins others
// once. Either way the entity gets the component through which it is drawn.
void TGAnimation::ShowOnElement(TGAnimation* animation, uint32_t entity, const TBrnObjRef& own, TGAnimation*& current,
                                std::vector<TGAnimation*>& others) {
    EEntityHub* hub = EE();
    if (animation->GetDataObject() == own) {
        // The old animation is hidden before the new one is stored: hiding can send
        // AnimationStopped to this entity, and the value assigned below must be the one that
        // remains.
        if (current && current != animation)
            HideAnimation(current, static_cast<int>(entity));
        current = animation;
        hub->FAssignOrReplace<RAnimation>(entity, RAnimation{animation});
    } else {
        if (std::find(others.begin(), others.end(), animation) != others.end())
            return;
        others.push_back(animation);
        // The component keeps a pointer to the caller's vector, so the vector must stay at its
        // address for as long as the component is there.
        hub->FAssignOrReplace<RAnimations>(entity, RAnimations{&others});
    }
    hub->FAssignOrReplace<ERenderable>(entity);
}

// Clears the stopped animation from both places. A component is removed when its place is empty,
// so that it does not keep pointing at an animation about to be deleted.
void TGAnimation::StoppedOnElement(TGAnimation* animation, uint32_t entity, TGAnimation*& current,
                                   std::vector<TGAnimation*>& others) {
    EEntityHub* hub = EE();
    if (animation == current) {
        current = nullptr;
        hub->FRemove<RAnimation>(entity);
    }
    others.erase(std::remove(others.begin(), others.end(), animation), others.end());
    if (others.empty())
        hub->FRemove<RAnimations>(entity);
}

void TGAnimation::HideOnElement(int entity, TGAnimation*& current) {
    if (current)
        HideAnimation(current, entity);
    current = nullptr;
}

void TGAnimation::ReleaseFromElement(int entity, std::vector<TGAnimation*>& others) {
    for (TGAnimation* a : others) {
        // Detached first, so that hiding sends no AnimationStopped to this entity while the loop
        // runs over its list. Another owner still keeps the animation running.
        a->DetachOwner(entity);
        HideAnimation(a, entity);
    }
    others.clear();
}

// Each entity is listed once, however often it starts the animation, so a single DetachOwner or
// HideAnimation call ends its claim. -1 means no owner.
void TGAnimation::addOwner(int entity) {
    if (entity == -1)
        return;
    for (int o : m_owners)
        if (o == entity)
            return;
    m_owners.push_back(entity);
}

void TGAnimation::DetachOwner(int entity) {
    for (size_t i = 0; i < m_owners.size(); ++i)
        if (m_owners[i] == entity) {
            m_owners.erase(m_owners.begin() + static_cast<long>(i));
            return;
        }
}

void TGAnimation::NotifyOwnersAnimationFinished() {
    // Taken first: an owner starting the animation again becomes an owner
    // anew and stays one.
    std::vector<int> owners;
    // The member list is empty from here on, so a nested call or the destructor does not send the
    // event to the same owners again. Entities that are no longer alive are skipped below.
    owners.swap(m_owners);
    TGAnimation* self = this;
    for (int e : owners)
        if (e >= 0 && EE()->IsAlive(static_cast<uint32_t>(e)))
            EE()->SendEvent<AnimationStopped>(static_cast<uint32_t>(e), self);
}

// Begins at a wished frame counted from 0. Values outside the frame count, such as -1, leave the
// index from Start, and the animation begins normally.
void TGAnimation::InitCurrentSprite(int frame) {
    if (frame >= 0 && frame < GetFrameCount()) {
        if (m_model)
            SetModelAnimationCurrentTick(frame);
        else
            setIndex(GetBool(PlayOppositeDirection) ? frame + 1 : frame - 1, eSendChanged);
    }
    SetCurrentSprite(true);
}

// The debug name is set for the duration of the call and cleared afterwards, as in Start.
void TGAnimation::callStoppedHandler() {
    if (EventHandlerAnimStopped.empty() || !L)
        return;
    LuaDebugName("AnimationStoppedHook");
    LuaExecuteEventHandler(std::string(EventHandlerAnimStopped.mb_str()), *this);
    LuaDebugName("");
}

namespace {
// Refuses a sprite animation without pictures. Models and skeletons pass with an empty sprite
// list.
bool noFrames(const TBrnObjRef& data, TAnimationSource source) {
    std::vector<TSprite>* sprites = nullptr;
    const int count = data.GetSpritesNoCopy(TTAnimation::AnimationSprites, &sprites);
    if (count > 0 || source != TAnimationSource::Sprites)
        return false;
    if (animTrace(wxLOG_Warning))
        wxLog::log(wxLOG_Warning, L"Animation has no frames: \"%s\" (Id: %d)", nameOf(data), data.GetId().nr);
    return true;
}
// Pictures of buttons and outfits are queued behind others, through the lowPriority argument of
// PreloadSprites.
bool lowPriority(const TBrnObjRef& data) {
    const int t = data.GetParent().GetId().table;
    return t == eButtons || t == eOutfits;
}
}  // namespace

// Gives back the animation that runs for this data. There is one per data object: a new one is
// created, a preloaded one is switched on, or a running one gets a further owner and ignores
// direction, size and start frame. Returns null for empty data, missing pictures, a failed
// creation or an animation that was disposed of meanwhile.
TGAnimation* TGAnimation::StartAnimation(const TBrnObjRef& data, int owner, bool reverse, float size, int startFrame) {
    if (data.IsEmpty())
        return nullptr;
    const TAnimationSource source = AnimationSourceOf(data);
    if (noFrames(data, source))
        return nullptr;
    TGAnimation* a = findId(data.GetId());
    if (!a) {
        TBrennac* game = data.GetBrennac();
        const TBrnObjRef active = game ? game->CreateActiveObject(eActiveAnimations, data) : TBrnObjRef();
        if (active.IsEmpty())
            return nullptr;
        a = new THAnimation(active, data, source);
        {
            // Start calls the script hook and InitCurrentSprite can fire frame actions; the hold
            // keeps the object alive until the block ends, so m_disposed can still be read.
            TAnimationHold hold(a);
            a->Start(reverse, size);
            if (preloaderWithThreads())
                a->PreloadSprites(lowPriority(data));
            a->InitCurrentSprite(startFrame);
            if (a->m_disposed)
                return nullptr;
            // Listed only now, so ContinueAnimations and findId do not meet an animation whose
            // first frame is not set up.
            RunningAnimations.push_back(a);
        }
        if (animTrace(wxLOG_Info))
            wxLog::log(wxLOG_Info, L"Animation added: \"%s\" (active id: %d, data id: %d)", nameOf(data), a->GetId().nr,
                       data.GetId().nr);
        a->addOwner(owner);
        return a;
    }
    // A preloaded animation is in the list already, so it is restarted in place when it is hidden
    // and left as it is when it is running.
    if (a->IsPreloaded()) {
        TAnimationHold hold(a);
        if (!a->GetBool(AnimationActive)) {
            if (animTrace(wxLOG_Info))
                wxLog::log(wxLOG_Info, L"Showing preloaded animation: \"%s\" (active id: %d, data id: %d)",
                           nameOf(data), a->GetId().nr, data.GetId().nr);
            a->Start(reverse, size);
            if (!a->m_disposed)
                a->InitCurrentSprite(startFrame);
        } else if (animTrace(wxLOG_Info)) {
            wxLog::log(wxLOG_Info, L"Preloaded animation is already running: \"%s\" (active id: %d, data id: %d)",
                       nameOf(data), a->GetId().nr, data.GetId().nr);
        }
        if (a->m_disposed)
            return nullptr;
        a->addOwner(owner);
        return a;
    }
    // An inactive animation that is not preloaded has ended and is due for removal in
    // ContinueAnimations, so it is not handed out any more.
    if (!a->GetBool(AnimationActive))
        return nullptr;
    if (animTrace(wxLOG_Info))
        wxLog::log(wxLOG_Info, L"Animation is already running: \"%s\" (active id: %d, data id: %d)", nameOf(data),
                   a->GetId().nr, data.GetId().nr);
    a->addOwner(owner);
    return a;
}

// Starts a separate copy each time, even when the same data is already running. The copy has no
// owner, so a HideAnimation call with its pointer ends it whatever entity is given.
TGAnimation* TGAnimation::StartLuaAnimation(const TBrnObjRef& data, bool reverse, float size) {
    if (data.IsEmpty())
        return nullptr;
    const TAnimationSource source = AnimationSourceOf(data);
    if (noFrames(data, source))
        return nullptr;
    TBrennac* game = data.GetBrennac();
    const TBrnObjRef active = game ? game->CreateActiveObject(eActiveAnimations, data) : TBrnObjRef();
    if (active.IsEmpty())
        return nullptr;
    TGAnimation* a = new THAnimation(active, data, source);
    {
        TAnimationHold hold(a);
        a->Start(reverse, size);
        if (preloaderWithThreads())
            a->PreloadSprites(true);
        // Start left the index at -1, which is enough to make this call choose the first frame
        // without force.
        a->SetCurrentSprite(false);
        // Set before the copy is listed, so findId never returns it.
        a->m_instance = true;
        if (a->m_disposed)
            return nullptr;
        RunningAnimations.push_back(a);
    }
    if (animTrace(wxLOG_Info))
        wxLog::log(wxLOG_Info, L"Animation added: \"%s\" (active id: %d, data id: %d)", nameOf(data), a->GetId().nr,
                   data.GetId().nr);
    return a;
}

// Stops the animation for every owner. A preloaded one stays in the list with its pictures, any
// other is removed. The hold is needed because the script hook and the owners' event handlers may
// dispose of this object in between.
void TGAnimation::hide() {
    TAnimationHold hold(this);
    // Cleared before the hook runs, so that the script already sees the animation as stopped.
    SetValue(AnimationActive, false, eSendNever);
    callStoppedHandler();
    // The hook has disposed of it already; the destructor then tells the owners.
    if (m_disposed)
        return;
    if (IsPreloaded()) {
        if (animTrace(wxLOG_Info))
            wxLog::log(wxLOG_Info, L"Preloaded animation hidden: \"%s\" (Id: %d)", nameOf(m_data), m_data.GetId().nr);
        NotifyOwnersAnimationFinished();
        return;
    }
    if (animTrace(wxLOG_Info))
        wxLog::log(wxLOG_Info, L"Animation removed: \"%s\" (active id: %d, data id: %d)", nameOf(m_data), GetId().nr,
                   m_data.GetId().nr);
    NotifyOwnersAnimationFinished();
    dispose(this);
}

void TGAnimation::HideAnimation(const TBrnObjRef& data) {
    if (data.IsEmpty())
        return;
    if (TGAnimation* a = findId(data.GetId())) {
        a->hide();
        return;
    }
    if (animTrace(wxLOG_Info))
        wxLog::log(wxLOG_Info, L"Cannot hide animation \"%s\" (Id: %d) because it is not running.", nameOf(data),
                   data.GetId().nr);
}

void TGAnimation::HideAnimation(TGAnimation* animation, int owner) {
    if (!animation)
        return;
    if (find(animation) < 0) {
        // Not in the list: the pointer may be stale, so nothing of it is read.
        if (animTrace(wxLOG_Info))
            wxLog::log(wxLOG_Info, L"Cannot hide animation \"%s\" (id: %d) because it is not running.", wxString(L""),
                       -1);
        return;
    }
    // With owners 5 and 9, a call for 5 leaves 9 and the animation goes on; a following call for 9
    // hides it. A call from an entity that is not an owner changes nothing while others own it.
    std::vector<int>& owners = animation->m_owners;
    // The last owner letting go hides it, and hears of that itself.
    if (owners.empty() || (owners.size() == 1 && owners[0] == owner)) {
        animation->hide();
        return;
    }
    for (size_t i = 0; i < owners.size(); ++i)
        if (owners[i] == owner) {
            owners.erase(owners.begin() + static_cast<long>(i));
            break;
        }
    if (animTrace(wxLOG_Info))
        wxLog::log(wxLOG_Info,
                   L"Animation \"%s\" (id: %d) not hidden because there are still other owners of this animation.",
                   nameOf(animation->m_data), animation->m_data.GetId().nr);
}

void TGAnimation::PreloadAnimation(const TBrnObjRef& data) {
    if (data.IsEmpty())
        return;
    if (TGAnimation* a = findId(data.GetId())) {
        if (animTrace(wxLOG_Info))
            wxLog::log(wxLOG_Info, L"Already existing animation preloaded: \"%s\" (Id: %d)", nameOf(data),
                       data.GetId().nr);
        // The flag alone is enough for an existing animation: when it ends or is hidden, it now
        // stays in the list.
        a->SetValue(AnimationPreloaded, true, eSendNever);
        return;
    }
    if (animTrace(wxLOG_Info))
        wxLog::log(wxLOG_Info, L"Animation preloaded: \"%s\" (id: %d)", nameOf(data), data.GetId().nr);
    TBrennac* game = data.GetBrennac();
    const TBrnObjRef active = game ? game->CreateActiveObject(eActiveAnimations, data) : TBrnObjRef();
    if (active.IsEmpty())
        return;
    auto* a = new TGAnimation(active, data);
    a->SetValue(AnimationPreloaded, true, eSendNever);
    // Inactive, it is passed over by the first loop of ContinueAnimations, and the preloaded flag
    // saves it from the second one.
    a->SetValue(AnimationActive, false, eSendNever);
    if (TPreloadedPicManager* m = graphics ? graphics->GetPreloadedPicManager() : nullptr) {
        for (TPictureIO* p : a->m_pictures)
            p->SetPreloadPriority(999);
        // Queued together after the priorities are set to 999, behind pictures that have lower
        // numbers.
        m->PreloadPictures(a->m_pictures);
    }
    RunningAnimations.push_back(a);
}

void TGAnimation::UnloadAnimation(const TBrnObjRef& data) {
    if (data.IsEmpty())
        return;
    TGAnimation* a = findId(data.GetId());
    if (!a) {
        if (animTrace(wxLOG_Info))
            wxLog::log(wxLOG_Info, L"Animation could not be unloaded because it is not preloaded: \"%s\" (id: %d)",
                       nameOf(data), data.GetId().nr);
        return;
    }
    // An animation that merely runs is not touched. A preloaded one is removed even while it is
    // being shown, and its owners learn of it from the destructor.
    if (!a->IsPreloaded())
        return;
    if (animTrace(wxLOG_Info))
        wxLog::log(wxLOG_Info, L"Animation unloaded: \"%s\" (id: %d)", nameOf(data), data.GetId().nr);
    dispose(a);
}

// A preloaded animation that is not being shown does not count as running.
bool TGAnimation::AnimationIsRunning(const TBrnObjRef& data) {
    const TGAnimation* a = data.IsEmpty() ? nullptr : findId(data.GetId());
    return a && a->GetBool(AnimationActive);
}

// One time step for all animations. The first loop moves them on and handles those that end; the
// second removes what has ended. An index is used because hooks and actions may add or remove
// entries, which would invalidate an iterator.
void TGAnimation::ContinueAnimations(int milliseconds) {
    size_t i = 0;
    while (i < RunningAnimations.size()) {
        TGAnimation* a = RunningAnimations[i];
        // Stopped and paused animations keep their time and frame, so they later go on from where
        // they were.
        if (a->m_stopped || a->m_paused || !a->GetBool(AnimationActive)) {
            ++i;
            continue;
        }
        {
            TAnimationHold hold(a);
            a->AddTime(static_cast<float>(milliseconds));
            a->SetCurrentSprite(false);
            if (!a->m_disposed && !a->GetBool(AnimationActive)) {
                // A preloaded animation is not deleted when it ends, so its owners must be told
                // here; the others hear of it on deletion.
                if (a->IsPreloaded())
                    a->NotifyOwnersAnimationFinished();
                const TBrnObjRef action = a->m_data.GetLink(TTAnimation::AnimationAction);
                if (!action.IsEmpty() && action.GetId().table == eActions)
                    TGAction::AddRunningAction(action);
                if (!a->m_disposed)
                    a->callStoppedHandler();
            }
            // Handlers may have changed the list: go on after the entry's
            // place now, or where it stood when it is gone.
            const int at = i < RunningAnimations.size() && RunningAnimations[i] == a ? static_cast<int>(i) : find(a);
            // An entry that moved from place 2 to 1 goes on at 2. A removed one gives -1 and
            // leaves i alone, as its successor now stands there.
            if (at >= 0)
                i = static_cast<size_t>(at) + 1;
        }
    }
    // Removal, in list order; the owners hear of it from the destructor,
    // after the entry is out of the list.
    i = 0;
    while (i < RunningAnimations.size()) {
        TGAnimation* a = RunningAnimations[i];
        if (a->GetBool(AnimationActive) || a->IsPreloaded()) {
            ++i;
            continue;
        }
        // The entry leaves the list, so i already points at the next one and is not raised.
        dispose(a);
    }
}

void TGAnimation::ClearAnimations() {
    // Destructors may start animations (owners hearing of the stop); those
    // go in later rounds, which end.
    for (int round = 0; round < 16 && !RunningAnimations.empty(); ++round) {
        std::vector<TGAnimation*> all;
        // The list is empty while the destructors run, so a handler that asks to hide one of these
        // animations does not find it, and newly started ones collect for the next round.
        all.swap(RunningAnimations);
        for (TGAnimation* a : all) {
            if (a->m_disposed)
                continue;
            // Set before the delete, so that dispose returns early if it is reached for the same
            // object again. A held animation is left to its hold.
            a->m_disposed = true;
            if (a->m_holds == 0)
                delete a;
        }
    }
    if (!RunningAnimations.empty())
        BRN_LOG(wxLOG_Warning, L"Animations kept starting while all animations were cleared: %d left running.",
                static_cast<int>(RunningAnimations.size()));
}

namespace {
void logAnimationLine(const TGAnimation& a) {
    wxLog::log(wxLOG_Info, L"\"%s\" (active id: %d, data id: %d)", nameOf(a.GetDataObject()), a.GetId().nr,
               a.GetDataObject().GetId().nr);
}
}  // namespace

// Freezes the running animations without ending them: they stay active and listed, but
// ContinueAnimations passes them over. Those belonging to objects of a menu scene go on.
void TGAnimation::StopRunningAnimations() {
    const bool trace = animTrace(wxLOG_Info);
    if (trace)
        wxLog::log(wxLOG_Info, L"The following animations are stopped because changing from scene to a menu:");
    for (TGAnimation* a : RunningAnimations) {
        // For an object's animation the parent is the object and the parent above it is the scene.
        const TBrnObjRef g = a->m_data.GetParent().GetParent();
        if (g.GetId().table == eScenes && g.GetBool(TTScene::SceneIsMenu))
            continue;
        a->m_stopped = true;
        if (trace)
            logAnimationLine(*a);
    }
    if (trace)
        wxLog::log(wxLOG_Info, L"---end of stopped animations---");
}

void TGAnimation::ContinueStoppedAnimations() {
    const bool trace = animTrace(wxLOG_Info);
    if (trace)
        wxLog::log(wxLOG_Info, L"The following animations are continued because changing from menu to a scene:");
    for (size_t i = 0; i < RunningAnimations.size(); ++i)
        RunningAnimations[i]->ContinueStoppedAnimation();
    if (trace)
        wxLog::log(wxLOG_Info, L"---end of continued animations---");
}

// Just the flag is cleared. Time and index were kept, so the animation goes on in the middle of
// its frame.
void TGAnimation::ContinueStoppedAnimation() {
    if (!m_stopped)
        return;
    m_stopped = false;
    if (animTrace(wxLOG_Info))
        logAnimationLine(*this);
}

// Makes an entity the owner of active animations that belong to its object. Animations from
// LoadAnimations have no owners at first and can be tied to an entity this way.
void TGAnimation::ReattachAnimations(int entity) {
    if (entity < 0)
        return;
    const TBrennacObject* object = EObj(entity);
    if (!object)
        return;
    for (size_t i = 0; i < RunningAnimations.size(); ++i) {
        TGAnimation* a = RunningAnimations[i];
        if (!a->GetBool(AnimationActive) || !(a->m_ownerObject == *object))
            continue;
        bool owner = false;
        for (int o : a->m_owners)
            owner = owner || o == entity;
        if (owner)
            continue;
        // The entity is an owner before it gets the event, so a hide call from its handler already
        // finds it in the list.
        a->m_owners.push_back(entity);
        SendSetAnimation(entity, a);
    }
}

// Preloaded animations and active ones started by the user are kept; the rest are marked
// temporary. The running time lives in m_calledTime, outside the object's fields, and has to be
// copied into its field for Load to find it.
void TGAnimation::Save() {
    if (IsPreloaded() || (GetBool(AnimationActive) && GetBool(AnimationStartedByUser))) {
        SetValue(TSAnimation::AnimationCalledTime, m_calledTime, eSendChanged);
        SetTemporary(false);
    } else {
        SetTemporary(true);
    }
}

void TGAnimation::SaveAnimations() {
    for (TGAnimation* a : RunningAnimations)
        a->Save();
}

// Restores the state from the saved fields. They may not fit the pictures as they are now, so
// range, size and index are brought into bounds before anything uses them.
void TGAnimation::Load() {
    m_calledTime = GetInt(TSAnimation::AnimationCalledTime);
    // The frame range and the size as the change handler keeps written ones.
    const int limit = static_cast<int>(m_pictures.size()) + 1;
    for (int field : {TSAnimation::AnimationFirstFrame, TSAnimation::AnimationLastFrame}) {
        const int v = GetInt(field);
        const int c = v < 1 ? 1 : (v > limit ? limit : v);
        if (c != v)
            SetValue(field, c, eSendNever);
    }
    if (!std::isfinite(GetFloat(AnimationSize)))
        SetValue(AnimationSize, 100.0f, eSendNever);
    int index = GetCurrentSpriteIndex();
    // An animation saved before its first frame begins with index 0.
    if (index == -1) {
        index = 0;
        setIndex(0, eSendChanged);
    }
    m_current = nullptr;
    if (index >= 0 && index < static_cast<int>(m_pictures.size()))
        m_current = m_pictures[static_cast<size_t>(index)];
    else
        setIndex(-1, eSendChanged);
    // A cursor animation is not resumed. Being inactive, it is removed by the next
    // ContinueAnimations unless it is preloaded.
    if (m_ownerObject.GetId().table == eCursors)
        SetValue(AnimationActive, false, eSendNever);
    m_stopped = false;
}

void TGAnimation::LoadAnimations() {
    // The animations of the state before must be gone first, or saved ones would be listed beside
    // them.
    ClearAnimations();
    TBrennac* game = ActionHost().Game();
    if (!game)
        return;
    TBList saved;
    game->GetList(eActiveAnimations, saved, false);
    for (TBrennacObject* o : saved) {
        const TBrnObjRef active(o);
        // The link field takes any table; only an animation can run.
        const TBrnObjRef data = active.GetLink(AnimationSavedObject);
        if (data.IsEmpty() || data.GetId().table != eAnimations) {
            if (animTrace(wxLOG_Info))
                wxLog::log(wxLOG_Info,
                           L"Failed to load animation: \"%s\" (active id: %d). Could not find original animation.",
                           nameOf(active), active.GetId().nr);
            continue;
        }
        // Start is not called, since it would reset the saved loop count, range and direction; the
        // started hook does not run for loaded animations either.
        auto* a = new THAnimation(active, data);
        a->Load();
        RunningAnimations.push_back(a);
        if (preloaderWithThreads())
            a->PreloadSprites(lowPriority(data));
        if (animTrace(wxLOG_Info))
            wxLog::log(wxLOG_Info, L"Animation loaded: \"%s\" (active id: %d, data id: %d)", nameOf(data),
                       active.GetId().nr, data.GetId().nr);
    }
}

TGAnimation* TGAnimation::GetAnimation(const TBrnObjRef& data) {
    return data.IsEmpty() ? nullptr : findId(data.GetId());
}

// Compares the active id, so it also tells apart several copies of the same data.
TGAnimation* TGAnimation::GetAnimationByObject(const TBrnObjRef& active) {
    if (active.IsEmpty())
        return nullptr;
    for (TGAnimation* a : RunningAnimations)
        if (a->GetId() == active.GetId())
            return a;
    return nullptr;
}

// Returns the active object of the first match in list order, so with equal names the earlier one
// wins.
TBrnObjRef TGAnimation::GetAnimationByName(const wxString& name) {
    for (TGAnimation* a : RunningAnimations)
        if (nameOf(*a) == name)
            return *a;
    return TBrnObjRef();
}

// Looks for the id of the data but returns the active object. Unlike findId it also finds the
// copies made by StartLuaAnimation.
TBrnObjRef TGAnimation::GetAnimationById(int id) {
    for (TGAnimation* a : RunningAnimations)
        if (a->m_data.GetId().nr == id)
            return *a;
    return TBrnObjRef();
}

void TGAnimation::GetAnimations(TBList& list) {
    list.clear();
    for (TGAnimation* a : RunningAnimations)
        list.push_back(*a, false);
}

namespace {

// Returns the first link of that name in stored order, or an empty reference.
TBrnObjRef animationNamed(const TBrnObjRef& owner, int field, const wxString& name) {
    TBList list;
    owner.GetLinks(field, eOrderStored, list);
    for (TBrennacObject* o : list)
        if (wxString(TBrnObjRef(o).GetName().c_str()) == name)
            return TBrnObjRef(o);
    return TBrnObjRef();
}
}  // namespace

// Goes through the scene's objects in stored order and returns the data of the animation, whether
// it runs or not.
TBrnObjRef TGAnimation::GetObjectAnimationByName(const TBrnObjRef& scene, const wxString& name) {
    TBList objects;
    scene.GetLinks(TTScene::SceneObjects, eOrderStored, objects);
    for (TBrennacObject* o : objects) {
        const TBrnObjRef found = animationNamed(TBrnObjRef(o), TTObject::ObjectAnimations, name);
        if (!found.IsEmpty())
            return found;
    }
    return TBrnObjRef();
}

// Several objects may share the name: when the first has no such animation, the search goes on
// with the next.
TBrnObjRef TGAnimation::GetObjectAnimationByName(const TBrnObjRef& scene, const wxString& objectName,
                                                 const wxString& name) {
    TBList objects;
    scene.GetLinks(TTScene::SceneObjects, eOrderStored, objects);
    for (TBrennacObject* o : objects) {
        const TBrnObjRef object(o);
        if (nameOf(object) != objectName)
            continue;
        const TBrnObjRef found = animationNamed(object, TTObject::ObjectAnimations, name);
        if (!found.IsEmpty())
            return found;
    }
    return TBrnObjRef();
}

TBrnObjRef TGAnimation::GetCharacterAnimationByName(TBrnObjRef& character, wxString& name) {
    if (character.IsEmpty())
        return TBrnObjRef();
    TBList outfits;
    character.GetLinks(TTCharacter::CharacterOutfits, eOrderStored, outfits);
    for (TBrennacObject* o : outfits) {
        const TBrnObjRef outfit(o);
        // The order decides when a name occurs twice in an outfit: random, standing, talk, then
        // walk. A match in an earlier outfit wins over any in a later one.
        for (int field : {TTOutfit::OutfitRandomAnimations, TTOutfit::OutfitStandingAnimations,
                          TTOutfit::OutfitTalkAnimations, TTOutfit::OutfitWalkAnimations}) {
            const TBrnObjRef found = animationNamed(outfit, field, name);
            if (!found.IsEmpty())
                return found;
        }
    }
    return TBrnObjRef();
}

// ---- diagnostics

void TGAnimation::PrintRunningAnimations(std::vector<wxString>& lines, bool onlyPreloaded) {
    if (RunningAnimations.empty()) {
        lines.push_back(L"No Animations Running");
        return;
    }
    lines.push_back(L"Running Animations:");
    for (auto it = RunningAnimations.cbegin(); it != RunningAnimations.cend(); ++it) {
        const TGAnimation* a = *it;
        // Cursor animations are left out of the preloaded list even when they are preloaded.
        if (onlyPreloaded && (a->m_data.GetParent().GetId().table == eCursors || !a->IsPreloaded()))
            continue;
        GetAnimationDetails(it, lines);
        lines.push_back(wxString());
    }
}

namespace {
// Each size goes through unsigned before it is widened, so a negative value adds its 32-bit
// pattern and not a number close to the 64-bit limit.
uint64_t pictureBytes(const std::vector<TPictureIO*>& pictures) {
    uint64_t sum = 0;
    for (const TPictureIO* p : pictures)
        sum += static_cast<uint64_t>(static_cast<unsigned>(p->GetSpriteMemSize()));
    return sum;
}

bool linksTo(const TBrnObjRef& owner, int field, const TBrnObjRef& animation) {
    TBList list;
    owner.GetLinks(field, eOrderStored, list);
    for (TBrennacObject* o : list)
        if (TBrnObjRef(o) == animation)
            return true;
    return false;
}

// Names the kind of animation for the diagnostics, from the table of its parent and, for outfits,
// from the field that links to it.
const wchar_t* kindOf(const TBrnObjRef& data) {
    const TBrnObjRef parent = data.GetParent();
    switch (parent.GetId().table) {
    case eObjects: return parent.GetBool(TTObject::ObjectIsItem) ? L"item animation" : L"object animation";
    case eOutfits: {
        int field = data.GetParentField();
        // A link list that does not name itself as the parent field: look.
        static const struct {
            int field;
            const wchar_t* text;
        } kinds[] = {{267, L"walk animation"},
                     {268, L"talk animation"},
                     {269, L"character animation"},
                     {321, L"random animation"},
                     {383, L"standing animation"}};
        // A known parent field answers directly. With -1 the lists are searched in table order, so
        // an animation linked from two of them gets the first text.
        for (const auto& k : kinds)
            if (field == k.field)
                return k.text;
        if (field == -1)
            for (const auto& k : kinds)
                if (linksTo(parent, k.field, data))
                    return k.text;
        return L"undefined outfit animation";
    }
    case eCursors: return L"cursor animation";
    case eButtons: return L"button animation";
    default: return L"unknown";
    }
}
}  // namespace

void TGAnimation::GetAnimationDetails(std::vector<TGAnimation*>::const_iterator it, std::vector<wxString>& lines) {
    const TGAnimation* a = *it;
    const TBrnObjRef& data = a->m_data;
    lines.push_back(
        wxString::Format(L"Animation \"%s\" (active id: %d, data id: %d)", nameOf(*a), a->GetId().nr, data.GetId().nr));
    const int index = a->GetCurrentSpriteIndex();
    wxString line = index >= 0
                        ? wxString::Format(L"Sprite-index: %d/%d, ", index + 1, static_cast<int>(a->m_pictures.size()))
                        : wxString(L"Sprite-index: invalid, ");
    // The active object counts the remaining passes down: with 3 loops and 2 remaining, 3 - 2 + 1
    // shows loop 2/3.
    const int loops = data.GetInt(TTAnimation::AnimationNumberOfLoops);
    if (loops != 0)
        line += wxString::Format(L"loop: %d/%d", loops - a->GetInt(AnimationLoops) + 1, loops);
    else
        line += wxString(L"endless loop");
    lines.push_back(line);
    auto text = [](bool b) { return wxString(b ? L"true" : L"false"); };
    lines.push_back(wxString::Format(L"active: %s, stopped: %s, preloaded: %s", text(a->GetBool(AnimationActive)),
                                     text(a->m_stopped), text(a->IsPreloaded())));
    lines.push_back(wxString(L"Animation size in graphics memory: ") +
                    FormatGraphicsMemory(pictureBytes(a->m_pictures)));
    lines.push_back(wxString(L"Animation type: ") + wxString(kindOf(data)));
    const wxPoint p = a->GetPoint(TSAnimation::AnimationCurrentPosition);
    lines.push_back(wxString::Format(L"%d %d", p.x, p.y));
}

// Draws the preview of one list entry in a field of 256 by 256 and adds its details. Without a
// valid current frame, the first picture can stand in if the caller wants it.
void TGAnimation::DrawAnimation(int index, const wxPoint& at, unsigned colour, float alpha,
                                std::vector<wxString>& lines, bool showFirstFrame) {
    if (index < 0 || index >= GetAnimationCount()) {
        lines.push_back(L"Invalid Animation");
        return;
    }
    if (graphics)
        graphics->DrawBox(wxRect(at.x - 1, at.y - 1, 258, 258), colour, alpha);
    const auto it = RunningAnimations.cbegin() + index;
    TGAnimation* a = *it;
    TPictureIO* picture = nullptr;
    if (a->GetBool(AnimationActive) && a->IsSpriteIndexValid())
        picture = a->m_pictures[static_cast<size_t>(a->GetCurrentSpriteIndex())];
    else if (showFirstFrame && !a->m_pictures.empty())
        picture = a->m_pictures.front();
    if (picture && graphics) {
        // Its size is known once it is loaded.
        picture->RefreshSprite(false);
        // Smaller pictures keep their size, larger ones are squeezed to 256 in each direction
        // separately: 512 by 100 becomes 256 by 100.
        const int w = picture->GetWidth() <= 255 ? picture->GetWidth() : 256;
        const int h = picture->GetHeight() <= 255 ? picture->GetHeight() : 256;
        picture->DrawWithDestRect(wxRect(at.x, at.y, w, h), 1.0f, 0xFFFFFFFFu);
    }
    GetAnimationDetails(it, lines);
}

uint64_t TGAnimation::GetSizeOfAllAnimations() {
    uint64_t sum = 0;
    for (const TGAnimation* a : RunningAnimations)
        sum += pictureBytes(a->m_pictures);
    return sum;
}

// ---- drawing

void TGAnimation::Draw(const TMatrix3& matrix, float alpha, unsigned colour, int direction, TShader* shader) {
    if (m_bones) {
        DrawMixed(matrix, alpha, colour, {});
        return;
    }
    TPictureIO* picture = m_current;
    if (m_model) {
        m_model->Update(direction);
        const int speed = m_data.GetInt(TTAnimation::AnimationModelAnimSpeed);
        const int64_t time = ModelDrawTime(m_calledTime, m_model->GetDurationInMs(static_cast<double>(speed)),
                                           m_data.GetInt(TTAnimation::AnimationReplay));
        int tick = m_modelTick;
        // The model can change the tick through the pointer; the setter stores it and puts a tick
        // past the end back to 0.
        m_model->Draw(static_cast<long>(time), static_cast<double>(speed), &tick);
        SetModelAnimationCurrentTick(tick);
        m_rendered = static_cast<TPictureIO*>(m_model->GetRenderedSprite());
        // GetCurrentSpritePosition works on m_current, so the rendered picture has to be stored
        // there before the position is asked for.
        m_current = m_rendered;
        picture = m_rendered;
    }
    if (!picture)
        return;
    const int index = GetCurrentSpriteIndex();
    const int count = static_cast<int>(m_pictures.size());
    // While the sequence is still being preloaded, the next two pictures get the numbers 0 and 1,
    // as they are needed first.
    if (!m_model && index >= 0 && index + 1 < count &&
        m_pictures[static_cast<size_t>(index) + 1]->GetPreloadingStatus() != TPictureIO::eNotPreloading) {
        m_pictures[static_cast<size_t>(index) + 1]->SetPreloadPriority(0);
        if (index + 2 < count)
            m_pictures[static_cast<size_t>(index) + 2]->SetPreloadPriority(1);
    }
    // The picture's own position is an offset that GetCurrentSpritePosition adds in. It is put
    // back after drawing; otherwise each draw would add to the result of the one before.
    const wxPoint own = picture->GetPosition();
    picture->SetPosition(GetCurrentSpritePosition());
    picture->Draw(matrix, alpha, colour, sizeOf(*this) / 100.0f, shader);
    picture->SetPosition(own);
}

int64_t TGAnimation::ModelDrawTime(int calledTime, int64_t durationMs, int replay) {
    // A duration of 0 or less has no time inside it: the start is shown.
    if (durationMs <= 0)
        return 0;
    // Replay 1 runs from the end: with a duration of 1000, a called time of 300 gives 700. The
    // remainder keeps the result between 1 and 1000 for times from 0 on. Other modes pass the time
    // through.
    if (replay == 1)
        return durationMs - (static_cast<int64_t>(calledTime) % durationMs);
    return calledTime;
}

// Changes the unit above four digits of bytes and cuts off fractions: 9999 stays in bytes, 10000
// gives 9 KB, 9999999 gives 9765 KB and 10000000 gives 9 MB.
wxString TGAnimation::FormatGraphicsMemory(uint64_t bytes) {
    if (bytes > 9999999)
        return wxString::Format(L"%d MB", static_cast<int>(bytes >> 20));
    if (bytes > 9999)
        return wxString::Format(L"%d KB", static_cast<int>(bytes >> 10));
    return wxString::Format(L"%d bytes", static_cast<int>(bytes));
}

// Draws a skeleton animation, with the poses of other skeleton animations mixed into it. Position,
// scale and colour come from this animation; the others add just their movement.
void TGAnimation::DrawMixed(const TMatrix3& matrix, float alpha, unsigned colour,
                            const std::vector<TGAnimation*>& others) {
    if (!m_bones)
        return;
    const float t = static_cast<float>(m_calledTime) / 1000.0f;
    const int replay = m_data.GetInt(TTAnimation::AnimationReplay);
    const bool opposite = GetBool(PlayOppositeDirection);
    float shown = t;
    if ((replay == 1 && !opposite) || (replay == 0 && opposite))
        shown = MaximumProjectTime(m_bones->GetAnimationDuration(m_bonesInstance)) - t;
    // The own pose must be set before the others are mixed into it. Entries that are null or have
    // no skeleton are passed over.
    m_bones->Update(m_bonesInstance, ProjectTime(shown), true);
    for (TGAnimation* other : others)
        if (other && other->m_bones)
            m_bones->MixUpdate(other->m_bonesInstance, other->ProjectTime(t));
    const float s = sizeOf(*this) / 100.0f;
    const wxPoint p = GetPoint(TSAnimation::AnimationCurrentPosition);
    const wxPoint c = m_data.GetPoint(TTAnimation::AnimationCenter);
    // The centre is scaled with the figure, the position is not: position 300, centre 100 and size
    // 50 give 300 - 50 = 250.
    m_bones->SetPosition(m_bonesInstance, static_cast<float>(p.x) - static_cast<float>(c.x) * s,
                         static_cast<float>(p.y) - static_cast<float>(c.y) * s);
    if (!m_data.GetLink(TTAnimation::AnimationMirror).IsEmpty())
        m_bones->SetScale(m_bonesInstance, -s, s);
    else
        m_bones->SetScale(m_bonesInstance, s, s);
    // Splits the packed colour, lowest byte first, into fractions from 0 to 1. The highest byte is
    // not used, as the alpha comes separately.
    m_bones->Draw(m_bonesInstance, matrix, static_cast<float>(colour & 0xFF) / 255.0f,
                  static_cast<float>((colour >> 8) & 0xFF) / 255.0f, static_cast<float>((colour >> 16) & 0xFF) / 255.0f,
                  alpha);
}

// Loads the current picture ahead of drawing. A model has nothing to load here, since Draw
// produces its picture.
void TGAnimation::Prepare() {
    if (!m_model && m_current)
        m_current->RefreshSprite(false);
}

// Models and skeletons can be drawn before they have a current picture; a sprite animation needs
// one.
bool TGAnimation::CanDraw() const { return m_bones || m_model || m_current; }

// ---- game control's services

namespace {

// Gives game control access to the static functions of TGAnimation through an interface. It has no
// state of its own, so one shared instance is enough.
class TAnimationServiceImpl : public TAnimationService {
public:
    void ContinueAnimations(int ms) override { TGAnimation::ContinueAnimations(ms); }
    void ClearAnimations() override { TGAnimation::ClearAnimations(); }
    void PreloadAnimation(const TBrnObjRef& a) override { TGAnimation::PreloadAnimation(a); }
    void UnloadAnimation(const TBrnObjRef& a) override { TGAnimation::UnloadAnimation(a); }
    TGAnimation* StartAnimation(const TBrnObjRef& a, int entity) override {
        // Plays forwards at the pictures' own size; -1 asks for no special start frame.
        return TGAnimation::StartAnimation(a, entity, false, 100.0f, -1);
    }
    void HideAnimation(TGAnimation* a, int entity) override { TGAnimation::HideAnimation(a, entity); }
    void DrawAnimation(TGAnimation* a, const wxPoint& position) override {
        // The pointer may be older than the animation: compared, not read.
        if (!TGAnimation::IsInList(a))
            return;
        a->SetPosition(position, -1.0f);
        TMatrix3 identity;
        identity.Identity();
        a->Draw(identity, 1.0f, 0xFFFFFFFFu, -1, nullptr);
    }
    bool HasData(TGAnimation* a) override { return a && !a->GetDataObject().IsEmpty(); }
    // Starts an independent copy from the beginning at size 100. The original's position and size
    // are not applied to it but handed to the caller, who may pass null for either.
    TGAnimation* CloneAnimation(TGAnimation* running, wxPoint* position, float* size) override {
        if (!TGAnimation::IsInList(running))
            return nullptr;
        TGAnimation* copy = TGAnimation::StartLuaAnimation(running->GetDataObject(), false, 100.0f);
        if (!copy)
            return nullptr;
        if (position)
            *position = running->GetPoint(TSAnimation::AnimationCurrentPosition);
        if (size)
            *size = running->GetFloat(TSAnimation::AnimationSize);
        return copy;
    }
    // The item dragged at the cursor.
    TItem* NewItem(const TBrnObjRef& item) override { return NewDraggedItem(item); }
    void DeleteItem(TItem* item) override { DeleteDraggedItem(item); }
    void DrawItem(TItem* item, const wxPoint& position) override { DrawDraggedItem(item, position); }
    wxPoint PositionNextToItem(TItem* item) override { return DraggedItemNextTo(item); }
    void SaveAnimations() override { TGAnimation::SaveAnimations(); }
    void LoadAnimations() override { TGAnimation::LoadAnimations(); }
    void StopRunningAnimations() override { TGAnimation::StopRunningAnimations(); }
    void ContinueStoppedAnimations() override { TGAnimation::ContinueStoppedAnimations(); }
    void RegisterEventHandlerAnim(bool started, const wxString& name) override {
        if (started)
            TGAnimation::RegisterEventHandlerAnimStarted(name);
        else
            TGAnimation::RegisterEventHandlerAnimStopped(name);
    }
    void PrintRunningAnimations(std::vector<wxString>& lines, bool onlyPreloaded) override {
        TGAnimation::PrintRunningAnimations(lines, onlyPreloaded);
    }
};

TAnimationServiceImpl animationService;

}  // namespace

TAnimationService& AnimationService() { return animationService; }

// ---- the entity systems' entries

bool AnimationEntryCanDraw(TGAnimation* a) { return a && a->CanDraw(); }

void AnimationEntryDraw(TGAnimation* a, const TMatrix3& matrix, float alpha, unsigned colour, int direction,
                        TShader* shader) {
    if (a)
        a->Draw(matrix, alpha, colour, direction, shader);
}

bool AnimationEntryHasData(TGAnimation* a) { return a && !a->GetDataObject().IsEmpty(); }

void AnimationEntrySetPosition(TGAnimation* a, const wxPoint& position, float size) {
    if (a)
        a->SetPosition(position, size);
}

void AnimationEntryHide(TGAnimation* a, int entity) { TGAnimation::HideAnimation(a, entity); }

// Returns null without touching position when there is no current picture, for instance during the
// wait between random passes.
const TSprite* AnimationEntrySprite(TGAnimation* a, wxPoint* position) {
    if (!a || !a->GetCurrentSprite())
        return nullptr;
    if (position)
        *position = a->GetCurrentSpritePosition();
    return a->GetCurrentSprite();
}

// The size as a whole percentage with the fraction cut off, so 99.9 gives 99. No animation, a
// negative size or a non-finite one counts as 100, and values above a million are limited before
// the cast.
int AnimationEntrySizePercent(TGAnimation* a) {
    if (!a)
        return 100;
    const float s = a->GetFloat(TSAnimation::AnimationSize);
    if (!std::isfinite(s) || s < 0)
        return 100;
    return s > 1e6f ? 1000000 : static_cast<int>(s);
}

// The result tells whether the animation has a model; with a null out it serves as a plain
// question.
bool AnimationEntryModelRect(TGAnimation* a, const wxRect& frame, wxRect* out) {
    if (!a || !a->GetModelAnimation())
        return false;
    if (out)
        *out = a->GetModelAnimation()->GetCurrentRect(frame);
    return true;
}

// As with the model rectangle, false leaves out unchanged. The size is asked for this animation's
// instance, since a system is addressed by instance.
bool AnimationEntryBonesRect(TGAnimation* a, wxRect* out) {
    if (!a || !a->GetBonesSystem())
        return false;
    if (out)
        *out = a->GetBonesSystem()->GetSize(a->GetBonesInstance());
    return true;
}
