// Back in the browser nothing of the game's world is kept: the map, the chunks' meshes and the
// work queued for them go, and the next map builds them again.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "base/config.h"
#include "render/chunk_render.h"
#include "support/gl_fixture.h"
#include "support/test_file_workdir.h"
#include "support/test_network_fixture.h"
#include "ui/hud.h"
#include "ui/hud_serverlist.h"
#include "world/chunk.h"
#include "world/map.h"

namespace {

class BrowserWorldThread : public GlFixture {
  protected:
    TempWorkDir dir;

    void SetUp() override {
        GlFixture::SetUp();
        // The browser asks its services when it opens: loopback, where nothing answers.
        Settings s = settings;
        snprintf(s.serverlist_host, sizeof s.serverlist_host, "http://127.0.0.1:9");
        snprintf(s.services_host, sizeof s.services_host, "http://127.0.0.1:9");
        s.lan_broadcast[0] = '\0';
        config_settings_set(&s);
        map_init();
        chunk_render_init();
        chunks_start();
    }
};

int batches(void) {
    int n = 0;
    for (const RenderChunk& c : render_chunks)
        n += c.batch_created;
    return n;
}

// Applies the workers' results until every chunk has its mesh (false after a minute).
bool all_chunks_built(void) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (batches() < CHUNK_COUNT && std::chrono::steady_clock::now() < deadline) {
        chunks_apply_results();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return batches() == CHUNK_COUNT;
}

int map_entries(void) {
    int total = 0;
    for (int cy = 0; cy < CHUNK_GRID; cy++)
        for (int cx = 0; cx < CHUNK_GRID; cx++) {
            int count = 0;
            free(map_copy_blocks(cx, cy, &count));
            total += count;
        }
    return total;
}

} // namespace

TEST_F(BrowserWorldThread, TheBrowserKeepsNothingOfTheWorldAndTheNextMapBuildsItAgain) {
    const net_test::Bytes map = net_test::make_vxl(4);
    net_test::write_file("island.vxl", map);
    ASSERT_TRUE(server_join("island.vxl", nullptr, SERVER_JOIN_SERVER_OR_FILE));
    ASSERT_EQ(hud_active, &hud_ingame);
    ASSERT_TRUE(all_chunks_built());
    EXPECT_GT(map_entries(), 512 * 512);
    map_set(100, 40, 100, 0x00808080);
    chunk_update_all(); // a rebuild queued and not yet taken, perhaps

    hud_change(&hud_serverlist);
    EXPECT_EQ(batches(), 0);
    EXPECT_EQ(map_entries(), 0);
    EXPECT_EQ(map_isair(100, 40, 100), 1);
    EXPECT_EQ(map_isair(100, 1, 100), 1);

    ASSERT_TRUE(server_join("island.vxl", nullptr, SERVER_JOIN_SERVER_OR_FILE));
    EXPECT_TRUE(net_test::world_is(map));
    EXPECT_TRUE(all_chunks_built());
    hud_change(&hud_serverlist);
}
