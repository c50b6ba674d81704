#pragma once
// Little-endian readers of binary formats (maps, models, packets) at a byte offset, no alignment
// needed. Inline: the map decoder calls them for every colour. The caller checks the length first.
#include <cstddef>
#include <cstdint>
#include <cstring>

inline int32_t read_le32(const void* data, size_t offset) {
    const uint8_t* p = static_cast<const uint8_t*>(data) + offset;
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                                static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
}

inline uint16_t read_le16(const void* data, size_t offset) {
    const uint8_t* p = static_cast<const uint8_t*>(data) + offset;
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

inline uint8_t read_u8(const void* data, size_t offset) { return static_cast<const uint8_t*>(data)[offset]; }

inline float read_le_float(const void* data, size_t offset) {
    uint32_t bits = static_cast<uint32_t>(read_le32(data, offset));
    float value;
    memcpy(&value, &bits, sizeof value);
    return value;
}

