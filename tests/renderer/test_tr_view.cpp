// Views on the recording GL driver: frustum, projection and culling tables,
// the sort key and qsortFast, the renderfx rules, entity surfaces and their
// drop errors, mirrors and portals, the list's end and the debug lines.
#include <random>

#include "renderer/tr_world.h"
#include "tests/renderer/started_renderer.h"

using namespace vexltest;

namespace {

// A queued surface-list command, read back from the frame's command list.
struct QueuedList {
	int id;
	viewParameters_t view;
	drawSurfEntry_t *surfs;
	int count;
};

// Walks the current frame's command buffer front to back. Each command begins with its int id, and
// the step to the next one is the size of that id's struct, so a wrong size here would misread
// every later command.
std::vector<QueuedList> QueuedLists()
{
	std::vector<QueuedList> out;
	const renderCommandList_t &list = backEndData[tr.smpFrame]->commands;
	int at = 0;
	while (at < list.used) {
		int id;
		// Copied out with memcpy because the commands are packed one after another at byte
		// offsets, so a direct cast could read misaligned.
		memcpy(&id, list.cmds + at, sizeof(id));
		// Buffer commands are stepped over, so tests count and index surface lists alone.
		if (id == RC_DRAW_BUFFER) {
			at += sizeof(drawBufferCommand_t);
			continue;
		}
		// The length of an unknown command is not known here, so the walk can't go on past it; the
		// lists read so far are still returned.
		if (id != RC_DRAW_SURFS && id != RC_SPRITE_SURFS) {
			ADD_FAILURE() << "unexpected command " << id;
			break;
		}
		drawSurfsCommand_t cmd;
		memcpy(&cmd, list.cmds + at, sizeof(cmd));
		out.push_back({id, cmd.viewParms, cmd.drawSurfs, cmd.numDrawSurfs});
		at += sizeof(cmd);
	}
	return out;
}

class Views : public StartedRenderer {
protected:
	// Owns the hand-made records while tr.shaders and tr.sortedShaders hold plain pointers to
	// them. Each record is allocated by itself, so a pointer from FakeShader stays good when this
	// vector grows.
	std::vector<std::unique_ptr<shader_t>> fakeShaders;
	int savedNumShaders = 0;
	refSceneDef_t fd{};

	void SetUp() override
	{
		// The base set-up must come first: the shader count saved below is the one to which
		// TearDown winds the registry back.
		StartedRenderer::SetUp();
		savedNumShaders = tr.numShaders;
		fd.width = 64;
		fd.height = 48;
		fd.fov_x = fd.fov_y = 90;
		// Lets the tests render without a loaded map; those that need world behaviour clear the
		// flag themselves.
		fd.sceneFlags = SCENEFLAG_NOWORLDMODEL;
		AxisClear(fd.viewaxis);
	}
	void TearDown() override
	{
		// The registry's pointers are cleared while the records still exist and before the base
		// class shuts down, so nothing there is left pointing at memory this fixture frees.
		for (const auto &shader : fakeShaders) {
			tr.shaders[shader->index] = tr.sortedShaders[shader->sortedIndex] = nullptr;
		}
		tr.numShaders = savedNumShaders;
		for (const char *name : {"r_nocull", "r_portalOnly", "r_noportals", "r_farplane", "r_farplane_nocull",
		                         "r_farplane_nofog", "r_drawentities"}) {
			Cvar_Set(name, "0");
		}
		// The loop above put this one to 0 with the rest, but its normal value is 1, so it has to
		// be set after the loop.
		Cvar_Set("r_drawentities", "1");
		StartPrintCapture();
		StopPrintCapture();
		StartedRenderer::TearDown();
	}

	// A shader record at a sorted index of its own, registered by hand so that
	// keys and sorts can name any index.
	shader_t *FakeShader(const char *name, float sort, int sortedIndex = -1)
	{
		auto shader = std::make_unique<shader_t>();
		Q_strncpyz(shader->name, name, sizeof(shader->name));
		shader->sort = sort;
		shader->index = tr.numShaders;
		// A negative argument means the shader sorts at its own registry index, so shaders made
		// one after another sort in the order they were made. An explicit index lets a test choose
		// the exact key bits.
		shader->sortedIndex = sortedIndex >= 0 ? sortedIndex : tr.numShaders;
		shader->spriteScale = 1;
		// index was read from numShaders before this increment, so the record's index and its slot
		// agree, and TearDown can find the slot from the record.
		tr.shaders[tr.numShaders++] = shader.get();
		tr.sortedShaders[shader->sortedIndex] = shader.get();
		fakeShaders.push_back(std::move(shader));
		return fakeShaders.back().get();
	}

	// A main view at the origin looking down +x.
	static viewParameters_t MainView(float fov = 90)
	{
		// Zeroed first, so the view starts at the origin, is neither portal nor mirror and has no
		// far plane distance; tests change just the fields they are about.
		viewParameters_t view{};
		view.viewportWidth = 64;
		view.viewportHeight = 48;
		view.fovX = view.fovY = fov;
		AxisClear(view.orientation.axis);
		return view;
	}

	static void SetView(const viewParameters_t &view)
	{
		// A copy is installed, so what the renderer computes lands in tr.viewParms while the
		// caller's view stays as it was. A test can reuse one view for many cases without carrying
		// planes over from the last.
		tr.viewParms = view;
		R_RotateForViewer();
		R_SetupFrustum();
	}

	// Queues a 16 by 16 square across the x axis at the given x, in the path of a view looking
	// down +x. Each call adds one poly, and so one draw surface in a view that admits its
	// renderfx.
	static void AddQuad(refHandle_t shader, float x, int renderfx = 0)
	{
		polyVert_t verts[4]{};
		const float corners[4][2] = {{-8, -8}, {8, -8}, {8, 8}, {-8, 8}};
		for (int i = 0; i < 4; i++) {
			VectorSet(verts[i].xyz, x, corners[i][0], corners[i][1]);
		}
		RE_AddPolyToScene(shader, 4, verts, renderfx);
	}
};

TEST_F(Views, FrustumPlanesAndTheFarPlane)
{
	viewParameters_t view = MainView();
	VectorSet(view.orientation.origin, 10, 0, 0);
	SetView(view);
	// With a 90 degree field of view each side plane is turned 45 degrees, so its normal has two
	// parts of sqrt(0.5), about 0.7071.
	const float h = sqrtf(0.5f);
	const float normals[4][3] = {{h, h, 0}, {h, -h, 0}, {h, 0, h}, {h, 0, -h}};
	for (int i = 0; i < 4; i++) {
		for (int j = 0; j < 3; j++) {
			EXPECT_NEAR(tr.viewParms.frustum[i].normal[j], normals[i][j], 1e-6) << i;
		}
		EXPECT_EQ(tr.viewParms.frustum[i].type, PLANE_NON_AXIAL);
		// A plane's distance is its normal dotted with the eye: (h, h, 0) with (10, 0, 0) gives
		// 10h, about 7.07. The y and z parts add nothing, so all four planes share it.
		EXPECT_NEAR(tr.viewParms.frustum[i].dist, 10 * h, 1e-5);
	}
	// One bit is set per negative normal component, x being bit 0. Plane 1 is (h, -h, 0), so only
	// bit 1 is set, which is 2.
	EXPECT_EQ(tr.viewParms.frustum[1].signbits, 2);
	EXPECT_EQ(tr.viewParms.numExtraPlanes, 0);
	EXPECT_EQ(tr.viewParms.farPlaneFogOn, 0);

	struct Case {
		float sceneDistance;
		int sceneCull;
		const char *cvar, *nocull, *nofog;
		float distance;
		int extraPlanes, fogOn;
	};
	// The fifth plane and the fog are decided apart. In the last row the cvar's 300 replaces the
	// scene's 500 and nocull drops the plane, yet the fog stays on: 0 extra planes, fog 1.
	const Case cases[] = {
	    {500, 1, "0", "0", "0", 500, 1, 1},
	    {500, 0, "0", "0", "0", 500, 0, 1},   // neither culls nor leaves the fog
	    {500, 1, "0", "0", "1", 500, 1, 0},
	    {0, 0, "300", "0", "0", 300, 1, 1},   // the cvar overrides the scene
	    {500, 1, "300", "1", "0", 300, 0, 1},
	};
	for (const Case &c : cases) {
		Cvar_Set("r_farplane", c.cvar);
		Cvar_Set("r_farplane_nocull", c.nocull);
		Cvar_Set("r_farplane_nofog", c.nofog);
		Cvar_Set("r_farplane_color", "0.25 0.5 1");
		view.farplane_distance = c.sceneDistance;
		view.farplane_cull = c.sceneCull;
		VectorSet(view.farplane_color, 1, 0, 0);
		SetView(view);
		const viewParameters_t &v = tr.viewParms;
		EXPECT_EQ(v.farplane_distance, c.distance);
		EXPECT_EQ(v.numExtraPlanes, c.extraPlanes) << c.sceneCull << c.cvar;
		EXPECT_EQ(v.farPlaneFogOn, c.fogOn);
		EXPECT_FLOAT_EQ(v.farPlaneFog.distanceRecip, 1 / c.distance);
		EXPECT_EQ(v.farPlaneFog.fog.tcScale, 1.0f);
		// The far plane faces back at the eye. With the eye at x = 10 and a distance of 500 its
		// dist is -510, so a point at x = 510 lies exactly on it. It is filled in even in the rows
		// where numExtraPlanes is 0 and it does not cull.
		EXPECT_EQ(v.frustum[4].normal[0], -1);
		EXPECT_FLOAT_EQ(v.frustum[4].dist, -(10 + c.distance));
		static const float cvarColour[3] = {0.25f, 0.5f, 1}, sceneColour[3] = {1, 0, 0};
		// The colour comes from the same source as the distance: a non-zero r_farplane brings
		// r_farplane_color with it. Blue tells the two apart, 1 from the cvar against 0 from the
		// scene.
		const float *colour = strcmp(c.cvar, "0") ? cvarColour : sceneColour;
		EXPECT_EQ(v.farPlaneFog.fog.parms.color[2], colour[2]);
		EXPECT_EQ(v.farPlaneFog.fog.colorInt, ColorBytes3(colour[0], colour[1], colour[2]));
	}
}

TEST_F(Views, CullingTables)
{
	// Hand-set axial planes make the boundary cases exact: x >= 0 and y <= 10.
	tr.viewParms = MainView();
	// The planes that aren't under test become z >= -1000, which every shape below passes by a
	// wide margin, so they can't decide a result.
	for (plane_t &p : tr.viewParms.frustum) {
		VectorSet(p.normal, 0, 0, 1);
		p.dist = -1000;
	}
	VectorSet(tr.viewParms.frustum[0].normal, 1, 0, 0);
	tr.viewParms.frustum[0].dist = 0;
	VectorSet(tr.viewParms.frustum[1].normal, 0, -1, 0);
	tr.viewParms.frustum[1].dist = -10;
	// Local boxes are placed through tr.ori, so an identity placement makes local and world
	// coordinates the same until a case sets an origin.
	memset(&tr.ori, 0, sizeof(tr.ori));
	AxisClear(tr.ori.axis);

	struct Sphere {
		vec3_t point;
		float radius;
		int expected;
	};
	// A sphere is outside when its centre is more than a radius behind some plane, and inside when
	// it is more than a radius in front of them all. At y = 14 the distance to y <= 10 is -4,
	// equal to the radius, so it is clipped; at 14.5 it is -4.5 and outside.
	const Sphere spheres[] = {
	    {{-4, 0, 0}, 4, CULL_CLIPPED},   // touching x = 0 from behind is not outside
	    {{-4.01f, 0, 0}, 4, CULL_OUTSIDE},
	    {{4, 0, 0}, 4, CULL_CLIPPED},
	    {{5, 0, 0}, 4, CULL_INSIDE},
	    {{5, 14, 0}, 4, CULL_CLIPPED},
	    {{5, 14.5f, 0}, 4, CULL_OUTSIDE},
	};
	for (const Sphere &s : spheres) {
		EXPECT_EQ(R_CullPointAndRadius(s.point, s.radius), s.expected) << s.point[0] << " " << s.point[1];
	}
	struct Box {
		vec3_t bounds[2];
		vec3_t origin;
		int expected;
	};
	// Boxes treat the boundary differently from spheres: a corner exactly on a plane doesn't count
	// as in front. The fourth box, x from 1 to 2, is moved by -2 to lie from -1 to 0, so no corner
	// is in front and it is outside.
	const Box boxes[] = {
	    {{{0, 0, 0}, {0, 5, 5}}, {0, 0, 0}, CULL_OUTSIDE},   // every corner on the plane
	    {{{0, 0, 0}, {1, 5, 5}}, {0, 0, 0}, CULL_CLIPPED},
	    {{{1, 0, 0}, {2, 5, 5}}, {0, 0, 0}, CULL_INSIDE},
	    {{{1, 0, 0}, {2, 5, 5}}, {-2, 0, 0}, CULL_OUTSIDE},  // the current origin moves it behind
	    {{{1, 8, 0}, {2, 12, 5}}, {0, 0, 0}, CULL_CLIPPED},
	};
	for (const Box &b : boxes) {
		VectorCopy(b.origin, tr.ori.origin);
		EXPECT_EQ(R_CullLocalBox(b.bounds), b.expected) << b.bounds[0][0] << " " << b.origin[0];
	}
	VectorClear(tr.ori.origin);
	// The same shift of -2 given as an argument instead of through tr.ori, which is cleared first
	// so that the box isn't moved twice.
	const vec3_t offset = {-2, 0, 0};
	EXPECT_EQ(R_CullLocalBoxOffset(offset, boxes[2].bounds), CULL_OUTSIDE);

	// With culling off both an outside and an inside shape report clipped, the answer that neither
	// drops a thing nor claims that it needs no further clipping.
	Cvar_Set("r_nocull", "1");
	EXPECT_EQ(R_CullPointAndRadius(spheres[1].point, 4), CULL_CLIPPED);
	EXPECT_EQ(R_CullPointAndRadius(spheres[3].point, 4), CULL_CLIPPED);
	EXPECT_EQ(R_CullLocalBox(boxes[0].bounds), CULL_CLIPPED);
}

TEST_F(Views, ViewerMatrixProjectionAndZFar)
{
	Cvar_Set("r_znear", "4");
	viewParameters_t view = MainView();
	VectorSet(view.orientation.origin, 100, 50, 0);
	tr.viewParms = view;
	R_RotateForViewer();
	// A point 30 units ahead lies 30 units down GL's -Z, one to the left on -X.
	const vec3_t ahead = {130, 51, 2};
	vec4_t eye, clip;
	// Only the eye coordinates are checked here; the projection is set up further down, so clip
	// has no meaningful value yet.
	R_TransformModelToClip(ahead, tr.viewParms.world.modelMatrix, tr.viewParms.projectionMatrix, eye, clip);
	// The point is (30, 1, 2) from the eye in world axes. One to the left becomes -1 on X, two up
	// becomes 2 on Y, and 30 forward becomes -30 on Z.
	EXPECT_NEAR(eye[0], -1, 1e-4);
	EXPECT_NEAR(eye[1], 2, 1e-4);
	EXPECT_NEAR(eye[2], -30, 1e-4);
	EXPECT_EQ(eye[3], 1);

	tr.refdef.fov_x = 90;
	tr.refdef.fov_y = 60;
	tr.refdef.sceneFlags = SCENEFLAG_NOWORLDMODEL;
	R_SetupProjection();
	const float *m = tr.viewParms.projectionMatrix;
	// Without a world there are no visible bounds to measure, so a fixed far distance is used, and
	// the depth terms below follow from it and the near distance of 4.
	EXPECT_EQ(tr.viewParms.zFar, 2048);
	EXPECT_NEAR(m[0], 1, 1e-6);
	EXPECT_NEAR(m[5], 1 / tanf(30 * (float)M_PI / 180), 1e-5);
	// The depth terms are -(far + near) / (far - near) = -2052 / 2044 and -2 * far * near / (far -
	// near) = -16384 / 2044, about -1.0039 and -8.016.
	EXPECT_NEAR(m[10], -(2048 + 4) / 2044.0f, 1e-6);
	EXPECT_EQ(m[11], -1);
	EXPECT_NEAR(m[14], -2 * 2048 * 4 / 2044.0f, 1e-4);
	for (int i : {1, 2, 3, 4, 6, 7, 8, 9, 12, 13, 15}) {
		EXPECT_EQ(m[i], 0) << i;
	}

	// With a world, the farthest corner of the visible bounds.
	tr.refdef.sceneFlags = 0;
	// From the eye at (100, 50, 0) the farthest corner is 30 away in x, 10 in y and 10 in z, so
	// the far distance is sqrt(1100), about 33.17.
	VectorSet(tr.viewParms.visBounds[0], 90, 40, -10);
	VectorSet(tr.viewParms.visBounds[1], 130, 60, 10);
	R_SetupProjection();
	EXPECT_FLOAT_EQ(tr.viewParms.zFar, sqrtf(30 * 30 + 10 * 10 + 10 * 10));

	vec4_t normalized, window;
	// The w of 2 has to be divided out first. A zero x, y and z then maps to the middle of each
	// range: 32 of 64, 24 of 48 and 0.5 in depth.
	const vec4_t centre = {0, 0, 0, 2};
	R_TransformClipToWindow(centre, &view, normalized, window);
	EXPECT_EQ(window[0], 32);
	EXPECT_EQ(window[1], 24);
	EXPECT_EQ(window[2], 0.5f);
}

TEST_F(Views, SortKeysAndSpriteKeys)
{
	// 511 and 512 straddle the top bit of the key: 512 << 22 is 0x80000000. A signed compare would
	// take that for a negative number and put it ahead of 511.
	shader_t *low = FakeShader("low", SORT_OPAQUE, 511);
	shader_t *high = FakeShader("high", SORT_BLEND, 512);
	drawSurfType_t surf = SF_SKIP;
	// R_AddDrawSurf appends at these arrays and counts, which a rendered scene would normally have
	// set, so they are pointed at the frame's storage and emptied by hand.
	tr.refdef.drawSurfs = backEndData[tr.smpFrame]->drawSurfs;
	tr.refdef.spriteSurfs = backEndData[tr.smpFrame]->spriteSurfs;
	tr.refdef.numDrawSurfs = tr.refdef.numSpriteSurfs = 0;
	// The entity number is kept already shifted into place, and each key added below picks it up;
	// R_DecomposeSort must give back 7.
	tr.shiftedEntityNum = 7 << QSORT_ENTITYNUM_SHIFT;

	R_AddDrawSurf(&surf, high, 0, 0);
	R_AddDrawSurf(&surf, low, 1, 0);
	R_AddDrawSurf(&surf, low, 0, 1);
	R_AddDrawSurf(&surf, low, 0, 0);
	// 40 is 101000 in binary; its low five bits are 01000, so the key carries fog 8, as the fourth
	// expected value shows.
	R_AddDrawSurf(&surf, low, 40, 0);  // fog 40 keeps to its five bits
	drawSurfEntry_t *list = tr.refdef.drawSurfs;
	EXPECT_GE(list[0].sort, 0x80000000u);
	qsortFast(list, 5, sizeof(drawSurfEntry_t));
	// The shader's sorted index sits from bit 22, the entity from bit 12, the fog from bit 3 and
	// the dlight flag lowest. Shader therefore outranks entity, which outranks fog, which outranks
	// dlight.
	const unsigned base = 511u << 22 | 7u << 12;
	const unsigned expected[5] = {base, base | 1, base | 1 << 3, base | 8 << 3, 512u << 22 | 7u << 12};
	for (int i = 0; i < 5; i++) {
		EXPECT_EQ(list[i].sort, expected[i]) << i;
		int entity, fog, dlight;
		shader_t *shader;
		R_DecomposeSort(list[i].sort, &entity, &shader, &fog, &dlight);
		EXPECT_EQ(entity, 7);
		EXPECT_EQ(shader, i < 4 ? low : high);
	}

	renderSprite_t sprites[4]{};
	// The sprite key is 2^28 minus the distance value, held at 0, combined with the shader bits.
	// 16384 * 16384 is exactly 2^28 and gives 0, as does the much larger 1e12. Farther sprites get
	// smaller keys, so an ascending sort draws them first.
	const float distances[4] = {0, 1048576, 16384.0f * 16384.0f, 1e12f};
	for (int i = 0; i < 4; i++) {
		R_AddSpriteSurf(&sprites[i], high, distances[i]);
	}
	const drawSurfEntry_t *s = tr.refdef.spriteSurfs;
	EXPECT_EQ(s[0].sort, 1u << 28 | 512u << 22) << "the eye's distance part reaches into the shader bits";
	EXPECT_EQ(s[1].sort, (268435456u - 1048576) | 512u << 22);
	EXPECT_EQ(s[2].sort, 512u << 22);
	EXPECT_EQ(s[3].sort, 512u << 22);
	EXPECT_EQ(s[0].surface, (drawSurfType_t *)&sprites[0].surfaceType);
}

// The sort as its description reads, on indexes: the reference the engine's
// byte-moving version must match element for element.
void ReferenceSort(std::vector<std::pair<unsigned, int>> &a)
{
	// Moves the largest key of the range to its end, then shortens the range by one. The strict
	// compare keeps the first of equal maxima, which fixes the order of equal keys; a >= here
	// would pass different indexes for the same keys.
	auto shortSort = [&](int lo, int hi) {
		while (hi > lo) {
			int max = lo;
			for (int p = lo + 1; p <= hi; p++) {
				if (a[p].first > a[max].first) {
					max = p;
				}
			}
			std::swap(a[max], a[hi]);
			hi--;
		}
	};
	if (a.size() < 2) {
		return;
	}
	// Ranges still to be sorted. The larger part waits here while the smaller is sorted next, so
	// each waiting range at least halves what is left and few are held at once.
	std::vector<std::pair<int, int>> stack;
	int lo = 0, hi = (int)a.size() - 1;
	while (true) {
		const int size = hi - lo + 1;
		bool popped = true;
		// Ranges of eight or fewer go to the simple sort. The sizes 8, 9 and 10 in the test below
		// fall on both sides of this limit.
		if (size <= 8) {
			shortSort(lo, hi);
		} else {
			// The middle element becomes the pivot and is parked at lo, out of the way of the two
			// scans.
			std::swap(a[lo + size / 2], a[lo]);
			int up = lo, down = hi + 1;
			while (true) {
				// The upward scan stops at a key above the pivot and the downward one at a key
				// below it, so keys equal to the pivot are passed over by both. The bound is
				// tested before the element is read, which keeps up from reading past hi.
				do {
					up++;
				} while (up <= hi && a[up].first <= a[lo].first);
				do {
					down--;
				} while (down > lo && a[down].first >= a[lo].first);
				if (down < up) {
					break;
				}
				std::swap(a[up], a[down]);
			}
			// Once the scans have crossed, down is the pivot's final place. Elements between down
			// and up equal the pivot, so neither remaining range includes them.
			std::swap(a[lo], a[down]);
			// On a tie the lower part counts as the larger and waits on the stack, since the swap
			// needs a strictly bigger upper part.
			const int lowerSize = down - lo, upperSize = hi - up + 1;
			std::pair<int, int> larger = {lo, down - 1}, smaller = {up, hi};
			if (upperSize > lowerSize) {
				std::swap(larger, smaller);
			}
			// A range of one element or none is already in order and is not kept.
			if (larger.second > larger.first) {
				stack.push_back(larger);
			}
			if (smaller.second > smaller.first) {
				lo = smaller.first;
				hi = smaller.second;
				popped = false;
			}
		}
		// There is no smaller part to go on with, so the next waiting range is taken; when none
		// waits, the whole array is sorted.
		if (popped) {
			if (stack.empty()) {
				return;
			}
			lo = stack.back().first;
			hi = stack.back().second;
			stack.pop_back();
		}
	}
}

TEST(QsortFast, MatchesTheDescribedSortOnRandomKeys)
{
	// A fixed seed gives the same keys on every run, so a failure can be repeated.
	std::mt19937 random(39);
	for (int n : {0, 1, 2, 8, 9, 10, 33, 100, 257, 1000, 5000}) {
		// The small ranges force many equal keys: 3 gives the keys 0, 2^30 and 2^31, and with 50
		// the shift drops all but two bits, leaving four. The full range gives mostly distinct
		// keys.
		for (unsigned range : {3u, 50u, 0xffffffffu}) {
			std::vector<drawSurfEntry_t> entries(n);
			std::vector<std::pair<unsigned, int>> reference(n);
			for (int i = 0; i < n; i++) {
				// Keys above 2^31 too, so that a signed compare would show.
				const unsigned key = range == 0xffffffffu ? (unsigned)random() : (unsigned)(random() % range) << 30;
				// The surface pointer is just a tag holding the entry's first position, counted
				// from 1. Comparing tags as well as keys shows that equal keys end up in the same
				// order in both sorts.
				entries[i] = {key, (drawSurfType_t *)(uintptr_t)(i + 1)};
				reference[i] = {key, i + 1};
			}
			qsortFast(entries.data(), n, sizeof(drawSurfEntry_t));
			ReferenceSort(reference);
			for (int i = 0; i < n; i++) {
				ASSERT_EQ(entries[i].sort, reference[i].first) << n << " " << range << " at " << i;
				ASSERT_EQ((uintptr_t)entries[i].surface, (uintptr_t)reference[i].second) << n << " " << range;
			}
		}
	}
	// Width 0 and a count of one leave the list alone.
	drawSurfEntry_t two[2] = {{5, nullptr}, {1, nullptr}};
	// The two keys are out of order on purpose: if either call sorted them, 1 would come first.
	qsortFast(two, 2, 0);
	qsortFast(two, 1, sizeof(drawSurfEntry_t));
	EXPECT_EQ(two[0].sort, 5u);
}

TEST_F(Views, RenderfxByViewKind)
{
	enum { MAIN, PORTAL, SKY };
	struct Case {
		int renderfx;
		int view;
		bool entity, spriteOrPoly;
	};
	// The last column is the answer with the second argument true, for sprites and polys. The two
	// columns differ where a hide flag is involved: entities obey HIDE_IN_PORTALS here while
	// sprites and polys don't, and for HIDE_IN_MAINVIEW it is the other way round.
	const Case cases[] = {
	    {0, MAIN, true, true},
	    {0, PORTAL, false, false},
	    {RENDERFX_HIDE_IN_PORTALS | RENDERFX_INPORTALS, PORTAL, false, true},
	    {RENDERFX_HIDE_IN_MAINVIEW, MAIN, true, false},  // entities test it per type
	    {RENDERFX_HIDE_IN_MAINVIEW | RENDERFX_INPORTALS, PORTAL, true, true},
	    {RENDERFX_PORTALONLY, MAIN, false, false},
	    {RENDERFX_PORTALONLY, PORTAL, true, true},
	    {RENDERFX_INPORTALS, MAIN, true, true},
	    {RENDERFX_SKYPORTAL, MAIN, false, false},
	    {RENDERFX_SKYPORTAL, SKY, true, true},
	    {0, SKY, false, false},
	};
	for (const Case &c : cases) {
		tr.viewParms.isPortal = c.view == PORTAL;
		tr.skyPortalView = c.view == SKY;
		EXPECT_EQ(R_RenderfxVisible(c.renderfx, false), c.entity) << std::hex << c.renderfx << " view " << c.view;
		EXPECT_EQ(R_RenderfxVisible(c.renderfx, true), c.spriteOrPoly) << std::hex << c.renderfx << " view " << c.view;
	}
	// tr is shared renderer state, so the view kind is put back to a main view.
	tr.viewParms.isPortal = 0;
	tr.skyPortalView = 0;
}

TEST_F(Views, EntitySurfacesByTypeAndTheirDropErrors)
{
	shader_t *beamShader = FakeShader("beam", SORT_ADDITIVE);
	renderEntity_t ents[7]{};
	// Covers each outcome at once: a beam, a rail core and rail rings that draw, a portal surface
	// that adds nothing, one visible bad model, and a bad model and a lightning bolt that are
	// hidden below.
	const int types[7] = {RT_BEAM, RT_RAILCORE, RT_PORTALSURFACE, RT_MODEL, RT_MODEL, RT_LIGHTNINGBOLT, RT_RAILRINGS};
	for (int i = 0; i < 7; i++) {
		ents[i].e.reType = types[i];
		ents[i].e.customShader = beamShader->index;
		AxisClear(ents[i].e.axis);
	}
	ents[4].e.renderfx = RENDERFX_HIDE_IN_MAINVIEW;  // a bad model hidden in the main view
	ents[5].e.renderfx = RENDERFX_HIDE_IN_MAINVIEW;
	tr.refdef.entities = ents;
	tr.refdef.num_entities = 7;
	tr.refdef.drawSurfs = backEndData[tr.smpFrame]->drawSurfs;
	tr.refdef.numDrawSurfs = 0;
	tr.viewParms = MainView();
	R_AddEntitySurfaces();
	// Entities 0, 1, 3 and 6 remain: 2 is a portal surface, and 4 and 5 are hidden in the main
	// view.
	ASSERT_EQ(tr.refdef.numDrawSurfs, 4);
	const int entityOf[4] = {0, 1, 3, 6};
	for (int i = 0; i < 4; i++) {
		const drawSurfEntry_t &d = tr.refdef.drawSurfs[i];
		EXPECT_EQ(d.surface, &entitySurface);
		// The entity number is ten bits wide from bit 12, hence the 0x3ff mask.
		EXPECT_EQ((int)(d.sort >> 12 & 0x3ff), entityOf[i]);
		// The third surface is entity 3, a model with handle 0. It uses the default shader in
		// spite of its customShader; the other three use the beam shader.
		EXPECT_EQ(d.sort >> 22, (unsigned)(i == 2 ? tr.defaultShader : beamShader)->sortedIndex);
	}

	// In a mirror view that admits it, the hidden bad model shows its axes.
	tr.refdef.numDrawSurfs = 0;
	tr.viewParms.isPortal = 1;
	// Without this flag a portal view admits none of these entities. With it six of the seven
	// draw, since HIDE_IN_MAINVIEW has no effect here and the portal surface still adds nothing.
	for (renderEntity_t &e : ents) {
		e.e.renderfx |= RENDERFX_INPORTALS;
	}
	R_AddEntitySurfaces();
	EXPECT_EQ(tr.refdef.numDrawSurfs, 6);
	tr.viewParms.isPortal = 0;

	Cvar_Set("r_drawentities", "0");
	tr.refdef.numDrawSurfs = 0;
	R_AddEntitySurfaces();
	EXPECT_EQ(tr.refdef.numDrawSurfs, 0);
	Cvar_Set("r_drawentities", "1");

	struct Bad {
		int reType;
		int modelType;
		const char *message;
	};
	const Bad bad[] = {
	    {1, MOD_BAD, "R_AddEntitySurfaces: Bad reType"},
	    {99, MOD_BAD, "R_AddEntitySurfaces: Bad reType"},
	    {RT_SPRITE, MOD_BAD, "R_AddEntitySurfaces: Sprite being added to entities, should be added to sprite list"},
	    {RT_MODEL, 4, "R_AddEntitySurfaces: Bad modeltype"},
	};
	// Handle 0 leads to this shared record, so changing its type changes what entity 0 draws as.
	// It must be put back after the loop, as later models with handle 0 rely on it.
	model_t *badModel = tr.models[0];
	for (const Bad &b : bad) {
		// The first entity is the one made bad, so the error is raised before any other entity is
		// reached.
		ents[0].e.reType = b.reType;
		ents[0].e.hModel = 0;
		badModel->type = b.modelType;
		const RendererError err = RendererErrorOf([] { R_AddEntitySurfaces(); });
		EXPECT_EQ(err.level, ERR_DROP);
		EXPECT_EQ(err.message, b.message);
	}
	badModel->type = MOD_BAD;
}

TEST_F(Views, PortalEntitiesWithin64UnitsOfTheSurfacePlane)
{
	// A poly is not a face: its plane is x = 0.
	renderPoly_t poly{};
	poly.surfaceType = SF_POLYCHAIN;
	const drawSurfEntry_t surf = {0, (drawSurfType_t *)&poly.surfaceType};
	renderEntity_t ent{};
	ent.e.reType = RT_PORTALSURFACE;
	tr.refdef.entities = &ent;
	tr.refdef.num_entities = 1;
	tr.viewParms = MainView();

	struct Case {
		vec3_t origin, oldorigin;
		float yaw;  // degrees the entity's axes are turned
		int found, mirror;
	};
	// The limit of 64 is inclusive and holds on both sides of the plane: 64 and -64 are found,
	// 64.01 is not. Only the last row has an oldorigin of its own, so it is a camera portal and
	// not a mirror.
	const Case cases[] = {
	    {{64, 5, 5}, {64, 5, 5}, 0, 1, 1},
	    {{-64, 0, 0}, {-64, 0, 0}, 0, 1, 1},
	    {{64.01f, 0, 0}, {64.01f, 0, 0}, 0, 0, 0},
	    {{10, 0, 0}, {10, 0, 0}, 37, 1, 1},  // equal origins make a mirror whatever the axes
	    {{10, 3, 4}, {500, 20, 30}, 90, 1, 0},
	};
	for (const Case &c : cases) {
		VectorCopy(c.origin, ent.e.origin);
		VectorCopy(c.oldorigin, ent.e.oldorigin);
		const vec3_t angles = {0, c.yaw, 0};
		AnglesToAxis(angles, ent.e.axis);
		orientation_t surface, camera;
		vec3_t pvs = {0, 0, 0};
		// Starts at a value that is neither answer, so a call that finds the entity without
		// setting it fails the check.
		int mirror = -1;
		const int found = R_GetPortalOrientations(&surf, ENTITYNUM_WORLD, &surface, &camera, pvs, &mirror);
		EXPECT_EQ(found, c.found) << c.origin[0];
		if (!found) {
			continue;
		}
		EXPECT_EQ(mirror, c.mirror);
		// The view's visibility point is the entity's oldorigin for mirrors and camera portals
		// alike.
		EXPECT_TRUE(VectorCompare(pvs, c.oldorigin));
		EXPECT_EQ(surface.axis[0][0], 1);
		if (c.mirror) {
			// The plane passes through the origin, so the mirror's surface origin is there
			// whatever the entity's position. The camera looks back along the reversed normal and
			// shares the other axes.
			EXPECT_EQ(VectorLength(surface.origin), 0);
			EXPECT_EQ(camera.axis[0][0], -1);
			EXPECT_TRUE(VectorCompare(camera.axis[1], surface.axis[1]));
		} else {
			// For a camera portal the surface origin is the entity's origin dropped onto the
			// plane: (10, 3, 4) becomes (0, 3, 4).
			EXPECT_NEAR(surface.origin[0], 0, 1e-5);
			EXPECT_NEAR(surface.origin[1], 3, 1e-5);
			EXPECT_TRUE(VectorCompare(camera.origin, c.oldorigin));
			for (int j = 0; j < 3; j++) {
				// The first two axes are negated and the third kept, which turns the camera half
				// round about its up axis without flipping the picture.
				EXPECT_FLOAT_EQ(camera.axis[0][j], -ent.e.axis[0][j]);
				EXPECT_FLOAT_EQ(camera.axis[1][j], -ent.e.axis[1][j]);
				EXPECT_FLOAT_EQ(camera.axis[2][j], ent.e.axis[2][j]);
			}
		}
	}
}

// A scene with a mirror poly at x = 64 facing the eye, its portal entity and
// an opaque quad: the main view spawns one mirror view.
class Mirrors : public Views {
protected:
	shader_t *mirror = nullptr, *opaque = nullptr;
	refEntity_t portal{};

	void SetUp() override
	{
		Views::SetUp();
		// Made before the opaque shader, so it gets the lower sorted index and its surface comes
		// first in the sorted list, where the renderer looks for portals.
		mirror = FakeShader("mirror", SORT_PORTAL);
		opaque = FakeShader("opaque", SORT_OPAQUE);
		portal.reType = RT_PORTALSURFACE;
		VectorSet(portal.origin, 0, 0, 0);
		// Equal origins are what make this portal entity a mirror.
		VectorCopy(portal.origin, portal.oldorigin);
		// The quads stand at x = 0 and x = 40, so from x = -100, looking down +x, both are ahead
		// of the eye.
		VectorSet(fd.vieworg, -100, 10, 0);
	}
	void Scene()
	{
		// The flag lets the mirror poly into the mirror's own view. The opaque quad has none, so
		// it shows up in the main view alone, and the counts tell the two views apart.
		AddQuad(mirror->index, 0, RENDERFX_INPORTALS);
		AddQuad(opaque->index, 40);
		re->AddRefEntityToScene(&portal);
	}
};

TEST_F(Mirrors, AMirrorSurfaceDrawsItsViewFirst)
{
	Scene();
	StartPrintCapture();
	re->RenderScene(&fd);
	StopPrintCapture();
	EXPECT_NE(captured.find("WARNING: SurfIsOffscreen called on non-bmodel!\n"), std::string::npos);
	EXPECT_TRUE(tr.portalsDrawn);
	const std::vector<QueuedList> lists = QueuedLists();
	// Each view queues a surface list and then a sprite list, so the mirror view is lists 0 and 1
	// and the main view lists 2 and 3.
	ASSERT_EQ(lists.size(), 4u);
	const viewParameters_t &mirrored = lists[0].view;
	EXPECT_EQ(lists[0].id, RC_DRAW_SURFS);
	EXPECT_TRUE(mirrored.isPortal);
	EXPECT_TRUE(mirrored.isMirror);
	// The eye at (-100, 10, 0) seen in the plane x = 0 stands at (100, 10, 0)
	// and looks back down -x.
	EXPECT_NEAR(mirrored.orientation.origin[0], 100, 1e-4);
	EXPECT_NEAR(mirrored.orientation.origin[1], 10, 1e-4);
	EXPECT_NEAR(mirrored.orientation.axis[0][0], -1, 1e-6);
	// Geometry behind the mirror must not show in it: this plane keeps the side x >= 0, where the
	// mirrored eye stands.
	EXPECT_NEAR(mirrored.portalPlane.normal[0], 1, 1e-6);
	EXPECT_EQ(mirrored.portalPlane.dist, 0);
	// Only the mirror poly passes into the mirror view; the main view has both.
	EXPECT_EQ(lists[0].count, 1);
	EXPECT_FALSE(lists[2].view.isPortal);
	EXPECT_EQ(lists[2].count, 2);
	EXPECT_EQ(lists[2].surfs[0].sort >> 22, (unsigned)mirror->sortedIndex);
	EXPECT_TRUE(VectorCompare(tr.viewParms.orientation.origin, fd.vieworg)) << "the parent's view is restored";
}

TEST_F(Mirrors, PortalOnlyQueuesOnlyTheMirrorsView)
{
	Cvar_Set("r_portalOnly", "1");
	Scene();
	re->RenderScene(&fd);
	const std::vector<QueuedList> lists = QueuedLists();
	// One pair of surface and sprite lists, both from the mirror view; the main view adds none.
	ASSERT_EQ(lists.size(), 2u);
	EXPECT_TRUE(lists[0].view.isMirror);
}

TEST_F(Mirrors, NoPortalViewWithoutItsEntityOrWithPortalsOff)
{
	// The poly has a portal shader but no portal entity is near its plane, so no camera can be
	// worked out and just the main view's pair of lists is queued.
	AddQuad(mirror->index, 0);
	re->RenderScene(&fd);
	EXPECT_EQ(QueuedLists().size(), 2u);
	EXPECT_FALSE(tr.portalsDrawn);

	// Ends the frame so that the lists of the first scene aren't counted with those of the second.
	re->EndFrame(nullptr, nullptr);
	// This time the portal entity is in the scene, so the cvar alone is what stops the mirror
	// view.
	Cvar_Set("r_noportals", "1");
	Scene();
	re->RenderScene(&fd);
	EXPECT_EQ(QueuedLists().size(), 2u);
}

TEST_F(Mirrors, AMirrorInsideAPortalViewIsNotFollowed)
{
	renderPoly_t poly{};
	poly.surfaceType = SF_POLYCHAIN;
	// A sort key made by hand: the mirror's sorted index above the world's entity number, with no
	// fog and no dlight.
	drawSurfEntry_t surf = {(unsigned)mirror->sortedIndex << 22 | ENTITYNUM_WORLD << 12,
	                        (drawSurfType_t *)&poly.surfaceType};
	tr.viewParms = MainView();
	// The view being drawn already counts as a portal, and that alone must end the call before a
	// new view is begun; otherwise two facing mirrors could go on without end.
	tr.viewParms.isPortal = 1;
	const int views = tr.viewCount;
	StartPrintCapture();
	EXPECT_EQ(R_MirrorViewBySurface(&surf, ENTITYNUM_WORLD), 0);
	StopPrintCapture();
	EXPECT_EQ(captured, "WARNING: recursive mirror/portal found\n");
	EXPECT_EQ(tr.viewCount, views);
}

TEST_F(Mirrors, ABadSortIsADropError)
{
	// A sort of 0 marks a shader that was never given a sort, which is found while the sorted list
	// is scanned, so the whole RenderScene call has to run inside the error catcher.
	shader_t *bad = FakeShader("broken", 0);
	AddQuad(bad->index, 10);
	const RendererError err = RendererErrorOf([&] { re->RenderScene(&fd); });
	EXPECT_EQ(err.level, ERR_DROP);
	EXPECT_EQ(err.message, "Shader 'broken'with sort == SS_BAD");
}

TEST_F(Views, OpaqueDrawsBeforeBlendWhicheverWasAddedFirst)
{
	// Registered in sort order, as the registry keeps its sorted indexes.
	shader_t *opaque = FakeShader("red", SORT_OPAQUE);
	shader_t *blend = FakeShader("green50", SORT_BLEND);
	AddQuad(blend->index, 20);
	AddQuad(opaque->index, 40);
	re->RenderScene(&fd);
	AddQuad(opaque->index, 40);
	AddQuad(blend->index, 20);
	re->RenderScene(&fd);
	const std::vector<QueuedList> lists = QueuedLists();
	ASSERT_EQ(lists.size(), 4u);
	// Lists 0 and 2 are the surface lists of the two scenes; 1 and 3 are their sprite lists.
	for (int scene : {0, 2}) {
		ASSERT_EQ(lists[scene].count, 2);
		EXPECT_EQ(lists[scene].surfs[0].sort >> 22, (unsigned)opaque->sortedIndex) << scene;
		EXPECT_EQ(lists[scene].surfs[1].sort >> 22, (unsigned)blend->sortedIndex) << scene;
	}
	// Both scenes share one array per frame. The first used two entries, so the second begins two
	// further on and leaves the first scene's queued pointer intact.
	EXPECT_EQ(lists[2].surfs, lists[0].surfs + 2) << "the second scene's run follows the first's";
}

// A planar face at x = 100 around the view's axis, as a fan of four
// triangles from its centre point.
struct Face {
	// Header, points and indices share one block, as the renderer reaches the indices through a
	// byte offset from the header. The pointer from face() is good only while this object lives.
	std::vector<byte> bytes;
	srfSurfaceFace_t *face() { return (srfSurfaceFace_t *)bytes.data(); }

	Face(float x, float normalX)
	{
		const int numPoints = 5, numIndices = 12;
		const size_t points = sizeof(srfSurfaceFace_t) + numPoints * VERTEXSIZE * sizeof(float);
		bytes.assign(points + numIndices * sizeof(int), 0);
		srfSurfaceFace_t *f = face();
		f->surfaceType = SF_FACE;
		VectorSet(f->plane.normal, normalX, 0, 0);
		// The plane's distance is its normal times x, so a face at 100 looking back at the eye has
		// a dist of -100.
		f->plane.dist = normalX * x;
		f->numPoints = numPoints;
		f->numIndices = numIndices;
		f->ofsIndices = (int)points;
		const float corners[5][2] = {{0, 0}, {-10, -10}, {10, -10}, {10, 10}, {-10, 10}};
		for (int i = 0; i < numPoints; i++) {
			VectorSet(f->points[i], x, corners[i][0], corners[i][1]);
		}
		// Every triangle starts at point 0, the centre, and the last one closes the ring by going
		// back to point 1.
		const int fan[12] = {0, 1, 2, 0, 2, 3, 0, 3, 4, 0, 4, 1};
		memcpy(bytes.data() + points, fan, sizeof(fan));
	}
};

TEST_F(Views, OffscreenPortalFaces)
{
	tr.refdef.fov_x = tr.refdef.fov_y = 90;
	tr.refdef.sceneFlags = SCENEFLAG_NOWORLDMODEL;
	// The view comes first, then the projection: the offscreen test moves points through both
	// matrices. With no world the far clip is at 2048, which is why 1500 is kept and 3000 is not.
	SetView(MainView());
	R_SetupProjection();
	shader_t *portal = FakeShader("portal", SORT_PORTAL);

	struct Case {
		float x, normalX, range;
		int offscreen;
	};
	// The portal range is compared with the nearest point. That is the centre, at 100, while the
	// corners are about 101 away, so a range of 100 still draws and 99.5 doesn't.
	const Case cases[] = {
	    {100, -1, 0, 0},
	    {-100, 1, 0, 1},     // behind the eye: every point outside one clip side
	    {100, 1, 0, 1},      // facing away
	    {100, -1, 100, 0},   // exactly at the portal range is still drawn
	    {100, -1, 99.5f, 1},
	    {1500, -1, 0, 0},    // no range never culls by distance
	    {3000, -1, 0, 1},    // past the far clip
	};
	for (const Case &c : cases) {
		Face face(c.x, c.normalX);
		portal->portalRange = c.range;
		EXPECT_EQ(SurfIsOffscreen(&face.face()->surfaceType, portal, ENTITYNUM_WORLD), c.offscreen)
		    << c.x << " " << c.normalX << " " << c.range;
		plane_t plane;
		R_PlaneForSurface(&face.face()->surfaceType, &plane);
		EXPECT_EQ(plane.normal[0], c.normalX);
	}
	// A bare surface type is enough, since anything but a face is reported and then taken as on
	// screen, without a look at its points.
	drawSurfType_t poly = SF_POLYCHAIN;
	StartPrintCapture();
	EXPECT_EQ(SurfIsOffscreen(&poly, portal, ENTITYNUM_WORLD), 0);
	StopPrintCapture();
	EXPECT_EQ(captured, "WARNING: SurfIsOffscreen called on non-bmodel!\n");
}

TEST_F(Views, TheBackEndBatchesByShaderFogAndEntity)
{
	shader_t *world = FakeShader("world", SORT_OPAQUE);
	shader_t *model = FakeShader("model", SORT_OPAQUE);
	polyVert_t verts[3]{};
	renderPoly_t poly{};
	poly.surfaceType = SF_POLYCHAIN;
	poly.numVerts = 3;
	poly.verts = verts;
	renderEntity_t ents[2]{};
	for (renderEntity_t &e : ents) {
		AxisClear(e.e.axis);
	}
	ents[0].e.renderfx = RENDERFX_NEAR_DEPTHRANGE;
	drawSurfType_t *surface = (drawSurfType_t *)&poly.surfaceType;
	// The same bit layout as the front end's keys, so lists can be given straight to the back end
	// without building a scene.
	auto key = [](const shader_t *shader, int entity, int fog) {
		return (unsigned)shader->sortedIndex << 22 | (unsigned)entity << 12 | (unsigned)fog << 3;
	};
	// The first two surfaces share a key and the third differs in fog, making two batches. The two
	// entities of the model shader join into a third batch when it is mergable and take one each
	// when it is not: 3 against 4.
	for (int mergable : {1, 0}) {
		model->entityMergable = mergable;
		drawSurfEntry_t list[5] = {
		    {key(world, ENTITYNUM_WORLD, 0), surface},
		    {key(world, ENTITYNUM_WORLD, 0), surface},  // the same key joins at once
		    {key(world, ENTITYNUM_WORLD, 1), surface},
		    {key(model, 0, 0), surface},
		    {key(model, 1, 0), surface},
		};
		// The back end keeps its state from one list to the next, so each pass starts from a
		// cleared scene and a zeroed counter.
		memset(&backEnd.refdef, 0, sizeof(backEnd.refdef));
		backEnd.refdef.entities = ents;
		backEnd.refdef.num_entities = 2;
		backEnd.viewParms = MainView();
		backEnd.pc.c_shaders = 0;
		glRec.calls.clear();
		RB_RenderDrawSurfList(list, 5);
		EXPECT_EQ(backEnd.pc.c_shaders, mergable ? 3 : 4);
		EXPECT_EQ(std::count(glRec.calls.begin(), glRec.calls.end(), "glDepthRange"), 2)
		    << "near for the first entity, back for the second";
		EXPECT_EQ(backEnd.currentEntity, &ents[1]);
	}
}

// The scene's dynamic lights follow the entity being drawn: into the
// world's space for world surfaces, into an entity's own space when the
// front end marked it as lit, left alone for an unlit one.
TEST_F(Views, TheBackEndMovesDynamicLightsIntoTheLitEntitysSpace)
{
	shader_t *shader = FakeShader("lit", SORT_OPAQUE);
	polyVert_t verts[3]{};
	renderPoly_t poly{};
	poly.surfaceType = SF_POLYCHAIN;
	poly.numVerts = 3;
	poly.verts = verts;
	drawSurfType_t *surface = (drawSurfType_t *)&poly.surfaceType;
	renderEntity_t ents[2]{};
	for (renderEntity_t &e : ents) {
		AxisClear(e.e.axis);
	}
	VectorSet(ents[0].e.origin, 100, 0, 0);
	// Marks entity 0 as lit. Entity 1 has an origin too but no mark, so a light moved into its
	// space would show as a different y.
	ents[0].needDlights = 1;
	VectorSet(ents[1].e.origin, 0, 50, 0);
	renderDlight_t light{};
	VectorSet(light.origin, 110, 20, 5);
	auto key = [&](int entity) { return (unsigned)shader->sortedIndex << 22 | (unsigned)entity << 12; };
	struct Case {
		std::vector<int> entities;
		vec3_t want;
	};
	// For entity 0 the light is (110, 20, 5) less (100, 0, 0), giving (10, 20, 5). In the last row
	// entity 1 is drawn after it and must leave that value standing.
	const Case cases[] = {
	    {{ENTITYNUM_WORLD}, {110, 20, 5}},
	    {{ENTITYNUM_WORLD, 0}, {10, 20, 5}},
	    {{0, 1}, {10, 20, 5}},
	};
	for (const Case &c : cases) {
		std::vector<drawSurfEntry_t> list;
		for (int entity : c.entities) {
			list.push_back({key(entity), surface});
		}
		memset(&backEnd.refdef, 0, sizeof(backEnd.refdef));
		backEnd.refdef.entities = ents;
		backEnd.refdef.num_entities = 2;
		backEnd.refdef.dlights = &light;
		backEnd.refdef.num_dlights = 1;
		backEnd.viewParms = MainView();
		// MainView leaves the world placement zeroed; without these axes every light moved into
		// world space would come out as zero.
		AxisClear(backEnd.viewParms.world.axis);
		// A value that no case expects, so a light which is not moved at all fails the check.
		VectorSet(light.transformed, 999, 999, 999);
		RB_RenderDrawSurfList(list.data(), (int)list.size());
		for (int k = 0; k < 3; k++) {
			EXPECT_FLOAT_EQ(light.transformed[k], c.want[k]) << c.entities.size() << " entities, axis " << k;
		}
	}
	// refdef still points at the entities and the light on this function's stack, so it is cleared
	// before they go.
	memset(&backEnd.refdef, 0, sizeof(backEnd.refdef));
}

// A sprite takes the first fog volume it reaches into; touching a face from
// outside is not inside.
TEST_F(Views, SpriteFogVolumes)
{
	// Index 0 is left empty because 0 is the answer for no fog; the volumes that can be found
	// start at 1.
	worldFog_t fogs[3] = {};
	VectorSet(fogs[1].bounds[0], 0, 0, 0);
	VectorSet(fogs[1].bounds[1], 10, 10, 10);
	VectorSet(fogs[2].bounds[0], 5, 5, 5);
	VectorSet(fogs[2].bounds[1], 20, 20, 20);
	bspWorld_t world{};
	world.fogs = fogs;
	world.numFogs = 3;
	tr.world = &world;
	struct Case {
		vec3_t origin;
		float radius;
		int sceneFlags, skyPortal;
		int want;
	};
	// A sprite counts as a box of its radius, and overlap must be strict. From x = -5 a radius of
	// 5 reaches exactly 0 and misses fog 1, while 5.01 enters it. The last two rows are inside fog
	// 1 but have no world scene or are in the sky view, so they get none.
	const Case cases[] = {
	    {{-5, 5, 5}, 5, 0, 0, 0},       // touches fog 1's min face
	    {{-5, 5, 5}, 5.01f, 0, 0, 1},
	    {{15, 5, 5}, 5, 0, 0, 2},       // touches fog 1's max face, inside fog 2
	    {{7, 7, 7}, 1, 0, 0, 1},        // in both: the first
	    {{30, 30, 30}, 1, 0, 0, 0},
	    {{7, 7, 7}, 1, SCENEFLAG_NOWORLDMODEL, 0, 0},
	    {{7, 7, 7}, 1, 0, 1, 0},
	};
	for (const Case &c : cases) {
		tr.refdef.sceneFlags = c.sceneFlags;
		tr.skyPortalView = c.skyPortal;
		EXPECT_EQ(R_SpriteFogNum(c.origin, c.radius), c.want)
		    << c.origin[0] << "," << c.origin[1] << "," << c.origin[2] << " radius " << c.radius;
	}
	tr.skyPortalView = 0;
	tr.refdef.sceneFlags = 0;
	// world is a local, so the global pointer must not outlive it.
	tr.world = nullptr;
}

TEST_F(Views, SpritesDrawFarToNearWithTheirShaderIndex)
{
	const refHandle_t puff = re->RegisterModel("sprites/puff.spr");
	ASSERT_NE(puff, 0);
	const model_t *model = R_GetModelByHandle(puff);
	ASSERT_EQ(model->type, MOD_SPRITE);
	struct Add {
		float x;
		refHandle_t model;
		int renderfx;
	};
	// Added out of order on purpose. The one at 50 is hidden in the main view and the one at 60
	// has no model, so 100, 30 and 10 remain, far to near.
	const Add adds[] = {
	    {10, puff, 0}, {100, puff, 0}, {50, puff, RENDERFX_HIDE_IN_MAINVIEW}, {60, 0, 0}, {30, puff, 0},
	};
	for (const Add &a : adds) {
		refEntity_t ent{};
		ent.reType = RT_SPRITE;
		ent.hModel = a.model;
		ent.renderfx = a.renderfx;
		VectorSet(ent.origin, a.x, 0, 0);
		re->AddRefSpriteToScene(&ent);
	}
	re->RenderScene(&fd);
	const std::vector<QueuedList> lists = QueuedLists();
	ASSERT_EQ(lists.size(), 2u);
	ASSERT_EQ(lists[1].id, RC_SPRITE_SURFS);
	ASSERT_EQ(lists[1].count, 3);
	const float expectedX[3] = {100, 30, 10};
	for (int i = 0; i < 3; i++) {
		// The list entry points at the sprite's surfaceType, and the cast back works because that
		// field starts the record.
		const renderSprite_t *sprite = (const renderSprite_t *)lists[1].surfs[i].surface;
		EXPECT_EQ(sprite->origin[0], expectedX[i]) << i;
		// By this point the sprite's shader field holds a sorted index, not a registry handle.
		EXPECT_EQ(sprite->shader, model->sprite->shader->sortedIndex);
		EXPECT_EQ(sprite->fogNum, 0);
	}

	Cvar_Set("r_drawsprites", "0");
	// Drops the earlier sprites from the scene, so the empty list can come from the cvar alone.
	re->ClearScene();
	refEntity_t one{};
	one.reType = RT_SPRITE;
	one.hModel = puff;
	re->AddRefSpriteToScene(&one);
	re->RenderScene(&fd);
	Cvar_Set("r_drawsprites", "1");
	// The list is still queued with a count of 0, and being the sprite list it is the last one of
	// the view.
	EXPECT_EQ(QueuedLists().back().count, 0);
}

TEST_F(Views, AViewNeverReadsPastTheEndOfTheList)
{
	// Earlier views of the frame have used 70,000 entries; the index wraps.
	tr.refdef.drawSurfs = backEndData[tr.smpFrame]->drawSurfs;
	tr.refdef.numDrawSurfs = 0;
	drawSurfType_t skip = SF_SKIP;
	for (int i = 0; i < 70000; i++) {
		R_AddDrawSurf(&skip, tr.defaultShader, 0, 0);
	}
	// The counter runs on while the slot wraps at 65,536: the last of the 70,000 entries has index
	// 69,999 and lands in slot 4,463.
	EXPECT_EQ(tr.refdef.drawSurfs[70000 - 0x10000 - 1].surface, &skip);

	// A view starting 10 entries before the end adds 768 polys: it keeps the
	// 10 that fit before the end.
	shader_t *opaque = FakeShader("opaque", SORT_OPAQUE);
	for (int i = 0; i < 768; i++) {
		AddQuad(opaque->index, 10 + i % 4);
	}
	// R_RenderView is called directly, so the fields that RenderScene would have filled are set by
	// hand.
	tr.refdef.numPolys = 768;
	tr.refdef.polys = backEndData[tr.smpFrame]->polys;
	// One full turn plus all but ten slots: 131,062 wraps to slot 65,526, ten before the end.
	tr.refdef.numDrawSurfs = 0x10000 - 10 + 0x10000;
	tr.refdef.sceneFlags = SCENEFLAG_NOWORLDMODEL;
	tr.refdef.spriteSurfs = backEndData[tr.smpFrame]->spriteSurfs;
	// Empties the frame's commands so that the lists read back belong to this view.
	backEndData[tr.smpFrame]->commands.used = 0;
	const viewParameters_t view = MainView();
	R_RenderView(&view);
	const std::vector<QueuedList> lists = QueuedLists();
	ASSERT_EQ(lists.size(), 2u);
	EXPECT_EQ(lists[0].surfs, &backEndData[tr.smpFrame]->drawSurfs[0x10000 - 10]);
	EXPECT_EQ(lists[0].count, 10);
	// The counter still moves on by all 768 surfaces added; just the drawn run is cut to the ten
	// that lie in one piece.
	EXPECT_EQ(tr.refdef.numDrawSurfs, 0x20000 - 10 + 768);
}

TEST_F(Views, DebugLinesKeepToTheModulesArray)
{
	debugline_t lines[8]{};
	debugline_t *array = nullptr;
	int count = 0;
	// The engine's pointers are turned to locals for the test, so they must be put back before it
	// ends.
	debugline_t **savedArray = ri.DebugLines;
	int *savedCount = ri.numDebugLines;
	ri.DebugLines = &array;
	ri.numDebugLines = &count;
	const vec3_t a = {1, 2, 3}, b = {4, 5, 6};

	StartPrintCapture();
	R_DebugLine(a, b, 1, 0, 0, 1);  // no array yet: nothing, silently
	EXPECT_EQ(count, 0);
	EXPECT_EQ(captured, "");

	// A latched cvar takes a new value only when it is registered again: the first call registers
	// it, the set stores 4 as pending, and the second call applies it.
	Cvar_Get("g_numdebuglines", "4096", CVAR_LATCH);
	Cvar_Set("g_numdebuglines", "4");
	Cvar_Get("g_numdebuglines", "4096", CVAR_LATCH);  // a restart applies it
	array = lines;
	R_DebugLine(a, b, 0.5f, 0.25f, 1, 0.75f);
	EXPECT_EQ(count, 1);
	EXPECT_TRUE(VectorCompare(lines[0].end, b));
	EXPECT_EQ(lines[0].color[1], 0.25f);
	EXPECT_EQ(lines[0].alpha, 0.75f);
	EXPECT_EQ(lines[0].width, 1.0f);
	EXPECT_EQ(lines[0].stippleFactor, 1);
	EXPECT_EQ(lines[0].stipplePattern, 0xffff);

	// Raised after the module made its array of four, and applied by a
	// renderer restart: the array still holds four.
	Cvar_Set("g_numdebuglines", "8");
	// Applies the pending 8. The line limit must nevertheless stay at four, because the array
	// itself hasn't changed.
	Cvar_Get("g_numdebuglines", "4096", CVAR_LATCH);
	EXPECT_EQ(Cvar_VariableIntegerValue("g_numdebuglines"), 8);
	captured.clear();
	R_DebugCircle(a, 10, 1, 1, 1, 1, qtrue);
	// One line was there already, so three of the circle's segments fit and the fourth is refused.
	// The message appears once, as the circle gives up at the first refusal.
	EXPECT_EQ(count, 4);
	EXPECT_EQ(captured, "R_DebugLine: Exceeded MAX_DEBUG_LINES\n") << "the circle stops at the limit";
	// The circle goes in steps of 15 degrees from centre (1, 2), and lines[1] is its first
	// segment. It ends at y = 2 + 9.659 and x = 1 + 2.588.
	EXPECT_NEAR(lines[1].end[1], 10 * cosf(15 * (float)M_PI / 180) + 2, 1e-4);
	EXPECT_NEAR(lines[1].end[0], 10 * sinf(15 * (float)M_PI / 180) + 1, 1e-4);

	// A new array takes the count of its time.
	debugline_t more[8]{};
	// The changed address is what tells the renderer that the array is new, so the limit is read
	// afresh and all eight places can be used.
	array = more;
	count = 0;
	captured.clear();
	R_DebugCircle(a, 10, 1, 1, 1, 1, qfalse);
	EXPECT_EQ(count, 8);
	StopPrintCapture();

	Cvar_Set("g_numdebuglines", "4096");
	Cvar_Get("g_numdebuglines", "4096", CVAR_LATCH);
	// The renderer is shown an empty array before lines and more go out of scope.
	array = nullptr;
	R_DebugLine(a, b, 1, 1, 1, 1);
	ri.DebugLines = savedArray;
	ri.numDebugLines = savedCount;
}

TEST_F(Views, DebugLinesDrawInBatchesOfOneStipple)
{
	debugline_t lines[3]{};
	for (debugline_t &l : lines) {
		l.width = 1;
		l.stippleFactor = 4;
		l.stipplePattern = 0xffff;
	}
	// Just this line's width differs, so with stippling on it can't share a batch with the first
	// two.
	lines[2].width = 2;
	debugline_t *array = lines;
	// The limit of three must win over this count; trusting the count would read far past the end
	// of lines.
	int count = 100;  // more than the module's array holds
	debugline_t **savedArray = ri.DebugLines;
	int *savedCount = ri.numDebugLines;
	ri.DebugLines = &array;
	ri.numDebugLines = &count;
	Cvar_Set("g_numdebuglines", "3");
	Cvar_Get("g_numdebuglines", "4096", CVAR_LATCH);
	// An int's address serves as a world here: the code only needs to see that one is loaded.
	int fakeWorld = 0;
	tr.world = &fakeWorld;
	tr.refdef.sceneFlags = 0;

	struct Case {
		const char *stipple;
		long begins, stipples;
	};
	// With stippling on, the change of width splits the three lines into two batches. With it off
	// they go out as one batch and no stipple call is made.
	for (const Case &c : {Case{"1", 2, 3}, Case{"0", 1, 0}}) {
		Cvar_Set("r_stipplelines", c.stipple);
		glRec.calls.clear();
		R_DrawDebugLines();
		auto calls = [&](const char *name) { return std::count(glRec.calls.begin(), glRec.calls.end(), name); };
		EXPECT_EQ(calls("glBegin"), c.begins) << c.stipple;
		EXPECT_EQ(calls("glLineStipple"), c.stipples) << c.stipple;
		EXPECT_EQ(calls("glVertex3fv"), 6) << "three lines, never past the array";
	}
	tr.refdef.sceneFlags = SCENEFLAG_NOWORLDMODEL;
	glRec.calls.clear();
	R_DrawDebugLines();
	EXPECT_TRUE(glRec.calls.empty()) << "a scene without a world draws none";

	tr.world = nullptr;
	Cvar_Set("r_stipplelines", "1");
	Cvar_Set("g_numdebuglines", "4096");
	Cvar_Get("g_numdebuglines", "4096", CVAR_LATCH);
	array = nullptr;
	R_DrawDebugLines();
	ri.DebugLines = savedArray;
	ri.numDebugLines = savedCount;
}

}  // namespace

namespace {

// The demo content's shader scripts: the mirror panel, the effects, the
// rooms and the sky.
class DemoMirror : public StartedRenderer {
protected:
	void SetUp() override
	{
		// The scripts and pictures must be in place before the base SetUp starts the renderer, so
		// that they are there when it loads its shaders.
		fs::create_directories(Game() / "scripts");
		for (const char *script : {"demo_mirror.shader", "demo_fx.shader", "demo.shader", "demo_sky.shader"}) {
			fs::copy_file(fs::path(VEXL_SOURCE_DIR) / "tools/demo/vexl/scripts" / script, Game() / "scripts" / script);
		}
		// Their pictures, from the demo builder's writers.
		const std::string game = ShellQuote(Game().string());
		Run(FixtureWriter("tga.py") + " demo " + game);
		// runpy loads the build script without running it as the main program and returns its
		// names, so one writer function can be called alone. argv[1] is the script's path and
		// argv[2] the game directory.
		Run(std::string(VEXL_PYTHON) + " -c " +
		    ShellQuote("import runpy, sys; runpy.run_path(sys.argv[1])['write_demo_fx'](sys.argv[2])") + " " +
		    ShellQuote(std::string(VEXL_SOURCE_DIR) + "/tools/build_demo.py") + " " + game);
		StartedRenderer::SetUp();
	}
};

TEST_F(DemoMirror, IsAPortalShader)
{
	StartPrintCapture();
	const shader_t *shader = R_GetShaderByHandle(re->RegisterShader("textures/demo/mirror"));
	StopPrintCapture();
	EXPECT_STREQ(shader->name, "textures/demo/mirror");
	EXPECT_EQ(shader->sort, SORT_PORTAL);
	// The flag tells a shader parsed from its script from one that fell back to the default.
	EXPECT_FALSE(shader->defaultShader);
	EXPECT_EQ(captured.find("WARNING"), std::string::npos) << captured;
}

// The demo's moving surfaces: rolling, drifting, see-through water; a
// pulsing panel; a scrolling and a turning sign; a lamp in its entity's
// colour.
TEST_F(DemoMirror, EffectShadersCarryTheirEffects)
{
	struct Case {
		const char *name;
		int deform, tcMod, rgbGen;
		bool blended;
	};
	const Case cases[] = {
	    {"textures/demo/pool", DEFORM_WAVE, TCMOD_TURB, RGBGEN_IDENTITY_LIGHTING, true},
	    {"textures/demo/pulse", DEFORM_NONE, TCMOD_NONE, RGBGEN_WAVE, false},
	    {"textures/demo/scrollsign", DEFORM_NONE, TCMOD_SCROLL, RGBGEN_IDENTITY, false},
	    {"textures/demo/rotatesign", DEFORM_NONE, TCMOD_ROTATE, RGBGEN_IDENTITY, false},
	    {"textures/demo/lampshade", DEFORM_NONE, TCMOD_NONE, RGBGEN_ENTITY, false},
	};
	for (const Case &c : cases) {
		StartPrintCapture();
		const shader_t *shader = R_GetShaderByHandle(re->RegisterShader(c.name));
		StopPrintCapture();
		EXPECT_STREQ(shader->name, c.name);
		EXPECT_FALSE(shader->defaultShader) << c.name << ": " << captured;
		EXPECT_EQ(captured.find("WARNING"), std::string::npos) << c.name << ": " << captured;
		// A shader with no deforms or texture mods has no entry to read, so the count is tested
		// first and zero stands for none.
		EXPECT_EQ(shader->numDeforms ? shader->deforms[0].deformation : DEFORM_NONE, c.deform) << c.name;
		const shaderStage_t *stage = shader->stages[0];
		// Stops the test here if the first stage is missing, since the lines below read through
		// it.
		ASSERT_TRUE(stage && stage->active) << c.name;
		EXPECT_EQ(stage->bundle[0].numTexMods ? stage->bundle[0].texMods[0].type : TCMOD_NONE, c.tcMod) << c.name;
		EXPECT_EQ(stage->rgbGen, c.rgbGen) << c.name;
		// Blended surfaces sort after the opaque ones, so the sort shows whether the script made
		// the surface see-through.
		EXPECT_EQ(shader->sort > SORT_OPAQUE, c.blended) << c.name;
	}
}

// The demo map's faces of shaders without a lightmap stage carry no
// lightmap, so loading the map asks for none of them with one.
TEST_F(DemoMirror, TheDemoMapLoadsWithoutALightmapWarning)
{
	// The map can be written after the renderer has started, as it is read when LoadWorldMap asks
	// for it.
	Run(FixtureWriter("bspmap.py") + " write demo " + ShellQuote((Game() / "maps/demo.bsp").string()));
	StartPrintCapture();
	re->LoadWorldMap("maps/demo.bsp");
	StopPrintCapture();
	// Checked first because a map that failed to load would print no lightmap warning either, and
	// the check below would pass for nothing.
	ASSERT_NE(tr.world, nullptr) << captured;
	EXPECT_EQ(captured.find("has lightmap but no lightmap stage"), std::string::npos) << captured;
}

}  // namespace
