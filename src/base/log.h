#pragma once
// The program-wide logger: console (standard error, coloured) and the day's log file, which stops
// growing at a size limit. Lines about outside input go through a rate limit of their own kind.
#include <cstdint>
#include <cstdio>

enum {
    LOG_TRACE = 0,
    LOG_DEBUG = 1,
    LOG_INFO = 2,
    LOG_WARN = 3,
    LOG_ERROR = 4,
    LOG_FATAL = 5,
};

// printf-style; path and line are the caller's source position. Safe from any thread.
void log_message(int level, const char* path, int line, const char* format, ...)
    __attribute__((format(printf, 4, 5)));

void log_threshold_set(int level);
int log_threshold_get(void);
// The file receives every line from now on; nullptr means console only.
void log_file_set(FILE* file);
// Console lines carry colour escapes only when standard error is a terminal and NO_COLOR is not set,
// as decided when the first line is written (LOG_COLOURS_AUTO, the start); 1 or 0 decide it here.
enum { LOG_COLOURS_AUTO = -1 };
void log_colours_set(int mode);
// The file stops growing once it holds this many bytes (counted from its size when it was set): the
// line that would pass the limit is replaced by one saying so, and later lines go to the console only.
void log_file_limit_set(uint64_t bytes);
constexpr uint64_t LOG_FILE_LIMIT_DEFAULT = 16u << 20;
// Flushes the log file, for tests and the exit path.
void log_flush(void);

#define log_trace(...) log_message(LOG_TRACE, __FILE__, __LINE__, __VA_ARGS__)
#define log_debug(...) log_message(LOG_DEBUG, __FILE__, __LINE__, __VA_ARGS__)
#define log_info(...) log_message(LOG_INFO, __FILE__, __LINE__, __VA_ARGS__)
#define log_warn(...) log_message(LOG_WARN, __FILE__, __LINE__, __VA_ARGS__)
#define log_error(...) log_message(LOG_ERROR, __FILE__, __LINE__, __VA_ARGS__)
#define log_fatal(...) log_message(LOG_FATAL, __FILE__, __LINE__, __VA_ARGS__)

// The state of one kind of rate-limited line (one call site), kept by the logger under its lock.
struct LogLimit {
    double window_start;      // seconds on the monotonic clock
    unsigned passed;          // lines written in the current window
    unsigned long long left_out; // lines of the window counted instead of written
    int level;
    const char* path;
    int line;
    LogLimit* next; // the kinds that have logged, for their summaries
    bool listed;
};
// Each kind writes its first LOG_LIMIT_BURST lines of a second; the rest of that second are counted,
// and the count goes out as one line of the kind once the second is over (with the next line of any
// kind, or at log_flush).
constexpr unsigned LOG_LIMIT_BURST = 10;
constexpr double LOG_LIMIT_WINDOW = 1.0;
void log_message_limited(LogLimit* limit, int level, const char* path, int line, const char* format, ...)
    __attribute__((format(printf, 5, 6)));

// For lines a server, a service or a file can repeat at will: a packet refused, an unexpected record,
// what each map transfer reports.
#define LOG_LIMITED(level, ...)                                                      \
    do {                                                                             \
        static LogLimit log_limit_here{};                                            \
        log_message_limited(&log_limit_here, level, __FILE__, __LINE__, __VA_ARGS__); \
    } while (0)
#define log_info_limited(...) LOG_LIMITED(LOG_INFO, __VA_ARGS__)
#define log_warn_limited(...) LOG_LIMITED(LOG_WARN, __VA_ARGS__)
#define log_error_limited(...) LOG_LIMITED(LOG_ERROR, __VA_ARGS__)

// The memory-failure convention: logs FATAL with the function and line, then exits with status 1.
[[noreturn]] void log_memory_failure(const char* function, int line);
#define LOG_OUT_OF_MEMORY() log_memory_failure(__func__, __LINE__)
