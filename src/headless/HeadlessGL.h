#pragma once
#include "kv248/view/HeadlessGLContext.h"
