// The web build's stb_image and stb_image_write: the distribution's headers
// hold their code, compiled here once (the desktop links libstb instead).

#define STB_IMAGE_IMPLEMENTATION
#define STBI_NO_STDIO
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#include <stb/stb_image.h>
#include <stb/stb_image_write.h>
