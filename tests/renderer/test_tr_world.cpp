// The world walk over a loaded map: visible leaves by PVS and area mask,
// each surface added once per view.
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

}  // namespace
