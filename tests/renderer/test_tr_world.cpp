// The world walk over a loaded map: visible leaves by PVS and area mask,
// each surface added once per view, faces turned away culled, and the
// dynamic lights marked on the surfaces they reach.
#include <vector>

#include "renderer/tr_world.h"
#include "tests/renderer/started_renderer.h"

using namespace vexltest;

namespace {

class WorldWalk : public StartedRenderer {
protected:
	std::vector<drawSurfEntry_t> list = std::vector<drawSurfEntry_t>(MAX_DRAWSURFS);

	void SetUp() override
	{
		StartedRenderer::SetUp();
		Run(FixtureWriter("bspmap.py") + " write render " + ShellQuote((Game() / "maps/render.bsp").string()));
		re->LoadWorldMap("maps/render.bsp");
		Cvar_Set("r_nocull", "1");  // no frustum here: the marks alone decide
		tr.refdef = sceneState_t{};
		tr.refdef.drawSurfs = list.data();
		VectorSet(tr.viewParms.pvsOrigin, 0, 0, 1);
		tr.viewCluster = -2;
	}
	void TearDown() override
	{
		Cvar_Set("r_nocull", "0");
		Cvar_Set("r_novis", "0");
		StartedRenderer::TearDown();
	}
	// A frustum that takes in everything, so that culling is left to the
	// surfaces' own tests; the view at the world's origin.
	void OpenFrustum()
	{
		Cvar_Set("r_nocull", "0");
		for (plane_t &p : tr.viewParms.frustum) {
			VectorSet(p.normal, 1, 0, 0);
			p.dist = -1e6f;
			p.type = PLANE_X;
			SetPlaneSignbits(&p);
		}
		tr.viewParms.numExtraPlanes = 0;
		tr.ori = viewOrientation_t{};
		AxisClear(tr.ori.axis);
		// The world's own orientation, as a view sets it up: the walk moves
		// the dynamic lights into it before testing them.
		tr.viewParms.world = viewOrientation_t{};
		AxisClear(tr.viewParms.world.axis);
	}
	// One view: the surfaces it adds.
	int View()
	{
		tr.viewCount++;
		tr.refdef.numDrawSurfs = 0;
		R_AddWorldSurfaces();
		tr.refdef.areamaskModified = 0;
		return tr.refdef.numDrawSurfs;
	}
};

TEST_F(WorldWalk, EachSurfaceOncePerViewAndTheAreaMaskHidesLeaves)
{
	ASSERT_NE(tr.world, nullptr);
	// Every surface lies in several leaves of the one cluster and area.
	EXPECT_EQ(View(), 4);
	EXPECT_EQ(View(), 4);
	const int marked = tr.visCount;
	tr.refdef.areamask[0] = 1;
	tr.refdef.areamaskModified = 1;
	EXPECT_EQ(View(), 0);
	EXPECT_EQ(tr.visCount, marked + 1);
	// Without the PVS every leaf that is not solid is seen, whatever the mask.
	Cvar_Set("r_novis", "1");
	tr.refdef.areamaskModified = 1;
	EXPECT_EQ(View(), 4);
}

TEST_F(WorldWalk, APointOnANodePlaneLiesBehindIt)
{
	const bspWorld_t *world = R_World();
	const plane_t *plane = world->nodes[0].plane;
	vec3_t on;
	VectorScale(plane->normal, plane->dist, on);
	const worldNode_t *node = &world->nodes[0];
	while (node->contents == -1) {
		node = (node == &world->nodes[0]) ? node->children[1]
		                                    : (DotProduct(on, node->plane->normal) - node->plane->dist > 0
		                                           ? node->children[0]
		                                           : node->children[1]);
	}
	EXPECT_EQ(R_PointInLeaf(on), node);
	re->BeginRegistration(&config);
	EXPECT_EQ(RendererErrorOf([&] { R_PointInLeaf(on); }).message, "R_PointInLeaf: bad model");
}

// The floor face (z 0, facing up) is culled once the eye is more than 8
// units below its plane, never above it.
TEST_F(WorldWalk, AFaceIsCulledOnlyPastEightUnitsBehindItsPlane)
{
	OpenFrustum();
	const struct {
		float z;
		int surfaces;
	} cases[] = {{9, 4}, {-7, 4}, {-9, 3}};
	for (const auto &c : cases) {
		VectorSet(tr.ori.viewOrigin, 0, 0, c.z);
		EXPECT_EQ(View(), c.surfaces) << c.z;
	}
}

// With 31 or all 32 lights in the scene each of them is walked; only the
// last reaches the floor face, and the face's draw surface is marked lit.
// (31 is the count whose mask no longer fits a signed word.)
TEST_F(WorldWalk, ThirtyOneAndThirtyTwoLightsAreAllTriedOnEachSurface)
{
	OpenFrustum();
	VectorSet(tr.ori.viewOrigin, 0, 0, 64);
	for (int count : {MAX_DLIGHTS - 1, MAX_DLIGHTS}) {
		std::vector<renderDlight_t> lights(count);
		for (int i = 0; i < count; i++) {
			VectorSet(lights[i].origin, 0, 0, i == count - 1 ? 10.0f : 100.0f);
			lights[i].radius = 20;
		}
		R_TransformDlights(count, lights.data(), &tr.ori);
		tr.refdef.dlights = lights.data();
		tr.refdef.num_dlights = count;
		const int added = View();
		ASSERT_EQ(added, 4) << count;
		const srfSurfaceFace_t *face = (const srfSurfaceFace_t *)R_World()->surfaces[1].data;
		ASSERT_EQ(face->surfaceType, SF_FACE);
		EXPECT_EQ(face->dlightBits[tr.smpFrame], 1u << (count - 1)) << count;
		bool found = false;
		for (int i = 0; i < added; i++) {
			const drawSurfEntry_t &entry = tr.refdef.drawSurfs[i];
			if (entry.surface == &face->surfaceType) {
				EXPECT_NE(entry.sort & 1, 0u) << count;  // the dynamic-light bit of the sort key
				found = true;
			}
		}
		EXPECT_TRUE(found) << count;
		tr.refdef.num_dlights = 0;
	}
}

// A brush model takes the lights that reach its bounds: the door of the
// demo map, lit by a light in the doorway and not by one across the room.
TEST_F(WorldWalk, ABrushModelTakesTheLightsThatReachItsBounds)
{
	Run(FixtureWriter("bspmap.py") + " write demo " + ShellQuote((Game() / "maps/demo.bsp").string()));
	re->BeginRegistration(&config);
	re->LoadWorldMap("maps/demo.bsp");
	tr.refdef.drawSurfs = list.data();
	OpenFrustum();
	Cvar_Set("r_nocull", "1");
	renderEntity_t ent{};
	ent.e.hModel = re->RegisterModel("*1");
	const brushModel_t *door = R_GetModelByHandle(ent.e.hModel)->bmodel;
	ASSERT_NE(door, nullptr);
	ASSERT_EQ(door->numSurfaces, 2);
	std::vector<renderDlight_t> lights(2);
	VectorSet(lights[0].origin, 200, 0, 48);
	VectorSet(lights[1].origin, 0, 0, 48);
	lights[0].radius = lights[1].radius = 16;
	tr.refdef.dlights = lights.data();
	tr.refdef.num_dlights = 2;
	tr.currentEntity = &ent;
	tr.viewCount++;
	R_AddBrushModelSurfaces(&ent);
	EXPECT_TRUE(ent.needDlights);
	for (int i = 0; i < door->numSurfaces; i++) {
		EXPECT_EQ(((const srfSurfaceFace_t *)door->firstSurface[i].data)->dlightBits[tr.smpFrame], 2u) << i;
	}
	EXPECT_EQ(tr.refdef.numDrawSurfs, 2);

	VectorSet(lights[1].origin, -200, 0, 48);
	tr.viewCount++;
	tr.refdef.numDrawSurfs = 0;
	R_AddBrushModelSurfaces(&ent);
	EXPECT_FALSE(ent.needDlights);
	tr.refdef.num_dlights = 0;
}

}  // namespace
