// The list contents of the graphical console's inspection panels: plain and
// searchable lists of game objects, the fill function that filters them by a
// search field, and the sound list that mirrors what the audio engine plays.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "data/brnobjref.h"
#include "fonts/fxtags.h"
#include "gui/listbox.h"

class TBList;
class TextBox;
class TSoundBase;

namespace soundengine {
class AudioBus;
class AudioMixer;
}  // namespace soundengine

class TFFMPEGSoundItem;

// True when part occurs in text, letters compared after tolower; false
// when either is empty.
bool contains(const char* text, const char* part);

// A plain list of objects; the marked row carries the "play.png" icon.
class BrnObjProvider : public DataProvider {
public:
    size_t GetCount() override { return items.size(); }
    const char* GetItemAt(size_t row) override;
    void MoveItem(size_t, size_t) override {}
    void RenameItem(size_t, const std::string&) override {}
    void RenderAttachments(rect r, int row, CssSkinnedObject* skinned, bool, bool) override;
    void SelectionChanged(const std::vector<size_t>&) override {}

    int markedRow = -1;
    std::vector<TBrnObjRef> items;
};

// Objects filled through SearchDataProvider: the search text is highlighted
// in each name, the marked row's text is drawn in its own colour, and
// conditions and values show their state at the row's end.
class SearchableBrnObjProvider : public DataProvider {
public:
    size_t GetCount() override { return items.size(); }
    const char* GetItemAt(size_t row) override;
    void MoveItem(size_t, size_t) override {}
    void RenameItem(size_t, const std::string&) override {}
    void RenderAttachments(rect r, int row, CssSkinnedObject* skinned, bool, bool) override;
    void SelectionChanged(const std::vector<size_t>& selection) override;
    // The toolkit hands hovered before selected.
    void RenderItem(int row, const rect& r, CssSkinnedObject* skinned, bool hovered, bool selected, int x, int y,
                    GLCharBuffer& buffer) override;
    bool OwnRenderer() override { return true; }

    // The object of the list box's selected row; empty without one.
    TBrnObjRef GetCurrentObject() const;
    // Every selection handler, in order, with its own copy of object.
    void Notify(const TBrnObjRef& object) const;

    std::vector<std::function<void(TBrnObjRef)>> selectionHandlers;
    int markedRow = -1;
    std::vector<TBrnObjRef> items;
    std::vector<std::vector<region>> matchRanges;
};

// Refills provider from source: with a search text, only the objects whose
// names contain it ignoring case, each with the byte ranges where it occurs
// exactly (overlapping ones too). search may be null (no filter).
void SearchDataProvider(const TBList& source, SearchableBrnObjProvider* provider, TextBox* search);

// What a condition row shows at its end: one icon, or the evaluated one with
// "condition-linked.png" over it for a condition that is not a variable.
std::vector<std::string> ConditionIcons(const TBrnObjRef& condition);
// What a value row shows at its end: its string, "R" for a random value, or
// its number with two decimals when ValueFloat has a fraction above 0.01.
std::string ValueStateText(const TBrnObjRef& value);

// The sound list: one row per playing sound, per bus of every running bus
// tree and per mixer. Row texts and icon states are taken while the audio
// locks are held (Collect); the rows keep no pointer into the audio engine.
class SoundDataProvider : public DataProvider {
public:
    enum Icon : int { iconNone = -1, iconStop = 0, iconPause = 1, iconPlay = 2 };

    size_t GetCount() override { return rows.size(); }
    const char* GetItemAt(size_t row) override;
    void MoveItem(size_t, size_t) override {}
    void RenameItem(size_t, const std::string&) override {}
    void RenderAttachments(rect r, int row, CssSkinnedObject* skinned, bool, bool) override;
    void SelectionChanged(const std::vector<size_t>&) override {}

    // Replaces the rows by those of the lists below, which the caller filled
    // under the audio locks and still holds them for; empties the lists.
    void TakeRows();
    // Empties the lists and the rows, then collects the manager's sounds, the
    // running bus trees and the mixers under its item lock and AudioBusLock.
    void Collect(TSoundBase* manager);

    // Working lists, valid only while the locks are held.
    std::vector<TFFMPEGSoundItem*> sounds;
    std::vector<soundengine::AudioBus*> buses;
    std::vector<soundengine::AudioMixer*> mixers;
    std::vector<int> depths;

    std::vector<std::string> rows;
    std::vector<int> icons;
};

// Appends the tree below bus (a random bus's candidates are its children)
// or mixer, depth first, with each node's depth.
void AddPlusSubs(std::vector<soundengine::AudioBus*>& buses, std::vector<int>& depths, soundengine::AudioBus* bus,
                 int depth);
void AddPlusSubs(std::vector<soundengine::AudioMixer*>& mixers, std::vector<int>& depths,
                 soundengine::AudioMixer* mixer, int depth);

// What a sound row shows, read from a sound item and its bridge.
struct SoundRowValues {
    std::string name;
    double volume = 0, effective = 0, position = 0, duration = 0;
    bool loop = false, through = false, fading = false;
    double fadeTarget = 0, scale = 1;
    int fadeStep = 0, fadeSteps = 0;
};
SoundRowValues SoundValuesOf(TFFMPEGSoundItem& item);

// Row texts of the sound list.
std::string SoundRowText(const SoundRowValues& v);
std::string BusRowText(soundengine::AudioBus& bus, int depth);
std::string MixerRowText(soundengine::AudioMixer& mixer, int depth);
