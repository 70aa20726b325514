// Range natives. A stride below 1 would never reach the end: it fails the
// range check; the array of values is made under the array size rule; a
// random value of an empty span is the start.

#include "zorbel/runtime/library/ZbRange.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

#include "zorbel/runtime/ZorbelArrays.h"
#include "zorbel/runtime/ZorbelRuntime.h"

// Builds range records and derives text, arrays, random values and membership from them. Shuffled
// starts from the array ToArray makes, so the rules for open, reversed and badly stepped ranges
// are kept in that one place. A form of 0 marks an end that belongs to the range, which Contains
// and F_Upper take into account.
void zb_range::Init(Range* out) { *out = Range{0, 0, 1, 0}; }
void zb_range::Init_1(Range* out, int32_t start, int32_t end) { *out = Range{start, end, 1, 0}; }
void zb_range::Clone(Range* out, const Range* i) { *out = *i; }

void zb_range::ToString(zb_string* out, const Range* v) {
    char text[48];
    std::snprintf(text, sizeof text, "(%d,%d,%d)", v->start, v->end, v->step);
    zb_string::Init(out);
    out->Set(text);
}

varr* zb_range::ToArray(const Range* r) {
    if (r->start == kRangeOpen || r->end == kRangeOpen || r->end < r->start)
        return ZbNewArray(varr_addr_int, 0);
    if (r->step < 1)
        jit_rangecheck_fail();
    // Both ends count: 1 to 10 with step 3 gives 9 / 3 + 1 = 4 values, 1, 4, 7 and 10. The
    // subtraction is 64-bit so that far-apart ends cannot overflow.
    const int64_t length = (static_cast<int64_t>(r->end) - r->start) / r->step + 1;
    varr* a = ZbNewArray(varr_addr_int, length);
    auto* values = reinterpret_cast<int32_t*>(a->Elements());
    for (int64_t i = 0; i < length; ++i)
        values[i] = static_cast<int32_t>(r->start + i * r->step);
    return a;
}

varr* zb_range::Shuffled(const Range* r) {
    varr* a = ToArray(r);
    auto* values = reinterpret_cast<int32_t*>(a->Elements());
    for (int64_t i = a->length - 1; i >= 1; --i)
        std::swap(values[i], values[std::rand() % (i + 1)]);
    return a;
}

int32_t zb_range::Random(const Range* r) {
    const int64_t span = static_cast<int64_t>(r->end) - r->start;
    // Guards the remainder below against division by zero.
    if (span == 0)
        return r->start;
    return static_cast<int32_t>(r->start + std::rand() % (span < 0 ? -span : span));
}

bool zb_range::Contains(const Range* _r, int32_t i) {
    // limit is exclusive: 1 to 3 with form 0 gives 4, so 3 is inside. It is 64-bit because end + 1
    // may not fit an int.
    const int64_t limit = _r->end >= 0 && _r->form == 0 ? static_cast<int64_t>(_r->end) + 1 : _r->end;
    return _r->start <= i && i < limit;
}

float zb_range::Map(const Range* r, float f) {
    return (f - static_cast<float>(r->start)) / (static_cast<float>(r->end) - static_cast<float>(r->start));
}

int32_t zb_range::F_Upper(const Range* r) { return r->form == 0 ? r->end : r->end - 1; }
