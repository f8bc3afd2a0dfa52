// Any bytes, read through the one door (readModel) as a glTF file would be
// (its buffers and images looked for in a private directory of small maps),
// drawn once by a ModelNode in a real GL context, then checked for what a
// drawing or a conversion relies on: the door's answer, arrays of the sizes
// their counts give, indices inside their mesh, primitives that split the
// indices, a render that raises no GL error and leaves the modelview stack
// as it found it, and a peak heap within the door's bound for a model:
// 256 MiB plus 64 bytes a byte of input. The files the directory holds are
// a few hundred bytes in all, well inside that. A failed check prints one
// line and aborts.
#include <cstdint>
#include <cstdio>
#include <string>

#include "DoorDrawing.h"
#include "HarnessFailure.h"
#include "kv248/model/PreparedModel.h"

const char* const kv248::fuzz::harnessName = "glTF door harness";

namespace {

constexpr std::int64_t kFixedBytes = std::int64_t(256) << 20;
constexpr std::int64_t kBytesPerInputByte = 64;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // A binary glTF by its magic, else the JSON kind: what the name says
    // decides only the reason a refusal gives.
    const bool binary = size >= 4 && data[0] == 'g' && data[1] == 'l' && data[2] == 'T' && data[3] == 'F';
    kv248::fuzz::readAndDraw(data, size, binary ? "input.glb" : "input.gltf", [&](const kv248::fuzz::DoorResult& result) {
        const kv248::PreparedModel& prepared = result.node->prepared();
        for (std::size_t i = 0; i < prepared.meshes.size(); ++i)
            kv248::fuzz::checkMeshArrays(i, prepared);
        const std::int64_t bound = kFixedBytes + kBytesPerInputByte * static_cast<std::int64_t>(size);
        if (result.peak > bound)
            kv248::fuzz::fail("%lld bytes at the peak for an input of %zu bytes (bound %lld)",
                              static_cast<long long>(result.peak), size, static_cast<long long>(bound));
    });
    return 0;
}
