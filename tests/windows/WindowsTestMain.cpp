// The tests' main on Windows: GoogleTest's own, with two changes for running
// unattended under ctest. Standard output and error are binary, so that the
// test list and the results end their lines in "\n" as ctest reads them (not
// "\r\n"); and a crash ends the process with its code instead of waiting
// on an error box that no one will close.

#include <cstdio>

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
