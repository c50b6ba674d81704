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
// last whole record. The recorder is net/demo_record, the playback net/demo_play. Main thread only.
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
// The simulation steps per second of this client, which its recordings give in their header.
constexpr int DEMO_STEPS_PER_SECOND = 60;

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
