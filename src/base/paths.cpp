/*
 * Decides which folders hold the game's data, configuration, cache and saved data, and builds file
 * names inside them. paths_resolve works only from the PathsSource it is given, and
 * paths_resolve_process fills one from the running process. Neither changes the folders in use:
 * the caller passes the result to paths_set, and paths_folder, paths_file and paths_asset answer
 * from it afterwards. Until then they use the working-directory layout.
 */
#include "base/paths.h"

#include "base/file.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>

namespace {

namespace fs = std::filesystem;

// A home folder "." in the working directory, with the data beside it: the layout tests and tools use.
PathsRoots roots_in_use = {{".", ".", PATHS_HOME_CACHE, "."}};

struct XdgFolder {
    PathsFolder folder;
    const char* variable;
    const char* fallback; // under the home folder
};
// The assets folder has no row here because find_assets fills it in.
constexpr XdgFolder XDG_FOLDERS[] = {
    {PATHS_CONFIG, "XDG_CONFIG_HOME", ".config"},
    {PATHS_CACHE, "XDG_CACHE_HOME", ".cache"},
    {PATHS_DATA, "XDG_DATA_HOME", ".local/share"},
};

// A source with its own env function replaces the process environment entirely; getenv is not
// asked as well.
const char* read_env(const PathsSource& source, const char* name) {
    return source.env ? source.env(name) : getenv(name);
}

// Null, empty and relative paths all count as not absolute, so callers can pass an unset variable
// straight in.
bool is_absolute(const char* path) { return path && path[0] == '/'; }

// Without a trailing slash or "." and ".." parts, so that log lines name the folder plainly.
std::string plain(const fs::path& path) {
    // Works on the text alone, without following links on disk: "/a/b/../c/" becomes "/a/c/", and
    // the loop then drops the slash. The size check keeps the root "/" whole.
    std::string text = path.lexically_normal().string();
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    return text;
}

bool find_assets(const PathsSource& source, std::string* assets, std::string* error) {
    // The installed layout beside the executable is tried before the executable's own folder, so
    // it wins when both hold the mark.
    const fs::path own = fs::path(source.executable ? source.executable : "").parent_path();
    const fs::path candidates[] = {own / PATHS_INSTALLED_ASSETS, own};
    for (const fs::path& candidate : candidates) {
        // With an error code the check does not throw; a folder that cannot be examined counts as
        // not holding the data.
        std::error_code ignored;
        if (fs::is_directory(candidate / PATHS_ASSETS_MARK, ignored)) {
            *assets = plain(candidate);
            return true;
        }
    }
    *error = "the game's data is missing: neither '" + plain(candidates[0]) + "' nor '" + plain(candidates[1]) +
             "' holds its folder '" + PATHS_ASSETS_MARK + "'";
    return false;
}

// --home, else TARNWICK_HOME; nullptr when neither names a folder.
const char* given_home(const PathsSource& source) {
    if (source.home)
        return source.home;
    // An empty variable counts as unset, whereas paths_resolve refuses an empty --home before this
    // is reached.
    const char* variable = read_env(source, PATHS_HOME_VARIABLE);
    return variable && variable[0] ? variable : nullptr;
}

void use_home(const PathsSource& source, const char* home, PathsRoots* roots) {
    // A relative home is fixed to the working directory now, so a later change of directory does
    // not move it: "play" in "/srv" becomes "/srv/play".
    const fs::path base = source.working_dir ? source.working_dir : "/";
    const fs::path folder = is_absolute(home) ? fs::path(home) : base / home;
    roots->folder[PATHS_CONFIG] = plain(folder);
    roots->folder[PATHS_CACHE] = plain(folder / PATHS_HOME_CACHE);
    roots->folder[PATHS_DATA] = plain(folder);
}

bool use_xdg(const PathsSource& source, PathsRoots* roots, std::string* error) {
    const char* home = read_env(source, "HOME");
    // A missing or relative HOME gives way to the account's home folder.
    if (!is_absolute(home))
        home = source.account_home;
    // Each variable is judged alone, so no home is needed when all three are absolute. With HOME
    // "/home/u" and XDG_CACHE_HOME unset, the cache goes to "/home/u/.cache" plus the program's
    // folder.
    for (const XdgFolder& x : XDG_FOLDERS) {
        const char* base = read_env(source, x.variable);
        fs::path folder;
        if (is_absolute(base))
            folder = base;
        else if (is_absolute(home))
            folder = fs::path(home) / x.fallback;
        else {
            *error = std::string("no home folder is known (HOME is not set) for ") + x.variable +
                     ": give one with --home DIR";
            return false;
        }
        roots->folder[x.folder] = plain(folder / PATHS_PROGRAM);
    }
    return true;
}

std::string executable_path(void) {
    char buffer[PATH_MAX];
    // readlink does not end its text with a zero, so one byte is held back for it.
    const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0)
        return {};
    buffer[n] = 0;
    return buffer;
}

} // namespace

// Collects everything in found first, so a failure leaves *roots as the caller had it.
bool paths_resolve(const PathsSource& source, PathsRoots* roots, std::string* error) {
    PathsRoots found;
    if (source.home && !source.home[0]) {
        *error = "--home needs a folder";
        return false;
    }
    if (!find_assets(source, &found.folder[PATHS_ASSETS], error))
        return false;
    if (const char* home = given_home(source))
        use_home(source, home, &found);
    else if (!use_xdg(source, &found, error))
        return false;
    *roots = found;
    return true;
}

bool paths_resolve_process(const char* home_option, PathsRoots* roots, std::string* error) {
    const std::string executable = executable_path();
    char cwd[PATH_MAX];
    const struct passwd* account = getpwuid(getuid());
    // These pointers refer to locals and to storage owned by getpwuid, so the source must not
    // outlive this call. When getcwd fails the working directory is null, and use_home starts from
    // "/".
    const PathsSource source = {executable.c_str(), home_option, getcwd(cwd, sizeof cwd), nullptr,
                                account ? account->pw_dir : nullptr};
    return paths_resolve(source, roots, error);
}

// Pointers obtained earlier from paths_folder may dangle after this.
void paths_set(const PathsRoots& roots) { roots_in_use = roots; }

const char* paths_folder(PathsFolder folder) {
    if (folder < 0 || folder >= PATHS_FOLDER_COUNT)
        return ".";
    return roots_in_use.folder[folder].c_str();
}

std::string paths_file(PathsFolder folder, const char* name) {
    const std::string root = paths_folder(folder);
    // Absolute names pass through untouched, and a root of "." adds no "./" in front.
    if (is_absolute(name) || root == ".")
        return name;
    return root + "/" + name;
}

std::string paths_asset(const char* name) { return paths_file(PATHS_ASSETS, name); }

// Creates "/a", "/a/b" and then "/a/b/c" for "/a/b/c". The search starts at index 1 to skip the
// leading slash. Folders made here are open to their owner only; existing ones keep their
// permissions.
bool paths_make(const std::string& folder) {
    // Each folder above it in turn: those there already answer EEXIST, and the last check says why a
    // folder could not be made.
    for (size_t at = folder.find('/', 1); at != std::string::npos; at = folder.find('/', at + 1))
        mkdir(folder.substr(0, at).c_str(), 0700);
    if (mkdir(folder.c_str(), 0700) == 0)
        return true;
    return directory_ensure(folder.c_str());
}
