#include "kv248/texture/PictureSuffixes.h"

namespace kv248 {

const std::vector<std::string>& pictureFileSuffixes()
{
    // TGA first: the maps of old 3DS models mostly come as TGA files.
    static const std::vector<std::string> suffixes = {".tga", ".bmp", ".png", ".jpg", ".jpeg",
                                                      ".gif", ".rgb", ".rgba", ".bw",  ".sgi"};
    return suffixes;
}

} // namespace kv248
