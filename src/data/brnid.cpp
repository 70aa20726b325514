/*
 * Packs ids into one integer, compares and writes links, and manages the storage of the link list,
 * which holds one link in place and more on the heap. The top bit of the list's count word tells
 * which of the two applies, and it must agree with what the shared bytes hold, so storage and
 * count change together. Copying, inserting and growing reserve room first and then place links;
 * moving hands the array over. Links own no memory, so they are copied freely and dropped by
 * lowering the count.
 */
#include "data/brnid.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "data/projectwriter.h"

namespace {
// XML-name ids of the link attributes.
constexpr int kNameLink = 15;
constexpr int kNameId = 13;
constexpr int kNameTableId = 19;
constexpr int kNameParentLink = 21;
constexpr int kNameLinkAny = 36;

void WriteLinkAttributes(TProjectFileWriter& writer, const TLink& link) {
    writer.AddAttribute(kNameParentLink, link.IsParentLink());
    writer.AddAttribute(kNameId, link.GetId().nr);
    writer.AddAttribute(kNameTableId, link.GetId().table);
    writer.AddAttribute(kNameLinkAny, link.IsAnyLink());
    writer.FinishAttributes(false);
}
}  // namespace

// Seven bits hold the table, so tables 0 to 126 and -1 survive the round trip, and the object
// number must fit in 25 signed bits. Number 5 in table 3 packs to 5 * 128 + 3 = 643; the empty id
// (-1,-1) packs to -1.
long PackId(const TId& id) {
    // Shift in unsigned arithmetic: negative object numbers pack without
    // undefined behaviour and unpack to the same value.
    uint32_t table =
        (static_cast<uint32_t>(id.table) & 0xFFu) == 0xFFu ? 127u : (static_cast<uint32_t>(id.table) & 0x7Fu);
    uint32_t packed = (static_cast<uint32_t>(id.nr) << 7) | table;
    return static_cast<long>(static_cast<int32_t>(packed));
}

TId UnpackId(long packed) {
    int32_t value = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(packed)));
    int32_t nr = value >> 7;  // arithmetic shift keeps the sign
    int32_t low = value & 0x7F;
    return TId(nr, low == 127 ? -1 : low);
}

bool TLink::operator==(const TLink& o) const {
    // An any link equals only another any link, whatever target or field either one carries.
    if (IsAnyLink() || o.IsAnyLink())
        return IsAnyLink() && o.IsAnyLink();
    const TId none;
    // Without targets the field and the parent flag do not count, so a cleared link (field -1)
    // equals an empty one made for a certain field.
    if (m_target == none && o.m_target == none)
        return true;
    return m_target == o.m_target && m_field == o.m_field && IsParentLink() == o.IsParentLink();
}

bool TLink::Serialize(TProjectFileWriter& writer, int field) const {
    writer.StartTag(field);
    WriteLinkAttributes(writer, *this);
    return true;
}

bool TLink::Serialize(TProjectFileWriter& writer, int field, const TLinkList& list) {
    writer.StartTagWithoutAttributes(field);
    for (const TLink& link : list) {
        writer.StartTag(kNameLink);
        WriteLinkAttributes(writer, link);
    }
    writer.FinishTag(field);
    return true;
}

// ---------------------------------------------------------------------------
// link lists

TLinkList::TLinkList(std::initializer_list<TLink> links) : TLinkList() { *this = links; }

TLinkList::TLinkList(const TLinkList& other) : TLinkList() { *this = other; }

TLinkList::TLinkList(TLinkList&& other) noexcept : TLinkList() { take(other); }

TLinkList& TLinkList::operator=(const TLinkList& other) {
    if (this == &other)
        return *this;
    // This would empty the source too if both were the same list, hence the test above. With the
    // count at zero, a growing reserve has no old links to copy.
    clear();
    reserve(other.size());
    std::uninitialized_copy(other.begin(), other.end(), data());
    m_count = (m_count & kOnArray) | static_cast<uint32_t>(other.size());
    return *this;
}

TLinkList& TLinkList::operator=(TLinkList&& other) noexcept {
    if (this == &other)
        return *this;
    // take overwrites the storage without looking at it, so the old array has to be released
    // before.
    freeArray();
    take(other);
    return *this;
}

TLinkList& TLinkList::operator=(std::initializer_list<TLink> links) {
    clear();
    reserve(links.size());
    for (const TLink& link : links)
        push_back(link);
    return *this;
}

void TLinkList::take(TLinkList& other) {
    if (other.onArray()) {
        const TArrayPart part = other.arrayPart();
        m_count = other.m_count;
        setArray(part.links, part.capacity);
    } else {
        new (&m_one) TLink(other.m_one);
        m_count = other.m_count;
    }
    // The other is left an empty list holding nothing.
    other.m_count = 0;
    // The zero count above also dropped the other's array bit, so its destructor does not free the
    // array that now belongs here.
    new (&other.m_one) TLink();
}

TLinkList::TArrayPart TLinkList::arrayPart() const {
    TArrayPart part;
    std::memcpy(&part.links, m_words, sizeof part.links);
    part.capacity = m_words[2];
    return part;
}

void TLinkList::setArray(TLink* links, uint32_t capacity) {
    std::memcpy(m_words, &links, sizeof links);
    m_words[2] = capacity;
    m_count |= kOnArray;
}

void TLinkList::freeArray() {
    if (onArray())
        ::operator delete(arrayPart().links);
}

void TLinkList::grow(size_t n) {
    const size_t count = size();
    TLink* links = static_cast<TLink*>(::operator new(n * sizeof(TLink)));
    // The links are copied out before setArray, because a link held in place shares its bytes with
    // the array address written there.
    std::uninitialized_copy(begin(), end(), links);
    freeArray();
    setArray(links, static_cast<uint32_t>(n));
    m_count = kOnArray | static_cast<uint32_t>(count);
}

TLinkList::iterator TLinkList::insert(const_iterator position, const TLink& link) {
    // Kept as an index, since emplace_back may move the links and leave the position dangling.
    const size_t at = static_cast<size_t>(position - begin());
    const TLink copy = link;
    emplace_back();
    TLink* links = data();
    // size() already counts the new blank place. Inserting at 1 into three links makes it 4, and
    // links 1 and 2 move to 2 and 3, starting from the back so that none is overwritten unread.
    std::copy_backward(links + at, links + size() - 1, links + size());
    links[at] = copy;
    return links + at;
}

TLinkList::iterator TLinkList::erase(const_iterator first, const_iterator last) {
    TLink* links = data();
    const size_t from = static_cast<size_t>(first - links);
    const size_t to = static_cast<size_t>(last - links);
    std::copy(links + to, links + size(), links + from);
    // The capacity and the array stay, even when one link or none remains.
    m_count -= static_cast<uint32_t>(to - from);
    return links + from;
}

void TLinkList::resize(size_t n) {
    reserve(n);
    for (size_t i = size(); i < n; ++i)
        new (data() + i) TLink();
    m_count = (m_count & kOnArray) | static_cast<uint32_t>(n);
}

bool TLinkList::operator==(const TLinkList& other) const {
    return size() == other.size() && std::equal(begin(), end(), other.begin());
}
