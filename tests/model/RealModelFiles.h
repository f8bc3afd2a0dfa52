/// @file
/// @brief Every real 3DS file the tests can find: the test data's, and where present the collection's and the installed gl-117 game's.
#pragma once

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace kv248::test {

/// The `.3ds` files (any letter case) below `directory`, in name order;
/// none when it is not there.
inline std::vector<std::string> modelFilesBelow(const std::string& directory)
{
    std::vector<std::string> files;
    std::error_code error;
    for (std::filesystem::recursive_directory_iterator it(directory, error), end; !error && it != end;
         it.increment(error)) {
        std::string extension = it->path().extension().string();
        std::transform(extension.begin(), extension.end(), extension.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (it->is_regular_file() && extension == ".3ds")
            files.push_back(it->path().string());
    }
    std::sort(files.begin(), files.end());
    return files;
}

/// The 3DS files of the test data, and where they are present those of the
/// collection beside the repository (KV248_SHARED_MODELS_DIR) and of the
/// installed gl-117 game. The collection holds copies of some test files:
/// each file comes once, by name and size.
inline std::vector<std::string> everyRealModelFile()
{
    std::vector<std::string> files;
    std::set<std::pair<std::string, std::uintmax_t>> seen;
    for (const std::string& directory : {std::string(KV248_TEST_DATA_DIR) + "/3ds", std::string(KV248_SHARED_MODELS_DIR),
                                         std::string("/usr/share/games/gl-117/models")})
        for (const std::string& file : modelFilesBelow(directory))
            if (seen.emplace(std::filesystem::path(file).filename().string(), std::filesystem::file_size(file)).second)
                files.push_back(file);
    return files;
}

} // namespace kv248::test
