// Arbitrary block actions and block lines from arbitrary players through the development server's
// building, each input on the flat map as it was (the edits of the one before undone): whatever
// arrives, the blocks a player holds stay between 0 and 50, the bottom layer stays whole, and every
// record is either applied or refused.
#include "build.h"
#include "play.h"

#include "base/log.h"
#include "net/network_packets.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

constexpr int PLAYERS = 4;
constexpr int BOTTOM = 63;
// Payload bytes of the two records.
constexpr int BLOCK_ACTION_BYTES = 14;
constexpr int BLOCK_LINE_BYTES = 25;

struct Reader {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    bool take(size_t n, const uint8_t** out) {
        if (size - at < n)
            return false;
        *out = data + at;
        at += n;
        return true;
    }
};

DevPlayer player_from(const uint8_t* b) {
    DevPlayer p;
    p.present = true;
    p.joined = (b[0] & 1) != 0;
    p.alive = (b[0] & 2) != 0;
    p.tool = b[0] >> 2 & 3;
    // Anywhere over the map and a little beyond it.
    p.position[0] = float(int(b[1] | b[2] << 8) % 600 - 40);
    p.position[1] = float(int(b[3] | b[4] << 8) % 600 - 40);
    p.position[2] = float(b[5] % 80) - 8.0f;
    p.color[0] = b[6];
    p.color[1] = b[7];
    p.color[2] = b[8];
    return p;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    log_threshold_set(LOG_FATAL);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static DevBuild* build = [] {
        DevBuild* b = devbuild_create(std::vector<uint8_t>{});
        devbuild_keep_journal(b);
        return b;
    }();
    Reader in{data, size};
    int records = 0;
    std::vector<int> columns;
    const uint8_t* head;
    while (in.take(10, &head)) {
        const int id = head[0] % PLAYERS;
        const DevPlayer p = player_from(head + 1);
        const uint8_t* body;
        if (head[0] & 0x80) {
            PacketBlockLine l;
            if (!in.take(BLOCK_LINE_BYTES, &body) || !read_PacketBlockLine(body, BLOCK_LINE_BYTES, &l))
                break;
            if (devbuild_line(build, id, p, l) == DEVBUILD_APPLIED) {
                columns.push_back(l.sx), columns.push_back(l.sy);
                columns.push_back(l.ex), columns.push_back(l.ey);
            }
        } else {
            PacketBlockAction a;
            if (!in.take(BLOCK_ACTION_BYTES, &body) ||
                !read_PacketBlockAction(body, BLOCK_ACTION_BYTES, &a))
                break;
            if (devbuild_action(build, id, p, a) == DEVBUILD_APPLIED)
                columns.push_back(a.x), columns.push_back(a.y);
        }
        records++;
        if (head[0] & 0x40)
            devbuild_refill(build, id);
        for (int k = 0; k < PLAYERS; k++)
            if (devbuild_blocks(build, k) < 0 || devbuild_blocks(build, k) > DEVBUILD_BLOCKS_FULL)
                abort();
    }
    if (devbuild_refused(build) > records)
        abort();
    for (size_t i = 0; i + 1 < columns.size(); i += 2)
        if (!devbuild_solid(build, columns[i], columns[i + 1], BOTTOM))
            abort();
    devbuild_undo(build);
    return 0;
}
