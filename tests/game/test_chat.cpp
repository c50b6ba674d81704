// The message store (two lists of lines and the centre message) and the chat messages the server
// sends, by type, on the real store, players and session.
#include "support/events_fixture.h"

#include <string>

using namespace events_test;

namespace {

// Starts each test with an empty store and feeds messages in as raw packets, so the checks cover
// the packet handler as well as the store.
class Chat : public EventsTest {
protected:
    // The base set-up has to come first; clearing afterwards also removes any line it may have
    // caused.
    void SetUp() override {
        EventsTest::SetUp();
        chat_clear();
    }

    // The payload is the player id, the type and then the bare text bytes, with no terminating
    // zero, so the handler has to take the text's end from the packet's length.
    static void chat(uint8_t player, uint8_t type, const std::string& text) {
        Bytes payload = {player, type};
        payload.insert(payload.end(), text.begin(), text.end());
        send_raw(PACKET_CHAT_MESSAGE, payload);
    }
};

} // namespace

TEST_F(Chat, NewLinesPushTheOldOnesDownAndOutOfTheNinthSlot) {
    for (int i = 1; i <= 9; i++) {
        // Each line gets its own time and colour, so the checks below show that both move down
        // together with the text. After nine lines, line i sits in slot 9 - i.
        clock_value = 100.0 + i;
        chat_add(CHAT_LIST_KILLS, uint32_t(i), ("line " + std::to_string(i)).c_str());
    }
    EXPECT_STREQ(chat_store.lines[CHAT_LIST_KILLS][0].text, "line 9");
    EXPECT_EQ(chat_store.lines[CHAT_LIST_KILLS][0].color, 9u);
    EXPECT_FLOAT_EQ(chat_store.lines[CHAT_LIST_KILLS][0].time, 109.0f);
    EXPECT_STREQ(chat_store.lines[CHAT_LIST_KILLS][8].text, "line 1");
    EXPECT_FLOAT_EQ(chat_store.lines[CHAT_LIST_KILLS][8].time, 101.0f);
    EXPECT_STREQ(chat_store.lines[CHAT_LIST_KILLS][9].text, "");
    chat_add(CHAT_LIST_KILLS, 10, "line 10");
    chat_add(CHAT_LIST_KILLS, 11, "line 11");
    EXPECT_STREQ(chat_store.lines[CHAT_LIST_KILLS][8].text, "line 3");
    EXPECT_EQ(chat_store.lines[CHAT_LIST_KILLS][8].color, 3u);
    EXPECT_STREQ(chat_store.lines[CHAT_LIST_KILLS][9].text, "") << "the last slot is never filled";
    EXPECT_EQ(lines_in(CHAT_LIST_CHAT), 0) << "the lists are apart";
    // Lists that are none.
    chat_add(2, 1, "nowhere");
    chat_add(-1, 1, "nowhere");
    EXPECT_STREQ(chat_store.lines[CHAT_LIST_KILLS][0].text, "line 11");
}

TEST_F(Chat, ChatListIsLoggedAsItStandsTheKillFeedIsNot) {
    // The text comes from other players, so it must reach the log as data. Used as a format
    // string, %s and %d would read arguments that are not there and %n would write to memory.
    chat_add(CHAT_LIST_CHAT, EVENTS_RED, "100%s %d %n done");
    chat_add(CHAT_LIST_KILLS, EVENTS_RED, "kill feed line");
    EXPECT_EQ(logged_at("INFO", "100%s %d %n done"), 1);
    EXPECT_EQ(logged("kill feed line"), 0);
    // Longer than a line: cut to 255 characters.
    const std::string very_long(400, 'x');
    chat_add(CHAT_LIST_CHAT, EVENTS_WHITE, very_long.c_str());
    EXPECT_EQ(std::string(newest(CHAT_LIST_CHAT).text), std::string(255, 'x'));
    // A null text is stored as an empty line and still becomes the newest one.
    chat_add(CHAT_LIST_CHAT, EVENTS_WHITE, nullptr);
    EXPECT_STREQ(newest(CHAT_LIST_CHAT).text, "");
}

TEST_F(Chat, CentreMessageShowsForItsDuration) {
    clock_value = 200.0;
    // The message ends at 200 + 0.4 = 200.4, so 200.39 is still inside and 200.5 is past it.
    chat_showpopup("RELOAD", 0.4f, EVENTS_RED);
    EXPECT_STREQ(chat_store.popup.text, "RELOAD");
    EXPECT_EQ(chat_store.popup.color, EVENTS_RED);
    EXPECT_FLOAT_EQ(chat_store.popup.start, 200.0f);
    EXPECT_TRUE(chat_popup_active(200.0f));
    EXPECT_TRUE(chat_popup_active(200.39f));
    EXPECT_FALSE(chat_popup_active(200.5f));
    clock_value = 201.0;
    // A new message replaces the old one, with its own start and duration: 201 + 5 = 206, so it
    // still shows at 205.9.
    chat_showpopup("Second", 5.0f, EVENTS_WHITE);
    EXPECT_TRUE(chat_popup_active(205.9f));
    chat_hidepopup();
    EXPECT_FALSE(chat_popup_active(201.0f));
    // The world state clears a notice still showing.
    chat_showpopup("Old", 100.0f, EVENTS_WHITE);
    start_map(GAMEMODE_CTF);
    EXPECT_FALSE(chat_popup_active(201.0f));
}

TEST_F(Chat, MessagesByChatType) {
    join(1, 0, WEAPON_RIFLE, "Ann");
    join(2, 1, WEAPON_RIFLE, "Ben");
    join(3, 255, WEAPON_RIFLE, "Cy");
    join(LOCAL, 1, WEAPON_RIFLE, "Me");
    // Clears what the joins may have written, so that only the messages under test are counted.
    chat_clear();
    // A message goes either to the chat list or to the centre, never to both, so one of line and
    // popup is null in each case. Player 9 never joined: his lines have no name or team, just the
    // colon and the text.
    struct Case {
        const char* what;
        uint8_t player, type;
        const char* text;
        const char* line; // the new chat line, or nullptr
        uint32_t line_color;
        const char* popup; // the new centre message, or nullptr
        uint32_t popup_color;
    } cases[] = {
        {"all, first team", 1, 0, "hi", "Ann (Blue): hi", EVENTS_WHITE, nullptr, 0},
        {"all, spectator", 3, 0, "hey", "Cy (Spectator): hey", EVENTS_WHITE, nullptr, 0},
        {"all, nobody", 9, 0, "who", ": who", EVENTS_WHITE, nullptr, 0},
        {"team, first team", 1, 1, "go", "Ann (Blue): go", BLUE_COLOR, nullptr, 0},
        {"team, second team", 2, 1, "up", "Ben (Green): up", GREEN_COLOR, nullptr, 0},
        {"team, spectator", 3, 1, "psst", "Cy (Spectator): psst", EVENTS_BLACK, nullptr, 0},
        {"team, nobody: the local player's team", 9, 1, "boo", ": boo", GREEN_COLOR, nullptr, 0},
        {"system from a player", 1, 2, "Ann is AFK", "Ann is AFK", EVENTS_RED, nullptr, 0},
        {"big red", 1, 3, "Alarm", nullptr, 0, "Alarm", EVENTS_RED},
        {"big white", 1, 4, "Notice", nullptr, 0, "Notice", EVENTS_WHITE},
        {"info", 255, 5, "Info", nullptr, 0, "Info", EVENTS_YELLOW},
        {"warning", 255, 6, "Warning", nullptr, 0, "Warning", EVENTS_RED},
        {"later types", 255, 7, "Seven", "Seven", EVENTS_WHITE, nullptr, 0},
        {"and beyond", 1, 200, "Many", "Many", EVENTS_WHITE, nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // This has to clear the centre message too. It lasts 5 seconds and the clock moves on by
        // only 1 per case, so the warning would still be showing when the next case expects none.
        chat_clear();
        clock_value += 1.0;
        chat(c.player, c.type, c.text);
        if (c.line) {
            EXPECT_EQ(lines_in(CHAT_LIST_CHAT), 1);
            EXPECT_STREQ(newest(CHAT_LIST_CHAT).text, c.line);
            EXPECT_EQ(newest(CHAT_LIST_CHAT).color, c.line_color);
            // Exactly one log entry, prefix included: the log gets the finished line, not the text
            // as it was sent.
            EXPECT_EQ(logged(c.line), 1);
        } else {
            EXPECT_EQ(lines_in(CHAT_LIST_CHAT), 0);
        }
        if (c.popup) {
            EXPECT_STREQ(chat_store.popup.text, c.popup);
            EXPECT_EQ(chat_store.popup.color, c.popup_color);
            EXPECT_FLOAT_EQ(chat_store.popup.duration, 5.0f);
            EXPECT_TRUE(chat_popup_active(float(clock_value)));
        } else {
            EXPECT_FALSE(chat_popup_active(float(clock_value)));
        }
    }
    // None of the types writes to the kill feed.
    EXPECT_EQ(lines_in(CHAT_LIST_KILLS), 0);
}

TEST_F(Chat, ReasonFromTheServerIsKeptForTheDisconnectAndNotShown) {
    // Type 2 from id 255 is taken as the reason for a disconnect, while the same type from a
    // player's id is shown as a red chat line.
    chat(255, 2, "Banned for a day or two");
    EXPECT_EQ(lines_in(CHAT_LIST_CHAT), 0);
    EXPECT_FALSE(chat_popup_active(float(clock_value)));
    // The kept reason is cut to 16 characters, which drops " or two".
    EXPECT_STREQ(network_custom_reason, "Banned for a day");
}

TEST_F(Chat, ChatLineHoldsAt255CharactersWithItsPrefix) {
    join(1, 0, WEAPON_RIFLE, "Ann");
    chat_clear();
    const std::string text(300, 'y');
    chat(1, 0, text);
    const std::string line = newest(CHAT_LIST_CHAT).text;
    // The limit counts the whole line: "Ann (Blue): " takes 12 characters, so 243 of the 300
    // remain.
    EXPECT_EQ(line.size(), 255u);
    EXPECT_EQ(line.rfind("Ann (Blue): yyy", 0), 0u);
    // Control bytes never reach the store.
    chat(1, 0, std::string("a\x1b[31mb\nc\x7f", 10));
    EXPECT_STREQ(newest(CHAT_LIST_CHAT).text, "Ann (Blue): a[31mbc");
}

// A muted player's chat lines, to all or to the team, are left out; everybody else's still come,
// and so do the server's own messages. Unmuted, his lines come again; leaving the server forgets
// every mute, a new map on it does not.
TEST_F(Chat, AMutedPlayersLinesAreLeftOutUntilTheSessionEnds) {
    join(1, 0, WEAPON_RIFLE, "Ann");
    join(2, 1, WEAPON_RIFLE, "Ben");
    chat_clear();
    // Muting goes by name, not by player id. The result tells whether anything changed, so a
    // second mute of the same name gives false.
    EXPECT_TRUE(chat_mute("Ann"));
    EXPECT_FALSE(chat_mute("Ann")) << "already";
    EXPECT_TRUE(chat_muted("Ann"));
    EXPECT_FALSE(chat_muted("ann")) << "names compare exactly";
    // The lookup that ignores case returns the name as it was stored, which the exact functions
    // then accept.
    EXPECT_STREQ(chat_muted_like("ANN"), "Ann");
    chat(1, 0, "to all");
    chat(1, 1, "to my team");
    // Both of her lines, type 0 and type 1, are dropped before the store. The type 2 line below
    // passes although it carries her id.
    EXPECT_EQ(lines_in(CHAT_LIST_CHAT), 0);
    chat(2, 0, "hello");
    EXPECT_STREQ(newest(CHAT_LIST_CHAT).text, "Ben (Green): hello");
    chat(1, 2, "Ann is AFK"); // a system line about her, not her chat
    EXPECT_STREQ(newest(CHAT_LIST_CHAT).text, "Ann is AFK");
    session_reset(); // a new map on the same server
    // She joins again after the reset, and the mute still applies because it is kept apart from
    // the player slots.
    join(1, 0, WEAPON_RIFLE, "Ann");
    EXPECT_TRUE(chat_muted("Ann"));
    EXPECT_TRUE(chat_unmute("Ann"));
    EXPECT_FALSE(chat_unmute("Ann")) << "not muted any more";
    chat(1, 0, "back");
    EXPECT_STREQ(newest(CHAT_LIST_CHAT).text, "Ann (Blue): back");
    // Muted once more so that there is a mute for session_end to forget; the unmute above had
    // already removed the first.
    chat_mute("Ann");
    session_end();
    EXPECT_FALSE(chat_muted("Ann"));
}
