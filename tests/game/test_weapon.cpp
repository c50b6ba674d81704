// The guns and the grenade in the hand without a server: spread and recoil against values worked
// out from the formulas and known draws of the program's generator, automatic fire and its pauses,
// reloads (the shotgun a shell at a time, whatever the server's count did meanwhile), remote
// players' simulated shots, and grenades released, cooked and cooked off. Packets go nowhere here;
// what the weapons decide shows in the inventory, the camera, the effects and the trace log.
#include "game/weapon.h"

#include <gtest/gtest.h>

#include <cmath>

#include "base/config.h"
#include "base/lcg.h"
#include "base/matrix.h"
#include "game/camera.h"
#include "game/chat.h"
#include "game/inventory.h"
#include "game/tool.h"
#include "support/effects_fixture.h"
#include "support/settings_edit.h"
#include "world/map.h"

namespace {

constexpr float T0 = 20.0f;
constexpr float HALF_PI = 1.5707964f;

// The first six draws of the generator from seed 1: each is bits 16..30 of the state after
// state = state * 214013 + 2531011 (mod 2^32), starting from 1.
constexpr int SEED_1_DRAWS[6] = {41, 18467, 6334, 26500, 19169, 15724};

class Weapons : public EffectsWorld {
  protected:
    void SetUp() override {
        EffectsWorld::SetUp();
        Player& p = effects_hand_ready(T0, TOOL_GUN);
        p.orientation = {1.0f, 0.0f, 0.0f};
        p.eye = p.position = {100.0f, 30.0f, 100.0f};
        weapon_reset();
        inventory_set_last_shot(0.0f);
        camera_set_mode(CAMERA_FIRST_PERSON);
        camera_set_angles(HALF_PI, HALF_PI);
        weapon_set_hooks({});
        chat_hidepopup();
        start_log();
    }

    void TearDown() override {
        tool_set_clock(nullptr);
        weapon_set_hooks({});
        EffectsWorld::TearDown();
    }

    static Player& me() { return players[local_player_id]; }
    static void at(float t) { effects_test_time = t; }
    // The particles that are coloured cubes (debris, blood), leaving out the cartridge cases.
    static int cubes() {
        int n = 0;
        for (int i = 0; i < particles_count(); i++)
            n += particles[i].kind == PARTICLE_CUBE;
        return n;
    }
    static void arm(int weapon) {
        me().weapon = static_cast<uint8_t>(weapon);
        weapon_reset();
    }
    int sounds(const std::string& name) { return static_cast<int>(logged("Weapon sound " + name).size()); }
};

// ---- spread ----

struct SpreadCase {
    int weapon;
    bool aiming, crouching;
    float factor; // of the weapon's spread
};

TEST_F(Weapons, SpreadAddsTwoDrawsPerAxisScaledByTheWeaponAimAndCrouch) {
    const SpreadCase cases[] = {
        {WEAPON_RIFLE, false, false, 0.006f},  {WEAPON_SMG, false, false, 0.012f},
        {WEAPON_SHOTGUN, false, false, 0.024f}, {WEAPON_RIFLE, true, false, 0.003f},
        {WEAPON_RIFLE, false, true, 0.003f},    {WEAPON_SMG, true, true, 0.003f},
        // Crouching does not steady the shotgun; aiming does.
        {WEAPON_SHOTGUN, false, true, 0.024f},  {WEAPON_SHOTGUN, true, true, 0.012f},
    };
    for (const SpreadCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << "weapon " << c.weapon << " aiming " << c.aiming << " crouching "
                                          << c.crouching);
        Player p = {};
        p.weapon = static_cast<uint8_t>(c.weapon);
        p.buttons = c.aiming ? PLAYER_BUTTON_SECONDARY : 0;
        p.keys = c.crouching ? PLAYER_KEY_CROUCH : 0;
        float d[3] = {1.0f, 0.5f, -0.25f};
        lcg_set_seed(1);
        weapon_spread(&p, d);
        // x: (41 - 18467) / 16383, y: (6334 - 26500) / 16383, z: (19169 - 15724) / 16383, times the factor.
        const float base[3] = {1.0f, 0.5f, -0.25f};
        for (int i = 0; i < 3; i++) {
            const float r = static_cast<float>(SEED_1_DRAWS[2 * i] - SEED_1_DRAWS[2 * i + 1]) / 16383.0f;
            EXPECT_NEAR(d[i], base[i] + r * c.factor, 1e-7f) << "axis " << i;
        }
    }
    // The x draw of the rifle by hand: -18426 / 16383 x 0.006 = -0.0067482.
    Player rifle = {};
    float d[3] = {0.0f, 0.0f, 0.0f};
    lcg_set_seed(1);
    weapon_spread(&rifle, d);
    EXPECT_NEAR(d[0], -0.0067482f, 1e-6f);
    EXPECT_NEAR(d[1], -0.0073857f, 1e-6f);
    EXPECT_NEAR(d[2], 0.0012617f, 1e-6f);
}

TEST_F(Weapons, AShotgunShotDrawsSpreadForEachOfItsEightPellets) {
    arm(WEAPON_SHOTGUN);
    me().buttons = PLAYER_BUTTON_PRIMARY;
    lcg_set_seed(7);
    at(T0 + 1.0f);
    weapon_update(tool_now());
    EXPECT_EQ(tracers_count(), 8);
    // The next draw is the 49th from seed 7: eight pellets took six each.
    lcg_set_seed(7);
    for (int i = 0; i < 48; i++)
        lcg_rand();
    const int expected = lcg_rand();
    lcg_set_seed(7);
    Player probe = {};
    float d[3] = {0, 0, 0};
    for (int i = 0; i < 8; i++)
        weapon_spread(&probe, d);
    EXPECT_EQ(lcg_rand(), expected);
    // And the tracers fly along the pellets' own directions: no two alike.
    EXPECT_NE(tracers[0].direction.y, tracers[1].direction.y);
}

// ---- recoil ----

struct RecoilCase {
    float now;
    uint8_t keys, buttons, airborne;
    float orientation_y;
    float yaw, polar; // expected changes
};

TEST_F(Weapons, RecoilKicksUpAndSidewaysByTheClocksMilliseconds) {
    // At 20.25 s the clock reads 20250 ms = 39 x 512 + 282: the low 9 bits are 282 and bit 512 is set
    // (39 is odd). At 20.5 s: 20500 = 40 x 512 + 20, bit 512 clear.
    // Rifle: h = (282 - 255.5) x 0.0001 = 0.00265, kept (bit set); (20 - 255.5) x 0.0001 = -0.02355,
    // negated. v = 0.05, the view kicks up (the polar angle falls).
    const RecoilCase cases[] = {
        {20.25f, 0, 0, 0, 0.0f, 0.00265f, -0.05f},
        {20.5f, 0, 0, 0, 0.0f, 0.02355f, -0.05f},
        // Walking doubles it, unless aiming; in the air it doubles (again); crouching halves it.
        {20.25f, PLAYER_KEY_FORWARD, 0, 0, 0.0f, 0.0053f, -0.1f},
        {20.25f, PLAYER_KEY_LEFT, PLAYER_BUTTON_SECONDARY, 0, 0.0f, 0.00265f, -0.05f},
        {20.25f, PLAYER_KEY_RIGHT, 0, 1, 0.0f, 0.0106f, -0.2f},
        {20.25f, 0, 0, 1, 0.0f, 0.0053f, -0.1f},
        {20.25f, PLAYER_KEY_CROUCH, 0, 0, 0.0f, 0.001325f, -0.025f},
        {20.25f, PLAYER_KEY_CROUCH, 0, 1, 0.0f, 0.0053f, -0.1f}, // airborne wins over crouching
        // Looking up or down the sideways kick shrinks by sqrt(1 - y^4): y 0.6 gives 0.9329523.
        {20.25f, 0, 0, 0, 0.6f, 0.00265f * 0.9329523f, -0.05f},
    };
    for (const RecoilCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << "now " << c.now << " keys " << int(c.keys) << " buttons "
                                          << int(c.buttons) << " airborne " << int(c.airborne));
        Player p = {};
        p.weapon = WEAPON_RIFLE;
        p.keys = c.keys;
        p.buttons = c.buttons;
        p.airborne = c.airborne;
        p.orientation = {std::sqrt(1.0f - c.orientation_y * c.orientation_y), c.orientation_y, 0.0f};
        float r[2];
        weapon_recoil(&p, static_cast<double>(c.now), r);
        EXPECT_NEAR(r[0], c.yaw, 1e-6f);
        EXPECT_NEAR(r[1], c.polar, 1e-7f);
    }
    // The other weapons' factors: SMG 0.0125 and 0.00005, shotgun 0.1 and 0.0002.
    Player p = {};
    float r[2];
    p.weapon = WEAPON_SMG;
    weapon_recoil(&p, 20.25, r);
    EXPECT_NEAR(r[0], 26.5f * 0.00005f, 1e-7f);
    EXPECT_FLOAT_EQ(r[1], -0.0125f);
    p.weapon = WEAPON_SHOTGUN;
    weapon_recoil(&p, 20.25, r);
    EXPECT_NEAR(r[0], 26.5f * 0.0002f, 1e-7f);
    EXPECT_FLOAT_EQ(r[1], -0.1f);
}

TEST_F(Weapons, AShotTurnsTheCameraByTheRecoil) {
    me().buttons = PLAYER_BUTTON_PRIMARY;
    at(20.25f);
    weapon_update(tool_now());
    EXPECT_NEAR(camera.yaw, HALF_PI + 0.00265f, 1e-5f);
    EXPECT_NEAR(camera.polar, HALF_PI - 0.05f, 1e-6f);
}

// ---- automatic fire ----

TEST_F(Weapons, HoldingFireShootsAtTheFireDelayWhileRoundsLast) {
    arm(WEAPON_SMG);
    me().buttons = PLAYER_BUTTON_PRIMARY;
    at(T0 + 1.0f);
    weapon_update(tool_now());
    EXPECT_EQ(local_ammo, 29);
    EXPECT_EQ(local_inventory.last_shot, T0 + 1.0f);
    EXPECT_EQ(me().last_shot_time, T0 + 1.0f);
    EXPECT_EQ(sounds("shoot"), 1);
    at(T0 + 1.05f);
    weapon_update(tool_now());
    EXPECT_EQ(local_ammo, 29) << "within the SMG's 0.1 s";
    at(T0 + 1.1f);
    weapon_update(tool_now());
    EXPECT_EQ(local_ammo, 28);
    EXPECT_EQ(tracers_count(), 2);

    inventory_set_ammo(0, 120);
    at(T0 + 2.0f);
    weapon_update(tool_now());
    EXPECT_EQ(local_ammo, 0);
    EXPECT_EQ(tracers_count(), 2) << "an empty magazine fires nothing";
}

TEST_F(Weapons, NoShotWhileRaisedAMenuIsOpenOrTheButtonIsUp) {
    me().buttons = PLAYER_BUTTON_PRIMARY;
    me().item_lowered_time = T0 + 0.7f;
    at(T0 + 1.1f);
    weapon_update(tool_now());
    EXPECT_EQ(local_ammo, 10) << "0.4 s after a switch";
    at(T0 + 1.2f);
    weapon_set_hooks({[] { return true; }});
    weapon_update(tool_now());
    EXPECT_EQ(local_ammo, 10) << "a selection menu is open";
    weapon_set_hooks({});
    me().buttons = 0;
    weapon_update(tool_now());
    EXPECT_EQ(local_ammo, 10);
    me().buttons = PLAYER_BUTTON_PRIMARY;
    me().held_item = TOOL_SPADE;
    weapon_update(tool_now());
    EXPECT_EQ(local_ammo, 10);
    me().held_item = TOOL_GUN;
    weapon_update(tool_now());
    EXPECT_EQ(local_ammo, 9);
}

TEST_F(Weapons, BulletsDamageBlocksAndTheBottomLayerNot) {
    fill(103, 30, 100, 103, 31, 100, 0x336699);
    me().eye = me().position = {100.5f, 30.0f, 100.5f};
    me().buttons = PLAYER_BUTTON_PRIMARY;
    camera_set_angles(HALF_PI, HALF_PI);
    // Rifle straight along +x from y 31.1 (the eye 30 plus the standing height): the block at 103.
    lcg_set_seed(3);
    at(T0 + 1.0f);
    weapon_update(tool_now());
    const int y = static_cast<int>(std::floor(30.0f + player_height(&me())));
    EXPECT_EQ(map_damage_get(103, y, 100), 50);
    EXPECT_EQ(cubes(), 4) << "debris of the hit";
    // The second rifle hit makes 100: the block goes to the server (its echo removes it), no debris.
    lcg_set_seed(3);
    at(T0 + 1.6f);
    weapon_update(tool_now());
    EXPECT_EQ(map_damage_get(103, y, 100), 100);
    EXPECT_EQ(cubes(), 4);
    EXPECT_FALSE(map_isair(103, y, 100)) << "only the server's echo removes it";

    // The ground of the bottom layer takes no damage: straight down onto it.
    map_damage_expire(T0 + 100.0f);
    me().orientation = {0.0f, -1.0f, 0.0f};
    HitResult aimed;
    camera_hit(&aimed, -1, 100.5f, 30.0f + player_height(&me()), 100.5f, 0.0f, -1.0f, 0.0f, WEAPON_RANGE);
    ASSERT_EQ(aimed.type, HIT_BLOCK);
    ASSERT_EQ(aimed.y, 0.0f);
    const int before = cubes();
    at(T0 + 2.5f);
    weapon_update(tool_now());
    EXPECT_EQ(map_damage_get(100, 0, 100), 0);
    EXPECT_EQ(cubes(), before) << "no debris either";
    EXPECT_EQ(local_ammo, 7) << "the shot was fired";
}

// ---- cartridge cases ----

// Every shot of the local player ejects a case from his gun where the body placement puts it now.
TEST_F(Weapons, EveryShotEjectsACaseFromWhereTheGunIsNow) {
    me().buttons = PLAYER_BUTTON_PRIMARY;
    BodyPlacement placed;
    body_place(me(), camera_body_view(me(), local_player_id, inventory_local_gun()), &placed);
    ASSERT_TRUE(placed.has_casing);
    at(T0 + 1.0f);
    weapon_update(tool_now());
    ASSERT_EQ(particles_count(), 1);
    EXPECT_EQ(particles[0].kind, WEAPON_RIFLE);
    EXPECT_FLOAT_EQ(particles[0].position.x, placed.casing_origin.x);
    EXPECT_FLOAT_EQ(particles[0].position.y, placed.casing_origin.y);
    EXPECT_FLOAT_EQ(particles[0].position.z, placed.casing_origin.z);
    me().eye = me().position = {110.0f, 30.0f, 100.0f};
    at(T0 + 2.0f);
    weapon_update(tool_now());
    EXPECT_EQ(local_ammo, 8);
    ASSERT_EQ(particles_count(), 2) << "the next shot, the next case";
    EXPECT_NEAR(particles[1].position.x, placed.casing_origin.x + 10.0f, 1e-3f) << "from where he stands now";
}

namespace {

// The frame's frustum for a free camera at (x, y, z) looking level along the yaw.
void look_from(float x, float y, float z, float yaw) {
    camera_set_position(x, y, z);
    camera_set_angles(yaw, HALF_PI);
    matrix_use(projection_matrix);
    matrix_set_identity();
    matrix_perspective_fov(70.0f, 4.0f / 3.0f, 0.1f, 192.0f);
    matrix_use(view_matrix);
    matrix_set_identity();
    camera_apply();
    matrix_use(model_matrix);
    matrix_set_identity();
    frustum_update();
}

} // namespace

TEST_F(Weapons, ARemoteShooterOutOfSightEjectsNoCase) {
    Player& r = players[14];
    player_reset(&r);
    r.connected = r.alive = 1;
    r.weapon = WEAPON_RIFLE;
    r.held_item = TOOL_GUN;
    r.buttons = PLAYER_BUTTON_PRIMARY;
    r.ammo = 10;
    r.eye = r.position = {150.0f, 30.0f, 150.0f};
    r.orientation = r.orientation_smooth = {1.0f, 0.0f, 0.0f};
    camera_set_mode(CAMERA_SPECTATOR);
    test_settings_set(&Settings::render_distance, 128.0f);
    look_from(140.0f, 31.0f, 150.0f, HALF_PI); // along +x, at him
    at(T0 + 1.0f);
    remote_fire_update(&r, 14, tool_now());
    ASSERT_EQ(particles_count(), 1) << "in sight";
    BodyPlacement placed;
    body_place(r, camera_body_view(r, 14), &placed);
    EXPECT_FLOAT_EQ(particles[0].position.x, placed.casing_origin.x);
    EXPECT_FLOAT_EQ(particles[0].position.z, placed.casing_origin.z);
    // The camera turned away: the next shot is heard and seen in its tracer, but no case leaves.
    look_from(140.0f, 31.0f, 150.0f, 3.0f * HALF_PI); // along -x, away from him
    at(T0 + 2.0f);
    remote_fire_update(&r, 14, tool_now());
    EXPECT_EQ(r.ammo, 8);
    EXPECT_EQ(particles_count(), 1) << "out of sight";
}

// ---- the empty click ----

TEST_F(Weapons, PressingFireOnAnEmptyMagazineClicksAndAsksForAReload) {
    inventory_set_ammo(0, 50);
    at(T0 + 1.0f);
    weapon_trigger_press();
    EXPECT_EQ(sounds("empty"), 1);
    EXPECT_TRUE(chat_popup_active(T0 + 1.0f));
    EXPECT_STREQ(chat_store.popup.text, "RELOAD");
    EXPECT_FLOAT_EQ(chat_store.popup.duration, 0.4f);
    // Not within half a second of the last use.
    chat_hidepopup();
    me().tool_use_time = T0 + 0.8f;
    weapon_trigger_press();
    EXPECT_EQ(sounds("empty"), 1);
}

// ---- reloads ----

TEST_F(Weapons, ARifleReloadFillsTheMagazineAfterTwoAndAHalfSeconds) {
    inventory_set_ammo(3, 20);
    at(T0 + 1.0f);
    weapon_reload();
    EXPECT_EQ(local_inventory.reloading, 1);
    EXPECT_EQ(sounds("reload"), 1);
    at(T0 + 3.4f);
    weapon_update(tool_now());
    EXPECT_EQ(local_ammo, 3);
    EXPECT_EQ(me().item_raising, 1) << "the gun stays lowered while reloading";
    at(T0 + 3.5f);
    weapon_update(tool_now());
    EXPECT_EQ(local_inventory.reloading, 0);
    EXPECT_EQ(local_ammo, 10);
    EXPECT_EQ(local_ammo_reserved, 13);
    EXPECT_EQ(me().item_lowered_time, T0 + 3.5f) << "usable half a second after the end";

    // A reserve too small fills what it can; a full magazine or no reserve starts nothing.
    inventory_set_ammo(2, 5);
    weapon_reload();
    at(T0 + 6.0f);
    weapon_update(tool_now());
    EXPECT_EQ(local_ammo, 7);
    EXPECT_EQ(local_ammo_reserved, 0);
    weapon_reload();
    EXPECT_EQ(local_inventory.reloading, 0);
    inventory_set_ammo(10, 40);
    weapon_reload();
    EXPECT_EQ(local_inventory.reloading, 0);
    EXPECT_EQ(sounds("reload"), 2);
}

TEST_F(Weapons, AShotgunReloadsAShellEveryHalfSecondAndEndsWithTheCock) {
    arm(WEAPON_SHOTGUN);
    inventory_set_ammo(3, 1);
    at(T0 + 1.0f);
    weapon_reload();
    at(T0 + 1.49f);
    weapon_update(tool_now());
    EXPECT_EQ(local_ammo, 3);
    at(T0 + 1.5f);
    weapon_update(tool_now());
    EXPECT_EQ(local_ammo, 4);
    EXPECT_EQ(local_ammo_reserved, 0);
    EXPECT_EQ(local_inventory.reloading, 0);
    EXPECT_EQ(sounds("cock"), 1);

    inventory_set_ammo(4, 10);
    weapon_reload();
    at(T0 + 2.0f);
    weapon_update(tool_now());
    EXPECT_EQ(local_ammo, 5);
    EXPECT_EQ(local_inventory.reloading, 1);
    EXPECT_EQ(sounds("shotgunreload"), 1);
    at(T0 + 2.5f);
    weapon_update(tool_now());
    EXPECT_EQ(local_ammo, 6);
    EXPECT_EQ(local_ammo_reserved, 8);
    EXPECT_EQ(local_inventory.reloading, 0);
    EXPECT_EQ(sounds("cock"), 2);
}

// The server's answer to the reload can arrive between two shells with counts of its own.
struct OverwriteCase {
    int magazine, reserve; // what the server reported mid-reload
    int expected_magazine, expected_reserve;
};

TEST_F(Weapons, AShellMovesOnlyWhileTheReserveHasOneAndTheMagazineRoom) {
    const OverwriteCase cases[] = {
        {6, 6, 6, 6}, // already full: not 7
        {2, 0, 2, 0}, // no reserve left: not 255
        {3, 5, 4, 4}, // a shell still fits
    };
    for (const OverwriteCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << "server counts " << c.magazine << " " << c.reserve);
        arm(WEAPON_SHOTGUN);
        inventory_set_ammo(1, 20);
        at(T0 + 1.0f);
        weapon_reload();
        ASSERT_EQ(local_inventory.reloading, 1);
        inventory_set_ammo(c.magazine, c.reserve);
        at(T0 + 1.5f);
        weapon_update(tool_now());
        EXPECT_EQ(local_ammo, c.expected_magazine);
        EXPECT_EQ(local_ammo_reserved, c.expected_reserve);
        EXPECT_LE(local_ammo, 6);
        inventory_set_reloading(0, 0.0f);
    }
}

TEST_F(Weapons, FireStopsAShotgunReloadAndTheShotgunFiresAtOnce) {
    arm(WEAPON_SHOTGUN);
    inventory_set_ammo(2, 10);
    at(T0 + 1.0f);
    weapon_reload();
    at(T0 + 1.6f);
    weapon_update(tool_now());
    ASSERT_EQ(local_ammo, 3);
    ASSERT_EQ(me().item_raising, 1);
    at(T0 + 1.7f);
    me().buttons = PLAYER_BUTTON_PRIMARY;
    weapon_trigger_press();
    EXPECT_EQ(local_inventory.reloading, 0);
    EXPECT_EQ(me().item_raising, 0);
    weapon_update(tool_now());
    EXPECT_EQ(local_ammo, 2);
    EXPECT_EQ(tracers_count(), 8);
}

// ---- aiming ----

TEST_F(Weapons, TheSecondaryButtonFlipsTheAimUnlessTheSightsAreHeld) {
    const bool was = settings.hold_down_sights;
    test_settings_set(&Settings::hold_down_sights, false);
    weapon_secondary_press();
    EXPECT_TRUE(me().buttons & PLAYER_BUTTON_SECONDARY);
    weapon_secondary_release();
    EXPECT_TRUE(me().buttons & PLAYER_BUTTON_SECONDARY) << "a toggle: the release keeps it";
    weapon_secondary_press();
    EXPECT_FALSE(me().buttons & PLAYER_BUTTON_SECONDARY);
    me().item_raising = 1;
    weapon_secondary_press();
    EXPECT_FALSE(me().buttons & PLAYER_BUTTON_SECONDARY) << "not while the gun comes up";
    me().item_raising = 0;
    test_settings_set(&Settings::hold_down_sights, true);
    weapon_secondary_press();
    EXPECT_FALSE(me().buttons & PLAYER_BUTTON_SECONDARY) << "held sights follow the button in the camera";
    test_settings_set(&Settings::hold_down_sights, was);
}

// ---- remote players' shots ----

TEST_F(Weapons, ARemoteGunFiresOnePelletAtItsDelayWhileItHasRounds) {
    Player& r = players[9];
    player_reset(&r);
    r.connected = r.alive = 1;
    r.weapon = WEAPON_SHOTGUN;
    r.held_item = TOOL_GUN;
    r.buttons = PLAYER_BUTTON_PRIMARY;
    r.ammo = 2;
    r.eye = r.position = {200.0f, 30.0f, 200.0f};
    r.orientation = {0.0f, 0.0f, 1.0f};
    r.last_shot_time = 0.0f;
    at(T0 + 1.0f);
    remote_fire_update(&r, 9, tool_now());
    EXPECT_EQ(r.ammo, 1);
    EXPECT_EQ(tracers_count(), 1) << "one pellet stands for the shotgun's shot";
    EXPECT_EQ(r.last_shot_time, T0 + 1.0f);
    at(T0 + 2.0f);
    remote_fire_update(&r, 9, tool_now());
    EXPECT_EQ(r.ammo, 1) << "the delay must be passed, not reached";
    at(T0 + 2.01f);
    remote_fire_update(&r, 9, tool_now());
    EXPECT_EQ(r.ammo, 0);
    at(T0 + 4.0f);
    remote_fire_update(&r, 9, tool_now());
    EXPECT_EQ(tracers_count(), 2) << "no rounds left";
}

TEST_F(Weapons, AWeaponTheTableDoesNotKnowNeverFires) {
    for (int weapon : {3, 7, 255}) {
        SCOPED_TRACE(weapon);
        Player& r = players[12];
        player_reset(&r);
        r.connected = r.alive = 1;
        r.weapon = static_cast<uint8_t>(weapon);
        r.held_item = TOOL_GUN;
        r.buttons = PLAYER_BUTTON_PRIMARY;
        r.ammo = 30;
        for (int frame = 0; frame < 10; frame++) {
            at(T0 + 0.01f * static_cast<float>(frame));
            remote_fire_update(&r, 12, tool_now());
        }
        EXPECT_EQ(r.ammo, 30);
        EXPECT_EQ(tracers_count(), 0);
        EXPECT_EQ(particles_count(), 0);
        EXPECT_STREQ(weapon_info(weapon)->name, "");
    }
}

// ---- grenades in the hand ----

TEST_F(Weapons, AReleasedGrenadeFliesWithWhatIsLeftOfItsFuse) {
    me().held_item = TOOL_GRENADE;
    me().orientation = {0.0f, 0.0f, 1.0f};
    me().velocity = {0.1f, 0.0f, 0.0f};
    me().position = {100.25f, 30.5f, 100.75f};
    at(T0 + 1.0f);
    me().primary_time = T0 + 1.0f;
    weapon_trigger_press();
    EXPECT_EQ(sounds("pin"), 1);
    at(T0 + 3.9f);
    weapon_trigger_release();
    EXPECT_EQ(local_grenades, 2);
    ASSERT_EQ(grenades_count(), 1);
    const Grenade& g = grenades[0];
    EXPECT_NEAR(g.fuse, 0.1f, 1e-5f) << "released after 2.9 s";
    EXPECT_EQ(g.owner, local_player_id);
    EXPECT_EQ(g.position.x, 100.25f);
    EXPECT_EQ(g.position.y, 30.5f);
    EXPECT_EQ(g.position.z, 100.75f);
    EXPECT_FLOAT_EQ(g.velocity.x, 0.1f);
    EXPECT_FLOAT_EQ(g.velocity.z, 1.0f);
    EXPECT_EQ(me().tool_use_time, T0 + 3.9f);

    // Held too long: it drops at the feet with no fuse.
    at(T0 + 5.0f);
    me().primary_time = T0 + 5.0f;
    at(T0 + 8.5f);
    weapon_trigger_release();
    ASSERT_EQ(grenades_count(), 2);
    EXPECT_EQ(grenades[1].fuse, 0.0f);
    EXPECT_EQ(grenades[1].velocity.x, 0.0f);
    EXPECT_EQ(grenades[1].velocity.z, 0.0f);
    EXPECT_EQ(local_grenades, 1);
}

TEST_F(Weapons, AGrenadeHeldPastThreeSecondsGoesOffInTheHand) {
    me().held_item = TOOL_GRENADE;
    me().buttons = PLAYER_BUTTON_PRIMARY;
    me().primary_time = T0 + 1.0f;
    at(T0 + 4.0f);
    weapon_grenade_cook_off(tool_now());
    EXPECT_EQ(grenades_count(), 0) << "three seconds exactly are not past";
    at(T0 + 4.01f);
    weapon_grenade_cook_off(tool_now());
    ASSERT_EQ(grenades_count(), 1);
    EXPECT_EQ(grenades[0].fuse, 0.0f);
    EXPECT_EQ(local_grenades, 2);
    EXPECT_EQ(me().primary_time, T0 + 4.01f);
    // It explodes in the next fixed step.
    at(T0 + 4.03f);
    grenades_update(EFFECTS_STEP);
    EXPECT_EQ(grenades_count(), 0);

    inventory_set_grenades(0);
    at(T0 + 8.0f);
    weapon_grenade_cook_off(tool_now());
    EXPECT_EQ(grenades_count(), 0) << "no grenade left to go off";
    EXPECT_EQ(local_grenades, 0);
}

TEST_F(Weapons, AGrenadeWithinHalfASecondOfTheLastUseIsNotThrown) {
    me().held_item = TOOL_GRENADE;
    me().tool_use_time = T0 + 0.8f;
    me().primary_time = T0 + 0.9f;
    at(T0 + 1.0f);
    weapon_trigger_press();
    weapon_trigger_release();
    EXPECT_EQ(grenades_count(), 0);
    EXPECT_EQ(local_grenades, 3);
    EXPECT_EQ(sounds("pin"), 0);
}

} // namespace
