#pragma once
// PNG files made byte by byte, for images no encoder would write: huge sides with almost no data, or
// data that inflates far beyond the image.
#include <libdeflate.h>

#include <cstdint>
#include <string>
#include <vector>

inline void png_put_be32(std::string& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out += static_cast<char>(v >> shift & 0xFF);
}

inline void png_put_chunk(std::string& out, const char* type, const std::string& data) {
    png_put_be32(out, static_cast<uint32_t>(data.size()));
    const std::string body = std::string(type, 4) + data;
    out += body;
    png_put_be32(out, static_cast<uint32_t>(libdeflate_crc32(0, body.data(), body.size())));
}

// A well-formed PNG of w x h pixels (grey, one bit each, all black, so even huge ones stay small on
// disk) whose image data inflates to raw_bytes bytes of zeros: the exact size of its rows unless said
// otherwise.
inline std::string crafted_png(uint32_t w, uint32_t h, size_t raw_bytes = 0) {
    if (raw_bytes == 0)
        raw_bytes = static_cast<size_t>(h) * (1 + (static_cast<size_t>(w) + 7) / 8);
    const std::vector<uint8_t> raw(raw_bytes, 0);
    libdeflate_compressor* c = libdeflate_alloc_compressor(6);
    std::vector<uint8_t> packed(libdeflate_zlib_compress_bound(c, raw.size()));
    packed.resize(libdeflate_zlib_compress(c, raw.data(), raw.size(), packed.data(), packed.size()));
    libdeflate_free_compressor(c);

    std::string png = "\x89PNG\r\n\x1a\n";
    std::string header;
    png_put_be32(header, w);
    png_put_be32(header, h);
    header += std::string("\x01\x00\x00\x00\x00", 5); // 1 bit, grey, deflate, adaptive filters, no interlace
    png_put_chunk(png, "IHDR", header);
    png_put_chunk(png, "IDAT", std::string(packed.begin(), packed.end()));
    png_put_chunk(png, "IEND", "");
    return png;
}
