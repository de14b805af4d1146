// The shader registry. Start-up loads and indexes the shader scripts and
// creates the built-in shaders; registration by name is still to come.
#include <cctype>
#include <climits>
#include <cstdint>
#include <vector>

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

//
// Shader scripts
//

#define SHADER_HASH_SIZE 1024
#define MAX_SHADER_FILES 1024

static shaderText_t *shaderTextHash[SHADER_HASH_SIZE];
static char *shaderScriptText;

int R_ShaderNameHash(const char *name)
{
	int hash = 0;
	for (int i = 0; name[i] && name[i] != '.'; i++) {
		int letter = (signed char)tolower((unsigned char)name[i]);
		if (letter == '\\') {
			letter = '/';
		}
		hash += letter * (i + 119);
	}
	return hash & (SHADER_HASH_SIZE - 1);
}

static void R_LoadShaderScripts(void)
{
	int count = 0;
	char **files = ri.FS_ListFiles("scripts", ".shader", &count);
	if (!files || !count) {
		ri.Printf(PRINT_WARNING, "WARNING: no shader files found\n");
		if (files) {
			ri.FS_FreeFileList(files);
		}
		return;
	}
	count = count > MAX_SHADER_FILES ? MAX_SHADER_FILES : count;
	std::vector<char *> buffers(count, nullptr);
	std::vector<int> lengths(count, 0);
	int64_t total = 0;
	for (int i = 0; i < count; i++) {
		char path[MAX_QPATH];
		Com_sprintf(path, sizeof(path), "scripts/%s", files[i]);
		ri.Printf(PRINT_DEVELOPER_2, "...loading '%s'\n", path);
		lengths[i] = ri.FS_ReadFile(path, (void **)&buffers[i]);
		if (!buffers[i]) {
			for (char *buffer : buffers) {
				if (buffer) {
					ri.FS_FreeFile(buffer);
				}
			}
			ri.FS_FreeFileList(files);
			ri.Error(ERR_DROP, "Couldn't load %s", path);
		}
		total += lengths[i];
	}
	if (total + 2 * count + 1 > INT_MAX) {
		ri.Error(ERR_DROP, "R_LoadShaderScripts: the scripts are too large");
	}
	shaderScriptText = (char *)ri.Malloc((int)(total + 2 * count + 1));
	char *end = shaderScriptText;
	// The file listed first is appended last, so that its records end up at
	// the heads of their buckets and win.
	for (int i = count - 1; i >= 0; i--) {
		*end++ = '\n';
		memcpy(end, buffers[i], (size_t)lengths[i]);
		end += lengths[i];
		ri.FS_FreeFile(buffers[i]);
	}
	*end = 0;
	ri.FS_FreeFileList(files);
}

static shaderText_t *R_NewShaderText(const char *name, const char *text)
{
	shaderText_t *record = (shaderText_t *)ri.Malloc(sizeof(shaderText_t));
	memset(record, 0, sizeof(*record));
	Q_strncpyz(record->name, name, sizeof(record->name));
	record->text = text;
	const int hash = R_ShaderNameHash(record->name);
	record->next = shaderTextHash[hash];
	shaderTextHash[hash] = record;
	return record;
}

static void R_IndexShaderScripts(void)
{
	const char *p = shaderScriptText;
	if (!p) {
		return;
	}
	for (;;) {
		const char *before = p;
		const char *token = COM_ParseExt(&p, qtrue);
		if (!token[0]) {
			return;
		}
		if (token[0] == '{') {
			p = before;
			SkipBracedSection(&p);
			continue;
		}
		R_NewShaderText(token, p);
	}
}

shaderText_t *R_FindShaderText(const char *name)
{
	// Cut to size first: stripping takes no size.
	char stripped[MAX_QPATH];
	Q_strncpyz(stripped, name, sizeof(stripped));
	COM_StripExtension(stripped, stripped);
	for (shaderText_t *record = shaderTextHash[R_ShaderNameHash(stripped)]; record; record = record->next) {
		if (!Q_stricmp(record->name, stripped)) {
			return record;
		}
	}
	return nullptr;
}

static void R_FreeShaderScripts(void)
{
	for (shaderText_t *&bucket : shaderTextHash) {
		while (bucket) {
			shaderText_t *next = bucket->next;
			ri.Free(bucket);
			bucket = next;
		}
	}
	if (shaderScriptText) {
		ri.Free(shaderScriptText);
		shaderScriptText = nullptr;
	}
}

//
// Start-up and shutdown
//

void R_StartupShaders(void)
{
	R_FreeShaderScripts();
	R_LoadShaderScripts();
	R_IndexShaderScripts();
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
	R_FreeShaderScripts();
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
