/*
 * Converts between packet payloads and record structs by interpreting field lists that macros
 * build at compile time from the packet tables. Reading, writing and range collection each walk
 * the same kind of list up to its end marker, so list order is wire order, and a field that steers
 * a later one (a count, a selector) has to stand before it. A read goes through a zeroed scratch
 * record and reaches the caller's record only on success; a write first counts its bytes, then
 * lays them out. The generated read and write functions, the packet lookup and the range accessors
 * are thin fronts over these walks.
 */
#include "net/network_packets.h"

#include <cstddef>
#include <cstring>

#include "base/bytes.h"

namespace {

// ---- layouts from the table ----

#define PACKET_DESC(kind, ...) PACKET_DESC_##kind(__VA_ARGS__)
// A plain field, with its range when the table names one: F(U8, team, TEAM) gives PACKET_RANGE_TEAM.
#define PACKET_DESC_PLAIN(kind, m, ...) \
    {kind, offsetof(Self, m), 0, 0, 0, 0, nullptr, PACKET_DESC_RANGE(__VA_ARGS__ __VA_OPT__(, ) NONE)},
// Takes the first argument and drops the rest: with a range given, "TEAM, NONE" picks TEAM;
// without one, __VA_OPT__ leaves out the comma and NONE is all that remains.
#define PACKET_DESC_RANGE(range, ...) PACKET_RANGE_##range
#define PACKET_DESC_U8(m, ...) PACKET_DESC_PLAIN(PACKET_FIELD_U8, m, __VA_ARGS__)
#define PACKET_DESC_I8(m, ...) PACKET_DESC_PLAIN(PACKET_FIELD_I8, m, __VA_ARGS__)
#define PACKET_DESC_U32(m, ...) PACKET_DESC_PLAIN(PACKET_FIELD_U32, m, __VA_ARGS__)
#define PACKET_DESC_U32_BE(m) PACKET_DESC_PLAIN(PACKET_FIELD_U32_BE, m)
#define PACKET_DESC_I32(m, ...) PACKET_DESC_PLAIN(PACKET_FIELD_I32, m, __VA_ARGS__)
#define PACKET_DESC_F32(m) PACKET_DESC_PLAIN(PACKET_FIELD_F32, m)
#define PACKET_DESC_BGR(b, g, r) PACKET_DESC_U8(b) PACKET_DESC_U8(g) PACKET_DESC_U8(r)
#define PACKET_DESC_XYZ(x, y, z) PACKET_DESC_F32(x) PACKET_DESC_F32(y) PACKET_DESC_F32(z)
// n counts wire bytes; the member needs n + 1, since decoding adds a terminator.
#define PACKET_DESC_CHARS(m, n) {PACKET_FIELD_CHARS, offsetof(Self, m), n, 0, 0, 0, nullptr},
#define PACKET_DESC_TEXT(m, capacity) \
    {PACKET_FIELD_TEXT, offsetof(Self, m), capacity, offsetof(Self, m##_length), 0, 0, nullptr},
// Here capacity is the member's size with its terminator, and the matching _length member must be
// an int, because decoding copies an int into it.
#define PACKET_DESC_TEXT_TO_END(m, capacity) \
    {PACKET_FIELD_TEXT_TO_END, offsetof(Self, m), capacity, offsetof(Self, m##_length), 0, 0, nullptr},
#define PACKET_DESC_REST(m, length) {PACKET_FIELD_REST, offsetof(Self, m), 0, offsetof(Self, length), 0, 0, nullptr},
// count is read from the record as a single byte, so it must be a one-byte member listed earlier.
// Nothing compares it with the arrays, which therefore need room for as many entries as it can
// announce.
#define PACKET_DESC_PAIRS(first, second, count) \
    {PACKET_FIELD_PAIRS, offsetof(Self, first), 0, offsetof(Self, count), offsetof(Self, second), 0, nullptr},
#define PACKET_DESC_LONG_FORM(flag) PACKET_DESC_PLAIN(PACKET_FIELD_LONG_FORM, flag)
// The three coordinates are reached from team_intel_x alone, so y and z must follow it directly as
// 4-byte members.
#define PACKET_DESC_INTEL(team, flags, bit)                                                          \
    {PACKET_FIELD_INTEL, offsetof(Self, team##_holder), 0, offsetof(Self, flags), offsetof(Self, team##_intel_x), \
     bit, nullptr},
#define PACKET_DESC_RECORD_IF(m, Part, selector, v) \
    {PACKET_FIELD_RECORD_IF, offsetof(Self, m), 0, offsetof(Self, selector), 0, v, &layout_##Part},
#define PACKET_DESC_ARRAY(m, Part, n) {PACKET_FIELD_ARRAY, offsetof(Self, m), n, 0, 0, 0, &layout_##Part},

// Doubles as the minimum that must be left in the payload before a field is read. Kinds that give
// 0 do their own length checks where they need one.
constexpr int field_wire_size(const PacketField& f) {
    switch (f.kind) {
    case PACKET_FIELD_U8:
    case PACKET_FIELD_I8: return 1;
    case PACKET_FIELD_U32:
    case PACKET_FIELD_U32_BE:
    case PACKET_FIELD_I32:
    case PACKET_FIELD_F32: return 4;
    case PACKET_FIELD_CHARS: return f.size;
    case PACKET_FIELD_INTEL: return 12;
    case PACKET_FIELD_ARRAY: return f.size * f.part->size;
    default: return 0; // variable, or no bytes of its own
    }
}

// Sums the fixed bytes only, so for a layout with variable fields it is a lower bound. The short
// form stops at the long-form marker; without a marker both sizes come out equal.
constexpr int layout_size(const PacketField* fields, bool short_form) {
    int size = 0;
    for (const PacketField* f = fields; f->kind != PACKET_FIELD_END; f++) {
        if (short_form && f->kind == PACKET_FIELD_LONG_FORM)
            break;
        size += field_wire_size(*f);
    }
    return size;
}

// The ranged fields a record of these fields may have, every part counted as present.
constexpr int ranged_count(const PacketField* fields) {
    // Conditional parts that exclude each other are all added up, which makes this an upper bound.
    // Checked at compile time against PACKET_RANGED_MAX, it lets collect_ranged write without a
    // bounds check.
    int n = 0;
    for (const PacketField* f = fields; f->kind != PACKET_FIELD_END; f++) {
        if (f->range != PACKET_RANGE_NONE)
            n++;
        if (f->kind == PACKET_FIELD_RECORD_IF)
            n += ranged_count(f->part->fields);
        if (f->kind == PACKET_FIELD_ARRAY)
            n += f->size * ranged_count(f->part->fields);
    }
    return n;
}

// Each record gets its own namespace so that Self, which the offsetof expressions rely on, and
// list can be reused for every type.
#define PACKET_LAYOUT(T)                                                                              \
    namespace fields_##T {                                                                            \
    using Self = T;                                                                                   \
    constexpr PacketField list[] = {T##_FIELDS(PACKET_DESC){PACKET_FIELD_END, 0, 0, 0, 0, 0, nullptr}}; \
    static_assert(ranged_count(list) <= PACKET_RANGED_MAX);                                           \
    }                                                                                                 \
    constexpr PacketLayout layout_##T = {#T, fields_##T::list, layout_size(fields_##T::list, false),   \
                                         layout_size(fields_##T::list, true), int(sizeof(T))};
#define PACKET_LAYOUT_ROW(NAME, ID, T, DIR) PACKET_LAYOUT(T)
// Parts come first: the layouts of the table refer to layout_Part by address and read its size in
// constant expressions, so it must already be defined.
PACKET_PARTS(PACKET_LAYOUT)
PACKET_TABLE(PACKET_LAYOUT_ROW)
#undef PACKET_LAYOUT_ROW
#undef PACKET_LAYOUT

// What the protocol's table gives; a wrong field kind or a missing field shows here first.
static_assert(layout_PacketCTFState.size == 52);
static_assert(layout_PacketTCState.size == 209);
static_assert(layout_PacketStateData.size == 31);
static_assert(layout_PacketGrenade.size == 29);
// Of the map start, 4 bytes stand before the long-form marker and 4 more fixed bytes after it.
static_assert(layout_PacketMapStart.short_size == 4 && layout_PacketMapStart.size == 8);
static_assert(layout_PacketWorldUpdateRecord.size == PACKET_WORLD_RECORD_SIZE);

// ---- reading ----

bool is_control(uint8_t c) { return c < 0x20 || c == 0x7F; }

// Copies the text that starts at src and ends at a zero byte or after `available` bytes into dst
// (capacity bytes with the terminator), without control bytes. Returns the bytes stored.
int copy_text(char* dst, int capacity, const uint8_t* src, int available) {
    // Scanning goes on after dst is full, but the surplus is dropped. With capacity 4, "a", tab,
    // "bcd" gives "abc" and returns 3: the tab is skipped and "d" finds no room beside the
    // terminator.
    int n = 0;
    for (int i = 0; i < available && src[i] != 0; i++)
        if (!is_control(src[i]) && n < capacity - 1)
            dst[n++] = char(src[i]);
    dst[n] = 0;
    return n;
}

uint32_t get_le32(const uint8_t* p) { return uint32_t(read_le32(p, 0)); }

void put_le32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

// Fills the record from the payload field by field; false as soon as a fixed field does not fit.
bool decode(const PacketLayout& layout, const uint8_t* p, int length, uint8_t* rec) {
    // at is the read position in the payload. Members are filled through memcpy because the record
    // is handled as raw bytes here.
    int at = 0;
    for (const PacketField* f = layout.fields; f->kind != PACKET_FIELD_END; f++) {
        uint8_t* dst = rec + f->offset;
        int left = length - at;
        // Covers a whole intel or a whole array at once, so their cases below read without further
        // checks.
        if (left < field_wire_size(*f))
            return false;
        const uint8_t* src = p + at;
        switch (f->kind) {
        case PACKET_FIELD_U8: *dst = src[0]; break;
        case PACKET_FIELD_I8: {
            int8_t v = int8_t(src[0]);
            memcpy(dst, &v, 1);
            break;
        }
        case PACKET_FIELD_U32:
        case PACKET_FIELD_I32:
        case PACKET_FIELD_F32: {
            uint32_t v = get_le32(src);
            memcpy(dst, &v, 4);
            break;
        }
        case PACKET_FIELD_U32_BE: {
            uint32_t v = uint32_t(src[0]) << 24 | uint32_t(src[1]) << 16 | uint32_t(src[2]) << 8 | src[3];
            memcpy(dst, &v, 4);
            break;
        }
        case PACKET_FIELD_CHARS: copy_text(reinterpret_cast<char*>(dst), f->size + 1, src, f->size); break;
        case PACKET_FIELD_TEXT:
        // Neither text nor the rest moves at, as their wire size is 0, so such a field belongs
        // last in its layout: a fixed field after it would be read from the same bytes. A missing
        // terminator is accepted, the payload's end serving instead.
        case PACKET_FIELD_TEXT_TO_END: {
            int n = copy_text(reinterpret_cast<char*>(dst), f->size, src, left);
            memcpy(rec + f->link, &n, sizeof n);
            break;
        }
        // Stores a pointer into the payload, not a copy: the record's data is valid only as long
        // as the packet buffer is.
        case PACKET_FIELD_REST: {
            const uint8_t* data = src;
            memcpy(dst, &data, sizeof data);
            memcpy(rec + f->link, &left, sizeof left);
            break;
        }
        // Splits interleaved pairs into two arrays: with count 2, the bytes a0 b0 a1 b1 become
        // first = {a0, a1} and second = {b0, b1}, and at moves by 4.
        case PACKET_FIELD_PAIRS: {
            int count = rec[f->link];
            if (left < 2 * count)
                return false;
            for (int k = 0; k < count; k++) {
                dst[k] = src[2 * k];
                rec[f->second + k] = src[2 * k + 1];
            }
            at += 2 * count;
            continue;
        }
        // The marker has no bytes of its own. If the payload ends here the record is complete and
        // its later fields stay zero; if even one byte follows, the remaining fixed fields must
        // all fit. A 4-byte map start is short, a 5-byte one is refused.
        case PACKET_FIELD_LONG_FORM: {
            int long_form = left > 0 ? 1 : 0;
            memcpy(dst, &long_form, sizeof long_form);
            if (!long_form)
                return true;
            break;
        }
        // The same 12 bytes are stored both as a holder id and as a position. Which one means
        // something depends on the flag bit, which is not looked at here.
        case PACKET_FIELD_INTEL:
            *dst = src[0];
            for (int k = 0; k < 3; k++) {
                uint32_t v = get_le32(src + 4 * k);
                memcpy(rec + f->second + 4 * k, &v, 4);
            }
            break;
        // A part that the selector does not name takes no bytes and stays zero. One that it names
        // moves at by its fixed size, so variable fields inside a part would not be counted.
        case PACKET_FIELD_RECORD_IF:
            if (rec[f->link] != f->value)
                continue;
            if (!decode(*f->part, src, left, dst))
                return false;
            at += f->part->size;
            continue;
        // Elements lie part->size apart on the wire but record_size apart in memory, where the
        // struct may have padding.
        case PACKET_FIELD_ARRAY:
            for (int k = 0; k < f->size; k++)
                decode(*f->part, src + k * f->part->size, f->part->size, dst + k * f->part->record_size);
            break;
        }
        at += field_wire_size(*f);
    }
    // Bytes left over after the last field do not make the packet fail.
    return true;
}

// ---- writing ----

int text_length(const uint8_t* text, int capacity) {
    return int(strnlen(reinterpret_cast<const char*>(text), size_t(capacity)));
}

// Lays the record out; with out == nullptr only counts the bytes.
int encode(const PacketLayout& layout, const uint8_t* rec, uint8_t* out) {
    // Has no notion of the buffer's capacity; write_record compares the counted size first. A
    // negative result means the record cannot be written.
    int at = 0;
    for (const PacketField* f = layout.fields; f->kind != PACKET_FIELD_END; f++) {
        const uint8_t* src = rec + f->offset;
        uint8_t* dst = out ? out + at : nullptr;
        int n = field_wire_size(*f);
        switch (f->kind) {
        case PACKET_FIELD_U8:
        case PACKET_FIELD_I8:
            if (dst)
                dst[0] = src[0];
            break;
        case PACKET_FIELD_U32:
        case PACKET_FIELD_I32:
        case PACKET_FIELD_F32:
        case PACKET_FIELD_U32_BE: {
            uint32_t v;
            memcpy(&v, src, 4);
            if (dst && f->kind == PACKET_FIELD_U32_BE) {
                dst[0] = uint8_t(v >> 24);
                dst[1] = uint8_t(v >> 16);
                dst[2] = uint8_t(v >> 8);
                dst[3] = uint8_t(v);
            } else if (dst) {
                put_le32(dst, v);
            }
            break;
        }
        // Padded with zeros to its full width; a text that fills the field goes out without a
        // terminator.
        case PACKET_FIELD_CHARS:
            if (dst) {
                memset(dst, 0, size_t(n));
                memcpy(dst, src, size_t(text_length(src, f->size)));
            }
            break;
        // The length comes from scanning the text, not from its _length member. TEXT ends with a
        // zero byte that counts towards the size, while TEXT_TO_END relies on the packet's end.
        case PACKET_FIELD_TEXT:
        case PACKET_FIELD_TEXT_TO_END:
            n = text_length(src, f->size);
            if (dst)
                memcpy(dst, src, size_t(n));
            if (f->kind == PACKET_FIELD_TEXT) {
                if (dst)
                    dst[n] = 0;
                n++;
            }
            break;
        case PACKET_FIELD_REST: {
            const uint8_t* data;
            memcpy(&data, src, sizeof data);
            memcpy(&n, rec + f->link, sizeof n);
            if (n < 0)
                return -1;
            if (dst && n > 0)
                memcpy(dst, data, size_t(n));
            break;
        }
        // n is set in the counting pass too, where the loop is skipped for want of a destination.
        case PACKET_FIELD_PAIRS: {
            int count = rec[f->link];
            for (int k = 0; dst && k < count; k++) {
                dst[2 * k] = src[k];
                dst[2 * k + 1] = rec[f->second + k];
            }
            n = 2 * count;
            break;
        }
        // A record without the long form ends here, whatever its later members hold.
        case PACKET_FIELD_LONG_FORM: {
            int long_form;
            memcpy(&long_form, src, sizeof long_form);
            if (!long_form)
                return at;
            break;
        }
        case PACKET_FIELD_INTEL:
            // A held intel is its holder's id followed by unused bytes.
            if (dst) {
                memset(dst, 0, 12);
                // Unlike in decoding, the flag bit decides: set, the holder's id goes out; clear,
                // the position does.
                if (rec[f->link] & f->value)
                    dst[0] = src[0];
                else
                    for (int k = 0; k < 3; k++) {
                        uint32_t v;
                        memcpy(&v, rec + f->second + 4 * k, 4);
                        put_le32(dst + 4 * k, v);
                    }
            }
            break;
        case PACKET_FIELD_RECORD_IF:
            n = rec[f->link] == f->value ? encode(*f->part, src, dst) : 0;
            break;
        case PACKET_FIELD_ARRAY:
            for (int k = 0; k < f->size; k++)
                encode(*f->part, src + k * f->part->record_size, dst ? dst + k * f->part->size : nullptr);
            break;
        }
        at += n;
    }
    return at;
}

// An empty payload may come with a null pointer; decode then gets the address of an empty string,
// so its pointer arithmetic starts from a real object.
bool read_record(const PacketLayout& layout, const uint8_t* payload, int length, void* out, void* scratch) {
    // Decoded into a zeroed scratch record first, so that a refused payload leaves out untouched.
    if (length < 0 || (length > 0 && !payload) || length < layout.short_size)
        return false;
    // Zeroing also gives defined values to what the payload may leave out, such as the long form's
    // fields and unselected parts.
    memset(scratch, 0, size_t(layout.record_size));
    if (!decode(layout, payload ? payload : reinterpret_cast<const uint8_t*>(""), length,
                static_cast<uint8_t*>(scratch)))
        return false;
    memcpy(out, scratch, size_t(layout.record_size));
    return true;
}

// ---- ranges ----

// Adds the ranged fields of a decoded record to out from n on; returns the new count.
int collect_ranged(const PacketLayout& layout, uint8_t* rec, PacketRangedField* out, int n) {
    // Has to branch as decode does, so that fields the payload did not carry are not
    // range-checked. The collected pointers lead into rec itself, so setting a value through them
    // changes the record.
    for (const PacketField* f = layout.fields; f->kind != PACKET_FIELD_END; f++) {
        uint8_t* member = rec + f->offset;
        if (f->range != PACKET_RANGE_NONE)
            out[n++] = PacketRangedField{f->range, f->kind, member};
        switch (f->kind) {
        case PACKET_FIELD_LONG_FORM: {
            int long_form;
            memcpy(&long_form, member, sizeof long_form);
            if (!long_form)
                return n;
            break;
        }
        case PACKET_FIELD_RECORD_IF:
            if (rec[f->link] == f->value)
                n = collect_ranged(*f->part, member, out, n);
            break;
        case PACKET_FIELD_ARRAY:
            for (int k = 0; k < f->size; k++)
                n = collect_ranged(*f->part, member + k * f->part->record_size, out, n);
            break;
        }
    }
    return n;
}

// Returns the bytes written, or 0 with out untouched when the record does not fit or cannot be
// laid out.
int write_record(const PacketLayout& layout, const void* in, uint8_t* out, int capacity) {
    const auto* rec = static_cast<const uint8_t*>(in);
    int needed = encode(layout, rec, nullptr);
    if (needed < 0 || needed > capacity || (needed > 0 && !out))
        return 0;
    return encode(layout, rec, out);
}

} // namespace

// scratch can stay uninitialised, since read_record clears it before decoding.
#define PACKET_CODEC(T)                                                     \
    bool read_##T(const uint8_t* payload, int length, T* out) {             \
        T scratch;                                                          \
        return read_record(layout_##T, payload, length, out, &scratch);     \
    }                                                                       \
    int write_##T(const T* in, uint8_t* out, int capacity) { return write_record(layout_##T, in, out, capacity); }
#define PACKET_CODEC_ROW(NAME, ID, T, DIR) PACKET_CODEC(T)
PACKET_PARTS(PACKET_CODEC)
PACKET_TABLE(PACKET_CODEC_ROW)
#undef PACKET_CODEC_ROW
#undef PACKET_CODEC

#define PACKET_INFO_ROW(NAME, ID, T, DIR) {ID, DIR, &layout_##T},
const PacketInfo packet_infos[] = {PACKET_TABLE(PACKET_INFO_ROW)};
#undef PACKET_INFO_ROW
const int packet_info_count = int(sizeof packet_infos / sizeof packet_infos[0]);

// direction is a bit mask: a row matches when it shares a bit with it, so one id can have separate
// rows for the two directions. Gives nullptr when no row fits.
const PacketInfo* packet_info(int id, int direction) {
    for (const PacketInfo& info : packet_infos)
        if (info.id == id && (info.direction & direction))
            return &info;
    return nullptr;
}

namespace {
#define PACKET_SIZE_ROW(NAME, ID, T, DIR) sizeof(T),
constexpr size_t record_sizes[] = {PACKET_TABLE(PACKET_SIZE_ROW)};
#undef PACKET_SIZE_ROW
constexpr size_t largest_record() {
    size_t n = 0;
    for (size_t s : record_sizes)
        n = s > n ? s : n;
    return n;
}
} // namespace

// Runs a full decode and throws the record away. The buffers take the largest record of the table,
// so one function serves every row.
bool packet_check(const PacketInfo& info, const uint8_t* payload, int length) {
    alignas(std::max_align_t) uint8_t record[largest_record()];
    alignas(std::max_align_t) uint8_t scratch[largest_record()];
    return read_record(*info.layout, payload, length, record, scratch);
}

// Works in place: out never gets ahead of in, so no unread character is overwritten. "a", newline,
// "b" becomes "ab".
void packet_text_clean(char* text) {
    char* out = text;
    for (const char* in = text; *in; in++)
        if (!is_control(uint8_t(*in)))
            *out++ = *in;
    *out = 0;
}

// The entries point into record and are usable only while it exists.
int packet_ranged_fields(const PacketLayout& layout, void* record, PacketRangedField out[PACKET_RANGED_MAX]) {
    return collect_ranged(layout, static_cast<uint8_t*>(record), out, 0);
}

// 64 bits hold both 32-bit kinds without loss: the same four bytes 0xFFFFFFFF give 4294967295 as
// U32 and -1 as I32. The default case is I32, the one other kind whose macro accepts a range.
int64_t packet_ranged_get(const PacketRangedField& field) {
    switch (field.kind) {
    case PACKET_FIELD_U8: return *static_cast<const uint8_t*>(field.value);
    case PACKET_FIELD_I8: return *static_cast<const int8_t*>(field.value);
    case PACKET_FIELD_U32: return *static_cast<const uint32_t*>(field.value);
    default: return *static_cast<const int32_t*>(field.value);
    }
}

// The value is narrowed to the field's width without a check, so the caller must pass one that
// fits: 300 in a U8 would be stored as 44.
void packet_ranged_set(const PacketRangedField& field, int64_t value) {
    switch (field.kind) {
    case PACKET_FIELD_U8: *static_cast<uint8_t*>(field.value) = uint8_t(value); break;
    case PACKET_FIELD_I8: *static_cast<int8_t*>(field.value) = int8_t(value); break;
    case PACKET_FIELD_U32: *static_cast<uint32_t*>(field.value) = uint32_t(value); break;
    default: *static_cast<int32_t*>(field.value) = int32_t(value); break;
    }
}
