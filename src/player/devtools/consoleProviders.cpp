// The list contents of the graphical console's panels.
#include "player/devtools/consoleProviders.h"

#include <array>
#include <cctype>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "audio/soundFFMPEG.h"
#include "audio/soundengine.h"
#include "data/schema/condition.h"
#include "fonts/font.h"
#include "gui/colorconv.h"
#include "gui/guidraw.h"
#include "gui/skinmanager.h"
#include "gui/smallcomponents.h"
#include "gui/textedit.h"

namespace {

constexpr int kProvConditionTable = 10, kProvValueTable = 20;
constexpr unsigned kProvMarkedColour = 0x6666FF, kProvMatchColour = 0x1EE5;

// Where a row's icon goes: left of the text, inside the padding the list box
// keeps for it.
point iconAt(const rect& r, CssSkinnedObject* skinned) {
    // A null skinned counts as zero padding, so a caller need not test it first.
    const float left = skinned ? skinned->padding[0] : 0.0f, top = skinned ? skinned->padding[1] : 0.0f;
    // Truncated so the icon starts on a whole pixel. With the left padding of 24 that keepIconRoom
    // sets, a row at r.x = 100 puts the icon at 104, inside the 24 units the text leaves free.
    return point(std::trunc(r.x - 20.0f + left), r.y + top);
}

// Draws nothing while no skin manager exists.
void glyph(const point& at, const char* name) {
    if (SkinManager::instance)
        SkinManager::instance->DoGlyph(at, name, 0xFFFFFF);
}

// Called on each draw instead of once at set-up, because owner may be null or change. Repeating it
// is harmless, as it stores the same value. The 24 belongs together with the 20 in iconAt: change
// one and the icon moves against the text.
void keepIconRoom(ListBox* owner) {
    if (owner)
        owner->padding[0] = 24.0f;
}

// printf into a string of any length.
std::string formatted(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Formats twice, first to measure and then to write. The first vsnprintf uses up args, so the
// second needs its own copy, taken before either pass runs. A format error or an empty result
// gives an empty string.
std::string formatted(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    const int n = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    std::string out;
    if (n > 0) {
        // vsnprintf also writes a terminating zero, so one byte more is reserved here and cut off
        // again afterwards.
        out.resize(size_t(n) + 1);
        std::vsnprintf(out.data(), out.size(), format, again);
        out.resize(size_t(n));
    }
    va_end(again);
    return out;
}

// Three spaces for each level, so depth 2 gives six. A negative depth counts as 0, which keeps the
// conversion to size_t from producing a huge length.
std::string indentation(int depth) { return std::string(size_t(depth > 0 ? depth : 0) * 3, ' '); }

// Null stands for no icon: iconNone and unknown states end there, and the caller skips the
// drawing.
const char* iconName(int state) {
    switch (state) {
    case SoundDataProvider::iconPlay: return "play.png";
    case SoundDataProvider::iconPause: return "pause.png";
    case SoundDataProvider::iconStop: return "stop.png";
    default: return nullptr;
    }
}

}  // namespace

// Looks for the first byte of part, then compares the rest from there. The work is done on
// unsigned bytes, since a negative char would index before the start of the table.
bool contains(const char* text, const char* part) {
    if (!text || !part || !*text || !*part)
        return false;
    // tolower of the C locale, as a table: this runs for every name at every
    // keystroke of a search field.
    static const auto lower = [] {
        std::array<unsigned char, 256> t{};
        for (int c = 0; c < 256; ++c)
            t[size_t(c)] = (unsigned char)std::tolower(c);
        return t;
    }();
    const auto* p = reinterpret_cast<const unsigned char*>(part);
    const unsigned char first = lower[p[0]];
    for (const auto* t = reinterpret_cast<const unsigned char*>(text); *t; ++t) {
        if (lower[*t] != first)
            continue;
        const unsigned char* a = t + 1;
        const unsigned char* b = p + 1;
        // The end of text needs no test of its own: its zero byte differs from every remaining
        // byte of part, so the loop stops there at the latest.
        while (*b && lower[*a] == lower[*b]) {
            ++a;
            ++b;
        }
        if (!*b)
            return true;
        // Text ran out before part did. Each later start has even fewer bytes left, so the search
        // can end at once: "abc" in "xxab" stops at the a.
        if (!*a)
            return false;
    }
    return false;
}

// ---------------------------------------------------------------- BrnObjProvider

const char* BrnObjProvider::GetItemAt(size_t row) { return row < items.size() ? items[row].GetName().mb_str() : ""; }

void BrnObjProvider::RenderAttachments(rect r, int row, CssSkinnedObject* skinned, bool, bool) {
    keepIconRoom(owner);
    // The default markedRow of -1 equals no drawn row, so an unmarked list shows no icon.
    if (row == markedRow)
        glyph(iconAt(r, skinned), "play.png");
}

// ---------------------------------------------------------------- SearchableBrnObjProvider

const char* SearchableBrnObjProvider::GetItemAt(size_t row) {
    return row < items.size() ? items[row].GetName().mb_str() : "";
}

// The selection is checked against items because a refill can leave the list box with a row past
// the new end. That case, like a missing owner, gives an empty reference.
TBrnObjRef SearchableBrnObjProvider::GetCurrentObject() const {
    const int row = owner ? owner->GetSelection() : -1;
    return row >= 0 && size_t(row) < items.size() ? items[size_t(row)] : TBrnObjRef();
}

void SearchableBrnObjProvider::Notify(const TBrnObjRef& object) const {
    // A handler may refill this provider: it runs over a copy of the list.
    const std::vector<std::function<void(TBrnObjRef)>> handlers = selectionHandlers;
    // Calling an empty std::function would throw, so empty entries are skipped.
    for (const auto& h : handlers)
        if (h)
            h(object);
}

// The argument serves for its count alone; the object comes from the owner's own selection. With
// no row or several rows selected, handlers get an empty object and must cope with it.
void SearchableBrnObjProvider::SelectionChanged(const std::vector<size_t>& selection) {
    Notify(selection.size() == 1 ? GetCurrentObject() : TBrnObjRef());
}

// Draws the background, then the name in pieces from left to right: plain text, a match, plain
// text again. at marks the first byte not yet drawn and offset the width drawn so far, and the two
// must advance together.
void SearchableBrnObjProvider::RenderItem(int row, const rect& r, CssSkinnedObject* skinned, bool hovered,
                                          bool selected, int x, int y, GLCharBuffer& buffer) {
    if (!skinned)
        return;
    // Comes before the font check, so a row without a font or an item still gets its background.
    skinned->DoFill(r, true, hovered, selected, false, row);
    TFreetypeFont* font = skinned->font;
    if (!font || row < 0 || size_t(row) >= items.size())
        return;
    SearchParent(dynamic_cast<Component*>(skinned), font);
    // The font outlives this call, so its text colour is put back on both paths that lead out
    // after this point.
    const int savedText = font->textColor;
    font->textColor = row == markedRow ? int(kProvMarkedColour) : int(skinned->GetTextColor());
    const char* text = GetItemAt(size_t(row));
    const char* end = text + utf8Cut(text, std::strlen(text), ListBox::kMaxRowBytes);
    // items is public and can be filled without matchRanges. Such rows are drawn in one piece,
    // without highlights.
    if (size_t(row) >= matchRanges.size()) {
        font->RenderString_i(float(x), float(y), text, end, 1, nullptr, 0, &buffer, true, nullptr);
        font->textColor = savedText;
        return;
    }
    float offset = 0;
    const char* at = text;
    for (const region& g : matchRanges[size_t(row)]) {
        const char* from = text + g.start;
        const char* to = text + g.end;
        // Ranges may overlap, and drawing one that starts before at would repeat text. The first
        // such range, or one reaching past the cut at end, finishes the highlighting, and the rest
        // is drawn plain below. For "aa" in "aaa" the ranges are 0 to 2 and 1 to 3: the first is
        // highlighted, the second stops the loop, and the last a is plain.
        if (from < at || to > end)
            break;
        if (from > at) {
            font->RenderString_i(float(x) + offset, float(y), at, from, 1, nullptr, 0, nullptr, true, nullptr);
            offset += float(font->StringLength(at, from));
        }
        const float width = float(font->StringLength(from, to));
        // The box has to be drawn before the text, or it would cover the match.
        guiPainter().BoxF(float(x) + offset, r.y, width, r.height, kProvMatchColour, 0.5f);
        const int savedBg = font->bgColor;
        // Mixed by the same half as the box, so the font's background colour follows what now lies
        // behind the letters.
        font->bgColor = interpolate(int(kProvMatchColour), savedBg, 0.5f);
        font->RenderString_i(float(x) + offset, float(y), from, to, 1, nullptr, 0, nullptr, true, nullptr);
        font->bgColor = savedBg;
        offset += width;
        at = to;
    }
    // Draws what follows the last match. Without any range at is still text, so the whole name is
    // drawn here.
    if (at < end)
        font->RenderString_i(float(x) + offset, float(y), at, end, 1, nullptr, 0, nullptr, true, nullptr);
    font->textColor = savedText;
}

// A variable's stored value is read directly, while other conditions are evaluated through
// TTCondition. RenderAttachments calls this for each condition row it draws, so that evaluation
// runs during drawing. The order of the names matters: both are drawn at the same point, the later
// one on top.
std::vector<std::string> ConditionIcons(const TBrnObjRef& condition) {
    if (condition.GetBool(TTCondition::ConditionIsVariable))
        return {condition.GetBool(TTCondition::ConditionValue) ? "condition-true.png" : "condition-false.png"};
    return {TTCondition(condition).IsTrue() ? "condition-true.png" : "condition-false.png", "condition-linked.png"};
}

std::string ValueStateText(const TBrnObjRef& value) {
    std::string text = value.GetStrHolder(TTValue::ValueString).mb_str();
    if (!text.empty())
        return text;
    if (value.GetBool(TTValue::ValueRandom))
        return "R";
    // Built in a string, not a fixed buffer: every integer is shown whole.
    const int number = value.GetInt(TTValue::ValueInt);
    // The digits before the point come from ValueInt, those after it from ValueFloat.
    text = std::to_string(number);
    const float whole = value.GetFloat(TTValue::ValueFloat);
    // The fraction is taken without its sign, so the digits below come out the same for negative
    // numbers: 2.75 and -2.75 both give 0.75.
    const float f = std::fabs(whole - std::trunc(whole));
    if (f > 0.01f) {
        // The integer of -0.5 is 0: its sign would be lost.
        if (number == 0 && whole < 0.0f)
            text.insert(text.begin(), '-');
        text += '.';
        // Digits are cut off, not rounded. For 0.75, int(7.5) gives 7 and int(75.0) % 10 gives 5,
        // so a ValueInt of 2 becomes "2.75".
        text += char('0' + int(f * 10.0f) % 10);
        text += char('0' + int(f * 100.0f) % 10);
    }
    return text;
}

void SearchableBrnObjProvider::RenderAttachments(rect r, int row, CssSkinnedObject* skinned, bool, bool) {
    if (row < 0 || size_t(row) >= items.size())
        return;
    const TBrnObjRef& o = items[size_t(row)];
    const int table = o.GetId().GetTable();
    if (table == kProvConditionTable) {
        // Room is made for conditions alone, since value rows draw their state at the right edge
        // and need no space before the name.
        keepIconRoom(owner);
        const point at = iconAt(r, skinned);
        for (const std::string& name : ConditionIcons(o))
            glyph(at, name.c_str());
    } else if (table == kProvValueTable) {
        TFreetypeFont* font = skinned ? skinned->font : nullptr;
        if (!font)
            return;
        const std::string text = ValueStateText(o);
        const float right = std::trunc(r.x + r.width), y = r.y + skinned->padding[1];
        const bool plain = !o.GetStrHolder(TTValue::ValueString).mb_str()[0];
        // Numbers and the "R" start at a fixed column, while strings end 10 before the right edge.
        // With right at 300, a number starts at 250 and a string 80 wide at 210.
        const float x = plain ? right - 50.0f : right - float(font->StringLength(text)) - 10.0f;
        font->RenderString_i(x, y, text.data(), text.data() + text.size(), 1, nullptr, 0, nullptr, true, nullptr);
    }
}

void SearchDataProvider(const TBList& source, SearchableBrnObjProvider* provider, TextBox* search) {
    if (!provider)
        return;
    if (provider->owner)
        provider->owner->ClearBuffer(-1);
    // Both lists are cleared and filled together, because RenderItem takes matchRanges[row] as
    // belonging to items[row].
    provider->items.clear();
    provider->matchRanges.clear();
    const std::string needle = search ? search->GetText() : std::string();
    provider->items.reserve(source.size());
    provider->matchRanges.reserve(source.size());
    for (TBrennacObject* object : source) {
        if (!object)
            continue;
        const char* name = object->GetName().mb_str();
        if (!needle.empty() && !contains(name, needle.c_str()))
            continue;
        provider->items.emplace_back(object);
        // Added for each item, even if it stays empty, to keep the two lists the same length.
        std::vector<region>& ranges = provider->matchRanges.emplace_back();
        // An empty needle would be found at every position, so the search below must not run for
        // it.
        if (needle.empty())
            continue;
        const std::string_view text(name);
        // Going on from p + 1 finds overlapping matches: "ana" in "banana" gives 1 to 4 and 3 to
        // 6. This search is case-sensitive, unlike the filter above, so "Ana" lists "banana"
        // without a range.
        for (size_t p = text.find(needle); p != std::string_view::npos; p = text.find(needle, p + 1)) {
            region g;
            g.start = p;
            g.end = p + needle.size();
            ranges.push_back(g);
        }
    }
}

// ---------------------------------------------------------------- sounds

void AddPlusSubs(std::vector<soundengine::AudioBus*>& buses, std::vector<int>& depths, soundengine::AudioBus* bus,
                 int depth) {
    // Also ends the recursion at null children.
    if (!bus)
        return;
    // The node goes in before its children, and its depth at the same moment, so that both lists
    // stay parallel. A bus with children A and B, where A has one child, gives the depths 0, 1, 2,
    // 1.
    buses.push_back(bus);
    depths.push_back(depth);
    const auto* random = dynamic_cast<soundengine::RandomBus*>(bus);
    for (soundengine::AudioBus* child : random ? random->candidates : bus->children)
        AddPlusSubs(buses, depths, child, depth + 1);
}

// The same walk for mixers. Collect passes the depths list already used for the buses, so mixer
// depths follow after all the bus depths.
void AddPlusSubs(std::vector<soundengine::AudioMixer*>& mixers, std::vector<int>& depths,
                 soundengine::AudioMixer* mixer, int depth) {
    if (!mixer)
        return;
    mixers.push_back(mixer);
    depths.push_back(depth);
    for (soundengine::AudioMixer* child : mixer->children)
        AddPlusSubs(mixers, depths, child, depth + 1);
}

// Reads the item, its bridge and its mixer directly, so these must stay alive during the call;
// Collect holds the locks around it. Without a bridge, position and duration are 0 and through is
// false.
SoundRowValues SoundValuesOf(TFFMPEGSoundItem& item) {
    SoundRowValues v;
    soundengine::AudioBusBridge* bridge = item.bridge;
    v.name = item.key.mb_str();
    v.volume = double(item.volume);
    // A missing mixer counts as a gain of 1. Volume 0.8, scale 0.5 and a mixer gain of 0.5 give
    // 0.2.
    v.effective = double(item.volume) * double(item.scale) * (item.mixer ? double(item.mixer->combinedGain) : 1.0);
    v.position = bridge ? bridge->GetOffset() / 1000.0 : 0.0;
    v.duration = bridge ? bridge->GetDuration() / 1000.0 : 0.0;
    v.loop = item.IsLoop();
    v.through = bridge && bridge->HasFinished();
    v.fading = item.fading;
    v.fadeTarget = double(item.fadeTarget);
    v.fadeStep = item.fadeElapsed;
    v.fadeSteps = item.fadeDuration;
    v.scale = double(item.scale);
    return v;
}

std::string SoundRowText(const SoundRowValues& v) {
    // The trailing space separates the fade values that may follow.
    std::string text = formatted("%s %.2f %.2f %.1f %.1f %s %s ", v.name.c_str(), v.volume, v.effective, v.position,
                                 v.duration, v.loop ? " loop" : "", v.through ? "through" : "");
    if (v.fading)
        text += formatted("%f %d/%d %f", v.fadeTarget, v.fadeStep, v.fadeSteps, v.scale);
    return text;
}

std::string BusRowText(soundengine::AudioBus& bus, int depth) {
    const std::string indent = indentation(depth);
    auto* source = dynamic_cast<soundengine::AudioSourceBus*>(&bus);
    // Offset and duration are added just for a source bus that has data; other buses end after the
    // four combined values.
    if (source && source->HasDataSource())
        return formatted("%s%s %.2f %.2f %.2f %.2f %.1f %.1f", indent.c_str(), bus.name.c_str(),
                         double(bus.combinedGain), double(bus.combinedPitch), double(bus.combinedHighpass),
                         double(bus.combinedLowpass), source->GetOffset() / 1000.0, source->GetDuration() / 1000.0);
    return formatted("%s%s %.2f %.2f %.2f %.2f", indent.c_str(), bus.name.c_str(), double(bus.combinedGain),
                     double(bus.combinedPitch), double(bus.combinedHighpass), double(bus.combinedLowpass));
}

std::string MixerRowText(soundengine::AudioMixer& mixer, int depth) {
    return formatted("%sMixer: %s %.2f %.2f %.2f %.2f", indentation(depth).c_str(), mixer.name.c_str(),
                     double(mixer.combinedGain), double(mixer.combinedPitch), double(mixer.combinedHighpass),
                     double(mixer.combinedLowpass));
}

const char* SoundDataProvider::GetItemAt(size_t row) { return row < rows.size() ? rows[row].c_str() : ""; }

void SoundDataProvider::RenderAttachments(rect r, int row, CssSkinnedObject* skinned, bool, bool) {
    keepIconRoom(owner);
    if (row < 0 || size_t(row) >= icons.size())
        return;
    // Bus and mixer rows carry iconNone, for which iconName returns null, so they get no icon.
    if (const char* name = iconName(icons[size_t(row)]))
        glyph(iconAt(r, skinned), name);
}

// Turns the pointer lists into text, in the order sounds, buses, mixers. Each row gets exactly one
// icon entry, which keeps rows and icons parallel. The pointers are used without a null check, so
// whoever fills the lists must leave nulls out, as Collect does.
void SoundDataProvider::TakeRows() {
    rows.clear();
    icons.clear();
    for (TFFMPEGSoundItem* s : sounds) {
        rows.push_back(SoundRowText(SoundValuesOf(*s)));
        // A sound without a bridge is shown as stopped.
        const int state = s->bridge ? s->bridge->state : soundengine::AudioBusBridge::kStopped;
        icons.push_back(state == soundengine::AudioBusBridge::kPlaying  ? iconPlay
                        : state == soundengine::AudioBusBridge::kPaused ? iconPause
                                                                        : iconStop);
    }
    const size_t B = buses.size();
    for (size_t k = 0; k < B; ++k) {
        rows.push_back(BusRowText(*buses[k], k < depths.size() ? depths[k] : 0));
        icons.push_back(iconNone);
    }
    for (size_t k = 0; k < mixers.size(); ++k) {
        // Mixer depths start behind the B bus depths: with three buses, the second mixer uses
        // depths[4]. A missing depth counts as 0.
        rows.push_back(MixerRowText(*mixers[k], B + k < depths.size() ? depths[B + k] : 0));
        icons.push_back(iconNone);
    }
    // The pointers may dangle once the locks are released, so they go now and the strings remain.
    sounds.clear();
    buses.clear();
    mixers.clear();
    depths.clear();
}

void SoundDataProvider::Collect(TSoundBase* manager) {
    sounds.clear();
    buses.clear();
    mixers.clear();
    depths.clear();
    if (!manager) {
        // TakeRows is not reached on this path, so the old rows have to be removed here.
        rows.clear();
        icons.clear();
        return;
    }
    // Lock order of the sound manager: its item lock, then AudioBusLock.
    wxCriticalSectionLocker items(manager->ItemLock());
    for (TSoundItem* item : manager->GetList())
        if (auto* s = dynamic_cast<TFFMPEGSoundItem*>(item))
            sounds.push_back(s);
    // Both lockers live until the function returns, so the TakeRows call at the end still runs
    // under both locks. Moving it out of their scope would let it read buses that are changing.
    wxCriticalSectionLocker busLock(AudioBusLock);
    for (soundengine::AudioBusBridge* bridge : ActiveBusses)
        if (bridge)
            AddPlusSubs(buses, depths, bridge->bus, 0);
    if (auto* ff = dynamic_cast<TSoundFFMPEG*>(manager))
        for (soundengine::AudioMixer* m : ff->GetMixers())
            AddPlusSubs(mixers, depths, m, 0);
    TakeRows();
}
