// stb_image_write's implementation, compiled once for the recorder's pictures.
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>
