// Skins: per-surface shader replacements from ".skin" files, or a skin of one
// surface named after any other shader name. Skins live in static memory and
// go with it at every registration start.
#include "renderer/tr_local.h"

#define SKIN_TOKEN_SIZE 1024

static bool R_SkinBlank(char c)
{
	return c && (unsigned char)c <= ' ';
}

// The next token of a skin file into `token`: quoted, or a word that takes
// its first character whatever it is and stops before a blank or a ','.
static const char *R_SkinToken(const char **text, char (&token)[SKIN_TOKEN_SIZE])
{
	const char *p = *text;
	token[0] = 0;
	for (;;) {
		while (R_SkinBlank(*p)) {
			p++;
		}
		if (p[0] == '/' && p[1] == '/') {
			while (*p && *p != '\n') {
				p++;
			}
		} else if (p[0] == '/' && p[1] == '*') {
			p += 2;
			while (*p && !(p[0] == '*' && p[1] == '/')) {
				p++;
			}
			if (*p) {
				p += 2;
			}
		} else {
			break;
		}
	}
	if (!*p) {
		*text = p;
		return token;
	}
	int length = 0;
	if (*p == '"') {
		for (p++; *p && *p != '"'; p++) {
			if (length < SKIN_TOKEN_SIZE - 1) {
				token[length++] = *p;
			}
		}
		if (*p) {
			p++;
		}
		token[length] = 0;
	} else {
		do {
			if (length < SKIN_TOKEN_SIZE) {
				token[length] = *p;
			}
			length++;
			p++;
		} while (*p && !R_SkinBlank(*p) && *p != ',');
		// A word too long for the buffer reads as nothing.
		token[length < SKIN_TOKEN_SIZE ? length : 0] = 0;
	}
	*text = p;
	return token;
}

static renderSkinSurface_t *R_NewSkinSurface(const char *name, shader_t *shader)
{
	renderSkinSurface_t *surface = (renderSkinSurface_t *)ri.StaticMalloc(sizeof(renderSkinSurface_t));
	memset(surface, 0, sizeof(*surface));
	Q_strncpyz(surface->name, name, sizeof(surface->name));
	surface->shader = shader;
	return surface;
}

// Reads the surface lines of a ".skin" file into `skin`.
static void R_ParseSkin(renderSkin_t *skin, const char *text)
{
	char token[SKIN_TOKEN_SIZE];
	for (;;) {
		R_SkinToken(&text, token);
		if (!token[0]) {
			return;
		}
		char surfaceName[MAX_QPATH];
		Q_strncpyz(surfaceName, token, sizeof(surfaceName));
		Q_strlwr(surfaceName);
		if (*text == ',') {
			text++;
		}
		if (strstr(token, "tag_")) {
			continue;
		}
		R_SkinToken(&text, token);
		// The record holds 32 surfaces; a longer file never writes past them.
		if (skin->numSurfaces == MAX_SKIN_SURFACES) {
			ri.Printf(PRINT_WARNING, "WARNING: skin '%s' has more than %i surfaces, the rest are ignored\n",
			          skin->name, MAX_SKIN_SURFACES);
			return;
		}
		skin->surfaces[skin->numSurfaces++] =
		    R_NewSkinSurface(surfaceName, R_FindShader(token, LIGHTMAP_NONE, 1, 1, 1));
	}
}

refHandle_t RE_RegisterSkin(const char *name)
{
	if (!name || !name[0]) {
		Com_Printf("Empty name passed to RE_RegisterSkin\n");
		return 0;
	}
	const size_t length = strlen(name);
	if (length >= MAX_QPATH) {
		Com_Printf("Skin name exceeds MAX_QPATH\n");
		return 0;
	}
	for (refHandle_t h = 1; h < tr.numSkins; h++) {
		if (!strcmp(tr.skins[h]->name, name)) {
			return tr.skins[h]->numSurfaces ? h : 0;
		}
	}
	if (tr.numSkins == MAX_SKINS) {
		ri.Printf(PRINT_WARNING, "WARNING: RE_RegisterSkin( '%s' ) MAX_SKINS hit\n", name);
		return 0;
	}
	const refHandle_t handle = tr.numSkins++;
	renderSkin_t *skin = (renderSkin_t *)ri.StaticMalloc(sizeof(renderSkin_t));
	memset(skin, 0, sizeof(*skin));
	tr.skins[handle] = skin;
	Q_strncpyz(skin->name, name, sizeof(skin->name));
	R_SyncRenderThread();

	if (length < 5 || strcmp(name + length - 5, ".skin")) {
		skin->surfaces[skin->numSurfaces++] = R_NewSkinSurface("", R_FindShader(name, LIGHTMAP_NONE, 1, 1, 1));
		return handle;
	}
	char *text = nullptr;
	ri.FS_ReadFile(name, (void **)&text);
	if (!text) {
		return 0;
	}
	R_ParseSkin(skin, text);
	ri.FS_FreeFile(text);
	return skin->numSurfaces ? handle : 0;
}

void R_InitSkins(void)
{
	tr.numSkins = 1;
	renderSkin_t *skin = (renderSkin_t *)ri.StaticMalloc(sizeof(renderSkin_t));
	memset(skin, 0, sizeof(*skin));
	Q_strncpyz(skin->name, "<default skin>", sizeof(skin->name));
	skin->surfaces[skin->numSurfaces++] = R_NewSkinSurface("", tr.defaultShader);
	tr.skins[0] = skin;
}

renderSkin_t *R_GetSkinByHandle(refHandle_t handle)
{
	if (handle < 1 || handle >= tr.numSkins) {
		return tr.skins[0];
	}
	return tr.skins[handle];
}

void R_SkinList_f(void)
{
	ri.Printf(PRINT_ALL, "------------------\n");
	for (int i = 0; i < tr.numSkins; i++) {
		const renderSkin_t *skin = tr.skins[i];
		ri.Printf(PRINT_ALL, "%3i:%s\n", i, skin->name);
		for (int j = 0; j < skin->numSurfaces; j++) {
			ri.Printf(PRINT_ALL, "       %s = %s\n", skin->surfaces[j]->name, skin->surfaces[j]->shader->name);
		}
	}
	ri.Printf(PRINT_ALL, "------------------\n");
}
