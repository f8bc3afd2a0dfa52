// The tests' main on Windows: GoogleTest's own, with a few changes for running
// unattended under ctest. Standard output and error are binary, so that the
// test list and the results end their lines in "\n" as ctest reads them (not
// "\r\n"); and a crash ends the process with its code instead of waiting
// on an error box that no one will close. Scratch files go to the temporary
// directory spelled in lower case (the same directory to the file system):
// texture names are lowered whole, and the tests compare what was opened
// with the path they wrote.

#include <cctype>
#include <cstdio>
#include <string>

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
    char temp[MAX_PATH + 1] = {};
    const DWORD length = GetTempPathA(sizeof temp, temp);
    if (length > 0 && length < sizeof temp) {
        std::string lower(temp, length);
        for (char& c : lower)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        SetEnvironmentVariableA("TMP", lower.c_str());
        SetEnvironmentVariableA("TEMP", lower.c_str());
    }
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
