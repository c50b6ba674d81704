#include "base/log.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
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

// Messages up to this length are formatted without touching the heap (and so still when it is exhausted).
constexpr size_t LOG_INLINE_MESSAGE = 1024;
constexpr unsigned char LOG_DELETE = 0x7F;
constexpr unsigned char LOG_UTF8_C1_LEAD = 0xC2; // U+0080..U+009F are encoded as C2 80..C2 9F
constexpr unsigned char LOG_UTF8_C1_LAST = 0x9F;
constexpr unsigned char LOG_C1_LAST = 0x9F; // the C1 controls are 0x80..0x9F

std::mutex log_lock;
// Read without the lock on every call, so lines below it cost nothing.
std::atomic<int> log_threshold{LOG_INFO};
FILE* log_file = nullptr;
// Whether console lines carry colour escapes: 1, 0, or LOG_COLOURS_AUTO until the first line decides.
int log_colours = LOG_COLOURS_AUTO;
// The day's log stops at its limit; what it holds is counted from its size when it was set.
uint64_t log_file_limit = LOG_FILE_LIMIT_DEFAULT;
uint64_t log_file_bytes = 0;
bool log_file_full = false;
// The rate-limited kinds that have logged (under log_lock).
LogLimit* log_limits = nullptr;
constexpr const char* LOG_FULL_FORMAT =
    "The log file has reached its limit of %llu bytes: later lines go to the console only";
constexpr const char* LOG_LEFT_OUT_FORMAT = "%llu more like it left out in %.1f s";

// The formatted text of one message; long ones live on the heap (cut to the inline buffer when even that
// fails).
class LogText {
  public:
    LogText(const char* format, va_list args) {
        va_list again;
        va_copy(again, args);
        const int needed = vsnprintf(inline_, sizeof inline_, format, args);
        if (needed < 0) {
            inline_[0] = 0;
        } else if (static_cast<size_t>(needed) < sizeof inline_) {
            length_ = static_cast<size_t>(needed);
        } else if ((heap_ = static_cast<char*>(malloc(static_cast<size_t>(needed) + 1)))) {
            vsnprintf(heap_, static_cast<size_t>(needed) + 1, format, again);
            length_ = static_cast<size_t>(needed);
        } else {
            length_ = sizeof inline_ - 1;
        }
        va_end(again);
    }
    // A short text of the logger's own, as it stands (cut to the inline buffer).
    explicit LogText(const char* plain) {
        length_ = std::min(strlen(plain), sizeof inline_ - 1);
        memcpy(inline_, plain, length_);
        inline_[length_] = 0;
    }
    ~LogText() { free(heap_); }
    LogText(const LogText&) = delete;
    LogText& operator=(const LogText&) = delete;

    const unsigned char* bytes() const { return reinterpret_cast<const unsigned char*>(heap_ ? heap_ : inline_); }
    size_t length() const { return length_; }

  private:
    char inline_[LOG_INLINE_MESSAGE];
    char* heap_ = nullptr;
    size_t length_ = 0;
};

// The length of the valid UTF-8 sequence that starts at p[i] (a lead byte and its continuation bytes,
// no overlong form, no surrogate, nothing beyond U+10FFFF), or 0 when none starts there.
size_t log_utf8_length(const unsigned char* p, size_t n, size_t i) {
    const unsigned char lead = p[i];
    size_t length;
    unsigned char low = 0x80, high = 0xBF; // the range of the first continuation byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    if (i + length > n || p[i + 1] < low || p[i + 1] > high)
        return 0;
    for (size_t k = 2; k < length; k++)
        if (p[i + k] < 0x80 || p[i + k] > 0xBF)
            return 0;
    return length;
}

// Text from servers and files reaches log lines: a control character in it could move the terminal's
// cursor, recolour or clear it, or start what looks like a log line of its own. Each one is written as
// a visible escape instead: the C0 controls and DEL, the C1 controls in their UTF-8 form, and the raw
// bytes 0x80..0x9F outside any UTF-8 sequence, which terminals of 8-bit character sets obey as C1
// controls. Hands the text to out(bytes, length) piece by piece.
template <typename Out>
void log_clean(const LogText& text, Out out) {
    const unsigned char* p = text.bytes();
    const size_t n = text.length();
    size_t clean_from = 0;
    char escape[8];
    for (size_t i = 0; i < n;) {
        size_t length = 1;
        int shown = -1;
        if (p[i] < 0x20 || p[i] == LOG_DELETE) {
            shown = snprintf(escape, sizeof escape, "\\x%02X", p[i]);
        } else if (p[i] >= 0x80) {
            length = log_utf8_length(p, n, i);
            if (length == 2 && p[i] == LOG_UTF8_C1_LEAD && p[i + 1] <= LOG_UTF8_C1_LAST)
                shown = snprintf(escape, sizeof escape, "\\u%04X", p[i + 1]);
            else if (length == 0 && p[i] <= LOG_C1_LAST)
                shown = snprintf(escape, sizeof escape, "\\x%02X", p[i]);
            length = length ? length : 1;
        }
        if (shown > 0) {
            out(p + clean_from, i - clean_from);
            out(reinterpret_cast<const unsigned char*>(escape), static_cast<size_t>(shown));
            clean_from = i + length;
        }
        i += length;
    }
    out(p + clean_from, n - clean_from);
}

void log_write_clean(FILE* file, const LogText& text) {
    log_clean(text, [file](const unsigned char* bytes, size_t length) { fwrite(bytes, 1, length, file); });
}

size_t log_clean_length(const LogText& text) {
    size_t total = 0;
    log_clean(text, [&total](const unsigned char*, size_t length) { total += length; });
    return total;
}

double log_clock(void) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

struct LogStamp {
    struct tm local;
};

LogStamp log_stamp_now(void) {
    LogStamp stamp{};
    const time_t now = time(nullptr);
    localtime_r(&now, &stamp.local);
    return stamp;
}

// Escapes only for a terminal: in a file or a pipe they are noise. NO_COLOR turns them off anyway.
bool log_console_coloured(void) {
    if (log_colours == LOG_COLOURS_AUTO) {
        const char* no_colour = getenv("NO_COLOR");
        log_colours = isatty(STDERR_FILENO) && !(no_colour && no_colour[0]);
    }
    return log_colours != 0;
}

void log_console(const LevelInfo& info, const char* path, int line, const LogText& text, const LogStamp& stamp) {
    char clock[16];
    strftime(clock, sizeof clock, "%H:%M:%S", &stamp.local);
    const bool coloured = log_console_coloured();
    fprintf(stderr, "%s%s %s%-6s%s%s:%d: %s", coloured ? LOG_WHITE : "", clock, coloured ? info.colour : "", info.name,
            coloured ? LOG_DARK_GREY : "", path, line, coloured ? LOG_RESET : "");
    log_write_clean(stderr, text);
    fputc('\n', stderr);
}

// The file's part of a line: its length in bytes, or the line written.
struct LogFileLine {
    char head[512];
    size_t head_length;

    LogFileLine(const LevelInfo& info, const char* path, int line, const LogStamp& stamp) {
        char when[32];
        strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S", &stamp.local);
        const int n = snprintf(head, sizeof head, "%s %-5s %s:%d: ", when, info.name, path, line);
        head_length = n < 0 ? 0 : std::min(static_cast<size_t>(n), sizeof head - 1);
    }
    uint64_t length(const LogText& text) const { return head_length + log_clean_length(text) + 1; }
    void write(const LogText& text) const {
        fwrite(head, 1, head_length, log_file);
        log_write_clean(log_file, text);
        fputc('\n', log_file);
    }
};

// One line on both outputs. The line that would take the file past its limit gives way to one saying
// the file is full, there and on the console; later lines go to the console only. Under log_lock.
void log_write(int level, const char* path, int line, const LogText& text, const LogStamp& stamp) {
    const LevelInfo& info = log_levels[level];
    log_console(info, path, line, text, stamp);
    if (!log_file || log_file_full)
        return;
    const LogFileLine file_line(info, path, line, stamp);
    const uint64_t length = file_line.length(text);
    if (log_file_bytes + length <= log_file_limit) {
        file_line.write(text);
        log_file_bytes += length;
        return;
    }
    log_file_full = true;
    char notice[160];
    snprintf(notice, sizeof notice, LOG_FULL_FORMAT, static_cast<unsigned long long>(log_file_limit));
    const LogText full(notice);
    const LevelInfo& warn = log_levels[LOG_WARN];
    log_console(warn, __FILE__, __LINE__, full, stamp);
    LogFileLine(warn, __FILE__, __LINE__, stamp).write(full);
}

// A line of the logger's own, formatted here. Under log_lock.
__attribute__((format(printf, 4, 5))) void log_write_own(int level, const char* path, int line, const char* format,
                                                         ...) {
    va_list args;
    va_start(args, format);
    const LogText text(format, args);
    va_end(args);
    log_write(level, path, line, text, log_stamp_now());
}

// The count of a kind's window that is over, as one line of that kind. Under log_lock.
void log_report_left_out(LogLimit* limit, double now) {
    if (limit->left_out > 0)
        log_write_own(limit->level, limit->path, limit->line, LOG_LEFT_OUT_FORMAT, limit->left_out,
                      now - limit->window_start);
    limit->window_start = now;
    limit->passed = 0;
    limit->left_out = 0;
}

// Every kind whose window is over and that left lines out reports them. Under log_lock.
void log_report_windows(double now, bool all) {
    for (LogLimit* limit = log_limits; limit; limit = limit->next)
        if (limit->left_out > 0 && (all || now - limit->window_start >= LOG_LIMIT_WINDOW))
            log_report_left_out(limit, now);
}

int log_level_clamped(int level) { return level < LOG_TRACE ? LOG_TRACE : level > LOG_FATAL ? LOG_FATAL : level; }

} // namespace

void log_colours_set(int mode) {
    std::lock_guard guard(log_lock);
    log_colours = mode == LOG_COLOURS_AUTO ? int(LOG_COLOURS_AUTO) : int(mode != 0);
}

void log_threshold_set(int level) { log_threshold.store(level, std::memory_order_relaxed); }
int log_threshold_get(void) { return log_threshold.load(std::memory_order_relaxed); }

void log_file_set(FILE* file) {
    struct stat state;
    const uint64_t size = file && fstat(fileno(file), &state) == 0 ? static_cast<uint64_t>(state.st_size) : 0;
    std::lock_guard guard(log_lock);
    log_file = file;
    log_file_bytes = size;
    log_file_full = false;
}

void log_file_limit_set(uint64_t bytes) {
    std::lock_guard guard(log_lock);
    log_file_limit = bytes;
}

void log_flush(void) {
    std::lock_guard guard(log_lock);
    log_report_windows(log_clock(), true);
    if (log_file)
        fflush(log_file);
    fflush(stderr);
}

namespace {

// Whether a line of the kind is written now: the first few of its second are, the rest counted.
// Under log_lock.
bool log_limit_admits(LogLimit* limit, int level, const char* path, int line) {
    const double now = log_clock();
    if (!limit->listed) {
        *limit = LogLimit{now, 0, 0, level, path, line, log_limits, true};
        log_limits = limit;
    }
    log_report_windows(now, false);
    if (now - limit->window_start >= LOG_LIMIT_WINDOW)
        log_report_left_out(limit, now);
    if (limit->passed >= LOG_LIMIT_BURST) {
        limit->left_out++;
        return false;
    }
    limit->passed++;
    return true;
}

// A line, of a rate-limited kind unless limit is null.
void log_vmessage(LogLimit* limit, int level, const char* path, int line, const char* format, va_list args) {
    if (level < log_threshold.load(std::memory_order_relaxed))
        return;
    level = log_level_clamped(level);
    const LogStamp stamp = log_stamp_now();
    const LogText text(format, args);
    std::lock_guard guard(log_lock);
    if (limit && !log_limit_admits(limit, level, path, line))
        return;
    if (!limit && log_limits)
        log_report_windows(log_clock(), false);
    log_write(level, path, line, text, stamp);
}

} // namespace

void log_message(int level, const char* path, int line, const char* format, ...) {
    va_list args;
    va_start(args, format);
    log_vmessage(nullptr, level, path, line, format, args);
    va_end(args);
}

void log_message_limited(LogLimit* limit, int level, const char* path, int line, const char* format, ...) {
    va_list args;
    va_start(args, format);
    log_vmessage(limit, level, path, line, format, args);
    va_end(args);
}

void log_memory_failure(const char* function, int line) {
    log_message(LOG_FATAL, __FILE__, __LINE__, "Critical error: memory allocation failed (%s:%d)", function, line);
    log_flush();
    exit(1);
}
