// On-screen notices (see liveNotice.h): a dark red band across the top of the 1280 x 720 canvas
// with the line in the engine's bitmap font, drawn on top of the picture (drawOnTopBegin), so
// the scenes of the next frame see no change. The text
// lives in a fixed buffer: setting a notice allocates nothing, drawing one neither.
#include "system/live/liveNotice.h"

#include <GL/gl.h>

#include <cstring>

#include "system/graphics/font/font.h"
#include "system/graphics/graphics.h"

namespace {

const float CANVAS_W = 1280, CANVAS_H = 720;
const float MARGIN = 8;          // canvas units around the text
const float SCALE_MOST = 2;      // canvas units per font pixel for a short line
const int TEXT_MOST = 511;       // longer texts are cut

}  // namespace

// ---- Module state ----
static struct {
    bool enabled = false;
    char text[TEXT_MOST + 1] = "";
} nt;

void liveNoticeSet(const char *text)
{
    if (!text || !text[0]) {
        liveNoticeClear();
        return;
    }
    // One line: line feeds and tabs become spaces, bytes without a glyph a question mark.
    size_t n = 0;
    for (; text[n] && n < (size_t)TEXT_MOST; n++) {
        unsigned char c = (unsigned char)text[n];
        if (c == '\n' || c == '\r' || c == '\t')
            c = ' ';
        else if (c < FONT_FIRST_CHAR || c >= FONT_FIRST_CHAR + FONT_GLYPH_COUNT)
            c = '?';
        nt.text[n] = (char)c;
    }
    while (n > 0 && nt.text[n - 1] == ' ')
        n--;
    nt.text[n] = '\0';
}

void liveNoticeClear(void) { nt.text[0] = '\0'; }

void liveNoticeSetEnabled(int enabled)
{
    nt.enabled = enabled != 0;
    if (!nt.enabled)
        liveNoticeClear();
}

const char *liveNoticeText(void) { return nt.text; }

void liveNoticeDraw(void)
{
    if (!nt.enabled || !nt.text[0])
        return;
    size_t length = std::strlen(nt.text);
    // The whole line on the canvas: a long one in smaller glyphs.
    float scale = (CANVAS_W - 2 * MARGIN) / (float)(length * FONT_GLYPH_WIDTH);
    if (scale > SCALE_MOST)
        scale = SCALE_MOST;
    float band = FONT_GLYPH_HEIGHT * scale + 2 * MARGIN;

    drawOnTopBegin();
    glDisable(GL_BLEND);
    glDisable(GL_TEXTURE_2D);
    glColor4ub(128, 0, 0, 255);
    glBegin(GL_QUADS);
    glVertex2f(0, CANVAS_H - band);
    glVertex2f(CANVAS_W, CANVAS_H - band);
    glVertex2f(CANVAS_W, CANVAS_H);
    glVertex2f(0, CANVAS_H);
    glEnd();

    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_TEXTURE_2D);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glColor4ub(255, 255, 255, 255);
    float x = MARGIN, y = CANVAS_H - MARGIN - FONT_GLYPH_HEIGHT * scale;
    float w = FONT_GLYPH_WIDTH * scale, h = FONT_GLYPH_HEIGHT * scale;
    for (size_t i = 0; i < length; i++, x += w) {
        unsigned char c = (unsigned char)nt.text[i];
        unsigned int id = font[c - FONT_FIRST_CHAR].id;
        if (c == ' ' || !id)
            continue;
        glBindTexture(GL_TEXTURE_2D, id);
        glBegin(GL_QUADS);
        glTexCoord2f(0, 0);
        glVertex2f(x, y);
        glTexCoord2f(1, 0);
        glVertex2f(x + w, y);
        glTexCoord2f(1, 1);
        glVertex2f(x + w, y + h);
        glTexCoord2f(0, 1);
        glVertex2f(x, y + h);
        glEnd();
    }

    drawOnTopEnd();
}
