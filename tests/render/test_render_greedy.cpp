// Greedy meshing draws the same picture: views of the shared maps and the generated ones at
// 1280 x 720, drawn from the one-quad-per-face meshes and from the merged ones, differ in at most
// 0.1 % of the pixels. A crack between rectangles would show the sky through the ground.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/gl_fixture.h"
#include "support/render_world.h"
#include "support/test_map_util.h"
#include "mapgen.h"

namespace {

// The picture has 1280 * 720 = 921600 pixels; the framebuffer storage, the resolution settings,
// the read-back buffer and the limits of the test are derived from these two constants, so they
// change together.
constexpr int PICTURE_WIDTH = 1280;
constexpr int PICTURE_HEIGHT = 720;
// A pixel differs when a channel moves by more than one step (a fogged channel may round either
// way where the triangles split a face differently).
constexpr int CHANNEL_TOLERANCE = 1;

struct View {
    float x, y, z, yaw, polar;
};

struct PictureCase {
    const char* map; // a shared map, or "generated" / "farmland"
    std::vector<View> views;
};

// googletest finds this overload by argument-dependent lookup and prints the map name in failure
// messages in place of a byte dump of the struct.
void PrintTo(const PictureCase& c, std::ostream* out) { *out << c.map; }

// Returns an empty vector when the generator reports failure; the test asserts on that before it
// loads the map.
std::vector<uint8_t> picture_map(const std::string& name) {
    if (name != "generated" && name != "farmland")
        return test_map_load(name.c_str());
    uint8_t* bytes = nullptr;
    size_t length = 0;
    std::vector<uint8_t> out;
    if (mapgen_generate_vxl(1, &bytes, &length, name == "farmland" ? MAPGEN_FARMLAND : MAPGEN_HILLS))
        out.assign(bytes, bytes + length);
    // The bytes were copied into the vector above, and free accepts null, so this line serves both
    // outcomes of the generator.
    free(bytes);
    return out;
}

class GreedyPictureThread : public GlFixture, public ::testing::WithParamInterface<PictureCase> {
  protected:
    // Zero until generated: TearDown also runs after a failed assertion in SetUp, and the glDelete
    // calls ignore the name 0.
    GLuint framebuffer = 0, color = 0, depth = 0;

    void SetUp() override {
        GlFixture::SetUp();
        // The picture is drawn off screen at its own size.
        glGenFramebuffers(1, &framebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        glGenRenderbuffers(1, &color);
        glBindRenderbuffer(GL_RENDERBUFFER, color);
        // Eight bits per channel match the GL_UNSIGNED_BYTE read in picture, so the read-back adds
        // no rounding of its own to the comparison.
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, PICTURE_WIDTH, PICTURE_HEIGHT);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color);
        glGenRenderbuffers(1, &depth);
        glBindRenderbuffer(GL_RENDERBUFFER, depth);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, PICTURE_WIDTH, PICTURE_HEIGHT);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
        ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
        glReadBuffer(GL_COLOR_ATTACHMENT0);
        test_settings_set(&Settings::xres, PICTURE_WIDTH);
        test_settings_set(&Settings::yres, PICTURE_HEIGHT);
        test_settings_set(&Settings::render_distance, 128.0f);
        network_state_set_fog(0.5f, 0.9098f, 1.0f, 1.0f);
        camera_set_mode(CAMERA_SPECTATOR);
        camera_set_follow(0);
        chunk_render_init();
    }
    void TearDown() override {
        // pictures_with(1) leaves merging switched on, so it is switched off here for the tests
        // that follow.
        test_settings_set(&Settings::greedy_meshing, 0);
        chunks_release_batches();
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteRenderbuffers(1, &color);
        glDeleteRenderbuffers(1, &depth);
        glDeleteFramebuffers(1, &framebuffer);
        GlFixture::TearDown();
    }

    // Rows come back bottom row first. That doesn't matter here, because both pictures of a view
    // are read the same way and compared byte by byte.
    std::vector<uint8_t> picture(const View& v) {
        camera_set_position(v.x, v.y, v.z);
        camera_set_angles(v.yaw, v.polar);
        render_world_frame(PICTURE_WIDTH, PICTURE_HEIGHT);
        glFinish();
        std::vector<uint8_t> out(static_cast<size_t>(PICTURE_WIDTH) * PICTURE_HEIGHT * 4);
        glReadPixels(0, 0, PICTURE_WIDTH, PICTURE_HEIGHT, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
        return out;
    }

    // The setting has to change before the rebuild, since the rebuild makes the meshes that the
    // views then share. The check is an EXPECT because a googletest ASSERT can't be used in a
    // function that returns a value.
    std::vector<std::vector<uint8_t>> pictures_with(int greedy) {
        test_settings_set(&Settings::greedy_meshing, greedy);
        EXPECT_TRUE(render_world_rebuild());
        std::vector<std::vector<uint8_t>> out;
        for (const View& v : GetParam().views)
            out.push_back(picture(v));
        return out;
    }
};

} // namespace

TEST_P(GreedyPictureThread, MergedFacesDrawTheSamePicture) {
    const std::vector<uint8_t> bytes = picture_map(GetParam().map);
    ASSERT_FALSE(bytes.empty()) << GetParam().map;
    ASSERT_EQ(map_load_vxl(bytes.data(), bytes.size()), 1);
    const auto faces = pictures_with(0), merged = pictures_with(1);
    ASSERT_EQ(faces.size(), merged.size());
    for (size_t i = 0; i < faces.size(); i++) {
        size_t differing = 0, sky = 0;
        const Rgba fog = fog_rgba();
        for (size_t p = 0; p < faces[i].size(); p += 4) {
            // Alpha is fixed at 255 on both sides, so the comparison depends on the colour
            // channels alone.
            const Rgba a = {faces[i][p], faces[i][p + 1], faces[i][p + 2], 255};
            const Rgba b = {merged[i][p], merged[i][p + 1], merged[i][p + 2], 255};
            differing += !near_color(a, b, CHANNEL_TOLERANCE);
            sky += near_color(a, fog, 2);
        }
        const size_t screen = static_cast<size_t>(PICTURE_WIDTH) * PICTURE_HEIGHT;
        // Integer division gives 921600 / 1000 = 921 pixels as the largest accepted difference.
        EXPECT_LE(differing, screen / 1000) << GetParam().map << " view " << i;
        // Two pictures of bare fog would also be equal. Fewer than 829440 fog-coloured pixels in
        // the unmerged picture shows that the view has something to compare.
        EXPECT_LT(sky, screen * 9 / 10) << GetParam().map << " view " << i << " shows the world";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Maps, GreedyPictureThread,
    ::testing::Values(PictureCase{"Empty_Ocean.vxl", {{256, 3, 256, 0.8f, 1.75f}, {256, 40, 256, 0.8f, 2.3f}}},
                      PictureCase{"Border_Hallway.vxl", {{256, 62, 256, 2.5f, 2.0f}, {5, 40, 256, 4.71225f, 1.9f}, {5, 20, 256, 4.71225f, 1.62f}, {256, 50, 256, 0.8f, 1.75f}}},
                      PictureCase{"generated", {{256, 20, 180, 0.0f, 1.75f}, {256, 60, 256, 0.8f, 2.2f}}},
                      PictureCase{"farmland", {{100, 7.5f, 100, 0.6f, 1.7f}, {200, 40, 120, 0.8f, 2.2f}}}),
    [](const auto& info) {
        // googletest allows letters, digits and underscores in a parameter name, so the extension
        // is cut: "Border_Hallway.vxl" becomes "Border_Hallway". For "generated", find returns
        // npos and substr keeps the whole name.
        std::string n = info.param.map;
        return n.substr(0, n.find('.'));
    });
