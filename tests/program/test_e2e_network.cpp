// The real client program joining the development server on loopback, each test on a private X
// server of its own so that screenshots and input cannot mix with other tests' windows.
#include "support/test_client_process.h"
#include "support/test_map_util.h"
#include "support/test_network_fixture.h"

#include <cstring>

using namespace net_test;
using namespace e2e;

namespace {

// Five tests run the client as a separate process and judge it from outside by the text it prints,
// the status the server keeps and the pixels of its private display. Each starts the server before
// the client, because the address handed to the client contains the server's port. The last test
// swaps the roles: the server is a forked program whose port is read from its output, and this
// process joins it through its own network code.
class E2ENetworkThread : public SessionFixture {
protected:
    PrivateX x;
    ClientProcess client;

    void SetUp() override {
        SessionFixture::SetUp();
        ASSERT_TRUE(exists(std::string(TW_GAME_DIR) + "/tarnwick"));
        ASSERT_TRUE(x.start());
    }

    // GoogleTest runs this even after a failed ASSERT in SetUp or the test, so a client process
    // does not outlive its test.
    void TearDown() override {
        client.stop();
        SessionFixture::TearDown();
    }

    std::string argument() const { return "-vxa://127.0.0.1:" + std::to_string(devserver_port(server)); }
};

} // namespace

TEST_F(E2ENetworkThread, DownloadsCachesAndReloadsFromCache) {
    DevServerOptions o = options();
    o.map_start_form = 8;
    start(o);
    ASSERT_TRUE(client.start(x.display, argument()));
    std::string data_line = "map data was " + std::to_string(devserver_compressed_size(server)) + " bytes";
    ASSERT_TRUE(client.wait_for(data_line)) << client.text();
    ASSERT_TRUE(client.wait_for("Connection to vxa://127.0.0.1:" + std::to_string(devserver_port(server)) +
                                " successful"));
    // The name depends on the map's checksum and the port, so the second connection, to the same
    // server, looks for the same file.
    std::string cached = cache_name(devserver_map_crc(server), devserver_port(server));
    EXPECT_EQ(cached, served_cache_name());
    // The client writes the file in its own process, so its appearance is waited for.
    ASSERT_TRUE(pump([&] { return exists(cached); }, 5000));
    EXPECT_EQ(read_file(cached), map);
    EXPECT_EQ(devserver_status(server).map_cached, 0);
    client.stop();

    // The second connection finds the map in the cache and says so.
    ASSERT_TRUE(client.start(x.display, argument()));
    ASSERT_TRUE(client.wait_for(data_line)) << client.text();
    EXPECT_TRUE(pump([&] { return devserver_status(server).map_cached == 1; }, 5000));
    EXPECT_EQ(devserver_status(server).connects, 2);
}

TEST_F(E2ENetworkThread, CorruptCacheFileIsNotUsed) {
    DevServerOptions o = options();
    o.map_start_form = 8;
    start(o);
    std::string cached = cache_name(devserver_map_crc(server), devserver_port(server));
    // A different map stored under the name belonging to the served map's checksum: only the
    // contents give it away.
    Bytes wrong = make_vxl(1234);
    write_entry(cached, wrong);
    ASSERT_TRUE(client.start(x.display, argument()));
    ASSERT_TRUE(client.wait_for("map data was")) << client.text();
    EXPECT_TRUE(pump([&] { return devserver_status(server).map_cached == 0; }, 5000));
    // The download has to replace the wrong file, not merely bypass it.
    EXPECT_TRUE(pump([&] { return read_file(cached) == map; }, 5000));
}

TEST_F(E2ENetworkThread, ServerRefusingVersion3IsJoinedWith4) {
    DevServerOptions o = options();
    o.accept_version_3 = false;
    start(o);
    ASSERT_TRUE(client.start(x.display, argument()));
    ASSERT_TRUE(client.wait_for("successful")) << client.text();
    DevServerStatus st = devserver_status(server);
    EXPECT_EQ(st.refused, 1);
    EXPECT_EQ(st.last_version, 4);
    // The refused first attempt is logged as a disconnect before the retry with version 4
    // succeeds, so the text already holds it here.
    EXPECT_NE(client.text().find("server disconnected! reason: Wrong protocol"), std::string::npos);
}

TEST_F(E2ENetworkThread, WorldIsDrawnAfterTheTransfer) {
    DevServerOptions o = options();
    o.map_path = test_map_dir() + "/Border_Hallway.vxl";
    ASSERT_TRUE(exists(o.map_path));
    start(o);
    ASSERT_TRUE(client.start(x.display, argument()));
    ASSERT_TRUE(client.wait_for("map data was")) << client.text();
    // The chunks are meshed and uploaded over the next frames.
    Image img;
    double lit = 0;
    // At most 50 waits of 200 ms, about 10 seconds plus the screenshots; it ends early once half
    // is lit.
    for (int i = 0; i < 50 && lit < 0.5; i++) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        ASSERT_TRUE(screenshot(x.display, &img));
        lit = lit_fraction(img);
    }
    EXPECT_GT(lit, 0.5) << "the middle of the screen stayed dark";
    // Blocks in many shades, not one cleared colour.
    EXPECT_GT(distinct_colours(img), 50u);
}

TEST_F(E2ENetworkThread, KickReturnsToTheBrowser) {
    DevServerOptions o = options();
    // The in-game picture below has to be taken before this delay runs out.
    o.kick_after_ms = 2500;
    o.kick_reason = 10;
    start(o);
    ASSERT_TRUE(client.start(x.display, argument()));
    ASSERT_TRUE(client.wait_for("successful")) << client.text();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    Image in_game;
    ASSERT_TRUE(screenshot(x.display, &in_game));
    ASSERT_TRUE(client.wait_for("server disconnected! reason: Kicked")) << client.text();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_TRUE(client.running());
    // The browser replaces the world: a different picture.
    Image browser;
    ASSERT_TRUE(screenshot(x.display, &browser));
    if (getenv("TW_KEEP_SHOT") && system(("cp shot.png " + std::string(TW_BINARY_DIR) + "/e2e_browser.png").c_str()) != 0)
        ADD_FAILURE() << "could not keep the screenshot";
    // The loop below indexes both pictures with the same offset, so their sizes must agree.
    ASSERT_EQ(browser.rgba.size(), in_game.rgba.size());
    size_t differing = 0;
    for (size_t i = 0; i < browser.rgba.size(); i += 4)
        differing += browser.rgba[i] != in_game.rgba[i] || browser.rgba[i + 1] != in_game.rgba[i + 1];
    // Four bytes make a pixel, so this asks for more than a tenth of the pixels: 48,000 of an 800
    // by 600 screen.
    EXPECT_GT(differing, browser.rgba.size() / 4 / 10);
    // The browser's own tab label is drawn in pure yellow in the top row of the menu.
    auto yellow = [](const Image& img) {
        size_t n = 0;
        for (unsigned y = 0; y < img.height / 10; y++)
            for (unsigned x = 0; x < img.width; x++) {
                const unsigned char* p = &img.rgba[(size_t(y) * img.width + x) * 4];
                n += p[0] > 240 && p[1] > 240 && p[2] < 16;
            }
        return n;
    };
    EXPECT_GT(yellow(browser), 20u);
    // No such yellow in the game shows that the label found above comes from the browser.
    EXPECT_EQ(yellow(in_game), 0u);
}

namespace {
class E2EDevServerProgram : public NetworkFixture {};
} // namespace

// The development server as a program: it reports where it listens and serves what it was given.
TEST_F(E2EDevServerProgram, ServesTheGivenMapUntilItsTimeIsUp) {
    Bytes map = make_vxl(21);
    write_file("given.vxl", map);
    pid_t pid = fork();
    if (pid == 0) {
        int out = open("server.out", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // Descriptor 2 is standard error, so the parent can read the server's messages from the
        // file.
        dup2(out, 2);
        std::string program = std::string(TW_BINARY_DIR) + "/tarnwick-devserver";
        // Port 0 lets the system choose a free port, which is why the parent has to parse it from
        // the output.
        execl(program.c_str(), program.c_str(), "--port", "0", "--map", "given.vxl", "--long-map-start", "--duration",
              "8", (char*)nullptr);
        // Reached only if execl fails; _exit leaves without running the exit handlers copied from
        // the test process.
        _exit(127);
    }
    ASSERT_GT(pid, 0);
    std::string text;
    size_t at = std::string::npos;
    // Rereads the whole file every 20 ms, for about 4 seconds at most.
    for (int i = 0; i < 200 && at == std::string::npos; i++) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        Bytes b = read_file("server.out");
        text.assign(b.begin(), b.end());
        at = text.find("on 127.0.0.1:");
    }
    ASSERT_NE(at, std::string::npos) << text;
    int port = atoi(text.c_str() + at + strlen("on 127.0.0.1:"));
    // atoi gives 0 when no digits follow the address.
    ASSERT_GT(port, 0);
    std::string address = "vxa://127.0.0.1:" + std::to_string(port);
    ASSERT_EQ(network_connect_string(address.c_str()), 1);
    // The transfer flag alone could also be clear before the transfer begins, so received bytes
    // are required too.
    ASSERT_TRUE(pump([] { return !network_map_transfer && network_map_received > 0; }));
    EXPECT_EQ(read_file(cache_name(crc32(map), port)), map);
    EXPECT_TRUE(world_is(map));
    network_disconnect();
    // It ends by itself when its time is up.
    int status = -1;
    // With WNOHANG, waitpid returns 0 while the child runs; 600 rounds of 20 ms allow about 12
    // seconds.
    for (int i = 0; i < 600 && waitpid(pid, &status, WNOHANG) == 0; i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // If the loop already reaped the child, this call returns -1 and leaves status as it was. A 0
    // means it still runs, so it is killed and reaped, and the exit check below fails as well.
    if (waitpid(pid, &status, WNOHANG) == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        ADD_FAILURE() << "the server did not stop after its duration";
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}
