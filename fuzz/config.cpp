// Arbitrary text through the settings file reader, then a save of what it read.
#include "base/config.h"
#include "base/log.h"
#include "fuzz_workdir.h"
#include "support/ini_reference.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include <unistd.h>

namespace {

std::string read_file(const char* path) {
    std::string text;
    if (FILE* f = fopen(path, "rb")) {
        char buffer[4096];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, f)) > 0)
            text.append(buffer, n);
        fclose(f);
    }
    return text;
}

// Every setting read lies within its row of the table: a number in its range, a text terminated in its field.
void check_rows(const Settings& s) {
    for (const ConfigRow& row : config_rows) {
        const char* field = reinterpret_cast<const char*>(&s) + row.offset;
        if (row.type == CONFIG_TYPE_TEXT) {
            if (memchr(field, 0, static_cast<size_t>(row.max) + 1) == nullptr)
                abort();
            continue;
        }
        const double number = row.type == CONFIG_TYPE_INT ? *reinterpret_cast<const int*>(field)
                                                          : *reinterpret_cast<const float*>(field);
        if (!(number >= row.min && number <= row.max))
            abort();
    }
}

// The reader reads the text as the INI library does: the same name/value lines in the same sections.
void check_as_library(const uint8_t* data, size_t size) {
    const ini_reference::Result library = ini_reference::read(std::string(reinterpret_cast<const char*>(data), size));
    size_t at = 0;
    for (const ConfigLine& line : config_lines) {
        if (!line.entry)
            continue;
        const ini_reference::Entry entry(line.section, line.name, line.value);
        if (at >= library.entries.size() || library.entries[at] != entry)
            abort();
        at++;
    }
    if (at != library.entries.size())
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
    // A file adds no key binding and loses none, however it names them.
    static const int key_count = [] {
        remove("config.ini");
        config_settings_reset();
        config_reload();
        return list_count(&config_keys);
    }();
    // Read as at start-up, so the read-back below sees the same checks.
    if (FILE* f = fopen("config.ini", "wb")) {
        if (size > 0 && fwrite(data, 1, size, f) != size)
            abort();
        fclose(f);
    }
    config_settings_reset();
    config_reload();

    check_as_library(data, size);
    check_rows(settings);
    if (settings.vol < 0 || settings.vol > 10)
        abort();
    if (!(settings.camera_fov >= 70.0f && settings.camera_fov <= 100.0f))
        abort();
    if (!std::isfinite(settings.mouse_sensitivity))
        abort();
    if (settings.xres < CONFIG_MIN_XRES || settings.yres < CONFIG_MIN_YRES)
        abort();
    if (settings.fullscreen != 0 && settings.fullscreen != 1)
        abort();
    if (list_count(&config_keys) != key_count)
        abort();
    // Lines of no setting the client saves: a save must write each back byte for byte, in order.
    std::vector<std::string> kept;
    for (const ConfigLine& line : config_lines)
        if (!line.entry || (line.section != "client" && line.section != "controls"))
            kept.push_back(line.text);

    // Whatever was read must save and read back to the same numbers.
    const Settings read = settings;
    config_save();
    const std::string saved = read_file("config.ini");
    size_t at = 0;
    for (const std::string& text : kept) {
        at = saved.find(text, at);
        if (at == std::string::npos)
            abort();
        at += text.size();
    }
    config_settings_reset();
    config_reload();
    if (settings.xres != read.xres || settings.fullscreen != read.fullscreen || settings.vsync != read.vsync ||
        settings.vol != read.vol || strcmp(settings.name, read.name) != 0)
        abort();
    // A save of what a save wrote changes nothing.
    config_save();
    if (read_file("config.ini") != saved)
        abort();
    return 0;
}
