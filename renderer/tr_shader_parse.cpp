// The shader script parser: one braced body of general keywords and stages
// into the registry's working records. Everything it writes is bounded by
// the working records' fixed sizes, whatever the script holds.
#include <cstdarg>
#include <climits>
#include <cstdlib>
#include <iterator>

#include "renderer/tr_local.h"
#include "renderer/tr_shader_parse.h"
#include "world/cm_public.h"

// The shader script parser reads one braced body token by token and fills this single working
// record. R_ClearShaderParse must run first: it zeroes the record, sets the name used in warnings
// and gives the stages their tcMod storage. R_ParseShaderBody then loops over the text, sending
// inner braces to R_ParseShaderStage and other words to R_ParseGeneralKeyword. A return of 0 fails
// the body and leaves whatever was written so far in place. Since the state is global, two bodies
// can't be parsed at the same time.
shaderParse_t sp;

// The pointer goes straight into sp, so it follows the shader being parsed and is an empty string
// while sp is zeroed.
static const char *R_Name(void)
{
	return sp.shader.name;
}

// The format attribute lets the compiler check the arguments of calls that pass a literal format.
static void R_Warn(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
static void R_Warn(const char *fmt, ...)
{
	char text[1024];
	va_list ap;
	va_start(ap, fmt);
	vsnprintf(text, sizeof(text), fmt, ap);
	va_end(ap);
	// The finished text goes through "%s" because it may hold script tokens, and a percent sign in
	// one must not be read as a format again. Messages longer than 1,023 characters are cut.
	ri.Printf(PRINT_WARNING, "%s", text);
}

// Must run before a body is parsed. The name must not point into sp, because the memset would wipe
// it before the copy. Zero is a meaningful default for many fields: sort 0 is unset, rgbGen 0 is
// RGBGEN_BAD, alphaGen 0 is ALPHAGEN_IDENTITY and cullType 0 is CULL_FRONT.
void R_ClearShaderParse(const char *name, int lightmapIndex)
{
	memset(&sp, 0, sizeof(sp));
	Q_strncpyz(sp.shader.name, name, sizeof(sp.shader.name));
	sp.shader.lightmapIndex = lightmapIndex;
	for (int i = 0; i < MAX_SHADER_STAGES; i++) {
		for (int b = 0; b < NUM_TEXTURE_BUNDLES; b++) {
			// The memset has just nulled these pointers, and R_ParseTcMod writes through them
			// without a check, so they are set again here.
			sp.stages[i].bundle[b].texMods = sp.texMods[i][b];
		}
	}
	// Zero would shrink a sprite to nothing, so the scale starts at 1 for scripts that never give
	// one.
	sp.shader.spriteScale = 1.0f;
}

//
// Name tables
//

struct nameBits_t {
	const char *name;
	int bits;
};

static const nameBits_t srcBlendNames[] = {
    {"GL_ONE", GLS_SRCBLEND_ONE},
    {"GL_ZERO", GLS_SRCBLEND_ZERO},
    {"GL_DST_COLOR", GLS_SRCBLEND_DST_COLOR},
    {"GL_ONE_MINUS_DST_COLOR", GLS_SRCBLEND_ONE_MINUS_DST_COLOR},
    {"GL_SRC_ALPHA", GLS_SRCBLEND_SRC_ALPHA},
    {"GL_ONE_MINUS_SRC_ALPHA", GLS_SRCBLEND_ONE_MINUS_SRC_ALPHA},
    {"GL_DST_ALPHA", GLS_SRCBLEND_DST_ALPHA},
    {"GL_ONE_MINUS_DST_ALPHA", GLS_SRCBLEND_ONE_MINUS_DST_ALPHA},
    {"GL_SRC_ALPHA_SATURATE", GLS_SRCBLEND_ALPHA_SATURATE},
};

static const nameBits_t dstBlendNames[] = {
    {"GL_ONE", GLS_DSTBLEND_ONE},
    {"GL_ZERO", GLS_DSTBLEND_ZERO},
    {"GL_SRC_ALPHA", GLS_DSTBLEND_SRC_ALPHA},
    {"GL_ONE_MINUS_SRC_ALPHA", GLS_DSTBLEND_ONE_MINUS_SRC_ALPHA},
    {"GL_DST_ALPHA", GLS_DSTBLEND_DST_ALPHA},
    {"GL_ONE_MINUS_DST_ALPHA", GLS_DSTBLEND_ONE_MINUS_DST_ALPHA},
    {"GL_SRC_COLOR", GLS_DSTBLEND_SRC_COLOR},
    {"GL_ONE_MINUS_SRC_COLOR", GLS_DSTBLEND_ONE_MINUS_SRC_COLOR},
};

static const nameBits_t waveNames[] = {
    {"sin", WAVE_SIN},           {"square", WAVE_SQUARE},
    {"triangle", WAVE_TRIANGLE}, {"sawtooth", WAVE_SAWTOOTH},
    {"inversesawtooth", WAVE_INVERSE_SAWTOOTH}, {"noise", WAVE_NOISE},
};

// Compares without regard to case. On a miss *bits is left untouched, so a caller can keep its
// earlier value as the default, or must set one itself.
static bool R_LookUp(const nameBits_t *table, size_t count, const char *name, int *bits)
{
	for (size_t i = 0; i < count; i++) {
		if (!Q_stricmp(name, table[i].name)) {
			*bits = table[i].bits;
			return true;
		}
	}
	return false;
}

// Has a usable answer for unknown names too: the warning is printed and the stage goes on with
// GLS_SRCBLEND_ONE.
int R_SrcBlendBits(const char *name)
{
	int bits;
	if (R_LookUp(srcBlendNames, std::size(srcBlendNames), name, &bits)) {
		return bits;
	}
	R_Warn("WARNING: unknown blend mode '%s' in shader '%s', substituting GL_ONE\n", name, R_Name());
	return GLS_SRCBLEND_ONE;
}

// The destination half of the pair. Its values sit in bits 4 to 7 and the source values in bits 0
// to 3, so the two can be ORed: GL_ONE GL_ONE gives 0x02 | 0x20 = 0x22.
int R_DstBlendBits(const char *name)
{
	int bits;
	if (R_LookUp(dstBlendNames, std::size(dstBlendNames), name, &bits)) {
		return bits;
	}
	R_Warn("WARNING: unknown blend mode '%s' in shader '%s', substituting GL_ONE\n", name, R_Name());
	return GLS_DSTBLEND_ONE;
}

// An unknown name warns and becomes a sine, so the wave still has a valid generator.
int R_WaveformByName(const char *name)
{
	int func;
	if (R_LookUp(waveNames, std::size(waveNames), name, &func)) {
		return func;
	}
	R_Warn("WARNING: invalid genfunc name '%s' in shader '%s'\n", name, R_Name());
	return WAVE_SIN;
}

//
// Numbers, vectors, waveforms
//

static float R_Number(const char *token)
{
	// atof gives 0 for text that is not a number, so a misspelt value passes as 0 without a
	// warning.
	return (float)atof(token);
}

// A number that may also be written "fromEntity".
static float R_EntityNumber(const char *token)
{
	// The marker travels in the ordinary float field and has to be compared by value later.
	// 1234567 fits a float exactly, so that comparison holds.
	return !Q_stricmp(token, "fromEntity") ? FROM_ENTITY : R_Number(token);
}

// Takes bare numbers from the current line, without parentheses. When one is missing it warns and
// returns 0, with the earlier elements already stored and the rest of v as the caller left it.
int R_ParseShaderVector(const char **text, int count, float *v)
{
	for (int i = 0; i < count; i++) {
		const char *token = COM_ParseExt(text, qfalse);
		if (!token[0]) {
			R_Warn("WARNING: missing vector element in shader '%s'\n", R_Name());
			return 0;
		}
		v[i] = R_Number(token);
	}
	return 1;
}

// Reads function, base, amplitude, phase and frequency in that order from the current line. A
// missing one warns and stops; the fields after it keep their earlier values, which are zero in a
// freshly cleared record. There is no result to test, so callers set their generator type even
// after a short line.
void R_ParseWaveform(const char **text, waveForm_t *wave)
{
	static const char *const missing[] = {
	    "WARNING: missing waveform parm in shader '%s'\n",  "WARNING: missing BASE waveform parm in shader '%s'\n",
	    "WARNING: missing AMPLITUDE waveform parm in shader '%s'\n",
	    "WARNING: missing PHASE waveform parm in shader '%s'\n",
	    "WARNING: missing FREQUENCY waveform parm in shader '%s'\n",
	};
	// Parallel to the message table above. Slot 0 is null because the first token is a function
	// name rather than a number, and the loop handles it before this array is used.
	float *const fields[] = {nullptr, &wave->base, &wave->amplitude, &wave->phase, &wave->frequency};
	for (int i = 0; i < 5; i++) {
		const char *token = COM_ParseExt(text, qfalse);
		if (!token[0]) {
			R_Warn(missing[i], R_Name());
			return;
		}
		if (i == 0) {
			wave->func = R_WaveformByName(token);
		} else if (i == 3 && !Q_stricmp(token, "random")) {
			// The mask keeps 15 bits whatever RAND_MAX is, so the phase lies between 0 and 1
			// inclusive: 0x7fff gives exactly 1. It is drawn once, at parse time, so copies made
			// from this record share the phase.
			wave->phase = (float)(rand() & 0x7fff) / 32767.0f;
		} else {
			*fields[i] = R_EntityNumber(token);
		}
	}
}

// Reads up to `count` numbers into `v`; false after the first missing one.
static bool R_Numbers(const char **text, int count, float *v, bool fromEntity = false)
{
	// Values read before a missing one stay in v, so callers that ignore the result still get a
	// partly filled array.
	for (int i = 0; i < count; i++) {
		const char *token = COM_ParseExt(text, qfalse);
		if (!token[0]) {
			return false;
		}
		v[i] = fromEntity ? R_EntityNumber(token) : R_Number(token);
	}
	return true;
}

//
// tcMod and deformVertexes
//

void R_ParseTcMod(const char *line, shaderStage_t *stage, int bundleIndex)
{
	// Parses one joined tcMod line into the bundle's next slot. The bundle's texMods must already
	// point at storage for TR_MAX_TEXMODS entries. Modifiers are stored in the order of the script
	// lines.
	textureBundle_t *bundle = &stage->bundle[bundleIndex];
	if (bundle->numTexMods == TR_MAX_TEXMODS) {
		// A fifth tcMod in one bundle drops out through ri.Error, which does not return here, so
		// the slot below is always inside the array.
		ri.Error(ERR_DROP, "ERROR: too many tcMod stages in shader '%s'\n", R_Name());
	}
	// The slot is counted before the line is understood. If the line turns out bad, type is not
	// written, and in cleared storage the slot stays TCMOD_NONE.
	texModInfo_t *tm = &bundle->texMods[bundle->numTexMods++];
	const char *text = line;
	const char *token = COM_ParseExt(&text, qfalse);
	// Holds the format of a pending warning. Each of these formats has exactly one %s, filled with
	// the shader name at the end.
	const char *missing = nullptr;
	int type = TCMOD_NONE;
	if (!Q_stricmp(token, "turb")) {
		float v[4] = {};
		// The first number is read on its own just to tell a line with no parameters from one that
		// breaks off later; the two get different warnings.
		const char *first = COM_ParseExt(&text, qfalse);
		if (!first[0]) {
			missing = "WARNING: missing tcMod turb parms in shader '%s'\n";
		} else {
			v[0] = R_Number(first);
			if (!R_Numbers(&text, 3, v + 1)) {
				missing = "WARNING: missing tcMod turb in shader '%s'\n";
			}
		}
		tm->wave.base = v[0];
		tm->wave.amplitude = v[1];
		tm->wave.phase = v[2];
		tm->wave.frequency = v[3];
		type = TCMOD_TURB;
	} else if (!Q_stricmp(token, "scale")) {
		missing = R_Numbers(&text, 2, tm->scale) ? nullptr : "WARNING: missing scale parms in shader '%s'\n";
		type = TCMOD_SCALE;
	} else if (!Q_stricmp(token, "scroll")) {
		// Scroll speeds may be written fromEntity, as may the rotate speed and the offsets. The
		// turb, scale, transform, parallax and macro numbers may not: there the word reads as 0.
		missing = R_Numbers(&text, 2, tm->scroll, true) ? nullptr
		                                                 : "WARNING: missing scale scroll parms in shader '%s'\n";
		type = TCMOD_SCROLL;
	} else if (!Q_stricmp(token, "stretch")) {
		// Returns early because R_ParseWaveform prints its own warnings. The type is set even when
		// the waveform was incomplete.
		R_ParseWaveform(&text, &tm->wave);
		tm->type = TCMOD_STRETCH;
		return;
	} else if (!Q_stricmp(token, "transform")) {
		float v[6] = {};
		missing = R_Numbers(&text, 6, v) ? nullptr : "WARNING: missing transform parms in shader '%s'\n";
		// The six numbers are the matrix row by row, then the translation: "transform 1 0 0 1 0.5
		// 0" is an identity matrix with a shift of 0.5 in the first coordinate.
		tm->matrix[0][0] = v[0];
		tm->matrix[0][1] = v[1];
		tm->matrix[1][0] = v[2];
		tm->matrix[1][1] = v[3];
		tm->translate[0] = v[4];
		tm->translate[1] = v[5];
		type = TCMOD_TRANSFORM;
	} else if (!Q_stricmp(token, "rotate")) {
		missing = R_Numbers(&text, 1, &tm->rotateSpeed, true)
		              ? nullptr
		              : "WARNING: missing tcMod rotate parms in shader '%s'\n";
		type = TCMOD_ROTATE;
	} else if (!Q_stricmp(token, "offset")) {
		// Shares the scroll field with tcMod scroll; the type tells a reader which meaning
		// applies.
		missing = R_Numbers(&text, 2, tm->scroll, true) ? nullptr : "WARNING: missing offset parms in shader '%s'\n";
		type = TCMOD_OFFSET;
	} else if (!Q_stricmp(token, "entityTranslate")) {
		type = TCMOD_ENTITY_TRANSLATE;
	} else if (!Q_stricmp(token, "parallax")) {
		missing = R_Numbers(&text, 2, tm->rate) ? nullptr : "WARNING: missing rate parms in shader '%s'\n";
		type = TCMOD_PARALLAX;
	} else if (!Q_stricmp(token, "macro")) {
		float v[2] = {};
		if (R_Numbers(&text, 2, v)) {
			// The script gives a size and the field stores its reciprocal: "macro 64 32" becomes
			// scales of 0.015625 and 0.03125.
			tm->scale[0] = 1.0f / v[0];
			tm->scale[1] = 1.0f / v[1];
		} else {
			missing = "WARNING: missing scale parms in shader '%s' for macro definition\n";
		}
		sp.shader.needsNormal = 1;
		type = TCMOD_MACRO;
	} else {
		R_Warn("WARNING: unknown tcMod '%s' in shader '%s'\n", token, R_Name());
		return;
	}
	if (missing) {
		R_Warn(missing, R_Name());
		return;
	}
	// Reached only with a full set of parameters, so a set type means the numbers belonging to it
	// were read.
	tm->type = type;
}

// Adds one entry to the shader's deform list, which is kept in script order. Deforms that set
// needsNormal request vertex normals for the whole shader, not just for one stage.
void R_ParseDeformVertexes(const char **text)
{
	const char *token = COM_ParseExt(text, qfalse);
	if (!token[0]) {
		R_Warn("WARNING: missing deform parm in shader '%s'\n", R_Name());
		return;
	}
	if (sp.shader.numDeforms == MAX_SHADER_DEFORMS) {
		R_Warn("WARNING: MAX_SHADER_DEFORMS in '%s'\n", R_Name());
		return;
	}
	// COM_ParseExt hands out a shared token buffer, and the parameters are read with it below, so
	// the subtype is copied first.
	char subtype[MAX_TOKEN_CHARS];
	Q_strncpyz(subtype, token, sizeof(subtype));
	// As with tcMod, the slot is taken before the parameters are checked. A subtype that fails
	// leaves a counted entry whose deformation is still DEFORM_NONE.
	deformStage_t *ds = &sp.shader.deforms[sp.shader.numDeforms++];
	if (!Q_stricmp(subtype, "projectionShadow")) {
		ds->deformation = DEFORM_PROJECTION_SHADOW;
	} else if (!Q_stricmp(subtype, "autosprite")) {
		ds->deformation = DEFORM_AUTOSPRITE;
	} else if (!Q_stricmp(subtype, "autosprite2")) {
		ds->deformation = DEFORM_AUTOSPRITE2;
	} else if (!Q_stricmpn(subtype, "text", 4)) {
		// Only the first four letters were compared, so the fifth picks the text slot: "text3"
		// gives 8 + 3 = DEFORM_TEXT3. A missing or out-of-range digit, as in "text" or "text9",
		// gives DEFORM_TEXT0.
		const char d = subtype[4];
		ds->deformation = DEFORM_TEXT0 + (d >= '0' && d <= '7' ? d - '0' : 0);
		sp.shader.needsNormal = 1;
	} else if (!Q_stricmp(subtype, "bulge")) {
		float v[3] = {};
		if (!R_Numbers(text, 3, v)) {
			R_Warn("WARNING: missing deformVertexes bulge parm in shader '%s'\n", R_Name());
			return;
		}
		ds->bulgeWidth = v[0];
		ds->bulgeHeight = v[1];
		ds->bulgeSpeed = v[2];
		ds->deformation = DEFORM_BULGE;
		sp.shader.needsNormal = 1;
	} else if (!Q_stricmp(subtype, "wave")) {
		float div;
		if (!R_Numbers(text, 1, &div)) {
			R_Warn("WARNING: missing deformVertexes parm in shader '%s'\n", R_Name());
			return;
		}
		if (div == 0) {
			R_Warn("WARNING: illegal div value of 0 in deformVertexes command for shader '%s'\n", R_Name());
			// Avoids a division by zero: the spread becomes 0.01. An ordinary "wave 64" gives 1/64
			// = 0.015625.
			div = 100;
		}
		ds->deformationSpread = 1.0f / div;
		R_ParseWaveform(text, &ds->deformationWave);
		ds->deformation = DEFORM_WAVE;
		sp.shader.needsNormal = 1;
	} else if (!Q_stricmp(subtype, "normal")) {
		float v[2] = {};
		if (!R_Numbers(text, 2, v)) {
			R_Warn("WARNING: missing deformVertexes parm in shader '%s'\n", R_Name());
			return;
		}
		// Just these two members of the waveform are filled. The function stays as it was,
		// WAVE_NONE in a cleared record.
		ds->deformationWave.amplitude = v[0];
		ds->deformationWave.frequency = v[1];
		ds->deformation = DEFORM_NORMAL;
		sp.shader.needsNormal = 1;
	} else if (!Q_stricmp(subtype, "move")) {
		// Three vector components come first, then a complete waveform. A short vector is not
		// reported here; the waveform parser then warns about its own missing parameter.
		R_Numbers(text, 3, ds->moveVector);
		R_ParseWaveform(text, &ds->deformationWave);
		ds->deformation = DEFORM_MOVE;
	} else {
		R_Warn("WARNING: unknown deformVertexes subtype '%s' found in shader '%s'\n", subtype, R_Name());
	}
}

// Sets the sort value from a name or a number. The portal and portalsky keywords write the same
// field, so whichever comes last in the body wins.
void ParseSort(const char **text)
{
	static const struct {
		const char *name;
		float sort;
	} sorts[] = {
	    {"portal", SORT_PORTAL}, {"sky", SORT_SKY},        {"opaque", SORT_OPAQUE},     {"decal", SORT_DECAL},
	    {"seeThrough", SORT_SEETHROUGH}, {"banner", SORT_BANNER}, {"additive", SORT_ADDITIVE},
	    {"nearest", SORT_NEAREST},       {"underwater", SORT_UNDERWATER},
	};
	const char *token = COM_ParseExt(text, qfalse);
	if (!token[0]) {
		R_Warn("WARNING: missing sort parameter in shader '%s'\n", R_Name());
		return;
	}
	for (const auto &s : sorts) {
		if (!Q_stricmp(token, s.name)) {
			sp.shader.sort = s.sort;
			return;
		}
	}
	// Words outside the table fall through to here. "sort 8" stores 8, while an unknown word reads
	// as 0, which is the same as never having set a sort.
	sp.shader.sort = R_Number(token);
}

//
// Stages
//

// The image a stage names, loaded with the stage's options; null after the
// warning when the file does not load.
static renderImage_t *R_StageImage(const shaderStage_t *stage, const char *name, int wrap)
{
	// The stage stores what to switch off and the loader takes what to switch on, hence the
	// negations. Loading happens at once, so nomipmaps, nopicmip and force32bit affect only the
	// maps named after them.
	renderImage_t *image = R_FindImageFile(name, !stage->noMipMaps, !stage->noPicMip, stage->force32Bit, wrap);
	if (!image) {
		R_Warn("WARNING: R_FindImageFile could not find '%s' in shader '%s'\n", name, R_Name());
	}
	return image;
}

// Reads a speed, then image names to the end of the line. The images are appended, so a second
// animMap line in the same bundle extends the list and replaces the speed. One image that fails to
// load fails the stage.
static bool R_ParseAnimMap(shaderStage_t *stage, textureBundle_t *bundle, const char **text, bool once)
{
	const char *token = COM_ParseExt(text, qfalse);
	if (!token[0]) {
		R_Warn("WARNING: missing parameter for 'animMmap' keyword in shader '%s'\n", R_Name());
		return false;
	}
	sp.shader.flags |= SHADER_ANIMMAP;
	if (once) {
		bundle->animMapOnce |= 1;
	}
	bundle->imageAnimationSpeed = R_Number(token);
	for (;;) {
		token = COM_ParseExt(text, qfalse);
		if (!token[0]) {
			return true;
		}
		if (bundle->numImageAnimations == MAX_IMAGE_ANIMATIONS) {
			R_Warn("WARNING: mapanim - too many animated textures specified for shader '%s'\n", R_Name());
			// Surplus names are still read, each with a warning, so that the line is used up and
			// they are not taken for stage keywords.
			continue;
		}
		renderImage_t *image = R_StageImage(stage, token, GL_REPEAT);
		if (!image) {
			return false;
		}
		bundle->image[bundle->numImageAnimations++] = image;
	}
}

static void R_ParseRgbGen(shaderStage_t *stage, const char **text)
{
	const char *token = COM_ParseExt(text, qfalse);
	if (!token[0]) {
		R_Warn("WARNING: missing parameters for rgbGen in shader '%s'\n", R_Name());
		return;
	}
	static const nameBits_t plain[] = {
	    {"identity", RGBGEN_IDENTITY},
	    {"identityLighting", RGBGEN_IDENTITY_LIGHTING},
	    {"global", RGBGEN_GLOBAL},
	    {"entity", RGBGEN_ENTITY},
	    {"fromentity", RGBGEN_ENTITY},
	    {"oneMinusEntity", RGBGEN_ONE_MINUS_ENTITY},
	    {"exactVertex", RGBGEN_EXACT_VERTEX},
	    {"lightingDiffuse", RGBGEN_LIGHTING_DIFFUSE},
	    {"oneMinusVertex", RGBGEN_ONE_MINUS_VERTEX},
	};
	int gen;
	// Names that need no more input are settled by the table; the branches below read further
	// parameters or touch other fields.
	if (R_LookUp(plain, std::size(plain), token, &gen)) {
		stage->rgbGen = gen;
	} else if (!Q_stricmp(token, "wave")) {
		R_ParseWaveform(text, &stage->rgbWave);
		stage->rgbGen = RGBGEN_WAVE;
	} else if (!Q_stricmp(token, "colorwave") || !Q_stricmp(token, "const") || !Q_stricmp(token, "constant")) {
		// Decided before the colour is read, because reading it replaces the token.
		const bool wave = !Q_stricmp(token, "colorwave");
		vec3_t color = {};
		// Missing components stay 0 from the initializer. The colour fills bytes 0 to 2 of
		// constantColor and alphaGen const fills byte 3, so a stage can use both.
		R_ParseShaderVector(text, 3, color);
		for (int i = 0; i < 3; i++) {
			stage->constantColor[i] = R_FloatToColorByte(color[i] * 255);
		}
		if (wave) {
			R_ParseWaveform(text, &stage->rgbWave);
		}
		stage->rgbGen = wave ? RGBGEN_COLORWAVE : RGBGEN_CONST;
	} else if (!Q_stricmp(token, "vertex") || !Q_stricmp(token, "fromclient")) {
		stage->rgbGen = RGBGEN_VERTEX;
		// Vertex colour brings vertex alpha along unless another alphaGen was chosen. Since
		// ALPHAGEN_IDENTITY is 0, an earlier "alphaGen identity" looks the same as none and is
		// replaced; written after this line it holds.
		if (stage->alphaGen == ALPHAGEN_IDENTITY) {
			stage->alphaGen = ALPHAGEN_VERTEX;
		}
	} else {
		R_Warn("WARNING: unknown rgbGen parameter '%s' in shader '%s'\n", token, R_Name());
	}
}

// Optional numbers of alphaGen dot: as many as the line gives.
static void R_ParseDotRange(shaderStage_t *stage, const char **text)
{
	sp.shader.needsNormal = 1;
	// The defaults cover the range 0 to 1. A single number on the line replaces the lower end and
	// leaves the upper at 1.
	stage->dotMin = 0;
	stage->dotMax = 1;
	const char *token = COM_ParseExt(text, qfalse);
	if (token[0]) {
		stage->dotMin = R_Number(token);
		token = COM_ParseExt(text, qfalse);
		if (token[0]) {
			stage->dotMax = R_Number(token);
		}
	}
}

static void R_ParseAlphaGen(shaderStage_t *stage, const char **text)
{
	const char *token = COM_ParseExt(text, qfalse);
	if (!token[0]) {
		R_Warn("WARNING: missing parameters for alphaGen in shader '%s'\n", R_Name());
		return;
	}
	static const nameBits_t plain[] = {
	    {"identity", ALPHAGEN_IDENTITY},
	    {"global", ALPHAGEN_GLOBAL},
	    {"entity", ALPHAGEN_ENTITY},
	    {"fromentity", ALPHAGEN_ENTITY},
	    {"oneMinusEntity", ALPHAGEN_ONE_MINUS_ENTITY},
	    {"vertex", ALPHAGEN_VERTEX},
	    {"fromclient", ALPHAGEN_VERTEX},
	    {"oneMinusVertex", ALPHAGEN_ONE_MINUS_VERTEX},
	    {"skyAlpha", ALPHAGEN_SKY_ALPHA},
	    {"oneMinusSkyAlpha", ALPHAGEN_ONE_MINUS_SKY_ALPHA},
	};
	int gen;
	if (R_LookUp(plain, std::size(plain), token, &gen)) {
		stage->alphaGen = gen;
	} else if (!Q_stricmp(token, "wave")) {
		R_ParseWaveform(text, &stage->alphaWave);
		stage->alphaGen = ALPHAGEN_WAVE;
	} else if (!Q_stricmp(token, "lightingSpecular")) {
		sp.shader.needsNormal = 1;
		stage->dotMax = 255;  // the specular exponent
		// Default light position. It is set before the optional numbers, so coordinates the line
		// leaves out keep these values.
		VectorSet(stage->specularOrigin, -960, 1980, 96);
		token = COM_ParseExt(text, qfalse);
		if (token[0]) {
			// The script value is a fraction of 255: 0.5 gives an exponent of 127.5, and leaving
			// it out is the same as writing 1.
			stage->dotMax = R_Number(token) * 255;
			R_Numbers(text, 3, stage->specularOrigin);
		}
		stage->alphaGen = ALPHAGEN_LIGHTING_SPECULAR;
	} else if (!Q_stricmp(token, "portal")) {
		stage->alphaGen = ALPHAGEN_PORTAL;
		token = COM_ParseExt(text, qfalse);
		if (token[0]) {
			// The range belongs to the shader and not to the stage, so with several portal stages
			// the last one decides.
			sp.shader.portalRange = R_Number(token);
		} else {
			sp.shader.portalRange = 256;
			R_Warn("WARNING: missing range parameter for alphaGen portal in shader '%s', defaulting to 256\n",
			       R_Name());
		}
	} else if (!Q_stricmp(token, "dot") || !Q_stricmp(token, "oneMinusDot")) {
		R_ParseDotRange(stage, text);
		stage->alphaGen = !Q_stricmp(token, "dot") ? ALPHAGEN_DOT : ALPHAGEN_ONE_MINUS_DOT;
	} else if (!Q_stricmp(token, "const") || !Q_stricmp(token, "constant")) {
		token = COM_ParseExt(text, qfalse);
		if (!token[0]) {
			R_Warn("WARNING: no alphaGen constant specified in shader '%s'\n", R_Name());
			return;
		}
		const double scaled = atof(token) * 255;
		// Converting a double outside the int range, or a NaN, to int is undefined in C++, so such
		// values become -1 and fail the range check below. The fraction is cut: 0.5 gives 127.5
		// and is stored as 127.
		const int v = scaled > INT_MAX || scaled < INT_MIN || scaled != scaled ? -1 : (int)scaled;
		if (v < 0 || v > 255) {
			R_Warn("WARNING: alphaGen constant %d out of [0..1] range in shader '%s'\n", v, R_Name());
			// The stage keeps the alphaGen it had; a bad constant does not fail the body.
			return;
		}
		stage->constantColor[3] = (byte)v;
		stage->alphaGen = ALPHAGEN_CONST;
	} else {
		R_Warn("WARNING: unknown alphaGen parameter '%s' in shader '%s'\n", token, R_Name());
	}
}

// Sets the coordinate source of the current bundle, so each side of a nextBundle can have its own.
// Without a valid word tcGen keeps its value, TCGEN_BAD in a cleared stage.
static void R_ParseTexGen(textureBundle_t *bundle, const char **text)
{
	const char *token = COM_ParseExt(text, qfalse);
	if (!token[0]) {
		R_Warn("WARNING: missing texgen parm in shader '%s'\n", R_Name());
	} else if (!Q_stricmp(token, "environment")) {
		bundle->tcGen = TCGEN_ENVIRONMENT;
		sp.shader.needsNormal = 1;
	} else if (!Q_stricmp(token, "lightmap")) {
		bundle->tcGen = TCGEN_LIGHTMAP;
	} else if (!Q_stricmp(token, "texture") || !Q_stricmp(token, "base")) {
		bundle->tcGen = TCGEN_TEXTURE;
	} else if (!Q_stricmp(token, "vector")) {
		// Both vectors are read as six bare numbers on one line. The type is set even if some are
		// missing.
		R_ParseShaderVector(text, 3, bundle->tcGenVectors[0]);
		R_ParseShaderVector(text, 3, bundle->tcGenVectors[1]);
		bundle->tcGen = TCGEN_VECTOR;
	} else {
		R_Warn("WARNING: unknown texgen parm in shader '%s'\n", R_Name());
	}
}

// The rest of a tcMod line, each token followed by one blank, cut at
// 1,023 characters.
static void R_JoinTcModLine(const char **text, char *line, int size)
{
	line[0] = 0;
	for (;;) {
		const char *token = COM_ParseExt(text, qfalse);
		if (!token[0]) {
			return;
		}
		Q_strcat(line, size, token);
		Q_strcat(line, size, " ");
	}
}

// The working values of a stage's GL state until its closing brace.
struct stageBits_t {
	// A stage writes depth unless something says otherwise. Blending or noDepthTest turns this
	// off.
	int depthMask = GLS_DEPTHMASK_TRUE;
	int srcBlend = 0;
	int dstBlend = 0;
	int alphaTest = 0;
	int depthFunc = 0;
	int depthTest = 0;
	bool depthWriteExplicit = false;
};

// Accepts either a shorthand or a source and destination pair. "blendfunc filter" gives 0x03 for
// the source and 0x10 for the destination.
static bool R_ParseBlendFunc(stageBits_t *b, const char **text)
{
	const char *token = COM_ParseExt(text, qfalse);
	if (!token[0]) {
		R_Warn("WARNING: missing parm for blendFunc in shader '%s'\n", R_Name());
		return true;
	}
	if (!Q_stricmp(token, "add")) {
		b->srcBlend = GLS_SRCBLEND_ONE;
		b->dstBlend = GLS_DSTBLEND_ONE;
	} else if (!Q_stricmp(token, "filter")) {
		b->srcBlend = GLS_SRCBLEND_DST_COLOR;
		b->dstBlend = GLS_DSTBLEND_ZERO;
	} else if (!Q_stricmp(token, "blend")) {
		b->srcBlend = GLS_SRCBLEND_SRC_ALPHA;
		b->dstBlend = GLS_DSTBLEND_ONE_MINUS_SRC_ALPHA;
	} else {
		b->srcBlend = R_SrcBlendBits(token);
		token = COM_ParseExt(text, qfalse);
		if (!token[0]) {
			R_Warn("WARNING: missing parm for blendFunc in shader '%s'\n", R_Name());
			return true;
		}
		b->dstBlend = R_DstBlendBits(token);
	}
	// Blended surfaces normally must not hide what is drawn behind them later, so depth writes go
	// off. An explicit depthwrite prevents this whether it stands before or after the blendfunc
	// line.
	if (!b->depthWriteExplicit) {
		b->depthMask = 0;
	}
	return true;
}

// A stage keyword that takes one word; false after the warning of a
// missing one, which fails the stage.
static const char *R_StageWord(const char **text, const char *keyword)
{
	const char *token = COM_ParseExt(text, qfalse);
	if (!token[0]) {
		R_Warn("WARNING: missing parameter for '%s' keyword in shader '%s'\n", keyword, R_Name());
		return nullptr;
	}
	return token;
}

// Turns the collected settings into stateBits at the closing brace, when the order of the keywords
// no longer matters. The three steps build on one another and must keep their order.
static void R_FinishStageBits(shaderStage_t *stage, stageBits_t *b, int bundleIndex)
{
	if (stage->rgbGen == RGBGEN_BAD) {
		// The lightmap rule applies only to a stage with no second bundle. Otherwise the default
		// depends on the source factor: identityLighting for none, GL_ONE and GL_SRC_ALPHA, and
		// identity for the others.
		if (bundleIndex == 0 && stage->bundle[0].isLightmap) {
			stage->rgbGen = RGBGEN_IDENTITY;
		} else if (b->srcBlend == 0 || b->srcBlend == GLS_SRCBLEND_ONE || b->srcBlend == GLS_SRCBLEND_SRC_ALPHA) {
			stage->rgbGen = RGBGEN_IDENTITY_LIGHTING;
		} else {
			stage->rgbGen = RGBGEN_IDENTITY;
		}
	}
	// One times source plus zero times destination is plain replacement, so it is stored as no
	// blending with depth writes on: "GL_ONE GL_ZERO" ends as 0x100. The body's check for opaque
	// later stages relies on this form.
	if (b->srcBlend == GLS_SRCBLEND_ONE && b->dstBlend == GLS_DSTBLEND_ZERO) {
		b->srcBlend = b->dstBlend = 0;
		b->depthMask = GLS_DEPTHMASK_TRUE;
	}
	// Comes after the step above, which may have switched depth writes on. With noDepthTest they
	// stay off even if depthwrite was given, so a plain stage ends as 0x400.
	if (b->depthTest) {
		b->depthMask = 0;
	}
	stage->stateBits = b->depthMask | b->srcBlend | b->dstBlend | b->alphaTest | b->depthFunc | b->depthTest;
}

// Parses from just after the opening brace through the closing one. The stage must arrive zeroed
// and with its texMods pointers set. Returns 1 at the closing brace and 0 on errors that fail the
// whole body; milder mistakes only warn and keep a default.
int R_ParseShaderStage(shaderStage_t *stage, const char **text)
{
	stage->active = 1;
	// Copies the shader-wide options as they stand now, so a general nomipmaps, nopicmip or
	// force32bit written after a stage has no effect on it.
	stage->noMipMaps = sp.noMipMaps;
	stage->noPicMip = sp.noPicMip;
	stage->force32Bit = sp.force32Bit;
	stageBits_t b;
	int bundleIndex = 0;
	for (;;) {
		// Line breaks are allowed before a keyword, while parameters are read without crossing
		// one. A parameter moved to the next line therefore counts as missing.
		const char *token = COM_ParseExt(text, qtrue);
		// Looked up again for each keyword because nextBundle changes the index.
		textureBundle_t *bundle = &stage->bundle[bundleIndex];
		if (!token[0]) {
			R_Warn("WARNING: no matching '}' found\n");
			return 0;
		}
		if (token[0] == '}' && !token[1]) {
			R_FinishStageBits(stage, &b, bundleIndex);
			return 1;
		}
		if (!Q_stricmp(token, "nomipmaps")) {
			stage->noMipMaps = 1;
		} else if (!Q_stricmp(token, "nopicmip")) {
			stage->noPicMip = 1;
		} else if (!Q_stricmp(token, "force32bit")) {
			stage->force32Bit = 1;
		} else if (!Q_stricmp(token, "map")) {
			const char *name = R_StageWord(text, "map");
			if (!name) {
				return 0;
			}
			if (!Q_stricmp(name, "$whiteimage")) {
				bundle->image[0] = tr.whiteImage;
			} else if (!Q_stricmp(name, "$lightmap")) {
				bundle->isLightmap = 1;
				const int lightmap = sp.shader.lightmapIndex;
				// Negative indexes are the LIGHTMAP_ values from the header, which have no
				// lightmap image; plain white leaves a modulated colour unchanged.
				bundle->image[0] = lightmap < 0 ? tr.whiteImage : tr.lightmaps[lightmap];
			} else if (!(bundle->image[0] = R_StageImage(stage, name, GL_REPEAT))) {
				return 0;
			}
		} else if (!Q_stricmp(token, "clampmap")) {
			const char *name = R_StageWord(text, "clampmap");
			if (!name || !(bundle->image[0] = R_StageImage(stage, name, GL_CLAMP))) {
				return 0;
			}
		} else if (!Q_stricmp(token, "animMap") || !Q_stricmp(token, "animMapOnce")) {
			if (!R_ParseAnimMap(stage, bundle, text, !Q_stricmp(token, "animMapOnce"))) {
				return 0;
			}
		} else if (!Q_stricmp(token, "alphaFunc")) {
			const char *word = R_StageWord(text, "alphaFunc");
			if (!word) {
				return 0;
			}
			static const nameBits_t tests[] = {
			    {"GT0", GLS_ATEST_GT_0}, {"LT128", GLS_ATEST_LT_80}, {"GE128", GLS_ATEST_GE_80}};
			if (!R_LookUp(tests, std::size(tests), word, &b.alphaTest)) {
				R_Warn("WARNING: invalid alphaFunc name '%s' in shader '%s'\n", word, R_Name());
				// An unknown name switches the alpha test off, even if an earlier alphaFunc in the
				// stage had set one. An unknown depthfunc, by contrast, keeps the earlier choice.
				b.alphaTest = 0;
			}
		} else if (!Q_stricmp(token, "depthfunc")) {
			const char *word = R_StageWord(text, "depthfunc");
			if (!word) {
				return 0;
			}
			if (!Q_stricmp(word, "lequal")) {
				b.depthFunc = 0;
			} else if (!Q_stricmp(word, "equal")) {
				b.depthFunc = GLS_DEPTHFUNC_EQUAL;
			} else {
				R_Warn("WARNING: unknown depthfunc '%s' in shader '%s'\n", word, R_Name());
			}
		} else if (!Q_stricmp(token, "detail")) {
			stage->isDetail = 1;
		} else if (!Q_stricmp(token, "blendfunc")) {
			R_ParseBlendFunc(&b, text);
		} else if (!Q_stricmp(token, "rgbGen")) {
			R_ParseRgbGen(stage, text);
		} else if (!Q_stricmp(token, "alphaGen")) {
			R_ParseAlphaGen(stage, text);
		} else if (!Q_stricmp(token, "texgen") || !Q_stricmp(token, "tcGen")) {
			R_ParseTexGen(bundle, text);
		} else if (!Q_stricmp(token, "tcMod")) {
			// The line is joined first because R_ParseTcMod works on a separate string with its
			// own read position.
			char line[MAX_STRING_CHARS];
			R_JoinTcModLine(text, line, sizeof(line));
			R_ParseTcMod(line, stage, bundleIndex);
		} else if (!Q_stricmp(token, "depthwrite") || !Q_stricmp(token, "depthmask")) {
			b.depthMask = GLS_DEPTHMASK_TRUE;
			b.depthWriteExplicit = true;
		} else if (!Q_stricmp(token, "noDepthTest")) {
			b.depthTest = GLS_DEPTHTEST_DISABLE;
		} else if (!Q_stricmp(token, "nextBundle")) {
			// Fails the stage, and with it the body, when the driver lacks multitexturing. Scripts
			// can put such stages inside "if mtex" and supply others under "if no_mtex".
			if (!zglActiveTextureARB) {
				R_Warn("WARNING: nextBundle on a card without multitexturing in shader '%s'\n", R_Name());
				return 0;
			}
			if (bundleIndex == 1) {
				R_Warn("WARNING: too many nextBundle commands in shader '%s'\n", R_Name());
				return 0;
			}
			// Replaces the low two bits and leaves the others. From here on map, tcGen and tcMod
			// lines go to the second bundle, while blending and colour still belong to the stage.
			stage->multitextureEnv = (stage->multitextureEnv & ~3) | MTENV_MODULATE;
			bundleIndex = 1;
		} else if (!Q_stricmp(token, "frameFromEntity")) {
			bundle->frameFromEntity = 1;
		} else {
			R_Warn("WARNING: unknown parameter '%s' in shader '%s'\n", token, R_Name());
			return 0;
		}
	}
}

//
// The body
//

static void R_LoadSkyBox(const char *box, renderImage_t **faces)
{
	static const char *const suffixes[6] = {"rt", "bk", "lf", "ft", "up", "dn"};
	for (int i = 0; i < 6; i++) {
		char name[MAX_QPATH];
		Com_sprintf(name, sizeof(name), "%s_%s.tga", box, suffixes[i]);
		faces[i] = R_FindImageFile(name, 1, 1, sp.force32Bit, GL_CLAMP);
		if (!faces[i]) {
			faces[i] = tr.defaultImage;
		}
	}
}

// Expects outer box, cloud height and inner box on one line; "-" in place of a box name leaves its
// images null. If any of the three is missing, isSky is not set, though the parts read before that
// are kept.
void R_ParseSkyParms(const char **text)
{
	skyParms_t *sky = &sp.shader.sky;
	const char *token = COM_ParseExt(text, qfalse);
	if (!token[0]) {
		R_Warn("WARNING: 'skyParms' missing parameter in shader '%s'\n", R_Name());
		return;
	}
	if (strcmp(token, "-")) {
		char box[MAX_QPATH];
		Q_strncpyz(box, token, sizeof(box));
		R_LoadSkyBox(box, sky->outerbox);
	}
	token = COM_ParseExt(text, qfalse);
	if (!token[0]) {
		R_Warn("WARNING: 'skyParms' missing parameter in shader '%s'\n", R_Name());
		return;
	}
	sky->cloudHeight = R_Number(token);
	// Zero is replaced by 512. That includes "-", which atof reads as 0.
	if (!sky->cloudHeight) {
		sky->cloudHeight = 512;
	}
	R_InitSkyTexCoords(sky->cloudHeight);
	token = COM_ParseExt(text, qfalse);
	if (!token[0]) {
		R_Warn("WARNING: 'skyParms' missing parameter in shader '%s'\n", R_Name());
		return;
	}
	if (strcmp(token, "-")) {
		char box[MAX_QPATH];
		Q_strncpyz(box, token, sizeof(box));
		R_LoadSkyBox(box, sky->innerbox);
	}
	// Set last, so it marks a complete line. It also lets a body without stages succeed.
	sp.shader.isSky = 1;
}

static void R_ParseSunLine(const char **text)
{
	// The numbers are red, green, blue, intensity, then two angles in degrees. The result goes
	// into tr and not into sp, so it remains even if the body fails later.
	float v[6] = {};
	R_Numbers(text, 6, v);
	vec3_t color = {v[0], v[1], v[2]};
	// Normalizing makes the colour supply just the proportions; the intensity alone sets the
	// strength.
	VectorNormalize(color);
	VectorScale(color, v[3], tr.sunLight);
	const float a = v[4] * (1.0f / 180) * (float)M_PI;
	const float e = v[5] * (1.0f / 180) * (float)M_PI;
	// The first angle turns around the vertical axis and the second rises from the horizon: 0 and
	// 90 give about (0, 0, 1), straight up.
	VectorSet(tr.sunDirection, cosf(a) * cosf(e), sinf(a) * cosf(e), sinf(e));
}

// A failing "if": whole lines are skipped up to the matching "endif".
static void R_SkipConditional(const char **text)
{
	SkipRestOfLine(text);
	// Counts the ifs opened inside the skipped part. For "if 0, if 1, endif, endif" it goes 0, 1,
	// 0, -1, and the last value ends the skip.
	int nesting = 0;
	for (;;) {
		const char *token = COM_ParseExt(text, qtrue);
		if (!token[0]) {
			R_Warn("WARNING: no matching endif in shader '%s'\n", R_Name());
			return;
		}
		if (!Q_stricmp(token, "if")) {
			nesting++;
		} else if (!Q_stricmp(token, "endif")) {
			if (--nesting < 0) {
				return;
			}
			continue;
		}
		// Looking only at the first word of a line keeps an "if" or "endif" used as a parameter
		// from being counted.
		SkipRestOfLine(text);
	}
}

// Evaluates one condition. A passing one is counted in depth because its endif will come up later
// as a general keyword. A failing one is not, since the skip uses up its endif. There is no else,
// and an unknown condition counts as failing.
static void R_ParseIf(const char **text, int *depth)
{
	const char *token = COM_ParseExt(text, qfalse);
	bool passes;
	if (!Q_stricmp(token, "mtex")) {
		passes = zglActiveTextureARB != nullptr;
	} else if (!Q_stricmp(token, "no_mtex")) {
		passes = zglActiveTextureARB == nullptr;
	} else if (!strcmp(token, "1")) {
		passes = true;
	} else if (!strcmp(token, "0")) {
		passes = false;
	} else {
		R_Warn("WARNING: invalid if argument '%s' in shader '%s', not passing.\n", token, R_Name());
		passes = false;
	}
	if (passes) {
		(*depth)++;
	} else {
		R_SkipConditional(text);
	}
}

// Prepares a white, alpha-blended stage 0 and copies it to the fogged list. The body's stage count
// is not raised, so a later regular stage is parsed into the same stage 0 record.
static void R_ParseFogOnly(void)
{
	sp.fogOnly = 1;
	shaderStage_t *stage = &sp.stages[0];
	stage->bundle[0].image[0] = tr.whiteImage;
	stage->active = 1;
	stage->stateBits = GLS_SRCBLEND_SRC_ALPHA | GLS_DSTBLEND_ONE_MINUS_SRC_ALPHA;
	// The fogged list keeps its own tcMod storage pointers.
	texModInfo_t *mods[NUM_TEXTURE_BUNDLES];
	for (int b = 0; b < NUM_TEXTURE_BUNDLES; b++) {
		// Saved before the struct copy below overwrites them. Where the saved pointer is null, as
		// after R_ClearShaderParse, the copy keeps stage 0's pointer and both stages share that
		// storage.
		mods[b] = sp.foggedStages[0].bundle[b].texMods;
	}
	sp.foggedStages[0] = *stage;
	for (int b = 0; b < NUM_TEXTURE_BUNDLES; b++) {
		if (mods[b]) {
			sp.foggedStages[0].bundle[b].texMods = mods[b];
		}
	}
}

// A missing or unknown word changes nothing, so a cleared shader keeps CULL_FRONT.
static void R_ParseCull(const char **text)
{
	const char *token = COM_ParseExt(text, qfalse);
	if (!token[0]) {
		R_Warn("WARNING: missing cull parms in shader '%s'\n", R_Name());
	} else if (!Q_stricmp(token, "none") || !Q_stricmp(token, "twosided") || !Q_stricmp(token, "disable")) {
		sp.shader.cullType = CULL_NONE;
	} else if (!Q_stricmp(token, "back") || !Q_stricmp(token, "backside") || !Q_stricmp(token, "backsided")) {
		sp.shader.cullType = CULL_BACK;
	} else {
		R_Warn("WARNING: invalid cull parm '%s' in shader '%s'\n", token, R_Name());
	}
}

static void R_ParseSpriteGen(const char **text)
{
	static const nameBits_t types[] = {{"parallel", SPRITE_PARALLEL},
	                                   {"parallel_oriented", SPRITE_PARALLEL_ORIENTED},
	                                   {"oriented", SPRITE_ORIENTED},
	                                   {"parallel_upright", SPRITE_PARALLEL_UPRIGHT}};
	const char *token = COM_ParseExt(text, qfalse);
	if (!token[0]) {
		R_Warn("WARNING: missing spritegen parm in shader '%s'\n", R_Name());
		return;
	}
	// An unknown name leaves spriteType as it was and prints nothing.
	R_LookUp(types, std::size(types), token, &sp.shader.spriteType);
	// This resets the scale, so a spritescale line must come after spritegen to take effect.
	sp.shader.spriteScale = 1.0f;
}

// Keywords whose line is skipped whole.
static bool R_SkippedKeyword(const char *token)
{
	static const char *const skipped[] = {"surfaceLight", "surfaceColor", "surfaceAngle", "surfaceDensity",
	                                      "tesssize"};
	// Both tests are by prefix, so whole families of keywords are ignored. zxmap_sun is the
	// exception because R_ParseSunLine reads it.
	if (!Q_stricmpn(token, "qer", 3) || (!Q_stricmpn(token, "zxmap", 5) && Q_stricmp(token, "zxmap_sun"))) {
		return true;
	}
	for (const char *name : skipped) {
		if (!Q_stricmp(token, name)) {
			return true;
		}
	}
	return false;
}

// One general keyword; false when it fails the body.
static bool R_ParseGeneralKeyword(const char *keyword, const char **text, int *depth)
{
	char token[MAX_TOKEN_CHARS];
	// The comparisons use a private copy, because the handlers read further tokens into the shared
	// buffer.
	Q_strncpyz(token, keyword, sizeof(token));
	shader_t *shader = &sp.shader;
	if (R_SkippedKeyword(token)) {
		SkipRestOfLine(text);
	} else if (!Q_stricmp(token, "surfaceParm")) {
		ParseSurfaceParm(COM_ParseExt(text, qfalse), &shader->surfaceFlags, &shader->contentFlags);
	} else if (!Q_stricmp(token, "zxmap_sun")) {
		R_ParseSunLine(text);
	} else if (!Q_stricmp(token, "deformVertexes")) {
		R_ParseDeformVertexes(text);
	} else if (!Q_stricmp(token, "subdivisions")) {
		if (!R_Numbers(text, 1, &shader->subdivisions)) {
			R_Warn("WARNING: missing subdivisions parms in shader '%s'\n", R_Name());
		}
	} else if (!Q_stricmp(token, "nomipmaps")) {
		sp.noMipMaps = 1;
	} else if (!Q_stricmp(token, "nopicmip")) {
		sp.noPicMip = 1;
	} else if (!Q_stricmp(token, "force32bit")) {
		sp.force32Bit = 1;
	} else if (!Q_stricmp(token, "polygonOffset")) {
		shader->polygonOffset = 1;
	} else if (!Q_stricmp(token, "entityMergable")) {
		shader->entityMergable = 1;
	} else if (!Q_stricmp(token, "fogParms")) {
		// The colour is required and its absence fails the body, while a missing depth only warns.
		if (!R_ParseShaderVector(text, 3, shader->fogParms.color)) {
			return false;
		}
		if (!R_Numbers(text, 1, &shader->fogParms.depthForOpaque)) {
			R_Warn("WARNING: missing depth for opaque parm for 'fogParms' keyword in shader '%s'\n", R_Name());
		}
		SkipRestOfLine(text);
	} else if (!Q_stricmp(token, "foggen")) {
		R_ParseWaveform(text, &shader->fogParms.wave);
	} else if (!Q_stricmp(token, "portal")) {
		shader->sort = SORT_PORTAL;
	} else if (!Q_stricmp(token, "skyparms")) {
		R_ParseSkyParms(text);
	} else if (!Q_stricmp(token, "portalsky")) {
		shader->sort = SORT_PORTALSKY;
		shader->isPortalSky = 1;
	} else if (!Q_stricmp(token, "light")) {
		// The parameter is read and dropped so that it is not taken for the next keyword.
		COM_ParseExt(text, qfalse);
	} else if (!Q_stricmp(token, "spritegen")) {
		R_ParseSpriteGen(text);
	} else if (!Q_stricmp(token, "spritescale")) {
		if (!R_Numbers(text, 1, &shader->spriteScale)) {
			R_Warn("WARNING: missing spritescale parm in shader '%s'\n", R_Name());
		}
	} else if (!Q_stricmp(token, "cull")) {
		R_ParseCull(text);
	} else if (!Q_stricmp(token, "fogonly")) {
		R_ParseFogOnly();
	} else if (!Q_stricmp(token, "sort")) {
		ParseSort(text);
	} else if (!Q_stricmp(token, "if")) {
		R_ParseIf(text, depth);
	} else if (!Q_stricmp(token, "endif")) {
		// An extra endif only warns, and parsing goes on.
		if (--*depth < 0) {
			R_Warn("WARNING: unmatched endif in shader '%s'\n", R_Name());
		}
	} else {
		R_Warn("WARNING: unknown general shader parameter '%s' in '%s'\n", token, R_Name());
		return false;
	}
	return true;
}

// Runs a surplus stage through the normal parser to find its closing brace. Storage on the stack
// is enough because nothing keeps the record, but effects outside the stage, such as needsNormal
// or loaded images, still happen.
static int R_ParseSpareStage(const char **text)
{
	shaderStage_t spare;
	texModInfo_t mods[NUM_TEXTURE_BUNDLES][TR_MAX_TEXMODS];
	memset(&spare, 0, sizeof(spare));
	for (int b = 0; b < NUM_TEXTURE_BUNDLES; b++) {
		// tcMod lines in the dropped stage write through these pointers, so they need real storage
		// too.
		spare.bundle[b].texMods = mods[b];
	}
	return R_ParseShaderStage(&spare, text);
}

// Starts at the opening brace, just after the shader's name, and on success leaves the text after
// the closing one. sp must have been cleared for this shader. Returns 1 for a usable body and 0
// for a failed or empty one.
int R_ParseShaderBody(const char **text)
{
	const char *token = COM_ParseExt(text, qtrue);
	if (token[0] != '{' || token[1]) {
		R_Warn("WARNING: expecting '{', found '%s' instead in shader '%s'\n", token, R_Name());
		return 0;
	}
	shader_t *shader = &sp.shader;
	// A scripted surface is solid unless a surface parameter clears it.
	shader->contentFlags = CONTENTS_SOLID;
	int numStages = 0;
	int depth = 0;
	for (;;) {
		// The structure is read across line breaks. A brace counts only as a token of its own, so
		// "{map" is treated as a keyword.
		token = COM_ParseExt(text, qtrue);
		if (!token[0]) {
			R_Warn("WARNING: no concluding '}' in shader %s\n", R_Name());
			return 0;
		}
		if (token[0] == '{' && !token[1]) {
			if (numStages == MAX_SHADER_STAGES) {
				// A hostile body never writes past the list: the extra
				// stage is read into a spare record and dropped.
				R_Warn("WARNING: more than %i stages in shader '%s', stage skipped\n", MAX_SHADER_STAGES,
				       R_Name());
				if (!R_ParseSpareStage(text)) {
					return 0;
				}
				continue;
			}
			shaderStage_t *stage = &sp.stages[numStages];
			if (!R_ParseShaderStage(stage, text)) {
				return 0;
			}
			stage->active = 1;
			if (numStages > 0) {
				// A later stage without blend bits would cover what the stages before it drew.
				// This and the depth check only warn; the stage is kept as written.
				if (!(stage->stateBits & (GLS_SRCBLEND_BITS | GLS_DSTBLEND_BITS))) {
					R_Warn("WARNING: shader '%s' has opaque maps defined after stage 0!!!\n", R_Name());
				}
				if (stage->stateBits & GLS_DEPTHMASK_TRUE) {
					R_Warn("WARNING: shader '%s' has depthmask enabled after stage 0!!!\n", R_Name());
				}
			}
			numStages++;
			continue;
		}
		if (token[0] == '}' && !token[1]) {
			// A body with no stages is accepted only if something else gives it a purpose: sky,
			// fogonly, fog contents or a surface that is not drawn. Otherwise it fails without a
			// warning.
			if (!numStages && !shader->isSky && !sp.fogOnly && !(shader->contentFlags & CONTENTS_FOG) &&
			    !(shader->surfaceFlags & SURF_NODRAW)) {
				return 0;
			}
			// Set just on this path, so it tells a completed script body from one that failed
			// partway.
			shader->explicitlyDefined = 1;
			if (sp.fogOnly && numStages) {
				R_Warn("WARNING: shader '%s' is marked as fogonly in addition to having regular stages\n",
				       R_Name());
			}
			return 1;
		}
		if (!R_ParseGeneralKeyword(token, text, &depth)) {
			return 0;
		}
	}
}
