// The start-up menu: the widget kit (component table, setters, hit test, per-kind drawing with
// a raster font of display lists) and the options window with its one-event-per-frame loop.
// Everything is drawn in window pixels, origin lower-left, y up.
#include "system/ui/window/menu.h"

#include <SDL.h>
#include <GL/gl.h>

#include <climits>
#include <cstdlib>
#include <cstring>

#include "system/debug/debugPrint.h"
#include "system/graphics/font/font.h"
#include "system/ui/window/window.h"

// ---- Module state ----
static gui_component_t menu_component[GUI_COMPONENT_COUNT];
// Written by menu_handle_event before it tests for a hit, and read back by the drag button's
// drawing, which follows the pointer through it.
gui_mouse_t gui_mouse_event;

// First of the 128 display lists of the raster font; list font_offset + c draws code c.
static GLuint font_offset = 0;

// These three colours are shared by the components, not stored per record; a setter call shows
// from the next drawing on. The record's own red, green and blue fill the body of drag buttons
// alone.
static float backgroundColor[3] = {1.0f, 1.0f, 1.0f};
static float foregroundColor[3] = {0.0f, 0.0f, 0.0f};
static float resizeColor[3] = {0.4f, 0.4f, 0.4f};

// Ends the loop in draw_menu. Once set it stays 1 through later events, until menu_init_components
// clears it.
static int menu_done = 0;
static int event_type = 0;   // 0 none, 1 close request, 2 key, 3 button press, 4 button release
static int button_press = 0; // 200: this frame's mouse event is for the left button
static int key_press = 0;    // 100 Escape, 101 Return
// Table index of the component last pressed, or -1 for none. It is kept from press to release so
// that the release acts on the pressed component even if the pointer has moved off it.
static int mouseSelectedcomponent = -1;

enum { EVENT_NONE = 0, EVENT_CLOSE = 1, EVENT_KEY = 2, EVENT_PRESS = 3, EVENT_RELEASE = 4 };
enum { BUTTON_LEFT_PRESS = 200, KEY_ESCAPE = 100, KEY_RETURN = 101 };

#define RASTER_FONT_LISTS 128
#define RASTER_FIRST_CODE 32
#define RASTER_LAST_CODE 126

// ==== Widget kit ====

void gui_component_init(gui_component_t *c)
{
    // The text pointer and the press position are not touched here. The static table starts them
    // as null and 0, but a record living elsewhere needs its text set before it is drawn.
    c->resize = 0;
    c->pressed = 0;
    c->selected = 0;
    c->visible = 1;
    c->enabled = 1;
    c->x = c->y = c->w = c->h = 0;
    c->type = 0;
    c->radioGroup = 0;
    c->textalign = 0;
    c->red = c->green = c->blue = 0.0f;
}

void init_gui_mouse(gui_mouse_t *m)
{
    m->middle = 0;
    m->right = 0;
    // Zero opens the press latch: actOnPress acts on a left press only while this is 0.
    m->left = 0;
    m->x = 0;
    m->y = 0;
}

void make_raster_font(void)
{
    // A glyph row is 8 pixels, so one byte. With OpenGL's default alignment of 4, three bytes
    // would be skipped after each row and the glyphs would come out garbled.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // Reserves a contiguous run, so that a character code can be added straight to the first
    // list's number. Codes 0 to 31 and 127 get no glyph: their lists stay empty, and calling them
    // draws nothing and does not advance.
    font_offset = glGenLists(RASTER_FONT_LISTS);
    for (int c = RASTER_FIRST_CODE; c <= RASTER_LAST_CODE; ++c) {
        glNewList(font_offset + c, GL_COMPILE);
        // The glyph starts 2 pixels below the raster position, leaving room for descenders, and
        // then moves the position 10 pixels right. gui_label_position counts on that same 10 per
        // character, so change both together.
        glBitmap(8, 13, 0.0f, 2.0f, 10.0f, 0.0f, font_rasters[c - RASTER_FIRST_CODE]);
        glEndList();
    }
}

void print_string(const char *s)
{
    if (!s)
        return;
    // Saves the list base that the next line changes; the glPopAttrib at the end gives the
    // caller's value back.
    glPushAttrib(GL_LIST_BIT);
    glListBase(font_offset);
    // One list per byte; bytes past the 128 reserved lists would name lists that are not ours,
    // so they are skipped like the other bytes without a glyph.
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(s); *p; ++p)
        if (*p < RASTER_FONT_LISTS)
            glCallList(font_offset + *p);
    glPopAttrib();
}

gui_component_t *get_gui_component(int index)
{
    if (index < 0 || index >= GUI_COMPONENT_COUNT)
        return nullptr;
    return &menu_component[index];
}

void gui_set_background_color(float r, float g, float b)
{
    backgroundColor[0] = r;
    backgroundColor[1] = g;
    backgroundColor[2] = b;
}

void gui_set_foreground_color(float r, float g, float b)
{
    foregroundColor[0] = r;
    foregroundColor[1] = g;
    foregroundColor[2] = b;
}

void gui_set_resize_color(float r, float g, float b)
{
    resizeColor[0] = r;
    resizeColor[1] = g;
    resizeColor[2] = b;
}

void gui_component_set_color(gui_component_t *c, float r, float g, float b)
{
    c->red = r;
    c->green = g;
    c->blue = b;
}

void gui_component_set_type(gui_component_t *c, int type)
{
    // Set the type before calling gui_component_set_dimension2i, which picks the size from it. A
    // drag button's colour is reset to red here, so a custom colour has to be set afterwards.
    c->type = type;
    if (type == GUI_DRAG_BUTTON)
        gui_component_set_color(c, 0.8f, 0.0f, 0.0f);
}

// Only the pointer is kept, so the string must outlive its use by the component. The menu passes
// string literals.
void gui_component_set_text(gui_component_t *c, const char *text) { c->text = text; }

void gui_component_set_dimension4i(gui_component_t *c, int x, int y, int w, int h)
{
    c->x = x;
    c->y = y;
    c->w = w;
    c->h = h;
}

void gui_component_set_dimension2i(gui_component_t *c, int x, int y)
{
    // The size comes from the kind already stored in the record; for kind 0 or an unknown one, w
    // and h keep their previous values.
    c->x = x;
    c->y = y;
    switch (c->type) {
    case GUI_BUTTON: c->w = 50; c->h = 20; break;
    case GUI_LABEL: c->w = 100; c->h = 15; break;
    case GUI_CHECK_BOX: c->w = 15; c->h = 15; break;
    case GUI_TEXT_AREA: c->w = 300; c->h = 200; break;
    case GUI_COMBO_BOX: c->w = 100; c->h = 15; break;
    case GUI_RADIO_BUTTON: c->w = 15; c->h = 15; break;
    case GUI_DRAG_BUTTON: c->w = 50; c->h = 20; break;
    default: break; // empty slot or unknown kind: position only
    }
}

int gui_component_mouse_entered(const gui_component_t *c, int mouse_x, int mouse_y)
{
    // Widened so that a component at the edge of the int range cannot overflow.
    long long x = c->x, y = c->y;
    // Both edges count as inside: a box at x 10 with width 15 is hit from 10 to 25. A slot of zero
    // size still contains its own corner point.
    return x <= mouse_x && mouse_x <= x + c->w && y <= mouse_y && mouse_y <= y + c->h ? 1 : 0;
}

void gui_label_position(const gui_component_t *c, int tx, int ty, int addx, int addy, int nw, int *rx,
                        int *ry)
{
    size_t length = c->text ? std::strlen(c->text) : 0;
    // The number of whole characters that fit in the field, at 10 pixels each. "Demo" centred in a
    // button 60 wide at x 10: 6 fit, 4 are used, so the text starts at 10 + 5 * (6 - 4) = 20.
    int chars = nw / 10;
    int n = length < static_cast<size_t>(INT_MAX) ? static_cast<int>(length) : INT_MAX;
    // Text longer than the field counts as exactly filling it, so the centred and right-aligned
    // offsets become 0 instead of negative. The text itself is not cut and runs on past the right
    // edge.
    if (chars < n)
        n = chars;
    int x;
    if (c->textalign == 0)
        x = tx + 3;
    else if (c->textalign == 1)
        x = tx + 5 * (chars - n);
    else
        x = tx + 10 * (chars - n);
    *rx = x + addx;
    *ry = ty + c->h / 2 - 5 + addy;
}

// ---- Drawing helpers ----

static void rectangle(float x0, float y0, float x1, float y1)
{
    // Whether this comes out filled or as an outline depends on the polygon mode the caller has
    // set.
    glBegin(GL_QUADS);
    glVertex2f(x0, y0);
    glVertex2f(x0, y1);
    glVertex2f(x1, y1);
    glVertex2f(x1, y0);
    glEnd();
}

static void componentRectangle(const gui_component_t *c)
{
    rectangle((float)c->x, (float)c->y, (float)c->x + (float)c->w, (float)c->y + (float)c->h);
}

// The white body and black outline shared by the framed kinds; leaves polygons as lines.
static void drawFrame(const gui_component_t *c, int honourPressed)
{
    // Both pushes are undone by endFrame, so each drawFrame needs one endFrame after it or the
    // OpenGL stacks fill up.
    glPushMatrix();
    glPushAttrib(GL_COLOR_BUFFER_BIT);
    glColor3fv(backgroundColor);
    componentRectangle(c);
    if (honourPressed && c->pressed)
        glLineWidth(2.0f);
    glColor3fv(foregroundColor);
    glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    componentRectangle(c);
}

static void endFrame(int resetLineWidth)
{
    // The attribute group that was pushed covers neither line width nor polygon mode, so the pop
    // does not restore them and they are put back by hand.
    if (resetLineWidth)
        glLineWidth(1.0f);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glPopAttrib();
    glPopMatrix();
}

static void drawText(gui_component_t *c, int tx, int ty, int addx, int addy, int nw)
{
    if (!c->text)
        return;
    int rx, ry;
    gui_label_position(c, tx, ty, addx, addy, nw, &rx, &ry);
    // OpenGL takes the text's colour from the current colour at this call, so a colour set
    // afterwards does not affect the string. If the position falls outside the view, the whole
    // string is dropped, not just its hidden part.
    glRasterPos2f((float)rx, (float)ry);
    print_string(c->text);
}

// ---- Label routines ----

void gui_component_draw_label(gui_component_t *c) { drawText(c, c->x, c->y, 0, 0, c->w); }

void gui_component_draw_label3i(gui_component_t *c, int addx, int addy, int nw)
{
    drawText(c, c->x, c->y, addx, addy, nw);
}

void gui_component_draw_label5i(gui_component_t *c, int tx, int ty, int addx, int addy, int nw)
{
    drawText(c, tx, ty, addx, addy, nw);
}

// ---- Per-kind drawing ----

void gui_component_draw_button(gui_component_t *c)
{
    drawFrame(c, 1);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    gui_component_draw_label3i(c, 0, 0, c->w);
    endFrame(1);
}

void gui_component_draw_check_box(gui_component_t *c)
{
    drawFrame(c, 1);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    if (c->selected) {
        float x = (float)c->x, y = (float)c->y, w = (float)c->w, h = (float)c->h;
        // The mark is a cross inset by a fifth. In a 15 x 15 box the inset and the line width are
        // both 3, and the strokes run from (3, 3) to (12, 12) and from (12, 3) to (3, 12),
        // relative to the corner.
        float d = 0.2f * w;
        glLineWidth(0.2f * w);
        glColor3fv(foregroundColor);
        glBegin(GL_LINES);
        glVertex2f(x + d, y + 0.2f * h);
        glVertex2f(x + w - d, y + h - 0.2f * h);
        glVertex2f(x + w - d, y + d);
        glVertex2f(x + d, y + h - d);
        glEnd();
    }
    // The shift by the box's own width puts the text to its right: for the box at x 160 it starts
    // at 160 + 3 + 15 = 178. The field of 100 holds ten characters.
    gui_component_draw_label3i(c, c->w, 0, 100);
    endFrame(1);
}

void gui_component_draw_radio_button(gui_component_t *c)
{
    drawFrame(c, 1);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    if (c->selected) {
        float x = (float)c->x, y = (float)c->y, w = (float)c->w, h = (float)c->h;
        glColor3fv(foregroundColor);
        // A filled block inset by a fifth on each side: 3 to 12 in a 15 x 15 button.
        rectangle(x + 0.2f * w, y + 0.2f * h, x + w - 0.2f * w, y + h - 0.2f * h);
    }
    gui_component_draw_label3i(c, c->w, 0, 100);
    endFrame(1);
}

void gui_component_draw_text_area(gui_component_t *c)
{
    drawFrame(c, 0);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glColor3fv(foregroundColor);
    gui_component_draw_label(c);
    endFrame(0);
}

void gui_component_draw_combo_box(gui_component_t *c)
{
    drawFrame(c, 0);
    float x = (float)c->x, y = (float)c->y, w = (float)c->w, h = (float)c->h;
    // The drop button takes the right fifth. At 100 x 15 the divider stands at 80 and the triangle
    // spans 84 to 96, with its tip pointing down at 90; the label gets the remaining 80.
    float dropButtonX = 0.8f * w;
    float dropButtonW = w - dropButtonX;
    glColor3fv(foregroundColor);
    glBegin(GL_LINES);
    glVertex2f(x + dropButtonX, y);
    glVertex2f(x + dropButtonX, y + h);
    glEnd();
    // The arrow is hollow while the box is selected and solid otherwise. The mode has to be set
    // either way, because drawFrame leaves polygons as lines.
    glPolygonMode(GL_FRONT_AND_BACK, c->selected ? GL_LINE : GL_FILL);
    glBegin(GL_TRIANGLES);
    glVertex2f(x + dropButtonX + 0.2f * dropButtonW, y + 0.8f * h);
    glVertex2f(x + dropButtonX + 0.8f * dropButtonW, y + 0.8f * h);
    glVertex2f(x + dropButtonX + 0.5f * dropButtonW, y + 0.2f * h);
    glEnd();
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    gui_component_draw_label3i(c, 0, 0, (int)(w - dropButtonW));
    endFrame(0);
}

void gui_component_draw_drag_button(gui_component_t *c)
{
    // These pushes stand in for drawFrame, since the body uses the record's own colour; endFrame
    // at the end pops them.
    glPushMatrix();
    glPushAttrib(GL_COLOR_BUFFER_BIT);
    glColor3f(c->red, c->green, c->blue);
    componentRectangle(c);
    glColor3fv(foregroundColor);
    glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    componentRectangle(c);
    gui_component_draw_label3i(c, 0, 0, c->w);
    glColor3fv(resizeColor);
    // Polygons are still drawn as lines here, so both previews are outlines over the component.
    // They follow the pointer without changing the record's position or size.
    if (c->resize) {
        rectangle((float)c->x, (float)c->y, (float)gui_mouse_event.x, (float)c->y + (float)c->h);
    } else if (c->selected) {
        // The offset at which the component was grabbed, from the press position stored by
        // actOnPress. With the component at x 100, pressed at 130 and the pointer now at 180, the
        // outline is drawn at 180 - 30 = 150.
        int sx = c->mousePressedX - c->x;
        int sy = c->mousePressedY - c->y;
        int gx = gui_mouse_event.x - sx;
        int gy = gui_mouse_event.y - sy;
        rectangle((float)gx, (float)gy, (float)gx + (float)c->w, (float)gy + (float)c->h);
        gui_component_draw_label5i(c, gx, gy, 0, 0, c->w);
    }
    endFrame(1);
}

void gui_component_draw(gui_component_t *c)
{
    switch (c->type) {
    case GUI_BUTTON: gui_component_draw_button(c); break;
    case GUI_LABEL: gui_component_draw_label(c); break;
    case GUI_CHECK_BOX: gui_component_draw_check_box(c); break;
    case GUI_TEXT_AREA: gui_component_draw_text_area(c); break;
    case GUI_COMBO_BOX: gui_component_draw_combo_box(c); break;
    case GUI_RADIO_BUTTON: gui_component_draw_radio_button(c); break;
    case GUI_DRAG_BUTTON: gui_component_draw_drag_button(c); break;
    default: break;
    }
}

// ==== Menu screen ====

static void fillComponent(int index, int x, int y, int w, int h, int type, const char *text)
{
    gui_component_t *c = &menu_component[index];
    gui_component_set_dimension4i(c, x, y, w, h);
    gui_component_set_type(c, type);
    gui_component_set_text(c, text);
}

void menu_init_components(void)
{
    init_gui_mouse(&gui_mouse_event);
    // Every slot is reset before any is filled, so 1, 2, 3 and 8 stay empty: kind 0, which draws
    // nothing.
    for (int i = 0; i < GUI_COMPONENT_COUNT; ++i)
        gui_component_init(&menu_component[i]);

    fillComponent(0, 10, 100, 15, 15, GUI_RADIO_BUTTON, "1024x768");
    menu_component[0].selected = 1;
    fillComponent(4, 10, 10, 60, 25, GUI_BUTTON, "Demo");
    menu_component[4].textalign = 1;
    fillComponent(5, 80, 10, 60, 25, GUI_BUTTON, "Die");
    menu_component[5].textalign = 1;
    fillComponent(6, 160, 100, 15, 15, GUI_CHECK_BOX, "fullscreen");
    menu_component[6].selected = 1;
    fillComponent(7, 160, 80, 15, 15, GUI_CHECK_BOX, "music");
    menu_component[7].selected = 1;

    // Without this reset, a second run of the menu would end at once on the old menu_done.
    mouseSelectedcomponent = -1;
    menu_done = 0;
}

void menu_draw_frame(void)
{
    glEnable(GL_LINE_SMOOTH);
    glHint(GL_LINE_SMOOTH_HINT, GL_NICEST);
    glClearColor(1.0f, 1.0f, 1.0f, 1.0f);
    glLineWidth(1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // The components lie in one plane and rely on drawing order: body, then outline, then text.
    // draw_menu turns the depth test on again after each frame.
    glDisable(GL_DEPTH_TEST);

    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // One unit equals one window pixel, so the table's coordinates and the mouse position can be
    // compared directly.
    glOrtho(0.0, (double)menu_window_width, 0.0, (double)menu_window_height, 0.0, 1.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();

    for (int i = 0; i < GUI_COMPONENT_COUNT; ++i)
        gui_component_draw(&menu_component[i]);
}

// The top row 0 becomes 130 and the bottom row 129 becomes 1.
int menu_mouse_y_from_window(int windowY) { return menu_window_height - windowY; }

static int componentUnderMouse(int x, int y)
{
    // Where components overlap, the lowest index wins.
    for (int i = 0; i < GUI_COMPONENT_COUNT; ++i)
        if (gui_component_mouse_entered(&menu_component[i], x, y))
            return i;
    return -1;
}

static void actOnPress(int mouseActioncomponent)
{
    if (mouseActioncomponent == -1) {
        mouseSelectedcomponent = -1;
        return;
    }
    gui_component_t *c = &menu_component[mouseActioncomponent];
    // Recorded for presses of any mouse button; the drag button's outline is placed from it.
    c->mousePressedX = gui_mouse_event.x;
    c->mousePressedY = gui_mouse_event.y;
    // The latch lets one left press act once: a second press without a release in between changes
    // nothing. Other buttons only record which component was pressed.
    if (button_press == BUTTON_LEFT_PRESS && gui_mouse_event.left == 0) {
        switch (c->type) {
        case GUI_CHECK_BOX:
        case GUI_COMBO_BOX:
            c->selected = !c->selected;
            break;
        case GUI_RADIO_BUTTON:
            // Set, not toggled, so clicking the chosen button again leaves it chosen and the group
            // is never emptied by a click.
            c->selected = 1;
            // Only the first six slots take part in radio groups.
            for (int i = 0; i <= 5; ++i) {
                gui_component_t *other = &menu_component[i];
                if (i != mouseActioncomponent && other->type == GUI_RADIO_BUTTON &&
                    other->radioGroup == c->radioGroup)
                    other->selected = 0;
            }
            break;
        default:
            // Buttons, and any kind not handled above, make the final choice. The flag left at 1
            // tells the caller which one was pressed; draw_menu's loop stops on the press, before
            // a release could clear it.
            c->selected = 1;
            menu_done = 1;
            break;
        }
        gui_mouse_event.left = 1;
    }
    mouseSelectedcomponent = mouseActioncomponent;
}

static void actOnRelease(void)
{
    if (button_press != BUTTON_LEFT_PRESS || gui_mouse_event.left != 1)
        return;
    if (mouseSelectedcomponent != -1) {
        gui_component_t *c = &menu_component[mouseSelectedcomponent];
        // Radio buttons and check boxes carry a setting that must survive the release; the other
        // kinds lose their selection when the left button comes up.
        if (c->type != GUI_RADIO_BUTTON && c->type != GUI_CHECK_BOX)
            c->selected = 0;
    }
    gui_mouse_event.left = 0;
}

int menu_handle_event(const SDL_Event *event, int mouse_x, int mouse_y)
{
    // Cleared on each call so that the previous frame's key or button cannot act again when this
    // event is of another kind, or null.
    event_type = EVENT_NONE;
    button_press = 0;
    key_press = 0;

    gui_mouse_event.x = mouse_x;
    gui_mouse_event.y = mouse_y;
    int mouseActioncomponent = componentUnderMouse(mouse_x, mouse_y);

    if (event) {
        switch (event->type) {
        case SDL_QUIT:
            event_type = EVENT_CLOSE;
            break;
        case SDL_KEYDOWN:
            event_type = EVENT_KEY;
            if (event->key.keysym.sym == SDLK_RETURN)
                key_press = KEY_RETURN;
            else if (event->key.keysym.sym == SDLK_ESCAPE)
                key_press = KEY_ESCAPE;
            break;
        case SDL_MOUSEBUTTONDOWN:
            event_type = EVENT_PRESS;
            if (event->button.button == SDL_BUTTON_LEFT)
                button_press = BUTTON_LEFT_PRESS;
            mouseSelectedcomponent = mouseActioncomponent;
            break;
        case SDL_MOUSEBUTTONUP:
            event_type = EVENT_RELEASE;
            if (event->button.button == SDL_BUTTON_LEFT)
                button_press = BUTTON_LEFT_PRESS;
            break;
        default:
            break;
        }
    }

    switch (event_type) {
    case EVENT_CLOSE:
        // Closing the window and Escape both count as pressing the quit button, so the caller has
        // one flag to check for all three.
        menu_component[5].selected = 1;
        menu_done = 1;
        break;
    case EVENT_KEY:
        if (key_press == KEY_ESCAPE) {
            menu_component[5].selected = 1;
            menu_done = 1;
        } else if (key_press == KEY_RETURN) {
            // Return counts as pressing the start button, with the other settings taken as they
            // stand. Other keys change nothing.
            menu_component[4].selected = 1;
            menu_done = 1;
        }
        break;
    case EVENT_PRESS:
        actOnPress(mouseActioncomponent);
        break;
    case EVENT_RELEASE:
        actOnRelease();
        break;
    default:
        break;
    }
    return menu_done;
}

void draw_menu(void)
{
    debugNote("SDL menu initialization...");
    // SDL reads this variable when it opens the window, so it has to be set before
    // SDL_SetVideoMode.
    setenv("SDL_VIDEO_CENTERED", "1", 1);
    // Video and audio separately: a machine without a sound device must still get the menu.
    SDL_Init(SDL_INIT_VIDEO);
    SDL_InitSubSystem(SDL_INIT_AUDIO);
    // No display: no menu to wait at. Nothing is chosen; the show's window then reports it.
    if (!windowDisplayReached())
        return;
    SDL_WM_SetCaption("QOR", nullptr);
    const SDL_VideoInfo *info = SDL_GetVideoInfo();
    // The desktop's own colour depth, asked for before a video mode is set. The fallback 0 also
    // makes SDL use the current depth.
    int depth = info && info->vfmt ? info->vfmt->BitsPerPixel : 0;
    if (!SDL_SetVideoMode(menu_window_width, menu_window_height, depth, SDL_OPENGL)) {
        // Without a window there is no choice to make: the switches decide.
        debugError("The menu window could not be opened: %s", SDL_GetError());
        return;
    }
    // Display lists belong to an OpenGL context, so this has to follow the successful
    // SDL_SetVideoMode.
    make_raster_font();
    menu_init_components();

    // A frame is drawn when an event may have changed it; in between the loop waits for the next
    // event instead of drawing the same frame a thousand times a second.
    while (!menu_done) {
        // Drawing comes before waiting, so the menu is visible before the first event arrives.
        menu_draw_frame();
        glEnable(GL_DEPTH_TEST);
        SDL_GL_SwapBuffers();

        SDL_Event event;
        // Blocks until an event arrives. It returns 0 on an error, and the handler then gets null
        // and only updates the mouse position.
        int hasEvent = SDL_WaitEvent(&event);
        int windowX = 0, windowY = 0;
        SDL_GetMouseState(&windowX, &windowY);
        menu_handle_event(hasEvent ? &event : nullptr, windowX, menu_mouse_y_from_window(windowY));
    }
}
