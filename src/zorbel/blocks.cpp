// Visual script blocks: values and their shown texts, wires, the stored
// JSON text (quotes swapped so the text can sit inside quoted text) and the
// pins each kind of block offers.

#include "zorbel/blocks.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "base/wxlog.h"
#include "base/wxstring.h"
#include "data/schema/script.h"
#include "zorbel/ZorbelSyntax.h"
#include "zorbel/zbClass.h"
#include "zorbel/zbTreeCreator.h"

namespace {

// Numbers as the block shows them ("%f": six decimals, C locale).
std::string Formatted(const char* format, int v) {
    // An int needs at most 11 characters and the terminator, so 32 bytes hold it; snprintf would
    // cut a longer text rather than overrun the buffer.
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, format, v);
    return buffer;
}
std::string Formatted(const char* format, double v) {
    // "%f" writes a large double out in full: the greatest has 309 digits before the point, which
    // with sign, point and six decimals makes 317 characters, so 32 bytes would not do here.
    char buffer[512];
    std::snprintf(buffer, sizeof buffer, format, v);
    return buffer;
}

}  // namespace

// ---------------------------------------------------------------------------
// Values and pins

Block::~Block() { ClearValues(); }

// Frees the owned values. Any BlockValue pointer or shown-text reference obtained earlier from
// GetValue or GetValueText dangles afterwards, and that includes the call made by Load.
void Block::ClearValues() {
    for (BlockValue* v : values)
        delete v;
    values.clear();
}

InputType* Block::GetConnect(int code) {
    if (code < 0)
        return nullptr;
    // Code 2 is input 2, code 1000 is output 0 and code 1002 is output 2. GetInput and GetOutput
    // do the range check, so a code past the last pin gives null.
    return code < 1000 ? GetInput(static_cast<size_t>(code)) : GetOutput(static_cast<size_t>(code - 1000));
}

bool Block::InputHasConnection(size_t i) const {
    // Wire pins come from stored text unchecked, so the sign is tested before the cast; a negative
    // pin would otherwise turn into a huge size_t.
    for (const Connection& c : inputConnections)
        if (c.pin >= 0 && static_cast<size_t>(c.pin) == i)
            return true;
    return false;
}

bool Block::OutputHasConnection(size_t i) const {
    for (const Connection& c : outputConnections)
        if (c.pin >= 0 && static_cast<size_t>(c.pin) == i)
            return true;
    return false;
}

bool Block::CanHaveValue(size_t i) const {
    if (i >= inputs.size())
        return false;
    // Narrower than CreateDefaultBlockValue, which also makes a value for bpArray and bpFunc.
    // GetValueOrCreate does not ask this method, so a caller that wants the narrower list must do
    // so itself.
    switch (inputs[i].type.kind) {
    case bpBool:
    case bpInt:
    case bpChar:
    case bpFloat:
    case bpDouble:
    case bpEnum:
    case bpString:
    case bpObject: return true;
    default: return false;
    }
}

BlockValue* Block::GetValue(size_t i) {
    // Stored text may carry two values for the same input; the first in the list wins here, while
    // UpdateValueText refreshes both.
    for (BlockValue* v : values)
        if (v && v->index >= 0 && static_cast<size_t>(v->index) == i)
            return v;
    return nullptr;
}

BlockValue* Block::GetValueOrCreate(size_t i) {
    // The search comes before the range check, so a loaded value is still returned when its index
    // lies past the present pins. A new value is made just for a pin that exists.
    if (BlockValue* v = GetValue(i))
        return v;
    if (i >= inputs.size())
        return nullptr;
    BlockValue* v = CreateDefaultBlockValue(static_cast<int>(i), inputs[i].type.kind);
    // The block owns the new value from here on. Its cachedText is still empty: GetValueText fills
    // it, but a caller that uses this method directly must call UpdateValueText.
    if (v)
        values.push_back(v);
    return v;
}

const std::string& Block::GetValueText(size_t i) {
    static const std::string none;
    // An existing value's text is returned as it was cached, not recomputed, so code that changes
    // the scalar or text must call UpdateValueText before showing it.
    if (BlockValue* v = GetValue(i))
        return v->cachedText;
    BlockValue* v = GetValueOrCreate(i);
    if (!v)
        return none;
    // The index is in range here: GetValue found nothing, so a non-null result means
    // GetValueOrCreate passed its own check against the inputs.
    SetCachedText(*v, inputs[i]);
    return v->cachedText;
}

void Block::UpdateValueText(size_t i) {
    if (i >= inputs.size())
        return;
    for (BlockValue* v : values)
        if (v && v->index >= 0 && static_cast<size_t>(v->index) == i)
            SetCachedText(*v, inputs[i]);
}

BlockValue* CreateDefaultBlockValue(int index, BlockParamType kind) {
    BlockValue* v = nullptr;
    switch (kind) {
    case bpBool:
        v = new BlockValue;
        v->kind = bpBool;
        v->scalar.b = false;
        break;
    case bpInt:
    // An enum constant is kept as a plain int. The link to its names lives in the pin's type,
    // which is why SetCachedText takes the pin as well as the value.
    case bpEnum:
        v = new BlockValue;
        v->kind = bpInt;
        v->scalar.i = 0;
        break;
    case bpChar:
        v = new BlockValue;
        v->kind = bpChar;
        // SetCachedText prints characters as decimal numbers, so this default is shown as "32".
        v->scalar.i = 32;
        break;
    case bpFloat:
        v = new BlockValue;
        v->kind = bpFloat;
        v->scalar.f = 0.0f;
        break;
    case bpDouble:
        v = new BlockValue;
        v->kind = bpDouble;
        v->scalar.d = 0.0;
        break;
    case bpString:
        v = new BlockValue;
        v->kind = bpString;
        break;
    // The three kinds share one payload-free form: the value says just that something is there,
    // its shown text is "null" and Serialize writes no "v" for it.
    case bpObject:
    case bpArray:
    case bpFunc:
        v = new BlockValue;
        v->kind = bpObject;
        break;
    default: return nullptr;
    }
    v->index = index;
    return v;
}

void SetCachedText(BlockValue& value, InputType& input) {
    // The pin's type is asked before the value's kind because enum constants carry bpInt; going by
    // the value alone would show the number instead of the entry's name.
    if (input.type.kind == bpEnum) {
        if (EnumDef* e = input.type.enumDef) {
            // The loop does not stop at a match, so of two entries with the same number the later
            // name is shown. With no match the previous cachedText stays.
            for (const EnumValue& entry : e->values)
                if (entry.value == value.scalar.i)
                    value.cachedText = entry.name;
        } else {
            value.cachedText = Formatted("%d", value.scalar.i);
        }
        return;
    }
    switch (value.kind) {
    // Tests the first byte of the union, as Serialize does, so any nonzero byte counts as true and
    // the shown and stored forms agree.
    case bpBool: value.cachedText = value.scalar.raw[0] ? "true" : "false"; break;
    case bpInt:
    case bpChar: value.cachedText = Formatted("%d", value.scalar.i); break;
    // A float is widened to double for "%f", so 1.5 is shown as "1.500000".
    case bpFloat: value.cachedText = Formatted("%f", static_cast<double>(value.scalar.f)); break;
    case bpDouble: value.cachedText = Formatted("%f", value.scalar.d); break;
    case bpString: value.cachedText = value.text; break;
    case bpObject: value.cachedText = "null"; break;
    default: break;
    }
}

int AddLink(TBrnObjRef& ref, std::vector<TId>& ids) {
    // An empty reference stays out of the list. Its -1 is stored as the wire's "t", and
    // ReadConnections drops such a wire when the text is read back.
    if (ref.IsEmpty())
        return -1;
    const TId& id = ref.GetId();
    // With ids holding A and B, a link to B gives 1, and a link to C appends it and gives 2. Wires
    // to the same block thus share one entry, and existing positions never shift.
    for (size_t i = 0; i < ids.size(); ++i)
        if (ids[i] == id)
            return static_cast<int>(i);
    ids.push_back(id);
    return static_cast<int>(ids.size() - 1);
}

// ---------------------------------------------------------------------------
// Writing

namespace {

using Value = rapidjson::Value;

// A string value as the writer puts it: JSON escapes, except that a double
// quote becomes \u0022 and a backslash ending the string \u005C. The quote
// swapping would otherwise turn the first into a single quote and make the
// second escape the closing quote, so neither text would read back.
std::string StringLiteral(const char* s, size_t n) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out = "\"";
    for (size_t i = 0; i < n; ++i) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        switch (c) {
        case '"': out += "\\u0022"; break;
        case '\\': out += i + 1 == n ? "\\u005C" : "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20) {
                out += "\\u00";
                out += hex[c >> 4];
                out += hex[c & 15];
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    out += '"';
    return out;
}

// RapidJSON's compact writer, with string values written by StringLiteral.
struct BlockWriter {
    rapidjson::StringBuffer buffer;
    // The writer is constructed on the buffer and keeps using it, so buffer must stay declared
    // before w: members are initialised in declaration order.
    rapidjson::Writer<rapidjson::StringBuffer> w{buffer};
    // Document::Accept calls these methods as its handler. They forward to RapidJSON's writer and
    // return its result; a false return ends the traversal.
    bool Null() { return w.Null(); }
    bool Bool(bool b) { return w.Bool(b); }
    bool Int(int i) { return w.Int(i); }
    bool Uint(unsigned u) { return w.Uint(u); }
    bool Int64(int64_t i) { return w.Int64(i); }
    bool Uint64(uint64_t u) { return w.Uint64(u); }
    bool Double(double d) { return w.Double(d); }
    bool RawNumber(const char* s, rapidjson::SizeType n, bool copy) { return w.RawNumber(s, n, copy); }
    bool String(const char* s, rapidjson::SizeType n, bool) {
        const std::string lit = StringLiteral(s, n);
        // RawValue copies the finished literal without escaping it again. The type argument lets
        // the writer place commas and colons as for an ordinary string.
        return w.RawValue(lit.data(), lit.size(), rapidjson::kStringType);
    }
    bool StartObject() { return w.StartObject(); }
    bool Key(const char* s, rapidjson::SizeType n, bool copy) { return w.Key(s, n, copy); }
    bool EndObject(rapidjson::SizeType n) { return w.EndObject(n); }
    bool StartArray() { return w.StartArray(); }
    bool EndArray(rapidjson::SizeType n) { return w.EndArray(n); }
};

// Refers to the string's characters without copying them. The string must stay alive and unchanged
// until the JSON value has been written, so a Block may not be altered between filling an object
// and writing it out.
Value JsonRef(const std::string& s) { return Value(rapidjson::StringRef(s.data(), s.size())); }

void WriteConnections(Value& list, std::vector<Connection>& from, BlockJsonAllocator& a, std::vector<TId>& ids) {
    for (Connection& c : from) {
        Value o(rapidjson::kObjectType);
        // "i" is the pin on this block, "t" the other block's position in ids and "ti" the pin on
        // that block. ReadConnections expects the same three keys.
        o.AddMember("i", c.pin, a);
        o.AddMember("t", AddLink(c.block, ids), a);
        o.AddMember("ti", c.otherPin, a);
        list.PushBack(o, a);
    }
}

// These two lists govern writing alone: Load accepts "names" and "count" for any kind. A kind
// whose pins in Lookup depend on count must be listed in WritesCount, or its extra pins are lost
// on reloading.
bool WritesNames(int kind) { return kind == 1 || kind == 22 || kind == 35; }
bool WritesCount(int kind) {
    switch (kind) {
    case 0:
    case 1:
    case 3:
    case 4:
    case 8:
    case 12:
    case 27:
    case 29:
    case 33: return true;
    default: return false;
    }
}

}  // namespace

void Block::Serialize(BlockJsonValue& object, BlockJsonAllocator& a, std::vector<TId>& ids) {
    // Empty texts are left out. Load clears both strings before reading, so an absent key reads
    // back as empty.
    if (!func.empty())
        object.AddMember("func", JsonRef(func), a);
    if (!classText.empty())
        object.AddMember("class", JsonRef(classText), a);
    if (WritesNames(kind)) {
        Value list(rapidjson::kArrayType);
        for (const std::string& n : names)
            list.PushBack(JsonRef(n), a);
        object.AddMember("names", list, a);
    }
    if (WritesCount(kind))
        object.AddMember("count", count, a);
    Value ic(rapidjson::kArrayType), oc(rapidjson::kArrayType), df(rapidjson::kArrayType);
    // Both wire lists share ids, and inputs are written first, so they fix the order of the first
    // entries. The caller must store ids in exactly this order, since "t" is a position in it.
    WriteConnections(ic, inputConnections, a, ids);
    WriteConnections(oc, outputConnections, a, ids);
    object.AddMember("ic", ic, a);
    object.AddMember("oc", oc, a);
    for (BlockValue* v : values) {
        if (!v)
            continue;
        Value o(rapidjson::kObjectType);
        o.AddMember("i", v->index, a);
        // The enumerator's number goes into the stored text, so renumbering BlockParamType would
        // change the meaning of blocks already saved.
        o.AddMember("t", static_cast<int>(v->kind), a);
        switch (v->kind) {
        // Booleans are stored as 1 or 0 rather than as JSON true and false; Load reads "v" as a
        // number and takes 1 for true.
        case bpBool: o.AddMember("v", v->scalar.raw[0] ? 1 : 0, a); break;
        case bpInt:
        case bpChar: o.AddMember("v", v->scalar.i, a); break;
        // Widening a float to double is exact, so Load gets the same float back when it narrows
        // the number again.
        case bpFloat: o.AddMember("v", static_cast<double>(v->scalar.f), a); break;
        case bpDouble: o.AddMember("v", v->scalar.d, a); break;
        case bpString: o.AddMember("v", JsonRef(v->text), a); break;
        default: break;
        }
        df.PushBack(o, a);
    }
    object.AddMember("df", df, a);
    // These four keys are written for this kind alone. Load looks for them in any kind and keeps
    // the current values where they are absent.
    if (kind == 32) {
        object.AddMember("comment", JsonRef(comment), a);
        object.AddMember("color", color, a);
        object.AddMember("w", w, a);
        object.AddMember("h", h, a);
    }
}

void Block::Serialize(std::string& text, std::vector<TId>& ids) {
    // The block is wrapped in an array of one element because Load rejects any other top level. A
    // kind 16 block with func "f" and no class, wires or values gives
    // [{'func':'f','ic':[],'oc':[],'df':[]}]. The kind itself is not in the text and must be
    // stored separately.
    rapidjson::Document doc(rapidjson::kArrayType);
    Value object(rapidjson::kObjectType);
    Serialize(object, doc.GetAllocator(), ids);
    doc.PushBack(object, doc.GetAllocator());
    BlockWriter writer;
    doc.Accept(writer);
    // The copying loop runs to the first zero byte. That is the terminator, since StringLiteral
    // has turned zero bytes inside strings into escapes.
    const char* json = writer.buffer.GetString();
    text.clear();
    // The slack covers a few added backslashes; a text with more quotes simply makes the string
    // grow.
    text.reserve(writer.buffer.GetSize() + 16);
    // Quotes swapped byte by byte: ' and " are single bytes in UTF-8, so the
    // text's other characters pass unchanged.
    for (const char* p = json; *p; ++p) {
        // A single quote in the content gets a backslash so that it differs from the delimiters:
        // "it's" in JSON becomes 'it\'s' in the stored text.
        if (*p == '\'')
            text += "\\'";
        else if (*p == '"')
            text += '\'';
        else
            text += *p;
    }
}

// ---------------------------------------------------------------------------
// Reading

namespace {

// Stored text is untrusted: a key of another JSON type counts as absent and
// numbers are cut to the int32 range.
const Value* Member(const Value& o, const char* key) {
    // FindMember may be called on objects only, so this check lets the helpers below take any JSON
    // value, such as a number found where an object was expected.
    if (!o.IsObject())
        return nullptr;
    auto it = o.FindMember(key);
    return it == o.MemberEnd() ? nullptr : &it->value;
}

double Number(const Value& o, const char* key, double fallback) {
    const Value* v = Member(o, key);
    return v && v->IsNumber() ? v->GetDouble() : fallback;
}

int32_t ToInt(double d) {
    // Converting a double outside the int32 range is undefined in C++, so the limits are tested
    // before the cast. 3e9 gives 2147483647, and fractions are cut towards zero: 2.9 gives 2 and
    // -2.9 gives -2.
    if (std::isnan(d))
        return 0;
    if (d >= 2147483647.0)
        return std::numeric_limits<int32_t>::max();
    if (d <= -2147483648.0)
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(d);
}

int32_t Int(const Value& o, const char* key, int32_t fallback = 0) {
    const Value* v = Member(o, key);
    return v && v->IsNumber() ? ToInt(v->GetDouble()) : fallback;
}

bool String(const Value& o, const char* key, std::string& out) {
    const Value* v = Member(o, key);
    // On failure out keeps its old content. Load therefore clears func and classText beforehand,
    // while the comment survives when its key is absent.
    if (!v || !v->IsString())
        return false;
    out.assign(v->GetString(), v->GetStringLength());
    return true;
}

void ReadConnections(const Value& list, std::vector<Connection>& into, TBList& links) {
    if (!list.IsArray())
        return;
    for (const Value& e : list.GetArray()) {
        if (!e.IsObject())
            continue;
        const int32_t t = Int(e, "t");
        // Drops wires whose link is not in the list, among them the -1 that AddLink gives for an
        // empty reference. The test must precede links.at.
        if (t < 0 || static_cast<size_t>(t) >= links.size())
            continue;
        Connection c;
        // The pin numbers are not compared with the block's pins, so code that uses them as
        // indexes must check the range.
        c.pin = Int(e, "i");
        c.block = TBrnObjRef(links.at(t));
        c.otherPin = Int(e, "ti");
        into.push_back(std::move(c));
    }
}

}  // namespace

void Block::Load(BlockJsonValue& object, TBList& links) {
    // Reset before the type check, so a value that is not an object still leaves these four empty.
    // The pins, wires and constants are untouched in that case.
    names.clear();
    func.clear();
    classText.clear();
    count = 0;
    if (!object.IsObject())
        return;
    String(object, "func", func);
    String(object, "class", classText);
    if (const Value* c = Member(object, "count"); c && c->IsNumber()) {
        const double d = c->GetDouble();
        // The limits are tested on the double, before the cast. A stored 5000 becomes 4096 and -3
        // becomes 0; the cut matters because Lookup creates pins in proportion to count.
        if (d < 0 || d > kMaxBlockCount) {
            BRN_LOG(1, L"block count %s out of range: cut to 0..%d", std::to_string(d).c_str(), kMaxBlockCount);
            count = d < 0 ? 0 : kMaxBlockCount;
        } else {
            count = static_cast<int32_t>(d);
        }
    }
    String(object, "comment", comment);
    color = Int(object, "color", color);
    w = Int(object, "w", w);
    h = Int(object, "h", h);
    if (const Value* n = Member(object, "names"); n && n->IsArray())
        for (const Value& e : n->GetArray())
            if (e.IsString())
                names.emplace_back(e.GetString(), e.GetStringLength());
    // Must follow the reading of class, func and count, since the pins are derived from them, and
    // kind must have been set by the caller. It may also rewrite classText and fill in func.
    Lookup();
    const Value* ic = Member(object, "ic");
    // Old wires and constants are dropped when "ic" is an array, which Serialize writes even when
    // it is empty. Without it, the entries of "oc" and "df" are added to what the block already
    // holds.
    if (ic && ic->IsArray()) {
        inputConnections.clear();
        outputConnections.clear();
        ClearValues();
        ReadConnections(*ic, inputConnections, links);
    }
    if (const Value* oc = Member(object, "oc"))
        ReadConnections(*oc, outputConnections, links);
    const Value* df = Member(object, "df");
    if (!df || !df->IsArray())
        return;
    for (const Value& e : df->GetArray()) {
        const Value* t = Member(e, "t");
        if (!t || !t->IsNumber())
            continue;
        auto* v = new BlockValue;
        // The index is taken as stored, even if it is negative or past the pins. Code that uses it
        // tests sign and range first.
        v->index = Int(e, "i");
        const int32_t kind = ToInt(t->GetDouble());
        switch (kind) {
        case bpBool:
            v->kind = bpBool;
            v->scalar.b = Int(e, "v") == 1;
            break;
        case bpInt:
        // Enum constants are written as bpInt, but a text that names bpEnum is accepted too and
        // brought to the same form.
        case bpEnum:
            v->kind = bpInt;
            v->scalar.i = Int(e, "v");
            break;
        case bpChar:
            v->kind = bpChar;
            v->scalar.i = Int(e, "v");
            break;
        case bpFloat:
            v->kind = bpFloat;
            v->scalar.f = static_cast<float>(Number(e, "v", 0.0));
            break;
        case bpDouble:
            v->kind = bpDouble;
            v->scalar.d = Number(e, "v", 0.0);
            break;
        case bpString:
            v->kind = bpString;
            String(e, "v", v->text);
            break;
        case bpObject: v->kind = bpObject; break;
        // Any other kind number has no stored constant, so the entry is discarded and the rest are
        // still read.
        default: delete v; v = nullptr;
        }
        if (v)
            values.push_back(v);
    }
}

void Block::Load(const std::string& stored, TBList& links) {
    // Works on a copy in two passes. Stored 'it\'s' first becomes "it\'s" and then "it's". The
    // delimiters must be turned while the backslashes are still there to mark the inner quotes,
    // and the backslashes must go before parsing because \' is no JSON escape.
    std::string text = stored;
    // Quotes back: a single quote not escaped by a backslash delimits a
    // string; an escaped one is a quote inside a string.
    for (size_t i = 0; i < text.size(); ++i)
        if (text[i] == '\'' && (i == 0 || text[i - 1] != '\\'))
            text[i] = '"';
    std::string json;
    json.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == '\'') {
            json += '\'';
            ++i;
        } else {
            json += text[i];
        }
    }
    rapidjson::Document doc;
    // Iterative: nesting depth costs heap, not stack.
    doc.Parse<rapidjson::kParseIterativeFlag>(json.c_str(), json.size());
    // A text that does not parse leaves the block as it was, with its old pins, wires and
    // constants.
    if (doc.HasParseError() || !doc.IsArray())
        return;
    // Each element is loaded into this same block, so with several the later ones build on or
    // replace the earlier; Serialize writes one.
    for (Value& element : doc.GetArray())
        Load(element, links);
}

void Block::Load(const TBrnObjRef& object) {
    // The kind has to be set before the text is loaded, as Lookup picks the pins by it.
    kind = object.GetInt(TTBlock::BlockType);
    TBList links;
    // The links are wanted in stored order, because a wire's "t" is a position in this list; any
    // other order would attach wires to the wrong blocks.
    object.GetLinks(TTBlock::BlockLinks, eOrderStored, links);
    Load(std::string(object.GetStr(TTBlock::BlockConfig).mb_str()), links);
    // Loading from text leaves cachedText empty, and GetValueText does not fill it for values that
    // exist, so it is done here. Values without a matching pin are passed over, as there is no
    // type to format them by.
    for (BlockValue* v : values)
        if (v && v->index >= 0 && static_cast<size_t>(v->index) < inputs.size())
            SetCachedText(*v, inputs[static_cast<size_t>(v->index)]);
}

// ---------------------------------------------------------------------------
// Type texts

namespace {

// Parses the text from the entry rule and builds what the tree creator
// makes of it; false when the text makes nothing of type R.
template <class R>
bool Build(const std::string& text, eZorbelEntry entry, R& out, bool logErrors) {
    TZorbelSyntax syntax;
    syntax.Parse(text, entry);
    // Syntax errors are logged but do not fail the call: if the parser still delivers a tree that
    // makes an R, that result is used.
    if (logErrors) {
        const auto tokenText = [&syntax](const TSyntaxError& e) {
            std::string part;
            if (e.tokenIndex >= 0 && static_cast<size_t>(e.tokenIndex) < syntax.Tokens().size()) {
                antlr4::Token* t = syntax.Tokens()[static_cast<size_t>(e.tokenIndex)];
                // The end token has no source text of its own, so an error at the end of the input
                // is logged with an empty token part.
                if (t->getType() != antlr4::Token::EOF)
                    part = t->getText();
            }
            return part;
        };
        for (const TSyntaxError& e : syntax.Errors())
            BRN_LOG(2, L"%s %s", tokenText(e), e.message.c_str());
    }
    if (!syntax.Tree())
        return false;
    try {
        ZorbelTreeCreator creator;
        antlrcpp::Any built = syntax.Tree()->accept(&creator);
        // The creator returns different things for different entry rules, so the held type is
        // checked before it is taken out; as<R> on another type would throw.
        if (!built.is<R>())
            return false;
        out = built.as<R>();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace

bpType GetType(std::string text) {
    if (text.empty())
        return bpType(bpAny);
    if (text == "enum")
        return bpType(bpEnum);
    bool ref = false;
    // The prefix is handled here instead of by the parser: "ref int" is parsed as "int" and the
    // result is then marked as a reference. "ref enum" does not reach the shortcut above, which
    // compares the whole text.
    if (text.compare(0, 4, "ref ") == 0) {
        text.erase(0, 4);
        ref = true;
    }
    bpType t;
    // The result still holds unresolved names; Lookup passes it through Resolve before using its
    // class. This is the one of the three functions that logs syntax errors.
    if (!Build(text, eZorbelEntry::TypeEof, t, true))
        return bpType();
    if (ref)
        t.isRef = true;
    return t;
}

bpType GetTypes(std::string text) {
    if (text.empty())
        return bpType(bpAny);
    bpType t;
    if (!Build(text, eZorbelEntry::TypeList, t, false))
        return bpType();
    return t;
}

std::vector<bpType> GetTypelist(std::string text) {
    std::vector<bpType> list;
    if (text.empty())
        return list;
    // A failed parse gives an empty list, which callers cannot tell from the result for an empty
    // text.
    if (!Build(text, eZorbelEntry::Types, list, false))
        list.clear();
    return list;
}

// ---------------------------------------------------------------------------
// Pins

namespace {

InputType Pin(const bpType& t, const std::string& name = std::string()) { return InputType{name, t}; }
// The same flow type is used for inputs and outputs, whatever the enumerator is called; the side
// of a pin follows from the vector it is put in.
const bpType kFlow(bpFlowOut);
const bpType kLink(bpFlowIn);
const bpType kLink23(bpNoValue);

// Resolves a type as the block's pins use it: in a stack that already holds
// the classes registered for blocks (the game's, with their generics, and
// every template instance made for blocks before, so a name keeps its
// instance); instances made now join bpBlocksClasses.
void Resolve(bpType& t) {
    VariablesStack stack;
    std::vector<short> known;
    for (auto& entry : bpBlocksClasses()) {
        ClassDef* internal = nullptr;
        // Classes that are also among the internal ones are not put on the stack. The rest are
        // noted in known, so that they can be told apart from classes added during resolving.
        if (entry.second && !bpInternalClasses().get(entry.first, &internal)) {
            stack.localClasses.put(entry.first, entry.second);
            known.push_back(entry.first);
        }
    }
    t.ResolveNames(&stack, nullptr);
    // Whatever is on the stack but not in known appeared while names were resolved. The stack ends
    // with this function, so without this copy a later call could not find the same instance by
    // name.
    for (auto& entry : stack.localClasses)
        if (entry.second && std::find(known.begin(), known.end(), entry.first) == known.end())
            bpBlocksClasses().put(entry.first, entry.second);
}

bpType Resolved(bpType t) {
    Resolve(t);
    return t;
}

// A missing template argument counts as bpAny, so a container type written without its arguments
// still gets pins.
bpType Arg(const bpType& t, size_t i) { return i < t.templateArgs.size() ? t.templateArgs[i] : bpType(bpAny); }

INode* FirstOf(INode* m) {
    if (m && m->kind == nkOverloadNode) {
        auto* o = static_cast<OverloadNode*>(m);
        return o->overloads.empty() ? nullptr : o->overloads.front();
    }
    return m;
}

// The type list and parameters of a function or interface method.
const std::vector<bpType>* TypeList(INode* f) {
    // The node must be a function or an interface method, since anything else would be cast to the
    // wrong class; Lookup makes sure of that. The list holds the parameter types in order, with
    // the result type last.
    if (f->kind == nkFunctionDef)
        return &static_cast<FunctionDef*>(f)->functionType.templateArgs;
    return &static_cast<IFunctionDef*>(f)->ownType.templateArgs;
}
const std::vector<bpParam*>& Params(INode* f) {
    if (f->kind == nkFunctionDef)
        return static_cast<FunctionDef*>(f)->params;
    return static_cast<IFunctionDef*>(f)->params;
}

}  // namespace

void Block::Lookup() {
    // The order in which pins are added is part of the stored format: wires and constants refer to
    // pins by position. Inserting or moving a pin of an existing kind would attach saved wires and
    // values to other pins.
    inputs.clear();
    outputs.clear();
    // Kinds that use n show at least one row even with count 0. Kinds 0 and 33 use count itself
    // and may have no repeated pins.
    const int n = std::max(count, 1);
    auto repeat = [](int times, const InputType& pin, std::vector<InputType>& into) {
        for (int i = 0; i < times; ++i)
            into.push_back(pin);
    };
    // These kinds need no class text and return at once, so classType keeps its earlier value for
    // them.
    switch (kind) {
    case 0: repeat(count, Pin(kLink), outputs); return;
    case 8:
        repeat(n, Pin(type_string), inputs);
        outputs.push_back(Pin(type_string));
        return;
    case 19:
        inputs = {Pin(kFlow), Pin(type_bool, "if")};
        outputs = {Pin(kFlow), Pin(kFlow, "true"), Pin(kFlow, "false")};
        return;
    case 23:
    case 31: inputs = {Pin(kFlow)}; return;
    case 24:
        inputs = {Pin(kFlow), Pin(type_bool, "cond")};
        outputs = {Pin(kFlow), Pin(kFlow, "do")};
        return;
    case 28:
        inputs = {Pin(type_int, "from"), Pin(type_int, "to")};
        outputs = {Pin(bpType(bpRange))};
        return;
    case 33:
        inputs = {Pin(kLink), Pin(kFlow)};
        outputs = {Pin(kFlow, "OnEnter"), Pin(kFlow, "OnExit")};
        repeat(count, Pin(kLink23), outputs);
        return;
    case 34: return;
    default: break;
    }
    // The flow pair comes first for these kinds, so the pins added further down start at index 1
    // on both sides.
    if (kind == 15 || kind == 17 || kind == 18 || kind == 21) {
        inputs.push_back(Pin(kFlow));
        outputs.push_back(Pin(kFlow));
    }
    auto rewrite = [this](const char* prefix, size_t open) {
        if (classText.compare(0, std::strlen(prefix), prefix) != 0 || classText.size() <= open)
            return;
        // "FuncPtr_int_bool_" becomes "FuncPtr,int,bool,", then position 7 and the last character
        // are replaced, giving "FuncPtr<int,bool>". The result no longer begins with the prefix,
        // so running Lookup again leaves it alone.
        std::replace(classText.begin(), classText.end(), '_', ',');
        classText[open] = '<';
        classText.back() = '>';
    };
    rewrite("FuncPtr_", 7);
    rewrite("MemFuncPtr_", 10);
    // For a text that makes no type, or one without a class, D is null below, and the kinds that
    // need a class handle that case themselves.
    bpType T = GetType(classText);
    Resolve(T);
    classType = T;
    ClassDef* D = T.classDef;
    VariablesStack stack;
    const bpType object = Resolved(bpType(pnObject, false));

    switch (kind) {
    case 1:
        inputs.push_back(Pin(kLink));
        outputs.push_back(Pin(kFlow));
        return;
    case 2: inputs.push_back(Pin(kLink)); return;
    case 3:
        inputs = {Pin(kLink), Pin(T, "value")};
        outputs = {Pin(kLink, "get"), Pin(kLink, "set")};
        return;
    case 4: inputs = {Pin(kLink), Pin(T, "value")}; return;
    case 5: outputs.push_back(Pin(T)); return;
    case 9:
        inputs.push_back(Pin(object));
        outputs.push_back(Pin(type_bool));
        return;
    case 10:
        // For this kind func holds a type text, that of the input; when it is empty the input is a
        // plain object.
        inputs.push_back(Pin(func.empty() ? object : Resolved(GetType(func))));
        outputs.push_back(Pin(T));
        return;
    case 11:
        inputs = {Pin(T), Pin(T)};
        outputs.push_back(Pin(T));
        return;
    case 12: {
        // With a first template argument of int and count 3, the block gets three int inputs and
        // one output of the whole type.
        const bpType e = T.kind == bpAny ? bpType(bpAny) : Arg(T, 0);
        repeat(n, Pin(e), inputs);
        outputs.push_back(Pin(T));
        return;
    }
    case 18: inputs.push_back(Pin(T)); return;
    case 20:
        inputs.push_back(Pin(kFlow));
        // A nil type means there is no value to pass, so the flow pin stands alone.
        if (T.kind != bpNil)
            inputs.push_back(Pin(T));
        return;
    case 21:
        inputs.push_back(Pin(T));
        inputs.push_back(Pin(T));
        return;
    case 22: outputs = {Pin(T), Pin(kFlow)}; return;
    case 25: {
        inputs = {Pin(kFlow), Pin(T, "value")};
        outputs = {Pin(kFlow), Pin(kFlow, "foreach")};
        bool found = false;
        if (D) {
            INode* G = FirstOf(D->GetMember(pnGetEnumerator, &stack));
            bpType* gt = G ? G->GetType() : nullptr;
            if (gt && !gt->templateArgs.empty()) {
                // The last template argument of a method's type is its result, here the
                // enumerator. The type of the enumerator's current member then becomes
                // elementType.
                ClassDef* E = gt->templateArgs.back().classDef;
                INode* current = E ? FirstOf(E->GetMember(pnCurrent, &stack)) : nullptr;
                if (current) {
                    bpType* ct = current->kind == nkFunctionDef ? &static_cast<FunctionDef*>(current)->returnType
                                                                : current->GetType();
                    if (ct)
                        elementType = *ct;
                }
                found = true;
            } else if (INode* I = FirstOf(D->GetMember(pnIndex, &stack))) {
                // Without an enumerator the indexer decides: its last template argument is the
                // result type, so one from int to string gives string elements.
                bpType* it = I->GetType();
                if (it && !it->templateArgs.empty())
                    elementType = it->templateArgs.back();
                found = true;
            }
        }
        // Ranges and arrays get here when the class, if there is one, offered neither member;
        // their element type follows from the type itself.
        if (!found) {
            if (T.kind == bpRange)
                elementType = type_int;
            else if (T.kind == bpArray)
                elementType = Arg(T, 0);
            Resolve(elementType);
        }
        // Gives the block a default name, which is saved from then on because Serialize writes any
        // func that is not empty.
        if (func.empty())
            func = "i";
        return;
    }
    case 26:
        inputs = {Pin(kFlow), Pin(type_bool, "while")};
        outputs = {Pin(kFlow), Pin(kFlow, "var"), Pin(kFlow, "incr"), Pin(kFlow, "do")};
        return;
    case 27:
        // Inputs and outputs run in parallel: with count 2 the values are inputs 2 and 3 and their
        // branches are outputs 2 and 3. Keep both sides at two leading pins.
        inputs = {Pin(kFlow), Pin(T, "on")};
        repeat(n, Pin(T), inputs);
        outputs = {Pin(kFlow), Pin(kFlow, "default")};
        repeat(n, Pin(kFlow), outputs);
        return;
    case 29: {
        const bpType a = T.kind == bpAny ? bpType(bpAny) : Arg(T, 0);
        const bpType b = T.kind == bpAny ? bpType(bpAny) : Arg(T, 1);
        // The two types alternate, so pair k sits at inputs 2k and 2k + 1; with count 2 the inputs
        // are a, b, a, b.
        for (int i = 0; i < n; ++i) {
            inputs.push_back(Pin(a));
            inputs.push_back(Pin(b));
        }
        outputs.push_back(Pin(T));
        return;
    }
    case 30:
        inputs = {Pin(type_bool, "isA"), Pin(T, "A"), Pin(T, "B")};
        outputs.push_back(Pin(T));
        return;
    case 6:
    case 7:
        if (D) {
            INode* M = D->GetMember(TypeLookup(func), &stack);
            if (kind == 6) {
                inputs.push_back(Pin(T));
                INode* m = FirstOf(M);
                if (m && m->kind == nkFunctionDef) {
                    // Works on a copy, because the type belongs to the member's definition. A
                    // member function pointer loses its first argument, the object, which this
                    // block takes through its own input, and so becomes an ordinary function type.
                    bpType t = *m->GetType();
                    if (t.kind == bpMemFuncPtr) {
                        if (!t.templateArgs.empty())
                            t.templateArgs.erase(t.templateArgs.begin());
                        t.kind = bpFunc;
                    }
                    outputs.push_back(Pin(t));
                } else {
                    bpType* t = m ? m->GetType() : nullptr;
                    outputs.push_back(Pin(t ? *t : type_nil));
                }
            } else {
                INode* m = FirstOf(M);
                bpType* t = m ? m->GetType() : nullptr;
                outputs.push_back(Pin(t ? *t : type_nil));
            }
            return;
        }
        break;
    case 13:
        if (D) {
            INode* I = D->GetMember(pnIndex, &stack);
            if (I && I->kind == nkFunctionDef) {
                // The last entry is the element type and becomes the output; the entries before it
                // are the index types and become the inputs.
                const std::vector<bpType>& list = static_cast<FunctionDef*>(I)->functionType.templateArgs;
                if (!list.empty()) {
                    outputs.push_back(Pin(list.back()));
                    for (size_t i = 0; i + 1 < list.size(); ++i)
                        inputs.push_back(Pin(list[i]));
                }
                return;
            }
        }
        break;
    case 16:
    case 17: {
        // Here func holds the type of the function being called, not a member's name. Its pin is
        // input 0 for kind 16 and input 1 for kind 17, which already has a flow pin.
        const bpType U = Resolved(GetType(func));
        inputs.push_back(Pin(U, "func"));
        if (U.kind == bpAny || U.templateArgs.empty())
            return;
        // Kind 17 gets no result pin even if the function returns something, and a nil result
        // gives none for kind 16 either.
        if (U.templateArgs.back().kind != bpNil && kind == 16)
            outputs.push_back(Pin(U.templateArgs.back()));
        for (size_t i = 0; i + 1 < U.templateArgs.size(); ++i)
            inputs.push_back(Pin(U.templateArgs[i]));
        return;
    }
    default: break;
    }

    // Calls: kinds 14, 15, 32, 35 and more, and the member kinds without a class.
    if (!D)
        return;
    // Here func is a whole signature, and S carries the member's name as well as the parameter
    // types used to choose among overloads.
    bpType S = Resolved(GetTypes(func));
    INode* F = nullptr;
    bool memberForm = false;
    auto search = [&](OverloadNode* set) -> INode* {
        if (!set)
            return nullptr;
        // The signature is tried as written first. If nothing matches, it is tried as a member
        // function, whose type list starts with the object; memberForm records this for the loop
        // that adds the inputs.
        if (FunctionDef* f = set->Find(&S))
            return f;
        S.kind = bpMemFuncPtr;
        memberForm = true;
        return set->Find(&S);
    };
    if (func.compare(0, 6, ".ctor(") == 0) {
        F = search(D->constructors);
    } else {
        INode* M = D->GetMember(S.name, &stack);
        // If the name from the parsed signature finds nothing, func is tried as the plain name of
        // a member.
        if (!M)
            M = D->GetMember(TypeLookup(func), &stack);
        if (M && M->kind == nkOverloadNode)
            F = search(static_cast<OverloadNode*>(M));
        else if (M && (M->kind == nkFunctionDef || M->kind == nkIFunctionDef))
            F = M;
    }
    if (!F)
        return;
    const std::vector<bpType>& list = *TypeList(F);
    // The signature in func decides whether there is a result pin, but the pin's type is taken
    // from the function found, where names are already tied to the class.
    if (!S.templateArgs.empty() && S.templateArgs.back().kind != bpNil && kind != 15 && !list.empty())
        outputs.push_back(Pin(list.back()));
    const std::vector<bpParam*>& params = Params(F);
    // The last entry is the result and is left out. A list of int, string, bool gives int and
    // string inputs; in member form C, int, bool gives a single int input, as the object at index
    // 0 is skipped. A parameter that is absent or null leaves the pin without a name.
    for (size_t i = memberForm ? 1 : 0; i + 1 < list.size(); ++i)
        inputs.push_back(Pin(list[i], i < params.size() && params[i] ? TypeName(params[i]->name) : std::string()));
}
