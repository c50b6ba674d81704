// The demo file format: the header, the clock's step arithmetic, file names, and the checked reader.
#include "net/demo_file.h"

#include "base/bytes.h"
#include "base/log.h"
#include "base/paths.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Each offset is the one before plus that field's size: 6 + 2 = 8, 8 + 1 = 9, 9 + 1 = 10, 10 + 8 =
// 18. The address follows at 19, which has to stay equal to DEMO_HEADER_FIXED_SIZE.
constexpr size_t VERSION_AT = 6, PROTOCOL_AT = 8, RATE_AT = 9, START_AT = 10, ADDRESS_LENGTH_AT = 18;
constexpr const char* NEUTRAL_NAME = "map";

// Shifts give the same bytes on a host of either byte order, and need no alignment: the start time
// lies at offset 10.
void write_le16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

void write_le64(uint8_t* p, uint64_t v) {
    for (int i = 0; i < 8; i++)
        p[i] = uint8_t(v >> (8 * i));
}

uint64_t read_le64(const uint8_t* p) {
    uint64_t v = 0;
    // From the highest byte down, so that p[0] is shifted in last and ends up lowest.
    for (int i = 7; i >= 0; i--)
        v = v << 8 | p[i];
    return v;
}

// Plain ranges do not depend on the locale, and every byte of a multi-byte character falls outside
// them.
bool name_char_kept(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
           c == '.';
}

} // namespace

bool demo_header_write(const DemoHeader& header, uint8_t* out, size_t capacity, size_t* written) {
    // Stops at 255, so the length fits its single byte even when the address has no terminator.
    const size_t address_length = strnlen(header.address, DEMO_ADDRESS_MAX);
    const size_t size = DEMO_HEADER_FIXED_SIZE + address_length;
    // Checked before the first write: on false both out and *written are untouched.
    if (capacity < size)
        return false;
    memcpy(out, DEMO_MAGIC, DEMO_MAGIC_SIZE);
    write_le16(out + VERSION_AT, uint16_t(header.version));
    // Only the low byte of the protocol and the rate is kept, so both must lie in 0 .. 255. A rate
    // of 256 would be stored as 0, which demo_header_read refuses.
    out[PROTOCOL_AT] = uint8_t(header.protocol);
    out[RATE_AT] = uint8_t(header.steps_per_second);
    write_le64(out + START_AT, uint64_t(header.start_time));
    out[ADDRESS_LENGTH_AT] = uint8_t(address_length);
    memcpy(out + DEMO_HEADER_FIXED_SIZE, header.address, address_length);
    *written = size;
    return true;
}

DemoHeaderResult demo_header_read(const uint8_t* bytes, size_t length, DemoHeader* header, size_t* used) {
    *header = DemoHeader{};
    // Six or seven bytes are enough to judge the magic but not to read the version; with fewer
    // than six the answer is SHORT whatever they hold.
    if (length < DEMO_MAGIC_SIZE + 2)
        return length >= DEMO_MAGIC_SIZE && memcmp(bytes, DEMO_MAGIC, DEMO_MAGIC_SIZE) != 0 ? DEMO_HEADER_NOT_DEMO
                                                                                           : DEMO_HEADER_SHORT;
    if (memcmp(bytes, DEMO_MAGIC, DEMO_MAGIC_SIZE) != 0)
        return DEMO_HEADER_NOT_DEMO;
    // The version comes first: a later format may lay out the rest in its own way.
    header->version = read_le16(bytes, VERSION_AT);
    if (header->version != DEMO_FORMAT_VERSION)
        return DEMO_HEADER_VERSION;
    // Two checks, because the address length at offset 18 can only be read once the fixed part is
    // known to be there. An address of 20 bytes then needs 39 in all.
    if (length < DEMO_HEADER_FIXED_SIZE)
        return DEMO_HEADER_SHORT;
    const size_t address_length = bytes[ADDRESS_LENGTH_AT];
    if (length < DEMO_HEADER_FIXED_SIZE + address_length)
        return DEMO_HEADER_SHORT;
    header->protocol = bytes[PROTOCOL_AT];
    header->steps_per_second = bytes[RATE_AT];
    header->start_time = int64_t(read_le64(bytes + START_AT));
    memcpy(header->address, bytes + DEMO_HEADER_FIXED_SIZE, address_length);
    // The length is at most 255 and the array holds 256, so the terminator always fits.
    header->address[address_length] = 0;
    // The address is shown and logged: control bytes go.
    for (size_t i = 0; i < address_length; i++)
        if (uint8_t(header->address[i]) < 0x20 || header->address[i] == 0x7F)
            header->address[i] = '?';
    if (header->steps_per_second == 0)
        return DEMO_HEADER_BAD;
    *used = DEMO_HEADER_FIXED_SIZE + address_length;
    return DEMO_HEADER_OK;
}

// Multiplies before dividing, so the rounding never adds up over the steps: at 60 steps per
// second, steps 1, 2 and 3 begin at 16, 33 and 50 ms.
uint64_t demo_step_ms(uint64_t steps, int steps_per_second) {
    return steps_per_second > 0 ? steps * 1000u / uint64_t(steps_per_second) : 0;
}

uint64_t demo_steps_at(uint32_t ms, int steps_per_second) {
    if (steps_per_second <= 0)
        return 0;
    // step_ms(k) <= ms  <=>  k * 1000 < (ms + 1) * rate.
    return ((uint64_t(ms) + 1) * uint64_t(steps_per_second) - 1) / 1000u;
}

uint32_t demo_time_of(uint64_t steps, double into_step, int steps_per_second) {
    const uint64_t begin = demo_step_ms(steps, steps_per_second);
    const uint64_t next = demo_step_ms(steps + 1, steps_per_second);
    // A reading late by more than a step (a loop that serviced the network before its steps) still
    // belongs to this step: it keeps to the step's own milliseconds.
    const uint64_t last = next > begin ? next - 1 : begin;
    uint64_t ms = begin;
    // A negative, NaN or infinite reading falls back to the step's beginning. The cap comes before
    // the conversion, so a huge value never overflows the integer. At 60 steps per second step 1
    // covers 16 .. 32 ms: 0.010 s into it gives 26, and 0.5 s gives 32.
    if (into_step > 0.0 && std::isfinite(into_step))
        ms = begin + uint64_t(std::fmin(into_step * 1000.0, double(last - begin)));
    if (ms > last)
        ms = last;
    // The stamp field has 32 bits, so times stop at its maximum, after about 49.7 days, instead of
    // wrapping back to 0.
    return ms > UINT32_MAX ? UINT32_MAX : uint32_t(ms);
}

void demo_file_name_part(const char* map_name, char* out, size_t size) {
    if (size == 0)
        return;
    size_t n = 0;
    // A null name counts as empty, and n + 1 < size keeps room for the terminator.
    for (const char* c = map_name ? map_name : ""; *c && n < DEMO_NAME_MAX && n + 1 < size; c++) {
        // A slash becomes '_' as well, so a map name cannot lead into another folder. "..a b"
        // gives "_.a_": only the first dot is replaced.
        out[n] = name_char_kept(*c) && !(n == 0 && *c == '.') ? *c : '_';
        n++;
    }
    out[n] = 0;
    if (n == 0)
        snprintf(out, size, "%s", NEUTRAL_NAME);
}

// ---- the reader ----

struct DemoReader {
    FILE* stream = nullptr;
    std::vector<uint8_t> buffer;
    char name[DEMO_PATH_SIZE] = {};
    uint64_t first_record = 0; // offset of the first record
    uint64_t file_size = 0;
    int steps_per_second = DEMO_STEPS_PER_SECOND;
    // Found on opening: the whole records and the time of the last one.
    uint32_t records = 0;
    uint32_t length_ms = 0;
    // Reading.
    uint32_t read = 0;
    // The time handed out with the latest record; the next one is never given an earlier time.
    uint32_t previous_ms = 0;

    // Owns the stream, so the failure paths of demo_reader_open_stream only have to delete the
    // reader.
    ~DemoReader() {
        if (stream)
            fclose(stream);
    }
};

namespace {

bool read_exactly(FILE* stream, void* out, size_t n) { return n == 0 || fread(out, 1, n, stream) == n; }

// Checks the records' heads from the first one to the end of the file, skipping their bytes: how many
// are whole, and why the rest cannot be played.
void scan_records(DemoReader* r) {
    uint64_t at = r->first_record;
    uint32_t previous_ms = 0;
    bool warned_order = false;
    for (;;) {
        // The only silent end: the last record finishes exactly at the end of the file. The checks
        // below keep `at` from passing file_size, so the unsigned subtractions cannot wrap.
        if (at == r->file_size)
            return;
        uint8_t head[DEMO_RECORD_HEAD_SIZE];
        const double seconds = previous_ms / 1000.0;
        if (r->file_size - at < DEMO_RECORD_HEAD_SIZE || fseeko(r->stream, off_t(at), SEEK_SET) != 0 ||
            !read_exactly(r->stream, head, sizeof head)) {
            log_warn("Demo '%s' ends inside record %u (at %.3f s): played up to there", r->name, r->records + 1,
                     seconds);
            return;
        }
        uint32_t time_ms = uint32_t(read_le32(head, 0));
        const uint32_t length = uint32_t(read_le32(head, 4));
        if (length == 0) {
            log_warn("Demo '%s': record %u holds no packet (at %.3f s); the file is damaged from there and "
                     "played up to there", r->name, r->records + 1, seconds);
            return;
        }
        if (length > DEMO_MAX_PACKET) {
            log_warn("Demo '%s': record %u claims %u bytes, more than any packet (at %.3f s); played up to there",
                     r->name, r->records + 1, length, seconds);
            return;
        }
        // Compares with the bytes that remain after the head: with 30 left from `at`, a length of
        // 22 is whole and 23 is not.
        if (r->file_size - at - DEMO_RECORD_HEAD_SIZE < length) {
            log_warn("Demo '%s' ends inside record %u (at %.3f s): played up to there", r->name, r->records + 1,
                     seconds);
            return;
        }
        // A time that goes back is raised to the one before it, so 100, 90, 120 plays as 100, 100,
        // 120. The warning is given once per file, the correction every time.
        if (time_ms < previous_ms) {
            if (!warned_order)
                log_warn("Demo '%s': record %u is stamped before the one ahead of it; played in file order",
                         r->name, r->records + 1);
            warned_order = true;
            time_ms = previous_ms;
        }
        previous_ms = time_ms;
        // Counted only after every check has passed, so records and length_ms describe whole
        // records alone.
        r->records++;
        r->length_ms = time_ms;
        at += DEMO_RECORD_HEAD_SIZE + uint64_t(length);
    }
}

const char* header_fault(DemoHeaderResult result) {
    switch (result) {
    case DEMO_HEADER_SHORT: return "is too short for a demo header";
    case DEMO_HEADER_NOT_DEMO: return "is no demo file";
    case DEMO_HEADER_BAD: return "has a damaged header";
    default: return "cannot be read";
    }
}

} // namespace

// Takes the stream over even when it fails: the caller must not close it after a nullptr. The
// stream has to be seekable, since the size is found by going to its end.
DemoReader* demo_reader_open_stream(FILE* stream, const char* name, DemoHeader* header) {
    auto* r = new DemoReader;
    r->stream = stream;
    snprintf(r->name, sizeof r->name, "%s", name ? name : "");
    if (!stream || fseeko(stream, 0, SEEK_END) != 0) {
        log_error("Demo '%s' cannot be read", r->name);
        delete r;
        return nullptr;
    }
    const off_t size = ftello(stream);
    if (size < 0 || fseeko(stream, 0, SEEK_SET) != 0) {
        log_error("Demo '%s' cannot be read", r->name);
        delete r;
        return nullptr;
    }
    r->file_size = uint64_t(size);
    // Room for the longest header, 19 + 255 = 274 bytes. A shorter file just yields fewer, and
    // demo_header_read judges by the number got.
    uint8_t bytes[DEMO_HEADER_FIXED_SIZE + DEMO_ADDRESS_MAX];
    const size_t got = fread(bytes, 1, sizeof bytes, stream);
    size_t used = 0;
    const DemoHeaderResult result = demo_header_read(bytes, got, header, &used);
    if (result == DEMO_HEADER_VERSION) {
        log_error("Demo '%s' has format version %d; this client plays version %d only", r->name, header->version,
                  DEMO_FORMAT_VERSION);
        delete r;
        return nullptr;
    }
    if (result != DEMO_HEADER_OK) {
        log_error("'%s' %s", r->name, header_fault(result));
        delete r;
        return nullptr;
    }
    // The read above may have run on into the records, so their start is taken from the header's
    // size and not from the stream's position.
    r->first_record = used;
    r->steps_per_second = header->steps_per_second;
    scan_records(r);
    // Back to the first record, because the scan moved the stream and demo_reader_next reads
    // straight on without seeking.
    if (fseeko(stream, off_t(r->first_record), SEEK_SET) != 0) {
        log_error("Demo '%s' cannot be read", r->name);
        delete r;
        return nullptr;
    }
    return r;
}

DemoReader* demo_reader_open(const char* path, DemoHeader* header) {
    // Never blocks on a FIFO, and reads nothing but a regular file.
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        log_error("Cannot open demo '%s': %s", path, strerror(errno));
        return nullptr;
    }
    struct stat st;
    // Asks about the open descriptor, not the path, so the file checked is the file read even if
    // the path is replaced meanwhile.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        log_error("Demo '%s' is no regular file", path);
        close(fd);
        return nullptr;
    }
    FILE* stream = fdopen(fd, "rb");
    if (!stream) {
        log_error("Cannot open demo '%s': %s", path, strerror(errno));
        // Until fdopen succeeds the descriptor has to be closed by hand; afterwards the stream
        // owns it. It is closed after the log line because close may change errno.
        close(fd);
        return nullptr;
    }
    return demo_reader_open_stream(stream, path, header);
}

bool demo_reader_next(DemoReader* r, DemoRecord* out) {
    if (!r || r->read >= r->records)
        return false;
    uint8_t head[DEMO_RECORD_HEAD_SIZE];
    if (!read_exactly(r->stream, head, sizeof head)) {
        log_warn("Demo '%s' could not be read on from record %u", r->name, r->read + 1);
        // Lowering records to what was read makes every later call return false at once, so a
        // broken stream is not tried again.
        r->records = r->read;
        return false;
    }
    uint32_t time_ms = uint32_t(read_le32(head, 0));
    const uint32_t length = uint32_t(read_le32(head, 4));
    // The scan checked these; a file changed since is read no further than it holds now.
    if (length == 0 || length > DEMO_MAX_PACKET) {
        r->records = r->read;
        return false;
    }
    // May move the buffer, which is why the data of the record before is no longer valid. The
    // length check above bounds its size.
    r->buffer.resize(length);
    if (!read_exactly(r->stream, r->buffer.data(), length)) {
        log_warn("Demo '%s' could not be read on from record %u", r->name, r->read + 1);
        r->records = r->read;
        return false;
    }
    // The same correction as in the scan, so the times handed out agree with length_ms.
    if (time_ms < r->previous_ms)
        time_ms = r->previous_ms;
    r->previous_ms = time_ms;
    r->read++;
    *out = DemoRecord{time_ms, length, r->buffer.data()};
    return true;
}

uint32_t demo_reader_records(const DemoReader* r) { return r ? r->records : 0; }

uint32_t demo_reader_length_ms(const DemoReader* r) { return r ? r->length_ms : 0; }

void demo_reader_close(DemoReader* r) { delete r; }

std::string demo_folder(void) { return paths_file(PATHS_DATA, DEMO_FOLDER); }

int demo_list(DemoListing* out, int max) {
    const std::string folder = demo_folder();
    DIR* dir = opendir(folder.c_str());
    if (!dir || !out || max <= 0) {
        if (dir)
            closedir(dir);
        return 0;
    }
    std::vector<DemoListing> found;
    const size_t extension = strlen(DEMO_EXTENSION);
    while (const dirent* e = readdir(dir)) {
        const size_t n = strlen(e->d_name);
        // The length test keeps the suffix comparison inside the name and asks for at least one
        // character before the extension.
        if (e->d_name[0] == '.' || n <= extension || strcmp(e->d_name + n - extension, DEMO_EXTENSION) != 0)
            continue;
        DemoListing listing{};
        const int written = snprintf(listing.path, sizeof listing.path, "%s/%s", folder.c_str(), e->d_name);
        // snprintf returns the length the whole path would have needed, so a cut path is
        // recognised and skipped.
        if (written < 0 || size_t(written) >= sizeof listing.path)
            continue; // a name too long to open by
        // Links and other kinds of files are left out, as the reader would refuse them.
        struct stat st;
        // lstat looks at a link itself instead of following it, so a link to a regular file fails
        // the test.
        if (lstat(listing.path, &st) != 0 || !S_ISREG(st.st_mode))
            continue;
        listing.bytes = uint64_t(st.st_size);
        found.push_back(listing);
    }
    closedir(dir);
    // readdir gives no useful order. All paths share the folder, so the file names decide; sorting
    // comes before the cut to max, so the newest names are the ones kept.
    std::sort(found.begin(), found.end(),
              [](const DemoListing& a, const DemoListing& b) { return strcmp(a.path, b.path) > 0; });
    const int count = std::min(max, int(found.size()));
    std::copy(found.begin(), found.begin() + count, out);
    return count;
}

const char* demo_listing_name(const DemoListing& listing) {
    // The last slash, because the folder's own path contains slashes too.
    const char* slash = strrchr(listing.path, '/');
    return slash ? slash + 1 : listing.path;
}
