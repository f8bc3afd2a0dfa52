/// @file
/// @brief Puts the shell's globals back to their start values around every test.
#pragma once

#include <gtest/gtest.h>

#include "FrameCounter.h"
#include "MessageQueue.h"
#include "Platform.h"
#include "ViewState.h"

namespace kv248::app::test {

/// Fresh view state, empty message queue, window-free platform hooks and a
/// fresh frame counter for each test, so tests run in any order in one process.
inline void resetShell()
{
    resetViewState();
    clearMessages();
    platform = defaultPlatform();
    frameCounter() = FrameCounter();
    hWnd = nullptr;
}

class ShellTest : public ::testing::Test {
protected:
    void SetUp() override { resetShell(); }
    void TearDown() override { resetShell(); }
};

} // namespace kv248::app::test
