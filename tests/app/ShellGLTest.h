/// @file
/// @brief Fixture for shell tests that draw: a fresh headless context and fresh shell globals.
#pragma once

#include "GLTest.h"
#include "ShellFixture.h"

namespace kv248::app::test {

class ShellGLTest : public kv248::test::GLTest {
protected:
    void SetUp() override
    {
        GLTest::SetUp();
        resetShell();
    }
    void TearDown() override
    {
        resetShell();
        GLTest::TearDown();
    }
};

} // namespace kv248::app::test
