#pragma once
// A small immediate-mode UI kit.
//
// The menus are rebuilt every frame: between mu_begin and mu_end the caller describes windows, rows
// and widgets, and every widget call answers at once whether it was clicked or changed. The kit
// draws nothing itself; mu_end leaves a list of commands (clip rectangles, filled rectangles, texts,
// icons) in front-to-back window order, which the program walks with mu_next_command and draws with
// whatever it likes. The kit measures text only through the two callbacks set on the context.
//
// Coordinates are window pixels, x to the right, y downwards from the window's top edge.
//
// Typical frame:
//     mu_input_mousemove(ctx, x, y); ...                // feed the events of this frame
//     mu_begin(ctx);
//     if (mu_begin_window_ex(ctx, "Main", mu_rect(0, 0, 400, 300), MU_OPT_NOCLOSE)) {
//         int widths[] = {100, -1};
//         mu_layout_row(ctx, 2, widths, 0);
//         mu_label(ctx, "Name");
//         if (mu_textbox_ex(ctx, name, sizeof name, 0) & MU_RES_SUBMIT) { ... }
//         mu_end_window(ctx);
//     }
//     mu_end(ctx);
//     for (mu_Command* cmd = nullptr; mu_next_command(ctx, &cmd);) draw(cmd);
//
// Widgets are told apart by ids hashed from their label (buttons, headers, windows, panels) or from
// the address of the value they edit (text boxes, sliders, number fields, check boxes), combined with
// the ids pushed by mu_push_id. Two widgets with the same label in one window need a mu_push_id around
// one of them.

#include <cstddef>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

enum {
    MU_MAX_WIDTHS = 16,          // cells per layout row
    MU_CONTAINERPOOL_SIZE = 128, // remembered windows, panels and popups (least recently used go first)
    MU_INPUTTEXT_SIZE = 4096,    // typed and pasted text kept for one frame
    MU_NUMBEREDIT_SIZE = 128,
    MU_MAX_FMT = 127,
};

typedef unsigned mu_Id;
typedef float mu_Real;
typedef void* mu_Font;

struct mu_Vec2 { int x, y; };
struct mu_Rect { int x, y, w, h; };
struct mu_Color { unsigned char r, g, b, a; };

enum { MU_CLIP_PART = 1, MU_CLIP_ALL = 2 };

enum { MU_COMMAND_CLIP = 1, MU_COMMAND_RECT, MU_COMMAND_TEXT, MU_COMMAND_ICON };

enum {
    MU_COLOR_TEXT,
    MU_COLOR_BORDER,
    MU_COLOR_WINDOWBG,
    MU_COLOR_TITLEBG,
    MU_COLOR_TITLETEXT,
    MU_COLOR_PANELBG,
    MU_COLOR_BUTTON,
    MU_COLOR_BUTTONHOVER,
    MU_COLOR_BUTTONFOCUS,
    MU_COLOR_BASE,
    MU_COLOR_BASEHOVER,
    MU_COLOR_BASEFOCUS,
    MU_COLOR_SCROLLBASE,
    MU_COLOR_SCROLLTHUMB,
    MU_COLOR_MAX
};

// Icon ids the kit itself draws; the program may use any other id for its own images.
enum { MU_ICON_CLOSE = 1, MU_ICON_CHECK = 2, MU_ICON_COLLAPSED = 3, MU_ICON_EXPANDED = 4, MU_ICON_MAX };

// Widget results, a bit set.
enum { MU_RES_ACTIVE = 1, MU_RES_SUBMIT = 2, MU_RES_CHANGE = 4 };

// Options of windows, panels and widgets, a bit set.
enum {
    MU_OPT_ALIGNCENTER = 1 << 0,
    MU_OPT_ALIGNRIGHT = 1 << 1,
    MU_OPT_NOINTERACT = 1 << 2, // drawn, never hovered or clicked
    MU_OPT_NOFRAME = 1 << 3,    // no background or border
    MU_OPT_NORESIZE = 1 << 4,
    MU_OPT_NOSCROLL = 1 << 5,
    MU_OPT_NOCLOSE = 1 << 6,
    MU_OPT_NOTITLE = 1 << 7,
    MU_OPT_HOLDFOCUS = 1 << 8,  // keeps the focus after the mouse button is released
    MU_OPT_AUTOSIZE = 1 << 9,   // the window takes the size of its contents
    MU_OPT_POPUP = 1 << 10,     // closes on a click outside it
    MU_OPT_CLOSED = 1 << 11,    // a window that starts closed
    MU_OPT_EXPANDED = 1 << 12,  // a header or tree node that starts open
};

enum { MU_MOUSE_LEFT = 1, MU_MOUSE_RIGHT = 2, MU_MOUSE_MIDDLE = 4 };

enum { MU_KEY_SHIFT = 1, MU_KEY_CTRL = 2, MU_KEY_ALT = 4, MU_KEY_BACKSPACE = 8, MU_KEY_RETURN = 16 };

// One drawing command. Texts point into the context and stay valid until the next mu_begin.
struct mu_Command {
    int type;       // MU_COMMAND_*
    mu_Rect rect;   // clip: the clip rectangle; rect: the filled area; icon: the icon's area;
                    // text: x, y of the text's top-left corner, w, h its measured size
    mu_Color color;
    int icon;       // icon id (icons)
    mu_Font font;   // font (texts)
    const char* str; // the text (texts)
};

struct mu_Style {
    mu_Font font;
    mu_Vec2 size;   // default cell size before padding
    int padding;
    int spacing;
    int indent;
    int title_height;
    int scrollbar_size;
    int thumb_size;
    mu_Color colors[MU_COLOR_MAX];
};

struct mu_Layout {
    mu_Rect body;       // the area rows are laid out in, moved by the container's scroll
    mu_Rect next;
    mu_Vec2 position;   // where the next cell starts, relative to body
    mu_Vec2 size;       // row height and default cell width
    mu_Vec2 max;        // far corner of everything placed, absolute
    int widths[MU_MAX_WIDTHS];
    int items;
    int item_index;
    int next_row;
    int next_type;      // 0, or a rectangle set by mu_layout_set_next: 1 relative, 2 absolute
    int indent;
};

struct mu_Container {
    mu_Rect rect;          // the whole window or panel
    mu_Rect body;          // the inner area, without title and scroll bars
    mu_Vec2 content_size;  // size of everything laid out last frame
    mu_Vec2 scroll;
    int zindex;
    int open;
    int popup;
    unsigned last_frame;   // last frame the container was used, for the pool
    // Internal: the commands this window produced in the current frame (roots only).
    std::vector<mu_Command> commands;
    std::vector<size_t> text_offsets; // per command, into mu_Context::text_arena (texts only)
};

typedef int (*mu_TextWidthFn)(mu_Font font, const char* str, int len); // len < 0: whole string
typedef int (*mu_TextHeightFn)(mu_Font font);

struct mu_Context {
    // Set by the program.
    mu_TextWidthFn text_width = nullptr;
    mu_TextHeightFn text_height = nullptr;
    mu_Style _style{};
    mu_Style* style = nullptr;
    // Focus and hover.
    mu_Id hover = 0;
    mu_Id focus = 0;
    mu_Id last_id = 0;
    mu_Rect last_rect{};
    int last_zindex = 0;
    int updated_focus = 0;
    unsigned frame = 0;
    mu_Container* hover_root = nullptr;
    mu_Container* scroll_target = nullptr;
    char number_edit_buf[MU_NUMBEREDIT_SIZE]{};
    mu_Id number_edit = 0;
    // Stacks.
    std::vector<mu_Container*> root_list;  // roots shown this frame
    std::vector<mu_Container*> last_roots; // roots of the last finished frame, back to front
    std::vector<mu_Container*> container_stack;
    std::vector<mu_Container*> root_stack; // the root whose commands the current widgets append to
    std::vector<mu_Rect> clip_stack;
    std::vector<mu_Id> id_stack;
    std::vector<mu_Layout> layout_stack;
    // Retained state.
    std::unordered_map<mu_Id, mu_Container> containers;
    std::unordered_set<mu_Id> toggled_nodes; // headers and tree nodes flipped from their default
    // Input of the current frame.
    mu_Vec2 mouse_pos{};
    mu_Vec2 last_mouse_pos{};
    mu_Vec2 mouse_delta{};
    mu_Vec2 scroll_delta{};
    int mouse_down = 0;
    int mouse_pressed = 0;
    int key_down = 0;
    int key_pressed = 0;
    std::string input_text;
    // Output of the last finished frame.
    std::string text_arena;
    std::vector<mu_Command> output;
    size_t output_index = 0;
    int in_frame = 0;
};

mu_Vec2 mu_vec2(int x, int y);
mu_Rect mu_rect(int x, int y, int w, int h);
mu_Color mu_color(int r, int g, int b, int a);

// Resets the context completely: windows, focus, scroll and text-box state are lost, style returns
// to its defaults and the text callbacks are cleared.
void mu_init(mu_Context* ctx);
void mu_begin(mu_Context* ctx);
void mu_end(mu_Context* ctx);
void mu_set_focus(mu_Context* ctx, mu_Id id);
mu_Id mu_get_id(mu_Context* ctx, const void* data, int size);
void mu_push_id(mu_Context* ctx, const void* data, int size);
void mu_pop_id(mu_Context* ctx);
void mu_push_clip_rect(mu_Context* ctx, mu_Rect rect);
void mu_pop_clip_rect(mu_Context* ctx);
mu_Rect mu_get_clip_rect(mu_Context* ctx);
int mu_check_clip(mu_Context* ctx, mu_Rect r); // 0, MU_CLIP_PART or MU_CLIP_ALL
mu_Container* mu_get_current_container(mu_Context* ctx);
mu_Container* mu_get_container(mu_Context* ctx, const char* name); // null when never shown
void mu_bring_to_front(mu_Context* ctx, mu_Container* cnt);

// Input, fed between frames.
void mu_input_mousemove(mu_Context* ctx, int x, int y);
void mu_input_mousedown(mu_Context* ctx, int x, int y, int btn);
void mu_input_mouseup(mu_Context* ctx, int x, int y, int btn);
void mu_input_scroll(mu_Context* ctx, int x, int y);
void mu_input_keydown(mu_Context* ctx, int key);
void mu_input_keyup(mu_Context* ctx, int key);
void mu_input_text(mu_Context* ctx, const char* text);

// The command list of the last finished frame, in drawing order (back to front).
int mu_next_command(mu_Context* ctx, mu_Command** cmd);

// Drawing from custom widgets (the current clip rectangle applies).
void mu_set_clip(mu_Context* ctx, mu_Rect rect);
void mu_draw_rect(mu_Context* ctx, mu_Rect rect, mu_Color color);
void mu_draw_box(mu_Context* ctx, mu_Rect rect, mu_Color color);
void mu_draw_text(mu_Context* ctx, mu_Font font, const char* str, int len, mu_Vec2 pos, mu_Color color);
void mu_draw_icon(mu_Context* ctx, int id, mu_Rect rect, mu_Color color);

// Layout. A row has `items` cells; a width above 0 is in pixels, 0 is the style's default, a
// negative width makes the cell end (-width - 1) pixels before the row's right edge (so -1 fills).
// Height 0 is the default row height, a negative height ends the cell (-height - 1) pixels above
// the bottom of the container's body (-1 fills the rest). `widths` null keeps the previous widths.
void mu_layout_row(mu_Context* ctx, int items, const int* widths, int height);
void mu_layout_width(mu_Context* ctx, int width);
void mu_layout_height(mu_Context* ctx, int height);
void mu_layout_begin_column(mu_Context* ctx);
void mu_layout_end_column(mu_Context* ctx);
void mu_layout_set_next(mu_Context* ctx, mu_Rect r, int relative);
mu_Rect mu_layout_next(mu_Context* ctx);

// Pieces for custom widgets.
void mu_draw_control_frame(mu_Context* ctx, mu_Id id, mu_Rect rect, int colorid, int opt);
void mu_draw_control_text(mu_Context* ctx, const char* str, mu_Rect rect, int colorid, int opt);
int mu_mouse_over(mu_Context* ctx, mu_Rect rect);
void mu_update_control(mu_Context* ctx, mu_Id id, mu_Rect rect, int opt);

// Widgets. All return a MU_RES_* bit set unless said otherwise.
void mu_text(mu_Context* ctx, const char* text); // word-wrapped over as many rows as it needs
void mu_label(mu_Context* ctx, const char* text); // one cell
int mu_button_ex(mu_Context* ctx, const char* label, int icon, int opt);
int mu_button(mu_Context* ctx, const char* label);
int mu_checkbox(mu_Context* ctx, const char* label, int* state);
int mu_textbox_raw(mu_Context* ctx, char* buf, int bufsz, mu_Id id, mu_Rect r, int opt);
int mu_textbox_ex(mu_Context* ctx, char* buf, int bufsz, int opt);
int mu_textbox(mu_Context* ctx, char* buf, int bufsz);
// Dragging sets the value from the mouse position; Shift+click lets the value be typed. The value
// is kept within [low, high]; a step above 0 rounds it to multiples of the step.
int mu_slider_ex(mu_Context* ctx, mu_Real* value, mu_Real low, mu_Real high, mu_Real step, const char* fmt, int opt);
int mu_slider(mu_Context* ctx, mu_Real* value, mu_Real low, mu_Real high);
// Dragging changes the value by `step` per pixel of mouse motion; Shift+click lets it be typed.
int mu_number_ex(mu_Context* ctx, mu_Real* value, mu_Real step, const char* fmt, int opt);
int mu_number(mu_Context* ctx, mu_Real* value, mu_Real step);
int mu_header_ex(mu_Context* ctx, const char* label, int opt); // MU_RES_ACTIVE while open
int mu_header(mu_Context* ctx, const char* label);
int mu_begin_treenode_ex(mu_Context* ctx, const char* label, int opt);
int mu_begin_treenode(mu_Context* ctx, const char* label);
void mu_end_treenode(mu_Context* ctx);
int mu_begin_window_ex(mu_Context* ctx, const char* title, mu_Rect rect, int opt); // nonzero: call mu_end_window
int mu_begin_window(mu_Context* ctx, const char* title, mu_Rect rect);
void mu_end_window(mu_Context* ctx);
// A popup opens at the mouse position, takes the size of its contents and closes on a click outside.
void mu_open_popup(mu_Context* ctx, const char* name);
int mu_begin_popup(mu_Context* ctx, const char* name); // nonzero: call mu_end_popup
void mu_end_popup(mu_Context* ctx);
void mu_begin_panel_ex(mu_Context* ctx, const char* name, int opt);
void mu_begin_panel(mu_Context* ctx, const char* name);
void mu_end_panel(mu_Context* ctx);
