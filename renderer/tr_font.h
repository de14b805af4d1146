// The renderer's font record: a loaded bitmap font as its font loader
// keeps it. Callers (the widget library) read the glyph table, the glyph
// rectangles and the line height through the pointer the loader returns.
#pragma once

struct shader_s;

typedef struct fontheader_s {
	int indirections[256];    // glyph per character code; outside 0..255 = none
	float locations[256][4];  // x, y, w, h; the width in 1/256 of a pixel
	char name[256];
	float height;  // line height in pixels
	float aspect;
	struct shader_s *shader;
	int sequence;
} fontheader_t;
