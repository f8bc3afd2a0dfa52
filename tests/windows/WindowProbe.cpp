// kv248-window-probe: looks at the viewer's window from the Windows side.
//
//   kv248-window-probe find    the window of class "KV248GLExample": prints
//                              "class title|left top right bottom|client-width client-height|visible"
//                              and ends with 0, or ends with 1 when there is none
//   kv248-window-probe close   asks it to close as its close button does
//                              (WM_SYSCOMMAND with SC_CLOSE); 1 when there is none
//   kv248-window-probe dismiss CAPTION
//                              prints the text of the message box of that
//                              caption and presses its button; 1 when there is none
//
// A console program, so that the end-to-end tests read what it prints.

#include <cstdio>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <io.h>
#include <windows.h>

namespace {

// The text of a message box: its static controls', in order.
BOOL CALLBACK collectStaticText(HWND child, LPARAM text)
{
    char className[32] = {};
    GetClassNameA(child, className, sizeof className);
    if (_stricmp(className, "Static") == 0) {
        char line[1024] = {};
        GetWindowTextA(child, line, sizeof line);
        *reinterpret_cast<std::string*>(text) += line;
    }
    return TRUE;
}

int dismiss(const char* caption)
{
    // A message box is a dialog, of the dialog class "#32770".
    HWND box = FindWindowA("#32770", caption);
    if (!box)
        return 1;
    std::string text;
    EnumChildWindows(box, collectStaticText, reinterpret_cast<LPARAM>(&text));
    std::printf("%s\n", text.c_str());
    return PostMessageA(box, WM_COMMAND, IDOK, 0) ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    _setmode(_fileno(stdout), _O_BINARY);
    if (argc == 3 && std::strcmp(argv[1], "dismiss") == 0)
        return dismiss(argv[2]);
    if (argc != 2 || (std::strcmp(argv[1], "find") != 0 && std::strcmp(argv[1], "close") != 0)) {
        std::fprintf(stderr, "usage: kv248-window-probe find|close|dismiss CAPTION\n");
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
