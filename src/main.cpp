#include "main.h"

#include "config.h"
#include "file.h"
#include "log.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string_view>

int main_run(int argc, char** argv) {
    config_defaults(&settings);
    for (const char* dir : {"logs", "cache", "screenshots"})
        if (!directory_exists(dir))
            directory_create(dir);
    log_threshold_set(LOG_INFO);
    time_t now = time(nullptr);
    struct tm local;
    localtime_r(&now, &local);
    char log_name[32];
    strftime(log_name, sizeof log_name, "logs/%m-%d-%Y.log", &local);
    log_file_set(fopen(log_name, "a"));
    srand(static_cast<unsigned>(now));
    log_info("Game started!");
    if (argc > 1 && std::string_view(argv[1]) == "--help") {
        log_info("Usage: client                     [server browser]");
        log_info("       client -vxa://<ip>:<port>  [custom address]");
        return 0;
    }
    return 0;
}
