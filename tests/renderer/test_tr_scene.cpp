// The frame's scene lists: their caps, the drop errors, scene starts and
// what a rendered scene hands to its view.
#include "renderer/tr_world.h"
#include "tests/renderer/world_maps.h"

using namespace vexltest;

namespace {

class SceneLists : public StartedRenderer {
protected:
	refSceneDef_t fd{};
	// A world of one leaf outside every cluster: present, and nothing to draw.
	worldNode_t fakeLeaf{};
	bspWorld_t fakeWorld{};

	void SetUp() override
	{
		StartedRenderer::SetUp();
		fd.width = 64;
		fd.height = 32;
		fd.sceneFlags = SCENEFLAG_NOWORLDMODEL;
		fakeLeaf.cluster = -1;
		fakeWorld.nodes = &fakeLeaf;
		fakeWorld.numNodes = 1;
	}

	static refEntity_t Entity(int number, int reType = RT_MODEL)
	{
		refEntity_t ent{};
		ent.reType = reType;
		ent.entityNumber = number;
		return ent;
	}

	static std::vector<polyVert_t> Verts(int count) { return std::vector<polyVert_t>(count > 0 ? count : 1); }

	void Render() { re->RenderScene(&fd); }
};

TEST_F(SceneLists, EntitiesStopAt1021EvenWithABadType)
{
	for (int i = 0; i < 1021; i++) {
		const refEntity_t ent = Entity(i, i % 2 ? 1 : 7);  // types 1 and 7 are the surface pass's concern
		re->AddRefEntityToScene(&ent);
	}
	const refEntity_t late = Entity(5000, 99);
	StartPrintCapture();
	EXPECT_EQ(RendererErrorOf([&] { re->AddRefEntityToScene(&late); }).level, -1);
	EXPECT_EQ(captured, "");
	// The scene takes them all; the view's surface pass refuses type 1.
	EXPECT_EQ(RendererErrorOf([&] { Render(); }).message, "R_AddEntitySurfaces: Bad reType");
	EXPECT_EQ(tr.refdef.num_entities, 1021);
	EXPECT_EQ(re->GetRenderEntity(5000), nullptr);
	EXPECT_EQ(((renderEntity_t *)re->GetRenderEntity(1020))->e.entityNumber, 1020);
}

// An entity whose origins or scale are not finite, or whose scale is
// absurd (a hostile server's), is left out of the scene, and so is such a
// sprite; the others go in.
TEST_F(SceneLists, EntitiesWithNonFiniteOriginsOrAbsurdScalesAreLeftOut)
{
	struct Case {
		int number;
		vec3_t origin, oldorigin, lightingOrigin;
		float scale;
		bool added;
	};
	const Case cases[] = {
	    {1, {NAN, 0, 0}, {}, {}, 1, false},       {2, {}, {0, INFINITY, 0}, {}, 1, false},
	    {3, {}, {}, {0, 0, -INFINITY}, 1, false}, {4, {1e30f, -1e30f, 0}, {}, {}, 1, true},
	    {5, {}, {}, {}, NAN, false},              {6, {}, {}, {}, INFINITY, false},
	    {7, {}, {}, {}, -INFINITY, false},        {8, {}, {}, {}, 1e30f, false},
	    {9, {}, {}, {}, -2000, false},            {10, {}, {}, {}, 1024, true},
	    {11, {}, {}, {}, 0, true},                {12, {}, {}, {}, 0.25f, true},
	};
	int sprites = 0;
	for (const Case &c : cases) {
		refEntity_t ent = Entity(c.number);
		VectorCopy(c.origin, ent.origin);
		VectorCopy(c.oldorigin, ent.oldorigin);
		VectorCopy(c.lightingOrigin, ent.lightingOrigin);
		ent.scale = c.scale;
		re->AddRefEntityToScene(&ent);
		EXPECT_EQ(re->GetRenderEntity(c.number) != nullptr, c.added) << c.number;
		// A sprite has no old or lighting origin of its own.
		if (R_FiniteVec3(c.oldorigin) && R_FiniteVec3(c.lightingOrigin)) {
			re->AddRefSpriteToScene(&ent);
			sprites += c.added;
		}
	}
	Render();
	EXPECT_EQ(tr.refdef.num_sprites, sprites);
}

// A view from a player state at NaN or infinity shows nothing; a finite
// one far out still renders.
TEST_F(SceneLists, AViewFromANonFiniteOriginRendersNothing)
{
	const struct {
		vec3_t origin;
		bool rendered;
	} cases[] = {{{NAN, 0, 0}, false}, {{0, -INFINITY, 0}, false}, {{0, 0, 1e30f}, true}, {{0, 0, 0}, true}};
	for (const auto &c : cases) {
		VectorCopy(c.origin, fd.vieworg);
		const int views = tr.viewCount;
		Render();
		EXPECT_EQ(tr.viewCount != views, c.rendered) << c.origin[0] << " " << c.origin[1] << " " << c.origin[2];
	}
}

TEST_F(SceneLists, ABadTypeIsADropErrorAndAddsNothing)
{
	for (int type : {8, -1}) {
		const refEntity_t ent = Entity(1, type);
		const RendererError err = RendererErrorOf([&] { re->AddRefEntityToScene(&ent); });
		EXPECT_EQ(err.level, ERR_DROP);
		EXPECT_EQ(err.message, "RE_AddRefEntityToScene: bad reType " + std::to_string(type));
	}
	Render();
	EXPECT_EQ(tr.refdef.num_entities, 0);
}

TEST_F(SceneLists, SpritesAndLightsStopAtTheirCaps)
{
	refEntity_t ent = Entity(0, RT_SPRITE);
	ent.frame = 0x1234;
	ent.scale = 2;
	for (int i = 0; i < 1025; i++) {
		re->AddRefSpriteToScene(&ent);
	}
	const vec3_t origin = {1, 2, 3};
	re->AddLightToScene(origin, 0, 1, 1, 1, 0);  // no intensity: ignored
	for (int i = 0; i < 33; i++) {
		re->AddLightToScene(origin, 100 + i, 1, 0.5f, 0.25f, 2);
	}
	Render();
	EXPECT_EQ(tr.refdef.num_sprites, 1024);
	EXPECT_EQ(tr.refdef.sprites[0].surfaceType, SF_SPRITE);
	EXPECT_EQ(tr.refdef.sprites[0].frame, 0x34);
	EXPECT_EQ(tr.refdef.sprites[1023].scale, 2);
	EXPECT_EQ(tr.refdef.num_dlights, 32);
	EXPECT_EQ(tr.refdef.dlights[0].radius, 100);
	EXPECT_EQ(tr.refdef.dlights[31].type, 2);

	// With dynamic lights off they are added but the scene sees none.
	Cvar_Set("r_dynamiclight", "0");
	re->EndFrame(nullptr, nullptr);
	re->AddLightToScene(origin, 100, 1, 1, 1, 0);
	Render();
	EXPECT_EQ(tr.refdef.num_dlights, 0);
}

TEST_F(SceneLists, PolygonsStopAtTheirCapsAndRefuseFewerThanThreeVertices)
{
	const std::vector<polyVert_t> quad = Verts(4);
	for (int count : {0, -5, 2}) {
		const std::vector<polyVert_t> few = Verts(count);
		StartPrintCapture();
		re->AddPolyToScene(0, count, few.data(), 0);
		StopPrintCapture();
		EXPECT_NE(captured.find("RE_AddPolyToScene: polygon of " + std::to_string(count) + " vertices ignored"),
		          std::string::npos)
		    << captured;
	}
	for (int i = 0; i < 767; i++) {
		re->AddPolyToScene(1, 4, quad.data(), 0);
	}
	// 767 x 4 = 3068 vertices: five more are too many, four fill the list.
	const std::vector<polyVert_t> five = Verts(5);
	StartPrintCapture();
	re->AddPolyToScene(1, 5, five.data(), 0);
	EXPECT_EQ(captured, "Exceeded MAX POLYS\n");
	captured.clear();
	re->AddPolyToScene(2, 4, quad.data(), RENDERFX_SKYPORTAL);
	EXPECT_EQ(captured, "");
	re->AddPolyToScene(1, 3, quad.data(), 0);
	EXPECT_EQ(captured, "Exceeded MAX POLYS\n");
	Render();
	ASSERT_EQ(tr.refdef.numPolys, 768);
	const renderPoly_t &last = tr.refdef.polys[767];
	EXPECT_EQ(last.surfaceType, SF_POLYCHAIN);
	EXPECT_EQ(last.hShader, 2);
	EXPECT_EQ(last.renderfx, RENDERFX_SKYPORTAL);
	EXPECT_EQ(last.fogNum, 0);
	EXPECT_EQ(last.verts, &backEndData[tr.smpFrame]->polyVerts[3068]);
}

TEST_F(SceneLists, ScenesAreRunsOfTheFrameAndClearSceneDropsAdds)
{
	const refEntity_t a = Entity(7), b = Entity(7), c = Entity(8);
	re->AddRefEntityToScene(&a);
	re->AddRefEntityToScene(&b);
	Render();
	EXPECT_EQ(tr.refdef.num_entities, 2);
	Render();
	EXPECT_EQ(tr.refdef.num_entities, 0) << "a second scene without adds is empty";
	re->AddRefEntityToScene(&c);
	re->ClearScene();
	Render();
	EXPECT_EQ(tr.refdef.num_entities, 0);
	EXPECT_NE(re->GetRenderEntity(8), nullptr) << "dropped from the scene, still in the frame";
	EXPECT_EQ(re->GetRenderEntity(7), &backEndData[tr.smpFrame]->entities[0]) << "the first added";
	re->EndFrame(nullptr, nullptr);
	EXPECT_EQ(re->GetRenderEntity(7), nullptr);
}

TEST_F(SceneLists, RenderSceneNeedsAWorldAndFlipsTheViewport)
{
	fd.sceneFlags = 0;
	const RendererError err = RendererErrorOf([&] { Render(); });
	EXPECT_EQ(err.level, ERR_DROP);
	EXPECT_EQ(err.message, "R_RenderScene: NULL worldmodel");

	fd.sceneFlags = SCENEFLAG_NOWORLDMODEL;
	fd.x = 10;
	fd.y = 20;
	fd.fov_x = 90;
	fd.time = 1500;
	VectorSet(fd.vieworg, 1, 2, 3);
	fd.farplane_distance = 800;
	const int views = tr.viewCount;
	Render();
	EXPECT_EQ(tr.viewCount, views + 2);
	EXPECT_EQ(tr.viewParms.viewportX, 10);
	EXPECT_EQ(tr.viewParms.viewportY, glConfig.vidHeight - (20 + 32));
	EXPECT_EQ(tr.viewParms.viewportWidth, 64);
	EXPECT_EQ(tr.viewParms.fovX, 90);
	EXPECT_EQ(tr.viewParms.pvsOrigin[2], 3);
	EXPECT_EQ(tr.viewParms.farplane_distance, 800);
	EXPECT_FLOAT_EQ(tr.refdef.floatTime, 1.5f);

	// A scene of width 0 updates the scene state but makes no view.
	fd.width = 0;
	fd.time = 2000;
	Render();
	EXPECT_EQ(tr.viewCount, views + 2);
	EXPECT_EQ(tr.refdef.time, 2000);
}

TEST_F(SceneLists, TheAreaMaskIsKeptByScenesWithoutTheWorld)
{
	tr.world = &fakeWorld;  // stands in for a loaded world: only its presence is read
	struct Step {
		int flags;
		byte firstByte;
		int modified;
		byte maskAfter;
	};
	const Step steps[] = {
	    {0, 0x01, 1, 0x01},
	    {0, 0x01, 0, 0x01},
	    {SCENEFLAG_NOWORLDMODEL, 0xff, 0, 0x01},
	    {0, 0x02, 1, 0x02},
	};
	for (const Step &s : steps) {
		fd.sceneFlags = s.flags;
		fd.areamask[0] = s.firstByte;
		Render();
		EXPECT_EQ(tr.refdef.areamaskModified, s.modified) << int(s.firstByte);
		EXPECT_EQ(tr.refdef.areamask[0], s.maskAfter) << int(s.firstByte);
	}
	tr.world = nullptr;
}

class ScenePolygons : public WorldMapTest {
protected:
	// The polygon's fog after adding a triangle spanning x0..x1 at y 0..4, z 8.
	int FogOf(float x0, float x1)
	{
		polyVert_t verts[3]{};
		VectorSet(verts[0].xyz, x0, 0, 8);
		VectorSet(verts[1].xyz, x1, 0, 8);
		VectorSet(verts[2].xyz, x0, 4, 8);
		R_ToggleSmpFrame();  // the polygon is the frame's first
		re->AddPolyToScene(tr.defaultShader->index, 3, verts, 0);
		return backEndData[tr.smpFrame]->polys[0].fogNum;
	}
};

// The first fog volume whose box overlaps the polygon's gives its fog.
TEST_F(ScenePolygons, TakeTheFirstOverlappingFogVolume)
{
	struct Case {
		const char *map;
		float x0, x1;
		int fog;
	};
	// The demo's pool spans x 64..192; the two-fog map's boxes x 64..96 and 65..97.
	const Case cases[] = {
	    {"demo", 100, 120, 1}, {"demo", -40, -20, 0},  {"twofog", 70, 80, 1}, {"twofog", 96.5f, 96.8f, 2},
	    {"twofog", 40, 64, 1}, {"twofog", 97.5f, 99, 0},
	};
	WriteMaps({"demo demo", "twofog render:fogs=2"});
	std::string loaded;
	for (const Case &c : cases) {
		if (loaded != c.map) {
			re->BeginRegistration(&config);
			ASSERT_EQ(Load(c.map), "<none>");
			loaded = c.map;
		}
		EXPECT_EQ(FogOf(c.x0, c.x1), c.fog) << c.map << " " << c.x0;
	}
}

// A polygon's own vertex colours reach a stage that asks for them.
TEST_F(ScenePolygons, HandTheirColoursToRgbGenVertex)
{
	polyVert_t verts[3]{};
	const byte red[4] = {200, 20, 10, 255};
	for (polyVert_t &v : verts) {
		memcpy(v.modulate, red, 4);
	}
	renderPoly_t poly{};
	poly.surfaceType = SF_POLYCHAIN;
	poly.numVerts = 3;
	poly.verts = verts;
	shaderStage_t stage{};
	stage.rgbGen = RGBGEN_VERTEX;
	stage.alphaGen = ALPHAGEN_VERTEX;
	tr.identityLight = 1;
	RB_BeginSurface(tr.defaultShader, 0);
	rb_surfaceTable[SF_POLYCHAIN](&poly);
	StartPrintCapture();
	ComputeColors(&stage);
	EXPECT_EQ(captured, "");
	for (int i = 0; i < 3; i++) {
		EXPECT_EQ(0, memcmp(tess.stageColors[i], red, 4)) << i;
	}
	tess.numVertexes = tess.numIndexes = 0;
}

}  // namespace
