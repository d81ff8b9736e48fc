// View handling and texture placement: the standard perspective view of every frame, the 2D
// projection in canvas units, and showImage, which places a texture on the 1280 x 720 canvas.
#include "system/graphics/graphics.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include "system/extensions/gl/gl.h"
#include "system/ui/window/window.h"

// Sets up the fixed-function matrices for each kind of drawing and turns texture_t records into
// quads. The setters only fill in a record; showImage later works out a rectangle from it and
// draws that between perspective2dBegin and perspective2dEnd. That pair finishes in viewReset, so
// it leaves the standard view and not the caller's matrices, whereas the drawOnTop pair saves and
// restores what it changes. viewReset leaves GL_MODELVIEW as the current matrix mode, which
// perspective2dBegin relies on for its first push.
void viewReset(void)
{
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(45.0, (double)getScreenWidth() / (double)getScreenHeight(), 0.01f, 10000.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

// The captured part of the screen area: all of it unless it is larger than the texture.
static int capturedSide(int areaSide, int textureSide) { return areaSide < textureSide ? areaSide : textureSide; }

void captureScreenArea(int textureSide)
{
    glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, getScreenPositionX(), getScreenPositionY(),
                        capturedSide(getWindowScreenAreaWidth(), textureSide),
                        capturedSide(getWindowScreenAreaHeight(), textureSide));
}

// Uses the same clamp as captureScreenArea, so both must be given the same side. With a 1024
// texture and an 800 x 600 area the extents are 800/1024 = 0.78 and 600/1024 = 0.59.
void screenAreaExtent(int textureSide, float *extentX, float *extentY)
{
    *extentX = (float)capturedSide(getWindowScreenAreaWidth(), textureSide) / (float)textureSide;
    *extentY = (float)capturedSide(getWindowScreenAreaHeight(), textureSide) / (float)textureSide;
}

void perspective2dBegin(int w, int h)
{
    glDisable(GL_DEPTH_TEST);
    // Saves the modelview matrix, provided that is the current mode. The projection push below
    // saves only the identity just loaded, so the caller's projection is not kept.
    glPushMatrix();
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glPushMatrix();
    glOrtho(0, w, 0, h, 0, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

void perspective2dEnd(void)
{
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glEnable(GL_DEPTH_TEST);
    // Replaces the matrices popped above with the standard view, so transforms set before
    // perspective2dBegin have to be set again. The depth test likewise ends up on, whatever it
    // was.
    viewReset();
}

void drawOnTopBegin(void)
{
    // Saved before anything changes, the viewport included. Attributes do not cover the contents
    // of matrices, so the three matrices are pushed one by one below.
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glPushClientAttrib(GL_CLIENT_ALL_ATTRIB_BITS);
    resetViewport();
    glMatrixMode(GL_TEXTURE);
    glPushMatrix();
    glLoadIdentity();
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(0, getScreenWidth(), 0, getScreenHeight(), -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_LIGHTING);
    glDisable(GL_CULL_FACE);
    glDisable(GL_FOG);
    glDisable(GL_ALPHA_TEST);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_STENCIL_TEST);
    glDisable(GL_TEXTURE_GEN_S);
    glDisable(GL_TEXTURE_GEN_T);
    glDisable(GL_TEXTURE_1D);
    glDisable(GL_LINE_SMOOTH);
    glDisable(GL_POLYGON_SMOOTH);
    glDisable(GL_COLOR_LOGIC_OP);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glShadeModel(GL_SMOOTH);
    glLineWidth(1);
}

void drawOnTopEnd(void)
{
    // Matrices go first and attributes last: glPopAttrib also restores the caller's matrix mode,
    // which the glMatrixMode calls here would otherwise overwrite.
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_TEXTURE);
    glPopMatrix();
    glPopClientAttrib();
    glPopAttrib();
}

void graphicsRestoreDefaults(void)
{
    // Inside glBegin nothing else may be called; outside it glEnd is only an error to clear.
    glEnd();
    while (glGetError() != GL_NO_ERROR) {
    }
    // Both attribute stacks are emptied before any default is set, since each pop brings back old
    // state that would overwrite it.
    GLint depth = 0;
    glGetIntegerv(GL_CLIENT_ATTRIB_STACK_DEPTH, &depth);
    for (; depth > 0; depth--)
        glPopClientAttrib();
    glGetIntegerv(GL_ATTRIB_STACK_DEPTH, &depth);
    for (; depth > 0; depth--)
        glPopAttrib();
    const GLenum modes[][2] = {{GL_TEXTURE, GL_TEXTURE_STACK_DEPTH},
                               {GL_PROJECTION, GL_PROJECTION_STACK_DEPTH},
                               {GL_MODELVIEW, GL_MODELVIEW_STACK_DEPTH}};
    GLint units = 1;
    if (glActiveTextureARB_ptr)
        glGetIntegerv(GL_MAX_TEXTURE_UNITS_ARB, &units);
    // Counts down so that unit 0 is the active one afterwards. Only the texture matrix stack
    // exists per unit; the other two are handled once, at unit 0.
    for (GLint unit = units - 1; unit >= 0; unit--) {
        if (glActiveTextureARB_ptr)
            glActiveTextureARB_ptr(GL_TEXTURE0_ARB + unit);
        for (const GLenum *mode : modes) {
            if (unit > 0 && mode[0] != GL_TEXTURE)
                continue;
            glMatrixMode(mode[0]);
            glGetIntegerv(mode[1], &depth);
            // A matrix stack's depth counts its bottom matrix, which cannot be popped, so a depth
            // of 3 takes two pops; the attribute stacks above count from 0.
            for (; depth > 1; depth--)
                glPopMatrix();
            glLoadIdentity();
        }
        glBindTexture(GL_TEXTURE_1D, 0);
        glBindTexture(GL_TEXTURE_2D, 0);
        glDisable(GL_TEXTURE_1D);
        glDisable(GL_TEXTURE_2D);
        glDisable(GL_TEXTURE_GEN_S);
        glDisable(GL_TEXTURE_GEN_T);
        glDisable(GL_TEXTURE_GEN_R);
        glDisable(GL_TEXTURE_GEN_Q);
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    }
    if (hasShaderExtension && glUseProgramObjectARB)
        glUseProgramObjectARB(0);
    if (glBindBufferARB) {
        glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
        glBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, 0);
    }
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_COLOR_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ZERO);
    glDepthMask(GL_TRUE);
    glDepthFunc(GL_LESS);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDisable(GL_SCISSOR_TEST);
    glScissor(0, 0, getWindowWidth(), getWindowHeight());
    glDisable(GL_STENCIL_TEST);
    glDisable(GL_LIGHTING);
    glDisable(GL_CULL_FACE);
    glDisable(GL_FOG);
    glDisable(GL_COLOR_LOGIC_OP);
    glDisable(GL_POLYGON_OFFSET_FILL);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glLineWidth(1);
    glPointSize(1);
    glColor4f(1, 1, 1, 1);
    resetViewport();
    viewReset();
    while (glGetError() != GL_NO_ERROR) {
    }
}

void setCustomDimensionToTexture(texture_t *texture, int w, int h)
{
    texture->hasCustomDimensions = 1;
    // A side given as 0 falls back to the texture's own: a 256 x 128 texture given (512, 0) is
    // drawn 512 x 128 before scaling.
    texture->customWidth = w ? (unsigned int)w : texture->w;
    texture->customHeight = h ? (unsigned int)h : texture->h;
}

void setTextureSizeToScreenSize(texture_t *texture)
{
    setCustomDimensionToTexture(texture, getScreenWidth(), getScreenHeight());
}

void alignTextureCenter(texture_t *texture, int center) { texture->center = (unsigned int)center; }

void setTexturePositionPercent(texture_t *texture, float x, float y)
{
    texture->percentX = x;
    texture->percentY = y;
}

void setTexturePositionPixel(texture_t *texture, int x, int y)
{
    texture->x = (unsigned int)x;
    texture->y = (unsigned int)y;
    // showImage places by these fractions and does not read x and y. On a canvas 1280 wide, x =
    // 320 gives 0.25.
    texture->percentX = (float)x / (float)getScreenWidth();
    texture->percentY = (float)y / (float)getScreenHeight();
}

void scaleTexture(texture_t *texture, float scaleW, float scaleH)
{
    texture->scaleW = scaleW;
    texture->scaleH = scaleH;
}

void setTextureAngle(texture_t *texture, float angle) { texture->angle = angle; }

// Vertex order right-top, left-top, left-bottom, right-bottom; texture row 0 at the bottom.
static void texturedQuad(float x0, float y0, float x1, float y1)
{
    glBegin(GL_QUADS);
    glTexCoord2f(1, 1);
    glVertex2f(x1, y1);
    glTexCoord2f(0, 1);
    glVertex2f(x0, y1);
    glTexCoord2f(0, 0);
    glVertex2f(x0, y0);
    glTexCoord2f(1, 0);
    glVertex2f(x1, y0);
    glEnd();
}

void showImage(texture_t texture)
{
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_BLEND);
    glEnable(GL_TEXTURE_2D);

    float cw = (float)getScreenWidth();
    float ch = (float)getScreenHeight();
    glBindTexture(GL_TEXTURE_2D, texture.id);
    perspective2dBegin((int)cw, (int)ch);

    float w = texture.customWidth * texture.scaleW;
    float h = texture.customHeight * texture.scaleH;
    float x = cw * texture.percentX;
    float y = ch * texture.percentY;
    // Centring adds to the fractional offset. On 1280 x 720, a 256 x 256 picture with mode 1 and
    // fractions of 0 gets x = 640 - 128 = 512 and y = 360 - 128 = 232. Mode 2 centres only across,
    // mode 3 only vertically, and other values measure from the bottom left.
    switch (texture.center) {
    case 1:
        x += cw / 2 - w / 2;
        y += ch / 2 - h / 2;
        break;
    case 2: x += cw / 2 - w / 2; break;
    case 3: y += ch / 2 - h / 2; break;
    default: break;
    }

    // glRotatef turns about the origin, so the quad is built around it and then moved: (x, y) is
    // the quad's middle here, but its bottom-left corner in the unrotated case.
    if (texture.angle != 0) {
        glPushMatrix();
        glTranslatef(x, y, 0);
        glRotatef(texture.angle, 0, 0, 1);
        texturedQuad(-w / 2, -h / 2, w / 2, h / 2);
        glPopMatrix();
    } else {
        texturedQuad(x, y, x + w, y + h);
    }

    perspective2dEnd();
    // Blending and 2D texturing end up off, not as the caller had them, so code that needs either
    // must enable it again.
    glBindTexture(GL_TEXTURE_2D, 0);
    glDisable(GL_BLEND);
    glDisable(GL_TEXTURE_2D);
}
