#include "ProgressLine.h"

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include <algorithm>

namespace kv248::tools {

namespace {

bool isTerminal(std::FILE* stream)
{
#ifdef _WIN32
    return _isatty(_fileno(stream)) != 0;
#else
    return ::isatty(::fileno(stream)) != 0;
#endif
}

// A redraw at most this often when nothing else is said: a terminal takes
// thousands a second, but nobody reads them.
constexpr std::chrono::milliseconds redrawEvery(50);

} // namespace

ProgressLine::ProgressLine(std::size_t total, bool live)
    : total_(total), live_(live), start_(std::chrono::steady_clock::now())
{
    // Lines for standard output only need the progress line out of the way
    // when they land on the terminal too.
    stdoutShared_ = live_ && isTerminal(stdout);
}

bool ProgressLine::standardErrorIsTerminal()
{
    return isTerminal(stderr);
}

void ProgressLine::start()
{
    start_ = std::chrono::steady_clock::now();
}

std::string ProgressLine::text(std::size_t done, std::size_t total, double seconds)
{
    const double rate = seconds > 0.0 ? double(done) / seconds : 0.0;
    char line[96];
    std::snprintf(line, sizeof line, rate < 10.0 ? "[%zu/%zu] %.1f/s" : "[%zu/%zu] %.0f/s", done, total, rate);
    return line;
}

void ProgressLine::say(std::FILE* stream, const std::string& line)
{
    const bool inTheWay = live_ && (stream == stderr || stdoutShared_);
    if (inTheWay)
        wipe();
    std::fputs(line.c_str(), stream);
    std::fputc('\n', stream);
    std::fflush(stream);
    if (inTheWay)
        draw();
}

void ProgressLine::update(std::size_t done)
{
    const auto now = std::chrono::steady_clock::now();
    const bool due = done_ == 0 || done >= total_ || now - lastDraw_ >= redrawEvery;
    done_ = done;
    // The rate is that of the work: the end of the last entry, not the
    // moment the line is drawn, ends it.
    seconds_ = std::chrono::duration<double>(now - start_).count();
    if (live_ && due)
        draw();
}

void ProgressLine::finish()
{
    if (!live_)
        return;
    draw();
    std::fputc('\n', stderr);
    std::fflush(stderr);
    drawnWidth_ = 0;
}

void ProgressLine::wipe()
{
    if (drawnWidth_ == 0)
        return;
    // Blanks over the old text rather than an erase sequence: any terminal
    // takes them.
    std::fputc('\r', stderr);
    std::fputs(std::string(drawnWidth_, ' ').c_str(), stderr);
    std::fputc('\r', stderr);
    std::fflush(stderr);
    drawnWidth_ = 0;
}

void ProgressLine::draw()
{
    const std::string line = text(done_, total_, seconds_);
    std::fputc('\r', stderr);
    std::fputs(line.c_str(), stderr);
    // A shorter line than the last leaves no tail of it.
    if (line.size() < drawnWidth_)
        std::fputs(std::string(drawnWidth_ - line.size(), ' ').c_str(), stderr);
    std::fflush(stderr);
    drawnWidth_ = std::max(drawnWidth_, line.size());
    lastDraw_ = std::chrono::steady_clock::now();
}

} // namespace kv248::tools
