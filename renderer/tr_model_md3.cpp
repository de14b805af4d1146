// Loading MD3 and MD4 files. Model files come from packs and are not
// trusted: every count, offset and index is checked against the copied
// range before the first fix-up, so a damaged file fails with a warning and
// never leaves a half-converted model behind.
#include "renderer/tr_model.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <utility>
#include <vector>

namespace {

// A check of one file: its name for the messages, the copy and its size,
// and the byte ranges its records claim. The ranges must not overlap, so
// that fixing up one record can never change another one's counts.
struct ModelCheck {
	const char *loader;
	const char *modName;
	const byte *data;
	int64_t end;
	std::vector<std::pair<int64_t, int64_t>> regions;

	// True when `count` records of `size` bytes from `ofs` lie in the copy.
	// Offsets must keep the records' 4-byte alignment. No count is ever
	// multiplied by a size, so no product can wrap.
	bool Fits(int64_t ofs, int64_t count, int64_t size) const
	{
		return ofs >= 0 && count >= 0 && ofs <= end && (ofs & 3) == 0 && count <= (end - ofs) / size;
	}
	// Fits, and claims the range for the records.
	bool Claim(int64_t ofs, int64_t count, int64_t size)
	{
		if (!Fits(ofs, count, size)) {
			return false;
		}
		if (count > 0) {
			regions.emplace_back(ofs, ofs + count * size);
		}
		return true;
	}
	bool Disjoint()
	{
		std::sort(regions.begin(), regions.end());
		for (size_t i = 1; i < regions.size(); i++) {
			if (regions[i].first < regions[i - 1].second) {
				return Damaged("records overlap");
			}
		}
		return true;
	}
	int32_t Int(int64_t ofs) const
	{
		int32_t v;
		memcpy(&v, data + ofs, sizeof(v));
		return v;
	}
	bool Damaged(const char *what) const
	{
		ri.Printf(PRINT_WARNING, "%s: %s is damaged (%s)\n", loader, modName, what);
		return false;
	}
	// The drawing limits are those of the tessellator; both loaders use the
	// MD3 texts.
	bool SurfaceLimits(int numVerts, int numTriangles) const
	{
		if (numVerts > MD3_MAX_VERTS) {
			ri.Error(ERR_DROP, "R_LoadMD3: %s has more than %i verts on a surface (%i)", modName, MD3_MAX_VERTS,
			         numVerts);
		}
		if (numTriangles > MD3_MAX_TRIANGLES) {
			ri.Error(ERR_DROP, "R_LoadMD3: %s has more than %i triangles on a surface (%i)", modName,
			         MD3_MAX_TRIANGLES, numTriangles);
		}
		return numVerts >= 0 && numTriangles >= 0;
	}
	bool Triangles(int64_t ofs, int numTriangles, int numVerts)
	{
		if (!Claim(ofs, numTriangles, sizeof(md3Triangle_t))) {
			return Damaged("triangles outside the file");
		}
		for (int64_t i = 0; i < numTriangles * 3LL; i++) {
			const int32_t index = Int(ofs + i * 4);
			if (index < 0 || index >= numVerts) {
				return Damaged("triangle index outside the surface");
			}
		}
		return true;
	}
};

void R_TerminateName(char *name, size_t size)
{
	name[size - 1] = '\0';
}

// Surface names are matched against skins in lower case, without the
// "_1"-style suffix that tools append to split surfaces.
void R_CutSurfaceName(char *name)
{
	for (char *c = name; *c; c++) {
		*c = (char)tolower((unsigned char)*c);
	}
	const size_t len = strlen(name);
	if (len > 2 && name[len - 2] == '_') {
		name[len - 2] = '\0';
	}
}

bool R_CheckMD3Surface(ModelCheck &chk, int64_t start, int numFrames)
{
	if (!chk.Claim(start, 1, sizeof(md3Surface_t))) {
		return chk.Damaged("surface outside the file");
	}
	md3Surface_t surf;
	memcpy(&surf, chk.data + start, sizeof(surf));
	if (!chk.SurfaceLimits(surf.numVerts, surf.numTriangles)) {
		return chk.Damaged("negative count on a surface");
	}
	if (surf.ofsEnd < (int)sizeof(md3Surface_t) || surf.ofsEnd > chk.end - start) {
		return chk.Damaged("surface end outside the file");
	}
	if (!chk.Claim(start + surf.ofsShaders, surf.numShaders, sizeof(md3Shader_t)) ||
	    !chk.Claim(start + surf.ofsSt, surf.numVerts, sizeof(md3St_t)) ||
	    !chk.Claim(start + surf.ofsXyzNormals, (int64_t)numFrames * surf.numVerts, sizeof(md3XyzNormal_t))) {
		return chk.Damaged("surface section outside the file");
	}
	return chk.Triangles(start + surf.ofsTriangles, surf.numTriangles, surf.numVerts);
}

bool R_CheckMD3(ModelCheck &chk, const md3Header_t *h)
{
	chk.Claim(0, 1, sizeof(md3Header_t));
	if (!chk.Claim(h->ofsFrames, h->numFrames, sizeof(md3Frame_t))) {
		return chk.Damaged("frames outside the file");
	}
	if (h->numTags < 0 || !chk.Claim(h->ofsTags, (int64_t)h->numFrames * h->numTags, sizeof(md3Tag_t))) {
		return chk.Damaged("tags outside the file");
	}
	if (h->numSurfaces < 0) {
		return chk.Damaged("negative surface count");
	}
	int64_t start = h->ofsSurfaces;
	for (int i = 0; i < h->numSurfaces; i++) {
		if (!R_CheckMD3Surface(chk, start, h->numFrames)) {
			return false;
		}
		start += chk.Int(start + offsetof(md3Surface_t, ofsEnd));
	}
	return chk.Disjoint();
}

void R_FixMD3(md3Header_t *h)
{
	md3Frame_t *frames = (md3Frame_t *)((byte *)h + h->ofsFrames);
	for (int i = 0; i < h->numFrames; i++) {
		R_TerminateName(frames[i].name, sizeof(frames[i].name));
	}
	md3Tag_t *tags = (md3Tag_t *)((byte *)h + h->ofsTags);
	for (int i = 0; i < h->numFrames * h->numTags; i++) {
		R_TerminateName(tags[i].name, sizeof(tags[i].name));
	}
	md3Surface_t *surf = (md3Surface_t *)((byte *)h + h->ofsSurfaces);
	for (int i = 0; i < h->numSurfaces; i++) {
		surf->ident = SF_MESH;
		R_TerminateName(surf->name, sizeof(surf->name));
		R_CutSurfaceName(surf->name);
		md3Shader_t *shaders = (md3Shader_t *)((byte *)surf + surf->ofsShaders);
		for (int j = 0; j < surf->numShaders; j++) {
			R_TerminateName(shaders[j].name, sizeof(shaders[j].name));
			shaders[j].shaderIndex = R_ModelShaderIndex(shaders[j].name, qtrue, qtrue);
		}
		surf = (md3Surface_t *)((byte *)surf + surf->ofsEnd);
	}
}

// The header's own size and the copied range, shared by both formats.
bool R_CheckModelSize(ModelCheck &chk, int length, int headerSize, int ofsEnd)
{
	if (ofsEnd < headerSize || ofsEnd > length) {
		return chk.Damaged("size outside the file");
	}
	return true;
}

bool R_CheckMD4Vertices(ModelCheck &chk, int64_t pos, int numVerts, int numBones)
{
	const int64_t first = pos;
	for (int i = 0; i < numVerts; i++) {
		if (!chk.Fits(pos, 1, MD4_VERTEX_HEADER)) {
			return chk.Damaged("vertices outside the file");
		}
		const int32_t numWeights = chk.Int(pos + offsetof(md4Vertex_t, numWeights));
		pos += MD4_VERTEX_HEADER;
		if (!chk.Fits(pos, numWeights, sizeof(md4Weight_t))) {
			return chk.Damaged("weights outside the file");
		}
		for (int w = 0; w < numWeights; w++) {
			const int32_t bone = chk.Int(pos + w * (int64_t)sizeof(md4Weight_t));
			if (bone < 0 || bone >= numBones) {
				return chk.Damaged("weight on a missing bone");
			}
		}
		pos += numWeights * (int64_t)sizeof(md4Weight_t);
	}
	if (pos > first) {
		chk.regions.emplace_back(first, pos);
	}
	return true;
}

bool R_CheckMD4Surface(ModelCheck &chk, int64_t start, int numBones)
{
	if (!chk.Claim(start, 1, sizeof(md4Surface_t))) {
		return chk.Damaged("surface outside the file");
	}
	md4Surface_t surf;
	memcpy(&surf, chk.data + start, sizeof(surf));
	if (!chk.SurfaceLimits(surf.numVerts, surf.numTriangles)) {
		return chk.Damaged("negative count on a surface");
	}
	if (surf.ofsEnd < (int)sizeof(md4Surface_t) || surf.ofsEnd > chk.end - start) {
		return chk.Damaged("surface end outside the file");
	}
	if (!chk.Triangles(start + surf.ofsTriangles, surf.numTriangles, surf.numVerts)) {
		return false;
	}
	return R_CheckMD4Vertices(chk, start + surf.ofsVerts, surf.numVerts, numBones);
}

bool R_CheckMD4(ModelCheck &chk, const md4Header_t *h)
{
	if (h->numBones < 0 || h->numBones > chk.end / (int64_t)sizeof(md4Bone_t)) {
		return chk.Damaged("bone count");
	}
	const int64_t frameSize = MD4_FRAME_HEADER + h->numBones * (int64_t)sizeof(md4Bone_t);
	chk.Claim(0, 1, sizeof(md4Header_t));
	if (!chk.Claim(h->ofsFrames, h->numFrames, frameSize)) {
		return chk.Damaged("frames outside the file");
	}
	if (h->numLODs < 0) {
		return chk.Damaged("negative level count");
	}
	int64_t lodStart = h->ofsLODs;
	for (int l = 0; l < h->numLODs; l++) {
		if (!chk.Claim(lodStart, 1, sizeof(md4LOD_t))) {
			return chk.Damaged("level outside the file");
		}
		md4LOD_t lod;
		memcpy(&lod, chk.data + lodStart, sizeof(lod));
		if (lod.numSurfaces < 0 || lod.ofsEnd < (int)sizeof(md4LOD_t)) {
			return chk.Damaged("level record");
		}
		int64_t start = lodStart + lod.ofsSurfaces;
		for (int i = 0; i < lod.numSurfaces; i++) {
			if (!R_CheckMD4Surface(chk, start, h->numBones)) {
				return false;
			}
			start += chk.Int(start + offsetof(md4Surface_t, ofsEnd));
		}
		lodStart += lod.ofsEnd;
	}
	return chk.Disjoint();
}

void R_FixMD4(md4Header_t *h)
{
	const int frameSize = MD4_FRAME_HEADER + h->numBones * (int)sizeof(md4Bone_t);
	for (int i = 0; i < h->numFrames; i++) {
		md4Frame_t *frame = (md4Frame_t *)((byte *)h + h->ofsFrames + i * frameSize);
		R_TerminateName(frame->name, sizeof(frame->name));
	}
	md4LOD_t *lod = (md4LOD_t *)((byte *)h + h->ofsLODs);
	for (int l = 0; l < h->numLODs; l++) {
		md4Surface_t *surf = (md4Surface_t *)((byte *)lod + lod->ofsSurfaces);
		for (int i = 0; i < lod->numSurfaces; i++) {
			// The draw-surface pass dispatches on the first word, and the
			// drawer finds the header through ofsHeader: both are written
			// here rather than trusted from the file.
			surf->ident = SF_ANIM;
			surf->ofsHeader = (int32_t)((byte *)h - (byte *)surf);
			R_TerminateName(surf->name, sizeof(surf->name));
			R_TerminateName(surf->shader, sizeof(surf->shader));
			surf->shaderIndex = R_ModelShaderIndex(surf->shader, qtrue, qtrue);
			surf = (md4Surface_t *)((byte *)surf + surf->ofsEnd);
		}
		lod = (md4LOD_t *)((byte *)lod + lod->ofsEnd);
	}
}

// The first bytes of a model file, read without trusting the file's size.
template <typename Header> bool R_ReadHeader(const void *buffer, int length, Header *out)
{
	if (length < (int)sizeof(Header)) {
		return false;
	}
	memcpy(out, buffer, sizeof(Header));
	return true;
}

// Steps the two loaders share: version, copy, frame count, the full check,
// then the fix-ups. Returns the checked copy, or null after a warning.
template <typename Header>
Header *R_LoadModelFile(model_t *mod, const void *buffer, int length, const char *modName, const char *loader,
                        int version, int type, bool (*check)(ModelCheck &, const Header *))
{
	ModelCheck chk{loader, modName, nullptr, 0, {}};
	Header head;
	if (!R_ReadHeader(buffer, length, &head)) {
		chk.Damaged("header cut short");
		return nullptr;
	}
	if (head.version != version) {
		ri.Printf(PRINT_WARNING, "%s: %s has wrong version (%i should be %i)\n", loader, modName, head.version,
		          version);
		return nullptr;
	}
	if (!R_CheckModelSize(chk, length, sizeof(Header), head.ofsEnd)) {
		return nullptr;
	}
	mod->type = type;
	mod->dataSize += head.ofsEnd;
	Header *copy = (Header *)ri.StaticMalloc(head.ofsEnd);
	memcpy(copy, buffer, head.ofsEnd);
	if (copy->numFrames < 1) {
		ri.Printf(PRINT_WARNING, "%s: %s has no frames\n", loader, modName);
		return nullptr;
	}
	chk.data = (const byte *)copy;
	chk.end = head.ofsEnd;
	if (!check(chk, copy)) {
		return nullptr;
	}
	R_TerminateName(copy->name, sizeof(copy->name));
	return copy;
}

}  // namespace

int R_LoadMD3(model_t *mod, int lod, const void *buffer, int length, const char *modName)
{
	md3Header_t *h =
	    R_LoadModelFile<md3Header_t>(mod, buffer, length, modName, "R_LoadMD3", MD3_VERSION, MOD_MD3, R_CheckMD3);
	if (!h) {
		return qfalse;
	}
	R_FixMD3(h);
	mod->md3[lod] = h;
	return qtrue;
}

int R_LoadMD4(model_t *mod, const void *buffer, int length, const char *modName)
{
	md4Header_t *h =
	    R_LoadModelFile<md4Header_t>(mod, buffer, length, modName, "R_LoadMD4", MD4_VERSION, MOD_MD4, R_CheckMD4);
	if (!h) {
		return qfalse;
	}
	R_FixMD4(h);
	mod->md4 = h;
	return qtrue;
}

md3Tag_t *R_FindTagInFrame(md3Header_t *header, int frame, const char *tagName)
{
	if (frame >= header->numFrames) {
		frame = header->numFrames - 1;
	}
	if (frame < 0) {
		frame = 0;  // a frame before the first is read as the first
	}
	md3Tag_t *tag = (md3Tag_t *)((byte *)header + header->ofsTags) + frame * header->numTags;
	for (int i = 0; i < header->numTags; i++, tag++) {
		if (!strcmp(tag->name, tagName)) {
			return tag;
		}
	}
	return nullptr;
}
