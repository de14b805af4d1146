// What the stage computations share (tr_shade_calc.cpp): table reads that
// wrap, the shader clock and the entity's waveform parameters.
#pragma once

#include "renderer/tr_local.h"

int R_TableIndex(float scaled);
int R_WaveIndex(float periods);
float R_FromEntity(float value, int slot);
waveForm_t R_ResolveWave(const waveForm_t *wf);
const float *TableForFunc(int func);
float R_ShaderTime(void);
short R_EntityShaderData(int i);
worldFog_t *R_FogVolume(int fogNum);
void RB_ApplyFogWave(worldFog_t *fog);
