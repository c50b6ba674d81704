#pragma once
// Whole-file loading and file-system queries. Paths are relative to the working directory.
#include <cstddef>
#include <cstdint>
#include <cstdio>

// Every loader below reads regular files only (also through a symbolic link) and never blocks: a FIFO,
// a device or a directory is refused with a line naming the file.

// Reads the whole file into a malloc'd buffer with one zero byte appended; the caller frees it.
// A file that cannot be opened or read ends the process (FATAL, status 1): check file_accessible first
// when the file is optional. size (optional) receives the byte count without the terminator.
void* file_load(const char* path, size_t* size = nullptr);
// Like file_load but returns nullptr (with an ERROR line) instead of exiting.
void* file_load_optional(const char* path, size_t* size = nullptr);
// Reads a regular file of at most cap bytes into a malloc'd buffer with one zero byte appended; the
// caller frees it. Anything else (missing, a directory, a FIFO or device, also through a symbolic link,
// or a file larger than cap, also one that grows while it is read) gives nullptr and one ERROR line
// naming the file. Never blocks on a FIFO.
void* file_load_capped(const char* path, size_t cap, size_t* size = nullptr);
// A data file the program ships (images, fonts): a file that cannot be opened at all ends the process
// as file_load does; one that opens but is no regular file or is larger than cap is refused as
// file_load_capped refuses it, and the caller carries on without it.
void* file_load_asset(const char* path, size_t cap, size_t* size = nullptr);
bool file_accessible(const char* path);
int32_t file_byte_size(const char* path);
bool directory_exists(const char* path);
int directory_create(const char* path);
// Creates the directory when it is missing. False, with an ERROR line on the console naming the folder
// and the reason, when there is no directory of that name afterwards.
bool directory_ensure(const char* path);

// What the program writes, appends to and removes in its own folders is reached without following a
// link: the file itself is never a link, and neither is the folder it lies in (a link there is refused
// with a line naming it, errno ELOOP). What lies above that folder is the user's to arrange.

// Opens a folder for the *at calls: the folder (relative to at, or to the working directory when at
// is -1) must be one itself, not a link to one. The caller closes the descriptor; -1 with errno set
// (ELOOP for a link, ENOTDIR for anything else) otherwise.
int file_open_folder(const char* path, int at = -1);
// Writes data to path atomically: a temporary file beside it ("<path>.tmp.XXXXXX"), then a rename over
// it. On failure the old file stays as it was and false is returned. The new file gets plain read and
// write permissions: those of the regular file it replaces (masked to 0666), else 0644; a symbolic link
// at path is replaced, never followed.
bool file_write_atomic(const char* path, const void* data, size_t length);
// Creates path for writing (0644), never over anything already there (a dangling link included): the
// descriptor, or -1 with errno set.
int file_create_new(const char* path);
// Creates path with data (file_create_new); false with an ERROR line naming it when that fails.
bool file_write_new(const char* path, const void* data, size_t length);
// Opens path for appending, creating it when missing: a regular file only, never through a link and
// never blocking on a FIFO. nullptr with errno set otherwise.
FILE* file_open_append(const char* path);
// Whether anything (a dangling link too) holds the name.
bool file_entry_exists(const char* path);
// Removes the regular file at path, nothing else (false, errno set: no such file, a link, a folder).
bool file_remove_regular(const char* path);
// Removes the temporary files file_write_atomic leaves behind when the process is killed mid-write:
// regular files in folder named "<name>.tmp.XXXXXX" (name null: any name), in its subfolders too when
// recursive. Neither the folder nor any subfolder is reached through a link (a linked folder is left
// alone, with a warning). Returns the number removed and logs it when nonzero.
int file_remove_temporaries(const char* folder, const char* name, bool recursive);
// Opens the URL in the default browser (xdg-open); the URL is one argument, never parsed by a shell.
// Without xdg-open on the PATH one line says so and nothing else happens.
void open_url(const char* url);
