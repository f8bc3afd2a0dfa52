/*
 * Turns the names a user gives into model paths and lines that say why a name gives none.
 * listBatch passes names to listModels one at a time; a directory goes on to modelsUnder, anything
 * else to checkModelPath. Problems are collected in the caller's list, so one bad name does not
 * stop the others. Files met in a directory walk are chosen by type and name alone, without being
 * opened.
 */
#include "ModelFile.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <utility>
#include <vector>

#include "kv248/platform/FileOpen.h"
#include "kv248/platform/PathNames.h"

namespace kv248::tools {

// A name without an extension counts as 3DS too, so this alone cannot pick the 3DS files of a
// folder; isModelName tests for .3ds itself.
ModelFormat modelFormatOf(const std::string& path)
{
    return hasExtension(path, ".glb") || hasExtension(path, ".gltf") ? ModelFormat::gltf : ModelFormat::threeDs;
}

bool isPipe(const std::string& path)
{
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 && S_ISFIFO(info.st_mode);
}

bool checkModelPath(const std::string& path, std::string& error)
{
    // Opening a FIFO to read waits for a writer, and closing it again could leave that writer
    // without a reader, so a pipe is accepted by its type alone.
    if (isPipe(path))
        return true;
    std::string why;
    if (std::FILE* file = openRegularFile(path, &why)) {
        std::fclose(file);
        return true;
    }
    error = "cannot open " + path + ": " + why;
    return false;
}

bool isDirectory(const std::string& path)
{
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

namespace {

bool isModelName(const std::string& name, const Listing& listing)
{
    return hasExtension(name, ".3ds") || (listing.gltf && modelFormatOf(name) == ModelFormat::gltf);
}

// One directory's entries, "." and ".." left out, in name order; false with
// the system's reason when it cannot be read.
bool entriesOf(const std::string& directory, std::vector<std::string>& entries, std::string& why)
{
    DIR* listing = ::opendir(directory.c_str());
    if (!listing) {
        why = std::strerror(errno);
        return false;
    }
    // readdir returns null both at the end and on an error, and only an error sets errno; clearing
    // it first tells the two apart.
    errno = 0;
    while (const dirent* entry = ::readdir(listing)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..")
            entries.push_back(name);
    }
    // Kept before closedir, which may change errno.
    const int error = errno;
    ::closedir(listing);
    if (error != 0) {
        why = std::strerror(error);
        return false;
    }
    // Directory order is arbitrary. The comparison is by bytes, so "B.3ds" comes before "a.3ds".
    std::sort(entries.begin(), entries.end());
    return true;
}

// The models of the directory `top` (of its subdirectories too when
// recursive), depth first in name order. Each directory is known by its
// device and inode, so that one reached again through a link is not walked
// twice: a loop of links ends. The walk keeps its own stack, however deep
// the tree.
std::vector<std::string> modelsUnder(const std::string& top, const Listing& listing,
                                     std::vector<std::string>& problems)
{
    // A directory being walked; `next` is where its listing resumes once a subdirectory entered
    // from it is done.
    struct Level {
        std::string path;
        std::vector<std::string> entries;
        std::size_t next = 0;
    };
    std::vector<std::string> found;
    // Starts empty on each call, so a directory named twice on the command line is listed twice.
    std::set<std::pair<dev_t, ino_t>> walked;
    std::vector<Level> stack;
    const auto enter = [&](const std::string& path, const struct stat& info) {
        if (!walked.insert({info.st_dev, info.st_ino}).second)
            return;
        Level level;
        level.path = path;
        std::string why;
        // A directory that cannot be read stays in `walked`, so a second link to it adds no second
        // problem. Names read before the failure are dropped with the level.
        if (!entriesOf(path, level.entries, why)) {
            problems.push_back("cannot open " + path + ": " + why);
            return;
        }
        stack.push_back(std::move(level));
    };
    struct stat info;
    if (::stat(top.c_str(), &info) != 0) {
        problems.push_back("cannot open " + top + ": " + std::strerror(errno));
        return found;
    }
    enter(top, info);
    while (!stack.empty()) {
        Level& level = stack.back();
        if (level.next == level.entries.size()) {
            stack.pop_back();
            continue;
        }
        // Copies: entering a subdirectory grows the stack under `level`.
        const std::string name = level.entries[level.next++];
        const std::string path = joinPath(level.path, name);
        // A dangling link, or a file removed since the listing, is passed over without a problem
        // line.
        if (::stat(path.c_str(), &info) != 0)
            continue;
        // The type counts as well as the name: a directory called old.3ds is no model, but is
        // walked when the listing is recursive.
        if (S_ISREG(info.st_mode) && isModelName(name, listing))
            found.push_back(path);
        else if (S_ISDIR(info.st_mode) && listing.recursive)
            enter(path, info);
    }
    return found;
}

} // namespace

std::vector<std::string> listModels(const std::vector<std::string>& names, std::vector<std::string>& problems,
                                    const Listing& listing)
{
    std::vector<std::string> models;
    for (const std::string& name : names) {
        if (!isDirectory(name)) {
            std::string error;
            // Comes before the path check, so a .glb name is refused for its format even when no
            // such file exists.
            if (!listing.gltf && modelFormatOf(name) == ModelFormat::gltf)
                problems.push_back(name + ": a glTF file; only 3DS files are read here");
            else if (checkModelPath(name, error))
                models.push_back(name);
            else
                problems.push_back(error);
            continue;
        }
        std::vector<std::string> walkProblems;
        std::vector<std::string> found = modelsUnder(name, listing, walkProblems);
        // A walk that reported a problem has already said why it found nothing.
        if (found.empty() && walkProblems.empty())
            problems.push_back(name + (listing.gltf ? ": no model files in it" : ": no 3DS files in it"));
        problems.insert(problems.end(), walkProblems.begin(), walkProblems.end());
        models.insert(models.end(), found.begin(), found.end());
    }
    return models;
}

std::vector<BatchEntry> listBatch(const std::vector<std::string>& names, const Listing& listing)
{
    std::vector<BatchEntry> entries;
    for (const std::string& name : names) {
        // A fresh list for each name keeps its problems at that name's place. When a directory
        // gives both, its models come first: one model and one unreadable subdirectory make two
        // entries, the model and then the problem.
        std::vector<std::string> problems;
        for (std::string& model : listModels({name}, problems, listing))
            entries.push_back({std::move(model), {}, {}});
        for (std::string& problem : problems)
            entries.push_back({{}, name, std::move(problem)});
    }
    return entries;
}

// Relies on listBatch leaving `problem` empty for models alone; an empty batch gives false.
bool anyModel(const std::vector<BatchEntry>& entries)
{
    return std::any_of(entries.begin(), entries.end(), [](const BatchEntry& entry) { return entry.problem.empty(); });
}

} // namespace kv248::tools
