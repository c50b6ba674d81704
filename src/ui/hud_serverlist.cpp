// The main menu with the server browser.
#include "ui/hud_menu.h"

#include "net/network.h"
#include "platform/window.h"
#include "render/texture.h"

namespace {

constexpr int FILTER_SIZE = 128;

// The address field of the server browser; emptied on every activation.
char serverlist_filter[FILTER_SIZE];

Texture* serverlist_images(int id, bool* square) {
    *square = false;
    if (id == HUD_ICON_JOIN || id == HUD_ICON_WAIT) {
        *square = true;
        return id == HUD_ICON_JOIN ? &texture_ui_join : &texture_ui_wait;
    }
    // News images (HUD_ICON_NEWS + n) arrive with the news list; until then there are none.
    return hud_menu_icon(id, square);
}

void serverlist_render(mu_Context* ctx, float, float) {
    // The totals come from the public list; none has arrived in this build.
    if (!hud_menu_frame(ctx, HUD_TAB_SERVERS, "No servers"))
        return;
    mu_end_window(ctx);
}

void serverlist_init(Hud*) {
    network_disconnect();
    window_set_title(nullptr);
    window_set_cursor_mode(WINDOW_CURSOR_NORMAL);
    serverlist_filter[0] = '\0';
}

} // namespace

Hud hud_serverlist = {serverlist_init, nullptr, serverlist_render, nullptr, nullptr, nullptr, nullptr,
                      nullptr, serverlist_images, 0, 0, nullptr};
