// Skeletal TIKI models in the front end: each body channel (legs, torso)
// is posed from up to three animation frames, controllers turn chosen
// bones, and the hierarchy carries every bone into model space in the
// scene's shared bone buffer.
#include <cstring>

#include "renderer/tr_model.h"

namespace {

// A validated frame with the bone count of its file: a skeleton may hold
// more bones than an animation made for another one.
struct SkelPose {
	// Null means that no usable file was found; callers test this rather than a separate result.
	skelAnimFrame_t *frame = nullptr;
	int numBones = 0;
};

// Repairs bad numbers in the entity itself by falling back to animation 0 or frame 0. Only a
// missing file, or one of the wrong kind, leaves the pose empty.
SkelPose ValidatePose(model_t *model, dtiki_s *tiki, int *anim, short *frame)
{
	SkelPose pose;
	if (*anim < 0 || *anim >= tiki->num_anims) {
		ri.Printf(PRINT_DEVELOPER, "R_AddSkelSurfaces: no such anim %d for '%s'\n", *anim, model->name);
		*anim = 0;
		*frame = 0;
	}
	const tikiAnimHandle_t handle = tiki->num_anims > 0 ? TIKI_Anim(tiki, *anim)->anim_handle : -1;
	skelAnimHeader_t *file = handle >= 0 ? (skelAnimHeader_t *)ri.TIKI_GetAnim(handle) : nullptr;
	if (!file || file->ident != TIKI_SKEL_ANIM_IDENT) {
		ri.Printf(PRINT_DEVELOPER, "R_AddSkelSurfaces: couldn't get anim %d in '%s'\n", *anim, model->name);
		return pose;
	}
	if (*frame < 0 || *frame >= file->numFrames) {
		ri.Printf(PRINT_DEVELOPER, "R_AddSkelSurfaces: no such frame %d in anim %d for '%s'\n", *frame, *anim,
		          model->name);
		*frame = 0;
	}
	pose.frame = TIKI_SkanFrame(file, *frame);
	pose.numBones = file->numBones;
	return pose;
}

// A bone the animation lacks gets no rotation and no offset, so it simply sits on its parent. The
// matrix isn't set here.
void BoneOf(const SkelPose &pose, int bone, skelBone_t *out)
{
	if (bone < pose.numBones) {
		R_GetBone(bone, pose.frame, 0, out);
		return;
	}
	out->quat[0] = out->quat[1] = out->quat[2] = 0;
	out->quat[3] = 1;
	VectorClear(out->offset);
}

// The poses of one channel and their weights.
struct Channel {
	// front is the share of current against old, t is the rest, and w is the share of that mix
	// against cross. The defaults describe a single unblended pose.
	SkelPose current, old, cross;
	int poses = 0;
	float front = 1, t = 0, w = 0;
};

void SetupChannel(Channel *c, float backlerp, float crossLerp)
{
	// Blending with the old frame needs lerping switched on and an old frame that exists and
	// differs from the current one.
	c->t = r_lerpmodels->integer && c->old.frame && c->old.frame != c->current.frame ? backlerp : 0;
	c->front = 1 - c->t;
	c->poses = c->t != 0 ? 2 : 1;
	// A negative crossLerp means no crossfade, so zero is still a real weight: the cross pose
	// alone.
	if (crossLerp < 0 || !c->cross.frame) {
		return;
	}
	c->w = crossLerp;
	if (c->t != 0) {
		c->poses = 3;
	} else {
		// With only current and cross to mix, cross takes the old pose's place so that the
		// two-pose path serves both cases. A crossLerp of 0.7 gives current 0.7 and cross 0.3.
		c->old = c->cross;
		c->front = c->w;
		c->t = 1 - c->w;
		c->poses = 2;
	}
}

// Mixes old with current first, then that result with cross. For offsets, backlerp 0.25 and
// crossLerp 0.8 give current 0.6, old 0.2 and cross 0.2. The result is still relative to the
// parent.
void PoseBone(const Channel &c, int bone, skelBone_t *out)
{
	skelBone_t cur, old, cross;
	BoneOf(c.current, bone, &cur);
	if (c.poses == 1) {
		Vector4Copy(cur.quat, out->quat);
		VectorCopy(cur.offset, out->offset);
		return;
	}
	BoneOf(c.old, bone, &old);
	quat_t q;
	SlerpQuaternion(old.quat, cur.quat, c.front, q);
	vec3_t offset;
	for (int i = 0; i < 3; i++) {
		offset[i] = c.t * old.offset[i] + c.front * cur.offset[i];
	}
	if (c.poses == 2) {
		Vector4Copy(q, out->quat);
		VectorCopy(offset, out->offset);
		return;
	}
	BoneOf(c.cross, bone, &cross);
	SlerpQuaternion(cross.quat, q, c.w, out->quat);
	for (int i = 0; i < 3; i++) {
		out->offset[i] = (1 - c.w) * cross.offset[i] + c.w * offset[i];
	}
}

void PoseChannel(const Channel &c, const skelHeader_t *skel, skelBone_t *bones, bool legs, bool bothActive)
{
	const skelBoneDef_t *defs = TIKI_SkelBones((skelHeader_t *)skel);
	for (int b = 0; b < skel->numBones; b++) {
		// With both channels active, legs take the bones of channel 1 and the torso takes the
		// others, so each bone is written once. A channel on its own poses the whole skeleton,
		// leaving no slot with an earlier entity's data.
		if (bothActive && (defs[b].channel == 1) != legs) {
			continue;
		}
		PoseBone(c, b, &bones[b]);
	}
}

void Controller(const refEntity_t &e, const int *marks, int b, skelBone_t *bone)
{
	// Marks hold the controller slot plus one, so 0 can mean none. Bones past the marks array
	// can't be controlled.
	const int mark = b < TIKI_MAX_BONES ? marks[b] : 0;
	if (mark) {
		QuatMult(bone->quat, e.bone_quat[mark - 1], bone->quat);
	}
}

// Works in place and needs every parent to stand before its children, since a child reads its
// parent's finished rotation, matrix and offset.
void PoseHierarchy(const refEntity_t &e, const skelHeader_t *skel, skelBone_t *bones, const int *marks,
                   const vec3_t originOffset)
{
	const skelBoneDef_t *defs = TIKI_SkelBones((skelHeader_t *)skel);
	for (int b = 0; b < skel->numBones; b++) {
		skelBone_t &bone = bones[b];
		const int parent = defs[b].parent;
		if (parent < 0) {
			Controller(e, marks, b, &bone);
			// Only roots take the model's offset; the other bones inherit it through their
			// parents.
			VectorAdd(bone.offset, originOffset, bone.offset);
		} else {
			const skelBone_t &p = bones[parent];
			QuatMult(bone.quat, p.quat, bone.quat);
			vec3_t moved;
			MatrixTransformVector(bone.offset, p.matrix, moved);
			VectorAdd(p.offset, moved, bone.offset);
			// Applied after the parent's rotation and after the offset is placed, so a controller
			// turns the bone and what hangs from it without moving the bone itself.
			Controller(e, marks, b, &bone);
		}
		// Must follow the controller, as children and the skinning both read this matrix.
		QuatToMat(bone.quat, bone.matrix);
	}
}

}  // namespace

skelAnimFrame_t *R_ValidateSkelFrame(model_t *model, dtiki_s *tiki, int *anim, short *frame)
{
	return ValidatePose(model, tiki, anim, frame).frame;
}

void R_AddSkelSurfaces(renderEntity_t *ent, model_t *model, dtiki_s *tiki, int personal)
{
	refEntity_t &e = ent->e;
	if (!e.anim_active && !e.torso_active) {
		ri.Printf(PRINT_DEVELOPER, "R_AddSkelSurfaces: model '%s' with no torso or leg anim set\n", model->name);
		return;
	}
	skelHeader_t *skel = TIKI_GetSkel(tiki->skel_handle);
	if (!skel) {
		ri.Printf(PRINT_DEVELOPER, "R_AddSkelSurfaces: couldn't get skel model in '%s'\n", model->name);
		return;
	}
	// Checked before anything is posed: an entity that doesn't fit is dropped whole, and the
	// buffer index stays where it was.
	if (TIKI_Skel_boneindex + skel->numBones > MAX_SKELBONES) {
		ri.Printf(PRINT_DEVELOPER, "R_AddSkelSurfaces: too many skeleton models visible on '%s'\n", model->name);
		return;
	}
	const float scale = tiki->scale * e.scale;
	vec3_t originOffset;
	VectorScale(tiki->origin, scale, originOffset);

	Channel legs, torso;
	const SkelPose *cullNow = nullptr, *cullOld = nullptr;
	if (e.anim_active) {
		legs.current = ValidatePose(model, tiki, &e.anim, &e.frame);
		// Without a current pose the entity isn't drawn. A missing old or cross pose only switches
		// off its own blend in SetupChannel.
		if (!legs.current.frame) {
			return;
		}
		legs.old = ValidatePose(model, tiki, &e.oldanim, &e.oldframe);
		cullNow = &legs.current;
		cullOld = &legs.old;
	}
	if (e.torso_active) {
		torso.current = ValidatePose(model, tiki, &e.torso_anim, &e.torso_frame);
		if (!torso.current.frame) {
			return;
		}
		torso.old = ValidatePose(model, tiki, &e.torso_oldanim, &e.torso_oldframe);
		torso.cross = ValidatePose(model, tiki, &e.torso_crossblend_anim, &e.torso_crossblend_frame);
		// The legs supply the culling bounds when they are active; the torso does so only when it
		// is alone.
		if (!e.anim_active) {
			cullNow = &torso.current;
			cullOld = &torso.old;
		}
	}
	const skelAnimFrame_t *now = cullNow->frame;
	const skelAnimFrame_t *old = cullOld->frame ? cullOld->frame : now;
	if (R_CullTikiBounds(ent, scale, originOffset, now->mins, now->maxs, now->radius, old->mins, old->maxs,
	                     old->radius, now == old) == CULL_OUTSIDE) {
		return;
	}
	// These point to skeletal frames despite the cast, so they must not be read as vertex frames.
	// The old one may be null.
	e.oldFrameData = (tikiFrame_t *)cullOld->frame;
	e.frameData = (tikiFrame_t *)now;

	vec3_t point;
	VectorAdd(e.origin, originOffset, point);
	const float radius = scale * now->radius;
	ent->lodpercentage[tr.viewParms.isPortal ? 1 : 0] = R_TikiCalcLod(point, tiki, radius);
	const int fogNum = R_CalcFogNum(point, radius);

	// Marks live for this entity only: a mark on a bone this skeleton lacks
	// must not turn a later entity's bone.
	int marks[TIKI_MAX_BONES] = {};
	const int markable = skel->numBones < TIKI_MAX_BONES ? skel->numBones : TIKI_MAX_BONES;
	if (e.useBoneControllers) {
		for (int s = 0; s < TIKI_NUM_BONE_CONTROLLERS; s++) {
			const int bone = e.bone_tag[s];
			if (bone >= 0 && bone < markable) {
				// If two controller slots name the same bone, the later slot wins.
				marks[bone] = s + 1;
			}
		}
	}

	skelBone_t *bones = &TIKI_Skel_Bones[TIKI_Skel_boneindex];
	const bool both = e.anim_active && e.torso_active;
	if (e.anim_active) {
		legs.cross = ValidatePose(model, tiki, &e.crossblend_anim, &e.crossblend_frame);
		SetupChannel(&legs, e.backlerp, e.crossblend_lerp);
		PoseChannel(legs, skel, bones, true, both);
	}
	if (e.torso_active) {
		SetupChannel(&torso, e.torso_backlerp, e.torso_crossblend_lerp);
		PoseChannel(torso, skel, bones, false, both);
	}
	// Runs once both channels have filled in their bones, because a bone's parent may belong to
	// the other channel.
	PoseHierarchy(e, skel, bones, marks, originOffset);

	const dtikisurface_t *ds = TIKI_Surfaces(tiki);
	skelSurface_t *surf = TIKI_SkelFirstSurface(skel);
	const int count = tiki->num_surfaces < skel->numSurfaces ? tiki->num_surfaces : skel->numSurfaces;
	for (int i = 0; i < count; i++, surf = TIKI_SkelNextSurface(surf)) {
		if (i < NUM_ENTITY_SURFACES && (e.surfaces[i] & TIKI_SURF_NODRAW)) {
			continue;
		}
		// The surface in the loaded file serves as its own draw record, so its ident is
		// overwritten with the type the back end dispatches on, and no ring slot is needed.
		surf->ident = SF_SKELMESH;
		R_AddTikiModelSurface((drawSurfType_t *)surf, ent, &ds[i], i, fogNum, personal);
	}
	e.tikiData = tiki;
	// Stored before the index moves on, so it names this entity's first slot. Culled entities
	// returned earlier and use up no bones.
	e.firstBone = TIKI_Skel_boneindex;
	TIKI_Skel_boneindex += skel->numBones;
	R_TikiPosed();
	R_ShowTikiLod(ent, 1);
}
