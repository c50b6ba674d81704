// Grenades the server reports: the thrower, the fuse, where it is and how it flies, turned from the
// wire's frame into the game's; and what a faulty server sends.
#include "support/events_fixture.h"

#include "game/grenade.h"

#include <limits>

using namespace events_test;

namespace {

constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
constexpr float INF = std::numeric_limits<float>::infinity();

class GrenadeEvents : public EventsTest {
protected:
    void SetUp() override {
        EventsTest::SetUp();
        clear_grenades();
    }
    void TearDown() override {
        clear_grenades();
        EventsTest::TearDown();
    }
    static void clear_grenades() {
        grenade_init();
    }
    static const Grenade* only_grenade() {
        const Grenade* found = nullptr;
        for (const Grenade& g : grenades)
            if (g.active) {
                if (found)
                    return nullptr;
                found = &g;
            }
        return found;
    }
    static void throw_packet(uint8_t id, float fuse, float x, float y, float z, float vx, float vy, float vz) {
        PacketGrenade g{};
        g.player_id = id;
        g.fuse = fuse;
        g.x = x;
        g.y = y;
        g.z = z;
        g.vx = vx;
        g.vy = vy;
        g.vz = vz;
        send(g);
    }
};

} // namespace

// Wire position (x, y, z) is game (x, 63 - z, y); a wire direction (x, y, z) is game (x, -z, y).
TEST_F(GrenadeEvents, ThrownGrenadeFliesFromTheWirePosition) {
    struct Case {
        const char* what;
        float fuse, x, y, z, vx, vy, vz;
        EffectVec3 position, velocity;
    } cases[] = {
        {"thrown forward and up", 2.5f, 100.0f, 200.0f, 40.0f, 1.0f, 2.0f, -3.0f, {100.0f, 23.0f, 200.0f}, {1.0f, 3.0f, 2.0f}},
        {"dropped at the top layer", 0.0f, 10.5f, 20.25f, 0.0f, 0.0f, 0.0f, 0.0f, {10.5f, 63.0f, 20.25f}, {0.0f, -0.0f, 0.0f}},
        {"thrown down into a pit", 3.0f, 0.0f, 511.0f, 62.5f, -0.5f, 0.25f, 1.5f, {0.0f, 0.5f, 511.0f}, {-0.5f, -1.5f, 0.25f}},
    };
    join(20, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        clear_grenades();
        throw_packet(20, c.fuse, c.x, c.y, c.z, c.vx, c.vy, c.vz);
        const Grenade* g = only_grenade();
        ASSERT_NE(g, nullptr);
        EXPECT_EQ(g->owner, 20);
        EXPECT_FLOAT_EQ(g->fuse, c.fuse);
        EXPECT_FLOAT_EQ(g->created, float(clock_value));
        EXPECT_FLOAT_EQ(g->position.x, c.position.x);
        EXPECT_FLOAT_EQ(g->position.y, c.position.y);
        EXPECT_FLOAT_EQ(g->position.z, c.position.z);
        EXPECT_FLOAT_EQ(g->velocity.x, c.velocity.x);
        EXPECT_FLOAT_EQ(g->velocity.y, c.velocity.y);
        EXPECT_FLOAT_EQ(g->velocity.z, c.velocity.z);
    }
}

TEST_F(GrenadeEvents, GrenadeOfNobodyInTheGameIsIgnored) {
    throw_packet(21, 2.0f, 100.0f, 100.0f, 30.0f, 0.0f, 0.0f, 0.0f);
    EXPECT_EQ(grenades_count(), 0);
    join(21, 1);
    send(PacketPlayerLeft{21});
    throw_packet(21, 2.0f, 100.0f, 100.0f, 30.0f, 0.0f, 0.0f, 0.0f);
    EXPECT_EQ(grenades_count(), 0);
}

// A fuse, position or direction that is no number would never explode and hold its slot for good:
// refused, with one warning however many come.
TEST_F(GrenadeEvents, GrenadeThatIsNoNumberIsRefusedWithOneWarning) {
    join(22, 0);
    const float bad[][7] = {
        {NaN, 100, 100, 30, 0, 0, 0}, {INF, 100, 100, 30, 0, 0, 0}, {2, NaN, 100, 30, 0, 0, 0},
        {2, 100, -INF, 30, 0, 0, 0},  {2, 100, 100, 2e6f, 0, 0, 0}, {2, 100, 100, 30, NaN, 0, 0},
        {2, 100, 100, 30, 0, INF, 0}, {2, 100, 100, 30, 0, 0, -2e7f},
    };
    for (const auto& b : bad)
        throw_packet(22, b[0], b[1], b[2], b[3], b[4], b[5], b[6]);
    EXPECT_EQ(grenades_count(), 0);
    EXPECT_EQ(logged_at("WARN", "Packet id 6: "), 1);
    EXPECT_EQ(logged_at("DEBUG", "Packet id 6: "), int(sizeof bad / sizeof bad[0]) - 1);
    // A good one after them still flies.
    throw_packet(22, 2.0f, 100.0f, 100.0f, 30.0f, 0.0f, 0.0f, 0.0f);
    EXPECT_EQ(grenades_count(), 1);
}
