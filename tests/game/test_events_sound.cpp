// The sounds the game's events start, on the real sound module (OpenAL Soft's wave driver): which
// effect, heard at the listener or placed in the world, and following whom.
#include "support/events_fixture.h"
#include "support/test_audio.h"

#include <AL/al.h>

#include "audio/sound.h"
#include "game/session.h"

using namespace audio_test;

namespace {

// A snapshot of one busy channel. The buffer tells which effect it plays, since a source is
// matched to a Sound by comparing buffer names; the position matters only when local is false.
struct Heard {
    ALuint buffer;
    bool local;
    // Player id the sound is tied to, or -1 when it follows nobody.
    int follows;
    float position[3];
};

class EventsSound : public SoundFixture {
protected:
    void SetUp() override {
        SoundFixture::SetUp();
        // A failed ASSERT in the base SetUp returns only from that function, so without this check
        // the set-up below would run on a sound module that never came up.
        if (HasFatalFailure())
            return;
        map_init();
        events_test::clock_value = 100.0;
        effects_set_clock(events_test::held_clock);
        network_hooks_set(app_network_hooks());
        ASSERT_EQ(network_init(), 1);
        event_handlers_init();
        session_init();
        particle_init();
        events_test::start_map(GAMEMODE_CTF);
        // The world state's intro, and anything else before the test's own event, are not the test's.
        play_out();
    }
    // The map session, the logged-in flag and the effects clock are global and outlive the
    // fixture, so they are put back here before later tests in the same run can see them.
    void TearDown() override {
        network_map_reset();
        network_set_logged_in(0);
        effects_set_clock(nullptr);
        SoundFixture::TearDown();
    }

    // Every sound started since the last play_out (sound_update frees channels only in play_out).
    static std::vector<Heard> heard() {
        std::vector<Heard> out;
        // Results come in channel order, not in the order the sounds started; the tests therefore
        // let one event sound at a time and look at h[0].
        for (int i = 0; i < SOUND_CHANNEL_COUNT; i++) {
            if (sound_channel_is_free(i))
                continue;
            const SoundChannel* c = sound_channel(i);
            Heard h{};
            // OpenAL returns the buffer name through a signed integer, hence the detour before it
            // is stored as ALuint.
            ALint b = 0;
            alGetSourcei(c->source, AL_BUFFER, &b);
            h.buffer = ALuint(b);
            h.local = c->local != 0;
            h.follows = c->player;
            alGetSource3f(c->source, AL_POSITION, &h.position[0], &h.position[1], &h.position[2]);
            out.push_back(h);
        }
        return out;
    }
};

} // namespace

TEST_F(EventsSound, EachEventItsSound) {
    using events_test::send;
    using events_test::send_raw;
    events_test::join(40, 0, WEAPON_SMG, "Ann");
    events_test::join(41, 1, WEAPON_SHOTGUN, "Ben");
    events_test::join(events_test::EVENTS_LOCAL, 0, WEAPON_RIFLE, "Me");
    // Two distinct places, so that a reload heard at the wrong player fails on its position as
    // well as on the id it follows.
    players[40].position = {250.0f, 30.0f, 260.0f};
    players[41].position = {255.0f, 31.0f, 262.0f};
    players[40].block_color[0] = 9;
    // Drains whatever the joins started, so the first case begins with free channels.
    play_out();
    // One event and the single sound it may start. Positions are in game coordinates, at block
    // centres: the block at wire (251, 258, 40) has game y 63 - 40 = 23 and is heard at (251.5,
    // 23.5, 258.5). The line from (250, 260, 40) to (254, 260, 38) spans y 23 to 25 and is heard
    // at its middle, (252.5, 24.5, 260.5).
    struct Case {
        const char* what;
        std::function<void()> event;
        const Sound* sound; // nullptr: nothing heard
        bool local;
        int follows;
        float x, y, z; // positional ones
    } cases[] = {
        {"hit by a player", [] { send(PacketSetHP{50, 1, 1.0f, 2.0f, 3.0f}); }, &sound_hitplayer, true, -1, 0, 0, 0},
        {"hurt by a fall: no sound", [] { send(PacketSetHP{40, 0, 1.0f, 2.0f, 3.0f}); }, nullptr, false, -1, 0, 0, 0},
        {"restock", [] { send_raw(PACKET_RESTOCK, {}); }, &sound_switch, true, -1, 0, 0, 0},
        {"the local player's death", [] { send(PacketKillAction{events_test::EVENTS_LOCAL, 40, 0, 5}); },
         &sound_death, true, -1, 0, 0, 0},
        {"a remote SMG reload", [] { send(PacketWeaponReload{40, 0, 0}); }, &sound_smgreload, false, 40, 250.0f, 30.0f, 260.0f},
        {"a remote shotgun reload", [] { send(PacketWeaponReload{41, 0, 0}); }, &sound_shotgunreload, false, 41,
         255.0f, 31.0f, 262.0f},
        {"the local reload: no sound", [] { send(PacketWeaponReload{events_test::EVENTS_LOCAL, 5, 5}); }, nullptr,
         false, -1, 0, 0, 0},
        {"a block built", [] { send(PacketBlockAction{40, 0, 251, 258, 40}); }, &sound_build, false, -1, 251.5f, 23.5f,
         258.5f},
        {"a block line", [] { send(PacketBlockLine{40, 250, 260, 40, 254, 260, 38}); }, &sound_build, false, -1,
         252.5f, 24.5f, 260.5f},
        {"an intel picked up", [] { send(PacketIntelPickup{40}); }, &sound_pickup, true, -1, 0, 0, 0},
        {"an intel captured", [] { send(PacketIntelCapture{40, 0}); }, &sound_pickup, true, -1, 0, 0, 0},
        {"the winning capture", [] { send(PacketIntelCapture{40, 1}); }, &sound_horn, true, -1, 0, 0, 0},
        {"an info message", [] { send_raw(PACKET_CHAT_MESSAGE, {255, 5, 'h', 'i'}); }, &sound_beep1, true, -1, 0, 0, 0},
        {"a warning", [] { send_raw(PACKET_CHAT_MESSAGE, {255, 6, 'h', 'i'}); }, &sound_beep2, true, -1, 0, 0, 0},
        {"a chat line: no sound", [] { send_raw(PACKET_CHAT_MESSAGE, {40, 0, 'h', 'i'}); }, nullptr, false, -1, 0, 0, 0},
    };
    // The cases share one session and run in table order, so a new case inherits the health,
    // deaths and intel state left by those before it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.event();
        const std::vector<Heard> h = heard();
        // A silent case leaves no channel busy, so it can skip the play_out at the end of the
        // loop.
        if (!c.sound) {
            EXPECT_TRUE(h.empty());
            continue;
        }
        // Also catches an event that starts a second sound. Being an ASSERT, it ends the whole
        // test and the remaining cases do not run.
        ASSERT_EQ(h.size(), 1u);
        EXPECT_EQ(h[0].buffer, c.sound->buffer);
        EXPECT_EQ(h[0].local, c.local);
        EXPECT_EQ(h[0].follows, c.follows);
        // Sounds at the listener have no place in the world; the zeros in their table rows are
        // fillers and are not compared.
        if (!c.local) {
            EXPECT_FLOAT_EQ(h[0].position[0], c.x * SOUND_WORLD_SCALE);
            EXPECT_FLOAT_EQ(h[0].position[1], c.y * SOUND_WORLD_SCALE);
            EXPECT_FLOAT_EQ(h[0].position[2], c.z * SOUND_WORLD_SCALE);
        }
        ASSERT_TRUE(play_out());
    }
}

// The middle field of the packet decides the sound: 0 gives the pickup sound, 1, the winning
// capture, the horn.
TEST_F(EventsSound, TerritoryCapturesSoundLikeIntelCaptures) {
    // Replaces the CTF map from SetUp; the play_out after it discards what the new world state
    // started.
    events_test::start_map(GAMEMODE_TC, 4);
    play_out();
    events_test::send(PacketTerritoryCapture{1, 0, 1});
    std::vector<Heard> h = heard();
    ASSERT_EQ(h.size(), 1u);
    EXPECT_EQ(h[0].buffer, sound_pickup.buffer);
    // Frees the first capture's channel, otherwise the next heard() would return two sounds.
    ASSERT_TRUE(play_out());
    events_test::send(PacketTerritoryCapture{2, 1, 0});
    h = heard();
    ASSERT_EQ(h.size(), 1u);
    EXPECT_EQ(h[0].buffer, sound_horn.buffer);
}
