/// @file
/// @brief Records the GL and GLU calls the toolkit makes, and forwards each to the real function.
///
/// The test executable is linked with the linker's --wrap for every entry point
/// listed in tests/support/CMakeLists.txt (on Windows, for opengl32's import
/// slots __imp_<name> and GLU's functions), so each call reaches a wrapper that
/// records it and then calls the real function: a test can assert the exact
/// call sequence and still read back the real GL state.
#pragma once

#include <initializer_list>
#include <ostream>
#include <string>
#include <vector>

namespace kv248::test {

/// One recorded call. Scalars are kept as doubles (exact for every GLenum,
/// GLint and GLfloat); the data behind pointer arguments that carry values
/// (glMaterialfv, glLightfv, glMultMatrixf, glVertex3fv, the names made by
/// glGenTextures) is appended to `args`. Pointers to client arrays or pixel
/// data are kept in `pointer` and not compared.
struct GLCall {
    std::string name;
    std::vector<double> args;
    const void* pointer = nullptr;
};

/// Equal when name and every argument are equal.
bool operator==(const GLCall& a, const GLCall& b);
inline bool operator!=(const GLCall& a, const GLCall& b) { return !(a == b); }
std::ostream& operator<<(std::ostream& out, const GLCall& call);

/// Shorthand for expected calls: call("glEnable", {GL_LIGHTING}).
GLCall call(std::string name, std::initializer_list<double> args = {});

/// Records while it lives (one at a time); starts empty.
class GLRecorder {
public:
    GLRecorder();
    ~GLRecorder();
    GLRecorder(const GLRecorder&) = delete;
    GLRecorder& operator=(const GLRecorder&) = delete;

    const std::vector<GLCall>& calls() const;
    /// The names of the recorded calls, in order.
    std::vector<std::string> names() const;
    /// The recorded calls of one entry point, in order.
    std::vector<GLCall> named(const std::string& name) const;
    /// How many calls of one entry point were recorded.
    std::size_t count(const std::string& name) const;
    void clear();
    /// Pauses and resumes recording, e.g. around a read-back.
    void pause();
    void resume();
};

} // namespace kv248::test
