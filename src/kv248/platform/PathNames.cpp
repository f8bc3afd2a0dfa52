/*
 * Takes names and paths apart by character searches alone, without asking the file system. Case
 * folding goes through one byte-wise helper, which hasExtension reaches by way of
 * equalIgnoringAsciiCase. openableDirectoryOf builds on directoryOf and stemOf on fileNameOf;
 * directoryOf and fileNameOf cut at the same slash, so their results joined give the path back.
 */
#include "kv248/platform/PathNames.h"

#include <algorithm>

namespace kv248 {

namespace {

char lowerAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

} // namespace

std::string lowerCasedAscii(std::string text)
{
    for (char& c : text)
        c = lowerAscii(c);
    return text;
}

bool equalIgnoringAsciiCase(const std::string& a, const std::string& b)
{
    // Sizes are compared first because std::equal reads as many characters of b as a has.
    return a.size() == b.size()
        && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return lowerAscii(x) == lowerAscii(y); });
}

UnquotedRun firstUnquotedRun(const std::string& name)
{
    if (name.find('"') == std::string::npos)
        return {0, name.size()};
    const std::size_t begin = name.find_first_not_of('"');
    if (begin == std::string::npos)
        return {name.size(), 0};
    const std::size_t end = name.find('"', begin);
    // For "ab"c, quotes included, begin is 1 and end is 3, so the length is 2 and the c is
    // dropped.
    return {begin, (end == std::string::npos ? name.size() : end) - begin};
}

std::string withoutQuotes(const std::string& name)
{
    const UnquotedRun run = firstUnquotedRun(name);
    return name.substr(run.begin, run.length);
}

std::string directoryPrefixOf(const std::string& name)
{
    // An empty name also leaves here, before size() - 1 could wrap round.
    if (name.find_first_of("/\\") == std::string::npos)
        return {};
    // Leftwards from the last character, each time looking at the one just
    // before: the last character itself is never the separator found.
    std::size_t stop = name.size() - 1;
    while (stop > 0 && name[stop - 1] != '/' && name[stop - 1] != '\\')
        --stop;
    return name.substr(0, stop);
}

std::string directoryOf(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string joinPath(const std::string& directory, const std::string& name)
{
    if (directory.empty() || directory.back() == '/')
        return directory + name;
    return directory + '/' + name;
}

std::string openableDirectoryOf(const std::string& path)
{
    const std::string directory = directoryOf(path);
    if (directory.empty())
        return ".";
    // A directory of one character can only be the root slash, which must stay.
    return directory.size() == 1 ? directory : directory.substr(0, directory.size() - 1);
}

std::string fileNameOf(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string stemOf(const std::string& path)
{
    const std::string name = fileNameOf(path);
    const std::size_t dot = name.find_last_of('.');
    // The last dot counts: a.tar.gz gives a.tar, while .profile stays whole.
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

bool hasExtension(const std::string& name, const std::string& extension)
{
    // The length test must come first, or the subtraction would wrap round for a shorter name.
    return name.size() >= extension.size()
        && equalIgnoringAsciiCase(name.substr(name.size() - extension.size()), extension);
}

} // namespace kv248
