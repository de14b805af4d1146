// Bitmap fonts: a glyph texture described by a text file that maps each
// character code to a glyph rectangle. Fonts load once and live for the
// whole run at fixed addresses, since the widget library keeps the pointers.
#include <cstdlib>

#include "renderer/tr_font.h"
#include "renderer/tr_local.h"

#define MAX_FONTS 255

static fontheader_t fonts[MAX_FONTS];
static int numFonts;

static float fontScale = 1.0f;
static float fontHeightScale = 1.0f;
static float fontZ = 0.0f;

Q_EXPORT void R_SetFontScale(float scale)
{
	fontScale = scale;
}

Q_EXPORT void R_SetFontHeightScale(float scale)
{
	fontHeightScale = scale;
}

Q_EXPORT void R_SetFontZ(float z)
{
	fontZ = z;
}

static void R_LoadFontShader(fontheader_t *font)
{
	char name[64];
	Com_sprintf(name, sizeof(name), "gfx/fonts/%s", font->name);
	const int sequence = r_sequencenumber;
	r_sequencenumber = -1;
	shader_t *shader = R_FindShader(name, LIGHTMAP_NONE, 0, 0, 0);
	r_sequencenumber = sequence;
	if (!shader) {
		ri.Error(ERR_DROP, "Could not load font shader for %s\n", name);
	}
	// The default shader stands in for a missing picture; it is shared by
	// every surface, so its generators stay as they are.
	if (shader != tr.defaultShader) {
		for (int i = 0; i < MAX_SHADER_STAGES && shader->stages[i]; i++) {
			if (shader->stages[i]->active) {
				shader->stages[i]->rgbGen = RGBGEN_GLOBAL;
				shader->stages[i]->alphaGen = ALPHAGEN_GLOBAL;
			}
		}
		// The vertex-lit iterator computes its own colours and would ignore
		// the generators just set.
		if (shader->optimalStageIterator == RB_StageIteratorVertexLitTextureUnfogged) {
			shader->optimalStageIterator = RB_StageIteratorGeneric;
		}
	}
	font->shader = shader;
	font->sequence = r_sequencenumber;
}

static bool R_ExpectToken(const char **text, const char *expected)
{
	return !strcmp(COM_Parse(text), expected);
}

static bool R_ParseIndirections(const char **text, fontheader_t *font)
{
	if (!R_ExpectToken(text, "{")) {
		return false;
	}
	for (int &indirection : font->indirections) {
		const char *token = COM_Parse(text);
		if (!token[0]) {
			return false;
		}
		const long value = strtol(token, nullptr, 10);
		// A glyph number indexes the location table.
		if (value < -1 || value > 255) {
			return false;
		}
		indirection = (int)value;
	}
	return R_ExpectToken(text, "}");
}

static bool R_ParseLocations(const char **text, fontheader_t *font)
{
	if (!R_ExpectToken(text, "{")) {
		return false;
	}
	for (float(&location)[4] : font->locations) {
		if (!R_ExpectToken(text, "{")) {
			return false;
		}
		float values[4];
		for (float &value : values) {
			value = (float)atof(COM_Parse(text));
		}
		if (!R_ExpectToken(text, "}")) {
			return false;
		}
		location[0] = values[0] / 256.0f;
		location[1] = values[1] * font->aspect / 256.0f;
		location[2] = values[2] / 256.0f;
		location[3] = values[3] * font->aspect / 256.0f;
	}
	return R_ExpectToken(text, "}");
}

// Fills the record from the file's keywords; false on the first error.
static bool R_ParseFont(const char *text, fontheader_t *font)
{
	for (;;) {
		const char *token = COM_Parse(&text);
		if (!token[0]) {
			return true;
		}
		if (!Q_stricmp(token, "ZovFont")) {
			continue;
		}
		if (!Q_stricmp(token, "height")) {
			font->height = (float)atof(COM_Parse(&text));
		} else if (!Q_stricmp(token, "aspect")) {
			font->aspect = (float)atof(COM_Parse(&text));
		} else if (!Q_stricmp(token, "indirections")) {
			if (!R_ParseIndirections(&text, font)) {
				return false;
			}
		} else if (!Q_stricmp(token, "locations")) {
			if (font->aspect == 0) {
				ri.Printf(PRINT_WARNING, "WARNING: aspect decl must be before locations in font '%s'", font->name);
				return false;
			}
			if (!R_ParseLocations(&text, font)) {
				return false;
			}
		} else {
			ri.Printf(PRINT_WARNING, "WARNING: Unknown token '%s' parsing font '%s'\n", token, font->name);
			return false;
		}
	}
}

fontheader_t *RE_LoadFont(const char *name)
{
	if (!name) {
		return nullptr;
	}
	for (int i = 0; i < numFonts; i++) {
		if (!Q_stricmp(fonts[i].name, name)) {
			return &fonts[i];
		}
	}
	if (numFonts >= MAX_FONTS) {
		ri.Printf(PRINT_WARNING, "LoadFont: Too many fonts loaded!  Couldn't load %s\n", name);
		return nullptr;
	}
	// The name is the cache key: one that does not fit the record would
	// match a different, cut name later.
	if (strlen(name) >= sizeof(fonts[0].name)) {
		ri.Printf(PRINT_WARNING, "LoadFont: Couldn't load font %s\n", name);
		return nullptr;
	}
	char path[MAX_OSPATH];
	Com_sprintf(path, sizeof(path), "fonts/%s.PelmorFont", name);
	char *buffer = nullptr;
	ri.FS_ReadFile(path, (void **)&buffer);
	if (!buffer) {
		ri.Printf(PRINT_WARNING, "LoadFont: Couldn't load font %s\n", name);
		return nullptr;
	}

	fontheader_t *font = &fonts[numFonts];
	memset(font, 0, sizeof(*font));
	Q_strncpyz(font->name, name, sizeof(font->name));
	bool ok = R_ParseFont(buffer, font);
	R_LoadFontShader(font);
	ok = ok && font->height != 0 && font->aspect != 0;
	ri.FS_FreeFile(buffer);
	if (!ok) {
		ri.Printf(PRINT_WARNING, "WARNING: Error parsing font %s.\n", name);
		return nullptr;
	}
	numFonts++;
	return font;
}

static const float *R_Glyph(const fontheader_t *font, unsigned char c)
{
	const int glyph = font->indirections[c];
	return glyph >= 0 && glyph <= 255 ? font->locations[glyph] : nullptr;
}

float RE_GetFontHeight(const fontheader_t *font)
{
	return font ? fontScale * fontHeightScale * font->height : 0;
}

float RE_GetFontStringWidth(const fontheader_t *font, const char *text)
{
	if (!font || !text) {
		return 0;
	}
	float width = 0;
	for (const char *p = text; *p; p++) {
		const unsigned char c = (unsigned char)*p;
		const float *glyph = R_Glyph(font, c == '\t' ? ' ' : c);
		if (glyph) {
			width += glyph[2] * (c == '\t' ? 3 : 1);
		}
	}
	return fontScale * 256.0f * width;
}

static void RB_FontQuad(float x, float y, float w, float h, const float *glyph)
{
	RB_CheckOverflow(4, 6);
	const int n = tess.numVertexes;
	const float corners[4][2] = {{x, y}, {x + w, y}, {x, y + h}, {x + w, y + h}};
	const float st[4][2] = {{glyph[0], glyph[1]},
	                        {glyph[0] + glyph[2], glyph[1]},
	                        {glyph[0], glyph[1] + glyph[3]},
	                        {glyph[0] + glyph[2], glyph[1] + glyph[3]}};
	for (int i = 0; i < 4; i++) {
		tess.xyz[n + i][0] = corners[i][0];
		tess.xyz[n + i][1] = corners[i][1];
		tess.xyz[n + i][2] = fontZ;
		tess.texCoords[n + i][0][0] = st[i][0];
		tess.texCoords[n + i][0][1] = st[i][1];
	}
	static const int quad[6] = {0, 1, 2, 1, 3, 2};
	for (int i = 0; i < 6; i++) {
		tess.indexes[tess.numIndexes + i] = (unsigned)(n + quad[i]);
	}
	tess.numVertexes += 4;
	tess.numIndexes += 6;
}

void RE_DrawString(fontheader_t *font, const char *text, float x, float y, int maxLen)
{
	if (!font || !text) {
		return;
	}
	R_SyncRenderThread();
	// Looked up at every call, not only after a new registration sequence:
	// a renderer restart frees the shaders without starting a new sequence,
	// and the record outlives it.
	R_LoadFontShader(font);
	const float lineHeight = fontScale * fontHeightScale * font->height;
	RB_BeginSurface(font->shader, 0);
	float px = x, py = y;
	for (int taken = 0; text[taken] && (maxLen == -1 || taken < maxLen); taken++) {
		const unsigned char c = (unsigned char)text[taken];
		if (c == '\t') {
			const float *space = R_Glyph(font, ' ');
			if (space) {
				px += fontScale * 256.0f * space[2] * 3;
			}
		} else if (c == '\n') {
			py += lineHeight;
			px = x;
		} else if (c == '\r') {
			px = x;
		} else if (const float *glyph = R_Glyph(font, c)) {
			const float advance = fontScale * 256.0f * glyph[2];
			RB_FontQuad(px, py, advance, lineHeight, glyph);
			px += advance;
		}
	}
	RB_EndSurface();
}
