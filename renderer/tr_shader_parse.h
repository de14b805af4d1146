// The shader script parser's working records and entry points. The
// registry clears the records before each parse and finishes what the
// parser leaves in them.
#pragma once

#include "renderer/tr_shader.h"

typedef struct {
	shader_t shader;
	shaderStage_t stages[MAX_SHADER_STAGES];
	shaderStage_t foggedStages[MAX_SHADER_STAGES];
	shaderStage_t farPlaneStages[MAX_SHADER_STAGES];
	texModInfo_t texMods[MAX_SHADER_STAGES][NUM_TEXTURE_BUNDLES][TR_MAX_TEXMODS];
	int noMipMaps, noPicMip, force32Bit;  // shader-wide, for the stages that follow
	int fogOnly;
} shaderParse_t;

extern shaderParse_t sp;

// Clears the working records for a shader of that name and lightmap index.
void R_ClearShaderParse(const char *name, int lightmapIndex);

int R_SrcBlendBits(const char *name);
int R_DstBlendBits(const char *name);
int R_WaveformByName(const char *name);
int R_ParseShaderVector(const char **text, int count, float *v);
void R_ParseWaveform(const char **text, waveForm_t *wave);
// `line` is the joined rest of a tcMod line.
void R_ParseTcMod(const char *line, shaderStage_t *stage, int bundleIndex);
void R_ParseDeformVertexes(const char **text);
void ParseSort(const char **text);
int R_ParseShaderStage(shaderStage_t *stage, const char **text);
// One body, the text right after the name; 1 on success.
int R_ParseShaderBody(const char **text);

// Adds the bits of a surface parameter name; an unknown name adds nothing.
void ParseSurfaceParm(const char *token, int *surfaceFlags, int *contents);
