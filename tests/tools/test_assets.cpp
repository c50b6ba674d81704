// The generated data files in the runnable directory: presence, valid encodings, plausible content,
// and the KV6 layout checker on broken files.
#include <gtest/gtest.h>

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <lodepng.h>

#include "assetgen.h"
#include "platform/window.h"
#include "softrender.h"

namespace fs = std::filesystem;

namespace {

const std::string game_dir = TW_GAME_DIR;

std::vector<uint8_t> read_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct Png {
    unsigned w = 0, h = 0;
    std::vector<unsigned char> rgba;
    uint8_t alpha(unsigned x, unsigned y) const { return rgba[4 * (size_t(y) * w + x) + 3]; }
    uint32_t pixel(unsigned x, unsigned y) const {
        const unsigned char* p = &rgba[4 * (size_t(y) * w + x)];
        return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    }
};

bool decode_png(const fs::path& path, Png* out, std::string* error) {
    out->rgba.clear();  // the decoder appends
    unsigned code = lodepng::decode(out->rgba, out->w, out->h, path.string());
    if (code) *error = lodepng_error_text(code);
    return code == 0;
}

// Every image the program loads, with the size it must have (0 = any) and whether it is a HUD icon
// drawn at 32 pixels.
struct ImageCase {
    const char* path;
    unsigned w, h;
};
const ImageCase image_cases[] = {
    {"png/splash.png", 0, 0},     {"png/health.png", 32, 32},   {"png/block.png", 32, 32},
    {"png/grenade.png", 32, 32},  {"png/semiammo.png", 32, 32}, {"png/smgammo.png", 32, 32},
    {"png/shotgunammo.png", 32, 32}, {"png/semi.png", 0, 0},    {"png/smg.png", 0, 0},
    {"png/shotgun.png", 0, 0},    {"png/white.png", 0, 0},      {"png/target.png", 16, 16},
    {"png/indicator.png", 200, 200}, {"png/player.png", 0, 0},  {"png/medical.png", 0, 0},
    {"png/intel.png", 0, 0},      {"png/command.png", 0, 0},    {"png/tracer.png", 0, 0},
    {"png/ui/wait.png", 0, 0},    {"png/ui/join.png", 0, 0},    {"png/ui/reload.png", 0, 0},
    {"png/ui/bg.png", 512, 512},  {"png/ui/input.png", 0, 0},   {"png/ui/box_empty.png", 0, 0},
    {"png/ui/box_check.png", 0, 0}, {"png/ui/collapsed.png", 0, 0}, {"png/ui/expanded.png", 0, 0},
    {"png/ui/flags.png", 0, 0},   {"png/ui/alert.png", 0, 0},   {"png/ui/star.png", 0, 0},
};

// name, whether voxels in the team colour are expected
const std::pair<const char*, bool> model_cases[] = {
    {"playerdead", true},   {"playerhead", false},   {"playertorso", true},   {"playertorsoc", true},
    {"playerarms", true},   {"playerleg", false},    {"playerlegc", false},   {"intel", true},
    {"cp", true},           {"semi", false},         {"smg", false},          {"shotgun", false},
    {"spade", false},       {"block", false},        {"grenade", false},      {"semitracer", false},
    {"smgtracer", false},   {"shotguntracer", false}, {"semicasing", false},  {"smgcasing", false},
    {"shotguncasing", false},
};

const char* const sound_cases[] = {
    "footstep1", "footstep2", "footstep3", "footstep4", "wade1", "wade2", "wade3", "wade4",
    "jump", "land", "waterjump", "waterland", "explode", "waterexplode", "grenadebounce", "pin",
    "fallhurt", "pickup", "horn", "semishoot", "semireload", "smgshoot", "smgreload", "shotgunshoot",
    "shotgunreload", "cock", "hitground", "hitplayer", "build", "woosh", "whack", "death",
    "beep1", "beep2", "switch", "empty", "intro", "debris", "bounce", "impact",
};

Kv6File load_model(const std::string& name) {
    std::vector<uint8_t> bytes = read_bytes(fs::path(game_dir) / "kv6" / (name + ".kv6"));
    Kv6File f;
    std::string error;
    EXPECT_TRUE(kv6_parse(bytes.data(), bytes.size(), &f, &error)) << name << ": " << error;
    return f;
}

}  // namespace

TEST(AssetImages, EveryImageDecodesWithPlausibleContent) {
    for (const ImageCase& c : image_cases) {
        SCOPED_TRACE(c.path);
        Png png;
        std::string error;
        ASSERT_TRUE(decode_png(fs::path(game_dir) / c.path, &png, &error)) << error;
        ASSERT_GT(png.w, 0u);
        ASSERT_GT(png.h, 0u);
        if (c.w) {
            EXPECT_EQ(png.w, c.w);
            EXPECT_EQ(png.h, c.h);
        }
        std::set<uint32_t> colors;
        size_t opaque = 0;
        for (unsigned y = 0; y < png.h; y++)
            for (unsigned x = 0; x < png.w; x++) {
                colors.insert(png.pixel(x, y));
                opaque += png.alpha(x, y) > 127;
            }
        EXPECT_GT(opaque, 0u) << "nothing visible";
        if (std::string(c.path) != "png/white.png") {
            EXPECT_GE(colors.size(), 2u) << "a single colour";
        }
    }
    EXPECT_EQ(assetgen_images.size(), std::size(image_cases));
}

TEST(AssetImages, ShapesFitHowTheyAreDrawn) {
    Png png;
    std::string error;
    // The loading screen draws the splash at a 4:3 aspect.
    ASSERT_TRUE(decode_png(fs::path(game_dir) / "png/splash.png", &png, &error)) << error;
    EXPECT_EQ(png.w * 3, png.h * 4);
    EXPECT_GE(png.h, 300u);
    // White bars are tinted: every pixel opaque white.
    ASSERT_TRUE(decode_png(fs::path(game_dir) / "png/white.png", &png, &error)) << error;
    for (unsigned y = 0; y < png.h; y++)
        for (unsigned x = 0; x < png.w; x++) EXPECT_EQ(png.pixel(x, y), 0xFFFFFFFFu);
    // Scopes: the outer columns are stretched over the screen sides, so they must be opaque black;
    // the middle is see-through.
    for (const char* scope : {"png/semi.png", "png/smg.png", "png/shotgun.png"}) {
        SCOPED_TRACE(scope);
        ASSERT_TRUE(decode_png(fs::path(game_dir) / scope, &png, &error)) << error;
        for (unsigned y = 0; y < png.h; y++) {
            EXPECT_EQ(png.pixel(0, y), 0xFF000000u);
            EXPECT_EQ(png.pixel(png.w - 1, y), 0xFF000000u);
        }
        EXPECT_LT(png.alpha(png.w * 76 / 100, png.h * 65 / 100), 64);
    }
    // The menu background repeats: the seam between its last and first column must look like any
    // boundary between two blocks inside the tile.
    ASSERT_TRUE(decode_png(fs::path(game_dir) / "png/ui/bg.png", &png, &error)) << error;
    auto column_step = [&](unsigned a, unsigned b) {
        double sum = 0;
        for (unsigned y = 0; y < png.h; y++)
            for (int c = 0; c < 3; c++) sum += std::abs(int(png.pixel(a, y) >> (8 * c) & 255) - int(png.pixel(b, y) >> (8 * c) & 255));
        return sum / png.h;
    };
    double seam = column_step(png.w - 1, 0), inner = 0;
    for (unsigned x = 32; x < png.w; x += 32) inner += column_step(x - 1, x) / (png.w / 32 - 1);
    EXPECT_GT(seam, inner * 0.5);
    EXPECT_LT(seam, inner * 2.0);
    for (unsigned y = 0; y < png.h; y++) EXPECT_EQ(png.alpha(0, y), 255);
    // Tinted icons are light on a clear background: the corners are transparent and a good part of
    // what is visible (inside the dark outline) is light.
    for (const char* icon : {"png/health.png", "png/block.png", "png/grenade.png", "png/semiammo.png",
                             "png/smgammo.png", "png/shotgunammo.png", "png/player.png", "png/target.png"}) {
        SCOPED_TRACE(icon);
        ASSERT_TRUE(decode_png(fs::path(game_dir) / icon, &png, &error)) << error;
        EXPECT_EQ(png.alpha(0, 0), 0);
        EXPECT_EQ(png.alpha(png.w - 1, png.h - 1), 0);
        size_t light = 0, visible = 0;
        for (unsigned y = 0; y < png.h; y++)
            for (unsigned x = 0; x < png.w; x++) {
                uint32_t p = png.pixel(x, y);
                if ((p >> 24) < 200) continue;
                visible++;
                light += (p & 255) > 140 && (p >> 8 & 255) > 140 && (p >> 16 & 255) > 140;
            }
        EXPECT_GE(light * 10, visible * 3) << light << " of " << visible;
    }
}

TEST(AssetModels, EveryModelIsAValidKv6WithExpectedColours) {
    for (const auto& [name, team] : model_cases) {
        SCOPED_TRACE(name);
        Kv6File f = load_model(name);
        ASSERT_FALSE(f.voxels.empty());
        EXPECT_EQ(f.face_conflicts, 0);
        EXPECT_EQ(f.normal_conflicts, 0);
        size_t team_voxels = 0;
        std::set<uint32_t> colors;
        for (const Kv6Record& v : f.voxels) {
            team_voxels += v.color == VOX_TEAM;
            colors.insert(v.color);
            EXPECT_NE(v.faces, 0) << "hidden voxel stored";
        }
        if (team) {
            EXPECT_GT(team_voxels, 0u);
        } else {
            EXPECT_EQ(team_voxels, 0u);
        }
        EXPECT_EQ(assetgen_find_model(name) != nullptr && assetgen_find_model(name)->team, team);
    }
    EXPECT_EQ(assetgen_models.size(), std::size(model_cases));
}

TEST(AssetModels, BodyPartsStackToTheBodyHeight) {
    Kv6File head = load_model("playerhead"), torso = load_model("playertorso"), leg = load_model("playerleg"),
            torsoc = load_model("playertorsoc"), legc = load_model("playerlegc"), arms = load_model("playerarms");
    // File pivots count z from the top: the head stands on the neck point, torso and legs hang from it.
    EXPECT_FLOAT_EQ(head.zpiv, float(head.zsiz));
    EXPECT_FLOAT_EQ(torso.zpiv, 0.0f);
    EXPECT_FLOAT_EQ(torsoc.zpiv, 0.0f);
    EXPECT_FLOAT_EQ(leg.zpiv, 0.0f);
    EXPECT_FLOAT_EQ(legc.zpiv, 0.0f);
    // Standing: neck 2.1 above the ground, body 2.7 tall (at 0.1 per voxel).
    EXPECT_NEAR((torso.zsiz + leg.zsiz) * 0.1, 2.1, 0.051);
    EXPECT_NEAR((head.zsiz + torso.zsiz + leg.zsiz) * 0.1, 2.7, 0.051);
    // Crouched: legs hang 0.6 of the crouched torso height below the neck, the feet about 1.15 below.
    EXPECT_NEAR(0.06 * torsoc.zsiz + 0.1 * legc.zsiz, 1.15, 0.08);
    // Legs sit side by side under the torso, centred on their pivot; widths match the two models.
    EXPECT_FLOAT_EQ(leg.xpiv, leg.xsiz / 2.0f);
    EXPECT_FLOAT_EQ(torso.xpiv, torso.xsiz / 2.0f);
    EXPECT_GE(torso.xsiz, 2 * leg.xsiz);
    // The right hand (x −0.34, 1.0 ahead) holds the item: some arm voxel near that point.
    bool hand = false;
    for (const Kv6Record& v : arms.voxels) {
        float x = (v.x + 0.5f - arms.xpiv) * 0.1f, fwd = (v.y + 0.5f - arms.ypiv) * 0.1f;
        if (std::fabs(x + 0.34f) < 0.15f && std::fabs(fwd - 0.85f) < 0.2f) hand = true;
    }
    EXPECT_TRUE(hand);
}

TEST(AssetModels, GunsDifferInShape) {
    Kv6File semi = load_model("semi"), smg = load_model("smg"), shotgun = load_model("shotgun");
    // The rifle is the longest, the SMG the shortest; the shotgun is the bulkiest per unit length.
    EXPECT_GT(semi.ysiz, shotgun.ysiz);
    EXPECT_GT(shotgun.ysiz, smg.ysiz);
    std::set<std::pair<int, int>> a, b, c;
    for (const Kv6Record& v : semi.voxels) a.insert({v.y, v.z});
    for (const Kv6Record& v : smg.voxels) b.insert({v.y, v.z});
    for (const Kv6Record& v : shotgun.voxels) c.insert({v.y, v.z});
    EXPECT_NE(a, b);
    EXPECT_NE(b, c);
    EXPECT_NE(a, c);
}

namespace {

// A voxel's centre in the program's model frame (x to the model's left, up, forward), in units.
struct ModelPoint {
    float x, up, fwd;
};
ModelPoint model_point(const Kv6File& f, const Kv6Record& v, float scale) {
    const float zpiv_bottom = float(f.zsiz) - f.zpiv;
    return {(v.x + 0.5f - f.xpiv) * scale, (float(f.zsiz) - 1 - v.z + 0.5f - zpiv_bottom) * scale,
            (v.y + 0.5f - f.ypiv) * scale};
}

// Pixels the first-person view (the program's placement, 70 degrees at 400 x 300) fills with the
// voxels of the model that pass keep.
size_t first_person_pixels(const Kv6File& f, const std::function<bool(const Kv6Record&)>& keep, double* cx = nullptr,
                           double* cy = nullptr) {
    Kv6File part = f;
    part.voxels.clear();
    for (const Kv6Record& v : f.voxels)
        if (keep(v)) part.voxels.push_back(v);
    std::vector<SoftTri> tris;
    soft_add_model(tris, part, 0.05f, soft_translate(SOFT_ITEM_RIGHT, SOFT_FP_DOWN, SOFT_FP_BACK + SOFT_ITEM_AHEAD), 0);
    const uint32_t bg = img_rgba(1, 2, 3);
    Image img = img_new(400, 300, bg);
    soft_render_eye(img, 0, 0, 400, 300, tris, 70.0f);
    size_t n = 0;
    double sx = 0, sy = 0;
    for (int y = 0; y < 300; y++)
        for (int x = 0; x < 400; x++)
            if (img_get(img, x, y) != bg) {
                n++;
                sx += x;
                sy += y;
            }
    if (cx) *cx = n ? sx / n : 0;
    if (cy) *cy = n ? sy / n : 0;
    return n;
}

}  // namespace

TEST(AssetModels, HeldItemsShowMoreThanTheirHandleInFirstPerson) {
    // What lies behind the grip comes closest to the eye: a stock or handle that fills most of the
    // view hides the item. It may take at most a third of what the view shows of the item. (The
    // grenade and the block are held by their middle.)
    for (const char* name : {"semi", "smg", "shotgun", "spade", "grenade", "block"}) {
        const bool handled = std::string(name) != "grenade" && std::string(name) != "block";
        SCOPED_TRACE(name);
        const Kv6File f = load_model(name);
        double cx = 0, cy = 0;
        const size_t all = first_person_pixels(f, [](const Kv6Record&) { return true; }, &cx, &cy);
        const size_t behind = first_person_pixels(f, [&](const Kv6Record& v) { return model_point(f, v, 0.05f).fwd < -0.1f; });
        ASSERT_GT(all, 400u * 300u / 100);
        EXPECT_LT(all, 400u * 300u * 15 / 100);
        if (handled) {
            EXPECT_LE(behind * 3, all) << behind << " of " << all;
        }
        EXPECT_GT(cx, 240.0);  // lower right, off the cross-hair
        EXPECT_GT(cy, 180.0);
    }
}

TEST(AssetModels, ArmsHoldTheItemWithBothHands) {
    const Kv6File arms = load_model("playerarms");
    // The item is drawn 0.34 to the right (-x) and 1.0 ahead of the arms' origin: the right fist
    // closes round that point; the left hand holds the item further ahead; the sleeves (team colour)
    // start at both shoulders, which lie about 0.45 to each side.
    bool right_fist = false, left_hand = false, right_sleeve = false, left_sleeve = false;
    size_t skin = 0, team = 0;
    for (const Kv6Record& v : arms.voxels) {
        const ModelPoint p = model_point(arms, v, 0.1f);
        const bool is_team = v.color == VOX_TEAM;
        (is_team ? team : skin)++;
        if (!is_team && std::fabs(p.x + 0.34f) < 0.11f && std::fabs(p.fwd - 1.0f) < 0.11f && std::fabs(p.up) < 0.15f)
            right_fist = true;
        if (!is_team && p.fwd > 1.1f && std::fabs(p.x + 0.27f) < 0.12f && p.up < 0.0f) left_hand = true;
        if (is_team && p.fwd < 0.25f && p.x < -0.35f) right_sleeve = true;
        if (is_team && p.fwd < 0.3f && p.x > 0.3f) left_sleeve = true;
    }
    EXPECT_TRUE(right_fist);
    EXPECT_TRUE(left_hand);
    EXPECT_TRUE(right_sleeve);
    EXPECT_TRUE(left_sleeve);
    EXPECT_GT(skin, 0u);
    // Arms, not sticks: cut across the right upper arm halfway to the elbow, at least 2 x 2 voxels.
    std::set<std::pair<int, int>> cut;
    for (const Kv6Record& v : arms.voxels) {
        const ModelPoint p = model_point(arms, v, 0.1f);
        if (p.x < 0 && std::fabs(p.fwd - 0.25f) < 0.051f) cut.insert({v.x, v.z});
    }
    EXPECT_GE(cut.size(), 4u);
}

TEST(AssetModels, CrouchedTorsoLeansDownToTheHips) {
    const Kv6File torso = load_model("playertorsoc");
    const Kv6File leg = load_model("playerlegc");
    // The program hangs the crouched legs 0.6 of the torso's height down and 0.75 of it back, each
    // 0.25 to a side: the torso must reach there, lean forward above it, and have its top at the neck.
    const float hip_down = -0.06f * torso.zsiz, hip_back = -0.075f * torso.zsiz;
    const float side = (float(torso.xsiz) - float(leg.xsiz)) * 0.05f;
    EXPECT_FLOAT_EQ(torso.zpiv, 0.0f);
    bool covers_hips[2] = {false, false};
    float top_fwd = 0, bottom_fwd = 0;
    int top_n = 0, bottom_n = 0;
    std::set<uint32_t> colors;
    for (const Kv6Record& v : torso.voxels) {
        const ModelPoint p = model_point(torso, v, 0.1f);
        colors.insert(v.color);
        for (int s = 0; s < 2; s++)
            if (std::fabs(p.x - (s ? side : -side)) < 0.1f && std::fabs(p.up - hip_down) < 0.15f &&
                std::fabs(p.fwd - hip_back) < 0.2f)
                covers_hips[s] = true;
        if (p.up > -0.15f) top_fwd += p.fwd, top_n++;
        if (p.up < -0.55f) bottom_fwd += p.fwd, bottom_n++;
    }
    EXPECT_TRUE(covers_hips[0]);
    EXPECT_TRUE(covers_hips[1]);
    ASSERT_GT(top_n, 0);
    ASSERT_GT(bottom_n, 0);
    EXPECT_GT(top_fwd / top_n - bottom_fwd / bottom_n, 0.25f) << "the shoulders lean forward over the hips";
    // Shirt, belt, trousers and the strap: more than one flat colour.
    EXPECT_TRUE(colors.count(VOX_TEAM));
    EXPECT_GE(colors.size(), 4u);
}

TEST(AssetModels, CartridgeCasesAreRoundAndLong) {
    struct Case {
        const char* name;
        bool bottleneck;
    };
    for (const Case& c : {Case{"semicasing", true}, Case{"smgcasing", false}, Case{"shotguncasing", false}}) {
        SCOPED_TRACE(c.name);
        const Kv6File f = load_model(c.name);
        EXPECT_GE(f.ysiz, 1.5 * std::max(f.xsiz, f.zsiz)) << "longer than wide, along the direction they fly";
        EXPECT_GE(f.xsiz, 4u);
        // Every slice along the case, by the cells it fills (counting hidden insides as filled).
        std::vector<int> slice(f.ysiz, 0);
        VoxModel m = vox_new(int(f.xsiz), int(f.ysiz), int(f.zsiz));
        for (const Kv6Record& v : f.voxels) vox_set(m, v.x, v.y, int(f.zsiz) - 1 - v.z, 1);
        for (int y = 0; y < int(f.ysiz); y++)
            for (int z = 0; z < int(f.zsiz); z++)
                for (int x = 0; x < int(f.xsiz); x++) {
                    // A cell counts when the slice's outline encloses it (a run between two filled cells).
                    bool left = false, right = false;
                    for (int i = 0; i <= x; i++) left |= vox_filled(m, i, y, z);
                    for (int i = x; i < int(f.xsiz); i++) right |= vox_filled(m, i, y, z);
                    slice[y] += left && right;
                }
        // The body is round: a square with only its corners cut, not a plus sign.
        const int body = slice[f.ysiz / 3];
        EXPECT_GE(body, int(f.xsiz * f.zsiz) - 4) << body;
        EXPECT_LT(body, int(f.xsiz * f.zsiz));
        const int front = slice[f.ysiz - 1];
        if (c.bottleneck) {
            EXPECT_LT(front * 2, body) << "the neck is narrower than the body";
        } else {
            EXPECT_GE(front, body - 4);
        }
        // Base, body and mouth in different colours.
        std::set<uint32_t> base_colors, body_colors;
        for (const Kv6Record& v : f.voxels) (v.y == 0 ? base_colors : body_colors).insert(v.color);
        EXPECT_FALSE(base_colors.empty());
        bool differs = false;
        for (uint32_t b : base_colors) differs |= !body_colors.count(b);
        EXPECT_TRUE(differs);
    }
}

TEST(AssetSounds, EverySoundIsShortMono16BitAndAudible) {
    std::map<std::string, std::vector<short>> all;
    for (const char* name : sound_cases) {
        SCOPED_TRACE(name);
        fs::path path = fs::path(game_dir) / "wav" / (std::string(name) + ".wav");
        SF_INFO info{};
        SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
        ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
        EXPECT_EQ(info.format & SF_FORMAT_TYPEMASK, SF_FORMAT_WAV);
        EXPECT_EQ(info.format & SF_FORMAT_SUBMASK, SF_FORMAT_PCM_16);
        EXPECT_EQ(info.channels, 1);
        double seconds = double(info.frames) / info.samplerate;
        EXPECT_GE(seconds, 0.03);
        EXPECT_LE(seconds, 2.5);
        std::vector<short> s(size_t(info.frames));
        EXPECT_EQ(sf_read_short(f, s.data(), info.frames), info.frames);
        sf_close(f);
        int peak = 0;
        double energy = 0;
        for (short v : s) {
            peak = std::max(peak, std::abs(int(v)));
            energy += double(v) * v;
        }
        EXPECT_GT(peak, 6000) << "too quiet";
        EXPECT_GT(std::sqrt(energy / std::max<size_t>(1, s.size())), 300.0);
        // Starts and ends near silence: no click when a source starts or stops.
        EXPECT_LT(std::abs(int(s.back())), 2000);
        all[name] = std::move(s);
    }
    // No two effects are the same recording.
    for (auto i = all.begin(); i != all.end(); ++i)
        for (auto j = std::next(i); j != all.end(); ++j) EXPECT_NE(i->second, j->second) << i->first << " " << j->first;
    EXPECT_EQ(assetgen_sounds.size(), std::size(sound_cases));
}

TEST(AssetFonts, BothFontsAreTrueTypeOutlines) {
    for (const char* name : {"fonts/Fixedsys.ttf", "fonts/Terminal.ttf"}) {
        SCOPED_TRACE(name);
        std::vector<uint8_t> b = read_bytes(fs::path(game_dir) / name);
        ASSERT_GE(b.size(), 12u);
        ASSERT_EQ(b[0] << 24 | b[1] << 16 | b[2] << 8 | b[3], 0x00010000);
        int tables = b[4] << 8 | b[5];
        std::set<std::string> tags;
        for (int i = 0; i < tables && 12 + 16 * size_t(i) + 16 <= b.size(); i++)
            tags.insert(std::string(reinterpret_cast<const char*>(&b[12 + 16 * i]), 4));
        for (const char* tag : {"cmap", "glyf", "loca", "hmtx", "head"}) EXPECT_TRUE(tags.count(tag)) << tag;
    }
}

// The icon at each size: exactly that many pixels a side, clear in the rounded corners, opaque inside,
// and the head drawn over the plate of sky and grass (its skin and hair among many colours), not a
// plain square.
TEST(AssetIcon, EverySizeIsTheHeadOnARoundedSquare) {
    for (int size : WINDOW_ICON_SIZES) {
        SCOPED_TRACE(size);
        Png png;
        std::string error;
        ASSERT_TRUE(decode_png(fs::path(game_dir) / assetgen_icon_path(size), &png, &error)) << error;
        ASSERT_EQ(png.w, unsigned(size));
        ASSERT_EQ(png.h, unsigned(size));
        for (unsigned x : {0u, png.w - 1})
            for (unsigned y : {0u, png.h - 1})
                EXPECT_EQ(png.alpha(x, y), 0) << x << "," << y;
        std::set<uint32_t> colours;
        for (unsigned y = png.h / 4; y < png.h * 3 / 4; y++)
            for (unsigned x = png.w / 4; x < png.w * 3 / 4; x++) {
                EXPECT_EQ(png.alpha(x, y), 255) << x << "," << y;
                colours.insert(png.pixel(x, y));
            }
        EXPECT_GE(colours.size(), 8u);
        // The middle of the edges shows the plate: sky above, grass below.
        const uint32_t top = png.pixel(png.w / 2, 1), bottom = png.pixel(png.w / 2, png.h - 2);
        EXPECT_GT((top >> 16) & 255, top & 255) << "sky is blue";
        EXPECT_GT((bottom >> 8) & 255, (bottom >> 16) & 255) << "grass is green";
    }
}

// ---- The generator and the layout checker ----

TEST(AssetGenerator, WritesTheSameFilesAsTheBuildAndAContactSheet) {
    fs::path tmp = fs::temp_directory_path() / ("tw_assets_" + std::to_string(::getpid()));
    fs::remove_all(tmp);
    ASSERT_EQ(assetgen_write_all(tmp.string()), 0);
    size_t files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(tmp)) {
        if (!entry.is_regular_file()) continue;
        files++;
        fs::path rel = fs::relative(entry.path(), tmp);
        EXPECT_EQ(read_bytes(entry.path()), read_bytes(fs::path(game_dir) / rel)) << rel << " differs from the build";
    }
    // The fonts come with their licences, and the icon in every size the window shows.
    const size_t generated = std::size(image_cases) + std::size(model_cases) + std::size(sound_cases);
    EXPECT_EQ(files, generated + 2 * assetgen_fonts.size() + std::size(WINDOW_ICON_SIZES));
    fs::path sheet = tmp / "sheet.png";
    ASSERT_TRUE(assetgen_contact_sheet(tmp.string(), sheet.string()));
    Png png;
    std::string error;
    ASSERT_TRUE(decode_png(sheet, &png, &error)) << error;
    EXPECT_GE(png.w, 1000u);
    EXPECT_GE(png.h, 1000u);
    fs::remove_all(tmp);
}

TEST(AssetGenerator, MissingDataMakesTheContactSheetFail) {
    fs::path tmp = fs::temp_directory_path() / ("tw_assets_empty_" + std::to_string(::getpid()));
    fs::create_directories(tmp);
    EXPECT_FALSE(assetgen_contact_sheet(tmp.string(), (tmp / "sheet.png").string()));
    fs::remove_all(tmp);
}

TEST(Kv6Encoder, FacesAndNormalsFollowTheVoxels) {
    VoxModel one = vox_new(1, 1, 1);
    vox_set(one, 0, 0, 0, 0x123456);
    std::vector<uint8_t> b = vox_encode_kv6(one);
    Kv6File f;
    std::string error;
    ASSERT_TRUE(kv6_parse(b.data(), b.size(), &f, &error)) << error;
    ASSERT_EQ(f.voxels.size(), 1u);
    EXPECT_EQ(f.voxels[0].faces, 0x3F);
    EXPECT_EQ(f.voxels[0].color, 0x123456u);

    // A solid 3x3x3 cube stores its 26 surface voxels; the top centre faces up (file -z).
    VoxModel cube = vox_new(3, 3, 3);
    vox_box(cube, 0, 2, 0, 2, 0, 2, 0xFFFFFF);
    b = vox_encode_kv6(cube);
    ASSERT_TRUE(kv6_parse(b.data(), b.size(), &f, &error)) << error;
    EXPECT_EQ(f.voxels.size(), 26u);
    EXPECT_EQ(f.face_conflicts, 0);
    bool found = false;
    for (const Kv6Record& v : f.voxels)
        if (v.x == 1 && v.y == 1 && v.z == 0) {
            found = true;
            EXPECT_EQ(v.faces, 0x10);
            float n[3];
            kv6_normal(v.normal, n);
            EXPECT_LT(n[2], -0.9f);
        }
    EXPECT_TRUE(found);
    // Authoring z counts up from the bottom; the file counts down from the top.
    VoxModel low = vox_new(1, 1, 4);
    vox_set(low, 0, 0, 0, 0xFF0000);
    vox_set_pivot(low, 0.5f, 0.5f, 1.0f);
    b = vox_encode_kv6(low);
    ASSERT_TRUE(kv6_parse(b.data(), b.size(), &f, &error)) << error;
    ASSERT_EQ(f.voxels.size(), 1u);
    EXPECT_EQ(f.voxels[0].z, 3);
    EXPECT_FLOAT_EQ(f.zpiv, 3.0f);
}

TEST(Kv6Checker, RejectsBrokenFiles) {
    VoxModel m = vox_new(2, 2, 3);
    vox_box(m, 0, 1, 0, 1, 0, 2, 0x808080);
    const std::vector<uint8_t> good = vox_encode_kv6(m);
    const size_t n = good[28] | good[29] << 8;
    const size_t xlen = 32 + 8 * n, ylen = xlen + 4 * 2;
    struct Case {
        const char* what;
        void (*change)(std::vector<uint8_t>&, size_t, size_t);
    };
    const Case cases[] = {
        {"wrong magic", [](std::vector<uint8_t>& b, size_t, size_t) { b[0] = 'X'; }},
        {"header only", [](std::vector<uint8_t>& b, size_t, size_t) { b.resize(20); }},
        {"truncated tables", [](std::vector<uint8_t>& b, size_t, size_t) { b.resize(b.size() - 1); }},
        {"zero size", [](std::vector<uint8_t>& b, size_t, size_t) { b[4] = 0; }},
        {"huge voxel count", [](std::vector<uint8_t>& b, size_t, size_t) { b[31] = 0x7F; }},
        {"slice count off", [](std::vector<uint8_t>& b, size_t x, size_t) { b[x] ^= 1; }},
        {"column count off", [](std::vector<uint8_t>& b, size_t, size_t y) { b[y] ^= 1; }},
        {"z beyond the column", [](std::vector<uint8_t>& b, size_t, size_t) { b[32 + 4] = 9; }},
        {"z out of order", [](std::vector<uint8_t>& b, size_t, size_t) { b[32 + 8 + 4] = 0; }},
        {"face bits beyond six", [](std::vector<uint8_t>& b, size_t, size_t) { b[32 + 6] |= 0x80; }},
        {"pivot not finite", [](std::vector<uint8_t>& b, size_t, size_t) { b[19] = 0x7F, b[18] = 0xC0; }},
        {"pivot outside", [](std::vector<uint8_t>& b, size_t, size_t) { b[19] = 0x42; }},
    };
    Kv6File f;
    std::string error;
    ASSERT_TRUE(kv6_parse(good.data(), good.size(), &f, &error)) << error;
    for (const Case& c : cases) {
        std::vector<uint8_t> b = good;
        c.change(b, xlen, ylen);
        EXPECT_FALSE(kv6_parse(b.data(), b.size(), &f, &error)) << c.what;
    }
    // Face bits that claim an exposed face between two stored voxels are counted.
    std::vector<uint8_t> b = good;
    b[32 + 6] = 0x3F;
    ASSERT_TRUE(kv6_parse(b.data(), b.size(), &f, &error)) << error;
    EXPECT_GT(f.face_conflicts, 0);
}

TEST(SoftRender, ViewsShowTheFacesTheProgramWouldShade) {
    // One red voxel: from the front the +z face (shade 0.9), from above the top (1.0), from the
    // model's left side (+x) the +x face (0.8); the pixels around stay untouched.
    VoxModel m = vox_new(1, 1, 1);
    vox_set(m, 0, 0, 0, 0xC80000);
    std::vector<uint8_t> b = vox_encode_kv6(m);
    Kv6File f;
    ASSERT_TRUE(kv6_parse(b.data(), b.size(), &f, nullptr));
    std::vector<SoftTri> tris;
    soft_add_model(tris, f, 1.0f, SoftAffine{}, 0);
    EXPECT_EQ(tris.size(), 12u);
    struct Case {
        SoftView view;
        int red;
    };
    const Case cases[] = {{{0, 0}, 180}, {{0, 1.5707964f}, 200}, {{-1.5707964f, 0}, 160}};
    for (const Case& c : cases) {
        Image img = img_new(40, 40, img_rgba(1, 2, 3));
        soft_render(img, 0, 0, 40, 40, tris, c.view, 20.0f);
        EXPECT_EQ(img_get(img, 20, 20), img_rgba(c.red, 0, 0)) << c.view.yaw << " " << c.view.pitch;
        EXPECT_EQ(img_get(img, 2, 2), img_rgba(1, 2, 3));
    }
}
