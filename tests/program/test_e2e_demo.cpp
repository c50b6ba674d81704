// Demos with the real program on a private X server: a game recorded against the development
// server's bots, the recording killed mid-game, and the demo it left watched again with the demo
// keys typed as X input (pause, double speed).
#include "support/test_client_process.h"
#include "support/test_network_fixture.h"

#include "app/app_demo.h"
#include "bots.h"
#include "game/chat.h"
#include "game/event_handlers.h"
#include "game/player.h"
#include "net/demo_play.h"
#include "world/map_physics.h"

#include <dirent.h>
#include <signal.h>

#include <cmath>

using namespace net_test;
using namespace e2e;

namespace {

// Key codes of the test X server (xdotool takes numbers of two digits as key codes).
constexpr const char* KEYCODE_P = "33";            // demo_pause
constexpr const char* KEYCODE_BRACKETRIGHT = "35"; // demo_faster

bool team_colour(const unsigned char* p) {
    const int r = p[0], g = p[1], b = p[2];
    return (b > 60 && b > 3 * r && b > 3 * g) || (g > 60 && g > 3 * r && g > 3 * b);
}

size_t team_pixels(const Image& img) {
    size_t n = 0;
    for (size_t i = 0; i + 3 < img.rgba.size(); i += 4)
        n += team_colour(&img.rgba[i]);
    return n;
}

// How long the program records before it is killed: long enough for the playback's keys to be typed
// with seconds of the demo to go, on a busy machine too.
constexpr double RECORD_SECONDS = 6.0;
// The recorder writes what it holds at least this often (a second, with room for a slow frame).
constexpr double FLUSHED_WITHIN = 1.0;

using Clock = std::chrono::steady_clock;
double seconds_since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

class E2EDemoThread : public SessionFixture {
protected:
    PrivateX x;
    ClientProcess client;

    // The demos are also played in this process, where dug blocks reach the map's physics.
    static void SetUpTestSuite() {
        map_init();
        map_physics_init();
    }

    void SetUp() override {
        SessionFixture::SetUp();
        event_handlers_init();
        ASSERT_TRUE(exists(std::string(TW_GAME_DIR) + "/tarnwick"));
        ASSERT_TRUE(x.start());
    }
    void TearDown() override {
        client.stop();
        app_demo_stop();
        SessionFixture::TearDown();
    }

    // A flat grey map, so that the teams' colours (Blue 16, 32, 255 and Green 32, 255, 16) stand out.
    static Bytes grey_vxl() {
        Bytes out;
        out.reserve(512 * 512 * 12);
        for (int i = 0; i < 512 * 512; i++) {
            const uint8_t column[] = {0, 62, 63, 0, 0x70, 0x70, 0x70, 0, 0x60, 0x60, 0x60, 0};
            out.insert(out.end(), column, column + sizeof column);
        }
        return out;
    }

    // Bots of a team all join at its point and walk small squares about it.
    DevServerOptions busy() {
        DevServerOptions o = options();
        map = grey_vxl();
        write_file("served.vxl", map);
        o.spawn_spread = 0;
        o.bots = 3;
        std::string error;
        EXPECT_TRUE(devbots_parse_script("join,walk,build,chat,jump,dig,walk", &o.bot_script, &error)) << error;
        o.bot_loop = true;
        o.bot_step_ms = 250;
        o.bot_start_ms = 300;
        o.walk_blocks = 4.0f;
        return o;
    }

    static std::vector<std::string> demo_files() {
        std::vector<std::string> names;
        if (DIR* d = opendir(DEMO_FOLDER)) {
            while (dirent* e = readdir(d))
                if (e->d_name[0] != '.')
                    names.push_back(std::string(DEMO_FOLDER) + "/" + e->d_name);
            closedir(d);
        }
        return names;
    }

    // The program joins the bots' game with record_demos set and is killed (no chance to write
    // anything more) once it has recorded for RECORD_SECONDS. *seconds: how long the recording ran at
    // least, from the moment its file was named.
    std::string record_and_kill(double* seconds) {
        start(busy());
        if (HasFatalFailure())
            return "";
        const std::string argument = "-vxa://127.0.0.1:" + std::to_string(devserver_port(server));
        EXPECT_TRUE(client.start(x.display, argument, "record_demos = 1\n"));
        // Into the demos folder of the user files, here the test's working directory.
        EXPECT_TRUE(client.wait_for("Recording demo " + std::filesystem::current_path().string() + "/demos/"))
            << client.text();
        const Clock::time_point named = Clock::now();
        while (seconds_since(named) < RECORD_SECONDS && client.running())
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_TRUE(client.running()) << client.text();
        kill(client.pid, SIGKILL);
        *seconds = seconds_since(named);
        waitpid(client.pid, nullptr, 0);
        client.pid = -1;
        const std::vector<std::string> files = demo_files();
        EXPECT_EQ(files.size(), 1u);
        return files.empty() ? "" : files[0];
    }

    // Plays the demo in the program; the keyboard goes to its window.
    void watch(const std::string& path) {
        ASSERT_TRUE(client.start(x.display, "--demo", "", {path}));
        ASSERT_TRUE(client.wait_for("Playing demo " + path)) << client.text();
        std::string window = x.xdotool_output("search --sync --onlyvisible --pid " + std::to_string(client.pid));
        ASSERT_FALSE(window.empty());
        ASSERT_TRUE(x.xdotool("windowfocus --sync " + window.substr(0, window.find('\n'))));
    }

    bool key(const char* code) { return x.xdotool(std::string("key ") + code); }

    // The seconds of the demo in the program's last "Demo <what> at <s> s" line, or -1.
    double logged_at(const std::string& what) {
        const std::string text = client.text();
        const std::string mark = "Demo " + what + " at ";
        const size_t at = text.rfind(mark);
        return at == std::string::npos ? -1.0 : atof(text.c_str() + at + mark.size());
    }
};

} // namespace

// Killed without warning, the program leaves a demo that plays up to its last flushed second.
TEST_F(E2EDemoThread, AKilledRecordingPlaysUpToItsLastFlushedSecond) {
    double recorded = 0;
    const std::string path = record_and_kill(&recorded);
    ASSERT_FALSE(path.empty());
    const char* reason = nullptr;
    ASSERT_TRUE(app_demo_open(path.c_str(), &reason)) << (reason ? reason : "");
    const double length = demo_playback().length_ms / 1000.0;
    EXPECT_GE(length, recorded - FLUSHED_WITHIN) << "more than the last second was lost";
    // The connect, from which the times count, came a little before the file was named.
    EXPECT_LE(length, recorded + 2.0);
    app_demo_replay_to_end();
    EXPECT_TRUE(demo_playback().ended);
    EXPECT_EQ(demo_playback().delivered, demo_playback().records);
    int bots = 0;
    for (int id = 0; id < PLAYERS_MAX; id++)
        bots += players[id].connected && std::string(players[id].name).rfind("Bot ", 0) == 0;
    EXPECT_EQ(bots, 3) << "the bots were in the recorded game";
    bool bot_spoke = false;
    for (const ChatLine& line : chat_store.lines[CHAT_LIST_CHAT])
        bot_spoke |= std::string(line.text).rfind("Bot ", 0) == 0;
    EXPECT_TRUE(bot_spoke) << "the bots' chat is in the demo";
}

// The demo drawn by the program: the world and the demo's line; P stops the clock until it is pressed
// again; ] plays at double speed, which reaches the end in half the time.
TEST_F(E2EDemoThread, PlaybackDrawsPausesAndPlaysAtDoubleSpeed) {
    double recorded = 0;
    const std::string path = record_and_kill(&recorded);
    ASSERT_FALSE(path.empty());
    DemoHeader header{};
    DemoReader* reader = demo_reader_open(path.c_str(), &header);
    ASSERT_NE(reader, nullptr);
    const double length = demo_reader_length_ms(reader) / 1000.0;
    demo_reader_close(reader);
    ASSERT_GT(length, 2.0);

    // At normal speed, with a pause on the way.
    ASSERT_NO_FATAL_FAILURE(watch(path));
    // The first frames take their time on a busy machine: the world shows once they are drawn.
    Image shot;
    const Clock::time_point looking = Clock::now();
    do {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ASSERT_TRUE(screenshot(x.display, &shot));
    } while (!(lit_fraction(shot) > 0.5 && distinct_colours(shot) > 5) && seconds_since(looking) < 20.0);
    lodepng::encode(std::string(TW_BINARY_DIR) + "/demo_playback.png", shot.rgba, shot.width, shot.height);
    EXPECT_GT(lit_fraction(shot), 0.5) << "the world is drawn";
    EXPECT_GT(distinct_colours(shot), 5u);
    // A click follows a player: the view from his eyes shows his arms in his team's colour and what he
    // holds (teammates near him too, when they are in view). The HUD is hidden: its minimap marks the
    // teams in their colours too.
    ASSERT_TRUE(x.xdotool("click 1"));
    ASSERT_TRUE(key(twx::KEYCODE_F6));
    size_t most = 0;
    for (int i = 0; i < 40 && most < 50; i++) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        Image view;
        ASSERT_TRUE(screenshot(x.display, &view));
        if (team_pixels(view) > most) {
            most = team_pixels(view);
            lodepng::encode(std::string(TW_BINARY_DIR) + "/demo_playback_bots.png", view.rgba, view.width, view.height);
        }
    }
    EXPECT_GE(most, 50u) << "no bot drawn";
    ASSERT_TRUE(key(twx::KEYCODE_F6));

    ASSERT_TRUE(key(KEYCODE_P));
    ASSERT_TRUE(client.wait_for("Demo paused at", 5000)) << client.text();
    const double paused_at = logged_at("paused");
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    ASSERT_TRUE(key(KEYCODE_P));
    ASSERT_TRUE(client.wait_for("Demo resumed at", 5000)) << client.text();
    EXPECT_EQ(logged_at("resumed"), paused_at) << "the clock ran while paused";
    EXPECT_LT(paused_at, length);
    ASSERT_TRUE(client.wait_for("Demo ended at", int(length * 1000) + 20000)) << client.text();
    client.stop();

    // At double speed, from a pause at the start (so that the program's start-up is not timed): ] while
    // paused, then the rest of the demo takes half its length.
    ASSERT_NO_FATAL_FAILURE(watch(path));
    ASSERT_TRUE(key(KEYCODE_P));
    ASSERT_TRUE(client.wait_for("Demo paused at", 20000)) << client.text();
    const double from = logged_at("paused");
    ASSERT_TRUE(key(KEYCODE_BRACKETRIGHT));
    ASSERT_TRUE(key(KEYCODE_P));
    ASSERT_TRUE(client.wait_for("Demo resumed at", 5000)) << client.text();
    const Clock::time_point resumed = Clock::now();
    ASSERT_TRUE(client.wait_for("Demo ended at", int(length * 1000) + 20000)) << client.text();
    const double took = seconds_since(resumed);
    const double rest = length - from;
    ASSERT_GT(rest, 1.5) << "paused at " << from << " s of " << length;
    EXPECT_LT(took, rest * 0.5 + 0.75) << rest << " s of the demo played";
    EXPECT_GT(took, rest * 0.5 - 0.5) << rest << " s of the demo played";
}
