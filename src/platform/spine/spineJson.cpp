// Skeleton JSON: bones, slots, skins with their attachments, and
// animations with their timelines. Every name, index and count in the file
// is checked against what it refers to; the first fault ends the read.
#include <rapidjson/document.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <unordered_map>

#include "platform/spine/spineTimelines.h"

namespace spine {

namespace {

using Value = rapidjson::Value;

// Carries the text of the first error out of however many nested calls are running. fault() throws
// it, and readSkeletonData() catches it, copies why into its error text and returns null. The
// helpers below therefore have no error result: once one of them returns, its value has passed its
// checks.
struct Fault {
    String why;
};

// The [[noreturn]] mark lets findIndex() and the digit lambda in hexByte() end in a fault() with
// no value returned after it. Code after a failed test relies on this too: it goes straight on to
// use what was tested, so no path may come back from here.
[[noreturn]] void fault(const String& why) { throw Fault{why}; }

// Reads an optional number. A missing key gives the fallback as it is, so callers pass defaults in
// the file's own units and multiply by scale afterwards. A JSON null counts as a wrong type here,
// unlike in text(). The map must already be known to be an object, which FindMember() takes for
// granted.
float num(const Value& map, const char* key, float fallback) {
    const auto it = map.FindMember(key);
    if (it == map.MemberEnd())
        return fallback;
    if (!it->value.IsNumber())
        fault(String("\"") + key + "\" is not a number");
    const double v = it->value.GetDouble();
    // Tested on the double, before narrowing, so the float that comes out is finite. The limit
    // itself passes: 1e9 is accepted, 1.5e9 is a fault.
    if (!std::isfinite(v) || std::fabs(v) > 1e9)
        fault(String("\"") + key + "\" is out of range");
    return static_cast<float>(v);
}

int integer(const Value& map, const char* key, int fallback) {
    const auto it = map.FindMember(key);
    if (it == map.MemberEnd())
        return fallback;
    // IsInt() wants a number written as a whole one that fits 32 bits: 3 passes, while 3.0 and
    // 3000000000 are faults.
    if (!it->value.IsInt())
        fault(String("\"") + key + "\" is not an integer");
    return it->value.GetInt();
}

bool boolean(const Value& map, const char* key, bool fallback) {
    const auto it = map.FindMember(key);
    if (it == map.MemberEnd())
        return fallback;
    if (!it->value.IsBool())
        fault(String("\"") + key + "\" is not true or false");
    return it->value.GetBool();
}

// Treats a JSON null like a missing key, which the number and boolean readers do not. An
// attachment key whose name is null therefore reads as the fallback instead of ending the read.
String text(const Value& map, const char* key, const String& fallback) {
    const auto it = map.FindMember(key);
    if (it == map.MemberEnd() || it->value.IsNull())
        return fallback;
    if (!it->value.IsString())
        fault(String("\"") + key + "\" is not a text");
    // The length is passed along, so a text with an escaped zero character inside is kept whole
    // and not cut at it.
    return String(it->value.GetString(), it->value.GetStringLength());
}

// The shared body of array() and object(): kind points to the type test of Value to apply, and
// what finishes the message. Null means the key is absent; a value of another type, JSON null
// included, is a fault. The result points into the parsed document and is good only as long as
// that lives.
const Value* member(const Value& map, const char* key, bool (Value::*kind)() const, const char* what) {
    const auto it = map.FindMember(key);
    if (it == map.MemberEnd())
        return nullptr;
    if (!(it->value.*kind)())
        fault(String("\"") + key + "\" is not " + what);
    return &it->value;
}
const Value* array(const Value& map, const char* key) { return member(map, key, &Value::IsArray, "a list"); }
const Value* object(const Value& map, const char* key) { return member(map, key, &Value::IsObject, "an object"); }

// Copies a list of numbers, multiplying each by scale after its check. Pass 1.0f for lists that
// hold more than distances, such as uvs, curve points or weighted vertices. The 1e9 limit applies
// to the number as written, which also keeps later casts of unscaled values to int in range.
std::vector<float> floats(const Value& list, float scale) {
    std::vector<float> out;
    out.reserve(list.Size());
    for (const Value& v : list.GetArray()) {
        if (!v.IsNumber() || !std::isfinite(v.GetDouble()) || std::fabs(v.GetDouble()) > 1e9)
            fault("a vertex list holds something other than a number");
        out.push_back(static_cast<float>(v.GetDouble()) * scale);
    }
    return out;
}

// Reads the two digits at and at + 1 as a share of 255: "80" is 8 * 16 + 0 = 128, about 0.502, and
// "ff" is 1. The position is not checked here; readColor() has tested the length first.
float hexByte(const String& s, size_t at) {
    auto digit = [&](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        fault("bad colour \"" + s + "\"");
    };
    return float(digit(s[at]) * 16 + digit(s[at + 1])) / 255.0f;
}

// "RRGGBBAA" (or "RRGGBB" when alpha is not wanted).
void readColor(const String& s, Color& c, bool alpha) {
    // The length must fit exactly, so eight digits are refused where alpha is not wanted and six
    // where it is. This test also guards the fixed positions read below. Without alpha, c.a keeps
    // the value it came with.
    if (s.size() != (alpha ? 8u : 6u))
        fault("bad colour \"" + s + "\"");
    c.r = hexByte(s, 0), c.g = hexByte(s, 2), c.b = hexByte(s, 4);
    if (alpha)
        c.a = hexByte(s, 6);
}

// Searches from the front and gives the first match, so the cost grows with the list. The
// constraint lists use it; bones and slots go through the maps of Reader instead.
template <class T>
int findIndex(const std::vector<T*>& list, const String& name, const char* what) {
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i]->name == name)
            return static_cast<int>(i);
    fault(String(what) + " \"" + name + "\" does not exist");
}

// Fills one SkeletonData from one parsed document. The sections share state: the name maps grow as
// bones and slots are read, linked holds meshes that still wait for a parent, spent adds up keyed
// items and unapplied gathers notes. The maps and the sum are not reset, so each document needs a
// Reader of its own, as readSkeletonData() makes.
class Reader {
public:
    Reader(AttachmentLoader& loader, float scale) : loader(loader), scale(scale) {}

    // The order of the sections follows who names whom, whatever their order in the JSON: slots
    // name bones, constraints name bones and slots, skins name slots and constraints, animations
    // name all of these. Reading one earlier would fault on names that do exist. A fault leaves
    // data half filled, and the caller then drops it.
    void read(const Value& root, SkeletonData& data) {
        if (!root.IsObject())
            fault("the skeleton is not a JSON object");
        if (const Value* s = object(root, "skeleton")) {
            data.hash = text(*s, "hash", "");
            data.version = text(*s, "spine", "");
            data.x = num(*s, "x", 0), data.y = num(*s, "y", 0);
            data.width = num(*s, "width", 0), data.height = num(*s, "height", 0);
        }
        if (const Value* bones = array(root, "bones"))
            for (const Value& b : bones->GetArray())
                readBone(b, data);
        if (const Value* slots = array(root, "slots"))
            for (const Value& s : slots->GetArray())
                readSlot(s, data);
        if (const Value* list = array(root, "ik"))
            for (const Value& c : list->GetArray())
                readIk(c, data);
        if (const Value* list = array(root, "transform"))
            for (const Value& c : list->GetArray())
                readTransform(c, data);
        if (const Value* list = array(root, "path"))
            for (const Value& c : list->GetArray())
                readPath(c, data);
        if (const Value* list = array(root, "physics"); list && list->Size() > 0)
            note("physics constraints are not applied");
        // Skins come in two layouts: a list of objects with "name" and "attachments", or an object
        // whose member names are the skin names and whose values are the attachments themselves.
        // The member is looked up directly because array() or object() would fault on the other
        // layout.
        if (const auto it = root.FindMember("skins"); it != root.MemberEnd()) {
            if (it->value.IsArray()) {
                for (const Value& s : it->value.GetArray()) {
                    if (!s.IsObject())
                        fault("a skin is not an object");
                    const String name = text(s, "name", "");
                    if (name.empty())
                        fault("a skin has no name");
                    const Value* att = object(s, "attachments");
                    readSkin(name, att, data);
                    // readSkin() has just appended this skin, so back() is the one meant.
                    // Constraints were read before the skins, so their names can be resolved here.
                    readSkinConstraints(s, *data.skins.back(), data);
                }
            } else if (it->value.IsObject()) {
                for (const auto& s : it->value.GetObject()) {
                    if (!s.value.IsObject())
                        fault("a skin is not an object");
                    readSkin(String(s.name.GetString(), s.name.GetStringLength()), &s.value, data);
                }
            } else {
                fault("\"skins\" is neither a list nor an object");
            }
        }
        // Has to be set before linkMeshes(), which falls back on it for linked meshes that name no
        // skin.
        data.defaultSkin = data.findSkin("default");
        // Waits for the last skin, because a linked mesh may name a parent in a skin that comes
        // after its own. It goes before the animations, because deform keys are sized and built
        // from the vertices of the attachment they move.
        linkMeshes(data);
        if (const Value* animations = object(root, "animations"))
            for (const auto& a : animations->GetObject()) {
                if (!a.value.IsObject())
                    fault("an animation is not an object");
                readAnimation(String(a.name.GetString(), a.name.GetStringLength()), a.value, data);
            }
    }

    // Notes on things that were read or skipped but have no effect. readSkeletonData() moves them
    // into the result once the whole read has succeeded.
    std::vector<String> unapplied;

private:
    // Bones and slots are looked up by name through maps: a file may hold
    // many thousands of them.
    int indexOf(const std::vector<BoneData*>&, const String& name, const char* what) const {
        // The list argument only picks the overload; the answer comes from the map. readBone()
        // must therefore put each bone into both, under the same index.
        return lookUp(boneIndex, name, what);
    }
    int indexOf(const std::vector<SlotData*>&, const String& name, const char* what) const {
        return lookUp(slotIndex, name, what);
    }
    // Lists of other types, here the constraints, land in this overload. For bones and slots the
    // plain overloads above match equally well and are preferred over a template.
    template <class T>
    int indexOf(const std::vector<T*>& list, const String& name, const char* what) const {
        return findIndex(list, name, what);
    }
    static int lookUp(const std::unordered_map<String, int>& map, const String& name, const char* what) {
        const auto it = map.find(name);
        if (it == map.end())
            fault(String(what) + " \"" + name + "\" does not exist");
        return it->second;
    }
    // Name to position in data.bones and data.slots. Positions are stored, not pointers, so
    // neither list may be reordered or have entries removed while the reader works.
    std::unordered_map<String, int> boneIndex, slotIndex;

    // One text per kind of thing read but not applied.
    void note(const String& what) {
        // Whole texts are compared. A note that carries a name is kept once per name, while the
        // fixed physics text appears once although both the skeleton and its animations can raise
        // it.
        if (std::find(unapplied.begin(), unapplied.end(), what) == unapplied.end())
            unapplied.push_back(what);
    }

    // Reads what the constraint kinds share. It runs before k joins the list, so a match in others
    // is a true duplicate. The name is set first because later messages quote it. Names need to
    // differ within one kind only: an IK and a path constraint may share one.
    template <class T>
    void readConstraintCommon(const Value& c, T& k, const std::vector<T*>& others, const char* kind) {
        if (!c.IsObject())
            fault(String("a ") + kind + " constraint is not an object");
        k.name = text(c, "name", "");
        if (k.name.empty())
            fault(String("a ") + kind + " constraint has no name");
        for (const T* other : others)
            if (other->name == k.name)
                fault(String(kind) + " constraint \"" + k.name + "\" is defined twice");
        k.order = integer(c, "order", 0);
        k.skinRequired = boolean(c, "skin", false);
    }

    // Gives the bones in the order of the file, which readIk() relies on to tell parent from
    // child. The result has at least one entry, and its pointers are those held in data.bones.
    std::vector<BoneData*> constrainedBones(const Value& c, const SkeletonData& data, const String& name) {
        std::vector<BoneData*> out;
        const Value* list = array(c, "bones");
        if (!list || list->Size() == 0)
            fault("constraint \"" + name + "\" has no bones");
        for (const Value& b : list->GetArray()) {
            if (!b.IsString())
                fault("constraint \"" + name + "\" names a bone that is not a text");
            out.push_back(data.bones[size_t(indexOf(data.bones, String(b.GetString(), b.GetStringLength()), "bone"))]);
        }
        return out;
    }

    void readIk(const Value& c, SkeletonData& data) {
        auto k = std::make_unique<IkConstraintData>();
        readConstraintCommon(c, *k, data.ikConstraints, "IK");
        k->bones = constrainedBones(c, data, k->name);
        // An empty list was already refused by constrainedBones(), so one or two bones remain.
        // With two, the parent has to come first: a list of child then parent is a fault.
        if (k->bones.size() > 2 || (k->bones.size() == 2 && k->bones[1]->parent != k->bones[0]))
            fault("IK constraint \"" + k->name + "\" needs one bone or a bone and its child");
        k->target = data.bones[size_t(indexOf(data.bones, text(c, "target", ""), "IK target bone"))];
        k->mix = num(c, "mix", 1);
        // Softness is a distance and follows the reader's scale; mix is a plain share and does
        // not.
        k->softness = num(c, "softness", 0) * scale;
        k->bendDirection = boolean(c, "bendPositive", true) ? 1 : -1;
        k->compress = boolean(c, "compress", false);
        k->stretch = boolean(c, "stretch", false);
        k->uniform = boolean(c, "uniform", false);
        // Compares the two scales of the first bone as read from the file, with a tolerance of
        // 1e-4. 1 and 1.00005 count as alike, 1 and 1.001 give the note. The constraint is added
        // in both cases.
        if (k->bones.size() == 2 && std::fabs(k->bones[0]->scaleX - k->bones[0]->scaleY) > 1e-4f)
            note("IK constraint \"" + k->name + "\" bends a bone that is not scaled alike on both axes as if it were");
        data.ikConstraints.push_back(k.release());
    }

    void readTransform(const Value& c, SkeletonData& data) {
        auto k = std::make_unique<TransformConstraintData>();
        readConstraintCommon(c, *k, data.transformConstraints, "transform");
        k->bones = constrainedBones(c, data, k->name);
        k->target = data.bones[size_t(indexOf(data.bones, text(c, "target", ""), "transform target bone"))];
        k->local = boolean(c, "local", false);
        k->relative = boolean(c, "relative", false);
        k->offsetRotation = num(c, "rotation", 0);
        // Only the two position offsets are distances and take the scale. The rotation, scale and
        // shear offsets around them are used as the file gives them.
        k->offsetX = num(c, "x", 0) * scale;
        k->offsetY = num(c, "y", 0) * scale;
        k->offsetScaleX = num(c, "scaleX", 0);
        k->offsetScaleY = num(c, "scaleY", 0);
        k->offsetShearY = num(c, "shearY", 0);
        // Older files give one mix for both axes and other names.
        k->mixRotate = num(c, "mixRotate", num(c, "rotateMix", 1));
        // Falls back from the newer name to the older one and then to 1. The inner call runs even
        // when the newer key is present, so an older key of the wrong type is a fault in both
        // cases.
        k->mixX = num(c, "mixX", num(c, "translateMix", 1));
        // Needs mixX to be set already. A file with only translateMix 0.4 gets 0.4 on both axes,
        // while mixX 0.4 with mixY 0 keeps the 0.
        k->mixY = num(c, "mixY", k->mixX);
        k->mixScaleX = num(c, "mixScaleX", num(c, "scaleMix", 1));
        k->mixScaleY = num(c, "mixScaleY", k->mixScaleX);
        k->mixShearY = num(c, "mixShearY", num(c, "shearMix", 1));
        data.transformConstraints.push_back(k.release());
    }

    void readPath(const Value& c, SkeletonData& data) {
        auto k = std::make_unique<PathConstraintData>();
        readConstraintCommon(c, *k, data.pathConstraints, "path");
        k->bones = constrainedBones(c, data, k->name);
        k->target = data.slots[size_t(indexOf(data.slots, text(c, "target", ""), "path target slot"))];
        // For this mode and the two below, the default name ("percent", "length", "tangent")
        // assigns nothing and leaves the value PathConstraintData starts with. Changing those
        // starting values would change what these names mean here.
        const String position = text(c, "positionMode", "percent");
        if (position == "fixed")
            k->positionMode = PathConstraintData::Fixed;
        else if (position != "percent")
            fault("path constraint \"" + k->name + "\" has an unknown position mode");
        const String spacing = text(c, "spacingMode", "length");
        if (spacing == "fixed")
            k->spacingMode = PathConstraintData::SpacingFixed;
        else if (spacing == "percent")
            k->spacingMode = PathConstraintData::SpacingPercent;
        else if (spacing == "proportional")
            k->spacingMode = PathConstraintData::SpacingProportional;
        else if (spacing != "length")
            fault("path constraint \"" + k->name + "\" has an unknown spacing mode");
        const String rotate = text(c, "rotateMode", "tangent");
        if (rotate == "chain")
            k->rotateMode = PathConstraintData::Chain;
        else if (rotate == "chainScale")
            k->rotateMode = PathConstraintData::ChainScale;
        else if (rotate != "tangent")
            fault("path constraint \"" + k->name + "\" has an unknown rotate mode");
        k->offsetRotation = num(c, "rotation", 0);
        k->position = num(c, "position", 0);
        // The mode decides the unit, so it has to be read first. A fixed position is a distance:
        // at scale 0.5 a position of 100 becomes 50, while a percent position of 0.25 stays.
        // readConstraintTimelines() applies the same rule to keyed positions, and the two must
        // agree.
        if (k->positionMode == PathConstraintData::Fixed)
            k->position *= scale;
        k->spacing = num(c, "spacing", 0);
        // Spacing is a distance in these two modes and a share in the others. Keyed spacing
        // follows the same split.
        if (k->spacingMode == PathConstraintData::SpacingLength || k->spacingMode == PathConstraintData::SpacingFixed)
            k->spacing *= scale;
        k->mixRotate = num(c, "mixRotate", num(c, "rotateMix", 1));
        k->mixX = num(c, "mixX", num(c, "translateMix", 1));
        k->mixY = num(c, "mixY", k->mixX);
        data.pathConstraints.push_back(k.release());
    }

    // A skin's lists of the bones and skin-required constraints it uses.
    void readSkinConstraints(const Value& s, Skin& skin, const SkeletonData& data) {
        // Hands each name of the list under key to use. A missing list is accepted and does
        // nothing, while an entry that is not a text is a fault.
        auto each = [&](const char* key, auto&& use) {
            const Value* list = array(s, key);
            if (!list)
                return;
            for (const Value& n : list->GetArray()) {
                if (!n.IsString())
                    fault("skin \"" + skin.getName() + "\" lists something that is not a name");
                use(String(n.GetString(), n.GetStringLength()));
            }
        };
        // Looked up only so that an unknown bone name faults; the index is dropped and the skin
        // does not record its bones.
        each("bones", [&](const String& n) { indexOf(data.bones, n, "skin bone"); });
        each("ik", [&](const String& n) {
            skin.getConstraints().push_back(
                data.ikConstraints[size_t(indexOf(data.ikConstraints, n, "skin IK constraint"))]);
        });
        each("transform", [&](const String& n) {
            skin.getConstraints().push_back(
                data.transformConstraints[size_t(indexOf(data.transformConstraints, n, "skin transform constraint"))]);
        });
        each("path", [&](const String& n) {
            skin.getConstraints().push_back(
                data.pathConstraints[size_t(indexOf(data.pathConstraints, n, "skin path constraint"))]);
        });
        // Nothing is looked up, because physics constraints are not kept. The entries still have
        // to be texts.
        each("physics", [&](const String&) {});
    }

    void readBone(const Value& b, SkeletonData& data) {
        if (!b.IsObject())
            fault("a bone is not an object");
        auto bone = std::make_unique<BoneData>();
        bone->name = text(b, "name", "");
        if (bone->name.empty())
            fault("a bone has no name");
        // Asks the map and not the list, so the check costs about the same for the last bone as
        // for the first.
        if (boneIndex.count(bone->name))
            fault("bone \"" + bone->name + "\" is defined twice");
        // The map holds only the bones read so far, so a parent has to come earlier in the file.
        // This keeps parents before children in data.bones and rules out cycles; a bone that names
        // itself faults too, as it is registered only at the end.
        const String parent = text(b, "parent", "");
        if (!parent.empty())
            bone->parent = data.bones[size_t(indexOf(data.bones, parent, "parent bone"))];
        // This is the place the bone will take in the push_back() at the end, so nothing may be
        // added to data.bones in between.
        bone->index = static_cast<int>(data.bones.size());
        // Length and position are distances and take the scale. Angles and scale factors do not,
        // and a missing factor means 1, not 0.
        bone->length = num(b, "length", 0) * scale;
        bone->x = num(b, "x", 0) * scale;
        bone->y = num(b, "y", 0) * scale;
        bone->rotation = num(b, "rotation", 0);
        bone->scaleX = num(b, "scaleX", 1);
        bone->scaleY = num(b, "scaleY", 1);
        bone->shearX = num(b, "shearX", 0);
        bone->shearY = num(b, "shearY", 0);
        // Newer files call it "inherit".
        const String mode = text(b, "inherit", text(b, "transform", "normal"));
        // "normal" and unknown names both leave transformMode as BoneData starts it. An unknown
        // name only adds a note, since the bone can still be placed.
        if (mode == "onlyTranslation")
            bone->transformMode = TransformMode_OnlyTranslation;
        else if (mode == "noRotationOrReflection")
            bone->transformMode = TransformMode_NoRotationOrReflection;
        else if (mode == "noScale")
            bone->transformMode = TransformMode_NoScale;
        else if (mode == "noScaleOrReflection")
            bone->transformMode = TransformMode_NoScaleOrReflection;
        else if (mode != "normal")
            note("bone \"" + bone->name + "\" inherits its parent's transform in an unknown way (\"" + mode +
                 "\"), taken as normal");
        if (boolean(b, "skin", false))
            note("bone \"" + bone->name + "\" is meant only for some skins and is shown with every skin");
        // Map and list grow together here, after the last check. indexOf() trusts the stored
        // number to be a valid position in data.bones.
        boneIndex.emplace(bone->name, bone->index);
        data.bones.push_back(bone.release());
    }

    void readSlot(const Value& s, SkeletonData& data) {
        if (!s.IsObject())
            fault("a slot is not an object");
        auto slot = std::make_unique<SlotData>();
        slot->name = text(s, "name", "");
        if (slot->name.empty())
            fault("a slot has no name");
        // There is no fallback bone: a slot whose bone is missing or unknown ends the read. Later
        // code can therefore count on boneData being set.
        slot->boneData = data.bones[size_t(indexOf(data.bones, text(s, "bone", ""), "bone"))];
        slot->index = static_cast<int>(data.slots.size());
        // A later slot of the same name is shadowed, as a list search finds the first.
        slotIndex.emplace(slot->name, slot->index);
        // A slot without a colour keeps the one SlotData starts with. The main colour needs eight
        // digits and the dark one below six, as the dark colour has no alpha.
        const String colour = text(s, "color", "");
        if (!colour.empty())
            readColor(colour, slot->color, true);
        const String dark = text(s, "dark", "");
        if (!dark.empty()) {
            readColor(dark, slot->darkColor, false);
            slot->hasDarkColor = true;
            note("the dark colour of slot \"" + slot->name + "\" is not drawn");
        }
        slot->attachmentName = text(s, "attachment", "");
        const String blend = text(s, "blend", "normal");
        // An unknown blend name gives 0, the same as "normal", and adds no note.
        slot->blendMode = blend == "additive" ? 1 : blend == "multiply" ? 2 : blend == "screen" ? 3 : 0;
        data.slots.push_back(slot.release());
    }

    void readSkin(const String& name, const Value* attachments, SkeletonData& data) {
        // Also catches a list and an object layout alike when two entries carry one name, since
        // both go through here.
        if (data.findSkin(name))
            fault("skin \"" + name + "\" is defined twice");
        Skin* skin = new Skin(name);
        // Appended before its attachments are read, so that a fault in one of them leaves the skin
        // with data and not on a bare local pointer. A skin without attachments is valid and stays
        // empty.
        data.skins.push_back(skin);
        if (!attachments)
            return;
        for (const auto& slotEntry : attachments->GetObject()) {
            const String slotName(slotEntry.name.GetString(), slotEntry.name.GetStringLength());
            const int slot = indexOf(data.slots, slotName, "slot");
            if (!slotEntry.value.IsObject())
                fault("the attachments of slot \"" + slotName + "\" are not an object");
            for (const auto& a : slotEntry.value.GetObject()) {
                if (!a.value.IsObject())
                    fault("an attachment is not an object");
                const String key(a.name.GetString(), a.name.GetStringLength());
                // Null means the attachment is left out: its type is unknown, or the loader made
                // none and gave no error. The rest of the skin is still read.
                if (Attachment* made = readAttachment(a.value, *skin, slot, key, data)) {
                    // A name given twice replaces the first attachment, which
                    // then links to nothing.
                    const Attachment* before = skin->getAttachment(size_t(slot), key);
                    // The entries hold bare pointers. The one for the replaced mesh has to go
                    // before setAttachment() puts the new one in its place, or linkMeshes() would
                    // later work on a mesh that no skin holds. The new mesh has its own entry with
                    // another pointer, which stays.
                    linked.erase(
                        std::remove_if(linked.begin(), linked.end(), [&](const Linked& l) { return l.mesh == before; }),
                        linked.end());
                    skin->setAttachment(size_t(slot), key, made);
                }
            }
        }
    }

    // Unweighted: 2 floats per point; weighted: per point a bone count, then
    // per bone its index, x, y and weight.
    void readVertices(const Value& map, VertexAttachment& a, size_t verticesLength, const SkeletonData& data) {
        // The length counts floats, two per point, in both layouts. For weighted vertices it
        // differs from the size of the stored list.
        a.setWorldVerticesLength(verticesLength);
        const Value* list = array(map, "vertices");
        if (!list) {
            // A missing list is accepted when no points are expected, as pointCount() returns 0
            // for an attachment with neither a count nor vertices.
            if (verticesLength)
                fault("attachment \"" + a.getName() + "\" has no vertices");
            return;
        }
        // The list size alone tells the layouts apart. Four points take 8 numbers unweighted; with
        // at least one bone per point, weighted ones take 5 or more each, so 20 or more in all.
        if (list->Size() == verticesLength) {
            a.getVertices() = floats(*list, scale);
            return;
        }
        // Read unscaled, because bone counts, bone indices and weights are mixed in with the
        // distances. Only x and y are multiplied below.
        const std::vector<float> raw = floats(*list, 1.0f);
        std::vector<int>& bones = a.getBones();
        std::vector<float>& vertices = a.getVertices();
        size_t i = 0;
        for (size_t point = 0; point < verticesLength / 2; ++point) {
            if (i >= raw.size())
                fault("weighted vertices of \"" + a.getName() + "\" end early");
            const float countF = raw[i++];
            // The cast stays in range because floats() limits numbers to 1e9. Comparing back
            // afterwards catches fractions: 2.5 becomes 2, which differs, and faults.
            const int count = static_cast<int>(countF);
            // Each bone takes four numbers, so a count of 2 needs 8 more after it. Testing that
            // here lets the inner loop index raw without further checks. The subtraction cannot
            // wrap, as i is at most raw.size() at this point.
            if (countF != float(count) || count < 0 || size_t(count) > data.bones.size() ||
                raw.size() - i < size_t(count) * 4)
                fault("weighted vertices of \"" + a.getName() + "\" have a bad bone count");
            // The numbers are split over two lists: bones gets the count and the indices, vertices
            // gets x, y and weight per bone. At scale 2 the point 2, 3, 10, 0, 0.5, 4, -6, 0, 0.5
            // adds 2, 3, 4 to bones and 20, 0, 0.5, -12, 0, 0.5 to vertices.
            bones.push_back(count);
            for (int k = 0; k < count; ++k) {
                const float boneF = raw[i];
                const int bone = static_cast<int>(boneF);
                if (boneF != float(bone) || bone < 0 || size_t(bone) >= data.bones.size())
                    fault("weighted vertices of \"" + a.getName() + "\" name a bone that does not exist");
                bones.push_back(bone);
                vertices.push_back(raw[i + 1] * scale);
                vertices.push_back(raw[i + 2] * scale);
                vertices.push_back(raw[i + 3]);
                i += 4;
            }
        }
        // Numbers left over mean that the list and the point count disagree, even though each
        // point read well.
        if (i != raw.size())
            fault("weighted vertices of \"" + a.getName() + "\" do not match their point count");
    }

    // Returns the number of floats, not of points, ready to pass to readVertices(): a vertexCount
    // of 4 gives 8. Meshes do not come here, as their uvs give the count.
    size_t pointCount(const Value& map, const String& name) {
        const int n = integer(map, "vertexCount", 0);
        const Value* list = array(map, "vertices");
        // Each point takes at least two numbers, so the list bounds the count.
        if (n < 0 || (list && size_t(n) * 2 > list->Size()) || (!list && n > 0))
            fault("attachment \"" + name + "\" has a bad vertex count");
        return size_t(n) * 2;
    }

    Attachment* readAttachment(const Value& map, Skin& skin, int slot, const String& key, const SkeletonData& data) {
        // The key stands in for a missing name, and the name for a missing path. Under key "arm"
        // with no other names the path is "arm"; with the name "arm2" alone, the path is "arm2".
        const String name = text(map, "name", key);
        const String path = text(map, "path", name);
        const String type = text(map, "type", "region");
        // Cleared for each attachment, so that loaderResult() cannot report a text left by an
        // earlier one.
        loader.error.clear();
        // Read before the type is looked at, since the loader calls for regions and meshes take
        // it. Types that do not use it drop it on return, but its checks and its share of the item
        // budget still apply.
        std::unique_ptr<Sequence> sequence = readSequence(map, name);
        if (type == "region") {
            // The loader is only lent the sequence. It is handed over by setSequence() below, once
            // there is an attachment to take it; if the loader makes none, the local pointer still
            // frees it.
            RegionAttachment* made = loader.newRegionAttachment(skin, name, path, sequence.get());
            if (!made)
                return loaderResult();
            // Held this way until the final release(), so that a fault in one of the reads below
            // frees the attachment. The other types do the same.
            std::unique_ptr<RegionAttachment> a(made);
            a->setSequence(sequence.release());
            a->setPath(path);
            a->x = num(map, "x", 0) * scale;
            a->y = num(map, "y", 0) * scale;
            a->scaleX = num(map, "scaleX", 1);
            a->scaleY = num(map, "scaleY", 1);
            a->rotation = num(map, "rotation", 0);
            a->width = num(map, "width", 32) * scale;
            a->height = num(map, "height", 32) * scale;
            // Zero passes. The test comes after scaling, so it judges the size that is stored.
            if (a->width < 0 || a->height < 0)
                fault("attachment \"" + name + "\" has a negative size");
            const String colour = text(map, "color", "");
            if (!colour.empty())
                readColor(colour, a->getColor(), true);
            // Has to wait until width and height are final, as both may become the size of the
            // region.
            fitOwnRegion(*a->getRegion(), a->width, a->height);
            a->updateRegion();
            loader.configureAttachment(a.get());
            return a.release();
        }
        if (type == "linkedmesh") {
            std::unique_ptr<MeshAttachment> a = newMesh(map, skin, name, path, std::move(sequence));
            if (!a)
                return loaderResult();
            const String parent = text(map, "parent", "");
            if (parent.empty())
                fault("linked mesh \"" + name + "\" has no parent");
            // Older files name the flag after deform keys only.
            const bool timelines = boolean(map, "timelines", boolean(map, "deform", true));
            // The parent may not have been read yet, so only its names are kept. The region update
            // that other meshes get here is left to linkMeshes().
            linked.push_back({a.get(), text(map, "skin", ""), slot, parent, timelines});
            loader.configureAttachment(a.get());
            return a.release();
        }
        if (type == "mesh") {
            std::unique_ptr<MeshAttachment> a = newMesh(map, skin, name, path, std::move(sequence));
            if (!a)
                return loaderResult();
            const Value* uvs = array(map, "uvs");
            const Value* triangles = array(map, "triangles");
            if (!uvs || !triangles || uvs->Size() % 2 != 0)
                fault("mesh \"" + name + "\" lacks its uvs or triangles");
            a->getRegionUVs() = floats(*uvs, 1.0f);
            // The uvs give the number of points, so the expected vertex length is their size and
            // no separate count is read for a mesh.
            readVertices(map, *a, uvs->Size(), data);
            const size_t points = uvs->Size() / 2;
            // With at most 65535 points the highest index is 65534, which fits the unsigned short
            // that the triangles are stored in.
            if (points > 65535 || triangles->Size() % 3 != 0)
                fault("mesh \"" + name + "\" has a bad triangle list");
            for (const Value& t : triangles->GetArray()) {
                // IsUint() refuses negative and fractional indices before the comparison. A single
                // triangle index outside the points ends the read.
                if (!t.IsUint() || t.GetUint() >= points)
                    fault("mesh \"" + name + "\" has a triangle index outside its vertices");
                a->getTriangles().push_back(static_cast<unsigned short>(t.GetUint()));
            }
            const int hull = integer(map, "hull", 0);
            if (hull < 0 || size_t(hull) > points)
                fault("mesh \"" + name + "\" has a bad hull length");
            // The file counts hull points, and the field counts floats: a hull of 4 is stored as
            // 8.
            a->hullLength = hull * 2;
            fitOwnRegion(*a->getRegion(), a->width, a->height);
            a->updateRegion();
            loader.configureAttachment(a.get());
            return a.release();
        }
        if (type == "boundingbox") {
            std::unique_ptr<BoundingBoxAttachment> a(loader.newBoundingBoxAttachment(skin, name));
            if (!a)
                return loaderResult();
            readVertices(map, *a, pointCount(map, name), data);
            loader.configureAttachment(a.get());
            return a.release();
        }
        if (type == "clipping") {
            note("clipping attachment \"" + name + "\" does not clip what is drawn");
            std::unique_ptr<ClippingAttachment> a(loader.newClippingAttachment(skin, name));
            if (!a)
                return loaderResult();
            readVertices(map, *a, pointCount(map, name), data);
            // Without an end slot, endSlot keeps the value that ClippingAttachment starts with. A
            // named slot has to exist; slots were all read before the skins.
            const String end = text(map, "end", "");
            if (!end.empty())
                a->endSlot = indexOf(data.slots, end, "clipping end slot");
            loader.configureAttachment(a.get());
            return a.release();
        }
        if (type == "path") {
            std::unique_ptr<PathAttachment> a(loader.newPathAttachment(skin, name));
            if (!a)
                return loaderResult();
            a->closed = boolean(map, "closed", false);
            a->constantSpeed = boolean(map, "constantSpeed", true);
            readVertices(map, *a, pointCount(map, name), data);
            // Optional. The entries are distances along the path and follow the scale, as the
            // vertices do.
            if (const Value* lengths = array(map, "lengths"))
                a->lengths = floats(*lengths, scale);
            loader.configureAttachment(a.get());
            return a.release();
        }
        if (type == "point") {
            std::unique_ptr<PointAttachment> a(loader.newPointAttachment(skin, name));
            if (!a)
                return loaderResult();
            a->x = num(map, "x", 0) * scale;
            a->y = num(map, "y", 0) * scale;
            a->rotation = num(map, "rotation", 0);
            loader.configureAttachment(a.get());
            return a.release();
        }
        // An unknown type costs only this attachment. A linked mesh that names it as parent will
        // fault later, as nothing is stored under its key.
        note("attachment \"" + name + "\" of the unknown type \"" + type + "\" is not shown");
        return nullptr;
    }

    // "sequence": {count, start, digits, setup}: pictures named by the path and a number.
    std::unique_ptr<Sequence> readSequence(const Value& map, const String& name) {
        const Value* s = object(map, "sequence");
        if (!s)
            return nullptr;
        const int count = integer(*s, "count", 0), start = integer(*s, "start", 1);
        const int digits = integer(*s, "digits", 0), setup = integer(*s, "setup", 0);
        // The order of the tests matters: count is bounded first, so 1000000000 - count cannot
        // overflow and start + count stays within an int. setup is an index from 0, so with a
        // count of 3 it may be 0 to 2.
        if (count <= 0 || count > 100000 || digits < 0 || digits > 16 || setup < 0 || setup >= count || start < 0 ||
            start > 1000000000 - count)
            fault("the sequence of attachment \"" + name + "\" is out of range");
        // Pictures draw on the same budget as keyed vertices and draw orders, so many long
        // sequences cannot add up without limit.
        spend(size_t(count));
        return std::make_unique<Sequence>(count, start, digits, setup);
    }

    // Linked meshes take their parents' vertices once every skin is read.
    struct Linked {
        // A bare pointer; the skin holds the mesh. readSkin() removes the entry if that mesh is
        // replaced.
        MeshAttachment* mesh;
        // Empty for the default skin, not for the skin that the linked mesh itself is in.
        String skin;
        int slot;
        String parent;
        // When set, the mesh takes over the timeline attachment of its parent.
        bool timelines;
    };
    std::vector<Linked> linked;

    void linkMeshes(SkeletonData& data) {
        for (const Linked& l : linked) {
            // The fallback is the skin found under "default", which a file need not have, hence
            // the test below covers both ways.
            Skin* skin = l.skin.empty() ? data.defaultSkin : data.findSkin(l.skin);
            if (!skin)
                fault("linked mesh \"" + l.mesh->getName() + "\" names a skin that does not exist");
            // The parent is looked up in the slot of the linked mesh itself, by its key in the
            // chosen skin. The cast gives null for an attachment that is not a mesh.
            auto* parent = dynamic_cast<MeshAttachment*>(skin->getAttachment(size_t(l.slot), l.parent));
            if (!parent || parent == l.mesh || parent->getParentMesh())
                fault("linked mesh \"" + l.mesh->getName() + "\" names a parent that is not a mesh of its slot");
            l.mesh->setParentMesh(parent);
            if (l.timelines)
                l.mesh->setTimelineAttachment(parent->getTimelineAttachment());
            // Left until the parent has been set, since a linked mesh reads no vertices, uvs or
            // triangles of its own in readAttachment().
            l.mesh->updateRegion();
        }
        linked.clear();
    }

    // A mesh or linked mesh from the loader with what both read: picture
    // sequence, path, colour and size; null when the loader made none.
    std::unique_ptr<MeshAttachment> newMesh(const Value& map, Skin& skin, const String& name, const String& path,
                                            std::unique_ptr<Sequence> sequence) {
        std::unique_ptr<MeshAttachment> a(loader.newMeshAttachment(skin, name, path, sequence.get()));
        if (!a)
            return a;
        // Null when the attachment has no sequence, which is the usual case.
        a->setSequence(sequence.release());
        a->setPath(path);
        const String colour = text(map, "color", "");
        if (!colour.empty())
            readColor(colour, a->getColor(), true);
        // The size of a mesh is optional and falls back to 0, where a region falls back to 32.
        a->width = num(map, "width", 0) * scale;
        a->height = num(map, "height", 0) * scale;
        return a;
    }

    Attachment* loaderResult() {
        // A null from the loader has two meanings: with an error text it ends the read, without
        // one the attachment is quietly left out.
        if (!loader.error.empty())
            fault(loader.error);
        return nullptr;
    }

    // A picture of its own (no atlas) is untrimmed and as large as the attachment.
    static void fitOwnRegion(TextureRegion& r, float width, float height) {
        if (r.page)
            return;
        // Filled in only when both are 0, so a size that the loader already set stays. The casts
        // drop fractions: a width of 32.7 gives 32.
        if (r.width == 0 && r.height == 0) {
            r.width = r.originalWidth = static_cast<int>(width);
            r.height = r.originalHeight = static_cast<int>(height);
        }
    }

    // ---------------------------------------------------------------- animations

    // Keys of a curve timeline: their times, channel values and curves.
    void readKeys(const Value& keys, CurveTimeline& t, const char* const* names, const float* defaults) {
        // Appends one time, one value per channel and one curve per key, so a value sits at key *
        // channels + channel. names and defaults need an entry for each channel. Callers loop over
        // the same keys afterwards without type tests, relying on this method having checked that
        // they are a list of objects.
        if (!keys.IsArray())
            fault("a timeline is not a list");
        struct Pending {
            size_t key;
            float c1, c2, c3, c4;
        };
        std::vector<Pending> relative;
        for (const Value& k : keys.GetArray()) {
            if (!k.IsObject())
                fault("a key is not an object");
            const float time = num(k, "time", 0);
            // Equal times pass; only a step back is a fault. The first key may lie at 0 or later.
            if (time < 0 || (!t.times.empty() && time < t.times.back()))
                fault("key times go backwards");
            t.times.push_back(time);
            for (int ch = 0; ch < t.channels; ++ch) {
                // "value" and "angle" name the one value of a single-channel key.
                float v = num(k, names[ch], defaults[ch]);
                // Applies to timelines whose channel is called "value". If a key has both names,
                // "angle" wins.
                if (ch == 0 && std::strcmp(names[0], "value") == 0)
                    v = num(k, "angle", v);
                t.values.push_back(v);
            }
            Curve c;
            // A key without a curve, or with "linear", leaves the curve as constructed. The branch
            // for "linear" is empty but needed, or the name would end in the fault below.
            const auto it = k.FindMember("curve");
            if (it != k.MemberEnd()) {
                if (it->value.IsString() && std::strcmp(it->value.GetString(), "stepped") == 0) {
                    c.kind = Curve::Stepped;
                } else if (it->value.IsString() && std::strcmp(it->value.GetString(), "linear") == 0) {
                } else if (it->value.IsArray()) {
                    std::vector<float> p = floats(it->value, 1.0f);
                    // Four numbers per channel, one channel after another, in the order time,
                    // value, time, value. A key with two channels may give 4 or 8 of them, but not
                    // 6 or 12.
                    if (p.empty() || p.size() % 4 != 0 || p.size() > size_t(4 * t.channels))
                        fault("a Bezier curve has the wrong number of control values");
                    c.kind = Curve::Bezier;
                    c.points = std::move(p);
                } else if (it->value.IsNumber()) {
                    // Older files: control points relative to the key span.
                    c.kind = Curve::Bezier;
                    // The conversion needs the time and values of the next key, which has not been
                    // read yet. The key's number is kept and not a pointer to its curve, as the
                    // list of curves may move while it grows.
                    relative.push_back(
                        {t.times.size() - 1, num(k, "curve", 0), num(k, "c2", 0), num(k, "c3", 1), num(k, "c4", 1)});
                } else {
                    fault("a curve is neither a name, a number nor a list");
                }
            }
            t.curves.push_back(std::move(c));
        }
        for (const Pending& p : relative) {
            Curve& c = t.curves[p.key];
            // The last key has no span after it to place control points in, so its curve becomes
            // linear.
            if (p.key + 1 >= t.times.size()) {
                c.kind = Curve::Linear;
                continue;
            }
            const float t0 = t.times[p.key], t1 = t.times[p.key + 1];
            for (int ch = 0; ch < t.channels; ++ch) {
                const float a = t.values[p.key * t.channels + ch], b = t.values[(p.key + 1) * t.channels + ch];
                // Turns shares of the span into absolute times and values, as the list form has
                // them. For keys at 1 and 3 with values 10 and 20, c1 0.25 gives the time 1 + 0.25
                // * 2 = 1.5 and c2 0.5 gives the value 10 + 0.5 * 10 = 15. The same shares serve
                // each channel.
                c.points.insert(c.points.end(),
                                {t0 + p.c1 * (t1 - t0), a + p.c2 * (b - a), t0 + p.c3 * (t1 - t0), a + p.c4 * (b - a)});
            }
        }
    }

    void readAnimation(const String& name, const Value& map, SkeletonData& data) {
        // Timelines stay in owning pointers until the end, so that a fault halfway through an
        // animation frees those already built.
        std::vector<std::unique_ptr<Timeline>> timelines;
        static const char* const kValue[] = {"value"};
        static const char* const kXY[] = {"x", "y"};
        // What a missing value means: 1 for scale timelines, which hold factors, and 0 for
        // rotation, position and shear.
        static const float kZero[] = {0, 0}, kOne[] = {1, 1};
        if (const Value* bones = object(map, "bones"))
            for (const auto& b : bones->GetObject()) {
                const int bone = indexOf(data.bones, String(b.name.GetString(), b.name.GetStringLength()), "bone");
                if (!b.value.IsObject())
                    fault("the timelines of a bone are not an object");
                for (const auto& tl : b.value.GetObject()) {
                    const String kind(tl.name.GetString(), tl.name.GetStringLength());
                    struct Kind {
                        const char* name;
                        BoneProperty property;
                        int channels;
                        bool scale;
                    };
                    // Names must match exactly, lower case included. The channel count here also
                    // selects the value names: two channels read "x" and "y", one reads "value".
                    static const Kind kinds[] = {
                        {"rotate", Rotate, 1, false},
                        {"translate", Translate, 2, false},
                        {"translatex", TranslateX, 1, false},
                        {"translatey", TranslateY, 1, false},
                        {"scale", Scale, 2, true},
                        {"scalex", ScaleX, 1, true},
                        {"scaley", ScaleY, 1, true},
                        {"shear", Shear, 2, false},
                        {"shearx", ShearX, 1, false},
                        {"sheary", ShearY, 1, false},
                    };
                    const Kind* k = nullptr;
                    for (const Kind& candidate : kinds)
                        if (kind == candidate.name)
                            k = &candidate;
                    // Skipped before its keys are looked at, so faults inside a timeline of an
                    // unknown kind go unreported.
                    if (!k) {
                        note("bone timeline \"" + kind + "\" is not applied");
                        continue;
                    }
                    auto t = std::make_unique<BoneTimeline>(k->property, bone, k->channels);
                    readKeys(tl.value, *t, k->channels == 2 ? kXY : kValue, k->scale ? kOne : kZero);
                    // Positions follow the reader's scale.
                    if (k->property == Translate || k->property == TranslateX || k->property == TranslateY) {
                        for (float& v : t->values)
                            v *= scale;
                        // Control points alternate time and value, so the odd places are values.
                        // The even ones are times and must not be scaled.
                        for (Curve& c : t->curves)
                            for (size_t i = 1; i < c.points.size(); i += 2)
                                c.points[i] *= scale;
                    }
                    timelines.push_back(std::move(t));
                }
            }
        if (const Value* slots = object(map, "slots"))
            for (const auto& s : slots->GetObject()) {
                const int slot = indexOf(data.slots, String(s.name.GetString(), s.name.GetStringLength()), "slot");
                if (!s.value.IsObject())
                    fault("the timelines of a slot are not an object");
                for (const auto& tl : s.value.GetObject()) {
                    const String kind(tl.name.GetString(), tl.name.GetStringLength());
                    if (kind == "attachment") {
                        if (!tl.value.IsArray())
                            fault("an attachment timeline is not a list");
                        auto t = std::make_unique<AttachmentTimeline>(slot);
                        for (const Value& k : tl.value.GetArray()) {
                            if (!k.IsObject())
                                fault("a key is not an object");
                            const float time = num(k, "time", 0);
                            if (time < 0 || (!t->times.empty() && time < t->times.back()))
                                fault("key times go backwards");
                            t->times.push_back(time);
                            t->names.push_back(text(k, "name", ""));
                        }
                        timelines.push_back(std::move(t));
                    } else if (kind == "rgba" || kind == "color" || kind == "rgb" || kind == "alpha" ||
                               kind == "rgba2" || kind == "rgb2" || kind == "twoColor") {
                        // "color" and "twoColor" are other names for "rgba" and "rgba2" and fall
                        // together with them here. The part chosen also fixes how many digits each
                        // key's colour must have.
                        const ColorTimeline::Parts parts = kind == "rgb"     ? ColorTimeline::RGB
                                                           : kind == "alpha" ? ColorTimeline::Alpha
                                                           : kind == "rgb2"  ? ColorTimeline::RGB2
                                                           : kind == "rgba2" || kind == "twoColor"
                                                               ? ColorTimeline::RGBA2
                                                               : ColorTimeline::RGBA;
                        if (parts == ColorTimeline::RGB2 || parts == ColorTimeline::RGBA2)
                            note("the dark colour of slot \"" + data.slots[size_t(slot)]->name + "\" is not drawn");
                        auto t = std::make_unique<ColorTimeline>(parts, slot);
                        readColorKeys(tl.value, *t);
                        timelines.push_back(std::move(t));
                    } else {
                        note("slot timeline \"" + kind + "\" is not applied");
                    }
                }
            }
        // Deforms: newer files keep them under "attachments" (with a
        // "deform" entry per attachment), older ones under "deform".
        if (const Value* skins = object(map, "attachments"))
            readDeforms(*skins, data, timelines, true);
        // Both layouts are read if both are present, and their timelines are added one after the
        // other.
        if (const Value* skins = object(map, "deform"))
            readDeforms(*skins, data, timelines, false);
        // Two spellings are known. The second is looked at only when the first is absent, so the
        // two are not merged.
        const Value* order = array(map, "drawOrder");
        if (!order)
            order = array(map, "draworder");
        if (order)
            timelines.push_back(readDrawOrder(*order, data));
        readConstraintTimelines(map, data, timelines);
        if (const Value* physics = object(map, "physics"); physics && physics->MemberCount() > 0)
            note("physics constraints are not applied");

        // The animation lasts as long as the latest lastTime() among its timelines, and 0 if it
        // has none.
        float duration = 0;
        std::vector<Timeline*> owned;
        for (auto& t : timelines) {
            duration = std::max(duration, t->lastTime());
            owned.push_back(t.release());
        }
        data.animations.push_back(new Animation(name, std::move(owned), duration));
    }

    void readColorKeys(const Value& keys, ColorTimeline& t) {
        if (!keys.IsArray())
            fault("a colour timeline is not a list");
        // Colours are texts; turn them into channel values, then read curves.
        const bool twoColours = t.parts == ColorTimeline::RGBA2 || t.parts == ColorTimeline::RGB2;
        const bool alpha = t.parts == ColorTimeline::RGBA || t.parts == ColorTimeline::RGBA2;
        for (const Value& k : keys.GetArray()) {
            if (!k.IsObject())
                fault("a key is not an object");
            if (t.parts == ColorTimeline::Alpha) {
                // An alpha timeline has a plain number per key and no colour text. A missing one
                // means 1, fully opaque.
                t.values.push_back(num(k, "value", 1));
                continue;
            }
            Color c;
            // A missing colour reads as opaque white, and a missing dark one below as black. The
            // fallback needs the same digit count as a given colour, because readColor() checks it
            // too. One key of RGBA2 thus adds seven values: four for the light colour, then three
            // for the dark.
            readColor(text(k, twoColours ? "light" : "color", alpha ? "ffffffff" : "ffffff"), c, alpha);
            t.values.insert(t.values.end(), {c.r, c.g, c.b});
            if (alpha)
                t.values.push_back(c.a);
            if (twoColours) {
                Color dark;
                readColor(text(k, "dark", "000000"), dark, false);
                t.values.insert(t.values.end(), {dark.r, dark.g, dark.b});
            }
        }
        // Set aside while readKeys() fills in the times and curves, since it appends values of its
        // own to the same list. Those are thrown away at the end and these put back. Both passes
        // go over the same keys, so values and times still match in number.
        std::vector<float> values = std::move(t.values);
        // A list that was moved from has no promised content, so it is emptied before readKeys()
        // appends to it.
        t.values.clear();
        static const char* const kNone[] = {"", "", "", "", "", "", ""};
        static const float kZero[] = {0, 0, 0, 0, 0, 0, 0};
        readKeys(keys, t, kNone, kZero);
        t.values = std::move(values);
    }

    // Keys of a mix that, when absent, takes another channel's value.
    static void sameAs(const Value& keys, CurveTimeline& t, const char* key, int channel, int from) {
        size_t i = 0;
        for (const Value& k : keys.GetArray()) {
            // Asks whether the key is present, since the stored number alone cannot tell a given 1
            // from the default. With six channels, key 2 without mixScaleY copies place 2 * 6 + 3
            // = 15 to place 16.
            if (!k.HasMember(key))
                t.values[i * size_t(t.channels) + size_t(channel)] = t.values[i * size_t(t.channels) + size_t(from)];
            ++i;
        }
    }

    // Older files name the keyed values otherwise (one for both axes).
    static void olderName(const Value& keys, CurveTimeline& t, const char* key, std::initializer_list<int> channels) {
        size_t i = 0;
        for (const Value& k : keys.GetArray()) {
            // A key that has the older name overwrites what readKeys() and sameAs() stored, even
            // if the newer name is there as well. Keys without it are left alone.
            if (k.HasMember(key)) {
                const float v = num(k, key, 0);
                for (int ch : channels)
                    t.values[i * size_t(t.channels) + size_t(ch)] = v;
            }
            ++i;
        }
    }

    // A channel's values (and its Bezier values) at the reader's scale.
    void scaleChannel(CurveTimeline& t, int channel) {
        // Values of one channel lie t.channels apart: channel 1 of 2 is at places 1, 3, 5 and so
        // on.
        for (size_t i = size_t(channel); i < t.values.size(); i += size_t(t.channels))
            t.values[i] *= scale;
        // Each channel has four curve numbers, of which the second and fourth are values: places 5
        // and 7 for channel 1. A curve that gives fewer channels simply ends the loop.
        for (Curve& c : t.curves)
            for (size_t i = size_t(4 * channel) + 1; i < c.points.size() && i < size_t(4 * channel) + 4; i += 2)
                c.points[i] *= scale;
    }

    void readConstraintTimelines(const Value& map, SkeletonData& data, std::vector<std::unique_ptr<Timeline>>& out) {
        auto named = [](const auto& member) { return String(member.name.GetString(), member.name.GetStringLength()); };
        if (const Value* ik = object(map, "ik"))
            for (const auto& c : ik->GetObject()) {
                auto t = std::make_unique<IkTimeline>(indexOf(data.ikConstraints, named(c), "IK constraint"));
                static const char* const kNames[] = {"mix", "softness"};
                static const float kDefaults[] = {1, 0};
                readKeys(c.value, *t, kNames, kDefaults);
                // Channel 1 is the softness, a distance, scaled as readIk() scales the fixed one.
                scaleChannel(*t, 1);
                // A second pass over the same keys adds the flags, one of each per key, so they
                // line up with the times. They have no curve and so are not channels.
                for (const Value& k : c.value.GetArray()) {
                    t->bendDirections.push_back(boolean(k, "bendPositive", true) ? 1 : -1);
                    t->compress.push_back(boolean(k, "compress", false));
                    t->stretch.push_back(boolean(k, "stretch", false));
                }
                out.push_back(std::move(t));
            }
        if (const Value* transform = object(map, "transform"))
            for (const auto& c : transform->GetObject()) {
                auto t = std::make_unique<TransformTimeline>(
                    indexOf(data.transformConstraints, named(c), "transform constraint"));
                static const char* const kNames[] = {"mixRotate", "mixX",      "mixY",
                                                     "mixScaleX", "mixScaleY", "mixShearY"};
                static const float kDefaults[] = {1, 1, 1, 1, 1, 1};
                readKeys(c.value, *t, kNames, kDefaults);
                // Comes before the older names, which then have the last word: translateMix sets
                // both mixX and mixY, whatever was copied here. The numbers are places in kNames.
                sameAs(c.value, *t, "mixY", 2, 1);
                sameAs(c.value, *t, "mixScaleY", 4, 3);
                olderName(c.value, *t, "rotateMix", {0});
                olderName(c.value, *t, "translateMix", {1, 2});
                olderName(c.value, *t, "scaleMix", {3, 4});
                olderName(c.value, *t, "shearMix", {5});
                out.push_back(std::move(t));
            }
        if (const Value* path = object(map, "path"))
            for (const auto& c : path->GetObject()) {
                const int index = indexOf(data.pathConstraints, named(c), "path constraint");
                // The modes of the constraint decide below whether keyed positions and spacings
                // are distances. That is one reason why constraints are read before animations.
                const PathConstraintData& k = *data.pathConstraints[size_t(index)];
                if (!c.value.IsObject())
                    fault("the timelines of a path constraint are not an object");
                for (const auto& tl : c.value.GetObject()) {
                    const String kind = named(tl);
                    static const char* const kValue[] = {"value"};
                    static const char* const kMix[] = {"mixRotate", "mixX", "mixY"};
                    static const float kZero[] = {0}, kOnes[] = {1, 1, 1};
                    if (kind == "position" || kind == "spacing") {
                        const bool position = kind == "position";
                        auto t = std::make_unique<PathTimeline>(
                            position ? PathTimeline::Position : PathTimeline::Spacing, index);
                        readKeys(tl.value, *t, kValue, kZero);
                        // Has to come before the scaling, or a value given under the older name
                        // would stay unscaled.
                        olderName(tl.value, *t, position ? "position" : "spacing", {0});
                        // The same rule as in readPath(): only the modes that measure in distances
                        // take the scale. At scale 0.5 a fixed position key of 80 becomes 40, a
                        // percent key stays as it is.
                        if (position ? k.positionMode == PathConstraintData::Fixed
                                     : k.spacingMode == PathConstraintData::SpacingLength ||
                                           k.spacingMode == PathConstraintData::SpacingFixed)
                            scaleChannel(*t, 0);
                        out.push_back(std::move(t));
                    } else if (kind == "mix") {
                        auto t = std::make_unique<PathTimeline>(PathTimeline::Mix, index);
                        readKeys(tl.value, *t, kMix, kOnes);
                        sameAs(tl.value, *t, "mixY", 2, 1);
                        olderName(tl.value, *t, "rotateMix", {0});
                        olderName(tl.value, *t, "translateMix", {1, 2});
                        out.push_back(std::move(t));
                    } else {
                        note("path constraint timeline \"" + kind + "\" is not applied");
                    }
                }
            }
    }

    std::unique_ptr<Timeline> readSequenceKeys(const Value& keys, int slot, Attachment& a) {
        if (!keys.IsArray())
            fault("a sequence timeline is not a list");
        // The timeline keeps the address of the attachment, so the attachment has to outlive it.
        auto t = std::make_unique<SequenceTimeline>(slot, &a);
        // The place in this list is cast to SequenceTimeline::Mode below, so the order must follow
        // that enum. A new mode also needs the loop's limit raised.
        static const char* const kModes[] = {"hold",        "once",        "loop",           "pingpong",
                                             "onceReverse", "loopReverse", "pingpongReverse"};
        for (const Value& k : keys.GetArray()) {
            if (!k.IsObject())
                fault("a key is not an object");
            const float time = num(k, "time", 0);
            if (time < 0 || (!t->times.empty() && time < t->times.back()))
                fault("key times go backwards");
            const String mode = text(k, "mode", "hold");
            int m = -1;
            for (int i = 0; i < 7; ++i)
                if (mode == kModes[i])
                    m = i;
            if (m < 0)
                fault("sequence mode \"" + mode + "\" is unknown");
            const int index = integer(k, "index", 0);
            const float delay = num(k, "delay", 0);
            if (index < 0 || delay < 0)
                fault("a sequence key has a negative index or delay");
            // The four lists are filled together after the last check, so that one number finds
            // the time, mode, index and delay of a key.
            t->times.push_back(time);
            t->modes.push_back(SequenceTimeline::Mode(m));
            t->indices.push_back(index);
            t->delays.push_back(delay);
        }
        return t;
    }

    void readDeforms(const Value& skins, SkeletonData& data, std::vector<std::unique_ptr<Timeline>>& out, bool nested) {
        for (const auto& s : skins.GetObject()) {
            Skin* skin = data.findSkin(String(s.name.GetString(), s.name.GetStringLength()));
            if (!skin)
                fault("deform of skin \"" + String(s.name.GetString()) + "\" that does not exist");
            if (!s.value.IsObject())
                fault("deform entries are not an object");
            for (const auto& sl : s.value.GetObject()) {
                const int slot = indexOf(data.slots, String(sl.name.GetString(), sl.name.GetStringLength()), "slot");
                if (!sl.value.IsObject())
                    fault("deform entries are not an object");
                for (const auto& at : sl.value.GetObject()) {
                    const String name(at.name.GetString(), at.name.GetStringLength());
                    // Not tested yet, because the branches want different things: a deform needs
                    // vertices, a sequence any attachment, and an unknown kind only leaves a note.
                    Attachment* found = skin->getAttachment(size_t(slot), name);
                    if (nested) {
                        if (!at.value.IsObject())
                            fault("attachment timelines are not an object");
                        for (const auto& tl : at.value.GetObject()) {
                            const String kind(tl.name.GetString(), tl.name.GetStringLength());
                            if (kind == "deform") {
                                // Null for an attachment without vertices, and also when none was
                                // found, so one test covers both.
                                auto* a = dynamic_cast<VertexAttachment*>(found);
                                if (!a)
                                    fault("deform of attachment \"" + name + "\" that has no vertices");
                                out.push_back(readDeform(tl.value, slot, *a));
                            } else if (kind == "sequence") {
                                if (!found)
                                    fault("sequence of attachment \"" + name + "\" that does not exist");
                                out.push_back(readSequenceKeys(tl.value, slot, *found));
                            } else {
                                note("attachment timeline \"" + kind + "\" is not applied");
                            }
                        }
                        continue;
                    }
                    auto* a = dynamic_cast<VertexAttachment*>(found);
                    if (!a)
                        fault("deform of attachment \"" + name + "\" that has no vertices");
                    out.push_back(readDeform(at.value, slot, *a));
                }
            }
        }
    }

    std::unique_ptr<Timeline> readDeform(const Value& keys, int slot, VertexAttachment& a) {
        // Builds one full list of vertex values per key. The times and curves come from
        // readKeys(), which also makes sure that the keys are a list of objects before the loop
        // below goes over them.
        auto t = std::make_unique<DeformTimeline>(slot, &a);
        static const char* const kNone[] = {""};
        static const float kZero[] = {0};
        readKeys(keys, *t, kNone, kZero);
        const size_t length = a.deformLength();
        const bool weighted = !a.getBones().empty();
        for (const Value& k : keys.GetArray()) {
            // Charged before the frame is allocated, and for the full length even if the key moves
            // a single vertex.
            spend(length);
            // Unweighted frames start from the attachment's own vertices and so hold final
            // positions. Weighted ones start from 0 and hold offsets only, because their vertices
            // are stored per bone with weights in between. Whatever applies a frame has to make
            // the same distinction.
            std::vector<float> frame = weighted ? std::vector<float>(length, 0.0f) : a.getVertices();
            if (const Value* v = array(k, "vertices")) {
                const int offset = integer(k, "offset", 0);
                // The offset is tested first, so the subtraction cannot wrap. With a length of 8
                // and an offset of 2, up to 6 values fit; they are added to places 2 to 7.
                if (offset < 0 || size_t(offset) > length || v->Size() > length - size_t(offset))
                    fault("deform of \"" + a.getName() + "\" lies outside its vertices");
                const std::vector<float> given = floats(*v, scale);
                for (size_t i = 0; i < given.size(); ++i)
                    frame[size_t(offset) + i] += given[i];
            }
            t->frames.push_back(std::move(frame));
        }
        // Curves give one progress for all vertices: normalise to 0..1.
        for (size_t i = 0; i < t->curves.size(); ++i) {
            Curve& c = t->curves[i];
            if (c.kind == Curve::Bezier && c.points.size() >= 4)
                c.points.resize(4);
        }
        return t;
    }

    std::unique_ptr<Timeline> readDrawOrder(const Value& keys, const SkeletonData& data) {
        auto t = std::make_unique<DrawOrderTimeline>();
        const size_t n = data.slots.size();
        for (const Value& k : keys.GetArray()) {
            if (!k.IsObject())
                fault("a draw order key is not an object");
            const float time = num(k, "time", 0);
            if (time < 0 || (!t->times.empty() && time < t->times.back()))
                fault("key times go backwards");
            t->times.push_back(time);
            std::vector<int> order;
            // Charged for each key, also for one without offsets, which stores an empty list.
            spend(n);
            if (const Value* offsets = array(k, "offsets")) {
                // Moved slots go to their new place; the rest keep their order
                // in the places left.
                order.assign(n, -1);
                // Slots that are not moved, in their old order. For four slots where slot 2 moves
                // by -2, order becomes 2, -1, -1, -1 and this list 0, 1, 3; filling the gaps gives
                // 2, 0, 1, 3.
                std::vector<int> unchanged;
                size_t original = 0;
                for (const Value& o : offsets->GetArray()) {
                    if (!o.IsObject())
                        fault("a draw order offset is not an object");
                    const size_t slot = size_t(indexOf(data.slots, text(o, "slot", ""), "slot"));
                    // original is already one past the last slot handled, so this catches a slot
                    // listed twice as well as one out of order.
                    if (slot < original)
                        fault("draw order offsets are not in slot order");
                    while (original != slot)
                        unchanged.push_back(int(original++));
                    const long to = long(original) + integer(o, "offset", 0);
                    // The place is counted from the slot's own position and must be free. Two
                    // slots sent to one place fault here.
                    if (to < 0 || size_t(to) >= n || order[size_t(to)] != -1)
                        fault("a draw order offset moves a slot outside the slots");
                    order[size_t(to)] = int(original++);
                }
                while (original < n)
                    unchanged.push_back(int(original++));
                // Goes from the back and takes from the back of unchanged, which keeps the order
                // and makes each removal cheap. Each moved slot fills one place of its own, so
                // there are as many gaps as slots left.
                for (size_t i = n; i-- > 0;)
                    if (order[i] == -1) {
                        if (unchanged.empty())
                            fault("draw order offsets overlap");
                        order[i] = unchanged.back();
                        unchanged.pop_back();
                    }
            }
            t->orders.push_back(std::move(order));
        }
        return t;
    }

    // Deform frames and draw orders hold a list per key: their total is
    // bounded so that a small file cannot ask for gigabytes.
    void spend(size_t items) {
        // Written as a subtraction so that a huge count cannot overflow a sum. It cannot wrap,
        // since spent never passes the limit.
        if (items > kMaxKeyedItems - spent)
            fault("the animations hold too many keyed vertices or draw orders");
        spent += items;
    }
    // 16777216 items for the whole read, over all animations and sequences together. With 1000
    // slots that leaves room for 16777 draw order keys.
    static constexpr size_t kMaxKeyedItems = size_t(1) << 24;
    size_t spent = 0;

    // Borrowed, not owned; it has to outlive the reader.
    AttachmentLoader& loader;
    float scale;
};

}  // namespace

// The loader is made here, so this object frees it. The atlas is passed on to it and not freed by
// this class.
SkeletonJson::SkeletonJson(Atlas* atlas) : m_loader(new AtlasAttachmentLoader(atlas)), m_ownsLoader(true) {}

// With ownsLoader false the caller keeps the loader and has to keep it alive as long as this
// object reads with it.
SkeletonJson::SkeletonJson(AttachmentLoader* loader, bool ownsLoader) : m_loader(loader), m_ownsLoader(ownsLoader) {}

SkeletonJson::~SkeletonJson() {
    if (m_ownsLoader)
        delete m_loader;
}

SkeletonData* SkeletonJson::readSkeletonData(const char* json) {
    // strlen() must not see a null, so null goes on with length 0 and the other overload reports
    // it.
    return readSkeletonData(json, json ? std::strlen(json) : 0);
}

// Returns a skeleton that the caller has to free, or null with the reason in m_error. The text
// need not end in a zero, as the length is passed all the way. The error is cleared at the start,
// so it speaks of the latest call only.
SkeletonData* SkeletonJson::readSkeletonData(const char* json, size_t length) {
    m_error.clear();
    if (!json || !m_loader) {
        m_error = "no skeleton text";
        return nullptr;
    }
    // Has to come before the parse, which goes one call deeper for each level of nesting and could
    // otherwise use up the stack.
    if (!JsonNestingWithin(json, length, kMaxJsonDepth)) {
        m_error = "the JSON nests deeper than " + std::to_string(kMaxJsonDepth) + " levels";
        return nullptr;
    }
    rapidjson::Document doc;
    // Nesting is bounded above, so the recursive parser cannot run deep.
    doc.Parse(json, length);
    if (doc.HasParseError()) {
        m_error = "invalid JSON at offset " + std::to_string(doc.GetErrorOffset());
        return nullptr;
    }
    auto data = std::make_unique<SkeletonData>();
    try {
        // Made anew for each call, so names and the item budget start empty. It works with
        // pointers into doc, which is declared earlier and so outlives it.
        Reader reader(*m_loader, m_scale);
        reader.read(doc, *data);
        // Reached only when the whole read went through, as a fault jumps past it.
        data->unapplied = std::move(reader.unapplied);
    } catch (const Fault& f) {
        // data still owns the half-filled skeleton here, so returning frees it and the caller does
        // not see a partial result.
        m_error = f.why;
        return nullptr;
    } catch (const std::bad_alloc&) {
        m_error = "out of memory";
        return nullptr;
    }
    return data.release();
}

}  // namespace spine
