// Listing the files along the search path, and the file system's console
// commands.
#include "common/files_local.h"

#include "common/cmd.h"
#include "common/memory.h"
#include "unix/unix_shared.h"

// Names one listing collects; Sys_ListFiles' limit counts the closing NULL.
static constexpr int FS_MAX_LISTED = MAX_FOUND_FILES - 1;

// Adds a name to a zone list unless it is there already or the list is
// full; returns the new count.
static int FS_AddFileToList(const char *name, char **list, int nfiles)
{
	if (nfiles >= FS_MAX_LISTED) {
		return nfiles;
	}
	for (int i = 0; i < nfiles; i++) {
		if (!strcmp(list[i], name)) {
			return nfiles;
		}
	}
	list[nfiles++] = CopyString(name);
	return nfiles;
}

// Packs a name into a caller's buffer of NUL-ended names closed by one more
// NUL, unless it is there already. Returns false once a name no longer
// fits with both terminators: the listing then stops.
static bool FS_AddFileToBuffer(const char *name, char *buffer, int bufsize, int *used, int *nfiles)
{
	if (*nfiles >= FS_MAX_LISTED) {
		return true;
	}
	for (int at = 0; at < *used; at += (int)strlen(buffer + at) + 1) {
		if (!strcmp(buffer + at, name)) {
			return true;
		}
	}
	const int len = (int)strlen(name);
	if (*used + len + 2 > bufsize) {
		return false;
	}
	memcpy(buffer + *used, name, (size_t)len + 1);
	*used += len + 1;
	buffer[*used] = 0;
	(*nfiles)++;
	return true;
}

// Where one listing collects its names: a zone list or a caller's buffer.
struct fsNameSink_t {
	char **list;
	char *buffer;
	int bufsize;
	int used;
	int count;
	bool full;

	void Add(const char *name)
	{
		if (list) {
			count = FS_AddFileToList(name, list, count);
		} else if (!full) {
			full = !FS_AddFileToBuffer(name, buffer, bufsize, &used, &count);
		}
	}
};

int FS_DirectoryOf(const char *name, int *count)
{
	int last = -1;
	int separators = 0;
	for (int i = 0; name[i]; i++) {
		if (name[i] == '/' || name[i] == '\\') {
			last = i;
			separators++;
		}
	}
	if (count) {
		*count = separators;
	}
	return last;
}

// The part of a pack entry's name below `path` (pathLen characters, no
// trailing separator) when the entry lies at most one directory deeper than
// the path's own files and ends with `extension`; NULL otherwise.
static const char *FS_PackNameBelow(const char *name, const char *path, int pathLen, const char *extension)
{
	const char *rel = name;
	if (pathLen > 0) {
		if (Q_stricmpn(name, path, pathLen) || (name[pathLen] != '/' && name[pathLen] != '\\')) {
			return nullptr;
		}
		rel = name + pathLen + 1;
	}
	if (!rel[0]) {
		return nullptr;  // the directory itself
	}
	int depth;
	FS_DirectoryOf(rel, &depth);
	if (depth > 1) {
		return nullptr;
	}
	const size_t nameLen = strlen(name);
	const size_t extLen = strlen(extension);
	if (nameLen < extLen || strcmp(name + nameLen - extLen, extension)) {
		return nullptr;
	}
	return rel;
}

static void FS_CollectFiles(const char *path, const char *extension, fsNameSink_t *sink)
{
	// Listings read directory names, so they stay inside the game directories.
	if (FS_IsRelativeEscape(path)) {
		return;
	}
	char base[MAX_FS_OSPATH];
	Q_strncpyz(base, path, sizeof(base));
	int pathLen = (int)strlen(base);
	while (pathLen > 0 && (base[pathLen - 1] == '/' || base[pathLen - 1] == '\\')) {
		base[--pathLen] = 0;
	}

	for (const searchpath_t *search = fs_searchPath; search; search = search->next) {
		if (search->pack) {
			const pack_t *pack = search->pack;
			for (int i = 0; i < pack->numfiles; i++) {
				const char *rel = FS_PackNameBelow(pack->entries[i].name, base, pathLen, extension);
				if (rel) {
					sink->Add(rel);
				}
			}
		} else if (search->dir) {
			int numSysFiles = 0;
			char **sysFiles = Sys_ListFiles(FS_BuildOSPath(search->dir->path, search->dir->gamedir, path),
			                                extension, &numSysFiles);
			for (int i = 0; i < numSysFiles; i++) {
				sink->Add(sysFiles[i]);
			}
			Sys_FreeFileList(sysFiles);
		}
	}
}

char **FS_ListFiles(const char *path, const char *extension, int *numfiles)
{
	if (!fs_searchPath) {
		Com_Error(ERR_FATAL, "Filesystem call made without initialization\n");
	}
	if (numfiles) {
		*numfiles = 0;
	}
	if (!path) {
		return nullptr;
	}
	if (!extension) {
		extension = "";
	}

	char **found = (char **)Z_Malloc(FS_MAX_LISTED * (int)sizeof(char *));
	fsNameSink_t sink = {found, nullptr, 0, 0, 0, false};
	FS_CollectFiles(path, extension, &sink);

	char **list = nullptr;
	if (sink.count > 0) {
		list = (char **)Z_Malloc((sink.count + 1) * (int)sizeof(char *));
		memcpy(list, found, (size_t)sink.count * sizeof(char *));
		list[sink.count] = nullptr;
	}
	Z_Free(found);
	if (numfiles) {
		*numfiles = sink.count;
	}
	return list;
}

void FS_FreeFileList(char **list)
{
	if (!fs_searchPath) {
		Com_Error(ERR_FATAL, "Filesystem call made without initialization\n");
	}
	if (!list) {
		return;
	}
	for (int i = 0; list[i]; i++) {
		Z_Free(list[i]);
	}
	Z_Free(list);
}

int FS_GetFileList(const char *path, const char *extension, char *listbuf, int bufsize)
{
	if (!fs_searchPath) {
		Com_Error(ERR_FATAL, "Filesystem call made without initialization\n");
	}
	if (!listbuf || bufsize < 1) {
		return 0;
	}
	listbuf[0] = 0;
	if (!path) {
		return 0;
	}
	if (!extension) {
		extension = "";
	}
	fsNameSink_t sink = {nullptr, listbuf, bufsize, 0, 0, false};
	FS_CollectFiles(path, extension, &sink);
	return sink.count;
}

/*
==============================================================================
Console commands
==============================================================================
*/

void FS_Path_f(void)
{
	Com_Printf("Current search path:\n");
	for (const searchpath_t *s = fs_searchPath; s; s = s->next) {
		if (s->pack) {
			Com_Printf("%s (%i files)\n", s->pack->pakFilename, s->pack->numfiles);
			if (fs_pureCount) {
				Com_Printf(FS_PakIsPure(s->pack) ? "    on the pure list\n" : "    not on the pure list\n");
			}
		} else {
			Com_Printf("%s/%s\n", s->dir->path, s->dir->gamedir);
		}
	}
	Com_Printf("\n");
	for (int i = 1; i < MAX_FILE_HANDLES; i++) {
		if (fsh[i].file.o || fsh[i].file.z) {
			Com_Printf("handle %i: %s\n", i, fsh[i].name);
		}
	}
}

void FS_Dir_f(void)
{
	if (Cmd_Argc() < 2 || Cmd_Argc() > 3) {
		Com_Printf("usage: dir <directory> [extension]\n");
		return;
	}
	char path[MAX_FS_OSPATH];
	char extension[MAX_FS_OSPATH];
	Q_strncpyz(path, Cmd_Argv(1), sizeof(path));
	Q_strncpyz(extension, Cmd_Argc() == 3 ? Cmd_Argv(2) : "", sizeof(extension));

	Com_Printf("Directory of %s %s\n", path, extension);
	Com_Printf("---------------\n");
	int count;
	char **list = FS_ListFiles(path, extension, &count);
	for (int i = 0; i < count; i++) {
		Com_Printf("%s\n", list[i]);
	}
	FS_FreeFileList(list);
}

void FS_TouchFile_f(void)
{
	if (Cmd_Argc() != 2) {
		Com_Printf("Usage: touchFile <file>\n");
		return;
	}
	fileHandle_t f;
	FS_FOpenFileRead(Cmd_Argv(1), &f, qfalse, qfalse);
	if (f) {
		FS_FCloseFile(f);
	}
}
