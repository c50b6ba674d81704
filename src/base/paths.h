#pragma once
// Where the program's files live. The data it ships (models, images, sounds, fonts, maps) is found
// beside its executable, so that an install can be moved as a whole; the user's own files live in the
// XDG base folders, or all in one home folder (--home DIR, or TARNWICK_HOME). Nothing is ever written
// into the working directory.
//
// Until paths_set is called (tests, tools) the folders are those of a home folder "." and the data is
// in the working directory: "config.ini", "cache/", "logs/" and "kv6/" as they stand there.
#include <string>

enum PathsFolder {
    PATHS_ASSETS = 0, // the shipped data, read only
    PATHS_CONFIG = 1, // config.ini
    PATHS_CACHE = 2,  // the downloaded maps
    PATHS_DATA = 3,   // logs/, screenshots/, demos/
    PATHS_FOLDER_COUNT = 4,
};

// The folder under each XDG base folder, and the variable that names a home folder instead.
constexpr const char* PATHS_PROGRAM = "tarnwick";
constexpr const char* PATHS_HOME_VARIABLE = "TARNWICK_HOME";
// The data lies in the first of these (relative to the executable's folder) that holds this folder:
// installed, then the build tree's runnable directory.
constexpr const char* PATHS_INSTALLED_ASSETS = "../share/tarnwick";
constexpr const char* PATHS_ASSETS_MARK = "kv6";
// Inside a home folder the maps have a folder of their own; config.ini and the data folders sit in it.
constexpr const char* PATHS_HOME_CACHE = "cache";

struct PathsRoots {
    std::string folder[PATHS_FOLDER_COUNT];
};

// What the folders of a run follow from.
struct PathsSource {
    const char* executable;  // the program's own file, links resolved
    const char* home;        // --home DIR, or nullptr
    const char* working_dir; // makes a relative home absolute
    const char* (*env)(const char* name); // the environment (nullptr: getenv)
    const char* account_home;             // the account's home folder, for a missing HOME (or nullptr)
};

// The folders for a run: --home, else TARNWICK_HOME, puts every user file in that folder; otherwise
// XDG_CONFIG_HOME, XDG_CACHE_HOME and XDG_DATA_HOME (each only when absolute, as the XDG rules want)
// or ~/.config, ~/.cache and ~/.local/share, each with a "tarnwick" folder. False with the reason in
// error when the data is nowhere beside the executable or no home folder is known.
bool paths_resolve(const PathsSource& source, PathsRoots* roots, std::string* error);
// The folders of this process (the computer's own account and executable); see paths_resolve.
bool paths_resolve_process(const char* home_option, PathsRoots* roots, std::string* error);
void paths_set(const PathsRoots& roots);

const char* paths_folder(PathsFolder folder);
// name inside the folder; an absolute name stays as it is.
std::string paths_file(PathsFolder folder, const char* name);
// A data file the program ships, by its name within the data ("kv6/playerhead.kv6").
std::string paths_asset(const char* name);

// Creates the folder with the missing folders above it (private ones, 0700, as the XDG rules ask).
// False, with an ERROR line naming the folder and the reason, when there is no folder there afterwards.
bool paths_make(const std::string& folder);
