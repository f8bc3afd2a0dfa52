// Any bytes as an image file through Picture::read, the decoder behind the
// tools' maps: from a file named .tga (so that the TGA reader, which goes by
// the name, is reached too; the others go by the signature) and from the
// same bytes in memory, which must give the same picture.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "TextureHarness.h"
#include "kv248/texture/ImageFileReader.h"
#include "kv248/texture/Picture.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    kv248::fuzz::startHarness();
    // A compressed picture may be at most 1024 × the file + 16 MiB; its
    // decoder holds up to about 4 × the picture (a 16-bit PNG), and Picture
    // its own copy: 6 × the reader's bound, as for the GL harness, and 1 MiB
    // for the file's stream.
    const kv248::fuzz::MemoryBound bound(size, 6 * kv248::detail::compressedExpansion,
                                         6 * kv248::detail::compressedAllowance + (1u << 20));
    const std::string path = kv248::fuzz::writeInput("input.tga", data, size);
    kv248::Picture fromFile;
    const bool readFile = fromFile.read(path);
    kv248::Picture fromBytes;
    const bool readBytes = fromBytes.read(data, size, path);
    const auto whole = [](const kv248::Picture& p) {
        if (p.empty())
            return p.channels == 0;
        const std::size_t pixels = std::size_t(p.width) * std::size_t(p.height);
        return (p.channels == 3 || p.channels == 4) && p.bytes.size() == pixels * std::size_t(p.channels);
    };
    if (readFile != readBytes || fromFile.width != fromBytes.width || fromFile.height != fromBytes.height
        || fromFile.channels != fromBytes.channels || fromFile.bytes != fromBytes.bytes || !whole(fromFile)
        || readFile == fromFile.empty()) {
        std::fprintf(stderr, "picture harness: the file and its bytes read differently, or a picture is not whole\n");
        std::abort();
    }
    return 0;
}
