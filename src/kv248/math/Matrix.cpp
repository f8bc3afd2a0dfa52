#include "kv248/math/Matrix.h"
