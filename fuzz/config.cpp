// Arbitrary text through the settings file reader, then a save of what it read.
#include "base/config.h"
#include "base/log.h"
#include "fuzz_workdir.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

void check_terminated(const char* text, size_t size) {
    if (memchr(text, 0, size) == nullptr)
        abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    // Saves go to a private directory, and no config.ini of the caller's is ever read.
    fuzz_enter_private_dir(argc, argv, "config");
    log_threshold_set(LOG_FATAL);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    unlink("config.ini");
    config_settings_reset();
    config_reload();
    config_parse(reinterpret_cast<const char*>(data), size);

    check_terminated(settings.name, sizeof settings.name);
    if (settings.vol < 0 || settings.vol > 10)
        abort();
    if (!(settings.camera_fov >= 70.0f && settings.camera_fov <= 100.0f))
        abort();
    if (!std::isfinite(settings.mouse_sensitivity))
        abort();
    if (settings.fullscreen != 0 && settings.fullscreen != 1)
        abort();
    if (list_count(&config_keys) != 43)
        abort();
    for (int i = 0; i < list_count(&config_entries); i++) {
        const ConfigEntry* e = static_cast<const ConfigEntry*>(list_at(&config_entries, i));
        check_terminated(e->section, sizeof e->section);
        check_terminated(e->name, sizeof e->name);
        check_terminated(e->value, sizeof e->value);
    }

    // Whatever was read must save and read back to the same numbers.
    const Settings read = settings;
    config_save();
    config_settings_reset();
    config_reload();
    if (settings.xres != read.xres || settings.fullscreen != read.fullscreen || settings.vsync != read.vsync)
        abort();
    return 0;
}
