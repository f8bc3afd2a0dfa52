/*
 * Keeps posted messages in one first-in, first-out deque until they are taken; dispatching
 * bypasses the deque and calls WndProc directly.
 */
#include "MessageQueue.h"

#include <deque>

#include "WndProc.h"

namespace kv248::app {

namespace {

std::deque<Message>& queue()
{
    // Built on the first call, so a message posted during static initialisation still finds a
    // constructed queue.
    static std::deque<Message> messages;
    return messages;
}

} // namespace

void postMessage(const Message& message)
{
    queue().push_back(message);
}

void PostQuitMessage(int exitCode)
{
    Message quit;
    quit.message = WM_QUIT;
    quit.wParam = static_cast<WPARAM>(exitCode);
    postMessage(quit);
}

bool takeMessage(Message& message)
{
    if (queue().empty())
        return false;
    message = queue().front();
    queue().pop_front();
    return true;
}

LRESULT dispatchMessage(const Message& message)
{
    return WndProc(message.hwnd, message.message, message.wParam, message.lParam);
}

void clearMessages()
{
    queue().clear();
}

} // namespace kv248::app
