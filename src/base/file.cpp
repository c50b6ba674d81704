#include "base/file.h"

#include "base/log.h"

#include <algorithm>
#include <cerrno>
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

void* file_open_failed(const char* path, bool fatal, int error) {
    if (fatal) {
        log_fatal("ERROR: failed to open '%s', exiting", path);
        log_flush();
        exit(1);
    }
    log_error("Could not open '%s': %s", path, strerror(error));
    return nullptr;
}

void* file_read_all(const char* path, size_t* size, bool fatal) {
    FILE* f = fopen(path, "rb");
    if (!f)
        return file_open_failed(path, fatal, errno);
    size_t capacity = 1 << 16;
    size_t length = 0;
    char* buffer = static_cast<char*>(malloc(capacity));
    if (!buffer)
        LOG_OUT_OF_MEMORY();
    // Read until end of file rather than trusting a size taken beforehand: the file may change.
    for (;;) {
        if (length + 1 >= capacity) {
            capacity *= 2;
            char* grown = static_cast<char*>(realloc(buffer, capacity));
            if (!grown)
                LOG_OUT_OF_MEMORY();
            buffer = grown;
        }
        size_t got = fread(buffer + length, 1, capacity - length - 1, f);
        length += got;
        if (got == 0)
            break;
    }
    // A read that fails (a directory opens but does not read) must not pass for an empty or cut file.
    if (ferror(f)) {
        const int error = errno;
        fclose(f);
        free(buffer);
        return file_open_failed(path, fatal, error);
    }
    fclose(f);
    buffer[length] = 0;
    if (size)
        *size = length;
    return buffer;
}

} // namespace

void* file_load_capped(const char* path, size_t cap, size_t* size) {
    // Non-blocking, so that opening a FIFO returns at once instead of waiting for a writer.
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        log_error("Could not open '%s': %s", path, strerror(errno));
        return nullptr;
    }
    struct stat state;
    if (fstat(fd, &state) != 0 || !S_ISREG(state.st_mode)) {
        log_error("Could not read '%s': not a regular file", path);
        close(fd);
        return nullptr;
    }
    if (static_cast<uint64_t>(state.st_size) > cap) {
        log_error("Could not read '%s': %lld bytes, more than the %zu allowed", path,
                  static_cast<long long>(state.st_size), cap);
        close(fd);
        return nullptr;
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
        return nullptr;
    }
    buffer[length] = 0;
    if (size)
        *size = length;
    return buffer;
}

void* file_load(const char* path, size_t* size) { return file_read_all(path, size, true); }

void* file_load_optional(const char* path, size_t* size) { return file_read_all(path, size, false); }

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
    // The replacement keeps the permissions of the file it replaces (mkstemp makes it private).
    struct stat old_state;
    fchmod(fd, stat(path, &old_state) == 0 ? (old_state.st_mode & 07777) : 0644);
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
            execlp("xdg-open", "xdg-open", url, static_cast<char*>(nullptr));
            _exit(127);
        }
        _exit(inner < 0 ? 1 : 0);
    }
    int status;
    waitpid(pid, &status, 0);
}
