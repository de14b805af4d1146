// What the module does with a snapshot: server commands, prediction of the
// local player, the entities and sounds of the scene, the HUD and the
// snapshot dump.
#include "cg_local.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#define CG_MASK_PLAYERSOLID (CONTENTS_SOLID | CONTENTS_PLAYERCLIP | CONTENTS_BODY)
#define CG_SOLID_BMODEL 0xffffff  // the packed solid of a brush entity

void CG_ProcessServerCommands(int latest)
{
	while (cg.processedCommand < latest) {
		cg.processedCommand++;
		if (!cgi.GetServerCommand(cg.processedCommand)) {
			continue;
		}
		const char *command = cgi.Cmd_Argv(0);
		if (!strcmp(command, "cs")) {
			cgi.GetGameState(&cg.gameState);
		} else if (!strcmp(command, "print")) {
			cgi.Printf("%s", cgi.Cmd_Argv(1));
		}
	}
}

//
// Prediction
//

// The clip model of a solid entity of the snapshot: a brush entity's own
// (doors), or a box from the packed size the server sends of any other
// (the room's models, other players); 0 for one that is not solid.
static clipHandle_t CG_ClipModel(const entityState_t &e, vec3_t angles)
{
	VectorCopy(e.angles, angles);
	if (e.solid == CG_SOLID_BMODEL) {
		return e.modelindex > 0 && e.modelindex < MAX_MODELS ? cg.clipModels[e.modelindex] : 0;
	}
	if (!e.solid || e.number == cg.snap.ps.clientNum) {
		return 0;
	}
	// The server's boxes do not turn with their entity.
	VectorClear(angles);
	vec3_t mins, maxs;
	IntegerToBoundingBox(e.solid, mins, maxs);
	return cgi.CM_TempBoxModel(mins, maxs, CONTENTS_BODY);
}

// Traces against the world and every solid entity of the snapshot.
static void CG_Trace(trace_t *result, const vec3_t start, const vec3_t mins, const vec3_t maxs, const vec3_t end,
                     int passEntityNum, int contentMask, int capsule)
{
	(void)passEntityNum;
	cgi.CM_BoxTrace(result, start, end, mins, maxs, 0, contentMask, capsule);
	result->entityNum = result->fraction < 1.0f ? ENTITYNUM_WORLD : ENTITYNUM_NONE;
	for (int i = 0; i < cg.snap.numEntities; i++) {
		const entityState_t &e = cg.snap.entities[i];
		vec3_t angles;
		const clipHandle_t model = CG_ClipModel(e, angles);
		if (!model) {
			continue;
		}
		trace_t tr;
		cgi.CM_TransformedBoxTrace(&tr, start, end, mins, maxs, model, contentMask, e.origin, angles, capsule);
		if (tr.allsolid || tr.fraction < result->fraction) {
			tr.entityNum = e.number;
			*result = tr;
		} else if (tr.startsolid) {
			result->startsolid = 1;
		}
	}
}

static int CG_PointContents(const vec3_t point, int passEntityNum)
{
	(void)passEntityNum;
	int contents = cgi.CM_PointContents(point, 0);
	for (int i = 0; i < cg.snap.numEntities; i++) {
		const entityState_t &e = cg.snap.entities[i];
		if (e.solid == CG_SOLID_BMODEL && e.modelindex > 0 && e.modelindex < MAX_MODELS &&
		    cg.clipModels[e.modelindex]) {
			contents |= cgi.CM_TransformedPointContents(point, cg.clipModels[e.modelindex], e.origin, e.angles);
		}
	}
	return contents;
}

// Replays the commands the server has not yet answered on the snapshot's
// player state.
void CG_PredictPlayer(void)
{
	cg.predicted = cg.snap.ps;
	const int current = cgi.GetCurrentCmdNumber();
	for (int n = current - CG_CMD_BACKUP + 1; n <= current; n++) {
		usercmd_t cmd;
		if (!cgi.GetUserCmd(n, &cmd) || cmd.serverTime <= cg.predicted.commandTime) {
			continue;
		}
		pmove_t pm;
		memset(&pm, 0, sizeof(pm));
		pm.ps = &cg.predicted;
		pm.cmd = cmd;
		pm.tracemask = CG_MASK_PLAYERSOLID;
		pm.trace = CG_Trace;
		pm.pointcontents = CG_PointContents;
		Pmove(&pm);
	}
	// The view turns with the newest command even when it is not run (one
	// not later than the last, which the movement code leaves): its angles
	// are the player's now.
	usercmd_t newest;
	if (cgi.GetUserCmd(current, &newest)) {
		cg.lastCmd = newest;
	}
}

//
// The scene
//

// Plays an animation of a TIKI model on the client's clock, looping, with
// the frame in hand blended towards the next one: the server sends which
// animation runs, not how far it has got.
static void CG_AnimationFrames(tikiHandle_t tiki, int anim, int time, refEntity_t *ent)
{
	const int frames = cgi.TIKI_Anim_NumFrames(tiki, anim);
	if (frames <= 0) {
		return;
	}
	double total = 0;
	for (int f = 0; f < frames; f++) {
		const float t = cgi.TIKI_Frame_Time(tiki, anim, f);
		total += t > 0 ? t : 0;
	}
	if (!(total > 0)) {
		return;  // a still animation stays on its first frame
	}
	double at = fmod((double)time * 0.001, total);
	if (at < 0) {
		at += total;
	}
	for (int f = 0; f < frames; f++) {
		const float length = cgi.TIKI_Frame_Time(tiki, anim, f);
		if (length <= 0) {
			continue;
		}
		if (at < length || f == frames - 1) {
			const float through = at < length ? (float)(at / length) : 1.0f;
			ent->oldframe = (short)f;
			ent->frame = (short)((f + 1) % frames);
			ent->backlerp = 1.0f - through;
			return;
		}
		at -= length;
	}
}

// What a TIKI entity needs from the module before the renderer poses it:
// its animation on the whole body, no torso channel and no cross-blend,
// and the light sphere, with which TIKI models are lit.
static void CG_SetTikiEntity(tikiHandle_t tiki, const entityState_t &e, int time, refEntity_t *ent)
{
	ent->crossblend_lerp = -1;
	ent->torso_crossblend_lerp = -1;
	ent->renderfx |= RENDERFX_LIGHTING_SPHERE;
	const int anims = cgi.TIKI_NumAnims(tiki);
	if (anims <= 0) {
		return;
	}
	const int anim = e.anim >= 0 && e.anim < anims ? e.anim : 0;
	ent->anim = ent->oldanim = anim;
	ent->anim_active = 1;
	CG_AnimationFrames(tiki, anim, time, ent);
}

// The loop table holds this frame's loops only: a loop whose entity has left
// the snapshot stops, and the table never fills up.
static void CG_AddEntitySounds(const entityState_t &e)
{
	const vec3_t still = {0, 0, 0};
	if (e.loopSound > 0 && e.loopSound < MAX_SOUNDS && cg.sounds[e.loopSound]) {
		cgi.S_AddLoopingSound(e.origin, still, cg.sounds[e.loopSound], e.loopSoundVolume, e.loopSoundMinDist);
	}
	cgi.S_UpdateEntity(e.number, e.origin, still, 0);
}

void CG_AddEntities(int time)
{
	cgi.S_ClearLoopingSounds();
	for (int i = 0; i < cg.snap.numEntities; i++) {
		const entityState_t &e = cg.snap.entities[i];
		if (e.number == cg.snap.ps.clientNum) {
			continue;  // the local player is the view
		}
		// A speaker has a sound and no model.
		CG_AddEntitySounds(e);
		refEntity_t ent;
		memset(&ent, 0, sizeof(ent));
		if (e.eType == ET_MIRROR) {
			// A camera point equal to the origin makes the portal a mirror.
			ent.reType = RT_PORTALSURFACE;
			ent.entityNumber = e.number;
			memcpy(ent.origin, e.origin, sizeof(ent.origin));
			memcpy(ent.oldorigin, e.origin, sizeof(ent.oldorigin));
			cgi.AddRefEntityToScene(&ent);
			continue;
		}
		const bool player = e.number < 64 && e.modelindex == 0;
		const bool known = e.modelindex > 0 && e.modelindex < MAX_MODELS;
		ent.hModel = player ? cg.bodyModel : (known ? cg.models[e.modelindex] : 0);
		if (!ent.hModel) {
			continue;
		}
		ent.reType = RT_MODEL;
		// The state's render effects are the renderer's own bits.
		ent.renderfx = e.renderfx;
		ent.entityNumber = e.number;
		ent.scale = e.scale;
		ent.shaderRGBA[0] = ent.shaderRGBA[1] = ent.shaderRGBA[2] = ent.shaderRGBA[3] = 255;
		for (int b = 0; b < 5; b++) {
			ent.bone_tag[b] = -1;
		}
		memcpy(ent.origin, e.origin, sizeof(ent.origin));
		memcpy(ent.oldorigin, e.origin, sizeof(ent.oldorigin));
		memcpy(ent.lightingOrigin, e.origin, sizeof(ent.lightingOrigin));
		AnglesToAxis(e.angles, ent.axis);
		const tikiHandle_t tiki = player ? cg.bodyTiki : cg.tikis[e.modelindex];
		if (tiki >= 0) {
			CG_SetTikiEntity(tiki, e, time, &ent);
		}
		cgi.AddRefEntityToScene(&ent);
	}

	// The player's own entity is never in the snapshot's list; without this
	// the sound system takes it for gone and cuts every sound it started.
	const vec3_t still = {0, 0, 0};
	cgi.S_UpdateEntity(cg.snap.ps.clientNum, cg.snap.ps.origin, still, 0);

	vec3_t eye, axis[3];
	CG_ViewEye(eye, axis);
	cgi.S_Respatialize(cg.snap.ps.clientNum, eye, axis);
}

// The predicted eye; the view angles are the command's plus the server's
// delta. Its axes are forward, left and up, as the renderer and the listener
// take them: a right-hand second axis mirrors the view, and back-face culling
// then drops every world face.
void CG_PredictedEye(vec3_t eye, vec3_t axis[3])
{
	eye[0] = cg.predicted.origin[0];
	eye[1] = cg.predicted.origin[1];
	eye[2] = cg.predicted.origin[2] + (float)cg.predicted.viewheight;
	vec3_t angles;
	for (int i = 0; i < 3; i++) {
		angles[i] = (float)((cg.lastCmd.angles[i] + cg.predicted.delta_angles[i]) & 65535) * (360.0f / 65536.0f);
	}
	AnglesToAxis(angles, axis);
}

// While a demo plays the eye is the recorded player's, as the snapshot holds
// it: the viewer's own commands neither move nor turn it.
void CG_ViewEye(vec3_t eye, vec3_t axis[3])
{
	if (!cg.demoPlaying) {
		CG_PredictedEye(eye, axis);
		return;
	}
	const playerState_t &ps = cg.snap.ps;
	eye[0] = ps.origin[0];
	eye[1] = ps.origin[1];
	eye[2] = ps.origin[2] + (float)ps.viewheight;
	AnglesToAxis(ps.viewangles, axis);
}

// The world and the entities added this frame, seen from the view's eye
// over the whole window, with the areas the snapshot hides.
void CG_RenderView(int time)
{
	glconfig_t config;
	memset(&config, 0, sizeof(config));
	cgi.GetGlconfig(&config);
	if (config.vidWidth <= 0 || config.vidHeight <= 0) {
		return;
	}
	refSceneDef_t view;
	memset(&view, 0, sizeof(view));
	view.width = config.vidWidth;
	view.height = config.vidHeight;
	view.fov_x = CG_FOV_X;
	// The vertical angle that keeps square pixels at the window's shape.
	const float across = (float)view.width / tanf(view.fov_x * (float)(M_PI / 360));
	view.fov_y = atanf((float)view.height / across) * (float)(360 / M_PI);
	CG_ViewEye(view.vieworg, view.viewaxis);
	view.time = time;
	static_assert(sizeof(view.areamask) == sizeof(cg.snap.areamask), "the snapshot's mask is the scene's");
	memcpy(view.areamask, cg.snap.areamask, sizeof(view.areamask));
	// The world's portal sky shows what is seen from the sky origin, turned
	// by its angles.
	for (int i = 0; i < cg.snap.numEntities; i++) {
		const entityState_t &e = cg.snap.entities[i];
		if (e.renderfx & CG_RENDERFX_SKYORIGIN) {
			view.sky_portal = 1;
			view.sky_alpha = e.alpha;
			memcpy(view.sky_origin, e.origin, sizeof(view.sky_origin));
			AnglesToAxis(e.angles, view.sky_axis);
			break;
		}
	}
	cgi.RenderScene(&view);
}

void CG_PlaySounds(const snapshot_t &snap)
{
	for (int i = 0; i < snap.numSounds && i < MAX_SERVER_SOUNDS; i++) {
		const serverSound_t &s = snap.sounds[i];
		if (s.stop) {
			cgi.S_StopSound(s.entnum, s.channel);
			continue;
		}
		if (s.soundIndex > 0 && s.soundIndex < MAX_SOUNDS && cg.sounds[s.soundIndex]) {
			cgi.S_StartSound(s.origin, s.entnum, s.channel, cg.sounds[s.soundIndex], s.volume, s.minDist);
		}
	}
}

//
// The HUD and the dump
//

void CG_Draw2D(void)
{
	if (!cg.haveSnap) {
		return;
	}
	const float frame[4] = {0, 0, 0, 0.6f}, bar[4] = {0.8f, 0.1f, 0.1f, 1};
	const int health = cg.snap.ps.stats[0] < 0 ? 0 : cg.snap.ps.stats[0] > 100 ? 100 : cg.snap.ps.stats[0];
	cgi.SetColor(frame);
	cgi.DrawBox(8, 8, 104, 16);
	cgi.SetColor(bar);
	cgi.DrawBox(10, 10, (float)health, 12);
	cgi.SetColor(nullptr);
}

void CG_DumpSnap(void)
{
	if (!cg.haveSnap) {
		cgi.Printf("No snapshot.\n");
		return;
	}
	cgi.Printf("snapshot %i: time %i, %i entities\n", cg.latestSnapshotNum, cg.snap.serverTime,
	           cg.snap.numEntities);
	for (int i = 0; i < cg.snap.numEntities; i++) {
		const entityState_t &e = cg.snap.entities[i];
		cgi.Printf("  %i parent %i at %.2f %.2f %.2f\n", e.number, e.parent, e.origin[0], e.origin[1], e.origin[2]);
	}
	cgi.Printf("predicted origin: %.2f %.2f %.2f\n", cg.predicted.origin[0], cg.predicted.origin[1],
	           cg.predicted.origin[2]);
	cgi.Printf("server origin: %.2f %.2f %.2f\n", cg.snap.ps.origin[0], cg.snap.ps.origin[1], cg.snap.ps.origin[2]);
	// The angles read back from the axes the view is drawn with.
	vec3_t eye, axis[3], drawn;
	CG_ViewEye(eye, axis);
	MatrixToEulerAngles(axis, drawn);
	cgi.Printf("view angles: %.2f %.2f %.2f\n", drawn[0], drawn[1], drawn[2]);
	cgi.Printf("server angles: %.2f %.2f %.2f\n", cg.snap.ps.viewangles[0], cg.snap.ps.viewangles[1],
	           cg.snap.ps.viewangles[2]);
}
