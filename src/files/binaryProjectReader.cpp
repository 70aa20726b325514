#include "files/binaryProjectReader.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>

#include "base/atomicfile.h"
#include "base/pagewarmer.h"
#include "base/workcrew.h"
#include "base/wxlog.h"
#include "data/brennac.h"
#include "data/datahooks.h"
#include "data/objectslab.h"
#include "data/table.h"
#include "data/schema/tabletypes.h"
#include "data/xmlnames.h"
#include "files/loadprogress.h"
#include "files/projectload.h"
#include "files/signalslot.h"
#include "files/xmlWriter.h"

static_assert(std::endian::native == std::endian::little, "the binary project codec copies values as they are");

namespace {

constexpr int kMaxTreeDepth = 4;
// zlib never inflates one byte into more than about 1032.
constexpr uint64_t kMaxInflateRatio = 1100;
// Smallest stored form of the list entries.
constexpr size_t kTextBytes = 4;
constexpr size_t kSpriteBytes = 28;
constexpr size_t kLinkBytes = 10;
constexpr size_t kRectBytes = 16;
constexpr size_t kPointBytes = 8;
constexpr size_t kTextLanguageBytes = 12;
constexpr size_t kRecordBytes = 8;
// The records of a table a thread reads at a time, about: several threads
// share a large table.
constexpr size_t kChunkRecords = 1024;

bool corrupt(const wchar_t* what) {
    BRN_LOG(0, L"Binary project is corrupt: %s", what);
    return false;
}

void writeSprite(TBinaryBodyWriter& w, const TSprite& s) {
    w.text(s.GetPathHolder());
    w.i32(s.GetPause());
    w.text(s.GetNameHolder());
    w.i32(s.GetPosition().x);
    w.i32(s.GetPosition().y);
    w.u32(2);
    w.u32(0);
}

void writeLink(TBinaryBodyWriter& w, const TLink& l) {
    w.i32(l.GetId().nr);
    w.i32(l.GetId().table);
    w.u8(l.IsAnyLink() ? 1 : 0);
    w.u8(l.IsParentLink() ? 1 : 0);
}

bool readSprite(TBinaryBodyReader& r, TSprite& s) {
    int32_t pause = 0, x = 0, y = 0;
    uint32_t ignored = 0;
    if (!r.text(s.GetPathNonConst()) || !r.i32(pause) || !r.text(s.GetNameNonConst()) || !r.i32(x) || !r.i32(y) ||
        !r.u32(ignored) || !r.u32(ignored))
        return false;
    s.SetPause(pause);
    s.SetPosition(wxPoint(x, y));
    return true;
}

bool readLink(TBinaryBodyReader& r, TLink& l, int field) {
    int32_t nr = 0, table = 0;
    uint8_t any = 0, parent = 0;
    if (!r.i32(nr) || !r.i32(table) || !r.u8(any) || !r.u8(parent))
        return false;
    l.Serialize(nr, table, field, parent != 0, any != 0);
    return true;
}

bool readRect(TBinaryBodyReader& r, wxRect& v) { return r.i32(v.x) && r.i32(v.y) && r.i32(v.width) && r.i32(v.height); }
bool readPoint(TBinaryBodyReader& r, wxPoint& v) { return r.i32(v.x) && r.i32(v.y); }

// Reads a list: the count (bounded by the bytes left), then each entry.
template <class List, class F>
bool readList(TBinaryBodyReader& r, List& list, size_t minBytes, F&& readOne) {
    uint32_t n = 0;
    if (!r.count(n, minBytes))
        return false;
    list.resize(n);
    for (uint32_t i = 0; i < n; ++i)
        if (!readOne(list[i]))
            return false;
    return true;
}

}  // namespace

// ---------------------------------------------------------------------------
// writer

void TBinaryBodyWriter::text(const TCharHolder& h) {
    const char* s = h.mb_str();
    const size_t n = std::strlen(s);
    if (n == 0) {
        u32(0);
        return;
    }
    u32(static_cast<uint32_t>(n + 1));
    raw(s, static_cast<unsigned long>(n + 1));
}

void TBinaryBodyWriter::writeStructure(const bin_structure& node) {
    u16(node.tag);
    u16(static_cast<uint16_t>(node.children.size()));
    for (const bin_structure& c : node.children)
        writeStructure(c);
}

void TBinaryBodyWriter::saveObject(void* place, int kind) {
    switch (kind) {
    case TYPE_BOOL: u8(GetRefBool(place) ? 1 : 0); break;
    case TYPE_INT: i32(GetRefInt(place)); break;
    case TYPE_STRING: text(GetRefString(place)); break;
    case TYPE_PATH: {
        TCharHolder& path = GetRefPath(place);
        if (path.IsOk())
            normalizepath(path.data());
        text(path);
        break;
    }
    case TYPE_FLOAT: f32(GetRefFloat(place)); break;
    case TYPE_VRECT: {
        const auto& list = GetRefVRect(place);
        u32(static_cast<uint32_t>(list.size()));
        for (const wxRect& v : list) {
            i32(v.x);
            i32(v.y);
            i32(v.width);
            i32(v.height);
        }
        break;
    }
    case TYPE_VSPRITE: {
        const auto& list = GetRefVSprite(place);
        u32(static_cast<uint32_t>(list.size()));
        for (const TSprite& s : list)
            writeSprite(*this, s);
        break;
    }
    case TYPE_VPOINT: {
        const auto& list = GetRefVPoint(place);
        u32(static_cast<uint32_t>(list.size()));
        for (const wxPoint& p : list) {
            i32(p.x);
            i32(p.y);
        }
        break;
    }
    case TYPE_VSTRING:
    case TYPE_VPATH: {
        const auto& list = kind == TYPE_VSTRING ? GetRefVString(place) : GetRefVPath(place);
        u32(static_cast<uint32_t>(list.size()));
        for (const TCharHolder& h : list)
            text(h);
        break;
    }
    case TYPE_VINT: {
        const auto& list = GetRefVInt(place);
        u32(static_cast<uint32_t>(list.size()));
        if (!list.empty())
            raw(list.data(), static_cast<unsigned long>(list.size() * 4));
        break;
    }
    case TYPE_VFLOAT: {
        const auto& list = GetRefVFloat(place);
        u32(static_cast<uint32_t>(list.size()));
        if (!list.empty())
            raw(list.data(), static_cast<unsigned long>(list.size() * 4));
        break;
    }
    case TYPE_POINT: {
        const wxPoint& p = GetRefPoint(place);
        i32(p.x);
        i32(p.y);
        break;
    }
    case TYPE_RECT: {
        const wxRect& v = GetRefRect(place);
        i32(v.x);
        i32(v.y);
        i32(v.width);
        i32(v.height);
        break;
    }
    case TYPE_SPRITE: writeSprite(*this, GetRefSprite(place)); break;
    case TYPE_LINK: writeLink(*this, GetRefLink(place)); break;
    case TYPE_LINKS: {
        const auto& list = GetRefLinks(place);
        u32(static_cast<uint32_t>(list.size()));
        for (const TLink& l : list)
            writeLink(*this, l);
        break;
    }
    case TYPE_VTEXT: {
        const auto& list = GetRefVText(place);
        u32(static_cast<uint32_t>(list.size()));
        for (const TTextLanguage& t : list) {
            text(t.text);
            text(t.speech);
            i32(t.language);
        }
        break;
    }
    case TYPE_VBOOL: {
        const auto& list = GetRefVBool(place);
        u32(static_cast<uint32_t>(list.size()));
        for (bool b : list)
            u8(b ? 1 : 0);
        break;
    }
    default: break;
    }
}

// ---------------------------------------------------------------------------
// reader

bool TBinaryBodyReader::text(TCharHolder& h) {
    uint32_t n = 0;
    if (!u32(n))
        return false;
    if (n == 0) {
        // Most empty texts land in a holder that is empty already.
        if (h.IsOk())
            h.Clear();
        return true;
    }
    if (n > remaining()) {
        m_ok = false;
        return false;
    }
    const char* p = reinterpret_cast<const char*>(m_data + m_pos);
    // A text may lack its terminator or hold one early: the holder keeps
    // the bytes up to the first zero.
    const void* zero = std::memchr(p, 0, n);
    h.Assign(m_texts, p, zero ? static_cast<const char*>(zero) : p + n);
    m_pos += n;
    return true;
}

bool TBinaryBodyReader::skipText() {
    uint32_t n = 0;
    return u32(n) && (n == 0 || span(n));
}

bool TBinaryBodyReader::skipObject(int kind) {
    // Each list's entries pass one by one where their length varies, in a
    // single span where it does not.
    const auto list = [&](size_t minBytes, auto&& skipOne) {
        uint32_t n = 0;
        if (!count(n, minBytes))
            return false;
        for (uint32_t i = 0; i < n; ++i)
            if (!skipOne())
                return false;
        return true;
    };
    const auto fixedList = [&](size_t bytes) {
        uint32_t n = 0;
        return count(n, bytes) && (n == 0 || span(size_t{n} * bytes));
    };
    const auto sprite = [&] { return skipText() && span(4) && skipText() && span(16); };
    switch (kind) {
    case TYPE_BOOL: return span(1) != nullptr;
    case TYPE_INT:
    case TYPE_FLOAT: return span(4) != nullptr;
    case TYPE_STRING:
    case TYPE_PATH: return skipText();
    case TYPE_VRECT: return fixedList(kRectBytes);
    case TYPE_VSPRITE: return list(kSpriteBytes, sprite);
    case TYPE_VPOINT: return fixedList(kPointBytes);
    case TYPE_VSTRING:
    case TYPE_VPATH: return list(kTextBytes, [&] { return skipText(); });
    case TYPE_VINT:
    case TYPE_VFLOAT: return fixedList(4);
    case TYPE_POINT: return span(kPointBytes) != nullptr;
    case TYPE_RECT: return span(kRectBytes) != nullptr;
    case TYPE_SPRITE: return sprite();
    case TYPE_LINK: return span(kLinkBytes) != nullptr;
    case TYPE_LINKS: return fixedList(kLinkBytes);
    case TYPE_VTEXT: return list(kTextLanguageBytes, [&] { return skipText() && skipText() && span(4); });
    case TYPE_VBOOL: return fixedList(1);
    default: return true;
    }
}

bool TBinaryBodyReader::make_structure(bin_structure& node, int depth) {
    uint16_t count = 0;
    if (!u16(node.tag) || !u16(count))
        return corrupt(L"the tag tree ends early");
    if (node.tag >= kBinaryTagLimit) {
        BRN_LOG(0, L"tag id %d is out of range", static_cast<int>(node.tag));
        m_ok = false;
        return false;
    }
    if (count >= kBinaryChildLimit) {
        BRN_LOG(0, L"subtags count %d is out of range", static_cast<int>(count));
        m_ok = false;
        return false;
    }
    if (count > 0 && depth >= kMaxTreeDepth) {
        m_ok = false;
        return corrupt(L"the tag tree is nested too deep");
    }
    if (count > remaining() / 4) {
        m_ok = false;
        return corrupt(L"the tag tree ends early");
    }
    node.children.resize(count);
    for (bin_structure& c : node.children)
        if (!make_structure(c, depth + 1))
            return false;
    return true;
}

bool TBinaryBodyReader::loadObject(void* place, int kind, int field) {
    switch (kind) {
    case TYPE_BOOL: {
        uint8_t b = 0;
        if (!u8(b))
            return false;
        GetRefBool(place) = b != 0;
        return true;
    }
    case TYPE_INT: return i32(GetRefInt(place));
    case TYPE_STRING: return text(GetRefString(place));
    case TYPE_PATH: return text(GetRefPath(place));
    case TYPE_FLOAT: return f32(GetRefFloat(place));
    case TYPE_VRECT:
        return readList(*this, GetRefVRect(place), kRectBytes, [&](wxRect& v) { return readRect(*this, v); });
    case TYPE_VSPRITE:
        return readList(*this, GetRefVSprite(place), kSpriteBytes, [&](TSprite& s) { return readSprite(*this, s); });
    case TYPE_VPOINT:
        return readList(*this, GetRefVPoint(place), kPointBytes, [&](wxPoint& p) { return readPoint(*this, p); });
    case TYPE_VSTRING:
        return readList(*this, GetRefVString(place), kTextBytes, [&](TCharHolder& h) { return text(h); });
    case TYPE_VPATH: return readList(*this, GetRefVPath(place), kTextBytes, [&](TCharHolder& h) { return text(h); });
    case TYPE_VINT: {
        std::vector<int>& list = GetRefVInt(place);
        uint32_t n = 0;
        if (!count(n, 4))
            return false;
        list.resize(n);
        return n == 0 || raw(list.data(), size_t{n} * 4);
    }
    case TYPE_VFLOAT: {
        std::vector<float>& list = GetRefVFloat(place);
        uint32_t n = 0;
        if (!count(n, 4))
            return false;
        list.resize(n);
        return n == 0 || raw(list.data(), size_t{n} * 4);
    }
    case TYPE_POINT: return readPoint(*this, GetRefPoint(place));
    case TYPE_RECT: return readRect(*this, GetRefRect(place));
    case TYPE_SPRITE: return readSprite(*this, GetRefSprite(place));
    case TYPE_LINK: return readLink(*this, GetRefLink(place), field);
    case TYPE_LINKS:
        return readList(*this, GetRefLinks(place), kLinkBytes, [&](TLink& l) { return readLink(*this, l, field); });
    case TYPE_VTEXT:
        return readList(*this, GetRefVText(place), kTextLanguageBytes,
                        [&](TTextLanguage& t) { return text(t.text) && text(t.speech) && i32(t.language); });
    case TYPE_VBOOL: {
        std::vector<bool>& list = GetRefVBool(place);
        uint32_t n = 0;
        if (!count(n, 1))
            return false;
        list.resize(n);
        for (uint32_t i = 0; i < n; ++i) {
            uint8_t b = 0;
            if (!u8(b))
                return false;
            list[i] = b != 0;
        }
        return true;
    }
    default: return true;
    }
}

// ---------------------------------------------------------------------------
// header

bool brnCheckBinaryHeader(const unsigned char* header, uint64_t available, uint32_t& bodyLength,
                          uint32_t& storedLength) {
    if (std::memcmp(header, "BBIN", 4) != 0)
        return corrupt(L"it does not begin with BBIN");
    std::memcpy(&bodyLength, header + 8, 4);
    std::memcpy(&storedLength, header + 12, 4);
    if (bodyLength > kMaxBinaryBodyLength)
        return corrupt(L"its body is larger than any this player reads");
    if (storedLength > available)
        return corrupt(L"it is shorter than its header says");
    if (storedLength != bodyLength && uint64_t{bodyLength} > uint64_t{storedLength} * kMaxInflateRatio + 64)
        return corrupt(L"its body cannot inflate to the length its header says");
    return true;
}

bool brnBinaryImageBody(const unsigned char* image, size_t size, TMemoryBuffer& body) {
    // Room the caller made for the body (see brnBinaryLoadPrepare) is kept,
    // whatever comes: a warmer may be writing its pages until the caller
    // stops it.
    body.ClearMemory();
    uint32_t bodyLength = 0, storedLength = 0;
    if (!image || size < 16)
        return corrupt(L"it is shorter than its header");
    if (!brnCheckBinaryHeader(image, size - 16, bodyLength, storedLength))
        return false;
    if (bodyLength == storedLength) {
        body.AppendData(image + 16, storedLength);
        return true;
    }
    // Inflated straight from the image: the stored body needs no copy first.
    if (!body.UncompressFrom(image + 16, storedLength, static_cast<long>(bodyLength)) || body.GetLen() != bodyLength) {
        body.ClearMemory();
        return corrupt(L"its body does not inflate to the length its header says");
    }
    return true;
}

size_t brnBinaryImageObjects(const unsigned char* image, size_t bodyLength) {
    uint32_t objects = 0;
    std::memcpy(&objects, image + 4, 4);
    return std::min<size_t>(objects, bodyLength / kLinkBytes);
}

// ---------------------------------------------------------------------------
// saving

namespace {

bool storesNames(bool saveGame, const TTypeGroup& group) {
    return !saveGame || group.GetSaveGameType() == eSaveGameOnly;
}

bin_structure fieldsNode(int tag, const TTypeGroup& group) {
    bin_structure node;
    node.tag = static_cast<uint16_t>(tag);
    for (const TTypeData* t : group.GetNeededTypes())
        node.children.push_back(bin_structure{static_cast<uint16_t>(t->GetDescription()), {}});
    return node;
}

void saveValues(TBinaryBodyWriter& w, TBrennacObject& o, const TTypeGroup& group) {
    for (const TTypeData* t : group.GetNeededTypes())
        w.saveObject(o.GetData(*t), t->GetType());
}

}  // namespace

bool brnBinarySave(TBrennac& database, const wxFileName& file, EventHandler* handler, bool saveGame,
                   TXMLStringWriter* sink) {
    database.InitWithVersion(database.GetDataVersion());
    TBrennacObject* game = database.GetGamePointer();
    if (!game || !game->GetTypeGroupPtr())
        return false;
    TTypeGroup& gameGroup = *game->GetTypeGroupPtrNonConst();

    // The tree first: it says which fields every block holds.
    bin_structure root;
    root.tag = XML_BrennacAdventure;
    for (int leaf : {XML_projectType, XML_revision, XML_version})
        root.children.push_back(bin_structure{static_cast<uint16_t>(leaf), {}});
    gameGroup.SetupNeededTypes(saveGame, false, true);
    root.children.push_back(fieldsNode(116, gameGroup));
    std::vector<TTable*> stored;
    for (TTable* table : database.GetRegisteredTables()) {
        TTypeGroup* group = table->GetTypeGroup();
        if (!group)
            continue;
        group->SetupNeededTypes(saveGame, false, true);
        if (!group->IsFittingSaveGameType(saveGame))
            continue;
        bin_structure groupNode;
        groupNode.tag = static_cast<uint16_t>(group->GetDescription());
        const bool names = storesNames(saveGame, *group);
        if (names)
            groupNode.children.push_back(bin_structure{XML_name, {}});
        groupNode.children.push_back(bin_structure{XML_id, {}});
        groupNode.children.push_back(bin_structure{XML_order, {}});
        if (names)
            groupNode.children.push_back(bin_structure{XML_lastModified, {}});
        for (const TTypeData* t : group->GetNeededTypes())
            groupNode.children.push_back(bin_structure{static_cast<uint16_t>(t->GetDescription()), {}});
        root.children.push_back(bin_structure{static_cast<uint16_t>(table->GetDescription()), {std::move(groupNode)}});
        stored.push_back(table);
    }

    TMemoryBuffer body;
    body.Init(1 << 20);
    TBinaryBodyWriter w(body);
    w.writeStructure(root);
    w.u32(kBinaryBodyMarker);
    w.i32(database.GetProjectType());
    w.i32(database.GetRevision());
    w.i32(database.GetDataVersion());

    PostLoadSaveProgress(handler, L"ProgressSave%s", -1, true);
    w.i32(game->GetLastModified());
    saveValues(w, *game, gameGroup);

    uint32_t objectCount = 0;
    size_t next = 0;
    for (TTable* table : database.GetRegisteredTables()) {
        PostLoadSaveProgress(handler, L"ProgressSave%s", table->GetIdentifier(), true);
        if (next >= stored.size() || stored[next] != table)
            continue;
        ++next;
        const TTypeGroup& group = *table->GetTypeGroup();
        const bool names = storesNames(saveGame, group);
        w.u32(kBinaryBodyMarker);
        w.i32(table->GetVersionedId());
        TBList objects;
        table->GetList(objects, false);
        int32_t count = 0;
        for (const TBrennacObject* o : objects)
            if (o && !o->IsTemporary())
                ++count;
        w.i32(count);
        objectCount += static_cast<uint32_t>(count);
        for (TBrennacObject* o : objects) {
            if (!o || o->IsTemporary())
                continue;
            if (names)
                w.text(o->GetName());
            w.i32(o->GetId().nr);
            w.i32(o->GetOrder());
            if (names)
                w.i32(o->GetLastModified());
            saveValues(w, *o, group);
        }
        PostLoadSaveProgress(handler, L"ProgressSave%s", table->GetIdentifier(), true);
    }
    PostLoadSaveProgress(handler, L"Saving", -1, false);

    if (body.GetLen() > kMaxBinaryBodyLength) {
        BRN_LOG(0, L"The binary project of %lu bytes is larger than a player reads; nothing was written",
                static_cast<unsigned long>(body.GetLen()));
        return false;
    }
    const uint32_t bodyLength = static_cast<uint32_t>(body.GetLen());
    // The stored body is compressed unless compression fails or happens to
    // give the same length, which a reader would take for an uncompressed body.
    TMemoryBuffer packed;
    packed.AppendData(body.GetData(), body.GetLen());
    const TMemoryBuffer* storedBody = &body;
    if (packed.Compress() && packed.GetLen() != bodyLength)
        storedBody = &packed;
    const uint32_t storedLength = static_cast<uint32_t>(storedBody->GetLen());

    TMemoryBuffer image;
    image.Init(storedLength + 16);
    image.AppendData("BBIN", 4);
    image.AppendData(&objectCount, 4);
    image.AppendData(&bodyLength, 4);
    image.AppendData(&storedLength, 4);
    image.AppendData(storedBody->GetData(), storedLength);
    if (sink) {
        TMemoryBuffer& out = sink->GetBufferNonConst();
        out.ClearMemory();
        out.AppendData(image.GetData(), image.GetLen());
        return true;
    }
    std::string error;
    if (!brnWriteFileAtomic(std::string(file.GetFullPath().mb_str()), image.GetData(), image.GetLen(), &error)) {
        BRN_LOG(0, L"can't open %s", file.GetFullPath());
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// loading

namespace {

// How one field of a table's records is read. Fixed-size values decode from
// one span whose length is checked once for the whole run they stand in.
// Copy takes ints and floats, whose stored form is their memory form; one
// Copy stands for several that follow each other in the data block as they
// do in the file.
enum class TStepKind : uint8_t { Bool, Copy, Point, Rect, Link, Links, Text, Other };

struct TFieldStep {
    const TTypeData* field;
    int offset;             // in the data block; unused by Other
    uint32_t runBytes = 0;  // on the first step of a run of fixed-size values: the run's bytes
    int tag;
    TStepKind how;
    uint32_t copyBytes = 0;  // the bytes a Copy step takes
};

size_t fixedBytes(TStepKind how) {
    switch (how) {
    case TStepKind::Bool: return 1;
    case TStepKind::Copy: return 4;
    case TStepKind::Point: return 8;
    case TStepKind::Rect: return 16;
    case TStepKind::Link: return kLinkBytes;
    default: return 0;
    }
}

TStepKind stepKindOf(const TTypeData& t, bool removeOld) {
    if (t.IsTempType() || t.GetOffset() < 0)
        return TStepKind::Other;
    switch (t.GetType()) {
    case TYPE_BOOL: return TStepKind::Bool;
    case TYPE_INT:
    case TYPE_FLOAT: return TStepKind::Copy;
    case TYPE_POINT: return TStepKind::Point;
    case TYPE_RECT: return TStepKind::Rect;
    // A link that replaces an older one drops that one's entry first.
    case TYPE_LINK: return removeOld ? TStepKind::Other : TStepKind::Link;
    case TYPE_LINKS: return removeOld ? TStepKind::Other : TStepKind::Links;
    case TYPE_STRING:
    case TYPE_PATH: return TStepKind::Text;
    default: return TStepKind::Other;
    }
}

// A table's fields as steps, made once per table: every record of a table
// holds the fields its tag tree names, in that order.
std::vector<TFieldStep> planOf(const std::vector<const TTypeData*>& fields, bool removeOld) {
    std::vector<TFieldStep> plan;
    plan.reserve(fields.size());
    size_t runStart = 0;
    bool inRun = false;
    for (const TTypeData* t : fields) {
        const TStepKind how = stepKindOf(*t, removeOld);
        const size_t n = fixedBytes(how);
        if (n == 0) {
            plan.push_back(TFieldStep{t, t->GetOffset(), 0, t->GetDescription(), how});
            inRun = false;
            continue;
        }
        TFieldStep* last = inRun ? &plan.back() : nullptr;
        if (how == TStepKind::Copy && last && last->how == TStepKind::Copy &&
            t->GetOffset() == last->offset + static_cast<int>(last->copyBytes)) {
            last->copyBytes += static_cast<uint32_t>(n);
        } else {
            plan.push_back(TFieldStep{t, t->GetOffset(), 0, t->GetDescription(), how,
                                      how == TStepKind::Copy ? static_cast<uint32_t>(n) : 0});
            if (!inRun) {
                runStart = plan.size() - 1;
                inRun = true;
            }
        }
        plan[runStart].runBytes += static_cast<uint32_t>(n);
    }
    return plan;
}

int32_t i32At(const unsigned char* p) {
    int32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// A link from its stored form (number, table, any flag, parent flag) at p.
void linkAt(TLink& l, const unsigned char* p, int field) {
    l.Serialize(i32At(p), i32At(p + 4), field, p[9] != 0, p[8] != 0);
}

// The links a chunk of a table read apart met, for entering later in file
// order: its parent links by the queue of their children, and, when the
// database indexes links (outside the player), the others.
struct TApartLinks {
    std::vector<std::vector<TLinkRef>> parents;
    std::vector<TLinkRef> others;

    void parent(const TBrennac& db, const TId& parent, const TId& child, int field) {
        const size_t queue = db.ParentQueueOf(child);
        if (queue >= parents.size())
            parents.resize(db.ParentQueueCount());
        parents[queue].push_back(TLinkRef{parent, child, field});
    }
    void other(const TId& source, const TId& target, int field) {
        if (!TBrennac::IsBrnPlayerMode())
            others.push_back(TLinkRef{source, target, field});
    }
};

// Ends a table's use of the load's arena when its block is read or refused.
struct TDropArena {
    TTable* table;
    ~TDropArena() {
        if (table)
            table->DropSlabArena();
    }
};

struct TBinaryLoad {
    TBrennac& db;
    TBinaryBodyReader& r;
    TLoadingTypeEnum type;
    bool saveGame;
    EventHandler* handler;
    bool marker = false;
    // Where the tables' slabs are cut from, when the load has an arena.
    TSlabArena* arena = nullptr;
    // The threads started ahead that read tables, when the load has them.
    TWorkCrew* crew = nullptr;

    // The field's descriptor when the schema knows it for this file.
    static const TTypeData* fieldOf(const TTypeGroup& group, int tag, bool oldVersion) {
        const TTypeData* t = group.GetTypeDataPtr(tag);
        if (!t || (t->IsTempType() && !oldVersion))
            return nullptr;
        return t;
    }

    bool checkTree(const bin_structure& root, bool oldVersion) {
        for (const bin_structure& node : root.children) {
            const int tag = node.tag;
            if (tag == XML_version || tag == XML_projectType || tag == XML_revision)
                continue;
            if (tag == 116) {
                const TTypeGroup* group = db.GetGameSchema();
                if (!group)
                    return corrupt(L"the database has no game schema");
                for (const bin_structure& item : node.children)
                    if (!fieldOf(*group, item.tag, oldVersion))
                        return unknownField(item.tag, L"the game object");
                continue;
            }
            const int tableId = db.GetTableIdentifierByDescription(tag, false);
            TTable* table = nullptr;
            if (tableId < 0 || !db.GetTable(tableId, &table) || !table || !table->GetTypeGroup()) {
                BRN_LOG(0, L"Binary project is corrupt: it holds the unknown table %d", tag);
                return false;
            }
            if (node.children.empty())
                return corrupt(L"a table names no fields");
            const std::vector<bin_structure>& items = node.children.front().children;
            size_t k = 0;
            if (k < items.size() && items[k].tag == XML_name)
                ++k;
            if (items.size() < k + 2 || items[k].tag != XML_id || items[k + 1].tag != XML_order)
                return corrupt(L"a table's records lack their id or order");
            k += 2;
            if (items.size() >= 4 && items[3].tag == XML_lastModified)
                k = 4;
            for (; k < items.size(); ++k)
                if (!fieldOf(*table->GetTypeGroup(), items[k].tag, oldVersion))
                    return unknownField(items[k].tag, L"a table");
        }
        return true;
    }

    static bool unknownField(int tag, const wchar_t* where) {
        BRN_LOG(0, L"Binary project is corrupt: %s holds the field %d, unknown to its data version", where, tag);
        return false;
    }

    // The descriptors of a node's field items, looked up once per node.
    static std::vector<const TTypeData*> fieldsOf(const TTypeGroup& group, const std::vector<bin_structure>& items) {
        std::vector<const TTypeData*> fields;
        for (const bin_structure& item : items) {
            const int tag = item.tag;
            if (tag != XML_name && tag != XML_id && tag != XML_order && tag != XML_lastModified)
                fields.push_back(group.GetTypeDataPtr(tag));
        }
        return fields;
    }

    // A value that needs no bookkeeping (no link, not temporary) into its
    // place; the commonest kinds straight, without the generic reader.
    bool readValue(void* place, int kind, int tag) {
        bool ok = false;
        switch (place ? kind : -1) {
        case TYPE_INT: ok = r.i32(*static_cast<int32_t*>(place)); break;
        case TYPE_FLOAT: ok = r.f32(*static_cast<float*>(place)); break;
        case TYPE_BOOL: {
            uint8_t b = 0;
            ok = r.u8(b);
            if (ok)
                *static_cast<bool*>(place) = b != 0;
            break;
        }
        case TYPE_STRING:
        case TYPE_PATH: ok = r.text(*static_cast<TCharHolder*>(place)); break;
        default: ok = r.loadObject(place, kind, tag); break;
        }
        return ok || corrupt(L"a value runs past the end of the body");
    }

    static bool needsBookkeeping(const TTypeData& t) {
        return t.GetType() == TYPE_LINK || t.GetType() == TYPE_LINKS || t.IsTempType();
    }

    bool readField(TBrennacObject& o, const TTypeData& t, bool removeOld, bool bookkeeping) {
        const int tag = t.GetDescription();
        const int kind = t.GetType();
        if (!needsBookkeeping(t))
            return readValue(o.GetData(t), kind, tag);
        if (t.IsTempType() && !o.HasTempData())
            o.CreateTempData();
        void* place = o.GetData(t);
        if (!place)
            return corrupt(L"a field has no place");
        const TId id = o.GetId();
        if (removeOld && kind == TYPE_LINK) {
            const TLink& old = GetRefLink(place);
            if (old.GetId() != TId() && !old.IsParentLink())
                db.RemoveLink(id, old.GetId(), tag);
        } else if (removeOld && kind == TYPE_LINKS) {
            for (const TLink& old : GetRefLinks(place))
                if (!old.IsParentLink())
                    db.RemoveLink(id, old.GetId(), old.GetField());
        }
        if (kind == TYPE_LINKS && bookkeeping) {
            GetRefLinks(place).clear();
            UnrefLuaFieldsCache(id, tag);
        }
        if (!r.loadObject(place, kind, tag))
            return corrupt(L"a value runs past the end of the body");
        if (!bookkeeping)
            return true;
        if (kind == TYPE_LINK) {
            registerLink(id, GetRefLink(place), tag);
        } else if (kind == TYPE_LINKS) {
            for (const TLink& l : GetRefLinks(place))
                registerListEntry(id, l);
        }
        return true;
    }

    // Enters a single link of the object id in the database's link lists;
    // the any-object and an empty link are no link there.
    void registerLink(const TId& id, const TLink& l, int tag) {
        if (l.IsAnyLink())
            return;
        if (l.IsParentLink())
            db.AddParentLink(id, l.GetId(), tag);
        else if (l.GetId() != TId())
            db.AddLink(id, l.GetId(), tag, false);
    }

    // Enters an entry of a link list, whatever it points at.
    void registerListEntry(const TId& id, const TLink& l) {
        if (l.IsParentLink())
            db.AddParentLink(id, l.GetId(), l.GetField());
        else
            db.AddLink(id, l.GetId(), l.GetField(), false);
    }

    // The same two, recorded apart for entering later.
    void recordLink(TApartLinks& apart, const TId& id, const TLink& l, int tag) const {
        if (l.IsAnyLink())
            return;
        if (l.IsParentLink())
            apart.parent(db, id, l.GetId(), tag);
        else if (l.GetId() != TId())
            apart.other(id, l.GetId(), tag);
    }
    void recordListEntry(TApartLinks& apart, const TId& id, const TLink& l) const {
        if (l.IsParentLink())
            apart.parent(db, id, l.GetId(), l.GetField());
        else
            apart.other(id, l.GetId(), l.GetField());
    }

    // One record's fields by its table's plan. Without registering, the
    // record's links go to apart, to be entered later by enterApart (a table
    // read on a helper thread, whose plan needs no other bookkeeping).
    template <bool kRegister = true>
    bool readRecord(TBrennacObject& o, const std::vector<TFieldStep>& plan, bool removeOld,
                    TApartLinks* apart = nullptr) {
        unsigned char* block = o.GetDataBlock();
        const unsigned char* p = nullptr;
        for (const TFieldStep& s : plan) {
            if (s.runBytes > 0 && !(p = r.span(s.runBytes)))
                return corrupt(L"a value runs past the end of the body");
            void* place = block + s.offset;
            switch (s.how) {
            case TStepKind::Bool:
                *static_cast<bool*>(place) = *p != 0;
                p += 1;
                break;
            case TStepKind::Copy:
                // A lone value (the common case) as one 4-byte move
                // rather than a call to copy a variable length.
                if (s.copyBytes == 4)
                    std::memcpy(place, p, 4);
                else
                    std::memcpy(place, p, s.copyBytes);
                p += s.copyBytes;
                break;
            case TStepKind::Point: {
                wxPoint& v = *static_cast<wxPoint*>(place);
                v.x = i32At(p);
                v.y = i32At(p + 4);
                p += 8;
                break;
            }
            case TStepKind::Rect: {
                wxRect& v = *static_cast<wxRect*>(place);
                v.x = i32At(p);
                v.y = i32At(p + 4);
                v.width = i32At(p + 8);
                v.height = i32At(p + 12);
                p += 16;
                break;
            }
            case TStepKind::Link: {
                TLink& l = *static_cast<TLink*>(place);
                linkAt(l, p, s.tag);
                p += kLinkBytes;
                if constexpr (kRegister)
                    registerLink(o.GetId(), l, s.tag);
                else
                    recordLink(*apart, o.GetId(), l, s.tag);
                break;
            }
            case TStepKind::Links: {
                // As readField does it: the list is replaced whole, its
                // script cache dropped, and every entry is registered.
                TLinkList& list = *static_cast<TLinkList*>(place);
                list.clear();
                if constexpr (kRegister)
                    UnrefLuaFieldsCache(o.GetId(), s.tag);
                uint32_t n = 0;
                const unsigned char* q = nullptr;
                if (!r.count(n, kLinkBytes) || !(q = r.span(size_t{n} * kLinkBytes)))
                    return corrupt(L"a value runs past the end of the body");
                // Built in place: no blank entry is written first.
                list.reserve(n);
                for (uint32_t k = 0; k < n; ++k) {
                    TLink& l = list.emplace_back();
                    linkAt(l, q, s.tag);
                    q += kLinkBytes;
                    if constexpr (kRegister)
                        registerListEntry(o.GetId(), l);
                    else
                        recordListEntry(*apart, o.GetId(), l);
                }
                break;
            }
            case TStepKind::Text:
                if (!r.text(*static_cast<TCharHolder*>(place)))
                    return corrupt(L"a value runs past the end of the body");
                break;
            case TStepKind::Other: {
                const TTypeData& t = *s.field;
                if (!kRegister && needsBookkeeping(t))
                    return false;  // such a plan is read on the loading thread
                const bool ok = needsBookkeeping(t) ? readField(o, t, removeOld, true)
                                                    : readValue(o.GetData(t), t.GetType(), s.tag);
                if (!ok)
                    return false;
                break;
            }
            }
        }
        return true;
    }

    // ---- tables read on helper threads ----

    // A table whose records another thread may read: where its block
    // begins, how its records are read, and how far that reading got.
    // A run of a table's records that one thread reads: the objects it made
    // (until the table takes them) and the links it met.
    struct TApartChunk {
        size_t offset = 0;   // where its first record begins
        uint32_t first = 0;  // the position of its first record in the table
        uint32_t count = 0;
        std::vector<TBrennacObject*> objects;
        std::vector<int32_t> numbers;  // the objects', for the table to take them by
        TApartLinks links;

        TApartChunk() = default;
        TApartChunk(TApartChunk&&) = default;
        TApartChunk& operator=(TApartChunk&&) = default;
        // Objects the table never took (a load that failed) go with it.
        ~TApartChunk() {
            for (TBrennacObject* o : objects)
                o->Release();
        }
    };
    // What a pass over a record skips: fixed bytes, then a value of a
    // length of its own (none for the last).
    struct TPassStep {
        uint32_t skip = 0;
        TStepKind how = TStepKind::Copy;  // Links, Text, Other, or Copy: nothing more
        const TTypeData* field = nullptr;
    };
    struct TApartTable {
        int tableId = -1;
        TTable* table = nullptr;
        std::vector<TFieldStep> plan;
        std::vector<TPassStep> pass;
        bool hasName = false;
        bool hasModified = false;
        uint32_t chunkRecords = 1;  // the records of a chunk: whole slabs of places
        // From the pass over its block: its records in chunks, and its header.
        std::vector<TApartChunk> chunks;
        uint32_t count = 0;
        int32_t versionedId = -1;
        int32_t firstNumber = 0, lastNumber = -1;
        size_t chunksRead = 0;  // under the load's lock
        enum class TState : uint8_t { Waiting, Done, Failed } state = TState::Waiting;
    };

    // Whether the table's records can be read without the load's bookkeeping
    // (which then follows in file order): a new, empty table of a game
    // (not a savegame) of the current data version, every field with a
    // place and only links to enter, in a load that posts no progress events
    // (another thread may enter the table).
    bool readsApart(const bin_structure& node, int tableId, bool oldVersion, TApartTable& out) const {
        if (saveGame || oldVersion || handler || type == eLoadingPreload ||
            (type == eLoadingContinue && tableId == eLoadings))
            return false;
        TTable* table = nullptr;
        if (!db.GetTable(tableId, &table) || !table || !table->GetTypeGroup() || table->GetCount() != 0 ||
            node.children.empty())
            return false;
        const std::vector<bin_structure>& items = node.children.front().children;
        out.tableId = tableId;
        out.table = table;
        out.hasName = !items.empty() && items[0].tag == XML_name;
        out.hasModified = items.size() >= 4 && items[3].tag == XML_lastModified;
        out.plan = planOf(fieldsOf(*table->GetTypeGroup(), items), false);
        for (const TFieldStep& step : out.plan)
            if (step.how == TStepKind::Other && (step.field->GetOffset() < 0 || needsBookkeeping(*step.field)))
                return false;
        out.pass.clear();
        uint32_t skip = 0;
        for (const TFieldStep& step : out.plan) {
            skip += step.runBytes;
            if (step.how == TStepKind::Links || step.how == TStepKind::Text || step.how == TStepKind::Other) {
                out.pass.push_back(TPassStep{skip, step.how, step.field});
                skip = 0;
            }
        }
        out.pass.push_back(TPassStep{skip, TStepKind::Copy, nullptr});
        // Chunks of about kChunkRecords records that fill their slabs.
        const size_t places = TObjectSlab::PlacesPerSlab(TBrennacObject::AccessSize(table->GetTypeGroup()),
                                                         TBrennacObject::kObjectAlign, TBrennacObject::kColdBytes);
        out.chunkRecords = static_cast<uint32_t>(std::max<size_t>(1, kChunkRecords / places) * places);
        return true;
    }

    // Passes over the table's block as readTable would read it, with every
    // check of that reading and the numbers ascending within range (as a
    // table made from them takes them without a word); false, silently,
    // where readTable would log or refuse. The table's header, its numbers'
    // range and its chunks go to t.
    bool passTable(TBinaryBodyReader& s, TApartTable& t) const {
        uint32_t first = 0, count = 0;
        int32_t versionedId = -1;
        if (!s.u32(first) || (first == kBinaryBodyMarker && !s.i32(versionedId)) || !s.count(count, kRecordBytes) ||
            count > 0x7fffffffu)
            return false;
        t.count = count;
        t.versionedId = versionedId;
        t.chunks.clear();
        t.chunks.reserve(count / t.chunkRecords + 1);
        // The records are passed with a cursor of the pass's own, kept in
        // registers (the reader's place, a member, would be stored and
        // loaded again at each value: this pass is the one part of a load
        // that no other thread shares). The reader takes the values it
        // passes itself, and the place where the pass ends.
        const unsigned char* const base = s.data();
        const unsigned char* p = base + s.offset();
        const unsigned char* const end = base + s.offset() + s.remaining();
        const auto skip = [&](size_t n) {
            if (static_cast<size_t>(end - p) < n)
                return false;
            p += n;
            return true;
        };
        const auto u32At = [&](uint32_t& v) {
            if (end - p < 4)
                return false;
            std::memcpy(&v, p, 4);
            p += 4;
            return true;
        };
        const auto skipText = [&] {
            uint32_t n = 0;
            return u32At(n) && skip(n);
        };
        const size_t fixedAfterNumber = t.hasModified ? 8 : 4;
        int64_t last = -1;
        int32_t firstNumber = 0;
        for (uint32_t i = 0; i < count; ++i) {
            if (i % t.chunkRecords == 0) {
                t.chunks.emplace_back();
                t.chunks.back().offset = static_cast<size_t>(p - base);
                t.chunks.back().first = i;
            }
            uint32_t bits = 0;
            if ((t.hasName && !skipText()) || !u32At(bits) || !skip(fixedAfterNumber))
                return false;
            const int32_t number = static_cast<int32_t>(bits);
            if (number < 0 || number > TTable::kMaxObjectNumber || number <= last)
                return false;
            if (i == 0)
                firstNumber = number;
            last = number;
            for (const TPassStep& step : t.pass) {
                if (!skip(step.skip))
                    return false;
                bool ok = true;
                switch (step.how) {
                case TStepKind::Links: {
                    uint32_t n = 0;
                    ok = u32At(n) && n <= static_cast<size_t>(end - p) / kLinkBytes && skip(size_t{n} * kLinkBytes);
                    break;
                }
                case TStepKind::Text: ok = skipText(); break;
                case TStepKind::Other:
                    ok = s.seek(static_cast<size_t>(p - base)) && s.skipObject(step.field->GetType());
                    p = base + s.offset();
                    break;
                default: break;
                }
                if (!ok)
                    return false;
            }
        }
        if (!s.seek(static_cast<size_t>(p - base)))
            return false;
        if (count > 0) {
            t.firstNumber = firstNumber;
            t.lastNumber = static_cast<int32_t>(last);
        }
        // A table without records still has its chunk: reading it enters
        // the table's header.
        if (t.chunks.empty()) {
            t.chunks.emplace_back();
            t.chunks.back().offset = s.offset();
        }
        for (TApartChunk& c : t.chunks)
            c.count = std::min(t.chunkRecords, count - c.first);
        return true;
    }

    // A chunk's records into new objects, their links recorded in the chunk
    // for enterApart (on a helper thread, while others read other chunks:
    // this touches the chunk and its objects only). The numbers were checked
    // by the pass: they ascend within the table's range.
    bool readChunk(const TApartTable& t, TApartChunk& c) {
        if (!r.seek(c.offset))
            return false;
        // A few objects gain nothing from sharing an allocation.
        TTable::TLoadPlaces places(c.count >= 8 ? c.count : 0, arena);
        c.objects.reserve(c.count);
        c.numbers.reserve(c.count);
        TCharHolder name;
        for (uint32_t i = 0; i < c.count; ++i) {
            int32_t number = 0, order = 0, lastModified = -1;
            if ((t.hasName && !r.text(name)) || !r.i32(number) || !r.i32(order) ||
                (t.hasModified && !r.i32(lastModified)))
                return false;
            TBrennacObject* o = t.table->MakeLoadObject(number, static_cast<int>(c.first + i), places);
            if (!o)
                return false;
            c.objects.push_back(o);
            c.numbers.push_back(number);
            o->Serialize(number, order, lastModified, std::move(name));
            if (!readRecord<false>(*o, t.plan, false, &c.links))
                return false;
            // While the object is at hand: an OnInit sets values of its own
            // object only (and marks the database changed).
            t.table->GetTypeGroup()->OnInit(o);
        }
        return true;
    }

    // Once every chunk is read: the table takes their objects in order (on
    // the thread that read the last one: this touches the table only).
    bool takeChunks(TApartTable& t) {
        if (t.versionedId >= 0)
            t.table->SetVersionedId(t.versionedId);
        for (TApartChunk& c : t.chunks) {
            if (!t.table->TakeLoaded(c.objects, c.numbers, t.count - c.first))
                return false;
            if (!c.numbers.empty())
                t.table->NotifyNewId(c.numbers.back());
            c.objects.clear();  // the table's now
        }
        return true;
    }

    // The rest of a record's loading, as readTable does it after making the
    // object, once its table was read apart, the tables before it entered:
    // its links go to the database as they were read, and each object has
    // its lists' script caches dropped. The parent links are entered by the
    // caller (see readTablesApart).
    void enterApart(TApartTable& t) {
        PostLoadSaveProgress(handler, L"ProgressLoad%s", t.tableId, true);
        for (const TApartChunk& c : t.chunks)
            for (const TLinkRef& l : c.links.others)
                db.AddLink(l.source, l.target, l.field, false);
        // The lists' script caches, when scripts keep any.
        std::vector<int> listTags;
        if (brnDataHooks().unrefLuaFieldsCache)
            for (const TFieldStep& step : t.plan)
                if (step.how == TStepKind::Links)
                    listTags.push_back(step.tag);
        if (listTags.empty())
            return;
        const int count = static_cast<int>(t.table->GetCount());
        // Another core made the objects: their ids are fetched a few ahead.
        constexpr int kAhead = 8;
        for (int i = 0; i < count; ++i) {
            TBrennacObject* o = nullptr;
            if (!t.table->GetObjectAtPosition(&o, i) || !o)
                continue;
            TBrennacObject* next = nullptr;
            if (i + kAhead < count && t.table->GetObjectAtPosition(&next, i + kAhead) && next)
                __builtin_prefetch(&next->GetId());
            const TId id = o->GetId();
            for (const int tag : listTags)
                UnrefLuaFieldsCache(id, tag);
        }
    }

    bool readGame(const bin_structure& node) {
        PostLoadSaveProgress(handler, L"ProgressLoad%s", -1, true);
        TBrennacObject* game = db.GetGamePointer();
        int32_t lastModified = -1;
        if (marker && !r.i32(lastModified))
            return corrupt(L"the game block ends early");
        const bool bookkeeping = type != eLoadingContinue;
        for (const TTypeData* t : fieldsOf(*game->GetTypeGroup(), node.children))
            if (!readField(*game, *t, saveGame, bookkeeping))
                return false;
        game->Serialize(1, 1, lastModified, TCharHolder());
        if (!saveGame)
            game->GetTypeGroup()->OnInit(game);
        return true;
    }

    bool readTable(const bin_structure& node, int tableId) {
        TTable* table = nullptr;
        db.GetTable(tableId, &table);
        PostLoadSaveProgress(handler, L"ProgressLoad%s", tableId, true);
        uint32_t first = 0;
        if (!r.u32(first))
            return corrupt(L"a table block ends early");
        if (first == kBinaryBodyMarker) {
            int32_t versionedId = 0;
            if (!r.i32(versionedId))
                return corrupt(L"a table block ends early");
            if (!saveGame && versionedId >= 0)
                table->SetVersionedId(versionedId);
        }
        uint32_t count = 0;
        if (!r.count(count, kRecordBytes) || count > 0x7fffffffu)
            return corrupt(L"a table holds more records than the body");
        const std::vector<bin_structure>& items = node.children.front().children;
        const bool hasName = !items.empty() && items[0].tag == XML_name;
        const bool hasModified = items.size() >= 4 && items[3].tag == XML_lastModified;
        // A second pass meets the Loadings again: its objects exist already.
        const bool again = type == eLoadingContinue && tableId == eLoadings;
        const bool creates = (!saveGame || table->IsActiveTable()) && !again;
        const std::vector<TFieldStep> plan = planOf(fieldsOf(*table->GetTypeGroup(), items), saveGame || again);
        // The count is bounded by the body's size (checked above).
        if (creates)
            table->Reserve(count, arena);
        const TDropArena drop{creates ? table : nullptr};
        TCharHolder name;
        for (uint32_t i = 0; i < count; ++i) {
            int32_t number = 0, order = 0, lastModified = -1;
            if ((hasName && !r.text(name)) || !r.i32(number) || !r.i32(order) || (hasModified && !r.i32(lastModified)))
                return corrupt(L"a record ends early");
            TBrennacObject* o = creates ? nullptr : table->GetObject(TId(number, tableId));
            if (!o) {
                o = table->CreateObjectLoad(number, false);
                if (!o)
                    return false;  // refused number, logged by the table
                o->Serialize(number, order, lastModified, std::move(name));
                db.TakePendingParents(*o);
            }
            if (!readRecord(*o, plan, saveGame || again))
                return false;
            if (!saveGame)
                table->GetTypeGroup()->OnInit(o);
            table->NotifyNewId(number);
        }
        return true;
    }
};

// Helper threads besides the loading thread, at most.
constexpr unsigned kMaxApartThreads = 7;
constexpr uint32_t kRecordsForHelper = 64;

std::atomic<unsigned>& apartThreads() {
    static std::atomic<unsigned> threads{
        std::min(kMaxApartThreads, std::max(1u, std::thread::hardware_concurrency()) - 1)};
    return threads;
}

// Reads the tables that readsApart allows from nodes[at] on. The loading
// thread passes over their blocks, finding where each begins and cutting
// each into chunks of records; the chunks passed are read by helper threads
// (and by the loading thread once its pass is over), each recording the
// links it meets, and the thread that reads a table's last chunk has the
// table take their objects in order. Whichever thread finishes a table
// enters the tables read so far that follow the last one entered, one thread
// at a time and in the order of the file, so that links, OnInit calls and
// change notifications come as reading the tables one after another gives
// them. Once every table is entered, all threads give the recorded parent
// links to their children, queue by queue (the children of one table lie in
// one queue), with the result SetupParents would have given them; the links
// of children still to come are left pending for it. A table that does not
// pass, and the tables after it, are left to readTable: at and the reader
// then stand where it begins. False when a table read apart failed.
bool readTablesApart(TBinaryLoad& load, const TMemoryBuffer& body, const std::vector<bin_structure>& nodes, size_t& at,
                     bool oldVersion) {
    using TApart = TBinaryLoad::TApartTable;
    using TState = TApart::TState;
    const size_t most = apartThreads().load(std::memory_order_relaxed);
    std::vector<TApart> tables;
    std::vector<size_t> nodeOf;
    for (size_t i = at; i < nodes.size(); ++i) {
        // The run ends where something other than a table comes.
        const int tag = nodes[i].tag;
        if (tag == XML_version || tag == XML_projectType || tag == XML_revision || tag == 116)
            break;
        TApart t;
        const int tableId = load.db.GetTableIdentifierByDescription(tag, false);
        // A table named twice is read in order, by one thread.
        const bool twice =
            std::any_of(tables.begin(), tables.end(), [&](const TApart& o) { return o.tableId == tableId; });
        if (twice || !load.readsApart(nodes[i], tableId, oldVersion, t))
            break;
        tables.push_back(std::move(t));
        nodeOf.push_back(i);
    }
    if (most == 0 || tables.size() < 2)
        return true;

    // A chunk to read: its table and its place among the table's chunks.
    struct TUnit {
        size_t table;
        size_t chunk;
    };
    std::mutex lock;
    std::condition_variable passedMore;
    std::vector<TUnit> units;     // the chunks passed, in file order
    size_t passed = 0;            // tables whose block was passed
    size_t taken = 0;             // units a thread began to read
    size_t entered = 0;           // tables entered into the database
    size_t stop = tables.size();  // the tables read apart: those before it
    bool passEnded = false, entering = false, failed = false;
    // The queues of pending parent links given here, once every table is
    // entered: those of tables read by now (here or before) that no later
    // block adds to; each with the lists the chunks read apart recorded for
    // it, in file order. The other queues take those lists as pending links.
    // A large queue's children are settled in parts by their numbers.
    struct TSettle {
        size_t queue;
        TBrennac::TParentLinkLists lists;
        int first = INT32_MIN, end = INT32_MAX;
    };
    std::vector<TSettle> settles;
    TBrennac::TParentLinkLists later;  // the lists for the other queues
    std::atomic<size_t> settleNext{0};

    // Under the lock: enters the tables read that are next in order, unless
    // another thread does so already (it then enters these too).
    const auto enterRead = [&](std::unique_lock<std::mutex>& guard) {
        if (entering)
            return;
        entering = true;
        while (entered < passed && tables[entered].state == TState::Done) {
            const size_t k = entered;
            guard.unlock();
            bool ok = true;
            try {
                load.enterApart(tables[k]);
            } catch (...) {
                ok = false;  // out of memory, as above
            }
            guard.lock();
            if (!ok) {
                failed = true;
                break;
            }
            ++entered;
        }
        entering = false;
        // Only the settles wait for the tables to be entered.
        if (failed || (passEnded && entered == stop))
            passedMore.notify_all();
    };
    // Helper threads: the load's crew, started ahead, when it has one.
    // Otherwise a helper is wanted for the first chunk with records and for
    // each large one after it, while there are cores (starting a thread
    // costs more than reading a few records). The first is started by the
    // loading thread, the others by the helpers, so that the pass does not
    // wait for them.
    const bool crewed = load.crew && load.crew->Threads() > 0;
    bool crewRuns = false;
    // The crew's threads come to the job through a gate: the load waits for
    // those that came in, not for those still to be woken (on a busy machine
    // a thread may wait long for a core), which find the gate shut and leave.
    struct TGate {
        std::mutex lock;
        std::condition_variable left;
        bool open = true;
        unsigned inside = 0;
        const std::function<void()>* job = nullptr;
    };
    const auto gate = std::make_shared<TGate>();
    std::vector<std::thread> helpers(most);
    size_t wanted = 0, spawned = 0, spawning = 0;
    bool spawnsEnded = false;
    std::function<void()> helper;
    // Under the lock: starts the helpers wanted (one, for the first).
    const auto spawn = [&](std::unique_lock<std::mutex>& guard, bool one) {
        for (bool more = true; more && spawned < wanted && !spawnsEnded; more = !one) {
            const size_t slot = spawned++;
            ++spawning;
            guard.unlock();
            try {
                helpers[slot] = std::thread(helper);
            } catch (...) {
                // No thread to be had: the threads there are read the rest.
            }
            guard.lock();
            --spawning;
            passedMore.notify_all();
        }
    };
    // Takes the chunks passed, one after another, reading each with reader;
    // returns when none is left to take (for a helper: none will come).
    const auto work = [&](TBinaryLoad& reader, bool isHelper) {
        std::unique_lock<std::mutex> guard(lock);
        for (;;) {
            if (isHelper) {
                passedMore.wait(guard, [&] { return taken < units.size() || passEnded || failed || spawned < wanted; });
                spawn(guard, false);
            }
            if (failed || taken >= units.size())
                return;
            const TUnit u = units[taken++];
            TApart& t = tables[u.table];
            guard.unlock();
            bool ok = false;
            try {
                ok = reader.readChunk(t, t.chunks[u.chunk]);
            } catch (...) {
                ok = false;  // out of memory: the load fails as a whole
            }
            guard.lock();
            if (ok && ++t.chunksRead == t.chunks.size()) {
                guard.unlock();
                try {
                    ok = reader.takeChunks(t);
                } catch (...) {
                    ok = false;
                }
                guard.lock();
                t.state = ok ? TState::Done : TState::Failed;
            }
            if (!ok) {
                failed = true;
                passedMore.notify_all();
            }
            enterRead(guard);
        }
    };
    // Once every table is entered (or the load failed), gives queues of
    // settles until none is left.
    const auto settle = [&] {
        {
            std::unique_lock<std::mutex> guard(lock);
            passedMore.wait(guard, [&] { return failed || (passEnded && entered == stop); });
            if (failed)
                return;
        }
        for (size_t k = settleNext.fetch_add(1); k < settles.size(); k = settleNext.fetch_add(1))
            load.db.SettleParents(settles[k].queue, settles[k].lists, settles[k].first, settles[k].end);
    };
    helper = [&] {
        TBinaryBodyReader r(body.GetData(), body.GetLen());
        TBinaryLoad reader{load.db, r, load.type, load.saveGame, nullptr, load.marker, load.arena, load.crew};
        work(reader, true);
        settle();
    };

    // Waits until no helper runs any more (none starts from now on); with
    // abandon, they first stop taking work. Whatever leaves this function
    // (an allocation that throws included) passes here first: the helpers
    // share the state above.
    const auto endHelpers = [&](bool abandon) {
        {
            std::unique_lock<std::mutex> guard(lock);
            spawnsEnded = true;
            failed = failed || abandon;
            passedMore.notify_all();
            passedMore.wait(guard, [&] { return spawning == 0; });
        }
        for (std::thread& t : helpers)
            if (t.joinable())
                t.join();
        if (crewRuns) {
            std::unique_lock<std::mutex> guard(gate->lock);
            gate->open = false;
            gate->left.wait(guard, [&] { return gate->inside == 0; });
        }
    };
    struct TEndHelpers {
        const decltype(endHelpers)& end;
        bool ended = false;
        ~TEndHelpers() {
            if (!ended)
                end(true);
        }
    } ending{endHelpers};

    const size_t queues = load.db.ParentQueueCount();
    TBinaryBodyReader pass(body.GetData(), body.GetLen());
    pass.seek(load.r.offset());
    size_t passedTo = tables.size();
    size_t stopOffset = pass.offset();
    for (size_t k = 0; k < tables.size(); ++k) {
        stopOffset = pass.offset();
        if (!load.passTable(pass, tables[k])) {
            passedTo = k;
            break;
        }
        // Every queue's list in place before any is filled: the settles
        // point at them.
        for (TBinaryLoad::TApartChunk& c : tables[k].chunks)
            c.links.parents.resize(queues);
        // Helpers are woken for chunks with records only: waking a thread
        // costs the pass more than reading a table's header (the helpers take
        // the chunks without records on the way, the loading thread the
        // last ones once its pass is over).
        bool records = false;
        {
            std::unique_lock<std::mutex> guard(lock);
            passed = k + 1;
            for (size_t c = 0; c < tables[k].chunks.size(); ++c) {
                units.push_back(TUnit{k, c});
                const uint32_t n = tables[k].chunks[c].count;
                records = records || n > 0;
                if (!crewed && n > 0 && wanted < most && (wanted == 0 || n >= kRecordsForHelper))
                    ++wanted;
            }
            if (spawned == 0 && !crewed)
                spawn(guard, true);  // the first; it starts the others
        }
        if (records)
            passedMore.notify_all();
        if (crewed && !crewRuns) {
            gate->job = &helper;
            crewRuns = load.crew->Run([gate] {
                {
                    std::lock_guard<std::mutex> guard(gate->lock);
                    if (!gate->open)
                        return;
                    ++gate->inside;
                }
                // Leaves the gate also when the job throws.
                struct TLeave {
                    TGate& gate;
                    ~TLeave() {
                        std::lock_guard<std::mutex> guard(gate.lock);
                        if (--gate.inside == 0)
                            gate.left.notify_all();
                    }
                } leave{*gate};
                (*gate->job)();
            });
        }
    }
    if (passedTo == tables.size())
        stopOffset = pass.offset();
    // Which queues are settled here: a table's children all exist once its
    // blocks up to here are read, unless a later block adds to the table.
    const size_t stopNode = passedTo < tables.size() ? nodeOf[passedTo] : nodeOf.back() + 1;
    std::vector<uint8_t> readBy(queues, 0);  // 1: read by now, 2: a later block adds to it
    for (size_t i = 0; i < nodes.size(); ++i) {
        const int tableId = load.db.GetTableIdentifierByDescription(nodes[i].tag, false);
        if (tableId < 0 || static_cast<size_t>(tableId) + 1 >= queues)
            continue;
        readBy[static_cast<size_t>(tableId)] |= i < stopNode ? 1 : 2;
    }
    load.db.PrepareParentQueues();
    for (size_t q = 0; q < queues; ++q) {
        TBrennac::TParentLinkLists lists;
        for (size_t k = 0; k < passedTo; ++k)
            for (const TBinaryLoad::TApartChunk& c : tables[k].chunks)
                lists.push_back(&c.links.parents[q]);
        if (readBy[q] != 1) {
            later.insert(later.end(), lists.begin(), lists.end());
            continue;
        }
        // The numbers the queue's children have.
        int first = 0, last = -1;
        size_t children = 0;
        const auto in = std::find_if(tables.begin(), tables.begin() + static_cast<long>(passedTo),
                                     [&](const TApart& t) { return static_cast<size_t>(t.tableId) == q; });
        TTable* table = nullptr;
        if (in != tables.begin() + static_cast<long>(passedTo)) {
            first = in->firstNumber;
            last = in->lastNumber;
            children = in->count;
        } else if (load.db.GetTable(static_cast<int>(q), &table) && table && table->GetCount() > 0) {
            TBrennacObject *front = nullptr, *back = nullptr;
            table->GetObjectAtPosition(&front, 0);
            table->GetObjectAtPosition(&back, static_cast<int>(table->GetCount()) - 1);
            first = front ? front->GetId().nr : 0;
            last = back ? back->GetId().nr : -1;
            children = table->GetCount();
        }
        constexpr size_t kChildrenForPart = 4096, kMostParts = 4;
        const size_t parts = std::min(kMostParts, children / kChildrenForPart + 1);
        if (parts <= 1 || last < first) {
            settles.push_back(TSettle{q, std::move(lists)});
            continue;
        }
        // Parts of the number range, the first and the last open-ended.
        const int64_t span = int64_t{last} - first + 1;
        for (size_t p = 0; p < parts; ++p) {
            const int from =
                p == 0 ? INT32_MIN
                       : static_cast<int>(first + span * static_cast<int64_t>(p) / static_cast<int64_t>(parts));
            const int to =
                p + 1 == parts
                    ? INT32_MAX
                    : static_cast<int>(first + span * static_cast<int64_t>(p + 1) / static_cast<int64_t>(parts));
            settles.push_back(TSettle{q, lists, from, to});
        }
    }
    {
        std::lock_guard<std::mutex> guard(lock);
        stop = passedTo;
        passEnded = true;
    }
    passedMore.notify_all();
    work(load, false);
    settle();
    // Every helper started is joined, the crew's threads are done with this
    // run (they end with the load).
    ending.ended = true;
    endHelpers(false);
    if (failed || entered != stop) {
        // The tables take what was read, for the database's clearing.
        for (size_t k = 0; k < passedTo; ++k)
            if (tables[k].state != TState::Done)
                for (TBinaryLoad::TApartChunk& c : tables[k].chunks)
                    if (tables[k].table->TakeLoaded(c.objects))
                        c.objects.clear();
        return corrupt(L"a table could not be read");
    }
    // The links given here that were pending before: SetupParents skips them.
    for (size_t k = 0; k < settles.size(); ++k)
        if (k == 0 || settles[k].queue != settles[k - 1].queue)
            load.db.TakeParents(settles[k].queue);
    // Recorded after the links pending so far, as reading the tables in turn
    // records them.
    try {
        load.db.AddParentLinks(later);
    } catch (...) {
        return corrupt(L"a table could not be read");  // out of memory, as above
    }
    // What the chunks recorded is freed on a thread of its own: the helpers
    // made it, and freeing it here would take each helper's heap lock in turn.
    if (crewRuns)
        brnEndLater([spent = std::move(tables)]() mutable { spent.clear(); });
    at = stopNode;
    return load.r.seek(stopOffset);
}

}  // namespace

void brnSetBinaryLoadHelpers(unsigned helpers) {
    apartThreads().store(std::min(helpers, kMaxApartThreads), std::memory_order_relaxed);
}

unsigned brnBinaryLoadHelpers() { return apartThreads().load(std::memory_order_relaxed); }

void brnBinaryLoadPrepare(const TBrennac& db, const unsigned char* image, size_t size, TPendingProjectLoad& state) {
    // Below this a load takes a few slabs of the heap and little fresh
    // memory: starting threads would cost more than they save.
    constexpr size_t kLeastObjects = 4096;
    constexpr unsigned kWarmers = 2;
    const unsigned helpers = apartThreads().load(std::memory_order_relaxed);
    if (!image || size < 16 || std::memcmp(image, "BBIN", 4) != 0 || helpers == 0)
        return;
    uint32_t bodyLength = 0, storedLength = 0;
    std::memcpy(&bodyLength, image + 8, 4);
    std::memcpy(&storedLength, image + 12, 4);
    if (bodyLength > kMaxBinaryBodyLength || storedLength > size - 16 ||
        (storedLength != bodyLength && uint64_t{bodyLength} > uint64_t{storedLength} * kMaxInflateRatio + 64))
        return;
    const size_t objects = brnBinaryImageObjects(image, bodyLength);
    if (objects < kLeastObjects)
        return;
    // An object's place (its part read often and its bookkeeping line) as
    // the schema's tables have them on average; the arena maps twice what
    // that gives for the header's count, and its pages past what the slabs
    // take go back when the load ends.
    const auto lines = [](size_t n) {
        return (n + TBrennacObject::kObjectAlign - 1) / TBrennacObject::kObjectAlign * TBrennacObject::kObjectAlign;
    };
    size_t tables = 0, placeBytes = 0;
    for (const TTable* table : db.GetRegisteredTables())
        if (table && table->GetTypeGroup()) {
            ++tables;
            placeBytes += lines(TBrennacObject::AccessSize(table->GetTypeGroup())) + TBrennacObject::kColdBytes;
        }
    if (tables == 0)
        return;
    // The header's lengths and count are the file's word: pages are made
    // ahead only as far as a body of this stored length can fairly need (a
    // damaged or hostile header may claim a huge body or count; the load
    // then fails without the memory having been made).
    constexpr uint64_t kMadePerStoredByte = 32;
    constexpr uint64_t kArenaPerBodyByte = 4;
    const uint64_t madeAtMost = uint64_t{storedLength} * kMadePerStoredByte;
    const size_t expected = static_cast<size_t>(std::min<uint64_t>(
        {uint64_t{objects} * (placeBytes / tables), uint64_t{bodyLength} * kArenaPerBodyByte, madeAtMost}));
    try {
        state.body.Reserve(bodyLength);
    } catch (const std::bad_alloc&) {
        return;  // the inflate reports it
    }
    state.arena = std::shared_ptr<TSlabArena>(TSlabArena::Create(2 * expected), [](TSlabArena* a) {
        if (a)
            a->Close();
    });
    state.warmer = std::make_unique<TPageWarmer>(std::min(kWarmers, helpers));
    // The helpers start while the body is inflated (those of the last load
    // wait already).
    state.crew = brnTakeKeptCrew(helpers);
    if (!state.crew)
        state.crew = std::make_unique<TWorkCrew>(helpers);
    if (state.body.GetCapacity() >= bodyLength)
        state.warmer->Add(state.body.GetData(), static_cast<size_t>(std::min<uint64_t>(bodyLength, madeAtMost)));
    if (state.arena)
        state.warmer->Add(state.arena->Data(), std::min(expected, state.arena->Size()));
}

// Reads an inflated body into the database.
bool brnBinaryLoadBody(TBrennac& db, const TMemoryBuffer& body, TLoadingTypeEnum type, bool saveGame, int* fileVersion,
                       EventHandler* handler, TSlabArena* arena, TWorkCrew* crew) {
    TBinaryBodyReader r(body.GetData(), body.GetLen());
    bin_structure root;
    if (!r.make_structure(root))
        return false;
    uint32_t first = 0;
    int32_t projectType = 0, revision = 0, version = 0;
    if (!r.u32(first))
        return corrupt(L"the body header is missing");
    const bool marker = first == kBinaryBodyMarker;
    if (marker) {
        if (!r.i32(projectType))
            return corrupt(L"the body header is missing");
    } else {
        projectType = static_cast<int32_t>(first);
    }
    if (!r.i32(revision) || !r.i32(version))
        return corrupt(L"the body header is missing");
    if (version <= 0 || version > kBrnCurrentDataVersion) {
        BRN_LOG(0, L"Binary project has the data version %d, which this player does not read", version);
        return false;
    }
    if (fileVersion)
        *fileVersion = version;
    const bool oldVersion = version != kBrnCurrentDataVersion;
    if (oldVersion) {
        db.InitWithVersion(version);
        db.CreateTempData();
    }
    TBinaryLoad load{db, r, type, saveGame, handler, marker, arena, crew};
    if (!load.checkTree(root, oldVersion))
        return false;
    db.SetProjectType(projectType);
    db.SetRevision(revision);
    for (size_t i = 0; i < root.children.size(); ++i) {
        const bin_structure& node = root.children[i];
        const int tag = node.tag;
        if (tag == XML_version || tag == XML_projectType || tag == XML_revision)
            continue;
        if (tag == 116) {
            if (!load.readGame(node))
                return false;
            continue;
        }
        const int tableId = db.GetTableIdentifierByDescription(tag, false);
        // The Loadings lead the table order; a first pass stops after them.
        if (type == eLoadingPreload && tableId != eLoadings)
            break;
        size_t next = i;
        if (!readTablesApart(load, body, root.children, next, oldVersion))
            return false;
        if (next != i) {
            --next;  // the loop's step brings it to the table readTable takes
            i = next;
            continue;
        }
        if (!load.readTable(node, tableId))
            return false;
    }
    if (type == eLoadingPreload) {
        if (TBrennacObject* game = db.GetGamePointer())
            game->RemoveTempData();
        // The pending links are given after the second pass, whatever
        // happens to this pass's objects meanwhile.
        db.ForgetTakenParents();
    }
    return true;
}
