/*
 * Keeps downloaded maps as files, one folder per server, and finds them again by checksum.
 * network_cache_path builds the one name that both load and store use; store writes the file and
 * then has network_cache_trim remove old entries. No index is held in memory: trim and
 * network_cache_total scan the folders anew on each call, and a file's modification time serves as
 * its last use, so the order survives a restart.
 */
#include "net/network_cache.h"

#include "base/file.h"
#include "base/log.h"
#include "base/paths.h"
#include "world/map.h"

#include <libdeflate.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr double BYTES_PER_MB = 1024.0 * 1024.0;

struct Entry {
    std::string path;
    uint64_t size;
    struct timespec used; // the modification time: set on every write and hit
};

// Only what this module writes counts as an entry: eight upper-case hex digits and ".vxl".
bool is_entry_name(const char* name) {
    if (strlen(name) != 12 || strcmp(name + 8, ".vxl") != 0)
        return false;
    for (int i = 0; i < 8; i++)
        if (!((name[i] >= '0' && name[i] <= '9') || (name[i] >= 'A' && name[i] <= 'F')))
            return false;
    return true;
}

// Neither the cache folder nor a server folder is taken through a link: what a link leads to is no
// entry of the cache, and is never removed.
void add_entries(const std::string& dir, std::vector<Entry>* out, bool descend) {
    const int fd = file_open_folder(dir.c_str());
    // On success the stream owns the descriptor and closedir releases it; only when fdopendir
    // fails must it be closed here.
    DIR* d = fd >= 0 ? fdopendir(fd) : nullptr;
    if (!d) {
        if (fd >= 0)
            close(fd);
        return;
    }
    while (dirent* e = readdir(d)) {
        if (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0)
            continue;
        std::string path = dir + "/" + e->d_name;
        struct stat st;
        // lstat describes a link itself, so a link is neither a regular file nor a folder below
        // and drops out.
        if (lstat(path.c_str(), &st) != 0)
            continue;
        if (S_ISREG(st.st_mode) && is_entry_name(e->d_name))
            out->push_back(Entry{path, uint64_t(st.st_size), st.st_mtim});
        else if (S_ISDIR(st.st_mode) && descend)
            add_entries(path, out, false);
    }
    closedir(d);
}

// The maps directly in the cache folder (from before maps were kept per server) count as well: they
// are never shown, but they take room until the budget removes them.
std::vector<Entry> all_entries() {
    std::vector<Entry> entries;
    add_entries(paths_folder(PATHS_CACHE), &entries, true);
    return entries;
}

// Orders by last use, seconds before nanoseconds. The path breaks ties, so entries with equal
// times are still removed in a fixed order.
bool older(const Entry& a, const Entry& b) {
    if (a.used.tv_sec != b.used.tv_sec)
        return a.used.tv_sec < b.used.tv_sec;
    if (a.used.tv_nsec != b.used.tv_nsec)
        return a.used.tv_nsec < b.used.tv_nsec;
    return a.path < b.path;
}

// A failure is only logged: the map stays usable, but keeps its old place in the removal order.
void mark_used(const char* path) {
    // Now, on the entry itself rather than anything a link points at.
    if (utimensat(AT_FDCWD, path, nullptr, AT_SYMLINK_NOFOLLOW) != 0)
        log_debug("Could not mark %s as used: %s", path, strerror(errno));
}

bool ensure_directory(const char* path) {
    // EEXIST is also what mkdir reports for a file or a link of that name, so the lstat check must
    // confirm a real folder. Only the last part of the path is created; the parent must exist
    // already.
    if (mkdir(path, 0755) == 0 || errno == EEXIST) {
        struct stat st;
        return lstat(path, &st) == 0 && S_ISDIR(st.st_mode);
    }
    return false;
}

uint32_t checksum(const uint8_t* bytes, size_t size) { return uint32_t(libdeflate_crc32(0, bytes, size)); }

} // namespace

// Letters are lowered, so spellings of a host that differ only in case share a folder. With port
// 5, "../x" becomes "_._x_5": the leading dot and the slash are replaced, the second dot is kept.
bool network_cache_folder(const char* host, int port, char* out, size_t size) {
    if (!host || !out || size == 0 || port < 0 || port > 65535)
        return false;
    std::string folder;
    for (const char* c = host; *c; c++) {
        char ch = *c;
        if (ch >= 'A' && ch <= 'Z')
            ch = char(ch - 'A' + 'a');
        bool kept = (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') || ch == '-' || (ch == '.' && c != host);
        folder += kept ? ch : '_';
    }
    if (folder.empty())
        folder = "_";
    folder += "_" + std::to_string(port);
    // The extra byte is for the terminating zero.
    if (folder.size() + 1 > size)
        return false;
    memcpy(out, folder.c_str(), folder.size() + 1);
    return true;
}

bool network_cache_path(const char* host, int port, uint32_t crc, char* out, size_t size) {
    char folder[NETWORK_CACHE_PATH_SIZE];
    if (!network_cache_folder(host, port, folder, sizeof folder))
        return false;
    int n = snprintf(out, size, "%s/%s/%08X.vxl", paths_folder(PATHS_CACHE), folder, crc);
    // A result of size or more means the path was cut; out then holds only part of it and must not
    // be used.
    return n > 0 && size_t(n) < size;
}

uint8_t* network_cache_load(const char* host, int port, uint32_t crc, size_t* size) {
    char path[NETWORK_CACHE_PATH_SIZE];
    if (!network_cache_path(host, port, crc, path, sizeof path))
        return nullptr;
    log_info_limited("Looking for the cached map %s", path);
    struct stat st;
    if (lstat(path, &st) != 0) {
        log_info_limited("No cached map %s: downloading it", path);
        return nullptr;
    }
    size_t length = 0;
    auto* bytes = static_cast<uint8_t*>(file_load_capped(path, MAP_VXL_MAX_BYTES, &length));
    if (!bytes) {
        log_warn_limited("Cached map %s cannot be used; downloading it instead", path);
        return nullptr;
    }
    uint32_t actual = checksum(bytes, length);
    // The name promises these bytes, but the file may have changed since it was written. A
    // mismatch leaves the file in place; network_cache_store replaces it if a map with this
    // checksum is stored for the server again.
    if (actual != crc) {
        log_warn_limited("Cached map %s has checksum 0x%08X, ignored; downloading it instead", path, actual);
        free(bytes);
        return nullptr;
    }
    // Done only after the checksum matched, so an unusable entry does not move up in the removal
    // order.
    mark_used(path);
    log_info_limited("Map loaded from the cache: %s", path);
    if (size)
        *size = length;
    return bytes;
}

bool network_cache_store(const char* host, int port, const uint8_t* bytes, size_t size, uint64_t budget) {
    // The checksum is computed from the bytes themselves, so the file name always matches what is
    // about to be written.
    const uint32_t crc = checksum(bytes, size);
    char path[NETWORK_CACHE_PATH_SIZE];
    char folder[NETWORK_CACHE_PATH_SIZE];
    if (!network_cache_path(host, port, crc, path, sizeof path) ||
        !network_cache_folder(host, port, folder, sizeof folder))
        return false;
    if (budget == 0) {
        log_info_limited("The map cache is off (cache_budget 0): %s not written", path);
        return false;
    }
    // Trimming could not make such a map fit, because the trim after the write spares the new
    // file.
    if (size > budget) {
        log_info_limited("Map %s takes %.1f MB, more than the cache's budget of %.0f MB: not written", path,
                         double(size) / BYTES_PER_MB, double(budget) / BYTES_PER_MB);
        return false;
    }
    std::string dir = std::string(paths_folder(PATHS_CACHE)) + "/" + folder;
    // The cache folder comes first, since mkdir cannot create a server folder inside a missing
    // parent.
    if (!ensure_directory(paths_folder(PATHS_CACHE)) || !ensure_directory(dir.c_str())) {
        log_warn("Could not create the cache folder %s: the map is not cached", dir.c_str());
        return false;
    }
    struct stat st;
    if (lstat(path, &st) == 0) {
        size_t length = 0;
        auto* old = static_cast<uint8_t*>(file_load_capped(path, MAP_VXL_MAX_BYTES, &length));
        // old is null when the file could not be loaded, which counts as different. The size test
        // keeps memcmp from being called for an empty map.
        bool same = old && length == size && (size == 0 || memcmp(old, bytes, size) == 0);
        free(old);
        if (same) {
            mark_used(path);
            log_info_limited("Map already in the cache: %s", path);
            // Trimmed even though nothing was written, as the budget may be smaller than at the
            // last call.
            network_cache_trim(budget, path);
            return true;
        }
        log_warn_limited("Cached map %s does not hold the bytes its name says: replaced by the download", path);
    }
    if (!file_write_atomic(path, bytes, size)) {
        log_warn("Could not write %s: the map is not cached", path);
        return false;
    }
    log_info_limited("Map written to the cache: %s", path);
    network_cache_trim(budget, path);
    return true;
}

void network_cache_trim(uint64_t budget, const char* keep_path) {
    std::vector<Entry> entries = all_entries();
    uint64_t total = 0;
    for (const Entry& e : entries)
        total += e.size;
    if (total <= budget)
        return;
    // Oldest first. With entries of 30, 20 and 10 MB in that order and a budget of 35 MB, the
    // total of 60 drops to 30 after one removal and the loop stops.
    std::sort(entries.begin(), entries.end(), older);
    for (const Entry& e : entries) {
        if (total <= budget)
            break;
        // Compared as text, so keep_path must be spelled as add_entries builds it;
        // network_cache_path joins the same parts in the same way.
        if (keep_path && e.path == keep_path)
            continue;
        if (!file_remove_regular(e.path.c_str())) {
            log_warn("Could not remove the cached map %s: %s", e.path.c_str(), strerror(errno));
            // The size stays in the total, since the file still takes room; the next entries go
            // instead.
            continue;
        }
        total -= e.size;
        log_info("Cache over its budget of %.0f MB: removed %s, the least recently used", double(budget) / BYTES_PER_MB,
                 e.path.c_str());
        // A server folder left empty goes too; one that still holds anything stays.
        size_t slash = e.path.find_last_of('/');
        std::string parent = e.path.substr(0, slash);
        // rmdir refuses a folder that is not empty, so its result needs no check. The comparison
        // spares the cache folder itself when the removed map lay directly in it.
        if (parent != paths_folder(PATHS_CACHE))
            rmdir(parent.c_str());
    }
}

// Scans the disk on each call and counts only files that is_entry_name accepts, the same set that
// trim measures against the budget.
uint64_t network_cache_total(void) {
    uint64_t total = 0;
    for (const Entry& e : all_entries())
        total += e.size;
    return total;
}
