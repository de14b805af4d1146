/*
 * Proves that a raw model image can be walked in place by its own counts and offsets. Each check
 * wraps the bytes in an Image and works from the header outward: counts first, then the arrays
 * they size, then the indexes stored in those arrays, since each step relies on the bounds proved
 * before it. The first failure ends the check with a constant string for the loader's report.
 * Values are decoded little-endian and left unconverted, so the checks must come before a byte
 * swap.
 */
#include "world/tiki_check.h"

#include <cstddef>

#include "world/tiki_files.h"

namespace {

// A bounded view of one raw image. Every record is read at an offset that is
// first proved to lie inside the image. A 32-bit count times a record size
// fits 64 bits; where two counts meet (frames of records that themselves hold
// a count of parts) the first is bounded by what the image holds before any
// product is formed.
struct Image {
	byte *data;
	int64_t length;

	// Compares by subtraction, so a large size cannot overflow a sum. An empty range at the very
	// end, with ofs equal to length, is accepted.
	bool Holds(int64_t ofs, int64_t size) const
	{
		return ofs >= 0 && size >= 0 && ofs <= length && size <= length - ofs;
	}
	// count records of size bytes each, the count bounded by what the image
	// can hold before anything is multiplied: hostile counts cannot wrap.
	bool HoldsArray(int64_t ofs, int64_t count, int64_t size) const
	{
		if (!Holds(ofs, 0) || count < 0 || size < 0) {
			return false;
		}
		// With length 100, ofs 40 and size 12 there is room for 60 / 12 = 5 records, so count 5
		// passes and 6 fails. Records of size 0 take no room, and testing for them first avoids a
		// division by zero.
		return size == 0 || count <= (length - ofs) / size;
	}
	// Records hold 32-bit words and are used in place, so they must start on
	// a word boundary; every exporter writes them so.
	bool HoldsAligned(int64_t ofs, int64_t size) const { return (ofs & 3) == 0 && Holds(ofs, size); }
	bool HoldsAlignedArray(int64_t ofs, int64_t count, int64_t size) const
	{
		return (ofs & 3) == 0 && HoldsArray(ofs, count, size);
	}
	// Reads without a test of its own: the caller must already have proved that the word lies in
	// the image.
	int Int(int64_t ofs) const { return TIKI_ReadInt(data + ofs); }
	void Terminate(int64_t ofs, int size) const { data[ofs + size - 1] = 0; }
};

#define FIELD(img, base, type, field) (img).Int((int64_t)(base) + (int64_t)offsetof(type, field))

// Every index of numIndexes words at ofs must lie in [0, limit).
bool IndexesInRange(const Image &img, int64_t ofs, int64_t numIndexes, int limit)
{
	for (int64_t i = 0; i < numIndexes; i++) {
		const int v = img.Int(ofs + 4 * i);
		if (v < 0 || v >= limit) {
			return false;
		}
	}
	return true;
}

}  // namespace

const char *TIKI_CheckAnimTan(byte *data, int length)
{
	const Image img{data, length};
	if (!img.Holds(0, sizeof(tikiHeader_t))) {
		return "header cut short";
	}
	img.Terminate(offsetof(tikiHeader_t, name), TIKI_NAME_LENGTH);
	const int numFrames = FIELD(img, 0, tikiHeader_t, numFrames);
	const int numTags = FIELD(img, 0, tikiHeader_t, numTags);
	const int numSurfaces = FIELD(img, 0, tikiHeader_t, numSurfaces);
	if (numFrames < 1) {
		return "no frames";
	}
	// The tag offsets are an array inside the header, so the count is capped before that array is
	// read.
	if (numTags < 0 || numTags > TIKI_MAX_TAGS) {
		return "bad tag count";
	}
	if (numSurfaces < 0) {
		return "bad surface count";
	}
	if (!img.HoldsAligned(FIELD(img, 0, tikiHeader_t, ofsFrames), (int64_t)numFrames * sizeof(tikiFrame_t))) {
		return "frames outside the file";
	}
	for (int i = 0; i < numTags; i++) {
		const int ofs = img.Int(offsetof(tikiHeader_t, ofsTags) + 4 * i);
		if (!img.HoldsAligned(ofs, TIKI_TAG_SIZE((int64_t)numFrames))) {
			return "tag outside the file";
		}
		img.Terminate(ofs, TIKI_NAME_LENGTH);
	}

	int64_t surf = FIELD(img, 0, tikiHeader_t, ofsSurfaces);
	for (int i = 0; i < numSurfaces; i++) {
		if (!img.HoldsAligned(surf, sizeof(tikiSurface_t))) {
			return "surface outside the file";
		}
		img.Terminate(surf + offsetof(tikiSurface_t, name), TIKI_NAME_LENGTH);
		const int sFrames = FIELD(img, surf, tikiSurface_t, numFrames);
		const int numVerts = FIELD(img, surf, tikiSurface_t, numVerts);
		const int minLod = FIELD(img, surf, tikiSurface_t, minLodVerts);
		const int numTris = FIELD(img, surf, tikiSurface_t, numTriangles);
		const int64_t tris = surf + FIELD(img, surf, tikiSurface_t, ofsTriangles);
		const int64_t collapse = surf + FIELD(img, surf, tikiSurface_t, ofsCollapseMap);
		const int64_t st = surf + FIELD(img, surf, tikiSurface_t, ofsTexCoords);
		const int64_t xyz = surf + FIELD(img, surf, tikiSurface_t, ofsXyzNormals);
		const int ofsEnd = FIELD(img, surf, tikiSurface_t, ofsEnd);
		// TIKI_SwapAnimTan sizes its vertex walk by the surface's own frame count, while the room
		// below is proved with the header's, so the two must agree.
		if (sFrames != numFrames) {
			return "surface frame count differs from the header";
		}
		if (numVerts < 0 || numTris < 0 || minLod < 0 || minLod > numVerts) {
			return "bad surface counts";
		}
		// Three 4-byte indexes make a triangle 12 bytes, and two floats make a texture coordinate
		// 8. The vertex data multiplies two counts, frames and vertices, so it goes through the
		// dividing test.
		if (!img.HoldsAligned(tris, (int64_t)numTris * 12) || !img.HoldsAligned(collapse, (int64_t)numVerts * 4) ||
		    !img.HoldsAligned(st, (int64_t)numVerts * 8) ||
		    !img.HoldsAlignedArray(xyz, numFrames, (int64_t)numVerts * sizeof(tikiXyzNormal_t))) {
			return "surface data outside the file";
		}
		if (!IndexesInRange(img, tris, (int64_t)numTris * 3, numVerts)) {
			return "triangle index out of range";
		}
		if (!IndexesInRange(img, collapse, numVerts, numVerts)) {
			return "collapse index out of range";
		}
		// A surface must be at least as long as its own record, so each step moves forward; a zero
		// or negative end would hold the walk in place or send it back.
		if (ofsEnd < (int)sizeof(tikiSurface_t) || !img.Holds(surf, ofsEnd)) {
			return "bad surface end";
		}
		surf += ofsEnd;
	}
	return NULL;
}

const char *TIKI_CheckAnimSkel(byte *data, int length)
{
	const Image img{data, length};
	if (!img.Holds(0, sizeof(skelAnimHeader_t))) {
		return "header cut short";
	}
	img.Terminate(offsetof(skelAnimHeader_t, name), TIKI_NAME_LENGTH);
	const int numFrames = FIELD(img, 0, skelAnimHeader_t, numFrames);
	const int numBones = FIELD(img, 0, skelAnimHeader_t, numBones);
	if (numFrames < 1) {
		return "no frames";
	}
	if (numBones < 0) {
		return "bad bone count";
	}
	// One test covers all frames and bones. A huge bone count makes the frame larger than the
	// image, the quotient becomes 0, and even a single frame is too many.
	if (!img.HoldsAlignedArray(FIELD(img, 0, skelAnimHeader_t, ofsFrames), numFrames,
	                           SKEL_ANIM_FRAME_SIZE((int64_t)numBones))) {
		return "frames outside the file";
	}
	return NULL;
}

const char *TIKI_CheckSkel(byte *data, int length)
{
	const Image img{data, length};
	if (!img.Holds(0, sizeof(skelHeader_t))) {
		return "header cut short";
	}
	img.Terminate(offsetof(skelHeader_t, name), TIKI_NAME_LENGTH);
	const int numSurfaces = FIELD(img, 0, skelHeader_t, numSurfaces);
	const int numBones = FIELD(img, 0, skelHeader_t, numBones);
	const int64_t bones = FIELD(img, 0, skelHeader_t, ofsBones);
	if (numSurfaces < 0 || numBones < 0) {
		return "bad counts";
	}
	// Bones and surfaces stay unexamined on this path, so the caller must test the same limit
	// before it walks the image.
	if (numBones > TIKI_MAX_BONES) {
		return NULL;  // refused by the loader with its own message
	}
	if (!img.HoldsAligned(bones, (int64_t)numBones * sizeof(skelBoneDef_t))) {
		return "bones outside the file";
	}
	for (int i = 0; i < numBones; i++) {
		const int64_t bone = bones + (int64_t)i * sizeof(skelBoneDef_t);
		img.Terminate(bone + offsetof(skelBoneDef_t, name), TIKI_NAME_LENGTH);
		const int parent = FIELD(img, bone, skelBoneDef_t, parent);
		if (parent < -1 || parent >= numBones) {
			return "bone parent out of range";
		}
	}
	// The parent links must reach a root: a loop would send every chain walk
	// round for ever.
	for (int i = 0; i < numBones; i++) {
		int b = i;
		int steps = 0;
		while (b != -1) {
			// A chain without a loop visits a bone at most once. With 3 bones, 2 to 1 to 0 to -1
			// takes 3 steps and passes; 0 to 1 to 0 never meets -1 and fails at step 4. The
			// parents were range-checked above, so they can serve as indexes here.
			if (++steps > numBones) {
				return "bone parents form a loop";
			}
			b = FIELD(img, bones + (int64_t)b * sizeof(skelBoneDef_t), skelBoneDef_t, parent);
		}
	}

	int64_t surf = FIELD(img, 0, skelHeader_t, ofsSurfaces);
	for (int i = 0; i < numSurfaces; i++) {
		if (!img.HoldsAligned(surf, sizeof(skelSurface_t))) {
			return "surface outside the file";
		}
		img.Terminate(surf + offsetof(skelSurface_t, name), TIKI_NAME_LENGTH);
		const int numTris = FIELD(img, surf, skelSurface_t, numTriangles);
		const int numVerts = FIELD(img, surf, skelSurface_t, numVerts);
		const int minLod = FIELD(img, surf, skelSurface_t, minLodVerts);
		const int64_t tris = surf + FIELD(img, surf, skelSurface_t, ofsTriangles);
		const int64_t collapse = surf + FIELD(img, surf, skelSurface_t, ofsCollapseMap);
		const int ofsEnd = FIELD(img, surf, skelSurface_t, ofsEnd);
		if (numVerts < 0 || numTris < 0 || minLod < 0 || minLod > numVerts) {
			return "bad surface counts";
		}
		if (!img.HoldsAligned(tris, (int64_t)numTris * 12) || !img.HoldsAligned(collapse, (int64_t)numVerts * 4)) {
			return "surface data outside the file";
		}
		if (!IndexesInRange(img, tris, (int64_t)numTris * 3, numVerts)) {
			return "triangle index out of range";
		}
		if (!IndexesInRange(img, collapse, numVerts, numVerts)) {
			return "collapse index out of range";
		}
		int64_t vert = surf + FIELD(img, surf, skelSurface_t, ofsVerts);
		for (int v = 0; v < numVerts; v++) {
			// Vertices have no fixed stride. The fixed part is proved first, numWeights is read
			// from it, and the full length is proved before the weights are touched.
			if (!img.HoldsAligned(vert, SKEL_VERTEX_SIZE(0))) {
				return "vertex outside the file";
			}
			const int numWeights = FIELD(img, vert, skelVertex_t, numWeights);
			if (numWeights < 0 || !img.Holds(vert, SKEL_VERTEX_SIZE((int64_t)numWeights))) {
				return "vertex weights outside the file";
			}
			for (int w = 0; w < numWeights; w++) {
				// The size of a vertex with w weights is also the offset of weight w, whose first
				// word is the bone index.
				const int bone = img.Int(vert + SKEL_VERTEX_SIZE(w));
				if (bone < 0 || bone >= numBones) {
					return "weight bone index out of range";
				}
			}
			vert += SKEL_VERTEX_SIZE((int64_t)numWeights);
		}
		if (ofsEnd < (int)sizeof(skelSurface_t) || !img.Holds(surf, ofsEnd)) {
			return "bad surface end";
		}
		surf += ofsEnd;
	}
	return NULL;
}
