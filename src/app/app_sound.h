#pragma once
// The sound module's place in the program: started in the start-up order with its hooks into the
// players and the falling debris, and given the camera as its listener once per frame.

// Opens the sound device, loads the effects and installs the hooks that let the debris and the
// players' positions reach the sound module.
void app_sound_start(void);
// The listener follows the camera; finished sounds are recycled. Once per frame, after render_frame.
void app_sound_frame(void);
