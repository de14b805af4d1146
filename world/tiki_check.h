// Structural checks of the binary model files before they are used in
// place: every count, offset and index is read little-endian from the raw
// image and must stay inside it, so that the code that later walks the image
// by its own offsets can never leave the block.
#pragma once

#include "common/q_shared.h"

// Each returns NULL for a sound image, else a short reason for the report.
// The image must be at least as long as its header; names that lack their
// terminator are terminated in place.
const char *TIKI_CheckAnimTan(byte *data, int length);
const char *TIKI_CheckAnimSkel(byte *data, int length);
const char *TIKI_CheckSkel(byte *data, int length);

// Little-endian reads from a raw image, whatever the host.
inline int TIKI_ReadInt(const byte *p)
{
	return (int)((unsigned)p[0] | (unsigned)p[1] << 8 | (unsigned)p[2] << 16 | (unsigned)p[3] << 24);
}
