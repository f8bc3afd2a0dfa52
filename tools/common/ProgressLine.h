/// @file
/// @brief The line a batch tells its progress on: entries done and the rate, rewritten in place on a terminal.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <string>

namespace kv248::tools {

/// @brief Entries done and the rate, "[412/5000] 230/s", kept as the last
/// line of standard error while a batch runs.
///
/// Live (standard error a terminal), the line is drawn after a carriage
/// return and rewritten as entries finish; every other line the tool writes
/// goes through say(), which wipes the line first and draws it again below,
/// so that the terminal never shows a message glued to it. At the end the
/// last count and rate stay as a line of their own. Not live (a file, a
/// pipe), nothing is drawn: the tool's lines, one per entry, are the
/// progress, and no carriage return ever reaches the log.
///
/// Not thread-safe: one lock around all output is the caller's
/// (BatchRunner's).
class ProgressLine {
public:
    /// For `total` entries; `live` draws the line (see standardErrorIsTerminal).
    ProgressLine(std::size_t total, bool live);

    /// Whether standard error is a terminal, where the line is worth drawing.
    static bool standardErrorIsTerminal();

    /// Starts the clock the rate is measured on.
    void start();
    /// Writes one whole line (without its newline) to `stream`, which is
    /// flushed, with the progress line moved below it.
    void say(std::FILE* stream, const std::string& line);
    /// Says that `done` entries are finished, redrawn when live.
    void update(std::size_t done);
    /// Leaves the last count and rate as a line of their own, when live.
    void finish();

    /// The text of the line for `done` entries after `seconds`:
    /// "[412/5000] 230/s" (one decimal under 10 a second).
    static std::string text(std::size_t done, std::size_t total, double seconds);

private:
    void wipe();
    void draw();

    std::size_t total_;
    bool live_;
    bool stdoutShared_ = false;
    std::size_t done_ = 0;
    double seconds_ = 0.0;
    std::size_t drawnWidth_ = 0;
    std::chrono::steady_clock::time_point start_;
    std::chrono::steady_clock::time_point lastDraw_;
};

} // namespace kv248::tools
