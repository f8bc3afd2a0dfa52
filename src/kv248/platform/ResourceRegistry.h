/// @file
/// @brief Byte blobs compiled into the program, looked up by type and name.
#pragma once

#include <cstddef>

namespace kv248 {

/// @brief The bytes of one embedded resource; `data` is null when there is none.
///
/// The bytes live as long as the program and are never written.
struct Resource {
    const unsigned char* data = nullptr; ///< The first byte, or null for no resource; not owned.
    std::size_t size = 0;                ///< The number of bytes at `data` (0 without data).
};

/// @brief The program's own resources, looked up by type and name.
///
/// The CMake function kv248_embed_resources()
/// (cmake/Kv248Resources.cmake) compiles files into an executable, each of
/// which registers itself here before main runs; the library embeds none.
/// On Windows the files are Win32 resources of the executable instead
/// (compiled by windres): `find` gives the resources registered at run time
/// first, then the module's own through FindResourceA, LoadResource,
/// LockResource and SizeofResource, with the bitmap type as RT_BITMAP;
/// `remove` removes only what `add` registered.
///
/// Types and names match without regard to ASCII letter case, as the
/// resources of the platform this stands in for do. Registering a type and
/// name a second time replaces the first entry. Registration and lookup are
/// meant for one thread (registrations run during static initialisation).
class ResourceRegistry {
public:
    /// TGA images, as the files are.
    static constexpr const char* tgaType = "TGA";
    /// @brief Bitmaps: a BMP file without its 14-byte file header, that is a
    /// bitmap-information header followed by the pixel rows.
    static constexpr const char* bitmapType = "BITMAP";

    /// @brief Adds (or replaces) a resource; the bytes are not copied and must
    /// outlive every lookup.
    ///
    /// Returns false only for a null type or name, so that a static
    /// initialiser can call it.
    static bool add(const char* type, const char* name, const unsigned char* data, std::size_t size);
    /// The resource of that type and name, or one with null data.
    static Resource find(const char* type, const char* name);
    /// Removes the resource of that type and name, if there is one.
    static void remove(const char* type, const char* name);
};

} // namespace kv248
