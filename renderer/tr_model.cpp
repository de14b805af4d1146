// The model registry and media registration. Slot 0 holds the bad model;
// loaders for the model formats are still to come.
#include "renderer/tr_local.h"

void R_ModelInit(void)
{
	tr.numModels = 0;
	model_t *bad = (model_t *)ri.Malloc(sizeof(model_t));
	memset(bad, 0, sizeof(*bad));
	bad->registrationSequence = r_sequencenumber;
	tr.models[0] = bad;
	tr.numModels = 1;
}

void R_FreeModels(void)
{
	for (int i = 0; i < tr.numModels; i++) {
		if (tr.models[i]) {
			ri.Free(tr.models[i]);
			tr.models[i] = nullptr;
		}
	}
	tr.numModels = 0;
}

void R_Modellist_f(void)
{
	int total = 0;
	for (int i = 1; i < tr.numModels; i++) {
		const model_t *mod = tr.models[i];
		ri.Printf(PRINT_ALL, "%8i : (%i) %s\n", mod->dataSize, mod->numLods, mod->name);
		total += mod->dataSize;
	}
	ri.Printf(PRINT_ALL, "%8i : Total models\n", total);
}

void RE_BeginRegistration(glconfig_t *config)
{
	R_SyncRenderThread();
	tr.registered = qtrue;
	r_sequencenumber++;
	r_registration_active = qtrue;
	ri.StaticClear();
	R_SetupShaders();
	*config = glConfig;
}

void RE_EndRegistration(void)
{
	R_SyncRenderThread();
	r_registration_active = qfalse;
	R_FreeUnusedImages();
}

refHandle_t RE_RegisterModel(const char *)
{
	return 0;
}

void RE_LerpTag(orientation_t *tag, refHandle_t, int, int, float, const char *)
{
	memset(tag, 0, sizeof(*tag));
}

void RE_ModelBounds(refHandle_t, vec3_t mins, vec3_t maxs)
{
	VectorClear(mins);
	VectorClear(maxs);
}

float RE_ModelRadius(refHandle_t)
{
	return 0;
}

tikiHandle_t RE_TIKI_GetHandle(refHandle_t)
{
	return -1;
}

void RE_TIKI_FlushAll(void) {}
