// Sprites and swipes: the two tessellators of the sprite and swipe surface
// types, and the swipe records the client-game module feeds each frame.
#pragma once

#include "renderer/tr_local.h"

#define MAX_SWIPES 32
#define MAX_SWIPE_POINTS 1024

typedef struct {
	vec3_t point1;
	vec3_t point2;
	float time;
} swipePoint_t;

typedef struct {
	drawSurfType_t surfaceType;  // SF_SWIPE
	float life;                  // milliseconds a pair stays visible
	float thistime;
	int lastTime;  // scene time of the last add, 0: never
	refHandle_t shader;
	int numPoints;
	swipePoint_t points[MAX_SWIPE_POINTS];
} swipe_t;

// The swipes begun in the current frame (the last ones begun, until a new
// frame begins again); null past the count.
swipe_t *R_GetSwipe(int index);

void RB_DrawSwipeSurface(void *surface);
void RB_DrawSprite(void *surface);
