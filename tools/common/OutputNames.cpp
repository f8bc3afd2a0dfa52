#include "OutputNames.h"

#include "kv248/platform/PathNames.h"

namespace kv248::tools {

std::string batchOutputName(const std::string& directory, const std::string& model, const std::string& extension,
                            std::set<std::string>& used)
{
    const std::string separator = directory.empty() || directory.back() == '/' ? "" : "/";
    const std::string base = directory + separator + stemOf(model);
    std::string name = base + extension;
    for (int n = 2; !used.insert(name).second; ++n)
        name = base + "-" + std::to_string(n) + extension;
    return name;
}

} // namespace kv248::tools
