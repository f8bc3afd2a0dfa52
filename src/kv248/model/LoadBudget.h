/// @file
/// @brief One allowance for everything a model's load makes: geometry, buffers and decoded maps, growing with the bytes read.
#pragma once

#include <cstdint>

namespace kv248 {

/// @brief What one load of a model may spend, charged by every reader it
/// goes through (the model file, the buffers and maps it names), so that a
/// model is bounded as a whole and not only each of its decoders.
///
/// The allowance grows with the bytes actually read from files (each file
/// counted once, however many times the model names it) plus a fixed
/// allowance for the whole model:
/// - elements (vertices, triangles, accessor elements, sparse entries,
///   faces): elementsPerByte for each byte read, plus elementsAnyModel;
/// - decoded pictures (width × height × channels bytes of every map
///   decoded): pictureBytesPerByte for each byte read, plus
///   pictureBytesAnyModel;
/// - bytes read, in all: at most maxBytesRead.
///
/// A charge that does not fit is refused whole and leaves the budget as it
/// was (a picture given back frees its share for the next one), so that a reader can leave out what does not fit and go on with
/// what does. A budget belongs to one load on one thread.
class LoadBudget {
public:
    /// Elements each byte read may give.
    static constexpr std::uint64_t elementsPerByte = 4;
    /// Elements any model may give beyond elementsPerByte's.
    static constexpr std::uint64_t elementsAnyModel = std::uint64_t(1) << 21;
    /// Decoded picture bytes each byte read may give.
    static constexpr std::uint64_t pictureBytesPerByte = 8;
    /// Decoded picture bytes any model may give beyond pictureBytesPerByte's.
    static constexpr std::uint64_t pictureBytesAnyModel = std::uint64_t(64) << 20;
    /// The most bytes a model and the files it names may hold together: what a .glb's 32-bit length can say.
    static constexpr std::uint64_t maxBytesRead = 0xFFFFFFFFu;

    /// @brief Counts `bytes` read from a file of the model (once per file).
    ///
    /// False, counting nothing, when the bytes read would pass maxBytesRead.
    bool read(std::uint64_t bytes);
    /// @brief Takes `count` elements; false, taking nothing, past the allowance.
    bool takeElements(std::uint64_t count);
    /// @brief Takes `bytes` of decoded pictures; false, taking nothing, past the allowance.
    bool takePictureBytes(std::uint64_t bytes);
    /// @brief Gives back `bytes` of decoded pictures taken before, for a
    /// picture the load no longer holds (never more than was taken).
    void givePictureBytes(std::uint64_t bytes);

    /// The bytes counted by read.
    std::uint64_t bytesRead() const { return bytesRead_; }
    /// Elements that may still be taken.
    std::uint64_t elementsLeft() const;
    /// Decoded picture bytes that may still be taken.
    std::uint64_t pictureBytesLeft() const;
    /// Elements taken so far.
    std::uint64_t elementsTaken() const { return elements_; }
    /// Decoded picture bytes taken so far.
    std::uint64_t pictureBytesTaken() const { return pictureBytes_; }

private:
    std::uint64_t bytesRead_ = 0;
    std::uint64_t elements_ = 0;
    std::uint64_t pictureBytes_ = 0;
};

} // namespace kv248
