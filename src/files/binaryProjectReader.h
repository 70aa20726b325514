// The binary project format "BBIN": a 16-byte header (magic, object count,
// body length, stored length; little-endian) and a zlib body holding a tag
// tree (which fields follow, by XML-name number), a body header (marker,
// project type, revision, data version) and the data blocks of the game
// object and of every stored table. Value kinds come from the reader's
// schema for the file's data version; the format has no lengths per block,
// so every tag is checked against the schema before any value is read.
//
// The codec works on a body owned by the save or load that uses it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "base/membuffer.h"
#include "data/charholder.h"

// The body header's marker of current writers.
constexpr uint32_t kBinaryBodyMarker = 0x6054AB6;
// Largest body (before compression) a binary project may have; the writer
// refuses to write a larger one, the reader to inflate one.
constexpr uint32_t kMaxBinaryBodyLength = 512u * 1024u * 1024u;
// Tags are XML-name numbers below the end marker 952; a node has fewer than
// 1000 children.
constexpr int kBinaryTagLimit = 952;
constexpr int kBinaryChildLimit = 1000;

// One node of the tag tree.
struct bin_structure {
    uint16_t tag = 0;
    std::vector<bin_structure> children;
};

// Appends values in their stored encoding.
class TBinaryBodyWriter {
public:
    explicit TBinaryBodyWriter(TMemoryBuffer& body) : m_body(body) {}

    void writeStructure(const bin_structure& node);
    // The value at place in the encoding of its kind. A path is normalised
    // to forward slashes in place before it is written.
    void saveObject(void* place, int kind);

    void u8(uint8_t v) { m_body.AppendByte(v); }
    void u16(uint16_t v) { raw(&v, 2); }
    void u32(uint32_t v) { raw(&v, 4); }
    void i32(int32_t v) { raw(&v, 4); }
    void f32(float v) { raw(&v, 4); }
    void text(const TCharHolder& h);

private:
    void raw(const void* p, unsigned long n) { m_body.AppendData(p, n); }
    TMemoryBuffer& m_body;
};

// Reads values from a body; every read stays inside it. After the first
// failure every further read fails too.
class TBinaryBodyReader {
public:
    TBinaryBodyReader(const unsigned char* data, size_t size) : m_data(data), m_size(size) {}

    // One node with its children; logs and fails on a tag or count out of
    // range, a tree deeper than any the writer makes, or the end of the body.
    bool make_structure(bin_structure& node, int depth = 0);
    // One value of the kind into place; lists take the stored count. Links
    // take field as their field.
    bool loadObject(void* place, int kind, int field);
    // Passes over what loadObject would read for the kind, with the same
    // checks, storing nothing.
    bool skipObject(int kind);
    bool skipText();
    // Goes on reading at pos (within the body) as a reader that has not failed.
    bool seek(size_t pos) {
        m_ok = pos <= m_size;
        if (m_ok)
            m_pos = pos;
        return m_ok;
    }

    bool u8(uint8_t& v) { return raw(&v, 1); }
    bool u16(uint16_t& v) { return raw(&v, 2); }
    bool u32(uint32_t& v) { return raw(&v, 4); }
    bool i32(int32_t& v) { return raw(&v, 4); }
    bool f32(float& v) { return raw(&v, 4); }
    bool text(TCharHolder& h);
    // A list count, refused when the entries (each at least minBytes) cannot
    // fit in what remains.
    bool count(uint32_t& n, size_t minBytes) {
        if (!u32(n))
            return false;
        if (minBytes > 0 && n > remaining() / minBytes) {
            m_ok = false;
            return false;
        }
        return true;
    }

    // The next n bytes to decode in place, or null (and failed) when fewer
    // remain: one bounds check for a run of fixed-size values.
    const unsigned char* span(size_t n) {
        if (!m_ok || m_size - m_pos < n) {
            m_ok = false;
            return nullptr;
        }
        const unsigned char* p = m_data + m_pos;
        m_pos += n;
        return p;
    }

    size_t offset() const { return m_pos; }
    const unsigned char* data() const { return m_data; }
    size_t remaining() const { return m_size - m_pos; }
    bool ok() const { return m_ok; }

private:
    // Inline: the fixed-size reads above then copy without a call.
    bool raw(void* out, size_t n) {
        if (!m_ok || m_size - m_pos < n) {
            m_ok = false;
            return false;
        }
        std::memcpy(out, m_data + m_pos, n);
        m_pos += n;
        return true;
    }

    const unsigned char* m_data;
    size_t m_size;
    size_t m_pos = 0;
    bool m_ok = true;
    // The texts read share blocks rather than take a heap array each.
    TTextStore m_texts;
};

// Checks the 16-byte header of a binary image: the magic, a body length
// within kMaxBinaryBodyLength, and a stored length that the available bytes
// hold and that could inflate to the body length. Logs what is wrong.
bool brnCheckBinaryHeader(const unsigned char* header, uint64_t available, uint32_t& bodyLength,
                          uint32_t& storedLength);
// The body of a binary image held in memory (header included), inflated;
// false with a log line when the image is not a sound binary project. Room
// the body holds already stays its own, also when the image is refused.
bool brnBinaryImageBody(const unsigned char* image, size_t size, TMemoryBuffer& body);

// The objects a sound image's header counts, bounded by the links a body of
// bodyLength bytes can hold: a hint of how many parent links its load records.
size_t brnBinaryImageObjects(const unsigned char* image, size_t bodyLength);

class TBrennac;
class EventHandler;
class TSlabArena;
class TXMLStringWriter;
class wxFileName;
class TWorkCrew;
struct TPendingProjectLoad;
enum TLoadingTypeEnum : int;

// Readies a large game's load of this image (header included) before its
// body is inflated: room for the body in state.body, an arena for its
// objects' slabs in state.arena, and a warmer in state.warmer that makes the
// pages of both on threads of its own while the body is inflated and read.
// Nothing for an image of few objects, one whose header is not sound (the
// inflate reports it) or when loads take no helper threads.
void brnBinaryLoadPrepare(const TBrennac& database, const unsigned char* image, size_t size,
                          TPendingProjectLoad& state);

// The most helper threads a binary load reads tables on (at first one fewer
// than the machine's cores, at most seven); with none, the loading thread
// reads every table itself. The result of a load is the same either way.
void brnSetBinaryLoadHelpers(unsigned helpers);
unsigned brnBinaryLoadHelpers();

// Reads an inflated body into the database: the tag tree is checked against
// the schema of the file's data version before any value is read. With an
// arena, the tables' slabs are cut from it while it has room; with a crew,
// its threads are the helpers the tables are read on.
bool brnBinaryLoadBody(TBrennac& database, const TMemoryBuffer& body, TLoadingTypeEnum type, bool saveGame,
                       int* fileVersion, EventHandler* handler, TSlabArena* arena = nullptr, TWorkCrew* crew = nullptr);

// Writes the database's binary image into the sink's buffer or, without one,
// into the file (through a temporary file renamed over it); saveGame writes
// the savegame state only.
bool brnBinarySave(TBrennac& database, const wxFileName& file, EventHandler* handler, bool saveGame,
                   TXMLStringWriter* sink);
