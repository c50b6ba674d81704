#include "base/file.h"

#include "base/log.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// What a failure does: log and return nothing, end the process when the file does not open, or end it
// whatever went wrong.
enum class FileFailure { RETURN, EXIT_IF_UNOPENED, EXIT };

// Far beyond any file the program reads, and small enough that the buffer arithmetic cannot wrap.
constexpr size_t FILE_CAP_LIMIT = SIZE_MAX / 4;

constexpr const char* FILE_TEMPORARY_MARK = ".tmp.";
constexpr size_t FILE_TEMPORARY_SUFFIX = 6; // the XXXXXX of mkstemp
constexpr int FILE_FOLDER_DEPTH_MAX = 16;
// The desktop's page opener, found on the PATH.
constexpr const char* FILE_URL_OPENER = "xdg-open";

// The program of that name in the first folder of the PATH that has it as an executable file.
bool file_find_program(const char* name, std::string* found) {
    const char* path = getenv("PATH");
    std::string folders = path ? path : "";
    size_t start = 0;
    while (start <= folders.size()) {
        size_t end = folders.find(':', start);
        if (end == std::string::npos)
            end = folders.size();
        const std::string folder = end > start ? folders.substr(start, end - start) : ".";
        const std::string candidate = folder + "/" + name;
        struct stat state;
        if (stat(candidate.c_str(), &state) == 0 && S_ISREG(state.st_mode) && access(candidate.c_str(), X_OK) == 0) {
            *found = candidate;
            return true;
        }
        start = end + 1;
    }
    return false;
}

[[noreturn]] void file_exit(const char* path) {
    log_fatal("ERROR: failed to open '%s', exiting", path);
    log_flush();
    exit(1);
}

void* file_refused(const char* path, FileFailure failure) {
    if (failure == FileFailure::EXIT)
        file_exit(path);
    return nullptr;
}

// The one reader behind every loader. Non-blocking, so that opening a FIFO returns at once instead of
// waiting for a writer; the size is checked before anything is allocated and again while reading, as
// the file may grow.
void* file_read_regular(const char* path, size_t cap, size_t* size, FileFailure failure) {
    cap = std::min(cap, FILE_CAP_LIMIT);
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        if (failure != FileFailure::RETURN)
            file_exit(path);
        log_error("Could not open '%s': %s", path, strerror(errno));
        return nullptr;
    }
    struct stat state;
    if (fstat(fd, &state) != 0 || !S_ISREG(state.st_mode)) {
        log_error("Could not read '%s': not a regular file", path);
        close(fd);
        return file_refused(path, failure);
    }
    if (static_cast<uint64_t>(state.st_size) > cap) {
        log_error("Could not read '%s': %lld bytes, more than the %zu allowed", path,
                  static_cast<long long>(state.st_size), cap);
        close(fd);
        return file_refused(path, failure);
    }
    // One byte beyond the cap tells a file that grew after the size was taken.
    size_t capacity = static_cast<size_t>(state.st_size) + 2;
    char* buffer = static_cast<char*>(malloc(capacity));
    if (!buffer)
        LOG_OUT_OF_MEMORY();
    size_t length = 0;
    int error = 0;
    for (;;) {
        if (length + 1 >= capacity) {
            if (capacity > cap + 1)
                break;
            capacity = std::min(capacity * 2, cap + 2);
            char* grown = static_cast<char*>(realloc(buffer, capacity));
            if (!grown)
                LOG_OUT_OF_MEMORY();
            buffer = grown;
        }
        ssize_t got = read(fd, buffer + length, capacity - length - 1);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            error = errno;
            break;
        }
        if (got == 0)
            break;
        length += static_cast<size_t>(got);
    }
    close(fd);
    if (error || length > cap) {
        if (error)
            log_error("Could not read '%s': %s", path, strerror(error));
        else
            log_error("Could not read '%s': more than the %zu bytes allowed", path, cap);
        free(buffer);
        return file_refused(path, failure);
    }
    buffer[length] = 0;
    if (size)
        *size = length;
    return buffer;
}

// "<name>.tmp.XXXXXX", the shape of file_write_atomic's temporaries; any name when name is null.
bool file_is_temporary(const char* entry, const char* name) {
    const size_t length = strlen(entry);
    const size_t mark = strlen(FILE_TEMPORARY_MARK);
    if (length < mark + FILE_TEMPORARY_SUFFIX + 1)
        return false;
    const char* suffix = entry + length - FILE_TEMPORARY_SUFFIX;
    for (size_t i = 0; i < FILE_TEMPORARY_SUFFIX; i++)
        if (!isalnum(static_cast<unsigned char>(suffix[i])))
            return false;
    const size_t stem = length - FILE_TEMPORARY_SUFFIX - mark;
    if (memcmp(entry + stem, FILE_TEMPORARY_MARK, mark) != 0)
        return false;
    return !name || (strlen(name) == stem && memcmp(entry, name, stem) == 0);
}

int file_remove_temporaries_in(const std::string& folder, const char* name, bool recursive, int depth) {
    DIR* dir = opendir(folder.c_str());
    if (!dir)
        return 0;
    int removed = 0;
    while (const struct dirent* entry = readdir(dir)) {
        if (strcmp(entry->d_name, ".") == 0 || strcmp(entry->d_name, "..") == 0)
            continue;
        const std::string path = folder + "/" + entry->d_name;
        struct stat state;
        if (fstatat(dirfd(dir), entry->d_name, &state, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (S_ISDIR(state.st_mode)) {
            if (recursive && depth < FILE_FOLDER_DEPTH_MAX)
                removed += file_remove_temporaries_in(path, name, recursive, depth + 1);
        } else if (S_ISREG(state.st_mode) && file_is_temporary(entry->d_name, name)) {
            if (unlinkat(dirfd(dir), entry->d_name, 0) == 0)
                removed++;
            else
                log_warn("Could not remove '%s': %s", path.c_str(), strerror(errno));
        }
    }
    closedir(dir);
    return removed;
}

} // namespace

void* file_load_capped(const char* path, size_t cap, size_t* size) {
    return file_read_regular(path, cap, size, FileFailure::RETURN);
}

void* file_load_asset(const char* path, size_t cap, size_t* size) {
    return file_read_regular(path, cap, size, FileFailure::EXIT_IF_UNOPENED);
}

void* file_load(const char* path, size_t* size) { return file_read_regular(path, FILE_CAP_LIMIT, size, FileFailure::EXIT); }

void* file_load_optional(const char* path, size_t* size) {
    return file_read_regular(path, FILE_CAP_LIMIT, size, FileFailure::RETURN);
}

bool file_accessible(const char* path) { return access(path, F_OK) == 0; }

int32_t file_byte_size(const char* path) {
    FILE* f = fopen(path, "rb");
    if (!f)
        return 0;
    fseeko(f, 0, SEEK_END);
    const off_t size = ftello(f);
    fclose(f);
    // A size beyond the result's range stops at its end: cut to 32 bits, a huge file would pass for a
    // small one in the callers' size checks.
    return size < 0 ? 0 : static_cast<int32_t>(std::min<off_t>(size, INT32_MAX));
}

bool directory_exists(const char* path) {
    DIR* d = opendir(path);
    if (!d)
        return false;
    closedir(d);
    return true;
}

int directory_create(const char* path) {
    mkdir(path, 0755);
    return 1;
}

bool directory_ensure(const char* path) {
    if (directory_exists(path))
        return true;
    if (mkdir(path, 0755) == 0)
        return true;
    const int error = errno;
    if (error == EEXIST && directory_exists(path))
        return true;
    // EEXIST here means something that is no directory holds the name.
    log_error("Could not create the folder '%s': %s", path,
              error == EEXIST ? "a file of that name is in the way" : strerror(error));
    return false;
}

int file_remove_temporaries(const char* folder, const char* name, bool recursive) {
    const int removed = file_remove_temporaries_in(folder, name, recursive, 0);
    if (removed > 0)
        log_info("Removed %d leftover temporary file%s in '%s'", removed, removed == 1 ? "" : "s", folder);
    return removed;
}

bool file_write_atomic(const char* path, const void* data, size_t length) {
    std::string temp = std::string(path) + ".tmp.XXXXXX";
    int fd = mkstemp(temp.data());
    if (fd < 0) {
        log_error("Could not create '%s': %s", temp.c_str(), strerror(errno));
        return false;
    }
    const char* bytes = static_cast<const char*>(data);
    size_t written = 0;
    // The first failure's errno: the calls after it (stat of a file not there yet) overwrite errno.
    int error = 0;
    while (written < length) {
        ssize_t n = write(fd, bytes + written, length - written);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            error = errno;
            break;
        }
        written += static_cast<size_t>(n);
    }
    if (!error && fsync(fd) != 0)
        error = errno;
    // The replacement keeps the read and write permissions of the regular file it replaces (mkstemp makes
    // it private). Taken without following a link: a link's target says nothing about this file, and
    // execute, setuid, setgid or sticky bits have no business on data.
    struct stat old_state;
    const bool replaces_file = lstat(path, &old_state) == 0 && S_ISREG(old_state.st_mode);
    fchmod(fd, replaces_file ? (old_state.st_mode & 0666) : 0644);
    if (close(fd) != 0 && !error)
        error = errno;
    if (!error && rename(temp.c_str(), path) != 0)
        error = errno;
    if (error) {
        log_error("Could not write '%s': %s", path, strerror(error));
        unlink(temp.c_str());
        return false;
    }
    // Make the rename itself durable, so that after a power cut the directory names the new file.
    std::string folder(path);
    size_t slash = folder.rfind('/');
    folder = slash == std::string::npos ? "." : slash == 0 ? "/" : folder.substr(0, slash);
    int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (dir >= 0) {
        fsync(dir);
        close(dir);
    }
    return true;
}

void open_url(const char* url) {
    std::string opener;
    if (!file_find_program(FILE_URL_OPENER, &opener)) {
        log_warn("Could not open '%s': %s is not installed (it comes with the package xdg-utils)", url,
                 FILE_URL_OPENER);
        return;
    }
    pid_t pid = fork();
    if (pid < 0) {
        log_error("Could not open '%s': %s", url, strerror(errno));
        return;
    }
    if (pid == 0) {
        // A second fork so the browser is not left as our zombie child.
        pid_t inner = fork();
        if (inner == 0) {
            int devnull = open("/dev/null", O_RDWR);
            if (devnull >= 0) {
                dup2(devnull, STDIN_FILENO);
                dup2(devnull, STDOUT_FILENO);
                dup2(devnull, STDERR_FILENO);
            }
            execl(opener.c_str(), FILE_URL_OPENER, url, static_cast<char*>(nullptr));
            _exit(127);
        }
        _exit(inner < 0 ? 1 : 0);
    }
    int status;
    waitpid(pid, &status, 0);
}
