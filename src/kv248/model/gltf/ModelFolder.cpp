/*
 * Turns a URI from a model into a path to read. The URI is percent-decoded first and judged in
 * that form, then either joined to the directory prefix or cut to its file name and looked up
 * through findMapFile.
 */
#include "kv248/model/gltf/ModelFolder.h"

#include <utility>

#include "kv248/platform/FileLookup.h"
#include "kv248/platform/PathNames.h"

namespace kv248::detail {

ModelFolder::ModelFolder(std::string directoryPrefix, std::vector<std::string> mapFolders)
    : directoryPrefix_(std::move(directoryPrefix)), mapFolders_(std::move(mapFolders))
{
}

std::string ModelFolder::percentDecoded(const std::string& uri)
{
    const auto hex = [](char c) {
        return c >= '0' && c <= '9'   ? c - '0'
               : c >= 'a' && c <= 'f' ? c - 'a' + 10
               : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                      : -1;
    };
    std::string name;
    for (std::size_t i = 0; i < uri.size(); ++i) {
        // A percent sign without two hex digits after it stays as written: "50%.png" is kept,
        // while "a%20b" becomes "a b".
        if (uri[i] == '%' && i + 2 < uri.size() && hex(uri[i + 1]) >= 0 && hex(uri[i + 2]) >= 0) {
            name += char(hex(uri[i + 1]) * 16 + hex(uri[i + 2]));
            i += 2;
        } else {
            name += uri[i];
        }
    }
    return name;
}

bool ModelFolder::climbsOut(const std::string& name)
{
    // The depth below the folder, component by component: "." stays, ".."
    // goes up, anything else (an empty component of "a//b" included as
    // nothing) goes down.
    long long depth = 0;
    std::size_t begin = 0;
    while (begin <= name.size()) {
        std::size_t end = name.find('/', begin);
        if (end == std::string::npos)
            end = name.size();
        const std::string component = name.substr(begin, end - begin);
        if (component == "..") {
            // Tested at each step, not at the end: "../a/b" would finish at depth 1 although it
            // leaves the folder at once, while "a/../b" goes 1, 0, 1 and stays.
            if (--depth < 0)
                return true;
        } else if (!component.empty() && component != ".") {
            ++depth;
        }
        begin = end + 1;
    }
    return false;
}

ModelFolder::Found ModelFolder::find(const std::string& uri) const
{
    Found found;
    found.name = percentDecoded(uri);
    std::string name = found.name;
    const bool fileUri = name.compare(0, 7, "file://") == 0;
    if (fileUri) {
        name = name.substr(7);
    } else {
        // Another scheme ("http://...") names no file here.
        const std::size_t colon = name.find(':');
        // Without a slash, find gives npos, which is greater than any colon's position, so
        // "data:x" also returns here, with an empty path and `inside` still true. "a/b:c" has its
        // slash first and goes on as a relative name.
        if (colon != std::string::npos && name.find('/') > colon)
            return found;
    }
    found.inside = !fileUri && !name.empty() && name[0] != '/' && !climbsOut(name);
    if (found.inside) {
        found.path = directoryPrefix_ + name;
        return found;
    }
    const std::string alone = fileNameOf(name);
    if (!alone.empty() && alone != "." && alone != "..")
        found.path = findMapFile(directoryPrefix_, mapFolders_, alone, false);
    return found;
}

std::string ModelFolder::searched() const
{
    return mapFoldersSearched(directoryPrefix_, mapFolders_);
}

} // namespace kv248::detail
