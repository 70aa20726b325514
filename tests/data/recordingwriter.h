// A project writer that records every call as one line of text, so tests can
// check exactly what the value layer asked the writer to do.
#pragma once

#include <string>
#include <vector>

#include "base/membuffer.h"
#include "data/charholder.h"
#include "data/projectwriter.h"
#include "data/sprite.h"

// Each override formats its arguments and passes the line to add, directly or through list.
// Nothing is written anywhere, so a test compares calls with the lines it expects, including their
// order.
class TRecordingWriter : public TProjectFileWriter {
public:
    // Grows by one line per recorded call, oldest first. The class never empties it.
    std::vector<std::string> calls;

    void StartTag(int id) override { add("StartTag " + std::to_string(id)); }
    void AddAttribute(int id, int value) override { add("Int " + std::to_string(id) + " " + std::to_string(value)); }
    // std::to_string prints six decimals, so 0.5 with id 3 is recorded as "Float 3 0.500000".
    void AddAttribute(int id, float value) override {
        add("Float " + std::to_string(id) + " " + std::to_string(value));
    }
    void AddAttribute(int id, bool value) override { add("Bool " + std::to_string(id) + (value ? " T" : " F")); }
    void AddAttribute(int id, const TFieldValue& value) override {
        add("Value " + std::to_string(id) + " " + value.ToString().mb_str());
    }
    void AddAttributeS(int id, const TCharHolder& value) override {
        add("Text " + std::to_string(id) + " " + value.mb_str());
    }
    // "Open" means that content follows the attributes, "Close" that the tag ends with them.
    void FinishAttributes(bool hasContent) override { add(hasContent ? "Open" : "Close"); }
    void FinishTag(int id) override { add("FinishTag " + std::to_string(id)); }

    void Serialize(int id, const wxPoint& p) override {
        add("Point " + std::to_string(id) + " " + std::to_string(p.x) + "," + std::to_string(p.y));
    }
    void Serialize(int id, const wxRect& r) override {
        add("Rect " + std::to_string(id) + " " + std::to_string(r.x) + "," + std::to_string(r.y) + "," +
            std::to_string(r.width) + "," + std::to_string(r.height));
    }
    void Serialize(int id, const TSprite& s) override {
        add("Sprite " + std::to_string(id) + " " + s.ToLuaString().mb_str());
    }
    // For this and the other types that go through list only the length is kept, for example
    // "Rects 7 n=2". Two lists of equal length look the same in the record.
    void Serialize(int id, const std::vector<wxRect>& l) override { list("Rects", id, l.size()); }
    void Serialize(int id, const std::vector<TSprite>& l) override { list("Sprites", id, l.size()); }
    // Texts are recorded in full and joined by blanks, so a text that itself contains a blank
    // cannot be told from two texts. An empty list leaves just the tag word and the id.
    void Serialize(int id, const std::vector<TCharHolder>& l) override {
        std::string line = "Texts " + std::to_string(id);
        for (const TCharHolder& h : l)
            line += std::string(" ") + h.mb_str();
        add(line);
    }
    void Serialize(int id, const std::vector<wxPoint>& l) override { list("Points", id, l.size()); }
    // Integers are recorded one by one: id 4 with 1 and 2 gives "Ints 4 1 2".
    void Serialize(int id, const std::vector<int>& l) override {
        std::string line = "Ints " + std::to_string(id);
        for (int v : l)
            line += " " + std::to_string(v);
        add(line);
    }
    void Serialize(int id, const std::vector<float>& l) override { list("Floats", id, l.size()); }
    void Serialize(int id, const std::vector<TTextLanguage>& l) override { list("LangTexts", id, l.size()); }
    void Serialize(int id, const std::vector<bool>& l) override { list("Bools", id, l.size()); }

    // Always reports success, so callers take the path of a completed write.
    bool FinishWrite() override {
        add("FinishWrite");
        return true;
    }
    // The interface demands a buffer reference. None of the recording methods puts anything into
    // this buffer.
    TMemoryBuffer& GetBufferNonConst() override { return m_buffer; }

private:
    // Takes the line by value and moves it into calls, which saves a second copy of the finished
    // string.
    void add(std::string line) { calls.push_back(std::move(line)); }
    void list(const char* what, int id, size_t n) {
        add(std::string(what) + " " + std::to_string(id) + " n=" + std::to_string(n));
    }
    TMemoryBuffer m_buffer;
};
