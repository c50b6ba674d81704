#include "base/log.h"

#include <unistd.h>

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

// Messages up to this length are formatted without touching the heap (and so still when it is exhausted).
constexpr size_t LOG_INLINE_MESSAGE = 1024;
constexpr unsigned char LOG_DELETE = 0x7F;
constexpr unsigned char LOG_UTF8_C1_LEAD = 0xC2; // U+0080..U+009F are encoded as C2 80..C2 9F
constexpr unsigned char LOG_UTF8_C1_FIRST = 0x80;
constexpr unsigned char LOG_UTF8_C1_LAST = 0x9F;

std::mutex log_lock;
// Read without the lock on every call, so lines below it cost nothing.
std::atomic<int> log_threshold{LOG_INFO};
FILE* log_file = nullptr;
// Whether console lines carry colour escapes: 1, 0, or LOG_COLOURS_AUTO until the first line decides.
int log_colours = LOG_COLOURS_AUTO;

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

// Text from servers and files reaches log lines: a control character in it could move the terminal's
// cursor, recolour or clear it, or start what looks like a log line of its own. Each one is written as
// a visible escape instead; so are the C1 controls in their UTF-8 form, which terminals also obey.
void log_write_clean(FILE* out, const LogText& text) {
    const unsigned char* p = text.bytes();
    const size_t n = text.length();
    size_t clean_from = 0;
    for (size_t i = 0; i < n; i++) {
        const bool control = p[i] < 0x20 || p[i] == LOG_DELETE;
        const bool c1 = p[i] == LOG_UTF8_C1_LEAD && i + 1 < n && p[i + 1] >= LOG_UTF8_C1_FIRST &&
                        p[i + 1] <= LOG_UTF8_C1_LAST;
        if (!control && !c1)
            continue;
        fwrite(p + clean_from, 1, i - clean_from, out);
        if (c1)
            fprintf(out, "\\u%04X", p[++i]);
        else
            fprintf(out, "\\x%02X", p[i]);
        clean_from = i + 1;
    }
    fwrite(p + clean_from, 1, n - clean_from, out);
}

// Escapes only for a terminal: in a file or a pipe they are noise. NO_COLOR turns them off anyway.
bool log_console_coloured(void) {
    if (log_colours == LOG_COLOURS_AUTO) {
        const char* no_colour = getenv("NO_COLOR");
        log_colours = isatty(STDERR_FILENO) && !(no_colour && no_colour[0]);
    }
    return log_colours != 0;
}

} // namespace

void log_colours_set(int mode) {
    std::lock_guard guard(log_lock);
    log_colours = mode == LOG_COLOURS_AUTO ? int(LOG_COLOURS_AUTO) : int(mode != 0);
}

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

    va_list args;
    va_start(args, format);
    const LogText text(format, args);
    va_end(args);

    std::lock_guard guard(log_lock);

    char clock[16];
    strftime(clock, sizeof clock, "%H:%M:%S", &local);
    const bool coloured = log_console_coloured();
    fprintf(stderr, "%s%s %s%-6s%s%s:%d: %s", coloured ? LOG_WHITE : "", clock, coloured ? info.colour : "", info.name,
            coloured ? LOG_DARK_GREY : "", path, line, coloured ? LOG_RESET : "");
    log_write_clean(stderr, text);
    fputc('\n', stderr);

    if (log_file) {
        char stamp[32];
        strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
        fprintf(log_file, "%s %-5s %s:%d: ", stamp, info.name, path, line);
        log_write_clean(log_file, text);
        fputc('\n', log_file);
    }
}

void log_memory_failure(const char* function, int line) {
    log_message(LOG_FATAL, __FILE__, __LINE__, "Critical error: memory allocation failed (%s:%d)", function, line);
    log_flush();
    exit(1);
}
