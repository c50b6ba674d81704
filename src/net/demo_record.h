#pragma once
// The recorder: every packet of a session kept with the time it arrived, and written to a demo file
// (net/demo_file) from the map start on. Main thread only; this module is the only writer of its
// record.
#include <cstdint>

#include "net/demo_file.h"

// The clock packets are stamped with: the fixed simulation steps run so far (from any origin) and
// the seconds gathered towards the next. The game wires its main loop's; nullptr reads a steady
// clock cut into steps of DEMO_STEPS_PER_SECOND.
struct DemoClock {
    uint64_t steps;
    double into_step;
};
void demo_record_set_clock(DemoClock (*clock)(void));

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
// One packet the client sent (id byte first), kept when it tells what the recording player does and
// the server tells only the others: the tool in his hand, his block colour, his buttons and keys.
// Played back, they show him as the others saw him.
void demo_record_sent(const uint8_t* data, int length);
// Called every network update: writes what waits when it is due (at least once a second).
void demo_record_poll(void);
// The session ended: the rest is written and the file closed.
void demo_record_stop(void);
