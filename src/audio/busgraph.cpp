// Buses and mixers built from audio-bus objects.
//
// A bus object's settings text is a JSON object. Every key is optional; a
// missing or empty text gives the defaults, and a key of the wrong kind is
// left at its default:
//   "volume"    number, dB (default 0)
//   "pan"       number, -1 (left) .. 1 (right)
//   "pitch"     number, semitones
//   "lowpass", "highpass"  number, filter strength 0 (off) .. 100
//   "automation" array of {"target": one of the five names above,
//                "value": position in the object's AudioBusLinkedObjects,
//                "curve": [time, value, time, value, ...]} - each time the
//                data objects are read, the value object's integer is put
//                through the curve (taken as it is without a curve) and
//                replaces the target
// Mixers (AudioBusType 1 or 6) also read
//   "effects"   array of {"type": effect type, "send": 0..1 (default 1),
//                "params": [[parameter, value], ...]}, at most four
// Other buses read
//   "file"      the sound the bus plays
//   "generator" the script class whose audio source the bus plays (when
//               there is no "file")
//   "loop"      bool
//   "random"    bool: play one of the AudioBusLinks buses, drawn at random
// A bus with neither "file" nor "generator" mixes the buses of its
// AudioBusLinks (or plays one of them, with "random").
#include "audio/busgraph.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "audio/aleffect.h"
#include "audio/almixer.h"
#include "audio/soundengine.h"
#include "base/wxlog.h"
#include "data/migration/audiobuses.h"
#include "data/schema/condition.h"
#include "data/schema/particles.h"

namespace soundengine {

namespace {

enum : int { kMixerType = 1, kOtherMixerType = 6 };
// Bus and mixer trees deeper than this are cut (they can only come from
// links that loop).
constexpr int kMaxDepth = 32;

// Covers both mixer types. buildBus uses it to turn mixers away, whereas buildMixer follows only
// links to objects of kMixerType.
bool isMixer(const TBrnObjRef& o) {
    const int t = o.GetInt(TTAudioBus::AudioBusType);
    return t == kMixerType || t == kOtherMixerType;
}

// One checked entry of "effects", held as plain data until buildMixer makes the real AudioEffect
// from it.
struct EffectDesc {
    int type = 0;
    float send = 1.0f;
    std::vector<std::pair<int, float>> params;
};

// What readSettings found, for buses and mixers alike. Mixers fill effects and leave loop, random,
// file and generator at their defaults; other buses do the reverse. The volume is in dB here, and
// buildBus turns it into a linear gain while buildMixer keeps the dB.
struct Settings {
    float volumeDb = 0.0f;
    float pan = 0.0f;
    float pitch = 0.0f;
    float lowpass = 0.0f;
    float highpass = 0.0f;
    bool loop = false;
    bool random = false;
    std::string file;
    std::string generator;
    std::vector<EffectDesc> effects;
    std::vector<AudioAutomation> automation;
};

// Values as the graph can use them: finite and in range.
float clampTarget(AudioAutomation::Target t, float v) {
    // Clamping would let a NaN through, so non-finite input becomes 0, which for volume means
    // unchanged loudness. Otherwise a volume of 30 gives 24 and a pan of -3 gives -1.
    if (!std::isfinite(v))
        return 0.0f;
    switch (t) {
    case AudioAutomation::kVolume: return std::clamp(v, -144.0f, 24.0f);
    case AudioAutomation::kPan: return std::clamp(v, -1.0f, 1.0f);
    case AudioAutomation::kPitch: return std::clamp(v, -48.0f, 48.0f);
    case AudioAutomation::kLowpass:
    case AudioAutomation::kHighpass: return std::clamp(v, 0.0f, 100.0f);
    }
    return 0.0f;
}

bool targetFromName(const char* name, AudioAutomation::Target& out) {
    // The index of the name is cast straight to the target, so this order must match the order of
    // AudioAutomation::Target. writeAutomation holds the same list for the way back.
    static const char* const names[] = {"volume", "pan", "pitch", "lowpass", "highpass"};
    for (int i = 0; i < 5; ++i)
        if (std::string(name) == names[i]) {
            out = static_cast<AudioAutomation::Target>(i);
            return true;
        }
    return false;
}

// Effect types the mixer has processors for.
bool knownEffectType(int type) {
    static const int types[] = {
        AL_EFFECT_REVERB,         AL_EFFECT_CHORUS,  AL_EFFECT_DISTORTION, AL_EFFECT_ECHO,      AL_EFFECT_FLANGER,
        AL_EFFECT_RING_MODULATOR, AL_EFFECT_AUTOWAH, AL_EFFECT_COMPRESSOR, AL_EFFECT_EQUALIZER, AL_EFFECT_EAXREVERB};
    return std::find(std::begin(types), std::end(types), type) != std::end(types);
}

void warn(const TBrnObjRef& o, const char* what) {
    BRN_LOG(1, L"Audio bus '%s': %s", o.GetName().c_str(), wxString(what));
}

// Writes out only on success, so a caller's default survives a value of the wrong kind. Integers
// count as numbers; strings and booleans do not.
bool number(const rapidjson::Value& v, float& out) {
    if (!v.IsNumber())
        return false;
    const double d = v.GetDouble();
    if (!std::isfinite(d))
        return false;
    out = static_cast<float>(d);
    return true;
}

void readNumber(const rapidjson::Value& doc, const char* key, AudioAutomation::Target t, float& out) {
    auto it = doc.FindMember(key);
    float v = 0.0f;
    // A missing key or a wrong kind leaves the default without a warning. A number out of range is
    // clamped: "volume": 40 stores 24.
    if (it != doc.MemberEnd() && number(it->value, v))
        out = clampTarget(t, v);
}

void readAutomation(const TBrnObjRef& o, const rapidjson::Value& list, Settings& s) {
    if (!list.IsArray())
        return warn(o, "\"automation\" is not a list; ignored");
    // The linked objects are fetched once, in link order, because each entry names its value
    // object by position in this list. Entries are then judged one by one: a bad one is dropped
    // with a warning and the others still count.
    TBList values;
    o.GetLinks(TTAudioBus::AudioBusLinkedObjects, eTypeOrder(0), values);
    for (const rapidjson::Value& e : list.GetArray()) {
        AudioAutomation a;
        if (!e.IsObject()) {
            warn(o, "an automation entry is not an object; ignored");
            continue;
        }
        auto target = e.FindMember("target");
        auto value = e.FindMember("value");
        if (target == e.MemberEnd() || !target->value.IsString() ||
            !targetFromName(target->value.GetString(), a.target)) {
            warn(o, "an automation entry names no known target; ignored");
            continue;
        }
        // The kind is checked before GetInt, which asserts on anything but an integer. Both ends
        // of the range matter, since the number comes from text: with three linked objects, 0 to 2
        // are accepted.
        if (value == e.MemberEnd() || !value->value.IsInt() || value->value.GetInt() < 0 ||
            static_cast<size_t>(value->value.GetInt()) >= values.size()) {
            warn(o, "an automation entry names no linked value; ignored");
            continue;
        }
        // Only the reference is kept. The integer itself is read later by evalAutomation, so the
        // target follows the object as it changes.
        a.value = TBrnObjRef(values[value->value.GetInt()]);
        auto curve = e.FindMember("curve");
        if (curve != e.MemberEnd()) {
            std::vector<float> keys;
            // A malformed curve discards the whole entry. Keeping the entry without its curve
            // would feed the raw integer to the target, which is a different meaning.
            bool ok = curve->value.IsArray();
            if (ok)
                for (const rapidjson::Value& k : curve->value.GetArray()) {
                    float f = 0.0f;
                    if (!number(k, f)) {
                        ok = false;
                        break;
                    }
                    keys.push_back(f);
                }
            if (!ok) {
                warn(o, "an automation curve is not a list of numbers; ignored");
                continue;
            }
            // The keys are a flat list of time and value in turn: [0, -60, 100, 0] puts -60 at 0
            // and 0 at 100.
            a.curve.ParseFloatArray(keys);
        }
        s.automation.push_back(std::move(a));
    }
}

void readEffects(const TBrnObjRef& o, const rapidjson::Value& list, Settings& s) {
    if (!list.IsArray())
        return warn(o, "\"effects\" is not a list; ignored");
    for (const rapidjson::Value& e : list.GetArray()) {
        // The limit is tested against the effects accepted so far, so entries that were ignored
        // use up no send. Once the list is full, the next entry ends the loop with a single
        // warning.
        if (s.effects.size() == static_cast<size_t>(kMaxSends)) {
            warn(o, "more effects than a sound has sends; the rest are ignored");
            break;
        }
        auto type = e.IsObject() ? e.FindMember("type") : e.MemberEnd();
        if (!e.IsObject() || type == e.MemberEnd() || !type->value.IsInt() || !knownEffectType(type->value.GetInt())) {
            warn(o, "an effect has no known type; ignored");
            continue;
        }
        EffectDesc d;
        d.type = type->value.GetInt();
        auto send = e.FindMember("send");
        float f = 1.0f;
        // A missing or non-numeric send leaves the full 1.0; a number is clamped, so 1.7 becomes
        // 1.
        if (send != e.MemberEnd() && number(send->value, f))
            d.send = std::clamp(f, 0.0f, 1.0f);
        auto params = e.FindMember("params");
        if (params != e.MemberEnd() && params->value.IsArray())
            for (const rapidjson::Value& p : params->value.GetArray()) {
                float v = 0.0f;
                // A pair must hold exactly two elements, and its parameter number must lie above 0
                // and below kValues. A bad pair costs only itself: the effect and its other
                // parameters stay.
                if (p.IsArray() && p.Size() == 2 && p[0].IsInt() && p[0].GetInt() > 0 &&
                    p[0].GetInt() < ALeffectProps::kValues && number(p[1], v))
                    d.params.emplace_back(p[0].GetInt(), v);
                else
                    warn(o, "an effect parameter is not a pair of a parameter and a number; ignored");
            }
        s.effects.push_back(std::move(d));
    }
}

Settings readSettings(const TBrnObjRef& o, bool mixer) {
    Settings s;
    const std::string text = o.GetStr(TTAudioBus::AudioBusSettings).mb_str();
    // Blank text is the normal way to ask for the defaults, so it returns before the parser, which
    // would report an empty document as an error and cause a warning.
    if (text.find_first_not_of(" \t\r\n") == std::string::npos)
        return s;
    rapidjson::Document doc;
    doc.Parse(text.c_str(), text.size());
    if (doc.HasParseError() || !doc.IsObject()) {
        warn(o, "the settings are not a JSON object; the defaults are used");
        return s;
    }
    // Read through a const view: rapidjson's non-const member iterators
    // compare ambiguously under C++20.
    const rapidjson::Value& root = doc;
    readNumber(doc, "volume", AudioAutomation::kVolume, s.volumeDb);
    readNumber(doc, "pan", AudioAutomation::kPan, s.pan);
    readNumber(doc, "pitch", AudioAutomation::kPitch, s.pitch);
    readNumber(doc, "lowpass", AudioAutomation::kLowpass, s.lowpass);
    readNumber(doc, "highpass", AudioAutomation::kHighpass, s.highpass);
    if (auto it = root.FindMember("automation"); it != root.MemberEnd())
        readAutomation(o, it->value, s);
    // Keys belonging to the other kind of object are passed over in silence: "effects" on a plain
    // bus or "loop" on a mixer has no influence.
    if (mixer) {
        if (auto it = root.FindMember("effects"); it != root.MemberEnd())
            readEffects(o, it->value, s);
    } else {
        if (auto it = root.FindMember("loop"); it != root.MemberEnd() && it->value.IsBool())
            s.loop = it->value.GetBool();
        if (auto it = root.FindMember("random"); it != root.MemberEnd() && it->value.IsBool())
            s.random = it->value.GetBool();
        // The length is passed along because a JSON string may contain an escaped zero character,
        // which would otherwise end the copy early.
        if (auto it = root.FindMember("file"); it != root.MemberEnd() && it->value.IsString())
            s.file.assign(it->value.GetString(), it->value.GetStringLength());
        if (auto it = root.FindMember("generator"); it != root.MemberEnd() && it->value.IsString())
            s.generator.assign(it->value.GetString(), it->value.GetStringLength());
    }
    return s;
}

// Moves the list out of the settings into a new object that the bus or mixer keeps in its values
// pointer. Null stands for nothing automated, and both evalAutomation and writeAutomation accept
// it.
AudioValues* takeAutomation(Settings& s) {
    if (s.automation.empty())
        return nullptr;
    auto* v = new AudioValues();
    v->automation = std::move(s.automation);
    return v;
}

// Each automated value, read from its value object now.
template <class F>
void evalAutomation(const AudioValues* values, F&& set) {
    if (!values)
        return;
    // Entries run in list order, so when two of them drive the same target the later one wins.
    for (const AudioAutomation& a : values->automation) {
        // An entry whose value object is gone is skipped, and its target keeps the value it had.
        if (a.value.IsEmpty())
            continue;
        // The clamp comes after the curve, so neither a curve nor a raw integer can leave the
        // range: 250 on "lowpass" without a curve arrives as 100.
        const float t = static_cast<float>(a.value.GetInt(TTValue::ValueInt));
        set(a.target, clampTarget(a.target, a.curve.empty() ? t : a.curve.eval(t)));
    }
}

// Decibels to linear amplitude: 0 gives 1, -20 gives 0.1 and 6 gives about 2.
float gainOf(float db) { return std::pow(10.0f, db / 20.0f); }

// Position of the object's id in `ids`, appended when absent; -1 for none.
int addLink(const TBrnObjRef& o, std::vector<TId>& ids) {
    if (o.IsEmpty())
        return -1;
    const TId& id = o.GetId();
    // Entries driven by the same object share one position. With ids holding A and B, asking for B
    // gives 1 and leaves the list alone, while C is appended and gives 2. These positions are what
    // readAutomation later looks up among the linked objects, so the order of ids must be kept.
    auto it = std::find(ids.begin(), ids.end(), id);
    if (it != ids.end())
        return static_cast<int>(it - ids.begin());
    ids.push_back(id);
    return static_cast<int>(ids.size() - 1);
}

using JsonWriter = rapidjson::Writer<rapidjson::StringBuffer>;

void writeValues(JsonWriter& w, float volumeDb, float pan, float pitch, float lowpass, float highpass) {
    const std::pair<const char*, float> values[] = {
        {"volume", volumeDb}, {"pan", pan}, {"pitch", pitch}, {"lowpass", lowpass}, {"highpass", highpass}};
    for (const auto& v : values) {
        w.Key(v.first);
        // JSON has no form for infinity or NaN, and rapidjson would write no value after the key.
        // The replacement is the lowest volume clampTarget allows.
        w.Double(std::isfinite(v.second) ? v.second : -144.0);
    }
}

void writeAutomation(JsonWriter& w, const AudioValues* values, std::vector<TId>& ids) {
    if (!values || values->automation.empty())
        return;
    static const char* const names[] = {"volume", "pan", "pitch", "lowpass", "highpass"};
    w.Key("automation");
    w.StartArray();
    for (const AudioAutomation& a : values->automation) {
        w.StartObject();
        w.Key("target");
        // The reverse of targetFromName, so this list needs the same order as the enumeration.
        w.String(names[a.target]);
        w.Key("value");
        // An entry without a value object is written as -1, which readAutomation refuses as naming
        // no linked value.
        w.Int(addLink(a.value, ids));
        if (!a.curve.empty()) {
            w.Key("curve");
            w.StartArray();
            // Interleaves the two parallel lists into the flat form the reader expects: times 0,
            // 100 with values -60, 0 give [0, -60, 100, 0].
            for (size_t i = 0; i < a.curve.times().size(); ++i) {
                w.Double(a.curve.times()[i]);
                w.Double(a.curve.values()[i]);
            }
            w.EndArray();
        }
        w.EndObject();
    }
    w.EndArray();
}

// Each bus that `object` links, with `object` on the path meanwhile. A link
// back to an ancestor would recurse without end and is skipped.
template <class F>
void forEachLinkedBus(const TBrnObjRef& object, std::vector<TBrnObjRef>& path, F&& visit) {
    TBList links;
    // path holds the ancestors of this object, so its size is the depth. The root comes in with 0,
    // and an object that already has 32 ancestors gets no children.
    if (path.size() >= static_cast<size_t>(kMaxDepth) ||
        !object.GetLinks(TTAudioBus::AudioBusLinks, eTypeOrder(0), links))
        return;
    // The object stays on the path only while its links are visited. The visitors recurse with
    // this same vector, so the pop at the end must match this push, or siblings would be taken for
    // ancestors.
    path.push_back(object);
    for (size_t i = 0; i < links.size(); ++i) {
        TBrnObjRef child(links[static_cast<int>(i)]);
        // Only ancestors are compared. A bus linked from two separate branches is no loop, and it
        // is built once for each of them.
        if (child.IsEmpty() || std::find(path.begin(), path.end(), child) != path.end())
            continue;
        visit(child);
    }
    path.pop_back();
}

AudioMixer* buildMixer(const TBrnObjRef& object, AudioMixer* parent, std::vector<TBrnObjRef>& path) {
    auto* m = new AudioMixer();
    m->parent = parent;
    m->name = object.GetName().c_str().mb_str();
    m->objectNumber = object.GetId().GetNr();
    // These are the fixed values from the text. Automated ones replace them later, when
    // MixerFromObject calls LoadValues on the finished tree.
    Settings s = readSettings(object, true);
    m->volumeDb = s.volumeDb;
    m->pan = s.pan;
    m->pitch = s.pitch;
    m->lowpass = s.lowpass;
    m->highpass = s.highpass;
    m->values = takeAutomation(s);
    for (const EffectDesc& d : s.effects) {
        auto* e = new AudioEffect(d.type, d.send);
        for (const auto& p : d.params)
            e->SetParam(p.first, p.second);
        m->effects.push_back(e);
    }
    forEachLinkedBus(object, path, [&](TBrnObjRef& child) {
        // The links of a mixer may also name plain buses or objects of kOtherMixerType; only those
        // of kMixerType become children, each with this mixer as its parent.
        if (child.GetInt(TTAudioBus::AudioBusType) == kMixerType)
            m->children.push_back(buildMixer(child, m, path));
    });
    return m;
}

AudioBus* buildBus(TBrnObjRef& object, std::vector<TBrnObjRef>& path) {
    // Null means there is nothing to play: an empty reference, a mixer, or below, a sound or
    // generator that could not be made. A group that links the failing bus just goes without it,
    // so one missing sound does not silence the rest.
    if (object.IsEmpty() || isMixer(object))
        return nullptr;
    Settings s = readSettings(object, false);
    AudioBus* bus = nullptr;
    // The kind of bus is chosen in this order: "file" wins over "generator", and "random" matters
    // only when both are absent.
    if (!s.file.empty()) {
        bus = AudioSourceBus::FromFile(s.file, s.loop);
        if (!bus)
            BRN_LOG(0, L"Audio bus '%s': cannot read its sound '%s'", object.GetName().c_str(), wxString(s.file));
        if (!bus)
            return nullptr;
    } else if (!s.generator.empty()) {
        bus = GeneratorBus::Create(s.generator, object);
        // Kept so that Serialize can write the "generator" key again.
        if (bus)
            bus->generatorClass = s.generator;
        if (!bus)
            BRN_LOG(0, L"Audio bus '%s': no audio source of the class '%s'", object.GetName().c_str(),
                    wxString(s.generator));
        if (!bus)
            return nullptr;
        bus->looping = s.loop;
    } else {
        // A second pointer to the same bus, null for a plain group. It decides below whether the
        // linked buses become candidates for the draw or children that are mixed.
        RandomBus* random = s.random ? new RandomBus() : nullptr;
        bus = random ? random : new AudioGroupBus();
        bus->looping = s.loop;
        forEachLinkedBus(object, path, [&](TBrnObjRef& child) {
            if (AudioBus* c = buildBus(child, path))
                (random ? random->candidates : bus->children).push_back(c);
        });
        // The draw has to wait until the loop has collected the candidates.
        if (random)
            random->Pick(object.GetId().GetNr());
    }
    bus->name = object.GetName().c_str().mb_str();
    bus->object = object;
    // A bus holds linear gain, unlike a mixer, so the dB of the settings are converted here and
    // Serialize converts them back. This block runs for each kind of bus once it exists.
    bus->gain = gainOf(s.volumeDb);
    bus->pan = s.pan;
    bus->pitch = s.pitch;
    bus->lowpass = s.lowpass;
    bus->highpass = s.highpass;
    bus->values = takeAutomation(s);
    return bus;
}

}  // namespace

void brnFreeAudioValues(AudioValues* values) { delete values; }

AudioBus* brnBuildBus(TBrnObjRef& object) {
    std::vector<TBrnObjRef> path;
    AudioBus* bus = buildBus(object, path);
    if (bus) {
        // Update goes first, so that automated values have replaced the fixed ones throughout the
        // tree before UpdateValues runs. A failed build skips both and returns null.
        bus->Update();
        bus->UpdateValues(nullptr);
    }
    return bus;
}

AudioMixer* AudioMixer::MixerFromObject(TBrnObjRef object) {
    std::vector<TBrnObjRef> path;
    AudioMixer* m = buildMixer(object, nullptr, path);
    // The same order as in brnBuildBus: the automation is read into the whole tree before
    // UpdateValues runs. buildMixer returns a new mixer for whatever object it gets, so no null
    // check is needed.
    m->LoadValues();
    m->UpdateValues();
    return m;
}

void AudioMixer::LoadValues() {
    // An automated value replaces the member rather than adding to it, and the volume stays in dB.
    // Targets without automation keep what they had, and the children follow with their own lists.
    evalAutomation(values, [this](AudioAutomation::Target t, float v) {
        switch (t) {
        case AudioAutomation::kVolume: volumeDb = v; break;
        case AudioAutomation::kPan: pan = v; break;
        case AudioAutomation::kPitch: pitch = v; break;
        case AudioAutomation::kLowpass: lowpass = v; break;
        case AudioAutomation::kHighpass: highpass = v; break;
        }
    });
    for (AudioMixer* c : children)
        c->LoadValues();
}

// Writes this mixer alone, in the form readSettings accepts; its children are not part of the
// text. The numbers are the members as they stand now, so after LoadValues they include the latest
// automated values. Value objects are appended to ids as writeAutomation meets them.
void AudioMixer::Serialize(std::string& text, std::vector<TId>& ids) const {
    rapidjson::StringBuffer buffer;
    JsonWriter w(buffer);
    w.StartObject();
    writeValues(w, volumeDb, pan, pitch, lowpass, highpass);
    if (!effects.empty()) {
        w.Key("effects");
        w.StartArray();
        for (const AudioEffect* e : effects) {
            w.StartObject();
            w.Key("type");
            w.Int(e->Type());
            w.Key("send");
            w.Double(e->sendGain);
            w.Key("params");
            w.StartArray();
            for (const auto& p : e->Params()) {
                w.StartArray();
                w.Int(p.first);
                w.Double(p.second);
                w.EndArray();
            }
            w.EndArray();
            w.EndObject();
        }
        w.EndArray();
    }
    writeAutomation(w, values, ids);
    w.EndObject();
    text.assign(buffer.GetString(), buffer.GetSize());
}

void AudioBus::Serialize(std::string& text, std::vector<TId>& ids) const {
    rapidjson::StringBuffer buffer;
    JsonWriter w(buffer);
    w.StartObject();
    // Undoes gainOf: a gain of 0.1 is written as -20. The floor of 1e-8 keeps the logarithm finite
    // for a silent bus, which is written as about -160 and clamped to -144 when read back.
    writeValues(w, 20.0f * std::log10(std::max(gain, 1e-8f)), pan, pitch, lowpass, highpass);
    // The object's own class tells which key to write. A bus that is neither a file nor a
    // generator gets no source key, and so reads back as a group or, with "random", as a
    // RandomBus.
    if (const auto* source = dynamic_cast<const AudioSourceBus*>(this)) {
        w.Key("file");
        w.String(source->sourcePath.c_str(), static_cast<rapidjson::SizeType>(source->sourcePath.size()));
    } else if (!generatorClass.empty()) {
        w.Key("generator");
        w.String(generatorClass.c_str(), static_cast<rapidjson::SizeType>(generatorClass.size()));
    }
    w.Key("loop");
    w.Bool(looping);
    if (dynamic_cast<const RandomBus*>(this)) {
        w.Key("random");
        w.Bool(true);
    }
    writeAutomation(w, values, ids);
    w.EndObject();
    text.assign(buffer.GetString(), buffer.GetSize());
}

void AudioBus::Update() {
    evalAutomation(values, [this](AudioAutomation::Target t, float v) {
        switch (t) {
        // Automation delivers dB while the bus keeps linear gain, so volume is the one target that
        // needs converting. The result replaces the fixed gain, and the children are then updated
        // from their own lists.
        case AudioAutomation::kVolume: gain = gainOf(v); break;
        case AudioAutomation::kPan: pan = v; break;
        case AudioAutomation::kPitch: pitch = v; break;
        case AudioAutomation::kLowpass: lowpass = v; break;
        case AudioAutomation::kHighpass: highpass = v; break;
        }
    });
    for (AudioBus* c : children)
        c->Update();
}

}  // namespace soundengine

namespace {

// Older games store bus settings in earlier forms; the data migration has
// them rewritten by the same builders and writers that play them, so what a
// migrated game holds is what this engine reads back.
class TEngineBusSerializer : public TAudioBusSerializer {
public:
    bool Serialize(const TBrnObjRef& object, bool mixer, std::string& text, std::vector<TId>& ids) const override {
        TBrnObjRef bus = object;
        // Both outputs are emptied first, so a false return leaves nothing from an earlier object
        // in them.
        text.clear();
        ids.clear();
        if (mixer) {
            // The whole tree is built although only its top is written; the unique_ptr releases it
            // on either way out.
            std::unique_ptr<soundengine::AudioMixer> m(soundengine::AudioMixer::MixerFromObject(bus));
            if (!m)
                return false;
            m->Serialize(text, ids);
            return true;
        }
        std::unique_ptr<soundengine::AudioBus> tree(soundengine::AudioBus::BusFromObject(bus));
        if (!tree)
            return false;
        tree->Serialize(text, ids);
        return true;
    }
};

// Registered by address below, so it needs static storage, and it stands before
// kEngineBusSerializerSet because objects in one source file are initialized in order of
// definition.
const TEngineBusSerializer kEngineBusSerializer;
// Any program that plays sound migrates through the engine's own forms.
const bool kEngineBusSerializerSet = (brnSetAudioBusSerializer(&kEngineBusSerializer), true);

}  // namespace
