// The shader script parser: one braced body of general keywords and stages
// into the registry's working records. Everything it writes is bounded by
// the working records' fixed sizes, whatever the script holds.
#include <cstdarg>
#include <cstdlib>
#include <iterator>

#include "renderer/tr_local.h"
#include "renderer/tr_shader_parse.h"

shaderParse_t sp;

static const char *R_Name(void)
{
	return sp.shader.name;
}

static void R_Warn(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
static void R_Warn(const char *fmt, ...)
{
	char text[1024];
	va_list ap;
	va_start(ap, fmt);
	vsnprintf(text, sizeof(text), fmt, ap);
	va_end(ap);
	ri.Printf(PRINT_WARNING, "%s", text);
}

void R_ClearShaderParse(const char *name, int lightmapIndex)
{
	memset(&sp, 0, sizeof(sp));
	Q_strncpyz(sp.shader.name, name, sizeof(sp.shader.name));
	sp.shader.lightmapIndex = lightmapIndex;
	for (int i = 0; i < MAX_SHADER_STAGES; i++) {
		for (int b = 0; b < NUM_TEXTURE_BUNDLES; b++) {
			sp.stages[i].bundle[b].texMods = sp.texMods[i][b];
		}
	}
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

int R_SrcBlendBits(const char *name)
{
	int bits;
	if (R_LookUp(srcBlendNames, std::size(srcBlendNames), name, &bits)) {
		return bits;
	}
	R_Warn("WARNING: unknown blend mode '%s' in shader '%s', substituting GL_ONE\n", name, R_Name());
	return GLS_SRCBLEND_ONE;
}

int R_DstBlendBits(const char *name)
{
	int bits;
	if (R_LookUp(dstBlendNames, std::size(dstBlendNames), name, &bits)) {
		return bits;
	}
	R_Warn("WARNING: unknown blend mode '%s' in shader '%s', substituting GL_ONE\n", name, R_Name());
	return GLS_DSTBLEND_ONE;
}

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
	return (float)atof(token);
}

// A number that may also be written "fromEntity".
static float R_EntityNumber(const char *token)
{
	return !Q_stricmp(token, "fromEntity") ? FROM_ENTITY : R_Number(token);
}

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

void R_ParseWaveform(const char **text, waveForm_t *wave)
{
	static const char *const missing[] = {
	    "WARNING: missing waveform parm in shader '%s'\n",  "WARNING: missing BASE waveform parm in shader '%s'\n",
	    "WARNING: missing AMPLITUDE waveform parm in shader '%s'\n",
	    "WARNING: missing PHASE waveform parm in shader '%s'\n",
	    "WARNING: missing FREQUENCY waveform parm in shader '%s'\n",
	};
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
			wave->phase = (float)(rand() & 0x7fff) / 32767.0f;
		} else {
			*fields[i] = R_EntityNumber(token);
		}
	}
}

// Reads up to `count` numbers into `v`; false after the first missing one.
static bool R_Numbers(const char **text, int count, float *v, bool fromEntity = false)
{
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
	textureBundle_t *bundle = &stage->bundle[bundleIndex];
	if (bundle->numTexMods == TR_MAX_TEXMODS) {
		ri.Error(ERR_DROP, "ERROR: too many tcMod stages in shader '%s'\n", R_Name());
	}
	texModInfo_t *tm = &bundle->texMods[bundle->numTexMods++];
	const char *text = line;
	const char *token = COM_ParseExt(&text, qfalse);
	const char *missing = nullptr;
	int type = TCMOD_NONE;
	if (!Q_stricmp(token, "turb")) {
		float v[4] = {};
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
		missing = R_Numbers(&text, 2, tm->scroll, true) ? nullptr
		                                                 : "WARNING: missing scale scroll parms in shader '%s'\n";
		type = TCMOD_SCROLL;
	} else if (!Q_stricmp(token, "stretch")) {
		R_ParseWaveform(&text, &tm->wave);
		tm->type = TCMOD_STRETCH;
		return;
	} else if (!Q_stricmp(token, "transform")) {
		float v[6] = {};
		missing = R_Numbers(&text, 6, v) ? nullptr : "WARNING: missing transform parms in shader '%s'\n";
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
	tm->type = type;
}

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
	char subtype[MAX_TOKEN_CHARS];
	Q_strncpyz(subtype, token, sizeof(subtype));
	deformStage_t *ds = &sp.shader.deforms[sp.shader.numDeforms++];
	if (!Q_stricmp(subtype, "projectionShadow")) {
		ds->deformation = DEFORM_PROJECTION_SHADOW;
	} else if (!Q_stricmp(subtype, "autosprite")) {
		ds->deformation = DEFORM_AUTOSPRITE;
	} else if (!Q_stricmp(subtype, "autosprite2")) {
		ds->deformation = DEFORM_AUTOSPRITE2;
	} else if (!Q_stricmpn(subtype, "text", 4)) {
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
		ds->deformationWave.amplitude = v[0];
		ds->deformationWave.frequency = v[1];
		ds->deformation = DEFORM_NORMAL;
		sp.shader.needsNormal = 1;
	} else if (!Q_stricmp(subtype, "move")) {
		R_Numbers(text, 3, ds->moveVector);
		R_ParseWaveform(text, &ds->deformationWave);
		ds->deformation = DEFORM_MOVE;
	} else {
		R_Warn("WARNING: unknown deformVertexes subtype '%s' found in shader '%s'\n", subtype, R_Name());
	}
}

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
	sp.shader.sort = R_Number(token);
}
