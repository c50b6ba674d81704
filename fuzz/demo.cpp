// Demo files of arbitrary bytes: the reader must refuse or read them without reading past what the
// file holds, find exactly the records it then hands out (each one a packet of 1 to DEMO_MAX_PACKET
// bytes, times never going back), and the playback must take whatever opens through the dispatcher
// to every handler of the game, with nothing sent, up to its last record.
#include "fuzz_workdir.h"

#include "app/app_network.h"
#include "base/log.h"
#include "game/event_handlers.h"
#include "game/particle.h"
#include "net/demo_play.h"
#include "net/network.h"
#include "world/map.h"
#include "world/map_physics.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzz_enter_private_dir(argc, argv, "demo");
    mkdir("cache", 0755);
    log_threshold_set(LOG_FATAL);
    map_init();
    map_physics_init();
    particle_init();
    network_hooks_set(app_network_hooks());
    network_init();
    event_handlers_init();
    return 0;
}

namespace {

constexpr uint64_t STEP_CAP = 20000;

void read_all(const uint8_t* data, size_t size) {
    FILE* stream = fmemopen(const_cast<uint8_t*>(data), size, "rb");
    if (!stream)
        return;
    DemoHeader header{};
    DemoReader* reader = demo_reader_open_stream(stream, "fuzz", &header);
    if (!reader)
        return;
    if (header.version != DEMO_FORMAT_VERSION || header.steps_per_second <= 0)
        abort();
    const uint32_t records = demo_reader_records(reader);
    uint32_t read = 0, previous = 0;
    uint64_t bytes = 0;
    DemoRecord record{};
    while (demo_reader_next(reader, &record)) {
        if (record.length < 1 || record.length > DEMO_MAX_PACKET || record.time_ms < previous)
            abort();
        bytes += DEMO_RECORD_HEAD_SIZE + uint64_t(record.length);
        previous = record.time_ms;
        read++;
    }
    if (read != records || bytes > size || (records > 0 && previous != demo_reader_length_ms(reader)))
        abort();
    demo_reader_close(reader);
}

void play_all(const uint8_t* data, size_t size) {
    FILE* file = fopen("input.demo", "wb");
    if (!file)
        abort();
    if (size > 0 && fwrite(data, 1, size, file) != size)
        abort();
    fclose(file);
    if (!demo_play_open("input.demo"))
        return;
    // Steps as the game loop runs them, one a frame with the frame's budget for packets, up to a bound:
    // a record may lie weeks ahead. Records the budget held back keep the demo's clock waiting, so
    // every record is delivered by the time the steps have passed its stamp.
    const uint64_t needed = demo_steps_at(demo_playback().length_ms, demo_playback().header.steps_per_second);
    for (uint64_t step = 0; (step <= needed || demo_play_held()) && step < STEP_CAP; step++) {
        network_dispatch_new_frame();
        demo_play_deliver();
        demo_play_step_done();
    }
    network_dispatch_new_frame();
    demo_play_deliver();
    if (needed < STEP_CAP && (!demo_playback().ended || demo_playback().delivered != demo_playback().records))
        abort();
    if (network_connected || network_stats[0].outgoing != 0)
        abort();
    demo_play_close();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    read_all(data, size);
    play_all(data, size);
    return 0;
}
