/*
 * Writes the program's data files below one output folder. Two tables here name the sounds and
 * fonts, and the image and model tables are declared in the header. The writer walks them in turn:
 * images, icons, models and sounds are generated in memory and then saved, while fonts are copied
 * from the installed system packages together with their licences. Folders come first, since the
 * later steps only open files inside them.
 */
#include "assetgen.h"

#include "platform/window.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>

// Each name serves twice: as the key given to synth_effect and as the stem of the file in wav/, so
// a rename has to be made in both places.
const std::vector<std::string> assetgen_sounds = {
    "footstep1", "footstep2", "footstep3", "footstep4", "wade1", "wade2", "wade3", "wade4",
    "jump", "land", "waterjump", "waterland", "explode", "waterexplode", "grenadebounce", "pin",
    "fallhurt", "pickup", "horn", "semishoot", "semireload", "smgshoot", "smgreload", "shotgunshoot",
    "shotgunreload", "cock", "hitground", "hitplayer", "build", "woosh", "whack", "death",
    "beep1", "beep2", "switch", "empty", "intro", "debris", "bounce", "impact",
};

// The copy takes the target's name whatever the source is: fonts/Fixedsys.ttf holds the bytes of
// ProggyTiny.ttf.
const std::vector<AssetFont> assetgen_fonts = {
    {"fonts/Fixedsys.ttf", "/usr/share/fonts/truetype/proggy/ProggyTiny.ttf", "fonts-proggy", "MIT"},
    {"fonts/Terminal.ttf", "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf", "fonts-dejavu-core",
     "Bitstream Vera Fonts licence (DejaVu changes in the public domain)"},
};

std::string assetgen_font_licence(const AssetFont& font) {
    return std::string("licences/") + font.package + ".copyright";
}

namespace {

bool write_bytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    // A failed open or write leaves the stream in a failed state, and flushing first brings out
    // errors still hidden in the buffer, such as a full disk.
    return bool(out.flush());
}

}  // namespace

int assetgen_write_all(const std::string& out_dir) {
    namespace fs = std::filesystem;
    int failures = 0;
    std::error_code ec;
    // Creating png/ui creates png as well. A folder that already exists is no error, so a run can
    // be repeated over old output.
    for (const char* sub : {"png/ui", "kv6", "wav", "fonts", "icons", "licences"}) {
        fs::create_directories(fs::path(out_dir) / sub, ec);
        if (ec) {
            std::fprintf(stderr, "assetgen: cannot create %s/%s: %s\n", out_dir.c_str(), sub, ec.message().c_str());
            // Without its folder a whole group would fail, so the run ends here, before any file
            // is written.
            return 1;
        }
    }
    for (const std::string& name : assetgen_images) {
        fs::path path = fs::path(out_dir) / name;
        if (!img_save_png(assetgen_image(name), path.string())) {
            std::fprintf(stderr, "assetgen: cannot write %s\n", path.c_str());
            failures++;
        }
    }
    for (int size : WINDOW_ICON_SIZES) {
        fs::path path = fs::path(out_dir) / assetgen_icon_path(size);
        if (!img_save_png(assetgen_icon(size), path.string())) {
            std::fprintf(stderr, "assetgen: cannot write %s\n", path.c_str());
            failures++;
        }
    }
    for (const AssetModel& model : assetgen_models) {
        fs::path path = fs::path(out_dir) / "kv6" / (std::string(model.name) + ".kv6");
        if (!write_bytes(path, vox_encode_kv6(assetgen_model(model.name)))) {
            std::fprintf(stderr, "assetgen: cannot write %s\n", path.c_str());
            failures++;
        }
    }
    for (const std::string& name : assetgen_sounds) {
        fs::path path = fs::path(out_dir) / "wav" / (name + ".wav");
        if (!synth_write_wav(synth_effect(name), path.string())) {
            std::fprintf(stderr, "assetgen: cannot write %s\n", path.c_str());
            failures++;
        }
    }
    for (const AssetFont& font : assetgen_fonts) {
        fs::path path = fs::path(out_dir) / font.target;
        // With ec passed, a missing package is counted instead of throwing, and the loop goes on.
        fs::copy_file(font.source, path, fs::copy_options::overwrite_existing, ec);
        if (ec) {
            std::fprintf(stderr, "assetgen: cannot copy %s (package %s) to %s: %s\n", font.source, font.package,
                         path.c_str(), ec.message().c_str());
            failures++;
        }
        // The font's licence goes with it: the copyright file of its package.
        const fs::path copyright = fs::path("/usr/share/doc") / font.package / "copyright";
        path = fs::path(out_dir) / assetgen_font_licence(font);
        // Tried even when the font copy failed, so one absent package can add two failures. The
        // call sets ec afresh, so the earlier error does not carry over.
        fs::copy_file(copyright, path, fs::copy_options::overwrite_existing, ec);
        if (ec) {
            std::fprintf(stderr, "assetgen: cannot copy %s to %s: %s\n", copyright.c_str(), path.c_str(),
                         ec.message().c_str());
            failures++;
        }
    }
    return failures;
}
