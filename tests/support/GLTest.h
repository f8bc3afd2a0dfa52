/// @file
/// @brief GoogleTest fixture giving every test a fresh headless GL context.
#pragma once

#include <memory>

#include <gtest/gtest.h>

#include "HeadlessGL.h"

namespace kv248::test {

/// Fixture for tests that need GL: a fresh current context for every test,
/// so no test sees the GL state another one left.
class GLTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    HeadlessGLContext& gl() { return *context_; }

private:
    std::unique_ptr<HeadlessGLContext> context_;
};

} // namespace kv248::test
