#pragma once
// The player's own marks on servers, which the browser shows first: favourites (a star on a row)
// and the last servers joined, newest first. Both are kept in "config.ini", in the sections
// [favourites] and [recent] with a line "server = <address>" a server, and saved as soon as they
// change; they are kept in the canonical form of network_identifier_canonical, which is also the
// form the server list's entries have. Main thread.
#include <string>
#include <vector>

constexpr int FAVOURITES_RECENT_MAX = 10;

// Reads both lists from the settings file's lines; done by the first call of the others, and again
// after a config_reload that should count.
void favourites_load(void);
// Whether an address in the canonical form is a favourite; asked for every server of the list each
// frame, so it compares without parsing.
bool favourites_is(const char* address);
// Marks a server as a favourite or takes the mark away, and saves.
void favourites_toggle(const char* address);
// A server joined: first of the recent ones (once), the oldest beyond FAVOURITES_RECENT_MAX dropped;
// saved.
void favourites_joined(const char* address);
// Where a server (an address in the canonical form) stands among the recent ones, 0 for the newest;
// -1 when it is none of them.
int favourites_recent_rank(const char* address);
const std::vector<std::string>& favourites_list(void);
const std::vector<std::string>& favourites_recent(void);
