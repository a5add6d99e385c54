// The dialog kit over Allegro 4.4's dialog manager: every object runs
// through one procedure that finds its C++ object in dp3, so the classes
// override messages as virtual functions; Allegro's own procedures draw what
// they already draw well (buttons, check boxes, lists, shadow boxes).
#include "host/dlgkit.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>

namespace {

// Indexed by dlg_role; these palette indices hold until dlg_set_colors replaces the whole table.
int g_colors[dlg_role_count] = {0, 235, 236, 237, 238, 239, 240, 241};

// Set by the window's close button, from Allegro's own thread.
std::atomic<bool> g_close_requested{false};

// Nested dialogs (an alert over the main one) keep the pointer the outer
// one showed.
int g_pointer_depth = 0;

// The list whose getter Allegro's list procedure is calling: Allegro wants a
// char* getter, ours give const text.
const dlg_list* g_list_in_call = nullptr;

// The getter signature has no room for an object, so the list comes from g_list_in_call; that is
// set only while dlg_list::handle runs, and this function must not be called outside it.
char* list_trampoline(int index, int* count) {
    return const_cast<char*>(g_list_in_call->getter()(index, count));
}

// While null, dlg_alert shows Allegro's own box.
dlg_alert_hook g_alert_hook = nullptr;

// The flag is set before the key is sent, so a box that wakes on the Escape already finds the
// request. The key has readkey's layout: scan code in the high byte, ASCII in the low one.
void close_button_pressed() {
    g_close_requested = true;
    // Every box of the kit and of Allegro closes on Escape.
    simulate_keypress(KEY_ESC << 8 | 27);
}

// Counts nesting: the main dialog takes the depth from 0 to 1 and shows the pointer, an alert over
// it goes to 2 and back to 1 without touching it. Each call needs its hide_pointer.
void show_pointer() {
    if (g_pointer_depth++ == 0) show_mouse(screen);
}

void hide_pointer() {
    if (--g_pointer_depth == 0) show_mouse(nullptr);
}

// Draws one object with the pointer out of the way.
void draw_now(DIALOG* d) {
    // Allegro keeps the pixels under the pointer and puts them back when it moves; drawing beneath
    // a visible pointer would be undone in that spot.
    scare_mouse();
    object_message(d, MSG_DRAW, 0);
    unscare_mouse();
}

// The right and bottom edges are exclusive: x = 10 with w = 80 takes columns 10 to 89.
bool pointer_in(int x, int y, int w, int h) {
    int mx = gui_mouse_x(), my = gui_mouse_y();
    return mx >= x && mx < x + w && my >= y && my < y + h;
}

void poll_pointer() {
    if (mouse_needs_poll()) poll_mouse();
}

// Waits until no mouse button is down: a click acts once it is released.
void wait_buttons_up() {
    for (;;) {
        poll_pointer();
        if (!gui_mouse_b()) return;
        rest(1);
    }
}

}  // namespace

// --- colours ---------------------------------------------------------------

void dlg_set_colors(const int indices[dlg_role_count]) {
    // Nothing is redrawn here. dlg_object_proc reads the table at every message, so existing
    // objects take the new colours the next time they draw.
    std::copy(indices, indices + dlg_role_count, g_colors);
    // Allegro's own boxes (alert, file selector) draw with these.
    gui_fg_color = g_colors[dlg_c_text];
    gui_bg_color = g_colors[dlg_c_face];
    gui_mg_color = g_colors[dlg_c_disabled];
}

int dlg_color(dlg_role role) { return g_colors[role]; }

// --- objects ----------------------------------------------------------------

int dlg_object_proc(int msg, DIALOG* d, int c) {
    // Every entry that uses this procedure needs its object in dp3. The dialog's closing entry has
    // a null proc, so Allegro stops there and never calls this for it.
    auto* object = static_cast<dlg_object*>(d->dp3);
    d->fg = g_colors[dlg_c_text];
    d->bg = g_colors[object->background_];
    return object->handle(msg, d, c);
}

// entry_ points at the object's own DIALOG until dlg_dialog::add copies that into its array and
// redirects entry_. Setters that write through entry_ therefore work before and after the object
// joins a dialog.
dlg_object::dlg_object(int w, int h) : own_(), entry_(&own_) {
    own_.proc = dlg_object_proc;
    own_.w = w;
    own_.h = h;
    own_.dp3 = this;
}

dlg_object::~dlg_object() = default;

void dlg_object::set_selected(bool on) {
    if (on)
        entry_->flags |= D_SELECTED;
    else
        entry_->flags &= ~D_SELECTED;
    mark_dirty();
}

void dlg_object::set_disabled(bool on) {
    if (on)
        entry_->flags |= D_DISABLED;
    else
        entry_->flags &= ~D_DISABLED;
    mark_dirty();
}

// The size can stay zero because d_clear_proc clears the whole screen, whatever its box.
dlg_clear::dlg_clear() : dlg_object(0, 0) {}

int dlg_clear::handle(int msg, DIALOG* d, int c) { return d_clear_proc(msg, d, c); }

// The pointer is kept, not the characters, so the text must live as long as the object. In handle,
// x is the centre of the text, not its left edge.
dlg_ctext::dlg_ctext(const char* text) : dlg_object(0, 8) { entry().dp = const_cast<char*>(text); }

int dlg_ctext::handle(int msg, DIALOG* d, int) {
    if (msg == MSG_DRAW)
        textout_centre_ex(screen, font, static_cast<const char*>(d->dp), d->x, d->y, d->fg, d->bg);
    return D_O_K;
}

dlg_text::dlg_text(const char* text) : dlg_object(0, 8) { set_text(text); }

void dlg_text::set_text(const char* text) {
    // Null becomes an empty string because handle measures and draws dp without a test. Here too
    // the caller's text must stay alive.
    entry().dp = const_cast<char*>(text ? text : "");
    mark_dirty();
}

int dlg_text::handle(int msg, DIALOG* d, int) {
    if (msg != MSG_DRAW) return D_O_K;
    // Only what this text covered last time is cleared (d2 keeps its width),
    // so an old longer text goes but a label's box, which may reach under
    // its neighbour (the ROM list starts inside its label's box), never
    // paints over that neighbour. A text wider than its box shows whole.
    const char* text = static_cast<const char*>(d->dp);
    int fg = (d->flags & D_DISABLED) ? g_colors[dlg_c_disabled] : d->fg;
    int len = text_length(font, text);
    // With 8-pixel characters, going from six letters to two clears 48 pixels and then stores 16
    // in d2, so the next draw clears no more than it must.
    int w = std::max(len, d->d2);
    if (w > 0) rectfill(screen, d->x, d->y, d->x + w - 1, d->y + d->h - 1, d->bg);
    d->d2 = len;
    textout_ex(screen, font, text, d->x, d->y, fg, -1);
    return D_O_K;
}

dlg_button::dlg_button(const char* label, int key, bool exit) : dlg_object(80, 16) {
    entry().dp = const_cast<char*>(label);
    entry().key = key;
    if (exit) entry().flags |= D_EXIT;
    set_background(dlg_c_face);
}

// D_CLOSE ends the loop in dlg_dialog::run, which then returns this button as the closer.
int dlg_button::click() { return is_exit() ? D_CLOSE : D_O_K; }

int dlg_button::handle(int msg, DIALOG* d, int c) {
    switch (msg) {
    case MSG_CLICK: {
        // Pressed while the pointer holds it; acts when released over it.
        bool over = true;
        d->flags |= D_SELECTED;
        draw_now(d);
        for (;;) {
            poll_pointer();
            if (!gui_mouse_b()) break;
            bool now = pointer_in(d->x, d->y, d->w, d->h);
            // Redraws only when the pointer crosses the button's edge, not on each pass of the
            // loop.
            if (now != over) {
                over = now;
                d->flags ^= D_SELECTED;
                draw_now(d);
            }
            rest(1);
        }
        // The button is drawn released before click() runs, so it does not stay pressed under a
        // dialog that click() opens. Releasing outside the button does nothing.
        d->flags &= ~D_SELECTED;
        draw_now(d);
        return over ? click() : D_O_K;
    }
    case MSG_KEY:
        wait_buttons_up();
        return click();
    default:
        return d_button_proc(msg, d, c);
    }
}

dlg_check::dlg_check(const char* label) : dlg_object(72, 8) { entry().dp = const_cast<char*>(label); }

int dlg_check::handle(int msg, DIALOG* d, int c) { return d_check_proc(msg, d, c); }

dlg_list::dlg_list(dlg_list_getter getter) : dlg_object(80, 80), getter_(getter) { set_background(dlg_c_face); }

// Index -1 asks the getter for the number of entries through the pointer instead of for a text.
int dlg_list::count() const {
    int n = 0;
    getter_(-1, &n);
    return n;
}

void dlg_list::set_selection(int index) {
    // An index outside the list, and any index into an empty one, falls back to 0. d1 is the
    // selected entry, d2 the first visible row.
    entry().d1 = index >= 0 && index < count() ? index : 0;
    entry().d2 = 0;
    mark_dirty();
}

int dlg_list::handle(int msg, DIALOG* d, int c) {
    // The previous list is restored rather than cleared, so a list handled inside another list's
    // call leaves the outer one with its own getter.
    const dlg_list* outer = g_list_in_call;
    g_list_in_call = this;
    d->dp = reinterpret_cast<void*>(list_trampoline);
    int result = d_list_proc(msg, d, c);
    g_list_in_call = outer;
    return result;
}

dlg_droplist::dlg_droplist(dlg_list_getter getter, int rows) : dlg_list(getter), rows_(rows) {}

void dlg_droplist::draw(DIALOG* d) {
    int fg = (d->flags & D_DISABLED) ? g_colors[dlg_c_disabled] : d->fg;
    int edge = (d->flags & D_GOTFOCUS) ? g_colors[dlg_c_select] : d->fg;
    // The frame lies two pixels outside the object's box on each side; open() uses the same margin
    // to line its list up with it.
    int x0 = d->x - 2, y0 = d->y - 2, x1 = d->x + d->w + 1, y1 = d->y + d->h + 1;
    rectfill(screen, x0, y0, x1, y1, d->bg);
    rect(screen, x0, y0, x1, y1, edge);
    int n = 0;
    getter()(-1, &n);
    const char* shown = d->d1 >= 0 && d->d1 < n ? getter()(d->d1, nullptr) : "";
    int cl, ct, cr, cb;
    // The clip keeps a long text off the arrow: with x = 0 and w = 80 the text may reach column 71
    // and the arrow takes 73 to 79. The old clip must come back, or later drawing would be cut to
    // this box.
    get_clip_rect(screen, &cl, &ct, &cr, &cb);
    set_clip_rect(screen, d->x, d->y, d->x + d->w - 9, d->y + d->h - 1);
    textout_ex(screen, font, shown, d->x, d->y, fg, -1);
    set_clip_rect(screen, cl, ct, cr, cb);
    int ax = d->x + d->w - 7, ay = d->y + d->h / 2 - 2;
    triangle(screen, ax, ay, ax + 6, ay, ax + 3, ay + 3, fg);
}

// The open list: its own loop over the pointer and the keys, the screen
// under it restored afterwards.
int dlg_droplist::open(DIALOG* d) {
    int n = count();
    if (n <= 0) return D_O_K;
    const int shown = std::max(1, std::min(rows_, n));
    const int row_h = text_height(font) + 2;
    const int x = d->x - 2, w = d->w + 4, h = shown * row_h + 4;
    int y = d->y + d->h + 2;
    // Opens upwards when there is no room below. On a 400-row screen, a box at y = 360 of height 8
    // with a 64-pixel list would end at 434, so the list starts at 360 - 2 - 64 = 294, just above
    // the frame.
    if (y + h > SCREEN_H) y = std::max(0, d->y - 2 - h);
    // Without memory for the copy the list still opens; both blits are skipped.
    BITMAP* under = create_bitmap(w, h);
    if (under) {
        scare_mouse_area(x, y, w, h);
        blit(screen, under, x, y, 0, 0, w, h);
        unscare_mouse();
    }

    int current = d->d1 >= 0 && d->d1 < n ? d->d1 : 0;
    // Puts the current entry on the last visible row where it can: 20 entries, 6 shown and entry
    // 10 give top 5, entry 2 gives 0. shown never exceeds n, so the clamp's upper bound is not
    // negative.
    int top = std::clamp(current - shown + 1, 0, n - shown);
    auto draw_rows = [&] {
        // Scrolls just far enough to bring the current entry into view.
        if (current < top) top = current;
        if (current >= top + shown) top = current - shown + 1;
        scare_mouse_area(x, y, w, h);
        rectfill(screen, x, y, x + w - 1, y + h - 1, d->bg);
        rect(screen, x, y, x + w - 1, y + h - 1, d->fg);
        for (int i = 0; i < shown; i++) {
            int entry_index = top + i;
            int ry = y + 2 + i * row_h;
            bool lit = entry_index == current;
            if (lit) rectfill(screen, x + 1, ry, x + w - 2, ry + row_h - 1, g_colors[dlg_c_select]);
            textout_ex(screen, font, getter()(entry_index, nullptr), d->x, ry + 1,
                       lit ? g_colors[dlg_c_selected] : d->fg, -1);
        }
        unscare_mouse();
    };
    // Returns an entry index, not a screen row, or -1 off the rows. With y = 100, 10-pixel rows
    // and the pointer at 125, (125 - 102) / 10 gives the third visible row, top + 2.
    auto row_under_pointer = [&]() -> int {
        if (!pointer_in(x, y + 2, w, shown * row_h)) return -1;
        return top + std::min(shown - 1, (gui_mouse_y() - y - 2) / row_h);
    };

    draw_rows();
    // The press that opened it is not a choice.
    wait_buttons_up();
    int chosen = -1;
    // The pointer changes the current entry only when it moves; otherwise one resting on the list
    // would undo each arrow key.
    int last_x = gui_mouse_x(), last_y = gui_mouse_y();
    while (!g_close_requested) {
        if (keypressed()) {
            int k = readkey();
            int scan = k >> 8, ascii = k & 0xFF;
            if (scan == KEY_ESC) break;
            if (scan == KEY_ENTER || scan == KEY_ENTER_PAD || ascii == '\r') {
                chosen = current;
                break;
            }
            int was = current;
            if (scan == KEY_UP) current = std::max(0, current - 1);
            if (scan == KEY_DOWN) current = std::min(n - 1, current + 1);
            if (scan == KEY_HOME) current = 0;
            if (scan == KEY_END) current = n - 1;
            if (current != was) draw_rows();
            // Waiting keys are all taken before the pointer is looked at.
            continue;
        }
        poll_pointer();
        if (gui_mouse_x() != last_x || gui_mouse_y() != last_y) {
            last_x = gui_mouse_x();
            last_y = gui_mouse_y();
            int row = row_under_pointer();
            if (row >= 0 && row != current) {
                current = row;
                draw_rows();
            }
        }
        // The place of release decides, not that of the press; a release off the rows closes the
        // list without a choice.
        if (gui_mouse_b()) {
            wait_buttons_up();
            chosen = row_under_pointer();
            break;
        }
        rest(1);
    }

    if (under) {
        scare_mouse_area(x, y, w, h);
        blit(under, screen, 0, 0, x, y, w, h);
        unscare_mouse();
        destroy_bitmap(under);
    }
    // chosen is still -1 after Escape, a release outside or a close request, and the old selection
    // then stays.
    if (chosen >= 0) d->d1 = chosen;
    d->flags |= D_DIRTY;
    return D_O_K;
}

int dlg_droplist::handle(int msg, DIALOG* d, int c) {
    switch (msg) {
    case MSG_DRAW:
        draw(d);
        return D_O_K;
    case MSG_WANTFOCUS:
        return D_WANTFOCUS;
    case MSG_GOTFOCUS:
    case MSG_LOSTFOCUS:
        // The frame's colour shows the focus, so gaining or losing it needs a redraw.
        d->flags |= D_DIRTY;
        return D_O_K;
    case MSG_CLICK:
    case MSG_KEY:
        return open(d);
    case MSG_CHAR: {
        int ascii = c & 0xFF, scan = c >> 8;
        // D_USED_CHAR tells the dialog manager the key is spent, so it does not act on it a second
        // time.
        if (ascii == ' ' || ascii == '\r' || scan == KEY_ENTER || scan == KEY_ENTER_PAD) return open(d) | D_USED_CHAR;
        return D_O_K;
    }
    default:
        return D_O_K;
    }
}

dlg_shadow_box::dlg_shadow_box() : dlg_object(0, 0) { set_background(dlg_c_face); }

int dlg_shadow_box::handle(int msg, DIALOG* d, int c) { return d_shadow_box_proc(msg, d, c); }

// --- the dialog ---------------------------------------------------------------

dlg_dialog::dlg_dialog(int capacity)
    : array_(new DIALOG[size_t(capacity) + 1]()),
      objects_(new dlg_object*[size_t(capacity)]()),
      owned_(new bool[size_t(capacity)]()),
      capacity_(capacity) {}

dlg_dialog::~dlg_dialog() {
    for (int i = count_ - 1; i >= 0; i--) {
        dlg_object* o = objects_[i];
        // The entry's final state goes back into the object, so a caller can still read its
        // selection once the dialog is gone, and add() will accept it again. This touches borrowed
        // objects too, so they must outlive the dialog.
        o->own_ = array_[i];
        o->entry_ = &o->own_;
        if (owned_[i]) delete o;
    }
    delete[] owned_;
    delete[] objects_;
    delete[] array_;
}

bool dlg_dialog::add(dlg_object* object, int x, int y, int w, int h) {
    // An object whose entry_ no longer points at its own DIALOG is already in a dialog, so adding
    // it twice is refused.
    if (!object || count_ >= capacity_ || object->entry_ != &object->own_) {
        std::printf("    - Dialog: object not added (%d of %d places used)\n", count_, capacity_);
        return false;
    }
    // The array has one zeroed entry more than capacity_, so a null proc always follows the last
    // object and ends the dialog for Allegro.
    DIALOG& e = array_[count_];
    e = object->own_;
    e.x = x;
    e.y = y;
    // A negative width or height keeps the size the object was built with.
    if (w >= 0) e.w = w;
    if (h >= 0) e.h = h;
    // An object that was in an earlier dialog may bring its focus flag along; init_dialog is to
    // give the focus afresh.
    e.flags &= ~D_GOTFOCUS;
    object->entry_ = &e;
    objects_[count_] = object;
    owned_[count_] = false;
    count_++;
    return true;
}

bool dlg_dialog::adopt(dlg_object* object, int x, int y, int w, int h) {
    // The object is taken over even on failure: after false the caller's pointer is dead.
    if (!add(object, x, y, w, h)) {
        delete object;
        return false;
    }
    owned_[count_ - 1] = true;
    return true;
}

void dlg_dialog::redraw() {
    for (int i = 0; i < count_; i++) array_[i].flags |= D_DIRTY;
}

dlg_object* dlg_dialog::run(dlg_object* focus) {
    // Stays -1 for a null or unknown object, and the dialog then starts with no focus given.
    int focus_index = -1;
    for (int i = 0; i < count_; i++)
        if (objects_[i] == focus) focus_index = i;
    DIALOG_PLAYER* player = init_dialog(array_, focus_index);
    // The first pass draws every object; a pointer shown before it would
    // keep the empty screen under it and put that back when it moves.
    bool running = update_dialog(player);
    show_pointer();
    bool closed_by_window = false;
    while (running) {
        if (g_close_requested) {
            closed_by_window = true;
            break;
        }
        rest(1);
        running = update_dialog(player);
    }
    int closer = shutdown_dialog(player);
    hide_pointer();
    // The flag is tested again because the simulated Escape may end the loop before the test
    // inside it sees the request. Null thus stands for Escape or the close button. The flag stays
    // set, so outer dialogs end as well.
    if (closed_by_window || g_close_requested) return nullptr;
    return closer >= 0 && closer < count_ ? objects_[closer] : nullptr;
}

// --- boxes of their own -----------------------------------------------------

dlg_alert_hook dlg_set_alert_hook(dlg_alert_hook hook) {
    // Returns the previous hook so that the caller can put it back.
    dlg_alert_hook old = g_alert_hook;
    g_alert_hook = hook;
    return old;
}

int dlg_alert(const char* s1, const char* s2, const char* s3, const char* b1, const char* b2, int c1, int c2) {
    if (g_alert_hook) return g_alert_hook(s1, s2, s3, b1, b2);
    show_pointer();
    int pressed = alert(s1, s2, s3, b1, b2, c1, c2);
    hide_pointer();
    return pressed;
}

dlg_file_result dlg_file_select(const char* title, char* path, size_t size, const char* ext) {
    // Allegro counts four bytes for every character of its buffer, so 1024
    // characters need four times that.
    static char buffer[4 * 1024];
    std::snprintf(buffer, sizeof buffer, "%s", path);
    show_pointer();
    int ok = file_select_ex(title, buffer, ext, int(sizeof buffer), 560, 400);
    hide_pointer();
    // path is written only on success, so a cancelled or overlong choice leaves the caller's text
    // as it was.
    if (!ok || g_close_requested) return dlg_file_cancelled;
    // Adds the extension only when there is exactly one to add. With "txt", "my.dir/notes" becomes
    // "my.dir/notes.txt", as only the part after the last slash is searched for a dot; "notes.old"
    // and a path ending in a slash stay as they are.
    if (ext && ext[0] && !std::strchr(ext, ';')) {
        const char* slash = std::strrchr(buffer, '/');
        const char* base = slash ? slash + 1 : buffer;
        size_t length = std::strlen(buffer);
        if (base[0] && !std::strchr(base, '.') && length + 1 + std::strlen(ext) < sizeof buffer)
            std::snprintf(buffer + length, sizeof buffer - length, ".%s", ext);
    }
    // The terminator needs a byte too: a size of 10 takes at most 9 characters.
    if (std::strlen(buffer) >= size) return dlg_file_too_long;
    std::memcpy(path, buffer, std::strlen(buffer) + 1);
    return dlg_file_chosen;
}

void dlg_watch_close_button() { set_close_button_callback(close_button_pressed); }
bool dlg_close_requested() { return g_close_requested; }
// Needed before another dialog can run after a close request; with the flag still set, run() would
// return null after its first pass.
void dlg_clear_close_request() { g_close_requested = false; }
