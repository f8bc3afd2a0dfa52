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

#include "kv248/platform/FileOpen.h"

namespace kv248::tools {

namespace {

// More than any 3DS file holds (the format's lengths are 32-bit).
constexpr std::uint64_t maxPipedModel = std::uint64_t(1) << 32;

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

bool has3dsExtension(const std::string& name)
{
    if (name.size() < 4)
        return false;
    std::string end = name.substr(name.size() - 4);
    std::transform(end.begin(), end.end(), end.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return end == ".3ds";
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
            if (has3dsExtension(file) && ::stat(path.c_str(), &fileInfo) == 0 && S_ISREG(fileInfo.st_mode))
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

ModelFile::~ModelFile()
{
    if (copyDirectory_.empty())
        return;
    std::remove(loadPath_.c_str());
    ::rmdir(copyDirectory_.c_str());
}

bool ModelFile::open(const std::string& path, std::string& error)
{
    if (!isPipe(path)) {
        if (!checkModelPath(path, error))
            return false;
        loadPath_ = path;
        return true;
    }
    std::vector<unsigned char> bytes;
    std::string why;
    if (!readWholeFile(path, bytes, why, maxPipedModel)) {
        error = "cannot read " + path + ": " + why;
        return false;
    }
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/kv248-model-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (!::mkdtemp(name.data())) {
        error = "cannot read " + path + ": no temporary directory: " + std::strerror(errno);
        return false;
    }
    copyDirectory_ = name.data();
    loadPath_ = copyDirectory_ + "/model.3ds";
    std::FILE* copy = std::fopen(loadPath_.c_str(), "wb");
    bool kept = copy != nullptr;
    if (copy) {
        // An empty pipe leaves an empty vector, whose data() may be null.
        kept = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), copy) == bytes.size();
        kept = std::fclose(copy) == 0 && kept;
    }
    if (!kept)
        error = "cannot read " + path + ": cannot keep a copy: " + std::strerror(errno);
    return kept;
}

} // namespace kv248::tools
