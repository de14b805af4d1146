// What every stage computation shares: the waveform tables read at the
// shader clock, and the entity's own waveform parameters.
#include <cmath>
#include <cstring>

#include "renderer/tr_light.h"
#include "renderer/tr_local.h"
#include "renderer/tr_shade_calc.h"
#include "renderer/tr_shadows.h"

// Index of a table read: truncated toward zero, then masked, so negative
// arguments wrap into the table. Out-of-range values read entry 0 instead
// of an undefined conversion.
int R_TableIndex(float scaled)
{
	if (!(scaled == scaled) || scaled >= 9.2e18f || scaled <= -9.2e18f) {
		return 0;
	}
	return (int)((int64_t)scaled & (FUNCTABLE_SIZE - 1));
}

int R_WaveIndex(float periods)
{
	return R_TableIndex(periods * (float)FUNCTABLE_SIZE);
}

// The entity's waveform byte for a parameter written "fromEntity".
float R_FromEntity(float value, int slot)
{
	if (value != FROM_ENTITY) {
		return value;
	}
	const renderEntity_t *entity = backEnd.currentEntity;
	const float b = entity ? entity->e.surfaces[slot] / 16.0f : 0.0f;
	return (slot == 0 || slot == 2) ? b - 8 : b;
}

waveForm_t R_ResolveWave(const waveForm_t *wf)
{
	waveForm_t w = *wf;
	w.base = R_FromEntity(wf->base, 0);
	w.amplitude = R_FromEntity(wf->amplitude, 1);
	w.phase = R_FromEntity(wf->phase, 2);
	w.frequency = R_FromEntity(wf->frequency, 3);
	return w;
}

const float *TableForFunc(int func)
{
	switch (func) {
	case WAVE_SIN: return tr.sinTable;
	case WAVE_SQUARE: return tr.squareTable;
	case WAVE_TRIANGLE: return tr.triangleTable;
	case WAVE_SAWTOOTH: return tr.sawToothTable;
	case WAVE_INVERSE_SAWTOOTH: return tr.inverseSawToothTable;
	default: break;
	}
	ri.Error(ERR_DROP, "TableForFunc called with invalid function '%d' in shader '%s'\n", func,
	         tess.shader ? tess.shader->name : "");
	return tr.sinTable;
}

float R_ShaderTime(void)
{
	return backEnd.shaderTime;
}

short R_EntityShaderData(int i)
{
	return backEnd.currentEntity ? backEnd.currentEntity->e.shader_data[i] : 0;
}

// ---- waveforms ----

float EvalWaveForm(const waveForm_t *wf)
{
	const float *table = TableForFunc(wf->func);
	const waveForm_t w = R_ResolveWave(wf);
	return w.base + w.amplitude * table[R_WaveIndex(w.phase + w.frequency * R_ShaderTime())];
}

float EvalWaveFormClamped(const waveForm_t *wf)
{
	const float v = EvalWaveForm(wf);
	return v < 0 ? 0 : v > 1 ? 1 : v;
}

// ---- fog volumes ----

worldFog_t *R_FogVolume(int fogNum)
{
	int numFogs;
	worldFog_t *fogs = R_WorldFogs(&numFogs);
	if (fogNum <= 0 || fogNum >= numFogs || !fogs) {
		return nullptr;
	}
	return &fogs[fogNum];
}

void RB_ApplyFogWave(worldFog_t *fog)
{
	if (fog->parms.wave.func) {
		const float w = EvalWaveForm(&fog->parms.wave);
		fog->tcScale = 8.0f / (w > 1 ? w : 1);
	}
}
