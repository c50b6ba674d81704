#include "base/log.h"

#include <atomic>
#include <cstdarg>
#include <cstdlib>
#include <ctime>
#include <mutex>

namespace {

struct LevelInfo {
    const char* name;
    const char* colour; // ANSI escape of the level's console colour
};

constexpr LevelInfo log_levels[] = {
    {"TRACE", "\x1b[92m"}, // bright green
    {"DEBUG", "\x1b[96m"}, // bright cyan
    {"INFO", "\x1b[92m"},  // bright green
    {"WARN", "\x1b[33m"},  // yellow
    {"ERROR", "\x1b[91m"}, // bright red
    {"FATAL", "\x1b[91m"}, // bright red
};

constexpr const char* LOG_WHITE = "\x1b[37m";
constexpr const char* LOG_DARK_GREY = "\x1b[90m";
constexpr const char* LOG_RESET = "\x1b[0m";

std::mutex log_lock;
// Read without the lock on every call, so lines below it cost nothing.
std::atomic<int> log_threshold{LOG_INFO};
FILE* log_file = nullptr;

} // namespace

void log_threshold_set(int level) { log_threshold.store(level, std::memory_order_relaxed); }
int log_threshold_get(void) { return log_threshold.load(std::memory_order_relaxed); }

void log_file_set(FILE* file) {
    std::lock_guard guard(log_lock);
    log_file = file;
}

void log_flush(void) {
    std::lock_guard guard(log_lock);
    if (log_file)
        fflush(log_file);
    fflush(stderr);
}

void log_message(int level, const char* path, int line, const char* format, ...) {
    if (level < log_threshold.load(std::memory_order_relaxed))
        return;
    if (level < LOG_TRACE)
        level = LOG_TRACE;
    if (level > LOG_FATAL)
        level = LOG_FATAL;
    const LevelInfo& info = log_levels[level];

    time_t now = time(nullptr);
    struct tm local;
    localtime_r(&now, &local);

    std::lock_guard guard(log_lock);

    char clock[16];
    strftime(clock, sizeof clock, "%H:%M:%S", &local);
    fprintf(stderr, "%s%s %s%-6s%s%s:%d: %s", LOG_WHITE, clock, info.colour, info.name, LOG_DARK_GREY, path, line,
            LOG_RESET);
    va_list args;
    va_start(args, format);
    vfprintf(stderr, format, args);
    va_end(args);
    fputc('\n', stderr);

    if (log_file) {
        char stamp[32];
        strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
        fprintf(log_file, "%s %-5s %s:%d: ", stamp, info.name, path, line);
        va_start(args, format);
        vfprintf(log_file, format, args);
        va_end(args);
        fputc('\n', log_file);
    }
}

void log_memory_failure(const char* function, int line) {
    log_message(LOG_FATAL, __FILE__, __LINE__, "Critical error: memory allocation failed (%s:%d)", function, line);
    log_flush();
    exit(1);
}
