// Turns a parsed model definition into the self-relative model block.
#include <algorithm>

#include "common/common.h"
#include "common/memory.h"
#include "world/tiki_load.h"

// Packs a parsed model definition into one memory block whose parts are found by offsets. One
// builder takes the mesh from the first animation, the other from a skeletal model file. Both
// check that the animations fit the mesh, collect everything in a tikiBuild_t, and have
// TIKI_BuildBlock size and write it. Use counts in the animation and skeleton caches rise only
// after that, so a refused model changes none. Sizing and writing follow the same layout and have
// to be changed together.
static int Pad4(int n)
{
	return (n + 3) & ~3;
}

// A command array followed by its argument strings, padded so that the
// record after it starts on a word boundary.
static int TIKI_CmdRunSize(const std::vector<tikiBuildCmd_t> &cmds)
{
	// Each string counts its terminator: the arguments sound and foot take 6 + 5 = 11 bytes,
	// padded to 12.
	int strings = 0;
	for (const tikiBuildCmd_t &cmd : cmds) {
		for (int i = 0; i < cmd.num_args; i++) {
			strings += (int)strlen(cmd.args[i]) + 1;
		}
	}
	return (int)(sizeof(dtikicmd_t) * cmds.size()) + Pad4(strings);
}

// Adds up the parts in the order TIKI_BuildBlock writes them: header, one 4-byte offset per
// animation, surfaces, the two init runs, then each animation with its two runs. The writers do
// not check for room, so a part left out here would be written past the end.
int TIKI_CalcDefSize(const tikiBuild_t &build)
{
	int size = DTIKI_HEADER_SIZE + 4 * (int)build.anims.size();
	size += (int)(sizeof(dtikisurface_t) * build.surfaces.size());
	size += TIKI_CmdRunSize(build.serverInit) + TIKI_CmdRunSize(build.clientInit);
	for (const tikiBuildAnim_t &anim : build.anims) {
		size += (int)sizeof(dtikianim_t) + TIKI_CmdRunSize(anim.server) + TIKI_CmdRunSize(anim.client);
	}
	return size;
}

// Writes a command run at pos; returns the position after it.
static int TIKI_WriteCmds(byte *block, int pos, const std::vector<tikiBuildCmd_t> &cmds)
{
	// Two positions advance side by side: pos over the command records, str over the strings,
	// which start right after the last record.
	int str = pos + (int)(sizeof(dtikicmd_t) * cmds.size());
	for (const tikiBuildCmd_t &src : cmds) {
		dtikicmd_t *cmd = (dtikicmd_t *)(block + pos);
		cmd->frame_num = src.frame_num;
		cmd->num_args = src.num_args;
		for (int i = 0; i < src.num_args; i++) {
			const int len = (int)strlen(src.args[i]) + 1;
			memcpy(block + str, src.args[i], len);
			// Counted from the command's own record, not from the block: a string at 160 for a
			// command at 100 gets 60.
			cmd->ofs_args[i] = str - pos;
			str += len;
		}
		pos += (int)sizeof(dtikicmd_t);
	}
	// Agrees with TIKI_CmdRunSize as long as the run started on a word boundary, which this
	// padding keeps up for the next one.
	return Pad4(str);
}

dtiki_s *TIKI_BuildBlock(const tikiBuild_t &build, int *size)
{
	*size = TIKI_CalcDefSize(build);
	byte *block = (byte *)Z_TagMalloc(*size, TAG_TIKI);
	// Argument offsets, skins and padding that are not filled below read as zero.
	memset(block, 0, *size);
	dtiki_s *tiki = (dtiki_s *)block;

	Q_strncpyz(tiki->name, build.name, sizeof(tiki->name));
	tiki->num_surfaces = (int)build.surfaces.size();
	tiki->num_tags = build.num_tags;
	tiki->num_anims = (int)build.anims.size();
	tiki->alias_list = NULL;
	tiki->scale = build.scale;
	tiki->lod_scale = build.lod_scale;
	tiki->lod_bias = build.lod_bias;
	VectorCopy(build.lightoffset, tiki->lightoffset);
	VectorCopy(build.origin, tiki->origin);
	VectorCopy(build.mins, tiki->mins);
	VectorCopy(build.maxs, tiki->maxs);
	tiki->radius = build.radius;
	tiki->skel_handle = build.skel_handle;
	Q_strncpyz(tiki->skelmodel, build.skelmodel, sizeof(tiki->skelmodel));

	// The animation offset table directly follows the fixed header, so the surfaces begin behind
	// its last entry.
	int pos = DTIKI_HEADER_SIZE + 4 * tiki->num_anims;
	tiki->ofs_surfaces = pos;
	// An empty vector may have no data pointer to copy from.
	if (!build.surfaces.empty()) {
		memcpy(block + pos, build.surfaces.data(), sizeof(dtikisurface_t) * build.surfaces.size());
	}
	pos += (int)(sizeof(dtikisurface_t) * build.surfaces.size());
	tiki->num_server_initcmds = (int)build.serverInit.size();
	tiki->ofs_server_initcmds = pos;
	pos = TIKI_WriteCmds(block, pos, build.serverInit);
	tiki->num_client_initcmds = (int)build.clientInit.size();
	tiki->ofs_client_initcmds = pos;
	pos = TIKI_WriteCmds(block, pos, build.clientInit);

	for (int i = 0; i < tiki->num_anims; i++) {
		const tikiBuildAnim_t &src = build.anims[i];
		// Animations are found from the start of the block, but their commands from the start of
		// the animation record. The server commands therefore sit at exactly sizeof(dtikianim_t),
		// and the client commands after the server run.
		tiki->ofs_anims[i] = pos;
		dtikianim_t *anim = (dtikianim_t *)(block + pos);
		Q_strncpyz(anim->alias, src.alias, sizeof(anim->alias));
		Q_strncpyz(anim->name, src.name, sizeof(anim->name));
		anim->weight = src.weight;
		anim->crossblend = src.crossblend;
		anim->anim_handle = src.anim_handle;
		anim->flags = src.flags;
		pos += (int)sizeof(dtikianim_t);
		anim->num_server_cmds = (int)src.server.size();
		anim->ofs_server_cmds = pos - tiki->ofs_anims[i];
		pos = TIKI_WriteCmds(block, pos, src.server);
		anim->num_client_cmds = (int)src.client.size();
		anim->ofs_client_cmds = pos - tiki->ofs_anims[i];
		pos = TIKI_WriteCmds(block, pos, src.client);
	}
	return tiki;
}

// ---------------------------------------------------------------------------
// Surfaces

static void TIKI_SetupIndividualSurface(dtikisurface_t *surf, const char *meshName, const dloadsurface_t *rec,
                                        const char *model)
{
	// Several setup lines can hit one surface: skins are appended and flags joined, while the
	// damage multiplier of the last line wins. Skins beyond TIKI_MAX_SKINS are reported and
	// dropped, and the model is still built.
	for (int k = 0; k < rec->numskins; k++) {
		if (surf->num_skins >= TIKI_MAX_SKINS) {
			TIKI_Error("TIKI_SetupIndividualSurface: Too many skins defined for surface %s in %s.\n", meshName, model);
			continue;
		}
		Q_strncpyz(surf->name, meshName, sizeof(surf->name));
		Q_strncpyz(surf->shader[surf->num_skins], rec->shader[k], sizeof(surf->shader[0]));
		surf->num_skins++;
	}
	surf->flags |= rec->flags;
	surf->damage_multiplier = rec->damage_multiplier;
}

// Applies the setup surface lines to the mesh surfaces, named in mesh order.
static void TIKI_ApplySetupSurfaces(const dloaddef_t *load, const std::vector<const char *> &mesh,
                                    std::vector<dtikisurface_t> &out, const char *who, const char *model)
{
	// One zeroed entry per mesh surface, at the same index as in the mesh, whatever the order of
	// the setup lines.
	out.assign(mesh.size(), dtikisurface_t{});
	for (int r = 0; r < load->numsurfaces; r++) {
		const dloadsurface_t *rec = &load->loadsurfaces[r];
		const char *star = strchr(rec->name, '*');
		// A star compares only the characters before it, so head* checks four letters and anything
		// after the star is ignored. The word all, in any case, takes every surface.
		if (star || !Q_stricmp(rec->name, "all")) {
			const int prefix = star ? (int)(star - rec->name) : 0;
			if (star && !prefix) {
				continue;  // a leading "*" matches nothing
			}
			for (size_t i = 0; i < mesh.size(); i++) {
				if (!star || !Q_stricmpn(mesh[i], rec->name, prefix)) {
					TIKI_SetupIndividualSurface(&out[i], mesh[i], rec, model);
				}
			}
			continue;
		}
		// Without a pattern only the first surface of that name is set up. An unknown name is
		// reported and passed over, not treated as a failure.
		size_t i = 0;
		while (i < mesh.size() && Q_stricmp(mesh[i], rec->name)) {
			i++;
		}
		if (i == mesh.size()) {
			TIKI_Error("%s: could not find surface %s in %s.\n", who, rec->name, model);
			continue;
		}
		TIKI_SetupIndividualSurface(&out[i], mesh[i], rec, model);
	}
}

static void TIKI_CopySurfaces(const dloaddef_t *load, tikiHeader_t *mesh, std::vector<dtikisurface_t> &out,
                              const char *model)
{
	// The names point into the loaded mesh and are used only during this call. Walking the mesh in
	// order keeps each index equal to its surface number.
	std::vector<const char *> names;
	tikiSurface_t *s = TIKI_TanFirstSurface(mesh);
	for (int i = 0; i < mesh->numSurfaces; i++, s = TIKI_TanNextSurface(s)) {
		names.push_back(s->name);
	}
	TIKI_ApplySetupSurfaces(load, names, out, "TIKI_CopySurfaces", model);
}

static void TIKI_CopySurfacesSkel(const dloaddef_t *load, skelHeader_t *mesh, std::vector<dtikisurface_t> &out,
                                  const char *model)
{
	std::vector<const char *> names;
	skelSurface_t *s = TIKI_SkelFirstSurface(mesh);
	for (int i = 0; i < mesh->numSurfaces; i++, s = TIKI_SkelNextSurface(s)) {
		names.push_back(s->name);
	}
	TIKI_ApplySetupSurfaces(load, names, out, "TIKI_CopySurfacesSkel", model);
}

// ---------------------------------------------------------------------------
// Animations

static bool TIKI_CompareAnimNames(const dloadanim_t *a, const dloadanim_t *b)
{
	// Has to be a strict less-than, as std::stable_sort requires; equal names give false both
	// ways.
	return Q_stricmp(a->alias, b->alias) < 0;
}

// Animation indices in alias order, ignoring case; equal aliases keep their
// file order.
static std::vector<int> TIKI_GetAnimOrder(const dloaddef_t *load)
{
	// Indices are sorted instead of the records, so load keeps its file order. Aliases walk, idle,
	// Idle give 1, 2, 0.
	std::vector<int> order(load->numanims);
	for (int i = 0; i < load->numanims; i++) {
		order[i] = i;
	}
	std::stable_sort(order.begin(), order.end(), [load](int a, int b) {
		return TIKI_CompareAnimNames(load->loadanims[a], load->loadanims[b]);
	});
	return order;
}

// Frame commands keep their file order.
static std::vector<tikiBuildCmd_t> TIKI_GetFrameCommandOrder(dloadframecmd_t *const *cmds, int count)
{
	// Only the argument pointers are copied. The text still belongs to load, which has to live
	// until TIKI_WriteCmds has copied the strings into the block.
	std::vector<tikiBuildCmd_t> out(count);
	for (int i = 0; i < count; i++) {
		out[i].frame_num = cmds[i]->frame_num;
		out[i].num_args = cmds[i]->num_args;
		std::copy(cmds[i]->args, cmds[i]->args + cmds[i]->num_args, out[i].args);
	}
	return out;
}

static std::vector<tikiBuildCmd_t> TIKI_InitCommandList(dloadinitcmd_t *const *cmds, int count)
{
	std::vector<tikiBuildCmd_t> out(count);
	for (int i = 0; i < count; i++) {
		// Init commands belong to no frame, so the field is fixed at 0.
		out[i].frame_num = 0;
		out[i].num_args = cmds[i]->num_args;
		std::copy(cmds[i]->args, cmds[i]->args + cmds[i]->num_args, out[i].args);
	}
	return out;
}

static void TIKI_ProcessAnims(const dloaddef_t *load, tikiBuild_t &build)
{
	// From here on the animations are in alias order, so index i in the block need not be index i
	// in load.
	for (int idx : TIKI_GetAnimOrder(load)) {
		const dloadanim_t *src = load->loadanims[idx];
		tikiBuildAnim_t anim{};
		Q_strncpyz(anim.alias, src->alias, sizeof(anim.alias));
		Q_strncpyz(anim.name, src->name, sizeof(anim.name));
		anim.weight = src->weight;
		anim.crossblend = src->blendtime;
		anim.anim_handle = src->handle;
		anim.flags = src->flags;
		anim.server = TIKI_GetFrameCommandOrder(src->loadservercmds, src->num_server_cmds);
		anim.client = TIKI_GetFrameCommandOrder(src->loadclientcmds, src->num_client_cmds);
		build.anims.push_back(std::move(anim));
	}
}

// Widens mins and maxs by both corners of every frame, shifted by origin, so the caller has to set
// them up first. A frame from z = 0 to 72 with origin z = -4 adds -4 to 68. An animation that is
// not available leaves them unchanged.
void TIKI_AddAnimBounds(tikiAnimHandle_t handle, const vec3_t origin, vec3_t mins, vec3_t maxs)
{
	void *image = TIKI_GetAnim(handle);
	if (!image) {
		return;
	}
	vec3_t p;
	// The first int tells the two layouts apart. Whatever is not TIKI_IDENT is read as skeletal,
	// which TIKI_AnimsFitMesh has already checked when a model is being built.
	if (*(int *)image == TIKI_IDENT) {
		tikiHeader_t *h = (tikiHeader_t *)image;
		for (int f = 0; f < h->numFrames; f++) {
			const tikiFrame_t *frame = TIKI_TanFrame(h, f);
			VectorAdd(frame->mins, origin, p);
			AddPointToBounds(p, mins, maxs);
			VectorAdd(frame->maxs, origin, p);
			AddPointToBounds(p, mins, maxs);
		}
	} else {
		skelAnimHeader_t *h = (skelAnimHeader_t *)image;
		for (int f = 0; f < h->numFrames; f++) {
			const skelAnimFrame_t *frame = TIKI_SkanFrame(h, f);
			VectorAdd(frame->mins, origin, p);
			AddPointToBounds(p, mins, maxs);
			VectorAdd(frame->maxs, origin, p);
			AddPointToBounds(p, mins, maxs);
		}
	}
}

// The name an animation file stores, for messages.
static const char *TIKI_AnimStoredName(void *image)
{
	return ((tikiHeader_t *)image)->name;  // both headers keep it at offset 8
}

// A negative skel asks for animations that carry their own mesh, otherwise for skeletal ones,
// where numTags is the number of bones. One misfit refuses the whole set, not just that animation.
// No use count is changed here.
qboolean TIKI_AnimsFitMesh(const char *model, tikiSkelHandle_t skel, int numSurfaces, int numTags,
                           const tikiAnimHandle_t *handles, int numAnims)
{
	for (int i = 0; i < numAnims; i++) {
		void *image = TIKI_GetAnim(handles[i]);
		if (!image) {
			return qfalse;
		}
		const char *path = tikiAnimCache[handles[i]].path;
		if (skel < 0) {
			tikiHeader_t *h = (tikiHeader_t *)image;
			if (h->ident != TIKI_IDENT) {
				TIKI_Error("TIKI_FillTIKIStructure: tried to load non-TAN animation '%s' for model '%s'.\n",
				           TIKI_AnimStoredName(image), model);
				return qfalse;
			}
			if (h->numSurfaces != numSurfaces) {
				TIKI_Error("TIKI_FillTIKIStructure: tikianim %s has different number of surfaces in %s, skipping.\n",
				           path, model);
				return qfalse;
			}
			if (h->numTags != numTags) {
				TIKI_Error("TIKI_FillTIKIStructure: tikianim %s has different number of tags in %s, skipping.\n",
				           path, model);
				return qfalse;
			}
		} else {
			skelAnimHeader_t *h = (skelAnimHeader_t *)image;
			if (h->ident != TIKI_SKEL_ANIM_IDENT) {
				TIKI_Error(
				    "TIKI_FillTIKIStructureSkel: tried to load non-skeletal animation '%s' for skeletal model '%s'.\n",
				    TIKI_AnimStoredName(image), model);
				return qfalse;
			}
			// Only the bones are compared in this branch; numSurfaces is not looked at.
			if (h->numBones != numTags) {
				TIKI_Error("TIKI_FillTIKIStructureSkel: tikianim %s has different number of bones than %s, skipping.\n",
				           path, tikiSkelCache[skel].path);
				return qfalse;
			}
		}
	}
	return qtrue;
}

// ---------------------------------------------------------------------------
// The two builders

static void TIKI_FillCommon(dloaddef_t *load, const char *name, tikiBuild_t &build)
{
	Q_strncpyz(build.name, name, sizeof(build.name));
	// The builders set numTags from the mesh before they call this.
	build.num_tags = load->numTags;
	build.scale = load->scale;
	build.lod_scale = load->lod_scale;
	build.lod_bias = load->lod_bias;
	VectorCopy(load->lightoffset, build.lightoffset);
	VectorCopy(load->origin, build.origin);
	build.radius = load->radius;
	// Stands for no skeleton; the skeletal builder replaces it afterwards.
	build.skel_handle = -1;
	build.serverInit = TIKI_InitCommandList(load->loadserverinitcmds, load->numserverinitcmds);
	build.clientInit = TIKI_InitCommandList(load->loadclientinitcmds, load->numclientinitcmds);
	TIKI_ProcessAnims(load, build);
	// Bounds have to be emptied before the loop, or the point (0, 0, 0) would count as part of
	// every model.
	ClearBounds(build.mins, build.maxs);
	for (int i = 0; i < load->numanims; i++) {
		TIKI_AddAnimBounds(load->loadanims[i]->handle, load->origin, build.mins, build.maxs);
	}
}

// Every animation gains its reference only once the whole model is known
// to be sound, so a refused model leaves no count behind.
static void TIKI_ReferenceAnims(const dloaddef_t *load)
{
	for (int i = 0; i < load->numanims; i++) {
		// Counted per entry: an animation listed under two aliases gains two uses.
		tikiAnimCache[load->loadanims[i]->handle].numuses++;
	}
}

static std::vector<tikiAnimHandle_t> TIKI_LoadHandles(const dloaddef_t *load)
{
	std::vector<tikiAnimHandle_t> handles(load->numanims);
	for (int i = 0; i < load->numanims; i++) {
		handles[i] = load->loadanims[i]->handle;
	}
	return handles;
}

dtiki_s *TIKI_FillTIKIStructure(dloaddef_t *load, const char *name, int *size)
{
	// The first animation in file order supplies the mesh, so load needs at least one.
	void *first = TIKI_GetAnim(load->loadanims[0]->handle);
	if (!first) {
		return NULL;
	}
	tikiHeader_t *mesh = (tikiHeader_t *)first;
	if (mesh->ident != TIKI_IDENT) {
		TIKI_Error("TIKI_FillTIKIStructure: tried to load non-TAN animation '%s' in '%s'.\n",
		           TIKI_AnimStoredName(first), name);
		return NULL;
	}
	// Stored in load because TIKI_FillCommon reads the tag count from there.
	load->numMeshSurfaces = mesh->numSurfaces;
	load->numTags = mesh->numTags;
	const std::vector<tikiAnimHandle_t> handles = TIKI_LoadHandles(load);
	// This comes before anything is built, so refusing a model here leaves no block to free.
	if (!TIKI_AnimsFitMesh(name, -1, load->numMeshSurfaces, load->numTags, handles.data(), load->numanims)) {
		return NULL;
	}
	tikiBuild_t build{};
	TIKI_FillCommon(load, name, build);
	TIKI_CopySurfaces(load, mesh, build.surfaces, name);
	dtiki_s *tiki = TIKI_BuildBlock(build, size);
	TIKI_ReferenceAnims(load);
	return tiki;
}

dtiki_s *TIKI_FillTIKIStructureSkel(dloaddef_t *load, const char *name, int *size)
{
	// Here the mesh comes from the skeleton file, and a negative handle is refused without a
	// lookup. Unlike the other builder, this one does not read a first animation.
	skelHeader_t *skel = load->skelHandle >= 0 ? TIKI_GetSkel(load->skelHandle) : NULL;
	if (!skel || skel->ident != TIKI_SKEL_IDENT) {
		TIKI_Error("TIKI_FillTIKIStructureSkel: tried to load non-skeletal '%s' as skeletal.\n", load->skelmodel);
		return NULL;
	}
	load->numMeshSurfaces = skel->numSurfaces;
	load->numTags = skel->numBones;
	const std::vector<tikiAnimHandle_t> handles = TIKI_LoadHandles(load);
	if (!TIKI_AnimsFitMesh(name, load->skelHandle, load->numMeshSurfaces, load->numTags, handles.data(),
	                       load->numanims)) {
		return NULL;
	}
	tikiBuild_t build{};
	TIKI_FillCommon(load, name, build);
	// Has to follow TIKI_FillCommon, which sets the handle to -1.
	build.skel_handle = load->skelHandle;
	Q_strncpyz(build.skelmodel, load->skelmodel, sizeof(build.skelmodel));
	TIKI_CopySurfacesSkel(load, skel, build.surfaces, name);
	dtiki_s *tiki = TIKI_BuildBlock(build, size);
	TIKI_ReferenceAnims(load);
	// The skeleton gains one use per model, next to the uses of its animations.
	tikiSkelCache[load->skelHandle].numuses++;
	return tiki;
}
