// kv248-view MODEL.3ds: one 3DS model, framed and lit, turning in the
// viewer's window with the viewer's controls.

#include <cstdio>
#include <cstring>
#include <string>

#include "FrameCounter.h"
#include "GlfwShell.h"
#include "ModelFile.h"
#include "ModelScene.h"

namespace {

constexpr const char* usage = "usage: kv248-view MODEL.3ds";

} // namespace

int main(int argc, char** argv)
{
    using namespace kv248;
    if (argc == 2 && (std::strcmp(argv[1], "-h") == 0 || std::strcmp(argv[1], "--help") == 0)) {
        std::printf("%s\n", usage);
        return 0;
    }
    if (argc != 2 || argv[1][0] == '\0' || argv[1][0] == '-') {
        std::fprintf(stderr, "%s\n", usage);
        return 2;
    }
    const std::string path = argv[1];
    // Said before any window opens; that the file holds a model is known
    // only once it is loaded, which needs the GL context.
    std::string error;
    if (!tools::checkModelPath(path, error)) {
        std::fprintf(stderr, "kv248-view: %s\n", error.c_str());
        return 2;
    }

    const std::string name = "kv248 view - " + tools::fileNameOf(path);
    return app::runGlfwShell({"kv248-view", name, "KV248View", [&] {
                                  std::string error;
                                  if (!tools::initModelGL(path, error)) {
                                      std::fprintf(stderr, "kv248-view: %s\n", error.c_str());
                                      return 2;
                                  }
                                  app::frameCounter() = app::FrameCounter(name);
                                  return 0;
                              }});
}
