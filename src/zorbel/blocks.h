#pragma once
// Visual script blocks: one Block data object as the editor sees it (its
// kind, texts, pins, constants and wires), its JSON text with swapped quotes,
// and the pins that follow from its kind and type texts.

#include <cstdint>
#include <string>
#include <vector>

#include "data/brnobjref.h"
#include "zorbel/zbTypes.h"

namespace rapidjson {
class CrtAllocator;
template <typename BaseAllocator>
class MemoryPoolAllocator;
template <typename Encoding, typename Allocator>
class GenericValue;
template <typename CharType>
struct UTF8;
}  // namespace rapidjson
using BlockJsonAllocator = rapidjson::MemoryPoolAllocator<rapidjson::CrtAllocator>;
using BlockJsonValue = rapidjson::GenericValue<rapidjson::UTF8<char>, BlockJsonAllocator>;

// One pin.
struct InputType {
    std::string name;
    bpType type;
};

// A constant typed into an unconnected input.
struct BlockValue {
    BlockParamType kind = bpNil;
    union {
        bool b;
        int32_t i;
        float f;
        double d;
        uint8_t raw[8];
    } scalar{};
    TBrnObjRef object;
    std::string text;
    int32_t index = 0;
    std::string cachedText;
};

// One wire, seen from one of its ends.
struct Connection {
    int32_t pin = 0;
    TBrnObjRef block;
    int32_t otherPin = 0;
    int32_t spare = 0;
};

// The most pins a variable block gets: a stored "count" beyond it is cut
// down to it (the pins grow with the count).
constexpr int kMaxBlockCount = 4096;

class Block {
public:
    Block() = default;
    ~Block();
    Block(const Block&) = delete;
    Block& operator=(const Block&) = delete;

    std::vector<InputType>& GetInputs() { return inputs; }
    std::vector<InputType>& GetOutputs() { return outputs; }
    // Pin i; null outside the pins (the index may come from stored text).
    InputType* GetInput(size_t i) { return i < inputs.size() ? &inputs[i] : nullptr; }
    InputType* GetOutput(size_t i) { return i < outputs.size() ? &outputs[i] : nullptr; }
    size_t GetInputCount() const { return inputs.size(); }
    size_t GetOutputCount() const { return outputs.size(); }
    // Below 1000 input `code`, from 1000 output code - 1000; null outside.
    InputType* GetConnect(int code);
    bool InputHasConnection(size_t i) const;
    bool OutputHasConnection(size_t i) const;
    bool CanHaveValue(size_t i) const;
    BlockValue* GetValue(size_t i);
    BlockValue* GetValueOrCreate(size_t i);
    // The shown text of input i's value (created with its default when there
    // is none); empty for an input that cannot hold one.
    const std::string& GetValueText(size_t i);
    void UpdateValueText(size_t i);
    void Process() {}

    // The stored JSON text and the link list its wires index.
    void Serialize(BlockJsonValue& object, BlockJsonAllocator& allocator, std::vector<TId>& ids);
    void Serialize(std::string& text, std::vector<TId>& ids);
    void Load(const std::string& text, TBList& links);
    void Load(BlockJsonValue& object, TBList& links);
    void Load(const TBrnObjRef& object);

    // Rebuilds the pins from the kind and the type texts.
    void Lookup();

    int32_t count = 0;
    std::vector<InputType> inputs;
    std::vector<InputType> outputs;
    struct Spare {
        uint64_t a = 0, b = 0;
        TBrnObjRef object;
        std::string text;
    };
    std::vector<Spare> spare;
    std::vector<Connection> inputConnections;
    std::vector<Connection> outputConnections;
    std::vector<BlockValue*> values;  // owned
    std::string classText;
    std::string func;
    std::vector<std::string> names;
    std::string comment;
    int32_t w = 0;
    int32_t h = 0;
    int32_t color = 0;
    int32_t kind = 0;
    bpType classType;
    bpType elementType;

private:
    void ClearValues();
};

// A fresh value of the pin kind for input `index`, or null for a kind that
// has no constant.
BlockValue* CreateDefaultBlockValue(int index, BlockParamType kind);
void SetCachedText(BlockValue& value, InputType& input);
// Position of the object's id in `ids`, appended when absent; -1 for an
// empty reference.
int AddLink(TBrnObjRef& ref, std::vector<TId>& ids);

// Type texts of blocks. A text that does not make a type gives an
// unresolved one (kind 0); nothing here throws.
bpType GetType(std::string text);
bpType GetTypes(std::string text);
std::vector<bpType> GetTypelist(std::string text);

class TBrennac;
namespace BlockManager {
// The player draws no block graphs: nothing to prepare.
inline void InitBlocks(TBrennac*) {}
}  // namespace BlockManager
