/// @file
/// @brief The shell's queue of posted messages, drained by the frame loop.
#pragma once

#include "Message.h"

namespace kv248::app {

/// Appends a message to the queue; the frame loop hands it to WndProc later.
void postMessage(const Message& message);

/// Appends WM_QUIT with exitCode as its wParam; taking it ends the frame loop.
void PostQuitMessage(int exitCode);

/// Removes the oldest message into message; false (message untouched) when
/// the queue is empty. Never waits.
bool takeMessage(Message& message);

/// Hands a message to WndProc and returns its result.
LRESULT dispatchMessage(const Message& message);

/// Empties the queue.
void clearMessages();

} // namespace kv248::app
