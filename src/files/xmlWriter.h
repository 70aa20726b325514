// The XML project writers: they turn the serialisation calls of the game
// database (tags, attributes and values named by XML-name numbers) into the
// text of an XML project, savegame-state or clipboard document. The text is
// built in memory and, at the end, written to a file (TXMLFileWriter) or kept
// in a buffer (TXMLStringWriter), compressed and enciphered as the file
// state's content flags ask.
//
// Layout: one element per line, one tab per nesting level, lines end with
// CR LF. Every attribute value and every content text is escaped; floats are
// written in the C locale with as many digits as reading them back needs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/membuffer.h"
#include "base/wxfilename.h"
#include "base/wxstring.h"
#include "data/projectwriter.h"
#include "files/tfile.h"

// The declaration line every written document starts with.
extern const char* const kXMLDeclaration;

class TXMLWriter : public TProjectFileWriter, public TPkfFile {
public:
    TXMLWriter();
    ~TXMLWriter() override;

    void StartTag(int id) override;
    virtual void StartTagS(const char* name);
    void StartTagWithoutAttributes(int id) override;
    void StartTagWithoutAttributesS(const char* name);

    void AddAttribute(int id, int value) override;
    void AddAttribute(int id, unsigned value);
    void AddAttribute(int id, float value) override;
    void AddAttribute(int id, bool value) override;
    void AddAttribute(int id, const TFieldValue& value) override;
    void AddAttributeS(int id, const TCharHolder& value) override;
    void AddAttributeS(const char* name, const char* utf8Text);
    void AddAttributeS(const char* name, const wxString& text);

    void FinishAttributes(bool hasContent) override;
    void FinishTag(int id) override;
    void FinishTagS(const char* name);
    // ">", the text, the end tag: an element with text content on one line.
    void FinishWithContent(int id, const wxString& text);
    void FinishWithContent(const wxString& name, const wxString& text);
    // One indented line of text.
    void AddContent(const wxString& text);
    void WriteXMLHeader();

    // A path attribute.
    void Serialize(int id, const wxFileName& path);
    void Serialize(int id, const wxPoint& value) override;
    void Serialize(int id, const wxRect& value) override;
    void Serialize(int id, const TSprite& value) override;
    void Serialize(int id, const std::vector<wxRect>& list) override;
    void Serialize(int id, const std::vector<TSprite>& list) override;
    void Serialize(int id, const std::vector<TCharHolder>& list) override;
    void Serialize(int id, const std::vector<wxPoint>& list) override;
    void Serialize(int id, const std::vector<int>& list) override;
    void Serialize(int id, const std::vector<float>& list) override;
    void Serialize(int id, const std::vector<TTextLanguage>& list) override;
    void Serialize(int id, const std::vector<bool>& list) override;

    TMemoryBuffer& GetBufferNonConst() override { return m_buffer; }
    const TMemoryBuffer& GetBuffer() const { return m_buffer; }
    int GetDepth() const { return m_depth; }

    // The password that enciphers the output when the content flags say so.
    void SetPassword(const wxString& password) { m_writePassword = password; }
    const wxString& GetWritePassword() const { return m_writePassword; }

protected:
    void append(const char* text, size_t n) { m_buffer.AppendData(text, static_cast<unsigned long>(n)); }
    void append(const char* text);
    void append(const std::string& text) { append(text.data(), text.size()); }
    void indent();
    void nameOf(int id);
    // name="...", the value escaped.
    void attributeEscaped(const char* name, const char* value, size_t n);
    void attributeRaw(const char* name, const char* value, size_t n);
    void escaped(const char* text, size_t n);

    TMemoryBuffer m_buffer;
    int m_depth = 0;
    wxString m_writePassword;
};

// Writes the document into a file when FinishWrite is called (earlier, in
// pieces, only from StartTagS once the buffer holds more than 2 MiB).
class TXMLFileWriter : public TXMLWriter {
public:
    // Opens the file for writing; the caller tests IsOpened.
    explicit TXMLFileWriter(const wxFileName& path);
    ~TXMLFileWriter() override;

    void StartTagS(const char* name) override;
    // Enciphers when the content flags ask for it, writes and closes. False
    // when a write failed.
    bool FinishWrite() override;

private:
    bool flushPiece();

    unsigned long m_cipherPosition = 0;
    bool m_failed = false;
};

// The interface of a writer that keeps its output in memory.
class TBufferedProjectFileWriter {
public:
    virtual ~TBufferedProjectFileWriter() = default;
    virtual const TMemoryBuffer& GetBuffer() const = 0;
    virtual TMemoryBuffer& GetBufferNonConst() = 0;
    virtual wxFileName GetFilePath() const = 0;
};

class TXMLStringWriter : public TXMLWriter, public TBufferedProjectFileWriter {
public:
    TXMLStringWriter() = default;
    ~TXMLStringWriter() override = default;

    // Compresses and enciphers the buffer as the content flags ask. False
    // when compression failed (the buffer then holds the plain text).
    bool FinishWrite() override;
    const TMemoryBuffer& GetBuffer() const override { return m_buffer; }
    TMemoryBuffer& GetBufferNonConst() override { return m_buffer; }
    wxFileName GetFilePath() const override { return GetPath(); }
};

// The text of a float that reads back as exactly the same float, in the C
// locale ("1.5", "0.1", "-3e-09", "nan", "inf").
std::string brnFloatText(float value);
