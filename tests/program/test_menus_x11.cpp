// The menus of the whole program, started in this process as the entry point starts it (settings, the
// window, every subsystem, the main loop) against the development server on loopback, and driven with
// real X input. What each frame drew is read from the screen's kit command list (which text where, in
// which colour) and, for pictures, from the window's pixels.
#include "app/frame.h"
#include "app/main.h"
#include "base/config.h"
#include "base/log.h"
#include "devserver.h"
#include "game/camera.h"
#include "net/network.h"
#include "net/ping.h"
#include "net/serverlist.h"
#include "platform/window.h"
#include "render/gl_helpers.h"
#include "ui/favourites.h"
#include "ui/hud.h"
#include "ui/hud_serverlist.h"
#include "ui/hud_settings.h"

#include "support/hud_probe.h"
#include "support/test_audio.h"
#include "support/test_network_fixture.h"
#include "support/test_window_x11.h"

#include <AL/al.h>
#include <GL/glew.h>
#include <GLFW/glfw3.h>
#include <lodepng.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <limits>
#include <climits>
#include <fstream>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

// X key codes of the test server's keyboard (the window system reads the physical key from them).
constexpr const char* KEY_RETURN = "36";
constexpr const char* KEY_LEFT_CONTROL = "37";
constexpr const char* KEY_LEFT_SHIFT = "50";
constexpr const char* KEY_V = "55";
constexpr const char* KEY_F5 = "71";
constexpr const char* KEY_F9 = "75";
constexpr int GLFW_F9 = 298;

// One text or icon the kit drew in the last frame of a screen.
struct Drawn {
    int type;
    std::string text;
    mu_Rect rect;
    mu_Color color;
    int icon;
    int centre_x() const { return rect.x + rect.w / 2; }
    int centre_y() const { return rect.y + rect.h / 2; }
};

std::vector<Drawn> drawn(const Hud& screen) {
    std::vector<Drawn> out;
    if (!screen.ctx)
        return out;
    for (mu_Command* cmd = nullptr; mu_next_command(screen.ctx, &cmd);) {
        if (cmd->type == MU_COMMAND_TEXT)
            out.push_back({cmd->type, cmd->str ? cmd->str : "", cmd->rect, cmd->color, 0});
        else if (cmd->type == MU_COMMAND_ICON || cmd->type == MU_COMMAND_RECT)
            out.push_back({cmd->type, "", cmd->rect, cmd->color, cmd->icon});
    }
    return out;
}

std::vector<Drawn> texts(const Hud& screen, const std::string& text) {
    std::vector<Drawn> out;
    for (const Drawn& d : drawn(screen))
        if (d.type == MU_COMMAND_TEXT && d.text == text)
            out.push_back(d);
    return out;
}

// The texts drawn on the same line as another (the cells of one row).
std::vector<Drawn> row_of(const Hud& screen, const Drawn& cell) {
    std::vector<Drawn> out;
    for (const Drawn& d : drawn(screen))
        if (d.type == MU_COMMAND_TEXT && d.rect.y == cell.rect.y)
            out.push_back(d);
    return out;
}

bool same_color(mu_Color c, int r, int g, int b) { return c.r == r && c.g == g && c.b == b; }

std::string read_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class MenusThreadX11 : public ::testing::Test {
protected:
    twx::XInputLock lock;
    twx::ScratchDir dir;
    fs::path old_dir;
    DevServer* server = nullptr;
    unsigned long x_window = 0;
    MainLoop loop;
    bool window_open = false;

    // The development server with these options (its map is made here), then the program's start-up
    // with every service address on it: the list, news and version over HTTP, the LAN query to its
    // game port when lan is set.
    void start(DevServerOptions o, const std::string& config, bool lan = false) {
        ASSERT_FALSE(dir.path.empty());
        dir.link_game_data(TW_GAME_DIR);
        old_dir = fs::current_path();
        fs::current_path(dir.path);
        dir.write("config.ini", config);
        for (const char* folder : {"logs", "cache", "screenshots"})
            fs::create_directory(folder);
        net_test::write_file("served.vxl", net_test::make_vxl(7));
        o.port = 0;
        o.http_port = 0;
        o.map_path = "served.vxl";
        server = devserver_start(o);
        ASSERT_NE(server, nullptr);

        config_settings_reset();
        config_reload();
        const std::string base = "http://127.0.0.1:" + std::to_string(devserver_http_port(server));
        MainServices services{base.c_str(), base.c_str(), "", "", lan ? "127.0.0.1" : "", lan ? devserver_port(server) : 0};
        main_apply_services(services);
        window_create();
        window_open = true;
        gl_load_entry_points();
        startup_init();
        x_window = twx::wait_for_window(getpid(), 20.0);
        ASSERT_NE(x_window, 0u);
        ASSERT_TRUE(twx::focus(x_window));
        main_loop_init(&loop);
    }

    void TearDown() override {
        serverlist_set_url_opener(nullptr);
        if (window_open) {
            ping_deinit();
            network_disconnect();
            window_terminate();
        }
        devserver_stop(server);
        if (!old_dir.empty())
            fs::current_path(old_dir);
    }

    // Runs the main loop until cond holds or the time is up; true when it held.
    bool run_until(const std::function<bool()>& cond, double timeout = 15.0) {
        auto start = std::chrono::steady_clock::now();
        while (twx::seconds_since(start) < timeout) {
            main_loop_iterate(&loop);
            if (cond())
                return true;
        }
        return false;
    }
    void run_for(double seconds) {
        run_until([] { return false; }, seconds);
    }

    std::string window() const { return std::to_string(x_window); }

    // A left click at window pixels, then frames until the kit has seen press and release.
    void click(int x, int y) {
        ASSERT_EQ(system(("timeout 5 xdotool mousemove --window " + window() + " " + std::to_string(x) + " " +
                          std::to_string(y))
                             .c_str()),
                  0);
        run_for(0.2);
        ASSERT_EQ(system("timeout 5 xdotool click 1"), 0);
        run_for(0.3);
    }
    void click(const Drawn& d) { click(d.centre_x(), d.centre_y()); }

    // Keys one after another, each in frames of its own: the kit takes one press of a key per frame.
    void keys(const std::string& codes) {
        std::istringstream list(codes);
        for (std::string code; list >> code;) {
            ASSERT_TRUE(twx::type("key", x_window, code));
            run_for(0.1);
        }
    }

    // Control+V with this text on the clipboard: the kit's paste, from real key presses.
    void paste(const std::string& text) {
        glfwSetClipboardString(glfwGetCurrentContext(), text.c_str());
        ASSERT_TRUE(twx::type("keydown", x_window, KEY_LEFT_CONTROL));
        ASSERT_TRUE(twx::type("key", x_window, KEY_V));
        ASSERT_TRUE(twx::type("keyup", x_window, KEY_LEFT_CONTROL));
        run_for(0.3);
    }

    // The first drawn text of that content on the active screen, waiting for it to show.
    Drawn wait_text(const Hud& screen, const std::string& text, double timeout = 15.0) {
        Drawn found{};
        run_until(
            [&] {
                std::vector<Drawn> t = texts(screen, text);
                if (t.empty())
                    return false;
                found = t.front();
                return true;
            },
            timeout);
        return found;
    }

    // The address field: the kit draws it left of "Join", on the same row.
    void click_address_field() {
        Drawn join = wait_text(hud_serverlist, "Join");
        ASSERT_FALSE(join.text.empty());
        click(join.rect.x - 150, join.centre_y());
    }

    int requests(const char* path) { return devservices_requests(devserver_services(server), path); }

    // The list and the news have arrived: the browser's rows stay where they are (the news row, once
    // there, moves everything under it down).
    void wait_settled() {
        ASSERT_TRUE(run_until([] { return news_loaded && !serverlist_pending(); }));
        run_for(0.2);
    }
};

// A ping text "Nms" of the table: its number, or -1.
int ping_of(const std::string& text) {
    std::smatch m;
    static const std::regex ping(R"(^(\d+)ms$)");
    return std::regex_match(text, m, ping) ? std::stoi(m[1]) : -1;
}

} // namespace

// The listed server's ping comes back 40 ms late; the same server answers the LAN query on its game
// port, from the same address (a dotted quad, as the list gives it): the table shows it once, as the
// LAN server it was also found as, and the totals count it once. It has no players: a dim row, the
// ping in the darker green, 40 to 42 ms.
TEST_F(MenusThreadX11, AServerFoundByTheListAndOnTheLanShowsOnceWithItsPing) {
    DevServerOptions o;
    o.ping_delay_ms = 40;
    // A name of its own: servers of other tests may answer the LAN query on neighbouring ports.
    const std::string name = "Menus test " + std::to_string(getpid());
    o.name = name;
    ASSERT_NO_FATAL_FAILURE(start(o, "[client]\nshow_news = 0\nvsync = 0\n", true));
    const std::string address = "vxa://127.0.0.1:" + std::to_string(devserver_port(server));
    // The best reading over a few visits counts: a busy machine can wake the ping thread late.
    int best = std::numeric_limits<int>::max();
    for (int visit = 0; visit < 8; visit++) {
        SCOPED_TRACE(visit);
        // Both entries in the list: the listed server pinged, the LAN entry found and timed.
        ASSERT_TRUE(run_until([&] {
            std::lock_guard<std::mutex> guard(serverlist_lock);
            int measured = 0;
            for (const ServerEntry& e : serverlist)
                measured += address == e.identifier && e.ping >= 0;
            return measured >= 2;
        }));
        // The totals above the table were counted earlier in the frame than its rows: one more frame
        // has both from the same list.
        run_for(0.2);
        std::vector<Drawn> names = texts(hud_serverlist, name);
        ASSERT_EQ(names.size(), 1u) << "one row for the server";
        std::vector<Drawn> row = row_of(hud_serverlist, names[0]);
        ASSERT_EQ(row.size(), 5u);
        EXPECT_EQ(row[0].text, "0/32");
        EXPECT_EQ(row[2].text, "served");
        EXPECT_EQ(row[3].text, "ctf");
        EXPECT_TRUE(same_color(row[0].color, 115, 115, 115)) << "an empty server is dim";
        const int ping = ping_of(row[4].text);
        EXPECT_GE(ping, 40) << row[4].text;
        EXPECT_TRUE(same_color(row[4].color, 0, 127, 0)) << "a dim row's ping below 110 ms";
        int addresses = 0;
        {
            std::lock_guard<std::mutex> guard(serverlist_lock);
            ASSERT_GE(serverlist.size(), 2u);
            EXPECT_STREQ(serverlist[0].country, "LAN") << "LAN servers are listed first";
            EXPECT_EQ(serverlist[0].identifier, address);
            bool found_listed = false;
            for (const ServerEntry& e : serverlist)
                found_listed |= e.identifier == address && strcmp(e.country, "DE") == 0;
            EXPECT_TRUE(found_listed);
            addresses = hud_serverlist_count(serverlist);
            EXPECT_LT(size_t(addresses), serverlist.size()) << "the two entries of the server count once";
        }
        // The totals count the public players only, and each server once.
        int servers_shown = 0;
        for (const Drawn& d : drawn(hud_serverlist)) {
            std::smatch m;
            static const std::regex totals(R"(^0 players on (\d+) servers$)");
            if (std::regex_match(d.text, m, totals))
                servers_shown = std::stoi(m[1]);
        }
        EXPECT_EQ(servers_shown, addresses);
        EXPECT_TRUE(texts(hud_serverlist, "NEW CLIENT VERSION AVAILABLE!").empty()) << "the version is this client's";
        best = std::min(best, ping);
        if (best <= 42)
            break;
        Drawn refresh = wait_text(hud_serverlist, "Refresh");
        ASSERT_TRUE(run_until([] { return !serverlist_pending(); }));
        click(refresh);
    }
    EXPECT_LE(best, 42);
}

// One click on a row joins its server; the title names it. When the server ends the game the browser
// comes back and says why.
TEST_F(MenusThreadX11, ClickingARowJoinsAndADisconnectReturnsWithTheReason) {
    DevServerOptions o;
    o.kick_after_ms = 2500;
    o.custom_reason = "Round over";
    ASSERT_NO_FATAL_FAILURE(start(o, "[client]\nshow_news = 0\nvsync = 0\n"));
    ASSERT_NO_FATAL_FAILURE(wait_settled());
    Drawn name = wait_text(hud_serverlist, "Tarnwick development server");
    ASSERT_FALSE(name.text.empty());
    click(name);
    ASSERT_TRUE(run_until([] { return hud_active == &hud_ingame; }, 10.0));
    EXPECT_TRUE(network_connected);
    EXPECT_EQ(devserver_status(server).connects, 1);
    EXPECT_EQ(twx::capture("timeout 5 xdotool getwindowname " + window()),
              "Tarnwick v0.1.4 - Tarnwick development server\n");

    ASSERT_TRUE(run_until([] { return hud_active == &hud_serverlist; }, 15.0)) << "the server did not end the game";
    Drawn title = wait_text(hud_serverlist, "Disconnected from server", 5.0);
    ASSERT_FALSE(title.text.empty());
    EXPECT_FALSE(texts(hud_serverlist, "Round over").empty());
    EXPECT_FALSE(texts(hud_serverlist, "Reason:").empty());
    EXPECT_EQ(twx::capture("timeout 5 xdotool getwindowname " + window()), "Tarnwick v0.1.4\n");
}

// A bound UDP socket that never answers: nothing else can take its port while the client asks it.
struct SilentPort {
    int fd = -1;
    int port = 0;
    SilentPort() {
        fd = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0)
            return;
        socklen_t length = sizeof at;
        if (getsockname(fd, reinterpret_cast<sockaddr*>(&at), &length) == 0)
            port = ntohs(at.sin_port);
    }
    ~SilentPort() {
        if (fd >= 0)
            close(fd);
    }
};

// Pixels of the loading bar's grey (68, 68, 68) in its 440 x 20 box (top at H / 4) of the window's
// newest frame, drawn again here and read back before it is shown.
int loading_bar_grey_pixels() {
    render_frame();
    glFinish();
    std::vector<uint8_t> rgba(800 * 600 * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, 800, 600, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    int grey = 0;
    for (int y = 130 + 2; y < 150 - 2; y++) // rows counted upwards, as GL reads them
        for (int x = 180; x < 620; x++) {
            const uint8_t* p = &rgba[(size_t(y) * 800 + x) * 4];
            grey += p[0] == 68 && p[1] == 68 && p[2] == 68;
        }
    return grey;
}

// A click on the row of a server that never answers: the window goes on drawing frames, which show
// the connecting screen with its grey bar, until both protocol versions went unanswered; then the
// browser is back and says why.
TEST_F(MenusThreadX11, ClickingASilentServersRowKeepsDrawingTheConnectingScreen) {
    SilentPort silent;
    ASSERT_GT(silent.port, 0);
    DevServerOptions o;
    o.serverlist_json = R"([{"name":"Quiet hill","identifier":"vxa://127.0.0.1:)" + std::to_string(silent.port) +
                        R"(","map":"hill","game_mode":"ctf","players_current":4,"players_max":16,"country":"NL"}])";
    ASSERT_NO_FATAL_FAILURE(start(o, "[client]\nshow_news = 0\nvsync = 0\n"));
    ASSERT_NO_FATAL_FAILURE(wait_settled());
    Drawn row = wait_text(hud_serverlist, "Quiet hill");
    ASSERT_FALSE(row.text.empty());
    ASSERT_EQ(system(("timeout 5 xdotool mousemove --window " + window() + " " + std::to_string(row.centre_x()) +
                      " " + std::to_string(row.centre_y()))
                         .c_str()),
              0);
    run_for(0.2);
    ASSERT_EQ(system("timeout 5 xdotool click 1"), 0);
    ASSERT_TRUE(run_until([] { return hud_active == &hud_ingame; }, 5.0)) << "the click joined nothing";
    EXPECT_EQ(network_connecting, NETWORK_CONNECT_WAITING);
    EXPECT_EQ(twx::capture("timeout 5 xdotool getwindowname " + window()), "Tarnwick v0.1.4 - Quiet hill\n");

    // Frames go on while the server is asked: none waits for it.
    double longest = 0.0;
    int frames = 0, connecting_frames = 0;
    const auto asked = std::chrono::steady_clock::now();
    while (hud_active == &hud_ingame && twx::seconds_since(asked) < 15.0) {
        const auto t0 = std::chrono::steady_clock::now();
        main_loop_iterate(&loop);
        longest = std::max(longest, twx::seconds_since(t0));
        frames++;
        // A few looks at the picture on the way: the bar, all grey, across its whole width.
        if (frames % 40 == 1 && hud_active == &hud_ingame && network_connecting)
            connecting_frames += loading_bar_grey_pixels() >= 430 * 16;
    }
    const double waited = twx::seconds_since(asked);
    ASSERT_EQ(hud_active, &hud_serverlist) << "still connecting after " << waited << " s";
    EXPECT_GT(waited, 4.0) << "two attempts of 2.5 s";
    EXPECT_LT(longest, 0.5) << "a frame waited for the server";
    EXPECT_GT(frames, 40);
    EXPECT_GE(connecting_frames, 2);
    EXPECT_FALSE(network_connected);
    Drawn title = wait_text(hud_serverlist, "Disconnected from server", 5.0);
    ASSERT_FALSE(title.text.empty());
    EXPECT_FALSE(texts(hud_serverlist, "No response").empty());
    EXPECT_EQ(twx::capture("timeout 5 xdotool getwindowname " + window()), "Tarnwick v0.1.4\n");
}

// The news picture is drawn in its tile; an older version on the service brings up the update notice,
// which "Close" hides until the browser is entered again.
TEST_F(MenusThreadX11, TheNewsTileIsDrawnAndAnOlderVersionShowsTheNotice) {
    DevServerOptions o;
    o.version = "v0.1.3";
    ASSERT_NO_FATAL_FAILURE(start(o, "[client]\nshow_news = 0\nvsync = 0\n"));
    ASSERT_TRUE(run_until([] { return news_loaded && version_outdated; }));
    Drawn notice = wait_text(hud_serverlist, "NEW CLIENT VERSION AVAILABLE!");
    ASSERT_FALSE(notice.text.empty());
    EXPECT_FALSE(texts(hud_serverlist, "Go to website").empty());

    // The tile: icon 32 (the first news item) over the picture, which is drawn tinted by the text colour.
    Drawn tile{};
    for (const Drawn& d : drawn(hud_serverlist))
        if (d.type == MU_COMMAND_ICON && d.icon == HUD_ICON_NEWS)
            tile = d;
    ASSERT_GT(tile.rect.w, 20);
    ASSERT_GT(tile.rect.h, 20);
    bool caption = false;
    for (const Drawn& d : drawn(hud_serverlist))
        caption |= d.text.rfind("Play on", 0) == 0;
    EXPECT_TRUE(caption) << "the caption under the picture";
    run_for(0.3);
    twx::WindowShot shot = twx::capture_window(x_window, settings.xres, settings.yres);
    ASSERT_EQ(shot.width, settings.xres);
    const NewsItem& item = news_items[0];
    ASSERT_FALSE(item.rgba.empty());
    int matched = 0, samples = 0;
    for (float u : {0.2f, 0.5f, 0.8f})
        for (float v : {0.25f, 0.5f, 0.75f}) {
            const int x = tile.rect.x + int(u * float(tile.rect.w)), y = tile.rect.y + int(v * float(tile.rect.h));
            const unsigned sx = unsigned(u * float(item.width)), sy = unsigned(v * float(item.height));
            const uint8_t* want = &item.rgba[(size_t(sy) * item.width + sx) * 4];
            const unsigned char* got = shot.at(x, y);
            bool close = true;
            for (int c = 0; c < 3; c++)
                close &= std::abs(int(got[c]) - int(want[c]) * 230 / 255) <= 16;
            matched += close;
            samples++;
        }
    EXPECT_EQ(matched, samples) << "the tile does not show the news picture";

    // "Go to website" opens the download page in the system's browser (here: a recorder).
    static std::vector<std::string> opened;
    opened.clear();
    serverlist_set_url_opener([](const char* url) { opened.push_back(url); });
    serverlist_set_download_page("http://127.0.0.1:9/download");
    click(wait_text(hud_serverlist, "Go to website"));
    EXPECT_EQ(opened, std::vector<std::string>{"http://127.0.0.1:9/download"});
    EXPECT_EQ(hud_active, &hud_serverlist);

    click(wait_text(hud_serverlist, "Close"));
    run_for(0.5);
    EXPECT_TRUE(texts(hud_serverlist, "NEW CLIENT VERSION AVAILABLE!").empty());
    EXPECT_TRUE(version_outdated) << "closing hides the notice, the version stays outdated";
    // A refresh keeps it closed; entering the browser again shows it once the version has arrived anew.
    click(wait_text(hud_serverlist, "Refresh"));
    ASSERT_TRUE(run_until([] { return version_outdated; }));
    run_for(0.3);
    EXPECT_TRUE(texts(hud_serverlist, "NEW CLIENT VERSION AVAILABLE!").empty());
    click(wait_text(hud_serverlist, "Settings"));
    click(wait_text(hud_settings, "Servers"));
    EXPECT_FALSE(wait_text(hud_serverlist, "NEW CLIENT VERSION AVAILABLE!").text.empty());

    // The tile's link names the development server: a click on the picture joins it.
    click(wait_text(hud_serverlist, "Close"));
    ASSERT_TRUE(run_until([] { return news_loaded; }));
    run_for(0.3);
    Drawn again{};
    for (const Drawn& d : drawn(hud_serverlist))
        if (d.type == MU_COMMAND_ICON && d.icon == HUD_ICON_NEWS)
            again = d;
    ASSERT_GT(again.rect.w, 20);
    click(again);
    ASSERT_TRUE(run_until([&] { return network_connected && devserver_status(server).connects == 1; }, 15.0));
    EXPECT_EQ(hud_active, &hud_ingame);
    EXPECT_EQ(opened.size(), 1u) << "a server's link opens no page";
}

// Typed text narrows the table to the servers it names; Enter tries to join it and, as it is neither an
// address nor a file, the browser stays with a notice and the text. A folder gives a notice; a VXL file
// opens offline.
TEST_F(MenusThreadX11, TheAddressFieldFiltersAndOpensAMapFile) {
    DevServerOptions o;
    o.serverlist_json = R"([{"name":"Island raid","identifier":"vxa://127.0.0.1:1","map":"isle","game_mode":"ctf",)"
                        R"("players_current":3,"players_max":16,"country":"NL"},)"
                        R"({"name":"Hall","identifier":"vxa://127.0.0.1:2","map":"hallway","game_mode":"tc",)"
                        R"("players_current":16,"players_max":16,"country":"DE"},)"
                        R"({"name":"Crossing","identifier":"vxa://127.0.0.1:3","map":"island","game_mode":"ctf",)"
                        R"("players_current":1,"players_max":32,"country":"US"}])";
    ASSERT_NO_FATAL_FAILURE(start(o, "[client]\nshow_news = 0\nvsync = 0\n"));
    ASSERT_NO_FATAL_FAILURE(wait_settled());
    ASSERT_FALSE(wait_text(hud_serverlist, "Crossing").text.empty());
    EXPECT_EQ(texts(hud_serverlist, "Hall").size(), 1u);
    // Full: dim, its ping "?" (never answered) in the darker green.
    std::vector<Drawn> hall = row_of(hud_serverlist, texts(hud_serverlist, "Hall").front());
    ASSERT_EQ(hall.size(), 5u);
    EXPECT_EQ(hall[0].text, "16/16");
    EXPECT_TRUE(same_color(hall[1].color, 115, 115, 115));
    EXPECT_EQ(hall[4].text, "?");
    EXPECT_TRUE(same_color(hall[4].color, 0, 127, 0));
    std::vector<Drawn> island = row_of(hud_serverlist, texts(hud_serverlist, "Island raid").front());
    ASSERT_EQ(island.size(), 5u);
    EXPECT_TRUE(same_color(island[1].color, 230, 230, 230));
    EXPECT_TRUE(same_color(island[4].color, 0, 255, 0));

    // A click on a column's header sorts the rows by it.
    auto row_y = [&](const char* name) {
        std::vector<Drawn> t = texts(hud_serverlist, name);
        return t.empty() ? -1 : t.front().rect.y;
    };
    EXPECT_LT(row_y("Hall"), row_y("Island raid")) << "more players first";
    EXPECT_LT(row_y("Island raid"), row_y("Crossing"));
    click(wait_text(hud_serverlist, "Name"));
    EXPECT_LT(row_y("Crossing"), row_y("Hall"));
    EXPECT_LT(row_y("Hall"), row_y("Island raid"));
    click(wait_text(hud_serverlist, "Map"));
    EXPECT_LT(row_y("Hall"), row_y("Crossing")) << "hallway, island, isle";
    EXPECT_LT(row_y("Crossing"), row_y("Island raid"));
    click(wait_text(hud_serverlist, "Players"));
    EXPECT_LT(row_y("Hall"), row_y("Island raid"));
    EXPECT_LT(row_y("Island raid"), row_y("Crossing"));

    click_address_field();
    keys("31 39 46"); // i s l
    ASSERT_TRUE(run_until([] { return std::string(hud_serverlist_filter()) == "isl"; }, 5.0)) << hud_serverlist_filter();
    run_for(0.3);
    EXPECT_EQ(texts(hud_serverlist, "Island raid").size(), 1u);
    EXPECT_EQ(texts(hud_serverlist, "Crossing").size(), 1u) << "its map is island";
    EXPECT_TRUE(texts(hud_serverlist, "Hall").empty());

    keys(KEY_RETURN);
    EXPECT_EQ(hud_active, &hud_serverlist);
    EXPECT_FALSE(wait_text(hud_serverlist, "Could not join", 3.0).text.empty());
    EXPECT_STREQ(hud_serverlist_current_notice().reason, "isl is neither a server address nor a file");
    EXPECT_STREQ(hud_serverlist_filter(), "isl") << "a failed join keeps what was typed";

    // A folder: a notice, still the browser.
    click_address_field();
    keys("22 22 22"); // BackSpace
    paste("cache");
    EXPECT_STREQ(hud_serverlist_filter(), "cache");
    keys(KEY_RETURN);
    EXPECT_FALSE(wait_text(hud_serverlist, "Could not open the map", 3.0).text.empty());
    EXPECT_STREQ(hud_serverlist_current_notice().reason, "cache is a folder, not a map file");
    EXPECT_EQ(hud_active, &hud_serverlist);

    // The map file: offline, first person, its name in the title.
    click_address_field();
    keys("22 22 22 22 22");
    paste("served.vxl");
    EXPECT_STREQ(hud_serverlist_filter(), "served.vxl");
    keys(KEY_RETURN);
    ASSERT_TRUE(run_until([] { return hud_active == &hud_ingame; }, 10.0)) << hud_serverlist_current_notice().reason;
    EXPECT_EQ(camera.mode, CAMERA_FIRST_PERSON);
    EXPECT_TRUE(net_test::world_is(net_test::make_vxl(7)));
    EXPECT_FALSE(network_connected);
    EXPECT_EQ(twx::capture("timeout 5 xdotool getwindowname " + window()), "Tarnwick v0.1.4 - served.vxl\n");
}

// While the list service fails, the list is asked for again every few seconds, not every frame, and
// what the player types stays in the field.
TEST_F(MenusThreadX11, AFailingListIsRetriedWithoutEmptyingTheAddressField) {
    DevServerOptions o;
    o.http_status = 500;
    ASSERT_NO_FATAL_FAILURE(start(o, "[client]\nshow_news = 0\nvsync = 0\n"));
    ASSERT_TRUE(run_until([&] { return requests("/serverlist.json") >= 1 && !serverlist_pending(); }));
    const auto failed_at = std::chrono::steady_clock::now();
    click_address_field();
    paste("vxa://127.0.0.1:5");
    ASSERT_TRUE(run_until([&] { return requests("/serverlist.json") >= 2; }, SERVERLIST_RETRY_SECONDS + 5.0));
    EXPECT_GE(twx::seconds_since(failed_at), SERVERLIST_RETRY_SECONDS - 1.0);
    run_for(0.5);
    EXPECT_STREQ(hud_serverlist_filter(), "vxa://127.0.0.1:5");
    EXPECT_FALSE(texts(hud_serverlist, "vxa://127.0.0.1:5").empty()) << "the field shows what was typed";
    EXPECT_LE(requests("/serverlist.json"), 3);
    EXPECT_FALSE(texts(hud_serverlist, "Fetching servers...").empty());
}

// The Volume slider and "Apply changes": the live volume, the listener's gain and the file, in which only
// the volume's line changes. Leaving without applying drops an edit. A typed 1e20 in a whole-number field
// becomes the largest integer, not undefined behaviour.
TEST_F(MenusThreadX11, TheVolumeSliderAndApplyRewriteOnlyTheVolumeLine) {
    audio_test::wave_output(); // the sound module opens the wave driver, so the listener's gain is real
    const std::string config = "; written by hand\r\n[client]\r\nname = Tester\r\nxres = 800\r\nyres = 600\r\n"
                               "windowed = 1\r\nmultisamples = 0\r\ngreedy_meshing = 0\r\nvsync = 0\r\n"
                               "mouse_sensitivity = 0.002\r\nshow_news = 0\r\nvol = 10\r\nshow_fps = 0\r\n"
                               "point_models = 0\r\nforce_displaylist = 0\r\ninverty = 0\r\nsmooth_fog = 0\r\n"
                               "ambient_occlusion = 0\r\ncamera_fov = 70\r\nhold_down_sights = 0\r\nrecord_demos = 0\r\n"
                               "hud_scale = 1\r\ncrosshair_style = 0\r\ncrosshair_color = 0\r\ncrosshair_size = 16\r\n"
                               "future_setting = keep this line as it is, however long it is\r\n"
                               "[controls]\r\nmove_forward = 87\r\n";
    DevServerOptions o;
    ASSERT_NO_FATAL_FAILURE(start(o, config));
    ASSERT_TRUE(sound_enabled);
    // The bindings the file lacks are added by the first save; they are no edit of the player's.
    config_save();
    const std::string before = read_text("config.ini");
    ASSERT_EQ(before.rfind(config, 0), 0u) << before;

    click(wait_text(hud_serverlist, "Settings"));
    ASSERT_EQ(hud_active, &hud_settings);
    Drawn volume = wait_text(hud_settings, "Volume");
    ASSERT_FALSE(volume.text.empty());
    // The slider is the widest frame of the row right of the label.
    mu_Rect slider{};
    for (const Drawn& d : drawn(hud_settings))
        if (d.type == MU_COMMAND_RECT && d.rect.x > volume.rect.x + volume.rect.w && d.rect.y <= volume.rect.y &&
            d.rect.y + d.rect.h >= volume.rect.y + volume.rect.h && d.rect.w > slider.w)
            slider = d.rect;
    ASSERT_GT(slider.w, 50);
    click(slider.x + slider.w * 32 / 100, slider.y + slider.h / 2);
    ASSERT_TRUE(run_until([] { return settings_tmp.vol == 3; }, 3.0)) << settings_tmp.vol;
    EXPECT_EQ(settings.vol, 10) << "nothing is applied before Apply";

    // Leaving without Apply drops the edit.
    click(wait_text(hud_settings, "Servers"));
    click(wait_text(hud_serverlist, "Settings"));
    run_for(0.3);
    EXPECT_EQ(settings_tmp.vol, 10);
    click(slider.x + slider.w * 32 / 100, slider.y + slider.h / 2);
    ASSERT_TRUE(run_until([] { return settings_tmp.vol == 3; }, 3.0));

    click(wait_text(hud_settings, "Apply changes"));
    ASSERT_TRUE(run_until([] { return settings.vol == 3; }, 3.0));
    float gain = -1.0f;
    alGetListenerf(AL_GAIN, &gain);
    EXPECT_FLOAT_EQ(gain, 0.3f);
    std::string expected = before;
    expected.replace(expected.find("vol = 10"), 8, "vol = 3");
    EXPECT_EQ(read_text("config.ini"), expected);

    // A typed window width: Apply resizes the window and saves the width.
    Drawn width_label = wait_text(hud_settings, "Game width");
    std::vector<Drawn> width_row = row_of(hud_settings, width_label);
    ASSERT_GE(width_row.size(), 2u);
    ASSERT_TRUE(twx::type("keydown", x_window, KEY_LEFT_SHIFT));
    run_for(0.2);
    click(width_row[1]);
    ASSERT_TRUE(twx::type("keyup", x_window, KEY_LEFT_SHIFT));
    keys("22 22 22 22 22 15 13 19 36"); // BackSpace x5, 6 4 0 Return
    ASSERT_TRUE(run_until([] { return settings_tmp.xres == 640; }, 3.0)) << settings_tmp.xres;
    EXPECT_EQ(settings.xres, 800);
    click(wait_text(hud_settings, "Apply changes"));
    int window_w = 0, window_h = 0;
    ASSERT_TRUE(run_until([&] {
        glfwGetWindowSize(glfwGetCurrentContext(), &window_w, &window_h);
        return window_w == 640 && settings.xres == 640;
    }, 10.0)) << window_w << " x " << window_h;
    EXPECT_EQ(window_h, 600);
    EXPECT_NE(read_text("config.ini").find("\r\nxres = 640\r\n"), std::string::npos) << read_text("config.ini");

    // Shift and a click let a number be typed: 1e20 in V-Sync is kept within the integers.
    Drawn vsync = wait_text(hud_settings, "V-Sync");
    std::vector<Drawn> row = row_of(hud_settings, vsync);
    ASSERT_GE(row.size(), 2u);
    ASSERT_TRUE(twx::type("keydown", x_window, KEY_LEFT_SHIFT));
    run_for(0.2);
    click(row[1]);
    ASSERT_TRUE(twx::type("keyup", x_window, KEY_LEFT_SHIFT));
    keys("22 22 22 22 22 10 26 11 19 36"); // BackSpace x5, 1 e 2 0 Return
    ASSERT_TRUE(run_until([] { return settings_tmp.vsync == INT_MAX; }, 3.0))
        << settings_tmp.vsync << " editing " << hud_settings.ctx->number_edit << " '" << hud_settings.ctx->number_edit_buf
        << "'";
}

// A key button waits for a key (in red); the next key pressed is bound and saved. After a restart of the
// program the new key does what the old one did.
TEST_F(MenusThreadX11, AKeyRebindIsSavedAndWorksAfterARestart) {
    DevServerOptions o;
    ASSERT_NO_FATAL_FAILURE(start(o, "[client]\nshow_news = 0\nvsync = 0\n[controls]\nscreenshot = 294\n"));
    click(wait_text(hud_serverlist, "Controls"));
    Drawn label = wait_text(hud_controls, "Screenshot");
    ASSERT_FALSE(label.text.empty());
    std::vector<Drawn> row = row_of(hud_controls, label);
    ASSERT_EQ(row.size(), 3u);
    EXPECT_EQ(row[1].text, "F5");
    click(row[1]);
    ASSERT_NE(hud_controls_pending(), nullptr);
    row = row_of(hud_controls, label);
    EXPECT_TRUE(same_color(row[1].color, 255, 0, 0)) << "the waiting key is red";
    keys(KEY_F9);
    ASSERT_TRUE(run_until([] { return hud_controls_pending() == nullptr; }, 3.0));
    EXPECT_EQ(config_key_find(ACTION_SCREENSHOT)->key, GLFW_F9);
    EXPECT_NE(read_text("config.ini").find("\n[controls]\nscreenshot = 298\n"), std::string::npos) << read_text("config.ini");
    run_for(0.3);
    EXPECT_EQ(row_of(hud_controls, label)[1].text, "F9");

    // The program again, from the saved file.
    ping_deinit();
    network_disconnect();
    window_terminate();
    window_open = false;
    fs::remove_all("screenshots");
    pid_t pid = twx::spawn_in(dir.path, std::string(TW_GAME_DIR) + "/tarnwick", {});
    ASSERT_GT(pid, 0);
    twx::ChildGuard guard{pid};
    unsigned long restarted = twx::wait_for_window(pid, 30.0);
    ASSERT_NE(restarted, 0u) << dir.read("output.txt");
    ASSERT_TRUE(twx::focus(restarted));
    // Each screenshot is logged (two in one second would share a file name).
    auto shots = [&] {
        const std::string out = dir.read("output.txt");
        size_t n = 0;
        for (size_t at = out.find("Saved screenshot as"); at != std::string::npos; at = out.find("Saved screenshot as", at + 1))
            n++;
        return n;
    };
    // Keys wait in the window's queue until the program reads them, in the order they were pressed: by
    // the time F9's picture is taken, F5 has been handled.
    ASSERT_TRUE(twx::type("key", restarted, KEY_F5));
    ASSERT_TRUE(twx::type("key", restarted, KEY_F9));
    auto start = std::chrono::steady_clock::now();
    while (shots() == 0 && twx::seconds_since(start) < 20.0)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_GE(shots(), 1u) << "F9 takes the screenshot now\n" << dir.read("output.txt");
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(shots(), 1u) << "F5 is no longer the screenshot key\n" << dir.read("output.txt");
    ASSERT_TRUE(twx::request_close(restarted));
    EXPECT_EQ(twx::wait_exit(pid, 20.0), 0) << dir.read("output.txt");
}

#include "app/app_demo.h"
#include "net/demo_record.h"
#include "net/demo_play.h"
#include "support/demo_craft.h"

// "Demos" shows the files of demos/ in place of the servers, newest first; a click on one plays it in
// the in-game screen, and a file that is no demo of this version leaves the browser saying why (its
// notice holds the mouse while it shows, so it comes last).
TEST_F(MenusThreadX11, TheDemosListPlaysTheFileClicked) {
    DevServerOptions o;
    ASSERT_NO_FATAL_FAILURE(start(o, "[client]\nshow_news = 0\nvsync = 0\n"));
    fs::create_directory(DEMO_FOLDER);
    demo_test::Bytes good = demo_test::header();
    demo_test::record(&good, 0, demo_test::packet(PACKET_FOG_COLOR, {0, 10, 20, 30}));
    demo_test::record(&good, 5000, demo_test::packet(PACKET_FOG_COLOR, {0, 40, 50, 60}));
    net_test::write_file("demos/2026-02-01-120000-Hallway.demo", good);
    net_test::write_file("demos/2026-03-01-120000-Future.demo", demo_test::header(DEMO_FORMAT_VERSION + 1));
    net_test::write_file("demos/notes.txt", good);

    ASSERT_NO_FATAL_FAILURE(wait_settled());
    click(wait_text(hud_serverlist, "Demos"));
    ASSERT_TRUE(hud_serverlist_showing_demos());
    Drawn newest = wait_text(hud_serverlist, "2026-03-01-120000-Future.demo");
    Drawn older = wait_text(hud_serverlist, "2026-02-01-120000-Hallway.demo");
    ASSERT_FALSE(newest.text.empty());
    ASSERT_FALSE(older.text.empty());
    EXPECT_LT(newest.rect.y, older.rect.y) << "the newest first";
    EXPECT_TRUE(texts(hud_serverlist, "notes.txt").empty());
    EXPECT_FALSE(texts(hud_serverlist, "Server list").empty()) << "the button leads back to the servers";

    click(wait_text(hud_serverlist, "2026-02-01-120000-Hallway.demo"));
    ASSERT_TRUE(run_until([] { return hud_active == &hud_ingame; }, 5.0));
    EXPECT_TRUE(app_demo_playing());
    EXPECT_STREQ(demo_playback().path, "demos/2026-02-01-120000-Hallway.demo");
    ASSERT_TRUE(run_until([] { return demo_playback().delivered >= 1; }, 5.0));
    EXPECT_EQ(demo_playback().delivered, 1u) << "the second packet is 5 s in";

    // Back in the browser the playback is over and the demos are still listed.
    hud_change(&hud_serverlist);
    ASSERT_TRUE(run_until([] { return !app_demo_playing(); }, 3.0));
    EXPECT_FALSE(wait_text(hud_serverlist, "2026-02-01-120000-Hallway.demo").text.empty());
    click(wait_text(hud_serverlist, "Server list"));
    EXPECT_FALSE(hud_serverlist_showing_demos());
    click(wait_text(hud_serverlist, "Demos"));
    ASSERT_TRUE(hud_serverlist_showing_demos());
    click(wait_text(hud_serverlist, "2026-03-01-120000-Future.demo"));
    ASSERT_TRUE(run_until([] { return hud_serverlist_current_notice().title[0] != 0; }, 3.0));
    EXPECT_STREQ(hud_serverlist_current_notice().title, "Could not play the demo");
    EXPECT_EQ(std::string(hud_serverlist_current_notice().reason),
              "demos/2026-03-01-120000-Future.demo: Demo of another version");
    EXPECT_EQ(hud_active, &hud_serverlist);
}

// The "Record demos" check box of the settings screen, applied, is the setting and its saved line.
TEST_F(MenusThreadX11, TheRecordDemosBoxIsTheSavedSetting) {
    DevServerOptions o;
    ASSERT_NO_FATAL_FAILURE(start(o, "[client]\nshow_news = 0\nvsync = 0\n"));
    ASSERT_EQ(settings.record_demos, 0);
    click(wait_text(hud_serverlist, "Settings"));
    Drawn label = wait_text(hud_settings, "Record demos");
    ASSERT_FALSE(label.text.empty());
    // The box is the first frame right of the label on its row (not counting its one-pixel borders).
    mu_Rect box{};
    for (const Drawn& d : drawn(hud_settings))
        if (d.type == MU_COMMAND_RECT && d.rect.w > 4 && d.rect.x > label.rect.x + label.rect.w && d.rect.y <= label.centre_y() &&
            d.rect.y + d.rect.h >= label.centre_y() && (box.w == 0 || d.rect.x < box.x))
            box = d.rect;
    ASSERT_GT(box.w, 0);
    click(box.x + box.w / 2, box.y + box.h / 2);
    ASSERT_TRUE(run_until([] { return settings_tmp.record_demos == 1; }, 3.0));
    EXPECT_EQ(settings.record_demos, 0) << "nothing is applied before Apply";
    click(wait_text(hud_settings, "Apply changes"));
    ASSERT_TRUE(run_until([] { return settings.record_demos == 1; }, 3.0));
    EXPECT_NE(read_text("config.ini").find("record_demos                   = 1"), std::string::npos)
        << read_text("config.ini");
    EXPECT_TRUE(demo_record_wanted());
}

// The browser's Quit ends the program as closing the window does; at 800 pixels the totals, too long
// for the tab row, have a row of their own under it rather than run under the tabs.
TEST_F(MenusThreadX11, QuitEndsTheProgramAndTheTotalsKeepClearOfTheTabs) {
    DevServerOptions o;
    ASSERT_NO_FATAL_FAILURE(start(o, "[client]\nshow_news = 0\nvsync = 0\n"));
    ASSERT_NO_FATAL_FAILURE(wait_settled());
    Drawn totals{};
    ASSERT_TRUE(run_until([&] {
        for (const Drawn& d : drawn(hud_serverlist))
            if (d.type == MU_COMMAND_TEXT && d.text.find(" players on ") != std::string::npos)
                totals = d;
        return !totals.text.empty();
    }));
    const Drawn controls = wait_text(hud_serverlist, "Controls");
    EXPECT_GE(totals.rect.y, controls.rect.y + controls.rect.h) << "under the tabs, not beside them";
    EXPECT_FALSE(window_should_close());
    click(wait_text(hud_serverlist, "Quit"));
    EXPECT_TRUE(window_should_close());
}

// A second click on a column's header turns its order round (the header says which way), and the
// order stays while pings come in. The star at a row's start makes it a favourite, shown first and
// kept in config.ini: after a restart it is first again.
TEST_F(MenusThreadX11, ColumnsTurnRoundAndAFavouriteComesFirstAfterARestart) {
    DevServerOptions o;
    o.serverlist_json = R"([{"name":"Alpine","identifier":"vxa://127.0.0.1:1","map":"a","game_mode":"ctf",)"
                        R"("players_current":3,"players_max":16},)"
                        R"({"name":"Bayou","identifier":"vxa://16777343:2","map":"b","game_mode":"tc",)"
                        R"("players_current":9,"players_max":16},)"
                        R"({"name":"Canyon","identifier":"vxa://127.0.0.1:3","map":"c","game_mode":"ctf",)"
                        R"("players_current":1,"players_max":32}])";
    ASSERT_NO_FATAL_FAILURE(start(o, "[client]\nshow_news = 0\nvsync = 0\n"));
    ASSERT_NO_FATAL_FAILURE(wait_settled());
    ASSERT_FALSE(wait_text(hud_serverlist, "Canyon").text.empty());
    auto row_y = [&](const char* name) {
        std::vector<Drawn> t = texts(hud_serverlist, name);
        return t.empty() ? -1 : t.front().rect.y;
    };
    click(wait_text(hud_serverlist, "Name"));
    EXPECT_LT(row_y("Alpine"), row_y("Bayou"));
    EXPECT_LT(row_y("Bayou"), row_y("Canyon"));
    click(wait_text(hud_serverlist, "Name v"));
    EXPECT_FALSE(wait_text(hud_serverlist, "Name ^").text.empty());
    EXPECT_LT(row_y("Canyon"), row_y("Bayou")) << "turned round";
    EXPECT_LT(row_y("Bayou"), row_y("Alpine"));
    run_for(1.0); // the pings time out and the list is sorted again underneath
    EXPECT_LT(row_y("Canyon"), row_y("Alpine")) << "the player's order stays";

    // The star of Alpine's row: the icon drawn first on its line.
    const Drawn alpine = wait_text(hud_serverlist, "Alpine");
    Drawn star{};
    for (const Drawn& d : drawn(hud_serverlist))
        if (d.type == MU_COMMAND_ICON && d.icon == HUD_ICON_STAR && d.rect.y <= alpine.centre_y() &&
            d.rect.y + d.rect.h >= alpine.centre_y())
            star = d;
    ASSERT_GT(star.rect.w, 0) << "no star on the row";
    click(star);
    EXPECT_TRUE(favourites_is("vxa://127.0.0.1:1"));
    EXPECT_EQ(hud_active, &hud_serverlist) << "the star joins nothing";
    EXPECT_LT(row_y("Alpine"), row_y("Canyon")) << "the favourite first";
    EXPECT_NE(read_text("config.ini").find("[favourites]"), std::string::npos);
    EXPECT_FALSE(favourites_is("vxa://127.0.0.1:2"));
    EXPECT_EQ(std::string(wait_text(hud_serverlist, "Bayou").text), "Bayou");
    {
        std::lock_guard<std::mutex> guard(serverlist_lock);
        for (const ServerEntry& e : serverlist) {
            if (strcmp(e.name, "Bayou") == 0) {
                EXPECT_STREQ(e.identifier, "vxa://127.0.0.1:2") << "a packed address read as a dotted quad";
            }
        }
    }

    // A restart: the settings read again, the browser entered anew.
    config_settings_reset();
    config_reload();
    favourites_load();
    hud_change(&hud_serverlist);
    ASSERT_TRUE(run_until([] { return !serverlist_pending() && !serverlist.empty(); }));
    run_for(0.3);
    EXPECT_TRUE(favourites_is("vxa://127.0.0.1:1"));
    EXPECT_LT(row_y("Alpine"), row_y("Bayou"));
    EXPECT_LT(row_y("Alpine"), row_y("Canyon"));
    // The frame as it looks, for looking at (menus_favourite.png in the build directory).
    render_frame();
    const std::vector<uint8_t> shot = hud_probe::read_back(800, 600);
    lodepng::encode(std::string(TW_BINARY_DIR) + "/menus_favourite.png", shot, 800, 600);
}
