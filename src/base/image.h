#pragma once
// The checked PNG decoder behind every image the program shows: its files (textures) and the pictures
// services send (news). Safe for any bytes from any thread.
#include <cstddef>
#include <cstdint>

// The largest image side decoded: far beyond any texture of the game, well short of what would take
// gigabytes to decode.
constexpr unsigned IMAGE_SIDE_MAX = 8192;
// The largest PNG read: the game's own are a few kilobytes, photographs a few megabytes.
constexpr size_t IMAGE_BYTES_MAX = 64u << 20;

// Decodes PNG bytes into rows of RGBA bytes (malloc'd, the caller frees them). An image that does not
// decode, is larger than IMAGE_BYTES_MAX or declares a side above max_side (at most IMAGE_SIDE_MAX),
// gives false and one WARN line
// naming name (the file or where the bytes came from). The header is checked before anything is
// decoded, and the image data never inflates beyond what the image's rows take.
bool image_decode_png(const uint8_t* bytes, size_t size, const char* name, unsigned max_side, uint8_t** pixels,
                      unsigned* width, unsigned* height);
