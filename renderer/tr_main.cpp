// Views: the viewer and entity transforms, frustum and projection, the
// culling tests the surface passes use, one level of mirror or portal view,
// and the debug overlays drawn over a view.
#include "renderer/tr_local.h"

// Turns the engine's forward axis down GL's -Z.
static const float s_flipMatrix[16] = {0, 0, -1, 0, -1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1};


// In GL's column order this is b times a: a point goes through a first and b second. The result is
// written while the inputs are still being read, so out must be neither a nor b.
void myGlMultMatrix(const float *a, const float *b, float *out)
{
	for (int i = 0; i < 4; i++) {
		for (int j = 0; j < 4; j++) {
			out[i * 4 + j] = a[i * 4 + 0] * b[0 * 4 + j] + a[i * 4 + 1] * b[1 * 4 + j] + a[i * 4 + 2] * b[2 * 4 + j] +
			                 a[i * 4 + 3] * b[3 * 4 + j];
		}
	}
}

// Rotates by the axes in tr.ori without moving by its origin, and scaled axes scale the result.
// The two vectors must differ, because world[0] is written before local[0] is read for the next
// component.
void R_LocalNormalToWorld(const vec3_t local, vec3_t world)
{
	for (int i = 0; i < 3; i++) {
		world[i] = local[0] * tr.ori.axis[0][i] + local[1] * tr.ori.axis[1][i] + local[2] * tr.ori.axis[2][i];
	}
}

void R_LocalPointToWorld(const vec3_t local, vec3_t world)
{
	R_LocalNormalToWorld(local, world);
	VectorAdd(world, tr.ori.origin, world);
}

// Projects onto the axes of tr.ori and does not subtract its origin, so a caller with a point must
// subtract that first. It undoes R_LocalNormalToWorld only while the axes are perpendicular and of
// unit length.
void R_WorldToLocal(const vec3_t world, vec3_t local)
{
	local[0] = DotProduct(world, tr.ori.axis[0]);
	local[1] = DotProduct(world, tr.ori.axis[1]);
	local[2] = DotProduct(world, tr.ori.axis[2]);
}

// The point is taken with a fourth component of 1, so the translation in elements 12 to 14
// applies. The eye-space result is an output too, not just a step on the way.
void R_TransformModelToClip(const vec3_t src, const float *modelMatrix, const float *projectionMatrix, vec4_t eye,
                            vec4_t dst)
{
	for (int i = 0; i < 4; i++) {
		eye[i] = src[0] * modelMatrix[i + 0 * 4] + src[1] * modelMatrix[i + 1 * 4] + src[2] * modelMatrix[i + 2 * 4] +
		         modelMatrix[i + 3 * 4];
	}
	for (int i = 0; i < 4; i++) {
		dst[i] = eye[0] * projectionMatrix[i + 0 * 4] + eye[1] * projectionMatrix[i + 1 * 4] +
		         eye[2] * projectionMatrix[i + 2 * 4] + eye[3] * projectionMatrix[i + 3 * 4];
	}
}

// Needs a non-zero clip[3]. Depth ends in 0 to 1, while x and y stay in -1 to 1. Window positions
// count from the viewport's own corner: with a width of 640 and a normalized x of 0.5, 0.5 * 1.5 *
// 640 + 0.5 is 480.5, cut to 480.
void R_TransformClipToWindow(const vec4_t clip, const viewParameters_t *view, vec4_t normalized, vec4_t window)
{
	normalized[0] = clip[0] / clip[3];
	normalized[1] = clip[1] / clip[3];
	normalized[2] = (clip[2] + clip[3]) / (2 * clip[3]);
	window[0] = (float)(int)(0.5f * (1.0f + normalized[0]) * view->viewportWidth + 0.5f);
	window[1] = (float)(int)(0.5f * (1.0f + normalized[1]) * view->viewportHeight + 0.5f);
	window[2] = normalized[2];
}

// Reads view->world, so R_RotateForViewer must have run for this view. Entities other than
// RT_MODEL take the world's orientation whole, and their own origin and axes are ignored.
void R_RotateForEntity(const renderEntity_t *ent, const viewParameters_t *view, viewOrientation_t *out)
{
	if (ent->e.reType != RT_MODEL) {
		*out = view->world;
		return;
	}
	VectorCopy(ent->e.origin, out->origin);
	AxisCopy(ent->e.axis, out->axis);

	float glMatrix[16];
	for (int i = 0; i < 3; i++) {
		glMatrix[i * 4 + 0] = out->axis[i][0];
		glMatrix[i * 4 + 1] = out->axis[i][1];
		glMatrix[i * 4 + 2] = out->axis[i][2];
		glMatrix[i * 4 + 3] = 0;
	}
	glMatrix[12] = out->origin[0];
	glMatrix[13] = out->origin[1];
	glMatrix[14] = out->origin[2];
	glMatrix[15] = 1;
	// The entity's matrix comes first, so a vertex goes from entity space to world space and then
	// to eye space.
	myGlMultMatrix(glMatrix, view->world.modelMatrix, out->modelMatrix);

	// The eye in the entity's own frame, for back-face and level-of-detail
	// tests; scaled axes scale it back.
	vec3_t delta;
	VectorSubtract(view->orientation.origin, out->origin, delta);
	float axisLength = 1.0f;
	if (ent->e.nonNormalizedAxes) {
		// One axis is measured for all three, which takes the scale to be uniform. A zero-length
		// axis gives the factor 0 instead of a division by zero.
		const float length = VectorLength(ent->e.axis[0]);
		axisLength = length ? 1.0f / length : 0.0f;
	}
	for (int i = 0; i < 3; i++) {
		out->viewOrigin[i] = DotProduct(delta, out->axis[i]) * axisLength;
	}
}

// Builds the world's orientation for the current view: identity axes, and a matrix from world to
// eye space. The copy in view.world is what R_RotateForEntity and SurfIsOffscreen build on, so
// this comes before them.
void R_RotateForViewer(void)
{
	viewParameters_t &view = tr.viewParms;
	memset(&tr.ori, 0, sizeof(tr.ori));
	AxisClear(tr.ori.axis);
	VectorCopy(view.orientation.origin, tr.ori.viewOrigin);

	const float *origin = view.orientation.origin;
	float viewerMatrix[16];
	for (int i = 0; i < 3; i++) {
		// The inverse of the camera's placement: its axes go into the rows, a transposed rotation,
		// and the translation is the origin measured along each axis and negated.
		viewerMatrix[0 + i] = view.orientation.axis[i][0];
		viewerMatrix[4 + i] = view.orientation.axis[i][1];
		viewerMatrix[8 + i] = view.orientation.axis[i][2];
		viewerMatrix[12 + i] = -DotProduct(origin, view.orientation.axis[i]);
	}
	viewerMatrix[3] = viewerMatrix[7] = viewerMatrix[11] = 0;
	viewerMatrix[15] = 1;
	// The flip comes second: forward becomes -Z, the second axis (left) becomes -X, and up becomes
	// Y, as GL's eye space wants.
	myGlMultMatrix(viewerMatrix, s_flipMatrix, tr.ori.modelMatrix);
	view.world = tr.ori;
}

// The distance from the eye to the farthest corner of visBounds, so no part of that box is cut off
// by the far clip. The bounds must be filled in before this is called. Scenes without a world have
// no such box and use a fixed 2048.
static float R_ComputeZFar(void)
{
	if (tr.refdef.sceneFlags & SCENEFLAG_NOWORLDMODEL) {
		return 2048;
	}
	const viewParameters_t &view = tr.viewParms;
	float farthest = 0;
	// The three low bits of i choose min or max for x, y and z: i = 5 takes the maximum x, the
	// minimum y and the maximum z. Squared lengths are enough to compare, which leaves one square
	// root at the end.
	for (int i = 0; i < 8; i++) {
		vec3_t corner, v;
		corner[0] = view.visBounds[i & 1][0];
		corner[1] = view.visBounds[(i >> 1) & 1][1];
		corner[2] = view.visBounds[(i >> 2) & 1][2];
		VectorSubtract(corner, view.orientation.origin, v);
		const float distance = DotProduct(v, v);
		if (distance > farthest) {
			farthest = distance;
		}
	}
	return sqrtf(farthest);
}

void R_SetupProjection(void)
{
	viewParameters_t &view = tr.viewParms;
	view.zFar = R_ComputeZFar();
	const float zNear = r_znear->value;
	const float zFar = view.zFar;
	// Dividing by 360 instead of 180 turns the full angle in degrees into half of it in radians. A
	// field of view of 90 gives tan(45) = 1, so ymax equals zNear and m[5] becomes 1.
	const float ymax = zNear * tanf(tr.refdef.fov_y * (float)M_PI / 360.0f);
	const float xmax = zNear * tanf(tr.refdef.fov_x * (float)M_PI / 360.0f);
	const float depth = zFar - zNear;

	float *m = view.projectionMatrix;
	memset(m, 0, sizeof(view.projectionMatrix));
	m[0] = zNear / xmax;
	m[5] = zNear / ymax;
	// With m[14], this maps the near plane to -1 and the far plane to 1 after the divide. m[11]
	// makes the clip w the distance in front of the eye. zFar must differ from zNear, or depth is
	// zero.
	m[10] = -(zFar + zNear) / depth;
	m[11] = -1;
	m[14] = -2 * zFar * zNear / depth;
}

// The normal has to point into the view, since the culling tests count the positive side as
// visible. The sign bits are derived from the normal and so are set after it.
static void R_SetFrustumPlane(plane_t *plane, const vec3_t normal, const vec3_t origin)
{
	VectorCopy(normal, plane->normal);
	plane->type = PLANE_NON_AXIAL;
	plane->dist = DotProduct(origin, plane->normal);
	SetPlaneSignbits(plane);
}

static void R_SetupFarPlane(void)
{
	viewParameters_t &view = tr.viewParms;
	// A sky portal view drops the far plane altogether; otherwise the cvar wins over the values
	// the view came with.
	if (tr.skyPortalView) {
		view.farplane_distance = 0;
	} else if (r_farplane->value != 0) {
		view.farplane_distance = r_farplane->value;
		vec3_t color = {0, 0, 0};
		sscanf(r_farplane_color->string, "%f %f %f", &color[0], &color[1], &color[2]);
		VectorCopy(color, view.farplane_color);
		view.farplane_cull = r_farplane_nocull->integer == 0;
	}
	// Leaving here keeps the reciprocal below from dividing by zero. frustum[4] keeps whatever it
	// held, which does no harm because numExtraPlanes is 0 and the culling loops stop before it.
	if (view.farplane_distance == 0) {
		view.farPlaneFogOn = 0;
		view.numExtraPlanes = 0;
		return;
	}

	farPlaneFog_t &fog = view.farPlaneFog;
	fog.distance = view.farplane_distance;
	fog.distanceRecip = 1.0f / view.farplane_distance;
	fog.fog.colorInt = ColorBytes3(view.farplane_color[0], view.farplane_color[1], view.farplane_color[2]);
	fog.fog.tcScale = 1.0f;
	VectorCopy(view.farplane_color, fog.fog.parms.color);

	vec3_t normal, farPoint;
	// The plane faces back at the eye, so nearer points are on its positive side. At a distance of
	// 1000, a point 1200 units straight ahead measures -200 and counts as behind it.
	VectorNegate(view.orientation.axis[0], normal);
	VectorMA(view.orientation.origin, view.farplane_distance, view.orientation.axis[0], farPoint);
	R_SetFrustumPlane(&view.frustum[4], normal, farPoint);
	view.farPlaneFogOn = r_farplane_nofog->integer == 0;
	// Fog and culling are separate choices: the plane can fog without culling, or cull without
	// fogging.
	view.numExtraPlanes = view.farplane_cull ? 1 : 0;

	if (view.farPlaneFogOn) {
		const float color[4] = {view.farplane_color[0] * tr.identityLight, view.farplane_color[1] * tr.identityLight,
		                        view.farplane_color[2] * tr.identityLight, 1.0f};
		zglFogf(GL_FOG_END, view.farplane_distance);
		zglFogfv(GL_FOG_COLOR, color);
	}
}

void R_SetupFrustum(void)
{
	viewParameters_t &view = tr.viewParms;
	// Left and right from the horizontal field of view, bottom and top from
	// the vertical one.
	for (int i = 0; i < 4; i++) {
		// Each normal is the forward axis times the sine plus or minus a side axis times the
		// cosine. With unit axes it has unit length, so plane distances are real distances, as the
		// sphere test needs. At 90 degrees, a point 10 ahead and 20 to the right measures 7.07 -
		// 14.14 = -7.07 against plane 0, and is outside.
		const float halfAngle = (i < 2 ? view.fovX : view.fovY) * (float)M_PI / 360.0f;
		const float side = (i & 1) ? -cosf(halfAngle) : cosf(halfAngle);
		vec3_t normal;
		VectorScale(view.orientation.axis[0], sinf(halfAngle), normal);
		VectorMA(normal, side, view.orientation.axis[i < 2 ? 1 : 2], normal);
		R_SetFrustumPlane(&view.frustum[i], normal, view.orientation.origin);
	}

	R_SetupFarPlane();
}

// The four side planes, and the far plane in slot 4 when it culls.
static int R_NumCullPlanes(void)
{
	return 4 + tr.viewParms.numExtraPlanes;
}

// The point is in world space. With a radius of 8, a plane distance of -10 is outside at once, 5
// is clipped and 9 is inside that plane; CULL_INSIDE needs this of all planes in use.
int R_CullPointAndRadius(const vec3_t point, float radius)
{
	if (r_nocull->integer) {
		return CULL_CLIPPED;
	}
	int clipped = 0;
	for (int i = 0; i < R_NumCullPlanes(); i++) {
		const plane_t &frust = tr.viewParms.frustum[i];
		const float dist = DotProduct(point, frust.normal) - frust.dist;
		if (dist < -radius) {
			return CULL_OUTSIDE;
		}
		if (dist <= radius) {
			clipped = 1;
		}
	}
	return clipped ? CULL_CLIPPED : CULL_INSIDE;
}

// Works in the frame of tr.ori, which must be the entity's at the time. The radius is not scaled
// along with the point, so for scaled axes the caller must pass a world-size radius.
int R_CullLocalPointAndRadius(const vec3_t point, float radius)
{
	vec3_t transformed;
	R_LocalPointToWorld(point, transformed);
	return R_CullPointAndRadius(transformed, radius);
}

int R_CullLocalBoxOffset(const vec3_t offset, const vec3_t bounds[2])
{
	if (r_nocull->integer) {
		return CULL_CLIPPED;
	}
	vec3_t transformed[8];
	for (int i = 0; i < 8; i++) {
		const float x = bounds[i & 1][0], y = bounds[(i >> 1) & 1][1], z = bounds[(i >> 2) & 1][2];
		// The offset is added in world axes; only the box's own coordinates are turned by the
		// entity's axes.
		VectorAdd(tr.ori.origin, offset, transformed[i]);
		VectorMA(transformed[i], x, tr.ori.axis[0], transformed[i]);
		VectorMA(transformed[i], y, tr.ori.axis[1], transformed[i]);
		VectorMA(transformed[i], z, tr.ori.axis[2], transformed[i]);
	}
	int anyBack = 0;
	for (int i = 0; i < R_NumCullPlanes(); i++) {
		const plane_t &frust = tr.viewParms.frustum[i];
		int front = 0, back = 0;
		for (int j = 0; j < 8; j++) {
			if (DotProduct(transformed[j], frust.normal) > frust.dist) {
				front = 1;
				// Corners on both sides settle this plane, so the rest need no test. A corner
				// exactly on the plane counts as back.
				if (back) {
					break;
				}
			} else {
				back = 1;
			}
		}
		// Outside means all eight corners are behind one and the same plane. A box beyond a corner
		// of the frustum can escape that and come back as CULL_CLIPPED: drawn needlessly, but
		// never lost.
		if (!front) {
			return CULL_OUTSIDE;
		}
		anyBack |= back;
	}
	return anyBack ? CULL_CLIPPED : CULL_INSIDE;
}

int R_CullLocalBox(const vec3_t bounds[2])
{
	static const vec3_t noOffset = {0, 0, 0};
	return R_CullLocalBoxOffset(noOffset, bounds);
}

// --- mirrors and portals ---

void R_PlaneForSurface(const drawSurfType_t *surfType, plane_t *plane)
{
	memset(plane, 0, sizeof(*plane));
	if (surfType && *surfType == SF_FACE) {
		*plane = ((const srfSurfaceFace_t *)surfType)->plane;
		return;
	}
	// The first triangle stands for the whole mesh, so the mesh must be flat and have at least
	// three indexes.
	if (surfType && *surfType == SF_TRIANGLES) {
		const srfTriangles_t *tri = (const srfTriangles_t *)surfType;
		vec4_t plane4;
		PlaneFromPoints(plane4, tri->verts[tri->indexes[0]].xyz, tri->verts[tri->indexes[1]].xyz,
		                tri->verts[tri->indexes[2]].xyz);
		VectorCopy(plane4, plane->normal);
		plane->dist = plane4[3];
		return;
	}
	// Any other surface, a null pointer included, gets the plane x = 0, so callers have a unit
	// normal to work with.
	plane->normal[0] = 1;
}

// Takes the point's coordinates in the surface's frame and lays them out again in the camera's
// frame. For a mirror at the origin facing +X, camera axis 0 is -X and the others are shared, so
// (10, 5, 0) becomes (-10, 5, 0).
void R_MirrorPoint(const vec3_t in, const orientation_t *surface, const orientation_t *camera, vec3_t out)
{
	vec3_t local, transformed;
	VectorSubtract(in, surface->origin, local);
	VectorClear(transformed);
	for (int i = 0; i < 3; i++) {
		VectorMA(transformed, DotProduct(local, surface->axis[i]), camera->axis[i], transformed);
	}
	VectorAdd(transformed, camera->origin, out);
}

// As R_MirrorPoint, but for directions, so neither origin enters. out is cleared before in is
// read, so they must not be the same vector.
void R_MirrorVector(const vec3_t in, const orientation_t *surface, const orientation_t *camera, vec3_t out)
{
	VectorClear(out);
	for (int i = 0; i < 3; i++) {
		VectorMA(out, DotProduct(in, surface->axis[i]), camera->axis[i], out);
	}
}

// Finds the portal entity that belongs to a surface and returns 1 with both frames filled, or 0
// when none is near its plane. On 0 the camera must not be used. For a surface on an entity,
// tr.currentEntity and tr.ori are left set to that entity.
int R_GetPortalOrientations(const drawSurfEntry_t *drawSurf, int entityNum, orientation_t *surface,
                            orientation_t *camera, vec3_t pvsOrigin, int *mirror)
{
	plane_t originalPlane, plane;
	R_PlaneForSurface(drawSurf->surface, &originalPlane);
	VectorCopy(originalPlane.normal, surface->axis[0]);
	PerpendicularVector(surface->axis[1], surface->axis[0]);
	CrossProduct(surface->axis[0], surface->axis[1], surface->axis[2]);

	if (entityNum != ENTITYNUM_WORLD) {
		tr.currentEntityNum = entityNum;
		tr.currentEntity = &tr.refdef.entities[entityNum];
		R_RotateForEntity(tr.currentEntity, &tr.viewParms, &tr.ori);
		R_LocalNormalToWorld(originalPlane.normal, plane.normal);
		// Moving a plane by the entity's origin shifts its distance by the part of that origin
		// along the normal.
		plane.dist = originalPlane.dist + DotProduct(plane.normal, tr.ori.origin);
		originalPlane.dist = originalPlane.dist + DotProduct(originalPlane.normal, tr.ori.origin);
		// A temporary is needed because R_LocalNormalToWorld cannot write over its own input.
		vec3_t world;
		R_LocalNormalToWorld(surface->axis[1], world);
		VectorCopy(world, surface->axis[1]);
		R_LocalNormalToWorld(surface->axis[2], world);
		VectorCopy(world, surface->axis[2]);
		VectorCopy(plane.normal, surface->axis[0]);
	} else {
		plane = originalPlane;
	}

	for (int i = 0; i < tr.refdef.num_entities; i++) {
		const refEntity_t &e = tr.refdef.entities[i].e;
		if (e.reType != RT_PORTALSURFACE) {
			continue;
		}
		const float d = DotProduct(e.origin, originalPlane.normal) - originalPlane.dist;
		// An entity within 64 units on either side of the plane claims the surface, and the first
		// match in the list wins.
		if (d > 64 || d < -64) {
			continue;
		}
		VectorCopy(e.oldorigin, pvsOrigin);
		// Equal origins mark a mirror. Its surface origin is the plane's point nearest the world
		// origin; any point on the plane would do, as both frames share it. Reversing axis 0 alone
		// gives the reflection.
		if (VectorCompare(e.origin, e.oldorigin)) {
			VectorScale(plane.normal, plane.dist, surface->origin);
			VectorCopy(surface->origin, camera->origin);
			VectorNegate(surface->axis[0], camera->axis[0]);
			VectorCopy(surface->axis[1], camera->axis[1]);
			VectorCopy(surface->axis[2], camera->axis[2]);
			*mirror = 1;
			return 1;
		}
		// Drops the entity's origin onto the plane: one 5 units in front is moved back by 5.
		const float onPlane = DotProduct(e.origin, plane.normal) - plane.dist;
		VectorMA(e.origin, -onPlane, surface->axis[0], surface->origin);
		VectorCopy(e.oldorigin, camera->origin);
		AxisCopy(e.axis, camera->axis);
		// Turning two axes is a half turn about the third and keeps the handedness. A look
		// straight into the surface, along minus its normal, then comes out along the entity's own
		// forward axis.
		VectorNegate(camera->axis[0], camera->axis[0]);
		VectorNegate(camera->axis[1], camera->axis[1]);
		*mirror = 0;
		return 1;
	}
	return 0;
}

// Returns 1 when a portal surface need not have its view drawn: beyond one side of the clip
// volume, facing away, or out of the shader's range. The view's world orientation and projection
// matrix must be set already.
int SurfIsOffscreen(const drawSurfType_t *surface, const shader_t *shader, int entityNum)
{
	if (*surface != SF_FACE) {
		ri.Printf(PRINT_WARNING, "WARNING: SurfIsOffscreen called on non-bmodel!\n");
		return 0;
	}
	viewOrientation_t ori;
	if (entityNum == ENTITYNUM_WORLD) {
		ori = tr.viewParms.world;
	} else {
		R_RotateForEntity(&tr.refdef.entities[entityNum], &tr.viewParms, &ori);
	}
	const srfSurfaceFace_t *face = (const srfSurfaceFace_t *)surface;

	// A bit survives only if every point is outside that same side. One point past the right edge
	// (bit 0) and another past the left (bit 1) leave 0, since the face may still span the screen.
	unsigned pointAnd = ~0u;
	for (int i = 0; i < face->numPoints; i++) {
		vec4_t eye, clip;
		R_TransformModelToClip(face->points[i], ori.modelMatrix, tr.viewParms.projectionMatrix, eye, clip);
		unsigned pointOr = 0;
		for (int j = 0; j < 3; j++) {
			if (clip[j] >= clip[3]) {
				pointOr |= 1u << (j * 2);
			}
			if (clip[j] <= -clip[3]) {
				pointOr |= 1u << (j * 2 + 1);
			}
		}
		pointAnd &= pointOr;
	}
	if (pointAnd) {
		return 1;
	}

	const int *indexes = (const int *)((const byte *)face + face->ofsIndices);
	int numTriangles = face->numIndices / 3;
	float shortest = 100000;
	for (int i = 0; i + 2 < face->numIndices; i += 3) {
		vec3_t v;
		VectorSubtract(face->points[indexes[i]], ori.viewOrigin, v);
		if (shader->portalRange > 0) {
			const float length = VectorLength(v);
			if (length < shortest) {
				shortest = length;
			}
		}
		// The eye and the normal are both in the entity's frame here. A non-negative product means
		// the eye is on or behind the plane, so the triangle cannot be seen.
		if (DotProduct(v, face->plane.normal) >= 0) {
			numTriangles--;
		}
	}
	if (!numTriangles) {
		return 1;
	}
	// Without a positive range there is no limit. Otherwise the distance is taken to the first
	// corner of each triangle, not to the nearest point of the face.
	if (!(shader->portalRange > 0)) {
		return 0;
	}
	return shortest > shader->portalRange;
}

int R_DrawSurfIsOffscreen(const drawSurfEntry_t *drawSurf)
{
	int entityNum, fogNum, dlightMap;
	shader_t *shader;
	R_DecomposeSort(drawSurf->sort, &entityNum, &shader, &fogNum, &dlightMap);
	return SurfIsOffscreen(drawSurf->surface, shader, entityNum);
}

// Draws the view through a mirror or portal and returns 1, or returns 0 with no view drawn.
// R_RenderView copies newParms into tr.viewParms, so a portal met inside that view finds isPortal
// set and stops at one level.
int R_MirrorViewBySurface(drawSurfEntry_t *drawSurf, int entityNum)
{
	if (tr.viewParms.isPortal) {
		ri.Printf(PRINT_DEVELOPER, "WARNING: recursive mirror/portal found\n");
		return 0;
	}
	if (r_noportals->integer || r_fastsky->integer) {
		return 0;
	}
	if (R_DrawSurfIsOffscreen(drawSurf)) {
		return 0;
	}
	const viewParameters_t oldParms = tr.viewParms;
	viewParameters_t newParms = tr.viewParms;
	newParms.isPortal = qtrue;

	orientation_t surface, camera;
	if (!R_GetPortalOrientations(drawSurf, entityNum, &surface, &camera, newParms.pvsOrigin, &newParms.isMirror)) {
		return 0;
	}
	tr.portalsDrawn = qtrue;

	R_MirrorPoint(oldParms.orientation.origin, &surface, &camera, newParms.orientation.origin);
	// The plane through the camera, used to keep apart what lies in front of the portal's exit and
	// behind it. For a mirror, the double negation gives the surface's own normal again.
	VectorNegate(camera.axis[0], newParms.portalPlane.normal);
	newParms.portalPlane.dist = DotProduct(camera.origin, newParms.portalPlane.normal);
	for (int i = 0; i < 3; i++) {
		R_MirrorVector(oldParms.orientation.axis[i], &surface, &camera, newParms.orientation.axis[i]);
	}
	R_RenderView(&newParms);
	// R_RenderView overwrote the current view, and the caller goes on with the outer one.
	tr.viewParms = oldParms;
	return 1;
}

// --- the view ---

// The part of a frame-wide list that a view added: the index wraps at the
// list's size, so a range that would run past the end is cut there.
static int R_ViewRange(int first, int count, int *start)
{
	*start = first & DRAWSURF_INDEX_MASK;
	// Both counters run on without wrapping, so their difference is what the view added. If the
	// start is 10 short of MAX_DRAWSURFS and 25 were added, 10 are kept.
	int n = count - first;
	if (n > MAX_DRAWSURFS) {
		n = MAX_DRAWSURFS;
	}
	if (n > MAX_DRAWSURFS - *start) {
		n = MAX_DRAWSURFS - *start;
	}
	return n < 0 ? 0 : n;
}

void R_RenderView(const viewParameters_t *parms)
{
	if (parms->viewportWidth <= 0 || parms->viewportHeight <= 0) {
		return;
	}
	tr.viewCount++;
	tr.viewParms = *parms;
	tr.viewParms.frameSceneNum = tr.frameSceneNum;
	tr.viewParms.frameCount = tr.frameCount;
	// The lists are shared by the views of a frame, so the counts from before R_GenerateDrawSurfs
	// mark where this view's own entries begin.
	const int firstDrawSurf = tr.refdef.numDrawSurfs;
	const int firstSpriteSurf = tr.refdef.numSpriteSurfs;
	tr.viewCount++;

	// Surface generation culls and transforms with the orientation and planes made here, so both
	// come first; sorting needs the finished list.
	R_RotateForViewer();
	R_SetupFrustum();
	R_Sky_Reset();
	R_GenerateDrawSurfs();

	int drawStart, spriteStart;
	const int numDraw = R_ViewRange(firstDrawSurf, tr.refdef.numDrawSurfs, &drawStart);
	const int numSprites = R_ViewRange(firstSpriteSurf, tr.refdef.numSpriteSurfs, &spriteStart);
	R_SortDrawSurfs(tr.refdef.drawSurfs + drawStart, numDraw, tr.refdef.spriteSurfs + spriteStart, numSprites);

	R_DrawDebugLines();
	R_DebugGraphics();
}

// --- debug overlays ---

// The game module's array and the number of records it was made with. The
// count is taken when an array is first seen and never grows while that
// array stays: a latched g_numdebuglines raised later, and applied by a
// renderer restart, does not describe the module's array.
static const debugline_t *s_debugLineArray;
static int s_debugLineCapacity;

static debugline_t *R_DebugLineArray(int *capacity)
{
	debugline_t *lines = ri.DebugLines ? *ri.DebugLines : nullptr;
	const int current = g_numdebuglines ? g_numdebuglines->integer : 0;
	// A new array takes the cvar's value as its size. After that the size can only shrink: an
	// array first seen at 1024 stays at 1024 when the cvar goes to 4096, but drops to 512 when it
	// goes to 512.
	if (lines != s_debugLineArray) {
		s_debugLineArray = lines;
		s_debugLineCapacity = current;
	} else if (current < s_debugLineCapacity) {
		s_debugLineCapacity = current;
	}
	*capacity = s_debugLineCapacity;
	return lines;
}

// Appends one line while the array has room; false once it is full.
static bool R_AppendDebugLine(const vec3_t start, const vec3_t end, float r, float g, float b, float alpha)
{
	int capacity;
	debugline_t *lines = R_DebugLineArray(&capacity);
	if (!lines || !ri.numDebugLines) {
		return false;
	}
	// A reference to the module's own counter, so the increment below is seen there as well.
	int &count = *ri.numDebugLines;
	if (count < 0 || count >= capacity) {
		ri.Printf(PRINT_ALL, "R_DebugLine: Exceeded MAX_DEBUG_LINES\n");
		return false;
	}
	debugline_t &line = lines[count++];
	VectorCopy(start, line.start);
	VectorCopy(end, line.end);
	VectorSet(line.color, r, g, b);
	line.alpha = alpha;
	line.width = 1.0f;
	line.stippleFactor = 1;
	line.stipplePattern = 0xffff;
	return true;
}

void R_DebugLine(const vec3_t start, const vec3_t end, float r, float g, float b, float alpha)
{
	R_AppendDebugLine(start, end, r, g, b, alpha);
}

void R_DebugCircle(const vec3_t origin, float radius, float r, float g, float b, float alpha, qboolean horizontal)
{
	vec3_t u, v;
	if (horizontal) {
		VectorSet(u, 1, 0, 0);
		VectorSet(v, 0, 1, 0);
	} else {
		VectorCopy(tr.refdef.viewaxis[2], u);
		VectorCopy(tr.refdef.viewaxis[1], v);
	}
	vec3_t previous;
	// 24 segments of 15 degrees. Step 0 only sets the starting point, and step 24 comes back to it
	// to close the circle. The first refused line ends the loop, as the rest would be refused too.
	for (int i = 0; i <= 24; i++) {
		const float angle = i * 15.0f * (float)M_PI / 180.0f;
		vec3_t point;
		VectorMA(origin, radius * sinf(angle), u, point);
		VectorMA(point, radius * cosf(angle), v, point);
		if (i > 0 && !R_AppendDebugLine(previous, point, r, g, b, alpha)) {
			return;
		}
		VectorCopy(point, previous);
	}
}

void R_DrawDebugLines(void)
{
	int capacity;
	const debugline_t *lines = R_DebugLineArray(&capacity);
	if (!lines || !ri.numDebugLines || *ri.numDebugLines <= 0) {
		return;
	}
	if ((tr.refdef.sceneFlags & SCENEFLAG_NOWORLDMODEL) || tr.skyPortalView) {
		return;
	}
	// The module sets the count itself: never read past the array it made.
	const int count = *ri.numDebugLines < capacity ? *ri.numDebugLines : capacity;

	R_SyncRenderThread();
	GL_Bind(tr.whiteImage);
	if (r_debuglines_depthmask->integer) {
		GL_State(GLSTATE_DEPTHMASK_TRUE | GLSTATE_POLYMODE_LINE);
		// Squeezes all depths to the nearest value, so the lines show through the world. The reset
		// at the end covers both branches.
		zglDepthRange(0, 0);
	} else {
		GL_State(GLSTATE_POLYMODE_LINE);
	}
	zglDisableClientState(GL_COLOR_ARRAY);
	zglDisableClientState(GL_TEXTURE_COORD_ARRAY);

	const bool stipple = r_stipplelines->integer != 0;
	float width = 1.0f;
	int factor = 4;
	unsigned short pattern = 0xffff;
	if (stipple) {
		zglEnable(GL_LINE_STIPPLE);
		zglLineStipple(factor, pattern);
		zglLineWidth(width);
	}
	zglBegin(GL_LINES);
	for (int i = 0; i < count; i++) {
		const debugline_t &line = lines[i];
		// GL does not allow width or stipple changes between begin and end, so a change closes the
		// batch and opens another. A line from R_AppendDebugLine has factor 1 against the starting
		// 4, so the first such line already switches.
		if (stipple &&
		    (line.width != width || line.stippleFactor != factor || line.stipplePattern != pattern)) {
			zglEnd();
			width = line.width;
			factor = line.stippleFactor;
			pattern = line.stipplePattern;
			zglLineStipple(factor, pattern);
			zglLineWidth(width);
			zglBegin(GL_LINES);
		}
		zglColor4f(line.color[0], line.color[1], line.color[2], line.alpha);
		zglVertex3fv(line.start);
		zglVertex3fv(line.end);
	}
	zglEnd();
	if (stipple) {
		zglDisable(GL_LINE_STIPPLE);
		zglLineStipple(1, 0xffff);
		zglLineWidth(1);
	}
	zglDepthRange(0, 1);
}

// Draws one polygon twice: filled and added to the picture, then as a white outline at the nearest
// depth. The low three bits of color are red, green and blue, so 5 is magenta. points holds three
// floats per corner.
void R_DebugPolygon(int color, int numPoints, const float *points)
{
	GL_State(GLSTATE_SRCBLEND_ONE | GLSTATE_DSTBLEND_ONE | GLSTATE_DEPTHMASK_TRUE);
	zglColor3f(color & 1, (color >> 1) & 1, (color >> 2) & 1);
	zglBegin(GL_POLYGON);
	for (int i = 0; i < numPoints; i++) {
		zglVertex3fv(points + i * 3);
	}
	zglEnd();

	GL_State(GLSTATE_POLYMODE_LINE);
	zglDepthRange(0, 0);
	zglColor3f(1, 1, 1);
	zglBegin(GL_POLYGON);
	for (int i = 0; i < numPoints; i++) {
		zglVertex3fv(points + i * 3);
	}
	zglEnd();
	zglDepthRange(0, 1);
}

void R_DebugGraphics(void)
{
	if (!r_debugSurface->integer) {
		return;
	}
	R_SyncRenderThread();
	GL_Bind(tr.whiteImage);
	GL_Cull(FACECULL_FRONT);
	// The collision code calls R_DebugPolygon back for its polygons, so the GL binding and culling
	// above must be set first.
	ri.CM_DrawDebugSurface(R_DebugPolygon);
}
