#pragma once
// The program-wide logger: console (standard error, coloured) and the day's log file.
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
// Flushes the log file, for tests and the exit path.
void log_flush(void);

#define log_trace(...) log_message(LOG_TRACE, __FILE__, __LINE__, __VA_ARGS__)
#define log_debug(...) log_message(LOG_DEBUG, __FILE__, __LINE__, __VA_ARGS__)
#define log_info(...) log_message(LOG_INFO, __FILE__, __LINE__, __VA_ARGS__)
#define log_warn(...) log_message(LOG_WARN, __FILE__, __LINE__, __VA_ARGS__)
#define log_error(...) log_message(LOG_ERROR, __FILE__, __LINE__, __VA_ARGS__)
#define log_fatal(...) log_message(LOG_FATAL, __FILE__, __LINE__, __VA_ARGS__)

// The memory-failure convention: logs FATAL with the function and line, then exits with status 1.
[[noreturn]] void log_memory_failure(const char* function, int line);
#define LOG_OUT_OF_MEMORY() log_memory_failure(__func__, __LINE__)
