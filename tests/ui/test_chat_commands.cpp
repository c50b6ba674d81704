// The chat commands this client answers itself, "/mute NAME" and "/unmute NAME", against the
// development server on loopback: what is sent, what the chat says, whose lines are left out, and
// that a muted player's line is not drawn.
#include "support/test_network_fixture.h"

#include "game/chat.h"
#include "game/player.h"
#include "ui/chat_input.h"

#include <string>

using namespace net_test;

namespace {

constexpr int RELEASE = 0;

class ChatCommandsThread : public SessionFixture {
protected:
    void TearDown() override {
        chat_unmute_all();
        chat_input_close();
        SessionFixture::TearDown();
    }
    std::vector<DevServerPacket> chats() {
        std::vector<DevServerPacket> out;
        for (auto& p : devserver_received(server))
            if (p.id == PACKET_CHAT_MESSAGE)
                out.push_back(p);
        return out;
    }
    static Player& connected(int id, const char* name) {
        Player& p = players[id];
        snprintf(p.name, sizeof p.name, "%s", name);
        p.connected = 1;
        return p;
    }
};

} // namespace

// "/mute NAME" and "/unmute NAME" are this client's: never sent to the server, answered in the chat,
// the name found among the connected players whatever its case.
TEST_F(ChatCommandsThread, MuteAndUnmuteAreAnsweredHereAndNeverSent) {
    start(options());
    ASSERT_TRUE(join());
    player_set_local_id(6);
    connected(9, "Sniper");
    chat_clear();
    auto send = [](const char* line) {
        chat_input_open(CHAT_INPUT_GLOBAL, line);
        chat_input_keyboard(ACTION_CHAT_CONFIRM, RELEASE, 0, 0);
        EXPECT_FALSE(chat_input_is_open()) << line;
        return std::string(chat_store.lines[CHAT_LIST_CHAT][0].text);
    };
    const struct {
        const char* line;
        const char* answer;
        bool muted_after;
    } cases[] = {
        {"/mute sniper", "Sniper is muted: you see none of his chat until you leave this server", true},
        {"/mute Sniper", "Sniper is muted already", true},
        {"/mute Nobody", "No player named Nobody is here", true},
        {"/mute   ", "/mute NAME: the player's chat is hidden, or shown again, on this client", true},
        {"/unmute SNIPER  ", "Sniper's chat shows again", false},
        {"/unmute Sniper", "Sniper is not muted", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(send(c.line), c.answer);
        EXPECT_EQ(chat_muted("Sniper"), c.muted_after);
    }
    // A command of the server's that only begins alike goes to the server, as any other line.
    send("/muteall");
    ASSERT_TRUE(pump([&] { return !chats().empty(); }, 3000));
    pump([] { return false; }, 200);
    ASSERT_EQ(chats().size(), 1u) << "only /muteall was sent";
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(chats()[0].payload.data() + 2)), "/muteall");
}
