// The recorder: every packet of the session, stamped with the simulation clock, kept in memory and
// written out at least once a second, so that a killed program loses at most the last second. Any
// failure to write ends the recording with one ERROR line and nothing else: the game goes on.
#include "net/demo_record.h"

#include "base/config.h"
#include "base/file.h"
#include "base/log.h"
#include "net/network_packets.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>


namespace {

DemoClock (*demo_record_clock)(void) = nullptr;

// Written at least this often, and whenever this much waits (a map transfer).
constexpr double FLUSH_SECONDS = 0.5;
constexpr size_t FLUSH_BYTES = 256u << 10;
// A session that sends this much without a map start is written under the neutral name.
constexpr size_t PENDING_BEFORE_MAP_MAX = 1u << 20;
// Names tried for one second and map before giving up: "-2" ... appended.
constexpr int NAME_TRIES = 100;

DemoRecording state = {};
int forced = 0;
int fd = -1;
std::vector<uint8_t> pending;
DemoClock origin = {};
uint32_t last_ms = 0;
double last_flush = 0.0;
time_t started_at = 0;

// The flush is due by this clock, read at every network update: the coarse monotonic clock costs a
// fraction of the precise one, and its few milliseconds of grain do not matter to a half second.
double flush_clock_seconds() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

double steady_seconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

DemoClock clock_now() {
    if (demo_record_clock)
        return demo_record_clock();
    const double t = steady_seconds();
    const double steps = std::floor(t * DEMO_STEPS_PER_SECOND);
    return DemoClock{uint64_t(steps), t - steps / DEMO_STEPS_PER_SECOND};
}

// Milliseconds since the start on the simulation clock, never earlier than the packet before.
uint32_t stamp() {
    const DemoClock now = clock_now();
    const uint64_t steps = now.steps > origin.steps ? now.steps - origin.steps : 0;
    uint32_t ms = demo_time_of(steps, now.into_step, DEMO_STEPS_PER_SECOND);
    if (ms < last_ms)
        ms = last_ms;
    last_ms = ms;
    return ms;
}

void put_le32(uint32_t v) {
    const uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    pending.insert(pending.end(), b, b + 4);
}

void forget() {
    if (fd >= 0)
        close(fd);
    fd = -1;
    pending.clear();
    pending.shrink_to_fit();
    state.active = 0;
    state.file_open = 0;
}

// Ends the recording for good after a failure: what is on disk stays, and plays as far as it goes.
void fail(const char* what, int error) {
    log_error("Demo recording stopped: %s '%s': %s", what, state.path[0] ? state.path : demo_folder().c_str(),
              strerror(error));
    forget();
}

bool write_pending() {
    size_t at = 0;
    while (at < pending.size()) {
        const ssize_t n = write(fd, pending.data() + at, pending.size() - at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            fail("could not write", n < 0 ? errno : ENOSPC);
            return false;
        }
        at += size_t(n);
    }
    state.bytes_written += pending.size();
    pending.clear();
    last_flush = flush_clock_seconds();
    return true;
}

// The folder, made here rather than with directory_ensure, so that a failure is the recording's one
// ERROR line.
bool make_folder(const std::string& folder) {
    if (directory_exists(folder.c_str()) || mkdir(folder.c_str(), 0755) == 0)
        return true;
    const int error = errno;
    if (directory_exists(folder.c_str()))
        return true;
    // EEXIST here: something that is no folder holds the name.
    fail("cannot create the folder", error == EEXIST ? ENOTDIR : error);
    return false;
}

// "demos/<date>-<time>-<map>.demo", local time of the start; a name taken already gets "-2", "-3"...
bool open_file(const char* map_name) {
    const std::string folder = demo_folder();
    if (!make_folder(folder))
        return false;
    char stamp_text[32] = "unknown-time";
    struct tm local;
    if (localtime_r(&started_at, &local))
        strftime(stamp_text, sizeof stamp_text, "%Y-%m-%d-%H%M%S", &local);
    char name[DEMO_NAME_MAX + 1];
    demo_file_name_part(map_name, name, sizeof name);
    for (int i = 1; i <= NAME_TRIES; i++) {
        if (i == 1)
            snprintf(state.path, sizeof state.path, "%s/%s-%s%s", folder.c_str(), stamp_text, name, DEMO_EXTENSION);
        else
            snprintf(state.path, sizeof state.path, "%s/%s-%s-%d%s", folder.c_str(), stamp_text, name, i,
                     DEMO_EXTENSION);
        // Never follows a link (nor a folder that is one), never replaces a file.
        fd = file_create_new(state.path);
        if (fd >= 0)
            break;
        if (errno != EEXIST) {
            fail("cannot create", errno);
            return false;
        }
    }
    if (fd < 0) {
        fail("cannot create", EEXIST);
        return false;
    }
    state.file_open = 1;
    log_info("Recording demo %s", state.path);
    return write_pending();
}

// The map start names the file; its short form names no map.
void open_at_map_start(const uint8_t* data, int length) {
    PacketMapStart start{};
    if (!read_PacketMapStart(data + 1, length - 1, &start))
        return;
    open_file(start.long_form ? start.name : "");
}

} // namespace

void demo_record_set_clock(DemoClock (*clock)(void)) { demo_record_clock = clock; }

const DemoRecording& demo_recording(void) { return state; }

void demo_record_force(int on) { forced = on ? 1 : 0; }

bool demo_record_wanted(void) { return forced || settings.record_demos; }

void demo_record_start(const char* address, int protocol_version) {
    if (state.active)
        demo_record_stop();
    state = DemoRecording{};
    state.active = 1;
    started_at = time(nullptr);
    origin = clock_now();
    last_ms = 0;
    last_flush = flush_clock_seconds();
    DemoHeader header{};
    header.version = DEMO_FORMAT_VERSION;
    header.protocol = protocol_version;
    header.steps_per_second = DEMO_STEPS_PER_SECOND;
    header.start_time = int64_t(started_at);
    snprintf(header.address, sizeof header.address, "%s", address ? address : "");
    uint8_t bytes[DEMO_HEADER_FIXED_SIZE + DEMO_ADDRESS_MAX];
    size_t size = 0;
    demo_header_write(header, bytes, sizeof bytes, &size);
    pending.assign(bytes, bytes + size);
}

void demo_record_packet(const uint8_t* data, int length) {
    if (!state.active || !data || length < 1 || uint32_t(length) > DEMO_MAX_PACKET)
        return;
    put_le32(stamp());
    put_le32(uint32_t(length));
    pending.insert(pending.end(), data, data + length);
    state.records++;
    if (!state.file_open) {
        if (data[0] == PACKET_MAP_START)
            open_at_map_start(data, length);
        else if (pending.size() > PENDING_BEFORE_MAP_MAX)
            open_file("");
        return;
    }
    if (pending.size() >= FLUSH_BYTES)
        write_pending();
}

void demo_record_sent(const uint8_t* data, int length) {
    if (!data || length < 1)
        return;
    switch (data[0]) {
    case PACKET_SET_TOOL:
    case PACKET_SET_COLOR:
    case PACKET_WEAPON_INPUT:
    case PACKET_INPUT_DATA: demo_record_packet(data, length); break;
    default: break;
    }
}

void demo_record_poll(void) {
    if (state.file_open && !pending.empty() && flush_clock_seconds() - last_flush >= FLUSH_SECONDS)
        write_pending();
}

void demo_record_stop(void) {
    if (!state.active)
        return;
    if (state.file_open && write_pending())
        log_info("Demo saved: %s (%u packets, %.1f s)", state.path, state.records, last_ms / 1000.0);
    else if (!state.file_open)
        log_debug("No map came in the session: no demo written");
    forget();
}
