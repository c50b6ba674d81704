/*
 * An immediate-mode widget kit: the program feeds input through the mu_input functions, calls
 * mu_begin, describes its windows and widgets anew, calls mu_end and then reads draw commands with
 * mu_next_command. Widgets are known between frames by a hashed id; focus, opened headers and
 * containers (position, scroll, content size) are what the context remembers about them. While a
 * frame is built, stacks of ids, clips, layouts and containers track the nesting, and drawing goes
 * into the innermost open window. mu_end orders the windows by zindex and joins their commands
 * into one list. Sizes measured in one frame steer scroll bars and automatic sizing in the next.
 */
#include "ui/ui.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Stands for "no clipping": it is the base of each window's clip stack and the rectangle sent to
// the renderer to undo a clip. It starts at (0, 0), so rectangles at negative coordinates are
// still cut.
constexpr mu_Rect UNCLIPPED = {0, 0, 0x1000000, 0x1000000};
constexpr unsigned HASH_INITIAL = 2166136261u;
// Both kinds are non-zero because a next_type of 0 means that no rectangle was set for the next
// widget.
constexpr int RELATIVE = 1;
constexpr int ABSOLUTE = 2;
constexpr int MIN_WINDOW_SIZE = 96;

mu_Style default_style() {
    mu_Style s{};
    s.font = nullptr;
    s.size = {68, 10};
    s.padding = 5;
    s.spacing = 4;
    s.indent = 24;
    s.title_height = 24;
    s.scrollbar_size = 12;
    s.thumb_size = 8;
    // The rows must stay in the order of the MU_COLOR indexes. mu_draw_control_frame adds 1 for
    // hover and 2 for focus to a colour index, so the three button rows, and likewise the three
    // base rows, have to stay next to each other.
    const mu_Color colors[MU_COLOR_MAX] = {
        {230, 230, 230, 255}, // text
        {25, 25, 25, 255},    // border
        {50, 50, 50, 255},    // window background
        {25, 25, 25, 255},    // title background
        {240, 240, 240, 255}, // title text
        {0, 0, 0, 0},         // panel background
        {75, 75, 75, 255},    // button
        {95, 95, 95, 255},    // button hover
        {115, 115, 115, 255}, // button focus
        {30, 30, 30, 255},    // base
        {35, 35, 35, 255},    // base hover
        {40, 40, 40, 255},    // base focus
        {43, 43, 43, 255},    // scroll base
        {30, 30, 30, 255},    // scroll thumb
    };
    std::copy(colors, colors + MU_COLOR_MAX, s.colors);
    return s;
}

// A negative n shrinks the rectangle, which is how push_container_body applies the padding.
mu_Rect expand_rect(mu_Rect r, int n) { return {r.x - n, r.y - n, r.w + n * 2, r.h + n * 2}; }

// Rectangles that do not meet give a width or height of 0, not a negative one: spans 0..10 and
// 20..30 give x1 = 20, x2 = 10 and a width of 0.
mu_Rect intersect_rects(mu_Rect a, mu_Rect b) {
    int x1 = std::max(a.x, b.x);
    int y1 = std::max(a.y, b.y);
    int x2 = std::min(a.x + a.w, b.x + b.w);
    int y2 = std::min(a.y + a.h, b.y + b.h);
    return {x1, y1, std::max(0, x2 - x1), std::max(0, y2 - y1)};
}

// The right and bottom edges are outside, so two widgets that touch do not both contain the same
// mouse position.
bool rect_overlaps_vec2(mu_Rect r, mu_Vec2 p) {
    return p.x >= r.x && p.x < r.x + r.w && p.y >= r.y && p.y < r.y + r.h;
}

// Without a text_width callback text counts as 0 wide; layout still runs, but mu_text then breaks
// lines at line feeds alone.
int measure_width(mu_Context* ctx, mu_Font font, const char* str, int len) {
    return ctx->text_width ? ctx->text_width(font, str, len) : 0;
}

int measure_height(mu_Context* ctx, mu_Font font) { return ctx->text_height ? ctx->text_height(font) : 0; }

mu_Layout& get_layout(mu_Context* ctx) {
    // Widgets called outside any window get a throwaway layout instead of a crash.
    static mu_Layout orphan;
    if (ctx->layout_stack.empty()) {
        orphan = mu_Layout{};
        return orphan;
    }
    return ctx->layout_stack.back();
}

// Commands go to the window, also when a panel inside it is current. The two lists grow together:
// entry i of text_offsets belongs to command i, and mu_end relies on that to find the text.
void push_command(mu_Context* ctx, const mu_Command& cmd, size_t text_offset) {
    if (ctx->root_stack.empty())
        return; // drawing outside a window: nowhere to put it
    mu_Container* root = ctx->root_stack.back();
    root->commands.push_back(cmd);
    root->text_offsets.push_back(text_offset);
}

// Returns null just when MU_OPT_CLOSED is given and the container does not exist yet. A container
// that is closed and asked for with that option is not marked as used, so a popup nobody opens
// grows old and can be evicted.
mu_Container* find_or_create_container(mu_Context* ctx, mu_Id id, int opt) {
    auto it = ctx->containers.find(id);
    if (it != ctx->containers.end()) {
        if (it->second.open || !(opt & MU_OPT_CLOSED))
            it->second.last_frame = ctx->frame;
        return &it->second;
    }
    if (opt & MU_OPT_CLOSED)
        return nullptr;
    if (ctx->containers.size() >= MU_CONTAINERPOOL_SIZE) {
        // Forget the longest unused container, but never one shown this or last frame: pointers to
        // those are still held (hover root, scroll target, last frame's roots).
        auto victim = ctx->containers.end();
        for (auto i = ctx->containers.begin(); i != ctx->containers.end(); ++i) {
            // In frame 10 the containers last used in frames 9 and 10 are passed over. If none is
            // older, nothing is evicted and the pool grows past its limit.
            if (i->second.last_frame + 1 >= ctx->frame)
                continue;
            if (victim == ctx->containers.end() || i->second.last_frame < victim->second.last_frame)
                victim = i;
        }
        if (victim != ctx->containers.end()) {
            mu_Container* gone = &victim->second;
            // last_roots holds plain pointers, and the next mu_begin walks it, so the entry has to
            // go before the container does.
            std::erase(ctx->last_roots, gone);
            ctx->containers.erase(victim);
        }
    }
    mu_Container& cnt = ctx->containers[id];
    cnt = mu_Container{};
    cnt.open = 1;
    cnt.last_frame = ctx->frame;
    mu_bring_to_front(ctx, &cnt);
    return &cnt;
}

// Subtracting the scroll from the body's corner moves the whole content: a scroll of 30 puts the
// first widget 30 pixels higher. The starting maximum lies far below any real coordinate, so the
// first widget replaces it. The one-column row lets widgets be placed before the caller sets a
// row.
void push_layout(mu_Context* ctx, mu_Rect body, mu_Vec2 scroll) {
    mu_Layout layout{};
    layout.body = {body.x - scroll.x, body.y - scroll.y, body.w, body.h};
    layout.max = {-0x1000000, -0x1000000};
    ctx->layout_stack.push_back(layout);
    const int width = 0;
    mu_layout_row(ctx, 1, &width, 0);
}

// Both max and body carry the scroll offset, so their difference is the content's size wherever it
// is scrolled to. scrollbars and MU_OPT_AUTOSIZE read it next frame. The id popped at the end is
// the one pushed when the window or panel began.
void pop_container(mu_Context* ctx) {
    if (ctx->container_stack.empty())
        return;
    mu_Container* cnt = ctx->container_stack.back();
    if (!ctx->layout_stack.empty()) {
        const mu_Layout& layout = ctx->layout_stack.back();
        cnt->content_size.x = layout.max.x - layout.body.x;
        cnt->content_size.y = layout.max.y - layout.body.y;
        ctx->layout_stack.pop_back();
    }
    ctx->container_stack.pop_back();
    mu_pop_id(ctx);
}

// Motion counts for a drag from the frame after the press: the motion that brought the mouse to the
// control before the press is not part of it.
bool dragging(mu_Context* ctx, mu_Id id) {
    return ctx->focus == id && (ctx->mouse_down & MU_MOUSE_LEFT) && !(ctx->mouse_pressed & MU_MOUSE_LEFT);
}

// Where windows overlap, this lets just the topmost one under the mouse react; mu_mouse_over
// depends on it.
bool in_hover_root(mu_Context* ctx) {
    return !ctx->root_stack.empty() && ctx->hover_root == ctx->root_stack.back();
}

// The border lies one pixel outside rect. Scroll bars and title bars get none, and a border colour
// with alpha 0 turns it off for the rest.
void draw_frame(mu_Context* ctx, mu_Rect rect, int colorid) {
    mu_draw_rect(ctx, rect, ctx->style->colors[colorid]);
    if (colorid == MU_COLOR_SCROLLBASE || colorid == MU_COLOR_SCROLLTHUMB || colorid == MU_COLOR_TITLEBG)
        return;
    if (ctx->style->colors[MU_COLOR_BORDER].a)
        mu_draw_box(ctx, expand_rect(rect, 1), ctx->style->colors[MU_COLOR_BORDER]);
}

// Scroll bars take their room from the body; the thumb can be dragged and the wheel scrolls the
// innermost scrollable container under the mouse.
void scrollbars(mu_Context* ctx, mu_Container* cnt, mu_Rect* body) {
    const int sz = ctx->style->scrollbar_size;
    // This is the size measured last frame, so a bar appears one frame after the content outgrows
    // the body. Padding counts twice because push_container_body takes it off on both sides.
    mu_Vec2 cs = cnt->content_size;
    cs.x += ctx->style->padding * 2;
    cs.y += ctx->style->padding * 2;
    mu_push_clip_rect(ctx, *body);
    // One bar can make the other necessary. With a 100 x 100 body, 12-pixel bars and padded
    // content of 95 x 101, the vertical bar leaves 88 pixels of width, so 95 no longer fits and a
    // horizontal bar is needed too.
    bool need_y = cs.y > body->h;
    bool need_x = cs.x > body->w - (need_y ? sz : 0);
    if (need_x && !need_y)
        need_y = cs.y > body->h - sz;
    if (need_y)
        body->w -= sz;
    if (need_x)
        body->h -= sz;
    const mu_Rect b = *body;

    int maxscroll = cs.y - b.h;
    if (need_y && maxscroll > 0 && b.h > 0) {
        mu_Rect base = {b.x + b.w, b.y, sz, b.h};
        mu_Id id = mu_get_id(ctx, "!scrollbary", 11);
        mu_update_control(ctx, id, base, 0);
        // Mouse travel on the track is scaled up to content: with 400 pixels of content and a
        // 100-pixel track, dragging by 10 scrolls by 40.
        if (dragging(ctx, id))
            cnt->scroll.y += ctx->mouse_delta.y * cs.y / base.h;
        // Besides the drag, this corrects what mu_end added from the wheel without a limit, and a
        // scroll left too large after the content shrank.
        cnt->scroll.y = std::clamp(cnt->scroll.y, 0, maxscroll);
        draw_frame(ctx, base, MU_COLOR_SCROLLBASE);
        mu_Rect thumb = base;
        // For a 100-pixel track and 400 pixels of content the thumb is 25 high. At the largest
        // scroll, 300, it sits 300 * 75 / 300 = 75 down and so ends exactly at the end of the
        // track. thumb_size keeps it large enough to grab.
        thumb.h = std::max(ctx->style->thumb_size, base.h * b.h / cs.y);
        thumb.y += cnt->scroll.y * (base.h - thumb.h) / maxscroll;
        draw_frame(ctx, thumb, MU_COLOR_SCROLLTHUMB);
        // A panel is laid out after the window around it, so its assignment comes later and
        // replaces the outer one.
        if (mu_mouse_over(ctx, b))
            ctx->scroll_target = cnt;
    } else {
        // Nothing to scroll: going back to 0 keeps content that now fits from staying shifted.
        cnt->scroll.y = 0;
    }

    // The same steps for the other axis. A container with just this bar also receives the wheel's
    // vertical part in mu_end, and the branch above sets that back to 0 next frame.
    maxscroll = cs.x - b.w;
    if (need_x && maxscroll > 0 && b.w > 0) {
        mu_Rect base = {b.x, b.y + b.h, b.w, sz};
        mu_Id id = mu_get_id(ctx, "!scrollbarx", 11);
        mu_update_control(ctx, id, base, 0);
        if (dragging(ctx, id))
            cnt->scroll.x += ctx->mouse_delta.x * cs.x / base.w;
        cnt->scroll.x = std::clamp(cnt->scroll.x, 0, maxscroll);
        draw_frame(ctx, base, MU_COLOR_SCROLLBASE);
        mu_Rect thumb = base;
        thumb.w = std::max(ctx->style->thumb_size, base.w * b.w / cs.x);
        thumb.x += cnt->scroll.x * (base.w - thumb.w) / maxscroll;
        draw_frame(ctx, thumb, MU_COLOR_SCROLLTHUMB);
        if (mu_mouse_over(ctx, b))
            ctx->scroll_target = cnt;
    } else {
        cnt->scroll.x = 0;
    }
    mu_pop_clip_rect(ctx);
}

void push_container_body(mu_Context* ctx, mu_Container* cnt, mu_Rect body, int opt) {
    // Scroll bars come first because they narrow body. The stored body therefore excludes them,
    // and callers clip the content to it.
    if (!(opt & MU_OPT_NOSCROLL))
        scrollbars(ctx, cnt, &body);
    push_layout(ctx, expand_rect(body, -ctx->style->padding), cnt->scroll);
    cnt->body = body;
}

// The container goes on three lists: container_stack for the current layout owner, root_list for
// what mu_end draws, and root_stack for where commands are written. Last frame's commands are
// dropped here, since the window is described afresh.
void begin_root_container(mu_Context* ctx, mu_Container* cnt) {
    ctx->container_stack.push_back(cnt);
    ctx->root_list.push_back(cnt);
    ctx->root_stack.push_back(cnt);
    cnt->commands.clear();
    cnt->text_offsets.clear();
    // mu_push_clip_rect intersects with the top of the stack, so without this fresh base a popup
    // begun inside a window would be cut to that window.
    ctx->clip_stack.push_back(UNCLIPPED);
}

void end_root_container(mu_Context* ctx) {
    mu_pop_clip_rect(ctx);
    pop_container(ctx);
    if (!ctx->root_stack.empty())
        ctx->root_stack.pop_back();
}

// While a number field or slider is being typed into, it is a text box; returns true then.
bool number_textbox(mu_Context* ctx, mu_Real* value, mu_Rect r, mu_Id id) {
    // Shift and a left press turn the field into a text box filled with the current value. One
    // field at a time can be edited this way, as the context has a single number_edit id and
    // buffer.
    if ((ctx->mouse_pressed & MU_MOUSE_LEFT) && (ctx->key_down & MU_KEY_SHIFT) && mu_mouse_over(ctx, r)) {
        ctx->number_edit = id;
        snprintf(ctx->number_edit_buf, sizeof ctx->number_edit_buf, "%.7g", static_cast<double>(*value));
    }
    if (ctx->number_edit != id)
        return false;
    // The text box uses the field's own id, so the press that started the editing also gives it
    // focus in this same call.
    int res = mu_textbox_raw(ctx, ctx->number_edit_buf, sizeof ctx->number_edit_buf, id, r, 0);
    // Enter and losing focus both end the editing and take over the typed number. Returning false
    // then lets the caller draw the ordinary field in the same frame and report the change.
    if ((res & MU_RES_SUBMIT) || ctx->focus != id) {
        char* end = nullptr;
        double typed = strtod(ctx->number_edit_buf, &end);
        // Text that is no number, or no finite one, leaves the value alone; so does a number the
        // value's type cannot hold (1e39 is finite as a double, infinite as a float).
        const mu_Real kept = static_cast<mu_Real>(typed);
        if (end != ctx->number_edit_buf && std::isfinite(typed) && std::isfinite(kept))
            *value = kept;
        ctx->number_edit = 0;
        return false;
    }
    return true;
}

// toggled_nodes holds the headers that differ from their default, so membership means closed for
// one given MU_OPT_EXPANDED and open for the others. A click flips the membership and the result
// at once, so the content follows in the same frame.
int header_impl(mu_Context* ctx, const char* label, int istreenode, int opt) {
    mu_Id id = mu_get_id(ctx, label, static_cast<int>(strlen(label)));
    const bool toggled = ctx->toggled_nodes.count(id) > 0;
    bool expanded = (opt & MU_OPT_EXPANDED) ? !toggled : toggled;
    const int width = -1;
    mu_layout_row(ctx, 1, &width, 0);
    mu_Rect r = mu_layout_next(ctx);
    mu_update_control(ctx, id, r, 0);
    if ((ctx->mouse_pressed & MU_MOUSE_LEFT) && ctx->focus == id) {
        if (toggled)
            ctx->toggled_nodes.erase(id);
        else
            ctx->toggled_nodes.insert(id);
        expanded = !expanded;
    }
    if (istreenode) {
        if (ctx->hover == id)
            draw_frame(ctx, r, MU_COLOR_BUTTONHOVER);
    } else {
        mu_draw_control_frame(ctx, id, r, MU_COLOR_BUTTON, 0);
    }
    mu_draw_icon(ctx, expanded ? MU_ICON_EXPANDED : MU_ICON_COLLAPSED, {r.x, r.y, r.h, r.h},
                 ctx->style->colors[MU_COLOR_TEXT]);
    // Skips the square icon at the left but takes back one padding, because mu_draw_control_text
    // adds it again.
    r.x += r.h - ctx->style->padding;
    r.w -= r.h - ctx->style->padding;
    mu_draw_control_text(ctx, label, r, MU_COLOR_TEXT, 0);
    return expanded ? MU_RES_ACTIVE : 0;
}

} // namespace

mu_Vec2 mu_vec2(int x, int y) { return {x, y}; }
mu_Rect mu_rect(int x, int y, int w, int h) { return {x, y, w, h}; }
// The casts keep the low eight bits and do not clamp: 256 becomes 0.
mu_Color mu_color(int r, int g, int b, int a) {
    return {static_cast<unsigned char>(r), static_cast<unsigned char>(g), static_cast<unsigned char>(b),
            static_cast<unsigned char>(a)};
}

// Resets the whole context, the text_width and text_height callbacks included, so those must be
// set afterwards. style points into the context itself; a plain copy of the context would still
// use the first one's style.
void mu_init(mu_Context* ctx) {
    *ctx = mu_Context{};
    ctx->_style = default_style();
    ctx->style = &ctx->_style;
}

void mu_begin(mu_Context* ctx) {
    if (!ctx->style)
        mu_init(ctx);
    ctx->root_list.clear();
    ctx->container_stack.clear();
    ctx->root_stack.clear();
    ctx->clip_stack.clear();
    ctx->id_stack.clear();
    ctx->layout_stack.clear();
    // Ends the life of the commands and texts handed out for the last frame, so the program must
    // have drawn them before it begins a new one.
    ctx->output.clear();
    ctx->text_arena.clear();
    ctx->scroll_target = nullptr;
    ctx->hover = 0;
    // The window under the mouse is known from last frame's rectangles and stacking, so a press that
    // arrives together with the motion that brought the mouse there still lands.
    ctx->hover_root = nullptr;
    // last_roots is sorted from back to front, so walking it backwards finds the topmost window
    // first. Windows closed during the last frame are passed over.
    for (auto it = ctx->last_roots.rbegin(); it != ctx->last_roots.rend(); ++it) {
        if ((*it)->open && rect_overlaps_vec2((*it)->rect, ctx->mouse_pos)) {
            ctx->hover_root = *it;
            break;
        }
    }
    ctx->mouse_delta = {ctx->mouse_pos.x - ctx->last_mouse_pos.x, ctx->mouse_pos.y - ctx->last_mouse_pos.y};
    ctx->frame++;
    ctx->in_frame = 1;
}

void mu_end(mu_Context* ctx) {
    // Windows or panels left open by the program: their commands stand, the stacks start over.
    ctx->container_stack.clear();
    // Cleared stacks also keep a missing end call from reaching into the next frame.
    ctx->root_stack.clear();
    ctx->clip_stack.clear();
    ctx->id_stack.clear();
    ctx->layout_stack.clear();
    // The wheel is applied after the widgets have run, so it shows in the next frame, where
    // scrollbars brings it into range.
    if (ctx->scroll_target) {
        ctx->scroll_target->scroll.x += ctx->scroll_delta.x;
        ctx->scroll_target->scroll.y += ctx->scroll_delta.y;
    }
    // No control claimed the focus during this frame, for example because the focused widget is no
    // longer shown, so it is dropped. mu_update_control and mu_set_focus raise the flag.
    if (!ctx->updated_focus)
        ctx->focus = 0;
    ctx->updated_focus = 0;

    // A press raises the window under the mouse, unless it is in front already or was not drawn
    // this frame.
    if (ctx->mouse_pressed && ctx->hover_root && ctx->hover_root->zindex < ctx->last_zindex &&
        std::find(ctx->root_list.begin(), ctx->root_list.end(), ctx->hover_root) != ctx->root_list.end())
        mu_bring_to_front(ctx, ctx->hover_root);

    // What happened between two frames counts for one frame. mouse_down and key_down are kept,
    // since they last until the matching release arrives.
    ctx->key_pressed = 0;
    ctx->input_text.clear();
    ctx->mouse_pressed = 0;
    ctx->scroll_delta = {0, 0};
    ctx->last_mouse_pos = ctx->mouse_pos;

    // Back to front, so later commands cover earlier ones. mu_begin relies on the same order when
    // it looks for the window under the mouse.
    std::stable_sort(ctx->root_list.begin(), ctx->root_list.end(),
                     [](const mu_Container* a, const mu_Container* b) { return a->zindex < b->zindex; });
    // Windows brought to the front every frame keep raising the counter; renumber long before it wraps.
    if (ctx->last_zindex > (1 << 30)) {
        std::vector<mu_Container*> all;
        for (auto& [id, cnt] : ctx->containers)
            all.push_back(&cnt);
        // New numbers 1, 2, 3 and so on in the old order, so the stacking does not change.
        std::sort(all.begin(), all.end(), [](const mu_Container* a, const mu_Container* b) { return a->zindex < b->zindex; });
        ctx->last_zindex = 0;
        for (mu_Container* cnt : all)
            cnt->zindex = ++ctx->last_zindex;
    }
    size_t total = 0;
    for (const mu_Container* cnt : ctx->root_list)
        total += cnt->commands.size();
    ctx->output.reserve(total);
    for (const mu_Container* cnt : ctx->root_list) {
        for (size_t i = 0; i < cnt->commands.size(); i++) {
            mu_Command cmd = cnt->commands[i];
            // Text addresses are worked out here because text_arena can move while it grows;
            // during the frame just offsets are kept.
            if (cmd.type == MU_COMMAND_TEXT)
                cmd.str = ctx->text_arena.c_str() + cnt->text_offsets[i];
            ctx->output.push_back(cmd);
        }
    }
    ctx->last_roots = ctx->root_list;
    ctx->in_frame = 0;
}

// The flag makes the new focus outlast the check in mu_end even if its widget has already run this
// frame.
void mu_set_focus(mu_Context* ctx, mu_Id id) {
    ctx->focus = id;
    ctx->updated_focus = 1;
}

// The hash starts from the id on top of the stack, so the same label gives different ids in
// different windows. Two equal labels in one scope share an id and react together; mu_push_id
// around each tells them apart. last_id is kept for the panel and tree code, which read it right
// after.
mu_Id mu_get_id(mu_Context* ctx, const void* data, int size) {
    mu_Id h = ctx->id_stack.empty() ? HASH_INITIAL : ctx->id_stack.back();
    const unsigned char* p = static_cast<const unsigned char*>(data);
    for (int i = 0; i < size; i++)
        h = (h ^ p[i]) * 16777619u;
    ctx->last_id = h;
    return h;
}

void mu_push_id(mu_Context* ctx, const void* data, int size) { ctx->id_stack.push_back(mu_get_id(ctx, data, size)); }

void mu_pop_id(mu_Context* ctx) {
    if (!ctx->id_stack.empty())
        ctx->id_stack.pop_back();
}

// Nested clips can narrow the visible area but not widen it.
void mu_push_clip_rect(mu_Context* ctx, mu_Rect rect) {
    mu_Rect last = mu_get_clip_rect(ctx);
    ctx->clip_stack.push_back(intersect_rects(rect, last));
}

void mu_pop_clip_rect(mu_Context* ctx) {
    if (!ctx->clip_stack.empty())
        ctx->clip_stack.pop_back();
}

mu_Rect mu_get_clip_rect(mu_Context* ctx) { return ctx->clip_stack.empty() ? UNCLIPPED : ctx->clip_stack.back(); }

// Returns 0 when r lies entirely inside the clip. A rectangle that merely touches an edge from
// outside counts as partly clipped, not as hidden.
int mu_check_clip(mu_Context* ctx, mu_Rect r) {
    mu_Rect cr = mu_get_clip_rect(ctx);
    if (r.x > cr.x + cr.w || r.x + r.w < cr.x || r.y > cr.y + cr.h || r.y + r.h < cr.y)
        return MU_CLIP_ALL;
    if (r.x >= cr.x && r.x + r.w <= cr.x + cr.w && r.y >= cr.y && r.y + r.h <= cr.y + cr.h)
        return 0;
    return MU_CLIP_PART;
}

mu_Container* mu_get_current_container(mu_Context* ctx) {
    return ctx->container_stack.empty() ? nullptr : ctx->container_stack.back();
}

// The name is hashed with the current id stack, so this must be called in the same scope as the
// code that begins the container. It neither creates the container nor marks it as used.
mu_Container* mu_get_container(mu_Context* ctx, const char* name) {
    auto it = ctx->containers.find(mu_get_id(ctx, name, static_cast<int>(strlen(name))));
    return it == ctx->containers.end() ? nullptr : &it->second;
}

void mu_bring_to_front(mu_Context* ctx, mu_Container* cnt) { cnt->zindex = ++ctx->last_zindex; }

void mu_input_mousemove(mu_Context* ctx, int x, int y) { ctx->mouse_pos = {x, y}; }

// The press is collected until mu_end, apart from the held state, so a press and release between
// two frames still count as a click.
void mu_input_mousedown(mu_Context* ctx, int x, int y, int btn) {
    mu_input_mousemove(ctx, x, y);
    ctx->mouse_down |= btn;
    ctx->mouse_pressed |= btn;
}

void mu_input_mouseup(mu_Context* ctx, int x, int y, int btn) {
    mu_input_mousemove(ctx, x, y);
    ctx->mouse_down &= ~btn;
}

void mu_input_scroll(mu_Context* ctx, int x, int y) {
    ctx->scroll_delta.x += x;
    ctx->scroll_delta.y += y;
}

void mu_input_keydown(mu_Context* ctx, int key) {
    ctx->key_pressed |= key;
    ctx->key_down |= key;
}

void mu_input_keyup(mu_Context* ctx, int key) { ctx->key_down &= ~key; }

// Holds at most MU_INPUTTEXT_SIZE - 1 bytes per frame and drops the rest. The inner minimum keeps
// the unsigned subtraction from going below 0.
void mu_input_text(mu_Context* ctx, const char* text) {
    if (!text)
        return;
    size_t room = MU_INPUTTEXT_SIZE - 1 - std::min<size_t>(ctx->input_text.size(), MU_INPUTTEXT_SIZE - 1);
    ctx->input_text.append(text, strnlen(text, room));
}

// Start with a null *cmd and call until it returns 0. Position is worked out from the pointer
// itself, so no iterator is stored, and a pointer outside the list ends the walk.
int mu_next_command(mu_Context* ctx, mu_Command** cmd) {
    size_t index = 0;
    if (*cmd) {
        if (*cmd < ctx->output.data() || *cmd >= ctx->output.data() + ctx->output.size())
            return 0;
        index = static_cast<size_t>(*cmd - ctx->output.data()) + 1;
    }
    if (index >= ctx->output.size())
        return 0;
    *cmd = &ctx->output[index];
    return 1;
}

// Sends a clip to the renderer as a command; the clip stack used for tests in this code is not
// changed.
void mu_set_clip(mu_Context* ctx, mu_Rect rect) {
    mu_Command cmd{};
    cmd.type = MU_COMMAND_CLIP;
    cmd.rect = rect;
    push_command(ctx, cmd, 0);
}

// Rectangles are cut to the clip here, so they need no clip command around them.
void mu_draw_rect(mu_Context* ctx, mu_Rect rect, mu_Color color) {
    rect = intersect_rects(rect, mu_get_clip_rect(ctx));
    if (rect.w <= 0 || rect.h <= 0)
        return;
    mu_Command cmd{};
    cmd.type = MU_COMMAND_RECT;
    cmd.rect = rect;
    cmd.color = color;
    push_command(ctx, cmd, 0);
}

// The horizontal lines stop one pixel short at both ends because the vertical ones cover the
// corners; a translucent colour would otherwise be blended there twice.
void mu_draw_box(mu_Context* ctx, mu_Rect rect, mu_Color color) {
    mu_draw_rect(ctx, {rect.x + 1, rect.y, rect.w - 2, 1}, color);
    mu_draw_rect(ctx, {rect.x + 1, rect.y + rect.h - 1, rect.w - 2, 1}, color);
    mu_draw_rect(ctx, {rect.x, rect.y, 1, rect.h}, color);
    mu_draw_rect(ctx, {rect.x + rect.w - 1, rect.y, 1, rect.h}, color);
}

// A negative len means up to the terminator; otherwise at most len bytes are taken.
void mu_draw_text(mu_Context* ctx, mu_Font font, const char* str, int len, mu_Vec2 pos, mu_Color color) {
    if (!str)
        return;
    size_t n = len < 0 ? strlen(str) : strnlen(str, static_cast<size_t>(len));
    if (n == 0)
        return;
    mu_Rect rect = {pos.x, pos.y, measure_width(ctx, font, str, static_cast<int>(n)), measure_height(ctx, font)};
    int clipped = mu_check_clip(ctx, rect);
    if (clipped == MU_CLIP_ALL)
        return;
    // Text cannot be cut here the way rectangles are, so the renderer gets the clip before it and
    // UNCLIPPED after it. Text entirely inside needs neither command.
    if (clipped == MU_CLIP_PART)
        mu_set_clip(ctx, mu_get_clip_rect(ctx));
    // The bytes are copied, so callers may pass buffers that end with their function, as the
    // slider and number field do.
    size_t offset = ctx->text_arena.size();
    ctx->text_arena.append(str, n);
    ctx->text_arena.push_back('\0');
    mu_Command cmd{};
    cmd.type = MU_COMMAND_TEXT;
    cmd.rect = rect;
    cmd.color = color;
    cmd.font = font;
    push_command(ctx, cmd, offset);
    if (clipped)
        mu_set_clip(ctx, UNCLIPPED);
}

void mu_draw_icon(mu_Context* ctx, int id, mu_Rect rect, mu_Color color) {
    int clipped = mu_check_clip(ctx, rect);
    if (clipped == MU_CLIP_ALL)
        return;
    if (clipped == MU_CLIP_PART)
        mu_set_clip(ctx, mu_get_clip_rect(ctx));
    mu_Command cmd{};
    cmd.type = MU_COMMAND_ICON;
    cmd.rect = rect;
    cmd.color = color;
    cmd.icon = id;
    push_command(ctx, cmd, 0);
    if (clipped)
        mu_set_clip(ctx, UNCLIPPED);
}

// Null widths keep the previous ones, which is how mu_layout_next repeats a row. A positive size
// is in pixels, 0 takes the style's default and a negative one is measured from the far edge of
// the body.
void mu_layout_row(mu_Context* ctx, int items, const int* widths, int height) {
    mu_Layout& layout = get_layout(ctx);
    items = std::clamp(items, 0, static_cast<int>(MU_MAX_WIDTHS));
    if (widths)
        std::copy(widths, widths + items, layout.widths);
    layout.items = items;
    layout.position = {layout.indent, layout.next_row};
    layout.size.y = height;
    layout.item_index = 0;
}

// Takes effect just in a row set up with 0 items; there widgets of this width follow each other on
// one line.
void mu_layout_width(mu_Context* ctx, int width) { get_layout(ctx).size.x = width; }

void mu_layout_height(mu_Context* ctx, int height) { get_layout(ctx).size.y = height; }

// The next cell becomes the body of a nested layout, so rows inside it count from the cell's
// corner.
void mu_layout_begin_column(mu_Context* ctx) { push_layout(ctx, mu_layout_next(ctx), {0, 0}); }

// Position and next_row are relative to their own body, so they are converted to the parent's
// before merging; max is in screen coordinates and needs no conversion. The size check keeps a
// stray call from removing a window's own layout.
void mu_layout_end_column(mu_Context* ctx) {
    if (ctx->layout_stack.size() < 2)
        return;
    mu_Layout b = ctx->layout_stack.back();
    ctx->layout_stack.pop_back();
    mu_Layout& a = ctx->layout_stack.back();
    a.position.x = std::max(a.position.x, b.position.x + b.body.x - a.body.x);
    a.next_row = std::max(a.next_row, b.next_row + b.body.y - a.body.y);
    a.max.x = std::max(a.max.x, b.max.x);
    a.max.y = std::max(a.max.y, b.max.y);
}

// Holds for one widget. A relative rectangle counts from the scrolled body and advances the row
// like an ordinary cell; an absolute one is used as given and leaves row and content size alone.
void mu_layout_set_next(mu_Context* ctx, mu_Rect r, int relative) {
    mu_Layout& layout = get_layout(ctx);
    layout.next = r;
    layout.next_type = relative ? RELATIVE : ABSOLUTE;
}

mu_Rect mu_layout_next(mu_Context* ctx) {
    mu_Layout& layout = get_layout(ctx);
    const mu_Style* style = ctx->style;
    mu_Rect res;
    if (layout.next_type) {
        int type = layout.next_type;
        layout.next_type = 0;
        res = layout.next;
        if (type == ABSOLUTE) {
            ctx->last_rect = res;
            return res;
        }
    } else {
        // A full row starts another with the same widths and height, so one mu_layout_row can
        // serve a whole table.
        if (layout.item_index == layout.items)
            mu_layout_row(ctx, layout.items, nullptr, layout.size.y);
        res.x = layout.position.x;
        res.y = layout.position.y;
        res.w = layout.items > 0 ? layout.widths[layout.item_index] : layout.size.x;
        res.h = layout.size.y;
        if (res.w == 0)
            res.w = style->size.x + style->padding * 2;
        if (res.h == 0)
            res.h = style->size.y + style->padding * 2;
        // res.x is still relative to the body. In a body 300 wide, -1 at x = 0 gives 300, the full
        // width, and -15 gives 286, ending 14 pixels short of the right edge. Negative heights
        // work the same way towards the bottom.
        if (res.w < 0)
            res.w = std::max(0, res.w + layout.body.w - res.x + 1);
        if (res.h < 0)
            res.h = std::max(0, res.h + layout.body.h - res.y + 1);
        layout.item_index++;
    }
    layout.position.x += res.w + style->spacing;
    // The tallest cell so far decides where the next row begins.
    layout.next_row = std::max(layout.next_row, res.y + res.h + style->spacing);
    // Now in screen coordinates, scroll included. max is taken after this step because
    // pop_container subtracts the body's corner from it.
    res.x += layout.body.x;
    res.y += layout.body.y;
    layout.max.x = std::max(layout.max.x, res.x + res.w);
    layout.max.y = std::max(layout.max.y, res.y + res.h);
    ctx->last_rect = res;
    return res;
}

void mu_draw_control_frame(mu_Context* ctx, mu_Id id, mu_Rect rect, int colorid, int opt) {
    if (opt & MU_OPT_NOFRAME)
        return;
    colorid += ctx->focus == id ? 2 : ctx->hover == id ? 1 : 0;
    draw_frame(ctx, rect, colorid);
}

// The text is clipped to rect, so a long label does not spill over its neighbours. Centred text
// wider than its rectangle loses both ends.
void mu_draw_control_text(mu_Context* ctx, const char* str, mu_Rect rect, int colorid, int opt) {
    if (!str || !*str)
        return;
    mu_Font font = ctx->style->font;
    int tw = measure_width(ctx, font, str, -1);
    int th = measure_height(ctx, font);
    mu_push_clip_rect(ctx, rect);
    mu_Vec2 pos;
    pos.y = rect.y + (rect.h - th) / 2;
    if (opt & MU_OPT_ALIGNCENTER)
        pos.x = rect.x + (rect.w - tw) / 2;
    else if (opt & MU_OPT_ALIGNRIGHT)
        pos.x = rect.x + rect.w - tw - ctx->style->padding;
    else
        pos.x = rect.x + ctx->style->padding;
    mu_draw_text(ctx, font, str, -1, pos, ctx->style->colors[colorid]);
    mu_pop_clip_rect(ctx);
}

// The clip test keeps a widget scrolled out of its panel from reacting where it can no longer be
// seen.
int mu_mouse_over(mu_Context* ctx, mu_Rect rect) {
    return rect_overlaps_vec2(rect, ctx->mouse_pos) && rect_overlaps_vec2(mu_get_clip_rect(ctx), ctx->mouse_pos) &&
           in_hover_root(ctx);
}

// Widgets call this before testing for a click, as it settles hover and focus for the frame. A
// left press gives focus, so "pressed and focused" is the click test, and buttons act on the
// press, not on the release.
void mu_update_control(mu_Context* ctx, mu_Id id, mu_Rect rect, int opt) {
    const bool over = mu_mouse_over(ctx, rect);
    if (opt & MU_OPT_NOINTERACT) {
        if (ctx->focus == id)
            mu_set_focus(ctx, 0);
        return;
    }
    // Tells mu_end that the focused widget still exists.
    if (ctx->focus == id)
        ctx->updated_focus = 1;
    // A button held down since before the mouse came here does not hover; a press this frame does.
    if (over && (!ctx->mouse_down || ctx->mouse_pressed))
        ctx->hover = id;
    if (ctx->focus == id) {
        // A press elsewhere takes the focus away. Otherwise it ends once the button is up, except
        // with MU_OPT_HOLDFOCUS, which text boxes need to go on receiving keys. Testing
        // mouse_pressed as well keeps a click shorter than a frame alive for this frame.
        if (ctx->mouse_pressed && !over)
            mu_set_focus(ctx, 0);
        if (!ctx->mouse_down && !ctx->mouse_pressed && !(opt & MU_OPT_HOLDFOCUS))
            mu_set_focus(ctx, 0);
    }
    if (ctx->hover == id && (ctx->mouse_pressed & MU_MOUSE_LEFT) && over)
        mu_set_focus(ctx, id);
}

void mu_text(mu_Context* ctx, const char* text) {
    if (!text)
        return;
    mu_Font font = ctx->style->font;
    mu_Color color = ctx->style->colors[MU_COLOR_TEXT];
    // The column makes the wrapped lines fill one cell of the caller's row, however many there
    // are.
    mu_layout_begin_column(ctx);
    const int width = -1;
    mu_layout_row(ctx, 1, &width, measure_height(ctx, font));
    const char* p = text;
    for (;;) {
        mu_Rect r = mu_layout_next(ctx);
        const char* line = p;
        const char* line_end = p;
        const char* q = p;
        // Take whole words while they fit; the first word of a line is taken even when it does not.
        while (*q && *q != '\n') {
            const char* we = q;
            while (*we == ' ')
                we++;
            while (*we && *we != ' ' && *we != '\n')
                we++;
            // Measures from the start of the line to the end of the new word, spaces included.
            // Taking the first word unmeasured makes sure that the loop moves on even in a very
            // narrow cell.
            if (line_end != line && measure_width(ctx, font, line, static_cast<int>(we - line)) > r.w)
                break;
            line_end = we;
            q = we;
        }
        mu_draw_text(ctx, font, line, static_cast<int>(line_end - line), {r.x, r.y}, color);
        p = line_end;
        // Each line feed ends one line, so two in a row leave a blank line, and one at the end of
        // the text adds an empty line.
        if (*p == '\n') {
            p++;
            continue;
        }
        // Spaces at a wrap are dropped, so the next line starts with its word.
        while (*p == ' ')
            p++;
        if (!*p)
            break;
    }
    mu_layout_end_column(ctx);
}

void mu_label(mu_Context* ctx, const char* text) {
    mu_draw_control_text(ctx, text, mu_layout_next(ctx), MU_COLOR_TEXT, 0);
}

int mu_button_ex(mu_Context* ctx, const char* label, int icon, int opt) {
    int res = 0;
    // Without a label the icon's number is the identity, so two such buttons with the same icon
    // need different id scopes.
    mu_Id id = label ? mu_get_id(ctx, label, static_cast<int>(strlen(label))) : mu_get_id(ctx, &icon, sizeof icon);
    mu_Rect r = mu_layout_next(ctx);
    mu_update_control(ctx, id, r, opt);
    if ((ctx->mouse_pressed & MU_MOUSE_LEFT) && ctx->focus == id)
        res |= MU_RES_SUBMIT;
    mu_draw_control_frame(ctx, id, r, MU_COLOR_BUTTON, opt);
    if (label)
        mu_draw_control_text(ctx, label, r, MU_COLOR_TEXT, opt);
    if (icon)
        mu_draw_icon(ctx, icon, r, ctx->style->colors[MU_COLOR_TEXT]);
    return res;
}

int mu_button(mu_Context* ctx, const char* label) { return mu_button_ex(ctx, label, 0, MU_OPT_ALIGNCENTER); }

int mu_checkbox(mu_Context* ctx, const char* label, int* state) {
    int res = 0;
    // The id comes from the address of state, not from the label: many checkboxes may have an
    // empty label, but the variable must stay at one address from frame to frame.
    mu_Id id = mu_get_id(ctx, &state, sizeof state);
    mu_Rect r = mu_layout_next(ctx);
    mu_Rect box = {r.x, r.y, r.h, r.h};
    mu_update_control(ctx, id, r, 0);
    if ((ctx->mouse_pressed & MU_MOUSE_LEFT) && ctx->focus == id) {
        res |= MU_RES_CHANGE;
        *state = !*state;
    }
    mu_draw_control_frame(ctx, id, box, MU_COLOR_BASE, 0);
    if (*state)
        mu_draw_icon(ctx, MU_ICON_CHECK, box, ctx->style->colors[MU_COLOR_TEXT]);
    r = {r.x + box.w, r.y, r.w - box.w, r.h};
    mu_draw_control_text(ctx, label, r, MU_COLOR_TEXT, 0);
    return res;
}

int mu_textbox_raw(mu_Context* ctx, char* buf, int bufsz, mu_Id id, mu_Rect r, int opt) {
    if (!buf || bufsz < 1)
        return 0;
    int res = 0;
    mu_update_control(ctx, id, r, opt | MU_OPT_HOLDFOCUS);
    size_t len = strnlen(buf, static_cast<size_t>(bufsz));
    if (len >= static_cast<size_t>(bufsz)) { // an unterminated buffer is cut to fit
        len = static_cast<size_t>(bufsz) - 1;
        buf[len] = '\0';
    }
    if (ctx->focus == id) {
        // One line of printable bytes: control characters (a pasted line break, a tab) are dropped.
        bool changed = false;
        for (char c : ctx->input_text) {
            unsigned char u = static_cast<unsigned char>(c);
            if (u < 32 || u == 127)
                continue;
            // One byte is left for the terminator, so a buffer of 4 holds 3 characters; further
            // input is dropped.
            if (len + 1 >= static_cast<size_t>(bufsz))
                break;
            buf[len++] = c;
            changed = true;
        }
        buf[len] = '\0';
        // Text arrives as single bytes (one per typed character), so one byte goes per backspace.
        if ((ctx->key_pressed & MU_KEY_BACKSPACE) && len > 0) {
            buf[--len] = '\0';
            changed = true;
        }
        if (changed)
            res |= MU_RES_CHANGE;
        // Enter gives up the focus, and the box is drawn as unfocused in this same frame.
        if (ctx->key_pressed & MU_KEY_RETURN) {
            mu_set_focus(ctx, 0);
            res |= MU_RES_SUBMIT;
        }
    }
    mu_draw_control_frame(ctx, id, r, MU_COLOR_BASE, opt);
    if (ctx->focus == id) {
        mu_Color color = ctx->style->colors[MU_COLOR_TEXT];
        mu_Font font = ctx->style->font;
        int textw = measure_width(ctx, font, buf, -1);
        int texth = measure_height(ctx, font);
        // The end of a long text stays in view while typing.
        int ofx = r.w - ctx->style->padding - textw - 1;
        // In a box 100 wide with padding 5, a 40-pixel text starts at 5. A 150-pixel one gives ofx
        // = -56, so it starts 56 pixels left of the box and ends at 94, with the caret and the
        // padding after it.
        int textx = r.x + std::min(ofx, ctx->style->padding);
        int texty = r.y + (r.h - texth) / 2;
        mu_push_clip_rect(ctx, r);
        mu_draw_text(ctx, font, buf, -1, {textx, texty}, color);
        mu_draw_rect(ctx, {textx + textw, texty, 1, texth}, color);
        mu_pop_clip_rect(ctx);
    } else {
        mu_draw_control_text(ctx, buf, r, MU_COLOR_TEXT, opt);
    }
    return res;
}

int mu_textbox_ex(mu_Context* ctx, char* buf, int bufsz, int opt) {
    mu_Id id = mu_get_id(ctx, &buf, sizeof buf);
    mu_Rect r = mu_layout_next(ctx);
    return mu_textbox_raw(ctx, buf, bufsz, id, r, opt);
}

int mu_textbox(mu_Context* ctx, char* buf, int bufsz) { return mu_textbox_ex(ctx, buf, bufsz, 0); }

// Works on a copy, v, and writes it back once it is finite and in range, so a value outside the
// range is corrected merely by showing the slider. While the value is being typed, nothing is
// written.
int mu_slider_ex(mu_Context* ctx, mu_Real* value, mu_Real low, mu_Real high, mu_Real step, const char* fmt, int opt) {
    int res = 0;
    if (high < low)
        std::swap(low, high);
    const mu_Real last = *value;
    mu_Real v = last;
    mu_Id id = mu_get_id(ctx, &value, sizeof value);
    mu_Rect base = mu_layout_next(ctx);
    if (number_textbox(ctx, &v, base, id))
        return res;
    mu_update_control(ctx, id, base, opt);
    // The value follows the mouse's place on the bar: at 50 of 200 pixels in a range of 0 to 10 it
    // is 2.5, which a step of 1 rounds to 3. Steps count from zero, not from low. Focus lasts
    // while the button is held, so the drag goes on outside the bar and the clamp below stops it
    // at the ends.
    if (ctx->focus == id && ((ctx->mouse_down | ctx->mouse_pressed) & MU_MOUSE_LEFT) && base.w > 0) {
        v = low + static_cast<mu_Real>(ctx->mouse_pos.x - base.x) * (high - low) / static_cast<mu_Real>(base.w);
        if (step > 0)
            v = std::round(v / step) * step;
    }
    if (!std::isfinite(v))
        v = low;
    v = std::clamp(v, low, high);
    *value = v;
    if (last != v)
        res |= MU_RES_CHANGE;
    mu_draw_control_frame(ctx, id, base, MU_COLOR_BASE, opt);
    int w = ctx->style->thumb_size;
    // The thumb travels the bar's width less its own, so it stays inside at both ends. The test
    // avoids dividing by zero when low equals high.
    int x = high > low ? static_cast<int>((v - low) * static_cast<mu_Real>(base.w - w) / (high - low)) : 0;
    mu_Rect thumb = {base.x + x, base.y, w, base.h};
    mu_draw_control_frame(ctx, id, thumb, MU_COLOR_BUTTON, opt);
    char buf[MU_MAX_FMT + 1];
    snprintf(buf, sizeof buf, fmt ? fmt : "%.2f", static_cast<double>(v));
    mu_draw_control_text(ctx, buf, base, MU_COLOR_TEXT, opt);
    return res;
}

int mu_slider(mu_Context* ctx, mu_Real* value, mu_Real low, mu_Real high) {
    return mu_slider_ex(ctx, value, low, high, 0, "%.2f", MU_OPT_ALIGNCENTER);
}

// Has no limits of its own: a caller that needs a range must apply it after the call.
int mu_number_ex(mu_Context* ctx, mu_Real* value, mu_Real step, const char* fmt, int opt) {
    int res = 0;
    mu_Id id = mu_get_id(ctx, &value, sizeof value);
    mu_Rect base = mu_layout_next(ctx);
    const mu_Real last = *value;
    if (number_textbox(ctx, value, base, id))
        return res;
    mu_update_control(ctx, id, base, opt);
    // Changes with mouse movement, not position: 5 pixels at a step of 0.1 add 0.5.
    if (dragging(ctx, id))
        *value += static_cast<mu_Real>(ctx->mouse_delta.x) * step;
    if (*value != last)
        res |= MU_RES_CHANGE;
    mu_draw_control_frame(ctx, id, base, MU_COLOR_BASE, opt);
    char buf[MU_MAX_FMT + 1];
    snprintf(buf, sizeof buf, fmt ? fmt : "%.2f", static_cast<double>(*value));
    mu_draw_control_text(ctx, buf, base, MU_COLOR_TEXT, opt);
    return res;
}

int mu_number(mu_Context* ctx, mu_Real* value, mu_Real step) {
    return mu_number_ex(ctx, value, step, "%.2f", MU_OPT_ALIGNCENTER);
}

int mu_header_ex(mu_Context* ctx, const char* label, int opt) { return header_impl(ctx, label, 0, opt); }

int mu_header(mu_Context* ctx, const char* label) { return mu_header_ex(ctx, label, 0); }

// When this returns 0 nothing was pushed, so mu_end_treenode belongs just to a result with
// MU_RES_ACTIVE. The indent shows from the next row, which is where the header's one-item row
// sends the next widget.
int mu_begin_treenode_ex(mu_Context* ctx, const char* label, int opt) {
    int res = header_impl(ctx, label, 1, opt);
    if (res & MU_RES_ACTIVE) {
        get_layout(ctx).indent += ctx->style->indent;
        // Relies on header_impl computing no other id after the header's own.
        ctx->id_stack.push_back(ctx->last_id);
    }
    return res;
}

int mu_begin_treenode(mu_Context* ctx, const char* label) { return mu_begin_treenode_ex(ctx, label, 0); }

void mu_end_treenode(mu_Context* ctx) {
    get_layout(ctx).indent -= ctx->style->indent;
    mu_pop_id(ctx);
}

// Returns 0 for a closed window before touching any stack, so mu_end_window must be called just
// when the result is non-zero.
int mu_begin_window_ex(mu_Context* ctx, const char* title, mu_Rect rect, int opt) {
    mu_Id id = mu_get_id(ctx, title, static_cast<int>(strlen(title)));
    mu_Container* cnt = find_or_create_container(ctx, id, opt);
    if (!cnt || !cnt->open)
        return 0;
    // A press outside closes a popup. The press that opens it does not, because mu_open_popup
    // makes the popup the hover root.
    if ((opt & MU_OPT_POPUP) && ctx->mouse_pressed && ctx->hover_root != cnt) {
        cnt->open = 0;
        return 0;
    }
    ctx->id_stack.push_back(id);
    // The caller's rectangle is used while the container has no width yet; after that the place
    // and size the user gave it stay.
    if (cnt->rect.w == 0)
        cnt->rect = rect;
    begin_root_container(ctx, cnt);
    // The frame is drawn from this copy, so moving or resizing below shows in the next frame.
    rect = cnt->rect;
    mu_Rect body = rect;

    if (!(opt & MU_OPT_NOFRAME))
        draw_frame(ctx, rect, MU_COLOR_WINDOWBG);

    if (!(opt & MU_OPT_NOTITLE)) {
        mu_Rect tr = rect;
        tr.h = ctx->style->title_height;
        draw_frame(ctx, tr, MU_COLOR_TITLEBG);
        if (!(opt & MU_OPT_NOCLOSE)) {
            mu_Id cid = mu_get_id(ctx, "!close", 6);
            mu_Rect r = {tr.x + tr.w - tr.h, tr.y, tr.h, tr.h};
            // The title gives up the button's part, so pressing the close icon does not also drag
            // the window. A window closed here is still built to its end this frame.
            tr.w -= r.w;
            mu_draw_icon(ctx, MU_ICON_CLOSE, r, ctx->style->colors[MU_COLOR_TITLETEXT]);
            mu_update_control(ctx, cid, r, opt);
            if ((ctx->mouse_pressed & MU_MOUSE_LEFT) && ctx->focus == cid)
                cnt->open = 0;
        }
        mu_Id tid = mu_get_id(ctx, "!title", 6);
        mu_update_control(ctx, tid, tr, opt);
        mu_draw_control_text(ctx, title, tr, MU_COLOR_TITLETEXT, opt);
        if (dragging(ctx, tid)) {
            cnt->rect.x += ctx->mouse_delta.x;
            cnt->rect.y += ctx->mouse_delta.y;
        }
        body.y += tr.h;
        body.h -= tr.h;
    }

    push_container_body(ctx, cnt, body, opt);

    if (!(opt & MU_OPT_NORESIZE)) {
        int sz = ctx->style->title_height;
        mu_Id rid = mu_get_id(ctx, "!resize", 7);
        mu_Rect r = {rect.x + rect.w - sz, rect.y + rect.h - sz, sz, sz};
        mu_update_control(ctx, rid, r, opt);
        if (dragging(ctx, rid)) {
            cnt->rect.w = std::max(MIN_WINDOW_SIZE, cnt->rect.w + ctx->mouse_delta.x);
            cnt->rect.h = std::max(MIN_WINDOW_SIZE, cnt->rect.h + ctx->mouse_delta.y);
        }
    }

    if (opt & MU_OPT_AUTOSIZE) {
        // The window's size less the layout's is what surrounds the content. A popup just opened
        // at 1 x 1 with padding 5 has a layout 1 - 10 = -9 wide, so content 100 wide makes it 100
        // + 10 = 110.
        mu_Rect r = get_layout(ctx).body;
        cnt->rect.w = cnt->content_size.x + (cnt->rect.w - r.w);
        cnt->rect.h = cnt->content_size.y + (cnt->rect.h - r.h);
    }

    mu_push_clip_rect(ctx, cnt->body);
    return MU_RES_ACTIVE;
}

int mu_begin_window(mu_Context* ctx, const char* title, mu_Rect rect) { return mu_begin_window_ex(ctx, title, rect, 0); }

void mu_end_window(mu_Context* ctx) {
    mu_pop_clip_rect(ctx);
    end_root_container(ctx);
}

// Must run in the same id scope as mu_begin_popup, since both hash the name with the id stack.
void mu_open_popup(mu_Context* ctx, const char* name) {
    mu_Container* cnt = find_or_create_container(ctx, mu_get_id(ctx, name, static_cast<int>(strlen(name))), 0);
    ctx->hover_root = cnt;
    // The width must not be 0, or mu_begin_window_ex would replace this place at the mouse with
    // the empty rectangle mu_begin_popup passes. Automatic sizing then enlarges it.
    cnt->rect = {ctx->mouse_pos.x, ctx->mouse_pos.y, 1, 1};
    cnt->open = 1;
    mu_bring_to_front(ctx, cnt);
}

int mu_begin_popup(mu_Context* ctx, const char* name) {
    // MU_OPT_CLOSED keeps the popup from being created before mu_open_popup asks for it.
    int opt = MU_OPT_POPUP | MU_OPT_AUTOSIZE | MU_OPT_NORESIZE | MU_OPT_NOSCROLL | MU_OPT_NOTITLE | MU_OPT_CLOSED;
    return mu_begin_window_ex(ctx, name, {0, 0, 0, 0}, opt);
}

void mu_end_popup(mu_Context* ctx) { mu_end_window(ctx); }

// A panel takes the next layout cell and draws into the window around it, so it is not put on the
// root lists. Unlike a window it has no result to test: mu_end_panel is due after each call.
void mu_begin_panel_ex(mu_Context* ctx, const char* name, int opt) {
    mu_push_id(ctx, name, static_cast<int>(strlen(name)));
    // last_id is the id that mu_push_id has just computed, so no other id may be taken in between.
    mu_Container* cnt = find_or_create_container(ctx, ctx->last_id, opt);
    if (!cnt) { // a panel asked to start closed: lay it out as an empty one so the stacks stay balanced
        static mu_Container closed;
        closed = mu_Container{};
        cnt = &closed;
    }
    cnt->rect = mu_layout_next(ctx);
    if (!(opt & MU_OPT_NOFRAME))
        draw_frame(ctx, cnt->rect, MU_COLOR_PANELBG);
    ctx->container_stack.push_back(cnt);
    push_container_body(ctx, cnt, cnt->rect, opt);
    mu_push_clip_rect(ctx, cnt->body);
}

void mu_begin_panel(mu_Context* ctx, const char* name) { mu_begin_panel_ex(ctx, name, 0); }

// Undoes mu_begin_panel_ex in reverse; pop_container also removes the id pushed there.
void mu_end_panel(mu_Context* ctx) {
    mu_pop_clip_rect(ctx);
    pop_container(ctx);
}
