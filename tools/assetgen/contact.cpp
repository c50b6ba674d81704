// The contact sheet: every image of a data directory and three orthographic views of every model,
// rendered in software from the files as written, plus the assembled player and font samples.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "assetgen.h"
#include "softrender.h"

#include <ft2build.h>
#include FT_FREETYPE_H

namespace {

constexpr float PI = 3.14159265f;
// Team colours keep red in the high byte, whereas the img_rgba values below keep it in the low
// byte, the order img_save_png writes. The two kinds must not be swapped.
constexpr uint32_t TEAM_BLUE = 0x2850C8;  // 0xRRGGBB
constexpr uint32_t TEAM_GREEN = 0x30A030;
constexpr uint32_t SHEET_BG = img_rgba(46, 48, 54);
constexpr uint32_t LABEL = img_rgba(230, 230, 230);

// False means the file could not be opened, and out is then left as it was. An empty file gives
// true with an empty vector, so callers have to cope with zero bytes.
bool read_file(const std::string& path, std::vector<uint8_t>* out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

// Squares are 8 pixels wide and counted from the area's own corner, so each cell shows the same
// pattern wherever it lands. The pattern makes transparent parts of an image visible, since
// img_blit_fit blends over it.
void checker(Image& img, int x, int y, int w, int h) {
    for (int j = 0; j < h; j++)
        for (int i = 0; i < w; i++)
            img_set(img, x + i, y + j, ((i / 8 + j / 8) & 1) ? img_rgba(150, 150, 156) : img_rgba(110, 110, 116));
}

std::string upper(std::string s) {
    // The cast matters because toupper is undefined for negative values, which a plain char can
    // hold.
    for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// Text in a TrueType font at a pixel height (highest ascender to lowest descender, as the game sizes it).
int font_line(Image& img, const std::vector<uint8_t>& ttf, int x, int y, float px, const std::string& text, uint32_t color) {
    // The library is set up on the first call and kept for the later ones. The return value is the
    // width advanced in pixels, or 0 when the library or font cannot be used.
    static FT_Library library = nullptr;
    if (!library && FT_Init_FreeType(&library) != 0) return 0;
    FT_Face face;
    if (ttf.empty() || FT_New_Memory_Face(library, ttf.data(), FT_Long(ttf.size()), 0, &face) != 0) return 0;
    // FreeType takes this size in 1/64 pixels, so 18 px is passed as 1152. A width of 0 makes the
    // horizontal scale follow the vertical one.
    FT_Size_RequestRec request = {FT_SIZE_REQUEST_TYPE_REAL_DIM, 0, FT_Long(std::lround(px * 64)), 0, 0};
    if (FT_Request_Size(face, &request) != 0) {
        FT_Done_Face(face);
        return 0;
    }
    // The pen stays fractional because advances are in 1/64 pixels; rounding after each letter
    // would add up to visible drift along the line.
    float pen = float(x);
    // The caller's y is the top of the line, while glyphs are placed from the baseline, so the
    // ascender is added once here.
    int base = y + int(std::lround(face->size->metrics.ascender / 64.0));
    for (char ch : text) {
        // Each byte is taken as one character code, which suits the ASCII samples used here. The
        // load also overwrites the face's single glyph slot, so a glyph must be blended and its
        // advance read before the next turn of the loop.
        if (FT_Load_Char(face, FT_ULong(static_cast<unsigned char>(ch)), FT_LOAD_RENDER) != 0) continue;
        const FT_GlyphSlot g = face->glyph;
        const FT_Bitmap& bmp = g->bitmap;
        // A space has no bitmap and fails this test, but the pen below still moves on.
        if (bmp.pixel_mode == FT_PIXEL_MODE_GRAY && bmp.pitch > 0)
            for (unsigned j = 0; j < bmp.rows; j++)
                for (unsigned i = 0; i < bmp.width; i++)
                    img_blend(img, int(pen) + g->bitmap_left + int(i), base - g->bitmap_top + int(j), color,
                              bmp.buffer[size_t(j) * unsigned(bmp.pitch) + i] / 255.0f);
        pen += g->advance.x / 64.0f;
    }
    // The face reads straight from the ttf bytes, which FreeType does not copy, so it must be
    // released while the caller's vector is still alive.
    FT_Done_Face(face);
    return int(pen) - x;
}

}  // namespace

bool assetgen_contact_sheet(const std::string& data_dir, const std::string& out_png) {
    namespace fs = std::filesystem;
    const int W = 1800;
    // The height is a generous guess, cut to the used part at the end. y is the cursor that each
    // section moves down; anything drawn past the bottom edge is clipped by the image functions.
    Image sheet = img_new(W, 4200, SHEET_BG);
    int y = 12;
    bool ok = true;
    img_text(sheet, 16, y, 3, "TARNWICK DATA FILES: " + upper(data_dir), LABEL);
    y += 40;

    // Images: large ones fitted into 300 px, small ones enlarged four times and at their HUD size.
    std::vector<std::pair<std::string, Image>> large, small;
    for (const std::string& name : assetgen_images) {
        Image img;
        // An image that cannot be decoded makes the result false but does not stop the sheet, so
        // the others can still be looked at.
        if (!img_load_png((fs::path(data_dir) / name).string(), &img)) {
            std::fprintf(stderr, "contact sheet: cannot decode %s\n", name.c_str());
            ok = false;
            continue;
        }
        (std::max(img.width, img.height) > 64 ? large : small).emplace_back(name, std::move(img));
    }
    int x = 16;
    for (auto& [name, img] : large) {
        // A column takes 320 pixels, so the starts are 16, 336, 656, 976 and 1296; the next, 1616,
        // would end at 1926 and wraps.
        if (x + 310 > W) {
            x = 16;
            y += 340;
        }
        checker(sheet, x, y, 300, 300);
        img_blit_fit(sheet, img, x, y, 300, 300);
        // substr(4) drops the leading "png/". A name shorter than four characters would throw.
        img_text(sheet, x, y + 306, 2, upper(name.substr(4)) + " " + std::to_string(img.width) + "X" + std::to_string(img.height), LABEL);
        x += 320;
    }
    // The loop moves y only when it wraps, so the last row has to be closed here or the small
    // images would cover it.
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
        // With hud at 32 the dark panel covers rows 0 to 39 and the bright one rows 44 to 83, each
        // leaving a 4-pixel border around the image.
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
        if (!read_file(path, &bytes)) err = "cannot read";
        // Parsing is skipped once err is set, so the "cannot read" message is not replaced by a
        // complaint about empty data.
        if (!err.empty() || !kv6_parse(bytes.data(), bytes.size(), &f, &err)) {
            std::fprintf(stderr, "contact sheet: %s: %s\n", path.c_str(), err.c_str());
            ok = false;
            continue;
        }
        models.emplace_back(m.name, std::move(f));
    }
    // The angles are in radians: -PI / 2 is a quarter turn, while 0.7 and 0.45 are about 40 and 26
    // degrees.
    const SoftView front{0, 0}, side{-PI / 2, 0}, three_quarter{-0.7f, 0.45f};
    x = 16;
    for (auto& [name, f] : models) {
        if (x + 440 > W) {
            x = 16;
            y += 175;
        }
        std::vector<SoftTri> tris;
        // The triangles are built once per model and then drawn from three directions; only the
        // view changes.
        soft_add_model(tris, f, 1.0f, SoftAffine{}, TEAM_BLUE);
        const SoftView* views[3] = {&front, &side, &three_quarter};
        for (int v = 0; v < 3; v++) {
            img_fill_rect(sheet, x + 140 * v, y, x + 140 * v + 134, y + 134, img_rgba(70, 74, 84));
            soft_render(sheet, x + 140 * v, y, 134, 134, tris, *views[v]);
        }
        char dims[64];
        // The buffer holds the worst case: three 10-digit numbers, a 20-digit count and four
        // separators make 54 characters plus the terminator.
        std::snprintf(dims, sizeof dims, " %uX%uX%u %zu", f.xsiz, f.ysiz, f.zsiz, f.voxels.size());
        img_text(sheet, x, y + 140, 2, upper(name) + dims, LABEL);
        x += 440;
    }
    y += 185;

    // The player as the renderer stacks it (units of blocks; forward is +z), standing and crouched,
    // holding each item, beside a one-block cube and the ground.
    auto find = [&](const std::string& n) -> const Kv6File* {
        // The pointer returned leads into the models vector, so nothing may be added to that
        // vector from here on. A model that failed to load is simply not found and gives null.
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
            std::vector<SoftTri> tris;
            uint32_t team = item % 2 ? TEAM_GREEN : TEAM_BLUE;
            // When the player cannot be assembled the rest of the row stays blank, but y still
            // moves on below.
            if (!soft_add_player(tris, find, crouch, held[item], team, &SOFT_LIGHT_FACING_EAST)) break;
            // Reference: the ground (2.1 below the neck standing, 1.15 crouched) and a block beside.
            float ground = crouch ? -1.15f : -2.1f;
            VoxModel cube = vox_new(1, 1, 1);
            vox_set(cube, 0, 0, 0, 0x8A8A8A);
            // Encoding and parsing the cube gives it the same Kv6File form as the models read from
            // disk, so soft_add_model can take both.
            std::vector<uint8_t> cb = vox_encode_kv6(cube);
            Kv6File cf;
            kv6_parse(cb.data(), cb.size(), &cf, nullptr);
            // The pivot is the point placed at the translation. Voxel z grows downwards, so a zpiv
            // of 1 is the underside of this one-voxel cube and makes it stand on the ground.
            cf.xpiv = cf.ypiv = 0;
            cf.zpiv = 1;  // bottom at the origin
            soft_add_model(tris, cf, 1.0f, soft_translate(0.9f, ground, -1.6f), team);
            VoxModel floor = vox_new(1, 1, 1);
            vox_set(floor, 0, 0, 0, 0x5A7040);
            std::vector<uint8_t> fb = vox_encode_kv6(floor);
            Kv6File ff;
            kv6_parse(fb.data(), fb.size(), &ff, nullptr);
            ff.xpiv = ff.ypiv = 0.5f;
            ff.zpiv = 0;  // top at the origin
            // Overwriting the diagonal stretches the single voxel to 3 by 3.4 blocks and flattens
            // it to 0.1. With the pivot on its top face, the thinning leaves the surface at ground
            // height.
            SoftAffine flat = soft_translate(0, ground, -0.3f);
            flat.m[0][0] = 3.0f;
            flat.m[2][2] = 3.4f;
            flat.m[1][1] = 0.1f;
            soft_add_model(tris, ff, 1.0f, flat, team);
            const SoftView* views[3] = {&front, &side, &three_quarter};
            for (int v = 0; v < 3; v++) {
                img_fill_rect(sheet, x + 142 * v, y, x + 142 * v + 138, y + 200, img_rgba(120, 150, 190));
                soft_render(sheet, x + 142 * v, y, 138, 200, tris, *views[v], 44.0f);
            }
            img_text(sheet, x, y + 206, 2, upper(std::string(crouch ? "crouched " : "standing ") + held[item]), LABEL);
            x += 440;
        }
        y += 232;
    }
    // Without this model the section is left out and takes no space, as y moves only inside the
    // block.
    if (const Kv6File* d = find("playerdead")) {
        std::vector<SoftTri> tris;
        soft_add_model(tris, *d, 0.1f, SoftAffine{}, TEAM_BLUE, &SOFT_LIGHT_FACING_EAST);
        const SoftView* views[3] = {&front, &side, &three_quarter};
        for (int v = 0; v < 3; v++) {
            img_fill_rect(sheet, 16 + 190 * v, y, 16 + 190 * v + 184, y + 120, img_rgba(120, 150, 190));
            soft_render(sheet, 16 + 190 * v, y, 184, 120, tris, *views[v], 58.0f);
        }
        img_text(sheet, 16, y + 126, 2, "DEAD", LABEL);
        y += 150;
    }

    // First person as the program draws it at 800 x 600 with the default 70 degrees: the item alone
    // (the default), then with the arms (the show_held_item setting), lit as the program lights a
    // player facing east under open sky.
    const char* fp_items[6] = {"semi", "smg", "shotgun", "spade", "block", "grenade"};
    for (int with_arms = 0; with_arms < 2; with_arms++) {
        img_text(sheet, 16, y, 3, with_arms ? "FIRST PERSON WITH SHOW_HELD_ITEM (ARMS)" : "FIRST PERSON (70 DEGREES, 4:3)", LABEL);
        y += 34;
        x = 16;
        // Six cells at 292 pixels start at 16 and end at 1756, inside the sheet, so this row needs
        // no wrapping.
        for (const char* item : fp_items) {
            std::vector<SoftTri> tris;
            if (!soft_add_first_person(tris, find, item, with_arms != 0, TEAM_BLUE, &SOFT_LIGHT_FACING_EAST)) break;
            // The sky fills the whole cell first, then the ground covers the lower half, putting
            // the horizon at row 105 of 210.
            img_fill_rect(sheet, x, y, x + 280, y + 210, img_rgba(128, 232, 255));
            img_fill_rect(sheet, x, y + 105, x + 280, y + 210, img_rgba(90, 120, 70));
            // 280 x 210 has the same 4:3 shape as 800 x 600, so with the same angle the item takes
            // the same share of the view.
            soft_render_eye(sheet, x, y, 280, 210, tris, 70.0f);
            // The cross-hair, to judge how much of the view the item takes.
            img_fill_rect(sheet, x + 136, y + 104, x + 144, y + 106, img_rgba(255, 255, 255));
            // Both bars are centred on (140, 105), the middle of the cell.
            img_fill_rect(sheet, x + 139, y + 101, x + 141, y + 109, img_rgba(255, 255, 255));
            img_text(sheet, x, y + 216, 2, upper(item), LABEL);
            x += 292;
        }
        y += 246;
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
            // Line spacing grows with the drawn size: 27 px moves down 32 + 4 = 36 pixels.
            y += int(px * 1.2f) + 4;
        }
        y += 10;
    }

    // Rows are stored from the top down, so dropping the unused ones only needs a smaller height
    // and a shorter vector. The height goes first because the new length is computed from it.
    sheet.height = std::min(sheet.height, y + 10);
    sheet.pixels.resize(size_t(sheet.width) * sheet.height);
    // Saving comes before the test of ok, so the sheet is written even when some input failed to
    // load.
    return img_save_png(sheet, out_png) && ok;
}
