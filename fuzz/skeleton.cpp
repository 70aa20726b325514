// links: brn_media
// Random bytes as a compiled skeleton entry: skeleton JSON, a byte 0x01, then
// atlas text (no atlas without the byte). Whatever reads is posed at a few
// times and measured, every animation in turn.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "base/wxlog.h"
#include "media/bones.h"
#include "media/bonesSpine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    wxLog::loglevel = -1;
    const TBonesEntryParts parts = SplitBonesEntry(reinterpret_cast<const char*>(data), size);
    BonesSystem_Spine system;
    system.Init(L"fuzz/skeleton.json", L"fuzz", parts.skeleton, parts.skeletonSize, parts.atlas, parts.atlasSize);
    if (system.GetSkeletonCount() == 0)
        return 0;
    const std::vector<std::string> names = system.EnumAnimations(0);
    for (size_t i = 0; i < names.size() && i < 8; ++i) {
        const int id = system.SetAnimation(names[i], i % 2 == 0);
        if (id < 0)
            std::abort();
        for (float t : {0.0f, 0.3f, 1.7f, 100.0f}) {
            system.Update(id, t, false);
            system.GetSize(id);
        }
        system.MixUpdate(id, 0.5f);
        system.SetTime(id, 0.1f);
        system.FreeAnimation(id);
    }
    return 0;
}
