/// @file
/// @brief Opening files by a path whose letter case may differ from the file system's, and the scope of one load within which each directory is listed once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace kv248 {

namespace detail {
struct ScopeListings;
} // namespace detail

/// The path of an existing file or directory that matches `path` when ASCII
/// letter case is ignored, looked up directory by directory: each component
/// that exists as written is kept, any other is replaced by an entry of its
/// directory that differs only in case (the first in byte order when several
/// do). Empty when some component has no match.
///
/// A directory is matched against a listing of it (LookupScope says when a
/// listing is taken again), searched in time logarithmic in its entries.
std::string findPathIgnoringCase(const std::string& path);

/// Opens a regular file for binary reading (openRegularFile: FIFOs, devices
/// and directories are passed over without blocking): `preferred` as
/// written, else `given` as written, else the case-insensitive match of
/// `given`. Returns null when none opens; the caller closes the file. The
/// path that opened goes to `opened` when it is given.
std::FILE* openFileIgnoringCase(const std::string& preferred, const std::string& given,
                                std::string* opened = nullptr);

/// The path openFileIgnoringCase would open for `preferred` and `given`
/// (tried by opening it), or empty when none opens: how a map named in a
/// model is found by the drawing and the converter, as GLTexture finds it.
std::string findFileIgnoringCase(const std::string& preferred, const std::string& given);

/// @brief The file a map that a model names leads to: beside the model (its
/// directory prefix and the name joined as they are), else in each of
/// `mapFolders` in turn (the user's texture paths), where a name with
/// folders of its own is also looked for by its file name alone.
///
/// Each place is tried as findFileIgnoringCase tries it, the name lower
/// cased first when `lowerCasedFirst` (as GLTexture opens a 3DS file's
/// maps), else as written. Empty when none opens.
std::string findMapFile(const std::string& modelPrefix, const std::vector<std::string>& mapFolders,
                        const std::string& name, bool lowerCasedFirst);

/// @brief The file that stands in for a map that findMapFile does not find:
/// the name's stem (the name without its extension, if it has one) with
/// each of `suffixes` in turn, looked for in findMapFile's places.
///
/// Place by place (beside the model, then each of `mapFolders`), every
/// suffix is tried in the order given before the next place, each as
/// findMapFile tries a name there; a suffix equal to the name's own
/// extension (letter case ignored) is passed over, as that name was not
/// found. Empty when none opens, or the name has no stem.
std::string findMapStandIn(const std::string& modelPrefix, const std::vector<std::string>& mapFolders,
                           const std::string& name, const std::vector<std::string>& suffixes,
                           bool lowerCasedFirst);

/// The places findMapFile looks in, in its order, as a warning names them:
/// the model's directory prefix ("./" when it is empty, the working
/// directory), then each of `mapFolders` as the user gave it
/// ("models/, maps, /srv/textures/").
std::string mapFoldersSearched(const std::string& modelPrefix, const std::vector<std::string>& mapFolders);

/// @brief The span of one load (a model and its maps), within which the
/// lookups ignoring case of its thread list each directory at most once.
///
/// A model names its maps by paths whose case often differs from the files',
/// and many maps may be missing: each such name is matched against a listing
/// of its directory. While a LookupScope lives, every lookup on the thread
/// that made it lists a directory the first time it needs it and reuses that
/// listing unconditionally until the scope ends, so a load costs one listing
/// per directory, not one per name. A file added to a directory after the
/// scope listed it is therefore not seen before the next load. Scopes nest:
/// the outermost one holds the listings and lets them go when it ends. A
/// scope belongs to its thread: make it on the stack, and end scopes in the
/// reverse order of their making.
///
/// Outside scopes and across them, listings come from a cache shared by all
/// threads, which reuses a listing only while its directory is provably
/// unchanged: the same device, inode, and modification and status-change
/// times to the nanosecond, for a listing taken when the directory had last
/// changed at least two seconds before. A listing taken sooner than that is
/// reused only within the scope that took it, since a file added within the
/// file system's timestamp granularity of the listing may leave the times as
/// they were (git's rule for racily clean index entries). On Windows, whose
/// directories have no inode in the C runtime's status, no listing is reused
/// outside the scope that took it.
///
/// Memory: the shared cache keeps at most 64 directories and 8 MiB of names,
/// a scope at most 64 MiB of names (names count twice, as written and lower
/// cased, with their bookkeeping); past a bound the least recently used
/// listings are let go, and a listing larger than a bound alone is not kept.
class LookupScope {
public:
    /// Starts a scope on this thread, or joins the one already started.
    LookupScope();
    /// Ends the scope; the outermost one lets its listings go.
    ~LookupScope();
    LookupScope(const LookupScope&) = delete;
    LookupScope& operator=(const LookupScope&) = delete;

private:
    std::unique_ptr<detail::ScopeListings> owned_; ///< set in the outermost scope only
};

} // namespace kv248
