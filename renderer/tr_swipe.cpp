// Swipes: ribbons between pairs of points whose alpha falls off with each
// pair's age, fed by the client-game module frame by frame.
#include "renderer/tr_swipe.h"

#include "renderer/tr_view.h"

namespace {

swipe_t swipes[MAX_SWIPES];
int numSwipes;
int lastSwipeFrame = -1;

// One pair as two strip vertices, its alpha from its age.
void RB_SwipePair(const swipe_t *swipe, int i, int count)
{
	const swipePoint_t &pair = swipe->points[i];
	float g = 1.0f - (swipe->thistime - pair.time) / swipe->life;
	if (g > 1) {
		g = 1;
	}
	RB_Color4f(g, g, g, g);
	RB_Texcoord2f((float)i / (float)count, 1);
	RB_Vertex3fv(pair.point1);
	RB_Texcoord2f((float)i / (float)count, 0);
	RB_Vertex3fv(pair.point2);
}

// Whether the open strip can take one more pair within the batch's limits
// (the last vertex and index slots stay free as the overflow sentinels).
bool RB_SwipeRoom(void)
{
	const int stripVertexes = tess.numVertexes - backEnd.streamFirstVertex;
	return tess.numVertexes + 2 <= SHADER_MAX_VERTEXES - 1 &&
	       tess.numIndexes + 3 * stripVertexes < SHADER_MAX_INDEXES;
}

}  // namespace

swipe_t *R_GetSwipe(int index)
{
	return index >= 0 && index < numSwipes ? &swipes[index] : nullptr;
}

void RE_SwipeBegin(float thistime, float life, refHandle_t shader)
{
	if (tr.frameCount != lastSwipeFrame) {
		numSwipes = 0;
	}
	if (numSwipes >= MAX_SWIPES) {
		return;
	}
	swipe_t &swipe = swipes[numSwipes++];
	swipe.surfaceType = SF_SWIPE;
	swipe.life = life;
	swipe.thistime = thistime;
	swipe.lastTime = 0;
	swipe.shader = shader;
	swipe.numPoints = 0;
	if (shader < 0 && life != 0) {
		ri.Printf(PRINT_DEVELOPER, "RE_SwipeBegin: Invalid shader handle\n");
	}
	lastSwipeFrame = tr.frameCount;
}

void RE_SwipePoint(const vec3_t point1, const vec3_t point2, float time)
{
	if (!numSwipes) {
		return;
	}
	swipe_t &swipe = swipes[numSwipes - 1];
	if (swipe.numPoints >= MAX_SWIPE_POINTS) {
		return;
	}
	swipePoint_t &pair = swipe.points[swipe.numPoints++];
	VectorCopy(point1, pair.point1);
	VectorCopy(point2, pair.point2);
	pair.time = time;
}

void RE_SwipeEnd(void) {}

void R_AddSwipeSurfaces(void)
{
	if (!numSwipes) {
		return;
	}
	tr.currentEntityNum = ENTITYNUM_WORLD;
	tr.shiftedEntityNum = ENTITYNUM_WORLD << QSORT_ENTITYNUM_SHIFT;
	for (int i = 0; i < numSwipes; i++) {
		swipe_t &swipe = swipes[i];
		if (!swipe.numPoints) {
			continue;
		}
		// A clock set back ages nothing: the swipe goes on from the new time.
		if (swipe.lastTime && tr.refdef.time > swipe.lastTime) {
			swipe.thistime += (float)(tr.refdef.time - swipe.lastTime);
		}
		swipe.lastTime = tr.refdef.time;
		R_AddDrawSurf(&swipe.surfaceType, R_GetShaderByHandle(swipe.shader), 0, 0);
	}
}

// A swipe longer than a batch is drawn in strips that share their boundary
// pair, so the ribbon stays whole without overflowing the batch.
void RB_DrawSwipeSurface(void *surface)
{
	swipe_t *swipe = (swipe_t *)surface;
	const int count = swipe->numPoints;
	if (count <= 0) {
		return;
	}
	if (2 * count < SHADER_MAX_VERTEXES - 1 && 6 * count < SHADER_MAX_INDEXES) {
		RB_CheckOverflow(2 * count, 6 * count);
	} else {
		RB_CheckOverflow(4, 6);
	}
	RB_StreamBeginDrawSurf();
	int last = -1;
	for (int i = 0; i < count; i++) {
		const swipePoint_t &pair = swipe->points[i];
		const float f = 1.0f - (swipe->thistime - pair.time) / swipe->life;
		if (f <= 0 || swipe->thistime < pair.time) {
			if (i == count - 1) {
				swipe->numPoints = 0;
			}
			continue;
		}
		if (!RB_SwipeRoom()) {
			RB_StreamEndDrawSurf();
			shader_t *shader = tess.shader;
			const int fogNum = tess.fogNum;
			RB_EndSurface();
			RB_BeginSurface(shader, fogNum);
			RB_StreamBeginDrawSurf();
			if (last >= 0) {
				RB_SwipePair(swipe, last, count);
			}
		}
		RB_SwipePair(swipe, i, count);
		last = i;
	}
	RB_StreamEndDrawSurf();
}
