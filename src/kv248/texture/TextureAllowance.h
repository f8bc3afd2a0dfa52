/// @file
/// @brief The share of a load's budget that the GL textures of one model take while they live.
#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <utility>

namespace kv248 {

class LoadBudget;

/// @brief What the textures a model keeps may hold, taken from a LoadBudget:
/// the files the maps are read from grow it (each counted once, told by
/// device and inode, however many names it has), each texture made takes
/// its cost (textureBytes) and a texture deleted gives it back.
///
/// A file whose texture did not fit once is refused again without being
/// decoded, as long as what is left has not grown past its cost: a model
/// that names one large map a thousand times decodes it twice, not a
/// thousand times. Where the system gives no inode (Windows), every name
/// counts its file's bytes again and nothing is remembered.
class TextureAllowance {
public:
    /// Charges `budget`, which must outlive the allowance.
    explicit TextureAllowance(LoadBudget& budget) : budget_(budget) {}

    /// @brief The bytes a texture holds while it lives: its decoded picture
    /// (width × height × channels) and the mipmap chain GL keeps of it, at
    /// four bytes a texel, of the powers of two the mipmap build scales the
    /// sides to (a side rounds up from 1.5 times a power of two, else down).
    static std::uint64_t textureBytes(int width, int height, int channels);

    /// @brief A map file is about to be decoded: counts its bytes the first
    /// time it is seen.
    ///
    /// False when it must not be decoded: its texture is known not to fit
    /// what is left, its bytes cannot be counted, or it cannot be told
    /// (fstat fails).
    bool admit(std::FILE* file);
    /// The picture bytes the file admitted last may decode to: what is left.
    std::uint64_t pictureBytesLeft() const;
    /// @brief Takes `bytes` (textureBytes) for a texture of the file admitted last.
    ///
    /// False, taking nothing, when they do not fit; the file is then refused
    /// by admit until as much is left.
    bool take(std::uint64_t bytes);
    /// @brief The file admitted last was refused from its header, its picture
    /// larger than pictureBytesLeft: admit refuses it until more is left.
    void refusedFromHeader();
    /// Gives back what a texture that is deleted took.
    void giveBack(std::uint64_t bytes);

private:
    using FileKey = std::pair<std::uint64_t, std::uint64_t>;

    LoadBudget& budget_;
    /// The least each file's texture is known to cost; 0 until it is decoded or refused.
    std::map<FileKey, std::uint64_t> leastCost_;
    FileKey last_{0, 0};
    /// The file admitted last has an inode: what its texture costs is remembered.
    bool known_ = false;
};

} // namespace kv248
