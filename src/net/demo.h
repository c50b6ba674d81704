#pragma once
// Demos: a game session kept as every packet the server sent, in order, with the time each one
// arrived, so that the game can be watched again offline through the same dispatcher.
//
// The file ("demos/<date>-<time>-<map name>.demo"), every integer little-endian:
//
//   header   6 bytes  "TWDEMO"
//            2        format version (DEMO_FORMAT_VERSION)
//            1        protocol version of the session
//            1        simulation steps per second of the recording client
//            8        start time: seconds since 1970 (UTC), signed
//            1        length n of the server address
//            n        the server address ("vxa://<ip>:<port>"), no terminator
//   records, one after the other:
//            4        arrival time: milliseconds since the start
//            4        length m of the packet, 1 .. DEMO_MAX_PACKET
//            m        the packet exactly as it arrived: id byte, then payload
//
// Times are on the recording client's simulation clock: a packet's time tells how many fixed steps
// of the simulation had run when it arrived (demo_steps_at), so that playback puts every packet
// between the same two steps and predicts the players exactly as the live client did.
//
// A demo file is outside input: the header and every record are checked, a file of another format
// version is refused, and a file that ends early (a killed recording) or is damaged plays up to the
// last whole record. Main thread only; the recorder and the playback are the only writers of their
// records.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

enum {
    DEMO_FORMAT_VERSION = 1,
    DEMO_MAGIC_SIZE = 6,
    DEMO_HEADER_FIXED_SIZE = 19, // the header without the address
    DEMO_ADDRESS_MAX = 255,
    DEMO_RECORD_HEAD_SIZE = 8,
    DEMO_PATH_SIZE = 1024,
    DEMO_NAME_MAX = 48, // characters of the map name kept in a file name
};
// ENet delivers no packet larger than this (its default maximum packet size).
constexpr uint32_t DEMO_MAX_PACKET = 32u << 20;
constexpr const char* DEMO_MAGIC = "TWDEMO";
constexpr const char* DEMO_FOLDER = "demos";
constexpr const char* DEMO_EXTENSION = ".demo";

struct DemoHeader {
    int version;
    int protocol;
    int steps_per_second;
    int64_t start_time;
    char address[DEMO_ADDRESS_MAX + 1];
};

// ---- the format ----

// The header's bytes; false when out is smaller than the header needs (at most
// DEMO_HEADER_FIXED_SIZE + DEMO_ADDRESS_MAX). A longer address is cut.
bool demo_header_write(const DemoHeader& header, uint8_t* out, size_t capacity, size_t* written);

enum DemoHeaderResult {
    DEMO_HEADER_OK = 0,
    DEMO_HEADER_SHORT,   // fewer bytes than the header needs
    DEMO_HEADER_NOT_DEMO, // no "TWDEMO" at the start
    DEMO_HEADER_VERSION, // another format version (header->version tells which)
    DEMO_HEADER_BAD,     // a step rate of 0
};
// Reads a header from the first bytes of a file; *used receives its size when it is OK.
DemoHeaderResult demo_header_read(const uint8_t* bytes, size_t length, DemoHeader* header, size_t* used);

// Milliseconds from the start to the beginning of simulation step `steps` (steps counted from 0).
uint64_t demo_step_ms(uint64_t steps, int steps_per_second);
// How many steps had run when a packet of this time arrived: the largest k with demo_step_ms(k) <= ms.
uint64_t demo_steps_at(uint32_t ms, int steps_per_second);
// The time stamp of a packet that arrived after `steps` steps and `into_step` seconds towards the
// next: within the step's own milliseconds, so that demo_steps_at gives `steps` back exactly.
uint32_t demo_time_of(uint64_t steps, double into_step, int steps_per_second);

// The part of a map name a file name may hold: letters, digits, '-', '_' and '.' kept (others, and a
// leading '.', become '_'), at most DEMO_NAME_MAX characters; "map" for an empty name.
void demo_file_name_part(const char* map_name, char* out, size_t size);

// ---- reading ----

struct DemoRecord {
    uint32_t time_ms;
    uint32_t length;
    const uint8_t* data; // valid until the next read
};

struct DemoReader;

// Opens a demo file: checks its header and finds how far its records are whole (each fault logged
// once). nullptr, with an ERROR line saying why, when the file cannot be read or is no demo of this
// format version.
DemoReader* demo_reader_open(const char* path, DemoHeader* header);
// The same on an open stream (a memory stream in the fuzz target); the reader owns and closes it.
DemoReader* demo_reader_open_stream(FILE* stream, const char* name, DemoHeader* header);
// The next whole record; false after the last one.
bool demo_reader_next(DemoReader* reader, DemoRecord* out);
// The whole records found on opening, and the time of the last of them.
uint32_t demo_reader_records(const DemoReader* reader);
uint32_t demo_reader_length_ms(const DemoReader* reader);
void demo_reader_close(DemoReader* reader);

// ---- the demos folder ----

// The demos folder, "demos" in the data folder of base/paths.h.
std::string demo_folder(void);

struct DemoListing {
    char path[DEMO_PATH_SIZE]; // "<demos folder>/<file name>"
    uint64_t bytes;
};
// The file name within the listing's path.
const char* demo_listing_name(const DemoListing& listing);

// The demo files of the demos folder (regular files named "*.demo"), the newest name first (names
// begin with the date and time of their start); at most max. A missing folder lists none.
int demo_list(DemoListing* out, int max);

// ---- recording ----

// The clock packets are stamped with: the fixed simulation steps run so far (from any origin) and
// the seconds gathered towards the next. The game wires its main loop's; nullptr reads a steady
// clock cut into steps of DEMO_STEPS_PER_SECOND.
struct DemoClock {
    uint64_t steps;
    double into_step;
};
void demo_record_set_clock(DemoClock (*clock)(void));
constexpr int DEMO_STEPS_PER_SECOND = 60;

struct DemoRecording {
    int active;    // this session's packets are kept
    int file_open; // and written to path (from the map start on)
    char path[DEMO_PATH_SIZE];
    uint32_t records;
    uint64_t bytes_written;
};

const DemoRecording& demo_recording(void);

// The command line's --record: every session is recorded, whatever the setting says.
void demo_record_force(int on);
// Whether a session starting now is recorded (the record_demos setting or --record).
bool demo_record_wanted(void);

// The session is up: its packets are kept from now on (a recording still running ends first).
// address is the server's ("vxa://<ip>:<port>").
void demo_record_start(const char* address, int protocol_version);
// One packet as it arrived (id byte first). The file opens at the first map start, named after
// its map; what came before waits in memory.
void demo_record_packet(const uint8_t* data, int length);
// Called every network update: writes what waits when it is due (at least once a second).
void demo_record_poll(void);
// The session ended: the rest is written and the file closed.
void demo_record_stop(void);

// ---- playback ----

enum { DEMO_SPEED_COUNT = 4, DEMO_SPEED_NORMAL = 1 };
// Half, normal, double and quadruple speed.
extern const float DEMO_SPEEDS[DEMO_SPEED_COUNT];

struct DemoPlayback {
    int active; // a demo is open
    int paused;
    int ended;  // every record was delivered
    int speed;  // index into DEMO_SPEEDS
    uint64_t steps;   // simulation steps played since the start
    uint64_t skip_steps; // a skip forward asked for and not yet run
    uint32_t delivered;
    uint32_t records;
    uint32_t length_ms; // time of the last record
    DemoHeader header;
    char path[DEMO_PATH_SIZE];
};

const DemoPlayback& demo_playback(void);

// Opens a demo for playback: the session layer is set up as for a fresh server that is never
// answered (no cache: the demo holds its own map). False, with an ERROR line, when it cannot be
// played; *reason (optional) receives the text to show.
bool demo_play_open(const char* path, const char** reason = nullptr);
void demo_play_close(void);
// Dispatches every record that arrived before the simulation's next step (demo_play_steps steps run),
// as far as the frame's budget for received packets goes (network_dispatch.h, the same as a live
// session's); returns how many. The last one marks the playback ended.
int demo_play_deliver(void);
// Records are due that the frame had no room for: the demo's clock waits for them.
bool demo_play_held(void);
// One fixed simulation step was played; the demo's clock follows unless records are held.
void demo_play_step_done(void);
// Seconds of the recording played: the steps run at the recording's step rate.
double demo_play_seconds(void);
// The factor the simulation clock runs at: 0 while paused or after the end, else the speed.
float demo_play_time_scale(void);
void demo_play_toggle_pause(void);
void demo_play_faster(void);
void demo_play_slower(void);
// Asks to skip forward so many seconds (run by the game loop without drawing).
void demo_play_skip(double seconds);
// The skip asked for, in steps, and forgets it.
uint64_t demo_play_take_skip(void);
// Steps of a skip that a frame could not run: asked for again, before any new skip.
void demo_play_keep_skip(uint64_t steps);
