// links: brn_zorbel
// Stored compiled code of a block container (the payload under its base64
// text): the container, the node records, then the declaration passes and
// analysis of what was read. Whatever the bytes, the payload is refused or
// read whole, and every definition read is freed.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "base/wxlog.h"
#include "zorbel/runtime/ZorbelScope.h"
#include "zorbel/zbCompile.h"
#include "zorbel/zbStandIn.h"

namespace {

constexpr size_t kMaxInput = 64 * 1024;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = [] {
        wxLog::SetLogLevel(-1);
        ZbRegisterStandInRuntime();
        return true;
    }();
    (void)ready;
    if (size > kMaxInput)
        return 0;
    const std::string payload(reinterpret_cast<const char*>(data), size);
    std::string body;
    int pos = 0;
    if (!ZbOpenPayload(payload, body, pos))
        return 0;
    std::vector<INode*> nodes;
    std::string error;
    // A refused read says why.
    if (!ZbReadRecords(body, pos, nodes, error)) {
        if (error.empty())
            std::abort();
        return 0;
    }
    CompileResult result;
    for (INode* n : nodes) {
        if (n->kind == nkClassDef)
            result.classes.push_back(static_cast<ClassDef*>(n));
        // Extensions are read but not analysed: their methods join process-wide
        // built-in classes, which would keep them after this run frees them.
        else if (n->kind == nkEnumDef)
            result.enums.push_back(static_cast<EnumDef*>(n));
        else
            delete n;
    }
    std::string none;
    if (result.CompileCode(none) != result.messages.empty())
        std::abort();
    result.DeleteDefinitions();
    return 0;
}
