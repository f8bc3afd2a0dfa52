// Apart from ToolCli so that what only says its problems (the viewer's web
// page) does not carry the command line's parser with it.

#include "Report.h"

#include <cstdio>

namespace kv248::tools {

void report(const std::string& program, const std::string& message)
{
    std::fprintf(stderr, "%s: %s\n", program.c_str(), message.c_str());
    std::fflush(stderr);
}

} // namespace kv248::tools
