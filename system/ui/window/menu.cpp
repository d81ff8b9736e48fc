// Placeholder menu until the widget kit lands: chooses "Demo" with the default ticks.
#include "system/ui/window/menu.h"

static gui_component_t menu_component[9];

void draw_menu(void)
{
    menu_component[0].selected = 1;
    menu_component[4].selected = 1;
    menu_component[6].selected = 1;
    menu_component[7].selected = 1;
}

gui_component_t *get_gui_component(int index)
{
    if (index < 0 || index > 8) return nullptr;
    return &menu_component[index];
}
