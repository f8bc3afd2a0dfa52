// kv248-window-probe: looks at the viewer's window from the Windows side.
//
//   kv248-window-probe find    the window of class "KV248GLExample": prints
//                              "class title|left top right bottom|client-width client-height|visible"
//                              and ends with 0, or ends with 1 when there is none
//   kv248-window-probe close   asks it to close as its close button does
//                              (WM_SYSCOMMAND with SC_CLOSE); 1 when there is none
//
// A console program, so that the end-to-end tests read what it prints.

#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <io.h>
#include <windows.h>

int main(int argc, char** argv)
{
    _setmode(_fileno(stdout), _O_BINARY);
    if (argc != 2 || (std::strcmp(argv[1], "find") != 0 && std::strcmp(argv[1], "close") != 0)) {
        std::fprintf(stderr, "usage: kv248-window-probe find|close\n");
        return 2;
    }
    HWND window = FindWindowA("KV248GLExample", nullptr);
    if (!window)
        return 1;
    if (std::strcmp(argv[1], "close") == 0)
        return PostMessageA(window, WM_SYSCOMMAND, SC_CLOSE, 0) ? 0 : 1;

    char className[256] = {};
    char title[256] = {};
    GetClassNameA(window, className, sizeof className);
    GetWindowTextA(window, title, sizeof title);
    RECT outer{};
    RECT client{};
    GetWindowRect(window, &outer);
    GetClientRect(window, &client);
    std::printf("%s %s|%ld %ld %ld %ld|%ld %ld|%d\n", className, title, outer.left, outer.top, outer.right,
                outer.bottom, client.right - client.left, client.bottom - client.top,
                IsWindowVisible(window) ? 1 : 0);
    return 0;
}
