#pragma once
// The INI library the settings reader is held to: what it reports for a text fed to it line by line as
// the settings file is read, each line's first 199 bytes (the rest of a longer line is dropped, never
// read as a line of its own).
#include <ini.h>

#include <string>
#include <tuple>
#include <vector>

namespace ini_reference {

using Entry = std::tuple<std::string, std::string, std::string>; // section, name, value

struct Result {
    std::vector<Entry> entries;
    int error_line; // the first line the library could not read, 0 for none
};

struct Stream {
    const char* next;
    const char* end;
};

inline char* read_line(char* out, int size, void* user) {
    Stream* stream = static_cast<Stream*>(user);
    if (stream->next >= stream->end || size < 2)
        return nullptr;
    int length = 0;
    bool line_end = false;
    while (stream->next < stream->end && length < size - 1 && !line_end) {
        out[length] = *stream->next++;
        line_end = out[length++] == '\n';
    }
    out[length] = 0;
    while (!line_end && stream->next < stream->end)
        line_end = *stream->next++ == '\n';
    return out;
}

inline int record(void* user, const char* section, const char* name, const char* value) {
    static_cast<std::vector<Entry>*>(user)->emplace_back(section, name, value);
    return 1;
}

inline Result read(const std::string& text) {
    Result result;
    Stream stream = {text.data(), text.data() + text.size()};
    result.error_line = ini_parse_stream(read_line, &stream, record, &result.entries);
    return result;
}

} // namespace ini_reference
