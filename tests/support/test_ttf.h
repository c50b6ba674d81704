#pragma once
// A minimal TrueType font made in code: glyph 0 empty, glyph 1 a filled square that every character from
// '!' to '~' maps to, and the tables a rasteriser needs (cmap, glyf, head, hhea, hmtx, loca, maxp). Options
// spoil it the ways hostile files do.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct TtfOptions {
    // Where loca says glyph 1 starts and ends; 0 keeps the true offsets. Offsets past the end of the
    // file are what crashed a rasteriser that trusted them.
    uint32_t glyph_start = 0;
    uint32_t glyph_end = 0;
    uint16_t units_per_em = 1000;
    int16_t ascender = 800;
    int16_t descender = -200;
};

namespace ttf_detail {

inline void be16(std::string& out, uint32_t v) {
    out += static_cast<char>(v >> 8 & 0xFF);
    out += static_cast<char>(v & 0xFF);
}

inline void be32(std::string& out, uint32_t v) {
    be16(out, v >> 16);
    be16(out, v & 0xFFFF);
}

} // namespace ttf_detail

inline std::string ttf_build(const TtfOptions& options = {}) {
    using ttf_detail::be16;
    using ttf_detail::be32;
    constexpr uint16_t GLYPHS = 2;
    constexpr uint16_t ADVANCE = 600;
    std::map<std::string, std::string> tables;

    // Glyph 1: one contour of four on-curve points, coordinates as 16-bit deltas.
    std::string square;
    be16(square, 1);                       // contours
    for (uint32_t v : {100u, 0u, 500u, 700u}) // bounding box
        be16(square, v);
    be16(square, 3); // last point of the contour
    be16(square, 0); // no instructions
    square += std::string(4, '\x01');
    for (int16_t dx : {100, 400, 0, -400})
        be16(square, static_cast<uint16_t>(dx));
    for (int16_t dy : {0, 0, 700, 0})
        be16(square, static_cast<uint16_t>(dy));
    tables["glyf"] = square;

    std::string& loca = tables["loca"]; // long offsets: glyph 0 empty, glyph 1 the square
    be32(loca, 0);
    be32(loca, options.glyph_start ? options.glyph_start : 0);
    be32(loca, options.glyph_end ? options.glyph_end : static_cast<uint32_t>(square.size()));

    std::string& head = tables["head"];
    be32(head, 0x00010000);
    be32(head, 0x00010000);
    be32(head, 0);          // checksum adjustment
    be32(head, 0x5F0F3CF5); // magic
    be16(head, 0x000B);
    be16(head, options.units_per_em);
    head += std::string(16, '\0'); // created, modified
    for (uint32_t v : {0u, 0u, 600u, 800u})
        be16(head, v);
    be16(head, 0); // style
    be16(head, 8); // smallest readable size
    be16(head, 2);
    be16(head, 1); // long loca offsets
    be16(head, 0);

    std::string& hhea = tables["hhea"];
    be32(hhea, 0x00010000);
    be16(hhea, static_cast<uint16_t>(options.ascender));
    be16(hhea, static_cast<uint16_t>(options.descender));
    be16(hhea, 0);
    be16(hhea, ADVANCE);
    be16(hhea, 0);
    be16(hhea, 100);
    be16(hhea, 500);
    be16(hhea, 1);
    be16(hhea, 0);
    be16(hhea, 0);
    hhea += std::string(8, '\0');
    be16(hhea, 0);
    be16(hhea, GLYPHS);

    std::string& maxp = tables["maxp"];
    be32(maxp, 0x00010000);
    be16(maxp, GLYPHS);
    for (uint32_t v : {4u, 1u, 0u, 0u, 2u, 0u, 0u, 0u, 0u, 0u, 0u, 0u, 0u})
        be16(maxp, v);

    std::string& hmtx = tables["hmtx"]; // the left side bearings match the glyphs' boxes
    be16(hmtx, ADVANCE);
    be16(hmtx, 0);
    be16(hmtx, ADVANCE);
    be16(hmtx, 100);

    // Format 4, one segment 32..126 read through the glyph array, and the closing 0xFFFF segment.
    std::string& cmap = tables["cmap"];
    be16(cmap, 0);
    be16(cmap, 1);
    be16(cmap, 3); // Windows, Unicode
    be16(cmap, 1);
    be32(cmap, 12);
    std::string sub;
    const uint16_t segments = 2;
    be16(sub, 4);
    be16(sub, 0); // length, filled in below
    be16(sub, 0);
    be16(sub, segments * 2);
    be16(sub, 4);
    be16(sub, 1);
    be16(sub, 0);
    be16(sub, 126);
    be16(sub, 0xFFFF);
    be16(sub, 0);
    be16(sub, 32);
    be16(sub, 0xFFFF);
    be16(sub, 0);
    be16(sub, 1);
    be16(sub, 4); // the glyph array starts right after the two range offsets
    be16(sub, 0);
    for (int c = 32; c <= 126; c++)
        be16(sub, c == 32 ? 0 : 1);
    sub[2] = static_cast<char>(sub.size() >> 8);
    sub[3] = static_cast<char>(sub.size() & 0xFF);
    cmap += sub;

    std::string font;
    be32(font, 0x00010000);
    be16(font, static_cast<uint32_t>(tables.size()));
    be16(font, 64); // search range for 7 tables
    be16(font, 2);
    be16(font, static_cast<uint32_t>(tables.size()) * 16 - 64);
    uint32_t offset = 12 + 16 * static_cast<uint32_t>(tables.size());
    std::string data;
    for (const auto& [tag, body] : tables) {
        font += tag;
        be32(font, 0); // checksums are not checked by readers
        be32(font, offset + static_cast<uint32_t>(data.size()));
        be32(font, static_cast<uint32_t>(body.size()));
        data += body;
        data.append((4 - body.size() % 4) % 4, '\0');
    }
    return font + data;
}
