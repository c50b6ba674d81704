// The local inventory: the weapon table, health from the server, the restock, and the resets of a
// world state and of the local player's creation.
#include "support/events_fixture.h"

#include <limits>

#include "audio/sound.h"

using namespace events_test;

namespace {
// Checks the local player's health, ammo, blocks and grenades after packets and direct calls. The
// tests first spoil the values through the inventory setters or a health packet, then trigger a
// reset and expect full stocks, so a reset that does nothing cannot pass. Full ammo depends on the
// weapon held in players[LOCAL], which is therefore set before the reset.
class InventoryEvents : public EventsTest {};
} // namespace

TEST(WeaponTable, NamesMagazinesAndReserves) {
    struct Case {
        int weapon;
        const char* name;
        int magazine, reserve;
    } cases[] = {{0, "Rifle", 10, 50}, {1, "SMG", 30, 120}, {2, "Shotgun", 6, 48}, {3, "", 0, 0}, {-1, "", 0, 0}, {255, "", 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.weapon);
        // Ids outside 0 to 2, negative ones included, give an entry with an empty name and zero
        // counts, never null, so the result can be read without a check.
        const WeaponInfo* w = weapon_info(c.weapon);
        EXPECT_STREQ(w->name, c.name);
        EXPECT_EQ(w->magazine, c.magazine);
        EXPECT_EQ(w->reserve, c.reserve);
    }
    EXPECT_EQ(weapon_info(0)->reload_sound, &sound_semireload);
    EXPECT_EQ(weapon_info(1)->reload_sound, &sound_smgreload);
    EXPECT_EQ(weapon_info(2)->reload_sound, &sound_shotgunreload);
    // Unlike the entry itself, its reload sound can be null.
    EXPECT_EQ(weapon_info(3)->reload_sound, nullptr);
}

TEST_F(InventoryEvents, WeaponResetFillsTheLocalWeapon) {
    const int full[3][2] = {{10, 50}, {30, 120}, {6, 48}};
    for (int w = 0; w < 3; w++) {
        players[LOCAL].weapon = uint8_t(w);
        // Emptied first, so the full counts below can only come from weapon_reset().
        inventory_set_ammo(0, 0);
        weapon_reset();
        EXPECT_EQ(local_ammo, full[w][0]);
        EXPECT_EQ(local_ammo_reserved, full[w][1]);
        EXPECT_EQ(local_inventory.reloading, 0);
    }
}

TEST_F(InventoryEvents, HealthFromTheServerAndWhereTheHitCameFrom) {
    struct Case {
        const char* what;
        uint8_t health, type;
        float x, y, z;
        float now;
        // Rows build on each other: what a packet leaves alone keeps the value of the row before.
        // The first hit at wire (10, 20, 30) gives the source (10, 63 - 30, 20) = (10, 33, 20) and
        // hit time 110. The fall at 115 moves the source but leaves the time at 110. The NaN row
        // does the reverse: time 120, source still (1, 60, 2).
        float want_hit_time;
        PlayerVec3 want_source;
    } cases[] = {
        {"hit by a player", 60, 1, 10.0f, 20.0f, 30.0f, 110.0f, 110.0f, {10.0f, 33.0f, 20.0f}},
        {"fall damage: no hit time", 40, 0, 1.0f, 2.0f, 3.0f, 115.0f, 110.0f, {1.0f, 60.0f, 2.0f}},
        {"a source that is no position: the health still counts", 20, 1,
         std::numeric_limits<float>::quiet_NaN(), 0.0f, 0.0f, 120.0f, 120.0f, {1.0f, 60.0f, 2.0f}},
        {"healed to full", 100, 0, 1.0f, 2.0f, 3.0f, 125.0f, 120.0f, {1.0f, 60.0f, 2.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        clock_value = c.now;
        send(PacketSetHP{c.health, c.type, c.x, c.y, c.z});
        EXPECT_EQ(local_health, c.health);
        EXPECT_FLOAT_EQ(local_hit_time, c.want_hit_time);
        EXPECT_FLOAT_EQ(local_hit_source.x, c.want_source.x);
        EXPECT_FLOAT_EQ(local_hit_source.y, c.want_source.y);
        EXPECT_FLOAT_EQ(local_hit_source.z, c.want_source.z);
    }
    // Only the NaN row is worth a warning.
    EXPECT_EQ(logged_at("WARN", "Packet id 5: "), 1);
}

TEST_F(InventoryEvents, RestockRefillsEverything) {
    players[LOCAL].weapon = WEAPON_SHOTGUN;
    inventory_set_ammo(1, 0);
    inventory_set_blocks(4);
    inventory_set_grenades(0);
    // Health is lowered through a packet, so the 100 below shows that the restock heals as well.
    send(PacketSetHP{5, 1, 0, 0, 0});
    send_raw(PACKET_RESTOCK, {});
    EXPECT_EQ(local_health, 100);
    EXPECT_EQ(local_blocks, 50);
    EXPECT_EQ(local_grenades, 3);
    EXPECT_EQ(local_ammo, 6);
    EXPECT_EQ(local_ammo_reserved, 48);
    // Servers may send a payload with it; it is not read.
    inventory_set_blocks(4);
    send_raw(PACKET_RESTOCK, {1, 2, 3});
    EXPECT_EQ(local_blocks, 50);
}

TEST_F(InventoryEvents, WorldStateGivesAFreshInventory) {
    inventory_set_ammo(0, 0);
    inventory_set_blocks(1);
    inventory_set_grenades(1);
    send(PacketSetHP{5, 0, 0, 0, 0});
    // The refill must follow this weapon: 30 and 120 are the SMG's counts, where a rifle would get
    // 10 and 50.
    players[LOCAL].weapon = WEAPON_SMG;
    start_map(GAMEMODE_TC);
    EXPECT_EQ(local_health, 100);
    EXPECT_EQ(local_blocks, 50);
    EXPECT_EQ(local_grenades, 3);
    EXPECT_EQ(local_ammo, 30);
    EXPECT_EQ(local_ammo_reserved, 120);
}

TEST_F(InventoryEvents, CountdownAnnouncementsStartAfreshAtEachDeath) {
    join(LOCAL, 0);
    inventory_countdown_announce(2);
    EXPECT_EQ(local_inventory.countdown_announced, 2);
    // The local player is both victim and killer here; the last field, 5, becomes the respawn time
    // checked below.
    send(PacketKillAction{LOCAL, LOCAL, 4, 5});
    // The 2 from the earlier countdown must not survive the death, or it would count as already
    // announced in the new one.
    EXPECT_EQ(local_inventory.countdown_announced, INVENTORY_COUNTDOWN_NONE);
    EXPECT_EQ(local_respawn_time, 5);
}
