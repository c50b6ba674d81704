// The KV6 models: the loader on every generated model and on broken files, loading the model table
// from the data folder, the model box on screen and against rays, and both drawing styles probed in
// the framebuffer (colours, team colour, light).
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "assetgen.h"
#include "base/config.h"
#include "base/log.h"
#include "base/matrix.h"
#include "game/box.h"
#include "game/camera.h"
#include "net/network.h"
#include "render/kv6.h"
#include "support/gl_fixture.h"
#include "support/kv6_craft.h"
#include "support/test_file_workdir.h"
#include "support/test_world_state.h"
#include "world/chunk.h"
#include "world/map.h"
#include "support/settings_edit.h"

namespace fs = std::filesystem;

namespace {

std::vector<uint8_t> read_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Everything logged while it lives.
class LogCapture {
  public:
    LogCapture() : file_(tmpfile()) { log_file_set(file_); }
    ~LogCapture() {
        log_file_set(nullptr);
        if (file_)
            fclose(file_);
    }
    std::string text() {
        log_flush();
        std::string out;
        if (!file_)
            return out;
        rewind(file_);
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, file_)) > 0)
            out.append(buf, n);
        return out;
    }

  private:
    FILE* file_;
};

int count_of(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        n++;
    return n;
}

// Loads from an exact-size heap copy, so that the address sanitizer sees any read past the end.
bool load_copy(KV6Model* m, const std::vector<uint8_t>& bytes, const char* name) {
    std::unique_ptr<uint8_t[]> copy(new uint8_t[std::max<size_t>(bytes.size(), 1)]);
    std::copy(bytes.begin(), bytes.end(), copy.get());
    return kv6_load(m, copy.get(), bytes.size(), name);
}

// The small model the malformed cases start from: 2 x 2 columns, 3 high, two voxels in one column
// and one in another.
std::vector<uint8_t> small_model() {
    return kv6_file(2, 2, 3, 1.0f, 1.0f, 3.0f,
                    {{0, 0, 0, 0x102030, 0x3F, 7}, {0, 0, 2, 0x405060, 0x3F, 8}, {1, 1, 1, 0x708090, 0x3F, 9}});
}
constexpr size_t SMALL_VOXELS = 3;
constexpr size_t SMALL_COLUMNS_AT = 32 + 8 * SMALL_VOXELS + 4 * 2;

} // namespace

TEST(Kv6Load, ReadsEveryFieldOfAHandMadeFile) {
    // Column (0, 0) holds a voxel at the top (file z 0) and one at the bottom; column (1, 1) one in
    // the middle. Face bits beyond the six faces are dropped, the fourth colour byte ignored, and
    // trailing bytes after the tables do not matter.
    std::vector<uint8_t> b = kv6_file(2, 2, 3, 1.25f, 0.5f, 2.0f,
                                      {{0, 0, 0, 0xA1B2C3, 0xD0, 12}, {0, 0, 2, 0x000000, 0x21, 255},
                                       {1, 1, 1, 0x010203, 0x04, 0}});
    b.insert(b.end(), {1, 2, 3, 4, 5});
    KV6Model m{};
    ASSERT_TRUE(load_copy(&m, b, "hand"));
    EXPECT_EQ(m.xsiz, 2);
    EXPECT_EQ(m.ysiz, 2);
    EXPECT_EQ(m.zsiz, 3);
    EXPECT_FLOAT_EQ(m.xpiv, 1.25f);
    EXPECT_FLOAT_EQ(m.ypiv, 0.5f);
    EXPECT_FLOAT_EQ(m.zpiv, 1.0f); // 3 - 2: measured from the bottom
    ASSERT_EQ(m.voxel_count, 3);
    ASSERT_EQ(m.voxels.size(), 3u);
    EXPECT_EQ(m.voxels[0].xy, 0u);
    EXPECT_EQ(m.voxels[0].z, 2); // the top voxel of the file is the highest
    EXPECT_EQ(m.voxels[0].visfaces, 0x10);
    EXPECT_EQ(m.voxels[0].color, 0x0CA1B2C3u);
    EXPECT_EQ(m.voxels[1].z, 0);
    EXPECT_EQ(m.voxels[1].visfaces, 0x21);
    EXPECT_EQ(m.voxels[1].color, 0xFF000000u);
    EXPECT_EQ(m.voxels[2].xy, 1u | 1u << 16);
    EXPECT_EQ(m.voxels[2].z, 1);
    EXPECT_EQ(m.voxels[2].color, 0x00010203u);
}

TEST(Kv6Load, EveryGeneratedModelMatchesTheGenerator) {
    for (const KV6ModelInfo& info : kv6_model_table) {
        SCOPED_TRACE(info.name);
        const std::vector<uint8_t> bytes = read_bytes(fs::path(TW_GAME_DIR) / "kv6" / (std::string(info.name) + ".kv6"));
        ASSERT_FALSE(bytes.empty());
        Kv6File reference;
        std::string error;
        ASSERT_TRUE(kv6_parse(bytes.data(), bytes.size(), &reference, &error)) << error;
        const VoxModel source = assetgen_model(info.name);
        KV6Model m{};
        ASSERT_TRUE(load_copy(&m, bytes, info.name));
        EXPECT_EQ(m.xsiz, source.xsiz);
        EXPECT_EQ(m.ysiz, source.ysiz);
        EXPECT_EQ(m.zsiz, source.zsiz);
        EXPECT_FLOAT_EQ(m.xpiv, source.xpiv);
        EXPECT_FLOAT_EQ(m.ypiv, source.ypiv);
        EXPECT_NEAR(m.zpiv, source.zpiv, 1e-4f);
        ASSERT_EQ(size_t(m.voxel_count), reference.voxels.size());
        for (size_t i = 0; i < reference.voxels.size(); i++) {
            const KV6Voxel& v = m.voxels[i];
            const Kv6Record& r = reference.voxels[i];
            ASSERT_EQ(v.xy, uint32_t(r.x) | uint32_t(r.y) << 16) << i;
            ASSERT_EQ(v.z, m.zsiz - 1 - r.z) << i;
            ASSERT_EQ(v.color, r.color | uint32_t(r.normal) << 24) << i;
            ASSERT_EQ(v.visfaces, r.faces) << i;
            // The voxel is the generator's: same colour at the same place (z up from the bottom).
            ASSERT_EQ(vox_get(source, r.x, r.y, v.z), int32_t(r.color)) << i;
        }
    }
}

TEST(Kv6Load, MalformedFilesLeaveAnEmptyModelAndAWarning) {
    struct Case {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> change;
    };
    auto set32 = [](std::vector<uint8_t>& b, size_t at, uint32_t v) {
        for (int i = 0; i < 4; i++)
            b[at + i] = uint8_t(v >> (8 * i));
    };
    const Case cases[] = {
        {"empty", [](std::vector<uint8_t>& b) { b.clear(); }},
        {"header cut short", [](std::vector<uint8_t>& b) { b.resize(31); }},
        {"wrong magic", [](std::vector<uint8_t>& b) { b[0] = 'k'; }},
        {"zero width", [&](std::vector<uint8_t>& b) { set32(b, 4, 0); }},
        {"zero height", [&](std::vector<uint8_t>& b) { set32(b, 12, 0); }},
        {"side beyond the bound", [&](std::vector<uint8_t>& b) { set32(b, 8, KV6_MAX_SIDE + 1); }},
        {"sizes that overflow 32 bits", [&](std::vector<uint8_t>& b) {
             set32(b, 4, 0xFFFFFFFF);
             set32(b, 8, 0xFFFFFFFF);
         }},
        {"pivot NaN", [&](std::vector<uint8_t>& b) { set32(b, 16, 0x7FC00000); }},
        {"pivot infinite", [&](std::vector<uint8_t>& b) { set32(b, 24, 0x7F800000); }},
        {"pivot absurd", [&](std::vector<uint8_t>& b) { set32(b, 20, 0x4F000000); }}, // 2^31
        {"more voxels than cells", [&](std::vector<uint8_t>& b) { set32(b, 28, 13); }},
        {"voxel count beyond the bytes", [&](std::vector<uint8_t>& b) { set32(b, 28, 0x7FFFFFFF); }},
        {"one voxel more than stored", [&](std::vector<uint8_t>& b) { set32(b, 28, SMALL_VOXELS + 1); }},
        {"one voxel fewer than the columns hold", [&](std::vector<uint8_t>& b) { set32(b, 28, SMALL_VOXELS - 1); }},
        {"column table cut by a byte", [](std::vector<uint8_t>& b) { b.pop_back(); }},
        {"column counts short", [](std::vector<uint8_t>& b) { b[SMALL_COLUMNS_AT] = 1; }},
        {"column counts over", [](std::vector<uint8_t>& b) { b[SMALL_COLUMNS_AT + 2] = 1; }},
        {"column taller than the model", [](std::vector<uint8_t>& b) {
             b[SMALL_COLUMNS_AT] = 4;
             b[SMALL_COLUMNS_AT + 6] = 0xFF; // keeps the total at 3
             b[SMALL_COLUMNS_AT + 7] = 0xFF;
         }},
        {"z at the model height", [](std::vector<uint8_t>& b) { b[32 + 4] = 3; }},
        {"z far outside", [](std::vector<uint8_t>& b) { b[32 + 8 + 4] = 0xFF, b[32 + 8 + 5] = 0xFF; }},
    };
    const std::vector<uint8_t> good = small_model();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KV6Model m{};
        ASSERT_TRUE(load_copy(&m, good, "kv6/good.kv6"));
        ASSERT_EQ(m.voxel_count, 3);
        std::vector<uint8_t> broken = good;
        c.change(broken);
        LogCapture log;
        EXPECT_FALSE(load_copy(&m, broken, "kv6/broken.kv6"));
        const std::string text = log.text();
        EXPECT_EQ(count_of(text, "WARN"), 1) << text;
        EXPECT_NE(text.find("kv6/broken.kv6"), std::string::npos) << text;
        EXPECT_EQ(m.voxel_count, 0);
        EXPECT_TRUE(m.voxels.empty());
        EXPECT_EQ(m.xsiz, 0);
        EXPECT_EQ(m.ysiz, 0);
        EXPECT_EQ(m.zsiz, 0);
    }
}

// A model beyond what the game's models need, though within the file-size cap, is refused before
// anything is built from it: a side over KV6_MAX_SIDE, or more voxels than KV6_MAX_VOXELS. One at
// both bounds loads.
TEST(Kv6Load, ModelsBeyondTheGamesBoundsAreRefusedWithAClearWarning) {
    struct Case {
        const char* what;
        std::vector<uint8_t> file;
        const char* reason; // nullptr: loads
    } cases[] = {
        {"a million voxels in 10 MB", kv6_plane(1024), "size 1024 x 1024 x 1 outside 1..128"},
        {"one side over", kv6_plane(KV6_MAX_SIDE + 1), "size 129 x 129 x 1 outside 1..128"},
        {"a voxel over", kv6_checkerboard(33, KV6_MAX_VOXELS + 1), "16385 voxels, more than the 16384 a model may have"},
        {"the largest side", kv6_file(KV6_MAX_SIDE, 2, KV6_MAX_SIDE, 1, 1, 1, {{127, 1, 127, 0x808080, 0x3F, 0}}),
         nullptr},
        {"the most voxels", kv6_checkerboard(33, KV6_MAX_VOXELS), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_LE(c.file.size(), KV6_FILE_CAP);
        KV6Model m{};
        LogCapture log;
        EXPECT_EQ(load_copy(&m, c.file, "kv6/hostile.kv6"), c.reason == nullptr);
        const std::string text = log.text();
        if (c.reason) {
            EXPECT_NE(text.find(std::string("Model 'kv6/hostile.kv6' is not a usable KV6 file (") + c.reason +
                                "): drawn empty"),
                      std::string::npos)
                << text;
            EXPECT_TRUE(m.voxels.empty());
        } else {
            EXPECT_EQ(text, "");
            EXPECT_GT(m.voxel_count, 0);
        }
    }
}

TEST(Kv6Load, NormalTableFollowsTheSpiral) {
    const double golden = 3.14159265358979323846 * (3.0 - std::sqrt(5.0));
    for (int i : {0, 1, 100, 127, 200, 254}) {
        SCOPED_TRACE(i);
        const double z = (2.0 * i - 254.0) / 255.0, r = std::sqrt(1.0 - z * z);
        EXPECT_NEAR(kv6_normals[i][0], r * std::cos(i * golden), 1e-6);
        EXPECT_NEAR(kv6_normals[i][1], r * std::sin(i * golden), 1e-6);
        EXPECT_NEAR(kv6_normals[i][2], z, 1e-6);
    }
    EXPECT_FLOAT_EQ(kv6_normals[0][2], -254.0f / 255.0f);
    EXPECT_EQ(kv6_normals[255][0], 0.0f);
    EXPECT_EQ(kv6_normals[255][1], 0.0f);
    EXPECT_EQ(kv6_normals[255][2], 1.0f);
    for (const auto& n : kv6_normals)
        EXPECT_NEAR(n[0] * n[0] + n[1] * n[1] + n[2] * n[2], 1.0f, 1e-5f);
}

// kv6_init reads the folder "kv6" of the working directory.
class Kv6Init : public ::testing::Test {
  protected:
    TempWorkDir dir;

    void SetUp() override {
        fs::create_directory("kv6");
        for (const KV6ModelInfo& info : kv6_model_table) {
            const std::string name = std::string(info.name) + ".kv6";
            fs::copy_file(fs::path(TW_GAME_DIR) / "kv6" / name, fs::path("kv6") / name);
        }
    }
};

TEST_F(Kv6Init, LoadsTheWholeTableWithItsScales) {
    LogCapture log;
    kv6_init();
    const float scales[KV6_MODEL_COUNT] = {0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.2f, 0.278f, 0.05f, 0.05f,
                                           0.05f, 0.05f, 0.05f, 0.05f, 0.05f, 0.05f, 0.05f, 0.0125f, 0.0125f, 0.0125f};
    for (int i = 0; i < KV6_MODEL_COUNT; i++) {
        SCOPED_TRACE(kv6_model_table[i].name);
        const KV6Model& m = kv6_models[i];
        EXPECT_GT(m.voxel_count, 0);
        EXPECT_EQ(m.scale, scales[i]);
        EXPECT_EQ(m.colorize, i == KV6_BLOCK ? 1 : 0);
        EXPECT_EQ(m.batches_built, 0);
        // The generator writes the same table.
        ASSERT_LT(size_t(i), assetgen_models.size());
        EXPECT_STREQ(assetgen_models[i].name, kv6_model_table[i].name);
        EXPECT_EQ(assetgen_models[i].scale, kv6_model_table[i].scale);
    }
    EXPECT_STREQ(kv6_model_table[KV6_SEMI + 2].name, "shotgun");
    EXPECT_STREQ(kv6_model_table[KV6_SEMICASING + 1].name, "smgcasing");
    EXPECT_EQ(log.text().find("WARN"), std::string::npos) << log.text();
}

TEST_F(Kv6Init, AnUnreadableOrBrokenFileEmptiesOnlyItsModel) {
    // Cut short, too large for the cap (sparse, so it costs no disk), and a FIFO that must not block.
    fs::resize_file("kv6/playerhead.kv6", 100);
    fs::resize_file("kv6/grenade.kv6", KV6_FILE_CAP + 1);
    fs::remove("kv6/cp.kv6");
    ASSERT_EQ(mkfifo("kv6/cp.kv6", 0600), 0);
    LogCapture log;
    kv6_init();
    const std::string text = log.text();
    for (int broken : {KV6_PLAYERHEAD, KV6_GRENADE, KV6_CP}) {
        SCOPED_TRACE(kv6_model_table[broken].name);
        EXPECT_EQ(kv6_models[broken].voxel_count, 0);
        EXPECT_NE(text.find(std::string("kv6/") + kv6_model_table[broken].name + ".kv6"), std::string::npos) << text;
    }
    EXPECT_EQ(count_of(text, "WARN"), 3) << text;
    for (int i = 0; i < KV6_MODEL_COUNT; i++)
        if (i != KV6_PLAYERHEAD && i != KV6_GRENADE && i != KV6_CP) {
            EXPECT_GT(kv6_models[i].voxel_count, 0) << kv6_model_table[i].name;
        }
}

TEST_F(Kv6Init, AMissingModelEndsTheProgram) {
    fs::remove("kv6/smgtracer.kv6");
    EXPECT_EXIT(kv6_init(), testing::ExitedWithCode(1), "ERROR: failed to open 'kv6/smgtracer.kv6', exiting");
}

// The model box: 4 across, 6 deep, 8 high, pivot (1, 2) and 3 from the bottom, 0.5 per voxel. In
// model space it spans x -0.5..1.5, y (height) -1.5..2.5, z (depth) -1..2.
class Kv6Box : public ::testing::Test {
  protected:
    KV6Model m{};
    void SetUp() override {
        ASSERT_TRUE(load_copy(&m, kv6_file(4, 6, 8, 1.0f, 2.0f, 5.0f, {{0, 0, 0, 0x808080, 0x3F, 0}}), "box"));
        m.scale = 0.5f;
        for (float* mat : {model_matrix, view_matrix, projection_matrix}) {
            matrix_use(mat);
            matrix_set_identity();
        }
        matrix_use(model_matrix);
    }
    void TearDown() override {
        for (float* mat : {model_matrix, view_matrix, projection_matrix}) {
            matrix_use(mat);
            matrix_set_identity();
        }
        matrix_use(view_matrix);
    }
};

TEST_F(Kv6Box, CornersSpanTheModelAroundItsPivot) {
    float c[8][3];
    kv6_box_corners(&m, c);
    float lo[3] = {1e9f, 1e9f, 1e9f}, hi[3] = {-1e9f, -1e9f, -1e9f};
    for (auto& p : c)
        for (int k = 0; k < 3; k++) {
            lo[k] = std::min(lo[k], p[k]);
            hi[k] = std::max(hi[k], p[k]);
        }
    EXPECT_FLOAT_EQ(lo[0], -0.5f);
    EXPECT_FLOAT_EQ(hi[0], 1.5f);
    EXPECT_FLOAT_EQ(lo[1], -1.5f);
    EXPECT_FLOAT_EQ(hi[1], 2.5f);
    EXPECT_FLOAT_EQ(lo[2], -1.0f);
    EXPECT_FLOAT_EQ(hi[2], 2.0f);
}

TEST_F(Kv6Box, RayMeetsTheTransformedBox) {
    struct Case {
        const char* what;
        std::function<void()> place;
        Ray ray;
        float distance;
    };
    const Case cases[] = {
        // Translated to (10, 20, 30): the box's near z face is at 29, 30 away from the origin.
        {"along +z", [] { matrix_translate(10, 20, 30); }, {10, 20, -1, 0, 0, 1}, 30.0f},
        // Direction length does not change the distance.
        {"long direction", [] { matrix_translate(10, 20, 30); }, {10, 20, -1, 0, 0, 7}, 30.0f},
        // From above: the top face at 20 + 2.5.
        {"down onto the top", [] { matrix_translate(10, 20, 30); }, {10.5f, 40, 30, 0, -1, 0}, 40.0f - 22.5f},
        {"beside it", [] { matrix_translate(10, 20, 30); }, {12, 20, -1, 0, 0, 1}, -1.0f},
        {"pointing away", [] { matrix_translate(10, 20, 30); }, {10, 20, -1, 0, 0, -1}, -1.0f},
        // Turned 90 degrees about y: depth runs along x (z' -> x), across along -z. The x span is
        // -1..2, so a ray along +x from x = -5 meets it at 4.
        {"turned", [] { matrix_rotate(90, 0, 1, 0); }, {-5, 0, -0.25f, 1, 0, 0}, 4.0f},
        // Scaled by 2: the top at 5.
        {"scaled", [] { matrix_scale_uniform(2); }, {0, 10, 0, 0, -1, 0}, 5.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        matrix_set_identity();
        c.place();
        EXPECT_NEAR(kv6_intersect(&m, &c.ray), c.distance, 1e-4f);
    }
}

TEST_F(Kv6Box, ScreenRectangleOfTheProjectedBox) {
    // Perspective of 90 degrees, square: x and y on screen are x / -z and y / -z in eye space. The
    // model stands 10 in front of the eye (its depth from 9 to 12 away).
    matrix_use(projection_matrix);
    matrix_perspective_fov(90.0f, 1.0f, 1.0f, 100.0f);
    matrix_use(model_matrix);
    matrix_translate(0, 0, -10);
    float rect[4] = {1e9f, 1e9f, -1e9f, -1e9f};
    ASSERT_TRUE(kv6_screen_rect(&m, rect));
    // Nearest face (z = -10 + 2 = -8): x -0.5..1.5 -> -0.0625..0.1875; y -1.5..2.5 -> -0.1875..0.3125.
    EXPECT_NEAR(rect[0], -0.5f / 8, 1e-5f);
    EXPECT_NEAR(rect[1], -1.5f / 8, 1e-5f);
    EXPECT_NEAR(rect[2], 1.5f / 8, 1e-5f);
    EXPECT_NEAR(rect[3], 2.5f / 8, 1e-5f);
    // The view matrix counts too, and the rectangle only grows.
    matrix_use(view_matrix);
    matrix_translate(-1, 0, 0);
    float grown[4] = {-0.1f, -0.1f, 0.1f, 0.1f};
    ASSERT_TRUE(kv6_screen_rect(&m, grown));
    EXPECT_NEAR(grown[0], -1.5f / 8, 1e-5f);
    EXPECT_NEAR(grown[1], -1.5f / 8, 1e-5f);
    EXPECT_FLOAT_EQ(grown[2], 0.1f); // 0.5 / 8 is inside what was there
    EXPECT_NEAR(grown[3], 2.5f / 8, 1e-5f);
    EXPECT_FLOAT_EQ(matrix_current()[12], -1.0f) << "the matrices are left as they were";
    EXPECT_FLOAT_EQ(model_matrix[14], -10.0f);
    // Behind the eye the projection would flip: no rectangle.
    matrix_set_identity();
    matrix_use(model_matrix);
    matrix_set_identity();
    matrix_translate(0, 0, 1);
    float behind[4] = {1, 2, 3, 4};
    EXPECT_FALSE(kv6_screen_rect(&m, behind));
    EXPECT_EQ(behind[0], 1.0f);
    EXPECT_EQ(behind[3], 4.0f);
}

namespace {

// A flat slab facing the camera: 8 across, 1 deep, 8 high, one voxel per cell, 0.125 per voxel, so
// 1 x 1 around its centre. The left half (x 0..3, on screen) is one colour, the right half team
// colour. Every normal is entry 255, straight down in model space, so the light is predictable.
constexpr uint32_t SLAB_RGB = 0xC86432; // 200, 100, 50
constexpr float SLAB_SCALE = 0.125f;
constexpr uint8_t NORMAL_DOWN = 255;

std::vector<uint8_t> slab_file(uint32_t rgb) {
    std::vector<FileVoxel> v;
    for (int x = 0; x < 8; x++)
        for (int z = 0; z < 8; z++) {
            uint8_t faces = 0x0C; // front and back
            if (x == 0)
                faces |= 0x01;
            if (x == 7)
                faces |= 0x02;
            if (z == 0)
                faces |= 0x10;
            if (z == 7)
                faces |= 0x20;
            v.push_back({x, 0, z, x < 4 ? rgb : 0x000000, faces, NORMAL_DOWN});
        }
    return kv6_file(8, 1, 8, 4.0f, 0.5f, 4.0f, v);
}

// The fixed-function light of a voxel with the downward normal under the frame's light direction
// (0, -1, 1): global ambient 0.2 + ambient f + diffuse f x cos 45.
float fixed_light(float f) { return 0.2f + f + f * std::sqrt(0.5f); }
// The point shader's: (cos 45 x 0.5 + 0.5), scaled by f / 0.5.
float shader_light(float f) { return (std::sqrt(0.5f) * 0.5f + 0.5f) * f / 0.5f; }

constexpr float EYE_DISTANCE = 2.0f;
constexpr float FOV = 70.0f;

} // namespace

class Kv6DrawThread : public GlFixture {
  protected:
    KV6Model slab{};
    Settings saved_settings{};
    float saved_fog[4] = {};

    void SetUp() override {
        GlFixture::SetUp();
        if (HasFatalFailure())
            return;
        kv6_context_lost();
        saved_settings = settings;
        std::copy(fog_color, fog_color + 4, saved_fog);
        test_settings_set(&Settings::camera_fov, FOV);
        test_settings_set(&Settings::multisamples, 0);
        camera_set_mode(CAMERA_SPECTATOR);
        camera_set_follow(0);
        camera_set_position(0, 0, EYE_DISTANCE);
        spherical_fog_set_active(0);
        const uint8_t team_1[3] = {40, 200, 80}, team_2[3] = {220, 60, 20};
        world_state_test::deliver(world_state_test::teams(team_1, team_2));
        ASSERT_TRUE(load_copy(&slab, slab_file(SLAB_RGB), "slab"));
        slab.scale = SLAB_SCALE;
        glEnable(GL_DEPTH_TEST);
        glClearColor(0, 0, 0, 1);
        look(0, 0, EYE_DISTANCE, 0, 0, 0);
        // The frame gives the light its direction once the view is loaded (fixed in the world).
        const float light_direction[4] = {0.0f, -1.0f, 1.0f, 0.0f};
        glMatrixMode(GL_MODELVIEW);
        glLoadMatrixf(view_matrix);
        glLightfv(GL_LIGHT0, GL_POSITION, light_direction);
        kv6_calclight(-1, -1, -1);
    }

    void TearDown() override {
        if (slab.batches_built) {
            draw_batch_destroy(&slab.batches[0]);
            draw_batch_destroy(&slab.batches[1]);
        }
        config_settings_set(&saved_settings);
        network_state_set_fog(saved_fog[0], saved_fog[1], saved_fog[2], saved_fog[3]);
        spherical_fog_set_active(0);
        camera_set_position(0.0f, 0.0f, 0.0f);
        GlFixture::TearDown();
    }

    void draw(KV6Model* m, uint8_t team) {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        matrix_use(model_matrix);
        matrix_set_identity();
        matrix_send_modelview();
        kv6_render(m, team);
        matrix_use(view_matrix);
        read_back();
    }

    // Window pixel (x from the left, y from the top) of a point in front of the camera.
    static std::array<int, 2> pixel_of(float x, float y, float z) {
        const float p = HEIGHT / (2.0f * std::tan(FOV / 2.0f * 3.1415927f / 180.0f));
        const float d = EYE_DISTANCE - z;
        return {int(std::floor(WIDTH / 2.0f + p * x / d)), int(std::floor(HEIGHT / 2.0f - p * y / d))};
    }

    // Centre pixel of slab voxel (x, z-up) on its front.
    static std::array<int, 2> voxel_pixel(int x, int z) {
        return pixel_of((x + 0.5f - 4.0f) * SLAB_SCALE, (z + 0.5f - 4.0f) * SLAB_SCALE, 0.0f);
    }

    static Rgba scaled(int r, int g, int b, float f) {
        return {uint8_t(std::lround(std::min(255.0f, r * f))), uint8_t(std::lround(std::min(255.0f, g * f))),
                uint8_t(std::lround(std::min(255.0f, b * f))), 255};
    }
};

TEST_F(Kv6DrawThread, CubesShowColoursTeamColourAndLightInTheirRectangle) {
    for (int displaylist : {0, 1}) {
        SCOPED_TRACE(displaylist ? "display lists" : "buffer objects");
        test_settings_set(&Settings::force_displaylist, displaylist);
        test_settings_set(&Settings::point_models, 0);
        if (slab.batches_built) {
            draw_batch_destroy(&slab.batches[0]);
            draw_batch_destroy(&slab.batches[1]);
            slab.batches_built = 0;
        }
        draw(&slab, 0);
        EXPECT_EQ(slab.batches_built, 1);
        EXPECT_EQ(slab.built_points, 0);
        // Front faces: shade 0.9 (truncated per channel), then the light.
        const float lit = fixed_light(0.5f);
        const Rgba own = scaled(180, 90, 45, lit);
        const Rgba team = scaled(30, 150, 60, 229 / 255.0f * lit);
        for (auto [x, z] : {std::pair{0, 0}, {1, 5}, {3, 7}}) {
            auto p = voxel_pixel(x, z);
            EXPECT_TRUE(near_color(at(p[0], p[1]), own, 2)) << at(p[0], p[1]) << " wanted " << own;
        }
        for (auto [x, z] : {std::pair{4, 0}, {6, 3}, {7, 7}}) {
            auto p = voxel_pixel(x, z);
            EXPECT_TRUE(near_color(at(p[0], p[1]), team, 2)) << at(p[0], p[1]) << " wanted " << team;
        }
        // The drawn area is the screen rectangle of the model box: the front face 1.9375 from the eye.
        float rect[4] = {1e9f, 1e9f, -1e9f, -1e9f};
        ASSERT_TRUE(kv6_screen_rect(&slab, rect));
        const int left = int(std::lround((rect[0] + 1) * 0.5f * WIDTH)), right = int(std::lround((rect[2] + 1) * 0.5f * WIDTH));
        const int top = int(std::lround((1 - rect[3]) * 0.5f * HEIGHT)), bottom = int(std::lround((1 - rect[1]) * 0.5f * HEIGHT));
        const auto corner = pixel_of(-0.5f, 0.5f, 0.0625f);
        EXPECT_NEAR(left, corner[0], 1);
        EXPECT_NEAR(top, corner[1], 1);
        EXPECT_NEAR(right, WIDTH - corner[0], 1);
        EXPECT_NEAR(bottom, HEIGHT - corner[1], 1);
        const Rgba black{0, 0, 0, 255};
        for (int y : {top + 2, HEIGHT / 2, bottom - 3}) {
            EXPECT_NE(at(left + 2, y), black) << y;
            EXPECT_EQ(at(left - 3, y), black) << y;
            EXPECT_NE(at(right - 3, y), black) << y;
            EXPECT_EQ(at(right + 2, y), black) << y;
        }
        EXPECT_EQ(at(WIDTH / 2 - 20, top - 3), black);
        EXPECT_EQ(at(WIDTH / 2 + 20, bottom + 2), black);
    }
}

TEST_F(Kv6DrawThread, TeamColourFollowsTheTeam) {
    test_settings_set(&Settings::point_models, 0);
    const float lit = 229 / 255.0f * fixed_light(0.5f);
    struct Case {
        uint8_t team;
        Rgba want;
    };
    // Team 1 takes the second team's colour x 0.75 (165, 45, 15); spectators and unknown values black.
    const Case cases[] = {{0, scaled(30, 150, 60, lit)}, {1, scaled(165, 45, 15, lit)}, {255, {0, 0, 0, 255}},
                          {7, {0, 0, 0, 255}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.team));
        draw(&slab, c.team);
        auto p = voxel_pixel(6, 2);
        EXPECT_TRUE(near_color(at(p[0], p[1]), c.want, 2)) << at(p[0], p[1]) << " wanted " << c.want;
        // The model's own colours do not change with the team.
        auto q = voxel_pixel(1, 2);
        EXPECT_TRUE(near_color(at(q[0], q[1]), scaled(180, 90, 45, fixed_light(0.5f)), 2)) << at(q[0], q[1]);
    }
}

TEST_F(Kv6DrawThread, LightFollowsTheSunlightOfTheCell) {
    chunks_start_with(0);
    ASSERT_TRUE(chunks_stop_workers(10000));
    map_init();
    // Open sky above (100, 50, 100); the sunlight test looks one up and one towards -z per step,
    // nine steps: a roof on that diagonal leaves 37 of 127.
    kv6_calclight(100, 50, 100);
    EXPECT_FLOAT_EQ(kv6_light(), 0.5f);
    for (int k = 1; k <= 9; k++)
        map_set(100, 50 + k, 100 - k, 0x808080);
    kv6_calclight(100, 50, 100);
    const float shade = 0.5f * 37.0f / 127.0f;
    EXPECT_FLOAT_EQ(kv6_light(), shade);
    float ambient[4], diffuse[4];
    glGetLightfv(GL_LIGHT0, GL_AMBIENT, ambient);
    glGetLightfv(GL_LIGHT0, GL_DIFFUSE, diffuse);
    EXPECT_FLOAT_EQ(ambient[0], shade);
    EXPECT_FLOAT_EQ(diffuse[2], shade);
    EXPECT_FLOAT_EQ(diffuse[3], 1.0f);

    auto p = voxel_pixel(2, 4);
    test_settings_set(&Settings::point_models, 0);
    draw(&slab, 0);
    EXPECT_TRUE(near_color(at(p[0], p[1]), scaled(180, 90, 45, fixed_light(shade)), 2)) << at(p[0], p[1]);
    kv6_rebuild_all(); // the slab is not in the table: it keeps its batches
    EXPECT_EQ(slab.batches_built, 1);
    draw_batch_destroy(&slab.batches[0]);
    draw_batch_destroy(&slab.batches[1]);
    slab.batches_built = 0;
    test_settings_set(&Settings::point_models, 1);
    draw(&slab, 0);
    if (gl_buffers_available) {
        EXPECT_TRUE(near_color(at(p[0], p[1]), scaled(200, 100, 50, shader_light(shade)), 2)) << at(p[0], p[1]);
    }
    // A negative coordinate gives the default, whatever the map holds.
    kv6_calclight(100, -1, 100);
    EXPECT_FLOAT_EQ(kv6_light(), 0.5f);
    for (int k = 1; k <= 9; k++)
        map_set(100, 50 + k, 100 - k, MAP_COLOR_AIR);
}

TEST_F(Kv6DrawThread, PointsThroughTheShader) {
    if (!gl_buffers_available)
        GTEST_SKIP() << "no OpenGL 2: the point shader is not used";
    test_settings_set(&Settings::point_models, 1);
    draw(&slab, 0);
    EXPECT_EQ(slab.built_points, 1);
    const Rgba own = scaled(200, 100, 50, shader_light(0.5f));
    const Rgba team = scaled(30, 150, 60, shader_light(0.5f));
    for (auto [x, z] : {std::pair{0, 1}, {2, 4}, {3, 6}}) {
        auto p = voxel_pixel(x, z);
        EXPECT_TRUE(near_color(at(p[0], p[1]), own, 2)) << at(p[0], p[1]) << " wanted " << own;
    }
    for (auto [x, z] : {std::pair{4, 1}, {5, 5}, {7, 6}}) {
        auto p = voxel_pixel(x, z);
        EXPECT_TRUE(near_color(at(p[0], p[1]), team, 2)) << at(p[0], p[1]) << " wanted " << team;
    }
    // Points are sized to cover the voxel's diagonal: P x 1.414 x scale / distance across, so the
    // slab's area is closed (no gaps between the voxel centres) and ends within half a point.
    const float p = HEIGHT / (2.0f * std::tan(FOV / 2.0f * 3.1415927f / 180.0f));
    const float point = p * 1.414f * SLAB_SCALE / (EYE_DISTANCE - 0.0625f);
    auto a = voxel_pixel(1, 3), b = voxel_pixel(2, 4);
    EXPECT_NE(at((a[0] + b[0]) / 2, (a[1] + b[1]) / 2), (Rgba{0, 0, 0, 255}));
    auto edge = voxel_pixel(0, 4);
    EXPECT_NE(at(edge[0] - int(point / 2) + 3, edge[1]), (Rgba{0, 0, 0, 255}));
    EXPECT_EQ(at(edge[0] - int(point / 2) - 3, edge[1]), (Rgba{0, 0, 0, 255}));
    // Far beyond the render distance while the round fog is on, the points take the fog colour.
    test_settings_set(&Settings::render_distance, 64.0f);
    network_state_set_fog(0.2f, 0.4f, 0.6f, fog_color[3]);
    spherical_fog_set_active(1);
    camera_set_position(1000.0f, camera.y, camera.z);
    draw(&slab, 0);
    spherical_fog_set_active(0);
    auto c = voxel_pixel(2, 2);
    EXPECT_TRUE(near_color(at(c[0], c[1]), (Rgba{51, 102, 153, 255}), 2)) << at(c[0], c[1]);
}

TEST_F(Kv6DrawThread, PointsWithoutShadersUseTheFixedLight) {
    // A driver without OpenGL 2: display lists and fixed-function points with the light of cubes
    // (no face shade).
    const bool saved = gl_buffers_available;
    gl_set_buffers_available(false);
    test_settings_set(&Settings::point_models, 1);
    draw(&slab, 1);
    gl_set_buffers_available(saved);
    auto p = voxel_pixel(1, 1);
    EXPECT_TRUE(near_color(at(p[0], p[1]), scaled(200, 100, 50, fixed_light(0.5f)), 2)) << at(p[0], p[1]);
    auto q = voxel_pixel(6, 6);
    EXPECT_TRUE(near_color(at(q[0], q[1]), scaled(165, 45, 15, fixed_light(0.5f)), 2)) << at(q[0], q[1]);
}

TEST_F(Kv6DrawThread, ColorizeTintsTheModel) {
    // A white slab whose team half is white as well: the tint replaces the own colours only.
    KV6Model block{};
    ASSERT_TRUE(load_copy(&block, slab_file(0xFFFFFF), "white"));
    block.scale = SLAB_SCALE;
    block.colorize = 1;
    block.red = 0.2f, block.green = 0.6f, block.blue = 1.0f;
    for (int points : {0, 1}) {
        SCOPED_TRACE(points ? "points" : "cubes");
        test_settings_set(&Settings::point_models, points);
        if (block.batches_built) {
            draw_batch_destroy(&block.batches[0]);
            draw_batch_destroy(&block.batches[1]);
            block.batches_built = 0;
        }
        draw(&block, 1);
        const float lit = points ? (gl_buffers_available ? shader_light(0.5f) : fixed_light(0.5f))
                                 : 229 / 255.0f * fixed_light(0.5f);
        auto p = voxel_pixel(2, 2);
        EXPECT_TRUE(near_color(at(p[0], p[1]), scaled(51, 153, 255, lit), 3)) << at(p[0], p[1]);
        auto q = voxel_pixel(5, 2);
        EXPECT_TRUE(near_color(at(q[0], q[1]), scaled(165, 45, 15, lit), 3)) << at(q[0], q[1]);
    }
    draw_batch_destroy(&block.batches[0]);
    draw_batch_destroy(&block.batches[1]);
}

TEST_F(Kv6DrawThread, RebuildAllSwitchesTheStyleOfTheTable) {
    TempWorkDir dir;
    fs::create_directory_symlink(fs::path(TW_GAME_DIR) / "kv6", "kv6");
    kv6_init();
    KV6Model* m = &kv6_models[KV6_INTEL];
    test_settings_set(&Settings::point_models, 0);
    const uint64_t before = draw_batch_allocations();
    draw(m, 0);
    ASSERT_EQ(m->batches_built, 1);
    EXPECT_EQ(m->built_points, 0);
    // One batch per part of the model: at most two uploads per build.
    if (!gl_use_display_lists()) {
        EXPECT_LE(draw_batch_allocations() - before, 2u);
    }
    const std::vector<uint8_t> cubes = pixels;
    ASSERT_GT(std::count_if(cubes.begin(), cubes.end(), [](uint8_t c) { return c != 0 && c != 255; }), 1000);

    // The setting alone does not change what was built; the batches stay consistent.
    test_settings_set(&Settings::point_models, 1);
    draw(m, 0);
    EXPECT_EQ(m->built_points, 0);
    EXPECT_EQ(pixels, cubes);

    // Saving the settings releases every built model, as the program wires it.
    config_reload(); // no config.ini here: only the lists saving writes
    test_settings_set(&Settings::point_models, 1);
    config_set_hooks({kv6_rebuild_all});
    config_save();
    config_set_hooks({nullptr});
    EXPECT_EQ(m->batches_built, 0);
    for (const KV6Model& other : kv6_models)
        EXPECT_EQ(other.batches_built, 0);
    draw(m, 0);
    EXPECT_EQ(m->batches_built, 1);
    EXPECT_EQ(m->built_points, 1);
    EXPECT_NE(pixels, cubes);

    test_settings_set(&Settings::point_models, 0);
    kv6_rebuild_all();
    draw(m, 0);
    EXPECT_EQ(m->built_points, 0);
    EXPECT_EQ(pixels, cubes);
    kv6_rebuild_all();
}

// The start-up builds every model before the first frame, and a save builds them again in the style
// then in force: no frame has a model to build when it draws it.
TEST_F(Kv6DrawThread, BuildAllLeavesNoModelForAFrameToBuild) {
    TempWorkDir dir;
    fs::create_directory_symlink(fs::path(TW_GAME_DIR) / "kv6", "kv6");
    kv6_init();
    for (int points : {0, 1}) {
        SCOPED_TRACE(points);
        test_settings_set(&Settings::point_models, points);
        kv6_rebuild_all();
        kv6_build_all();
        for (const KV6Model& m : kv6_models) {
            EXPECT_EQ(m.batches_built, 1) << "built before any draw";
            EXPECT_EQ(m.built_points, points);
        }
        const uint64_t allocations = draw_batch_allocations();
        for (KV6Model& m : kv6_models)
            draw(&m, 0);
        EXPECT_EQ(draw_batch_allocations(), allocations) << "drawing built nothing more";
    }
    kv6_rebuild_all();
}

TEST_F(Kv6DrawThread, EmptyModelDrawsNothing) {
    KV6Model empty{};
    load_copy(&empty, {1, 2, 3}, "junk");
    empty.scale = 0.1f;
    for (int points : {0, 1}) {
        test_settings_set(&Settings::point_models, points);
        draw(&empty, 0);
        EXPECT_EQ(count_near({0, 0, 0, 255}, 0), size_t(WIDTH) * HEIGHT);
        draw_batch_destroy(&empty.batches[0]);
        draw_batch_destroy(&empty.batches[1]);
        empty.batches_built = 0;
    }
}
