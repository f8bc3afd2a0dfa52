/*
 * Decides where a batch's files go and whether two names mean the same file. Names are compared in
 * two ways: by letter-folded text, which keeps batchOutputName from giving out two names that
 * differ only in case, and by the file system in sameFile, which falls back to resolved paths when
 * neither file exists. batchOutputName touches no disk; its only memory is the caller's set of
 * folded names, which has to be the same set for the whole batch. The directory and picture-name
 * checks report through error.
 */
#include "OutputNames.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "ToolCli.h"
#include "kv248/platform/PathNames.h"

namespace kv248::tools {

namespace {

// The small letter of a capital among the two-byte UTF-8 letters that case
// folding pairs one to one; the code point itself otherwise.
unsigned lowerOfTwoByteLetter(unsigned code)
{
    // These ranges keep capital and small letter 0x20 apart: U+00C9 gives U+00E9. U+00D7 is the
    // multiplication sign and U+03A2 is unassigned, so both stay as they are.
    if ((code >= 0xC0 && code <= 0xDE && code != 0xD7) || (code >= 0x391 && code <= 0x3AB && code != 0x3A2)
        || (code >= 0x410 && code <= 0x42F))
        return code + 0x20;
    // This Cyrillic row lies 0x50 below its small letters: U+0401 gives U+0451.
    if (code >= 0x400 && code <= 0x40F)
        return code + 0x50;
    // Latin Extended-A pairs its capitals with the next code point, on even
    // ones up to U+0137 and from U+014A, on odd ones between (U+0130 and
    // U+0131, the Turkish i's, and U+0138, kra, have no such pair).
    if ((code >= 0x100 && code <= 0x12F && code % 2 == 0) || (code >= 0x132 && code <= 0x137 && code % 2 == 0)
        || (code >= 0x139 && code <= 0x148 && code % 2 == 1) || (code >= 0x14A && code <= 0x177 && code % 2 == 0)
        || (code >= 0x179 && code <= 0x17E && code % 2 == 1))
        return code + 1;
    // The small letter of U+0178 lies back in Latin-1, so no offset rule above fits it.
    if (code == 0x178)
        return 0xFF;
    return code;
}

// `path` with `.`, `..` and repeated slashes taken out, made absolute
// against the current directory.
std::string normalisedPath(const std::string& path)
{
    std::string whole = path;
    if (whole.empty() || whole[0] != '/') {
        char here[PATH_MAX];
        whole = std::string(::getcwd(here, sizeof here) ? here : ".") + "/" + whole;
    }
    std::vector<std::string> parts;
    // Runs up to and including the end, where the part is empty and skipped. "/a/./b//../c" keeps
    // a and b, drops b at "..", then adds c: "/a/c".
    for (std::size_t from = 0; from <= whole.size();) {
        std::size_t slash = whole.find('/', from);
        if (slash == std::string::npos)
            slash = whole.size();
        const std::string part = whole.substr(from, slash - from);
        if (part == "..") {
            // At the root ".." has nothing to take away and is ignored, as the file system does.
            if (!parts.empty())
                parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        from = slash + 1;
    }
    std::string result;
    for (const std::string& part : parts)
        result += "/" + part;
    return result.empty() ? "/" : result;
}

// The normalised path with its folder resolved through its links where the
// folder exists: the same place named through a link to its folder is one.
std::string placeOf(const std::string& path)
{
    const std::string normal = normalisedPath(path);
    const std::size_t slash = normal.find_last_of('/');
    const std::string folder = slash == 0 ? "/" : normal.substr(0, slash);
    char resolved[PATH_MAX];
    // realpath fails for a folder that does not exist, and the purely textual path then has to do.
    if (!::realpath(folder.c_str(), resolved))
        return normal;
    const std::string real = resolved;
    // The rest already starts with its slash, so a root folder adds nothing; otherwise "/x" would
    // become "//x".
    return (real == "/" ? "" : real) + normal.substr(slash);
}

} // namespace

std::string foldedName(const std::string& name)
{
    std::string folded;
    folded.reserve(name.size());
    for (std::size_t i = 0; i < name.size(); ++i) {
        const auto byte = static_cast<unsigned char>(name[i]);
        if (byte >= 'A' && byte <= 'Z') {
            folded += char(byte - 'A' + 'a');
            continue;
        }
        // Only a lead byte 110xxxxx followed by a continuation byte counts as a pair. Longer
        // sequences and stray bytes fail the test and are copied byte by byte, unchanged.
        const bool twoBytes = (byte & 0xE0) == 0xC0 && i + 1 < name.size()
                              && (static_cast<unsigned char>(name[i + 1]) & 0xC0) == 0x80;
        if (!twoBytes) {
            folded += char(byte);
            continue;
        }
        // Bytes C3 89 give (3 << 6) | 9 = 0xC9, folded to 0xE9 and written back as C3 A9.
        const unsigned code = (unsigned(byte & 0x1F) << 6) | (static_cast<unsigned char>(name[i + 1]) & 0x3F);
        const unsigned lower = code < 0x80 ? code : lowerOfTwoByteLetter(code);
        if (lower == code) {
            folded += name.substr(i, 2);
        } else {
            folded += char(0xC0 | (lower >> 6));
            folded += char(0x80 | (lower & 0x3F));
        }
        // The pair's second byte is used up here; the loop's own step passes the first.
        ++i;
    }
    return folded;
}

bool sameFile(const std::string& a, const std::string& b)
{
    struct stat first;
    struct stat second;
    const bool firstThere = ::stat(a.c_str(), &first) == 0;
    const bool secondThere = ::stat(b.c_str(), &second) == 0;
    if (firstThere && secondThere)
        return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
    // A file that exists cannot be one that does not, so paths are compared only when both are
    // missing.
    if (firstThere != secondThere)
        return false;
    return placeOf(a) == placeOf(b);
}

std::string batchOutputName(const std::string& directory, const std::string& model, const std::string& extension,
                            std::set<std::string>& used)
{
    return batchOutputName(directory, model, std::vector<std::string>{extension}, used);
}

std::string batchOutputName(const std::string& directory, const std::string& model,
                            const std::vector<std::string>& extensions, std::set<std::string>& used)
{
    // An empty directory gets no separator: "/" would move the files from the current directory to
    // the root.
    const std::string separator = directory.empty() || directory.back() == '/' ? "" : "/";
    const std::string base = directory + separator + stemOf(model);
    for (int n = 1;; ++n) {
        const std::string stem = n == 1 ? base : base + "-" + std::to_string(n);
        // One taken extension rules out the whole stem, so files that belong together share a
        // number. With "jeep.bin" in used, a model Jeep written as .gltf and .bin becomes Jeep-2
        // for both.
        if (std::any_of(extensions.begin(), extensions.end(),
                        [&](const std::string& extension) { return used.count(foldedName(stem + extension)) != 0; }))
            continue;
        for (const std::string& extension : extensions)
            used.insert(foldedName(stem + extension));
        return stem + (extensions.empty() ? std::string() : extensions.front());
    }
}

int prepareBatchDirectory(const std::string& directory, const std::string& noun,
                          const std::vector<std::string>& fileExtensions, std::string& error)
{
    // A trailing slash says "a directory"; without it the name is looked at
    // as it is.
    std::string name = directory;
    // Stops at one character so that "/" itself survives.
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
    // Reached only when nothing is found under the name, so an existing directory called "out.png"
    // has already been accepted above.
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
        // EEXIST is named outright because errno says nothing useful when stat succeeded but found
        // something other than a directory.
        error = "cannot make the directory " + directory + ": " + std::strerror(EEXIST);
        return exitFailed;
    }
    return exitDone;
}

bool checkPictureName(const std::string& option, const std::string& path, std::string& error,
                      const std::string& extension, const std::string& format)
{
    struct stat info;
    // A name that stat cannot find falls through to the extension test, since writing it would
    // make a regular file.
    if (::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode))
        return true;
    if (hasExtension(path, extension))
        return true;
    error = option + ": " + path + " does not end in " + extension + " (the picture is a " + format + " file)";
    return false;
}

} // namespace kv248::tools
