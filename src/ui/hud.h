#pragma once
// Screens: exactly one Hud is active and owns everything drawn over the world and every input event.
// The frame renderer and the input routing call through hud_active and never know which screen it is.
// The menu screens are rebuilt every frame with the UI kit (ui.h); this module feeds the kit with
// input and draws its command list.
#include <cstdint>

#include "ui/ui.h"

struct Texture;

// One screen: a row of optional callbacks (null ones are skipped) and a few flags.
struct Hud {
    // Called by hud_change after the screen became active.
    void (*init)(Hud* self);
    // After the world pass, with the world's depth buffer still present.
    void (*render_3D)(void);
    // Draws the screen. ctx is the screen's kit context (null for screens without one);
    // scale_x = window width / 800, scale_y = window height / 600.
    void (*render_2D)(mu_Context* ctx, float scale_x, float scale_y);
    // One call per action bound to the key (action id 0 for an unbound key). key_action is the window
    // system's own code (0 release, 1 press, 2 repeat); ctrl is non-zero while Control is held; key is
    // the physical key code.
    void (*input_keyboard)(int action_id, int key_action, int ctrl, int key);
    // Cursor moved (window pixels, y downwards).
    void (*input_mouselocation)(double x, double y);
    // button 0 left, 1 middle, 2 right; action ACTION_PRESS or ACTION_RELEASE; mods non-zero with Control.
    void (*input_mouseclick)(double x, double y, int button, int action, int mods);
    void (*input_mousescroll)(double yoffset);
    // Reserved; the desktop window never calls it.
    void (*input_touch)(void);
    // Texture for a kit icon id, or null; *square asks for a square of the rectangle's smaller side.
    const Texture* (*ui_images)(int icon_id, bool* square);
    uint8_t render_world;       // the frame renderer draws the 3-D world only while set
    // Whether the frame renderer draws the local player's first-person model in this frame's world;
    // null: never. The screen answers from the state it keeps, so no drawing has to set a flag.
    bool (*render_localplayer)(void);
    mu_Context* ctx;            // the screen's own kit context, or null
};

// The screens: each module fills in its callbacks and flags, hud_init gives the menus their kit
// contexts.
extern Hud hud_ingame;
extern Hud hud_serverlist;
extern Hud hud_settings;
extern Hud hud_controls;
// Never null after hud_init.
extern Hud* const& hud_active;

// Icon ids of the menu screens beyond the kit's own (check 2, collapsed 3, expanded 4).
enum {
    HUD_ICON_JOIN = 16,
    HUD_ICON_WAIT = 17,
    HUD_ICON_STAR = 18, // a server's favourite mark
    HUD_ICON_NEWS = 32, // + n: the image of the n-th news item
};

// Gives each menu screen its kit context and activates the server browser. Once, at start-up, after
// fonts and textures exist.
void hud_init(void);
// Clears toggled actions, makes the screen active, resets its kit context (all windows, focus and
// text-box state are lost) and calls its init.
void hud_change(Hud* screen);
// Makes the screen active as it stands: nothing cleared, reset or started (tests set up screens of
// their own this way).
void hud_set_active(Hud* screen);
// window_time of the last hud_change.
double hud_change_time(void);

// Joins a server ("vxa://..."): starts connecting and shows the in-game screen, which draws the
// connecting and loading screen until the world is there (the network hooks return to the browser
// when the connection fails). False, staying on the current screen, for an address that does not
// parse or resolve. The command line and the browser both join this way.
bool hud_join(const char* address);

// The active screen's 2-D pass, called by render_frame once the 2-D projection (0..width, 0..height,
// y upwards, depth test off) is set: render_2D with a null context for screens without one;
// otherwise the style metrics follow the window height, the kit's frame is built by render_2D and
// its command list is drawn. (render_frame calls hud_active->render_3D itself, before.)
void hud_render_2D(int width, int height);
// Window size of the frame being built; the kit's text callbacks and the screens read it.
int hud_frame_width(void);
int hud_frame_height(void);
// The style metrics for a window height: padding, spacing, title height, scroll bar and thumb size.
void hud_apply_style(mu_Context* ctx, int window_height);
// The kit's text height for a window height: round(height / 600 * 16).
int hud_text_height(int window_height);
// Draws a finished kit frame's command list with OpenGL into a window of this height.
void hud_draw_commands(mu_Context* ctx, Hud* screen, int width, int height);

// Input for the active screen's kit context, called by the input routing (app/input.h) after the
// screen's own callback; each does nothing while the active screen has no context.
// Cursor position in window pixels (truncated toward zero).
void hud_ui_mouse_move(double x, double y);
// Program button (0 left, 1 middle, 2 right; others ignored) and ACTION_PRESS / ACTION_RELEASE.
void hud_ui_mouse_button(double x, double y, int button, int action);
// Wheel offsets as the window system reports them.
void hud_ui_scroll(double xoffset, double yoffset);
// One typed character becomes one byte of text input; characters above 255 are dropped.
void hud_ui_char(unsigned int codepoint);
// A bound action's key event (translated ACTION_PRESS / ACTION_RELEASE / ACTION_REPEAT): Enter (30),
// Backspace (31) and Shift (42) become the kit's return, backspace and shift keys (press and repeat
// down, release up); a press of the V binding (35) with Control pastes the clipboard's text. Called
// for every bound action of a key event, before the screen's keyboard callback.
void hud_ui_key(int action_id, int action, int ctrl);
