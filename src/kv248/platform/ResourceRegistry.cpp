#include "kv248/platform/ResourceRegistry.h"

#include <algorithm>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#endif

namespace kv248 {

namespace {

struct Entry {
    std::string type;
    std::string name;
    Resource resource;
};

// Function-local, so registrations from other translation units' static
// initialisers find it constructed whatever order those run in.
std::vector<Entry>& entries()
{
    static std::vector<Entry> registry;
    return registry;
}

char lowerAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

bool equalIgnoringCase(const std::string& a, const char* b)
{
    std::size_t i = 0;
    for (; i < a.size(); ++i)
        if (b[i] == '\0' || lowerAscii(a[i]) != lowerAscii(b[i]))
            return false;
    return b[i] == '\0';
}

std::vector<Entry>::iterator lookup(const char* type, const char* name)
{
    std::vector<Entry>& all = entries();
    if (!type || !name)
        return all.end();
    return std::find_if(all.begin(), all.end(), [&](const Entry& e) {
        return equalIgnoringCase(e.type, type) && equalIgnoringCase(e.name, name);
    });
}

#ifdef _WIN32
// A resource of the program's own module, compiled in by windres. Windows
// keeps types and names in upper case and matches them ignoring case; the
// bitmap type is the standard RT_BITMAP. The bytes stay mapped for the life
// of the module and are never written.
Resource moduleResource(const char* type, const char* name)
{
    if (!type || !name)
        return Resource{};
    const std::string bitmap = ResourceRegistry::bitmapType;
    const char* moduleType = equalIgnoringCase(bitmap, type) ? MAKEINTRESOURCEA(2) : type; // RT_BITMAP
    HMODULE module = GetModuleHandleA(nullptr);
    HRSRC info = FindResourceA(module, name, moduleType);
    if (!info)
        return Resource{};
    HGLOBAL loaded = LoadResource(module, info);
    const void* data = loaded ? LockResource(loaded) : nullptr;
    if (!data)
        return Resource{};
    return Resource{static_cast<const unsigned char*>(data), static_cast<std::size_t>(SizeofResource(module, info))};
}
#endif

} // namespace

bool ResourceRegistry::add(const char* type, const char* name, const unsigned char* data, std::size_t size)
{
    if (!type || !name)
        return false;
    const Resource resource{data, data ? size : 0};
    auto found = lookup(type, name);
    if (found != entries().end())
        found->resource = resource;
    else
        entries().push_back(Entry{type, name, resource});
    return true;
}

Resource ResourceRegistry::find(const char* type, const char* name)
{
    auto found = lookup(type, name);
    if (found != entries().end())
        return found->resource;
#ifdef _WIN32
    return moduleResource(type, name);
#else
    return Resource{};
#endif
}

void ResourceRegistry::remove(const char* type, const char* name)
{
    auto found = lookup(type, name);
    if (found != entries().end())
        entries().erase(found);
}

} // namespace kv248
