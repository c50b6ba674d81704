// Demos: the header and the clock's step arithmetic worked out by hand, file names from map names,
// the reader on well-formed and malformed files, the recorder (file name, records, flushing, the
// failures that stop it) and the playback through the dispatcher.
#include "support/demo_craft.h"
#include "support/test_network_fixture.h"

#include "game/player.h"
#include "net/demo_record.h"
#include "net/demo_play.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cmath>
#include <filesystem>
#include <random>
#include <map>
#include <regex>
#include <set>

using namespace net_test;
using demo_test::header;
using demo_test::packet;
using demo_test::packet_of;
using demo_test::record;
using demo_test::record_head;

namespace {

// Writes a header, compares its bytes with the hand-built ones from the header helper, then reads
// it back, so a mistake made alike in writer and reader still shows against the independent
// layout.
TEST(DemoFormat, HeaderRoundTrip) {
    DemoHeader h{};
    h.version = DEMO_FORMAT_VERSION;
    h.protocol = 4;
    h.steps_per_second = 60;
    h.start_time = -5; // before 1970: the field is signed
    snprintf(h.address, sizeof h.address, "vxa://10.1.2.3:32887");
    uint8_t bytes[DEMO_HEADER_FIXED_SIZE + DEMO_ADDRESS_MAX];
    size_t written = 0;
    ASSERT_TRUE(demo_header_write(h, bytes, sizeof bytes, &written));
    // The address takes as many bytes as it has characters: 6 for the scheme, 8 for the host and 6
    // for the colon and port make 20, with no terminator counted.
    EXPECT_EQ(written, size_t(DEMO_HEADER_FIXED_SIZE) + 20);
    // The layout, byte by byte.
    EXPECT_EQ(Bytes(bytes, bytes + written), header(1, 4, 60, -5, "vxa://10.1.2.3:32887"));
    // One byte less room than the header needs must be refused. The old value of written serves as
    // the capacity here, so this call has to come after the size was checked.
    EXPECT_FALSE(demo_header_write(h, bytes, written - 1, &written));

    DemoHeader back{};
    size_t used = 0;
    // The reader gets the whole buffer, whose tail past the header was never filled. It has to
    // find the end from the header itself, which the check of used confirms.
    ASSERT_EQ(demo_header_read(bytes, sizeof bytes, &back, &used), DEMO_HEADER_OK);
    EXPECT_EQ(used, size_t(DEMO_HEADER_FIXED_SIZE) + 20);
    EXPECT_EQ(back.version, 1);
    EXPECT_EQ(back.protocol, 4);
    EXPECT_EQ(back.steps_per_second, 60);
    EXPECT_EQ(back.start_time, -5);
    EXPECT_STREQ(back.address, "vxa://10.1.2.3:32887");
}

// Each case pairs the result with the version the reader managed to report. The version stays 0
// from the zeroed struct when the bytes end or fail before it, and is 1 in the cases cut after it.
TEST(DemoFormat, HeaderFaults) {
    struct Case {
        const char* what;
        Bytes bytes;
        DemoHeaderResult result;
        int version;
    };
    Bytes good = header();
    Bytes cut_address(good.begin(), good.end() - 1);
    Bytes not_demo = good;
    // Changes just the last byte of the magic, so a comparison that stops early would take this
    // for a demo.
    not_demo[5] = 'X';
    // The length is given because the text holds control bytes: 6 for the scheme, a newline, an
    // escape and 3 more characters make 11.
    Bytes control = header(1, 3, 60, 0, std::string("vxa://\n\x1b[2J", 11));
    const Case cases[] = {
        {"empty", {}, DEMO_HEADER_SHORT, 0},
        {"magic only", Bytes(good.begin(), good.begin() + 6), DEMO_HEADER_SHORT, 0},
        {"five bytes of something else", Bytes{'h', 'e', 'l', 'l', 'o'}, DEMO_HEADER_SHORT, 0},
        {"six bytes of something else", Bytes{'h', 'e', 'l', 'l', 'o', '!'}, DEMO_HEADER_NOT_DEMO, 0},
        {"another magic", not_demo, DEMO_HEADER_NOT_DEMO, 0},
        {"version and nothing more", Bytes(good.begin(), good.begin() + 8), DEMO_HEADER_SHORT, 1},
        {"cut in the start time", Bytes(good.begin(), good.begin() + 15), DEMO_HEADER_SHORT, 1},
        {"address cut", cut_address, DEMO_HEADER_SHORT, 1},
        // Refused at its version, before its fields: a later format may lay them out otherwise.
        {"version 2", Bytes{'T', 'W', 'D', 'E', 'M', 'O', 2, 0}, DEMO_HEADER_VERSION, 2},
        {"version 0", header(0), DEMO_HEADER_VERSION, 0},
        {"version 256", header(256), DEMO_HEADER_VERSION, 256},
        {"no step rate", header(1, 3, 0), DEMO_HEADER_BAD, 1},
        {"good", good, DEMO_HEADER_OK, 1},
        {"control bytes in the address", control, DEMO_HEADER_OK, 1},
    };
    // Every case starts from a fresh zeroed header, otherwise the version of the case before could
    // pass for one that was read.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DemoHeader h{};
        size_t used = 0;
        EXPECT_EQ(demo_header_read(c.bytes.data(), c.bytes.size(), &h, &used), c.result);
        EXPECT_EQ(h.version, c.version);
    }
    // An address with control bytes does not spoil the file: the newline and the escape each come
    // back as a question mark and the printable rest is kept, so the text can be shown or logged
    // without acting on a terminal.
    DemoHeader h{};
    size_t used = 0;
    ASSERT_EQ(demo_header_read(control.data(), control.size(), &h, &used), DEMO_HEADER_OK);
    EXPECT_STREQ(h.address, "vxa://??[2J");
}

// At 60 steps a second, step k begins at floor(k * 1000 / 60) ms: 0, 16, 33, 50, 66, 83, 100 ...
TEST(DemoFormat, StepsAndMilliseconds) {
    // The pairs are checked in both directions: a step gives its first millisecond, that
    // millisecond gives the step back, and the one before it belongs to the previous step.
    const struct {
        uint64_t steps;
        uint64_t ms;
    } begins[] = {{0, 0}, {1, 16}, {2, 33}, {3, 50}, {4, 66}, {5, 83}, {6, 100}, {59, 983}, {60, 1000},
                  {61, 1016}, {3600, 60000}, {216000, 3600000}};
    for (const auto& b : begins) {
        EXPECT_EQ(demo_step_ms(b.steps, 60), b.ms) << b.steps;
        // The inverse cannot simply round down: 16 ms times 60 over 1000 is 0.96, which would give
        // step 0, yet step 1 begins at 16 because its exact start, 16.67, was itself rounded down.
        EXPECT_EQ(demo_steps_at(uint32_t(b.ms), 60), b.steps) << b.ms;
        // Step 0 has nothing before it, and subtracting 1 from an unsigned 0 would wrap to a huge
        // time.
        if (b.ms > 0) {
            EXPECT_EQ(demo_steps_at(uint32_t(b.ms - 1), 60), b.steps - 1) << b.ms;
        }
    }
    // Another rate: 25 steps a second, 40 ms each.
    EXPECT_EQ(demo_step_ms(3, 25), 120u);
    // Step 3 begins at exactly 120 ms here, so 119 and 120 pin the boundary for a rate that
    // divides the second without a remainder.
    EXPECT_EQ(demo_steps_at(119, 25), 2u);
    EXPECT_EQ(demo_steps_at(120, 25), 3u);

    // A stamp is the step's first millisecond plus the whole milliseconds of the reading, held
    // below the start of the next step. For step 1 a reading of 0.0169 s gives 16 + 16 = 32, the
    // last value before step 2 begins at 33.
    const struct {
        uint64_t steps;
        double into;
        uint32_t ms;
    } stamps[] = {
        {0, 0.0, 0},
        {0, 0.010, 10},
        {0, 0.0155, 15},
        {0, 0.0166, 15},   // step 0 holds 0..15 ms
        {0, 0.5, 15},      // a late reading stays in its step
        {1, 0.0, 16},
        {1, 0.0169, 32},   // step 1 holds 16..32 ms
        {2, -1.0, 33},     // nonsense readings: the step's start
        {2, NAN, 33},
        {2, INFINITY, 33},
        {60, 0.001, 1001},
    };
    for (const auto& s : stamps) {
        EXPECT_EQ(demo_time_of(s.steps, s.into, 60), s.ms) << s.steps << " " << s.into;
        // This is the rule playback depends on: however odd the reading, the stamp must lead back
        // to the step it was taken in, or a packet would be delivered around another step.
        EXPECT_EQ(demo_steps_at(demo_time_of(s.steps, s.into, 60), 60), s.steps);
    }
    // Whatever the reading within or beyond a step, the step comes back.
    std::mt19937 rng(7);
    // Readings reach 50 ms, three times the length of a step, so many of them need the cap. The
    // fixed seed makes a failure repeat with the same numbers.
    std::uniform_real_distribution<double> into(0.0, 0.05);
    for (uint64_t k = 0; k < 200000; k += 1 + rng() % 7)
        ASSERT_EQ(demo_steps_at(demo_time_of(k, into(rng), 60), 60), k) << k;
}

// Letters, digits, dash, dot and underscore survive, and other bytes become an underscore one by
// one, so a two-byte UTF-8 letter turns into two. A dot is replaced only in front, which keeps the
// file from being hidden; an empty or null name becomes map.
TEST(DemoFormat, FileNamePartFromMapNames) {
    const struct {
        const char* name;
        const char* part;
    } cases[] = {
        {"default", "default"},
        {"Crossroads-2.b_v1", "Crossroads-2.b_v1"},
        {"", "map"},
        {nullptr, "map"},
        {"my map", "my_map"},
        {"../../etc/passwd", "_._.._etc_passwd"},
        {".hidden", "_hidden"},
        {"a/b\\c:d", "a_b_c_d"},
        {"\x01tab\tnew\nline\x7f", "_tab_new_line_"},
        {"\xc3\xa9t\xc3\xa9", "__t__"},
        {"0123456789012345678901234567890123456789012345678901234567890123", "012345678901234567890123456789012345678901234567"},
    };
    for (const auto& c : cases) {
        // The array holds the longest name part and its terminator. The 64-digit name in the table
        // comes out cut to 48 characters.
        char out[DEMO_NAME_MAX + 1];
        demo_file_name_part(c.name, out, sizeof out);
        EXPECT_STREQ(out, c.part) << (c.name ? c.name : "(null)");
    }
    // The size passed in counts the terminator, so four bytes leave room for three characters.
    char tiny[4];
    demo_file_name_part("abcdef", tiny, sizeof tiny);
    EXPECT_STREQ(tiny, "abc");
}

// ---- the reader ----

class DemoReaderFiles : public NetworkFixture {
protected:
    // What one pass over a file gave. The counts come from the reader's own summary and the list
    // from actually reading, so a test can compare the two. All fields keep their defaults when
    // the file was refused.
    struct Opened {
        bool ok = false;
        uint32_t records = 0;
        uint32_t length_ms = 0;
        std::vector<std::pair<uint32_t, Bytes>> read; // time and packet of every record read
    };

    // Overwrites the same file name on each call, which lets a loop over many cases run without
    // cleaning up in between.
    Opened open_bytes(const Bytes& bytes) {
        write_file("test.demo", bytes);
        return open_path("test.demo");
    }

    // Opens, reads to the end and closes. A refused file returns early with ok false, and the
    // reader is closed on the one path that obtained it.
    Opened open_path(const char* path) {
        Opened o;
        DemoHeader h{};
        DemoReader* r = demo_reader_open(path, &h);
        if (!r)
            return o;
        o.ok = true;
        o.records = demo_reader_records(r);
        o.length_ms = demo_reader_length_ms(r);
        DemoRecord rec{};
        // The bytes of each record are copied into the result, since the result outlives the
        // reader closed just below.
        while (demo_reader_next(r, &rec))
            o.read.push_back({rec.time_ms, Bytes(rec.data, rec.data + rec.length)});
        demo_reader_close(r);
        return o;
    }
};

// Covers two records with the same time, whose file order must hold, a packet of several thousand
// bytes, and a time of 70000 ms, which would not fit into 16 bits.
TEST_F(DemoReaderFiles, WholeFileReadsBackInOrder) {
    Bytes file = header();
    record(&file, 0, packet(PACKET_HANDSHAKE_INIT, {1, 2, 3, 4}));
    record(&file, 16, packet(PACKET_MAP_CHUNK, Bytes(5000, 0xAB)));
    record(&file, 16, packet(PACKET_FOG_COLOR, {0, 1, 2, 3}));
    record(&file, 70000, packet(PACKET_RESTOCK));
    const Opened o = open_bytes(file);
    ASSERT_TRUE(o.ok);
    EXPECT_EQ(o.records, 4u);
    // The length of a demo is the time of its last record, not a field of the header.
    EXPECT_EQ(o.length_ms, 70000u);
    ASSERT_EQ(o.read.size(), 4u);
    EXPECT_EQ(o.read[0], (std::pair<uint32_t, Bytes>{0, packet(PACKET_HANDSHAKE_INIT, {1, 2, 3, 4})}));
    // The id byte in front of the 5000 bytes of map data counts towards the record's length.
    EXPECT_EQ(o.read[1].second.size(), 5001u);
    EXPECT_EQ(o.read[2], (std::pair<uint32_t, Bytes>{16, packet(PACKET_FOG_COLOR, {0, 1, 2, 3})}));
    EXPECT_EQ(o.read[3], (std::pair<uint32_t, Bytes>{70000, packet(PACKET_RESTOCK)}));
    EXPECT_EQ(log_text().find("WARN"), std::string::npos) << log_text();
}

// Two kinds of damage are told apart. A bad header refuses the file with an error, while a bad
// record ends the demo there and leaves the records ahead of it playable, with one line in the
// log.
TEST_F(DemoReaderFiles, MalformedFiles) {
    const Bytes one = packet(PACKET_FOG_COLOR, {0, 9, 9, 9});
    // Two whole records at 100 and 200 ms go ahead of the damage, so a case that breaks the third
    // must report 2 records and a length of 200.
    auto good_two = [&] {
        Bytes f = header();
        record(&f, 100, one);
        record(&f, 200, one);
        return f;
    };
    struct Case {
        const char* what;
        Bytes bytes;
        bool opens;
        uint32_t records;
        uint32_t length_ms;
        const char* logged;
    };
    std::vector<Case> cases;
    cases.push_back({"empty file", {}, false, 0, 0, "is too short for a demo header"});
    const Bytes whole_header = header();
    cases.push_back({"short header", Bytes(whole_header.begin(), whole_header.begin() + 12), false, 0, 0,
                     "is too short for a demo header"});
    cases.push_back({"no demo at all", Bytes{'P', 'K', 3, 4, 0, 0, 0, 0, 0, 0, 0, 0}, false, 0, 0, "is no demo file"});
    {
        Bytes f = header(2);
        record(&f, 0, one);
        cases.push_back({"another format version", f, false, 0, 0,
                         "has format version 2; this client plays version 1 only"});
    }
    cases.push_back({"header and nothing else", header(), true, 0, 0, nullptr});
    {
        Bytes f = good_two();
        Bytes cut = one;
        record(&f, 300, cut);
        // The packet is 5 bytes long, so after the cut the record's head still promises 5 while 3
        // are there.
        f.resize(f.size() - 2);
        cases.push_back({"record length past the end", f, true, 2, 200, "ends inside record 3 (at 0.200 s)"});
    }
    {
        Bytes f = good_two();
        // Five bytes are less than a record's head, which holds a time and a length, so not even
        // the length can be read.
        f.insert(f.end(), {1, 2, 3, 4, 5});
        cases.push_back({"record head cut", f, true, 2, 200, "ends inside record 3"});
    }
    {
        Bytes f = good_two();
        // A whole record follows the empty one and must not be counted: reading ends at the first
        // bad record and does not search for the next good one.
        record_head(&f, 300, 0);
        record(&f, 400, one);
        cases.push_back({"zero-length record", f, true, 2, 200, "record 3 holds no packet"});
    }
    {
        Bytes f = good_two();
        // The largest 32-bit length. Added to a position in 32 bits it would wrap round to a small
        // number and seem to fit in the file.
        record_head(&f, 300, 0xFFFFFFFFu);
        f.insert(f.end(), 64, 0);
        cases.push_back({"huge length", f, true, 2, 200, "record 3 claims 4294967295 bytes, more than any packet"});
    }
    {
        Bytes f = good_two();
        // No packet bytes follow, yet the log must speak of the size and not of a cut file. So the
        // limit of 33554432 bytes is tested ahead of the bytes that remain.
        record_head(&f, 300, DEMO_MAX_PACKET + 1);
        cases.push_back({"one byte more than any packet", f, true, 2, 200, "claims 33554433 bytes"});
    }
    {
        // The largest packet is allowed, but the file does not hold it: nothing is allocated for it.
        Bytes f = good_two();
        record_head(&f, 300, DEMO_MAX_PACKET);
        f.insert(f.end(), 100, 0);
        cases.push_back({"the largest packet, cut", f, true, 2, 200, "ends inside record 3"});
    }
    {
        Bytes f = header();
        // Zeros read as a head with time 0 and length 0, so the rule against empty records also
        // ends a zeroed tail at once instead of yielding hundreds of empty packets.
        f.resize(f.size() + 4096, 0); // what a crash can leave: a tail of zeros
        cases.push_back({"zeros after the header", f, true, 0, 0, "record 1 holds no packet"});
    }
    {
        Bytes f = header();
        // Times of 500, 100 and 600 are odd but not fatal: all three records stay, the length is
        // still 600, and the step back is logged once.
        record(&f, 500, one);
        record(&f, 100, one);
        record(&f, 600, one);
        cases.push_back({"time going back", f, true, 3, 600, "stamped before the one ahead of it"});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The log grows through the whole loop, so each case looks only at the part written after
        // this point. Otherwise a message from an earlier case would satisfy a later one.
        const size_t log_before = log_text().size();
        const Opened o = open_bytes(c.bytes);
        const std::string logged = log_text().substr(log_before);
        EXPECT_EQ(o.ok, c.opens) << logged;
        EXPECT_EQ(o.records, c.records);
        // The count announced on opening must equal the number of records that reading then
        // delivers, also for a damaged file.
        EXPECT_EQ(o.read.size(), c.records);
        EXPECT_EQ(o.length_ms, c.length_ms);
        if (c.logged)
            EXPECT_EQ(count(logged, c.logged), 1) << logged;
        else
            EXPECT_EQ(logged.find("WARN"), std::string::npos) << logged;
        // Refusing a file has to show up as an error, whatever the wording checked above.
        if (!c.opens) {
            EXPECT_NE(logged.find("ERROR"), std::string::npos) << logged;
        }
        for (const auto& r : o.read)
            EXPECT_EQ(r.second, one);
    }
    // Kept in file order, never earlier than the record before.
    Bytes back = header();
    record(&back, 500, one);
    record(&back, 100, one);
    const Opened o = open_bytes(back);
    ASSERT_EQ(o.read.size(), 2u);
    // The second record was stamped 100 and comes back as 500, the time of the one ahead of it, so
    // times never fall while reading.
    EXPECT_EQ(o.read[1].first, 500u);
}

// Anything but a regular file must be turned away. A plain open of a pipe for reading would wait
// for a writer that never comes and hang the test.
TEST_F(DemoReaderFiles, OnlyRegularFilesAreRead) {
    EXPECT_FALSE(open_path("missing.demo").ok);
    EXPECT_NE(log_text().find("Cannot open demo 'missing.demo'"), std::string::npos);
    mkdir("folder.demo", 0755);
    EXPECT_FALSE(open_path("folder.demo").ok);
    ASSERT_EQ(mkfifo("pipe.demo", 0644), 0);
    EXPECT_FALSE(open_path("pipe.demo").ok); // and does not block
    // The folder and the pipe give this message once each; the missing file has its own, checked
    // above.
    EXPECT_EQ(count(log_text(), "is no regular file"), 2) << log_text();
}

// The browser's list: regular "*.demo" files of the folder only, newest name first, as many as asked.
TEST_F(DemoReaderFiles, TheFolderListsItsDemoFilesNewestFirst) {
    // More room than there are demos, so that a file listed by mistake would raise the count
    // instead of being cut off.
    DemoListing listed[8];
    EXPECT_EQ(demo_list(listed, 8), 0) << "no folder, no demos";
    mkdir(DEMO_FOLDER, 0755);
    EXPECT_EQ(demo_list(listed, 8), 0);
    // This content is no demo, yet the file must be listed: the list goes by name and file type
    // and does not read headers.
    write_file("demos/2026-01-02-101500-Hallway.demo", Bytes(100, 1));
    write_file("demos/2026-01-02-091500-Ocean.demo", Bytes(2 << 20, 2));
    // Written last of the three but expected last in the list, so the order has to come from the
    // date in the name and not from the time of writing.
    write_file("demos/2025-12-31-235959-map.demo", header());
    write_file("demos/notes.txt", Bytes(3, 3));
    write_file("demos/.hidden.demo", header());
    write_file("demos/.demo", header());
    write_file("demos/almost.demo.bak", header());
    mkdir("demos/folder.demo", 0755);
    // The target is relative to the demos folder, so the link does lead to a real demo and is left
    // out for being a link, not for being broken.
    ASSERT_EQ(symlink("2026-01-02-101500-Hallway.demo", "demos/link.demo"), 0);
    ASSERT_EQ(mkfifo("demos/pipe.demo", 0644), 0);
    ASSERT_EQ(demo_list(listed, 8), 3);
    EXPECT_STREQ(listed[0].path, "demos/2026-01-02-101500-Hallway.demo");
    EXPECT_STREQ(demo_listing_name(listed[0]), "2026-01-02-101500-Hallway.demo");
    EXPECT_EQ(listed[0].bytes, 100u);
    EXPECT_STREQ(demo_listing_name(listed[1]), "2026-01-02-091500-Ocean.demo");
    EXPECT_EQ(listed[1].bytes, uint64_t(2 << 20));
    EXPECT_STREQ(demo_listing_name(listed[2]), "2025-12-31-235959-map.demo");
    // A short list keeps the newest.
    DemoListing one[1];
    // The folder can hand out its entries in any order, so with room for one the list must still
    // compare them all instead of keeping the first it meets.
    ASSERT_EQ(demo_list(one, 1), 1);
    EXPECT_STREQ(demo_listing_name(one[0]), "2026-01-02-101500-Hallway.demo");
    // No room, or no array at all, gives 0 and must not write anything.
    EXPECT_EQ(demo_list(one, 0), 0);
    EXPECT_EQ(demo_list(nullptr, 4), 0);
    // Every listed file opens as a path as it stands.
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(access(listed[i].path, R_OK), 0) << listed[i].path;
}

// ---- the recorder ----

DemoClock test_clock_value{0, 0.0};
// Takes the place of the real clock. A reading is the number of steps and the seconds since the
// last one, so a test decides exactly when each packet arrives by setting the value beforehand.
DemoClock test_clock() { return test_clock_value; }

// Recording state is global to the process, so the fixture sets the clock before each test and
// puts everything back afterwards.
class DemoRecorder : public NetworkFixture {
protected:
    void SetUp() override {
        NetworkFixture::SetUp();
        // The clock starts at step 1000 and not at 0, which shows whether stamps are counted from
        // the start of the recording.
        test_clock_value = {1000, 0.0};
        demo_record_set_clock(test_clock);
    }
    void TearDown() override {
        // Stops first, so that a recording left open by a failed test is closed while the test
        // clock is still in place and does not reach into the next test.
        demo_record_stop();
        demo_record_set_clock(nullptr);
        demo_record_force(0);
        NetworkFixture::TearDown();
    }

    static void feed(const Bytes& p) { demo_record_packet(p.data(), int(p.size())); }

    // Builds the packet that names the file. A null name gives the short form with an empty name
    // field, for which the recorder has to find a name of its own.
    static Bytes map_start(const char* name) {
        PacketMapStart s{};
        s.map_size = 1234;
        s.long_form = name != nullptr;
        s.crc32 = 0x12345678;
        snprintf(s.name, sizeof s.name, "%s", name ? name : "");
        return packet_of(s);
    }

    // Names in the recording folder without dot entries, sorted because readdir promises no order.
    // A missing folder gives an empty list, the same as an empty one.
    static std::vector<std::string> demo_files() {
        std::vector<std::string> names;
        if (DIR* d = opendir(DEMO_FOLDER)) {
            while (dirent* e = readdir(d))
                if (e->d_name[0] != '.')
                    names.push_back(e->d_name);
            closedir(d);
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    // Asks the file system, so bytes still waiting in the recorder's buffer are not counted. A
    // missing file counts as 0.
    static size_t file_size(const std::string& path) {
        struct stat st;
        return stat(path.c_str(), &st) == 0 ? size_t(st.st_size) : 0;
    }
};

// The handshake arrives before any map name is known, so it has to be held back and written ahead
// of the map start once the file opens. The test then reads the file and compares bytes, times and
// order.
TEST_F(DemoRecorder, EverythingFromTheConnectOnInOrderWithItsStepTimes) {
    const time_t before = time(nullptr);
    demo_record_start("vxa://127.0.0.1:40000", 4);
    const Bytes handshake = packet(PACKET_HANDSHAKE_INIT, {9, 8, 7, 6});
    feed(handshake); // at step 1000 + 0
    test_clock_value = {1002, 0.004};
    const Bytes start = map_start("Crossroads v2/../x");
    feed(start); // 2 steps and 4 ms: 33 + 4
    EXPECT_TRUE(demo_recording().file_open) << "the map start names and opens the file";
    // Sixty steps after the start is 1000 ms and the reading would add 20, but step 61 begins at
    // 1016, so the stamp is held at 1015.
    test_clock_value = {1060, 0.020}; // a reading late by more than a step stays in step 60: 1000..1015
    const Bytes chunk = packet(PACKET_MAP_CHUNK, Bytes(3000, 0x5A));
    feed(chunk);
    test_clock_value = {999, 0.0}; // a clock that went back: never before the packet ahead
    const Bytes fog = packet(PACKET_FOG_COLOR, {0, 1, 2, 3});
    feed(fog);
    demo_record_stop();
    EXPECT_FALSE(demo_recording().active);

    const std::vector<std::string> files = demo_files();
    ASSERT_EQ(files.size(), 1u);
    // The space and both slashes become underscores while the inner dots stay, so the map name
    // cannot lead out of the folder.
    EXPECT_TRUE(std::regex_match(files[0], std::regex(R"(\d{4}-\d\d-\d\d-\d{6}-Crossroads_v2_.._x\.demo)"))) << files[0];
    const std::string path = std::string(DEMO_FOLDER) + "/" + files[0];
    EXPECT_NE(log_text().find("Recording demo " + path), std::string::npos) << log_text();
    // The length in the message is the last stamp, 1015 ms, shown with one decimal.
    EXPECT_NE(log_text().find("Demo saved: " + path + " (4 packets, 1.0 s)"), std::string::npos) << log_text();

    DemoHeader h{};
    DemoReader* r = demo_reader_open(path.c_str(), &h);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(h.version, DEMO_FORMAT_VERSION);
    EXPECT_EQ(h.protocol, 4);
    EXPECT_EQ(h.steps_per_second, 60);
    EXPECT_STREQ(h.address, "vxa://127.0.0.1:40000");
    EXPECT_GE(h.start_time, int64_t(before));
    EXPECT_LE(h.start_time, int64_t(time(nullptr)));
    // The packets are held by reference, so the locals they refer to must stay alive until the
    // loop below is done.
    const struct {
        uint32_t ms;
        const Bytes& packet;
        uint64_t step; // of the clock when it came
    } expected[] = {{0, handshake, 1000}, {37, start, 1002}, {1015, chunk, 1060}, {1015, fog, 1060}};
    DemoRecord rec{};
    for (const auto& e : expected) {
        ASSERT_TRUE(demo_reader_next(r, &rec));
        EXPECT_EQ(rec.time_ms, e.ms);
        EXPECT_EQ(Bytes(rec.data, rec.data + rec.length), e.packet);
        // Turns the stamp back into a step and adds the 1000 the recording began at: 37 ms gives
        // 2, hence 1002. The fog packet gives 1060, the step of the packet ahead of it, and not
        // the 999 its clock showed.
        EXPECT_EQ(demo_steps_at(rec.time_ms, 60) + 1000, e.step);
    }
    EXPECT_FALSE(demo_reader_next(r, &rec));
    demo_reader_close(r);
}

// Three recordings in quick succession want the same name. An existing file must not be replaced,
// so later ones get -2 and -3.
TEST_F(DemoRecorder, FileNamesForShortMapStartsAndTakenNames) {
    for (int i = 0; i < 3; i++) {
        demo_record_start("vxa://127.0.0.1:1", 3);
        feed(map_start(nullptr)); // the short form names no map
        demo_record_stop();
    }
    const std::vector<std::string> files = demo_files();
    ASSERT_EQ(files.size(), 3u) << "none replaced another";
    // Started within a second or two: those of one second are numbered in turn.
    std::map<std::string, std::vector<std::string>> by_second;
    for (const std::string& f : files) {
        ASSERT_TRUE(std::regex_match(f, std::regex(R"(\d{4}-\d\d-\d\d-\d{6}-map(-[23])?\.demo)"))) << f;
        // The first 17 characters are the date and the time to the second. Grouping by them keeps
        // the test right when the clock ticks over between two recordings, since numbering then
        // begins anew.
        by_second[f.substr(0, 17)].push_back(f);
    }
    for (const auto& [second, names] : by_second) {
        std::vector<std::string> expected = {second + "-map.demo"};
        for (size_t i = 1; i < names.size(); i++)
            expected.push_back(second + "-map-" + std::to_string(i + 1) + ".demo");
        std::vector<std::string> sorted = names;
        // Shorter names go first because plain order would put -map-2.demo ahead of -map.demo, a
        // dash being smaller than a dot.
        std::sort(sorted.begin(), sorted.end(), [](const std::string& a, const std::string& b) {
            return a.size() != b.size() ? a.size() < b.size() : a < b;
        });
        EXPECT_EQ(sorted, expected);
    }
}

// A file is opened once there is a map to play or too much to hold in memory. A connection refused
// before that leaves neither a file nor an empty folder.
TEST_F(DemoRecorder, NothingWrittenWithoutAMapNorWithoutASession) {
    feed(map_start("ignored")); // no session
    demo_record_start("vxa://127.0.0.1:1", 3);
    feed(packet(PACKET_HANDSHAKE_INIT, {1, 2, 3, 4}));
    demo_record_stop(); // refused before the map: nothing worth keeping
    EXPECT_TRUE(demo_files().empty());
    EXPECT_FALSE(exists(DEMO_FOLDER));
    // Much without a map start: written under the neutral name, not kept in memory for ever.
    demo_record_start("vxa://127.0.0.1:1", 3);
    // Twenty of these come to about 1.2 MB, which is past what the recorder will hold back while
    // it waits for a map start.
    const Bytes big = packet(PACKET_CHAT_MESSAGE, Bytes(60000, 'a'));
    for (int i = 0; i < 20; i++)
        feed(big);
    EXPECT_TRUE(demo_recording().file_open);
    demo_record_stop();
    ASSERT_EQ(demo_files().size(), 1u);
    EXPECT_NE(demo_files()[0].find("-map.demo"), std::string::npos);
}

// Bounds how much a crash can lose: small packets wait in a buffer for about a second, large
// amounts go out at once. File sizes are taken while the recording is still running.
TEST_F(DemoRecorder, WrittenOutWithinASecondWithoutAnEnd) {
    demo_record_start("vxa://127.0.0.1:1", 3);
    feed(map_start("flush"));
    ASSERT_TRUE(demo_recording().file_open);
    const std::string path = demo_recording().path;
    const size_t at_open = file_size(path);
    EXPECT_GT(at_open, size_t(DEMO_HEADER_FIXED_SIZE)) << "the header and the map start are out at once";
    const Bytes p = packet(PACKET_FOG_COLOR, {0, 1, 2, 3});
    feed(p);
    demo_record_poll();
    EXPECT_EQ(file_size(path), at_open) << "buffered, not a write per packet";
    // Real time has to pass here. The test clock stands still throughout, so the wait before
    // writing out cannot be measured by it.
    std::this_thread::sleep_for(std::chrono::milliseconds(1050));
    demo_record_poll();
    // The exact size shows that one record went out whole: its head and the 5 bytes of the packet,
    // nothing twice.
    EXPECT_EQ(file_size(path), at_open + DEMO_RECORD_HEAD_SIZE + p.size());
    // A large burst goes out without waiting.
    feed(packet(PACKET_MAP_CHUNK, Bytes(300000, 1)));
    // No poll comes between the packet and this check, so feeding it must itself have caused the
    // write.
    EXPECT_GT(file_size(path), at_open + 300000);
}

// After the first failure the session is over, so the ten packets, the poll and the stop that
// follow have to stay silent instead of logging an error each.
TEST_F(DemoRecorder, UnusableFolderStopsTheRecordingWithOneError) {
    write_file(DEMO_FOLDER, Bytes{'x'}); // a file where the folder belongs
    demo_record_start("vxa://127.0.0.1:1", 3);
    feed(map_start("blocked"));
    for (int i = 0; i < 10; i++)
        feed(packet(PACKET_FOG_COLOR, {0, 1, 2, 3}));
    demo_record_poll();
    demo_record_stop();
    EXPECT_FALSE(demo_recording().active);
    const std::string log = log_text();
    EXPECT_EQ(count(log, "ERROR"), 1) << log;
    EXPECT_EQ(count(log, "Demo recording stopped: cannot create the folder 'demos': Not a directory"), 1) << log;
    // A folder that is a link to another is none the recording writes into.
    remove(DEMO_FOLDER);
    ASSERT_EQ(mkdir("elsewhere", 0755), 0);
    // The link leads to a real, writable folder, so only a check for the link itself can stop the
    // recording.
    ASSERT_EQ(symlink("elsewhere", DEMO_FOLDER), 0);
    demo_record_start("vxa://127.0.0.1:1", 3);
    feed(map_start("linked"));
    demo_record_stop();
    // The log still holds the message of the first failure, so one more makes two.
    EXPECT_EQ(count(log_text(), "Demo recording stopped: cannot create"), 2) << log_text();
    // Removing a directory succeeds only while it is empty, which makes this call the proof as
    // well.
    EXPECT_EQ(rmdir("elsewhere"), 0) << "nothing was written into the linked folder";
    // The next session tries again.
    remove(DEMO_FOLDER);
    // A failure ends one recording and does not switch recording off: with the obstacle gone, the
    // next start creates the folder and its file.
    demo_record_start("vxa://127.0.0.1:1", 3);
    feed(map_start("free"));
    demo_record_stop();
    EXPECT_EQ(demo_files().size(), 1u);
}

TEST_F(DemoRecorder, NoRoomStopsTheRecordingWithOneErrorAndKeepsWhatWasWritten) {
    // A file-size limit stands in for a full disk: writes beyond it fail as they would.
    fflush(nullptr);
    // The limit applies to a whole process, and once the hard limit is lowered an ordinary process
    // cannot raise it again. A child takes it, so the tests that follow can still write files.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // By default this signal ends the process on a write past the limit. Ignored, it lets the
        // write fail with an error, which is the path under test.
        signal(SIGXFSZ, SIG_IGN);
        rlimit limit{64 * 1024, 64 * 1024};
        setrlimit(RLIMIT_FSIZE, &limit);
        log_file_set(nullptr);
        // The child writes a log of its own, so its messages do not mix with the parent's and can
        // be counted after it ends.
        FILE* log = fopen("child.log", "w");
        log_file_set(log);
        demo_record_start("vxa://127.0.0.1:1", 3);
        feed(map_start("full"));
        const Bytes chunk = packet(PACKET_MAP_CHUNK, Bytes(20000, 7));
        for (int i = 0; i < 40; i++)
            feed(chunk); // flushed every 256 KiB: the first flush hits the limit
        demo_record_stop();
        log_flush();
        // Leaves without running the parent's exit handlers or the rest of the test run a second
        // time. A failed expectation in the child would not reach the parent, so the exit code
        // carries the answer.
        _exit(demo_recording().active ? 3 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // A child killed by a signal has no exit code, so this has to hold before the code is looked
    // at.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    const Bytes log_bytes = read_file("child.log");
    const std::string log(log_bytes.begin(), log_bytes.end());
    EXPECT_EQ(count(log, "ERROR"), 1) << log;
    EXPECT_EQ(count(log, "Demo recording stopped: could not write 'demos/"), 1) << log;
    EXPECT_EQ(log.find("Demo saved"), std::string::npos) << log;
    // What reached the disk plays as far as it goes.
    const std::vector<std::string> files = demo_files();
    ASSERT_EQ(files.size(), 1u);
    DemoHeader h{};
    DemoReader* r = demo_reader_open((std::string(DEMO_FOLDER) + "/" + files[0]).c_str(), &h);
    ASSERT_NE(r, nullptr);
    EXPECT_GE(demo_reader_records(r), 1u); // the map start, written on opening
    // The map start and 40 chunks would make 41 records. Under 64 KiB at most three whole chunks
    // of 20001 bytes fit, and a partly written one is dropped by the reader as a cut record.
    EXPECT_LT(demo_reader_records(r), 41u);
    demo_reader_close(r);
}

// ---- the recorder in a session ----

class DemoSession : public SessionFixture {
protected:
    static void SetUpTestSuite() { map_init(); }
    // The force setting is global, so it is taken back before the next test connects, or that
    // session would be recorded too.
    void TearDown() override {
        demo_record_force(0);
        SessionFixture::TearDown();
    }
};

TEST_F(DemoSession, ASessionIsRecordedFromTheConnectToTheDisconnect) {
    start(options());
    // Has to come before the join: recording begins with the connect, and the handshake would be
    // missing otherwise.
    demo_record_force(1);
    ASSERT_TRUE(join());
    ASSERT_TRUE(demo_recording().active);
    // Copied while the recording is active, since the disconnect below ends it.
    const std::string path = demo_recording().path;
    network_disconnect();
    EXPECT_FALSE(demo_recording().active);
    DemoHeader h{};
    DemoReader* r = demo_reader_open(path.c_str(), &h);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(h.protocol, 3);
    EXPECT_EQ(std::string(h.address), "vxa://127.0.0.1:" + std::to_string(devserver_port(server)));
    std::vector<int> ids;
    Bytes compressed;
    DemoRecord rec{};
    while (demo_reader_next(r, &rec)) {
        ids.push_back(rec.data[0]);
        // Joins the map data without the id byte in front of each chunk, so the total can be
        // compared with the size of the stream the server sent.
        if (rec.data[0] == PACKET_MAP_CHUNK)
            compressed.insert(compressed.end(), rec.data + 1, rec.data + rec.length);
    }
    demo_reader_close(r);
    // The protocol exchanges first, then the whole transfer, exactly as it arrived.
    ASSERT_GE(ids.size(), 4u);
    EXPECT_EQ(ids[0], PACKET_HANDSHAKE_INIT);
    EXPECT_EQ(std::count(ids.begin(), ids.end(), int(PACKET_MAP_START)), 1);
    EXPECT_EQ(std::count(ids.begin(), ids.end(), int(PACKET_STATE_DATA)), 1);
    EXPECT_EQ(compressed.size(), devserver_compressed_size(server));
    // Compares with the client's own count of received packets, so a packet the recorder skipped
    // or wrote twice would show.
    EXPECT_EQ(ids.size(), size_t(network_received_packets)) << "every packet, known or not";
}

// A demo must hold the map itself, since whoever plays it may not have the cache entry. Three
// joins show the difference: the first fills the cache, the second uses it, the third records and
// asks for the transfer although the entry exists.
TEST_F(DemoSession, ACachedMapIsAskedForAgainWhileRecording) {
    DevServerOptions o = options();
    o.map_start_form = 8; // the long form, which the cache answers
    start(o);
    ASSERT_TRUE(join());
    network_disconnect();
    ASSERT_TRUE(exists(served_cache_name()));
    // Known now: without a demo the server hears that it need not send it.
    ASSERT_TRUE(join());
    EXPECT_EQ(devserver_status(server).map_cached, 1);
    network_disconnect();
    demo_record_force(1);
    ASSERT_TRUE(join());
    // Counts the cache answers over all joins, as the server keeps the packets of the earlier
    // ones. The third answer is the one sent while recording, so the wait is for 3.
    auto answers = [&] {
        int n = 0;
        for (const DevServerPacket& p : devserver_received(server))
            n += p.id == PACKET_MAP_CACHED;
        return n;
    };
    ASSERT_TRUE(pump([&] { return answers() == 3; }, 3000));
    // The status reflects the latest answer, which this time said that the map is not there.
    EXPECT_EQ(devserver_status(server).map_cached, 0);
    EXPECT_NE(log_text().find("Map found in the cache, but asked for again: the demo records it"), std::string::npos);
    EXPECT_TRUE(world_is(map));
}

// ---- playback through the dispatcher ----

class DemoPlay : public NetworkMap {
protected:
    void TearDown() override {
        // The open demo is global state, so it is closed even when a test gave up halfway.
        demo_play_close();
        NetworkFixture::TearDown();
    }
    // Packets that differ in one byte, which comes back as the first component of the fog colour.
    // Reading that colour tells which record was applied last.
    static Bytes fog(uint8_t red) { return packet(PACKET_FOG_COLOR, {0, 0, 0, red}); }
};

// Each round first delivers what arrived before the next step and then reports the step done. With
// k steps done, the records stamped before the start of step k + 1 are due: 0 and 15 at first, 16
// after one step, 33 after two.
TEST_F(DemoPlay, PacketsArriveBetweenTheStepsTheyArrivedBetween) {
    Bytes file = header();
    record(&file, 0, fog(10));   // before step 1
    record(&file, 15, fog(20));  // still before step 1
    record(&file, 16, fog(30));  // after step 1
    record(&file, 33, fog(40));  // after step 2
    record(&file, 1000, fog(50)); // after step 60
    write_file("t.demo", file);
    ASSERT_TRUE(demo_play_open("t.demo"));
    EXPECT_EQ(demo_playback().records, 5u);
    EXPECT_EQ(demo_playback().length_ms, 1000u);
    // The colour is kept as a fraction, so it is scaled back and rounded to the byte that was
    // sent.
    auto red = [] { return int(std::lround(fog_color[0] * 255.0f)); };
    const struct {
        int delivered;
        int red;
    } steps[] = {{2, 20}, {1, 30}, {1, 40}};
    for (const auto& s : steps) {
        EXPECT_EQ(demo_play_deliver(), s.delivered);
        EXPECT_EQ(red(), s.red);
        EXPECT_EQ(demo_play_deliver(), 0) << "each once";
        demo_play_step_done();
    }
    // Steps 3 to 59 have no records. They still have to be counted, as the last record is due
    // after exactly 60.
    for (int k = 3; k < 60; k++) {
        EXPECT_EQ(demo_play_deliver(), 0) << k;
        demo_play_step_done();
    }
    EXPECT_FALSE(demo_playback().ended);
    // The demo ends with the delivery of its last record and does not wait for another step.
    EXPECT_EQ(demo_play_deliver(), 1);
    EXPECT_EQ(red(), 50);
    EXPECT_TRUE(demo_playback().ended);
    EXPECT_NEAR(demo_play_seconds(), 1.0, 1e-9);
    EXPECT_NE(log_text().find("Demo ended at 0:01.000 (5 packets)"), std::string::npos) << log_text();
}

// The time scale is what the caller should run its clock at: 0 stands for no demo, a pause or the
// end, otherwise it is the chosen speed.
TEST_F(DemoPlay, SpeedPauseAndSkip) {
    Bytes file = header();
    record(&file, 0, fog(1));
    record(&file, 30000, fog(2));
    write_file("t.demo", file);
    EXPECT_EQ(demo_play_time_scale(), 0.0f) << "no demo";
    ASSERT_TRUE(demo_play_open("t.demo"));
    EXPECT_EQ(demo_play_time_scale(), 1.0f);
    demo_play_slower();
    EXPECT_EQ(demo_play_time_scale(), 0.5f);
    demo_play_slower();
    EXPECT_EQ(demo_play_time_scale(), 0.5f) << "half is the slowest";
    // From one half each call doubles the speed up to 4, and the repeated 4 shows that it stays
    // there.
    for (float expected : {1.0f, 2.0f, 4.0f, 4.0f}) {
        demo_play_faster();
        EXPECT_EQ(demo_play_time_scale(), expected);
    }
    demo_play_toggle_pause();
    EXPECT_TRUE(demo_playback().paused);
    EXPECT_EQ(demo_play_time_scale(), 0.0f);
    demo_play_toggle_pause();
    EXPECT_EQ(demo_play_time_scale(), 4.0f) << "the speed outlives a pause";
    demo_play_skip(10.0);
    demo_play_skip(10.0);
    // Skips add up until they are taken: 20 s at 60 steps a second are 1200 steps. Taking them
    // clears the sum, so the caller runs them once.
    EXPECT_EQ(demo_play_take_skip(), 1200u);
    EXPECT_EQ(demo_play_take_skip(), 0u);
    // A skip backwards or one that is not a number adds nothing, and must not turn into a huge
    // unsigned count of steps.
    demo_play_skip(-3.0);
    demo_play_skip(NAN);
    EXPECT_EQ(demo_play_take_skip(), 0u);
    // Runs all 1800 steps of the 30 seconds from the beginning: taking a skip does not move the
    // demo, it only tells the caller how many steps to run.
    for (int k = 0; k < 1800; k++) {
        demo_play_deliver();
        demo_play_step_done();
    }
    EXPECT_EQ(demo_play_deliver(), 1);
    EXPECT_TRUE(demo_playback().ended);
    EXPECT_EQ(demo_play_time_scale(), 0.0f) << "the clock stops at the end";
    // Nothing lies beyond the end, so a skip requested there leaves no steps to take.
    demo_play_skip(10.0);
    EXPECT_EQ(demo_play_take_skip(), 0u);
}

// The protocol's questions have nobody to answer: no peer, nothing sent, nothing broken.
TEST_F(DemoPlay, NothingIsSentAndTheMapComesFromTheDemoAlone) {
    // Two different maps share one checksum here: the real one goes into the demo, another into
    // the cache under the same key. Whichever ends up as the world shows where the map was taken
    // from.
    const Bytes vxl = make_vxl(11);
    const Bytes compressed = zlib(vxl);
    const uint32_t crc = crc32(vxl);
    // A cache entry with that checksum under the recorded server: not used, the demo holds the map.
    put_entry(crc, make_vxl(12));
    PacketMapStart start{};
    start.map_size = uint32_t(compressed.size());
    start.long_form = 1;
    start.crc32 = crc;
    snprintf(start.name, sizeof start.name, "from-demo");
    PacketStateData state{};
    state.player_id = 2;
    snprintf(state.team_1_name, sizeof state.team_1_name, "Blue");
    Bytes file = header(1, 4);
    record(&file, 0, packet(PACKET_HANDSHAKE_INIT, {1, 2, 3, 4}));
    record(&file, 0, packet(PACKET_VERSION_GET));
    record(&file, 0, packet(PACKET_EXT_INFO, {1, 0xC0, 1}));
    record(&file, 0, packet_of(start));
    // Splits the compressed map into pieces of 8192 bytes, the last one shorter. They all carry
    // the same time, so file order alone keeps the stream whole.
    for (size_t at = 0; at < compressed.size(); at += 8192)
        record(&file, 5, packet(PACKET_MAP_CHUNK, Bytes(compressed.begin() + long(at),
                                                        compressed.begin() + long(std::min(at + 8192, compressed.size())))));
    // At 20 ms this record lies in step 1, which runs from 16 to 32 ms, so it comes with the
    // second delivery, after one step is done.
    record(&file, 20, packet_of(state));
    write_file("t.demo", file);
    ASSERT_TRUE(demo_play_open("t.demo"));
    demo_play_deliver();
    demo_play_step_done();
    demo_play_deliver();
    EXPECT_TRUE(demo_playback().ended);
    EXPECT_EQ(network_connected, 0);
    EXPECT_EQ(network_stats[0].outgoing, 0);
    EXPECT_TRUE(world_is(vxl)) << "decompressed from the demo, not the cache entry";
    EXPECT_STREQ(gamestate.team_1.name, "Blue");
    const std::string log = log_text();
    EXPECT_EQ(log.find("ERROR"), std::string::npos) << log;
    // The extension packet was handled and logged like one from a server, so playback goes through
    // the normal handlers and only the answers are left out.
    EXPECT_NE(log.find("Extension 0xC0 of version 1"), std::string::npos) << log;
    // Nor is the demo's map stored: the cache keeps what servers delivered.
    EXPECT_EQ(cache_files().size(), 1u);
    // The entry that was there before is still the other map: the demo neither added a file nor
    // replaced this one.
    EXPECT_EQ(read_file(entry(crc)), make_vxl(12));
}

// A demo goes through the frame's budget for received packets as a live session does: of records
// that all carry the same time, a frame takes at most NETWORK_FRAME_PACKETS packets and one map, and
// the demo's clock waits for the rest, which the frames after deliver in order.
TEST_F(DemoPlay, RecordsOfOneTimeAreSpreadOverFramesByTheBudget) {
    constexpr int MAPS = 5;
    // One hundred more than a frame takes, so the first frame ends among the fog packets and the
    // second has packets to spare when it reaches the maps.
    constexpr int FOGS = NETWORK_FRAME_PACKETS + 100;
    const Bytes tiny = zlib(devserver_tiny_map());
    PacketMapStart start{};
    start.map_size = uint32_t(tiny.size());
    PacketStateData state{};
    snprintf(state.team_1_name, sizeof state.team_1_name, "Blue");
    Bytes file = header();
    for (int i = 0; i < FOGS; i++)
        record(&file, 0, fog(uint8_t(i)));
    for (int m = 0; m < MAPS; m++) {
        record(&file, 0, packet_of(start));
        record(&file, 0, packet(PACKET_MAP_CHUNK, tiny));
        record(&file, 0, packet_of(state));
    }
    // Comes after the last map, so its colour at the end proves that the whole file was delivered
    // in order.
    record(&file, 0, fog(7));
    write_file("t.demo", file);
    ASSERT_TRUE(demo_play_open("t.demo"));
    // The counter runs on across tests, so the checks below compare with its value before this
    // demo.
    const uint32_t starts = network_map_state().starts;

    // Opens a new budget. Without this call the next delivery counts against the old one and gives
    // nothing, as the second delivery below shows.
    network_dispatch_new_frame();
    EXPECT_EQ(demo_play_deliver(), NETWORK_FRAME_PACKETS) << "no more packets than a frame takes";
    EXPECT_TRUE(demo_play_held());
    // Ignored while records are held back. If the step counted, the held records would arrive
    // later than the step they belong to.
    demo_play_step_done();
    EXPECT_EQ(demo_playback().steps, 0u) << "the demo's clock waits for what is held";
    EXPECT_EQ(demo_play_deliver(), 0) << "nothing more in the same frame";

    network_dispatch_new_frame();
    // The packet budget has plenty left after these 103. It is the start of the second map that
    // ends the frame.
    EXPECT_EQ(demo_play_deliver(), 100 + 3) << "the rest of the fog, then one whole map";
    EXPECT_EQ(network_map_state().starts, starts + 1);
    for (int m = 1; m < MAPS; m++) {
        SCOPED_TRACE(m);
        EXPECT_TRUE(demo_play_held());
        network_dispatch_new_frame();
        // Three packets make a map: start, chunk and state. With five maps, m runs from 1 to 4,
        // and the last frame also takes the closing fog packet, which makes 4.
        EXPECT_EQ(demo_play_deliver(), m + 1 < MAPS ? 3 : 4) << "one map a frame";
        EXPECT_EQ(network_map_state().starts, starts + 1 + uint32_t(m));
    }
    EXPECT_FALSE(demo_play_held());
    EXPECT_TRUE(demo_playback().ended);
    EXPECT_EQ(demo_playback().delivered, demo_playback().records);
    EXPECT_EQ(int(std::lround(fog_color[0] * 255.0f)), 7);
    // With nothing held any more the same call counts again, so the clock moves from 0 to 1.
    demo_play_step_done();
    EXPECT_EQ(demo_playback().steps, 1u);
}

// The reason is a short text for the player, while the log names the file and the version. A null
// path is refused like a bad file instead of being opened.
TEST_F(DemoPlay, RefusedDemosSayWhy) {
    const char* reason = nullptr;
    write_file("v2.demo", header(2));
    EXPECT_FALSE(demo_play_open("v2.demo", &reason));
    EXPECT_STREQ(reason, "Demo of another version");
    EXPECT_FALSE(demo_playback().active);
    write_file("junk.demo", Bytes(100, 'j'));
    EXPECT_FALSE(demo_play_open("junk.demo", &reason));
    EXPECT_STREQ(reason, "Not a demo file");
    EXPECT_FALSE(demo_play_open(nullptr, &reason));
    EXPECT_NE(log_text().find("Demo 'v2.demo' has format version 2; this client plays version 1 only"),
              std::string::npos);
}

} // namespace

namespace {

// The fuzz target's seeds: each opens or is refused, and what opens plays to its end.
TEST_F(DemoPlay, FuzzSeedsOpenOrAreRefusedAndPlayToTheirEnd) {
    // The seeds are read from the source tree, so the test sees the same files as the fuzz target
    // wherever it is run from.
    const std::filesystem::path dir = std::filesystem::path(TW_SOURCE_DIR) / "fuzz" / "corpus" / "demo";
    std::map<std::string, bool> opened;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        SCOPED_TRACE(name);
        const bool ok = demo_play_open(entry.path().c_str());
        opened[name] = ok;
        if (!ok)
            continue;
        // The number of steps after which the last record is due, worked out from the rate in the
        // file's own header.
        const uint64_t needed = demo_steps_at(demo_playback().length_ms, demo_playback().header.steps_per_second);
        // One step a frame, each with the frame's budget for packets.
        for (uint64_t k = 0; k <= needed && k < 100000; k++) {
            network_dispatch_new_frame();
            demo_play_deliver();
            demo_play_step_done();
        }
        network_dispatch_new_frame();
        demo_play_deliver();
        // Full delivery is demanded only where the loop was not cut short by the cap.
        if (needed < 100000) {
            EXPECT_TRUE(demo_playback().ended);
            EXPECT_EQ(demo_playback().delivered, demo_playback().records);
        }
        demo_play_close();
    }
    const std::map<std::string, bool> expected = {{"far_ahead", true},  {"huge_length", true}, {"session", true},
                                                  {"time_back", true},  {"truncated", true},   {"version2", false},
                                                  {"zero_length", true}};
    // Compares names as well as results, so a seed added to the folder or missing from it fails
    // the test until the list above is brought in line.
    EXPECT_EQ(opened, expected);
}

} // namespace

// What the recording player does and the server tells only the others (his tool, his block colour,
// his buttons and keys) goes into the demo as the client sent it, where the playback shows it as it
// shows the others doing it (test_app_demo.cpp); what he says, the server answers itself.
TEST_F(DemoSession, TheRecordingPlayersToolColourAndButtonsAreKept) {
    start(options());
    demo_record_force(1);
    ASSERT_TRUE(join());
    const int me = 0; // the first client the development server lets in
    const int received_before = network_received_packets;
    network_send_record(PacketSetTool{uint8_t(me), TOOL_SPADE});
    PacketSetColor colour{};
    colour.player_id = uint8_t(me);
    colour.red = 10, colour.green = 20, colour.blue = 30;
    network_send_record(colour);
    network_send_record(PacketWeaponInput{uint8_t(me), PLAYER_BUTTON_PRIMARY});
    network_send_record(PacketChatMessage{uint8_t(me), 0, "not kept", 8}); // the server answers it itself
    // The condition never holds, so this runs the connection for the full 300 ms and gives the
    // server's answers time to arrive before anything is counted.
    pump([] { return false; }, 300);
    const std::string path = demo_recording().path;
    // Both the path and the count are taken before the disconnect, so they describe the session
    // that was recorded.
    const int received = network_received_packets;
    network_disconnect();
    DemoHeader h{};
    DemoReader* r = demo_reader_open(path.c_str(), &h);
    ASSERT_NE(r, nullptr);
    std::vector<Bytes> sent;
    int records = 0;
    DemoRecord rec{};
    while (demo_reader_next(r, &rec)) {
        records++;
        const int id = rec.data[0];
        // The second byte is the player's number in these three packets. Checking it leaves out
        // the same kinds of packet when they concern somebody else.
        if ((id == PACKET_SET_TOOL || id == PACKET_SET_COLOR || id == PACKET_WEAPON_INPUT) && rec.data[1] == me)
            sent.emplace_back(rec.data, rec.data + rec.length);
    }
    demo_reader_close(r);
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0], (Bytes{PACKET_SET_TOOL, uint8_t(me), TOOL_SPADE}));
    EXPECT_EQ(sent[1], (Bytes{PACKET_SET_COLOR, uint8_t(me), 30, 20, 10})) << "blue, green, red on the wire";
    EXPECT_EQ(sent[2], (Bytes{PACKET_WEAPON_INPUT, uint8_t(me), PLAYER_BUTTON_PRIMARY}));
    // Ties both directions together: each received packet is in the file once, and of the four
    // packets sent here three were added. A chat line recorded on sending would make it four, and
    // playback would show it twice.
    EXPECT_EQ(records, received + 3) << "what arrived, and the three sent; the chat line is not kept";
    EXPECT_GE(received, received_before);
}
