// The real program's sound: without a device it runs silent and says so; with one (OpenAL Soft's wave
// driver, whose output file is what would be heard) joining a server plays the intro, and the keypad
// volume keys change the volume.
#include "support/test_audio.h"
#include "support/test_map_util.h"
#include "support/test_window_x11.h"

#include "devserver.h"

#include <cstring>

namespace {

constexpr double START_TIMEOUT = 30.0;
constexpr double EXIT_TIMEOUT = 20.0;
constexpr const char* KEYCODE_KP_SUBTRACT = "82";
constexpr const char* KEYCODE_KP_ADD = "86";

std::string program_path() { return std::string(TW_GAME_DIR) + "/tarnwick"; }

void prepare(const twx::ScratchDir& dir) {
    ASSERT_FALSE(dir.path.empty());
    dir.write("config.ini", std::string("[client]\nshow_news = 0\nvsync = 0\n") + twx::LOOPBACK_SERVICES);
}

// The program under its own OpenAL configuration (the variable is inherited at the start).
pid_t spawn_with_audio(const twx::ScratchDir& dir, const std::string& conf, const std::vector<std::string>& args) {
    setenv("ALSOFT_CONF", conf.c_str(), 1);
    pid_t pid = twx::spawn_in(dir.path, program_path(), args);
    unsetenv("ALSOFT_CONF");
    return pid;
}

bool wait_for_text(const twx::ScratchDir& dir, const std::string& what, double timeout, int times = 1) {
    auto start = std::chrono::steady_clock::now();
    for (;;) {
        std::string out = dir.read("output.txt");
        int n = 0;
        for (size_t at = out.find(what); at != std::string::npos; at = out.find(what, at + 1))
            n++;
        if (n >= times)
            return true;
        if (twx::seconds_since(start) > timeout)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// The wave driver writes its samples as they play and its header sizes only when the device closes,
// which a program that is still running (or was killed) has not done: the samples are read from the
// start of the data chunk to the end of the file, in the format the fmt chunk gives.
bool read_open_recording(const std::string& path, audio_test::Recording* out) {
    std::ifstream f(path, std::ios::binary);
    std::string b((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    if (b.size() < 12 || b.compare(0, 4, "RIFF") != 0 || b.compare(8, 4, "WAVE") != 0)
        return false;
    int channels = 0, bits = 0, rate = 0;
    for (size_t at = 12; at + 8 <= b.size();) {
        uint32_t len;
        memcpy(&len, &b[at + 4], 4);
        if (b.compare(at, 4, "fmt ") == 0 && at + 24 <= b.size()) {
            uint16_t c, bps;
            uint32_t r;
            memcpy(&c, &b[at + 10], 2);
            memcpy(&r, &b[at + 12], 4);
            memcpy(&bps, &b[at + 22], 2);
            channels = c;
            rate = int(r);
            bits = bps;
        } else if (b.compare(at, 4, "data") == 0) {
            if (channels != 2 || bits != 32)
                return false;
            out->rate = rate;
            size_t frames = (b.size() - at - 8) / 8;
            out->left.resize(frames);
            out->right.resize(frames);
            for (size_t i = 0; i < frames; i++) {
                memcpy(&out->left[i], &b[at + 8 + i * 8], 4);
                memcpy(&out->right[i], &b[at + 12 + i * 8], 4);
            }
            return true;
        }
        at += 8 + len + (len & 1);
    }
    return false;
}

} // namespace

TEST(SoundBinaryX11, WithoutADeviceTheGameRunsSilent) {
    std::unique_ptr<audio_test::AlConfig> conf(audio_test::make_al_config("drivers = none\n", false));
    twx::ScratchDir dir;
    prepare(dir);
    twx::XInputLock lock;
    pid_t pid = spawn_with_audio(dir, conf->conf, {});
    ASSERT_GT(pid, 0);
    twx::ChildGuard guard{pid};
    unsigned long window = twx::wait_for_window(pid, START_TIMEOUT);
    ASSERT_NE(window, 0u) << dir.read("output.txt");
    ASSERT_TRUE(wait_for_text(dir, "Could not open sound device!", START_TIMEOUT)) << dir.read("output.txt");
    // Start-up went on past the sound to the screens, and the loop keeps running.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(waitpid(pid, nullptr, WNOHANG), 0);
    ASSERT_TRUE(twx::request_close(window));
    EXPECT_EQ(twx::wait_exit(pid, EXIT_TIMEOUT), 0) << dir.read("output.txt");
    std::string out = dir.read("output.txt");
    EXPECT_EQ(out.find("Sound device:"), std::string::npos) << out;
    EXPECT_EQ(out.find("Could not load sound"), std::string::npos) << out;
}

TEST(SoundBinaryX11, JoiningPlaysTheIntroAndTheKeypadSetsTheVolume) {
    std::unique_ptr<audio_test::AlConfig> conf(audio_test::make_al_config("drivers = wave\n", true));
    DevServerOptions options;
    options.port = 0;
    options.map_path = test_map_dir() + "/Border_Hallway.vxl";
    ASSERT_TRUE(std::filesystem::exists(options.map_path)) << options.map_path;
    DevServer* server = devserver_start(options);
    ASSERT_NE(server, nullptr);
    struct Stop {
        DevServer* s;
        ~Stop() { devserver_stop(s); }
    } stop{server};

    twx::ScratchDir dir;
    prepare(dir);
    twx::XInputLock lock;
    pid_t pid = spawn_with_audio(dir, conf->conf, {"-vxa://127.0.0.1:" + std::to_string(devserver_port(server))});
    ASSERT_GT(pid, 0);
    twx::ChildGuard guard{pid};
    unsigned long window = twx::wait_for_window(pid, START_TIMEOUT);
    ASSERT_NE(window, 0u) << dir.read("output.txt");
    ASSERT_TRUE(wait_for_text(dir, "map data was", START_TIMEOUT)) << dir.read("output.txt");
    EXPECT_NE(dir.read("output.txt").find("Sound device: "), std::string::npos);

    // The intro lasts 1.38 s; it is in the file once it has played.
    audio_test::Recording heard;
    std::vector<audio_test::Recording::Span> sounds;
    auto start = std::chrono::steady_clock::now();
    while (twx::seconds_since(start) < 10.0) {
        if (read_open_recording(conf->output, &heard)) {
            sounds = heard.sounds();
            if (!sounds.empty() && heard.frames() > sounds.back().end + size_t(heard.rate) / 4)
                break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_EQ(sounds.size(), 1u) << "one sound, the intro, after joining";
    EXPECT_NEAR(heard.span_seconds(sounds[0]), 1.38, 0.1);
    EXPECT_GT(audio_test::Recording::rms(heard.left, sounds[0].begin, sounds[0].end), 0.01);

    // Keypad minus, then plus twice: the volume stops at its top.
    ASSERT_TRUE(twx::focus(window));
    ASSERT_TRUE(twx::type("key", window, KEYCODE_KP_SUBTRACT));
    EXPECT_TRUE(wait_for_text(dir, "Volume: 9", EXIT_TIMEOUT)) << dir.read("output.txt");
    ASSERT_TRUE(twx::type("key", window, KEYCODE_KP_ADD));
    EXPECT_TRUE(wait_for_text(dir, "Volume: 10", EXIT_TIMEOUT)) << dir.read("output.txt");
    ASSERT_TRUE(twx::type("key", window, KEYCODE_KP_ADD));
    EXPECT_TRUE(wait_for_text(dir, "Volume: 10", EXIT_TIMEOUT, 2)) << dir.read("output.txt");

    ASSERT_TRUE(twx::request_close(window));
    EXPECT_EQ(twx::wait_exit(pid, EXIT_TIMEOUT), 0) << dir.read("output.txt");
}
