#pragma once
// Whole-file loading and file-system queries. Paths are relative to the working directory.
#include <cstddef>
#include <cstdint>

// Reads the whole file into a malloc'd buffer with one zero byte appended; the caller frees it.
// A file that cannot be opened ends the process (FATAL, status 1): check file_accessible first when
// the file is optional. size (optional) receives the byte count without the terminator.
void* file_load(const char* path, size_t* size = nullptr);
// Like file_load but returns nullptr (with an ERROR line) instead of exiting.
void* file_load_optional(const char* path, size_t* size = nullptr);
// Reads a regular file of at most cap bytes into a malloc'd buffer with one zero byte appended; the
// caller frees it. Anything else (missing, a directory, a FIFO or device, also through a symbolic link,
// or a file larger than cap, also one that grows while it is read) gives nullptr and one ERROR line
// naming the file. Never blocks on a FIFO.
void* file_load_capped(const char* path, size_t cap, size_t* size = nullptr);
bool file_accessible(const char* path);
int32_t file_byte_size(const char* path);
bool directory_exists(const char* path);
int directory_create(const char* path);
// Writes data to path atomically: a temporary file beside it, then a rename over it. On failure the old
// file stays as it was and false is returned.
bool file_write_atomic(const char* path, const void* data, size_t length);
// Opens the URL in the default browser; the URL is one argument, never parsed by a shell.
void open_url(const char* url);
