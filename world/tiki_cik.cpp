// The binary model cache file ".cik": a version word and the model block in
// its packed 32-bit form, written and read field by field, little-endian.
// A file read back is checked throughout and laid out anew in memory.
#include <vector>

#include "common/common.h"
#include "common/files.h"
#include "common/memory.h"
#include "world/tiki_check.h"
#include "world/tiki_load.h"

// A file with another number is skipped, so raise this when the packed layout changes. It is
// written as a single byte, which limits it to 255.
#define TIKI_CACHE_VERSION 1

// Field offsets of the packed header.
enum {
	CIK_NAME = 0,
	CIK_NUM_SURFACES = 128,
	CIK_NUM_TAGS = 132,
	CIK_NUM_ANIMS = 136,
	CIK_ALIAS_LIST = 140,
	CIK_NUM_CLIENT_INITCMDS = 144,
	CIK_OFS_CLIENT_INITCMDS = 148,
	CIK_NUM_SERVER_INITCMDS = 152,
	CIK_OFS_SERVER_INITCMDS = 156,
	CIK_OFS_SURFACES = 160,
	CIK_SCALE = 164,
	CIK_LOD_SCALE = 168,
	CIK_LOD_BIAS = 172,
	CIK_LIGHTOFFSET = 176,
	CIK_ORIGIN = 188,
	CIK_MINS = 200,
	CIK_MAXS = 212,
	CIK_RADIUS = 224,
	CIK_SKEL_HANDLE = 228,
	CIK_SKELMODEL = 232,
	// The table of animation offsets starts where the fixed header ends, one word for each
	// animation; with 2 animations the surfaces begin 8 bytes further on.
	CIK_OFS_ANIMS = DTIKI_FILE_HEADER_SIZE,
};

// Packed record sizes: the memory records carry no pointers, so these are
// their sizes too.
#define CIK_SURFACE_SIZE 348
// A 48-byte alias, a 128-byte name and eight words: 48 + 128 + 32 = 208. ReadBlock uses the same
// offsets as plain numbers, so both must change together.
#define CIK_ANIM_SIZE 208
// Two words and 32 argument offsets: 8 + 32 * 4 = 136.
#define CIK_CMD_SIZE 136

// Cuts at the first dot, so "models/a.b.tik" becomes "models/a.cik". Two models can share a cache
// name that way; ReadBlock compares the stored model name to tell them apart.
void TIKI_CacheFileName(const char *name, char *out, int size)
{
	Q_strncpyz(out, name, size);
	char *dot = strchr(out, '.');
	if (dot) {
		*dot = 0;
	}
	Q_strcat(out, size, ".cik");
}

// ---------------------------------------------------------------------------
// Writing

namespace {

// Grows the packed block at its end, while the Patch methods overwrite words already there, for
// counts and offsets that are known later. A patched position must lie inside the data written so
// far.
struct Writer {
	std::vector<byte> data;

	int Pos() const { return (int)data.size(); }
	void Int(int v)
	{
		for (int i = 0; i < 4; i++) {
			data.push_back((byte)((unsigned)v >> (8 * i)));
		}
	}
	void Float(float f)
	{
		int v;
		memcpy(&v, &f, 4);
		Int(v);
	}
	void Bytes(const void *p, int n) { data.insert(data.end(), (const byte *)p, (const byte *)p + n); }
	void Text(const char *text, int width)
	{
		// At most width - 1 characters are kept, so that Reader::Text finds a terminator: 70
		// characters in a field of 64 become 63 and one zero.
		const int len = (int)strnlen(text, width - 1);
		Bytes(text, len);
		data.insert(data.end(), width - len, 0);
	}
	void PatchInt(int at, int v)
	{
		for (int i = 0; i < 4; i++) {
			data[at + i] = (byte)((unsigned)v >> (8 * i));
		}
	}
	void PatchFloat(int at, float f)
	{
		int v;
		memcpy(&v, &f, 4);
		PatchInt(at, v);
	}
	void PatchVec(int at, const vec3_t v)
	{
		for (int i = 0; i < 3; i++) {
			PatchFloat(at + 4 * i, v[i]);
		}
	}
};

// A command array followed by its strings, packed.
void WriteCmds(Writer &w, dtikicmd_t *cmds, int count)
{
	const int base = w.Pos();
	// The strings start right after the last record, and str runs ahead to where each one will
	// land. Both passes must visit the arguments in the same order, or the offsets would name the
	// wrong strings.
	int str = base + CIK_CMD_SIZE * count;
	for (int i = 0; i < count; i++) {
		const int at = base + CIK_CMD_SIZE * i;
		w.Int(cmds[i].frame_num);
		w.Int(cmds[i].num_args);
		for (int a = 0; a < 32; a++) {
			if (a < cmds[i].num_args) {
				// Offsets count from the command's own start. With two commands at 1000 the
				// strings begin at 1272, so the first argument of command 0 gets 272. If that is
				// its sole argument and takes 5 bytes, the first of command 1, which starts at
				// 1136, gets 1277 - 1136 = 141.
				w.Int(str - at);
				str += (int)strlen(TIKI_CmdArg(&cmds[i], a)) + 1;
			} else {
				w.Int(0);
			}
		}
	}
	for (int i = 0; i < count; i++) {
		for (int a = 0; a < cmds[i].num_args; a++) {
			const char *arg = TIKI_CmdArg(&cmds[i], a);
			w.Bytes(arg, (int)strlen(arg) + 1);
		}
	}
}

}  // namespace

// The block in its packed form, as the cache file holds it after the version.
static std::vector<byte> TIKI_PackBlock(dtiki_s *tiki)
{
	Writer w;
	// Reserving the header and the animation table as zeros lets the sections be appended and
	// their positions patched in afterwards. The zeros also end the two names copied in with
	// memcpy, which stop at least one byte short of their fields.
	w.data.assign(CIK_OFS_ANIMS + 4 * tiki->num_anims, 0);
	memcpy(&w.data[CIK_NAME], tiki->name, strnlen(tiki->name, TIKI_MAX_NAME - 1));
	w.PatchInt(CIK_NUM_SURFACES, tiki->num_surfaces);
	w.PatchInt(CIK_NUM_TAGS, tiki->num_tags);
	w.PatchInt(CIK_NUM_ANIMS, tiki->num_anims);
	w.PatchInt(CIK_ALIAS_LIST, 0);  // a pointer: meaningless on disk
	w.PatchFloat(CIK_SCALE, tiki->scale);
	w.PatchFloat(CIK_LOD_SCALE, tiki->lod_scale);
	w.PatchFloat(CIK_LOD_BIAS, tiki->lod_bias);
	w.PatchVec(CIK_LIGHTOFFSET, tiki->lightoffset);
	w.PatchVec(CIK_ORIGIN, tiki->origin);
	w.PatchVec(CIK_MINS, tiki->mins);
	w.PatchVec(CIK_MAXS, tiki->maxs);
	w.PatchFloat(CIK_RADIUS, tiki->radius);
	w.PatchInt(CIK_SKEL_HANDLE, tiki->skel_handle);
	memcpy(&w.data[CIK_SKELMODEL], tiki->skelmodel, strnlen(tiki->skelmodel, TIKI_MAX_NAME - 1));

	w.PatchInt(CIK_OFS_SURFACES, w.Pos());
	dtikisurface_t *surfs = TIKI_Surfaces(tiki);
	for (int i = 0; i < tiki->num_surfaces; i++) {
		w.Text(surfs[i].name, 64);
		for (int k = 0; k < TIKI_MAX_SKINS; k++) {
			w.Text(surfs[i].shader[k], 64);
		}
		for (int k = 0; k < TIKI_MAX_SKINS; k++) {
			w.Int(0);  // shader handles belong to a renderer run, not to the file
		}
		w.Int(surfs[i].num_skins);
		w.Int(surfs[i].flags);
		w.Float(surfs[i].damage_multiplier);
	}
	// Init command offsets count from the start of the block, unlike those of an animation, which
	// count from its own record.
	w.PatchInt(CIK_NUM_SERVER_INITCMDS, tiki->num_server_initcmds);
	w.PatchInt(CIK_OFS_SERVER_INITCMDS, w.Pos());
	WriteCmds(w, TIKI_ServerInitCmds(tiki), tiki->num_server_initcmds);
	w.PatchInt(CIK_NUM_CLIENT_INITCMDS, tiki->num_client_initcmds);
	w.PatchInt(CIK_OFS_CLIENT_INITCMDS, w.Pos());
	WriteCmds(w, TIKI_ClientInitCmds(tiki), tiki->num_client_initcmds);

	for (int i = 0; i < tiki->num_anims; i++) {
		dtikianim_t *anim = TIKI_Anim(tiki, i);
		const int at = w.Pos();
		w.PatchInt(CIK_OFS_ANIMS + 4 * i, at);
		w.Text(anim->alias, TIKI_MAX_ALIAS);
		w.Text(anim->name, TIKI_MAX_NAME);
		w.Float(anim->weight);
		w.Int(anim->crossblend);
		w.Int(anim->anim_handle);
		w.Int(anim->flags);
		// Four words are held back before the commands are appended: client count and offset, then
		// server count and offset. The server commands go first, so their offset is 208, the size
		// of the record.
		const int fields = w.Pos();
		w.Int(0);
		w.Int(0);
		w.Int(0);
		w.Int(0);
		w.PatchInt(fields + 8, anim->num_server_cmds);
		w.PatchInt(fields + 12, w.Pos() - at);
		WriteCmds(w, TIKI_AnimServerCmds(anim), anim->num_server_cmds);
		w.PatchInt(fields, anim->num_client_cmds);
		w.PatchInt(fields + 4, w.Pos() - at);
		WriteCmds(w, TIKI_AnimClientCmds(anim), anim->num_client_cmds);
	}
	// The move is spelled out because a member of a local object would otherwise be copied on
	// return.
	return std::move(w.data);
}

void TIKI_SaveCachedTIKIfile(const char *name, dtiki_s *block, int size)
{
	Q_UNUSED(size);
	char path[MAX_QPATH * 2];
	TIKI_CacheFileName(name, path, sizeof(path));
	const std::vector<byte> packed = TIKI_PackBlock(block);
	const fileHandle_t f = FS_FOpenFileWrite(path);
	if (!f) {
		return;
	}
	byte version[4] = {TIKI_CACHE_VERSION, 0, 0, 0};
	FS_Write(version, 4, f);
	FS_Write(packed.data(), (int)packed.size(), f);
	FS_FCloseFile(f);
}

// ---------------------------------------------------------------------------
// Reading

namespace {

// Checked reads of a packed block; a failure records its reason and every
// later read answers zero.
struct Reader {
	const byte *data;
	int length;
	const char *fault = NULL;

	// Keeps the first reason, since later faults may just follow from it, and returns false so
	// that a bool reader can return the call directly.
	bool Fail(const char *why)
	{
		if (!fault) {
			fault = why;
		}
		return false;
	}
	bool Holds(int64_t ofs, int64_t size) const { return ofs >= 0 && size >= 0 && ofs + size <= length; }
	// An offset outside the block yields 0 and a recorded fault, so callers may read several
	// values and test fault once.
	int Int(int64_t ofs)
	{
		if (!Holds(ofs, 4)) {
			Fail("offset outside the file");
			return 0;
		}
		return TIKI_ReadInt(data + ofs);
	}
	float Float(int64_t ofs)
	{
		const int v = Int(ofs);
		float f;
		memcpy(&f, &v, 4);
		return f;
	}
	void Vec(int64_t ofs, vec3_t out)
	{
		for (int i = 0; i < 3; i++) {
			out[i] = Float(ofs + 4 * i);
		}
	}
	// A terminated text inside a field of width bytes.
	const char *Text(int64_t ofs, int width)
	{
		// The result points into the block, so it is good just as long as data is.
		if (!Holds(ofs, width) || !memchr(data + ofs, 0, width)) {
			Fail("unterminated name");
			return "";
		}
		return (const char *)data + ofs;
	}
	// A terminated text anywhere before the end of the file.
	const char *String(int64_t ofs)
	{
		if (!Holds(ofs, 1) || !memchr(data + ofs, 0, length - ofs)) {
			Fail("argument outside the file");
			return "";
		}
		return (const char *)data + ofs;
	}
	// A refused count becomes 0, so loops and sizes built on it do nothing until the fault is
	// seen.
	int Count(int64_t ofs, int max)
	{
		const int n = Int(ofs);
		if (n < 0 || n > max) {
			Fail("count out of range");
			return 0;
		}
		return n;
	}
};

bool ReadCmds(Reader &r, int64_t at, int count, std::vector<tikiBuildCmd_t> &out)
{
	// Proved before the resize, so that a bad count cannot make out grow beyond what the file
	// could hold.
	if (!r.Holds(at, (int64_t)CIK_CMD_SIZE * count)) {
		return r.Fail("commands outside the file");
	}
	out.resize(count);
	for (int i = 0; i < count; i++) {
		const int64_t cmd = at + (int64_t)CIK_CMD_SIZE * i;
		out[i].frame_num = r.Int(cmd);
		out[i].num_args = r.Count(cmd + 4, TIKI_MAX_CMD_ARGS);
		for (int a = 0; a < out[i].num_args; a++) {
			out[i].args[a] = r.String(cmd + r.Int(cmd + 8 + 4 * a));
		}
	}
	return !r.fault;
}

bool ReadBlock(Reader &r, const char *name, tikiBuild_t &build)
{
	if (!r.Holds(0, DTIKI_FILE_HEADER_SIZE)) {
		return r.Fail("header cut short");
	}
	const char *stored = r.Text(CIK_NAME, TIKI_MAX_NAME);
	if (r.fault || Q_stricmp(stored, name)) {
		return r.Fail("made for another model");
	}
	Q_strncpyz(build.name, stored, sizeof(build.name));
	const int numSurfaces = r.Int(CIK_NUM_SURFACES);
	build.num_tags = r.Int(CIK_NUM_TAGS);
	const int numAnims = r.Count(CIK_NUM_ANIMS, TIKI_MAX_MODEL_ANIMS);
	if (numSurfaces < 0 || build.num_tags < 0 || numAnims < 1 || r.fault) {
		return r.Fail("count out of range");
	}
	build.scale = r.Float(CIK_SCALE);
	build.lod_scale = r.Float(CIK_LOD_SCALE);
	build.lod_bias = r.Float(CIK_LOD_BIAS);
	r.Vec(CIK_LIGHTOFFSET, build.lightoffset);
	r.Vec(CIK_ORIGIN, build.origin);
	r.Vec(CIK_MINS, build.mins);
	r.Vec(CIK_MAXS, build.maxs);
	build.radius = r.Float(CIK_RADIUS);
	build.skel_handle = -1;  // registered anew
	Q_strncpyz(build.skelmodel, r.Text(CIK_SKELMODEL, TIKI_MAX_NAME), sizeof(build.skelmodel));

	const int64_t surfs = r.Int(CIK_OFS_SURFACES);
	if (!r.Holds(surfs, (int64_t)CIK_SURFACE_SIZE * numSurfaces)) {
		return r.Fail("surfaces outside the file");
	}
	build.surfaces.assign(numSurfaces, dtikisurface_t{});
	for (int i = 0; i < numSurfaces; i++) {
		const int64_t at = surfs + (int64_t)CIK_SURFACE_SIZE * i;
		dtikisurface_t &s = build.surfaces[i];
		Q_strncpyz(s.name, r.Text(at, 64), sizeof(s.name));
		for (int k = 0; k < TIKI_MAX_SKINS; k++) {
			Q_strncpyz(s.shader[k], r.Text(at + 64 + 64 * k, 64), sizeof(s.shader[k]));
		}
		// The shaders end at 64 + 4 * 64 = 320. The 16 bytes from there to 336 are shader handles
		// and are skipped; the value-initialised record leaves them zero.
		s.num_skins = r.Count(at + 336, TIKI_MAX_SKINS);
		s.flags = r.Int(at + 340);
		s.damage_multiplier = r.Float(at + 344);
	}
	if (!ReadCmds(r, r.Int(CIK_OFS_SERVER_INITCMDS), r.Count(CIK_NUM_SERVER_INITCMDS, TIKI_MAX_INITCMDS),
	              build.serverInit) ||
	    !ReadCmds(r, r.Int(CIK_OFS_CLIENT_INITCMDS), r.Count(CIK_NUM_CLIENT_INITCMDS, TIKI_MAX_INITCMDS),
	              build.clientInit)) {
		return false;
	}
	build.anims.resize(numAnims);
	for (int i = 0; i < numAnims; i++) {
		const int64_t at = r.Int(CIK_OFS_ANIMS + 4 * i);
		if (!r.Holds(at, CIK_ANIM_SIZE)) {
			return r.Fail("animation outside the file");
		}
		tikiBuildAnim_t &anim = build.anims[i];
		Q_strncpyz(anim.alias, r.Text(at, TIKI_MAX_ALIAS), sizeof(anim.alias));
		Q_strncpyz(anim.name, r.Text(at + 48, TIKI_MAX_NAME), sizeof(anim.name));
		anim.weight = r.Float(at + 176);
		anim.crossblend = r.Int(at + 180);
		// A stored handle means nothing in another run. The -1 also tells TIKI_UnreferenceBuild
		// that there is no reference to drop yet.
		anim.anim_handle = -1;  // registered anew
		anim.flags = r.Int(at + 188);
		const int numClient = r.Count(at + 192, TIKI_MAX_CLIENT_FRAMECMDS);
		const int numServer = r.Count(at + 200, TIKI_MAX_SERVER_FRAMECMDS);
		if (!ReadCmds(r, at + r.Int(at + 204), numServer, anim.server) ||
		    !ReadCmds(r, at + r.Int(at + 196), numClient, anim.client)) {
			return false;
		}
	}
	return !r.fault;
}

}  // namespace

static void TIKI_UnreferenceBuild(const tikiBuild_t &build)
{
	for (const tikiBuildAnim_t &anim : build.anims) {
		if (anim.anim_handle >= 0) {
			TIKI_ReleaseAnim(anim.anim_handle);
		}
	}
	if (build.skel_handle >= 0) {
		TIKI_ReleaseSkel(build.skel_handle);
	}
}

// Registers the files a cache file names and checks that they still fit the
// stored model; every registration holds a reference, dropped again on
// failure.
static qboolean TIKI_RefreshCachedTIKI(tikiBuild_t &build)
{
	// An empty name means a model without a skeleton; skel_handle then stays -1.
	if (build.skelmodel[0]) {
		const tikiSkelHandle_t skel = TIKI_RegisterSkel(build.skelmodel);
		if (skel < 0) {
			return qfalse;
		}
		build.skel_handle = skel;
		tikiSkelCache[skel].numuses++;
	}
	std::vector<tikiAnimHandle_t> handles;
	for (tikiBuildAnim_t &anim : build.anims) {
		const tikiAnimHandle_t handle = TIKI_RegisterAnim(anim.name);
		if (handle < 0) {
			return qfalse;
		}
		// Handle and use count are set together, so on failure TIKI_UnreferenceBuild drops exactly
		// the references taken so far. A file named by two animations gets one handle and two
		// references.
		anim.anim_handle = handle;
		tikiAnimCache[handle].numuses++;
		handles.push_back(handle);
	}
	if (build.skel_handle >= 0) {
		skelHeader_t *skel = TIKI_GetSkel(build.skel_handle);
		// The stored surface and tag counts must match the skeleton as it is now, which may differ
		// from the one the cache file was made with.
		if (!skel || skel->numSurfaces != (int)build.surfaces.size() || skel->numBones != build.num_tags) {
			TIKI_Error("TIKI_LoadCachedTIKI %s does not fit %s, skipping\n", build.name, build.skelmodel);
			return qfalse;
		}
	}
	return TIKI_AnimsFitMesh(build.name, build.skel_handle, (int)build.surfaces.size(), build.num_tags,
	                         handles.data(), (int)handles.size());
}

qboolean TIKI_LoadCachedTIKIfile(const char *name, dtiki_s **out, int *size)
{
	*out = NULL;
	*size = 0;
	char path[MAX_QPATH * 2];
	TIKI_CacheFileName(name, path, sizeof(path));
	fileHandle_t f;
	const int len = FS_FOpenFileRead(path, &f, qfalse, qtrue);
	if (len < 0 || !f) {
		return qfalse;
	}
	byte word[4] = {0, 0, 0, 0};
	const int got = len >= 4 ? FS_Read(word, 4, f) : 0;
	const int version = TIKI_ReadInt(word);
	std::vector<byte> data;
	if (got == 4 && version == TIKI_CACHE_VERSION) {
		data.resize(len - 4);
		// A short read leaves data empty, so ReadBlock refuses it as cut short.
		if (FS_Read(data.data(), len - 4, f) != len - 4) {
			data.clear();
		}
	}
	// Closed before the reports below, since a drop error would not come back to do it.
	FS_FCloseFile(f);
	if (got != 4 || version != TIKI_CACHE_VERSION) {
		TIKI_Error("TIKI_LoadCachedTIKI %s is too old, skipping\n", path);
		return qfalse;
	}

	Reader reader{data.data(), (int)data.size()};
	tikiBuild_t build{};
	if (!ReadBlock(reader, name, build)) {
		TIKI_Error("TIKI_LoadCachedTIKI %s is damaged (%s), skipping\n", path, reader.fault);
		return qfalse;
	}
	// A drop error from a report below must not leave references behind.
	struct Guard {
		tikiBuild_t *build;
		~Guard()
		{
			if (build) {
				TIKI_UnreferenceBuild(*build);
			}
		}
	} guard{&build};
	if (!TIKI_RefreshCachedTIKI(build)) {
		return qfalse;
	}
	// From here the references belong to the block being built; left set, the guard would drop
	// them on the successful return.
	guard.build = NULL;
	*out = TIKI_BuildBlock(build, size);
	(*out)->alias_list = NULL;
	return qtrue;
}
