// A recording GL driver and a scripted SDL video layer for renderer tests
// that check the order and choice of calls rather than pixels: every entry
// point of the GL list records its name, the library loader and the mode
// setter answer as the test says, and the attempts are kept.
#pragma once

#include <GL/gl.h>
#include <SDL/SDL.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "renderer/qgl.h"
#include "renderer/sdl_video.h"

namespace vexltest {

struct GlRecorder {
	std::vector<std::string> calls;      // GL names, in call order
	std::vector<std::string> libraries;  // names handed to the loader
	std::vector<std::string> attempts;   // "colour/depth/stencil" of each mode attempt
	std::set<std::string> unloadable;    // libraries the loader refuses
	std::set<std::string> missing;       // entry points the library lacks
	int failingModes = 0;                // mode attempts that fail before one succeeds
	bool noFullscreen = false;           // every full-screen mode attempt fails
	int swaps = 0;
	int grab = SDL_GRAB_OFF;
	std::string renderer = "Recording GL";
	std::string vendor = "vexl2 tests";
	std::string version = "1.1";
	std::string extensions;
	GLint textureUnits = 2;
	GLenum error = GL_NO_ERROR;
	int attrs[SDL_GL_STENCIL_SIZE + 1] = {};
	std::vector<Uint16> gammaRamps;      // red, green and blue of the last load
	std::vector<GLubyte> texPixels;      // RGBA pixels of the last glTexImage2D
	GLint texInternalFormat = 0;
	GLint maxTextureSize = 2048;
	// Every glTexImage2D, its pixels included.
	struct Upload {
		GLint level, internalFormat;
		GLsizei width, height;
		std::vector<GLubyte> pixels;
	};
	std::vector<Upload> uploads;
	SDL_Surface surface{};
};

inline GlRecorder glRec;

template <typename Tag, typename R> struct RecReply {
	template <typename... A> static R Get(A &&...) { return R(); }
};

#define QGL_ENTRY(ret, name, params, args) struct RecTag##name {};
#include "renderer/qgl_list.h"
#undef QGL_ENTRY

template <> struct RecReply<RecTagGetString, const GLubyte *> {
	static const GLubyte *Get(GLenum name)
	{
		const std::string *s = name == GL_RENDERER ? &glRec.renderer
		                       : name == GL_VENDOR ? &glRec.vendor
		                       : name == GL_VERSION ? &glRec.version
		                                            : &glRec.extensions;
		return reinterpret_cast<const GLubyte *>(s->c_str());
	}
};
template <> struct RecReply<RecTagGetIntegerv, void> {
	static void Get(GLenum name, GLint *params)
	{
		*params = name == GL_MAX_TEXTURE_SIZE ? glRec.maxTextureSize : glRec.textureUnits;
	}
};
template <> struct RecReply<RecTagGetError, GLenum> {
	static GLenum Get() { return glRec.error; }
};
template <> struct RecReply<RecTagTexImage2D, void> {
	static void Get(GLenum, GLint level, GLint internalFormat, GLsizei width, GLsizei height, GLint, GLenum, GLenum,
	                const GLvoid *pixels)
	{
		glRec.texInternalFormat = internalFormat;
		const GLubyte *p = static_cast<const GLubyte *>(pixels);
		glRec.texPixels.assign(p, p ? p + (size_t)width * height * 4 : p);
		glRec.uploads.push_back({level, internalFormat, width, height, glRec.texPixels});
	}
};

#define QGL_ENTRY(ret, name, params, args)                 \
	inline ret rec##name params                            \
	{                                                      \
		glRec.calls.push_back("gl" #name);                 \
		return RecReply<RecTag##name, ret>::Get args;      \
	}
#include "renderer/qgl_list.h"
#undef QGL_ENTRY

inline void recActiveTextureARB(GLenum) { glRec.calls.push_back("glActiveTextureARB"); }
inline void recClientActiveTextureARB(GLenum) { glRec.calls.push_back("glClientActiveTextureARB"); }
inline void recMultiTexCoord2fARB(GLenum, GLfloat, GLfloat) { glRec.calls.push_back("glMultiTexCoord2fARB"); }
inline void recLockArraysEXT(GLint, GLsizei) { glRec.calls.push_back("glLockArraysEXT"); }
inline void recUnlockArraysEXT(void) { glRec.calls.push_back("glUnlockArraysEXT"); }

// The recording entry point of a GL name, or null.
inline void *RecProc(const std::string &name)
{
	static const std::map<std::string, void *> procs = {
#define QGL_ENTRY(ret, name, params, args) {"gl" #name, reinterpret_cast<void *>(rec##name)},
#include "renderer/qgl_list.h"
#undef QGL_ENTRY
	    {"glActiveTextureARB", reinterpret_cast<void *>(recActiveTextureARB)},
	    {"glClientActiveTextureARB", reinterpret_cast<void *>(recClientActiveTextureARB)},
	    {"glMultiTexCoord2fARB", reinterpret_cast<void *>(recMultiTexCoord2fARB)},
	    {"glLockArraysEXT", reinterpret_cast<void *>(recLockArraysEXT)},
	    {"glUnlockArraysEXT", reinterpret_cast<void *>(recUnlockArraysEXT)},
	};
	auto it = procs.find(name);
	return it == procs.end() ? nullptr : it->second;
}

inline int RecInit(Uint32) { return 0; }
inline void RecQuitSubSystem(Uint32) {}
inline char *RecGetError(void)
{
	static char text[] = "scripted failure";
	return text;
}
inline void RecClearError(void) {}
inline int RecLoadLibrary(const char *path)
{
	glRec.libraries.push_back(path);
	return glRec.unloadable.count(path) ? -1 : 0;
}
inline void *RecGetProcAddress(const char *name)
{
	return glRec.missing.count(name) ? nullptr : RecProc(name);
}
inline int RecSetAttribute(SDL_GLattr attr, int value)
{
	if (attr >= 0 && attr <= SDL_GL_STENCIL_SIZE) {
		glRec.attrs[attr] = value;
	}
	return 0;
}
inline SDL_Surface *RecSetVideoMode(int width, int height, int, Uint32 flags)
{
	const int channel = glRec.attrs[SDL_GL_RED_SIZE];
	glRec.attempts.push_back(std::to_string(channel == 8 ? 24 : 16) + "/" +
	                         std::to_string(glRec.attrs[SDL_GL_DEPTH_SIZE]) + "/" +
	                         std::to_string(glRec.attrs[SDL_GL_STENCIL_SIZE]));
	if (glRec.failingModes > 0) {
		glRec.failingModes--;
		return nullptr;
	}
	if (glRec.noFullscreen && (flags & SDL_FULLSCREEN)) {
		return nullptr;
	}
	glRec.surface.w = width;
	glRec.surface.h = height;
	glRec.surface.flags = flags;
	return &glRec.surface;
}
inline int RecShowCursor(int) { return 0; }
inline SDL_GrabMode RecGrabInput(SDL_GrabMode mode)
{
	if (mode != SDL_GRAB_QUERY) {
		glRec.grab = mode;
	}
	return (SDL_GrabMode)glRec.grab;
}
inline void RecSetCaption(const char *, const char *) {}
inline int RecToggleFullScreen(SDL_Surface *surface)
{
	surface->flags ^= SDL_FULLSCREEN;
	return 1;
}
inline int RecEnableUNICODE(int) { return 0; }
inline int RecEnableKeyRepeat(int, int) { return 0; }
inline void RecSwapBuffers(void) { glRec.swaps++; }
inline int RecSetGammaRamp(const Uint16 *red, const Uint16 *green, const Uint16 *blue)
{
	glRec.gammaRamps.assign(red, red + 256);
	glRec.gammaRamps.insert(glRec.gammaRamps.end(), green, green + 256);
	glRec.gammaRamps.insert(glRec.gammaRamps.end(), blue, blue + 256);
	return 0;
}

// Starts a fresh recording and puts the scripted video layer in place.
inline void UseRecordingGL()
{
	glRec = GlRecorder{};
	static const sdlVideoCalls_t calls = {
	    RecInit,          RecQuitSubSystem,  RecGetError,         RecClearError,
	    RecLoadLibrary,   RecGetProcAddress, RecSetAttribute,     RecSetVideoMode,
	    RecShowCursor,    RecGrabInput,      RecSetCaption,       RecToggleFullScreen,
	    RecEnableUNICODE, RecEnableKeyRepeat, RecSwapBuffers,     RecSetGammaRamp,
	};
	GLimp_SetVideoCalls(&calls);
}

}  // namespace vexltest
