// The sky: the world's sky polygons are never drawn themselves. They are
// projected onto a cube around the viewer to find what of each face can be
// seen; that much of the box images is drawn at the far end of the depth
// range, and the shader's stages as cloud layers over a dome. Portal-sky
// surfaces instead open a second view of the scene from the sky origin.
#include "renderer/tr_sky.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "renderer/tr_world.h"

const int skyTexOrder[6] = {0, 2, 1, 3, 4, 5};
const int vecToSt[6][3] = {{-2, 3, 1}, {2, 3, -1}, {1, 3, 2}, {-1, 3, -2}, {-2, -1, 3}, {-2, 1, -3}};
const int stToVec[6][3] = {{3, -1, 2}, {-3, 1, 2}, {1, 3, 2}, {-1, -3, 2}, {-2, -1, 3}, {2, -1, -3}};

float skyMins[2][6], skyMaxs[2][6];
float cloudTexCoords[6][SKY_SUBDIVISIONS + 1][SKY_SUBDIVISIONS + 1][2];

namespace {

constexpr float ON_EPSILON = 0.1f;
// The box lies a little inside the far plane: a corner at zFar x 4/7 on each
// axis is zFar x 0.99 away.
constexpr float BOX_SCALE = 0.5714285714285714f;
constexpr float CLOUD_SPHERE_RADIUS = 4096;

const vec3_t skyClip[6] = {{1, 1, 0}, {1, -1, 0}, {0, -1, 1}, {0, 1, 1}, {1, 0, 1}, {-1, 0, 1}};

vec3_t skyPoints[SKY_SUBDIVISIONS + 1][SKY_SUBDIVISIONS + 1];
float skyTexCoords[SKY_SUBDIVISIONS + 1][SKY_SUBDIVISIONS + 1][2];
// Set from the start: the box of the first sky batch is drawn before the
// cloud pass would set them.
float skyTexMin = 1.0f / 256, skyTexMax = 255.0f / 256;

// The warning time of a sky surface met inside the sky portal's own view.
int lastSkyWarnTime;

// The axis component k (1-based, negative: negated) of v.
float Component(const vec3_t v, int k)
{
	return k > 0 ? v[k - 1] : -v[-k - 1];
}

struct SubdivisionBounds {
	int mins[2], maxs[2];
};

// Rounds a face's covered range out to quarter faces; false when nothing of
// the face is covered.
bool FaceSubdivisions(int face, SubdivisionBounds *out)
{
	float mins[2], maxs[2];
	for (int k = 0; k < 2; k++) {
		mins[k] = floorf(skyMins[k][face] * HALF_SKY_SUBDIVISIONS) / HALF_SKY_SUBDIVISIONS;
		maxs[k] = ceilf(skyMaxs[k][face] * HALF_SKY_SUBDIVISIONS) / HALF_SKY_SUBDIVISIONS;
	}
	if (mins[0] >= maxs[0] || mins[1] >= maxs[1]) {
		return false;
	}
	// A damaged map's vertex may be huge or infinite, and so the range.
	for (int k = 0; k < 2; k++) {
		const int lo = R_SaturateToInt(mins[k] * HALF_SKY_SUBDIVISIONS);
		const int hi = R_SaturateToInt(maxs[k] * HALF_SKY_SUBDIVISIONS);
		out->mins[k] = lo < -HALF_SKY_SUBDIVISIONS ? -HALF_SKY_SUBDIVISIONS
		               : lo > HALF_SKY_SUBDIVISIONS ? HALF_SKY_SUBDIVISIONS
		                                            : lo;
		out->maxs[k] = hi < -HALF_SKY_SUBDIVISIONS ? -HALF_SKY_SUBDIVISIONS
		               : hi > HALF_SKY_SUBDIVISIONS ? HALF_SKY_SUBDIVISIONS
		                                            : hi;
	}
	return true;
}

void RB_DrawSkyFace(renderImage_t *image, const SubdivisionBounds &b)
{
	GL_Bind(image);
	for (int t = b.mins[1] + HALF_SKY_SUBDIVISIONS; t < b.maxs[1] + HALF_SKY_SUBDIVISIONS; t++) {
		zglBegin(GL_TRIANGLE_STRIP);
		for (int s = b.mins[0] + HALF_SKY_SUBDIVISIONS; s <= b.maxs[0] + HALF_SKY_SUBDIVISIONS; s++) {
			zglTexCoord2fv(skyTexCoords[t][s]);
			zglVertex3fv(skyPoints[t][s]);
			zglTexCoord2fv(skyTexCoords[t + 1][s]);
			zglVertex3fv(skyPoints[t + 1][s]);
		}
		zglEnd();
	}
}

void RB_DrawSkyBoxFaces(const shader_t *shader)
{
	memset(skyTexCoords, 0, sizeof(skyTexCoords));
	for (int i = 0; i < 6; i++) {
		SubdivisionBounds b;
		if (!FaceSubdivisions(i, &b)) {
			continue;
		}
		for (int t = b.mins[1]; t <= b.maxs[1]; t++) {
			for (int s = b.mins[0]; s <= b.maxs[0]; s++) {
				R_MakeSkyVertex((float)s / HALF_SKY_SUBDIVISIONS, (float)t / HALF_SKY_SUBDIVISIONS, i,
				                skyTexCoords[t + HALF_SKY_SUBDIVISIONS][s + HALF_SKY_SUBDIVISIONS],
				                skyPoints[t + HALF_SKY_SUBDIVISIONS][s + HALF_SKY_SUBDIVISIONS]);
			}
		}
		RB_DrawSkyFace(shader->sky.outerbox[skyTexOrder[i]], b);
	}
}

void FillCloudySkySide(const int mins[2], const int maxs[2], bool addIndexes)
{
	const int first = tess.numVertexes;
	const int width = maxs[0] - mins[0] + 1;
	const int height = maxs[1] - mins[1] + 1;
	const float *origin = backEnd.viewParms.orientation.origin;
	for (int t = mins[1] + HALF_SKY_SUBDIVISIONS; t <= maxs[1] + HALF_SKY_SUBDIVISIONS; t++) {
		for (int s = mins[0] + HALF_SKY_SUBDIVISIONS; s <= maxs[0] + HALF_SKY_SUBDIVISIONS; s++) {
			// The last slot is the batch's overflow sentinel: the vertex that
			// would fill it is refused before it is written.
			if (tess.numVertexes + 1 >= SHADER_MAX_VERTEXES) {
				// The batch is emptied, sentinel and all, so that the next
				// frame's first batch does not take it for an overflow.
				tess.xyz[SHADER_MAX_VERTEXES - 1][0] = 0;
				tess.numVertexes = tess.numIndexes = 0;
				ri.Error(ERR_DROP, "SHADER_MAX_VERTEXES hit in FillCloudySkySide()\n");
			}
			const int v = tess.numVertexes++;
			VectorAdd(skyPoints[t][s], origin, tess.xyz[v]);
			tess.texCoords[v][0][0] = skyTexCoords[t][s][0];
			tess.texCoords[v][0][1] = skyTexCoords[t][s][1];
		}
	}
	if (!addIndexes) {
		return;
	}
	for (int r = 0; r < height - 1; r++) {
		for (int c = 0; c < width - 1; c++) {
			const unsigned v = first + c + r * width;
			const unsigned below = v + width;
			const unsigned cell[6] = {v, below, v + 1, below, below + 1, v + 1};
			memcpy(&tess.indexes[tess.numIndexes], cell, sizeof(cell));
			tess.numIndexes += 6;
		}
	}
}

void R_FillCloudLayer(const shader_t *, int stage)
{
	// The bottom face never carries clouds.
	for (int i = 0; i < 5; i++) {
		SubdivisionBounds b;
		if (!FaceSubdivisions(i, &b)) {
			continue;
		}
		for (int t = b.mins[1] + HALF_SKY_SUBDIVISIONS; t <= b.maxs[1] + HALF_SKY_SUBDIVISIONS; t++) {
			for (int s = b.mins[0] + HALF_SKY_SUBDIVISIONS; s <= b.maxs[0] + HALF_SKY_SUBDIVISIONS; s++) {
				R_MakeSkyVertex((float)(s - HALF_SKY_SUBDIVISIONS) / HALF_SKY_SUBDIVISIONS,
				                (float)(t - HALF_SKY_SUBDIVISIONS) / HALF_SKY_SUBDIVISIONS, i, nullptr,
				                skyPoints[t][s]);
				skyTexCoords[t][s][0] = cloudTexCoords[i][t][s][0];
				skyTexCoords[t][s][1] = cloudTexCoords[i][t][s][1];
			}
		}
		FillCloudySkySide(b.mins, b.maxs, stage == 0);
	}
}


}  // namespace

// --- the box and the clouds (the back end) ---

void R_ClearSkyBounds(void)
{
	for (int i = 0; i < 6; i++) {
		skyMins[0][i] = skyMins[1][i] = 9999;
		skyMaxs[0][i] = skyMaxs[1][i] = -9999;
	}
}

void R_AddSkyPolygonBounds(int nump, const vec3_t *vecs)
{
	vec3_t v = {0, 0, 0};
	for (int i = 0; i < nump; i++) {
		VectorAdd(vecs[i], v, v);
	}
	const float ax = fabsf(v[0]), ay = fabsf(v[1]), az = fabsf(v[2]);
	int axis;
	if (ax > ay && ax > az) {
		axis = v[0] < 0 ? 1 : 0;
	} else if (ay > az && ay > ax) {
		axis = v[1] < 0 ? 3 : 2;
	} else {
		axis = v[2] < 0 ? 5 : 4;
	}
	for (int i = 0; i < nump; i++) {
		const float dv = Component(vecs[i], vecToSt[axis][2]);
		if (dv < 0.001f) {
			continue;  // behind the face
		}
		const float s = Component(vecs[i], vecToSt[axis][0]) / dv;
		const float t = Component(vecs[i], vecToSt[axis][1]) / dv;
		skyMins[0][axis] = s < skyMins[0][axis] ? s : skyMins[0][axis];
		skyMins[1][axis] = t < skyMins[1][axis] ? t : skyMins[1][axis];
		skyMaxs[0][axis] = s > skyMaxs[0][axis] ? s : skyMaxs[0][axis];
		skyMaxs[1][axis] = t > skyMaxs[1][axis] ? t : skyMaxs[1][axis];
	}
}

void ClipSkyPolygon(int nump, vec3_t *vecs, int stage)
{
	if (nump > MAX_CLIP_VERTS - 2) {
		ri.Error(ERR_DROP, "ClipSkyPolygon: MAX_CLIP_VERTS");
	}
	if (stage == 6) {
		R_AddSkyPolygonBounds(nump, vecs);
		return;
	}
	enum { FRONT, BACK, ON };
	float dists[MAX_CLIP_VERTS];
	int sides[MAX_CLIP_VERTS];
	bool front = false, back = false;
	for (int i = 0; i < nump; i++) {
		const float d = DotProduct(vecs[i], skyClip[stage]);
		front |= d > ON_EPSILON;
		back |= d < -ON_EPSILON;
		sides[i] = d > ON_EPSILON ? FRONT : d < -ON_EPSILON ? BACK : ON;
		dists[i] = d;
	}
	if (!front || !back) {
		ClipSkyPolygon(nump, vecs, stage + 1);
		return;
	}
	vec3_t newv[2][MAX_CLIP_VERTS];
	int newc[2] = {0, 0};
	for (int i = 0; i < nump; i++) {
		const int next = (i + 1) % nump;
		// (VectorCopy is a macro: the counts go up outside it.)
		if (sides[i] != BACK) {
			VectorCopy(vecs[i], newv[0][newc[0]]);
			newc[0]++;
		}
		if (sides[i] != FRONT) {
			VectorCopy(vecs[i], newv[1][newc[1]]);
			newc[1]++;
		}
		if (sides[i] == ON || sides[next] == ON || sides[next] == sides[i]) {
			continue;
		}
		const float d = dists[i] / (dists[i] - dists[next]);
		for (int j = 0; j < 3; j++) {
			const float e = vecs[i][j] + d * (vecs[next][j] - vecs[i][j]);
			newv[0][newc[0]][j] = e;
			newv[1][newc[1]][j] = e;
		}
		newc[0]++;
		newc[1]++;
	}
	ClipSkyPolygon(newc[0], newv[0], stage + 1);
	ClipSkyPolygon(newc[1], newv[1], stage + 1);
}

void RB_ClipSkyPolygons(const shaderCommands_t *input)
{
	R_ClearSkyBounds();
	for (int i = 0; i + 2 < input->numIndexes; i += 3) {
		vec3_t p[3];
		for (int j = 0; j < 3; j++) {
			VectorSubtract(input->xyz[input->indexes[i + j]], backEnd.viewParms.orientation.origin, p[j]);
		}
		ClipSkyPolygon(3, p, 0);
	}
}

void R_MakeSkyVertex(float s, float t, int axis, float *st, vec3_t xyz)
{
	const float boxSize = backEnd.viewParms.zFar * BOX_SCALE;
	const vec3_t b = {s * boxSize, t * boxSize, boxSize};
	for (int j = 0; j < 3; j++) {
		xyz[j] = Component(b, stToVec[axis][j]);
	}
	if (!st) {
		return;
	}
	s = (s + 1) * 0.5f;
	t = (t + 1) * 0.5f;
	s = s < skyTexMin ? skyTexMin : s > skyTexMax ? skyTexMax : s;
	t = t < skyTexMin ? skyTexMin : t > skyTexMax ? skyTexMax : t;
	st[0] = s;
	st[1] = 1.0f - t;
}

void R_InitSkyTexCoords(float heightCloud)
{
	const float radius = CLOUD_SPHERE_RADIUS;
	// The box these coordinates are made for; the next view replaces it.
	backEnd.viewParms.zFar = 1024;
	for (int i = 0; i < 6; i++) {
		for (int t = 0; t <= SKY_SUBDIVISIONS; t++) {
			for (int s = 0; s <= SKY_SUBDIVISIONS; s++) {
				vec3_t v;
				R_MakeSkyVertex((float)(s - HALF_SKY_SUBDIVISIONS) / HALF_SKY_SUBDIVISIONS,
				                (float)(t - HALF_SKY_SUBDIVISIONS) / HALF_SKY_SUBDIVISIONS, i, nullptr, v);
				// How far along v the sphere of radius + height lies, centred
				// radius below the viewer.
				const float len2 = DotProduct(v, v);
				const float p = (-2 * radius * v[2] +
				                 2 * sqrtf(v[2] * v[2] * radius * radius +
				                           len2 * (2 * radius * heightCloud + heightCloud * heightCloud))) /
				                (2 * len2);
				vec3_t w = {v[0] * p, v[1] * p, v[2] * p + radius};
				VectorNormalize(w);
				cloudTexCoords[i][t][s][0] = acosf(w[0]);
				cloudTexCoords[i][t][s][1] = acosf(w[1]);
			}
		}
	}
}

void R_BuildCloudData(const shaderCommands_t *input)
{
	const shader_t *shader = input->shader;
	skyTexMin = 1.0f / 256;
	skyTexMax = 255.0f / 256;
	tess.numIndexes = 0;
	tess.numVertexes = 0;
	if (!shader->sky.cloudHeight) {
		return;
	}
	for (int i = 0; i < MAX_SHADER_STAGES && tess.xstages[i]; i++) {
		R_FillCloudLayer(shader, i);
	}
}

void RB_StageIteratorSky(void)
{
	if (r_fastsky->integer) {
		return;
	}
	RB_ClipSkyPolygons(&tess);
	zglDepthRange(r_showsky->integer ? 0 : 1, r_showsky->integer ? 0 : 1);
	// A cloud layer too large for the batch ends in a drop error: the depth
	// range goes back however the layer ends.
	struct DepthRangeRestore {
		~DepthRangeRestore() { zglDepthRange(0, 1); }
	} restore;
	const shader_t *shader = tess.shader;
	if (shader->sky.outerbox[0] && shader->sky.outerbox[0] != tr.defaultImage) {
		zglColor3f(tr.identityLight, tr.identityLight, tr.identityLight);
		zglPushMatrix();
		GL_State(0);
		const float *origin = backEnd.viewParms.orientation.origin;
		zglTranslatef(origin[0], origin[1], origin[2]);
		RB_DrawSkyBoxFaces(shader);
		zglPopMatrix();
	}
	R_BuildCloudData(&tess);
	// Without cloud geometry there is nothing for the stages to draw, and
	// locking an empty vertex array is a GL error.
	if (tess.numIndexes) {
		RB_StageIteratorGeneric();
	}
	backEnd.skyDrawn = qtrue;
}

void RB_DrawSun(void)
{
	// Nothing sets the sun's shader: without one there is no quad to draw.
	if (!backEnd.skyDrawn || !r_drawSun->integer || !tr.sunShader) {
		return;
	}
	zglLoadMatrixf(backEnd.viewParms.world.modelMatrix);
	const float *viewOrigin = backEnd.viewParms.orientation.origin;
	zglTranslatef(viewOrigin[0], viewOrigin[1], viewOrigin[2]);
	const float dist = backEnd.viewParms.zFar * BOX_SCALE;
	const float size = dist * 0.4f;
	vec3_t origin, vec1, vec2;
	VectorScale(tr.sunDirection, dist, origin);
	PerpendicularVector(vec1, tr.sunDirection);
	CrossProduct(tr.sunDirection, vec1, vec2);
	VectorScale(vec1, size, vec1);
	VectorScale(vec2, size, vec2);

	zglDepthRange(1, 1);
	RB_BeginSurface(tr.sunShader, tess.fogNum);
	const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
	const float st[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
	for (int i = 0; i < 4; i++) {
		for (int j = 0; j < 3; j++) {
			tess.xyz[i][j] = origin[j] + corners[i][0] * vec1[j] + corners[i][1] * vec2[j];
		}
		tess.texCoords[i][0][0] = st[i][0];
		tess.texCoords[i][0][1] = st[i][1];
		tess.vertexColors[i][0] = tess.vertexColors[i][1] = tess.vertexColors[i][2] = 255;
	}
	const unsigned indexes[6] = {0, 1, 2, 0, 2, 3};
	memcpy(tess.indexes, indexes, sizeof(indexes));
	tess.numVertexes = 4;
	tess.numIndexes = 6;
	tess.vertexColorsValid = qtrue;
	RB_EndSurface();
	zglDepthRange(0, 1);
}

// --- the sky-portal view (the front end) ---

void R_Sky_Init(void)
{
	tr.skyPortalView = 0;
	tr.numSkySurfs = 0;
}

void R_Sky_Reset(void)
{
	if (tr.skyPortalView) {
		return;  // the portal view keeps what the view that opened it found
	}
	VectorSet(tr.skyMins, 8192, 8192, 8192);
	VectorSet(tr.skyMaxs, -8192, -8192, -8192);
	tr.currentLeaf = nullptr;
	tr.numSkySurfs = 0;
}

void R_Sky_AddSurf(void *surface)
{
	if (tr.skyPortalView) {
		// A clock set back would hold the warning until it caught up.
		if (tr.refdef.time - 1000 > lastSkyWarnTime || tr.refdef.time < lastSkyWarnTime) {
			ri.Printf(PRINT_WARNING, "WARNING: sky being drawn in a sky portal!  Bad!  Bad!\n");
			lastSkyWarnTime = tr.refdef.time;
		}
		return;
	}
	if (tr.numSkySurfs < (int)(sizeof(tr.skySurfs) / sizeof(tr.skySurfs[0]))) {
		tr.skySurfs[tr.numSkySurfs++] = surface;
	}
	if (tr.currentLeaf) {
		AddPointToBounds(tr.currentLeaf->mins, tr.skyMins, tr.skyMaxs);
		AddPointToBounds(tr.currentLeaf->maxs, tr.skyMins, tr.skyMaxs);
	}
}

void R_Sky_Render(void)
{
	if (!tr.numSkySurfs || !tr.refdef.sky_portal || tr.skyPortalDrawn) {
		return;
	}
	if (tr.skyPortalView) {
		ri.Printf(PRINT_WARNING, "WARNING: Recursive skies found!  Make that not happen!\n");
		return;
	}
	bool onScreen = false;
	for (int i = 0; i < tr.numSkySurfs && !onScreen; i++) {
		const worldSurface_t *surf = (const worldSurface_t *)tr.skySurfs[i];
		onScreen = !SurfIsOffscreen(surf->data, surf->shader, ENTITYNUM_WORLD);
	}
	if (!onScreen) {
		return;
	}
	tr.skyPortalDrawn = qtrue;
	const viewParameters_t saved = tr.viewParms;
	viewParameters_t portal = saved;
	if (r_skyportal->integer) {
		const char *text = r_skyportal_origin->string;
		if (sscanf(text, "%f %f %f", &portal.orientation.origin[0], &portal.orientation.origin[1],
		           &portal.orientation.origin[2]) != 3) {
			ri.Printf(PRINT_WARNING, "WARNING: Invalid sky portal origin: %s\n", text);
			return;
		}
	} else {
		VectorCopy(tr.refdef.sky_origin, portal.orientation.origin);
		MatrixMultiply(saved.orientation.axis, tr.refdef.sky_axis, portal.orientation.axis);
	}
	tr.skyPortalView = qtrue;
	portal.skyPortalView = qtrue;
	VectorCopy(portal.orientation.origin, portal.pvsOrigin);
	if (R_PointInLeaf(portal.orientation.origin)) {
		R_RenderView(&portal);
	}
	tr.viewParms = saved;
	tr.skyPortalView = qfalse;
	tr.numSkySurfs = 0;
	R_RotateForViewer();
	R_SetupFrustum();
}

void R_Sky_ChangeFrustum(void)
{
	viewParameters_t &view = tr.viewParms;
	for (int i = 0; i < 4; i++) {
		vec3_t axis;
		VectorCopy(view.orientation.axis[i < 2 ? 2 : 1], axis);
		if (i & 1) {
			VectorNegate(axis, axis);
		}
		plane_t &plane = view.frustum[i];
		vec3_t edge;
		CrossProduct(plane.normal, axis, edge);
		float best = 99999;
		for (int k = 0; k < 8; k++) {
			const vec3_t corner = {(k & 1) ? tr.skyMaxs[0] : tr.skyMins[0], (k & 2) ? tr.skyMaxs[1] : tr.skyMins[1],
			                       (k & 4) ? tr.skyMaxs[2] : tr.skyMins[2]};
			vec3_t d;
			VectorSubtract(corner, view.orientation.origin, d);
			const float dn = DotProduct(d, plane.normal);
			if (dn <= 0) {
				break;
			}
			const float angle = atan2f(DotProduct(d, edge), dn) * 180.0f / (float)M_PI;
			if (angle >= 0 && angle < best) {
				best = angle;
			}
		}
		if (best > 0 && best < 180) {
			vec3_t normal;
			RotatePointAroundVector(normal, axis, plane.normal, best);
			VectorNormalize(normal);
			VectorCopy(normal, plane.normal);
			plane.dist = DotProduct(view.orientation.origin, plane.normal);
			plane.type = PLANE_NON_AXIAL;
			SetPlaneSignbits(&plane);
		}
	}
}
