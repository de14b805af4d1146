// Flares over a drawn view: the depth-tested flare pass with its pool of
// records (tr_flare.cpp), and the lens flares of the sun, torches and
// dynamic lights read from "scripts/lensflare2.txt" (tr_lensflare.cpp).
#pragma once

#include "renderer/tr_local.h"

// --- the flare pass ---
#define MAX_FLARES 128
#define DLIGHT_CORONA_MASK 3

typedef struct renderFlare_s {
	struct renderFlare_s *next;
	int addedFrame;  // -1 for a new record
	int inPortal;
	int frameSceneNum;
	void *surface;  // the source; a flare is found again by it
	int fogNum;
	int fadeTime;
	int visible;
	float drawIntensity;
	int windowX, windowY;
	float eyeZ;  // negative in front of the eye
	vec3_t color;
} renderFlare_t;

extern renderFlare_t r_flareStructs[MAX_FLARES];
extern renderFlare_t *r_activeFlares, *r_inactiveFlares;

void R_ClearFlares(void);
// normal may be null.
void RB_AddFlare(void *surface, int fogNum, const vec3_t point, const vec3_t color, const vec3_t normal);
void RB_AddDlightFlares(void);
void RB_TestFlare(renderFlare_t *flare);
void RB_RenderFlare(renderFlare_t *flare);
void RB_RenderFlares(void);

// --- lens flares ---
typedef struct {
	float size;      // half the quad's side in the -1..1 projection
	float position;  // 0 at the point, 0.5 at the screen centre, 1 mirrored
	shader_t *shader;
	float alpha;
} lensFlareElement_t;

class lens_flare {
public:
	static constexpr int max_flares = 20;

	float dotMin = 0.8f;
	float fullScale = 0.7f;
	int numFlares = 0;
	lensFlareElement_t flares[max_flares] = {};
	shader_t *fullscreenShader = nullptr;
	int fullFade = 0;
	bool blendActive = false;
	vec3_t rayEnd = {0, 0, 0};
	vec3_t origin = {0, 0, 0};
	float color[4] = {1, 1, 1, 1};
	float screenPos[2] = {0, 0};
	float dot = 0;
	int lastDrawTime = 0;
	float blendIntensity = 0;
	bool inPortalSky = false;
	int defined = 0;

	virtual ~lens_flare() = default;
	virtual void Try();
	virtual void Init(const char *name);

	void SetVect(const vec3_t point);
	void SetColor(const vec3_t rgb);
	void SetAlpha(float alpha) { color[3] = alpha; }
	void InPortalSky() { inPortalSky = true; }
	void NotInPortalSky() { inPortalSky = false; }
	bool CheckRange();
	bool CheckRay();
	bool ScreenCalc();
	void ScreenBlend();

protected:
	// Draws a quad of half size s about c in the -1..1 projection.
	static void DrawQuad(shader_t *shader, float cx, float cy, float s);
};

class dlight_lens_flare : public lens_flare {
public:
	shader_t *coronaShader = nullptr;

	void Try() override;
	void Init(const char *name) override;
};

extern lens_flare lens;
extern lens_flare torches;
extern dlight_lens_flare dlights;

void R_InitLensFlare(void);
void R_SetSunFlare(const vec3_t origin);
void R_SunFlareInPortalSky(void);
void R_DrawLensFlares(void);
