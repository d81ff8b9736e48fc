// The start-up menu: a small immediate-mode widget kit (a fixed component table, setters, a
// hit test, one draw routine per kind, text through a raster font of display lists) and the
// 350 x 130 options window with its own loop. The entry reads the outcome from the table.
#pragma once

union SDL_Event;

typedef struct {
    int resize;
    int pressed;
    int selected;
    int visible;
    int enabled;
    int x, y;
    int w, h;
    int type;
    int radioGroup;
    int textalign;
    int mousePressedX, mousePressedY;
    float red, green, blue;
    const char *text;
} gui_component_t;

typedef struct {
    int middle;
    int right;
    int left;
    int x, y;
} gui_mouse_t;

// Component kinds; 0 is an empty slot.
#define GUI_BUTTON 1
#define GUI_LABEL 2
#define GUI_CHECK_BOX 3
#define GUI_TEXT_AREA 4
#define GUI_COMBO_BOX 5
#define GUI_RADIO_BUTTON 6
#define GUI_DRAG_BUTTON 7

#define GUI_COMPONENT_COUNT 9

const int menu_window_width = 350;
const int menu_window_height = 130;

// The menu's mouse: x, y in window pixels (y up); left is the press latch of the menu loop.
extern gui_mouse_t gui_mouse_event;

// ---- Widget kit ----
void gui_component_init(gui_component_t *c);
void init_gui_mouse(gui_mouse_t *m);
void make_raster_font(void);
void print_string(const char *s);
// The record at index 0 to 8 of the component table; null for any other index.
gui_component_t *get_gui_component(int index);

void gui_set_background_color(float r, float g, float b);
void gui_set_foreground_color(float r, float g, float b);
void gui_set_resize_color(float r, float g, float b);

void gui_component_set_color(gui_component_t *c, float r, float g, float b);
void gui_component_set_type(gui_component_t *c, int type);
void gui_component_set_text(gui_component_t *c, const char *text);
void gui_component_set_dimension4i(gui_component_t *c, int x, int y, int w, int h);
void gui_component_set_dimension2i(gui_component_t *c, int x, int y);
int gui_component_mouse_entered(const gui_component_t *c, int mouse_x, int mouse_y);

// Where the label routines start the text: (tx, ty) stand for the component's position, nw is
// the field width, (addx, addy) the shift. Pure; the label routines draw from here.
void gui_label_position(const gui_component_t *c, int tx, int ty, int addx, int addy, int nw, int *rx,
                        int *ry);

void gui_component_draw(gui_component_t *c);
void gui_component_draw_button(gui_component_t *c);
void gui_component_draw_label(gui_component_t *c);
void gui_component_draw_check_box(gui_component_t *c);
void gui_component_draw_text_area(gui_component_t *c);
void gui_component_draw_combo_box(gui_component_t *c);
void gui_component_draw_radio_button(gui_component_t *c);
void gui_component_draw_drag_button(gui_component_t *c);
void gui_component_draw_label3i(gui_component_t *c, int addx, int addy, int nw);
void gui_component_draw_label5i(gui_component_t *c, int tx, int ty, int addx, int addy, int nw);

// ---- Menu screen ----
// Shows the options window and returns once the viewer has chosen; the choice stays in the
// component table (4 start, 5 quit, 0/6/7 resolution, full screen, music).
void draw_menu(void);

// The steps of draw_menu, for callers that run the menu's frame themselves (tests):
// the table's set-up (mouse, components, loop state)...
void menu_init_components(void);
// ...one frame's drawing (clear, projection, the nine components), without the swap...
void menu_draw_frame(void);
// ...and one frame's input: event is the frame's one event or null, (mouse_x, mouse_y) the
// mouse in window pixels with y up. Returns 1 once the viewer has made a final choice.
int menu_handle_event(const SDL_Event *event, int mouse_x, int mouse_y);
// The windowing library counts y from the top; the menu counts from the bottom.
int menu_mouse_y_from_window(int windowY);
