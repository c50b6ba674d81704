#pragma once
// Demo files made by hand, byte by byte as the format lays them out, for the reader's tests, the
// benchmark's long demo and the fuzz seeds.
#include "net/demo_file.h"
#include "net/network_packets.h"

#include <cstdint>
#include <string>
#include <vector>

namespace demo_test {

using Bytes = std::vector<uint8_t>;

inline void put_le(Bytes* out, uint64_t v, int bytes) {
    for (int i = 0; i < bytes; i++)
        out->push_back(uint8_t(v >> (8 * i)));
}

inline Bytes header(int version = DEMO_FORMAT_VERSION, int protocol = 3, int rate = DEMO_STEPS_PER_SECOND,
                    int64_t start = 1700000000, const std::string& address = "vxa://127.0.0.1:32887") {
    Bytes out(DEMO_MAGIC, DEMO_MAGIC + DEMO_MAGIC_SIZE);
    put_le(&out, uint64_t(version), 2);
    out.push_back(uint8_t(protocol));
    out.push_back(uint8_t(rate));
    put_le(&out, uint64_t(start), 8);
    out.push_back(uint8_t(address.size()));
    out.insert(out.end(), address.begin(), address.end());
    return out;
}

// A record head with any length, for records that lie about it.
inline void record_head(Bytes* out, uint32_t ms, uint32_t length) {
    put_le(out, ms, 4);
    put_le(out, length, 4);
}

inline void record(Bytes* out, uint32_t ms, const Bytes& packet) {
    record_head(out, ms, uint32_t(packet.size()));
    out->insert(out->end(), packet.begin(), packet.end());
}

inline Bytes packet(int id, const Bytes& payload = {}) {
    Bytes p(1, uint8_t(id));
    p.insert(p.end(), payload.begin(), payload.end());
    return p;
}

// A record laid out as the server would send it: id byte, then the payload.
template <typename T>
Bytes packet_of(const T& r) {
    uint8_t buffer[PACKET_MAX_PAYLOAD * 8];
    const int n = packet_write(&r, buffer, int(sizeof buffer));
    return packet(PacketTraits<T>::id, Bytes(buffer, buffer + (n > 0 ? n : 0)));
}

} // namespace demo_test
