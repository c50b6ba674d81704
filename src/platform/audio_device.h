#pragma once
// The audio output device and its context. Opening makes the context current for the whole process;
// after that the sound module talks to OpenAL directly. Main thread only.

enum {
    AUDIO_DEVICE_OK = 0,
    AUDIO_DEVICE_NO_DEVICE = 1,  // no output device could be opened
    AUDIO_DEVICE_NO_CONTEXT = 2, // a device opened, but no context could be created and made current
};

// Opens the named output device (nullptr: the system's default) and makes a new context on it
// current. Returns one of the codes above; on failure nothing stays open.
int audio_device_open(const char* name);
// Releases the context and the device (the output is finished, a file output written out). Nothing
// happens when none is open.
void audio_device_close(void);
bool audio_device_is_open(void);
// The opened device's name as the library reports it, or "" when none is open.
const char* audio_device_name(void);
