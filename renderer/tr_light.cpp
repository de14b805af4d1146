// Light for models: the map's light grid, its static sphere lights with
// their per-leaf lists, and the scene's dynamic lights. Models carry no
// lightmaps, so each entity takes an ambient and a directed light once per
// scene from here.
#include <cmath>
#include <cstring>

#include "renderer/tr_light.h"
#include "renderer/tr_world.h"

namespace {

// Three bytes of ambient colour, three of directed colour, then two angles for the direction.
constexpr int GRID_CELL_BYTES = 8;
// Fourteen words of four bytes, read by number in R_LoadSphereLights.
constexpr int SPHERE_LIGHT_BYTES = 56;
// No real map comes near this many cells a side; it keeps the cell count
// of a hostile world bound within an int.
constexpr double MAX_GRID_CELLS_PER_AXIS = 4096;

// Word k of a little-endian record.
int Word(const byte *record, int k)
{
	// Copied rather than read through an int pointer, because a record in the lump need not be
	// aligned.
	int v;
	memcpy(&v, record + 4 * k, 4);
	return LittleLong(v);
}

float FloatWord(const byte *record, int k)
{
	const int bits = Word(record, k);
	float v;
	memcpy(&v, &bits, 4);
	return v;
}

// The nodes array holds the decision nodes first and the leafs after them, so leaf n is
// nodes[numDecisionNodes + n].
int NumLeafs(const bspWorld_t *world)
{
	return world->numNodes - world->numDecisionNodes;
}

float Largest(const vec3_t v)
{
	return v[0] > v[1] ? (v[0] > v[2] ? v[0] : v[2]) : (v[1] > v[2] ? v[1] : v[2]);
}

}  // namespace

// Derives the grid's origin and size from the bounds of the world model, so the brush models must
// be loaded first. Data whose length does not fit that grid is refused, and lightGridData stays
// null, which makes R_SetupEntityLighting use its fixed light.
void R_LoadLightGrid(const byte *data, int length)
{
	bspWorld_t *w = &r_worldData;
	VectorSet(w->lightGridSize, 192, 192, 320);
	w->lightGridData = nullptr;
	double cells = 1;
	bool sane = w->numBModels > 0;
	for (int i = 0; i < 3; i++) {
		w->lightGridInverseSize[i] = 1.0f / w->lightGridSize[i];
		if (!sane) {
			w->lightGridOrigin[i] = 0;
			w->lightGridBounds[i] = 0;
			continue;
		}
		const float size = w->lightGridSize[i];
		const brushModel_t &world = w->bmodels[0];
		// Grid points lie on whole multiples of the cell size inside the bounds. With size 192 and
		// bounds from -1000 to 1000, the origin is -960, the top 960, and the count 1920 / 192 + 1
		// = 11.
		w->lightGridOrigin[i] = size * ceilf(world.bounds[0][i] / size);
		const float top = size * floorf(world.bounds[1][i] / size);
		// Through a double: a hostile world's bounds must not overflow the
		// conversion to int.
		const double count = ((double)top - w->lightGridOrigin[i]) / size + 1;
		// Written as a negated range so that a NaN count is refused too.
		if (!(count >= 1 && count <= MAX_GRID_CELLS_PER_AXIS)) {
			sane = false;
			w->lightGridBounds[i] = 0;
			continue;
		}
		w->lightGridBounds[i] = (int)count;
		cells *= w->lightGridBounds[i];
	}
	if (!sane || length != cells * GRID_CELL_BYTES) {
		ri.Printf(PRINT_DEVELOPER_2, "WARNING: light grid mismatch\n");
		return;
	}
	w->lightGridData = (byte *)ri.StaticMalloc(length);
	memcpy(w->lightGridData, data, length);
	for (int i = 0; i < length; i += GRID_CELL_BYTES) {
		byte *cell = w->lightGridData + i;
		// Four bytes are handed to the shift but three are copied back. The fourth belongs to the
		// next field, and must keep its loaded value for the directed colour or the angle.
		byte ambient[4] = {cell[0], cell[1], cell[2], cell[3]};
		R_ShiftLightBytes(ambient, ambient);
		memcpy(cell, ambient, 3);
		byte directed[4] = {cell[3], cell[4], cell[5], cell[6]};
		R_ShiftLightBytes(directed, directed);
		memcpy(cell + 3, directed, 3);
	}
}

// Needs the nodes loaded, since each light keeps a pointer to its leaf. numSLights stays 0 until
// every record has passed, so an error midway leaves no half-read set in use.
void R_LoadSphereLights(const byte *data, int length)
{
	tr.numSLights = 0;
	if (length % SPHERE_LIGHT_BYTES) {
		ri.Error(ERR_DROP, "LoadMap: funny lump size in spherelight data for %s\n", r_worldData.name);
	}
	const int count = length / SPHERE_LIGHT_BYTES;
	if (count > MAX_SPHERE_LIGHTS) {
		ri.Error(ERR_DROP, "LoadMap: Too many spherelights on map %s, limit is %d\n", r_worldData.name,
		         MAX_SPHERE_LIGHTS);
	}
	const int numLeafs = NumLeafs(&r_worldData);
	for (int i = 0; i < count; i++) {
		const byte *in = data + i * SPHERE_LIGHT_BYTES;
		spherel_t *out = &tr.sLights[i];
		memset(out, 0, sizeof(*out));
		for (int k = 0; k < 3; k++) {
			out->origin[k] = FloatWord(in, k);
			out->color[k] = FloatWord(in, 3 + k);
			out->spotDirection[k] = FloatWord(in, 10 + k);
		}
		out->intensity = FloatWord(in, 6);
		const int leaf = Word(in, 7);
		// Checked before it becomes an index into the nodes.
		if (leaf < 0 || leaf >= numLeafs) {
			ri.Error(ERR_DROP, "LoadMap: bad spherelight leaf %d in %s", leaf, r_worldData.name);
		}
		out->leaf = &r_worldData.nodes[r_worldData.numDecisionNodes + leaf];
		out->needsTrace = Word(in, 8);
		out->spot = Word(in, 9);
		out->spotRadius = FloatWord(in, 13);
	}
	tr.numSLights = count;
}

// The lump is a run of light numbers in which -1 ends the list of one leaf, in leaf order. The
// values 3 5 -1 -1 2 -1 give leaf 0 lights 3 and 5, leaf 1 none and leaf 2 light 2. It must follow
// R_LoadSphereLights, whose count limits the numbers.
void R_LoadSphereLightVis(const byte *data, int length)
{
	bspWorld_t *w = &r_worldData;
	if (length % 4) {
		ri.Error(ERR_DROP, "LoadMap: funny lump size in spherelight vis data for %s\n", w->name);
	}
	const int numValues = length / 4;
	const int numLeafs = NumLeafs(w);
	// With as many values as leafs, a list for each leaf leaves room for terminators alone, so
	// there is nothing to store.
	if (numValues == 0 || numValues == numLeafs) {
		return;
	}
	// The whole lump is checked before any leaf takes a list.
	int lists = 0;
	for (int i = 0; i < numValues; i++) {
		const int v = Word(data, i);
		if (v == -1) {
			if (++lists > numLeafs) {
				ri.Error(ERR_DROP, "LoadMap: too many spherelight vis lists in %s", w->name);
			}
		} else if (v < 0 || v >= tr.numSLights) {
			ri.Error(ERR_DROP, "LoadMap: bad spherelight %d in vis data for %s", v, w->name);
		}
	}
	// This final -1 is what stops the search for a list's end below from running past the data.
	if (Word(data, numValues - 1) != -1) {
		ri.Error(ERR_DROP, "LoadMap: unterminated spherelight vis data in %s", w->name);
	}
	int at = 0;
	// Leafs left over when the lists run out keep what they had.
	for (int leaf = 0; leaf < numLeafs && at < numValues; leaf++) {
		int end = at;
		while (Word(data, end) != -1) {
			end++;
		}
		worldNode_t *node = &w->nodes[w->numDecisionNodes + leaf];
		if (end > at) {
			node->numSphereLights = end - at;
			node->sphereLights = (spherel_t **)ri.StaticMalloc(node->numSphereLights * sizeof(spherel_t *));
			for (int k = at; k < end; k++) {
				node->sphereLights[k - at] = &tr.sLights[Word(data, k)];
			}
		}
		at = end + 1;
	}
}

// Blends the eight grid points around lightOrigin, weighted by nearness. The caller must have
// checked that the world has grid data.
void R_GridLightForEntity(renderEntity_t *ent, const vec3_t lightOrigin, vec3_t lightDir)
{
	const bspWorld_t *w = R_World();
	int pos[3];
	float frac[3];
	for (int i = 0; i < 3; i++) {
		float v = (lightOrigin[i] - w->lightGridOrigin[i]) * w->lightGridInverseSize[i];
		if (!std::isfinite(v)) {
			v = 0;  // no cell to convert to: the grid's first
		}
		const float cell = floorf(v);
		// At v 2.25 the cell is 2 and the fraction 0.25, so cell 2 weighs 0.75 and cell 3 weighs
		// 0.25 on this axis.
		frac[i] = v - cell;
		const int last = w->lightGridBounds[i] - 1;
		// Clamped while still a float, because converting a value outside the range of an int is
		// undefined.
		pos[i] = cell < 0 ? 0 : cell >= last ? last : (int)cell;
	}
	VectorClear(ent->ambientLight);
	VectorClear(ent->directedLight);
	vec3_t direction = {0, 0, 0};
	float total = 0;
	for (int corner = 0; corner < 8; corner++) {
		float factor = 1;
		int index = 0, stride = 1;
		for (int j = 0; j < 3; j++) {
			int p = pos[j];
			// Each bit of corner picks the near or the far cell on one axis: corner 5, binary 101,
			// takes the far one in x and z and the near one in y.
			if (corner & (1 << j)) {
				factor *= frac[j];
				// A corner past the last cell takes the last cell: reading on
				// would wrap into the next row or off the end of the data.
				p = p + 1 < w->lightGridBounds[j] ? p + 1 : p;
			} else {
				factor *= 1 - frac[j];
			}
			index += p * stride;
			stride *= w->lightGridBounds[j];
		}
		const byte *cell = w->lightGridData + index * GRID_CELL_BYTES;
		if (cell[0] + cell[1] + cell[2] == 0) {
			continue;  // inside a wall
		}
		total += factor;
		for (int c = 0; c < 3; c++) {
			ent->ambientLight[c] += factor * cell[c];
			ent->directedLight[c] += factor * cell[3 + c];
		}
		// Scales a byte to a 1024-step circle. Adding 256 is a quarter turn, which makes the sine
		// table give a cosine, and the mask wraps the index. A lng of 0 points straight up.
		const int lat = cell[7] * 4, lng = cell[6] * 4;
		const vec3_t normal = {tr.sinTable[(lat + 256) & 1023] * tr.sinTable[lng], tr.sinTable[lat] * tr.sinTable[lng],
		                       tr.sinTable[(lng + 256) & 1023]};
		VectorMA(direction, factor, normal, direction);
	}
	// Makes up for the skipped wall cells, which would otherwise darken the model near walls: with
	// half the weight lost, the sums are doubled. A total of 0 is left alone and stays black.
	if (total > 0 && total < 0.99f) {
		VectorScale(ent->ambientLight, 1.0f / total, ent->ambientLight);
		VectorScale(ent->directedLight, 1.0f / total, ent->directedLight);
	}
	VectorScale(ent->ambientLight, r_ambientScale->value, ent->ambientLight);
	VectorScale(ent->directedLight, r_directedScale->value, ent->directedLight);
	VectorNormalize2(direction, lightDir);
}

void R_SetupEntityLighting(const sceneState_t *scene, renderEntity_t *ent, const vec3_t lightOrigin)
{
	// The first call in a scene decides; later ones return at once, even with another lightOrigin.
	if (ent->lightingCalculated) {
		return;
	}
	ent->lightingCalculated = qtrue;
	const bspWorld_t *world = R_World();
	vec3_t lightDir;
	if ((scene->sceneFlags & SCENEFLAG_NOWORLDMODEL) || !world || !world->lightGridData ||
	    (ent->e.renderfx & RENDERFX_FIXEDLIGHT)) {
		const float fixed = 150 * tr.identityLight;
		VectorSet(ent->ambientLight, fixed, fixed, fixed);
		VectorSet(ent->directedLight, fixed, fixed, fixed);
		VectorCopy(tr.sunDirection, lightDir);
	} else {
		R_GridLightForEntity(ent, lightOrigin, lightDir);
	}
	if (ent->e.renderfx & RENDERFX_MINLIGHT) {
		for (int c = 0; c < 3; c++) {
			ent->ambientLight[c] += 32 * tr.identityLight;
		}
	}
	vec3_t weighted;
	VectorScale(lightDir, VectorLength(ent->directedLight), weighted);

	for (int i = 0; i < scene->num_dlights; i++) {
		const renderDlight_t &dl = scene->dlights[i];
		vec3_t delta;
		VectorSubtract(dl.origin, lightOrigin, delta);
		float d = VectorLength(delta);
		if (dl.radius < d) {
			continue;
		}
		// A light at the entity's origin would divide by zero and turn every
		// channel into NaN; closer than a unit counts as a unit away.
		if (d < 1) {
			d = 1;
		}
		// Falls with the square of the distance: a radius of 200 gives 150 times the colour at 100
		// units and 37.5 at 200, where the light cuts off.
		VectorMA(ent->directedLight, dl.radius * 7500 / (d * d), dl.color, ent->directedLight);
	}

	const float most = Largest(ent->directedLight);
	if (most > 255) {
		// One factor for both lights keeps their hue and their ratio: a peak of 510 halves the
		// directed light and the ambient with it.
		const float scale = 255 / most;
		VectorScale(ent->directedLight, scale, ent->directedLight);
		VectorScale(ent->ambientLight, scale, ent->ambientLight);
	}
	// Added after the scaling, so the entity's own colour is not dimmed by bright lights; the
	// clamp below still limits it.
	if (ent->e.renderfx & RENDERFX_ADDCOLORLIGHT) {
		for (int c = 0; c < 3; c++) {
			ent->ambientLight[c] += ent->e.shaderRGBA[c];
		}
	}
	for (int c = 0; c < 3; c++) {
		if (ent->ambientLight[c] > tr.identityLightByte) {
			ent->ambientLight[c] = (float)tr.identityLightByte;
		}
	}
	if (r_debuglight->integer) {
		ri.Printf(PRINT_ALL, "amb:%i  dir:%i\n", (int)Largest(ent->ambientLight), (int)Largest(ent->directedLight));
	}
	byte rgba[4];
	for (int c = 0; c < 3; c++) {
		rgba[c] = R_FloatToColorByte(ent->ambientLight[c]);
	}
	rgba[3] = 255;
	// Copied as bytes, so the order in memory is red, green, blue, alpha on every machine.
	memcpy(&ent->ambientLightInt, rgba, 4);

	VectorNormalize(weighted);
	for (int k = 0; k < 3; k++) {
		// Projects the world direction onto the entity's axes, which turns it into the model's own
		// space.
		ent->lightDir[k] = DotProduct(weighted, ent->e.axis[k]);
	}
}
