#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "support/gl_fixture.h"
#include "support/render_world.h"
#include "support/test_map_util.h"
#include "render/texture.h"
#include "support/settings_edit.h"

namespace {

struct RenderHallwayThread : GlFixture {
    static inline std::vector<uint8_t> map_bytes;

    void SetUp() override {
        GlFixture::SetUp();
        if (map_bytes.empty())
            map_bytes = test_map_load("Border_Hallway.vxl");
        ASSERT_EQ(map_bytes.size(), 2458624u) << "Border_Hallway.vxl not found";
        ASSERT_EQ(map_load_vxl(map_bytes.data(), map_bytes.size()), 1);
        test_settings_set(&Settings::render_distance, 128.0f);
        test_settings_set(&Settings::ambient_occlusion, 0);
        test_settings_set(&Settings::smooth_fog, 0);
        network_state_set_fog(0.5f, 0.9098f, 1.0f, 1.0f);
        camera_set_mode(CAMERA_SPECTATOR);
        camera_set_follow(0);
        chunk_render_init();
        ASSERT_TRUE(render_world_rebuild());
    }

    void place(float x, float y, float z, float yaw, float polar) {
        camera_set_position(x, y, z);
        camera_set_angles(yaw, polar);
    }

    void frame(bool with_fog = true, bool hide_inside = true) {
        render_world_frame(WIDTH, HEIGHT, with_fog, hide_inside);
        read_back();
    }

    // Height of the top-most solid cell of a column (game coordinates), -1 for none.
    static int top_of(int x, int z) {
        for (int y = 63; y >= 0; y--)
            if (!map_isair(x, y, z))
                return y;
        return -1;
    }
};

} // namespace

TEST_F(RenderHallwayThread, SkyIsTheFogColour) {
    place(256, 62, 256, 0.0f, 0.3f); // high above the map, looking steeply up
    frame();
    save_png("render_sky");
    EXPECT_EQ(count_near(fog_rgba(), 1), static_cast<size_t>(WIDTH) * HEIGHT);
    // Looking level from the top layer: the upper half is sky, the lower half holds the world.
    place(256, 62, 256, 1.0f, 1.5708f);
    frame();
    save_png("render_level");
    for (int x = 0; x < WIDTH; x += 50)
        EXPECT_TRUE(near_color(at(x, 10), fog_rgba(), 1)) << x << " " << at(x, 10);
    size_t lower_non_fog = 0;
    for (int y = HEIGHT / 2 + 20; y < HEIGHT; y++)
        for (int x = 0; x < WIDTH; x++)
            lower_non_fog += !near_color(at(x, y), fog_rgba(), 3);
    EXPECT_GT(lower_non_fog, static_cast<size_t>(WIDTH) * 100) << "the world below the horizon";
}

TEST_F(RenderHallwayThread, BothFogMethodsFadeTheDistanceIntoTheSky) {
    // Nearly level view over open water: near the bottom of the picture the world has its own
    // colours, towards the horizon it turns into the fog colour, with either method.
    for (int smooth = 0; smooth < 2; smooth++) {
        test_settings_set(&Settings::smooth_fog, smooth);
        place(5.0f, 20.0f, 256.0f, 4.71225f, 1.62f); // over the water, looking out west
        frame();
        save_png(smooth ? "render_fog_lighting" : "render_fog_texture");
        size_t near_fog = 0, horizon_fog = 0, near_total = 0, horizon_total = 0;
        for (int x = 0; x < WIDTH; x++) {
            for (int y = HEIGHT - 60; y < HEIGHT; y++, near_total++)
                near_fog += near_color(at(x, y), fog_rgba(), 12);
            for (int y = HEIGHT / 2 + 2; y < HEIGHT / 2 + 8; y++, horizon_total++)
                horizon_fog += near_color(at(x, y), fog_rgba(), 12);
        }
        EXPECT_LT(near_fog, near_total / 4) << "smooth " << smooth;
        EXPECT_GT(horizon_fog, horizon_total * 3 / 4) << "smooth " << smooth;
    }
}

TEST_F(RenderHallwayThread, TopFaceHasItsShadedColour) {
    // Flat ground of one bright colour (a 5 x 5 patch of equal top heights and colours), seen
    // straight down from above its centre; several such places, each of its own colour.
    struct Place {
        int x, h, z;
        uint32_t color;
    };
    std::vector<Place> places;
    for (int z = 40; z < 480 && places.size() < 4; z += 11)
        for (int x = 40; x < 480 && places.size() < 4; x += 11) {
            int h = top_of(x, z);
            if (h < 1 || h > 50)
                continue;
            uint32_t c = map_get(x, h, z);
            if ((c & 0xFF) + (c >> 8 & 0xFF) + (c >> 16 & 0xFF) < 150)
                continue;
            bool flat = true;
            for (int dz = -2; dz <= 2 && flat; dz++)
                for (int dx = -2; dx <= 2 && flat; dx++)
                    flat = top_of(x + dx, z + dz) == h && map_get(x + dx, h, z + dz) == c;
            bool new_colour = true;
            for (const Place& p : places)
                new_colour = new_colour && p.color != c;
            if (flat && new_colour)
                places.push_back({x, h, z, c});
        }
    ASSERT_GE(places.size(), 2u) << "no flat bright ground found";
    for (const Place& p : places) {
        place(p.x + 0.5f, p.h + 6.0f, p.z + 0.5f, 0.0f, 3.14f);
        frame();
        // Expected: the map's colour times the sun-shadow factor, truncated, times the top face's
        // brightness of 1. The column under the camera lies in the fog's clear centre.
        float s = map_sunblock(p.x, p.h, p.z);
        int r = static_cast<int>((p.color & 0xFF) * s), g = static_cast<int>((p.color >> 8 & 0xFF) * s),
            b = static_cast<int>((p.color >> 16 & 0xFF) * s);
        Rgba expected = {static_cast<uint8_t>(r), static_cast<uint8_t>(g), static_cast<uint8_t>(b), 255};
        Rgba seen = at(WIDTH / 2, HEIGHT / 2);
        EXPECT_TRUE(near_color(seen, expected, 1)) << "at " << p.x << "," << p.h << "," << p.z << " seen " << seen
                                                   << " expected " << expected << " sun " << s;
    }
    save_png("render_top_face");
}

TEST_F(RenderHallwayThread, CameraInsideASolidBlockShowsOnlyTheFogColour) {
    // The bottom layer is solid everywhere.
    ASSERT_EQ(map_isair(100, 0, 100), 0);
    place(100.5f, 0.5f, 100.5f, 0.5f, 1.2f);
    frame();
    EXPECT_EQ(count_near(fog_rgba(), 0), static_cast<size_t>(WIDTH) * HEIGHT);
    // Just above the world the same view shows geometry.
    place(100.5f, 63.5f, 100.5f, 0.5f, 2.2f);
    frame();
    EXPECT_LT(count_near(fog_rgba(), 0), static_cast<size_t>(WIDTH) * HEIGHT / 2);
}

TEST_F(RenderHallwayThread, ChunksBeyondTheRenderDistanceAreNotDrawn) {
    // Without fog and with a black clear, every pixel not black is a drawn chunk.
    network_state_set_fog(0.0f, 0.0f, 0.0f, 1.0f);
    place(256, 50, 256, 0.8f, 1.75f);
    test_settings_set(&Settings::render_distance, 128.0f);
    frame(false);
    size_t far_view = WIDTH * HEIGHT - count_near({0, 0, 0, 255}, 0);
    ChunkDrawStats wide = chunks_draw_stats();
    test_settings_set(&Settings::render_distance, 32.0f);
    frame(false);
    save_png("render_short_distance");
    size_t near_view = WIDTH * HEIGHT - count_near({0, 0, 0, 255}, 0);
    ChunkDrawStats narrow = chunks_draw_stats();
    EXPECT_LT(narrow.drawn, wide.drawn);
    EXPECT_LT(near_view, far_view);
    // The view frustum keeps fewer than the distance alone would: those behind the camera go.
    int in_reach = 0;
    const float reach = (32.0f + 22.624f) * (32.0f + 22.624f);
    for (int j = -4; j < 36; j++)
        for (int i = -4; i < 36; i++) {
            float dx = camera.x - (i + 0.5f) * 16, dz = camera.z - (j + 0.5f) * 16;
            in_reach += dx * dx + dz * dz <= reach;
        }
    EXPECT_GT(narrow.kept, 0);
    EXPECT_LT(narrow.kept, in_reach * 2 / 3) << "of " << in_reach;
    // Every pixel of the picture that shows something shows a point within reach: check it by
    // reading the depth of the frame back to world positions.
    std::vector<float> depth(static_cast<size_t>(WIDTH) * HEIGHT);
    glReadPixels(0, 0, WIDTH, HEIGHT, GL_DEPTH_COMPONENT, GL_FLOAT, depth.data());
    float reach_limit = (32.0f + 22.624f + 11.4f); // cell centre reach plus half a diagonal
    size_t beyond = 0, shown = 0;
    float clip_to_world[16];
    {
        float pv[16];
        matrix_multiply(pv, projection_matrix, view_matrix);
        // Invert through Gaussian elimination on a copy.
        double a[4][8];
        for (int r = 0; r < 4; r++)
            for (int c = 0; c < 4; c++) {
                a[r][c] = pv[c * 4 + r];
                a[r][c + 4] = r == c;
            }
        for (int c = 0; c < 4; c++) {
            int p = c;
            for (int r = c + 1; r < 4; r++)
                if (std::fabs(a[r][c]) > std::fabs(a[p][c]))
                    p = r;
            std::swap(a[c], a[p]);
            for (int r = 0; r < 4; r++)
                if (r != c) {
                    double f = a[r][c] / a[c][c];
                    for (int k = 0; k < 8; k++)
                        a[r][k] -= f * a[c][k];
                }
        }
        for (int r = 0; r < 4; r++)
            for (int c = 0; c < 4; c++)
                clip_to_world[c * 4 + r] = static_cast<float>(a[r][c + 4] / a[r][r]);
    }
    matrix_use(clip_to_world);
    for (int y = 0; y < HEIGHT; y += 4)
        for (int x = 0; x < WIDTH; x += 4) {
            float d = depth[static_cast<size_t>(y) * WIDTH + x];
            if (d >= 1.0f)
                continue;
            shown++;
            float v[4] = {(x + 0.5f) / WIDTH * 2 - 1, (y + 0.5f) / HEIGHT * 2 - 1, d * 2 - 1, 1};
            matrix_transform_point(v);
            float dx = v[0] - camera.x, dz = v[2] - camera.z;
            beyond += std::sqrt(dx * dx + dz * dz) > reach_limit;
        }
    matrix_use(view_matrix);
    EXPECT_GT(shown, 1000u);
    EXPECT_EQ(beyond, 0u);
}

TEST_F(RenderHallwayThread, TheMapContinuesAcrossItsEdge) {
    // Near the west edge looking west: without the wrap-around the left of the picture would be
    // empty; with it the east edge of the map appears there. The same view from exactly one map
    // width further east must be the same picture (drawn without the inside-a-block rule, since
    // off the map every cell counts as solid).
    network_state_set_fog(0.0f, 0.0f, 0.0f, 1.0f);
    place(5.0f, 40.0f, 256.0f, 4.71225f, 1.9f);
    frame(false, false);
    save_png("render_edge");
    std::vector<uint8_t> west = pixels;
    size_t empty = count_near({0, 0, 0, 255}, 0);
    EXPECT_LT(empty, static_cast<size_t>(WIDTH) * HEIGHT / 3) << "the world goes on past x = 0";
    ChunkDrawStats at_edge = chunks_draw_stats();

    place(517.0f, 40.0f, 256.0f, 4.71225f, 1.9f);
    frame(false, false);
    save_png("render_edge_shifted");
    size_t differing = 0;
    for (size_t i = 0; i < pixels.size(); i += 4)
        differing += !near_color({pixels[i], pixels[i + 1], pixels[i + 2], 255},
                                 {west[i], west[i + 1], west[i + 2], 255}, 2);
    EXPECT_LT(differing, static_cast<size_t>(WIDTH) * HEIGHT / 200) << "seamless: same picture one map further";
    EXPECT_EQ(chunks_draw_stats().drawn, at_edge.drawn);
}

TEST_F(RenderHallwayThread, DisplayListsAndBufferObjectsGiveTheSamePicture) {
    place(256, 62, 256, 2.5f, 2.0f);
    ASSERT_FALSE(camera_inside_block());
    test_settings_set(&Settings::force_displaylist, 0);
    frame();
    std::vector<uint8_t> buffers = pixels;
    save_png("render_buffers");
    // Switching the path: the next results replace every batch by one of the new kind.
    test_settings_set(&Settings::force_displaylist, 1);
    ASSERT_TRUE(render_world_rebuild());
    for (int i = 0; i < CHUNK_COUNT; i++) {
        ASSERT_NE(render_chunks[i].batch.list, 0u) << i;
        ASSERT_EQ(render_chunks[i].batch.vertex_buffer, 0u) << i;
    }
    frame();
    save_png("render_lists");
    ASSERT_EQ(pixels.size(), buffers.size());
    // The same geometry everywhere; a display list may keep colours in another precision, which
    // can move a fogged channel by one step.
    size_t differing = 0, off_by_one = 0;
    for (size_t i = 0; i < pixels.size(); i += 4) {
        Rgba a = {pixels[i], pixels[i + 1], pixels[i + 2], pixels[i + 3]};
        Rgba b = {buffers[i], buffers[i + 1], buffers[i + 2], buffers[i + 3]};
        if (a == b)
            continue;
        if (near_color(a, b, 1)) {
            off_by_one++;
            continue;
        }
        if (differing++ < 10)
            ADD_FAILURE() << "pixel " << (i / 4) % WIDTH << "," << (i / 4) / WIDTH << ": lists " << a << " buffers " << b;
    }
    EXPECT_EQ(differing, 0u);
    EXPECT_LT(off_by_one, static_cast<size_t>(WIDTH) * HEIGHT / 1000);
    EXPECT_LT(count_near(fog_rgba(), 2), static_cast<size_t>(WIDTH) * HEIGHT * 3 / 4) << "the view shows the world";
}

constexpr int MINIMAP_SIZE = 512; // one pixel per block column

TEST_F(RenderHallwayThread, MinimapTilesLandInTheTexture) {
    // The minimap canvas, empty, then every chunk's tile written into it by the upload.
    uint8_t* canvas = static_cast<uint8_t*>(calloc(MINIMAP_SIZE * MINIMAP_SIZE, 4));
    texture_create_buffer(&texture_minimap, MINIMAP_SIZE, MINIMAP_SIZE, canvas, true);
    ASSERT_TRUE(render_world_rebuild());
    ASSERT_NE(texture_minimap.pixels, nullptr);
    std::vector<uint8_t> uploaded(static_cast<size_t>(MINIMAP_SIZE) * MINIMAP_SIZE * 4);
    glBindTexture(GL_TEXTURE_2D, texture_minimap.texture_id);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, uploaded.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    int checked = 0;
    for (int z = 3; z < 512; z += 37)
        for (int x = 5; x < 512; x += 41) {
            const uint8_t* p = texture_minimap.pixels + (static_cast<size_t>(z) * MINIMAP_SIZE + x) * 4;
            const uint8_t* g = uploaded.data() + (static_cast<size_t>(z) * MINIMAP_SIZE + x) * 4;
            EXPECT_EQ(std::memcmp(p, g, 4), 0) << x << "," << z << " stored and uploaded differ";
            int h = top_of(x, z);
            if (h < 0)
                continue;
            Rgba expected = (x % 64 == 0 || z % 64 == 0) ? Rgba{255, 255, 255, 255} : [&] {
                uint32_t c = map_get(x, h, z);
                return Rgba{static_cast<uint8_t>(c & 0xFF), static_cast<uint8_t>(c >> 8 & 0xFF),
                            static_cast<uint8_t>(c >> 16 & 0xFF), 255};
            }();
            EXPECT_EQ((Rgba{p[0], p[1], p[2], p[3]}), expected) << x << "," << z << " top " << h;
            checked++;
        }
    EXPECT_GT(checked, 100);
    // Grid lines every 64 blocks.
    const uint8_t* line = texture_minimap.pixels + (static_cast<size_t>(100) * MINIMAP_SIZE + 128) * 4;
    EXPECT_EQ((Rgba{line[0], line[1], line[2], line[3]}), (Rgba{255, 255, 255, 255}));
}
