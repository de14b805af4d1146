#include <cmath>
#include <string>

#include "tiki_fixture.h"

using namespace tiki_test;

namespace {

// root (channel 0) with the children arm (channel 1) and leg (channel 0).
const char *kThreeBoneSkl = R"("name": "skel", "bones": [{"parent": -1, "name": "root"},
    {"parent": 0, "channel": 1, "name": "arm"}, {"parent": 0, "name": "leg"}])";
const char *kLegsSkan = R"("name": "legs", "numBones": 3,
    "frames": [{"bones": [{"offset": [0, 0, 1]}, {"offset": [2, 0, 0]}, {"offset": [0, 0, -1]}]},
               {"bones": [{"offset": [0, 0, 3]}, {"offset": [4, 0, 0]}, {"offset": [0, 0, -1]}]}])";
const char *kTorsoSkan = R"("name": "torso", "numBones": 3,
    "frames": [{"bones": [{"offset": [0, 0, 5]}, {"offset": [7, 0, 0]}, {"offset": [0, 0, -1]}]}])";
const char *kCrossSkan = R"("name": "cross", "numBones": 3,
    "frames": [{"bones": [{"offset": [0, 0, 9]}, {"offset": [10, 0, 0]}, {"offset": [0, 0, -1]}]}])";

// A render entity on the legs animation, no blending of any kind, no
// bone controllers.
refEntity_t Entity(int anim = 1)
{
	refEntity_t ent{};
	ent.anim = ent.oldanim = anim;
	ent.scale = 1;
	ent.crossblend_lerp = ent.torso_crossblend_lerp = -1;
	ent.anim_active = 1;
	for (int &bone : ent.bone_tag) {
		bone = -1;
	}
	return ent;
}

void ExpectOrientation(const orientation_t &o, const vec3_t origin, const float axis[3][3], const char *what)
{
	for (int i = 0; i < 3; i++) {
		EXPECT_NEAR(o.origin[i], origin[i], 1e-3) << what << " origin " << i;
		for (int j = 0; j < 3; j++) {
			EXPECT_NEAR(o.axis[i][j], axis[i][j], 1e-4) << what << " axis " << i << j;
		}
	}
}

const float kIdentity[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
const float kZero[3][3] = {};

}  // namespace

class TikiTagTest : public TikiTest {
protected:
	tikiHandle_t guy = -1, box = -1;
	const int arm = 1;
	const int cross = 0, legs = 1, torso = 2;  // aliases in order

	void SetUp() override
	{
		TikiTest::SetUp();
		Write("skl", "models/t/body.skl", kThreeBoneSkl);
		Write("skan", "models/t/legs.skan", kLegsSkan);
		Write("skan", "models/t/torso.skan", kTorsoSkan);
		Write("skan", "models/t/cross.skan", kCrossSkan);
		// Tag origin (0, 0, f) at frame f; frame 3 turned a quarter about z.
		Write("tan", "models/t/box.tan", R"("frames": [{}, {}, {}, {}],
		    "tags": [{"name": "tag_lid", "frames": [{"origin": [0, 0, 0]}, {"origin": [0, 0, 1]},
		              {"origin": [0, 0, 2]}, {"origin": [0, 0, 3], "axis": [[0, 1, 0], [-1, 0, 0], [0, 0, 1]]}]}],
		    "surfaces": [{"name": "crate", "box": {"mins": [-8, -8, 0], "maxs": [8, 8, 16]}}])");
		Flush();
		WriteText("models/t/guy.tik", "TIKI\nsetup\n{\nskelmodel body.skl\norigin 1 0 0\n}\nanimations\n{\n"
		                              "legs legs.skan\ntorso torso.skan\ncross cross.skan\n}\n");
		WriteText("models/t/box.tik", "TIKI\nsetup\n{\nscale 2\norigin 1 2 3\n}\nanimations\n{\nidle box.tan\n}\n");
		guy = TIKI_RegisterTiki("models/t/guy.tik");
		box = TIKI_RegisterTiki("models/t/box.tik");
		ASSERT_GE(guy, 0);
		ASSERT_GE(box, 0);
		captured.clear();
	}
};

TEST_F(TikiTagTest, VertexTags)
{
	const vec3_t at3 = {1, 2, 6};  // ((0, 0, 3) + (1, 2, 3)) x 0.5 x 2
	const float turned[3][3] = {{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}};
	ExpectOrientation(TIKI_Tag_Orientation(box, 0, 3, 0, 0.5f, NULL, NULL), at3, turned, "frame 3");
	ExpectOrientation(TIKI_Tag_NamedOrientation(box, 0, 3, 0.5f, "tag_lid", NULL, NULL), at3, turned, "named");

	refEntity_t ent = Entity(0);
	ent.frame = 2;
	ent.oldframe = 0;
	ent.backlerp = 0.25f;
	const vec3_t lerped = {2, 4, 9};  // 2 x (0.75 x (0, 0, 2) + (1, 2, 3))
	ExpectOrientation(TIKI_Tag_LerpOrientation(box, &ent, 0), lerped, kIdentity, "lerp");

	const vec3_t zero = {0, 0, 0};
	ExpectOrientation(TIKI_Tag_Orientation(box, 0, 4, 0, 1, NULL, NULL), zero, kZero, "frame 4");
	ExpectOrientation(TIKI_Tag_Orientation(box, 0, 0, 1, 1, NULL, NULL), zero, kZero, "tag 1");
	ExpectOrientation(TIKI_Tag_Orientation(box, 1, 0, 0, 1, NULL, NULL), zero, kZero, "anim 1");
	ent.frame = 4;
	ExpectOrientation(TIKI_Tag_LerpOrientation(box, &ent, 0), zero, kIdentity, "lerp frame 4");
	EXPECT_EQ(captured,
	          "TIKI_Tag_Orientation: frame 4 out of range for anim 0 in models/t/box.tik.\n"
	          "TIKI_Tag_Orientation: Tag 1 out of range for models/t/box.tik.\n"
	          "TIKI_Tag_Orientation: anim 1 out of range for models/t/box.tik.\n"
	          "TIKI_Tag_LerpOrientation: frame 4 out of range for anim 0 in models/t/box.tik.\n");
}

TEST_F(TikiTagTest, SkeletalChainAndControllers)
{
	const vec3_t plain = {6, 0, 2};  // 2 x ((0, 0, 1) + (1, 0, 0) + (2, 0, 0))
	ExpectOrientation(TIKI_Tag_Orientation(guy, legs, 0, arm, 2, NULL, NULL), plain, kIdentity, "plain");

	// A quarter turn about z on the root turns the arm's offset with it.
	const float s = std::sqrt(0.5f);
	int bone_tag[5] = {-1, -1, 0, -1, -1};
	float bone_quat[5][4] = {{}, {}, {0, 0, s, s}, {}, {}};
	const vec3_t turned = {2, -4, 2};  // 2 x ((1, 0, 1) + (0, -2, 0))
	const float turnedAxis[3][3] = {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}};
	ExpectOrientation(TIKI_Tag_Orientation(guy, legs, 0, arm, 2, bone_tag, bone_quat), turned, turnedAxis, "root");

	// On a bone outside the chain it changes nothing.
	bone_tag[2] = 2;
	ExpectOrientation(TIKI_Tag_Orientation(guy, legs, 0, arm, 2, bone_tag, bone_quat), plain, kIdentity, "leg");

	// On the tag bone itself: the offset stays, the axis turns.
	bone_tag[2] = arm;
	ExpectOrientation(TIKI_Tag_Orientation(guy, legs, 0, arm, 2, bone_tag, bone_quat), plain, turnedAxis, "arm");
	EXPECT_EQ(captured, "");
}

TEST_F(TikiTagTest, SkeletalBlending)
{
	// A quarter of the old frame: offsets 0.25 x old + 0.75 x current.
	const vec3_t blended = {4.5f, 0, 2.5f};
	ExpectOrientation(TIKI_Tag_OrientationEx(guy, legs, 1, arm, 1, NULL, NULL, legs, 0, 0.25f, 1, 0, 0, 0, 0, 0, 0),
	                  blended, kIdentity, "backlerp");
	// The named form takes the frame asked for, with no old frame.
	const vec3_t frame1 = {5, 0, 3};
	ExpectOrientation(TIKI_Tag_NamedOrientation(guy, legs, 1, 1, "ARM", NULL, NULL), frame1, kIdentity, "named");
	// Legs and torso: the channel-1 arm follows the legs, the root the torso.
	const vec3_t split = {3, 0, 5};
	ExpectOrientation(TIKI_Tag_OrientationEx(guy, legs, 0, arm, 1, NULL, NULL, legs, 0, 0, 1, 1, torso, 0, torso, 0, 0),
	                  split, kIdentity, "legs and torso");
	// A current legs frame that is no frame drops the legs: the torso poses all.
	const vec3_t torsoOnly = {8, 0, 5};
	ExpectOrientation(TIKI_Tag_OrientationEx(guy, legs, 9, arm, 1, NULL, NULL, legs, 0, 0, 1, 1, torso, 0, torso, 0, 0),
	                  torsoOnly, kIdentity, "legs dropped");
	EXPECT_EQ(captured, "TIKI_ValidateSkelFrame: no such frame 9 in anim 1 for 'models/t/guy.tik'\n");

	// Render entity: cross-blended half way towards the cross animation.
	refEntity_t ent = Entity();
	ent.crossblend_anim = cross;
	ent.crossblend_lerp = 0.5f;
	const vec3_t crossed = {7, 0, 5};
	ExpectOrientation(TIKI_Tag_LerpOrientation(guy, &ent, arm), crossed, kIdentity, "cross");
	ent.bone_tag[0] = 0;
	const float s = std::sqrt(0.5f);
	ent.bone_quat[0][2] = s;
	ent.bone_quat[0][3] = s;
	const vec3_t crossedTurned = {1, -6, 5};
	const float turnedAxis[3][3] = {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}};
	ExpectOrientation(TIKI_Tag_LerpOrientation(guy, &ent, arm), crossedTurned, turnedAxis, "cross with controller");

	captured.clear();
	const vec3_t zero = {0, 0, 0};
	ExpectOrientation(TIKI_Tag_LerpOrientation(guy, &ent, 3), zero, kIdentity, "tag 3");
	ent.frame = 5;
	ExpectOrientation(TIKI_Tag_LerpOrientation(guy, &ent, arm), zero, kIdentity, "frame 5");
	EXPECT_EQ(captured,
	          "TIKI_Tag_LerpOrientation: Tag 3 out of range for models/t/guy.tik.\n"
	          "TIKI_ValidateSkelFrame: no such frame 5 in anim 1 for 'models/t/guy.tik'\n");
}

// Real bone rotations pin the order of the quaternion products and the
// blend: root a quarter turn about z at (1, 0, 0), arm a quarter turn about
// x at (2, 0, 0), hand unturned at (0, 3, 0); frame 1 turns nothing.
TEST_F(TikiTagTest, BoneRotationsCompose)
{
	Write("skl", "models/c/chain.skl", R"("bones": [{"parent": -1, "name": "root"}, {"parent": 0, "name": "arm"},
	                                               {"parent": 1, "name": "hand"}])");
	Write("skan", "models/c/chain.skan", R"("numBones": 3, "frames": [
	    {"bones": [{"quat": [0, 0, 0.70710678, 0.70710678], "offset": [1, 0, 0]},
	               {"quat": [0.70710678, 0, 0, 0.70710678], "offset": [2, 0, 0]}, {"offset": [0, 3, 0]}]},
	    {"bones": [{"offset": [1, 0, 0]}, {"offset": [2, 0, 0]}, {"offset": [0, 3, 0]}]}])");
	Flush();
	WriteText("models/c/chain.tik", "TIKI\nsetup\n{\nskelmodel chain.skl\n}\nanimations\n{\nchain chain.skan\n}\n");
	const tikiHandle_t chain = TIKI_RegisterTiki("models/c/chain.tik");
	ASSERT_GE(chain, 0);
	const int armBone = 1, hand = 2;
	const float s = std::sqrt(0.5f);
	int aboutY[5] = {armBone, -1, -1, -1, -1};
	float quarterY[5][4] = {{0, s, 0, s}};

	const struct {
		const char *name;
		int tag;
		bool controller;
		float backlerp;  // towards frame 1
		vec3_t origin;
		float axis[3][3];
	} cases[] = {
	    {"hand", hand, false, 0, {1, -2, -3}, {{0, -1, 0}, {0, 0, -1}, {1, 0, 0}}},
	    {"hand, arm turned about y", hand, true, 0, {4, -2, 0}, {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}}},
	    {"arm halfway to the unturned frame", armBone, false, 0.5f, {2.4142f, -1.4142f, 0},
	     {{0.7071f, -0.7071f, 0}, {0.5f, 0.5f, -0.7071f}, {0.5f, 0.5f, 0.7071f}}},
	};
	for (const auto &c : cases) {
		int *boneTag = c.controller ? aboutY : NULL;
		float(*boneQuat)[4] = c.controller ? quarterY : NULL;
		ExpectOrientation(TIKI_Tag_OrientationEx(chain, 0, 0, c.tag, 1, boneTag, boneQuat, 0, 1, c.backlerp, 1, 0, 0,
		                                         0, 0, 0, 0),
		                  c.origin, c.axis, c.name);
		refEntity_t ent = Entity(0);
		ent.oldframe = 1;
		ent.backlerp = c.backlerp;
		if (c.controller) {
			memcpy(ent.bone_tag, aboutY, sizeof(aboutY));
			memcpy(ent.bone_quat, quarterY, sizeof(quarterY));
		}
		ExpectOrientation(TIKI_Tag_LerpOrientation(chain, &ent, c.tag), c.origin, c.axis, c.name);
	}
	EXPECT_EQ(captured, "");
}

TEST_F(TikiTagTest, RayHitsAndMisses)
{
	// The mesh's packed normals cull the faces the ray runs against; the
	// bottom face (normals down, winding up) is the one a downward ray meets.
	WriteText("models/t/plain.tik", "TIKI\nsetup\n{\nsurface crate damage 1.5\n}\nanimations\n{\nidle box.tan\n}\n");
	const tikiHandle_t plain = TIKI_RegisterTiki("models/t/plain.tik");
	ASSERT_GE(plain, 0);
	vec3_t origin = {100, 0, 0};
	vec3_t axis[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
	vec3_t start = {102, -4, 50}, end = {102, -4, -50};
	tikiRayResult_t *r = TIKI_RayIntersect(plain, 0, 0, 1, origin, axis, start, end, NULL, 0);
	ASSERT_NE(r, nullptr);
	EXPECT_EQ(r->hit, 1);
	EXPECT_EQ(r->surface, 0);
	EXPECT_FLOAT_EQ(r->damage_multiplier, 1.5f);
	EXPECT_NEAR(r->position[0], 100 + 8.0f / 3, 1e-3);  // the average of the triangle's corners
	EXPECT_NEAR(r->position[1], -8.0f / 3, 1e-3);
	EXPECT_NEAR(r->position[2], 0, 1e-3);
	EXPECT_NEAR(r->normal[2], 1, 1e-5);

	vec3_t wide = {130, 0, 50}, wideEnd = {130, 0, -50};
	EXPECT_EQ(TIKI_RayIntersect(plain, 0, 0, 1, origin, axis, wide, wideEnd, NULL, 0), nullptr);
	unsigned char hidden[1] = {TIKI_SURF_NODRAW};
	EXPECT_EQ(TIKI_RayIntersect(plain, 0, 0, 1, origin, axis, start, end, hidden, 0), nullptr);
	EXPECT_EQ(TIKI_RayIntersect(guy, 0, 0, 1, origin, axis, start, end, NULL, 0), nullptr);
	captured.clear();
	EXPECT_EQ(TIKI_RayIntersect(plain, 0, 4, 1, origin, axis, start, end, NULL, 0), nullptr);
	EXPECT_EQ(captured, "TIKI_RayIntersect: Frame 4 out of range for models/t/plain.tik.\n");
}

TEST_F(TikiTagTest, RayOnASurfaceOfManyVertices)
{
	// 1,500 vertices: far more than a fixed table of 1,000 marks would hold;
	// the box's corners are the last eight. The box is four times wider than
	// high, so its packed units differ per axis.
	std::string verts, normals;
	for (int i = 0; i < 1492; i++) {
		verts += "[0, 0, 2],";
		normals += "[0, 0, 1],";
	}
	const char *corners[8] = {"[-8,-8,0]", "[8,-8,0]", "[-8,8,0]", "[8,8,0]",
	                          "[-8,-8,4]", "[8,-8,4]", "[-8,8,4]", "[8,8,4]"};
	for (int i = 0; i < 8; i++) {
		verts += std::string(corners[i]) + (i < 7 ? "," : "");
		normals += std::string(i < 4 ? "[0, 0, -1]" : "[0, 0, 1]") + (i < 7 ? "," : "");
	}
	Write("tan", "models/t/dense.tan", "\"surfaces\": [{\"name\": \"d\", \"frames\": [[" + verts + "]], \"normals\": [" +
	                                       normals + "], \"triangles\": [[1492, 1493, 1495], [1492, 1495, 1494]]}]");
	Flush();
	WriteText("models/t/dense.tik", "TIKI\nanimations\n{\nidle dense.tan\n}\n");
	const tikiHandle_t dense = TIKI_RegisterTiki("models/t/dense.tik");
	ASSERT_GE(dense, 0);
	vec3_t origin = {0, 0, 0};
	vec3_t axis[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
	// An oblique ray that meets the bottom at (1, -4, 0): followed in packed
	// units along the model-space direction it would leave the box.
	vec3_t start = {-6, -4, 7}, end = {10, -4, -9};
	tikiRayResult_t *r = TIKI_RayIntersect(dense, 0, 0, 1, origin, axis, start, end, NULL, 0);
	ASSERT_NE(r, nullptr);
	EXPECT_NEAR(r->position[0], 8.0f / 3, 1e-3);
	EXPECT_NEAR(r->position[1], -8.0f / 3, 1e-3);
	EXPECT_NEAR(r->position[2], 0, 1e-3);
	EXPECT_NEAR(r->normal[0], -std::sqrt(0.5f), 1e-5);
	EXPECT_NEAR(r->normal[2], std::sqrt(0.5f), 1e-5);
}

TEST_F(TikiTagTest, TriangleTest)
{
	// Corners (0,0,0), (10,0,0), (0,10,0) packed; (b - a) x (c - a) is +z.
	unsigned short xyz[12] = {0, 0, 0, 0, 10, 0, 0, 0, 0, 10, 0, 0};
	int tri[3] = {0, 1, 2};
	float t = -1;
	float down[3] = {0, 0, -1}, up[3] = {0, 0, 1}, flat[3] = {1, 0, 0};
	float above[3] = {2, 2, 5}, below[3] = {2, 2, -5}, beside[3] = {20, 20, 5};
	EXPECT_EQ(TIKI_RayTriangleIntersect(above, down, xyz, tri, 0, &t), 1);
	EXPECT_FLOAT_EQ(t, 5);
	EXPECT_EQ(TIKI_RayTriangleIntersect(below, up, xyz, tri, 0, &t), 0);  // the back face
	EXPECT_EQ(TIKI_RayTriangleIntersect(above, flat, xyz, tri, 0, &t), 0);
	EXPECT_EQ(TIKI_RayTriangleIntersect(beside, down, xyz, tri, 0, &t), 0);
	EXPECT_EQ(TIKI_RayTriangleIntersect(beside, down, xyz, tri, 1000, &t), 1);  // within the tolerance
}

TEST_F(TikiTagTest, BoneChainsStayInsideTheSkeleton)
{
	skelHeader_t *skel = TIKI_GetSkel(TIKI_GetTiki(guy)->skel_handle);
	int chain[TIKI_MAX_BONES];
	EXPECT_EQ(TIKI_GetBoneDependencies(skel, 2, chain), 2);
	EXPECT_EQ(chain[0], 2);
	EXPECT_EQ(chain[1], 0);
	EXPECT_EQ(TIKI_GetBoneDependencies(skel, 3, chain), 0);
	EXPECT_EQ(TIKI_GetBoneDependencies(skel, -1, chain), 0);
}
