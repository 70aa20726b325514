#pragma once
// The native classes of the runtime library as constant descriptor tables,
// and the walk that turns each descriptor into ordinary compiler
// definitions, so that checking and code generation treat native members
// like script members.

#include <cstdint>
#include <utility>
#include <vector>

#include "zorbel/zbTypes.h"

class ClassDef;
class EnumDef;
class FunctionDef;

// A parameter: its name and an index into types().
struct ParamDesc {
    const char* name;
    int32_t type;
};

// A method. `native` is the address of the native, or an inline operation
// code (1999 or less). `params` ends with a null name; `names` holds one
// name per parameter or is null (unnamed parameters).
struct MethodDesc {
    const char* name = nullptr;
    uint8_t isStatic = 0;
    void* native = nullptr;
    int32_t ret = 0;
    const ParamDesc* params = nullptr;
    uint8_t isVirtual = 0;
    const char* const* names = nullptr;
};
static_assert(sizeof(MethodDesc) == 56, "method descriptors are 56 bytes");

struct PropertyDesc {
    const char* name = nullptr;
    uint8_t isStatic = 0;
    void* getter = nullptr;
    void* setter = nullptr;  // null: read-only
    int32_t type = 0;
};

struct ValueFieldDesc {
    const char* name = nullptr;
    int32_t type = 0;
    int32_t offset = 0;
};
static_assert(sizeof(ValueFieldDesc) == 16, "value-field descriptors are 16 bytes");

// The engine base class whose C++ table a behaviour class's virtual
// methods take their defaults from.
enum class ZbVtableHolder : int8_t {
    None = -1,
    GameBehaviour,
    ObjectBehaviour,
    CharacterBehaviour,
    SceneBehaviour,
    ButtonBehaviour,
    InterfaceBehaviour,
    AudioSource,
    EditorPlugin,
};

struct ClassDesc {
    const char* name;
    int64_t valueSize;  // 0: a reference class or a type the compiler knows
    void* cleanUp;
    void* clone;
    void* assign;
    const MethodDesc* methods;       // ends with a null name; may be null
    const PropertyDesc* properties;  // ends with a null name; may be null
    const ValueFieldDesc* fields;    // ends with a null name; may be null
    const char* base;
    ZbVtableHolder vtable;
    uint8_t pointerWrapper;
    uint8_t isInterface;
};

struct TypeNameDesc {
    const char* name;
    BlockParamType kind;
};

struct EnumValueDesc {
    const char* name;
    int32_t value;
};

struct EnumDesc {
    const char* name;
    const EnumValueDesc* values;  // ends with a null name
};

constexpr int kZbClassCount = 90;
constexpr int kZbTypeNameCount = 16;
constexpr int kZbEnumCount = 8;
extern const ClassDesc classes[kZbClassCount];
extern const TypeNameDesc typenames[kZbTypeNameCount];
extern const EnumDesc enums[kZbEnumCount];

// The shared type array every descriptor indexes: built once from the
// type texts of the catalogue ("string", "int&", "char[]", "Func<Regex,void>").
const std::vector<bpType>& types();
// A type from its text; names of classes stay unresolved until analysis.
bpType ZbTypeFromText(const char* text);

// The one routine behind every catalogue member whose native is not built
// yet: stops the calling script with "native not built yet".
void ZbPendingNative();
// A native value that is an inline operation code, not an address.
inline bool ZbIsInlineCode(const void* native) { return reinterpret_cast<uintptr_t>(native) <= 1999; }

// A native function of the owner: a method called on self's values or
// objects, or a static one when self is null. The caller adds it where it
// belongs (the owner's methods, its constructors).
FunctionDef* ZbNativeFunction(const char* name, void* native, const bpType& ret,
                              const std::vector<std::pair<const char*, bpType>>& params, ClassDef* owner,
                              const bpType* self);

// Registers one class descriptor into bpInternalClasses (or into
// bpInternalTypes when its name is a basic type); returns the class.
ClassDef* ZbRegisterClassDesc(const ClassDesc& d);
// Registers an enum descriptor into bpGlobalEnums.
EnumDef* ZbRegisterEnumDesc(const EnumDesc& d);
