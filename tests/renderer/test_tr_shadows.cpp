// Shadow volumes, the darkening pass and projection shadows on the
// recording GL: which edges become silhouettes, when nothing is drawn, and
// where the projection puts a vertex.
#include <algorithm>
#include <cmath>
#include <vector>

#include "renderer/tr_shadows.h"
#include "tests/renderer/started_renderer.h"

using namespace vexltest;

namespace {

class Shadows : public StartedRenderer {
protected:
	renderEntity_t entity{};

	void SetUp() override
	{
		StartedRenderer::SetUp();
		glConfig.stencilBits = 8;
		VectorSet(entity.lightDir, 0, 0, 1);
		backEnd.currentEntity = &entity;
		backEnd.viewParms.isMirror = 0;
	}
	void TearDown() override
	{
		Cvar_Set("cg_shadows", "1");
		StartedRenderer::TearDown();
	}
	void Batch(const std::vector<std::array<float, 3>> &verts, const std::vector<unsigned> &indexes)
	{
		RB_BeginSurface(tr.shadowShader, 0);
		for (size_t i = 0; i < verts.size(); i++) {
			VectorCopy(verts[i].data(), tess.xyz[i]);
		}
		std::copy(indexes.begin(), indexes.end(), tess.indexes);
		tess.numVertexes = (int)verts.size();
		tess.numIndexes = (int)indexes.size();
	}
	static int Calls(const char *name) { return (int)std::count(glRec.calls.begin(), glRec.calls.end(), name); }
};

TEST_F(Shadows, SilhouetteEdgesAreDrawnInBothStencilPasses)
{
	struct Case {
		const char *what;
		std::array<float, 3> fourth;
		int strips;  // two per silhouette edge
	};
	// Two triangles facing the light share their edge: four silhouettes. With
	// the second one folded away from the light, the shared edge is drawn
	// once from the facing side and the far corner's edges not at all.
	const Case cases[] = {
	    {"flat", {1, 1, 0}, 8},
	    {"folded", {0.5f, 0.5f, -1}, 6},
	};
	for (const Case &c : cases) {
		Batch({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, c.fourth}, {0, 1, 2, 2, 1, 3});
		glRec.calls.clear();
		RB_EndSurface();
		EXPECT_EQ(Calls("glBegin"), c.strips) << c.what;
		EXPECT_EQ(Calls("glStencilOp"), 2) << c.what;
		// The far vertices lie 512 units against the light.
		EXPECT_FLOAT_EQ(tess.xyz[4][2], -512) << c.what;
	}
}

TEST_F(Shadows, NoVolumeForLargeBatchesOrAShallowStencil)
{
	struct Case {
		const char *what;
		int vertexes;
		int stencilBits;
		bool drawn;
	};
	const Case cases[] = {
	    {"499 vertices", 499, 8, true},
	    {"500 vertices", 500, 8, false},
	    {"a 2-bit stencil", 3, 2, false},
	};
	for (const Case &c : cases) {
		std::vector<std::array<float, 3>> verts(c.vertexes);
		for (int i = 0; i < c.vertexes; i++) {
			verts[i] = {(float)(i % 2), (float)(i / 2), 0};
		}
		glConfig.stencilBits = c.stencilBits;
		Batch(verts, {0, 1, 2});
		glRec.calls.clear();
		RB_EndSurface();
		EXPECT_EQ(Calls("glStencilOp"), c.drawn ? 2 : 0) << c.what;
	}

	// A vertex with 33 edges keeps the first 32.
	glConfig.stencilBits = 8;
	std::vector<std::array<float, 3>> fan = {{0, 0, 0}};
	std::vector<unsigned> tris;
	for (int i = 0; i < 34; i++) {
		fan.push_back({cosf(i * 0.1f), sinf(i * 0.1f), 0});
	}
	for (unsigned i = 1; i < 34; i++) {
		tris.insert(tris.end(), {0, i, i + 1});
	}
	Batch(fan, tris);
	RB_EndSurface();
	EXPECT_EQ(R_ShadowEdgeCount(0), MAX_EDGE_DEFS);
}

TEST_F(Shadows, TheDarkeningPassNeedsStencilShadowsAndBits)
{
	struct Case {
		const char *shadows;
		int stencilBits;
		bool drawn;
	};
	for (const Case c : {Case{"2", 8, true}, Case{"1", 8, false}, Case{"2", 2, false}}) {
		Cvar_Set("cg_shadows", c.shadows);
		glConfig.stencilBits = c.stencilBits;
		glRec.calls.clear();
		RB_ShadowFinish();
		EXPECT_EQ(Calls("glBegin"), c.drawn ? 1 : 0) << c.shadows << " " << c.stencilBits;
	}
}

TEST_F(Shadows, ProjectionFlattensOntoTheShadowPlaneWithABoundedSlope)
{
	// The entity stands 10 units above its shadow plane at world height 0.
	AxisClear(backEnd.ori.axis);
	VectorSet(backEnd.ori.origin, 0, 0, 10);
	entity.e.shadowPlane = 0;
	struct Case {
		const char *what;
		float d;  // the light's height component
		float wantX;
	};
	// Straight overhead the vertex drops onto the plane; a light at d 0.2 is
	// steepened to 0.5, so the shadow reaches twice the height sideways.
	const float tilt = sqrtf(1 - 0.2f * 0.2f);
	const Case cases[] = {{"overhead", 1, 3}, {"at d 0.2", 0.2f, 3 - (tilt / 0.5f) * 15}};
	for (const Case &c : cases) {
		VectorSet(entity.lightDir, c.d == 1 ? 0 : tilt, 0, c.d);
		tess.numVertexes = 1;
		VectorSet(tess.xyz[0], 3, 4, 5);
		RB_ProjectionShadowDeform();
		EXPECT_NEAR(tess.xyz[0][0], c.wantX, 1e-3) << c.what;
		EXPECT_NEAR(tess.xyz[0][1], 4, 1e-4) << c.what;
		EXPECT_NEAR(tess.xyz[0][2], -10, 1e-4) << c.what;
	}
}

}  // namespace
