// The web build's stb_image_write (and stb_image, unless the browser decodes
// the maps): the distribution's headers hold their code, compiled here once
// (the desktop links libstb instead).

#ifndef KV248_MAPS_BY_BROWSER
#define STB_IMAGE_IMPLEMENTATION
#define STBI_NO_STDIO
#include <stb/stb_image.h>
#endif
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#include <stb/stb_image_write.h>
