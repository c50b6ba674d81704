#pragma once
// The program's data files: every image, voxel model and sound effect, drawn, built and synthesised
// here, plus the two fonts copied from the system's font packages.
#include <string>
#include <vector>

#include "image.h"
#include "vox.h"
#include "synth.h"

struct AssetModel {
    const char* name;  // "playerhead" for "kv6/playerhead.kv6"
    float scale;       // world size of one voxel as the program draws it
    bool team;         // has voxels drawn in the team colour
};

struct AssetFont {
    const char* target;   // path below the data directory
    const char* source;   // installed font file
    const char* package;  // Debian package shipping it
    const char* licence;
};

extern const std::vector<std::string> assetgen_images;  // "png/splash.png", ...
extern const std::vector<AssetModel> assetgen_models;
extern const std::vector<std::string> assetgen_sounds;  // "footstep1", ... for "wav/footstep1.wav"
extern const std::vector<AssetFont> assetgen_fonts;
// Where the licence of a font lies below the data directory: its package's copyright file,
// "licences/<package>.copyright".
std::string assetgen_font_licence(const AssetFont& font);

// Draws the image stored at the given data path ("png/health.png"); an empty image for unknown paths.
Image assetgen_image(const std::string& path);
// Builds the model of that name; an empty model for unknown names.
VoxModel assetgen_model(const std::string& name);
const AssetModel* assetgen_find_model(const std::string& name);

// The program's icon, one image for each of the window's sizes (WINDOW_ICON_SIZES), stored at
// assetgen_icon_path below the data directory; the window shows them and an install puts them among
// the desktop's icons.
Image assetgen_icon(int size);
std::string assetgen_icon_path(int size);  // "icons/tarnwick-48.png"

// Writes every data file below out_dir, creating the folders. Returns the number of files that could
// not be written (0 on success); each failure is reported on stderr.
int assetgen_write_all(const std::string& out_dir);

// Renders every image and every model of a data directory (read back from the files) into one PNG.
bool assetgen_contact_sheet(const std::string& data_dir, const std::string& out_png);
