// Read-only questions about a loaded model: animations, frames, surfaces,
// tags and commands. Every query is safe with a bad handle or index: it
// reports and answers its "none" value.
#include <algorithm>

#include "common/common.h"
#include "world/tiki_local.h"

// ---------------------------------------------------------------------------
// Shared checks

static dtikianim_t *TIKI_CheckAnim(dtiki_s *tiki, int anim, const char *who)
{
	// The animation queries below rely on this range check before TIKI_Anim indexes the model. who
	// carries the public query's name, so the report points at the call that was made and not at
	// this helper.
	if (anim < 0 || anim >= tiki->num_anims) {
		TIKI_Error("%s: Anim %d out of range for %s.\n", who, anim, tiki->name);
		return NULL;
	}
	return TIKI_Anim(tiki, anim);
}

// The image of an animation: a TAN header (tan set) or a SKAN header.
struct tikiImage_t {
	// At most one of the two pointers is set; both NULL means that there is no image.
	tikiHeader_t *tan;
	skelAnimHeader_t *skan;
	// Without an image this is 0, so a loop over the frames makes no pass and needs no test of its
	// own.
	int numFrames() const { return tan ? tan->numFrames : skan ? skan->numFrames : 0; }
};

// Tells the two formats apart by the first int of the image: TIKI_IDENT makes it a TAN, and
// whatever else stands there is read as a SKAN. Callers go by which pointer is set.
static tikiImage_t TIKI_AnimImage(dtikianim_t *anim)
{
	void *image = TIKI_GetAnim(anim->anim_handle);
	// An animation without an image is not reported here; the caller falls through to its own
	// answer for nothing.
	if (!image) {
		return {NULL, NULL};
	}
	if (*(int *)image == TIKI_IDENT) {
		return {(tikiHeader_t *)image, NULL};
	}
	return {NULL, (skelAnimHeader_t *)image};
}

// The frame's image when frame lies within the animation, else NULL after
// the report.
static tikiImage_t TIKI_CheckFrame(dtiki_s *tiki, dtikianim_t *anim, int frame, const char *message)
{
	tikiImage_t img = TIKI_AnimImage(anim);
	// A missing image is passed on silently, which sets it apart from a frame out of range.
	if (!img.tan && !img.skan) {
		return img;
	}
	// With 10 frames, 9 passes and 10 is reported. message must take the frame as %d and then the
	// model's name as %s, in that order.
	if (frame < 0 || frame >= img.numFrames()) {
		TIKI_Error(message, frame, tiki->name);
		return {NULL, NULL};
	}
	return img;
}

// The skeleton image of a skeletal model, without a report when missing.
static skelHeader_t *TIKI_ModelSkel(dtiki_s *tiki)
{
	// The handle is an index into tikiSkelCache, so it is bounded on both sides before the slot is
	// read. An empty slot gives NULL as well.
	const int h = tiki->skel_handle;
	if (h < 0 || h >= TIKI_MAX_SKELS || !tikiSkelCache[h].data) {
		return NULL;
	}
	return (skelHeader_t *)tikiSkelCache[h].data;
}

// ---------------------------------------------------------------------------
// The model

const char *TIKI_NameForNum(tikiHandle_t handle)
{
	dtiki_s *tiki = TIKI_GetTiki(handle);
	return tiki ? tiki->name : NULL;
}

int TIKI_NumAnims(tikiHandle_t handle)
{
	dtiki_s *tiki = TIKI_GetTiki(handle);
	return tiki ? tiki->num_anims : 0;
}

int TIKI_NumSurfaces(tikiHandle_t handle)
{
	dtiki_s *tiki = TIKI_GetTiki(handle);
	return tiki ? tiki->num_surfaces : 0;
}

int TIKI_NumTags(tikiHandle_t handle)
{
	dtiki_s *tiki = TIKI_GetTiki(handle);
	return tiki ? tiki->num_tags : 0;
}

// The caller's scale and the model's own multiply: a stored maximum of 10 with tiki->scale 0.5 and
// scale 3 gives 15. tiki->origin is not added to the corners.
void TIKI_CalculateBounds(tikiHandle_t handle, float scale, vec3_t mins, vec3_t maxs)
{
	dtiki_s *tiki = TIKI_GetTiki(handle);
	if (!tiki) {
		// Cleared so that the caller reads an empty box and not leftovers.
		VectorClear(mins);
		VectorClear(maxs);
		return;
	}
	VectorScale(tiki->mins, tiki->scale * scale, mins);
	VectorScale(tiki->maxs, tiki->scale * scale, maxs);
}

// The radius is returned as stored, with no factor applied here, while TIKI_Frame_Radius
// multiplies by tiki->scale.
float TIKI_GlobalRadius(tikiHandle_t handle)
{
	dtiki_s *tiki = TIKI_GetTiki(handle);
	return tiki ? tiki->radius : 0;
}

// Copies the server or the client command list of the model into out. The result is 1 once the
// list has been walked, even if it was empty, and 0 for a bad handle or when out runs full. In the
// full case out still holds the TIKI_MAX_COMMANDS commands copied before.
static int TIKI_InitCommands(tikiHandle_t handle, tiki_cmd_t *out, bool server)
{
	// Done before the handle is looked up, so out reads as empty on the early return too.
	out->num_cmds = 0;
	dtiki_s *tiki = TIKI_GetTiki(handle);
	if (!tiki) {
		return 0;
	}
	dtikicmd_t *cmds = server ? TIKI_ServerInitCmds(tiki) : TIKI_ClientInitCmds(tiki);
	const int count = server ? tiki->num_server_initcmds : tiki->num_client_initcmds;
	for (int i = 0; i < count; i++) {
		// Such a command is left out as a whole, while TIKI_FrameCommands keeps it and cuts its
		// arguments. Testing this before the room check means that it takes up no slot.
		if (cmds[i].num_args > TIKI_MAX_CMD_ARGS) {
			TIKI_Error(server ? "TIKI_InitCommands_Server: Too many args for cmd in %s\n"
			                  : "TIKI_InitCommands_Client: Too many args for cmd in %s\n",
			           tiki->name);
			continue;
		}
		if (out->num_cmds >= TIKI_MAX_COMMANDS) {
			TIKI_Error(server ? "TIKI_InitCommands_Server: Too many cmds for %s\n"
			                  : "TIKI_InitCommands_Client: Too many cmds for %s.\n",
			           tiki->name);
			return 0;
		}
		// num_cmds falls behind i once a command has been skipped, so the two must not be
		// exchanged.
		tiki_singlecmd_t *cmd = &out->cmds[out->num_cmds++];
		cmd->num_args = cmds[i].num_args;
		for (int a = 0; a < cmd->num_args; a++) {
			cmd->args[a] = TIKI_CmdArg(&cmds[i], a);
		}
	}
	return 1;
}

int TIKI_InitCommands_Server(tikiHandle_t handle, tiki_cmd_t *out)
{
	return TIKI_InitCommands(handle, out, true);
}

int TIKI_InitCommands_Client(tikiHandle_t handle, tiki_cmd_t *out)
{
	return TIKI_InitCommands(handle, out, false);
}

// ---------------------------------------------------------------------------
// Animations

const char *TIKI_Anim_NameForNum(tikiHandle_t handle, int anim)
{
	dtiki_s *tiki = TIKI_GetTiki(handle);
	dtikianim_t *a = tiki ? TIKI_CheckAnim(tiki, anim, "TIKI_Anim_NameForNum") : NULL;
	return a ? a->alias : NULL;
}

// Linear search for the first alias that equals name as a whole, ignoring case. An unknown or NULL
// name gives -1 without a report.
int TIKI_Anim_NumForName(tikiHandle_t handle, const char *name)
{
	dtiki_s *tiki = TIKI_GetTiki(handle);
	if (!tiki || !name) {
		return -1;
	}
	for (int i = 0; i < tiki->num_anims; i++) {
		if (!Q_stricmp(TIKI_Anim(tiki, i)->alias, name)) {
			return i;
		}
	}
	return -1;
}

// Picks among the animations whose alias starts with prefix, ignoring case, with a chance in
// proportion to their weight. The matches are gathered first with their weights, then a random
// share of the total is used up weight by weight. The answer is -1 for a bad handle, a NULL or
// empty prefix, or no match.
int TIKI_Anim_Random(tikiHandle_t handle, const char *prefix)
{
	dtiki_s *tiki = TIKI_GetTiki(handle);
	if (!tiki || !prefix || !prefix[0]) {
		return -1;
	}
	const int n = (int)strlen(prefix);
	// The loop stops at 16 matches, so those further on in the list cannot be picked.
	int candidates[16];
	float weights[16];
	int count = 0;
	float total = 0;
	for (int i = 0; i < tiki->num_anims && count < 16; i++) {
		const dtikianim_t *anim = TIKI_Anim(tiki, i);
		const int c = Q_stricmpn(anim->alias, prefix, n);
		if (c > 0) {
			break;  // the aliases are sorted: no later one can match
		}
		// alias[n] is read only when the first n characters matched, so it is at worst the
		// terminator. For the prefix "idle", "idle2" is a match and "idle_long" is not.
		if (c < 0 || anim->alias[n] == '_') {
			continue;
		}
		candidates[count] = i;
		weights[count] = anim->weight;
		total += anim->weight;
		count++;
	}
	if (!count) {
		return -1;
	}
	// Take weights 1 and 3 and r at 2.5: the first leaves 1.5 and the second leaves -1.5, so the
	// second is picked. If the weights are all 0, r is 0 and the first match wins.
	float r = (float)Q_SysRand() * total * 4.656613e-10f;
	for (int i = 0; i < count; i++) {
		r -= weights[i];
		if (r <= 0) {
			return candidates[i];
		}
	}
	return candidates[count - 1];  // rounding left a little over
}

int TIKI_Anim_NumFrames(tikiHandle_t handle, int anim)
{
	dtiki_s *tiki = TIKI_GetTiki(handle);
	dtikianim_t *a = tiki ? TIKI_CheckAnim(tiki, anim, "TIKI_Anim_NumFrames") : NULL;
	return a ? TIKI_AnimImage(a).numFrames() : 0;
}

// The duration is the image's stored totalTime, not a sum over the frames; 0 also stands for a
// missing image.
float TIKI_Anim_Time(tikiHandle_t handle, int anim)
{
	dtiki_s *tiki = TIKI_GetTiki(handle);
	dtikianim_t *a = tiki ? TIKI_CheckAnim(tiki, anim, "TIKI_Anim_Time") : NULL;
	if (!a) {
		return 0;
	}
	const tikiImage_t img = TIKI_AnimImage(a);
	return img.tan ? img.tan->totalTime : img.skan ? img.skan->totalTime : 0;
}

// Gives the stored movement of the whole animation times tiki->scale. delta is cleared first, so a
// failed check and a missing image both answer zero.
void TIKI_Anim_Delta(tikiHandle_t handle, int anim, vec3_t delta)
{
	VectorClear(delta);
	dtiki_s *tiki = TIKI_GetTiki(handle);
	dtikianim_t *a = tiki ? TIKI_CheckAnim(tiki, anim, "TIKI_Anim_Delta") : NULL;
	if (!a) {
		return;
	}
	const tikiImage_t img = TIKI_AnimImage(a);
	if (img.tan) {
		VectorScale(img.tan->totalDelta, tiki->scale, delta);
	} else if (img.skan) {
		VectorScale(img.skan->totalDelta, tiki->scale, delta);
	}
}

// Adds up the size of the movement frame by frame and axis by axis, so steps back and forth do not
// cancel. Frame deltas of 2 and -3 along x give 5 before tiki->scale, where a plain sum would give
// -1.
void TIKI_Anim_AbsoluteDelta(tikiHandle_t handle, int anim, vec3_t delta)
{
	VectorClear(delta);
	dtiki_s *tiki = TIKI_GetTiki(handle);
	dtikianim_t *a = tiki ? TIKI_CheckAnim(tiki, anim, "TIKI_Anim_AbsoluteDelta") : NULL;
	if (!a) {
		return;
	}
	const tikiImage_t img = TIKI_AnimImage(a);
	for (int f = 0; f < img.numFrames(); f++) {
		const float *d = img.tan ? TIKI_TanFrame(img.tan, f)->delta : TIKI_SkanFrame(img.skan, f)->delta;
		for (int i = 0; i < 3; i++) {
			delta[i] += std::fabs(d[i]);
		}
	}
	VectorScale(delta, tiki->scale, delta);
}

int TIKI_Anim_Flags(tikiHandle_t handle, int anim)
{
	dtiki_s *tiki = TIKI_GetTiki(handle);
	dtikianim_t *a = tiki ? TIKI_CheckAnim(tiki, anim, "TIKI_Anim_Flags") : NULL;
	return a ? a->flags : 0;
}

// Looks at the count alone; whether a command fires on a given frame is for
// TIKI_Frame_Commands_Server to say.
int TIKI_Anim_HasServerCommands(tikiHandle_t handle, int anim)
{
	dtiki_s *tiki = TIKI_GetTiki(handle);
	dtikianim_t *a = tiki ? TIKI_CheckAnim(tiki, anim, "TIKI_Anim_HasServerCommands") : NULL;
	return a && a->num_server_cmds > 0;
}

int TIKI_Anim_HasClientCommands(tikiHandle_t handle, int anim)
{
	dtiki_s *tiki = TIKI_GetTiki(handle);
	dtikianim_t *a = tiki ? TIKI_CheckAnim(tiki, anim, "TIKI_Anim_HasClientCommands") : NULL;
	return a && a->num_client_cmds > 0;
}

int TIKI_Anim_CrossblendTime(tikiHandle_t handle, int anim)
{
	dtiki_s *tiki = TIKI_GetTiki(handle);
	dtikianim_t *a = tiki ? TIKI_CheckAnim(tiki, anim, "TIKI_Anim_CrossblendTime") : NULL;
	return a ? a->crossblend : 0;
}

// ---------------------------------------------------------------------------
// Frames

static int TIKI_FrameCommands(tikiHandle_t handle, int anim, int frame, tiki_cmd_t *out, bool server)
{
	// Emptied before the checks, so a bad handle or animation leaves no commands in out.
	out->num_cmds = 0;
	dtiki_s *tiki = TIKI_GetTiki(handle);
	dtikianim_t *a = tiki ? TIKI_CheckAnim(tiki, anim, server ? "TIKI_Frame_Commands_Server"
	                                                          : "TIKI_Frame_Commands_Client")
	                      : NULL;
	if (!a) {
		return 0;
	}
	dtikicmd_t *cmds = server ? TIKI_AnimServerCmds(a) : TIKI_AnimClientCmds(a);
	const int count = server ? a->num_server_cmds : a->num_client_cmds;
	for (int i = 0; i < count; i++) {
		// frame is not compared with the animation's length. A negative frame matches just the
		// commands stored with that very number.
		const bool fires = cmds[i].frame_num == frame || (cmds[i].frame_num == TIKI_FRAME_EVERY && frame >= 0);
		if (!fires) {
			continue;
		}
		// One more command fires than out can hold: the result is 0, though the commands copied
		// before it stay in out.
		if (out->num_cmds >= TIKI_MAX_COMMANDS) {
			TIKI_Error(server ? "TIKI_Frame_Commands_Server: Too many cmds for anim %d frame %d in %s.\n"
			                  : "TIKI_Frame_Commands_Client: Too many cmds for anim %d frame %d for %s.\n",
			           anim, frame, tiki->name);
			return 0;
		}
		tiki_singlecmd_t *cmd = &out->cmds[out->num_cmds++];
		// Arguments beyond the limit are cut, which keeps the copy loop inside cmd->args.
		cmd->num_args = std::min(cmds[i].num_args, TIKI_MAX_CMD_ARGS);
		for (int k = 0; k < cmd->num_args; k++) {
			cmd->args[k] = TIKI_CmdArg(&cmds[i], k);
		}
	}
	// Unlike TIKI_InitCommands, a walk that found nothing to copy answers 0.
	return out->num_cmds > 0;
}

int TIKI_Frame_Commands_Server(tikiHandle_t handle, int anim, int frame, tiki_cmd_t *out)
{
	return TIKI_FrameCommands(handle, anim, frame, out, true);
}

int TIKI_Frame_Commands_Client(tikiHandle_t handle, int anim, int frame, tiki_cmd_t *out)
{
	return TIKI_FrameCommands(handle, anim, frame, out, false);
}

void TIKI_Frame_Delta(tikiHandle_t handle, int anim, int frame, vec3_t delta)
{
	VectorClear(delta);
	dtiki_s *tiki = TIKI_GetTiki(handle);
	dtikianim_t *a = tiki ? TIKI_CheckAnim(tiki, anim, "TIKI_Frame_Delta") : NULL;
	if (!a) {
		return;
	}
	// A bad frame is reported inside the check; both pointers are then NULL and delta stays zero.
	const tikiImage_t img = TIKI_CheckFrame(tiki, a, frame, "TIKI_Frame_Delta: Frame %d out of range for %s.\n");
	if (img.tan) {
		VectorScale(TIKI_TanFrame(img.tan, frame)->delta, tiki->scale, delta);
	} else if (img.skan) {
		VectorScale(TIKI_SkanFrame(img.skan, frame)->delta, tiki->scale, delta);
	}
}

// A TAN stores a duration for each frame, a SKAN one for the whole animation. A frame number
// outside a SKAN is therefore not reported and gets the common frameTime, while a TAN answers 0
// after a report.
float TIKI_Frame_Time(tikiHandle_t handle, int anim, int frame)
{
	dtiki_s *tiki = TIKI_GetTiki(handle);
	dtikianim_t *a = tiki ? TIKI_CheckAnim(tiki, anim, "TIKI_Frame_Time") : NULL;
	if (!a) {
		return 0;
	}
	const tikiImage_t whole = TIKI_AnimImage(a);
	if (whole.skan) {
		return whole.skan->frameTime;  // every frame lasts as long
	}
	const tikiImage_t img = TIKI_CheckFrame(tiki, a, frame, "TIKI_Frame_Time: Frame %d out of range %s.\n");
	return img.tan ? TIKI_TanFrame(img.tan, frame)->frametime : 0;
}

float TIKI_Frame_Radius(tikiHandle_t handle, int anim, int frame)
{
	dtiki_s *tiki = TIKI_GetTiki(handle);
	dtikianim_t *a = tiki ? TIKI_CheckAnim(tiki, anim, "TIKI_Frame_Radius") : NULL;
	if (!a) {
		return 0;
	}
	const tikiImage_t img = TIKI_CheckFrame(tiki, a, frame, "TIKI_Frame_Radius: Frame %d out of range for %s.\n");
	if (img.tan) {
		return TIKI_TanFrame(img.tan, frame)->radius * tiki->scale;
	}
	return img.skan ? TIKI_SkanFrame(img.skan, frame)->radius * tiki->scale : 0;
}

// Scales the box of a single frame by both tiki->scale and scale. If the handle, animation, image
// or frame is bad, mins and maxs keep what the caller put there, whereas TIKI_CalculateBounds
// clears them.
void TIKI_Frame_Bounds(tikiHandle_t handle, int anim, int frame, float scale, vec3_t mins, vec3_t maxs)
{
	dtiki_s *tiki = TIKI_GetTiki(handle);
	dtikianim_t *a = tiki ? TIKI_CheckAnim(tiki, anim, "TIKI_Frame_Bounds") : NULL;
	if (!a) {
		return;
	}
	const tikiImage_t img = TIKI_CheckFrame(tiki, a, frame, "TIKI_Frame_Bounds: Frame %d out of range for %s.\n");
	const float *lo, *hi;
	// The corners are picked first, so that one scaling loop serves both formats.
	if (img.tan) {
		lo = TIKI_TanFrame(img.tan, frame)->mins;
		hi = TIKI_TanFrame(img.tan, frame)->maxs;
	} else if (img.skan) {
		lo = TIKI_SkanFrame(img.skan, frame)->mins;
		hi = TIKI_SkanFrame(img.skan, frame)->maxs;
	} else {
		return;
	}
	for (int i = 0; i < 3; i++) {
		mins[i] = lo[i] * tiki->scale * scale;
		maxs[i] = hi[i] * tiki->scale * scale;
	}
}

// ---------------------------------------------------------------------------
// Surfaces

static dtikisurface_t *TIKI_CheckSurface(dtiki_s *tiki, int surface, const char *who)
{
	// With 4 surfaces, 0 to 3 pass. The result points into the array TIKI_Surfaces gives and is
	// not a copy.
	if (surface < 0 || surface >= tiki->num_surfaces) {
		TIKI_Error("%s: Surface %d out of range for %s.\n", who, surface, tiki->name);
		return NULL;
	}
	return &TIKI_Surfaces(tiki)[surface];
}

// Case is ignored, and of two surfaces with the same name the lower number wins.
int TIKI_Surface_NameToNum(tikiHandle_t handle, const char *name)
{
	dtiki_s *tiki = TIKI_GetTiki(handle);
	if (!tiki || !name) {
		return -1;
	}
	for (int i = 0; i < tiki->num_surfaces; i++) {
		if (!Q_stricmp(TIKI_Surfaces(tiki)[i].name, name)) {
			return i;
		}
	}
	return -1;
}

const char *TIKI_Surface_NumToName(tikiHandle_t handle, int surface)
{
	dtiki_s *tiki = TIKI_GetTiki(handle);
	dtikisurface_t *s = tiki ? TIKI_CheckSurface(tiki, surface, "TIKI_Surface_NumToName") : NULL;
	return s ? s->name : NULL;
}

// 0 is also the answer for a bad handle or surface, so it cannot be told from a stored multiplier
// of 0.
float TIKI_Surface_DamageMultiplier(tikiHandle_t handle, int surface)
{
	dtiki_s *tiki = TIKI_GetTiki(handle);
	dtikisurface_t *s = tiki ? TIKI_CheckSurface(tiki, surface, "TIKI_Surface_DamageMultiplier") : NULL;
	return s ? s->damage_multiplier : 0;
}

int TIKI_Surface_Flags(tikiHandle_t handle, int surface)
{
	dtiki_s *tiki = TIKI_GetTiki(handle);
	// Reported under the damage multiplier's name: the message callers know.
	dtikisurface_t *s = tiki ? TIKI_CheckSurface(tiki, surface, "TIKI_Surface_DamageMultiplier") : NULL;
	return s ? s->flags : 0;
}

int TIKI_Surface_NumSkins(tikiHandle_t handle, int surface)
{
	dtiki_s *tiki = TIKI_GetTiki(handle);
	dtikisurface_t *s = tiki ? TIKI_CheckSurface(tiki, surface, "TIKI_Surface_NumSkins") : NULL;
	return s ? s->num_skins : 0;
}

// ---------------------------------------------------------------------------
// Tags

// The tag block of a vertex model's tag, from the first animation in alias
// order, or NULL.
static tikiTag_t *TIKI_VertexTag(dtiki_s *tiki, int tag)
{
	// Animation 0 is looked up without a range check below, so there must be one.
	if (!tiki->num_anims) {
		return NULL;
	}
	// The first animation's TAN speaks for the whole model here. If it has no TAN image, no tag is
	// found.
	const tikiImage_t img = TIKI_AnimImage(TIKI_Anim(tiki, 0));
	if (!img.tan || tag < 0 || tag >= img.tan->numTags) {
		return NULL;
	}
	return TIKI_TanTag(img.tan, tag);
}

// skel_handle decides what the number means: a bone of the skeleton when it is 0 or more,
// otherwise a tag of the vertex animation. Names are compared without regard to case.
int TIKI_Tag_NameToNum(tikiHandle_t handle, const char *name)
{
	dtiki_s *tiki = TIKI_GetTiki(handle);
	if (!tiki || !name) {
		return -1;
	}
	if (tiki->skel_handle >= 0) {
		skelHeader_t *skel = TIKI_ModelSkel(tiki);
		// The handle promises a skeleton but its image is absent. The query ends here and does not
		// fall back to vertex tags.
		if (!skel) {
			Com_Printf("TIKI_Tag_NameToNum : NULL skelmodel.\n");
			return -1;
		}
		for (int i = 0; i < skel->numBones; i++) {
			if (!Q_stricmp(TIKI_SkelBones(skel)[i].name, name)) {
				return i;
			}
		}
		return -1;
	}
	for (int i = 0; i < tiki->num_tags; i++) {
		const tikiTag_t *t = TIKI_VertexTag(tiki, i);
		// t is NULL for numbers past the TAN's own numTags, which may be smaller than the model's
		// num_tags.
		if (t && !Q_stricmp(t->name, name)) {
			return i;
		}
	}
	return -1;
}

const char *TIKI_Tag_NumToName(tikiHandle_t handle, int tag)
{
	dtiki_s *tiki = TIKI_GetTiki(handle);
	if (!tiki) {
		return NULL;
	}
	if (tag < 0 || tag >= tiki->num_tags) {
		TIKI_Error("TIKI_Tag_NumToName: Tag %d out of range for %s.\n", tag, tiki->name);
		return NULL;
	}
	if (tiki->skel_handle >= 0) {
		skelHeader_t *skel = TIKI_ModelSkel(tiki);
		if (!skel) {
			Com_Printf("TIKI_Tag_NumToName: NULL skelmodel.\n");
			return NULL;
		}
		// num_tags was checked above, but the bone table has numBones entries. With 20 tags and 18
		// bones, tag 19 gives NULL without a report.
		return tag < skel->numBones ? TIKI_SkelBones(skel)[tag].name : NULL;
	}
	const tikiTag_t *t = TIKI_VertexTag(tiki, tag);
	return t ? t->name : NULL;
}
