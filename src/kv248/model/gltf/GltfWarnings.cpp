/*
 * Folds repeated warnings into one entry per kind, the map holding each kind's position in the
 * vector.
 */
#include "kv248/model/gltf/GltfWarnings.h"

namespace kv248::detail {

void GltfWarnings::add(const std::string& kind, const std::string& text)
{
    // The size is read before the push, so it is the new entry's index.
    const auto found = index_.emplace(kind, entries_.size());
    if (found.second)
        entries_.push_back({text, 1});
    else
        ++entries_[found.first->second].count;
}

void GltfWarnings::appendTo(std::vector<std::string>& lines) const
{
    for (const Entry& entry : entries_)
        lines.push_back(entry.count == 1 ? entry.text
                                         : entry.text + " (and " + std::to_string(entry.count - 1) + " more like it)");
}

} // namespace kv248::detail
