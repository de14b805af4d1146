// TIKI entities: frames and shaders of vertex models through the mesh ring,
// skeletal poses in the bone buffer (lerp, cross-blend, channels,
// controllers), the level of detail by collapse map, and the two
// tessellators, on models that tests/fixtures/tiki.py writes.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "tests/renderer/model_surfaces.h"

using namespace vexltest;

namespace {

// A skeleton of a root and an arm that the legs drive; three vertices, the
// first on the arm, 1 unit out along its x axis.
const char *kArmSkl = R"("bones": [{"parent": -1, "channel": 0, "name": "root"},
                                   {"parent": 0, "channel": 1, "name": "arm"}],
    "surfaces": [{"name": "mesh", "triangles": [[0, 1, 2]],
                  "verts": [{"normal": [1, 0, 0], "st": [0.5, 1], "weights": [{"bone": 1, "offset": [1, 0, 0]}]},
                            {"weights": [{"bone": 0, "offset": [0, 0, 0]}]},
                            {"weights": [{"bone": 0, "weight": 0.5, "offset": [0, 2, 0]},
                                         {"bone": 1, "weight": 0.5, "offset": [0, 2, 0]}]}]}])";
// Root z and arm x: walk frame 0 (1, 2), frame 1 (2, 3); wave (4, 5).
const char *kWalk = R"("numBones": 2, "frames": [{"bones": [{"offset": [0, 0, 1]}, {"offset": [2, 0, 0]}]},
                                                  {"bones": [{"offset": [0, 0, 2]}, {"offset": [3, 0, 0]}]}])";
// Its offsets differ from those of both walk frames, so a bone's position tells which animation
// posed it.
const char *kWave = R"("numBones": 2, "frames": [{"bones": [{"offset": [0, 0, 4]}, {"offset": [5, 0, 0]}]}])";

// Writes a flat skeleton: bone 0 is the root and every later bone is its child. The one triangle
// hangs on bone 0 alone, so the count can be as low as 1 but not 0, which would leave the vertices
// without a bone.
std::string Bones(int count)
{
	std::string bones;
	for (int i = 0; i < count; i++) {
		bones += std::string(i ? ", " : "") + "{\"parent\": " + std::to_string(i ? 0 : -1) + ", \"name\": \"b" +
		         std::to_string(i) + "\"}";
	}
	return R"("bones": [)" + bones + R"(], "surfaces": [{"name": "mesh", "triangles": [[0, 1, 2]],
	    "verts": [{"weights": [{"bone": 0}]}, {"weights": [{"bone": 0}]}, {"weights": [{"bone": 0}]}]}])";
}

// The file name in skl is relative to models/s. Each line in anims must bring its own newline,
// since the closing brace follows directly. The surface line names "mesh", so a skeleton passed
// here has to call its surface that.
std::string SkelTik(const std::string &skl, const std::string &anims)
{
	return "TIKI\nsetup\n{\npath models/s\nskelmodel " + skl + "\nsurface mesh shader textures/a\n}\nanimations\n{\n" +
	       anims + "}\n";
}

// Registers one skeletal model with two animations for each test. A test fills in an entity, adds
// it, and then reads the posed bones from the shared buffer or hands the added surface to the
// tessellator. The buffer index is global and grows with each entity added, so tests that pose
// several times set it back themselves.
class TikiSurfaces : public ModelSurfaces {
protected:
	refHandle_t arm = 0;
	int walk = 0, wave = 0;

	void SetUp() override
	{
		ModelSurfaces::SetUp();
		Texture("textures/a");
		Texture("textures/b");
		Tiki("skl", "models/s/arm.skl", kArmSkl);
		Tiki("skan", "models/s/walk.skan", kWalk);
		Tiki("skan", "models/s/wave.skan", kWave);
		TikiText("models/arm.tik", SkelTik("arm.skl", "walk walk.skan\nwave wave.skan\n"));
		// Follows the last file written and precedes the registration. Tests that write more
		// models with Tiki and TikiText call it again at the same point.
		FlushTiki();
		arm = re->RegisterModel("models/arm.tik");
		ASSERT_GT(arm, 0);
		// The numbers are looked up by name, so no test depends on the order in which the
		// animations are stored.
		walk = TIKI_Anim_NumForName(re->TIKI_GetHandle(arm), "walk");
		wave = TIKI_Anim_NumForName(re->TIKI_GetHandle(arm), "wave");
		ASSERT_GE(walk, 0);
		ASSERT_GE(wave, 0);
	}

	// Current and old animation are both the walk and only the leg channel is switched on, so the
	// two frames decide the pose. Tests turn on the torso, cross-blending or controllers on top of
	// this.
	renderEntity_t Walking(int frame, int oldframe)
	{
		renderEntity_t ent = Entity(arm);
		ent.e.anim_active = 1;
		ent.e.anim = ent.e.oldanim = walk;
		ent.e.frame = (short)frame;
		ent.e.oldframe = (short)oldframe;
		return ent;
	}

	// Works only after Add, which gives the entity its firstBone. The reference points into the
	// shared buffer, so it shows other bones once the index is set back and another entity is
	// posed.
	static const skelBone_t &Bone(const renderEntity_t &ent, int bone)
	{
		return TIKI_Skel_Bones[ent.e.firstBone + bone];
	}
};

TEST_F(TikiSurfaces, ChannelsArePosedFromOneTwoOrThreeFrames)
{
	// backlerp is the old frame's share: 0.75 * 2 + 0.25 * 1 = 1.75 for the root. cross is the
	// share of that result against the wave, so 0.5 gives 0.5 * 4 + 0.5 * 1.75 = 2.875, 0 leaves
	// the wave alone and 1 the walk alone. A negative cross means no cross-blend. With
	// r_lerpmodels at 0 the current frame is used unmixed.
	struct Case {
		const char *what;
		int frame, oldframe;
		float backlerp, cross;
		const char *lerpmodels;
		float rootZ, armX;  // the arm's own offset, before the root adds its own
	} cases[] = {
	    {"one pose", 1, 1, 0.25f, -1, "1", 2, 3},
	    {"two poses", 1, 0, 0.25f, -1, "1", 1.75f, 2.75f},
	    {"no lerping", 1, 0, 0.25f, -1, "0", 2, 3},
	    {"three poses", 1, 0, 0.25f, 0.5f, "1", 0.5f * 4 + 0.5f * 1.75f, 0.5f * 5 + 0.5f * 2.75f},
	    {"the cross frame alone", 1, 1, 0, 0, "1", 4, 5},
	    {"the current frame alone", 1, 1, 0, 1, "1", 2, 3},
	};
	for (const Case &c : cases) {
		Cvar_Set("r_lerpmodels", c.lerpmodels);
		// Each case poses from the start of the buffer again instead of piling up behind the one
		// before.
		TIKI_Skel_boneindex = 0;
		renderEntity_t ent = Walking(c.frame, c.oldframe);
		ent.e.backlerp = c.backlerp;
		ent.e.crossblend_lerp = c.cross;
		ent.e.crossblend_anim = wave;
		Add(&ent);
		EXPECT_NEAR(Bone(ent, 0).offset[2], c.rootZ, 1e-4) << c.what;
		EXPECT_NEAR(Bone(ent, 1).offset[0], c.armX, 1e-4) << c.what;
		// The arm is a child, so the root's height is added to its own offset, which has no z.
		EXPECT_NEAR(Bone(ent, 1).offset[2], c.rootZ, 1e-4) << c.what;
	}
}

TEST_F(TikiSurfaces, WithBothChannelsTheLegsPoseOnlyTheirBones)
{
	renderEntity_t ent = Walking(1, 1);
	ent.e.torso_active = 1;
	// Current, old and cross animation are all the wave, so the torso's pose is the same whatever
	// blend weights the entity carries.
	ent.e.torso_anim = ent.e.torso_oldanim = ent.e.torso_crossblend_anim = wave;
	Add(&ent);
	EXPECT_FLOAT_EQ(Bone(ent, 0).offset[2], 4);  // the root from the torso
	EXPECT_FLOAT_EQ(Bone(ent, 1).offset[0], 3);  // the arm from the legs
	// The two channels share one pose: two bones are taken, not two for each channel.
	EXPECT_EQ(TIKI_Skel_boneindex, 2);
	EXPECT_EQ(ShaderNames(), std::vector<std::string>{"textures/a"});
}

TEST_F(TikiSurfaces, AControllerTurnsItsBoneAndBadTagsAreIgnored)
{
	const float s = sqrtf(0.5f);
	// Tag 1 is the arm. The skeleton has bones 0 and 1, so 2 is the first number past it, and the
	// others lie further out or below zero.
	struct Case {
		int tag;
		bool turned;
	} cases[] = {{1, true}, {150, false}, {-1, false}, {2, false}, {100, false}};
	for (const Case &c : cases) {
		TIKI_Skel_boneindex = 0;
		renderEntity_t ent = Walking(1, 1);
		ent.e.useBoneControllers = 1;
		// Slot 3 shows that the controllers are searched beyond the first slot.
		ent.e.bone_tag[3] = c.tag;
		// A quaternion as x, y, z, w holds the sine and cosine of half the angle; for 90 degrees
		// both are the root of 0.5.
		const float quarter[4] = {0, 0, s, s};  // 90 degrees about z
		memcpy(ent.e.bone_quat[3], quarter, sizeof(quarter));
		Add(&ent);
		// Rows are the bone's axes, so after the turn the x axis reads (0, -1, 0) and the y axis
		// (1, 0, 0).
		EXPECT_NEAR(Bone(ent, 1).matrix[0][1], c.turned ? -1 : 0, 1e-5) << c.tag;
		EXPECT_NEAR(Bone(ent, 1).matrix[1][0], c.turned ? 1 : 0, 1e-5) << c.tag;
		// Turning a child must leave its parent as it was.
		EXPECT_NEAR(Bone(ent, 0).matrix[0][0], 1, 1e-5) << c.tag;
	}
}

TEST_F(TikiSurfaces, AControllerMarkEndsWithItsEntity)
{
	// A one-bone model asks for bone 1; the next entity has two bones and no
	// controllers, and its arm must not turn.
	Tiki("skl", "models/s/one.skl", Bones(1));
	Tiki("skan", "models/s/one.skan", R"("numBones": 1, "frames": [{}])");
	TikiText("models/one.tik", SkelTik("one.skl", "idle one.skan\n"));
	FlushTiki();
	renderEntity_t one = Entity(re->RegisterModel("models/one.tik"));
	one.e.anim_active = 1;
	one.e.useBoneControllers = 1;
	// The only bone of this model is 0, so tag 1 finds nothing to turn here, but it is the number
	// of the next entity's arm.
	one.e.bone_tag[0] = 1;
	one.e.bone_quat[0][2] = 1;
	Add(&one);
	renderEntity_t two = Walking(0, 0);
	Add(&two);
	// A mark left over from the first entity would turn this arm about z and move both diagonal
	// entries away from 1.
	EXPECT_NEAR(Bone(two, 1).matrix[0][0], 1, 1e-6);
	EXPECT_NEAR(Bone(two, 1).matrix[1][1], 1, 1e-6);
}

TEST_F(TikiSurfaces, BadAnimationsAndAFullBoneBufferSkipTheEntity)
{
	Tiki("skl", "models/s/big.skl", Bones(100));
	Tiki("skan", "models/s/big.skan", R"("numBones": 100, "frames": [{}])");
	TikiText("models/big.tik", SkelTik("big.skl", "idle big.skan\n"));
	Tiki("skl", "models/s/one.skl", Bones(1));
	Tiki("skan", "models/s/one.skan", R"("numBones": 1, "frames": [{}])");
	TikiText("models/one.tik", SkelTik("one.skl", "idle one.skan\n"));
	FlushTiki();
	const refHandle_t big = re->RegisterModel("models/big.tik");
	ASSERT_GT(big, 0);
	// Nineteen models of 100 bones take 1,900 of the 2,000 places, which leaves room for exactly
	// one more.
	for (int i = 0; i < 19; i++) {
		renderEntity_t ent = Entity(big);
		ent.e.anim_active = 1;
		Add(&ent);
	}
	ASSERT_EQ(TIKI_Skel_boneindex, 1900);
	// With no channel active the entity is turned away before it takes bones, so the index stays
	// at 1900. A bad animation or frame number is reported too, but the arm's two bones are still
	// taken, which makes 1902.
	struct Case {
		const char *what;
		int anim, frame, active;
		const char *message;
		int bones;
	} cases[] = {
	    {"no channel", 0, 0, 0, "R_AddSkelSurfaces: model 'models/arm.tik' with no torso or leg anim set\n", 1900},
	    {"anim 7", 7, 0, 1, "R_AddSkelSurfaces: no such anim 7 for 'models/arm.tik'\n", 1902},
	    {"frame 9", -1, 9, 1, "", 1902},
	};
	for (const Case &c : cases) {
		TIKI_Skel_boneindex = 1900;
		renderEntity_t ent = Walking(0, 0);
		// The table's -1 stands for the walk, whose number is known only once SetUp has run. The
		// frame 9 message is put together below for the same reason.
		ent.e.anim = c.anim < 0 ? walk : c.anim;
		ent.e.frame = (short)c.frame;
		ent.e.anim_active = c.active;
		// The capture is closed around Add alone, so the comparison sees only what this entity
		// printed.
		StartPrintCapture();
		Add(&ent);
		StopPrintCapture();
		const std::string frame9 =
		    "R_AddSkelSurfaces: no such frame 9 in anim " + std::to_string(walk) + " for 'models/arm.tik'\n";
		EXPECT_EQ(captured, c.frame == 9 ? frame9 : c.message) << c.what;
		EXPECT_EQ(TIKI_Skel_boneindex, c.bones) << c.what;
	}
	// 1,900 + 100 fills the buffer; one more bone would make 2,001.
	TIKI_Skel_boneindex = 1900;
	renderEntity_t last = Entity(big);
	last.e.anim_active = 1;
	Add(&last);
	ASSERT_EQ(TIKI_Skel_boneindex, 2000);
	// Removes the big models' surfaces, so the empty list at the end speaks for the refused entity
	// alone.
	ClearSurfaces();
	renderEntity_t over = Entity(re->RegisterModel("models/one.tik"));
	over.e.anim_active = 1;
	StartPrintCapture();
	Add(&over);
	StopPrintCapture();
	EXPECT_EQ(captured, "R_AddSkelSurfaces: too many skeleton models visible on 'models/one.tik'\n");
	// The check comes before any bone is taken: 2,000 + 1 is over the limit and the index has not
	// moved.
	EXPECT_EQ(TIKI_Skel_boneindex, 2000);
	EXPECT_TRUE(Surfaces().empty());
}

TEST_F(TikiSurfaces, TheSkeletalMeshIsSkinnedOnTheTurnedBone)
{
	renderEntity_t ent = Walking(1, 1);
	ent.e.useBoneControllers = 1;
	ent.e.bone_tag[0] = 1;
	ent.e.bone_quat[0][2] = ent.e.bone_quat[0][3] = sqrtf(0.5f);
	ent.e.scale = 2;
	Add(&ent);
	ASSERT_EQ(Surfaces().size(), 1u);
	// The tessellator is called directly here, outside a frame, so the test sets the back end's
	// current entity and the level of detail itself. A detail of 1 keeps all three vertices.
	backEnd.currentEntity = &ent;
	backEnd.viewParms.isPortal = 0;
	ent.lodpercentage[0] = 1;
	RB_BeginSurface(tr.defaultShader, 0);
	rb_surfaceTable[SF_SKELMESH](Surfaces()[0].surface);
	ASSERT_EQ(tess.numVertexes, 3);
	// The arm sits at (3, 0, 2); its x axis now points along -y.
	EXPECT_NEAR(tess.xyz[0][0], 2 * 3, 1e-4);
	// The first vertex lies 1 out along the arm's x axis: (3, 0, 2) + (0, -1, 0) = (3, -1, 2),
	// which the entity's scale doubles to (6, -2, 4).
	EXPECT_NEAR(tess.xyz[0][1], 2 * -1, 1e-4);
	EXPECT_NEAR(tess.xyz[0][2], 2 * 2, 1e-4);
	// The normal turns with the bone but does not take the scale.
	EXPECT_NEAR(tess.normal[0][1], -1, 1e-5);
	EXPECT_FLOAT_EQ(tess.texCoords[0][0][0], 0.5f);
	// Throws the batch away, so nothing of it is left when the next surface begins.
	tess.numVertexes = tess.numIndexes = 0;

	// The overlay instead of the surface, once for the entity.
	Cvar_Set("r_showskel", "1");
	RB_BeginSurface(tr.defaultShader, 0);
	glRec.calls.clear();
	// The surface is drawn twice on purpose, as for a model with several surfaces: the second call
	// must not begin the overlay again.
	rb_surfaceTable[SF_SKELMESH](Surfaces()[0].surface);
	rb_surfaceTable[SF_SKELMESH](Surfaces()[0].surface);
	EXPECT_EQ(tess.numVertexes, 0);
	EXPECT_EQ(std::count(glRec.calls.begin(), glRec.calls.end(), "glBegin"), 1);
	// The overlay overwrites the level of detail, so anything that draws this entity again has to
	// set it anew.
	EXPECT_EQ(ent.lodpercentage[0], -1);
}

TEST_F(TikiSurfaces, TheDemoStalkBendsItsTip)
{
	const std::string builder = std::string(VEXL_FIXTURES) + "/../../tools/build_demo.py";
	// Runs one function of the script without the part guarded for use as a program, because
	// run_path gives the module another name than __main__. The two paths travel as arguments, so
	// they need no quoting inside the Python text.
	Run(ShellQuote(VEXL_PYTHON) + " -c " +
	    ShellQuote("import runpy, sys; runpy.run_path(sys.argv[1])['write_demo_posed_models'](sys.argv[2])") + " " +
	    ShellQuote(builder) + " " + ShellQuote(Game().string()));
	renderEntity_t ent = Entity(re->RegisterModel("models/stalk.tik"));
	ASSERT_GT(ent.e.hModel, 0);
	ent.e.anim_active = 1;
	// Frame and old frame are the same, so no backlerp can move the pose away from frame 1.
	ent.e.frame = ent.e.oldframe = 1;
	Add(&ent);
	ASSERT_EQ(ShaderNames(), std::vector<std::string>{"textures/stalk"});
	backEnd.currentEntity = &ent;
	ent.lodpercentage[0] = 1;
	RB_BeginSurface(tr.defaultShader, 0);
	rb_surfaceTable[SF_SKELMESH](Surfaces()[0].surface);
	ASSERT_EQ(tess.numVertexes, 6);
	// The tip, from 16 up, leans 15 degrees to -x in the strip's plane: its
	// corner (-4, 0, 16) up its own axis turns with it.
	const float lean = 15 * (float)M_PI / 180;
	// With a lean of 15 degrees the corner comes to x = -3.86 - 4.14 = -8.00 and, two lines down,
	// to z = 16 - 1.04 + 15.45 = 30.42.
	EXPECT_NEAR(tess.xyz[4][0], -4 * std::cos(lean) - 16 * std::sin(lean), 1e-3);
	EXPECT_NEAR(tess.xyz[4][1], 0, 1e-3);
	EXPECT_NEAR(tess.xyz[4][2], 16 - 4 * std::sin(lean) + 16 * std::cos(lean), 1e-3);
	// The foot of the strip stays on the ground, so only the upper bone has turned.
	EXPECT_NEAR(tess.xyz[0][2], 0, 1e-3);
	tess.numVertexes = tess.numIndexes = 0;
}

TEST_F(TikiSurfaces, TheLevelOfDetailKeepsTheFirstVerticesAndFoldsTheRest)
{
	// The count is the vertices times the detail, raised to the minimum and kept between 0 and all
	// of them: 100 * 0.5 = 50 goes up to 60, and 100 * 1.5 is cut to 100. A nan gives the minimum.
	struct Count {
		int numVerts, minLodVerts;
		float lod;
		int kept;
	} counts[] = {{100, 60, 0.5f, 60}, {100, 60, 1.5f, 100}, {100, 0, 0, 0}, {100, 10, 0.5f, 50}, {100, -5, 0, 0},
	              // A level of detail from a hostile view or scale converts
	              // without overflow.
	              {100, 10, NAN, 10}, {100, 0, INFINITY, 100}, {100, 0, -INFINITY, 0}, {100, 0, 3e38f, 100}};
	for (const Count &c : counts) {
		EXPECT_EQ(R_TikiLodVerts(c.numVerts, c.minLodVerts, c.lod), c.kept) << c.numVerts << " at " << c.lod;
	}
	// Vertex 4 folds into 3, which folds into 1: keeping three, (1, 3, 4)
	// loses an edge and (0, 2, 4) becomes (0, 2, 1).
	const int tris[] = {0, 1, 2, 1, 3, 4, 0, 2, 4};
	// Entry i names the vertex that i folds into, and folding repeats until the number is below
	// the count kept. With three kept, 4 goes to 3 and on to 1, while 2 stays although it has a
	// target of its own.
	const int collapse[] = {0, 0, 1, 1, 3};
	unsigned out[9];
	// The 10 is the batch's first free vertex and is added to each index written: (0, 1, 2)
	// becomes (10, 11, 12) and (0, 2, 1) becomes (10, 12, 11).
	ASSERT_EQ(R_TikiLodIndexes(tris, 3, collapse, 5, 3, 10, out), 6);
	const unsigned want[] = {10, 11, 12, 10, 12, 11};
	EXPECT_TRUE(std::equal(want, want + 6, out));
	// With all five kept nothing folds, so the three triangles come out whole.
	EXPECT_EQ(R_TikiLodIndexes(tris, 3, collapse, 5, 5, 0, out), 9);
}

TEST_F(TikiSurfaces, TwoScenesOfAFrameDrawTheFirstBeforeItsBonesAreReused)
{
	refSceneDef_t fd{};
	fd.width = 64;
	fd.height = 32;
	fd.fov_x = fd.fov_y = 90;
	fd.sceneFlags = SCENEFLAG_NOWORLDMODEL;
	AxisClear(fd.viewaxis);
	// A reference, so each read of used below shows the list as it stands after the latest scene.
	const renderCommandList_t &commands = backEndData[tr.smpFrame]->commands;
	renderEntity_t ent = Walking(0, 0);
	// Puts the entity in front of the view, which looks along +x from the origin.
	ent.e.origin[0] = 50;
	re->AddRefEntityToScene(&ent.e);
	re->RenderScene(&fd);
	const int oneScene = commands.used;
	ASSERT_GT(oneScene, 0);
	ASSERT_EQ(TIKI_Skel_boneindex, 2);
	// The second scene runs what the first queued before it poses.
	re->AddRefEntityToScene(&ent.e);
	re->RenderScene(&fd);
	// One scene's worth of commands, not two: the first scene's were run and the list emptied
	// before the second was queued. Otherwise the first would be drawn with the second one's
	// bones.
	EXPECT_EQ(commands.used, oneScene);
	EXPECT_EQ(TIKI_Skel_boneindex, 2);
	// A scene without bones runs the second one's commands; after it,
	// scenes queue up as before.
	re->RenderScene(&fd);
	// No entity was added this time, yet the scene takes the same room in the list, so sizes can
	// be compared with oneScene throughout.
	EXPECT_EQ(commands.used, oneScene);
	re->RenderScene(&fd);
	EXPECT_EQ(commands.used, 2 * oneScene);
}

// --- vertex models ---

// A vertex model of n box surfaces over two frames, each surface moving 2
// up per frame.
class TikiMeshes : public ModelSurfaces {
protected:
	// The surfaces are named s0, s1 and so on, for the setup lines to refer to. Each line in setup
	// needs its own newline, as the closing brace comes right after it. A minLodVerts of 0 lets
	// the detail go down to no vertices at all.
	refHandle_t Boxes(const std::string &name, int surfaces, const std::string &setup)
	{
		std::string list;
		for (int i = 0; i < surfaces; i++) {
			list += std::string(i ? ", " : "") + R"({"name": "s)" + std::to_string(i) +
			        R"(", "minLodVerts": 0, "box": {"mins": [0, 0, 0], "maxs": [4, 4, 4], "step": [0, 0, 2]}})";
		}
		Tiki("tan", "models/v/" + name + ".tan", R"("frames": [{}, {}], "surfaces": [)" + list + "]");
		TikiText("models/" + name + ".tik",
		         "TIKI\nsetup\n{\npath models/v\n" + setup + "}\nanimations\n{\nidle " + name + ".tan\n}\n");
		FlushTiki();
		const refHandle_t model = re->RegisterModel(("models/" + name + ".tik").c_str());
		// EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a
		// function that returns one.
		EXPECT_GT(model, 0);
		return model;
	}
	void SetUp() override
	{
		ModelSurfaces::SetUp();
		Texture("textures/a");
		Texture("textures/b");
		Texture("textures/custom");
	}
};

TEST_F(TikiMeshes, FramesFromTheNetworkAreChecked)
{
	const refHandle_t box = Boxes("box", 1, "surface all shader textures/a\n");
	// The model has one animation of two frames, so the valid numbers are animation 0 and frames 0
	// and 1. Each case has a single bad field, which must be named in its own message.
	struct Case {
		int anim, frame, oldanim, oldframe;
		const char *message;
	} cases[] = {
	    {3, 1, 0, 0, "R_AddTikiSurfaces: no such anim 3 for 'models/box.tik'\n"},
	    {0, 2, 0, 1, "R_AddTikiSurfaces: no such frame 2 in anim 0 for 'models/box.tik'\n"},
	    {0, 1, -1, 1, "R_AddTikiSurfaces: no such oldanim -1 for 'models/box.tik'\n"},
	    {0, 1, 0, 7, "R_AddTikiSurfaces: no such oldframe 7 in anim 0 for 'models/box.tik'\n"},
	};
	for (const Case &c : cases) {
		renderEntity_t ent = Entity(box);
		ent.e.anim = c.anim;
		ent.e.frame = (short)c.frame;
		ent.e.oldanim = c.oldanim;
		ent.e.oldframe = (short)c.oldframe;
		StartPrintCapture();
		Add(&ent);
		StopPrintCapture();
		EXPECT_EQ(captured, c.message);
		// A bad number does not leave the entity without data: both pointers are filled and the
		// frame numbers are brought back into range, so later steps can read them.
		EXPECT_TRUE(ent.e.frameData && ent.e.oldFrameData) << c.message;
		EXPECT_GE(ent.e.frame, 0);
		EXPECT_LT(ent.e.frame, 2);
		EXPECT_LT(ent.e.oldframe, 2);
	}
}

TEST_F(TikiMeshes, ShadersBySkinCrossfadeAndCustomPass)
{
	const refHandle_t one = Boxes("one", 1, "surface all shader textures/a\n");
	// Two shader lines for the same surface give it two skins, a as number 0 and b as number 1.
	const refHandle_t two = Boxes("two", 1, "surface s0 shader textures/a\nsurface s0 shader textures/b\n");
	const refHandle_t custom = re->RegisterShader("textures/custom");
	const int fade = TIKI_SURF_CROSSFADE;
	// The low bits of the surface flags or the skin number pick the shader, and a number with no
	// shader falls back to the first. Crossfade adds the shader after the picked one, if there is
	// one. A custom shader replaces the surface's own, unless the pass flag asks for it on top, as
	// a second entry.
	struct Case {
		refHandle_t model;
		int flags, skinNum, renderfx;
		bool customShader;
		std::vector<std::string> shaders;
	} cases[] = {
	    {one, 0, 1, 0, false, {"textures/a"}},  // no second skin: the first
	    {two, 0, 1, 0, false, {"textures/b"}},
	    {two, 0, -7, 0, false, {"textures/a"}},
	    {two, 1, 0, 0, false, {"textures/b"}},
	    {one, fade, 0, 0, false, {"textures/a"}},
	    {two, fade, 0, 0, false, {"textures/a", "textures/b"}},
	    {two, fade | 2, 0, 0, false, {"textures/a"}},  // no shader 3 to fade into
	    {two, 0, 0, 0, true, {"textures/custom"}},
	    {two, 0, 1, RENDERFX_CUSTOMSHADER_PASS, true, {"textures/b", "textures/custom"}},
	    {two, TIKI_SURF_NODRAW, 0, 0, false, {}},
	};
	for (const Case &c : cases) {
		ClearSurfaces();
		renderEntity_t ent = Entity(c.model);
		ent.e.surfaces[0] = (byte)c.flags;
		ent.e.skinNum = c.skinNum;
		ent.e.renderfx = c.renderfx;
		ent.e.customShader = c.customShader ? custom : 0;
		Add(&ent);
		EXPECT_EQ(ShaderNames(), c.shaders) << "flags " << c.flags << " skin " << c.skinNum;
	}
}

TEST_F(TikiMeshes, SurfacesPastTheEntitysFlagsAreDrawn)
{
	const refHandle_t many = Boxes("many", 40, "surface all shader textures/a\n");
	renderEntity_t ent = Entity(many);
	memset(ent.e.surfaces, TIKI_SURF_NODRAW, sizeof(ent.e.surfaces));
	Add(&ent);
	const std::vector<Added> added = Surfaces();
	// The entity has flags for 32 surfaces, all set to hide them. The 40 - 32 = 8 surfaces beyond
	// have no flag to read and must be drawn.
	ASSERT_EQ(added.size(), 8u);
	// The records point at surfaces 32 to 39 of the animation, in step.
	const tikiMeshSurf_t *first = (const tikiMeshSurf_t *)added[0].surface;
	EXPECT_STREQ(first->surface->name, "s32");
	// The last record still matches its surface, so skipped surfaces did not shift the rest.
	EXPECT_STREQ(((const tikiMeshSurf_t *)added[7].surface)->surface->name, "s39");
}

TEST_F(TikiMeshes, TheMeshTessellatorLerpsAndHonoursTheLevelOfDetail)
{
	const refHandle_t box = Boxes("box", 1, "surface all shader textures/a\n");
	renderEntity_t ent = Entity(box);
	ent.e.frame = 1;
	// Halfway between the frames the top corner is at 4 + 2 * 0.5 = 5. Without lerping it has
	// frame 1's full height, 6.
	ent.e.backlerp = 0.5f;
	Add(&ent);
	ASSERT_EQ(Surfaces().size(), 1u);
	backEnd.currentEntity = &ent;
	backEnd.viewParms.isPortal = 0;
	struct Case {
		const char *lerpmodels;
		float lod;
		int verts;
		float topZ;  // corner 7, (4, 4, 4) in frame 0 and 2 higher in frame 1
	} cases[] = {{"1", 1, 8, 5}, {"0", 1, 8, 6}, {"1", 0.5f, 4, 0}, {"1", 0, 0, 0}};
	for (const Case &c : cases) {
		Cvar_Set("r_lerpmodels", c.lerpmodels);
		ent.lodpercentage[0] = c.lod;
		tess.numVertexes = tess.numIndexes = 0;
		RB_BeginSurface(tr.defaultShader, 0);
		rb_surfaceTable[SF_TIKIMESH](Surfaces()[0].surface);
		ASSERT_EQ(tess.numVertexes, c.verts) << c.lod;
		if (c.verts == 8) {
			EXPECT_NEAR(tess.xyz[7][2], c.topZ, 1e-3) << c.lerpmodels;
			EXPECT_NEAR(tess.xyz[7][0], 4, 1e-3);
			// Six sides of two triangles each make 12 * 3 = 36 indices.
			EXPECT_EQ(tess.numIndexes, 36);
		}
		// At half detail only four of the eight vertices are written, so an index left unfolded
		// would point past the end of the batch.
		for (int i = 0; i < tess.numIndexes; i++) {
			EXPECT_LT(tess.indexes[i], (unsigned)tess.numVertexes);
		}
	}
	tess.numVertexes = tess.numIndexes = 0;
	// The r_showlod count: keeping four corners, each later one folding into
	// the one before, leaves 4 of the box's 12 triangles.
	for (const float lod : {1.0f, 0.5f}) {
		// Starting at -1 shows up a count that the function fails to write.
		int survivors = -1, total = -1;
		R_CountTikiLodTris(&ent, lod, &survivors, &total, 0);
		EXPECT_EQ(survivors, lod == 1 ? 12 : 4) << lod;
		EXPECT_EQ(total, 12) << lod;
	}
}

TEST_F(TikiMeshes, ASurfaceOverTheBatchStopsBeforeWritingAndCollapseTargetsAreChecked)
{
	std::string tris;
	// 2,100 triangles make 6,300 indices, over the limit of 6,000, but they share three vertices,
	// so it is the index limit that stops the surface.
	for (int i = 0; i < 2100; i++) {
		tris += std::string(i ? ", " : "") + "[0, 1, 2]";
	}
	Tiki("tan", "models/v/huge.tan", R"("frames": [{}], "surfaces": [{"name": "s", "triangles": [)" + tris +
	                                      R"(], "frames": [[[0, 0, 0], [1, 0, 0], [0, 1, 0]]]}])");
	TikiText("models/huge.tik", "TIKI\nsetup\n{\npath models/v\nsurface all shader textures/a\n}\n"
	                            "animations\n{\nidle huge.tan\n}\n");
	Tiki("tan", "models/v/bad.tan", R"("frames": [{}], "surfaces": [{"name": "s", "triangles": [[0, 1, 2]],
	    "collapse": [0, 0, 5000], "frames": [[[0, 0, 0], [1, 0, 0], [0, 1, 0]]]}])");
	TikiText("models/bad.tik", "TIKI\nsetup\n{\npath models/v\nsurface all shader textures/a\n}\n"
	                           "animations\n{\nidle bad.tan\n}\n");
	FlushTiki();
	renderEntity_t ent = Entity(re->RegisterModel("models/huge.tik"));
	Add(&ent);
	ASSERT_EQ(Surfaces().size(), 1u);
	backEnd.currentEntity = &ent;
	ent.lodpercentage[0] = 1;
	RB_BeginSurface(tr.defaultShader, 0);
	const RendererError err = RendererErrorOf([&] { rb_surfaceTable[SF_TIKIMESH](Surfaces()[0].surface); });
	EXPECT_EQ(err.message, "RB_CheckOverflow: indices > MAX (6300 > 6000)");
	// The limit is checked before the first index is written, so the batch is as empty as it was.
	EXPECT_EQ(tess.numIndexes, 0);
	tess.numVertexes = tess.numIndexes = 0;

	// A collapse target outside its surface never reaches the tessellator.
	StartPrintCapture();
	// The target 5000 lies outside a surface of three vertices. The whole model is refused with
	// handle 0 at load time, so the folding code can take each target as being in range.
	EXPECT_EQ(re->RegisterModel("models/bad.tik"), 0);
	StopPrintCapture();
	EXPECT_NE(captured.find("models/v/bad.tan is damaged: collapse index out of range"), std::string::npos);
}

}  // namespace
