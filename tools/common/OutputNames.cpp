#include "OutputNames.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "ToolCli.h"
#include "kv248/platform/PathNames.h"

namespace kv248::tools {

std::string batchOutputName(const std::string& directory, const std::string& model, const std::string& extension,
                            std::set<std::string>& used)
{
    return batchOutputName(directory, model, std::vector<std::string>{extension}, used);
}

std::string batchOutputName(const std::string& directory, const std::string& model,
                            const std::vector<std::string>& extensions, std::set<std::string>& used)
{
    const std::string separator = directory.empty() || directory.back() == '/' ? "" : "/";
    const std::string base = directory + separator + stemOf(model);
    for (int n = 1;; ++n) {
        const std::string stem = n == 1 ? base : base + "-" + std::to_string(n);
        if (std::any_of(extensions.begin(), extensions.end(),
                        [&](const std::string& extension) { return used.count(stem + extension) != 0; }))
            continue;
        for (const std::string& extension : extensions)
            used.insert(stem + extension);
        return stem + (extensions.empty() ? std::string() : extensions.front());
    }
}

int prepareBatchDirectory(const std::string& directory, const std::string& noun,
                          const std::vector<std::string>& fileExtensions, std::string& error)
{
    // A trailing slash says "a directory"; without it the name is looked at
    // as it is.
    std::string name = directory;
    while (name.size() > 1 && name.back() == '/')
        name.pop_back();
    const bool slashed = name.size() != directory.size();
    struct stat info;
    if (::stat(name.c_str(), &info) == 0) {
        if (S_ISDIR(info.st_mode))
            return exitDone;
        error = "bad arguments: " + directory + " is not a directory, and several " + noun + " need one";
        return exitBadInput;
    }
    if (!slashed)
        for (const std::string& extension : fileExtensions)
            if (hasExtension(name, extension)) {
                error = "bad arguments: " + directory + " ends in " + extension + ", and several " + noun
                        + " need a directory (write " + directory + "/ to make one of that name)";
                return exitBadInput;
            }
    if (::mkdir(name.c_str(), 0777) != 0 && errno != EEXIST) {
        error = "cannot make the directory " + directory + ": " + std::strerror(errno);
        return exitFailed;
    }
    // Made meanwhile by someone else, or a dangling link there.
    if (::stat(name.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        error = "cannot make the directory " + directory + ": " + std::strerror(EEXIST);
        return exitFailed;
    }
    return exitDone;
}

bool checkPictureName(const std::string& option, const std::string& path, std::string& error,
                      const std::string& extension, const std::string& format)
{
    struct stat info;
    if (::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode))
        return true;
    if (hasExtension(path, extension))
        return true;
    error = option + ": " + path + " does not end in " + extension + " (the picture is a " + format + " file)";
    return false;
}

} // namespace kv248::tools
