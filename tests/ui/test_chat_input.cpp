// The chat input line: completion against a table of words, the editing keys, the 128-character
// limit, characters that have no byte or are control characters, and the message a finished line
// becomes (sent to the development server on loopback).
#include "support/test_network_fixture.h"

#include "game/camera.h"
#include "game/controller.h"
#include "game/player.h"
#include "ui/chat_input.h"

#include <string>

using namespace net_test;

namespace {

constexpr int RELEASE = 0, PRESS = 1, REPEAT = 2;

void type(const std::string& text) {
    for (unsigned char c : text)
        chat_input_char(c);
}

// Players 3 "Deuce", 7 "deuce2" and 9 "Sniper" connected; 12 "Deucey" has left. Teams "Blue" and
// "Green" come with the world state.
void players_for_completion() {
    players_reset();
    const struct {
        int id;
        const char* name;
        int connected;
    } list[] = {{3, "Deuce", 1}, {7, "deuce2", 1}, {9, "Sniper", 1}, {12, "Deucey", 0}};
    for (const auto& p : list) {
        snprintf(players[p.id].name, sizeof players[p.id].name, "%s", p.name);
        players[p.id].connected = uint8_t(p.connected);
    }
}

class ChatLine : public ::testing::Test {
protected:
    void SetUp() override {
        config_key_clear_states();
        players_for_completion();
        chat_input_close();
    }
    void TearDown() override { chat_input_close(); }
};

} // namespace

TEST(ChatComplete, ScoresOverTheCommonLength) {
    struct Case {
        const char* candidate;
        const char* word;
        int score;
    } cases[] = {
        {"/votekick", "/vo", 6},  {"/votekick", "/V", 3},   {"/votekick", "/x", 0}, {"Deuce", "deuce", 9},
        {"Deuce", "*eu", 5},      {"Deuce", "Deuce123", 10}, // only the common length counts
        {"Deuce", "", 0},         {"", "Deuce", 0},          {"ab", "aB", 3},
        {"abc", "xbc", 0}, // the first other byte ends it at 0
    };
    for (const Case& c : cases)
        EXPECT_EQ(chat_complete_score(c.candidate, c.word), c.score) << c.candidate << " / " << c.word;
}

TEST_F(ChatLine, CompletionCandidates) {
    struct Case {
        const char* word;
        const char* result; // null: no candidate
    } cases[] = {
        {"/vo", "/votekick"},
        {"/V", "/votekick"}, // the case-insensitive match scores 1
        {"/", "/help"},      // every command scores 2: the first wins
        {"/a", "/airstrike"},
        {"/ad", "/admin"},
        {"Deu", "Deuce"},
        {"deu", "deuce2"},
        {"*eu", "Deuce"},           // equal scores: the lower id first
        {"Deuce123", "Deuce"},      // a candidate shorter than the word can win
        {"Deucey", "Deuce"},        // the player who left is no candidate
        {"sn", "Sniper"},
        {"x", nullptr},
        {"", nullptr},
    };
    for (const Case& c : cases) {
        const char* got = chat_complete(c.word);
        if (c.result)
            EXPECT_STREQ(got, c.result) << c.word;
        else
            EXPECT_EQ(got, nullptr) << c.word << " gave " << got;
    }
}

TEST_F(ChatLine, TabReplacesTheLastWord) {
    chat_input_open(CHAT_INPUT_GLOBAL, "/");
    type("vo");
    chat_input_keyboard(ACTION_VIEW_SCORE, PRESS, 0, 0); // presses do nothing
    EXPECT_STREQ(chat_input.line, "/vo");
    chat_input_keyboard(ACTION_VIEW_SCORE, RELEASE, 0, 0);
    EXPECT_STREQ(chat_input.line, "/votekick");
    type(" sn");
    chat_input_keyboard(ACTION_VIEW_SCORE, RELEASE, 0, 0);
    EXPECT_STREQ(chat_input.line, "/votekick Sniper");
    type(" zz");
    chat_input_keyboard(ACTION_VIEW_SCORE, RELEASE, 0, 0);
    EXPECT_STREQ(chat_input.line, "/votekick Sniper zz");
}

TEST_F(ChatLine, TabDoesNothingWhenCandidateAndWholeLineExceed127) {
    // 122 characters then "/vo": 125 characters. "/votekick" (9) + 125 > 127, although replacing
    // "/vo" would give only 131 - 3 = 128... it is the whole line that counts.
    chat_input_open(CHAT_INPUT_GLOBAL, nullptr);
    type(std::string(121, 'a') + " /vo");
    ASSERT_EQ(strlen(chat_input.line), 125u);
    chat_input_keyboard(ACTION_VIEW_SCORE, RELEASE, 0, 0);
    EXPECT_EQ(std::string(chat_input.line), std::string(121, 'a') + " /vo");
    // 118 + 9 = 127 fits.
    chat_input_close();
    chat_input_open(CHAT_INPUT_GLOBAL, nullptr);
    type(std::string(114, 'a') + " /vo");
    ASSERT_EQ(strlen(chat_input.line), 118u);
    chat_input_keyboard(ACTION_VIEW_SCORE, RELEASE, 0, 0);
    EXPECT_EQ(std::string(chat_input.line), std::string(114, 'a') + " /votekick");
}

TEST_F(ChatLine, LineHoldsAtMost128Characters) {
    chat_input_open(CHAT_INPUT_TEAM, nullptr);
    type(std::string(130, 'x'));
    EXPECT_EQ(strlen(chat_input.line), 128u);
    chat_input_char('y'); // a full line accepts no further character
    EXPECT_EQ(std::string(chat_input.line), std::string(128, 'x'));
    chat_input_paste("zzz");
    EXPECT_EQ(strlen(chat_input.line), 128u);
    chat_input_keyboard(ACTION_CHAT_ERASE, RELEASE, 0, 0);
    EXPECT_EQ(strlen(chat_input.line), 127u);
    chat_input_paste("12345");
    EXPECT_EQ(std::string(chat_input.line), std::string(127, 'x') + "1");
}

TEST_F(ChatLine, CharactersWithoutAByteAndControlCharactersAreDropped) {
    chat_input_open(CHAT_INPUT_GLOBAL, nullptr);
    chat_input_char(0x151); // U+0151: its low byte would be 'Q'
    chat_input_char(0x1F600);
    chat_input_char('a');
    chat_input_char(0xE9); // é has a byte of its own
    chat_input_char(27);   // escape
    chat_input_char('\n');
    chat_input_char(0x7F);
    chat_input_char(0x85); // a control character of the upper half
    EXPECT_STREQ(chat_input.line, "a\xE9");
    // Pasted UTF-8 becomes one byte per character that has one; control characters go.
    chat_input_paste("b\xC3\xA9\xC5\x91\tc\x1B[31m\n\xF0\x9F\x98\x80\xFF");
    EXPECT_STREQ(chat_input.line, "a\xE9" "b\xE9" "c[31m");
    // Nothing is typed while the line is closed.
    chat_input_close();
    chat_input_char('z');
    EXPECT_STREQ(chat_input.line, "");
}

TEST_F(ChatLine, BackspaceActsOnReleaseAndRepeatEscClosesOtherKeysDoNothing) {
    chat_input_open(CHAT_INPUT_GLOBAL, "/");
    type("abcd");
    chat_input_keyboard(ACTION_CHAT_ERASE, PRESS, 0, 0);
    EXPECT_STREQ(chat_input.line, "/abcd");
    chat_input_keyboard(ACTION_CHAT_ERASE, REPEAT, 0, 0);
    chat_input_keyboard(ACTION_CHAT_ERASE, REPEAT, 0, 0);
    chat_input_keyboard(ACTION_CHAT_ERASE, RELEASE, 0, 0);
    EXPECT_STREQ(chat_input.line, "/a");
    for (int id : {ACTION_CHAT_GLOBAL, ACTION_YES, ACTION_VIEW_MAP, ACTION_TOOL_GUN, ACTION_PASTE})
        chat_input_keyboard(id, RELEASE, 0, 0); // V without Control is no paste
    EXPECT_STREQ(chat_input.line, "/a");
    EXPECT_EQ(chat_input.mode, CHAT_INPUT_GLOBAL);
    chat_input_keyboard(ACTION_QUIT_GAME, PRESS, 0, 0);
    EXPECT_TRUE(chat_input_is_open());
    chat_input_keyboard(ACTION_QUIT_GAME, RELEASE, 0, 0);
    EXPECT_FALSE(chat_input_is_open());
    EXPECT_STREQ(chat_input.line, "");
}

TEST_F(ChatLine, OpenLineHoldsTogglesAndTheCameraKeys) {
    config_reload(); // the built-in bindings say which actions are toggles
    chat_input_open(CHAT_INPUT_TEAM, nullptr);
    EXPECT_EQ(controller_state.chat_open, 1);
    config_key_event(ACTION_VIEW_MAP, ACTION_PRESS); // typing "m"
    EXPECT_EQ(key_state[ACTION_VIEW_MAP], 0);
    chat_input_close();
    EXPECT_EQ(controller_state.chat_open, 0);
    config_key_event(ACTION_VIEW_MAP, ACTION_PRESS);
    EXPECT_EQ(key_state[ACTION_VIEW_MAP], 1);
    config_key_clear_states();
}

namespace {
class ChatInputThread : public SessionFixture {
protected:
    std::vector<DevServerPacket> chats() {
        std::vector<DevServerPacket> out;
        for (auto& p : devserver_received(server))
            if (p.id == PACKET_CHAT_MESSAGE)
                out.push_back(p);
        return out;
    }
};
} // namespace

TEST_F(ChatInputThread, EnterSendsTheLineWithItsTypeAndEmptyLinesNothing) {
    start(options());
    ASSERT_TRUE(join());
    player_set_local_id(6);
    // Enter on an empty line closes the input without sending anything.
    chat_input_open(CHAT_INPUT_GLOBAL, nullptr);
    chat_input_keyboard(ACTION_CHAT_CONFIRM, RELEASE, 0, 0);
    EXPECT_FALSE(chat_input_is_open());
    chat_input_open(CHAT_INPUT_GLOBAL, nullptr);
    type("hello all");
    chat_input_keyboard(ACTION_CHAT_CONFIRM, PRESS, 0, 0);
    EXPECT_TRUE(chat_input_is_open()); // the press does nothing
    chat_input_keyboard(ACTION_CHAT_CONFIRM, RELEASE, 0, 0);
    EXPECT_FALSE(chat_input_is_open());
    chat_input_open(CHAT_INPUT_TEAM, nullptr);
    type("team only");
    chat_input_keyboard(ACTION_CHAT_CONFIRM, RELEASE, 0, 0);
    ASSERT_TRUE(pump([&] { return chats().size() >= 2; }, 3000));
    pump([] { return false; }, 200);
    std::vector<DevServerPacket> got = chats();
    ASSERT_EQ(got.size(), 2u);
    // The local id, the type, the line and its terminating zero: the line's length + 3 bytes.
    std::vector<uint8_t> global = {6, 0};
    global.insert(global.end(), {'h', 'e', 'l', 'l', 'o', ' ', 'a', 'l', 'l', 0});
    EXPECT_EQ(got[0].payload, global);
    EXPECT_EQ(got[0].payload.size(), strlen("hello all") + 3);
    EXPECT_EQ(got[1].payload[1], 1);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(got[1].payload.data() + 2)), "team only");
}
