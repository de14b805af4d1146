// The immediate-mode stream: vertices emitted one by one into `tess` with a
// current colour and texture coordinate, closed as a triangle strip. Beside
// it the seven-segment debug number.
#include <cmath>

#include "renderer/tr_local.h"
#include "renderer/tr_stream.h"

// The current colour and texture coordinate persist: RB_Vertex3f copies both into each vertex, and
// neither RB_StreamBegin nor RB_StreamEnd resets them, so a stream that sets none inherits the
// last values.
static byte streamColor[4];
static float streamTexCoord[2];

void (*r_debugNumberLine)(const vec3_t start, const vec3_t end, float r, float g, float b, float alpha) = R_DebugLine;

void RB_StreamBegin(shader_t *shader, int fogNum)
{
	RB_BeginSurface(shader, fogNum);
}

// Strip triangles of the vertices first .. first + count - 1 at the end of
// the index list; false, with nothing written, when they would not fit.
static bool RB_AppendStrip(int first, int count)
{
	const int triangles = count - 2;
	if (tess.numIndexes + 3 * triangles >= SHADER_MAX_INDEXES) {
		return false;
	}
	unsigned *out = tess.indexes + tess.numIndexes;
	for (int k = 0; k < triangles; k++) {
		// Odd triangles swap their first two corners so the whole strip keeps one winding: from
		// vertex 0 it runs 0 1 2, then 2 1 3, then 2 3 4.
		const unsigned a = (unsigned)(first + k), b = a + 1;
		*out++ = k & 1 ? b : a;
		*out++ = k & 1 ? a : b;
		*out++ = a + 2;
	}
	tess.numIndexes += 3 * triangles;
	return true;
}

static void RB_StreamOverflow(void)
{
	// The counts are cleared before the error is raised, so the refused batch does not linger in
	// tess.
	tess.numIndexes = 0;
	tess.numVertexes = 0;
	ri.Error(ERR_DROP, "RB_EndSurface() - SHADER_MAX_INDEXES hit");
}

void RB_StreamEnd(void)
{
	if (tess.numVertexes > 2) {
		// Here the whole batch is one strip from vertex 0, so indexes already in it are discarded.
		tess.numIndexes = 0;
		if (!RB_AppendStrip(0, tess.numVertexes)) {
			RB_StreamOverflow();
		}
	}
	RB_EndSurface();
}

void RB_StreamBeginDrawSurf(void)
{
	// Marks where the strip starts, so it can join a batch that already holds other geometry;
	// RB_StreamEndDrawSurf reads the mark and leaves the batch open.
	backEnd.streamFirstVertex = tess.numVertexes;
}

void RB_StreamEndDrawSurf(void)
{
	const int first = backEnd.streamFirstVertex;
	const int count = tess.numVertexes - first;
	if (count <= 2) {
		// Fewer than three vertices make no triangle; they are taken back so that no unindexed
		// vertices stay in the batch.
		tess.numVertexes = first;
	} else if (!RB_AppendStrip(first, count)) {
		RB_StreamOverflow();
	}
}

void RB_Texcoord2f(float s, float t)
{
	streamTexCoord[0] = s;
	streamTexCoord[1] = t;
}

void RB_Texcoord2fv(const float st[2])
{
	RB_Texcoord2f(st[0], st[1]);
}

void RB_Color4f(float r, float g, float b, float a)
{
	// Red, green and blue scale by the identity light, alpha by the full 255. RB_Color4bv skips
	// this scaling and stores its bytes as given.
	streamColor[0] = R_FloatToColorByte(r * tr.identityLightByte);
	streamColor[1] = R_FloatToColorByte(g * tr.identityLightByte);
	streamColor[2] = R_FloatToColorByte(b * tr.identityLightByte);
	streamColor[3] = R_FloatToColorByte(a * 255);
}

void RB_Color3f(float r, float g, float b)
{
	RB_Color4f(r, g, b, 1);
}

void RB_Color3fv(const float rgb[3])
{
	RB_Color3f(rgb[0], rgb[1], rgb[2]);
}

void RB_Color4bv(const byte rgba[4])
{
	memcpy(streamColor, rgba, 4);
}

void RB_Vertex3f(float x, float y, float z)
{
	// The last slot is the batch's sentinel: a stream that reaches it is an
	// overflow, refused before anything is written past the arrays.
	if (tess.numVertexes >= SHADER_MAX_VERTEXES - 1) {
		tess.numIndexes = 0;
		tess.numVertexes = 0;
		ri.Error(ERR_DROP, "RB_EndSurface() - SHADER_MAX_VERTEXES hit");
	}
	const int n = tess.numVertexes;
	tess.xyz[n][0] = x;
	tess.xyz[n][1] = y;
	tess.xyz[n][2] = z;
	tess.texCoords[n][0][0] = streamTexCoord[0];
	tess.texCoords[n][0][1] = streamTexCoord[1];
	memcpy(tess.vertexColors[n], streamColor, 4);
	tess.vertexColorsValid = 1;
	tess.numVertexes++;
}

void RB_Vertex3fv(const float xyz[3])
{
	RB_Vertex3f(xyz[0], xyz[1], xyz[2]);
}

void RB_Vertex2f(float x, float y)
{
	RB_Vertex3f(x, y, 0);
}

//
// Debug number
//

static const signed char debugNumberSegments[13][4] = {
    {0, 0, 0, 0},   {-4, 8, 4, 8},  {-4, 4, 4, 4}, {-4, 0, 4, 0},  {4, 8, 4, 4},  {4, 4, 4, 0},  {-4, 8, -4, 4},
    {-4, 4, -4, 0}, {4, 8, -4, 0},  {-1, 2, 1, 2}, {1, 2, 1, 0},   {-1, 0, 1, 0}, {-1, 0, -1, 2},
};

// Each row lists segment numbers and ends at the first 0, so segment 0 cannot be used as a stroke.
// R_DebugGlyph picks the row.
static const byte debugNumberGlyphs[12][8] = {
    {1, 3, 4, 5, 6, 7}, {4, 5},        {1, 4, 2, 7, 3},       {1, 4, 2, 5, 3},    {6, 4, 2, 5},     {1, 6, 2, 5, 3},
    {1, 6, 2, 5, 7, 3}, {1, 8},        {1, 2, 3, 4, 5, 6, 7}, {1, 6, 4, 2, 5, 3}, {9, 10, 11, 12}, {2},
};

static int R_DebugGlyph(char c)
{
	if (c == '.') {
		return 10;
	}
	if (c == '-') {
		return 11;
	}
	return c >= '0' && c <= '9' ? c - '0' : -1;
}

void R_DrawDebugNumber(const vec3_t origin, float number, float scale, float r, float g, float b, int decimals)
{
	vec3_t right, up;
	// Axis 1 of a view points left, hence the negation.
	VectorNegate(tr.viewParms.orientation.axis[1], right);
	VectorCopy(tr.viewParms.orientation.axis[2], up);
	VectorNormalize(right);
	VectorNormalize(up);
	VectorScale(right, scale, right);
	VectorScale(up, scale, up);

	char text[64];
	if (decimals > 0) {
		char format[16];
		// Two decimals build the format "%.2f". The cap of 20 keeps the longest float within text:
		// sign, 39 digits, point and 20 decimals make 61 characters.
		Com_sprintf(format, sizeof(format), "%%.%df", decimals > 20 ? 20 : decimals);
		Com_sprintf(text, sizeof(text), format, number);
	} else if (std::fabs(number) < 2147483648.0f) {
		Com_sprintf(text, sizeof(text), "%d", (int)number);
	} else {
		// Too large for an int (or not a number): printed as it is.
		Com_sprintf(text, sizeof(text), "%.0f", std::trunc(number));
	}

	vec3_t pen;
	// Characters are 10 units apart and centred on origin: three of them sit at -10, 0 and 10.
	VectorMA(origin, 5.0f - 5.0f * (float)strlen(text), right, pen);
	for (const char *p = text; *p; p++) {
		const int glyph = R_DebugGlyph(*p);
		for (int s = 0; glyph >= 0 && s < 8 && debugNumberGlyphs[glyph][s]; s++) {
			const signed char *seg = debugNumberSegments[debugNumberGlyphs[glyph][s]];
			vec3_t start, end;
			VectorMA(pen, seg[0], right, start);
			VectorMA(start, seg[1], up, start);
			VectorMA(pen, seg[2], right, end);
			VectorMA(end, seg[3], up, end);
			r_debugNumberLine(start, end, r, g, b, 1);
		}
		// The pen also moves past characters without a glyph, such as the letters of "inf", which
		// leave a gap.
		VectorMA(pen, 10, right, pen);
	}
}
