#include "kv248/platform/FileLookup.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>

#include "kv248/platform/FileOpen.h"

namespace kv248 {

namespace {

namespace fs = std::filesystem;

char lowerAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

bool equalIgnoringCase(const std::string& a, const std::string& b)
{
    return a.size() == b.size()
        && std::equal(a.begin(), a.end(), b.begin(),
                      [](char x, char y) { return lowerAscii(x) == lowerAscii(y); });
}

bool isPresent(const fs::path& path)
{
    std::error_code error;
    return fs::symlink_status(path, error).type() != fs::file_type::not_found && !error;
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
        const fs::path directory = found.empty() ? fs::path(".") : found;
        std::error_code error;
        std::vector<std::string> matches;
        for (fs::directory_iterator it(directory, error), end; !error && it != end; it.increment(error)) {
            std::string entry = it->path().filename().string();
            if (equalIgnoringCase(entry, name))
                matches.push_back(std::move(entry));
        }
        if (matches.empty())
            return {};
        found /= *std::min_element(matches.begin(), matches.end());
    }
    return found.string();
}

std::FILE* openFileIgnoringCase(const std::string& preferred, const std::string& given)
{
    if (!preferred.empty())
        if (std::FILE* file = openRegularFile(preferred))
            return file;
    if (given.empty())
        return nullptr;
    if (given != preferred)
        if (std::FILE* file = openRegularFile(given))
            return file;
    const std::string match = findPathIgnoringCase(given);
    return match.empty() ? nullptr : openRegularFile(match);
}

} // namespace kv248
