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
#include <random>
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
constexpr size_t FILE_TEMPORARY_SUFFIX = 6; // random letters and digits, as mkstemp makes them
constexpr int FILE_FOLDER_DEPTH_MAX = 16;
constexpr int FILE_TEMPORARY_ATTEMPTS = 64;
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

// Takes over the folder's descriptor.
int file_remove_temporaries_in(int folder_fd, const std::string& folder, const char* name, bool recursive, int depth) {
    DIR* dir = fdopendir(folder_fd);
    if (!dir) {
        close(folder_fd);
        return 0;
    }
    int removed = 0;
    while (const struct dirent* entry = readdir(dir)) {
        if (strcmp(entry->d_name, ".") == 0 || strcmp(entry->d_name, "..") == 0)
            continue;
        const std::string path = folder + "/" + entry->d_name;
        struct stat state;
        if (fstatat(dirfd(dir), entry->d_name, &state, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (S_ISDIR(state.st_mode)) {
            const bool descend = recursive && depth < FILE_FOLDER_DEPTH_MAX;
            const int inner = descend ? file_open_folder(entry->d_name, dirfd(dir)) : -1;
            if (inner >= 0)
                removed += file_remove_temporaries_in(inner, path, name, recursive, depth + 1);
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

// A path as the folder it lies in and its last part ("." for a bare name).
struct FileSplit {
    std::string folder;
    std::string name;

    explicit FileSplit(const char* path) {
        const std::string whole(path);
        const size_t slash = whole.rfind('/');
        folder = slash == std::string::npos ? "." : slash == 0 ? "/" : whole.substr(0, slash);
        name = slash == std::string::npos ? whole : whole.substr(slash + 1);
    }
};

// What a refused folder is called in a log line.
const char* file_folder_reason(int error) { return error == ELOOP ? "its folder is a link" : strerror(error); }

// A name beside the file for its temporary, of the shape file_is_temporary looks for.
std::string file_temporary_name(const std::string& name, std::mt19937& random) {
    static constexpr char ALPHABET[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::uniform_int_distribution<size_t> pick(0, sizeof ALPHABET - 2);
    std::string temp = name + FILE_TEMPORARY_MARK;
    for (size_t i = 0; i < FILE_TEMPORARY_SUFFIX; i++)
        temp += ALPHABET[pick(random)];
    return temp;
}

// Creates the temporary beside the file (private until it is complete); -1 with errno set.
int file_create_temporary(int folder, const std::string& name, std::string* temp) {
    std::random_device seed;
    std::mt19937 random(seed());
    for (int attempt = 0; attempt < FILE_TEMPORARY_ATTEMPTS; attempt++) {
        *temp = file_temporary_name(name, random);
        const int fd = openat(folder, temp->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

// Writes the whole buffer; the first error's errno, or 0.
int file_write_all(int fd, const void* data, size_t length) {
    const char* bytes = static_cast<const char*>(data);
    size_t written = 0;
    while (written < length) {
        const ssize_t n = write(fd, bytes + written, length - written);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        written += static_cast<size_t>(n);
    }
    return 0;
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

int file_open_folder(const char* path, int at) {
    const int fd = openat(at < 0 ? AT_FDCWD : at, path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0 && errno == ENOTDIR) {
        // A link to a folder gives ENOTDIR on some systems; tell it from a file.
        struct stat state;
        if (fstatat(at < 0 ? AT_FDCWD : at, path, &state, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(state.st_mode))
            errno = ELOOP;
        else
            errno = ENOTDIR;
    }
    return fd;
}

int file_remove_temporaries(const char* folder, const char* name, bool recursive) {
    const int fd = file_open_folder(folder);
    if (fd < 0) {
        if (errno == ELOOP)
            log_warn("'%s' is a link: the temporary files there are left alone", folder);
        return 0;
    }
    const int removed = file_remove_temporaries_in(fd, folder, name, recursive, 0);
    if (removed > 0)
        log_info("Removed %d leftover temporary file%s in '%s'", removed, removed == 1 ? "" : "s", folder);
    return removed;
}

bool file_write_atomic(const char* path, const void* data, size_t length) {
    const FileSplit split(path);
    const int folder = file_open_folder(split.folder.c_str());
    if (folder < 0) {
        log_error("Could not write '%s': %s", path, file_folder_reason(errno));
        return false;
    }
    std::string temp;
    const int fd = file_create_temporary(folder, split.name, &temp);
    if (fd < 0) {
        log_error("Could not create '%s.tmp.XXXXXX': %s", path, strerror(errno));
        close(folder);
        return false;
    }
    // The first failure's errno: the calls after it (stat of a file not there yet) overwrite errno.
    int error = file_write_all(fd, data, length);
    if (!error && fsync(fd) != 0)
        error = errno;
    // The replacement keeps the read and write permissions of the regular file it replaces (the temporary
    // was made private). Taken without following a link: a link's target says nothing about this file, and
    // execute, setuid, setgid or sticky bits have no business on data.
    struct stat old_state;
    const bool replaces_file =
        fstatat(folder, split.name.c_str(), &old_state, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(old_state.st_mode);
    fchmod(fd, replaces_file ? (old_state.st_mode & 0666) : 0644);
    if (close(fd) != 0 && !error)
        error = errno;
    if (!error && renameat(folder, temp.c_str(), folder, split.name.c_str()) != 0)
        error = errno;
    if (error) {
        log_error("Could not write '%s': %s", path, strerror(error));
        unlinkat(folder, temp.c_str(), 0);
    } else {
        // Make the rename itself durable, so that after a power cut the directory names the new file.
        fsync(folder);
    }
    close(folder);
    return !error;
}

int file_create_new(const char* path) {
    const FileSplit split(path);
    const int folder = file_open_folder(split.folder.c_str());
    if (folder < 0)
        return -1;
    const int fd = openat(folder, split.name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    const int error = errno;
    close(folder);
    errno = error;
    return fd;
}

bool file_write_new(const char* path, const void* data, size_t length) {
    const int fd = file_create_new(path);
    if (fd < 0) {
        log_error("Could not create '%s': %s", path, errno == ELOOP ? file_folder_reason(errno) : strerror(errno));
        return false;
    }
    int error = file_write_all(fd, data, length);
    if (close(fd) != 0 && !error)
        error = errno;
    if (error) {
        log_error("Could not write '%s': %s", path, strerror(error));
        unlink(path);
    }
    return !error;
}

FILE* file_open_append(const char* path) {
    const FileSplit split(path);
    const int folder = file_open_folder(split.folder.c_str());
    if (folder < 0)
        return nullptr;
    const int fd = openat(folder, split.name.c_str(),
                          O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0644);
    int error = errno;
    close(folder);
    struct stat state;
    if (fd >= 0 && (fstat(fd, &state) != 0 || !S_ISREG(state.st_mode))) {
        close(fd);
        errno = EINVAL;
        return nullptr;
    }
    FILE* file = fd >= 0 ? fdopen(fd, "a") : nullptr;
    if (fd >= 0 && !file) {
        error = errno;
        close(fd);
    }
    errno = error;
    return file;
}

bool file_entry_exists(const char* path) {
    struct stat state;
    return lstat(path, &state) == 0;
}

bool file_remove_regular(const char* path) {
    const FileSplit split(path);
    const int folder = file_open_folder(split.folder.c_str());
    if (folder < 0)
        return false;
    struct stat state;
    bool removed = false;
    if (fstatat(folder, split.name.c_str(), &state, AT_SYMLINK_NOFOLLOW) != 0)
        removed = false;
    else if (!S_ISREG(state.st_mode))
        errno = S_ISLNK(state.st_mode) ? ELOOP : EISDIR;
    else
        removed = unlinkat(folder, split.name.c_str(), 0) == 0;
    const int error = errno;
    close(folder);
    errno = error;
    return removed;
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
