/// @file
/// @brief What tests read and set of the lookups ignoring case: the count of directory listings and the bounds of those kept. Not installed.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kv248 {
namespace detail {

/// How many times lookups have listed a directory in this process.
std::uint64_t directoryListingsTaken();

/// The bounds of the listings kept (the defaults are LookupScope's).
struct ListingLimits {
    std::size_t cachedDirectories; ///< shared cache: directories
    std::size_t cachedBytes;       ///< shared cache: bytes of names
    std::size_t scopeBytes;        ///< each scope: bytes of names
};

/// Replaces the bounds, letting go what the shared cache holds beyond them
/// now; returns the bounds that were in force. For tests, which cannot make
/// megabytes of names cheaply.
ListingLimits setListingLimits(const ListingLimits& limits);

} // namespace detail
} // namespace kv248
