// The shader registry. Start-up creates the built-in shaders; scripts,
// stages and registration by name are still to come.
#include "renderer/tr_local.h"

static shader_t *R_NewBuiltinShader(const char *name, float sort)
{
	shader_t *shader = (shader_t *)ri.Malloc(sizeof(shader_t));
	memset(shader, 0, sizeof(*shader));
	Q_strncpyz(shader->name, name, sizeof(shader->name));
	shader->index = shader->sortedIndex = tr.numShaders;
	shader->sort = sort;
	tr.shaders[tr.numShaders] = tr.sortedShaders[tr.numShaders] = shader;
	tr.numShaders++;
	return shader;
}

void R_StartupShaders(void)
{
	tr.numShaders = 0;
	tr.defaultShader = R_NewBuiltinShader("<default>", 4);
	tr.defaultShader->defaultShader = qtrue;
	tr.shadowShader = R_NewBuiltinShader("<stencil shadow>", 4);
	tr.projectionShadowShader = R_NewBuiltinShader("projectionShadow", 4);
	tr.flareShader = tr.defaultShader;
	tr.sunShader = tr.defaultShader;
}

void R_ShutdownShaders(void)
{
	for (int i = 0; i < tr.numShaders; i++) {
		ri.Free(tr.shaders[i]);
		tr.shaders[i] = tr.sortedShaders[i] = nullptr;
	}
	tr.numShaders = 0;
}

shader_t *R_GetShaderByHandle(refHandle_t handle)
{
	if (handle < 0 || handle >= tr.numShaders) {
		ri.Printf(PRINT_WARNING, "R_GetShaderByHandle: out of range hShader '%d'\n", handle);
		return tr.defaultShader;
	}
	return tr.shaders[handle];
}

void R_ShaderList_f(void)
{
	for (int i = 0; i < tr.numShaders; i++) {
		ri.Printf(PRINT_ALL, "%i %s\n", i, tr.shaders[i]->name);
	}
	ri.Printf(PRINT_ALL, "%i total shaders\n", tr.numShaders);
}

refHandle_t RE_RegisterShader(const char *)
{
	return 0;
}

refHandle_t RE_RegisterShaderNoMip(const char *)
{
	return 0;
}

refHandle_t RE_RefreshShaderNoMip(const char *)
{
	return 0;
}

int RE_GetShaderWidth(refHandle_t)
{
	return 0;
}

int RE_GetShaderHeight(refHandle_t)
{
	return 0;
}
