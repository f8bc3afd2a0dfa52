// A program outside the kv248 tree, built against the installed package.
#include <cstdio>

#include "kv248/math/Matrix.h"

int main()
{
    kv248::Matrix m;
    m.makeTranslate(1.0f, 2.0f, 3.0f);
    std::printf("translation %g %g %g\n", m.ptr()[12], m.ptr()[13], m.ptr()[14]);
    return 0;
}
