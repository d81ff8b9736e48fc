// The menu's widget kit without a window: text placement, hit tests, default sizes, setters,
// the component table's bounds and the rules of the menu loop fed with events.
#include <SDL.h>
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "system/ui/window/menu.h"

// Checks the menu kit by calling its functions directly with hand-built components and synthetic
// SDL events. The earlier tests set up components through component() or the plain setters and
// compare the results with tables of expected numbers. The later ones pass frames, each an
// optional event plus a mouse position, to menu_handle_event and then read the selected flags back
// from the component table. That table and gui_mouse_event are state shared between tests, so the
// loop tests begin with menu_init_components. Positions count y up from the bottom, while button
// events carry y from the top as SDL does.
static gui_component_t component(int type, int x, int y, int w, int h, const char *text, int align)
{
    gui_component_t c{};
    // Init has to come before the setters because it zeroes the type, position, size and alignment
    // that they fill in.
    gui_component_init(&c);
    gui_component_set_type(&c, type);
    // The four-value setter gives an explicit size, so cases can use boxes that differ from the
    // default of their kind, such as a 60 x 25 button instead of 50 x 20.
    gui_component_set_dimension4i(&c, x, y, w, h);
    gui_component_set_text(&c, text);
    c.textalign = align;
    return c;
}

// ---- Text placement ----

struct PlacementCase {
    const char *name;
    int type, x, y, w, h;
    // May be null, which must place exactly like an empty string.
    const char *text;
    // 0 is left and 1 is centred; the cases with 2, 7 and -1 all expect right alignment.
    int align;
    // Which routine: 0 label (own box), 3 label3i, 5 label5i.
    int routine, tx, ty, addx, addy, nw;
    // Expected raster position of the first character, in the same coordinates as the box.
    int rx, ry;
};

// The numbers follow from 10-pixel character cells. "Demo" in a field of 60 leaves 6 - 4 = 2 free
// cells: centred shifts by half of that, 10 + 10 = 20, and right by all of it, 10 + 20 = 30. "Die"
// leaves 3, so centring shifts by 15 pixels, a cell and a half. Left alignment adds a fixed 3
// pixels. Text wider than its field gets no shift instead of a negative one. Vertically, (25 - 10)
// / 2 = 7 gives 10 + 7 = 17.
TEST(MenuKit, LabelPlacementTable)
{
    const PlacementCase cases[] = {
        {"Demo button centred", GUI_BUTTON, 10, 10, 60, 25, "Demo", 1, 3, 0, 0, 0, 0, 60, 20, 17},
        {"Demo button left", GUI_BUTTON, 10, 10, 60, 25, "Demo", 0, 3, 0, 0, 0, 0, 60, 13, 17},
        {"Demo button right", GUI_BUTTON, 10, 10, 60, 25, "Demo", 2, 3, 0, 0, 0, 0, 60, 30, 17},
        {"align 7 counts as right", GUI_BUTTON, 10, 10, 60, 25, "Demo", 7, 3, 0, 0, 0, 0, 60, 30, 17},
        {"align -1 counts as right", GUI_BUTTON, 10, 10, 60, 25, "Demo", -1, 3, 0, 0, 0, 0, 60, 30, 17},
        {"Die button centred", GUI_BUTTON, 80, 10, 60, 25, "Die", 1, 3, 0, 0, 0, 0, 60, 95, 17},
        {"check box text", GUI_CHECK_BOX, 160, 100, 15, 15, "fullscreen", 0, 3, 0, 0, 15, 0, 100, 178, 102},
        {"music text", GUI_CHECK_BOX, 160, 80, 15, 15, "music", 0, 3, 0, 0, 15, 0, 100, 178, 82},
        {"radio text", GUI_RADIO_BUTTON, 10, 100, 15, 15, "1024x768", 0, 3, 0, 0, 15, 0, 100, 28, 102},
        {"12 chars in 60 centred: no shift", GUI_BUTTON, 10, 10, 60, 25, "abcdefghijkl", 1, 3, 0, 0, 0, 0, 60,
         10, 17},
        {"12 chars in 60 right: no shift", GUI_BUTTON, 10, 10, 60, 25, "abcdefghijkl", 2, 3, 0, 0, 0, 0, 60, 10,
         17},
        {"odd field width 65 keeps 6 cells", GUI_BUTTON, 0, 0, 65, 20, "ab", 1, 3, 0, 0, 0, 0, 65, 20, 5},
        {"label uses own width", GUI_LABEL, 5, 5, 100, 15, "abc", 2, 0, 0, 0, 0, 0, 0, 75, 7},
        {"text area centred", GUI_TEXT_AREA, 0, 0, 300, 200, "hello", 1, 0, 0, 0, 0, 0, 0, 125, 95},
        {"label5i replaces position", GUI_DRAG_BUTTON, 10, 10, 50, 20, "ab", 1, 5, 100, 40, 0, 0, 50, 115, 45},
        {"label5i adds shift", GUI_DRAG_BUTTON, 10, 10, 50, 20, "ab", 0, 5, 100, 40, 2, -3, 50, 105, 42},
        {"combo field 80 of 100", GUI_COMBO_BOX, 0, 0, 100, 15, "ab", 2, 3, 0, 0, 0, 0, 80, 60, 2},
        {"empty text centred", GUI_BUTTON, 10, 10, 60, 25, "", 1, 3, 0, 0, 0, 0, 60, 40, 17},
        {"null text as empty", GUI_BUTTON, 10, 10, 60, 25, nullptr, 2, 3, 0, 0, 0, 0, 60, 70, 17},
        {"zero field", GUI_BUTTON, 10, 10, 60, 25, "Demo", 1, 3, 0, 0, 0, 0, 0, 10, 17},
        {"odd height rounds down", GUI_BUTTON, 0, 0, 60, 15, "x", 0, 3, 0, 0, 0, 0, 60, 3, 2},
    };
    for (const PlacementCase &k : cases) {
        gui_component_t c = component(k.type, k.x, k.y, k.w, k.h, k.text, k.align);
        // No case expects -999, so an output that the routine fails to write shows up as a
        // mismatch.
        int rx = -999, ry = -999;
        // The routines differ in what they pass on: a label uses its own position and width with
        // no shift, 3 adds a shift and a separate field width, and 5 replaces the position as
        // well. With position (100, 40) and shift (2, -3), left-aligned text lands at 100 + 2 + 3
        // = 105 and 40 - 3 + 5 = 42.
        if (k.routine == 0)
            gui_label_position(&c, c.x, c.y, 0, 0, c.w, &rx, &ry);
        else if (k.routine == 3)
            gui_label_position(&c, c.x, c.y, k.addx, k.addy, k.nw, &rx, &ry);
        else
            gui_label_position(&c, k.tx, k.ty, k.addx, k.addy, k.nw, &rx, &ry);
        EXPECT_EQ(rx, k.rx) << k.name;
        EXPECT_EQ(ry, k.ry) << k.name;
    }
}

TEST(MenuKit, PlacementOfHugeTextDoesNotOverflow)
{
    // The component keeps just the pointer to these characters, so the string must outlive c.
    std::string text(100000, 'x');
    gui_component_t c = component(GUI_BUTTON, 0, 0, INT_MAX, 20, text.c_str(), 2);
    int rx = 0, ry = 0;
    gui_label_position(&c, 0, 0, 0, 0, INT_MAX, &rx, &ry);
    // Whole cells are counted before multiplying: 214748364 cells fit in INT_MAX pixels, less
    // 100000 characters leaves 214648364, and ten times that is 2146483640, still within int. The
    // expected value is written in the same order so that it does not overflow either.
    EXPECT_EQ(rx, 10 * (INT_MAX / 10 - 100000));
    EXPECT_EQ(ry, 5);
}

// ---- Hit test ----

TEST(MenuKit, HitTestEdgesAreInclusive)
{
    // Both ends belong to the box, so a width of 15 at x = 10 accepts 10 to 25, which is 16 pixel
    // columns.
    gui_component_t c = component(GUI_CHECK_BOX, 10, 100, 15, 15, "x", 0);
    struct {
        int x, y, inside;
    } points[] = {
        {10, 100, 1}, {25, 115, 1}, {10, 115, 1}, {25, 100, 1}, {17, 107, 1}, // corners and middle
        {26, 100, 0}, {10, 99, 0},  {9, 107, 0},  {17, 116, 0}, {26, 116, 0}, // one past each edge
        {9, 99, 0},   {-10, -10, 0},
    };
    for (const auto &p : points)
        EXPECT_EQ(gui_component_mouse_entered(&c, p.x, p.y), p.inside) << "(" << p.x << ", " << p.y << ")";
}

// With width and height 0 the inclusive ranges shrink to 0..0, so an unused slot still answers at
// (0, 0). Code that scans the table has to allow for that.
TEST(MenuKit, HitTestOfEmptySlotIsItsOriginOnly)
{
    gui_component_t c{};
    gui_component_init(&c);
    EXPECT_EQ(gui_component_mouse_entered(&c, 0, 0), 1);
    EXPECT_EQ(gui_component_mouse_entered(&c, 1, 0), 0);
    EXPECT_EQ(gui_component_mouse_entered(&c, 0, 1), 0);
}

TEST(MenuKit, HitTestAtTheIntLimitDoesNotOverflow)
{
    // x + w would be INT_MAX + 45, beyond int. The far edge must therefore be compared without
    // forming that sum in int, or a point on the box could be reported as outside.
    gui_component_t c = component(GUI_BUTTON, INT_MAX - 5, INT_MAX - 5, 50, 20, "x", 0);
    EXPECT_EQ(gui_component_mouse_entered(&c, INT_MAX, INT_MAX), 1);
    // One pixel left of the box, to show that the near edge still holds at these values.
    EXPECT_EQ(gui_component_mouse_entered(&c, INT_MAX - 6, INT_MAX), 0);
}

// ---- Defaults and setters ----

TEST(MenuKit, DefaultSizePerKind)
{
    struct {
        int type, w, h;
    } kinds[] = {
        {GUI_BUTTON, 50, 20},       {GUI_LABEL, 100, 15},        {GUI_CHECK_BOX, 15, 15},
        {GUI_TEXT_AREA, 300, 200},  {GUI_COMBO_BOX, 100, 15},    {GUI_RADIO_BUTTON, 15, 15},
        {GUI_DRAG_BUTTON, 50, 20},  {0, 7, 9},                   {8, 7, 9},
        {-1, 7, 9},
    };
    for (const auto &k : kinds) {
        gui_component_t c{};
        gui_component_init(&c);
        // Places a recognisable 7 x 9 size first. Types without a default, here 0, 8 and -1, must
        // leave it untouched, while the known kinds must overwrite it.
        gui_component_set_dimension4i(&c, 1, 2, 7, 9);
        gui_component_set_type(&c, k.type);
        // The two-value setter takes just a position; the size comes from the kind, so the type
        // must be set before the final size is read.
        gui_component_set_dimension2i(&c, 33, 44);
        EXPECT_EQ(c.x, 33) << "type " << k.type;
        EXPECT_EQ(c.y, 44) << "type " << k.type;
        EXPECT_EQ(c.w, k.w) << "type " << k.type;
        EXPECT_EQ(c.h, k.h) << "type " << k.type;
    }
}

// Every field is given a non-default value first, so a field that init skips can be told from one
// that it resets. Text and press position are outside its reach: a caller reusing a component has
// to reset those itself.
TEST(MenuKit, InitSetsDefaultsAndKeepsTextAndPressPosition)
{
    gui_component_t c;
    c.resize = c.pressed = c.selected = 5;
    c.visible = c.enabled = 0;
    c.x = c.y = c.w = c.h = c.type = c.radioGroup = c.textalign = 9;
    c.mousePressedX = 31;
    c.mousePressedY = 32;
    c.red = c.green = c.blue = 0.5f;
    c.text = "kept";
    gui_component_init(&c);
    EXPECT_EQ(c.resize, 0);
    EXPECT_EQ(c.pressed, 0);
    EXPECT_EQ(c.selected, 0);
    EXPECT_EQ(c.visible, 1);
    EXPECT_EQ(c.enabled, 1);
    EXPECT_EQ(c.x + c.y + c.w + c.h + c.type + c.radioGroup + c.textalign, 0);
    EXPECT_EQ(c.red + c.green + c.blue, 0.0f);
    EXPECT_STREQ(c.text, "kept");
    EXPECT_EQ(c.mousePressedX, 31);
    EXPECT_EQ(c.mousePressedY, 32);

    gui_mouse_t m{1, 2, 3, 4, 5};
    init_gui_mouse(&m);
    EXPECT_EQ(m.middle + m.right + m.left + m.x + m.y, 0);
}

// Setting the drag button type overwrites a colour chosen earlier, so a custom colour for that
// kind must be set after the type. The range runs past the known kinds at both ends to show that
// unknown types are stored as given and change no colour.
TEST(MenuKit, DragButtonTypeSetsItsColourOtherKindsKeepTheirs)
{
    for (int type = -1; type <= 8; ++type) {
        gui_component_t c{};
        gui_component_init(&c);
        gui_component_set_color(&c, 0.1f, 0.2f, 0.3f);
        gui_component_set_type(&c, type);
        EXPECT_EQ(c.type, type);
        if (type == GUI_DRAG_BUTTON) {
            EXPECT_FLOAT_EQ(c.red, 0.8f);
            EXPECT_FLOAT_EQ(c.green, 0.0f);
            EXPECT_FLOAT_EQ(c.blue, 0.0f);
        } else {
            EXPECT_FLOAT_EQ(c.red, 0.1f) << "type " << type;
            EXPECT_FLOAT_EQ(c.green, 0.2f) << "type " << type;
            EXPECT_FLOAT_EQ(c.blue, 0.3f) << "type " << type;
        }
    }
}

TEST(MenuKit, SetTextStoresThePointerNotACopy)
{
    char text[] = "abc";
    gui_component_t c{};
    gui_component_set_text(&c, text);
    // Compares addresses, not characters. The caller owns the text and must keep it alive and
    // unmoved for as long as the component may be drawn or measured.
    EXPECT_EQ(c.text, text);
}

// ---- The component table ----

TEST(MenuKit, TableHasNineSlotsAndRefusesOtherIndices)
{
    for (int i = 0; i < 9; ++i) {
        ASSERT_NE(get_gui_component(i), nullptr) << i;
        // A difference of one element between neighbours shows that the slots form one contiguous
        // array.
        if (i > 0)
            EXPECT_EQ(get_gui_component(i) - get_gui_component(i - 1), 1) << i;
    }
    // Indices on both sides of 0..8 give null, so callers that compute an index must check the
    // result before using it.
    for (int i : {-1, 9, 10, -100, INT_MAX, INT_MIN})
        EXPECT_EQ(get_gui_component(i), nullptr) << i;
}

// Slots 0 and 4 to 7 are filled; 1, 2, 3 and 8 stay at type 0 with zero size, though visible and
// enabled like the rest. Other tests borrow these spare slots, so filling one here would affect
// them.
TEST(MenuKit, TableAfterSetUp)
{
    // Dirty the table first: the set-up must reset every slot.
    for (int i = 0; i < 9; ++i) {
        gui_component_t *c = get_gui_component(i);
        c->selected = c->pressed = c->resize = 1;
        c->radioGroup = 3;
    }
    menu_init_components();
    struct {
        int type;
        const char *text;
        int x, y, w, h, align, selected;
    } expected[9] = {
        {GUI_RADIO_BUTTON, "1024x768", 10, 100, 15, 15, 0, 1},
        {0, nullptr, 0, 0, 0, 0, 0, 0},
        {0, nullptr, 0, 0, 0, 0, 0, 0},
        {0, nullptr, 0, 0, 0, 0, 0, 0},
        {GUI_BUTTON, "Demo", 10, 10, 60, 25, 1, 0},
        {GUI_BUTTON, "Die", 80, 10, 60, 25, 1, 0},
        {GUI_CHECK_BOX, "fullscreen", 160, 100, 15, 15, 0, 1},
        {GUI_CHECK_BOX, "music", 160, 80, 15, 15, 0, 1},
        {0, nullptr, 0, 0, 0, 0, 0, 0},
    };
    for (int i = 0; i < 9; ++i) {
        const gui_component_t *c = get_gui_component(i);
        EXPECT_EQ(c->type, expected[i].type) << i;
        if (expected[i].text) {
            EXPECT_STREQ(c->text, expected[i].text) << i;
        } else {
            EXPECT_EQ(c->text, nullptr) << i;
        }
        EXPECT_EQ(c->x, expected[i].x) << i;
        EXPECT_EQ(c->y, expected[i].y) << i;
        EXPECT_EQ(c->w, expected[i].w) << i;
        EXPECT_EQ(c->h, expected[i].h) << i;
        EXPECT_EQ(c->textalign, expected[i].align) << i;
        EXPECT_EQ(c->selected, expected[i].selected) << i;
        EXPECT_EQ(c->visible, 1) << i;
        EXPECT_EQ(c->enabled, 1) << i;
        EXPECT_EQ(c->pressed, 0) << i;
        EXPECT_EQ(c->resize, 0) << i;
        EXPECT_EQ(c->radioGroup, 0) << i;
    }
}

// The flip is 130 minus the window row, so rows 0 to 129 become 130 down to 1. No row inside the
// window gives 0.
TEST(MenuKit, MouseFlipCountsFromTheBottom)
{
    EXPECT_EQ(menu_mouse_y_from_window(0), 130);   // top-left pixel
    EXPECT_EQ(menu_mouse_y_from_window(129), 1);   // bottom-left pixel
    EXPECT_EQ(menu_mouse_y_from_window(65), 65);
}

// ---- The menu loop's rules, fed one event per frame ----

static SDL_Event keyDown(SDLKey key)
{
    // SDL_Event is a union, so the type set through e and the one set through e.key occupy the
    // same place. The braces leave the remaining fields zero.
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.type = SDL_KEYDOWN;
    e.key.state = SDL_PRESSED;
    e.key.keysym.sym = key;
    return e;
}

static SDL_Event keyUp(SDLKey key)
{
    SDL_Event e = keyDown(key);
    e.type = e.key.type = SDL_KEYUP;
    e.key.state = SDL_RELEASED;
    return e;
}

// Takes y counted from the bottom, like the rest of the tests, and converts it for the event.
static SDL_Event button(Uint8 type, Uint8 which, int x, int y)
{
    SDL_Event e{};
    e.type = type;
    e.button.type = type;
    e.button.button = which;
    e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.button.x = (Uint16)x;
    // Undoes the menu's flip: y = 20 is stored as row 110, which menu_mouse_y_from_window turns
    // back into 20.
    e.button.y = (Uint16)(130 - y);
    return e;
}

static SDL_Event quitEvent(void)
{
    SDL_Event e{};
    e.type = SDL_QUIT;
    return e;
}

// Carries no coordinates; the position of the frame is what tells the menu where the mouse is.
static SDL_Event motion(void)
{
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    return e;
}

// One frame: the event (or none) with the mouse at (x, y), y up.
struct Frame {
    bool hasEvent;
    SDL_Event event;
    int x, y;
};

// The position is given apart from the event because menu_handle_event receives it as separate
// arguments.
static Frame at(const SDL_Event &e, int x, int y) { return Frame{true, e, x, y}; }
static Frame idle(int x, int y) { return Frame{false, SDL_Event{}, x, y}; }

// Result of the last call followed by the selected flags of slots 0, 4, 5, 6 and 7. A menu that
// nobody touched reads {0, 1, 0, 0, 1, 1}: the radio button and both check boxes start selected.
struct Outcome {
    int done, radio, demo, die, fullscreen, music;
};

static Outcome run(const std::vector<Frame> &frames, int stopAfter = -1)
{
    // Some cases end with the left button still held. Each run therefore relies on this set-up to
    // release the latch as well as to reset the slots; otherwise the first press of the next case
    // would be ignored.
    menu_init_components();
    int done = 0;
    int n = 0;
    for (const Frame &f : frames) {
        // A frame without an event is passed as null, which the menu must accept as nothing having
        // happened.
        done = menu_handle_event(f.hasEvent ? &f.event : nullptr, f.x, f.y);
        // Frames after the one that ends the menu are not delivered, as in a loop that stops on a
        // non-zero result. The default stopAfter of -1 never matches, since n is at least 1 here.
        if (++n == stopAfter || done)
            break;
    }
    return Outcome{done, get_gui_component(0)->selected, get_gui_component(4)->selected,
                   get_gui_component(5)->selected, get_gui_component(6)->selected,
                   get_gui_component(7)->selected};
}

// Points inside the components (window pixels, y up).
static const int DEMO_X = 40, DEMO_Y = 20;
// Inside the box from (80, 10) to (140, 35). The points below sit 7 pixels in from the lower left
// corner of their 15-pixel boxes, for example 160 + 7 = 167.
static const int DIE_X = 110, DIE_Y = 20;
static const int FULL_X = 167, FULL_Y = 107;
static const int MUSIC_X = 167, MUSIC_Y = 87;
static const int RADIO_X = 17, RADIO_Y = 107;

// Toggling happens on the press and the latch blocks further left presses until the release. In
// the held-button case fullscreen goes from 1 to 0 on the first press, and the second finds the
// latch set and leaves it at 0; a release in between would let it return to 1. Demo and Die end
// the menu on the press itself, and Return, Escape and the close request reach the same result by
// selecting slot 4 or 5.
TEST(MenuLoop, RulesTable)
{
    const Uint8 D = SDL_MOUSEBUTTONDOWN, U = SDL_MOUSEBUTTONUP, L = SDL_BUTTON_LEFT, R = SDL_BUTTON_RIGHT;
    struct Case {
        const char *name;
        // Delivered in order to one freshly set-up menu, so later frames see the latch and
        // selections left by earlier ones.
        std::vector<Frame> frames;
        Outcome expected;
    } cases[] = {
        {"left press on Demo ends on the press",
         {at(button(D, L, DEMO_X, DEMO_Y), DEMO_X, DEMO_Y)}, {1, 1, 1, 0, 1, 1}},
        {"left press on Die", {at(button(D, L, DIE_X, DIE_Y), DIE_X, DIE_Y)}, {1, 1, 0, 1, 1, 1}},
        {"Demo's corner pixel (10, 10) counts", {at(button(D, L, 10, 10), 10, 10)}, {1, 1, 1, 0, 1, 1}},
        {"Demo's far corner (70, 35) counts", {at(button(D, L, 70, 35), 70, 35)}, {1, 1, 1, 0, 1, 1}},
        {"Escape quits", {at(keyDown(SDLK_ESCAPE), 0, 130)}, {1, 1, 0, 1, 1, 1}},
        {"Return starts", {at(keyDown(SDLK_RETURN), 0, 130)}, {1, 1, 1, 0, 1, 1}},
        {"close request quits", {at(quitEvent(), DEMO_X, DEMO_Y)}, {1, 1, 0, 1, 1, 1}},
        {"other keys and key releases do nothing",
         {at(keyDown(SDLK_a), 0, 130), at(keyDown(SDLK_SPACE), 0, 130), at(keyUp(SDLK_RETURN), 0, 130),
          at(keyUp(SDLK_ESCAPE), 0, 130), idle(0, 130)},
         {0, 1, 0, 0, 1, 1}},
        {"right click on Demo changes nothing",
         {at(button(D, R, DEMO_X, DEMO_Y), DEMO_X, DEMO_Y), at(button(U, R, DEMO_X, DEMO_Y), DEMO_X, DEMO_Y)},
         {0, 1, 0, 0, 1, 1}},
        {"motion over Demo changes nothing",
         {at(motion(), DEMO_X, DEMO_Y), at(motion(), DIE_X, DIE_Y), idle(DEMO_X, DEMO_Y)},
         {0, 1, 0, 0, 1, 1}},
        {"click on the word music changes nothing",
         {at(button(D, L, 200, 87), 200, 87), at(button(U, L, 200, 87), 200, 87)}, {0, 1, 0, 0, 1, 1}},
        {"one pixel right of the music box changes nothing",
         {at(button(D, L, 176, 87), 176, 87), at(button(U, L, 176, 87), 176, 87)}, {0, 1, 0, 0, 1, 1}},
        {"click music then Return: start muted",
         {at(button(D, L, MUSIC_X, MUSIC_Y), MUSIC_X, MUSIC_Y), at(button(U, L, MUSIC_X, MUSIC_Y), MUSIC_X, MUSIC_Y),
          at(keyDown(SDLK_RETURN), MUSIC_X, MUSIC_Y)},
         {1, 1, 1, 0, 1, 0}},
        {"click fullscreen twice: ticked again",
         {at(button(D, L, FULL_X, FULL_Y), FULL_X, FULL_Y), at(button(U, L, FULL_X, FULL_Y), FULL_X, FULL_Y),
          at(button(D, L, FULL_X, FULL_Y), FULL_X, FULL_Y), at(button(U, L, FULL_X, FULL_Y), FULL_X, FULL_Y)},
         {0, 1, 0, 0, 1, 1}},
        {"click fullscreen once",
         {at(button(D, L, FULL_X, FULL_Y), FULL_X, FULL_Y), at(button(U, L, FULL_X, FULL_Y), FULL_X, FULL_Y)},
         {0, 1, 0, 0, 0, 1}},
        {"held button: a second press without release does not toggle again",
         {at(button(D, L, FULL_X, FULL_Y), FULL_X, FULL_Y), idle(FULL_X, FULL_Y),
          at(button(D, L, FULL_X, FULL_Y), FULL_X, FULL_Y)},
         {0, 1, 0, 0, 0, 1}},
        {"held on a box, a press on Demo is ignored until the release",
         {at(button(D, L, FULL_X, FULL_Y), FULL_X, FULL_Y), at(button(D, L, DEMO_X, DEMO_Y), DEMO_X, DEMO_Y)},
         {0, 1, 0, 0, 0, 1}},
        {"press on a box, release elsewhere: the box keeps its new state",
         {at(button(D, L, FULL_X, FULL_Y), FULL_X, FULL_Y), at(motion(), 300, 20), at(button(U, L, 300, 20), 300, 20)},
         {0, 1, 0, 0, 0, 1}},
        {"press outside every component then left release: nothing",
         {at(button(D, L, 300, 60), 300, 60), at(button(U, L, 300, 60), 300, 60)}, {0, 1, 0, 0, 1, 1}},
        {"radio, alone in its group, stays selected",
         {at(button(D, L, RADIO_X, RADIO_Y), RADIO_X, RADIO_Y), at(button(U, L, RADIO_X, RADIO_Y), RADIO_X, RADIO_Y),
          at(button(D, L, RADIO_X, RADIO_Y), RADIO_X, RADIO_Y)},
         {0, 1, 0, 0, 1, 1}},
        {"mouse at the top-left (0, 130) hits nothing",
         {at(button(D, L, 0, 130), 0, 130), at(button(U, L, 0, 130), 0, 130)}, {0, 1, 0, 0, 1, 1}},
        {"no events: the menu waits", {idle(DEMO_X, DEMO_Y), idle(DEMO_X, DEMO_Y)}, {0, 1, 0, 0, 1, 1}},
    };
    for (const Case &k : cases) {
        Outcome o = run(k.frames);
        EXPECT_EQ(o.done, k.expected.done) << k.name;
        EXPECT_EQ(o.radio, k.expected.radio) << k.name;
        EXPECT_EQ(o.demo, k.expected.demo) << k.name;
        EXPECT_EQ(o.die, k.expected.die) << k.name;
        EXPECT_EQ(o.fullscreen, k.expected.fullscreen) << k.name;
        EXPECT_EQ(o.music, k.expected.music) << k.name;
    }
}

TEST(MenuLoop, PressRecordsThePositionAndTheLatch)
{
    menu_init_components();
    SDL_Event down = button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, FULL_X, FULL_Y);
    menu_handle_event(&down, FULL_X, FULL_Y);
    EXPECT_EQ(gui_mouse_event.left, 1);
    EXPECT_EQ(gui_mouse_event.x, FULL_X);
    EXPECT_EQ(gui_mouse_event.y, FULL_Y);
    EXPECT_EQ(get_gui_component(6)->mousePressedX, FULL_X);
    EXPECT_EQ(get_gui_component(6)->mousePressedY, FULL_Y);
    // A right press records the position too but leaves the latch and the state alone.
    SDL_Event right = button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, MUSIC_X, MUSIC_Y);
    // The position passed here is one pixel off the one in the event, and the passed one is what
    // gets recorded. (168, 88) is still inside the music box, and the left latch from the first
    // press does not stop the right press from being recorded.
    menu_handle_event(&right, MUSIC_X + 1, MUSIC_Y + 1);
    EXPECT_EQ(get_gui_component(7)->mousePressedX, MUSIC_X + 1);
    EXPECT_EQ(get_gui_component(7)->mousePressedY, MUSIC_Y + 1);
    EXPECT_EQ(get_gui_component(7)->selected, 1);
    SDL_Event up = button(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, MUSIC_X, MUSIC_Y);
    menu_handle_event(&up, MUSIC_X, MUSIC_Y);
    EXPECT_EQ(gui_mouse_event.left, 0);
    // The right press made the music box the selected component; being a check box, the left
    // release leaves it ticked.
    EXPECT_EQ(get_gui_component(7)->selected, 1);
    // Slot 6 was unticked by the first press; the release must not touch it, although the press
    // began there.
    EXPECT_EQ(get_gui_component(6)->selected, 0);
}

TEST(MenuLoop, ReleaseClearsAClickedButtonThatDidNotEndTheMenu)
{
    // A label in a spare slot: its press ends the menu like a button; a release afterwards
    // (when the loop is driven on) takes the selection back, as it does for any non-box kind.
    menu_init_components();
    gui_component_t *c = get_gui_component(8);
    gui_component_set_type(c, GUI_LABEL);
    // The label takes its default 100 x 15, covering x 200 to 300 and y 20 to 35, so the press at
    // (210, 25) lands on it.
    gui_component_set_dimension2i(c, 200, 20);
    SDL_Event down = button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 210, 25);
    EXPECT_EQ(menu_handle_event(&down, 210, 25), 1);
    EXPECT_EQ(c->selected, 1);
    SDL_Event up = button(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 210, 25);
    menu_handle_event(&up, 210, 25);
    EXPECT_EQ(c->selected, 0);
}

TEST(MenuLoop, RadioButtonsInOneGroupExcludeEachOtherWithinTheFirstSixSlots)
{
    menu_init_components();
    gui_component_t *second = get_gui_component(1);
    gui_component_set_type(second, GUI_RADIO_BUTTON);
    gui_component_set_dimension2i(second, 40, 100);
    gui_component_t *late = get_gui_component(8);
    gui_component_set_type(late, GUI_RADIO_BUTTON);
    gui_component_set_dimension2i(late, 80, 100);
    // Set directly, because a press on this button would run the group exclusion and clear slot 0
    // before the real check. Its group stays 0, the same as the pressed button's, so the scan
    // range alone explains why it survives.
    late->selected = 1;
    gui_component_t *otherGroup = get_gui_component(2);
    gui_component_set_type(otherGroup, GUI_RADIO_BUTTON);
    gui_component_set_dimension2i(otherGroup, 120, 100);
    // Slot 2 lies within the scanned range, so here the differing group number is what protects
    // the selection.
    otherGroup->radioGroup = 1;
    otherGroup->selected = 1;

    SDL_Event down = button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 45, 105);
    // Hits the second radio button, which covers x 40 to 55 and y 100 to 115. The result 0 shows
    // that choosing a radio button keeps the menu open.
    EXPECT_EQ(menu_handle_event(&down, 45, 105), 0);
    EXPECT_EQ(second->selected, 1);
    EXPECT_EQ(get_gui_component(0)->selected, 0); // same group, slot 0
    EXPECT_EQ(late->selected, 1);                 // slot 8 is not scanned
    EXPECT_EQ(otherGroup->selected, 1);           // other group
}

// The press turns the selection on and keeps the menu open, as for a check box, but the choice
// lasts just while the button is held.
TEST(MenuLoop, ComboBoxTogglesLikeACheckBox)
{
    menu_init_components();
    gui_component_t *c = get_gui_component(3);
    gui_component_set_type(c, GUI_COMBO_BOX);
    gui_component_set_dimension2i(c, 200, 40);
    SDL_Event down = button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 210, 45);
    SDL_Event up = button(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 210, 45);
    EXPECT_EQ(menu_handle_event(&down, 210, 45), 0);
    EXPECT_EQ(c->selected, 1);
    menu_handle_event(&up, 210, 45);
    // Not a box or radio: the release takes the selection back.
    EXPECT_EQ(c->selected, 0);
}

// The hit scan stops at the first match, so slot 1 hides slot 4 where they overlap. A check box is
// used on top because the results then differ: it returns 0 and keeps the menu open, whereas a
// press reaching Demo would return 1.
TEST(MenuLoop, OverlappingComponentsTheLowestIndexWins)
{
    menu_init_components();
    gui_component_t *c = get_gui_component(1);
    gui_component_set_type(c, GUI_CHECK_BOX);
    gui_component_set_dimension4i(c, 10, 10, 60, 25); // on top of "Demo"
    SDL_Event down = button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, DEMO_X, DEMO_Y);
    EXPECT_EQ(menu_handle_event(&down, DEMO_X, DEMO_Y), 0);
    EXPECT_EQ(c->selected, 1);
    EXPECT_EQ(get_gui_component(4)->selected, 0);
}
