#include "kv248/platform/ConsoleLines.h"

#ifdef __EMSCRIPTEN__
#include <cstdio>
#else
#include <iostream>
#endif

namespace kv248::detail {

#ifdef __EMSCRIPTEN__
void writeOutputLine(const std::string& text)
{
    // The text as it is, NUL bytes too, as the stream writes it.
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void writeError(const char* text)
{
    std::fputs(text, stderr);
}
#else
void writeOutputLine(const std::string& text)
{
    std::cout << text << std::endl;
}

void writeError(const char* text)
{
    std::cerr << text;
}
#endif

} // namespace kv248::detail
