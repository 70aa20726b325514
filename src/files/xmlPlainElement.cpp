#include "files/xmlPlainElement.h"

#include <rapidxml/rapidxml.hpp>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

namespace {

using PlainNode = rapidxml::xml_node<char>;
using PlainAttr = rapidxml::xml_attribute<char>;
using PlainDoc = rapidxml::xml_document<char>;

// What RapidXML tells apart in a byte of markup, one bit a class, looked up
// in one table as RapidXML's own parser does rather than by a chain of
// comparisons per byte.
enum : uint8_t { kSpace = 1, kEndsElementName = 2, kEndsAttributeName = 4 };

constexpr uint8_t byteClasses(unsigned char c) {
    const bool space = c == ' ' || c == '\n' || c == '\r' || c == '\t';
    const bool endsElement = space || c == '/' || c == '>' || c == '?' || c == 0;
    const bool endsAttribute = space || c == '/' || c == '<' || c == '>' || c == '=' || c == '?' || c == '!' || c == 0;
    return static_cast<uint8_t>((space ? kSpace : 0) | (endsElement ? kEndsElementName : 0) |
                                (endsAttribute ? kEndsAttributeName : 0));
}

struct ByteClassTable {
    uint8_t of[256] = {};
    constexpr ByteClassTable() {
        for (unsigned c = 0; c < 256; ++c)
            of[c] = byteClasses(static_cast<unsigned char>(c));
    }
};
constexpr ByteClassTable kByteClasses;

inline bool isClass(char c, uint8_t cls) { return (kByteClasses.of[static_cast<unsigned char>(c)] & cls) != 0; }

inline bool plainSpace(char c) { return isClass(c, kSpace); }

// The bytes that end a name for RapidXML, an element's or an attribute's;
// every one of them lies below 0x40.
inline bool endsElementName(char c) { return isClass(c, kEndsElementName); }
inline bool endsAttributeName(char c) { return isClass(c, kEndsAttributeName); }

// The first byte at or after p that ends a name; end holds a zero byte.
// Names are mostly letters: only bytes below 0x40 are looked at one by one.
template <bool (*Ends)(char)>
inline char* nameEnd(char* p, char* end) {
#if defined(__SSE2__)
    const __m128i high = _mm_set1_epi8(static_cast<char>(0xC0));
    const __m128i zero = _mm_setzero_si128();
    for (; end - p >= 16; p += 16) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        unsigned low = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_and_si128(x, high), zero)));
        for (; low != 0; low &= low - 1) {
            char* at = p + __builtin_ctz(low);
            if (Ends(*at))
                return at;
        }
    }
#endif
    while (!Ends(*p))
        ++p;
    return p;
}

inline char* skipSpace(char* p) {
    while (plainSpace(*p))
        ++p;
    return p;
}

// Past the white space between elements, mostly a line end and the
// indentation: 16 bytes a step, without a branch per byte.
inline char* skipLayout(char* p, char* end) {
#if defined(__SSE2__)
    const __m128i space = _mm_set1_epi8(' '), lf = _mm_set1_epi8('\n'), cr = _mm_set1_epi8('\r'),
                  tab = _mm_set1_epi8('\t');
    for (; end - p >= 16; p += 16) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i white = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(x, space), _mm_cmpeq_epi8(x, lf)),
                                           _mm_or_si128(_mm_cmpeq_epi8(x, cr), _mm_cmpeq_epi8(x, tab)));
        if (const unsigned other = ~static_cast<unsigned>(_mm_movemask_epi8(white)) & 0xFFFFu)
            return p + __builtin_ctz(other);
    }
#endif
    return skipSpace(p);
}

// Part of an element's name for RapidXML; part of an attribute's name.
inline bool inElementName(char c) { return !endsElementName(c); }
inline bool inAttributeName(char c) { return !endsAttributeName(c); }

inline const char* skipSpaceConst(const char* p) {
    while (plainSpace(*p))
        ++p;
    return p;
}

// The first occurrence of the marker at or after p, or null at the zero byte.
const char* findMarker(const char* p, const char* marker, size_t n) {
    for (; *p; ++p) {
        size_t i = 0;
        while (i < n && p[i] == marker[i])
            ++i;
        if (i == n)
            return p;
    }
    return nullptr;
}

// The bytes behind names and values that became zero bytes, as they were,
// so that a text that turns out not to be plain is given back untouched.
using Overwritten = std::vector<std::pair<char*, char>>;

// The zero byte RapidXML leaves behind a name or value, written once the
// parse has read past it (the tree is not walked again for them).
inline void terminateAt(char* at, Overwritten& overwritten) {
    overwritten.emplace_back(at, *at);
    *at = 0;
}

// RapidXML's steps for an element whose name starts at p (behind its '<'),
// for the plain forms only: null for anything else.
PlainNode* plainElement(PlainDoc& doc, char*& at, char* end, int levels, Overwritten& overwritten) {
    if (levels <= 0)
        return nullptr;
    // A position of its own, whose address the byte writes cannot reach:
    // through the reference every step would be stored.
    char* p = at;
    char* const name = p;
    p = nameEnd<endsElementName>(p, end);
    if (p == name)
        return nullptr;
    PlainNode* node = doc.allocate_node(rapidxml::node_element);
    node->name(name, static_cast<size_t>(p - name));
    char* const nameStop = p;
    p = skipSpace(p);
    while (!endsAttributeName(*p)) {
        // The text arrives from memory: ask for it well ahead.
        __builtin_prefetch(p + 768);
        char* const attrName = p;
        p = nameEnd<endsAttributeName>(p + 1, end);
        PlainAttr* attr = doc.allocate_attribute();
        attr->name(attrName, static_cast<size_t>(p - attrName));
        node->append_attribute(attr);
        // As written, '=' and the quote follow at once.
        if (*p != '=') {
            p = skipSpace(p);
            if (*p != '=')
                return nullptr;
        }
        if (*++p != '"') {
            p = skipSpace(p);
            if (*p != '"')
                return nullptr;
        }
        // Values are mostly a few bytes: a byte at a time is quicker here
        // than 16 bytes a step.
        char* const value = ++p;
        while (*p != '"' && *p != '&' && *p != 0)
            ++p;
        if (*p != '"')
            return nullptr;
        attr->value(value, static_cast<size_t>(p - value));
        terminateAt(attr->name() + attr->name_size(), overwritten);
        terminateAt(p, overwritten);
        p = skipSpace(p + 1);
    }
    if (*p == '/') {
        if (p[1] != '>')
            return nullptr;
        p += 2;
        terminateAt(nameStop, overwritten);
        at = p;
        return node;
    }
    if (*p != '>')
        return nullptr;
    ++p;
    terminateAt(nameStop, overwritten);
    for (;;) {
        p = skipLayout(p, end);
        if (*p != '<')
            return nullptr;
        if (p[1] == '/') {
            // An end tag that names another element is RapidXML's to report.
            char* const closing = p + 2;
            p = nameEnd<endsElementName>(closing, end);
            if (static_cast<size_t>(p - closing) != node->name_size() ||
                std::memcmp(closing, node->name(), node->name_size()) != 0)
                return nullptr;
            p = skipSpace(p);
            if (*p != '>')
                return nullptr;
            at = p + 1;
            return node;
        }
        if (p[1] == '?' || p[1] == '!')
            return nullptr;
        char* behind = p + 1;
        PlainNode* child = plainElement(doc, behind, end, levels - 1, overwritten);
        if (!child)
            return nullptr;
        node->append_node(child);
        p = behind;
    }
}

}  // namespace

const char* XmlStartTagEnd(const char* p, bool& selfClosing) {
    const char* q = p + 1;
    const char* const name = q;
    while (inElementName(*q))
        ++q;
    if (q == name)
        return nullptr;
    q = skipSpaceConst(q);
    while (inAttributeName(*q)) {
        ++q;
        while (inAttributeName(*q))
            ++q;
        q = skipSpaceConst(q);
        if (*q != '=')
            return nullptr;
        q = skipSpaceConst(q + 1);
        const char quote = *q;
        if (quote != '"' && quote != '\'')
            return nullptr;
        // References in the value never take its closing quote.
        for (++q; *q != quote; ++q)
            if (*q == 0)
                return nullptr;
        q = skipSpaceConst(q + 1);
    }
    selfClosing = *q == '/';
    if (selfClosing)
        ++q;
    return *q == '>' ? q : nullptr;
}

const char* XmlSkipMarkup(const char* p) {
    if (p[1] == '?') {
        // Declarations and processing instructions alike.
        const char* at = findMarker(p + 2, "?>", 2);
        return at ? at + 2 : nullptr;
    }
    if (std::strncmp(p, "<!--", 4) == 0) {
        const char* at = findMarker(p + 4, "-->", 3);
        return at ? at + 3 : nullptr;
    }
    if (std::strncmp(p, "<![CDATA[", 9) == 0) {
        const char* at = findMarker(p + 9, "]]>", 3);
        return at ? at + 3 : nullptr;
    }
    const char* q = p + 2;
    if (std::strncmp(p, "<!DOCTYPE", 9) == 0 && plainSpace(p[9])) {
        // Up to a '>' outside brackets, which may nest.
        for (q = p + 10; *q != '>'; ++q) {
            if (*q == 0)
                return nullptr;
            if (*q == '[') {
                int brackets = 1;
                for (++q; brackets > 0; ++q) {
                    if (*q == 0)
                        return nullptr;
                    brackets += *q == '[' ? 1 : *q == ']' ? -1 : 0;
                }
                --q;
            }
        }
        return q + 1;
    }
    for (; *q != '>'; ++q)
        if (*q == 0)
            return nullptr;
    return q + 1;
}

const char* XmlElementEnd(const char* p, int depth, int limit, bool& tooDeep) {
    tooDeep = false;
    int level = 0;
    for (;;) {
        // At the '<' of a start tag.
        bool selfClosing = false;
        const char* q = XmlStartTagEnd(p, selfClosing);
        if (!q)
            return nullptr;
        p = q + 1;
        if (!selfClosing) {
            if (depth + level + 1 > limit) {
                tooDeep = true;
                return nullptr;
            }
            ++level;
        } else if (level == 0) {
            return p;
        }
        // The contents up to the next start tag.
        for (;;) {
            p = skipSpaceConst(p);
            if (*p == 0)
                return nullptr;
            if (*p != '<') {
                while (*p != '<' && *p != 0)
                    ++p;
                continue;
            }
            if (p[1] == '/') {
                for (p += 2; inElementName(*p); ++p) {
                }
                p = skipSpaceConst(p);
                if (*p != '>')
                    return nullptr;
                ++p;
                if (--level == 0)
                    return p;
                continue;
            }
            if (p[1] == '?' || p[1] == '!') {
                if (!(p = XmlSkipMarkup(p)))
                    return nullptr;
                continue;
            }
            break;
        }
    }
}

char* XmlParsePlainElement(PlainDoc& doc, char* p, char* end, int depth) {
    doc.remove_all_nodes();
    doc.remove_all_attributes();
    if (p >= end || p[0] != '<' || p[1] == '?' || p[1] == '!' || p[1] == '/')
        return nullptr;
    ++p;
    // Kept from call to call: an element mostly has as many names as the last.
    thread_local Overwritten overwritten;
    overwritten.clear();
    PlainNode* element = plainElement(doc, p, end, depth, overwritten);
    if (!element) {
        for (const auto& [at, byte] : overwritten)
            *at = byte;
        doc.remove_all_nodes();
        return nullptr;
    }
    doc.append_node(element);
    return p;
}
