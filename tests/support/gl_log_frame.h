// One frame of GL calls for the call-log tests: every entry point whose log
// line shows its arguments, and the lines they must leave in "gl.log".
#pragma once

#include <string>

#include "renderer/qgl.h"
#include "tests/support/temp_dir.h"

namespace vexltest {

// One frame of logged calls: every formatted line, a plain one, a result.
inline void CallEveryFormattedEntry()
{
	const GLfloat colour[4] = {0.5f, 0.25f, 1, 0};
	zglAlphaFunc(GL_GREATER, 0.5f);
	zglBegin(GL_TRIANGLES);
	zglEnd();
	zglBindTexture(GL_TEXTURE_2D, 7);
	zglBlendFunc(GL_ONE, GL_ZERO);
	zglCallList(3);
	zglColor4f(1, 0.5f, 0.25f, 0);
	zglColor4fv(colour);
	zglDisable(GL_BLEND);
	zglEnable(GL_DEPTH_TEST);
	zglHint(GL_FOG_HINT, GL_NICEST);
	zglPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
	zglTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, 8448.0f);
	zglTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
	zglTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, 9729.0f);
	zglTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
}

inline const char *const FORMATTED_LINES =
    "glAlphaFunc( 0x204, 0.500000 )\n"
    "glBegin( 0x4 )\n"
    "glEnd\n"
    "glBindTexture( 0xde1, 7 )\n"
    "glBlendFunc( 0x1, 0x0 )\n"
    "glCallList( 3 )\n"
    "glColor4f( 1.000000,0.500000,0.250000,0.000000 )\n"
    "glColor4fv( 0.500000,0.250000,1.000000,0.000000 )\n"
    "glDisable( 0xbe2 )\n"
    "glEnable( 0xb71 )\n"
    "glHint( 0xc54, 0x1102 )\n"
    "glPolygonMode( 0x408, 0x1b01 )\n"
    "glTexEnvf( 0x2300, 0x2200, 8448.000000 )\n"
    "glTexEnvi( 0x2300, 0x2200, 0x2100 )\n"
    "glTexParameterf( 0xde1, 0x2801, 9729.000000 )\n"
    "glTexParameteri( 0xde1, 0x2802, 0x2901 )\n";

// Everything after the date line and the blank line.
inline std::string LogBody(const fs::path &log)
{
	const std::string text = ReadText(log);
	const size_t start = text.find("\n\n");
	return start == std::string::npos ? "<no date>" : text.substr(start + 2);
}

}  // namespace vexltest
