// tarnwick-devserver: the development game server as a program (see devserver.h).
#include "devserver.h"

#include "base/log.h"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

// Set by the signal handler and polled by the loop in main, which does the actual stopping.
std::atomic<bool> quit{false};

// Only stores a flag, since little else may be done inside a signal handler.
void on_signal(int) { quit = true; }

// The generated maps live in game/maps beside this program.
std::string default_map() {
    char exe[4096];
    // readlink adds no terminating zero, so one byte of the buffer is kept back for the one
    // written below.
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0)
        return "";
    exe[n] = 0;
    // Cuts the program's own name off its path: /opt/tw/tarnwick-devserver gives
    // /opt/tw/game/maps, whatever the working directory is.
    std::string dir = std::string(exe).substr(0, std::string(exe).find_last_of('/')) + "/game/maps";
    std::vector<std::string> maps;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d)) {
            std::string name = e->d_name;
            // The length test keeps out a file named just .vxl; the comparison is case sensitive,
            // so MAP.VXL is not found.
            if (name.size() > 4 && name.compare(name.size() - 4, 4, ".vxl") == 0)
                maps.push_back(dir + "/" + name);
        }
        closedir(d);
    }
    // readdir gives names in no fixed order; sorting makes the default the same map on every run
    // while the directory is unchanged.
    std::sort(maps.begin(), maps.end());
    return maps.empty() ? "" : maps.front();
}

void usage() {
    // The whole text is one printf format whose last line takes the game's own options, so a
    // percent sign added to it has to be doubled.
    printf("Usage: tarnwick-devserver [options]\n"
           "  --port N             ENet port on 127.0.0.1 (default 32887)\n"
           "  --map FILE           the .vxl to serve (default: the first map in game/maps)\n"
           "  --short-map-start    always send the 4-byte map start\n"
           "  --long-map-start     always send the map start with checksum and name\n"
           "  --refuse-v3          refuse protocol 3 (reason 3)\n"
           "  --only-v3            refuse protocol 4, like many real servers\n"
           "  --chunk N            bytes per map chunk (default 8192); --whole-map sends one chunk\n"
           "  --chunk-delay MS     wait MS milliseconds between map chunks (a slow transfer)\n"
           "  --mode ctf|tc        game mode of the state data\n"
           "  --state-extra N      append N bytes to the state data\n"
           "  --version-late       ask for the version right before the state data\n"
           "  --wrong-size         announce a map size unrelated to the real one\n"
           "  --rewrite-colors     give every map colour another fourth byte\n"
           "  --corrupt-map        damage the compressed map\n"
           "  --map-flood N        after the map, N tiny complete maps at once (map start, chunk, state)\n"
           "  --packet-flood N     after the map, N packets of 512 bytes a client can only drop\n"
           "  --kick-after MS      disconnect each client MS milliseconds after it connects\n"
           "  --kick-reason N      disconnect reason (default 10)\n"
           "  --reason TEXT        send TEXT as the custom disconnect reason first\n"
           "  --name TEXT          server name in the list and the LAN answer\n"
           "  --udp-port N         answer pings and LAN queries on UDP port N (repeatable)\n"
           "  --ping-delay MS      answer pings and LAN queries MS milliseconds late\n"
           "  --ping-answer TEXT   answer pings with TEXT instead of HI\n"
           "  --ping-silent        leave pings unanswered\n"
           "  --lan-answer FORM    LAN answer: full (default), empty ({}), malformed, none\n"
           "  --http-port N        serve HTTP on this TCP port: /serverlist.json, /tw/version/,\n"
           "                       /tw/news/, and for client tests /status/N, /bytes/N, /slow/N,\n"
           "                       /truncated/N, /endless, /redirect/N, /silent\n"
           "  --list-json TEXT     body of /serverlist.json (default: a list with this server)\n"
           "  --version TEXT       body of /tw/version/ (default v0.1.4)\n"
           "  --news-json TEXT     body of /tw/news/ (default: one item with a generated picture)\n"
           "  --http-status N      status of the three documents (default 200)\n"
           "  --http-slow MS       the documents trickle, 256 bytes every MS milliseconds\n"
           "  --duration S         exit after S seconds\n"
           "  --help               this text\n"
           "The game:\n"
           "%s",
           devplay_usage());
}

} // namespace

// Exit codes: 0 after help or a normal stop, 1 when there is no map or the server cannot start, 2
// for a bad command line.
int main(int argc, char** argv) {
    DevServerOptions o;
    // Negative means no time limit.
    double duration = -1;
    for (int i = 1; i < argc; i++) {
        std::string a = argv[i];
        // Takes the value after the current option and moves i onto it, so the loop's own i++ then
        // steps past it. Call it once per value; a second call would eat the next argument. It
        // ends the program with code 2 when no argument is left.
        auto next = [&]() -> const char* {
            if (i + 1 >= argc) {
                fprintf(stderr, "%s needs a value\n", a.c_str());
                exit(2);
            }
            return argv[++i];
        };
        if (a == "--help" || a == "-h") {
            usage();
            return 0;
        }
        // The game's options are tried first, so a name it accepts never reaches the chain below.
        // Zero means not one of its options, a negative result ends the program, and any other
        // means it was taken. It gets the address of i so that it can step past values as next
        // does.
        if (int read = devplay_parse_option(&o, argc, argv, &i)) {
            if (read < 0)
                return 2;
        } else if (a == "--port") o.port = atoi(next());
        else if (a == "--map") o.map_path = next();
        else if (a == "--short-map-start") o.map_start_form = 4;
        else if (a == "--long-map-start") o.map_start_form = 8;
        else if (a == "--refuse-v3") o.accept_version_3 = false;
        else if (a == "--only-v3") o.accept_version_4 = false;
        else if (a == "--chunk") o.chunk_size = atoi(next());
        else if (a == "--whole-map") o.chunk_size = 0;
        else if (a == "--chunk-delay") o.chunk_delay_ms = atoi(next());
        else if (a == "--mode") o.gamemode = strcmp(next(), "tc") == 0 ? 1 : 0;
        else if (a == "--state-extra") o.state_extra_bytes = atoi(next());
        else if (a == "--version-late") o.version_before_state = true;
        else if (a == "--wrong-size") o.announce_wrong_size = true;
        else if (a == "--rewrite-colors") o.rewrite_color_byte = true;
        else if (a == "--corrupt-map") o.corrupt_map = true;
        else if (a == "--map-flood") o.map_flood = atoi(next());
        else if (a == "--packet-flood") o.packet_flood = atoi(next());
        else if (a == "--kick-after") o.kick_after_ms = atoi(next());
        else if (a == "--kick-reason") o.kick_reason = uint32_t(atoi(next()));
        else if (a == "--reason") o.custom_reason = next();
        else if (a == "--name") o.name = next();
        else if (a == "--udp-port") o.udp_ports.push_back(atoi(next()));
        else if (a == "--ping-delay") o.ping_delay_ms = atoi(next());
        else if (a == "--ping-answer") o.ping_answer = next();
        else if (a == "--ping-silent") o.ping_silent = true;
        else if (a == "--lan-answer") {
            // Kept in a string because next may be called only once here, while the value is
            // compared several times.
            std::string form = next();
            if (form == "full") o.lan_answer = DEV_LAN_FULL;
            else if (form == "empty") o.lan_answer = DEV_LAN_EMPTY;
            else if (form == "malformed") o.lan_answer = DEV_LAN_MALFORMED;
            else if (form == "none") o.lan_answer = DEV_LAN_NONE;
            else {
                fprintf(stderr, "--lan-answer takes full, empty, malformed or none\n");
                return 2;
            }
        }
        else if (a == "--http-port") o.http_port = atoi(next());
        else if (a == "--list-json") o.serverlist_json = next();
        else if (a == "--version") o.version = next();
        else if (a == "--news-json") o.news_json = next();
        else if (a == "--http-status") o.http_status = atoi(next());
        else if (a == "--http-slow") o.http_slow_ms = atoi(next());
        else if (a == "--duration") duration = atof(next());
        else {
            fprintf(stderr, "unknown option %s\n", a.c_str());
            usage();
            return 2;
        }
    }
    // The search runs only when --map gave nothing; default_map returns an empty string when the
    // directory is missing or holds no map, which the next test turns into an error.
    if (o.map_path.empty())
        o.map_path = default_map();
    if (o.map_path.empty()) {
        log_error("devserver: no map given and none found in game/maps");
        return 1;
    }
    // Installed before the start, so that a signal arriving while the server comes up is
    // remembered in quit: the loop is then skipped and the server still stops in order.
    signal(SIGINT, on_signal);
    signal(SIGTERM, on_signal);
    DevServer* server = devserver_start(o);
    if (!server)
        return 1;
    // A steady clock, so that changing the system time neither shortens nor stretches --duration.
    auto start = std::chrono::steady_clock::now();
    while (!quit) {
        // The server works on its own thread; this one only waits. The sleep bounds how late a
        // signal or the end of the duration is noticed, to about 20 milliseconds.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        // A duration of 0 therefore ends the program after the first sleep, while the default of
        // -1 never does.
        if (duration >= 0 &&
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() > duration)
            break;
    }
    // Reached by a signal and by the time limit alike, so both end with the same orderly stop.
    devserver_stop(server);
    return 0;
}
