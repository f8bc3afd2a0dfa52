#include "kv248/platform/ResourceRegistry.h"

#include <algorithm>
#include <string>
#include <vector>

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
    return found != entries().end() ? found->resource : Resource{};
}

void ResourceRegistry::remove(const char* type, const char* name)
{
    auto found = lookup(type, name);
    if (found != entries().end())
        entries().erase(found);
}

} // namespace kv248
