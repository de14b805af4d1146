// The renderer reaches OpenGL only through these pointers: the library is
// chosen by name at run time, so the executable never links against one.
// `zgl<Name>` is the public pointer of gl<Name>; it holds null while no
// library is bound, the driver's entry point, or, while the call log runs,
// the log's wrapper of it.
#pragma once

#include <GL/gl.h>

#define QGL_ENTRY(ret, name, params, args) extern ret(*zgl##name) params;
#include "renderer/qgl_list.h"
#undef QGL_ENTRY

// Extensions, filled by the window layer's extension set-up; null means the
// extension is not in use. They have no driver copy and are never logged.
extern void (*zglActiveTextureARB)(GLenum texture);
extern void (*zglClientActiveTextureARB)(GLenum texture);
extern void (*zglMultiTexCoord2fARB)(GLenum target, GLfloat s, GLfloat t);
extern void (*zglLockArraysEXT)(GLint first, GLsizei count);
extern void (*zglUnlockArraysEXT)(void);

// Nothing sets it; readers see 0.
extern int zglTextureEnvCombineExists;

// Loads the library and binds all entry points: 1 on success, 0 when the
// name is refused, the library does not load or lacks an entry point.
int ZGL_Init(const char *driverName);
// Nulls the public pointers only.
void ZGL_Shutdown(void);
// The per-frame switch of the call log, with r_logFile's integer.
void ZGL_EnableLogging(int enable);
// Ends logging and closes "gl.log": the process may end without running
// the C library's exit handlers, which would lose its buffered tail.
void ZGL_CloseLog(void);
void GLimp_LogNewFrame(void);
