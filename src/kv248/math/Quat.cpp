#include "kv248/math/Quat.h"
