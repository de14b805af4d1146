// The image table's own pieces beyond tr_state.h: file reading, freeing one
// record, and the pixel work of the upload.
#pragma once

#include "renderer/tr_local.h"

// Pixels of an image file (a raw ".ftx" first for a ".tga" name, then the
// TGA), from ri.Malloc; *pic is null when nothing loads.
void R_LoadImage(const char *name, byte **pic, int *width, int *height, int *hasAlpha);
// Deletes the texture, unlinks the record from its chain and empties it.
void R_FreeImage(renderImage_t *image);
void R_DeleteImageFromHash(renderImage_t *image);
void R_LightScaleTexture(byte *rgba, int width, int height, int onlyGamma);
void R_ResampleImage(const byte *in, int inWidth, int inHeight, byte *out, int outWidth, int outHeight);
