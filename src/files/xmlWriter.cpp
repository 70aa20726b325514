/*
 * Builds an indented XML document as text in one memory buffer, and passes it on either as a file
 * written in pieces or as a string kept in memory. An element goes through a fixed order of calls:
 * a start tag, its attributes, then FinishAttributes, its children and a matching finish tag. The
 * nesting depth ties these together, since opening content raises it, finishing a tag lowers it
 * and each new line is indented by it. The Serialize overloads build points, rectangles, sprites
 * and lists out of these same steps. FinishWrite comes last and reports whether the output is
 * complete.
 */
#include "files/xmlWriter.h"

#include <cstdint>
#include <charconv>
#include <cstring>

#include "base/wxlog.h"
#include "data/charholder.h"
#include "data/sprite.h"
#include "data/xmlnames.h"

const char* const kXMLDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n";

namespace {

// Grows as needed; savegame states and clipboard texts are small.
constexpr unsigned long kInitialCapacity = 65536;
// The file writer writes out what it holds once it passes this size.
constexpr unsigned long kFlushThreshold = 2097152;
// Must hold at least 16 tabs, because indent() takes up to 16 from it in one append.
constexpr char kTabs[] = "\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t";

std::string utf8(const wxString& text) { return std::string(text.mb_str()); }

}  // namespace

std::string brnFloatText(float value) {
    char text[64];
    // to_chars never looks at the locale and gives the shortest text that
    // reads back as the same float.
    const auto result = std::to_chars(text, text + sizeof(text), value);
    // A failed conversion still yields a number, so the attribute is never left empty.
    if (result.ec != std::errc())
        return "0";
    return std::string(text, result.ptr);
}

// ---------------------------------------------------------------------------
// TXMLWriter

TXMLWriter::TXMLWriter() {
    // The declaration goes in at once, so a new writer is ready for its root tag and needs no
    // WriteXMLHeader call.
    m_buffer.Init(kInitialCapacity);
    append(kXMLDeclaration);
}

TXMLWriter::~TXMLWriter() = default;

void TXMLWriter::append(const char* text) { append(text, std::strlen(text)); }

// Writes one tab for each open level, in chunks of at most 16: a depth of 20 takes 16 tabs, then
// 4.
void TXMLWriter::indent() {
    int d = m_depth;
    while (d > 0) {
        const int n = d < 16 ? d : 16;
        append(kTabs, static_cast<size_t>(n));
        d -= n;
    }
}

void TXMLWriter::nameOf(int id) { append(TXMLNames::GetStringUtf8(id)); }

// Copies unescaped stretches whole rather than byte by byte; run marks where the pending stretch
// begins. For "a<b" the loop stops at index 1, appends "a" and "&lt;", sets run to 2, and the
// append after the loop adds "b". The apostrophe needs no entity because attribute values are put
// in double quotes. Working on bytes is fine for UTF-8, whose multi-byte characters never contain
// these ASCII codes.
void TXMLWriter::escaped(const char* text, size_t n) {
    size_t run = 0;
    for (size_t i = 0; i < n; ++i) {
        const char* entity = nullptr;
        switch (text[i]) {
        case '"': entity = "&quot;"; break;
        case '&': entity = "&amp;"; break;
        case '<': entity = "&lt;"; break;
        case '>': entity = "&gt;"; break;
        default: continue;
        }
        append(text + run, i - run);
        append(entity);
        run = i + 1;
    }
    append(text + run, n - run);
}

void TXMLWriter::attributeEscaped(const char* name, const char* value, size_t n) {
    append(" ", 1);
    append(name);
    append("=\"", 2);
    escaped(value, n);
    append("\"", 1);
}

// Takes a value that is already valid inside double quotes, such as a number or text escaped
// earlier; anything else belongs in attributeEscaped.
void TXMLWriter::attributeRaw(const char* name, const char* value, size_t n) {
    append(" ", 1);
    append(name);
    append("=\"", 2);
    append(value, n);
    append("\"", 1);
}

void TXMLWriter::StartTag(int id) { StartTagS(TXMLNames::GetStringUtf8(id)); }

// Leaves the tag open after its name so that attributes can follow. FinishAttributes or
// FinishWithContent must close it before anything else is written.
void TXMLWriter::StartTagS(const char* name) {
    indent();
    append("<", 1);
    append(name);
}

void TXMLWriter::StartTagWithoutAttributes(int id) {
    StartTag(id);
    FinishAttributes(true);
}

void TXMLWriter::StartTagWithoutAttributesS(const char* name) {
    StartTagS(name);
    FinishAttributes(true);
}

void TXMLWriter::AddAttribute(int id, int value) {
    // The longest int, -2147483648, has 11 characters, so the conversion always fits. to_chars
    // adds no terminating zero, hence the length taken from the end pointer.
    char text[16];
    const auto r = std::to_chars(text, text + sizeof(text), value);
    attributeRaw(TXMLNames::GetStringUtf8(id), text, static_cast<size_t>(r.ptr - text));
}

void TXMLWriter::AddAttribute(int id, unsigned value) {
    char text[16];
    const auto r = std::to_chars(text, text + sizeof(text), value);
    attributeRaw(TXMLNames::GetStringUtf8(id), text, static_cast<size_t>(r.ptr - text));
}

void TXMLWriter::AddAttribute(int id, float value) {
    const std::string text = brnFloatText(value);
    attributeRaw(TXMLNames::GetStringUtf8(id), text.data(), text.size());
}

void TXMLWriter::AddAttribute(int id, bool value) { attributeRaw(TXMLNames::GetStringUtf8(id), value ? "T" : "F", 1); }

void TXMLWriter::AddAttribute(int id, const TFieldValue& value) {
    // Floats go through our own text: the value's text has six decimals only.
    if (value.GetKind() == TFieldValue::KindFloat) {
        AddAttribute(id, value.m_floatValue);
        return;
    }
    // The value's text is already escaped.
    const std::string text = utf8(value.ToString());
    // Escaping a second time would turn "&amp;" into "&amp;amp;".
    attributeRaw(TXMLNames::GetStringUtf8(id), text.data(), text.size());
}

void TXMLWriter::AddAttributeS(int id, const TCharHolder& value) {
    const char* text = value.mb_str();
    attributeEscaped(TXMLNames::GetStringUtf8(id), text, std::strlen(text));
}

void TXMLWriter::AddAttributeS(const char* name, const char* utf8Text) {
    // A null text is written as an empty attribute, not left out.
    attributeEscaped(name, utf8Text ? utf8Text : "", utf8Text ? std::strlen(utf8Text) : 0);
}

void TXMLWriter::AddAttributeS(const char* name, const wxString& text) {
    const std::string bytes = utf8(text);
    attributeEscaped(name, bytes.data(), bytes.size());
}

// With content, the depth rises and a FinishTag must follow to lower it again; without, the
// element is complete here.
void TXMLWriter::FinishAttributes(bool hasContent) {
    if (hasContent) {
        append(">\r\n", 3);
        ++m_depth;
    } else {
        append("/>\r\n", 4);
    }
}

void TXMLWriter::FinishTag(int id) { FinishTagS(TXMLNames::GetStringUtf8(id)); }

void TXMLWriter::FinishTagS(const char* name) {
    // Lowered before the indent, so that the end tag lines up with its start tag.
    if (m_depth > 0)
        --m_depth;
    indent();
    append("</", 2);
    append(name);
    append(">\r\n", 3);
}

void TXMLWriter::FinishWithContent(int id, const wxString& text) {
    FinishWithContent(wxString(TXMLNames::GetString(id)), text);
}

// Takes the place of both FinishAttributes and FinishTag. The text stays on the line of its tags,
// so no white space is added to it, and the depth does not change.
void TXMLWriter::FinishWithContent(const wxString& name, const wxString& text) {
    const std::string bytes = utf8(text);
    append(">", 1);
    escaped(bytes.data(), bytes.size());
    append("</", 2);
    append(utf8(name));
    append(">\r\n", 3);
}

void TXMLWriter::AddContent(const wxString& text) {
    const std::string bytes = utf8(text);
    indent();
    escaped(bytes.data(), bytes.size());
    append("\r\n", 2);
}

void TXMLWriter::WriteXMLHeader() { append(kXMLDeclaration); }

void TXMLWriter::Serialize(int id, const wxFileName& path) { AddAttribute(id, TFieldValue(path)); }

void TXMLWriter::Serialize(int id, const wxPoint& value) {
    StartTag(id);
    AddAttribute(XML_x, value.x);
    AddAttribute(XML_y, value.y);
    FinishAttributes(false);
}

void TXMLWriter::Serialize(int id, const wxRect& value) {
    StartTag(id);
    AddAttribute(XML_top, value.y);
    AddAttribute(XML_left, value.x);
    // A corrupt project can hold any numbers: the far edges wrap around in
    // 32 bits instead of overflowing.
    AddAttribute(XML_bottom, static_cast<int>(int64_t{value.y} + value.height - 1));
    AddAttribute(XML_right, static_cast<int>(int64_t{value.x} + value.width - 1));
    FinishAttributes(false);
}

void TXMLWriter::Serialize(int id, const TSprite& value) {
    StartTag(id);
    AddAttributeS(XML_name, value.GetNameHolder());
    AddAttribute(XML_pause, value.GetPause());
    AddAttributeS(XML_path, value.GetPathHolder());
    AddAttribute(XML_Transparency, 2);
    // All attributes must be out by now; the position follows as a child element, one level
    // deeper.
    FinishAttributes(true);
    Serialize(XML_position, value.GetPosition());
    FinishTag(id);
}

// An empty list still writes its start and end tags, unlike the text and bool lists below, which
// then write nothing.
void TXMLWriter::Serialize(int id, const std::vector<wxRect>& list) {
    StartTagWithoutAttributes(id);
    for (const wxRect& r : list)
        Serialize(XML_rect, r);
    FinishTag(id);
}

void TXMLWriter::Serialize(int id, const std::vector<TSprite>& list) {
    StartTagWithoutAttributes(id);
    for (const TSprite& s : list)
        Serialize(XML_sprite, s);
    FinishTag(id);
}

void TXMLWriter::Serialize(int id, const std::vector<TCharHolder>& list) {
    StartTagWithoutAttributes(id);
    for (const TCharHolder& h : list) {
        StartTag(XML_path);
        AddAttributeS(XML_path, h);
        FinishAttributes(false);
    }
    FinishTag(id);
}

void TXMLWriter::Serialize(int id, const std::vector<wxPoint>& list) {
    StartTagWithoutAttributes(id);
    for (const wxPoint& p : list)
        Serialize(XML_point, p);
    FinishTag(id);
}

void TXMLWriter::Serialize(int id, const std::vector<int>& list) {
    StartTagWithoutAttributes(id);
    for (int v : list) {
        StartTag(XML_int);
        AddAttribute(XML_int, v);
        FinishAttributes(false);
    }
    FinishTag(id);
}

void TXMLWriter::Serialize(int id, const std::vector<float>& list) {
    StartTagWithoutAttributes(id);
    for (float v : list) {
        StartTag(XML_float);
        AddAttribute(XML_float, v);
        FinishAttributes(false);
    }
    FinishTag(id);
}

void TXMLWriter::Serialize(int id, const std::vector<TTextLanguage>& list) {
    if (list.empty())
        return;
    StartTagWithoutAttributes(id);
    for (const TTextLanguage& t : list) {
        StartTag(XML_text);
        AddAttributeS(XML_Text, t.text);
        AddAttributeS(XML_path, t.speech);
        // The language is stored as its number, so renumbering the languages would change the
        // meaning of saved documents.
        AddAttribute(XML_int, static_cast<int>(t.language));
        FinishAttributes(false);
    }
    FinishTag(id);
}

void TXMLWriter::Serialize(int id, const std::vector<bool>& list) {
    if (list.empty())
        return;
    StartTagWithoutAttributes(id);
    // Naming the type bool turns the proxy that vector<bool> hands out into a real bool, which
    // selects the "T"/"F" overload.
    for (bool v : list) {
        StartTag(XML_value);
        AddAttribute(XML_value, v);
        FinishAttributes(false);
    }
    FinishTag(id);
}

// ---------------------------------------------------------------------------
// TXMLFileWriter

TXMLFileWriter::TXMLFileWriter(const wxFileName& path) { OpenWrite(path); }

// Only closes the file. Text still in the buffer is not written here, so FinishWrite must be
// called first.
TXMLFileWriter::~TXMLFileWriter() {
    if (IsOpened())
        Close();
}

// Encrypts in place, writes and then empties the buffer for the next piece. The cipher position is
// a member passed by address, so it lasts from one piece to the next. A short write sets m_failed,
// which is not cleared here, so a later good piece cannot hide it.
bool TXMLFileWriter::flushPiece() {
    if (IsContentEncrypted())
        m_buffer.Encrypt(m_writePassword, &m_cipherPosition, 0);
    if (m_buffer.GetLen() > 0 && WriteFromBuf(m_buffer) != m_buffer.GetLen())
        m_failed = true;
    m_buffer.ClearMemory();
    return !m_failed;
}

void TXMLFileWriter::StartTagS(const char* name) {
    // Checked only between tags, so a piece can exceed the threshold by whatever was added since
    // the last start tag. The result is ignored here because m_failed keeps it for FinishWrite.
    if (m_buffer.GetLen() > kFlushThreshold && IsOpened())
        flushPiece();
    TXMLWriter::StartTagS(name);
}

bool TXMLFileWriter::FinishWrite() {
    if (!IsOpened()) {
        m_buffer.ReleaseMemory();
        return false;
    }
    flushPiece();
    // Closing comes before the verdict, since an error may show up only then.
    if (!Close() || HasWriteError())
        m_failed = true;
    m_buffer.ReleaseMemory();
    if (m_failed)
        BRN_LOG(0, L"Could not write '%s' completely", GetPath().GetFullPath());
    return !m_failed;
}

// ---------------------------------------------------------------------------
// TXMLStringWriter

bool TXMLStringWriter::FinishWrite() {
    // Compression has to come before encryption, because encrypted bytes hardly shrink; a reader
    // must undo the two in reverse order. If compression fails, nothing is encrypted.
    if (IsContentCompressed() && !m_buffer.Compress())
        return false;
    // The whole text is encrypted in one go, so no position is carried over. A second call would
    // process the buffer again.
    if (IsContentEncrypted())
        m_buffer.Encrypt(m_writePassword, nullptr, 0);
    return true;
}
