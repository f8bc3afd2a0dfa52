// Tells what an animated WebP holds, as libwebp's decoder reads it, for the
// end-to-end tests: its size, loops, frame count and durations, and whether
// given frames are exactly the pixels of given PNG pictures.
//
// Usage: kv248_webp_probe FILE.webp [K PICTURE.png]...
// Prints "size WxH loops L frames N", "durations D0 D1 ...", then one line a
// pair: "frame K equals PICTURE.png" or "frame K differs from PICTURE.png:
// WHY". Exit code 0, or 1 when the file cannot be decoded (the reason on
// standard error), 2 for bad arguments.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "WebpFrames.h"
#include "kv248/texture/Picture.h"

int main(int argc, char** argv)
{
    using namespace kv248;
    if (argc < 2 || argc % 2 != 0) {
        std::fprintf(stderr, "usage: %s FILE.webp [K PICTURE.png]...\n", argv[0]);
        return 2;
    }
    test::DecodedWebp decoded;
    std::string why;
    if (!test::decodeWebpFile(argv[1], decoded, why)) {
        std::fprintf(stderr, "%s: %s\n", argv[1], why.c_str());
        return 1;
    }
    std::printf("size %dx%d loops %u frames %zu\ndurations", decoded.width, decoded.height, decoded.loops,
                decoded.frames.size());
    for (const int duration : decoded.durations)
        std::printf(" %d", duration);
    std::printf("\n");
    for (int i = 2; i + 1 < argc; i += 2) {
        const long k = std::strtol(argv[i], nullptr, 10);
        Picture picture;
        std::string difference;
        if (k < 0 || std::size_t(k) >= decoded.frames.size())
            difference = "no such frame";
        else if (!picture.read(argv[i + 1], &why))
            difference = "cannot read it: " + why;
        else {
            const Picture& frame = decoded.frames[std::size_t(k)];
            const Picture seen = picture.channels == 3 ? test::rgbOf(frame) : frame;
            if (seen.width != picture.width || seen.height != picture.height)
                difference = "another size";
            else if (seen.bytes != picture.bytes)
                difference = std::to_string(seen.differingShare(picture, 0)) + " of the pixels differ";
        }
        if (difference.empty())
            std::printf("frame %ld equals %s\n", k, argv[i + 1]);
        else
            std::printf("frame %ld differs from %s: %s\n", k, argv[i + 1], difference.c_str());
    }
    return 0;
}
