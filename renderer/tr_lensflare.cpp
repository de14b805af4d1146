// Lens flares: chains of flare images laid from a bright point through the
// screen centre, faded by how directly the view looks at the point and
// hidden when it is blocked; the sun adds a full-screen wash that fades
// after it was last seen, dynamic lights a corona. Three sets, each a
// section of "scripts/lensflare2.txt", re-read at every registration.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "renderer/tr_flare.h"
#include "renderer/tr_view.h"
#include "world/cm_public.h"

// Built from constants only: the order in which globals are constructed
// is not fixed.
lens_flare lens;
lens_flare torches;
dlight_lens_flare dlights;

namespace {

// All three sets read this one file, each with its own pass from the top, so the order of the
// sections in it does not matter.
const char LENS_FLARE_SCRIPT[] = "scripts/lensflare2.txt";
constexpr float FLARE_TRACE_LENGTH = 16384;

bool sunFlareSet;
vec3_t sunFlareOrigin;

// The script's buffer, freed once whichever way the reader leaves.
struct tmpRiFile {
	// Set after a successful read, so a failed one leaves nothing for the destructor to free.
	bool loaded = false;
	void *buffer = nullptr;

	// Clearing loaded makes a second call harmless: Init closes by hand at its end, and the
	// destructor then runs as well.
	void close()
	{
		if (loaded) {
			ri.FS_FreeFile(buffer);
			loaded = false;
		}
	}
	~tmpRiFile() { close(); }
};

// A box without extent is swept as a plain line. Just CONTENTS_SOLID stops it, so a flare shows
// through whatever lacks that flag.
void PointTrace(trace_t *trace, const vec3_t start, const vec3_t end)
{
	const vec3_t zero = {0, 0, 0};
	ri.CM_BoxTrace(trace, start, end, zero, zero, 0, CONTENTS_SOLID, 0);
}

const float *ViewOrigin(void)
{
	return backEnd.viewParms.orientation.origin;
}

// The next token of the keyword's own line, or "" when the line ends.
std::string LineArg(const char **p)
{
	return COM_ParseExt(p, qfalse);
}

// A keyword's value from its line; a missing one prints the warning.
bool ValueArg(const char **p, const char *warning, std::string *out)
{
	*out = LineArg(p);
	if (out->empty()) {
		ri.Printf(PRINT_WARNING, "%s", warning);
		return false;
	}
	return true;
}

shader_t *FlareShader(const std::string &name)
{
	return R_FindShader(name.c_str(), LIGHTMAP_NONE, 0, 0, 0);
}

}  // namespace

// Skips ahead to "begin" with the given name, then reads keywords until "end". A section that runs
// out of text without "end" still counts, with what was read up to there.
void lens_flare::Init(const char *name)
{
	// Cleared first, so that a missing script or section leaves the set undefined; it turns 1 once
	// the section's start is found.
	defined = 0;
	tmpRiFile file;
	const int length = ri.FS_ReadFile(LENS_FLARE_SCRIPT, &file.buffer);
	if (length < 0 || !file.buffer) {
		ri.Printf(PRINT_WARNING, "WARNING: Could not open lens flare info file!\n");
		return;
	}
	file.loaded = true;
	const char *p = (const char *)file.buffer;
	for (;;) {
		const std::string token = COM_ParseExt(&p, qtrue);
		// An empty token alone may be an empty quoted string in the script. The text has run out
		// when the parser has also set p to null.
		if (token.empty() && !p) {
			ri.Printf(PRINT_WARNING, "WARNING: could not find begin for section '%s' in lensflares\n", name);
			return;
		}
		// The name is read only after a "begin", from the same line. Sections with another name
		// are passed over token by token.
		if (!Q_stricmp(token.c_str(), "begin") && !Q_stricmp(LineArg(&p).c_str(), name)) {
			break;
		}
	}
	// Defaults go in before the keywords are read, so values from an earlier registration do not
	// linger when the script leaves a keyword out.
	dotMin = 0.8f;
	fullScale = 0.7f;
	numFlares = 0;
	fullscreenShader = nullptr;
	fullFade = 0;
	blendActive = false;
	defined = 1;
	bool overflowWarned = false;
	for (;;) {
		const std::string token = COM_ParseExt(&p, qtrue);
		if (token.empty() && !p) {
			ri.Printf(PRINT_WARNING, "WARNING: could not find end for section '%s' in lensflares\n", name);
			break;
		}
		// A word that matches no keyword is passed over without a warning, and the loop goes on
		// with the token after it.
		const char *key = token.c_str();
		if (!Q_stricmp(key, "end")) {
			break;
		}
		std::string arg;
		if (!Q_stricmp(key, "dot_min")) {
			if (ValueArg(&p, "WARNING: invalid dot_min in lensflares\n", &arg)) {
				dotMin = (float)atof(arg.c_str());
			}
		} else if (!Q_stricmp(key, "fullscale")) {
			if (ValueArg(&p, "WARNING: no arg for fullscale, assuming default (in lensflares)\n", &arg)) {
				fullScale = (float)atof(arg.c_str());
			}
		} else if (!Q_stricmp(key, "fullscreen")) {
			if (ValueArg(&p, "WARNING: no arg for fullsreen in lensflares\n", &arg)) {
				fullscreenShader = FlareShader(arg);
			}
		} else if (!Q_stricmp(key, "fullfade")) {
			if (ValueArg(&p, "WARNING: no arg for fullfade in lensflares\n", &arg)) {
				fullFade = (int)strtol(arg.c_str(), nullptr, 10);
			}
		} else if (!Q_stricmp(key, "flare")) {
			std::string args[3];
			int missing = 0;
			for (int i = 0; i < 3 && !missing; i++) {
				args[i] = LineArg(&p);
				// Holds the number of the first absent argument, counted from 1, and ends the
				// loop. With "flare 0.1 0.5" the third read comes back empty and the warning names
				// argument 3.
				missing = args[i].empty() ? i + 1 : 0;
			}
			if (missing) {
				ri.Printf(PRINT_WARNING, "WARNING: no flare arg %d for flare '%d' in lensflares\n", missing, numFlares);
				continue;
			}
			// The fourth value is optional and stands for 1 when absent. It is read before the
			// limit test so that a dropped line is consumed whole.
			const std::string alpha = LineArg(&p);
			// The element array is fixed: lines past it are read and dropped.
			if (numFlares >= max_flares) {
				if (!overflowWarned) {
					ri.Printf(PRINT_WARNING, "WARNING: more than %d flares in section '%s' in lensflares, the rest ignored\n",
					     max_flares, name);
					overflowWarned = true;
				}
				continue;
			}
			lensFlareElement_t &e = flares[numFlares++];
			e.size = (float)atof(args[0].c_str());
			e.position = (float)atof(args[1].c_str());
			e.shader = FlareShader(args[2]);
			e.alpha = alpha.empty() ? 1.0f : (float)atof(alpha.c_str());
		}
	}
	if (!numFlares) {
		ri.Printf(PRINT_WARNING, "WARNING: no lensflares defined!\n");
	}
	if (!strcmp(name, "sun") && !fullscreenShader) {
		ri.Printf(PRINT_WARNING, "WARNING: no full screen blend shader!\n");
	}
	// Puts the last draw a whole fade into the past, where the wash has already reached zero
	// strength.
	lastDrawTime = backEnd.refdef.time - fullFade;
	file.close();
}

// Sets two points: origin, which is projected and measured against the view direction, and rayEnd,
// where the visibility trace ends. Outside the portal sky they are the same. Inside it, the
// point's offset from the sky's own origin is carried over to the viewer's position, and the ray
// runs a fixed length. inPortalSky must therefore be settled before this call.
void lens_flare::SetVect(const vec3_t point)
{
	if (!inPortalSky) {
		VectorCopy(point, origin);
		VectorCopy(point, rayEnd);
		return;
	}
	vec3_t d, rotated;
	VectorSubtract(point, backEnd.refdef.sky_origin, d);
	VectorRotate(d, backEnd.refdef.sky_axis, rotated);
	VectorAdd(ViewOrigin(), rotated, origin);
	VectorNormalize(d);
	VectorMA(ViewOrigin(), FLARE_TRACE_LENGTH, d, rayEnd);
}

// The fourth component is left as it was; Try multiplies it into the alpha of each flare.
void lens_flare::SetColor(const vec3_t rgb)
{
	color[0] = rgb[0];
	color[1] = rgb[1];
	color[2] = rgb[2];
}

// Projects origin to screen coordinates from -1 to 1 and tells whether it lies inside the view
// volume. screenPos is written even when the answer is false, and the corona of a dynamic light
// relies on that.
bool lens_flare::ScreenCalc()
{
	vec4_t eye, clip;
	R_TransformModelToClip(origin, backEnd.viewParms.world.modelMatrix, backEnd.viewParms.projectionMatrix, eye, clip);
	screenPos[0] = clip[0] / clip[3];
	screenPos[1] = clip[1] / clip[3];
	for (int i = 0; i < 3; i++) {
		// Both comparisons can hold only when clip[3] is positive, so a point behind the viewer
		// fails here although the division gave it a position.
		if (!(-clip[3] < clip[i] && clip[i] < clip[3])) {
			return false;
		}
	}
	return true;
}

bool lens_flare::CheckRange()
{
	vec3_t dir;
	VectorSubtract(origin, ViewOrigin(), dir);
	// Exactly: the fast approximation reads 0.998 looking straight at the
	// point, so f (and the wash, its fourth power) never reached 1.
	VectorNormalize(dir);
	// The cosine of the angle between the view's forward axis and the point: 1 is dead ahead, and
	// 0.8 is about 37 degrees off.
	dot = DotProduct(dir, backEnd.viewParms.orientation.axis[0]);
	return dot > dotMin;
}

bool lens_flare::CheckRay()
{
	trace_t trace;
	PointTrace(&trace, ViewOrigin(), rayEnd);
	// A sky point lies beyond the world's own surfaces, so its ray has to end on a sky surface. An
	// ordinary point needs a ray that meets nothing on the way.
	if (inPortalSky) {
		return (trace.surfaceFlags & SURF_SKY) != 0;
	}
	return trace.fraction == 1;
}

// s is half a side in screen units from -1 to 1. A value of 0.1 covers a tenth of the width and a
// tenth of the height, so the quad is square only on a square view.
void lens_flare::DrawQuad(shader_t *shader, float cx, float cy, float s)
{
	RB_StreamBegin(shader, 0);
	RB_Texcoord2f(0, 0);
	RB_Vertex2f(cx - s, cy + s);
	RB_Texcoord2f(1, 0);
	RB_Vertex2f(cx + s, cy + s);
	RB_Texcoord2f(0, 1);
	RB_Vertex2f(cx - s, cy - s);
	RB_Texcoord2f(1, 1);
	RB_Vertex2f(cx + s, cy - s);
	RB_StreamEnd();
}

void lens_flare::Try()
{
	// The order matters: ScreenCalc fills screenPos and CheckRange fills dot, both used below, and
	// the trace, the costliest test, runs last.
	if (!ScreenCalc() || !CheckRange() || !CheckRay()) {
		return;
	}
	// Runs from 0 at the edge of the allowed angle to 1 dead ahead. With dotMin 0.8 and dot 0.9 it
	// is 0.5. A dotMin of 1 would divide by zero.
	const float f = dotMin < 1 ? (dot - dotMin) / (1 - dotMin) : 1;
	for (int i = 0; i < numFlares; i++) {
		const lensFlareElement_t &e = flares[i];
		RB_Color4f(color[0], color[1], color[2], f * color[3] * e.alpha);
		// Places the image on the line through the screen centre: position 0 is the point itself,
		// 0.5 the centre, 1 the mirrored point. A point at x 0.6 with position 0.75 gives scale
		// -0.5 and x -0.3.
		const float scale = 1 - 2 * e.position;
		DrawQuad(e.shader, screenPos[0] * scale, screenPos[1] * scale, e.size);
	}
	lastDrawTime = backEnd.refdef.time;
	blendActive = true;
	// The fourth power keeps the wash weak until the view is nearly straight on: f of 0.5 with a
	// fullScale of 0.7 gives about 0.044.
	blendIntensity = f * f * f * f * fullScale;
}

void lens_flare::ScreenBlend()
{
	if (!fullscreenShader || !blendActive) {
		return;
	}
	const int elapsed = backEnd.refdef.time - lastDrawTime;
	// A fade of 0 ms or less shows nothing (and divides by nothing). A clock
	// set back (a load, a restart, a demo) leaves the last draw in a time
	// that is gone: the wash ends there, or it would grow past its strength
	// until the clock caught up.
	if (fullFade > 0 && elapsed >= 0 && elapsed <= fullFade) {
		// Falls in a straight line with time: with a fullFade of 500, 100 ms after the last draw
		// leaves 0.8 of blendIntensity.
		const float x = (float)(fullFade - elapsed) / (float)fullFade * blendIntensity;
		if (x > 0.0001f) {
			RB_Color4f(1, 1, 1, x);
			RB_StreamBegin(fullscreenShader, 0);
			RB_Texcoord2f(0, 0);
			RB_Vertex2f(-1, -1);
			RB_Texcoord2f(1, 0);
			RB_Vertex2f(1, -1);
			RB_Texcoord2f(0, 1);
			RB_Vertex2f(-1, 1);
			RB_Texcoord2f(1, 1);
			RB_Vertex2f(1, 1);
			RB_StreamEnd();
			return;
		}
	}
	// Reached once the wash has run out; it stays off until a later Try succeeds.
	blendActive = false;
}

void dlight_lens_flare::Init(const char *name)
{
	lens_flare::Init(name);
}

void dlight_lens_flare::Try()
{
	lens_flare::Try();
	if (!CheckRay()) {
		return;
	}
	// The base Try leaves before its own CheckRange when the point is off screen, and dot would
	// then still belong to the previous light.
	CheckRange();
	// The corona asks for less than the flares: a point in front of the viewer is enough, even one
	// just past the screen's edge, whose quad may still reach into view.
	if (!(dot > 0) || !coronaShader) {
		return;
	}
	RB_Color4f(color[0], color[1], color[2], color[3]);
	DrawQuad(coronaShader, screenPos[0], screenPos[1], r_lightcoronasize->value);
}

void R_InitLensFlare(void)
{
	// Forgets the previous sun, so R_SetSunFlare has to be called after this.
	sunFlareSet = false;
	lens.lens_flare::Init("sun");
	torches.lens_flare::Init("entity");
	dlights.lens_flare::Init("dlight");
	dlights.coronaShader = R_FindShader("textures/sprites/corona", LIGHTMAP_NONE, 0, 0, 0);
}

void R_SetSunFlare(const vec3_t origin)
{
	VectorCopy(origin, sunFlareOrigin);
	sunFlareSet = true;
}

void R_SunFlareInPortalSky(void)
{
	lens.InPortalSky();
}

void R_DrawLensFlares(void)
{
	// The sun's set decides for the whole pass: without flares in it, torches and dynamic lights
	// draw none either.
	if (!lens.numFlares || !lens.defined || backEnd.viewParms.skyPortalView) {
		return;
	}
	const viewParameters_t &view = backEnd.viewParms;
	const int place = r_place_sunflare->integer;
	if (place) {
		vec3_t end;
		VectorMA(view.orientation.origin, FLARE_TRACE_LENGTH, view.orientation.axis[0], end);
		trace_t trace;
		PointTrace(&trace, view.orientation.origin, end);
		vec3_t at;
		// Pulled back a little along the view, so that the stored point lies in front of the
		// surface that was hit and not on it.
		VectorMA(trace.endpos, -0.01f, view.orientation.axis[0], at);
		char text[128];
		Com_sprintf(text, sizeof(text), "%f %f %f", at[0], at[1], at[2]);
		ri.Cvar_Set("r_sunflare", text);
	}
	zglMatrixMode(GL_PROJECTION);
	zglPushMatrix();
	zglLoadIdentity();
	// With identity matrices and this projection, vertices are given directly in the -1 to 1
	// coordinates that ScreenCalc computes.
	zglOrtho(-1, 1, -1, 1, -99999, 99999);
	zglMatrixMode(GL_MODELVIEW);
	zglPushMatrix();
	zglLoadIdentity();

	const cvar_t *sunflare = r_sunflare;
	// Text other than "0" overrides the map's sun. Numbers missing from it stay 0.
	if (Q_stricmp(sunflare->string, "0")) {
		lens.inPortalSky = r_sunflare_inportalsky->integer != 0;
		vec3_t at = {0, 0, 0};
		sscanf(sunflare->string, "%f %f %f", &at[0], &at[1], &at[2]);
		lens.SetVect(at);
		lens.Try();
	} else if (sunFlareSet) {
		lens.SetVect(sunFlareOrigin);
		lens.Try();
	}
	tess.noFarPlaneFog = 1;
	const sceneState_t &scene = backEnd.refdef;
	for (int i = 0; i < scene.num_entities; i++) {
		const refEntity_t &e = scene.entities[i].e;
		if (e.renderfx & RENDERFX_SKYPORTAL) {
			continue;
		}
		const vec3_t rgb = {e.shaderRGBA[0] / 255.0f, e.shaderRGBA[1] / 255.0f, e.shaderRGBA[2] / 255.0f};
		if (e.renderfx & RENDERFX_CORONA) {
			dlights.NotInPortalSky();
			dlights.SetVect(e.origin);
			dlights.SetColor(rgb);
			dlights.Try();
		}
		if (e.renderfx & RENDERFX_TORCHFLARE) {
			torches.NotInPortalSky();
			torches.SetVect(e.origin);
			torches.SetColor(rgb);
			torches.Try();
		}
	}
	for (int i = 0; i < scene.num_dlights; i++) {
		const renderDlight_t &dl = scene.dlights[i];
		if (dl.type & DLIGHT_CORONA_MASK) {
			dlights.NotInPortalSky();
			dlights.SetVect(dl.origin);
			dlights.SetColor(dl.color);
			dlights.Try();
		}
	}
	// The wash is left out while the sun is being placed, so that it does not cover the view.
	if (!place) {
		lens.ScreenBlend();
	}
	tess.noFarPlaneFog = 0;
	zglMatrixMode(GL_PROJECTION);
	zglPopMatrix();
	zglMatrixMode(GL_MODELVIEW);
	zglPopMatrix();
}
