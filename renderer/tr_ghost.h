// Ghost textures: images whose texels a small 2-D particle system paints
// every update, loaded from ".gst" scripts and uploaded again each time.
#pragma once

#include "common/str.h"
#include "framework/container.h"
#include "renderer/tr_local.h"

// What a script may ask for; a file past these is refused with a warning.
#define MAX_GHOST_SIZE 1024
#define MAX_GHOST_EMITTERS 64
#define MAX_GHOST_LIGHTNING_DEPTH 10
// Live particles of one emitter: emission waits while an emitter has these.
#define MAX_GHOST_PARTICLES 1024

class Particle {
public:
	float birthTime, deathTime;
	Vector velocity, acceleration;
	Vector wobbleDir;
	int wobble;
	float wobbleAmp;
	float wobblePhase;
	int startColor, endColor;
	int deltaColor[3];
	int startChannel[3], endChannel[3];
	float unusedValue;
	Vector basePosition;
	float lifetime;
	float jitterAmp;
	int jitter;
	int jitterChance;
	int drift;
	Vector home;
	Vector position;
	int color;

	Particle(Vector origin, Vector velocity, Vector acceleration, int startColor, int endColor, float unused,
	         int wobble, float wobbleAmp, float birthTime, float deathTime, float jitterAmp, Vector home, int jitter,
	         int jitterChance, int drift);
	void Update(float now);
};

class ParticleEmitter {
public:
	float createTime;
	float lastEmitTime;
	Vector origin;
	int startColor, endColor;
	float unusedMin, unusedMax;
	float intervalMin, intervalMax;
	float lifeMin, lifeMax;
	float velAngle, velSpread;
	float speedMin, speedMax;
	float accAngle, accSpread;
	float accMin, accMax;
	float wobbleMin, wobbleMax;
	int wobble;
	int halt;
	float unusedValue;
	int emit;
	Vector constantAcceleration;
	int lightning;
	int lightningMin, lightningMax;
	float lightningJitter;
	int lightningDepth;
	int jitter;
	int jitterChance;
	int drift;
	Container<Particle *> particles;

	ParticleEmitter();
	// Reads the emitter's tokens; false when the text ends early or a
	// number is not finite.
	bool Load(char **text);
	void Emit(float now);
};

class GhostTexture {
public:
	Container<ParticleEmitter *> emitters;
	int width, height;
	renderImage_t *image;
	int *texels;
	str name;
	int blur;
	int burn;
	int burnAmount;
	int blurFade;

	void Update();
	void Burn();
	void SetTexel(int x, int y, unsigned color) { texels[y * width + x] = (int)color; }
	void GenerateLightning(Vector start, Vector end, int color, float jitter, int depth, int maxDepth);
	void ClipAndDrawLine(Vector start, Vector end, int color);
	static int ComputeOutCode(int x, int y, int xmin, int xmax, int ymin, int ymax);
	static Vector RotateVector(Vector v, float degrees);
};

extern Container<GhostTexture *> ghostManager;
// The step of the running update, in milliseconds.
extern int ghostFrameTime;

float RandomizeRange(float min, float max);
void LoadGHOST(const char *name, byte **pic, int *width, int *height);
void R_SetGhostImage(const char *name, renderImage_t *image);
// Unties every ghost texture from an image about to be freed, so none
// writes into the record once it is gone or reused.
void R_GhostImageFreed(const renderImage_t *image);
void R_UpdateGhostTextures(void);
// Frees every ghost texture with its emitters and particles: the renderer's
// shutdown, after which their images are gone too.
void R_FreeGhostTextures(void);
