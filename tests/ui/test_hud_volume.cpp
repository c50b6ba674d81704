// The in-game screen's volume keys: keypad plus and minus change the volume setting when released,
// within 0..10, set the listener gain to a tenth of it and say so.
#include "support/test_audio.h"

#include "ui/hud.h"
#include "support/settings_edit.h"

#include <AL/al.h>

using namespace audio_test;

namespace {

class HudVolume : public SoundFixture {
protected:
    float gain() {
        float g = -1.0f;
        alGetListenerf(AL_GAIN, &g);
        return g;
    }
    // A key as the window delivers it: press, then release (the window system's codes 1 and 0).
    void tap(int action) {
        hud_ingame.input_keyboard(action, 1, 0, 0);
        hud_ingame.input_keyboard(action, 0, 0, 0);
    }
};

} // namespace

TEST_F(HudVolume, KeypadStepsTheVolumeWithinItsRange) {
    ASSERT_NE(hud_ingame.input_keyboard, nullptr);
    struct Step {
        int action;
        int vol;
    } steps[] = {
        {ACTION_VOLUME_UP, 10},  {ACTION_VOLUME_DOWN, 9}, {ACTION_VOLUME_DOWN, 8}, {ACTION_VOLUME_UP, 9},
        {ACTION_VOLUME_DOWN, 8}, {ACTION_VOLUME_DOWN, 7}, {ACTION_VOLUME_DOWN, 6}, {ACTION_VOLUME_DOWN, 5},
        {ACTION_VOLUME_DOWN, 4}, {ACTION_VOLUME_DOWN, 3}, {ACTION_VOLUME_DOWN, 2}, {ACTION_VOLUME_DOWN, 1},
        {ACTION_VOLUME_DOWN, 0}, {ACTION_VOLUME_DOWN, 0}, {ACTION_VOLUME_UP, 1},
    };
    int lines = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE(testing::Message() << "to " << s.vol);
        tap(s.action);
        EXPECT_EQ(settings.vol, s.vol);
        EXPECT_FLOAT_EQ(gain(), float(s.vol) / 10.0f);
        lines++;
        std::string log = log_text();
        EXPECT_EQ(count(log, "Volume: "), lines) << log;
        EXPECT_NE(log.rfind("Volume: " + std::to_string(s.vol) + "\n"), std::string::npos) << log;
    }
}

TEST_F(HudVolume, PressesRepeatsAndOtherKeysChangeNothing) {
    test_settings_set(&Settings::vol, 6);
    hud_ingame.input_keyboard(ACTION_VOLUME_UP, 1, 0, 0);
    hud_ingame.input_keyboard(ACTION_VOLUME_UP, 2, 0, 0);
    hud_ingame.input_keyboard(ACTION_VOLUME_DOWN, 1, 0, 0);
    hud_ingame.input_keyboard(ACTION_NONE, 0, 0, 0);
    hud_ingame.input_keyboard(ACTION_JUMP, 0, 0, 0);
    EXPECT_EQ(settings.vol, 6);
    EXPECT_FLOAT_EQ(gain(), 1.0f);
    EXPECT_EQ(count(log_text(), "Volume: "), 0);
}

// Volume 0 from the keys silences what plays; the next step up brings it back.
TEST_F(HudVolume, VolumeZeroFromTheKeysIsSilent) {
    test_settings_set(&Settings::vol, 1);
    tap(ACTION_VOLUME_DOWN);
    ASSERT_EQ(settings.vol, 0);
    ASSERT_NE(sound_create(nullptr, 1, &sound_jump, 0, 0, 0)->source, 0u);
    ASSERT_TRUE(play_out());
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    tap(ACTION_VOLUME_UP);
    ASSERT_NE(sound_create(nullptr, 1, &sound_jump, 0, 0, 0)->source, 0u);
    ASSERT_TRUE(play_out());
    Recording r = finish();
    EXPECT_EQ(r.sounds().size(), 1u);
}
