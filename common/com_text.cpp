// Text helpers of the common layer: listing filters, info-string printing
// and the names of saved-game files.
#include "common/common.h"

#include <cctype>

#include "common/cvar.h"
#include "common/files.h"

// Tries each offset of str1 in turn and gives a pointer to the first match inside str1, or null.
// An empty str2 matches at once and gives str1 itself.
const char *Com_StringContains(const char *str1, const char *str2, int casesensitive)
{
	size_t len1 = strlen(str1);
	size_t len2 = strlen(str2);
	if (len2 > len1) {
		return nullptr;
	}
	for (size_t i = 0; i + len2 <= len1; i++) {
		size_t j = 0;
		for (; j < len2; j++) {
			// toupper is only defined for unsigned char values and EOF, so bytes from 0x80 up must
			// not arrive negative.
			unsigned char a = (unsigned char)str1[i + j];
			unsigned char b = (unsigned char)str2[j];
			if (casesensitive ? a != b : toupper(a) != toupper(b)) {
				break;
			}
		}
		if (j == len2) {
			return str1 + i;
		}
	}
	return nullptr;
}

// Walks filter and name together and stops when the filter runs out, so leftover name text still
// matches: "cl" accepts "cl_running".
int Com_Filter(const char *filter, const char *name, int casesensitive)
{
	char buf[1024];
	while (*filter) {
		if (*filter == '*') {
			filter++;
			size_t i = 0;
			while (*filter && *filter != '*' && *filter != '?' && i < sizeof(buf) - 1) {
				buf[i++] = *filter++;
			}
			buf[i] = 0;
			if (i) {
				// The literal after the star may start anywhere further on; matching resumes
				// behind its first occurrence. With "*run" and "cl_running", name moves on to
				// "ning".
				const char *ptr = Com_StringContains(name, buf, casesensitive);
				if (!ptr) {
					return qfalse;
				}
				name = ptr + i;
			}
		} else if (*filter == '?') {
			filter++;
			// At the end of the name a '?' still matches, without stepping past the terminator.
			if (*name) {
				name++;
			}
		} else {
			unsigned char a = (unsigned char)*filter;
			unsigned char b = (unsigned char)*name;
			if (casesensitive ? a != b : toupper(a) != toupper(b)) {
				return qfalse;
			}
			filter++;
			name++;
		}
	}
	return qtrue;
}

void Info_Print(const char *s)
{
	char key[512];
	char value[512];

	if (*s == '\\') {
		s++;
	}
	while (*s) {
		size_t l = 0;
		while (*s && *s != '\\' && l < sizeof(key) - 1) {
			key[l++] = *s++;
		}
		while (*s && *s != '\\') {
			s++;  // a key longer than the buffer is cut
		}
		// Pads short keys to 20 columns so the values line up.
		for (; l < 20; l++) {
			key[l] = ' ';
		}
		key[l] = 0;
		Com_Printf("%s", key);

		if (!*s) {
			Com_Printf("MISSING VALUE\n");
			return;
		}
		s++;
		l = 0;
		while (*s && *s != '\\' && l < sizeof(value) - 1) {
			value[l++] = *s++;
		}
		while (*s && *s != '\\') {
			s++;
		}
		value[l] = 0;
		if (*s) {
			s++;
		}
		Com_Printf("%s\n", value);
	}
}

// The result lives in a static buffer that the next call overwrites. With "config" set to
// "user.cfg", "quick" and "sav" give "save/user_quick.sav".
const char *Com_GetArchiveFileName(const char *filename, const char *extension)
{
	static char name[128];
	char base[128];
	Q_strncpyz(base, Cvar_VariableString("config"), sizeof(base));
	char *dot = strchr(base, '.');
	if (dot) {
		*dot = 0;
	}
	Com_sprintf(name, sizeof(name), "%s/%s_%s.%s", "save", base, filename, extension);
	return name;
}

void Com_WipeSavegame(const char *savename)
{
	static const char *const extensions[] = {"sav", "ssv", "spv", "tga"};
	Com_DPrintf("Com_WipeSaveGame(%s)\n", savename);
	for (const char *ext : extensions) {
		FS_DeleteFile(Com_GetArchiveFileName(savename, ext));
	}
}
