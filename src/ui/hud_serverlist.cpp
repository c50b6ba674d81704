// The main menu with the server browser.
#include "ui/hud_serverlist.h"

#include "base/file.h"
#include "base/log.h"
#include "base/system.h"
#include "game/chat.h"
#include "game/events.h"
#include "game/player.h"
#include "game/session.h"
#include "net/demo_file.h"
#include "net/network.h"
#include "net/ping.h"
#include "platform/window.h"
#include "render/chunk_render.h"
#include "render/effects_render.h"
#include "render/font.h"
#include "render/kv6.h"
#include "render/texture.h"
#include "ui/favourites.h"
#include "ui/hud_menu.h"
#include "world/chunk.h"
#include "world/map.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace {

constexpr int FILTER_SIZE = 128;
constexpr mu_Color MENU_TEXT = {230, 230, 230, 255};
constexpr mu_Color ROW_DIM_TEXT = {115, 115, 115, 255};
constexpr unsigned char PING_BRIGHT = 255;
constexpr unsigned char PING_DIM = 127;
constexpr int PING_YELLOW_MS = 110;
constexpr int PING_RED_MS = 200;
constexpr float NOTICE_SECONDS = 10.0f;
constexpr float NEWS_ROW_SHARE = 0.3f;        // of the window height
constexpr float NEWS_CAPTION_ROWS = 4.125f;   // text heights the caption and the panel's edges take
constexpr float BUTTON_MARGIN_FACTOR = 1.6f;  // cells end this many text widths before the next
constexpr float REASON_WIDTH_FACTOR = 1.5f;
constexpr float UPDATE_BUTTON_ROW = 1.75f;    // text heights left under the update notice's text
// The table's columns as shares of the panel's width; the last takes the rest.
constexpr float COLUMN_SHARES[4] = {0.12f, 0.418f, 0.22f, 0.117f};
constexpr const char* COLUMN_NAMES[5] = {"Players", "Name", "Map", "Mode", "Ping"};
constexpr int COLUMN_ORDERS[5] = {SERVERLIST_ORDER_PLAYERS, SERVERLIST_ORDER_NAME, SERVERLIST_ORDER_MAP,
                                  SERVERLIST_ORDER_MODE, SERVERLIST_ORDER_PING};
constexpr int TABLE_CELLS = 6; // the star, then the five columns
constexpr mu_Color STAR_ON = {255, 210, 40, 255};
constexpr mu_Color STAR_OFF = {90, 90, 90, 255};

constexpr const char* UPDATE_TITLE = "NEW CLIENT VERSION AVAILABLE!";
constexpr const char* UPDATE_TEXT = "Your game is outdated and should be updated immediately.\n\n"
                                    "The newest version waits for you on the download page.";
constexpr const char* DISCONNECT_TITLE = "Disconnected from server";
constexpr const char* JOIN_FAILED_TITLE = "Could not join";
constexpr const char* MAP_FAILED_TITLE = "Could not open the map";
constexpr const char* DEMO_FAILED_TITLE = "Could not play the demo";
constexpr const char* DEMOS_BUTTON = "Demos";
constexpr const char* SERVERS_BUTTON = "Server list"; // "Servers" names the tab
// The newest demos listed; older ones are still played from the command line.
constexpr int DEMOS_LISTED = 256;
constexpr float DEMO_NAME_SHARE = 0.8f; // of the panel's width; the size takes the rest

// The address field of the server browser; emptied on every activation.
char serverlist_filter[FILTER_SIZE];
// Cleared by serverlist_init but not by serverlist_activate, so the Refresh button does not bring
// back an update notice the player has closed.
bool update_notice_closed = false;

// One slot for the browser's own messages: a new notice replaces the old one, and a duration of 0
// means there is none.
struct Notice {
    std::string title;
    std::string reason;
    float start = 0.0f;
    float duration = 0.0f;
};
Notice notice;

// The news pictures as textures, uploaded when a new news list arrives.
std::vector<Texture> news_textures;
// Starts at -1 so that a first news list of generation 0 already counts as new.
int news_textures_generation = -1;

// A click of this frame that joins once the table has let go of the list, or plays a demo.
struct PendingJoin {
    // Set by the table that took the click and read by serverlist_render after the window has
    // ended. The strings are copies, so they stay valid when the list changes in between.
    bool due = false;
    std::string address;
    std::string name;
    bool demo = false; // address is a demo file
};

// Without a call to hud_serverlist_set_hooks the play_demo hook stays null, which play_demo checks
// before calling it.
HudServerlistHooks hooks = {};
// The table shows the demos folder instead of the servers.
bool showing_demos = false;
// A snapshot of the folder that only read_demo_files renews: when the demos are shown, on Refresh
// in that view, or on activation while they are showing.
std::vector<DemoListing> demo_files;

float now_seconds() { return static_cast<float>(window_time()); }

bool starts_with(const char* text, const char* prefix) { return strncmp(text, prefix, strlen(prefix)) == 0; }

// The last part of a path: what the window title shows of a map file.
const char* file_name_of(const char* path) {
    // "maps/a.vxl" gives "a.vxl"; a path without a slash, or with one at its very end, comes back
    // whole. The result points into path and lives no longer than it.
    const char* slash = strrchr(path, '/');
    return slash && slash[1] ? slash + 1 : path;
}

void upload_news_pictures() {
    // news_row calls this every frame; the generation check limits the uploads to one pass per
    // news list.
    if (news_textures_generation == news_generation)
        return;
    news_textures_generation = news_generation;
    // The vector only grows. When a shorter list arrives, the surplus slots keep their texture
    // names for a later, longer one.
    if (news_textures.size() < news_items.size())
        news_textures.resize(news_items.size(), Texture{});
    for (size_t i = 0; i < news_items.size(); i++) {
        const NewsItem& item = news_items[i];
        Texture& t = news_textures[i];
        if (item.rgba.empty())
            continue;
        // The texture is given its own malloc block, so it does not depend on the vector inside
        // news_items, which a new list may replace.
        uint8_t* pixels = static_cast<uint8_t*>(malloc(item.rgba.size()));
        if (!pixels)
            LOG_OUT_OF_MEMORY();
        memcpy(pixels, item.rgba.data(), item.rgba.size());
        // A name once made is reused: textures live for the whole run.
        texture_create_buffer(&t, static_cast<int>(item.width), static_cast<int>(item.height), pixels,
                              t.texture_id == 0);
        texture_filter(&t, 1);
    }
}

const Texture* news_picture(int n) {
    if (n < 0 || static_cast<size_t>(n) >= news_items.size() || static_cast<size_t>(n) >= news_textures.size())
        return nullptr;
    if (news_items[static_cast<size_t>(n)].rgba.empty() || !news_textures[static_cast<size_t>(n)].texture_id)
        return nullptr;
    return &news_textures[static_cast<size_t>(n)];
}

const Texture* serverlist_images(int id, bool* square) {
    *square = false;
    if (id == HUD_ICON_JOIN || id == HUD_ICON_WAIT || id == HUD_ICON_STAR) {
        *square = true;
        return id == HUD_ICON_JOIN ? &texture_ui_join : id == HUD_ICON_WAIT ? &texture_ui_wait : &texture_ui_star;
    }
    if (id >= HUD_ICON_NEWS)
        return news_picture(id - HUD_ICON_NEWS);
    return hud_menu_icon(id, square);
}

void set_text_color(mu_Context* ctx, mu_Color color) { ctx->style->colors[MU_COLOR_TEXT] = color; }

// A press on a news picture: servers are joined, web pages open in the system's browser. Only web
// addresses are handed to it: the news come from the network, and an address of another kind could
// open a program or a file of this machine.
void news_clicked(const NewsItem& item) {
    // The prefixes are compared case-sensitively, and an item with an empty url does nothing.
    // Joining at once, without a PendingJoin, is possible because news_row runs while
    // serverlist_lock is not held.
    if (starts_with(item.url, "vxa://")) {
        server_join(item.url, item.caption, SERVER_JOIN_SERVER);
    } else if (starts_with(item.url, "http://") || starts_with(item.url, "https://")) {
        serverlist_open_page(item.url);
    } else if (item.url[0]) {
        log_warn("News item '%s': '%s' is no web address; not opened", item.caption, item.url);
    }
}

void news_row(mu_Context* ctx) {
    upload_news_pictures();
    const float h_window = static_cast<float>(hud_frame_height());
    const int fill[] = {-1};
    mu_layout_row(ctx, 1, fill, static_cast<int>(NEWS_ROW_SHARE * h_window));
    mu_begin_panel_ex(ctx, "News", 0);
    const int th = hud_text_height(hud_frame_height());
    // With a window height of 600 and a text height of 16 this is 180 - 66 = 114 pixels. The lower
    // limit of 1 matters in very small windows, because the kit reads 0 as its default size and
    // negative values as a distance from the far edge.
    const int picture_h = std::max(1, static_cast<int>(NEWS_ROW_SHARE * h_window - NEWS_CAPTION_ROWS * th));
    // Both the widths array and a layout row of the kit hold at most MU_MAX_WIDTHS cells; news
    // items beyond that are not shown.
    const int count = std::min(static_cast<int>(news_items.size()), static_cast<int>(MU_MAX_WIDTHS));
    int widths[MU_MAX_WIDTHS];
    for (int n = 0; n < count; n++)
        widths[n] = std::max(1, static_cast<int>(static_cast<float>(picture_h) * news_items[static_cast<size_t>(n)].tile_size));
    mu_layout_row(ctx, count, widths, 0);
    for (int n = 0; n < count; n++) {
        const NewsItem& item = news_items[static_cast<size_t>(n)];
        // The column makes picture and caption share a single cell of the outer row, one above the
        // other.
        mu_layout_begin_column(ctx);
        const int cell[] = {widths[n]};
        mu_layout_row(ctx, 1, cell, picture_h);
        // With no label, the kit derives the button's identity from the icon id, so the different
        // HUD_ICON_NEWS + n values also keep the pictures' clicks apart.
        if (mu_button_ex(ctx, nullptr, HUD_ICON_NEWS + n, MU_OPT_NOFRAME) & MU_RES_SUBMIT)
            news_clicked(item);
        mu_layout_row(ctx, 1, cell, 0);
        // The lowest byte is red, then green, then blue: 0x0000FF gives pure red. The top byte is
        // ignored and the caption is drawn opaque.
        const uint32_t c = static_cast<uint32_t>(item.color);
        set_text_color(ctx, mu_color(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF, 255));
        mu_text(ctx, item.caption);
        set_text_color(ctx, MENU_TEXT);
        mu_layout_end_column(ctx);
    }
    mu_end_panel(ctx);
}

void read_demo_files();

// Entering the browser leaves any game: its session ends.
void serverlist_activate() {
    hud_menu_set_from_game(false); // the game is over
    ping_stop();
    network_disconnect();
    session_end();
    window_set_title(nullptr);
    window_set_cursor_mode(WINDOW_CURSOR_NORMAL);
    serverlist_refresh();
    serverlist_filter[0] = '\0';
    if (showing_demos)
        read_demo_files(); // a demo just recorded or watched is there
}

void read_demo_files() {
    // demo_list writes into plain memory, so the vector is first given its full size and then cut
    // to the number of entries returned. That number must lie between 0 and DEMOS_LISTED.
    demo_files.resize(DEMOS_LISTED);
    demo_files.resize(static_cast<size_t>(demo_list(demo_files.data(), DEMOS_LISTED)));
}

void address_row(mu_Context* ctx) {
    const float w_refresh = static_cast<float>(hud_text_width(ctx, "Refresh"));
    const float w_join = static_cast<float>(hud_text_width(ctx, "Join"));
    // The toggle button changes its label, so the wider of the two sets its width and the row does
    // not shift when the view changes.
    const float w_demos = static_cast<float>(
        std::max(hud_text_width(ctx, DEMOS_BUTTON), hud_text_width(ctx, SERVERS_BUTTON)));
    // Each cell ends so far before the right edge; -(e + 1) is the kit's way of saying so.
    const float after_refresh = BUTTON_MARGIN_FACTOR * w_demos;
    // With text widths of 70 for the toggle, 50 for Refresh and 30 for Join, the cells are -253,
    // -193, -113 and -1: the address field ends 252 pixels before the right edge, Join 192,
    // Refresh 112, and the toggle reaches it.
    const int widths[] = {-static_cast<int>(after_refresh + BUTTON_MARGIN_FACTOR * w_refresh + 2.0f * w_join) - 1,
                          -static_cast<int>(after_refresh + BUTTON_MARGIN_FACTOR * w_refresh) - 1,
                          -static_cast<int>(after_refresh) - 1, -1};
    mu_layout_row(ctx, 4, widths, 0);
    bool join = (mu_textbox_ex(ctx, serverlist_filter, sizeof serverlist_filter, 0) & MU_RES_SUBMIT) != 0;
    // Enter in the field counts as a press on Join. The |= makes sure the button is built even
    // when the field was submitted, since a widget that is not built is missing from the frame.
    join |= (mu_button_ex(ctx, "Join", HUD_ICON_JOIN, MU_OPT_ALIGNRIGHT) & MU_RES_SUBMIT) != 0;
    const bool refresh = (mu_button_ex(ctx, "Refresh", HUD_ICON_WAIT, MU_OPT_ALIGNRIGHT) & MU_RES_SUBMIT) != 0;
    const bool toggle =
        (mu_button_ex(ctx, showing_demos ? SERVERS_BUTTON : DEMOS_BUTTON, 0, MU_OPT_ALIGNCENTER) & MU_RES_SUBMIT) != 0;
    // At most one action is taken per frame, with joining first. Refresh on the server view is
    // ignored while a list is still pending, so requests do not pile up.
    if (join) {
        const std::string typed = serverlist_filter; // a failed join leaves the field as it was
        server_join(typed.c_str(), nullptr, SERVER_JOIN_SERVER_OR_FILE);
    } else if (refresh && showing_demos) {
        read_demo_files();
    } else if (refresh && !serverlist_pending()) {
        // A full activation, so Refresh also empties the address field and with it the filter.
        serverlist_activate();
    } else if (toggle) {
        hud_serverlist_show_demos(!showing_demos);
    }
}

// One cell of a row: a frameless button, so a click anywhere on the row joins.
bool row_cell(mu_Context* ctx, const char* text, mu_Color color, int align) {
    // The colour is part of the shared style, not of the button, so it is set just for this cell
    // and then put back to MENU_TEXT.
    set_text_color(ctx, color);
    const bool clicked = (mu_button_ex(ctx, text, 0, MU_OPT_NOFRAME | align) & MU_RES_SUBMIT) != 0;
    set_text_color(ctx, MENU_TEXT);
    return clicked;
}

// The column the table is ordered by (SERVERLIST_ORDER_DEFAULT until a header is clicked) and
// whether a second click on it turned the order round. The player's choice stays while the list
// changes under it (pings, LAN servers).
int table_order = SERVERLIST_ORDER_DEFAULT;
bool table_reversed = false;
std::vector<int> table_rows; // this frame's rows, reused

void header_clicked(int order) {
    table_reversed = order == table_order && !table_reversed;
    table_order = order;
}

// A header names its column; the one the table is ordered by says which way.
void header_cell(mu_Context* ctx, int c) {
    char label[32];
    const bool active = table_order == COLUMN_ORDERS[c];
    snprintf(label, sizeof label, "%s%s", COLUMN_NAMES[c], !active ? "" : table_reversed ? " ^" : " v");
    mu_push_id(ctx, &c, sizeof c); // the label changes, the button stays the same
    if (mu_button_ex(ctx, label, 0, MU_OPT_ALIGNCENTER) & MU_RES_SUBMIT)
        header_clicked(COLUMN_ORDERS[c]);
    mu_pop_id(ctx);
}

// The star at the start of a row: bright for a favourite; a click marks or unmarks it.
void star_cell(mu_Context* ctx, const ServerEntry& e) {
    const bool favourite = favourites_is(e.identifier);
    set_text_color(ctx, favourite ? STAR_ON : STAR_OFF);
    if (mu_button_ex(ctx, nullptr, HUD_ICON_STAR, MU_OPT_NOFRAME | MU_OPT_ALIGNCENTER) & MU_RES_SUBMIT)
        favourites_toggle(e.identifier);
    set_text_color(ctx, MENU_TEXT);
}

// One row's cells. True when it was clicked to be joined.
bool server_row(mu_Context* ctx, const ServerEntry& e, unsigned id) {
    const bool dim = hud_serverlist_dim(e);
    const mu_Color text = dim ? ROW_DIM_TEXT : MENU_TEXT;
    char players[32], ping[16];
    if (e.players_current < 0)
        snprintf(players, sizeof players, "-");
    else
        snprintf(players, sizeof players, "%i/%i", e.players_current, e.players_max);
    if (e.ping < 0)
        snprintf(ping, sizeof ping, "?");
    else
        snprintf(ping, sizeof ping, "%ims", e.ping);
    mu_push_id(ctx, &id, sizeof id);
    star_cell(ctx, e);
    bool clicked = row_cell(ctx, players, text, MU_OPT_ALIGNCENTER);
    clicked |= row_cell(ctx, e.name, text, 0);
    clicked |= row_cell(ctx, e.map, text, 0);
    clicked |= row_cell(ctx, e.game_mode, text, MU_OPT_ALIGNCENTER);
    clicked |= row_cell(ctx, ping, hud_serverlist_ping_color(e.ping, dim), MU_OPT_ALIGNCENTER);
    mu_pop_id(ctx);
    return clicked;
}

// The rows of the table, under serverlist_lock. A click remembers its server and ends the table.
void server_rows(mu_Context* ctx, const int* widths, PendingJoin* join) {
    std::lock_guard<std::mutex> guard(serverlist_lock);
    if (serverlist.empty()) {
        const int fill[] = {-1};
        mu_layout_row(ctx, 1, fill, 0);
        mu_button_ex(ctx, "Fetching servers...", 0, MU_OPT_NOFRAME | MU_OPT_ALIGNCENTER | MU_OPT_NOINTERACT);
        return;
    }
    hud_serverlist_rows(serverlist, serverlist_filter, table_order, table_reversed, &table_rows);
    mu_layout_row(ctx, TABLE_CELLS, widths, 0);
    for (int i : table_rows) {
        const ServerEntry& e = serverlist[static_cast<size_t>(i)];
        // Rows that lie outside the panel only take their place: nothing of them would show.
        const mu_Rect first = mu_layout_next(ctx);
        if (mu_check_clip(ctx, first) == MU_CLIP_ALL) {
            for (int c = 1; c < TABLE_CELLS; c++)
                mu_layout_next(ctx);
            continue;
        }
        mu_layout_set_next(ctx, first, 0);
        if (server_row(ctx, e, static_cast<unsigned>(i))) {
            *join = PendingJoin{true, e.identifier, e.name};
            return;
        }
    }
}

void server_table(mu_Context* ctx, PendingJoin* join) {
    const int fill[] = {-1};
    mu_layout_row(ctx, 1, fill, -1);
    mu_begin_panel_ex(ctx, "Servers", 0);
    const float bw = static_cast<float>(mu_get_current_container(ctx)->body.w);
    // The star's cell, as wide as a row is high, comes off the name's.
    const int star = ctx->style->size.y + 2 * ctx->style->padding;
    int widths[TABLE_CELLS];
    widths[0] = star;
    for (int c = 0; c < 4; c++)
        widths[c + 1] = static_cast<int>(COLUMN_SHARES[c] * bw) - (c == 1 ? star + ctx->style->spacing : 0);
    widths[5] = -1;
    mu_layout_row(ctx, TABLE_CELLS, widths, 0);
    mu_layout_next(ctx); // nothing over the stars
    for (int c = 0; c < 5; c++)
        header_cell(ctx, c);
    server_rows(ctx, widths, join);
    mu_end_panel(ctx);
}

// The demos folder in place of the servers: the file name (date, time and map) and the size.
void demo_table(mu_Context* ctx, PendingJoin* play) {
    const int fill[] = {-1};
    mu_layout_row(ctx, 1, fill, -1);
    mu_begin_panel_ex(ctx, "Demos", 0);
    const float bw = static_cast<float>(mu_get_current_container(ctx)->body.w);
    const int widths[] = {static_cast<int>(DEMO_NAME_SHARE * bw), -1};
    mu_layout_row(ctx, 2, widths, 0);
    mu_button_ex(ctx, "Demo", 0, MU_OPT_ALIGNCENTER | MU_OPT_NOINTERACT);
    mu_button_ex(ctx, "Size", 0, MU_OPT_ALIGNCENTER | MU_OPT_NOINTERACT);
    if (demo_files.empty()) {
        mu_layout_row(ctx, 1, fill, 0);
        mu_button_ex(ctx, hud_serverlist_no_demos_text().c_str(), 0, MU_OPT_NOFRAME | MU_OPT_ALIGNCENTER | MU_OPT_NOINTERACT);
    }
    mu_layout_row(ctx, 2, widths, 0);
    for (size_t i = 0; i < demo_files.size(); i++) {
        const DemoListing& d = demo_files[i];
        const char* name = demo_listing_name(d);
        if (serverlist_filter[0] && !strstr(name, serverlist_filter))
            continue;
        char size[32];
        snprintf(size, sizeof size, "%.1f MB", static_cast<double>(d.bytes) / (1024.0 * 1024.0));
        const unsigned row = static_cast<unsigned>(i);
        mu_push_id(ctx, &row, sizeof row);
        bool clicked = row_cell(ctx, name, MENU_TEXT, 0);
        clicked |= row_cell(ctx, size, MENU_TEXT, MU_OPT_ALIGNCENTER);
        mu_pop_id(ctx);
        if (clicked && !play->due)
            *play = PendingJoin{true, d.path, name, true};
    }
    mu_end_panel(ctx);
}

void play_demo(const std::string& path) {
    const char* reason = nullptr;
    if (!hooks.play_demo) {
        log_error("Demos cannot be played from the browser in this program");
        return;
    }
    // On failure the hook may leave reason null, in which case a general text stands in. The
    // notice copies its text, so the temporary string may end with this statement.
    if (!hooks.play_demo(path.c_str(), &reason))
        hud_serverlist_notice(DEMO_FAILED_TITLE, (path + ": " + (reason ? reason : "not a demo file")).c_str(),
                              NOTICE_SECONDS);
}

// A window over the browser, in front of everything and held in place.
bool notice_window(mu_Context* ctx, const char* title, mu_Rect rect) {
    if (!mu_begin_window_ex(ctx, title, rect, MU_OPT_HOLDFOCUS | MU_OPT_NOCLOSE | MU_OPT_NORESIZE))
        return false;
    mu_Container* window = mu_get_current_container(ctx);
    // Position and order are set again each frame: the window stays centred after a resize, and a
    // click on the browser cannot raise the main window above it. After a true result the caller
    // must call mu_end_window.
    window->rect = rect;
    mu_bring_to_front(ctx, window);
    return true;
}

void update_notice(mu_Context* ctx, float s) {
    if (!version_outdated || update_notice_closed)
        return;
    const float w = static_cast<float>(hud_frame_width());
    // In an 800 x 600 window s is 1, so the box is 350 x 200 at x = (800 - 350) / 2 = 225 and y =
    // 200.
    const mu_Rect rect = mu_rect(static_cast<int>((w - 350.0f * s) / 2.0f), static_cast<int>(200.0f * s),
                                 static_cast<int>(350.0f * s), static_cast<int>(200.0f * s));
    if (!notice_window(ctx, UPDATE_TITLE, rect))
        return;
    const int th = hud_text_height(hud_frame_height());
    const int fill[] = {-1};
    // A negative height leaves room below the text: with a text height of 16 it is -29, so the
    // text ends 28 pixels above the bottom and the buttons fit under it.
    mu_layout_row(ctx, 1, fill, -static_cast<int>(UPDATE_BUTTON_ROW * static_cast<float>(th)) - 1);
    mu_text(ctx, UPDATE_TEXT);
    const int buttons[] = {-static_cast<int>(BUTTON_MARGIN_FACTOR * static_cast<float>(hud_text_width(ctx, "Close"))) - 1,
                           -1};
    mu_layout_row(ctx, 2, buttons, 0);
    if (mu_button_ex(ctx, "Go to website", 0, MU_OPT_ALIGNCENTER) & MU_RES_SUBMIT)
        serverlist_open_page(serverlist_download_page());
    if (mu_button_ex(ctx, "Close", 0, MU_OPT_ALIGNCENTER) & MU_RES_SUBMIT)
        update_notice_closed = true;
    mu_end_window(ctx);
}

bool notice_showing() { return notice.duration > 0.0f && now_seconds() - notice.start < notice.duration; }

// Over the browser: the reason the last game ended (the centre message the network layer left), or a
// join that failed here, whichever came later.
void notice_box(mu_Context* ctx, float s) {
    const ChatPopup& popup = chat_store.popup;
    const bool centre = chat_popup_active(events_now());
    // A notice from second 10 gives way to a centre message from second 12; with equal starts the
    // notice wins. Once the centre message runs out, a notice that is still within its duration
    // shows again. Both starts must come from the same clock.
    const bool own = notice_showing() && !(centre && popup.start > notice.start);
    if (!own && !centre)
        return;
    const char* title = own ? notice.title.c_str() : DISCONNECT_TITLE;
    const char* reason = own ? notice.reason.c_str() : popup.text;
    const float w = static_cast<float>(hud_frame_width());
    const mu_Rect rect = mu_rect(static_cast<int>((w - 300.0f * s) / 2.0f), static_cast<int>(250.0f * s),
                                 static_cast<int>(300.0f * s), static_cast<int>(100.0f * s));
    if (!notice_window(ctx, title, rect))
        return;
    const int widths[] = {static_cast<int>(REASON_WIDTH_FACTOR * static_cast<float>(hud_text_width(ctx, "Reason:"))), -1};
    mu_layout_row(ctx, 2, widths, 0);
    mu_label(ctx, "Reason:");
    mu_text(ctx, reason);
    mu_end_window(ctx);
}

void serverlist_render(mu_Context* ctx, float, float s) {
    char totals[64];
    {
        std::lock_guard<std::mutex> guard(serverlist_lock);
        if (serverlist.empty())
            snprintf(totals, sizeof totals, "No servers");
        else
            snprintf(totals, sizeof totals, "%i players on %i servers", serverlist_players,
                     hud_serverlist_count(serverlist));
    }
    PendingJoin join;
    if (hud_menu_frame(ctx, HUD_TAB_SERVERS, totals)) {
        if (news_loaded)
            news_row(ctx);
        address_row(ctx);
        if (showing_demos)
            demo_table(ctx, &join);
        else
            server_table(ctx, &join);
        mu_end_window(ctx);
    }
    update_notice(ctx, s);
    notice_box(ctx, s);
    // Joining blocks until the server answers: never while the table holds the list.
    if (join.due && join.demo)
        play_demo(join.address);
    else if (join.due)
        server_join(join.address.c_str(), join.name.c_str(), SERVER_JOIN_SERVER);
    if (hud_active == &hud_serverlist)
        serverlist_poll();
}

// The browser draws no world: what the last game built to draw it goes (the map, its meshes, the
// models' batches, the shaders and font sizes of the game), until a game builds it again.
void release_world() {
    chunk_discard_work();
    chunk_mesh_release_scratch(0);
    chunks_release_batches();
    map_release();
    kv6_release();
    effects_render_release();
    font_reset();
    system_release_free_memory();
}

void serverlist_init(Hud*) {
    update_notice_closed = false;
    release_world();
    serverlist_activate();
}

bool open_map_file(const char* path) {
    size_t size = 0;
    // A directory, a device, an unreadable or oversized file is refused here with its reason logged.
    uint8_t* bytes = static_cast<uint8_t*>(file_load_capped(path, MAP_VXL_MAX_BYTES, &size));
    if (!bytes) {
        const char* why = directory_exists(path) ? " is a folder, not a map file" : " cannot be read as a map file";
        hud_serverlist_notice(MAP_FAILED_TITLE, (std::string(path) + why).c_str(), NOTICE_SECONDS);
        return false;
    }
    size_t used = 0;
    const int complete = map_load_vxl(bytes, size, &used);
    free(bytes);
    if (!complete) {
        log_warn("Map '%s' does not decode as a VXL map", path);
        hud_serverlist_notice(MAP_FAILED_TITLE, (std::string(path) + " is no complete VXL map").c_str(), NOTICE_SECONDS);
        return false;
    }
    if (used < size)
        log_warn("Map '%s': %zu bytes after the last column are not part of the map", path, size - used);
    chunk_rebuild_all();
    session_play_offline();
    window_set_title(file_name_of(path));
    log_info("Opened map %s without a server", path);
    hud_change(&hud_ingame);
    return true;
}

} // namespace

bool server_join(const char* address, const char* name, int what) {
    if (!address || !address[0]) {
        hud_serverlist_notice(JOIN_FAILED_TITLE, "Type a server address (vxa://host:port) or a map file", NOTICE_SECONDS);
        return false;
    }
    // The file test comes before the address is parsed, so typed text that names an existing file
    // opens as a map. Server rows and news items pass SERVER_JOIN_SERVER and therefore never open
    // a local file.
    if (what == SERVER_JOIN_SERVER_OR_FILE && file_accessible(address))
        return open_map_file(address);
    char host[256];
    int port = 0;
    // The split serves only as a check of the form; host and port are not used further, and
    // hud_join receives the address as it was given.
    if (!network_identifier_split(address, host, sizeof host, &port)) {
        log_info("'%s' is no server address", address);
        const std::string reason = std::string(address) +
                                   (what == SERVER_JOIN_SERVER_OR_FILE ? " is neither a server address nor a file"
                                                                       : " is no server address");
        hud_serverlist_notice(JOIN_FAILED_TITLE, reason.c_str(), NOTICE_SECONDS);
        return false;
    }
    // For a typed address name is null, which sets the same title as the reset in
    // serverlist_activate. A failed join goes back to that title below.
    window_set_title(name);
    // The in-game screen draws the connecting screen while the server is asked; a connection that
    // fails comes back here with its reason as the centre message.
    if (!hud_join(address)) {
        window_set_title(nullptr);
        hud_serverlist_notice(JOIN_FAILED_TITLE, (std::string("Cannot reach ") + address).c_str(), NOTICE_SECONDS);
        return false;
    }
    return true;
}

void hud_serverlist_set_hooks(const HudServerlistHooks& h) { hooks = h; }

void hud_serverlist_show_demos(bool show) {
    showing_demos = show;
    if (show)
        read_demo_files();
}

bool hud_serverlist_showing_demos(void) { return showing_demos; }

std::string hud_serverlist_no_demos_text(void) { return "No demos in " + demo_folder(); }

void hud_serverlist_notice(const char* title, const char* reason, float seconds) {
    // Both texts are copied and null becomes empty, so callers may pass temporary strings. A
    // duration of 0 or less shows nothing.
    notice.title = title ? title : "";
    notice.reason = reason ? reason : "";
    notice.start = now_seconds();
    notice.duration = seconds;
}

HudNotice hud_serverlist_current_notice(void) {
    if (!notice_showing())
        return {"", ""};
    // The pointers lead into the stored notice and hold only until the next call of
    // hud_serverlist_notice.
    return {notice.title.c_str(), notice.reason.c_str()};
}

namespace {

// Favourites first, then the servers joined lately, then the others.
int group_of(const ServerEntry& e) { return favourites_is(e.identifier) ? 0 : favourites_recent_rank(e.identifier) >= 0 ? 1 : 2; }

} // namespace

int hud_serverlist_count(const std::vector<ServerEntry>& list) {
    std::vector<std::string> seen;
    seen.reserve(list.size());
    for (const ServerEntry& e : list)
        seen.push_back(e.identifier);
    std::sort(seen.begin(), seen.end());
    return static_cast<int>(std::unique(seen.begin(), seen.end()) - seen.begin());
}

void hud_serverlist_rows(const std::vector<ServerEntry>& list, const char* filter, int order, bool reversed,
                         std::vector<int>* rows) {
    rows->clear();
    // The first row of each address: the list comes LAN first, so a server found both ways shows
    // as found on the local network.
    for (size_t i = 0; i < list.size(); i++)
        if (hud_serverlist_matches(list[i], filter))
            rows->push_back(static_cast<int>(i));
    const auto address = [&](int i) { return list[static_cast<size_t>(i)].identifier; };
    std::stable_sort(rows->begin(), rows->end(), [&](int a, int b) { return strcmp(address(a), address(b)) < 0; });
    rows->erase(std::unique(rows->begin(), rows->end(), [&](int a, int b) { return strcmp(address(a), address(b)) == 0; }),
                rows->end());
    std::vector<int> group(list.size());
    for (int i : *rows)
        group[static_cast<size_t>(i)] = group_of(list[static_cast<size_t>(i)]);
    std::stable_sort(rows->begin(), rows->end(), [&](int a, int b) {
        const ServerEntry &x = list[static_cast<size_t>(a)], &y = list[static_cast<size_t>(b)];
        const int ga = group[static_cast<size_t>(a)], gb = group[static_cast<size_t>(b)];
        if (ga != gb)
            return ga < gb;
        // The recent ones newest first, unless a column says otherwise.
        if (ga == 1 && order == SERVERLIST_ORDER_DEFAULT)
            return favourites_recent_rank(x.identifier) < favourites_recent_rank(y.identifier);
        const int c = order == SERVERLIST_ORDER_DEFAULT ? a - b : serverlist_compare(order, x, y);
        return reversed ? c > 0 : c < 0;
    });
}

bool hud_serverlist_matches(const ServerEntry& e, const char* filter) {
    if (!filter || !filter[0])
        return true;
    // The comparison is case-sensitive. As the identifier is searched too, typing a listed
    // server's address narrows the table to it.
    return strstr(e.name, filter) || strstr(e.identifier, filter) || strstr(e.map, filter) ||
           strstr(e.game_mode, filter);
}

bool hud_serverlist_dim(const ServerEntry& e) {
    // Empty and full servers are dimmed: 0/32 and 32/32, but not 5/32. An unknown count of -1
    // stays bright as long as the maximum is not negative too.
    return e.players_current == 0 || e.players_current >= e.players_max;
}

mu_Color hud_serverlist_ping_color(int ping, bool dim) {
    const unsigned char g = dim ? PING_DIM : PING_BRIGHT;
    // The higher limit has to be tested first, as 200 also passes the lower one. So 109 is green,
    // 110 and 199 are yellow and 200 is red; a negative, unknown ping comes out green.
    if (ping >= PING_RED_MS)
        return {g, 0, 0, 255};
    if (ping >= PING_YELLOW_MS)
        return {g, g, 0, 255};
    return {0, g, 0, 255};
}

// A longer text is cut to 127 characters and stays terminated; null empties the field.
void hud_serverlist_set_filter(const char* text) { snprintf(serverlist_filter, sizeof serverlist_filter, "%s", text ? text : ""); }

const char* hud_serverlist_filter(void) { return serverlist_filter; }

Hud hud_serverlist = {serverlist_init, nullptr, serverlist_render, nullptr, nullptr, nullptr, nullptr,
                      nullptr, serverlist_images, 0, nullptr, nullptr};
