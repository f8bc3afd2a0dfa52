// kv248-record-frame OUT.cpp [NAME=MODEL.3ds ...]
//
// Draws one frame of the demonstration scene and of each model (a fresh
// headless context each) with the GL call recorder in between the toolkit
// and GL, and writes the calls as straight-line code: FrameReplays.cpp,
// the floor the frame benchmark sets drawGLScene against. The data behind
// client-array pointers is copied out while the model still holds it, as far
// as the recorded draws index into it. A call the writer does not know stops
// it (exit 1) rather than leaving the replay short of work. Without a GL
// context it writes a file with no scenes, so the build goes on.

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "FrameScenes.h"
#include "Frame.h"
#include "GLRecorder.h"
#include "kv248/view/HeadlessGLContext.h"

namespace {

using kv248::test::GLCall;

// Scalar calls: one letter per argument. e GLenum, u unsigned, i int,
// f float, d double.
const std::map<std::string, std::string> scalarCalls = {
    {"glClear", "u"},          {"glClearColor", "ffff"},   {"glClearDepth", "d"},      {"glShadeModel", "e"},
    {"glDepthFunc", "e"},      {"glHint", "ee"},           {"glPolygonMode", "ee"},    {"glViewport", "iiii"},
    {"glEnable", "e"},         {"glDisable", "e"},         {"glMatrixMode", "e"},      {"glLoadIdentity", ""},
    {"glPushMatrix", ""},      {"glPopMatrix", ""},        {"glTranslatef", "fff"},    {"glRotatef", "ffff"},
    {"glScalef", "fff"},       {"glColor3f", "fff"},       {"glBegin", "e"},           {"glEnd", ""},
    {"glVertex3f", "fff"},     {"glNormal3f", "fff"},      {"glTexCoord2f", "ff"},     {"glBindTexture", "eu"},
    {"glTexParameteri", "eei"}, {"glPixelStorei", "ei"},   {"glEnableClientState", "e"},
    {"glDisableClientState", "e"}, {"gluPerspective", "dddd"}, {"gluLookAt", "ddddddddd"},
};

std::string hexFloat(double value, bool single)
{
    if (!std::isfinite(value))
        throw std::runtime_error("a value that is not finite");
    char text[64];
    std::snprintf(text, sizeof text, "%a%s", value, single ? "f" : "");
    return text;
}

std::string argument(char kind, double value)
{
    char text[64];
    switch (kind) {
    case 'e':
        std::snprintf(text, sizeof text, "0x%04xu", unsigned(value));
        return text;
    case 'u':
        std::snprintf(text, sizeof text, "%uu", unsigned(value));
        return text;
    case 'i':
        std::snprintf(text, sizeof text, "%d", int(value));
        return text;
    case 'f':
        return hexFloat(value, true);
    default:
        return hexFloat(value, false);
    }
}

std::string floatList(const std::vector<double>& values, std::size_t from)
{
    std::string list;
    for (std::size_t i = from; i < values.size(); ++i)
        list += (i > from ? ", " : "") + hexFloat(values[i], true);
    return list;
}

struct ClientArray {
    GLint size = 0;
    GLenum type = 0;
    GLsizei stride = 0;
    const void* pointer = nullptr;
    bool enabled = false;
};

// A block of floats behind a client-array pointer, and how much of it the draws read.
struct Block {
    std::size_t bytes = 0;
    std::string name;
};

class SceneWriter {
public:
    SceneWriter(std::ostream& out, std::string prefix) : out_(out), prefix_(std::move(prefix)) {}

    // Writes the arrays, then the replay function `prefix_`.
    void write(const std::vector<GLCall>& calls)
    {
        measure(calls);
        for (auto& [pointer, block] : blocks_) {
            const std::size_t floats = (block.bytes + 3) / 4;
            block.name = prefix_ + "_array" + std::to_string(names_++);
            std::vector<double> values(floats);
            for (std::size_t i = 0; i < floats; ++i) {
                float v;
                std::memcpy(&v, static_cast<const unsigned char*>(pointer) + 4 * i, 4);
                values[i] = v;
            }
            out_ << "const GLfloat " << block.name << "[] = {" << floatList(values, 0) << "};\n";
        }
        std::ostringstream body;
        for (const GLCall& call : calls)
            writeCall(body, call);
        out_ << indexArrays_.str() << "\nvoid " << prefix_ << "()\n{\n" << body.str() << "}\n\n";
    }

private:
    static std::size_t typeSize(GLenum type)
    {
        if (type != GL_FLOAT)
            throw std::runtime_error("a client array that is not GL_FLOAT");
        return 4;
    }

    static std::size_t largestIndex(const GLCall& call)
    {
        const auto count = std::size_t(call.args[1]);
        const auto type = GLenum(call.args[2]);
        std::size_t largest = 0;
        for (std::size_t i = 0; i < count; ++i) {
            std::size_t index = 0;
            if (type == GL_UNSIGNED_SHORT)
                index = static_cast<const GLushort*>(call.pointer)[i];
            else if (type == GL_UNSIGNED_INT)
                index = static_cast<const GLuint*>(call.pointer)[i];
            else if (type == GL_UNSIGNED_BYTE)
                index = static_cast<const GLubyte*>(call.pointer)[i];
            else
                throw std::runtime_error("glDrawElements with an unknown index type");
            largest = std::max(largest, index);
        }
        return largest;
    }

    ClientArray* arrayOf(GLenum which)
    {
        switch (which) {
        case GL_VERTEX_ARRAY: return &arrays_[0];
        case GL_NORMAL_ARRAY: return &arrays_[1];
        case GL_TEXTURE_COORD_ARRAY: return &arrays_[2];
        default: return nullptr;
        }
    }

    // Follows the array state through the frame to find how many bytes of each block the draws read.
    void measure(const std::vector<GLCall>& calls)
    {
        for (const GLCall& call : calls) {
            if (call.name == "glEnableClientState" || call.name == "glDisableClientState") {
                ClientArray* array = arrayOf(GLenum(call.args[0]));
                if (!array)
                    throw std::runtime_error("a client array other than vertices, normals and texture coordinates");
                array->enabled = call.name == "glEnableClientState";
            } else if (call.name == "glVertexPointer") {
                arrays_[0] = {GLint(call.args[0]), GLenum(call.args[1]), GLsizei(call.args[2]), call.pointer,
                              arrays_[0].enabled};
            } else if (call.name == "glNormalPointer") {
                arrays_[1] = {3, GLenum(call.args[0]), GLsizei(call.args[1]), call.pointer, arrays_[1].enabled};
            } else if (call.name == "glTexCoordPointer") {
                arrays_[2] = {GLint(call.args[0]), GLenum(call.args[1]), GLsizei(call.args[2]), call.pointer,
                              arrays_[2].enabled};
            } else if (call.name == "glDrawElements" && call.args[1] > 0) {
                const std::size_t largest = largestIndex(call);
                for (const ClientArray& array : arrays_) {
                    if (!array.enabled)
                        continue;
                    if (!array.pointer)
                        throw std::runtime_error("a draw from an array this frame did not point to");
                    const std::size_t element = std::size_t(array.size) * typeSize(array.type);
                    const std::size_t stride = array.stride ? std::size_t(array.stride) : element;
                    if (stride % 4 != 0)
                        throw std::runtime_error("a client array stride that is no multiple of 4");
                    Block& block = blocks_[array.pointer];
                    block.bytes = std::max(block.bytes, largest * stride + element);
                }
            }
        }
    }

    std::string blockName(const void* pointer) const
    {
        const auto found = blocks_.find(pointer);
        // An array no draw reads: any pointer will do, GL never follows it.
        return found == blocks_.end() ? std::string("nullptr") : found->second.name;
    }

    void writeCall(std::ostream& body, const GLCall& call)
    {
        const auto scalar = scalarCalls.find(call.name);
        if (scalar != scalarCalls.end()) {
            const std::string& kinds = scalar->second;
            if (call.args.size() != kinds.size())
                throw std::runtime_error(call.name + " with an unexpected number of arguments");
            body << "    " << call.name << "(";
            for (std::size_t i = 0; i < kinds.size(); ++i)
                body << (i ? ", " : "") << argument(kinds[i], call.args[i]);
            body << ");\n";
        } else if (call.name == "glMaterialfv" || call.name == "glLightfv") {
            body << "    { static const GLfloat v[] = {" << floatList(call.args, 2) << "}; " << call.name << "("
                 << argument('e', call.args[0]) << ", " << argument('e', call.args[1]) << ", v); }\n";
        } else if (call.name == "glMultMatrixf" || call.name == "glVertex3fv") {
            body << "    { static const GLfloat v[] = {" << floatList(call.args, 0) << "}; " << call.name << "(v); }\n";
        } else if (call.name == "glVertexPointer" || call.name == "glTexCoordPointer") {
            body << "    " << call.name << "(" << argument('i', call.args[0]) << ", " << argument('e', call.args[1])
                 << ", " << argument('i', call.args[2]) << ", " << blockName(call.pointer) << ");\n";
        } else if (call.name == "glNormalPointer") {
            body << "    glNormalPointer(" << argument('e', call.args[0]) << ", " << argument('i', call.args[1]) << ", "
                 << blockName(call.pointer) << ");\n";
        } else if (call.name == "glDrawElements") {
            const auto count = std::size_t(call.args[1]);
            const auto type = GLenum(call.args[2]);
            const std::string name = prefix_ + "_indices" + std::to_string(names_++);
            const char* ctype = type == GL_UNSIGNED_SHORT ? "GLushort" : type == GL_UNSIGNED_INT ? "GLuint" : "GLubyte";
            indexArrays_ << "const " << ctype << " " << name << "[] = {";
            for (std::size_t i = 0; i < count; ++i) {
                const std::size_t index = type == GL_UNSIGNED_SHORT ? static_cast<const GLushort*>(call.pointer)[i]
                                          : type == GL_UNSIGNED_INT ? static_cast<const GLuint*>(call.pointer)[i]
                                                                    : static_cast<const GLubyte*>(call.pointer)[i];
                indexArrays_ << (i ? "," : "") << index;
            }
            indexArrays_ << (count ? "" : "0") << "};\n";
            body << "    glDrawElements(" << argument('e', call.args[0]) << ", " << count << ", "
                 << argument('e', call.args[2]) << ", " << name << ");\n";
        } else if (call.name == "glGetIntegerv") {
            body << "    { GLint v[16]; glGetIntegerv(" << argument('e', call.args[0]) << ", v); }\n";
        } else {
            throw std::runtime_error("no replay for " + call.name);
        }
    }

    std::ostream& out_;
    std::string prefix_;
    ClientArray arrays_[3];
    std::map<const void*, Block> blocks_;
    std::ostringstream indexArrays_;
    int names_ = 0;
};

struct Scene {
    std::string name;
    std::string path;
};

std::string quoted(const std::string& text)
{
    std::string result = "\"";
    for (char c : text)
        result += (c == '"' || c == '\\') ? std::string("\\") + c : std::string(1, c);
    return result + "\"";
}

} // namespace

// This program runs while the project builds, under whatever sanitizer
// options the build was given. The demonstration scene's nodes live until
// the process ends, by design, and the GL driver keeps allocations of its
// own: a leak check at exit would find them and stop the build, so the leak
// checker is told it is off here (it asks this hook when it is linked in).
extern "C" int __lsan_is_turned_off()
{
    return 1;
}

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: kv248-record-frame OUT.cpp [NAME=MODEL.3ds ...]\n");
        return 2;
    }
    std::vector<Scene> scenes = {{"demonstration", ""}};
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        const std::size_t equals = arg.find('=');
        if (equals == std::string::npos || equals == 0) {
            std::fprintf(stderr, "kv248-record-frame: %s: expected NAME=MODEL.3ds\n", argv[i]);
            return 2;
        }
        scenes.push_back({arg.substr(0, equals), arg.substr(equals + 1)});
    }

    std::ostringstream out;
    out << "// Generated by kv248-record-frame (bench/frame/RecordFrame.cpp) from the GL calls of one\n"
           "// frame of each scene; rebuilt with the toolkit. Do not edit.\n"
           "#include <GL/gl.h>\n#include <GL/glu.h>\n\n#include \"FrameReplays.h\"\n\nnamespace {\n\n";
    std::vector<std::string> entries;
    try {
        for (std::size_t s = 0; s < scenes.size(); ++s) {
            kv248::HeadlessGLContext context(256, 256);
            if (!context.valid()) {
                std::fprintf(stderr, "kv248-record-frame: no headless GL context (%s): no frames recorded\n",
                             context.error().c_str());
                break;
            }
            context.makeCurrent();
            kv248::bench::setUpScene(scenes[s].path);
            kv248::app::drawGLScene(kv248::bench::replayAngle); // the first frame may still settle state
            glFinish();
            std::vector<GLCall> calls;
            {
                kv248::test::GLRecorder recorder;
                kv248::app::drawGLScene(kv248::bench::replayAngle);
                calls = recorder.calls();
            }
            glFinish();
            const std::string prefix = "replayScene" + std::to_string(s);
            SceneWriter(out, prefix).write(calls);
            entries.push_back("    {" + quoted(scenes[s].name) + ", " + quoted(scenes[s].path) + ", " + prefix + ", " +
                              std::to_string(calls.size()) + "u},\n");
            std::fprintf(stderr, "kv248-record-frame: %s: %zu calls\n", scenes[s].name.c_str(), calls.size());
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "kv248-record-frame: %s\n", error.what());
        return 1;
    }
    if (!entries.empty()) {
        out << "const kv248::bench::FrameReplay replays[] = {\n";
        for (const std::string& entry : entries)
            out << entry;
        out << "};\n\n} // namespace\n\nnamespace kv248::bench {\nconst FrameReplay* const frameReplays = replays;\n"
               "const std::size_t frameReplayCount = sizeof replays / sizeof replays[0];\n}\n";
    } else {
        out << "} // namespace\n\nnamespace kv248::bench {\nconst FrameReplay* const frameReplays = nullptr;\n"
               "const std::size_t frameReplayCount = 0;\n}\n";
    }
    // Through a temporary file, so that a failed run leaves no half-written source behind.
    const std::string path = argv[1], temporary = path + ".tmp";
    {
        std::ofstream file(temporary, std::ios::binary);
        file << out.str();
        if (!file) {
            std::fprintf(stderr, "kv248-record-frame: cannot write %s\n", temporary.c_str());
            return 1;
        }
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::fprintf(stderr, "kv248-record-frame: cannot write %s\n", path.c_str());
        return 1;
    }
    return 0;
}
