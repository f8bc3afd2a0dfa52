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
#include <vector>

#include "kv248/model/Model3dsFile.h"
#include "kv248/platform/FileOpen.h"
#include "kv248/platform/PathNames.h"

namespace kv248::tools {

namespace {

bool isPipe(const std::string& path)
{
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 && S_ISFIFO(info.st_mode);
}

} // namespace

bool checkModelPath(const std::string& path, std::string& error)
{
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

std::vector<std::string> listModels(const std::vector<std::string>& names, std::vector<std::string>& problems)
{
    std::vector<std::string> models;
    for (const std::string& name : names) {
        if (!isDirectory(name)) {
            std::string error;
            if (checkModelPath(name, error))
                models.push_back(name);
            else
                problems.push_back(error);
            continue;
        }
        DIR* directory = ::opendir(name.c_str());
        if (!directory) {
            problems.push_back("cannot open " + name + ": " + std::strerror(errno));
            continue;
        }
        std::vector<std::string> found;
        while (const dirent* entry = ::readdir(directory)) {
            const std::string file = entry->d_name;
            const std::string path = name + (name.back() == '/' ? "" : "/") + file;
            struct stat fileInfo;
            if (hasExtension(file, ".3ds") && ::stat(path.c_str(), &fileInfo) == 0 && S_ISREG(fileInfo.st_mode))
                found.push_back(path);
        }
        ::closedir(directory);
        if (found.empty())
            problems.push_back(name + ": no 3DS files in it");
        std::sort(found.begin(), found.end());
        models.insert(models.end(), found.begin(), found.end());
    }
    return models;
}

std::vector<BatchEntry> listBatch(const std::vector<std::string>& names)
{
    std::vector<BatchEntry> entries;
    for (const std::string& name : names) {
        std::vector<std::string> problems;
        for (std::string& model : listModels({name}, problems))
            entries.push_back({std::move(model), {}, {}});
        for (std::string& problem : problems)
            entries.push_back({{}, name, std::move(problem)});
    }
    return entries;
}

bool readModelFile(const std::string& path, Model3dsFile& file, std::string& error)
{
    std::string why;
    if (!isPipe(path)) {
        if (file.read(path, &why))
            return true;
        error = "cannot open " + path + ": " + why;
        return false;
    }
    // A stream the user chose: its open waits for a writer, and it is read
    // no further than its first chunk says.
    std::FILE* stream = std::fopen(path.c_str(), "rb");
    if (!stream) {
        error = "cannot open " + path + ": " + std::strerror(errno);
        return false;
    }
    const bool read = file.read(stream, &why);
    std::fclose(stream);
    if (!read)
        error = "cannot read " + path + ": " + why;
    return read;
}

} // namespace kv248::tools
