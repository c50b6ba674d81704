#pragma once
// The game protocol's packets as records, with a reader that fills a record from the payload bytes and
// a writer that lays it out again; all of it follows from the table in packet_table.h. A payload is
// the packet without its id byte.
#include <climits>
#include <cstddef>
#include <cstdint>

#include "base/log.h"
#include "net/packet_table.h"

// Which way a packet travels; packets marked both have one record for the two directions.
enum { PACKET_TO_CLIENT = 1, PACKET_TO_SERVER = 2, PACKET_BOTH = 3 };

// Texts from the wire are cut to these capacities (terminating zero included).
enum {
    PACKET_NAME_SIZE = 20,      // player names: 19 characters, what a player record holds
    PACKET_TEAM_NAME_WIRE = 10, // team names take exactly this many bytes on the wire
    PACKET_TEAM_NAME_SIZE = PACKET_TEAM_NAME_WIRE + 1,
    PACKET_MAP_NAME_SIZE = 64,
    PACKET_CHAT_SIZE = 256,
    PACKET_VERSION_TEXT_SIZE = 64,
    PACKET_TERRITORY_MAX = 16,
    PACKET_PAIRS_MAX = 255,
    PACKET_WORLD_RECORD_SIZE = 24,
    PACKET_MAX_PAYLOAD = 1024, // largest payload any writer produces (chat lines, the state data)
};

// The packet ids: PACKET_POSITION_DATA = 0, ...
enum {
#define PACKET_ENUMERATOR(NAME, ID, T, DIR) PACKET_##NAME = ID,
    PACKET_TABLE(PACKET_ENUMERATOR)
#undef PACKET_ENUMERATOR
};

// ---- records ----

#define PACKET_MEMBER(kind, ...) PACKET_MEMBER_##kind(__VA_ARGS__)
#define PACKET_MEMBER_U8(m, ...) uint8_t m;
#define PACKET_MEMBER_I8(m, ...) int8_t m;
#define PACKET_MEMBER_U32(m, ...) uint32_t m;
#define PACKET_MEMBER_U32_BE(m) uint32_t m;
#define PACKET_MEMBER_I32(m, ...) int32_t m;
#define PACKET_MEMBER_F32(m) float m;
#define PACKET_MEMBER_BGR(b, g, r) uint8_t b, g, r;
#define PACKET_MEMBER_XYZ(x, y, z) float x, y, z;
#define PACKET_MEMBER_CHARS(m, n) char m[(n) + 1];
#define PACKET_MEMBER_TEXT(m, capacity) \
    char m[capacity];                   \
    int m##_length;
#define PACKET_MEMBER_TEXT_TO_END(m, capacity) PACKET_MEMBER_TEXT(m, capacity)
#define PACKET_MEMBER_REST(m, length) \
    const uint8_t* m;                 \
    int length;
#define PACKET_MEMBER_PAIRS(first, second, count) uint8_t first[PACKET_PAIRS_MAX], second[PACKET_PAIRS_MAX];
#define PACKET_MEMBER_LONG_FORM(flag) int flag;
#define PACKET_MEMBER_INTEL(team, flags, bit) \
    uint8_t team##_holder;                    \
    float team##_intel_x, team##_intel_y, team##_intel_z;
#define PACKET_MEMBER_RECORD_IF(m, Part, selector, value) Part m;
#define PACKET_MEMBER_ARRAY(m, Part, n) Part m[n];

#define PACKET_RECORD(T) \
    struct T {           \
        T##_FIELDS(PACKET_MEMBER) \
    };
#define PACKET_RECORD_ROW(NAME, ID, T, DIR) PACKET_RECORD(T)
PACKET_PARTS(PACKET_RECORD)
PACKET_TABLE(PACKET_RECORD_ROW)
#undef PACKET_RECORD_ROW
#undef PACKET_RECORD
#undef PACKET_MEMBER_U8
#undef PACKET_MEMBER_I8
#undef PACKET_MEMBER_U32
#undef PACKET_MEMBER_U32_BE
#undef PACKET_MEMBER_I32
#undef PACKET_MEMBER_F32
#undef PACKET_MEMBER_BGR
#undef PACKET_MEMBER_XYZ
#undef PACKET_MEMBER_CHARS
#undef PACKET_MEMBER_TEXT
#undef PACKET_MEMBER_TEXT_TO_END
#undef PACKET_MEMBER_REST
#undef PACKET_MEMBER_PAIRS
#undef PACKET_MEMBER_LONG_FORM
#undef PACKET_MEMBER_INTEL
#undef PACKET_MEMBER_RECORD_IF
#undef PACKET_MEMBER_ARRAY
#undef PACKET_MEMBER

// ---- value ranges ----

enum {
    PACKET_NO_VALUE = -1, // a range's `also`: no value beyond lowest..highest passes
    PACKET_REFUSE = -1,   // a range's `instead`: a value outside refuses the packet
};

// The ranges of PACKET_RANGES: PACKET_RANGE_TEAM, ...; PACKET_RANGE_NONE for fields without one.
enum {
    PACKET_RANGE_NONE,
#define PACKET_RANGE_ENUMERATOR(NAME, LOWEST, HIGHEST, ALSO, INSTEAD, LEVEL, LINE) PACKET_RANGE_##NAME,
    PACKET_RANGES(PACKET_RANGE_ENUMERATOR)
#undef PACKET_RANGE_ENUMERATOR
    PACKET_RANGE_COUNT
};

// One row of PACKET_RANGES (packet_table.h says what the columns mean).
struct PacketRange {
    int lowest, highest, also;
    int instead;
    int level;
    const char* line;
};

// By range; the row of PACKET_RANGE_NONE is never read (those fields are not checked).
inline constexpr PacketRange packet_ranges[PACKET_RANGE_COUNT] = {
    {INT_MIN, INT_MAX, PACKET_NO_VALUE, PACKET_REFUSE, LOG_DEBUG, nullptr},
#define PACKET_RANGE_ROW(NAME, LOWEST, HIGHEST, ALSO, INSTEAD, LEVEL, LINE) \
    {LOWEST, HIGHEST, ALSO, INSTEAD, LEVEL, LINE},
    PACKET_RANGES(PACKET_RANGE_ROW)
#undef PACKET_RANGE_ROW
};

// ---- layouts ----

enum {
    PACKET_FIELD_END,
    PACKET_FIELD_U8,
    PACKET_FIELD_I8,
    PACKET_FIELD_U32,
    PACKET_FIELD_U32_BE,
    PACKET_FIELD_I32,
    PACKET_FIELD_F32,
    PACKET_FIELD_CHARS,
    PACKET_FIELD_TEXT,
    PACKET_FIELD_TEXT_TO_END,
    PACKET_FIELD_REST,
    PACKET_FIELD_PAIRS,
    PACKET_FIELD_LONG_FORM,
    PACKET_FIELD_INTEL,
    PACKET_FIELD_RECORD_IF,
    PACKET_FIELD_ARRAY,
};

struct PacketLayout;

// One field of a layout; offsets are record offsets, wire offsets follow from the order.
struct PacketField {
    uint8_t kind;
    uint16_t offset;
    uint16_t size;   // CHARS: wire bytes; texts: capacity; ARRAY: element count
    uint16_t link;   // the related member: a text's or REST's length, PAIRS' count, INTEL's flags,
                     // RECORD_IF's selector
    uint16_t second; // PAIRS: the second array; INTEL: the intel's x
    uint8_t value;   // INTEL: the flag bit; RECORD_IF: the selector's value
    const PacketLayout* part; // RECORD_IF, ARRAY
    uint8_t range = PACKET_RANGE_NONE; // U8, I8, U32, I32
};

struct PacketLayout {
    const char* name;          // the record's name, as log lines give it
    const PacketField* fields; // ends with PACKET_FIELD_END
    int size;        // bytes of the fixed fields (of the long form where there are two): a shorter
                     // payload is refused; 0 for packets of any length
    int short_size;  // bytes of the short form (before LONG_FORM), else size
    int record_size; // sizeof the record
};

struct PacketInfo {
    uint8_t id;
    uint8_t direction;
    const PacketLayout* layout;
};

// Every packet in table order.
extern const PacketInfo packet_infos[];
extern const int packet_info_count;
// The packet of an id in one direction (PACKET_TO_CLIENT or PACKET_TO_SERVER); nullptr if none.
const PacketInfo* packet_info(int id, int direction);
// Whether the payload reads as that packet (long enough for its layout).
bool packet_check(const PacketInfo& info, const uint8_t* payload, int length);

// A field of a decoded record that has a range.
struct PacketRangedField {
    uint8_t range; // PACKET_RANGE_...
    uint8_t kind;  // PACKET_FIELD_U8, _I8, _U32 or _I32
    void* value;   // the member in the record
};
// No record has more ranged fields than this.
enum { PACKET_RANGED_MAX = 8 };
// The ranged fields of a record the layout decoded, in wire order, those of the parts the wire
// carried (the mode data of the game mode it names, the long form) among them. Returns their count.
int packet_ranged_fields(const PacketLayout& layout, void* record, PacketRangedField out[PACKET_RANGED_MAX]);
int64_t packet_ranged_get(const PacketRangedField& field);
// Stores a value that fits the field's type.
void packet_ranged_set(const PacketRangedField& field, int64_t value);

// ---- readers and writers ----

// Every reader returns false, without touching out or anything outside the payload, when the payload
// is shorter than its layout; longer payloads are read as far as the layout goes. Every writer returns
// the payload length it wrote, or 0 (writing nothing) when it does not fit into capacity. The overloads
// packet_read and packet_write serve code that is generic over the record.
template <typename T>
struct PacketTraits;

#define PACKET_DECLARE(NAME, ID, T, DIR)                                                               \
    bool read_##T(const uint8_t* payload, int length, T* out);                                         \
    int write_##T(const T* in, uint8_t* out, int capacity);                                            \
    inline bool packet_read(const uint8_t* payload, int length, T* out) { return read_##T(payload, length, out); } \
    inline int packet_write(const T* in, uint8_t* out, int capacity) { return write_##T(in, out, capacity); }     \
    template <>                                                                                        \
    struct PacketTraits<T> {                                                                           \
        static constexpr int id = ID;                                                                  \
        static constexpr int direction = DIR;                                                          \
    };
#define PACKET_DECLARE_PART(T)                                 \
    bool read_##T(const uint8_t* payload, int length, T* out); \
    int write_##T(const T* in, uint8_t* out, int capacity);
PACKET_PARTS(PACKET_DECLARE_PART)
PACKET_TABLE(PACKET_DECLARE)
#undef PACKET_DECLARE_PART
#undef PACKET_DECLARE

// Removes control bytes (below 0x20 and 0x7F) from a terminated text in place; what the readers do to
// every received text, for texts that reach the log or the screen by other ways.
void packet_text_clean(char* text);
