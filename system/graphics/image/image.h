// PNG pictures and textures: decodes PNG files into packed RGBA buffers (bottom row first),
// uploads them as textures, and makes the blank square textures that filters render into.
#pragma once

#include "system/graphics/graphics.h"

// Largest side and largest pixel count a picture may have; bigger ones are refused before
// any pixel memory is taken.
#define IMAGE_MAX_SIDE 16384u
#define IMAGE_MAX_PIXELS (16384u * 4096u)

// A decoded picture. Each pixel is four bytes in memory, red, green, blue, alpha; rows run
// bottom row first. name and filename point at the caller's text (not copies).
typedef struct {
    const char *name;
    const char *filename;
    unsigned int w;
    unsigned int h;
    unsigned int channels; // samples per pixel after expansion: 1 gray, 2 gray+alpha, 3 RGB, 4 RGBA
    unsigned int *pixels;  // w * h packed pixels, owned by the record
} imageData_t;

// Decodes one PNG file. Palette, low-bit gray and 16-bit pictures are expanded to 8-bit samples
// (for them a tRNS chunk becomes an alpha channel); 8-bit gray and RGB pictures keep 1 and 3
// channels whatever tRNS says. Returns null when the file is missing, is no valid PNG, or is too
// large. The caller owns the record: release it with imageFree.
imageData_t *imageLoadPNG(const char *filename);

// Releases a record returned by imageLoadPNG (its pixel buffer too). Null is accepted.
void imageFree(imageData_t *image);

// Uploads a decoded picture as a texture (nearest-neighbour filtering, full mipmap chain);
// 2 and 4 channels give a texture with alpha. The picture stays the caller's.
texture_t imageCreateTextureByImageData(imageData_t *image);

// Loads, uploads and releases a picture. On failure logs "Couldn't load image '<name>'!" and
// returns an empty record (id 0, size 0).
texture_t imageLoadImage(const char *filename);

// Live code's seam: called after each picture imageLoadImage loaded, with the name it was given
// and the texture it made. Null (the default) calls nothing. Installed through the engine's
// record of hooks (engineSetHooks).
typedef void (*imageLoadHook_t)(const char *filename, const texture_t *texture);
void imageSetLoadHook(imageLoadHook_t hook);
// Live code's seam: asked before imageLoadImage decodes a picture; 1, with the record filled in,
// hands back a texture of that picture kept from before (a scene loaded again) instead of
// decoding and uploading it again. Null (the default): every picture is decoded.
typedef int (*imageReuseHook_t)(const char *filename, texture_t *texture);
void imageSetReuseHook(imageReuseHook_t hook);
// Deletes a texture (the live code's kept pictures go through here).
void imageDeleteTexture(unsigned int id);

// Uploads a decoded picture again into an existing texture (same filtering and mipmaps as
// imageCreateTextureByImageData), so every record that holds the texture keeps its placement.
// 0, or -1 when the picture or the texture is not there.
int imageReloadTexture(unsigned int textureId, imageData_t *image);

// Blank size x size render textures (black RGB / transparent RGBA). filter: 0 linear,
// 1 nearest-neighbour, other values leave OpenGL's default filters. filename is not used.
texture_t imageCreateTexture(int filter, int size, const char *filename);
texture_t imageCreateTextureWithAlpha(int filter, int size, const char *filename);
