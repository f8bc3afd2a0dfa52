/// @file
/// @brief Internal: the GL state the helper nodes draw their lines in (unlit, untextured), put back when it goes.
#pragma once

namespace kv248 {

/// @brief While one lives, lighting and 2D texturing are off; when it goes,
/// they and the current colour are as they were.
///
/// The helper nodes draw coloured lines that must show their own colours
/// whatever the scene lights or maps. Not installed: the nodes' own.
class FlatLines {
public:
    /// Notes lighting, 2D texturing and the current colour, and turns the first two off.
    FlatLines();
    /// Puts back what the constructor noted.
    ~FlatLines();
    /// Not copyable: one restores once.
    FlatLines(const FlatLines&) = delete;
    /// Not copyable: one restores once.
    FlatLines& operator=(const FlatLines&) = delete;

private:
    bool lighting_;
    bool texturing_;
    float colour_[4];
};

} // namespace kv248
