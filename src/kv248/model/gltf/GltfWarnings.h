/// @file
/// @brief The warnings of one glTF load, counted by kind.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace kv248::detail {

/// Warnings counted by kind: a file with a thousand broken primitives says
/// so in one line, with the first one's words.
class GltfWarnings {
public:
    /// Says `text`, or counts one more of `kind` when it was said before.
    void add(const std::string& kind, const std::string& text);
    /// One line per kind, in the order they were first said.
    void appendTo(std::vector<std::string>& lines) const;

private:
    struct Entry {
        std::string text;
        long long count;
    };
    std::map<std::string, std::size_t> index_;
    std::vector<Entry> entries_;
};

} // namespace kv248::detail
