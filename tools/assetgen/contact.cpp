// The contact sheet: every image of a data directory and three orthographic views of every model,
// rendered in software from the files as written, plus the assembled player and font samples.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "assetgen.h"

// A private copy of the rasteriser: static, so it cannot clash with the program's own.
#define STBTT_STATIC
#define STB_TRUETYPE_IMPLEMENTATION
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#include <stb_truetype.h>
#pragma GCC diagnostic pop

namespace {

constexpr float PI = 3.14159265f;
constexpr uint32_t TEAM_BLUE = 0x2850C8;  // 0xRRGGBB
constexpr uint32_t TEAM_GREEN = 0x30A030;
constexpr uint32_t SHEET_BG = img_rgba(46, 48, 54);
constexpr uint32_t LABEL = img_rgba(230, 230, 230);

struct Tri {
    float v[3][3];
    uint32_t color;  // 0xAABBGGRR
};

struct Affine {
    float m[3][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
};

Affine translate(float x, float y, float z) {
    Affine a;
    a.m[0][3] = x;
    a.m[1][3] = y;
    a.m[2][3] = z;
    return a;
}

void apply(const Affine& a, const float p[3], float out[3]) {
    for (int r = 0; r < 3; r++) out[r] = a.m[r][0] * p[0] + a.m[r][1] * p[1] + a.m[r][2] * p[2] + a.m[r][3];
}

bool read_file(const std::string& path, std::vector<uint8_t>* out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

// Adds the exposed faces of a model as triangles, in model space as the program places voxels
// (x across, y up, z forward), shaded per face as the program does.
void add_model(std::vector<Tri>& tris, const Kv6File& f, float scale, const Affine& xf, uint32_t team) {
    // zpiv as the program keeps it: measured from the bottom.
    float zpiv = float(f.zsiz) - f.zpiv;
    // Faces in face-bit order: corners of the unit cube (x, y, z in model space), and the shade.
    static const int corners[6][4][3] = {
        {{0, 0, 0}, {0, 1, 0}, {0, 1, 1}, {0, 0, 1}},  // -x
        {{1, 0, 0}, {1, 0, 1}, {1, 1, 1}, {1, 1, 0}},  // +x
        {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}},  // file -y: model -z
        {{0, 0, 1}, {0, 1, 1}, {1, 1, 1}, {1, 0, 1}},  // file +y: model +z
        {{0, 1, 0}, {1, 1, 0}, {1, 1, 1}, {0, 1, 1}},  // top: +y
        {{0, 0, 0}, {0, 0, 1}, {1, 0, 1}, {1, 0, 0}},  // bottom: -y
    };
    static const float shade[6] = {0.85f, 0.8f, 0.95f, 0.9f, 1.0f, 0.6f};
    for (const Kv6Record& v : f.voxels) {
        uint32_t rgb = v.color == VOX_TEAM ? team : v.color;
        float base[3] = {scale * (float(v.x) - f.xpiv), scale * (float(f.zsiz - 1 - v.z) - zpiv),
                         scale * (float(v.y) - f.ypiv)};
        for (int b = 0; b < 6; b++) {
            if (!(v.faces & (1 << b))) continue;
            int r = int((rgb >> 16 & 255) * shade[b]), g = int((rgb >> 8 & 255) * shade[b]), bl = int((rgb & 255) * shade[b]);
            float q[4][3];
            for (int c = 0; c < 4; c++) {
                float p[3];
                for (int k = 0; k < 3; k++) p[k] = base[k] + scale * corners[b][c][k];
                apply(xf, p, q[c]);
            }
            Tri t1, t2;
            for (int k = 0; k < 3; k++) {
                t1.v[0][k] = q[0][k], t1.v[1][k] = q[1][k], t1.v[2][k] = q[2][k];
                t2.v[0][k] = q[0][k], t2.v[1][k] = q[2][k], t2.v[2][k] = q[3][k];
            }
            t1.color = t2.color = img_rgba(r, g, bl);
            tris.push_back(t1);
            tris.push_back(t2);
        }
    }
}

// A view: yaw about the vertical axis, then pitch; screen x right, y up, depth towards the viewer.
struct View {
    float yaw, pitch;
};

void project(const View& view, const float p[3], float out[3]) {
    float cy = std::cos(view.yaw), sy = std::sin(view.yaw), cp = std::cos(view.pitch), sp = std::sin(view.pitch);
    float x = cy * p[0] + sy * p[2], z = -sy * p[0] + cy * p[2], y = p[1];
    out[0] = x;
    out[1] = cp * y - sp * z;
    out[2] = sp * y + cp * z;
}

// Draws the triangles into the rectangle with a depth buffer, fitted to it (or at the given pixels per
// unit when ppu > 0). Returns the pixels per unit used.
float render(Image& img, int rx, int ry, int rw, int rh, const std::vector<Tri>& tris, const View& view, float ppu = 0) {
    if (tris.empty()) return ppu;
    std::vector<Tri> p(tris.size());
    float minx = 1e9f, maxx = -1e9f, miny = 1e9f, maxy = -1e9f;
    for (size_t i = 0; i < tris.size(); i++) {
        p[i].color = tris[i].color;
        for (int c = 0; c < 3; c++) {
            project(view, tris[i].v[c], p[i].v[c]);
            minx = std::min(minx, p[i].v[c][0]);
            maxx = std::max(maxx, p[i].v[c][0]);
            miny = std::min(miny, p[i].v[c][1]);
            maxy = std::max(maxy, p[i].v[c][1]);
        }
    }
    if (ppu <= 0) ppu = 0.9f * std::min(rw / std::max(1e-3f, maxx - minx), rh / std::max(1e-3f, maxy - miny));
    float ox = rx + rw / 2.0f - ppu * (minx + maxx) / 2, oy = ry + rh / 2.0f + ppu * (miny + maxy) / 2;
    std::vector<float> depth(size_t(rw) * rh, -1e9f);
    for (const Tri& t : p) {
        float sx[3], sy[3], sz[3];
        for (int c = 0; c < 3; c++) {
            sx[c] = ox + t.v[c][0] * ppu;
            sy[c] = oy - t.v[c][1] * ppu;
            sz[c] = t.v[c][2];
        }
        float area = (sx[1] - sx[0]) * (sy[2] - sy[0]) - (sx[2] - sx[0]) * (sy[1] - sy[0]);
        if (std::fabs(area) < 1e-6f) continue;
        int x0 = std::max(rx, int(std::floor(std::min({sx[0], sx[1], sx[2]})))),
            x1 = std::min(rx + rw - 1, int(std::ceil(std::max({sx[0], sx[1], sx[2]})))),
            y0 = std::max(ry, int(std::floor(std::min({sy[0], sy[1], sy[2]})))),
            y1 = std::min(ry + rh - 1, int(std::ceil(std::max({sy[0], sy[1], sy[2]}))));
        for (int y = y0; y <= y1; y++)
            for (int x = x0; x <= x1; x++) {
                float px = x + 0.5f, py = y + 0.5f;
                float w0 = ((sx[1] - px) * (sy[2] - py) - (sx[2] - px) * (sy[1] - py)) / area;
                float w1 = ((sx[2] - px) * (sy[0] - py) - (sx[0] - px) * (sy[2] - py)) / area;
                float w2 = 1 - w0 - w1;
                if (w0 < -1e-4f || w1 < -1e-4f || w2 < -1e-4f) continue;
                float z = w0 * sz[0] + w1 * sz[1] + w2 * sz[2];
                float& d = depth[size_t(y - ry) * rw + (x - rx)];
                if (z < d - 1e-5f) continue;
                d = z;
                img_set(img, x, y, t.color);
            }
    }
    return ppu;
}

void checker(Image& img, int x, int y, int w, int h) {
    for (int j = 0; j < h; j++)
        for (int i = 0; i < w; i++)
            img_set(img, x + i, y + j, ((i / 8 + j / 8) & 1) ? img_rgba(150, 150, 156) : img_rgba(110, 110, 116));
}

std::string upper(std::string s) {
    for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// Text in a TrueType font at a pixel height.
int font_line(Image& img, const std::vector<uint8_t>& ttf, int x, int y, float px, const std::string& text, uint32_t color) {
    stbtt_fontinfo info;
    if (ttf.empty() || !stbtt_InitFont(&info, ttf.data(), stbtt_GetFontOffsetForIndex(ttf.data(), 0))) return 0;
    float sc = stbtt_ScaleForPixelHeight(&info, px);
    int ascent, descent, gap;
    stbtt_GetFontVMetrics(&info, &ascent, &descent, &gap);
    float pen = float(x);
    int base = y + int(std::lround(ascent * sc));
    for (char ch : text) {
        int adv, lsb, x0, y0, x1, y1;
        stbtt_GetCodepointHMetrics(&info, ch, &adv, &lsb);
        stbtt_GetCodepointBitmapBox(&info, ch, sc, sc, &x0, &y0, &x1, &y1);
        int w = x1 - x0, h = y1 - y0;
        if (w > 0 && h > 0) {
            std::vector<unsigned char> bmp(size_t(w) * h);
            stbtt_MakeCodepointBitmap(&info, bmp.data(), w, h, w, sc, sc, ch);
            for (int j = 0; j < h; j++)
                for (int i = 0; i < w; i++)
                    img_blend(img, int(pen) + x0 + i, base + y0 + j, color, bmp[size_t(j) * w + i] / 255.0f);
        }
        pen += adv * sc;
    }
    return int(pen) - x;
}

}  // namespace

bool assetgen_contact_sheet(const std::string& data_dir, const std::string& out_png) {
    namespace fs = std::filesystem;
    const int W = 1800;
    Image sheet = img_new(W, 4200, SHEET_BG);
    int y = 12;
    bool ok = true;
    img_text(sheet, 16, y, 3, "TARNWICK DATA FILES: " + upper(data_dir), LABEL);
    y += 40;

    // Images: large ones fitted into 300 px, small ones enlarged four times and at their HUD size.
    std::vector<std::pair<std::string, Image>> large, small;
    for (const std::string& name : assetgen_images) {
        Image img;
        if (!img_load_png((fs::path(data_dir) / name).string(), &img)) {
            std::fprintf(stderr, "contact sheet: cannot decode %s\n", name.c_str());
            ok = false;
            continue;
        }
        (std::max(img.width, img.height) > 64 ? large : small).emplace_back(name, std::move(img));
    }
    int x = 16;
    for (auto& [name, img] : large) {
        if (x + 310 > W) {
            x = 16;
            y += 340;
        }
        checker(sheet, x, y, 300, 300);
        img_blit_fit(sheet, img, x, y, 300, 300);
        img_text(sheet, x, y + 306, 2, upper(name.substr(4)) + " " + std::to_string(img.width) + "X" + std::to_string(img.height), LABEL);
        x += 320;
    }
    y += 340;
    x = 16;
    for (auto& [name, img] : small) {
        if (x + 200 > W) {
            x = 16;
            y += 180;
        }
        checker(sheet, x, y, 128, 128);
        img_blit_fit(sheet, img, x, y, 128, 128);
        // At the size the HUD draws it, over a dark and a bright backdrop.
        int hud = name == "png/target.png" ? 16 : 32;
        img_fill_rect(sheet, x + 136, y, x + 136 + hud + 8, y + hud + 8, img_rgba(30, 60, 40));
        img_fill_rect(sheet, x + 136, y + hud + 12, x + 136 + hud + 8, y + 2 * hud + 20, img_rgba(190, 200, 220));
        Image tinted = img;
        img_blit_fit(sheet, tinted, x + 140, y + 4, hud, hud);
        img_blit_fit(sheet, tinted, x + 140, y + hud + 16, hud, hud);
        img_text(sheet, x, y + 134, 2, upper(name.substr(4)), LABEL);
        x += 210;
    }
    y += 180;

    // Models: front, side and three-quarter views.
    std::vector<std::pair<std::string, Kv6File>> models;
    for (const AssetModel& m : assetgen_models) {
        std::vector<uint8_t> bytes;
        Kv6File f;
        std::string err;
        std::string path = (fs::path(data_dir) / "kv6" / (std::string(m.name) + ".kv6")).string();
        if (!read_file(path, &bytes) || !kv6_parse(bytes.data(), bytes.size(), &f, &err)) {
            std::fprintf(stderr, "contact sheet: %s: %s\n", path.c_str(), err.c_str());
            ok = false;
            continue;
        }
        models.emplace_back(m.name, std::move(f));
    }
    const View front{0, 0}, side{-PI / 2, 0}, three_quarter{-0.7f, 0.45f};
    x = 16;
    for (auto& [name, f] : models) {
        if (x + 440 > W) {
            x = 16;
            y += 175;
        }
        std::vector<Tri> tris;
        add_model(tris, f, 1.0f, Affine{}, TEAM_BLUE);
        const View* views[3] = {&front, &side, &three_quarter};
        for (int v = 0; v < 3; v++) {
            img_fill_rect(sheet, x + 140 * v, y, x + 140 * v + 134, y + 134, img_rgba(70, 74, 84));
            render(sheet, x + 140 * v, y, 134, 134, tris, *views[v]);
        }
        char dims[64];
        std::snprintf(dims, sizeof dims, " %uX%uX%u %zu", f.xsiz, f.ysiz, f.zsiz, f.voxels.size());
        img_text(sheet, x, y + 140, 2, upper(name) + dims, LABEL);
        x += 440;
    }
    y += 185;

    // The player as the renderer stacks it (units of blocks; forward is +z), standing and crouched,
    // holding each item, beside a one-block cube and the ground.
    auto find = [&](const std::string& n) -> const Kv6File* {
        for (auto& [name, f] : models)
            if (name == n) return &f;
        return nullptr;
    };
    img_text(sheet, 16, y, 3, "ASSEMBLED PLAYER: STANDING, CROUCHED, DEAD (GROUND AND ONE BLOCK FOR SCALE)", LABEL);
    y += 34;
    const char* held[4] = {"semi", "smg", "shotgun", "spade"};
    for (int pose = 0; pose < 2; pose++) {
        bool crouch = pose == 1;
        x = 16;
        for (int item = 0; item < 4; item++) {
            const Kv6File *head = find("playerhead"), *torso = find(crouch ? "playertorsoc" : "playertorso"),
                          *leg = find(crouch ? "playerlegc" : "playerleg"), *arms = find("playerarms"),
                          *tool = find(held[item]);
            if (!head || !torso || !leg || !arms || !tool) break;
            std::vector<Tri> tris;
            uint32_t team = item % 2 ? TEAM_GREEN : TEAM_BLUE;
            add_model(tris, *head, 0.1f, Affine{}, team);
            add_model(tris, *torso, 0.1f, Affine{}, team);
            float lx = (float(torso->xsiz) - float(leg->xsiz)) * 0.05f, tz = float(torso->zsiz) * 0.1f;
            for (int s = -1; s <= 1; s += 2) {
                Affine at = crouch ? translate(s * lx, -0.6f * tz, -0.75f * tz) : translate(s * lx, -tz, 0);
                add_model(tris, *leg, 0.1f, at, team);
            }
            float arm_y = crouch ? -0.1f : -0.2f;
            add_model(tris, *arms, 0.1f, translate(0, arm_y, 0), team);
            add_model(tris, *tool, 0.05f, translate(-0.34f, arm_y, 1.0f), team);
            // Reference: the ground (2.1 below the neck standing, 1.15 crouched) and a block beside.
            float ground = crouch ? -1.15f : -2.1f;
            VoxModel cube = vox_new(1, 1, 1);
            vox_set(cube, 0, 0, 0, 0x8A8A8A);
            std::vector<uint8_t> cb = vox_encode_kv6(cube);
            Kv6File cf;
            kv6_parse(cb.data(), cb.size(), &cf, nullptr);
            cf.xpiv = cf.ypiv = 0;
            cf.zpiv = 1;  // bottom at the origin
            add_model(tris, cf, 1.0f, translate(1.0f, ground, -0.5f), team);
            VoxModel floor = vox_new(1, 1, 1);
            vox_set(floor, 0, 0, 0, 0x5A7040);
            std::vector<uint8_t> fb = vox_encode_kv6(floor);
            Kv6File ff;
            kv6_parse(fb.data(), fb.size(), &ff, nullptr);
            ff.xpiv = ff.ypiv = 0.5f;
            ff.zpiv = 0;  // top at the origin
            Affine flat = translate(0, ground, 0.5f);
            flat.m[0][0] = 3.0f;
            flat.m[2][2] = 3.0f;
            flat.m[1][1] = 0.1f;
            add_model(tris, ff, 1.0f, flat, team);
            const View* views[3] = {&front, &side, &three_quarter};
            for (int v = 0; v < 3; v++) {
                img_fill_rect(sheet, x + 142 * v, y, x + 142 * v + 138, y + 200, img_rgba(120, 150, 190));
                render(sheet, x + 142 * v, y, 138, 200, tris, *views[v], 58.0f);
            }
            img_text(sheet, x, y + 206, 2, upper(std::string(crouch ? "crouched " : "standing ") + held[item]), LABEL);
            x += 440;
        }
        y += 232;
    }
    if (const Kv6File* d = find("playerdead")) {
        std::vector<Tri> tris;
        add_model(tris, *d, 0.1f, Affine{}, TEAM_BLUE);
        const View* views[3] = {&front, &side, &three_quarter};
        for (int v = 0; v < 3; v++) {
            img_fill_rect(sheet, 16 + 190 * v, y, 16 + 190 * v + 184, y + 120, img_rgba(120, 150, 190));
            render(sheet, 16 + 190 * v, y, 184, 120, tris, *views[v], 58.0f);
        }
        img_text(sheet, 16, y + 126, 2, "DEAD", LABEL);
        y += 150;
    }

    // Fonts at the sizes the HUD asks for (Terminal drawn 1.5 times larger).
    for (const AssetFont& font : assetgen_fonts) {
        std::vector<uint8_t> ttf;
        if (!read_file((fs::path(data_dir) / font.target).string(), &ttf)) {
            std::fprintf(stderr, "contact sheet: cannot read %s\n", font.target);
            ok = false;
            continue;
        }
        bool terminal = std::string(font.target).find("Terminal") != std::string::npos;
        img_text(sheet, 16, y, 2, upper(font.target) + " (" + upper(font.package) + ")", LABEL);
        y += 22;
        for (float size : {8.0f, 18.0f, 27.0f, 53.0f}) {
            float px = terminal ? size * 1.5f : size;
            font_line(sheet, ttf, 16, y, px, "Press 1 to join Blue Team  PING: 42ms  30-120  The quick brown fox {}[]#@", img_rgba(255, 255, 255));
            y += int(px * 1.2f) + 4;
        }
        y += 10;
    }

    sheet.height = std::min(sheet.height, y + 10);
    sheet.pixels.resize(size_t(sheet.width) * sheet.height);
    return img_save_png(sheet, out_png) && ok;
}
