#include "kv248/model/LoadBudget.h"

#include <algorithm>

namespace kv248 {

namespace {

// An allowance of `perByte` for each byte read plus `fixed`; bytesRead is at
// most maxBytesRead (32 bits) and perByte small, so this does not overflow.
std::uint64_t allowance(std::uint64_t bytesRead, std::uint64_t perByte, std::uint64_t fixed)
{
    return bytesRead * perByte + fixed;
}

bool take(std::uint64_t& taken, std::uint64_t count, std::uint64_t limit)
{
    if (count > limit || taken > limit - count)
        return false;
    taken += count;
    return true;
}

} // namespace

bool LoadBudget::read(std::uint64_t bytes)
{
    if (bytes > maxBytesRead || bytesRead_ > maxBytesRead - bytes)
        return false;
    bytesRead_ += bytes;
    return true;
}

bool LoadBudget::takeElements(std::uint64_t count)
{
    return take(elements_, count, allowance(bytesRead_, elementsPerByte, elementsAnyModel));
}

bool LoadBudget::takePictureBytes(std::uint64_t bytes)
{
    return take(pictureBytes_, bytes, allowance(bytesRead_, pictureBytesPerByte, pictureBytesAnyModel));
}

void LoadBudget::givePictureBytes(std::uint64_t bytes)
{
    pictureBytes_ -= std::min(bytes, pictureBytes_);
}

std::uint64_t LoadBudget::elementsLeft() const
{
    return allowance(bytesRead_, elementsPerByte, elementsAnyModel) - elements_;
}

std::uint64_t LoadBudget::pictureBytesLeft() const
{
    return allowance(bytesRead_, pictureBytesPerByte, pictureBytesAnyModel) - pictureBytes_;
}

} // namespace kv248
