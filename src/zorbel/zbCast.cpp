// The run-time cast that compiled code calls for is-tests and as-casts
// between object references. It walks the hierarchy record of the object's
// class the way C++ run-time casts walk theirs.

#include <cstring>

#include "zorbel/zbStruct.h"

namespace {

// Two copies of one type's descriptor count as the same type when their names match, so identity
// is only the quick test. Two nulls compare equal through that first test, while a single null
// never matches.
bool SameType(const TypeDescriptor* a, const TypeDescriptor* b) {
    if (a == b)
        return true;
    if (!a || !b || !a->name || !b->name)
        return false;
    return std::strcmp(a->name, b->name) == 0;
}

BaseDescriptor** EntriesOf(const HierarchyDescriptor* h) {
    if (!h || h->entryCount <= 0 || !h->entries)
        return nullptr;
    return *h->entries;
}

// Where a base entry's sub-object lies in a complete object at c.
int64_t OffsetIn(const char* c, const BaseDescriptor* b) {
    // A negative vbaseOffset marks a base at a fixed place. Otherwise the place is read through a
    // displacement table the object points to: with vbaseOffset 16, a stored displacement of 24
    // and memberOffset 8 the result is 48.
    if (b->vbaseOffset < 0)
        return b->memberOffset;
    const char* table = *reinterpret_cast<const char* const*>(c + b->vbaseOffset);
    int32_t displacement = 0;
    std::memcpy(&displacement, table + b->vbaseDisplacement, sizeof displacement);
    return static_cast<int64_t>(b->memberOffset) + b->vbaseOffset + displacement;
}

}  // namespace

extern "C" void* brn__RTDynamicCast(void* object, int32_t, void* sourceType, void* targetType) {
    if (!object || !sourceType)
        return nullptr;
    void** table = *static_cast<void***>(object);
    if (!table)
        return nullptr;
    const auto* locator = static_cast<const CompleteObjectLocator*>(table[-1]);
    if (!locator || !locator->hierarchy)
        return nullptr;
    const HierarchyDescriptor* h = locator->hierarchy;
    BaseDescriptor** entries = EntriesOf(h);
    if (!entries)
        return nullptr;
    const auto* source = static_cast<const TypeDescriptor*>(sourceType);
    const auto* target = static_cast<const TypeDescriptor*>(targetType);
    const int64_t sourceOffset = locator->subObjectOffset;
    char* complete = static_cast<char*>(object) - locator->subObjectOffset;

    const BaseDescriptor* current = nullptr;
    int targetIndex = -1;
    uint32_t targetContained = 0;
    const BaseDescriptor* publicTarget = nullptr;
    const BaseDescriptor* publicSource = nullptr;
    const BaseDescriptor* result = nullptr;
    int64_t resultOffset = 0;
    bool downAllowed = true;

    for (int i = 0; i < h->entryCount; ++i) {
        const BaseDescriptor* e = entries[i];
        if (!e)
            continue;
        // The unsigned difference covers both states. Before a match, targetIndex -1 gives i + 1 >
        // 0, so entry 0 already counts as outside. After a match at 2 with 3 contained bases,
        // entries 3 to 5 give 1 to 3 and are inside, and 6 gives 4.
        const bool outside = static_cast<uint32_t>(i - targetIndex) > targetContained;
        if (outside && SameType(e->type, target)) {
            current = e;
            targetIndex = i;
            targetContained = static_cast<uint32_t>(e->containedBases);
            if ((e->attributes & (kBaseNotVisible | kBaseAmbiguous)) == 0)
                publicTarget = e;
        }
        // A type may occur several times in the hierarchy, so the source must also lie where the
        // caller's pointer points.
        if (!SameType(e->type, source) || OffsetIn(complete, e) != sourceOffset)
            continue;
        const bool inTarget = current && static_cast<uint32_t>(i - targetIndex) <= targetContained;
        if (!inTarget) {
            if ((e->attributes & (kBaseNotVisible | kBasePrivate)) == 0)
                publicSource = e;
            continue;
        }
        if (!downAllowed)
            continue;
        bool usable = true;
        BaseDescriptor** own = EntriesOf(current->hierarchy);
        const int rel = i - targetIndex;
        // Access is judged from the target's own record, where the source sits at the same
        // relative place: target at 2 and source at 4 means own[2].
        if (own && rel < current->hierarchy->entryCount && own[rel]) {
            if (own[rel]->attributes & kBaseNotVisible)
                downAllowed = false;
            if (own[rel]->attributes & kBasePrivate)
                usable = false;
        } else if (targetIndex == 0 && (e->attributes & kBaseNotVisible)) {
            downAllowed = false;
        }
        if (!downAllowed || !usable)
            continue;
        const int64_t offset = OffsetIn(complete, current);
        // Two targets at one offset are the same sub-object, as with a shared virtual base;
        // different offsets leave no single answer.
        if (result && offset != resultOffset)
            return nullptr;  // ambiguous
        result = current;
        resultOffset = offset;
    }
    // With no downcast found or allowed, the cast goes sideways through the complete object, which
    // needs a visible source there and a visible, unambiguous target.
    if (!downAllowed || !result) {
        if (!publicSource || !publicTarget)
            return nullptr;
        result = publicTarget;
        resultOffset = OffsetIn(complete, result);
    }
    return complete + resultOffset;
}
