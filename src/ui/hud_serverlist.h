#pragma once
// The main menu with the server browser: the news tiles, the address field (which also filters the
// table), the sortable server table with live pings, the update notice and the notice of a lost or
// failed connection. Joining a server, or opening a map file offline, is server_join.
#include "net/serverlist.h"
#include "ui/ui.h"

#include <string>
#include <vector>

// What an address may name: listed servers and news tiles come from the network and may only name
// servers; the address field is the player's own and may also name a map file on this machine.
enum { SERVER_JOIN_SERVER = 0, SERVER_JOIN_SERVER_OR_FILE = 1 };

// Connects to a "vxa://" address (window title suffix: name, or none when null) and switches to the
// in-game screen; with SERVER_JOIN_SERVER_OR_FILE an existing file is opened as a map instead: it must
// be a regular VXL file that decodes completely, and the player starts above the map's centre. On any
// failure the browser stays and shows the reason. True when the in-game screen took over.
bool server_join(const char* address, const char* name, int what);

// What the browser asks of the program above it: playing a demo file enters the in-game screen
// (false, with the reason to show, when the file cannot be played). The program wires it at start-up.
struct HudServerlistHooks {
    bool (*play_demo)(const char* path, const char** reason);
};
void hud_serverlist_set_hooks(const HudServerlistHooks& hooks);
// The "Demos" button shows the demos folder's files in place of the servers (the address field
// filters them by name); a click on one plays it. The list is read again whenever it is shown.
void hud_serverlist_show_demos(bool show);
bool hud_serverlist_showing_demos(void);
// What the demos list says while the folder holds none: where the recorder puts them.
std::string hud_serverlist_no_demos_text(void);

// Shows a notice over the browser for this many seconds: a title and the reason. The reason a game
// ended is the centre message of the message store (game/chat.h), shown as "Disconnected from server"
// while it lasts; of the two the later shows.
void hud_serverlist_notice(const char* title, const char* reason, float seconds);
// The browser's own notice showing now: its title and reason; both empty while none shows.
struct HudNotice {
    const char* title;
    const char* reason;
};
HudNotice hud_serverlist_current_notice(void);

// The table's rules, also used by the tests.
// The rows the table shows, as indices into list: those matching the filter, one a server (its
// first entry, so one found by the list and on the local network shows once), the favourites first,
// then the servers joined lately (newest first), then the others; within each the column order
// (SERVERLIST_ORDER_*, turned round when reversed), else the list's own.
void hud_serverlist_rows(const std::vector<ServerEntry>& list, const char* filter, int order, bool reversed,
                         std::vector<int>* rows);
// The servers of a list, each address once.
int hud_serverlist_count(const std::vector<ServerEntry>& list);
// An entry is listed while its name, identifier, map or mode contains the filter (case-sensitive).
bool hud_serverlist_matches(const ServerEntry& entry, const char* filter);
// Empty (no players) and full servers are drawn dim.
bool hud_serverlist_dim(const ServerEntry& entry);
// Green below 110 ms (and for "?", not measured), yellow to 199, red from 200; half as bright dim.
mu_Color hud_serverlist_ping_color(int ping, bool dim);

// The address field, for tests and benchmarks that type without a keyboard.
void hud_serverlist_set_filter(const char* text);
const char* hud_serverlist_filter(void);
