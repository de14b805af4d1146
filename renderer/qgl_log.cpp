// The GL call log: for the frames r_logFile asks for, the public pointers
// lead to wrappers that write one line a call to "gl.log" before calling the
// driver. Switching rewrites the pointers once, so unlogged frames pay nothing.
#include <ctime>

#include "common/files.h"
#include "common/files_local.h"
#include "renderer/qgl_local.h"
#include "renderer/tr_local.h"

glwstate_t glw_state;
static int glLogging;

// The line of a call: its GL name, except for the calls below that also
// show their arguments.
template <typename Tag> struct LogLine {
	template <typename... Args> static void Write(const char *name, Args...)
	{
		fprintf(glw_state.logFile, "%s\n", name);
	}
};

#define QGL_ENTRY(ret, name, params, args) struct LogTag##name {};
#include "renderer/qgl_list.h"
#undef QGL_ENTRY

#define LOG_LINE(name, params, ...)                                          \
	template <> struct LogLine<LogTag##name> {                               \
		static void Write(const char *, QGL_UNPAREN params)                  \
		{                                                                    \
			fprintf(glw_state.logFile, __VA_ARGS__);                         \
		}                                                                    \
	};
#define QGL_UNPAREN(...) __VA_ARGS__

LOG_LINE(AlphaFunc, (GLenum func, GLclampf ref), "glAlphaFunc( 0x%x, %f )\n", func, (double)ref)
LOG_LINE(Begin, (GLenum mode), "glBegin( 0x%x )\n", mode)
LOG_LINE(BindTexture, (GLenum target, GLuint texture), "glBindTexture( 0x%x, %u )\n", target, texture)
LOG_LINE(BlendFunc, (GLenum sfactor, GLenum dfactor), "glBlendFunc( 0x%x, 0x%x )\n", sfactor, dfactor)
LOG_LINE(CallList, (GLuint list), "glCallList( %u )\n", list)
LOG_LINE(Color4f, (GLfloat r, GLfloat g, GLfloat b, GLfloat a), "glColor4f( %f,%f,%f,%f )\n", (double)r, (double)g,
         (double)b, (double)a)
LOG_LINE(Color4fv, (const GLfloat *v), "glColor4fv( %f,%f,%f,%f )\n", (double)v[0], (double)v[1], (double)v[2],
         (double)v[3])
LOG_LINE(Disable, (GLenum cap), "glDisable( 0x%x )\n", cap)
LOG_LINE(Enable, (GLenum cap), "glEnable( 0x%x )\n", cap)
LOG_LINE(Hint, (GLenum target, GLenum mode), "glHint( 0x%x, 0x%x )\n", target, mode)
LOG_LINE(PolygonMode, (GLenum face, GLenum mode), "glPolygonMode( 0x%x, 0x%x )\n", face, mode)
LOG_LINE(TexEnvf, (GLenum target, GLenum pname, GLfloat param), "glTexEnvf( 0x%x, 0x%x, %f )\n", target, pname,
         (double)param)
LOG_LINE(TexEnvi, (GLenum target, GLenum pname, GLint param), "glTexEnvi( 0x%x, 0x%x, 0x%x )\n", target, pname,
         (unsigned)param)
LOG_LINE(TexParameterf, (GLenum target, GLenum pname, GLfloat param), "glTexParameterf( 0x%x, 0x%x, %f )\n", target,
         pname, (double)param)
LOG_LINE(TexParameteri, (GLenum target, GLenum pname, GLint param), "glTexParameteri( 0x%x, 0x%x, 0x%x )\n", target,
         pname, (unsigned)param)
#undef LOG_LINE

#define QGL_LOG_ARGS(...) __VA_OPT__(, ) __VA_ARGS__
#define QGL_ENTRY(ret, name, params, args)                          \
	static ret log##name params                                     \
	{                                                               \
		LogLine<LogTag##name>::Write("gl" #name QGL_LOG_ARGS args); \
		return dll##name args;                                      \
	}
#include "renderer/qgl_list.h"
#undef QGL_ENTRY

static void ZGL_BindLog(void)
{
#define QGL_ENTRY(ret, name, params, args) zgl##name = log##name;
#include "renderer/qgl_list.h"
#undef QGL_ENTRY
}

// Opens "gl.log" under the output path's game folder and writes the date.
// The game folder comes from a cvar: one that would leave the output path is
// refused. A failed open leaves logging off.
static bool ZGL_OpenLog(void)
{
	const char *gamedir = FS_Gamedir();
	if (!gamedir[0] || gamedir[0] == '/' || FS_IsRelativeEscape(gamedir)) {
		ri.Printf(PRINT_ALL, "WARNING: refusing to write gl.log under the game folder \"%s\"\n", gamedir);
		return false;
	}
	char name[1024];
	Com_sprintf(name, sizeof(name), "%s/%s/gl.log", ri.Cvar_Get("fs_outputpath", "", 0)->string, gamedir);
	glw_state.logFile = fopen(name, "w");
	if (!glw_state.logFile) {
		ri.Printf(PRINT_ALL, "WARNING: could not open \"%s\" for writing; GL calls are not logged\n", name);
		return false;
	}
	time_t now = time(nullptr);
	fprintf(glw_state.logFile, "%s\n", asctime(localtime(&now)));
	return true;
}

void ZGL_EnableLogging(int enable)
{
	if (glLogging && enable) {
		ri.Cvar_Set("r_logFile", va("%d", r_logFile->integer - 1));
		if (r_logFile->integer) {
			return;
		}
		enable = 0;
	}
	if (!enable && !glLogging) {
		return;
	}

	if (enable) {
		if (!glw_state.logFile && !ZGL_OpenLog()) {
			// Asked again every frame it would only warn again.
			ri.Cvar_Set("r_logFile", "0");
			return;
		}
		glLogging = 1;
		ZGL_BindLog();
		return;
	}
	glLogging = 0;
	ZGL_BindDriver();
	// The period's lines reach the file now, not only at exit.
	fflush(glw_state.logFile);
}

void ZGL_CloseLog(void)
{
	if (glLogging) {
		glLogging = 0;
		ZGL_BindDriver();
	}
	if (glw_state.logFile) {
		fclose(glw_state.logFile);
		glw_state.logFile = nullptr;
	}
}

void GLimp_LogNewFrame(void)
{
	if (glw_state.logFile) {
		fprintf(glw_state.logFile, "*** R_BeginFrame ***\n");
	}
}
