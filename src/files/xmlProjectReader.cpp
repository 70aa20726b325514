#include "files/xmlProjectReader.h"

#include <cstdint>
#include <rapidxml/rapidxml.hpp>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define BRN_XML_SCAN_AVX2 1
#endif

#include <algorithm>
#include <cstring>
#include <deque>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/membuffer.h"
#include "base/wxlog.h"
#include "data/datahooks.h"
#include "data/table.h"
#include "data/schema/tabletypes.h"
#include "data/xmlnames.h"
#include "files/loadprogress.h"
#include "files/projectload.h"
#include "files/signalslot.h"
#include "files/tfile.h"
#include "files/xmlPlainElement.h"

using XmlNode = rapidxml::xml_node<char>;
using XmlAttr = rapidxml::xml_attribute<char>;

namespace {

// Documents of this format nest six levels deep; anything much deeper is no
// project and must not exhaust the stack of the recursive parser.
constexpr int kMaxNesting = 64;

// RapidXML's default reading, with every end tag's name compared with its
// start tag's: a document whose tags do not match is not a project.
constexpr int kParseFlags = rapidxml::parse_validate_closing_tags;

const wchar_t* const strErrorPrefix = L"Error reading project file. ";

// The parsed document and the text it points into.
struct TXMLDocState {
    TProjectContent text;
    rapidxml::xml_document<char> doc;
};

wxString wide(const char* utf8, size_t n) { return wxString(std::string(utf8, n)); }
wxString nodeName(const XmlNode* node) { return wide(node->name(), node->name_size()); }

void report(const wxString& message) { BRN_LOG(0, L"%s", message); }

// The first byte c at or after p, or end: inline, as the distances are
// mostly short.
inline const char* findByte(const char* p, const char* end, char c) {
#if defined(__SSE2__)
    const __m128i v = _mm_set1_epi8(c);
    for (; end - p >= 16; p += 16) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        if (const int mask = _mm_movemask_epi8(_mm_cmpeq_epi8(x, v)))
            return p + __builtin_ctz(static_cast<unsigned>(mask));
    }
#endif
    for (; p < end; ++p)
        if (*p == c)
            return p;
    return end;
}

// The '>' that ends a start tag whose attributes begin at p, or end: quoted
// values (either quote) hide what they hold. quote: the quote open at p.
// A quote that opens without a '=' before it (the parser takes it for part
// of a name) sets odd.
const char* tagEndScalar(const char* p, const char* end, char quote, bool& odd) {
    for (; p < end; ++p) {
        if (quote) {
            if (*p == quote)
                quote = 0;
        } else if (*p == '"' || *p == '\'') {
            quote = *p;
            odd = odd || p[-1] != '=';
        } else if (*p == '>') {
            return p;
        }
    }
    return end;
}

// Where '>', '"' and '\'' are among the 64 bytes at p (fewer at the end of
// the text), one bit a byte.
struct ByteMasks {
    uint64_t close = 0, dquote = 0, squote = 0, equals = 0;
    ByteMasks(const char* p, size_t n) {
#if defined(__SSE2__)
        if (n >= 64) {
            const __m128i gt = _mm_set1_epi8('>'), dq = _mm_set1_epi8('"'), sq = _mm_set1_epi8('\''),
                          eq = _mm_set1_epi8('=');
            for (int k = 0; k < 4; ++k) {
                const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
                const int shift = 16 * k;
                close |= uint64_t(uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(x, gt)))) << shift;
                dquote |= uint64_t(uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(x, dq)))) << shift;
                squote |= uint64_t(uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(x, sq)))) << shift;
                equals |= uint64_t(uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(x, eq)))) << shift;
            }
            return;
        }
#endif
        for (size_t i = 0; i < n && i < 64; ++i) {
            close |= uint64_t(p[i] == '>') << i;
            dquote |= uint64_t(p[i] == '"') << i;
            squote |= uint64_t(p[i] == '\'') << i;
            equals |= uint64_t(p[i] == '=') << i;
        }
    }
};

// Bit i set when an odd number of bits at or below i are set: with quote
// bits, the bytes from an opening quote up to its closing one.
inline uint64_t prefixXor(uint64_t x) {
    x ^= x << 1;
    x ^= x << 2;
    x ^= x << 4;
    x ^= x << 8;
    x ^= x << 16;
    x ^= x << 32;
    return x;
}

// tagEndScalar's answer, 64 bytes a step: double-quoted values are found
// with bit masks; a single quote outside them hands over to the byte loop.
// p follows the '<' of the tag.
const char* tagEnd(const char* p, const char* end, bool& odd) {
    bool inQuote = false;  // a double-quoted value runs on from the last step
    while (p < end) {
        const size_t n = std::min<size_t>(64, static_cast<size_t>(end - p));
        const uint64_t valid = n == 64 ? ~uint64_t{0} : (uint64_t{1} << n) - 1;
        const ByteMasks m(p, n);
        const uint64_t quoted = prefixXor(m.dquote) ^ (inQuote ? ~uint64_t{0} : 0);
        const uint64_t closes = m.close & ~quoted & valid;
        const uint64_t first = closes & (~closes + 1);
        const uint64_t before = first ? first - 1 : valid;
        if (m.squote & ~quoted & before)
            return tagEndScalar(p, end, inQuote ? '"' : 0, odd);
        const uint64_t opening = m.dquote & quoted & before;
        const uint64_t afterEquals = (m.equals << 1) | uint64_t(p[-1] == '=');
        odd = odd || (opening & ~afterEquals) != 0;
        if (first)
            return p + __builtin_ctzll(first);
        inQuote = (quoted >> (n - 1)) & 1;
        p += n;
    }
    return end;
}

#ifdef BRN_XML_SCAN_AVX2
// The same answer 64 bytes a step in two AVX2 registers, the quoted bytes
// found with one carry-less multiplication; the last bytes (fewer than 64)
// go through the byte loop. nextOpen: the first '<' behind the '>' when the
// same step holds it, so that the scan need not look for it again (the
// next tag mostly starts a few bytes on); left alone otherwise.
__attribute__((target("avx2,pclmul"))) inline uint64_t wideMask(__m256i a, __m256i b, char c) {
    const __m256i v = _mm256_set1_epi8(c);
    return uint64_t(uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(a, v)))) |
           (uint64_t(uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(b, v)))) << 32);
}

__attribute__((target("avx2,pclmul"))) const char* tagEndWide(const char* p, const char* end, bool& odd,
                                                              const char*& nextOpen) {
    bool inQuote = false;
    const __m128i ones = _mm_set1_epi8(static_cast<char>(0xFF));
    while (end - p >= 64) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
        const uint64_t dquote = wideMask(a, b, '"');
        const uint64_t prefix = static_cast<uint64_t>(
            _mm_cvtsi128_si64(_mm_clmulepi64_si128(_mm_set_epi64x(0, static_cast<long long>(dquote)), ones, 0)));
        const uint64_t quoted = prefix ^ (inQuote ? ~uint64_t{0} : 0);
        const uint64_t closes = wideMask(a, b, '>') & ~quoted;
        const uint64_t first = closes & (~closes + 1);
        const uint64_t before = first ? first - 1 : ~uint64_t{0};
        if (wideMask(a, b, '\'') & ~quoted & before)
            return tagEndScalar(p, end, inQuote ? '"' : 0, odd);
        if (const uint64_t opening = dquote & quoted & before) {
            const uint64_t afterEquals = (wideMask(a, b, '=') << 1) | uint64_t(p[-1] == '=');
            odd = odd || (opening & ~afterEquals) != 0;
        }
        if (first) {
            const uint64_t later = wideMask(a, b, '<') & ~(first | (first - 1));
            if (later)
                nextOpen = p + __builtin_ctzll(later);
            return p + __builtin_ctzll(first);
        }
        inQuote = (quoted >> 63) != 0;
        p += 64;
    }
    return tagEndScalar(p, end, inQuote ? '"' : 0, odd);
}

bool haveWideScan() {
    static const bool yes = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("pclmul");
    return yes;
}
#endif

bool isXmlSpace(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }

bool onlySpace(const char* p, const char* end) {
    for (; p < end; ++p)
        if (!isXmlSpace(*p))
            return false;
    return true;
}

}  // namespace

// Where the outer elements of a document lie: the start and end tags of the
// root and of its children, and each element one level further in whole
// (an object of a table, a field of the game). Regular when nothing else is
// outside those elements but white space and, before the root, processing
// instructions, and when no quote in a tag could be read as part of a name.
struct TXmlLayout {
    enum Kind { kStart, kEmpty, kEnd, kInner };
    struct Piece {
        const char* begin;
        const char* end;  // behind the last byte
        Kind kind;
    };
    std::vector<Piece> pieces;
    bool regular = true;
};

namespace {

// The nesting check, also noting the layout when asked for one.
bool scanXml(const char* p, const char* end, int limit, TXmlLayout* layout) {
    auto skipPast = [&](const char* from, const char* marker) {
        const size_t n = std::strlen(marker);
        const char* at = std::search(from, end, marker, marker + n);
        return at == end ? end : at + n;
    };
    auto startsWith = [&](const char* at, const char* text) {
        const size_t n = std::strlen(text);
        return static_cast<size_t>(end - at) >= n && std::memcmp(at, text, n) == 0;
    };
    // Where the layout stands: behind its last piece, the start of the open
    // inner element.
    const char* const textStart = p;
    const char* outerEnd = p;
    const char* innerBegin = nullptr;
    bool rootDone = false, odd = false;
    auto outer = [&](const char* at) {
        if (!layout)
            return;
        const char* from = outerEnd;
        // A byte order mark may open the text.
        if (from == textStart && end - from >= 3 && std::memcmp(from, "\xEF\xBB\xBF", 3) == 0)
            from += 3;
        if (rootDone || !onlySpace(from, at))
            layout->regular = false;
    };
#ifdef BRN_XML_SCAN_AVX2
    const bool wide = haveWideScan();
#endif
    int depth = 0;
    const char* nextOpen = nullptr;  // the next '<', when a tag's scan saw it
    while (p < end) {
        p = nextOpen ? nextOpen : findByte(p, end, '<');
        nextOpen = nullptr;
        if (p == end)
            break;
        const char* const at = p;
        const char next = p + 1 < end ? p[1] : 0;
        if (next == '/') {
            p = findByte(p + 2, end, '>');
            if (p < end)
                ++p;
            if (layout && depth <= 3) {
                if (depth == 3) {
                    layout->pieces.push_back({innerBegin, p, TXmlLayout::kInner});
                } else {
                    outer(at);
                    // What the parser accepts as an end tag: a name, space, '>'.
                    const char* q = at + 2;
                    while (q < p && !isXmlSpace(*q) && *q != '/' && *q != '>' && *q != '?')
                        ++q;
                    while (q < p && isXmlSpace(*q))
                        ++q;
                    if (depth == 0 || q + 1 != p || *q != '>')
                        layout->regular = false;
                    layout->pieces.push_back({at, p, TXmlLayout::kEnd});
                    rootDone = depth == 1;
                }
                outerEnd = p;
            }
            if (depth > 0)
                --depth;
        } else if (next != '!' && next != '?') {
            // A start tag: past its attributes, then self-closing or not.
#ifdef BRN_XML_SCAN_AVX2
            const char* q = wide ? tagEndWide(p + 1, end, odd, nextOpen) : tagEnd(p + 1, end, odd);
#else
            const char* q = tagEnd(p + 1, end, odd);
#endif
            const bool empty = q < end && q[-1] == '/';
            if (!empty) {
                if (++depth > limit)
                    return false;
            }
            p = q;
            if (layout) {
                const char* behind = q < end ? q + 1 : end;
                const int level = empty ? depth : depth - 1;  // of the parent
                if (level <= 1) {
                    outer(at);
                    layout->pieces.push_back({at, behind, empty ? TXmlLayout::kEmpty : TXmlLayout::kStart});
                    outerEnd = behind;
                } else if (level == 2) {
                    outer(at);
                    innerBegin = at;
                    if (empty)
                        layout->pieces.push_back({at, behind, TXmlLayout::kInner});
                    outerEnd = behind;
                }
            }
        } else {
            // Comments, sections and declarations stay inside the elements;
            // before the root only processing instructions.
            if (layout && (depth <= 2 || next == '!')) {
                if (depth == 0 && next == '?' && layout->pieces.empty())
                    outer(at);
                else if (!(next == '!' && depth > 2 && (startsWith(p, "<!--") || startsWith(p, "<![CDATA["))))
                    layout->regular = false;
            }
            if (startsWith(p, "<!--")) {
                p = skipPast(p + 4, "-->");
            } else if (startsWith(p, "<![CDATA[")) {
                p = skipPast(p + 9, "]]>");
            } else if (next == '?') {
                p = skipPast(p + 2, "?>");
            } else {
                // A declaration, with brackets that may hold further markup.
                int brackets = 0;
                for (++p; p < end; ++p) {
                    if (*p == '[')
                        ++brackets;
                    else if (*p == ']')
                        --brackets;
                    else if (*p == '>' && brackets <= 0)
                        break;
                }
            }
            if (layout && depth == 0)
                outerEnd = p;
        }
    }
    if (layout) {
        if (odd || depth != 0 || !rootDone || !onlySpace(outerEnd, end))
            layout->regular = false;
    }
    return true;
}

}  // namespace

// Whether the elements of text nest at most limit deep, scanned the way the
// parser reads markup: comments, declarations and quoted attribute values
// open nothing.
bool XmlNestingWithin(const char* p, const char* end, int limit) { return scanXml(p, end, limit, nullptr); }

bool XmlReadsByElement(const char* p, const char* end) {
    TXmlLayout layout;
    return scanXml(p, end, kMaxNesting, &layout) && layout.regular;
}

namespace {

int nameNumber(const char* name, size_t n, bool saveGame) {
    const int nr = TXMLNames::GetNrByUtf8Name(name, n);
    if (nr != -1 || !saveGame)
        return nr;
    // The names older savegames use for the savegame-only tables.
    static const struct {
        const char* name;
        int nr;
    } kAliases[] = {{"TextsSave", 532},  {"TextSave", 531},       {"ActionsSave", 534},
                    {"ActionSave", 533}, {"AnimationsSave", 536}, {"AnimationSave", 535}};
    for (const auto& a : kAliases)
        if (std::strlen(a.name) == n && std::memcmp(a.name, name, n) == 0)
            return a.nr;
    return -1;
}

}  // namespace

// The numbers of the names of one document. A document repeats the same
// sequences of names (every object of a table has the same attributes in
// the same order), so each number remembers the last two names that came
// after it, and a name is mostly found by one comparison instead of a hash
// lookup. The remembered names point into the document being read.
class TXmlNameNumbers {
public:
    // aliases: element names, which in savegames include the older names
    // of the savegame-only tables.
    TXmlNameNumbers(bool saveGame, bool aliases)
        : m_aliases(saveGame && aliases), m_after(static_cast<size_t>(TXMLNames::GetCount()) + 2) {}
    int Of(const char* name, size_t n) {
        Followers& f = m_after[static_cast<size_t>(m_previous + 1)];
        for (const Guess& g : f.guess)
            if (g.length == n && g.name && sameBytes(g.name, name, n))
                return advance(g.number);
        const int number = nameNumber(name, n, m_aliases);
        f.guess[1] = f.guess[0];
        f.guess[0] = Guess{name, n, number};
        return advance(number);
    }

private:
    struct Guess {
        const char* name = nullptr;
        size_t length = 0;
        int number = -1;
    };
    struct Followers {
        Guess guess[2];
    };
    // Names are short: word compares inline beat a library call. Below
    // eight bytes two words overlap, each within the name.
    static bool sameBytes(const char* a, const char* b, size_t n) {
        auto word = [](const char* p) {
            uint64_t w;
            std::memcpy(&w, p, 8);
            return w;
        };
        auto half = [](const char* p) {
            uint32_t w;
            std::memcpy(&w, p, 4);
            return w;
        };
        auto quarter = [](const char* p) {
            uint16_t w;
            std::memcpy(&w, p, 2);
            return w;
        };
        if (n >= 8) {
            for (size_t i = 0; i + 8 < n; i += 8)
                if (word(a + i) != word(b + i))
                    return false;
            return word(a + n - 8) == word(b + n - 8);
        }
        if (n >= 4)
            return half(a) == half(b) && half(a + n - 4) == half(b + n - 4);
        if (n >= 2)
            return quarter(a) == quarter(b) && quarter(a + n - 2) == quarter(b + n - 2);
        return n == 0 || a[0] == b[0];
    }
    int advance(int number) {
        m_previous = number >= 0 && static_cast<size_t>(number) + 1 < m_after.size() ? number : -1;
        return number;
    }
    bool m_aliases;
    int m_previous = -1;
    std::vector<Followers> m_after;
};

// The fields of one type group by the numbers of their names: found once
// while the objects read are of that group.
struct TFieldsByNumber {
    const TTypeGroup* group = nullptr;
    std::vector<const TTypeData*> field;  // null: not looked up yet, or none

    TFieldsByNumber& of(const TTypeGroup& g) {
        if (group != &g) {
            group = &g;
            field.assign(static_cast<size_t>(TXMLNames::GetCount()) + 1, nullptr);
        }
        return *this;
    }
    // The field named by number n, or null.
    const TTypeData* find(int n) {
        if (n < 0 || static_cast<size_t>(n) >= field.size())
            return group->GetTypeDataPtr(n);
        const TTypeData*& f = field[static_cast<size_t>(n)];
        if (!f)
            f = group->GetTypeDataPtr(n);
        return f;
    }
};

// The interpreter state of one read.
struct UserData {
    int state = 0;
    TBrennac* database = nullptr;
    bool isSaveGame = false;
    int rootName = XML_BrennacAdventure;
    int loadingType = eLoadingWhole;
    int* versionOut = nullptr;
    TBrennacObject* currentObject = nullptr;
    TTable* currentTable = nullptr;
    const TTypeGroup* currentTypeGroup = nullptr;
    bool skipContent = false;
    int tableEndName = -1;
    int objectEndName = -1;
    int currentField = -1;
    int currentFieldKind = -1;
    void* currentFieldData = nullptr;
    int spriteEndName = -1;
    bool failed = false;
    bool oldVersion = false;
    int depth = 0;
    std::vector<TTextLanguage>* vText = nullptr;
    std::vector<int>* vInt = nullptr;
    std::vector<float>* vFloat = nullptr;
    std::vector<wxPoint>* vPoint = nullptr;
    std::vector<wxRect>* vRect = nullptr;
    std::vector<TCharHolder>* vString = nullptr;
    std::vector<TSprite>* vSprite = nullptr;
    std::vector<TCharHolder>* vPath = nullptr;
    std::vector<bool>* vBool = nullptr;
    TLinkList* vLinks = nullptr;
    TSprite* currentSprite = nullptr;
    EventHandler* eventHandler = nullptr;
    TXmlNameNumbers elementNames{false, true};
    TXmlNameNumbers attributeNames{false, false};
    TFieldsByNumber fieldsByNumber;
    // The texts read go into shared blocks, as a binary load's do, instead
    // of a heap array each.
    TTextStore texts;

    // Where the element being read starts, for the messages: the whole
    // text, the position in it and the file's name. The line is counted
    // only when a message is logged.
    const char* text = nullptr;
    const char* at = nullptr;
    wxString file;
    // The text as the file holds it: parsing in place overwrites the byte
    // behind each name, which may have been a line break.
    const TXMLProjectReader::TOriginalText* original = nullptr;

    // " (file, line N)" for the element at, or nothing when unknown.
    wxString place() const {
        if (!text || !at || at < text)
            return wxString();
        const size_t offset = static_cast<size_t>(at - text);
        std::string kept;
        if (original && *original)
            kept = (*original)();
        const long line = 1 + (offset <= kept.size() ? std::count(kept.data(), kept.data() + offset, '\n')
                                                     : std::count(text, at, '\n'));
        return file.empty() ? wxString::Format(L" (line %ld)", line) : wxString::Format(L" (%s, line %ld)", file, line);
    }
    void fail(const wxString& message) {
        report(message + place());
        failed = true;
    }
    void unbindLists() {
        vText = nullptr;
        vInt = nullptr;
        vFloat = nullptr;
        vPoint = nullptr;
        vRect = nullptr;
        vString = nullptr;
        vSprite = nullptr;
        vPath = nullptr;
        vBool = nullptr;
        vLinks = nullptr;
    }
};

namespace {

int attrNumber(const XmlAttr* a, TXmlNameNumbers& names) { return names.Of(a->name(), a->name_size()); }

// Integer attributes read the way the format defines (no validation), as
// dtol reads them: up to the value's terminating zero, in unsigned 32-bit
// arithmetic so that overlong or malformed numbers wrap. Inline: links alone
// read two of them each.
inline int attrInt(const XmlAttr* a) {
    const char* text = a->value();
    bool negative = false;
    if (*text == '-') {
        negative = true;
        ++text;
    }
    uint32_t value = 0;
    for (; *text != 0; ++text)
        value = value * 10u + static_cast<uint32_t>(static_cast<int>(*text) - '0');
    if (negative)
        value = 0u - value;
    return static_cast<int>(value);
}

// A bool attribute as ConvertToBool reads it: "T" or "t" alone.
inline bool attrBool(const XmlAttr* a) {
    return a->value_size() == 1 && (a->value()[0] == 'T' || a->value()[0] == 't');
}

struct TObjectAttributes {
    TCharHolder name;
    int id = -1;
    int order = -1;
    int lastModified = -1;
    XmlAttr* fields = nullptr;  // the first attribute that may name a field
};

// Whether attribute a is there and has the name.
bool hasName(const XmlAttr* a, const char* name) {
    const size_t n = std::strlen(name);
    return a && a->name_size() == n && std::memcmp(a->name(), name, n) == 0;
}

// An attribute's value as a text of the load's store; as a path, normalised
// as every path field's value is.
void assignValue(TCharHolder& text, TTextStore& texts, const XmlAttr* a) {
    text.Assign(texts, a->value(), a->value() + a->value_size());
}
void assignPath(TCharHolder& path, TTextStore& texts, const XmlAttr* a) {
    TData::SerializeParam(a->value(), a->value() + a->value_size(), TYPE_PATH, &path, &texts);
}

// Whether the registry gives name the number (so that reading a written form
// by its names reads what a lookup would).
bool registered(const char* name, int number) { return TXMLNames::GetNrByUtf8Name(name, std::strlen(name)) == number; }

TObjectAttributes objectAttributes(const XmlNode* node, TXmlNameNumbers& names, TTextStore& texts) {
    TObjectAttributes out;
    // As written: name, id, order, lastModified, then the fields.
    static const bool written = registered("name", XML_name) && registered("id", XML_id) &&
                                registered("order", XML_order) && registered("lastModified", XML_lastModified);
    XmlAttr* name = node->first_attribute();
    XmlAttr* id = name ? name->next_attribute() : nullptr;
    XmlAttr* order = id ? id->next_attribute() : nullptr;
    XmlAttr* modified = order ? order->next_attribute() : nullptr;
    if (written && hasName(name, "name") && hasName(id, "id") && hasName(order, "order") &&
        hasName(modified, "lastModified")) {
        assignValue(out.name, texts, name);
        out.id = attrInt(id);
        out.order = attrInt(order);
        out.lastModified = attrInt(modified);
        out.fields = modified->next_attribute();
        return out;
    }
    int seen = 0;
    bool onlyThese = true;
    XmlAttr* a = node->first_attribute();
    for (; a && seen < 4; a = a->next_attribute()) {
        switch (attrNumber(a, names)) {
        case XML_name:
            assignValue(out.name, texts, a);
            ++seen;
            break;
        case XML_id: out.id = attrInt(a), ++seen; break;
        case XML_order: out.order = attrInt(a), ++seen; break;
        case XML_lastModified: out.lastModified = attrInt(a), ++seen; break;
        default: onlyThese = false; break;
        }
    }
    // Written files put these four first: the fields start behind them.
    out.fields = onlyThese ? a : node->first_attribute();
    return out;
}

// The simple fields of an object from its attributes, from the first one
// that may name a field.
void readFieldAttributes(XmlAttr* first, TBrennacObject& object, const TTypeGroup& group, UserData& ud) {
    TFieldsByNumber& known = ud.fieldsByNumber.of(group);
    for (XmlAttr* a = first; a; a = a->next_attribute()) {
        const int n = attrNumber(a, ud.attributeNames);
        if (n == -1 || n == XML_name || n == XML_id || n == XML_order || n == XML_lastModified)
            continue;
        const TTypeData* found = known.find(n);
        // A name that is no field: looked up again for the log line.
        const TTypeData& t = found ? *found : group.GetTypeData(n);
        const int kind = t.GetType();
        if (kind < TYPE_BOOL || kind > TYPE_FLOAT)
            continue;
        void* place = object.GetData(t);
        if (!place)
            continue;
        // The commonest kinds inline, read as SerializeParam reads them.
        if (kind == TYPE_INT)
            GetRefInt(place) = attrInt(a);
        else if (kind == TYPE_BOOL)
            GetRefBool(place) = attrBool(a);
        else
            TData::SerializeParam(a->value(), a->value() + a->value_size(), static_cast<eTypeData>(kind), place,
                                  &ud.texts);
    }
}

wxPoint readPoint(const XmlNode* node, int missing, TXmlNameNumbers& names) {
    wxPoint p(missing, missing);
    for (XmlAttr* a = node->first_attribute(); a; a = a->next_attribute()) {
        const int n = attrNumber(a, names);
        if (n == XML_x)
            p.x = attrInt(a);
        else if (n == XML_y)
            p.y = attrInt(a);
    }
    return p;
}

void readRect(const XmlNode* node, wxRect& r, TXmlNameNumbers& names) {
    int top = 0, left = 0, bottom = 0, right = 0;
    for (XmlAttr* a = node->first_attribute(); a; a = a->next_attribute()) {
        switch (attrNumber(a, names)) {
        case XML_top: top = attrInt(a); break;
        case XML_left: left = attrInt(a); break;
        case XML_bottom: bottom = attrInt(a); break;
        case XML_right: right = attrInt(a); break;
        default: break;
        }
    }
    r.x = left;
    r.y = top;
    // Edges far apart wrap around in 32 bits instead of overflowing.
    if (right >= left)
        r.width = static_cast<int>(int64_t{right} - left + 1);
    if (bottom >= top)
        r.height = static_cast<int>(int64_t{bottom} - top + 1);
}

struct TLinkAttributes {
    int id = -1;
    int tableId = -2;
    bool parent = false;
    bool any = false;
};

// A link as the writer gives it, its four attributes in their order: read
// without looking their names up. False (l untouched) for any other form.
bool readWrittenLink(const XmlNode* node, TLinkAttributes& l) {
    static const bool written = registered("parentLink", XML_parentLink) && registered("id", XML_id) &&
                                registered("tableId", XML_tableId) && registered("LinkAny", XML_LinkAny);
    const XmlAttr* parent = node->first_attribute();
    const XmlAttr* id = parent ? parent->next_attribute() : nullptr;
    const XmlAttr* table = id ? id->next_attribute() : nullptr;
    const XmlAttr* any = table ? table->next_attribute() : nullptr;
    if (!written || !hasName(parent, "parentLink") || !hasName(id, "id") || !hasName(table, "tableId") ||
        !hasName(any, "LinkAny") || any->next_attribute())
        return false;
    l.parent = attrBool(parent);
    l.id = attrInt(id);
    l.tableId = attrInt(table);
    l.any = attrBool(any);
    return true;
}

// Into l, not returned: a returned one is put together byte by byte on the
// stack and read back as words, which stalls the read of every link.
void readLinkAttributes(const XmlNode* node, TXmlNameNumbers& names, TLinkAttributes& l) {
    l = TLinkAttributes();
    if (readWrittenLink(node, l))
        return;
    for (XmlAttr* a = node->first_attribute(); a; a = a->next_attribute()) {
        switch (attrNumber(a, names)) {
        case XML_id: l.id = attrInt(a); break;
        case XML_tableId: l.tableId = attrInt(a); break;
        case XML_parentLink: l.parent = attrBool(a); break;
        case XML_LinkAny: l.any = attrBool(a); break;
        default: break;
        }
    }
}

// The first attribute whose name is one of the given texts (literals, so
// that the comparisons are of known lengths and need no library call).
template <size_t A, size_t B = 1>
XmlAttr* firstNamed(const XmlNode* node, const char (&a)[A], const char (&b)[B] = "") {
    for (XmlAttr* at = node->first_attribute(); at; at = at->next_attribute()) {
        const size_t n = at->name_size();
        if ((n == A - 1 && std::memcmp(at->name(), a, A - 1) == 0) ||
            (B > 1 && n == B - 1 && std::memcmp(at->name(), b, B - 1) == 0))
            return at;
    }
    return nullptr;
}

size_t childCount(const XmlNode* node) {
    size_t n = 0;
    for (const XmlNode* c = node->first_node(); c; c = c->next_sibling())
        ++n;
    return n;
}

template <class T>
void bindList(std::vector<T>*& target, std::vector<T>& list, size_t reserve) {
    target = &list;
    list.reserve(list.size() + reserve);
}

void openSprite(const XmlNode* node, int n, TSprite& sprite, UserData& ud) {
    TCharHolder name, path;
    int pause = 0;
    for (XmlAttr* a = node->first_attribute(); a; a = a->next_attribute()) {
        switch (attrNumber(a, ud.attributeNames)) {
        case XML_name: assignValue(name, ud.texts, a); break;
        case XML_path: assignPath(path, ud.texts, a); break;
        case XML_pause: pause = attrInt(a); break;
        default: break;
        }
    }
    sprite.GetNameNonConst().exchange(name);
    sprite.GetPathNonConst().exchange(path);
    sprite.SetPause(pause);
    ud.currentSprite = &sprite;
    ud.spriteEndName = n;
    ud.state = 5;
}

TBrennacObject* gameObject(UserData& ud) { return ud.database->GetGamePointer(); }

// ---- start processing, by state ----

void startRoot(XmlNode* node, int n, UserData& ud) {
    if (n != ud.rootName) {
        ud.fail(wxString::Format(L"%sExpected tag %s but found %s", strErrorPrefix, TXMLNames::GetString(ud.rootName),
                                 nodeName(node)));
        return;
    }
    int version = -1, projectType = -1, revision = -1;
    bool hasVersion = false;
    for (XmlAttr* a = node->first_attribute(); a; a = a->next_attribute()) {
        switch (attrNumber(a, ud.attributeNames)) {
        case XML_version:
            version = attrInt(a);
            hasVersion = true;
            break;
        case XML_projectType: projectType = attrInt(a); break;
        case XML_revision: revision = attrInt(a); break;
        default: break;
        }
    }
    if (!hasVersion) {
        ud.fail(wxString::Format(L"%sMissing file version.", strErrorPrefix));
        // The root stays unopened, so its first child is taken for the root
        // and refused as well; nothing is read.
        XmlNode* child = node->first_node();
        while (child && child->type() != rapidxml::node_element)
            child = child->next_sibling();
        if (child && nameNumber(child->name(), child->name_size(), ud.isSaveGame) != ud.rootName)
            ud.fail(wxString::Format(L"%sExpected tag %s but found %s", strErrorPrefix,
                                     TXMLNames::GetString(ud.rootName), nodeName(child)));
        return;
    }
    if (version <= 0 || version > kBrnCurrentDataVersion) {
        ud.fail(wxString::Format(L"%sThe data version %d is not one this player reads.", strErrorPrefix, version));
        return;
    }
    if (ud.versionOut)
        *ud.versionOut = version;
    if (version != kBrnCurrentDataVersion) {
        ud.oldVersion = true;
        ud.database->InitWithVersion(version);
        // A second pass skips the game element: the block the first pass
        // filled keeps the game's old fields for the migration.
        if (TBrennacObject* game = gameObject(ud))
            if (ud.loadingType != eLoadingContinue || !game->HasTempData())
                game->CreateTempData();
        if (ud.isSaveGame)
            ud.database->CreateTempData();
    }
    if (!ud.isSaveGame) {
        ud.database->SetProjectType(projectType);
        ud.database->SetRevision(revision);
    }
    ud.state = 2;
}

void startGame(XmlNode* node, int n, UserData& ud) {
    PostLoadSaveProgress(ud.eventHandler, L"ProgressLoad%s", -1, true);
    TBrennacObject* game = gameObject(ud);
    const TTypeGroup* group = game ? game->GetTypeGroup() : nullptr;
    if (!ud.skipContent) {
        if (!group) {
            ud.fail(wxString::Format(L"%sCould not find type group for game object.", strErrorPrefix));
            return;
        }
        readFieldAttributes(node->first_attribute(), *game, *group, ud);
        if (ud.loadingType != eLoadingContinue)
            game->Serialize(1, 1, objectAttributes(node, ud.attributeNames, ud.texts).lastModified, TCharHolder());
    }
    ud.currentObject = game;
    ud.objectEndName = n;
    ud.currentTypeGroup = group;
    ud.state = 4;
}

void startTable(XmlNode* node, int n, UserData& ud) {
    if (n == 116 || n == XML_Clipboard) {
        ud.state = 1;
        if (ud.loadingType == eLoadingContinue)
            ud.skipContent = true;
        startGame(node, n, ud);
        return;
    }
    const int t = ud.database->GetTableIdentifierByDescription(n, false);
    PostLoadSaveProgress(ud.eventHandler, L"ProgressLoad%s", t, true);
    ud.tableEndName = n;
    if (t == -2) {
        ud.fail(wxString::Format(L"%sFailed to get table %s (identifier %d).", strErrorPrefix, nodeName(node), t));
        return;
    }
    if ((ud.loadingType == eLoadingPreload && t != eLoadings) ||
        (ud.loadingType == eLoadingContinue && t == eLoadings)) {
        ud.state = 3;
        ud.skipContent = true;
        return;
    }
    TTable* table = nullptr;
    if (!ud.database->GetTable(t, &table) || !table) {
        ud.fail(wxString::Format(L"%sFailed to get table %s (identifier %d).", strErrorPrefix, nodeName(node), t));
        return;
    }
    int versionedId = -1, tableId = -2;
    for (XmlAttr* a = node->first_attribute(); a; a = a->next_attribute()) {
        const int an = attrNumber(a, ud.attributeNames);
        if (an == XML_versionedId)
            versionedId = attrInt(a);
        else if (an == XML_tableId)
            tableId = attrInt(a);
    }
    if (tableId != static_cast<int>(table->GetIdentifier())) {
        ud.fail(wxString::Format(L"%sTable %s has invalid identifier. Expected identifier %d but found %d.",
                                 strErrorPrefix, table->GetTableName(), static_cast<int>(table->GetIdentifier()),
                                 tableId));
        return;
    }
    if (!ud.isSaveGame)
        table->SetVersionedId(versionedId);
    ud.currentTable = table;
    ud.currentTypeGroup = table->GetTypeGroup();
    if (!ud.currentTypeGroup) {
        ud.fail(wxString::Format(L"%sCould not find type group for table %s", strErrorPrefix, table->GetTableName()));
        return;
    }
    ud.state = 3;
}

void startObject(XmlNode* node, int n, UserData& ud) {
    if (ud.skipContent || ud.currentObject)
        return;
    ud.objectEndName = n;
    if (n != ud.currentTypeGroup->GetDescription()) {
        ud.fail(wxString::Format(L"%sFound %s among the objects of %s.", strErrorPrefix, nodeName(node),
                                 ud.currentTable->GetTableName()));
        return;
    }
    TObjectAttributes attrs = objectAttributes(node, ud.attributeNames, ud.texts);
    if (!ud.isSaveGame || ud.currentTable->IsActiveTable()) {
        TBrennacObject* o = ud.currentTable->CreateObjectLoad(attrs.id);
        if (!o) {
            // The table has logged why; this says where.
            ud.fail(wxString::Format(L"%sObject %d of %s was not read.", strErrorPrefix, attrs.id,
                                     ud.currentTable->GetTableName()));
            return;
        }
        o->Serialize(attrs.id, attrs.order, attrs.lastModified, TCharHolder());
        o->GetNameNonConst().exchange(attrs.name);
        if (ud.oldVersion)
            o->CreateTempData();
        ud.currentObject = o;
    } else {
        ud.currentObject = ud.database->GetObjectById(TId(attrs.id, ud.currentTable->GetIdentifier()));
    }
    if (ud.currentObject)
        readFieldAttributes(attrs.fields, *ud.currentObject, *ud.currentTypeGroup, ud);
    ud.state = 4;
}

void startField(XmlNode* node, int n, UserData& ud) {
    if (ud.skipContent)
        return;
    TBrennacObject* o = ud.currentObject;
    if (!o) {
        if (ud.currentField == -1) {
            ud.currentField = n;
            ud.currentFieldKind = -1;
        }
        return;
    }
    const bool opens = ud.currentField == -1;
    if (opens) {
        const TTypeData* t = ud.fieldsByNumber.of(*ud.currentTypeGroup).find(n);
        void* place = t ? o->GetData(*t) : nullptr;
        if (!place) {
            ud.fail(wxString::Format(L"%sFound %s, which is no field of %s.", strErrorPrefix, nodeName(node),
                                     TXMLNames::GetString(ud.currentTypeGroup->GetDescription())));
            return;
        }
        ud.currentField = n;
        ud.currentFieldKind = t->GetType();
        ud.currentFieldData = place;
    }
    void* place = ud.currentFieldData;
    const TId id = o->GetId();
    switch (ud.currentFieldKind) {
    case TYPE_POINT: GetRefPoint(place) = readPoint(node, -1, ud.attributeNames); return;
    case TYPE_RECT: readRect(node, GetRefRect(place), ud.attributeNames); return;
    case TYPE_SPRITE: openSprite(node, n, GetRefSprite(place), ud); return;
    case TYPE_LINK: {
        TLinkAttributes l;
        readLinkAttributes(node, ud.attributeNames, l);
        TLink& link = GetRefLink(place);
        if (ud.isSaveGame && link.GetId() != TId() && !link.IsParentLink())
            ud.database->RemoveLink(id, link.GetId(), n);
        link.Serialize(l.id, l.tableId, n, l.parent, l.any);
        if (l.any)
            return;
        if (l.parent)
            ud.database->AddParentLink(id, link.GetId(), n);
        else
            ud.database->AddLink(id, link.GetId(), n, false);
        return;
    }
    default: break;
    }
    if (opens) {
        const size_t reserve = childCount(node);
        switch (ud.currentFieldKind) {
        case TYPE_VRECT: bindList(ud.vRect, GetRefVRect(place), reserve); break;
        case TYPE_VSPRITE: bindList(ud.vSprite, GetRefVSprite(place), reserve); break;
        case TYPE_VPOINT: bindList(ud.vPoint, GetRefVPoint(place), reserve); break;
        case TYPE_VSTRING: bindList(ud.vString, GetRefVString(place), reserve); break;
        case TYPE_VINT: bindList(ud.vInt, GetRefVInt(place), reserve); break;
        case TYPE_VPATH: bindList(ud.vPath, GetRefVPath(place), reserve); break;
        case TYPE_VFLOAT: bindList(ud.vFloat, GetRefVFloat(place), reserve); break;
        case TYPE_VTEXT: bindList(ud.vText, GetRefVText(place), reserve); break;
        case TYPE_VBOOL: bindList(ud.vBool, GetRefVBool(place), reserve); break;
        case TYPE_LINKS: {
            TLinkList& links = GetRefLinks(place);
            if (ud.isSaveGame) {
                for (const TLink& l : links)
                    if (!l.IsParentLink())
                        ud.database->RemoveLink(id, l.GetId(), l.GetField());
                links.clear();
            }
            links.reserve(links.size() + reserve);
            ud.vLinks = &links;
            break;
        }
        default: break;
        }
        return;
    }
    // An item of the open list field.
    switch (ud.currentFieldKind) {
    case TYPE_VRECT:
        if (ud.vRect) {
            wxRect r(0, 0, 0, 0);
            readRect(node, r, ud.attributeNames);
            ud.vRect->push_back(r);
        }
        break;
    case TYPE_VSPRITE:
        if (ud.vSprite) {
            ud.vSprite->emplace_back();
            openSprite(node, n, ud.vSprite->back(), ud);
        }
        break;
    case TYPE_VPOINT:
        if (ud.vPoint)
            ud.vPoint->push_back(readPoint(node, -1, ud.attributeNames));
        break;
    case TYPE_VSTRING:
        if (ud.vString)
            if (XmlAttr* a = firstNamed(node, "text", "path"))
                assignValue(ud.vString->emplace_back(), ud.texts, a);
        break;
    case TYPE_VINT:
        if (ud.vInt)
            if (XmlAttr* a = firstNamed(node, "int"))
                ud.vInt->push_back(attrInt(a));
        break;
    case TYPE_VPATH:
        if (ud.vPath)
            if (XmlAttr* a = firstNamed(node, "path"))
                assignPath(ud.vPath->emplace_back(), ud.texts, a);
        break;
    case TYPE_VFLOAT:
        if (ud.vFloat)
            if (XmlAttr* a = firstNamed(node, "float"))
                ud.vFloat->push_back(static_cast<float>(ConvertToFloat(a->value(), a->value() + a->value_size())));
        break;
    case TYPE_VBOOL:
        if (ud.vBool)
            if (XmlAttr* a = firstNamed(node, "value"))
                ud.vBool->push_back(a->value_size() == 1 && a->value()[0] == 'T');
        break;
    case TYPE_VTEXT:
        if (ud.vText) {
            ud.vText->emplace_back();
            TTextLanguage& t = ud.vText->back();
            // "Text" is also the name of the texts' type group, which the
            // registry answers for it: the name is compared as text.
            if (XmlAttr* a = firstNamed(node, "Text"))
                assignValue(t.text, ud.texts, a);
            if (XmlAttr* a = firstNamed(node, "path"))
                assignValue(t.speech, ud.texts, a);
            if (XmlAttr* a = firstNamed(node, "int"))
                t.language = attrInt(a);
        }
        break;
    case TYPE_LINKS:
        if (ud.vLinks) {
            TLinkAttributes l;
            readLinkAttributes(node, ud.attributeNames, l);
            if (l.any)
                ud.vLinks->push_back(TLink(true));
            else
                ud.vLinks->push_back(TLink(TId(l.id, l.tableId), ud.currentField, l.parent));
        }
        break;
    default: break;
    }
}

void startSprite(XmlNode* node, int n, UserData& ud) {
    if (ud.skipContent)
        return;
    if (n == XML_position) {
        if (ud.currentSprite)
            ud.currentSprite->SetPosition(readPoint(node, 0, ud.attributeNames));
        return;
    }
    if (n == XML_cutting || n == XML_transparent)
        return;
    ud.fail(wxString::Format(L"%sFailed to read sprite. Expected tag %s but found %s.", strErrorPrefix,
                             TXMLNames::GetString(XML_position), nodeName(node)));
}

// ---- end processing ----

void endField(UserData& ud) {
    if (ud.currentFieldKind == TYPE_LINKS && ud.vLinks && ud.currentObject) {
        const TId id = ud.currentObject->GetId();
        for (const TLink& l : *ud.vLinks) {
            if (l.IsParentLink())
                ud.database->AddParentLink(id, l.GetId(), l.GetField());
            else
                ud.database->AddLink(id, l.GetId(), l.GetField(), false);
        }
    }
    ud.unbindLists();
    ud.currentSprite = nullptr;
    ud.currentField = -1;
    ud.currentFieldKind = -1;
    ud.currentFieldData = nullptr;
}

void endElement(XmlNode* node, int n, UserData& ud) {
    switch (ud.state) {
    case 3:
        if (n == ud.tableEndName) {
            if (ud.currentObject) {
                ud.failed = true;
                return;
            }
            ud.state = 2;
            ud.currentTable = nullptr;
            ud.currentTypeGroup = nullptr;
            ud.skipContent = false;
            ud.tableEndName = -1;
        } else if (!ud.skipContent) {
            const int expected = ud.objectEndName != -1 ? ud.objectEndName : ud.tableEndName;
            ud.fail(wxString::Format(L"%sFound invalid end tag. Excepted %s (id: %d) but found %s (id: %d).",
                                     strErrorPrefix, TXMLNames::GetString(expected), expected, nodeName(node), n));
        }
        return;
    case 4:
        if (n == ud.currentField && !ud.skipContent) {
            endField(ud);
        } else if (n == ud.objectEndName) {
            if (ud.currentObject && !ud.isSaveGame && ud.currentTypeGroup)
                ud.currentTypeGroup->OnInit(ud.currentObject);
            if (ud.currentTable) {
                if (ud.currentObject)
                    ud.currentTable->NotifyNewId(ud.currentObject->GetId().nr);
                ud.state = 3;
            } else {
                ud.state = 2;
                ud.currentTypeGroup = nullptr;
                ud.skipContent = false;
            }
            ud.currentObject = nullptr;
            ud.objectEndName = -1;
        }
        return;
    case 5:
        if (ud.skipContent)
            return;
        if (n == ud.spriteEndName) {
            ud.currentSprite = nullptr;
            ud.spriteEndName = -1;
            ud.state = 4;
            if (n == ud.currentField)
                endField(ud);
        } else if (n != XML_position && n != XML_cutting && n != XML_transparent) {
            ud.fail(
                wxString::Format(L"%sFound invalid end tag. Excepted %s (id: %d) or %s (id: %d) but found %s (id: %d).",
                                 strErrorPrefix, TXMLNames::GetString(XML_position), static_cast<int>(XML_position),
                                 TXMLNames::GetString(ud.currentField), ud.currentField, nodeName(node), n));
        }
        return;
    default: return;
    }
}

}  // namespace

namespace {

// Starts element node in the current state: its number, or -1 when the read
// failed.
int openElement(XmlNode* node, UserData& ud) {
    const int n = ud.elementNames.Of(node->name(), node->name_size());
    if (n == -1) {
        ud.fail(wxString::Format(L"%sFound unknown tag: %s.", strErrorPrefix, nodeName(node)));
        return -1;
    }
    switch (ud.state) {
    case 0: startRoot(node, n, ud); break;
    case 2: startTable(node, n, ud); break;
    case 3: startObject(node, n, ud); break;
    case 4: startField(node, n, ud); break;
    case 5: startSprite(node, n, ud); break;
    default: ud.fail(wxString::Format(L"%sInvalid parser state.", strErrorPrefix)); break;
    }
    return ud.failed ? -1 : n;
}

// One level further in; false (the read failed) when too deep.
bool descend(UserData& ud) {
    if (++ud.depth <= kMaxNesting)
        return true;
    ud.fail(wxString::Format(L"%sThe elements nest too deep.", strErrorPrefix));
    return false;
}

// The root element's number (older savegames may use the older names), or
// -1 when the read failed.
int rootNumber(XmlNode* root, UserData& ud) {
    const int n = nameNumber(root->name(), root->name_size(), ud.isSaveGame);
    if (n == -1)
        ud.fail(wxString::Format(L"%sExpected tag %s but found %s", strErrorPrefix, TXMLNames::GetString(ud.rootName),
                                 nodeName(root)));
    return n;
}

bool hasVersionAttribute(XmlNode* node, UserData& ud) {
    for (XmlAttr* a = node->first_attribute(); a; a = a->next_attribute())
        if (attrNumber(a, ud.attributeNames) == XML_version)
            return true;
    return false;
}

// The document being read on this thread, for the parser's messages: the
// text parsed, the file's name and how to read the file's text again (a
// parse in place overwrites bytes, line breaks among them).
struct TReading {
    const char* text = nullptr;
    wxString file;
    const TXMLProjectReader::TOriginalText* original = nullptr;
};
thread_local TReading t_reading;

class TReadingScope {
public:
    TReadingScope(const char* text, const wxString& file, const TXMLProjectReader::TOriginalText* original)
        : m_before(t_reading) {
        t_reading = TReading{text, file, original};
    }
    ~TReadingScope() { t_reading = m_before; }

private:
    TReading m_before;
};

// " (file, line L, column C)" of the byte at in the text being read: the
// column counts characters, from 1.
wxString lineAndColumn(const char* text, const char* at) {
    const size_t offset = static_cast<size_t>(at - text);
    std::string kept;
    if (t_reading.text == text && t_reading.original && *t_reading.original)
        kept = (*t_reading.original)();
    const char* base = offset <= kept.size() ? kept.data() : text;
    const char* const where = base + offset;
    const long line = 1 + std::count(base, where, '\n');
    const char* lineStart = where;
    while (lineStart > base && lineStart[-1] != '\n')
        --lineStart;
    long column = 1;
    for (const char* c = lineStart; c < where; ++c)
        column += (static_cast<unsigned char>(*c) & 0xC0) != 0x80;
    const wxString file = t_reading.text == text ? t_reading.file : wxString();
    return file.empty() ? wxString::Format(L" (line %ld, column %ld)", line, column)
                        : wxString::Format(L" (%s, line %ld, column %ld)", file, line, column);
}

// The parser's own message, where it found the fault.
void reportParseError(const char* text, const char* at, const char* what, bool fromClipboard = false) {
    const long offset = at ? static_cast<long>(at - text) : 0;
    if (fromClipboard) {
        report(
            wxString::Format(L"Failed to read buffer from clipboard. Error: %s Position: %ld", wxString(what), offset));
        return;
    }
    report(wxString::Format(L"Failed to read buffer of project file. File is corrupt. Error: %s%s", wxString(what),
                            at ? lineAndColumn(text, at) : wxString()));
}

}  // namespace

namespace {

// A table about to be read gets room for the objects its element holds
// (the inner elements up to its end tag), as a binary load gives it.
void reserveObjects(const TXmlLayout::Piece* start, const TXmlLayout::Piece* end, UserData& ud) {
    TTable* table = ud.currentTable;
    if (ud.state != 3 || !table || ud.skipContent || (ud.isSaveGame && !table->IsActiveTable()))
        return;
    size_t count = 0;
    for (const TXmlLayout::Piece* p = start + 1; p < end && p->kind == TXmlLayout::kInner; ++p)
        ++count;
    table->Reserve(count);
}

}  // namespace

void TXMLProjectReader::parseNodes(XmlNode* node, UserData* ud) {
    if (!node || ud->skipContent || ud->failed)
        return;
    for (; node && !ud->failed; node = node->next_sibling()) {
        if (node->type() != rapidxml::node_element)
            continue;
        ud->at = node->name();
        const int n = openElement(node, *ud);
        if (n == -1)
            return;
        if (XmlNode* child = node->first_node()) {
            if (!descend(*ud))
                return;
            parseNodes(child, ud);
            --ud->depth;
            if (ud->failed)
                return;
            ud->at = node->name();
        }
        endElement(node, n, *ud);
    }
}

namespace {

// Parses the text from begin to end, one inner element, into inner: the end
// is cut off for the parse and put back whatever happens. False after a
// parse error or a failed allocation, both reported.
bool parseInnerText(rapidxml::xml_document<char>& inner, char* text, char* begin, char* end) {
    const char kept = *end;
    *end = 0;
    try {
        inner.parse<kParseFlags>(begin);
    } catch (const rapidxml::parse_error& e) {
        *end = kept;
        reportParseError(text, e.where<char>(), e.what());
        return false;
    } catch (const std::exception& e) {
        *end = kept;
        report(wxString::Format(L"Failed to read buffer of project file: %s", wxString(e.what())));
        return false;
    }
    *end = kept;
    return true;
}

// Interprets the one element that inner holds; false (reported) when it
// holds anything else or the interpretation failed.
bool interpretInnerElement(rapidxml::xml_document<char>& inner, UserData& ud) {
    XmlNode* element = inner.first_node();
    if (!element || element->next_sibling() || element->type() != rapidxml::node_element) {
        report(L"Failed to read buffer of project file. File is corrupt.");
        return false;
    }
    TXMLProjectReader::parseNodes(element, &ud);
    return !ud.failed;
}

}  // namespace

// A regular document read one inner element at a time: each is parsed in
// place and interpreted while its text and nodes are still in the cache, in
// a document whose memory is used again for the next. The start tags of the
// root and its children are parsed first, copied as empty elements into one
// small document; when that does not give one element each, the layout is
// no guide and nothing has been read (tryWhole). The order of what is
// interpreted is that of the whole document's walk.
bool TXMLProjectReader::interpretLaidOut(char* text, const TXmlLayout& layout, UserData& ud, TSignalSlot* progress,
                                         bool& tryWhole) {
    tryWhole = false;
    std::string outer;
    size_t starts = 0;
    for (const TXmlLayout::Piece& piece : layout.pieces) {
        if (piece.kind != TXmlLayout::kStart && piece.kind != TXmlLayout::kEmpty)
            continue;
        outer.append(piece.begin, piece.end);
        if (piece.kind == TXmlLayout::kStart)
            outer.insert(outer.size() - 1, 1, '/');
        ++starts;
    }
    auto tags = std::make_unique<rapidxml::xml_document<char>>();
    std::vector<XmlNode*> opened;
    try {
        tags->parse<kParseFlags>(outer.data());
    } catch (const std::exception&) {
        tryWhole = true;
        return false;
    }
    for (XmlNode* n = tags->first_node(); n; n = n->next_sibling())
        if (n->type() == rapidxml::node_element)
            opened.push_back(n);
    if (opened.size() != starts) {
        tryWhole = true;
        return false;
    }
    brnSetPendingLoad(*m_database, nullptr);
    brnSignalLoadingProgress(progress, 0, 12);

    auto inner = std::make_unique<rapidxml::xml_document<char>>();
    struct Open {
        XmlNode* node;
        int number;
        bool descended;
        const char* begin;  // the start tag in the text
    };
    std::vector<Open> stack;
    size_t nextTag = 0;
    for (const TXmlLayout::Piece& piece : layout.pieces) {
        switch (piece.kind) {
        case TXmlLayout::kStart:
        case TXmlLayout::kEmpty: {
            XmlNode* node = opened[nextTag++];
            ud.at = piece.begin;
            int n;
            if (stack.empty()) {
                n = rootNumber(node, ud);
                // A root without a version is refused together with its
                // first child, which only the whole parse holds.
                if (n != -1 && !hasVersionAttribute(node, ud)) {
                    tryWhole = true;
                    return false;
                }
                if (n != -1)
                    startRoot(node, n, ud);
            } else {
                n = openElement(node, ud);
            }
            if (ud.failed)
                return false;
            if (piece.kind == TXmlLayout::kEmpty) {
                if (!stack.empty())
                    endElement(node, n, ud);
            } else {
                if (stack.size() == 1)
                    reserveObjects(&piece, layout.pieces.data() + layout.pieces.size(), ud);
                stack.push_back({node, n, false, piece.begin});
            }
            break;
        }
        case TXmlLayout::kInner: {
            // Inside a child of the root: the layout puts them nowhere else.
            if (stack.size() != 2)
                return false;
            Open& parent = stack.back();
            if (!parent.descended) {
                parent.descended = true;
                if (!descend(ud))
                    return false;
            }
            inner->clear();
            if (!parseInnerText(*inner, text, text + (piece.begin - text), text + (piece.end - text)) ||
                !interpretInnerElement(*inner, ud))
                return false;
            break;
        }
        case TXmlLayout::kEnd: {
            if (stack.empty())
                return false;
            const Open closing = stack.back();
            const char* const name = piece.begin + 2;
            const char* nameEnd = name;
            while (nameEnd < piece.end && !isXmlSpace(*nameEnd) && *nameEnd != '>')
                ++nameEnd;
            if (static_cast<size_t>(nameEnd - name) != closing.node->name_size() ||
                std::memcmp(name, closing.node->name(), closing.node->name_size()) != 0) {
                // Where RapidXML reports it: behind the end tag's name.
                reportParseError(text, nameEnd, "invalid closing tag name");
                return false;
            }
            stack.pop_back();
            if (stack.empty())
                break;  // the root is only started
            if (closing.descended)
                --ud.depth;
            ud.at = closing.begin;
            endElement(closing.node, closing.number, ud);
            if (ud.failed)
                return false;
            break;
        }
        }
    }
    return !ud.failed;
}

namespace {

// The start tags of the root and of its children, each parsed by RapidXML
// from a copy closed in itself. The copies and their nodes last for the
// whole read: the names read are remembered by where their text lies.
struct TOuterTags {
    std::deque<std::string> texts;
    rapidxml::xml_document<char> doc;

    // The tag from begin to its '>' at close, or null when RapidXML refuses it.
    XmlNode* parse(const char* begin, const char* close, bool selfClosing) {
        std::string& text = texts.emplace_back(begin, close);
        if (!selfClosing)
            text += '/';
        text += '>';
        try {
            // Earlier nodes stay in the document's memory.
            doc.parse<kParseFlags>(text.data());
        } catch (const std::exception&) {
            return nullptr;
        }
        XmlNode* node = doc.first_node();
        return node && node->type() == rapidxml::node_element && !node->next_sibling() ? node : nullptr;
    }
};

char* skipXmlSpace(char* p) {
    while (isXmlSpace(*p))
        ++p;
    return p;
}

// The next markup ('<') at or behind p among an element's children, past
// white space and text, which a whole read ignores there; the text's end
// (0) when there is none.
char* nextMarkup(char* p) {
    for (p = skipXmlSpace(p); *p != '<' && *p != 0; ++p) {
    }
    return p;
}

// Behind an end tag at p ("</"), read as RapidXML reads it, or null; its
// name must be the open element's (sameName tells whether it is).
char* endTagEnd(char* p, const XmlNode* open, bool& sameName) {
    char* const name = p + 2;
    for (p = name; *p && !isXmlSpace(*p) && *p != '/' && *p != '>' && *p != '?'; ++p) {
    }
    sameName =
        static_cast<size_t>(p - name) == open->name_size() && std::memcmp(name, open->name(), open->name_size()) == 0;
    p = skipXmlSpace(p);
    return *p == '>' ? p + 1 : nullptr;
}

bool corruptAt(const char* text, const char* at, const char* what) {
    reportParseError(text, at, what);
    return false;
}

// One step among the children of the open element: p moves past white
// space, text, comments and processing instructions to the next child
// element (1), or behind the element's end tag (0); -1 for damaged text,
// already reported.
int nextChild(char* text, char*& p, const XmlNode* open) {
    const char* damage = nullptr;
    for (;;) {
        p = nextMarkup(p);
        if (*p == 0) {
            damage = "unexpected end of data";
            break;
        }
        if (p[1] == '/') {
            bool sameName = false;
            char* const behind = endTagEnd(p, open, sameName);
            if (!sameName) {
                // Where RapidXML reports it: behind the end tag's name.
                for (p += 2; *p && !isXmlSpace(*p) && *p != '/' && *p != '>' && *p != '?'; ++p) {
                }
                damage = "invalid closing tag name";
                break;
            }
            if (!behind) {
                damage = "expected >";
                break;
            }
            p = behind;
            return 0;
        }
        if (p[1] != '?' && p[1] != '!')
            return 1;
        const char* behind = XmlSkipMarkup(p);
        if (!behind) {
            damage = "unexpected end of data";
            break;
        }
        p = text + (behind - text);
    }
    corruptAt(text, p, damage);
    return -1;
}

void reportTooDeep() { report(L"Failed to read buffer of project file. File is corrupt: its elements nest too deep."); }

}  // namespace

bool TXMLProjectReader::interpretByElement(char* text, char* end, UserData& ud, TSignalSlot* progress, bool& tryWhole) {
    // Up to the root's start tag nothing is read: anything there but white
    // space and declarations goes the other way.
    tryWhole = true;
    char* p = text;
    if (end - p >= 3 && std::memcmp(p, "\xEF\xBB\xBF", 3) == 0)
        p += 3;
    for (;;) {
        p = skipXmlSpace(p);
        if (p[0] == '<' && p[1] == '?') {
            const char* behind = XmlSkipMarkup(p);
            if (!behind)
                return false;
            p = text + (behind - text);
            continue;
        }
        break;
    }
    if (p[0] != '<' || p[1] == '!' || p[1] == '?' || p[1] == '/')
        return false;
    bool selfClosing = false;
    const char* close = XmlStartTagEnd(p, selfClosing);
    auto tags = std::make_unique<TOuterTags>();
    XmlNode* const root = close && !selfClosing ? tags->parse(p, close, false) : nullptr;
    if (!root)
        return false;
    const int rootNr = nameNumber(root->name(), root->name_size(), ud.isSaveGame);
    // A root without a version is refused together with its first child.
    if (rootNr == -1 || !hasVersionAttribute(root, ud))
        return false;
    tryWhole = false;
    brnSetPendingLoad(*m_database, nullptr);
    brnSignalLoadingProgress(progress, 0, 12);
    ud.at = p;
    startRoot(root, rootNr, ud);
    if (ud.failed)
        return false;
    p = text + (close - text) + 1;

    auto inner = std::make_unique<rapidxml::xml_document<char>>();
    for (;;) {
        // Among the root's children.
        const int step = nextChild(text, p, root);
        if (step < 0)
            return false;
        if (step == 0)
            break;
        close = XmlStartTagEnd(p, selfClosing);
        XmlNode* const child = close ? tags->parse(p, close, selfClosing) : nullptr;
        if (!child)
            return corruptAt(text, p, "expected >");
        const char* const childBegin = p;
        ud.at = childBegin;
        const int n = openElement(child, ud);
        if (ud.failed)
            return false;
        p = text + (close - text) + 1;
        if (selfClosing) {
            endElement(child, n, ud);
            if (ud.failed)
                return false;
            continue;
        }
        // Its children: the objects of a table, the fields of the game.
        bool descended = false;
        size_t reserved = ud.currentTable ? ud.currentTable->GetCount() : 0;
        for (;;) {
            const int step = nextChild(text, p, child);
            if (step < 0)
                return false;
            if (step == 0) {
                if (descended)
                    --ud.depth;
                ud.at = childBegin;
                endElement(child, n, ud);
                if (ud.failed)
                    return false;
                break;
            }
            if (!descended) {
                descended = true;
                if (!descend(ud))
                    return false;
            }
            // Room for the objects ahead, doubled as they come.
            TTable* table = ud.currentTable;
            if (ud.state == 3 && table && !ud.skipContent && (!ud.isSaveGame || table->IsActiveTable()) &&
                table->GetCount() >= reserved) {
                const size_t more = std::max<size_t>(8, reserved);
                table->Reserve(more);
                reserved = table->GetCount() + more;
            }
            inner->clear();
            // Plain elements straight; anything else RapidXML reads, up to
            // where the element ends. Two levels lie above it.
            char* behind = XmlParsePlainElement(*inner, p, end, kMaxNesting - 3);
            if (!behind) {
                inner->clear();
                bool tooDeep = false;
                const char* stop = XmlElementEnd(p, 2, kMaxNesting, tooDeep);
                if (tooDeep) {
                    reportTooDeep();
                    return false;
                }
                if (!stop)
                    return corruptAt(text, p, "the element is not complete");
                behind = text + (stop - text);
                if (!parseInnerText(*inner, text, p, behind))
                    return false;
            }
            if (!interpretInnerElement(*inner, ud))
                return false;
            p = behind;
        }
    }
    // Behind the root only what a parse of the whole document accepts there,
    // and no other element.
    if (!XmlNestingWithin(p, end, kMaxNesting)) {
        reportTooDeep();
        return false;
    }
    inner->clear();
    try {
        inner->parse<kParseFlags>(p);
    } catch (const rapidxml::parse_error& e) {
        reportParseError(text, e.where<char>(), e.what());
        return false;
    } catch (const std::exception& e) {
        report(wxString::Format(L"Failed to read buffer of project file: %s", wxString(e.what())));
        return false;
    }
    for (XmlNode* other = inner->first_node(); other; other = other->next_sibling())
        if (other->type() == rapidxml::node_element) {
            report(wxString::Format(L"%sFound %s beside the root element.", strErrorPrefix, nodeName(other)));
            return false;
        }
    return !ud.failed;
}

// ---------------------------------------------------------------------------
// reading

void TXMLProjectReader::begin(UserData& ud, bool saveGame, int rootName, TLoadingTypeEnum type, int* versionOut,
                              EventHandler* handler) const {
    ud.database = m_database;
    ud.isSaveGame = saveGame;
    ud.elementNames = TXmlNameNumbers(saveGame, true);
    ud.rootName = rootName;
    ud.loadingType = type;
    ud.versionOut = versionOut;
    ud.eventHandler = handler;
    ud.file = m_fileName;
    ud.original = &m_originalText;
}

bool TXMLProjectReader::interpret(void* document, bool saveGame, int rootName, TLoadingTypeEnum type, int* versionOut,
                                  EventHandler* handler) {
    auto* state = static_cast<TXMLDocState*>(document);
    UserData ud;
    begin(ud, saveGame, rootName, type, versionOut, handler);
    XmlNode* root = state->doc.first_node();
    while (root && root->type() != rapidxml::node_element)
        root = root->next_sibling();
    if (!root)
        return true;
    // Only the root is interpreted; the document holds nothing beside it.
    for (XmlNode* other = root->next_sibling(); other; other = other->next_sibling())
        if (other->type() == rapidxml::node_element) {
            report(wxString::Format(L"%sFound %s beside the root element.", strErrorPrefix, nodeName(other)));
            return false;
        }
    ud.text = state->text.data.get();
    ud.at = root->name();
    const int n = rootNumber(root, ud);
    if (n == -1)
        return false;
    // The root alone: parseNodes would walk its siblings too.
    startRoot(root, n, ud);
    if (!ud.failed)
        parseNodes(root->first_node(), &ud);
    return !ud.failed;
}

bool TXMLProjectReader::ReadXMLText(TProjectContent& content, bool saveGame, int rootName, TLoadingTypeEnum type,
                                    int* versionOut, TSignalSlot* progress, EventHandler* handler, bool fromClipboard) {
    std::shared_ptr<TXMLDocState> state;
    std::optional<TReadingScope> reading;
    if (type == eLoadingContinue) {
        TPendingProjectLoad* kept = brnPendingLoad(*m_database);
        if (!kept || kept->binary || !kept->xml) {
            report(L"The game data cannot be continued: its first part was not loaded");
            return false;
        }
        state = std::static_pointer_cast<TXMLDocState>(kept->xml);
    } else if (type == eLoadingPreload || type == eLoadingWhole) {
        // The text ends at its first zero byte (a companion may follow).
        const size_t length = !content.data                        ? 0
                              : content.textLength <= content.size ? content.textLength
                                                                   : strnlen(content.data.get(), content.size);
        if (length == 0) {
            report(L"Failed to read buffer of project file. File is empty.");
            return false;
        }
        state = std::make_shared<TXMLDocState>();
        state->text = std::move(content);
        char* text = state->text.data.get();
        text[length] = 0;
        reading.emplace(text, m_fileName, &m_originalText);
        // A whole read goes element by element, each parsed when it is
        // reached; a document whose start is not of the usual form is
        // scanned first, and read by element when it is laid out regularly,
        // else parsed whole.
        if (type == eLoadingWhole && !fromClipboard) {
            UserData ud;
            begin(ud, saveGame, rootName, type, versionOut, handler);
            ud.text = text;
            bool tryWhole = false;
            bool ok = false;
            // The plain elements go into RapidXML's pool, whose growth throws
            // when memory runs out: a failed load, not a crash.
            try {
                ok = interpretByElement(text, text + length, ud, progress, tryWhole);
            } catch (const std::exception& e) {
                report(wxString::Format(L"Failed to read buffer of project file: %s", wxString(e.what())));
                return false;
            }
            if (!tryWhole)
                return ok;
        }
        TXmlLayout layout;
        if (!scanXml(text, text + length, kMaxNesting, type == eLoadingWhole ? &layout : nullptr)) {
            report(L"Failed to read buffer of project file. File is corrupt: its elements nest too deep.");
            return false;
        }
        if (type == eLoadingWhole && layout.regular && !fromClipboard) {
            UserData ud;
            begin(ud, saveGame, rootName, type, versionOut, handler);
            ud.text = text;
            bool tryWhole = false;
            const bool ok = interpretLaidOut(text, layout, ud, progress, tryWhole);
            if (!tryWhole)
                return ok;
        }
        try {
            state->doc.parse<kParseFlags>(text);
        } catch (const rapidxml::parse_error& e) {
            reportParseError(text, e.where<char>(), e.what(), fromClipboard);
            return false;
        } catch (const std::exception& e) {
            report(wxString::Format(L"Failed to read buffer of project file: %s", wxString(e.what())));
            return false;
        }
        bool element = false;
        for (XmlNode* n = state->doc.first_node(); n; n = n->next_sibling())
            element = element || n->type() == rapidxml::node_element;
        if (!element) {
            report(L"Failed to read buffer of project file. File is empty.");
            return false;
        }
    } else {
        return false;
    }
    brnSetPendingLoad(*m_database, nullptr);
    brnSignalLoadingProgress(progress, 0, 12);
    const bool ok = interpret(state.get(), saveGame, rootName, type, versionOut, handler);
    if (ok && type == eLoadingPreload) {
        auto kept = std::make_shared<TPendingProjectLoad>();
        kept->xml = state;
        brnSetPendingLoad(*m_database, kept);
        // The game object's block stays for the second pass (which does not
        // read the game element again) and the migration after it.
    }
    return ok;
}

bool TXMLProjectReader::ReadXMLDoc(TPkfFile& file, const wxString& password, int rootName, TLoadingTypeEnum type,
                                   int* versionOut, TSignalSlot* progress, EventHandler* handler, int) {
    if (type != eLoadingPreload && type != eLoadingContinue && type != eLoadingWhole)
        return false;
    TProjectContent content;
    if (type != eLoadingContinue && !brnReadProjectContent(file, password, content))
        return false;
    m_fileName = file.GetPath().GetFullName();
    const bool ok = ReadXMLText(content, file.IsSaveGame(), rootName, type, versionOut, progress, handler);
    m_fileName.clear();
    return ok;
}

bool TXMLProjectReader::ReadXMLDoc(const wxString& text) {
    const std::string bytes(text.mb_str());
    // Only white space: nothing to read.
    if (bytes.find_first_not_of(" \t\r\n") == std::string::npos)
        return true;
    TBrennac& db = *m_database;
    // A string read must not drop a first pass kept for a file read.
    std::shared_ptr<void> kept = db.PendingLoad();
    TProjectContent content;
    content.size = bytes.size();
    content.data.reset(new char[bytes.size() + 1]);
    std::memcpy(content.data.get(), bytes.c_str(), bytes.size() + 1);
    const bool ok = ReadXMLText(content, false, XML_BrennacAdventure, eLoadingWhole, nullptr, nullptr, nullptr, true);
    db.PendingLoad() = kept;
    return ok;
}
