#include "kv248/texture/TextureAllowance.h"

#include <sys/stat.h>

#include "kv248/model/LoadBudget.h"

namespace kv248 {

namespace {

// The side gluBuild2DMipmaps scales to: the power of two of the side's
// highest bit, doubled when the next bit is set too.
std::uint64_t mipmapSide(int side)
{
    if (side <= 1)
        return 1;
    std::uint64_t power = 1;
    auto rest = static_cast<std::uint64_t>(side);
    while (rest > 3) {
        rest >>= 1;
        power <<= 1;
    }
    return rest == 3 ? power * 4 : power * 2;
}

} // namespace

std::uint64_t TextureAllowance::textureBytes(int width, int height, int channels)
{
    if (width <= 0 || height <= 0 || channels <= 0)
        return 0;
    std::uint64_t picture = std::uint64_t(width) * std::uint64_t(height) * std::uint64_t(channels);
    std::uint64_t w = mipmapSide(width);
    std::uint64_t h = mipmapSide(height);
    std::uint64_t chain = 0;
    for (;;) {
        chain += 4 * w * h;
        if (w == 1 && h == 1)
            break;
        w = w > 1 ? w / 2 : 1;
        h = h > 1 ? h / 2 : 1;
    }
    return picture + chain;
}

bool TextureAllowance::admit(std::FILE* file)
{
    struct stat info;
    if (file == nullptr || ::fstat(fileno(file), &info) != 0)
        return false;
    // A system that gives no inode (Windows) cannot tell two names of one
    // file apart: each is counted as the read it is, and nothing is known.
    known_ = info.st_ino != 0;
    if (!known_)
        return budget_.read(std::uint64_t(info.st_size));
    last_ = FileKey(std::uint64_t(info.st_dev), std::uint64_t(info.st_ino));
    const auto known = leastCost_.find(last_);
    if (known == leastCost_.end()) {
        // Its bytes count once, however often it is read again.
        if (!budget_.read(std::uint64_t(info.st_size)))
            return false;
        leastCost_.emplace(last_, 0);
        return true;
    }
    return known->second <= budget_.pictureBytesLeft();
}

std::uint64_t TextureAllowance::pictureBytesLeft() const
{
    return budget_.pictureBytesLeft();
}

bool TextureAllowance::take(std::uint64_t bytes)
{
    if (known_)
        leastCost_[last_] = bytes;
    return budget_.takePictureBytes(bytes);
}

void TextureAllowance::refusedFromHeader()
{
    if (known_)
        leastCost_[last_] = budget_.pictureBytesLeft() + 1;
}

void TextureAllowance::giveBack(std::uint64_t bytes)
{
    budget_.givePictureBytes(bytes);
}

} // namespace kv248
