#include "data/brnid.h"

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

long PackId(const TId& id) {
    // Shift in unsigned arithmetic: negative object numbers pack without
    // undefined behaviour and unpack to the same value.
    uint32_t table = (static_cast<uint32_t>(id.table) & 0xFFu) == 0xFFu ? 127u : (static_cast<uint32_t>(id.table) & 0x7Fu);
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
    if (IsAnyLink() || o.IsAnyLink()) return IsAnyLink() && o.IsAnyLink();
    const TId none;
    if (m_target == none && o.m_target == none) return true;
    return m_target == o.m_target && m_field == o.m_field && IsParentLink() == o.IsParentLink();
}

bool TLink::Serialize(TProjectFileWriter& writer, int field) const {
    writer.StartTag(field);
    WriteLinkAttributes(writer, *this);
    return true;
}

bool TLink::Serialize(TProjectFileWriter& writer, int field, const std::vector<TLink>& list) {
    writer.StartTagWithoutAttributes(field);
    for (const TLink& link : list) {
        writer.StartTag(kNameLink);
        WriteLinkAttributes(writer, link);
    }
    writer.FinishTag(field);
    return true;
}

