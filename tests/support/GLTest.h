/// @file
/// @brief GoogleTest fixture giving every test a fresh GL context: headless EGL on Linux, a hidden WGL window on Windows.
#pragma once

#include <memory>

#include <gtest/gtest.h>

#ifdef _WIN32
#include "HiddenWindowGL.h"
#else
#include "kv248/view/HeadlessGLContext.h"
#endif

namespace kv248::test {

#ifdef _WIN32
using TestGLContext = HiddenWindowGLContext;
#else
using TestGLContext = HeadlessGLContext;
#endif

/// Fixture for tests that need GL: a fresh current context for every test,
/// so no test sees the GL state another one left.
class GLTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    TestGLContext& gl() { return *context_; }

private:
    std::unique_ptr<TestGLContext> context_;
};

} // namespace kv248::test
