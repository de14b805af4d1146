// Where a model's tags are at a frame: straight from the tag records of a
// vertex animation, or by walking the bone chain of a skeletal model with
// blending, cross-blending, a torso animation and bone controllers. Also the
// ray test against the triangles of a vertex-animated model.
#include <algorithm>
#include <vector>

#include "common/common.h"
#include "world/tiki_local.h"

// Unit axes at the origin, the neutral answer when no pose can be worked out. It is not the same
// as orientation_t{}, whose axes are all zero and which some queries below return.
static orientation_t TIKI_Identity(void)
{
	orientation_t o{};
	o.axis[0][0] = o.axis[1][1] = o.axis[2][2] = 1;
	return o;
}

// The skeleton image of a model, without a report when missing.
static skelHeader_t *TIKI_TagSkel(dtiki_s *tiki)
{
	const int h = tiki->skel_handle;
	if (h < 0 || h >= TIKI_MAX_SKELS || !tikiSkelCache[h].data) {
		return NULL;
	}
	return (skelHeader_t *)tikiSkelCache[h].data;
}

// The TAN image of an animation of the model, or NULL.
static tikiHeader_t *TIKI_TagTan(dtiki_s *tiki, int anim)
{
	// anim must already be in range. The first int is read only when there is an image.
	void *image = TIKI_GetAnim(TIKI_Anim(tiki, anim)->anim_handle);
	return (image && *(int *)image == TIKI_IDENT) ? (tikiHeader_t *)image : NULL;
}

// The SKAN ident is tested outright, so a missing image and one of another kind both give false.
static bool TIKI_IsSkelAnim(dtiki_s *tiki, int anim)
{
	void *image = TIKI_GetAnim(TIKI_Anim(tiki, anim)->anim_handle);
	return image && *(int *)image == TIKI_SKEL_ANIM_IDENT;
}

// Hamilton product of quaternions x, y, z, w.
static void TIKI_QuatMul(const float *a, const float *b, float *out)
{
	// The results wait in locals until the inputs have been read, so out may be the same array as
	// a or b.
	const float x = a[3] * b[0] + a[0] * b[3] + a[1] * b[2] - a[2] * b[1];
	const float y = a[3] * b[1] - a[0] * b[2] + a[1] * b[3] + a[2] * b[0];
	const float z = a[3] * b[2] + a[0] * b[1] - a[1] * b[0] + a[2] * b[3];
	const float w = a[3] * b[3] - a[0] * b[0] - a[1] * b[1] - a[2] * b[2];
	out[0] = x;
	out[1] = y;
	out[2] = z;
	out[3] = w;
}

// Gives the frame record of a skeletal animation, or NULL after a message. The pose code indexes
// the record's bones without further checks, so frames must come through here first.
skelAnimFrame_t *TIKI_ValidateSkelFrame(dtiki_s *tiki, int anim, int frame)
{
	if (anim < 0 || anim >= tiki->num_anims) {
		Com_Printf("TIKI_ValidateSkelFrame: no such anim %d for '%s'\n", anim, tiki->name);
		return NULL;
	}
	void *image = TIKI_GetAnim(TIKI_Anim(tiki, anim)->anim_handle);
	skelAnimHeader_t *h = (skelAnimHeader_t *)image;
	// The bone count has to equal num_tags, because a tag number serves as a bone number and as
	// the index into the frame's bones. image is tested first, since h is the same pointer.
	if (!image || h->ident != TIKI_SKEL_ANIM_IDENT || h->numBones != tiki->num_tags) {
		Com_Printf("TIKI_ValidateSkelFrame: couldn't get anim %d in '%s'\n", anim, tiki->name);
		return NULL;
	}
	if (frame < 0 || frame >= h->numFrames) {
		Com_Printf("TIKI_ValidateSkelFrame: no such frame %d in anim %d for '%s'\n", frame, anim, tiki->name);
		return NULL;
	}
	return TIKI_SkanFrame(h, frame);
}

// Never longer than the bone limit, and never through a parent that is no
// bone, whatever the skeleton says.
int TIKI_GetBoneDependencies(skelHeader_t *skel, int bone, int *out)
{
	// Lists the bone itself first and its root last. If bone 5 has parent 2, 2 has parent 0 and 0
	// has parent -1, out holds 5, 2, 0 and the result is 3. out needs room for TIKI_MAX_BONES
	// entries, and a bone out of range gives 0.
	int count = 0;
	while (bone >= 0 && bone < skel->numBones && count < TIKI_MAX_BONES) {
		out[count++] = bone;
		bone = TIKI_SkelBones(skel)[bone].parent;
	}
	return count;
}

// ---------------------------------------------------------------------------
// Skeletal pose

// One animation channel (legs or torso), its frames checked once.
struct tikiChannel_t {
	// When false, cur is NULL and the channel must not be handed to TIKI_BoneLocal.
	bool active;
	skelAnimFrame_t *cur;
	skelAnimFrame_t *old;  // NULL: no blend with an old frame
	// The weight of old: 0 is the current pose alone, 1 the old one alone.
	float backlerp;
	skelAnimFrame_t *cross;  // NULL: no cross-blend
	// Runs the other way from backlerp: 1 keeps the pose blended so far, 0 gives the cross pose
	// alone.
	float crossLerp;
};

// invalid is set when the channel is active but its current frame is not.
static tikiChannel_t TIKI_Channel(dtiki_s *tiki, int active, int anim, int frame, int oldanim, int oldframe,
                                  float backlerp, int crossAnim, int crossFrame, float crossLerp, bool *invalid)
{
	// Starts zeroed, so an early return hands back an inactive channel without frames.
	tikiChannel_t ch{};
	if (!active) {
		return ch;
	}
	ch.cur = TIKI_ValidateSkelFrame(tiki, anim, frame);
	if (!ch.cur) {
		*invalid = true;
		return ch;
	}
	ch.active = true;
	// An old weight of 0 leaves the current pose as it is.
	if (backlerp > 0 && !(oldanim == anim && oldframe == frame)) {
		// An old frame that fails its check leaves old NULL, and the channel plays unblended.
		// invalid is not set for it.
		ch.old = TIKI_ValidateSkelFrame(tiki, oldanim, oldframe);
		ch.backlerp = backlerp;
	}
	// A negative weight switches the cross-blend off, which is why callers without one pass -1. 0
	// would not do, as it stands for the cross frame in full.
	if (crossLerp >= 0) {
		ch.cross = TIKI_ValidateSkelFrame(tiki, crossAnim, crossFrame);
		ch.crossLerp = crossLerp;
	}
	return ch;
}

static void TIKI_BoneQuat(const skelAnimFrame_t *f, int bone, quat_t q)
{
	for (int i = 0; i < 4; i++) {
		q[i] = f->bones[bone].quat[i] * SKEL_QUAT_SCALE;
	}
}

static void TIKI_BoneOffset(const skelAnimFrame_t *f, int bone, vec3_t o)
{
	for (int i = 0; i < 3; i++) {
		o[i] = f->bones[bone].offset[i] * SKEL_OFFSET_SCALE;
	}
}

// Works out the bone's rotation q and offset o relative to its parent. The current frame is
// blended with the old one first, and that result with the cross frame, so the order matters. ch
// must be active, as cur is read without a test.
static void TIKI_BoneLocal(const tikiChannel_t &ch, int bone, quat_t q, vec3_t o)
{
	TIKI_BoneQuat(ch.cur, bone, q);
	TIKI_BoneOffset(ch.cur, bone, o);
	if (ch.old) {
		quat_t oq, cq;
		vec3_t oo;
		TIKI_BoneQuat(ch.old, bone, oq);
		TIKI_BoneOffset(ch.old, bone, oo);
		// q is both an input and the output of the blend, so the current rotation is set aside
		// first.
		Vector4Copy(q, cq);
		SlerpQuaternion(oq, cq, 1.0f - ch.backlerp, q);
		for (int i = 0; i < 3; i++) {
			// With backlerp 0.25, an old offset of 8 and a current one of 4 give 8 * 0.25 + 4 *
			// 0.75 = 5. The rotation above uses the same weights.
			o[i] = oo[i] * ch.backlerp + o[i] * (1.0f - ch.backlerp);
		}
	}
	if (ch.cross) {
		quat_t xq, bq;
		vec3_t xo;
		TIKI_BoneQuat(ch.cross, bone, xq);
		TIKI_BoneOffset(ch.cross, bone, xo);
		Vector4Copy(q, bq);
		SlerpQuaternion(xq, bq, ch.crossLerp, q);
		for (int i = 0; i < 3; i++) {
			// Going on from an offset of 5, a cross offset of 1 with crossLerp 0.75 gives 1 * 0.25
			// + 5 * 0.75 = 4.
			o[i] = xo[i] * (1.0f - ch.crossLerp) + o[i] * ch.crossLerp;
		}
	}
}

// Turns the composed rotation r by the controllers assigned to this bone. Either array may be NULL
// for no controllers; otherwise both need TIKI_NUM_BONE_CONTROLLERS entries. Slots that name the
// same bone build on one another in slot order.
static void TIKI_ApplyControllers(int bone, const int *bone_tag, const float (*bone_quat)[4], quat_t r)
{
	if (!bone_tag || !bone_quat) {
		return;
	}
	for (int s = 0; s < TIKI_NUM_BONE_CONTROLLERS; s++) {
		if (bone_tag[s] == bone) {
			quat_t out;
			TIKI_QuatMul(r, bone_quat[s], out);
			Vector4Copy(out, r);
		}
	}
}

// Composes the chain from the root down to the tag bone.
static orientation_t TIKI_SkelPose(dtiki_s *tiki, skelHeader_t *skel, int tag, float scale, const int *bone_tag,
                                   const float (*bone_quat)[4], const tikiChannel_t &legs, const tikiChannel_t &torso)
{
	// Past this test at least one channel is active, so the choice made per bone below cannot land
	// on an inactive one.
	if (!legs.active && !torso.active) {
		return TIKI_Identity();
	}
	int chain[TIKI_MAX_BONES];
	const int n = TIKI_GetBoneDependencies(skel, tag, chain);
	if (!n) {
		return TIKI_Identity();
	}
	quat_t r = {0, 0, 0, 1};
	vec3_t origin = {0, 0, 0};
	// Holds the rotation of the bone handled last, which is the parent of the next one. The first
	// pass sets it at its end and does not read it.
	mat3_t m;
	// The chain lists the tag bone first, so it is walked backwards: a bone can be placed only
	// once its parent's rotation is known.
	for (int i = n - 1; i >= 0; i--) {
		const int bone = chain[i];
		// With both channels active, bones marked channel 1 follow the legs and the others the
		// torso. A channel that is active alone drives the whole chain.
		const bool useLegs = legs.active && (!torso.active || TIKI_SkelBones(skel)[bone].channel == 1);
		quat_t q;
		vec3_t o;
		TIKI_BoneLocal(useLegs ? legs : torso, bone, q, o);
		// The root has no parent to be turned by, so its pose is taken as it is, moved by the
		// model's origin.
		if (i == n - 1) {
			Vector4Copy(q, r);
			VectorAdd(o, tiki->origin, origin);
		} else {
			vec3_t moved;
			// The offset is given in the parent's axes, so the parent's matrix turns it before it
			// is added.
			MatrixTransformVector(o, m, moved);
			VectorAdd(origin, moved, origin);
			quat_t composed;
			TIKI_QuatMul(q, r, composed);
			Vector4Copy(composed, r);
		}
		// Applied once the bone's position is fixed and before m is built. The controller thus
		// turns this bone and swings the bones below it, but does not move this bone itself.
		TIKI_ApplyControllers(bone, bone_tag, bone_quat, r);
		QuatToMat(r, m);
	}
	orientation_t result;
	// Scaling once at the end covers the model's origin and the bone offsets alike.
	VectorScale(origin, scale * tiki->scale, result.origin);
	memcpy(result.axis, m, sizeof(m));
	return result;
}

// ---------------------------------------------------------------------------
// Tag queries

// The vertex model's tag record at a frame, or NULL after the report.
static orientation_t *TIKI_VertexTagFrame(dtiki_s *tiki, int anim, int frame, int tag, const char *frameMessage)
{
	// anim must be in range and tag not negative. tag is tested against the TAN's own numTags, and
	// a miss there gives NULL without a report.
	tikiHeader_t *h = TIKI_TagTan(tiki, anim);
	if (!h || tag >= h->numTags) {
		return NULL;
	}
	if (frame < 0 || frame >= h->numFrames) {
		// frameMessage must take frame, anim and the model's name in this order.
		TIKI_Error(frameMessage, frame, anim, tiki->name);
		return NULL;
	}
	return &TIKI_TanTag(h, tag)->frames[frame];
}

// The range checks both tag queries share; NULL when the caller answers zero.
static dtiki_s *TIKI_TagCheck(tikiHandle_t handle, int anim, int tag)
{
	// The reports name TIKI_Tag_Orientation even when the call came through
	// TIKI_Tag_OrientationEx.
	dtiki_s *tiki = TIKI_GetTiki(handle);
	if (!tiki) {
		return NULL;
	}
	if (tag < 0 || tag >= tiki->num_tags) {
		TIKI_Error("TIKI_Tag_Orientation: Tag %d out of range for %s.\n", tag, tiki->name);
		return NULL;
	}
	if (anim < 0 || anim >= tiki->num_anims) {
		TIKI_Error("TIKI_Tag_Orientation: anim %d out of range for %s.\n", anim, tiki->name);
		return NULL;
	}
	return tiki;
}

static orientation_t TIKI_VertexTagOrientation(dtiki_s *tiki, int anim, int frame, int tag, float scale)
{
	// Stays zero, axes included, when there is no record for the tag.
	orientation_t result{};
	const orientation_t *t =
	    TIKI_VertexTagFrame(tiki, anim, frame, tag, "TIKI_Tag_Orientation: frame %d out of range for anim %d in %s.\n");
	if (!t) {
		return result;
	}
	for (int i = 0; i < 3; i++) {
		// The model's origin is added before the scaling: a tag at 2 with tiki->origin 1, scale 2
		// and tiki->scale 0.5 ends at 3 * 2 * 0.5 = 3.
		result.origin[i] = (t->origin[i] + tiki->origin[i]) * scale * tiki->scale;
	}
	memcpy(result.axis, t->axis, sizeof(result.axis));
	return result;
}

orientation_t TIKI_Tag_Orientation(tikiHandle_t handle, int anim, int frame, int tag, float scale, int *bone_tag,
                                   float (*bone_quat)[4])
{
	dtiki_s *tiki = TIKI_TagCheck(handle, anim, tag);
	if (!tiki) {
		return orientation_t{};
	}
	if (tiki->skel_handle < 0) {
		return TIKI_VertexTagOrientation(tiki, anim, frame, tag, scale);
	}
	skelHeader_t *skel = TIKI_TagSkel(tiki);
	if (!skel) {
		Com_Printf("TIKI_Tag_Orientation : NULL skelmodel.\n");
		return orientation_t{};
	}
	bool invalid = false;
	// The -1 weights switch off both blends. invalid need not be read: a bad frame leaves the legs
	// inactive, and TIKI_SkelPose then answers the identity.
	const tikiChannel_t legs = TIKI_Channel(tiki, 1, anim, frame, anim, frame, -1, 0, 0, -1, &invalid);
	const tikiChannel_t torso{};
	return TIKI_SkelPose(tiki, skel, tag, scale, bone_tag, bone_quat, legs, torso);
}

// Adds blending with an old frame and a torso channel for skeletal models; a vertex model uses
// anim and frame alone. anim must be in range even when anim_active is 0, because TIKI_TagCheck
// tests it first.
orientation_t TIKI_Tag_OrientationEx(tikiHandle_t handle, int anim, int frame, int tag, float scale, int *bone_tag,
                                     float (*bone_quat)[4], int oldanim, int oldframe, float backlerp,
                                     int anim_active, int torso_active, int torso_anim, int torso_frame,
                                     int torso_oldanim, int torso_oldframe, float torso_backlerp)
{
	dtiki_s *tiki = TIKI_TagCheck(handle, anim, tag);
	if (!tiki) {
		return orientation_t{};
	}
	if (tiki->skel_handle < 0) {
		return TIKI_VertexTagOrientation(tiki, anim, frame, tag, scale);
	}
	skelHeader_t *skel = TIKI_TagSkel(tiki);
	if (!skel) {
		Com_Printf("TIKI_Tag_Orientation : NULL skelmodel.\n");
		return TIKI_Identity();
	}
	// A current frame that is no frame drops its animation.
	bool invalid = false;
	const tikiChannel_t legs =
	    TIKI_Channel(tiki, anim_active, anim, frame, oldanim, oldframe, backlerp, 0, 0, -1, &invalid);
	// If one channel is dropped for a bad frame, the other poses the whole chain; if neither is
	// left, the answer is the identity.
	const tikiChannel_t torso = TIKI_Channel(tiki, torso_active, torso_anim, torso_frame, torso_oldanim,
	                                         torso_oldframe, torso_backlerp, 0, 0, -1, &invalid);
	return TIKI_SkelPose(tiki, skel, tag, scale, bone_tag, bone_quat, legs, torso);
}

orientation_t TIKI_Tag_NamedOrientation(tikiHandle_t handle, int anim, int frame, float scale, const char *tagName,
                                        int *bone_tag, float (*bone_quat)[4])
{
	// An unknown name gives -1, which TIKI_TagCheck then reports as out of range, and the answer
	// is all zeros.
	const int tag = TIKI_Tag_NameToNum(handle, tagName);
	// The trailing constants mean no old frame (backlerp 0), legs active and torso inactive.
	return TIKI_Tag_OrientationEx(handle, anim, frame, tag, scale, bone_tag, bone_quat, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0);
}

// ---------------------------------------------------------------------------
// Render entities

static orientation_t TIKI_Tag_LerpOrientationSkel(dtiki_s *tiki, const refEntity_t *p, int tag)
{
	skelHeader_t *skel = TIKI_TagSkel(tiki);
	if (!skel) {
		Com_Printf("TIKI_Tag_Orientation : NULL skelmodel.\n");
		return TIKI_Identity();
	}
	bool invalid = false;
	const tikiChannel_t legs = TIKI_Channel(tiki, p->anim_active, p->anim, p->frame, p->oldanim, p->oldframe,
	                                        p->backlerp, p->crossblend_anim, p->crossblend_frame,
	                                        p->crossblend_lerp, &invalid);
	const tikiChannel_t torso = TIKI_Channel(tiki, p->torso_active, p->torso_anim, p->torso_frame, p->torso_oldanim,
	                                         p->torso_oldframe, p->torso_backlerp, p->torso_crossblend_anim,
	                                         p->torso_crossblend_frame, p->torso_crossblend_lerp, &invalid);
	// Stricter than TIKI_Tag_OrientationEx: a bad current frame in one active channel gives the
	// identity even if the other channel is good. Bad old or cross frames just lose their blend.
	if (invalid) {
		return TIKI_Identity();
	}
	return TIKI_SkelPose(tiki, skel, tag, p->scale, p->bone_tag, p->bone_quat, legs, torso);
}

static orientation_t TIKI_Tag_LerpOrientationVertex(dtiki_s *tiki, const refEntity_t *p, int tag)
{
	const orientation_t *cur = TIKI_VertexTagFrame(tiki, p->anim, p->frame, tag,
	                                               "TIKI_Tag_LerpOrientation: frame %d out of range for anim %d in %s.\n");
	if (!cur) {
		return TIKI_Identity();
	}
	// Needed before the next lookup, which indexes the animation without a range check. A usable
	// oldanim is demanded even when backlerp is 0.
	if (p->oldanim < 0 || p->oldanim >= tiki->num_anims || !TIKI_TagTan(tiki, p->oldanim)) {
		TIKI_Error("TIKI_Tag_LerpOrientation: oldanim %d out of range for %s.\n", p->oldanim, tiki->name);
		return TIKI_Identity();
	}
	const orientation_t *old = TIKI_VertexTagFrame(
	    tiki, p->oldanim, p->oldframe, tag, "TIKI_Tag_LerpOrientation: oldframe %d out of range for anim %d in %s.\n");
	if (!old) {
		return TIKI_Identity();
	}
	const float b = p->backlerp;
	const float s = p->scale * tiki->scale;
	orientation_t result;
	for (int i = 0; i < 3; i++) {
		// With b at 0.25, an old origin of 10 and a current one of 2 mix to 2.5 + 1.5 = 4. The
		// model's origin is then added, and s scales the sum.
		result.origin[i] = s * (b * old->origin[i] + (1.0f - b) * cur->origin[i] + tiki->origin[i]);
	}
	for (int k = 0; k < 3; k++) {
		for (int i = 0; i < 3; i++) {
			result.axis[k][i] = b * old->axis[k][i] + (1.0f - b) * cur->axis[k][i];
		}
		// Mixing two different unit vectors gives one shorter than 1, so the length is restored.
		VectorNormalize(result.axis[k]);
	}
	return result;
}

orientation_t TIKI_Tag_LerpOrientation(tikiHandle_t handle, refEntity_t *ent, int tag)
{
	dtiki_s *tiki = TIKI_GetTiki(handle);
	if (!tiki) {
		return TIKI_Identity();
	}
	if (tag < 0 || tag >= tiki->num_tags) {
		TIKI_Error("TIKI_Tag_LerpOrientation: Tag %d out of range for %s.\n", tag, tiki->name);
		return TIKI_Identity();
	}
	if (ent->anim < 0 || ent->anim >= tiki->num_anims) {
		TIKI_Error("TIKI_Tag_LerpOrientation: anim %d out of range for %s.\n", ent->anim, tiki->name);
		return TIKI_Identity();
	}
	// The image of the current animation picks the path here, not skel_handle as in
	// TIKI_Tag_Orientation.
	if (TIKI_IsSkelAnim(tiki, ent->anim)) {
		return TIKI_Tag_LerpOrientationSkel(tiki, ent, tag);
	}
	if (TIKI_TagTan(tiki, ent->anim)) {
		return TIKI_Tag_LerpOrientationVertex(tiki, ent, tag);
	}
	return TIKI_Identity();
}

// ---------------------------------------------------------------------------
// Ray test

int TIKI_RayTriangleIntersect(float *start, float *dir, unsigned short *xyz, int *tri, float epsilon, float *t)
{
	// The Möller-Trumbore test, for front faces. t is written on a hit alone and may be negative
	// when the triangle lies behind start, so the caller must test it.
	vec3_t c[3];
	for (int k = 0; k < 3; k++) {
		// A vertex takes four shorts, of which the first three are its packed position: vertex 5
		// begins at short 20.
		const unsigned short *v = xyz + 4 * tri[k];
		VectorSet(c[k], v[0], v[1], v[2]);
	}
	vec3_t e1, e2, p, s, q;
	VectorSubtract(c[1], c[0], e1);
	VectorSubtract(c[2], c[0], e2);
	CrossProduct(dir, e2, p);
	const float det = DotProduct(e1, p);
	if (det < 0.0001f) {
		return 0;  // back faces and parallel rays
	}
	VectorSubtract(start, c[0], s);
	// u and v stay multiplied by det, so the division waits until a hit is certain. For corners
	// (0,0,0), (10,0,0), (0,10,0), start (2,3,5) and dir (0,0,-1), det is 100, u is 20, v is 30
	// and t is 500 / 100 = 5.
	const float u = DotProduct(s, p);
	if (u < -epsilon || u > det + epsilon) {
		return 0;
	}
	CrossProduct(s, e1, q);
	const float v = DotProduct(dir, q);
	if (v < -epsilon || u + v > det + 2 * epsilon) {
		return 0;
	}
	*t = DotProduct(e2, q) / det;
	return 1;
}

// One result shared by the calls: a later hit overwrites it, so the caller must read or copy it
// before asking again.
static tikiRayResult_t tikiRayResult;

tikiRayResult_t *TIKI_RayIntersect(tikiHandle_t handle, int anim, int frame, float scale, float *origin,
                                   float (*axis)[3], float *start, float *end, unsigned char *surfaceFlags,
                                   float radius)
{
	dtiki_s *tiki = TIKI_GetTiki(handle);
	if (!tiki) {
		return NULL;
	}
	if (anim < 0 || anim >= tiki->num_anims) {
		TIKI_Error("TIKI_RayIntersect: Anim %d out of range for %s.\n", anim, tiki->name);
		return NULL;
	}
	tikiHeader_t *h = TIKI_TagTan(tiki, anim);
	if (!h) {
		return NULL;  // skeletal models are not tested
	}
	if (frame < 0 || frame >= h->numFrames) {
		TIKI_Error("TIKI_RayIntersect: Frame %d out of range for %s.\n", frame, tiki->name);
		return NULL;
	}

	// Into model space.
	mat3_t axisT;
	// The transpose undoes the rotation only if axis is orthonormal, so sizes must come in through
	// scale and not through axis.
	TransposeMatrix(axis, axisT);
	vec3_t s, e, mstart, mend, dir;
	VectorSubtract(start, origin, s);
	VectorSubtract(end, origin, e);
	MatrixTransformVector(s, axisT, mstart);
	MatrixTransformVector(e, axisT, mend);
	VectorSubtract(mend, mstart, dir);
	VectorNormalize(dir);
	const int rayLat = NormalToLatLong(dir) & 0xFF;

	// Into packed vertex units. A frame flat along an axis has a scale of 0
	// there: every vertex packs to 0 on it, so any scale maps the ray alike.
	const tikiFrame_t *f = TIKI_TanFrame(h, frame);
	vec3_t vscale, voffset, packScale, pstart, pend, pdir;
	for (int i = 0; i < 3; i++) {
		// A packed coordinate v lies at v * vscale + voffset in model space, and the ray goes
		// through the inverse. With vscale 0.5 and voffset 10, 14 becomes (14 - 10) / 0.5 = 8.
		vscale[i] = scale * f->scale[i] * tiki->scale;
		voffset[i] = scale * tiki->scale * (f->offset[i] + tiki->origin[i]);
		packScale[i] = vscale[i] != 0 ? vscale[i] : 1.0f;
		pstart[i] = (mstart[i] - voffset[i]) / packScale[i];
		pend[i] = (mend[i] - voffset[i]) / packScale[i];
	}
	// The triangles are tested in packed units, where the ray runs along the
	// packed direction: per-axis scales make it differ from the model one.
	VectorSubtract(pend, pstart, pdir);
	VectorNormalize(pdir);
	const float vlen = VectorLength(vscale);
	// radius has to be brought into packed units like the ray, here by the length of vscale. A
	// length of 0 gives no slack, which avoids a division by zero.
	const float epsilon = vlen > 0 ? radius / vlen : 0;

	struct candidate_t {
		int surface;
		int *tri;
		unsigned short *xyz;
	};
	std::vector<candidate_t> candidates;
	std::vector<byte> marks;  // sized by each surface: no vertex count is too large
	tikiSurface_t *surf = TIKI_TanFirstSurface(h);
	// The limit of 1024 candidates holds for the surfaces together; triangles after it are not
	// tested.
	for (int i = 0; i < h->numSurfaces && candidates.size() < 1024; i++, surf = TIKI_TanNextSurface(surf)) {
		// surfaceFlags may be NULL, for no hidden surfaces. Otherwise it is indexed by the TAN's
		// surface number and needs an entry for each.
		if (surfaceFlags && (surfaceFlags[i] & TIKI_SURF_NODRAW)) {
			continue;
		}
		// The vertices are stored frame after frame: with 100 a frame, frame 3 starts at vertex
		// 300. The cast makes the product a size_t, so it does not overflow an int.
		tikiXyzNormal_t *verts = (tikiXyzNormal_t *)((byte *)surf + surf->ofsXyzNormals) + (size_t)frame * surf->numVerts;
		marks.assign(surf->numVerts, 0);
		for (int v = 0; v < surf->numVerts; v++) {
			// With rayLat 100, a normal byte of 150 gives -50 and is marked, while 170 gives -70
			// and is not.
			const int diff = rayLat - (verts[v].normal & 0xFF);
			marks[v] = diff >= -62 && diff <= 63;
		}
		int *tris = (int *)((byte *)surf + surf->ofsTriangles);
		for (int t = 0; t < surf->numTriangles && candidates.size() < 1024; t++) {
			int *tri = tris + 3 * t;
			// The marks are 0 or 1, so the sum counts them: two marked corners out of three are
			// enough for the exact test.
			if (marks[tri[0]] + marks[tri[1]] + marks[tri[2]] >= 2) {
				candidates.push_back({i, tri, (unsigned short *)verts});
			}
		}
	}

	// The vector no longer grows from here on, so best may point into it.
	const candidate_t *best = NULL;
	float bestT = 0;
	for (const candidate_t &c : candidates) {
		float t;
		// A negative t lies behind the start. The nearest hit wins, and on a tie the earlier
		// candidate stays.
		if (TIKI_RayTriangleIntersect(pstart, pdir, c.xyz, c.tri, epsilon, &t) && t >= 0 && (!best || t < bestT)) {
			best = &c;
			bestT = t;
		}
	}
	if (!best) {
		return NULL;
	}

	tikiRayResult_t *r = &tikiRayResult;
	r->hit = 1;
	r->surface = best->surface;
	// The surface number comes from the TAN and may lie beyond the model's own table, in which
	// case the multiplier is 0.
	r->damage_multiplier = best->surface < tiki->num_surfaces ? TIKI_Surfaces(tiki)[best->surface].damage_multiplier : 0;
	// The position reported is the centre of the triangle, not the point where the ray crosses it.
	// Corners at 0, 30 and 60 on an axis give 30.
	vec3_t centre = {0, 0, 0};
	for (int k = 0; k < 3; k++) {
		const unsigned short *v = best->xyz + 4 * best->tri[k];
		for (int i = 0; i < 3; i++) {
			centre[i] += (v[i] * vscale[i] + voffset[i]) / 3.0f;
		}
	}
	// Back to world space in the reverse order of the way in: rotate first, then add the origin.
	MatrixTransformVector(centre, axis, r->position);
	VectorAdd(r->position, origin, r->position);
	vec3_t back;
	// The normal reported is the ray's direction turned round, whichever way the triangle faces.
	VectorNegate(dir, back);
	MatrixTransformVector(back, axis, r->normal);
	return r;
}
