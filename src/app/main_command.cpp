// The command line: what it asks for, the usage text, and the answers given before anything else
// starts (no window, no folder, no log file).
#include "app/main.h"

#include "base/paths.h"
#include "base/version.h"
#include "net/network_address.h"
#include "net/ping.h"
#include "net/serverlist.h"

#include <cstdio>
#include <cstring>

namespace {

// arguments carries its own leading space, because main_usage_line joins it straight onto the
// program name; the empty string yields the bare name.
struct UsageLine {
    const char* arguments;
    const char* meaning;
};

// Row 0 is printed behind "Usage: ", the rows after it behind seven spaces.
constexpr UsageLine USAGE[] = {
    {"", "[server browser]"},
    {" -vxa://<ip>:<port>", "[custom address]"},
    {" --map <file.vxl>", "[a map file, without a server]"},
    {" --demo <file.demo>", "[watch a recorded game]"},
    {" --record", "[record every game into demos/]"},
    {" --home <folder>", "[every user file in this folder]"},
    {" --help, -h", "[this text]"},
    {" --version", "[the version]"},
};
constexpr int USAGE_LINES = sizeof USAGE / sizeof USAGE[0];

// Each replaces the setting of the same name for this run, before or after the arguments above.
struct ServiceOption {
    const char* option;
    const char* value;
    const char* meaning;
};
// These rows are only printed. The parsing goes by the names in text_slot and take_option, so a
// new row works only with a branch there too.
constexpr ServiceOption SERVICE_OPTIONS[] = {
    {"--serverlist-host", "<url>", "[serves /serverlist.json]"},
    {"--services-host", "<url>", "[serves /tw/version/ and /tw/news/]"},
    {"--news-page", "<url>", "[opened at exit while show_news is set]"},
    {"--download-page", "<url>", "[where the update notice leads]"},
    {"--lan-broadcast", "<ip>", "[where the LAN query goes; \"\" for none]"},
    {"--lan-port", "<port>", "[the first of the LAN query's ten ports]"},
};
constexpr int SERVICE_OPTION_COUNT = sizeof SERVICE_OPTIONS / sizeof SERVICE_OPTIONS[0];
constexpr const char* SERVICE_HEADING = "Service addresses for this run (settings of config.ini otherwise):";
// Where the user's files go, after the options.
constexpr const char* FILES_LINES[] = {
    "Settings in ~/.config/tarnwick/, maps in ~/.cache/tarnwick/, logs, screenshots and demos in",
    "~/.local/share/tarnwick/ (or where XDG_CONFIG_HOME, XDG_CACHE_HOME and XDG_DATA_HOME say);",
    "--home or TARNWICK_HOME puts them all in one folder.",
};
constexpr int FILES_LINE_COUNT = sizeof FILES_LINES / sizeof FILES_LINES[0];
// The 1 is the heading between the two tables: 8 + 1 + 6 + 3 = 18 lines.
constexpr int USAGE_TEXT_LINES = USAGE_LINES + 1 + SERVICE_OPTION_COUNT + FILES_LINE_COUNT;
// With ten ports this is 65526, so that the last port queried is 65535.
constexpr int LAN_PORT_MAX = 65535 - (PING_LAN_PORTS - 1); // the query goes to this port and the nine after it
constexpr const char* ADDRESS_PREFIX = "vxa://";
constexpr const char* DASHED_ADDRESS_PREFIX = "-vxa://";
// Each index has its own row, so lines returned for different indexes stay valid side by side.
// Text beyond 111 characters is cut.
char usage_text[USAGE_TEXT_LINES][112];

// The value slot of an option that takes a text, or nullptr for any other argument.
const char** text_slot(MainCommand& command, const char* option) {
    // The returned slot lies inside the caller's command, so writing through it changes that
    // command directly.
    MainServices& services = command.services;
    if (strcmp(option, "--serverlist-host") == 0)
        return &services.serverlist_host;
    if (strcmp(option, "--services-host") == 0)
        return &services.services_host;
    if (strcmp(option, "--news-page") == 0)
        return &services.news_page;
    if (strcmp(option, "--download-page") == 0)
        return &services.download_page;
    if (strcmp(option, "--lan-broadcast") == 0)
        return &services.lan_broadcast;
    if (strcmp(option, "--home") == 0)
        return &command.home;
    // "--lan-port" ends here as well: its value is a number, and take_option stores it separately.
    return nullptr;
}

// All digits, 1 up to LAN_PORT_MAX.
int parse_lan_port(const char* text) {
    // Five digits give 99999 at most, so port cannot overflow below, before its range is tested.
    if (!text[0] || strlen(text) > 5)
        return 0;
    int port = 0;
    for (const char* c = text; *c; c++) {
        if (*c < '0' || *c > '9')
            return 0;
        port = port * 10 + (*c - '0');
    }
    // 0 stands for failure, which also turns down "0" itself. Leading zeros pass: "00080" gives
    // 80.
    return port <= LAN_PORT_MAX ? port : 0;
}

// strncmp stops at the end of text, so a text shorter than prefix just does not match.
bool starts_with(const char* text, const char* prefix) { return strncmp(text, prefix, strlen(prefix)) == 0; }

// Keeps what was parsed before the bad argument and adds the error to it. The argument is kept as
// a pointer, not copied.
MainCommand failed(const MainCommand& command, int error, const char* argument) {
    MainCommand out = command;
    out.kind = MAIN_ERROR;
    out.error = error;
    out.argument = argument;
    return out;
}

// An option with its value at argv[*i]: stored, and *i moved past the value. False when it is none.
bool take_option(MainCommand& command, int argc, char** argv, int* i, MainCommand* error) {
    const char* arg = argv[*i];
    const char** slot = text_slot(command, arg);
    const bool is_port = strcmp(arg, "--lan-port") == 0;
    if (!slot && !is_port)
        return false;
    // The next argument is the value whatever it looks like: "--home --record" names a folder
    // "--record" and records nothing.
    const char* value = *i + 1 < argc ? argv[*i + 1] : nullptr;
    // Only --home refuses an empty text. The other text options store it, since "" for
    // --lan-broadcast is a choice of its own.
    const bool empty_home = slot == &command.home && value && !value[0];
    if (!value || empty_home)
        *error = failed(command, MAIN_ERROR_VALUE, arg);
    else if (is_port && parse_lan_port(value) == 0)
        *error = failed(command, MAIN_ERROR_PORT, arg);
    else if (slot)
        *slot = value;
    else
        command.services.lan_port = parse_lan_port(value);
    (*i)++;
    // True for a bad value too: the option was recognised, and the caller learns of the failure
    // from error alone.
    return true;
}

// The first argument that is no option of the kinds above: a server address, --map or --demo.
void take_screen(MainCommand& command, int argc, char** argv, int* i) {
    const char* arg = argv[*i];
    if (strcmp(arg, "--map") == 0 || strcmp(arg, "--demo") == 0) {
        command.kind = strcmp(arg, "--map") == 0 ? MAIN_MAP : MAIN_DEMO;
        // Without a following argument the kind is still set and argument stays null. The index
        // then passes argc, which ends the caller's loop.
        command.argument = *i + 1 < argc ? argv[*i + 1] : nullptr;
        (*i)++;
        return;
    }
    // Whatever else arrives here is taken as an address; main_parse_command_line tests its form
    // after the loop.
    command.kind = MAIN_CONNECT;
    // The leading dash of "-vxa://<ip>:<port>" is not part of the address.
    command.argument = starts_with(arg, DASHED_ADDRESS_PREFIX) ? arg + 1 : arg;
}

// A lone "-" is not counted as an option and goes on to be read as an address. --map and --demo
// are excluded because take_screen handles them, or because a later one is to be passed over
// without an error.
bool is_unknown_option(const char* arg) {
    return arg[0] == '-' && arg[1] && !starts_with(arg, DASHED_ADDRESS_PREFIX) && strcmp(arg, "--map") != 0 &&
           strcmp(arg, "--demo") != 0;
}

const char* error_text(const MainCommand& command, char* buffer, size_t size) {
    switch (command.error) {
    case MAIN_ERROR_PORT:
        snprintf(buffer, size, "%s needs a port from 1 to %d", command.argument, LAN_PORT_MAX);
        break;
    case MAIN_ERROR_UNKNOWN: snprintf(buffer, size, "unknown option '%s'", command.argument); break;
    case MAIN_ERROR_ADDRESS:
        snprintf(buffer, size, "not a server address: '%s' (one looks like %s127.0.0.1:%d)", command.argument,
                 DASHED_ADDRESS_PREFIX, NETWORK_DEFAULT_PORT);
        break;
    // Takes MAIN_ERROR_VALUE, the option whose value is absent or, for --home, empty.
    default: snprintf(buffer, size, "%s needs a value", command.argument); break;
    }
    return buffer;
}

} // namespace

// Reads from left to right and returns at the first error, --help or --version, so "--help
// --bogus" shows the help while "--bogus --help" is an error. The strings in the result point into
// argv, which must outlive it.
MainCommand main_parse_command_line(int argc, char** argv) {
    MainCommand command{MAIN_BROWSER, nullptr, {}, 0, nullptr, MAIN_ERROR_NONE};
    bool decided = false;
    for (int i = 1; i < argc && argv[i]; i++) {
        const char* arg = argv[i];
        // The kind of this cleared record has to differ from MAIN_ERROR, or every option stored
        // correctly would be returned as a failure.
        MainCommand error{};
        if (take_option(command, argc, argv, &i, &error)) {
            if (error.kind == MAIN_ERROR)
                return error;
        } else if (strcmp(arg, "--help") == 0 || strcmp(arg, "-h") == 0) {
            return {MAIN_HELP, nullptr, command.services, command.record, command.home, MAIN_ERROR_NONE};
        } else if (strcmp(arg, "--version") == 0) {
            return {MAIN_VERSION, nullptr, command.services, command.record, command.home, MAIN_ERROR_NONE};
        } else if (strcmp(arg, "--record") == 0) {
            command.record = 1;
        } else if (is_unknown_option(arg)) {
            return failed(command, MAIN_ERROR_UNKNOWN, arg);
        } else if (!decided) {
            // Only the first of these counts; any after it are left alone.
            decided = true;
            take_screen(command, argc, argv, &i);
        }
    }
    // host and port are thrown away; the split serves only as a test of the form. It runs after
    // the loop, so an unknown option anywhere on the line is reported before a malformed address.
    char host[256];
    int port = 0;
    if (command.kind == MAIN_CONNECT &&
        !network_identifier_split(command.argument, host, static_cast<int>(sizeof host), &port))
        return failed(command, MAIN_ERROR_ADDRESS, command.argument);
    return command;
}

// A null pointer means the option was not given, and the setting is left alone. An empty string
// was given and is passed on.
void main_apply_services(const MainServices& services) {
    if (services.serverlist_host)
        serverlist_set_list_host(services.serverlist_host);
    if (services.services_host)
        serverlist_set_services_host(services.services_host);
    if (services.news_page)
        serverlist_set_news_page(services.news_page);
    if (services.download_page)
        serverlist_set_download_page(services.download_page);
    // One call carries both values, so the one not given goes along as null or 0. A port that was
    // given is never 0, since parsing refuses that.
    if (services.lan_broadcast || services.lan_port)
        ping_set_lan(services.lan_broadcast, services.lan_port);
}

// Builds the line anew on each call. Indexes 0 to 7 are the calls, 8 the heading, 9 to 14 the
// service options and 15 to 17 the lines about files; nullptr beyond them ends a caller's loop.
const char* main_usage_line(int index) {
    if (index < 0 || index >= USAGE_TEXT_LINES)
        return nullptr;
    char* line = usage_text[index];
    const size_t size = sizeof usage_text[index];
    char call[64];
    if (index < USAGE_LINES) {
        snprintf(call, sizeof call, "%s%s", PATHS_PROGRAM, USAGE[index].arguments);
        // Both prefixes are seven characters wide and the call is padded to 29, so the meanings
        // line up from the 37th column. A longer call pushes its meaning to the right.
        snprintf(line, size, "%s%-29s%s", index == 0 ? "Usage: " : "       ", call, USAGE[index].meaning);
    } else if (index == USAGE_LINES) {
        snprintf(line, size, "%s", SERVICE_HEADING);
    } else if (index <= USAGE_LINES + SERVICE_OPTION_COUNT) {
        // The heading takes one index, so index 9 is row 0.
        const ServiceOption& o = SERVICE_OPTIONS[index - USAGE_LINES - 1];
        snprintf(call, sizeof call, "%s %s", o.option, o.value);
        snprintf(line, size, "       %-29s%s", call, o.meaning);
    } else {
        snprintf(line, size, "%s", FILES_LINES[index - USAGE_LINES - 1 - SERVICE_OPTION_COUNT]);
    }
    return line;
}

void main_print_usage(FILE* out) {
    for (int i = 0; const char* line = main_usage_line(i); i++)
        fprintf(out, "%s\n", line);
    fflush(out);
}

void main_print_version(FILE* out) {
    fprintf(out, "%s %s\n", PATHS_PROGRAM, TARNWICK_VERSION_NUMBER);
    fflush(out);
}

// command must come from a failed parse: its argument is printed as text and may not be null.
void main_print_error(const MainCommand& command, FILE* out) {
    char text[256];
    fprintf(out, "%s: %s\n", PATHS_PROGRAM, error_text(command, text, sizeof text));
    main_print_usage(out);
}
