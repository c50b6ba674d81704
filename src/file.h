#pragma once
// Whole-file loading, file-system queries and little-endian readers. Paths are relative to the
// working directory.
#include <cstddef>
#include <cstdint>

// Reads the whole file into a malloc'd buffer with one zero byte appended; the caller frees it.
// A file that cannot be opened ends the process (FATAL, status 1): check file_accessible first when
// the file is optional. size (optional) receives the byte count without the terminator.
void* file_load(const char* path, size_t* size = nullptr);
// Like file_load but returns nullptr (with an ERROR line) instead of exiting.
void* file_load_optional(const char* path, size_t* size = nullptr);
bool file_accessible(const char* path);
int32_t file_byte_size(const char* path);
bool directory_exists(const char* path);
int directory_create(const char* path);
// Writes data to path atomically: a temporary file beside it, then a rename over it. On failure the old
// file stays as it was and false is returned.
bool file_write_atomic(const char* path, const void* data, size_t length);
// Opens the URL in the default browser; the URL is one argument, never parsed by a shell.
void open_url(const char* url);

int32_t read_le32(const void* data, size_t offset);
uint16_t read_le16(const void* data, size_t offset);
uint8_t read_u8(const void* data, size_t offset);
float read_le_float(const void* data, size_t offset);
