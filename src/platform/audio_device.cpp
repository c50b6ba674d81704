/*
 * Keeps one OpenAL device and its context in file-level pointers; a successful open sets both, a
 * failed one leaves both null.
 */
#include "platform/audio_device.h"

#include <AL/alc.h>

namespace {

ALCdevice* device = nullptr;
ALCcontext* context = nullptr;

} // namespace

int audio_device_open(const char* name) {
    // Opening again closes the old device first, so a failed second open leaves none open.
    if (device)
        audio_device_close();
    device = alcOpenDevice(name);
    if (!device)
        return AUDIO_DEVICE_NO_DEVICE;
    context = alcCreateContext(device, nullptr);
    if (!context || alcMakeContextCurrent(context) != ALC_TRUE) {
        if (context)
            alcDestroyContext(context);
        context = nullptr;
        alcCloseDevice(device);
        device = nullptr;
        return AUDIO_DEVICE_NO_CONTEXT;
    }
    return AUDIO_DEVICE_OK;
}

void audio_device_close(void) {
    if (context) {
        // The context is detached before it is destroyed, and the device closes last because the
        // context belongs to it.
        alcMakeContextCurrent(nullptr);
        alcDestroyContext(context);
        context = nullptr;
    }
    if (device) {
        alcCloseDevice(device);
        device = nullptr;
    }
}

bool audio_device_is_open(void) { return device != nullptr; }

const char* audio_device_name(void) {
    if (!device)
        return "";
    const ALCchar* text = alcGetString(device, ALC_DEVICE_SPECIFIER);
    return text ? text : "";
}
