// The dialog kit: a thin layer over Allegro 4.4's GUI for the configuration
// dialogs. Objects hold their own state (selection, flags) before they are
// added and after their dialog is gone, so the dialogs' file logic runs and
// is tested without a screen; only run(), the alert and the file selector
// need one.
#pragma once
#include <allegro.h>

#include <cstddef>

class dlg_dialog;

// --- colours ---------------------------------------------------------------

// The eight roles of the colour scheme, each a palette index.
enum dlg_role {
    dlg_c_text = 0,      // text and object outlines
    dlg_c_screen = 1,    // the cleared screen behind the objects
    dlg_c_face = 2,      // buttons, fields, lists, boxes
    dlg_c_light = 3,     // lit edge of raised objects
    dlg_c_dark = 4,      // shaded edge, shadows
    dlg_c_select = 5,    // selected entry behind its text
    dlg_c_selected = 6,  // text of a selected entry
    dlg_c_disabled = 7,  // text of an object that cannot be used
    dlg_role_count = 8,
};
void dlg_set_colors(const int indices[dlg_role_count]);
int dlg_color(dlg_role role);

// --- objects ----------------------------------------------------------------

class dlg_object {
public:
    virtual ~dlg_object();
    dlg_object(const dlg_object&) = delete;
    dlg_object& operator=(const dlg_object&) = delete;

    // The object's entry: in its dialog's array while added, its own copy
    // otherwise.
    DIALOG& entry() { return *entry_; }
    const DIALOG& entry() const { return *entry_; }
    // Redrawn at the dialog's next update.
    void mark_dirty() { entry_->flags |= D_DIRTY; }
    bool selected() const { return (entry_->flags & D_SELECTED) != 0; }
    void set_selected(bool on);
    bool disabled() const { return (entry_->flags & D_DISABLED) != 0; }
    void set_disabled(bool on);
    // The colour the object is drawn on (the screen's at first).
    void set_background(dlg_role role) { background_ = role; }

    // The dialog manager's messages, with the colours of the scheme in the
    // entry's fg and bg.
    virtual int handle(int msg, DIALOG* d, int c) = 0;

protected:
    dlg_object(int w, int h);

private:
    friend class dlg_dialog;
    friend int dlg_object_proc(int msg, DIALOG* d, int c);
    DIALOG own_;
    DIALOG* entry_;
    dlg_role background_ = dlg_c_screen;
};

class dlg_clear : public dlg_object {
public:
    dlg_clear();
    int handle(int msg, DIALOG* d, int c) override;
};

// A text centred on its x.
class dlg_ctext : public dlg_object {
public:
    explicit dlg_ctext(const char* text);
    int handle(int msg, DIALOG* d, int c) override;
};

// Shows a caller-owned text; after the text changes, mark_dirty() redraws
// it. Its box is cleared first.
class dlg_text : public dlg_object {
public:
    explicit dlg_text(const char* text = "");
    void set_text(const char* text);
    const char* text() const { return static_cast<const char*>(entry().dp); }
    int handle(int msg, DIALOG* d, int c) override;
};

class dlg_button : public dlg_object {
public:
    // key: the shortcut letter (0 none); exit: a click closes the dialog.
    dlg_button(const char* label, int key, bool exit);
    // What a click (pointer released over the button, its key, Enter or
    // Space with the focus) does; returns the dialog manager's D_* bits.
    // The button's own: D_CLOSE when it is an exit button.
    virtual int click();
    bool is_exit() const { return (entry().flags & D_EXIT) != 0; }
    int handle(int msg, DIALOG* d, int c) override;
};

class dlg_check : public dlg_object {
public:
    explicit dlg_check(const char* label);
    int handle(int msg, DIALOG* d, int c) override;
};

// Entries come from a getter: entry i for i >= 0; with a negative index it
// stores the count and returns null.
using dlg_list_getter = const char* (*)(int index, int* count);

class dlg_list : public dlg_object {
public:
    explicit dlg_list(dlg_list_getter getter);
    int selection() const { return entry().d1; }
    // An index outside the entries selects the first.
    void set_selection(int index);
    int count() const;
    dlg_list_getter getter() const { return getter_; }
    int handle(int msg, DIALOG* d, int c) override;

private:
    dlg_list_getter getter_;
};

// Shows its selection; a click, Space or Enter opens the entries in a list
// of `rows` rows under it, where a click or Enter chooses one and Escape or
// a click elsewhere keeps the old one.
class dlg_droplist : public dlg_list {
public:
    dlg_droplist(dlg_list_getter getter, int rows);
    int rows() const { return rows_; }
    int handle(int msg, DIALOG* d, int c) override;

private:
    int open(DIALOG* d);
    void draw(DIALOG* d);
    int rows_;
};

class dlg_shadow_box : public dlg_object {
public:
    dlg_shadow_box();
    int handle(int msg, DIALOG* d, int c) override;
};

// --- the dialog ---------------------------------------------------------------

class dlg_dialog {
public:
    explicit dlg_dialog(int capacity);
    // Objects it made (make) are deleted; added ones go back to their own
    // entries.
    ~dlg_dialog();
    dlg_dialog(const dlg_dialog&) = delete;
    dlg_dialog& operator=(const dlg_dialog&) = delete;

    // Adds at (x, y) with size (w, h); -1 keeps the object's own value.
    // False when the dialog is full.
    bool add(dlg_object* object, int x, int y, int w = -1, int h = -1);
    // Makes an object that the dialog owns and adds it.
    template <class T, class... Args>
    T* make(int x, int y, int w, int h, Args&&... args) {
        T* object = new T(static_cast<Args&&>(args)...);
        if (!adopt(object, x, y, w, h)) return nullptr;
        return object;
    }

    // Runs until an exit object closes it (that object), or Escape or the
    // window's close button does (null). `focus` may be null. The pointer
    // shows while it runs.
    dlg_object* run(dlg_object* focus);
    // Every object redrawn at the next update.
    void redraw();
    int count() const { return count_; }

private:
    bool adopt(dlg_object* object, int x, int y, int w, int h);
    DIALOG* array_;
    dlg_object** objects_;
    bool* owned_;
    int capacity_;
    int count_ = 0;
};

// --- boxes of their own -----------------------------------------------------

// Three lines and one or two buttons (b2 may be null) with their keys; 1 or
// 2 for the button pressed. Tests replace it: the hook sees every alert.
int dlg_alert(const char* s1, const char* s2, const char* s3, const char* b1, const char* b2, int c1, int c2);
using dlg_alert_hook = int (*)(const char* s1, const char* s2, const char* s3, const char* b1, const char* b2);
dlg_alert_hook dlg_set_alert_hook(dlg_alert_hook hook);

enum dlg_file_result { dlg_file_cancelled = 0, dlg_file_chosen = 1, dlg_file_too_long = 2 };
// The file selector on `path` (size bytes, the choice comes back in it),
// filter `ext` (extensions separated by ';', case ignored). With a single
// extension, a name chosen without one gets it. A choice that does not fit
// in `path` is refused (too_long) and path stays as it was: a cut path would
// name another file.
dlg_file_result dlg_file_select(const char* title, char* path, size_t size, const char* ext);

// The window's close button acts as Escape in every box of the kit until
// dlg_close_requested() is cleared.
void dlg_watch_close_button();
bool dlg_close_requested();
void dlg_clear_close_request();
