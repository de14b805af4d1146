// The renderer's world loader on maps written by bspmap.py: the records it
// builds, and every damaged variant ending in its drop error.
#include <cmath>

#include "renderer/tr_world.h"
#include "tests/renderer/world_maps.h"

using namespace vexltest;

namespace {

class WorldLoad : public WorldMapTest {};

TEST_F(WorldLoad, BuildsTheRecordsOfEveryLump)
{
	WriteMaps({"render render"});
	StartPrintCapture();
	ASSERT_EQ(Load("render"), "<none>");
	EXPECT_NE(captured.find("...loaded 1 faces, 1 meshes, 1 trisurfs, 1 flares\n"), std::string::npos);
	const bspWorld_t *world = R_World();
	ASSERT_EQ(world, &r_worldData);
	EXPECT_STREQ(world->baseName, "render");
	EXPECT_EQ(tr.numLightmaps, 1);

	ASSERT_EQ(world->numSurfaces, 4);
	EXPECT_EQ(*world->surfaces[0].data, SF_GRID);
	EXPECT_EQ(*world->surfaces[1].data, SF_FACE);
	EXPECT_EQ(*world->surfaces[3].data, SF_FLARE);
	const srfTriangles_t *soup = (const srfTriangles_t *)world->surfaces[2].data;
	ASSERT_EQ(soup->surfaceType, SF_TRIANGLES);
	EXPECT_FLOAT_EQ(soup->localOrigin[0], 1);
	EXPECT_FLOAT_EQ(soup->localOrigin[1], 1);
	EXPECT_FLOAT_EQ(soup->localOrigin[2], 0);
	EXPECT_FLOAT_EQ(soup->radius, std::sqrt(8.0f));
	for (int i = 0; i < 4; i++) {
		EXPECT_EQ(world->surfaces[i].fogIndex, 0) << i;
	}
	// A flat 3 x 3 patch keeps only its corners.
	const srfGridMesh_t *grid = (const srfGridMesh_t *)world->surfaces[0].data;
	EXPECT_EQ(grid->width, 2);
	EXPECT_EQ(grid->height, 2);

	const srfSurfaceFace_t *face = (const srfSurfaceFace_t *)world->surfaces[1].data;
	EXPECT_EQ(face->numPoints, 4);
	EXPECT_EQ(face->numIndices, 6);
	EXPECT_FLOAT_EQ(face->plane.normal[2], 1);
	EXPECT_FLOAT_EQ(face->plane.dist, 0);

	// Fog 1 is the box x 64..96, y -32..32, z 0..32, seen through its top.
	ASSERT_EQ(world->numFogs, 2);
	EXPECT_FLOAT_EQ(world->fogs[1].bounds[0][0], 64);
	EXPECT_FLOAT_EQ(world->fogs[1].bounds[1][0], 96);
	EXPECT_FLOAT_EQ(world->fogs[1].bounds[0][1], -32);
	EXPECT_FLOAT_EQ(world->fogs[1].bounds[1][2], 32);
	EXPECT_EQ(world->fogs[1].hasSurface, 1);
	EXPECT_FLOAT_EQ(world->fogs[1].surface[2], -1);
	EXPECT_FLOAT_EQ(world->fogs[1].surface[3], -32);
	EXPECT_EQ(world->fogs[0].hasSurface, 0);

	// The brush models under "*0" (the world, holding the four) and "*1".
	ASSERT_EQ(world->numBModels, 2);
	EXPECT_EQ(world->bmodels[0].numSurfaces, 4);
	int named = 0;
	for (int i = 0; i < tr.numModels; i++) {
		if (!strcmp(tr.models[i]->name, "*0")) {
			EXPECT_EQ(tr.models[i]->bmodel, (bmodel_s *)&world->bmodels[0]);
			named++;
		} else if (!strcmp(tr.models[i]->name, "*1")) {
			EXPECT_EQ(tr.models[i]->type, MOD_BRUSH);
			named++;
		}
	}
	EXPECT_EQ(named, 2);

	// Without a visibility lump every cluster sees every other.
	EXPECT_EQ(world->vis, nullptr);
	EXPECT_EQ(world->novis[0], 0xff);
	EXPECT_EQ(world->nodes[0].parent, nullptr);
	const vec3_t up = {0, 0, 1};
	const worldNode_t *leaf = R_PointInLeaf(up);
	EXPECT_NE(leaf->contents, -1);
	EXPECT_GT(leaf->numLeafSurfaces, 0);
}

// The demo map: lit faces for its rooms and the door, the arch, the
// pedestal, and the fog pool with the floor faces it covers.
TEST_F(WorldLoad, TheDemoMapHasItsDrawnSurfaces)
{
	WriteMaps({"demo demo"});
	ASSERT_EQ(Load("demo"), "<none>");
	const bspWorld_t *world = R_World();
	ASSERT_EQ(world->numFogs, 2);
	EXPECT_FLOAT_EQ(world->fogs[1].bounds[0][0], 64);
	EXPECT_FLOAT_EQ(world->fogs[1].bounds[1][0], 192);
	EXPECT_FLOAT_EQ(world->fogs[1].bounds[1][2], 24);
	EXPECT_EQ(world->fogs[1].hasSurface, 1);

	int types[SF_NUM_SURFACE_TYPES] = {};
	int fogged = 0;
	for (int i = 0; i < world->numSurfaces; i++) {
		const worldSurface_t &surf = world->surfaces[i];
		types[*surf.data]++;
		if (surf.fogIndex) {
			EXPECT_EQ(surf.fogIndex, 1) << i;
			// Only the pool's own faces: the floor under it and its top.
			const srfSurfaceFace_t *face = (const srfSurfaceFace_t *)surf.data;
			ASSERT_EQ(face->surfaceType, SF_FACE) << i;
			for (int p = 0; p < face->numPoints; p++) {
				EXPECT_TRUE(face->points[p][0] >= 64 && face->points[p][0] <= 192 && face->points[p][2] <= 24) << i;
			}
			fogged++;
		}
		if (*surf.data == SF_FACE) {
			EXPECT_EQ(((const srfSurfaceFace_t *)surf.data)->numPoints, 4) << i;
		}
	}
	EXPECT_GT(fogged, 1);
	EXPECT_EQ(types[SF_GRID], 1);  // the arch
	EXPECT_EQ(types[SF_TRIANGLES], 1);
	EXPECT_EQ(types[SF_FACE], world->numSurfaces - 2);
	EXPECT_GE(tr.numLightmaps, 1);
	// The door, "*1", has its two broad sides.
	ASSERT_EQ(world->numBModels, 2);
	EXPECT_EQ(world->bmodels[1].numSurfaces, 2);
}

TEST_F(WorldLoad, AFaceOfSixtyFivePointsKeepsSixtyFourWithTheDefaultShader)
{
	WriteMaps({"wide render:face=65"});
	StartPrintCapture();
	ASSERT_EQ(Load("wide"), "<none>");
	EXPECT_NE(captured.find("WARNING: MAX_FACE_POINTS exceeded: 65\n"), std::string::npos);
	const worldSurface_t &surf = R_World()->surfaces[1];
	EXPECT_EQ(surf.shader, tr.defaultShader);
	const srfSurfaceFace_t *face = (const srfSurfaceFace_t *)surf.data;
	EXPECT_EQ(face->numPoints, 64);
	// The fan's triangles that reach point 64 go with it.
	EXPECT_EQ(face->numIndices, 3 * 62);
}

// The inline models' bounds and radii are the map's, model i a unit box at x i - 1.
TEST_F(WorldLoad, InlineModelsHaveTheMapsBoundsAndRadius)
{
	WriteMaps({"three render:models=3"});
	ASSERT_EQ(Load("three"), "<none>");
	struct Case {
		const char *name;
		float minX, maxX, radius;
	};
	for (const Case &c : {Case{"*1", 0, 1, std::sqrt(3.0f)}, Case{"*2", 1, 2, std::sqrt(6.0f)}}) {
		const refHandle_t h = re->RegisterModel(c.name);
		ASSERT_NE(h, 0) << c.name;
		vec3_t mins, maxs;
		re->ModelBounds(h, mins, maxs);
		EXPECT_FLOAT_EQ(mins[0], c.minX) << c.name;
		EXPECT_FLOAT_EQ(maxs[0], c.maxX) << c.name;
		EXPECT_FLOAT_EQ(mins[2], 0) << c.name;
		EXPECT_FLOAT_EQ(maxs[2], 1) << c.name;
		EXPECT_FLOAT_EQ(re->ModelRadius(h), c.radius) << c.name;
	}
}

// The render map's lightmap holds the texel (40, 80, 120) everywhere; the
// window has no overbright bits, so r_mapOverBrightBits is the whole shift.
TEST_F(WorldLoad, LightmapTexelsAndLightingChoicesFollowTheCvars)
{
	WriteMaps({"render render"});
	// The floor's own picture, so that its shader is built from it.
	Run(FixtureWriter("tga.py") + " " + ShellQuote((Game() / "textures/demo/floor.tga").string()) +
	    " 2 24 2 2 200,200,200,255");
	struct Case {
		const char *cvar, *value;
		bool uploaded;
		std::vector<int> texel;  // of the lightmap as uploaded
		int lightmapIndex;       // of the lit face's shader
	};
	const Case cases[] = {
	    {"r_mapOverBrightBits", "0", true, {40, 80, 120, 255}, 0},
	    {"r_mapOverBrightBits", "1", true, {80, 160, 240, 255}, 0},
	    // Shifted past 255 the texel is scaled back by its largest channel.
	    {"r_mapOverBrightBits", "2", true, {85, 170, 255, 255}, 0},
	    {"r_mapOverBrightBits", "3", true, {85, 170, 255, 255}, 0},
	    // False colour: brightness 75.56 / 255 as a hue, at half value.
	    {"r_lightmap", "2", true, {66, 127, 0, 255}, 0},
	    {"r_vertexLight", "1", false, {}, LIGHTMAP_VERTEX},
	    {"r_fullbright", "1", true, {85, 170, 255, 255}, LIGHTMAP_WHITE},
	};
	for (const Case &c : cases) {
		const std::string saved = Cvar_VariableString(c.cvar);
		Cvar_Set2(c.cvar, c.value, qtrue);
		re->BeginRegistration(&config);
		glRec.uploads.clear();
		ASSERT_EQ(Load("render"), "<none>") << c.cvar << " " << c.value;
		EXPECT_EQ(tr.numLightmaps, 1);
		const GlRecorder::Upload *lightmap = nullptr;
		for (const GlRecorder::Upload &u : glRec.uploads) {
			if (!lightmap && u.width == 128 && u.height == 128 && u.level == 0) {
				lightmap = &u;
			}
		}
		ASSERT_EQ(lightmap != nullptr, c.uploaded) << c.cvar << " " << c.value;
		if (lightmap) {
			EXPECT_EQ(std::vector<int>(lightmap->pixels.begin(), lightmap->pixels.begin() + 4), c.texel)
			    << c.cvar << " " << c.value;
		}
		const worldSurface_t &face = R_World()->surfaces[1];
		ASSERT_EQ(*face.data, SF_FACE);
		EXPECT_EQ(face.shader->lightmapIndex, c.lightmapIndex) << c.cvar << " " << c.value;
		Cvar_Set2(c.cvar, saved.c_str(), qtrue);
	}
}

TEST_F(WorldLoad, ARegistrationForgetsTheWorldItFrees)
{
	WriteMaps({"render render"});
	static const byte vis[8] = {};
	re->SetWorldVisData(vis);
	ASSERT_EQ(Load("render"), "<none>");
	ASSERT_NE(tr.world, nullptr);
	re->BeginRegistration(&config);
	EXPECT_EQ(tr.world, nullptr);
	EXPECT_EQ(tr.externalVisData, nullptr);
	EXPECT_EQ(R_WorldBaseName(), nullptr);
}

TEST_F(WorldLoad, DamagedMapsEndInADropError)
{
	WritePictures();
	// Vertex 13 is the soup's first (after the patch's 9 and the face's 4);
	// index 6 is its first (after the face's 6). Brush 1 bounds the fog.
	ExpectLoads({
	    {"v11 render version=11", "RE_LoadWorldMap: maps/v11.bsp has wrong version number (11 should be 12)"},
	    {"shaders render lumplen=0:75", "LoadMap: funny lump size in maps/shaders.bsp"},
	    {"planes render lumplen=1:15", "LoadMap: funny lump size in maps/planes.bsp"},
	    {"surfs render lumplen=3:107", "LoadMap: funny lump size in maps/surfs.bsp"},
	    {"verts render lumplen=4:43", "LoadMap: funny lump size in maps/verts.bsp"},
	    {"indexes render lumplen=5:3", "LoadMap: funny lump size in maps/indexes.bsp"},
	    {"leafsurfs render lumplen=7:3", "LoadMap: funny lump size in maps/leafsurfs.bsp"},
	    {"leafs render lumplen=8:47", "LoadMap: funny lump size in maps/leafs.bsp"},
	    {"nodes render lumplen=9:35", "LoadMap: funny lump size in maps/nodes.bsp"},
	    {"sides render lumplen=10:7", "LoadMap: funny lump size in maps/sides.bsp"},
	    {"brushes render lumplen=11:11", "LoadMap: funny lump size in maps/brushes.bsp"},
	    {"fogs render lumplen=12:71", "LoadMap: funny lump size in maps/fogs.bsp"},
	    {"models render lumplen=13:39", "LoadMap: funny lump size in maps/models.bsp"},
	    {"past render lumpofs=4:99999999", "LoadMap: lump past the end of maps/past.bsp"},
	    // Lengths the file cannot hold are refused before any allocation.
	    {"hugesurfs render lumplen=3:0x7ffffff0", "LoadMap: lump past the end of maps/hugesurfs.bsp"},
	    {"hugelight render lumplen=2:0x7ffffff0", "LoadMap: lump past the end of maps/hugelight.bsp"},
	    {"hugevis room lumplen=15:0x7ffffff0", "LoadMap: lump past the end of maps/hugevis.bsp"},
	    {"hugegrid render lumplen=16:0x7ffffff0", "LoadMap: lump past the end of maps/hugegrid.bsp"},
	    {"tailpast render lumpofs=1:0x7fffff00", "LoadMap: lump past the end of maps/tailpast.bsp"},
	    {"clustermax render int=8:0:0:0x7fffffff", "LoadMap: bad leaf cluster 2147483647 in maps/clustermax.bsp"},
	    {"clusterbig render int=8:0:0:1000000000", "LoadMap: bad leaf cluster 1000000000 in maps/clusterbig.bsp"},
	    {"visrow room int=15:0:4:0x40000000", "LoadMap: bad visibility size in maps/visrow.bsp"},
	    {"shadernum render int=3:1:0:99", "ShaderForShaderNum: bad num 99"},
	    {"surftype render int=3:1:8:9", "Bad surfaceType"},
	    {"fognum render int=3:1:4:1", "LoadMap: bad fogNum 1 in maps/fognum.bsp"},
	    {"facevert render int=3:1:16:9999", "LoadMap: bad vertex range in maps/facevert.bsp"},
	    {"faceidxrange render int=3:1:24:9999", "LoadMap: bad index range in maps/faceidxrange.bsp"},
	    {"faceindex render int=5:0:0:4", "Bad index in face surface"},
	    {"soupindex render int=5:6:0:-1", "Bad index in triangle surface"},
	    {"collapse render int=4:15:20:2", "Bad collapse index in triangle surface"},
	    {"leafsurf render int=7:0:0:4", "LoadMap: bad leaf surface number 4 in maps/leafsurf.bsp"},
	    {"leafrange render int=8:0:32:9999", "LoadMap: bad leaf surface range in maps/leafrange.bsp"},
	    {"nodeplane render int=9:0:0:-1", "LoadMap: bad node plane -1 in maps/nodeplane.bsp"},
	    {"nodechild render int=9:0:4:999", "LoadMap: bad node child 999 in maps/nodechild.bsp"},
	    {"nodeleaf render int=9:0:8:-999", "LoadMap: bad node child -999 in maps/nodeleaf.bsp"},
	    {"nodeloop render int=9:0:4:0", "LoadMap: bad node tree in maps/nodeloop.bsp"},
	    {"fogbrush render int=12:0:64:-1", "fog brushNumber out of range"},
	    {"fogside render int=11:1:0:99999", "fog brush sideNumber out of range"},
	    {"fogvisible render int=12:0:68:99", "fog visibleSide out of range"},
	    {"fogplane render int=10:6:0:99999", "fog brush side plane out of range"},
	    {"modelsurf render int=13:1:24:99", "LoadMap: bad model surface range in maps/modelsurf.bsp"},
	    {"patch67 render:patch=67x3", "LoadMap: bad patch size 67x3 in maps/patch67.bsp"},
	    {"patch4 render:patch=4x4", "LoadMap: bad patch size 4x4 in maps/patch4.bsp"},
	    {"patchverts render int=3:0:12:99999", "LoadMap: bad vertex range in maps/patchverts.bsp"},
	    {"fogs40 render:fogs=40", "LoadMap: too many fogs (40) in maps/fogs40.bsp"},
	    {"models701 render:models=701", "LoadMap: too many models in maps/models701.bsp"},
	    {"vis room int=15:0:0:100000", "LoadMap: bad visibility size in maps/vis.bsp"},
	    // Lightmap numbers below the special ones, on the face (record 1)
	    // and the patch (record 0), whose shaders are made from pictures.
	    {"lightneg render int=3:1:28:-5", "LoadMap: bad lightmap number -5 in maps/lightneg.bsp"},
	    {"lightfar render int=3:1:28:-100000000", "LoadMap: bad lightmap number -100000000 in maps/lightfar.bsp"},
	    {"lightmin render int=3:1:28:-2147483648",
	     "LoadMap: bad lightmap number -2147483648 in maps/lightmin.bsp"},
	    {"patchlight render int=3:0:28:-5", "LoadMap: bad lightmap number -5 in maps/patchlight.bsp"},
	    {"patchlightmin render int=3:0:28:-2147483648",
	     "LoadMap: bad lightmap number -2147483648 in maps/patchlightmin.bsp"},
	    // The renderer goes on: a good map loads after all of them.
	    {"good render", "<none>"},
	});
	// A name that is no file at all.
	EXPECT_EQ(Load("missing"), "RE_LoadWorldMap: maps/missing.bsp not found");
}

// Every integer of the face and the patch record, set to values a damaged
// file holds, either loads or ends in a drop error (Load checks the
// level), under the sanitizers; the renderer loads a good map afterwards.
TEST_F(WorldLoad, EveryIntegerOfAFaceOrAPatchLoadsOrDrops)
{
	WritePictures();
	// shaderNum, fogNum, surfaceType, firstVert, numVerts, firstIndex,
	// numIndexes, lightmapNum, lightmapX, lightmapY, lightmapWidth,
	// lightmapHeight, patchWidth, patchHeight.
	const int offsets[] = {0, 4, 8, 12, 16, 20, 24, 28, 32, 36, 40, 44, 96, 100};
	const char *values[] = {"-2147483648", "-100000000", "-5", "-1", "1", "2", "65", "99999", "2147483647"};
	std::vector<std::string> jobs, names;
	for (int record : {0, 1}) {
		for (int offset : offsets) {
			for (const char *value : values) {
				const std::string name = "r" + std::to_string(record) + "o" + std::to_string(offset) + "v" +
				                         std::to_string(names.size());
				names.push_back(name);
				jobs.push_back(name + " render int=3:" + std::to_string(record) + ":" + std::to_string(offset) + ":" +
				               value);
			}
		}
	}
	jobs.push_back("good render");
	WriteMaps(jobs);
	for (size_t i = 0; i < names.size(); i++) {
		const std::string error = Load(names[i]);
		if (error != "<none>") {
			EXPECT_EQ(tr.world, nullptr) << jobs[i];
		}
		re->BeginRegistration(&config);
	}
	EXPECT_EQ(Load("good"), "<none>");
}

}  // namespace
