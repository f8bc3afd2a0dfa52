#include "kv248/platform/FileLookup.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <list>
#include <map>
#include <mutex>
#include <system_error>
#include <tuple>
#include <utility>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "kv248/platform/FileLookupTesting.h"
#include "kv248/platform/FileOpen.h"
#include "kv248/platform/PathNames.h"

namespace kv248 {

namespace {

namespace fs = std::filesystem;

constexpr detail::ListingLimits defaultLimits{64, std::size_t(8) << 20, std::size_t(64) << 20};

// A change made within this long of a listing may leave the directory's times
// as they were: file systems stamp in steps of up to 2 s (FAT), and kernels
// take the time from a clock that lags by a tick.
constexpr std::int64_t racyNanoseconds = 2'000'000'000;

std::atomic<std::uint64_t> listingsTaken{0};

bool isPresent(const fs::path& path)
{
    std::error_code error;
    return fs::symlink_status(path, error).type() != fs::file_type::not_found && !error;
}

// Which directory a listing is of: its device and inode where the system
// gives them (so that every spelling of a path shares one listing), else its
// absolute, lexically normal path.
struct DirectoryKey {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::string path;

    bool operator<(const DirectoryKey& other) const
    {
        return std::tie(device, inode, path) < std::tie(other.device, other.inode, other.path);
    }
};

// The times that change with a directory's entries, in nanoseconds since the
// epoch; unknown where they cannot be trusted to.
struct DirectoryTimes {
    bool known = false;
    std::int64_t modified = 0;
    std::int64_t changed = 0;

    bool operator==(const DirectoryTimes& other) const
    {
        return known && other.known && modified == other.modified && changed == other.changed;
    }
};

std::int64_t wallClockNanoseconds()
{
    using namespace std::chrono;
    return duration_cast<nanoseconds>(system_clock::now().time_since_epoch()).count();
}

// Who `directory` is and when it last changed; false when it cannot be
// looked at (then it cannot be listed either).
bool identify(const fs::path& directory, DirectoryKey& key, DirectoryTimes& times)
{
#ifdef _WIN32
    // Windows resolves "." and ".." by the letters of a path, so that the
    // normal form names the directory the system would list.
    std::error_code error;
    fs::path normal = fs::absolute(directory, error).lexically_normal();
    if (error)
        normal = directory;
    else if (!normal.has_filename() && normal.has_relative_path())
        normal = normal.parent_path(); // "a/." became "a/"
    key.path = normal.generic_string();
    times.known = false;
    return true;
#else
    struct stat status;
    if (::stat(directory.c_str(), &status) != 0)
        return false;
    key.device = std::uint64_t(status.st_dev);
    key.inode = std::uint64_t(status.st_ino);
    times.known = true;
    times.modified = std::int64_t(status.st_mtim.tv_sec) * 1'000'000'000 + status.st_mtim.tv_nsec;
    times.changed = std::int64_t(status.st_ctim.tv_sec) * 1'000'000'000 + status.st_ctim.tv_nsec;
    return true;
#endif
}

// The names of one directory as (lower-cased name, name), sorted: the names
// that match one name ignoring case are neighbours, the first in byte order
// first.
struct Listing {
    std::vector<std::pair<std::string, std::string>> entries;
    DirectoryTimes times;  // as they were just before the listing
    bool complete = false; // read to its end without an error
    bool reusable = false; // may be reused outside the scope that took it
    std::size_t bytes = 0;

    const std::string* find(const std::string& name) const
    {
        std::pair<std::string, std::string> wanted(lowerCasedAscii(name), std::string());
        const auto it = std::lower_bound(entries.begin(), entries.end(), wanted);
        return it != entries.end() && it->first == wanted.first ? &it->second : nullptr;
    }
};

using ListingPtr = std::shared_ptr<const Listing>;

// `times` must be read before the listing starts and `now` before `times`:
// any change after that moves the times away from what is kept.
ListingPtr takeListing(const fs::path& directory, const DirectoryTimes& times, std::int64_t now)
{
    ++listingsTaken;
    auto listing = std::make_shared<Listing>();
    std::error_code error;
    for (fs::directory_iterator it(directory, error), end; !error && it != end; it.increment(error)) {
        std::string name = it->path().filename().string();
        listing->entries.emplace_back(lowerCasedAscii(name), std::move(name));
    }
    std::sort(listing->entries.begin(), listing->entries.end());
    listing->times = times;
    listing->complete = !error;
    listing->reusable = listing->complete && times.known && times.modified < now - racyNanoseconds;
    listing->bytes = sizeof(Listing);
    for (const auto& entry : listing->entries)
        listing->bytes += sizeof(entry) + entry.first.size() + entry.second.size();
    return listing;
}

// Listings by directory, the least recently used let go first past a
// number of directories or of bytes.
class ListingTable {
public:
    ListingPtr find(const DirectoryKey& key)
    {
        const auto it = index_.find(key);
        if (it == index_.end())
            return nullptr;
        order_.splice(order_.end(), order_, it->second);
        return it->second->second;
    }

    void keep(const DirectoryKey& key, ListingPtr listing, std::size_t maxDirectories, std::size_t maxBytes)
    {
        forget(key);
        if (maxDirectories == 0 || listing->bytes > maxBytes)
            return;
        bytes_ += listing->bytes;
        order_.emplace_back(key, std::move(listing));
        index_.emplace(key, std::prev(order_.end()));
        trim(maxDirectories, maxBytes);
    }

    void trim(std::size_t maxDirectories, std::size_t maxBytes)
    {
        while (!order_.empty() && (order_.size() > maxDirectories || bytes_ > maxBytes))
            forget(order_.front().first);
    }

private:
    using Order = std::list<std::pair<DirectoryKey, ListingPtr>>;

    void forget(const DirectoryKey& key)
    {
        const auto it = index_.find(key);
        if (it == index_.end())
            return;
        bytes_ -= it->second->second->bytes;
        order_.erase(it->second);
        index_.erase(it);
    }

    Order order_; // least recently used first
    std::map<DirectoryKey, Order::iterator> index_;
    std::size_t bytes_ = 0;
};

// The listings shared by every thread, and the bounds in force.
class SharedListings {
public:
    static SharedListings& instance()
    {
        static SharedListings shared;
        return shared;
    }

    // The kept listing of `key` when the directory still has the times it
    // had when listed.
    ListingPtr reuse(const DirectoryKey& key, const DirectoryTimes& times)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ListingPtr listing = table_.find(key);
        return listing && listing->times == times ? listing : nullptr;
    }

    void keep(const DirectoryKey& key, ListingPtr listing)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        table_.keep(key, std::move(listing), limits_.cachedDirectories, limits_.cachedBytes);
    }

    detail::ListingLimits limits()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return limits_;
    }

    detail::ListingLimits setLimits(const detail::ListingLimits& limits)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const detail::ListingLimits previous = limits_;
        limits_ = limits;
        table_.trim(limits_.cachedDirectories, limits_.cachedBytes);
        return previous;
    }

private:
    std::mutex mutex_;
    ListingTable table_;
    detail::ListingLimits limits_ = defaultLimits;
};

} // namespace

namespace detail {

// What the outermost scope of a thread holds.
struct ScopeListings {
    ListingTable table;
};

} // namespace detail

namespace {

thread_local detail::ScopeListings* currentScope = nullptr;

// The listing to match names of `directory` against: the scope's, else the
// shared cache's while the directory is unchanged, else a new one. Null when
// the directory cannot be looked at.
ListingPtr listingOf(const fs::path& directory)
{
    const std::int64_t now = wallClockNanoseconds();
    DirectoryKey key;
    DirectoryTimes times;
    if (!identify(directory, key, times))
        return nullptr;
    detail::ScopeListings* scope = currentScope;
    if (scope)
        if (ListingPtr listing = scope->table.find(key))
            return listing;
    SharedListings& shared = SharedListings::instance();
    ListingPtr listing = shared.reuse(key, times);
    if (!listing) {
        listing = takeListing(directory, times, now);
        if (listing->reusable)
            shared.keep(key, listing);
    }
    if (scope && listing->complete)
        scope->table.keep(key, listing, std::size_t(-1), shared.limits().scopeBytes);
    return listing;
}

} // namespace

std::string findPathIgnoringCase(const std::string& path)
{
    if (path.empty())
        return {};
    const fs::path wanted(path);
    fs::path found = wanted.root_path();
    for (const fs::path& part : wanted.relative_path()) {
        const std::string name = part.string();
        if (name.empty())
            continue; // a trailing separator
        fs::path candidate = found / part;
        if (name == "." || name == ".." || isPresent(candidate)) {
            found = std::move(candidate);
            continue;
        }
        const ListingPtr listing = listingOf(found.empty() ? fs::path(".") : found);
        const std::string* match = listing ? listing->find(name) : nullptr;
        if (!match)
            return {};
        found /= *match;
    }
    return found.string();
}

std::FILE* openFileIgnoringCase(const std::string& preferred, const std::string& given, std::string* opened)
{
    const auto open = [opened](const std::string& path) {
        std::FILE* file = openRegularFile(path);
        if (file && opened)
            *opened = path;
        return file;
    };
    if (!preferred.empty())
        if (std::FILE* file = open(preferred))
            return file;
    if (given.empty())
        return nullptr;
    if (given != preferred)
        if (std::FILE* file = open(given))
            return file;
    const std::string match = findPathIgnoringCase(given);
    return match.empty() ? nullptr : open(match);
}

std::string findFileIgnoringCase(const std::string& preferred, const std::string& given)
{
    std::string found;
    if (std::FILE* file = openFileIgnoringCase(preferred, given, &found))
        std::fclose(file);
    return found;
}

namespace {

/// A folder of findMapFile's places: beside the model (the prefix joined as
/// it is), else a map folder, ready to have a name joined to it.
struct MapPlace {
    std::string prefix;
    bool mapFolder = false;
};

std::vector<MapPlace> mapPlacesOf(const std::string& modelPrefix, const std::vector<std::string>& mapFolders)
{
    std::vector<MapPlace> places{{modelPrefix, false}};
    for (const std::string& folder : mapFolders)
        places.push_back({joinPath(folder, ""), true});
    return places;
}

/// `name` in one place: joined as it is, and in a map folder also by its
/// file name alone when it has folders of its own.
std::string findInPlace(const MapPlace& place, const std::string& name, bool lowerCasedFirst)
{
    const auto find = [&](const std::string& path) {
        return findFileIgnoringCase(lowerCasedFirst ? lowerCasedAscii(path) : path, path);
    };
    std::string found = find(place.prefix + name);
    const std::size_t separator = name.find_last_of("/\\");
    if (found.empty() && place.mapFolder && separator != std::string::npos)
        found = find(place.prefix + name.substr(separator + 1));
    return found;
}

} // namespace

std::string findMapFile(const std::string& modelPrefix, const std::vector<std::string>& mapFolders,
                        const std::string& name, bool lowerCasedFirst)
{
    for (const MapPlace& place : mapPlacesOf(modelPrefix, mapFolders)) {
        std::string found = findInPlace(place, name, lowerCasedFirst);
        if (!found.empty())
            return found;
    }
    return {};
}

std::string findMapStandIn(const std::string& modelPrefix, const std::vector<std::string>& mapFolders,
                           const std::string& name, const std::vector<std::string>& suffixes,
                           bool lowerCasedFirst)
{
    // The extension is what follows the last dot of the file name itself,
    // never a dot of a folder ("maps.v2\\wood"); a name that starts with its
    // only dot is all stem.
    const std::size_t separator = name.find_last_of("/\\");
    const std::size_t fileStart = separator == std::string::npos ? 0 : separator + 1;
    const std::size_t dot = name.find_last_of('.');
    const bool hasExtension = dot != std::string::npos && dot > fileStart;
    const std::string stem = hasExtension ? name.substr(0, dot) : name;
    const std::string extension = hasExtension ? name.substr(dot) : std::string();
    if (stem.size() <= fileStart)
        return {};
    for (const MapPlace& place : mapPlacesOf(modelPrefix, mapFolders))
        for (const std::string& suffix : suffixes) {
            if (equalIgnoringAsciiCase(suffix, extension))
                continue;
            std::string found = findInPlace(place, stem + suffix, lowerCasedFirst);
            if (!found.empty())
                return found;
        }
    return {};
}

std::string mapFoldersSearched(const std::string& modelPrefix, const std::vector<std::string>& mapFolders)
{
    const auto folderOf = [](const std::string& prefix) { return prefix.empty() ? std::string("./") : prefix; };
    std::string folders = folderOf(modelPrefix);
    for (const std::string& folder : mapFolders)
        folders += ", " + folderOf(folder);
    return folders;
}

LookupScope::LookupScope()
{
    if (!currentScope) {
        owned_ = std::make_unique<detail::ScopeListings>();
        currentScope = owned_.get();
    }
}

LookupScope::~LookupScope()
{
    if (owned_ && currentScope == owned_.get())
        currentScope = nullptr;
}

namespace detail {

std::uint64_t directoryListingsTaken()
{
    return listingsTaken.load();
}

ListingLimits setListingLimits(const ListingLimits& limits)
{
    return SharedListings::instance().setLimits(limits);
}

} // namespace detail

} // namespace kv248
