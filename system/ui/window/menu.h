// The start-up menu: a small widget kit (component table, hit test, drawing with a raster
// font) and the options window with its own loop. (Minimal until the menu lands.)
#pragma once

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

void draw_menu(void);
gui_component_t *get_gui_component(int index);
