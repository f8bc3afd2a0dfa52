// What the harnesses through the one door share: any bytes read by
// readModel (the in-memory overload, maps found in a private directory),
// drawn once by a ModelNode in a real (headless) GL context, the door's
// answer, the GL errors and the modelview stack checked, and the peak heap
// of reading, preparing, texturing and drawing measured.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "kv248/model/ModelReader.h"
#include "kv248/scene/ModelNode.h"

namespace kv248::fuzz {

// One input as the door made it, while its node lives.
struct DoorResult {
    bool read = false;        // the door took the bytes
    ModelFormat format{};     // the reader it chose
    const ModelNode* node{};  // what it made, drawn once
    std::int64_t peak = 0;    // heap at the peak, the drawing included
    std::size_t size = 0;     // the input's bytes
};

// Reads `data` through the door as a file called `name` would be read,
// draws it, checks the GL state and hands the result to `check` (which
// fails with fail()) before the node and its textures go. Aborts, with a
// line saying why, on any fault it finds itself.
void readAndDraw(const std::uint8_t* data, std::size_t size, const std::string& name,
                 const std::function<void(const DoorResult&)>& check);

// Mesh i of a prepared model has arrays of the sizes its vertex count
// gives, indices inside it, and primitives that split its indices into
// disjoint whole-triangle ranges, all of them, each with a material of the
// model or none.
void checkMeshArrays(std::size_t i, const PreparedModel& prepared);

} // namespace kv248::fuzz
