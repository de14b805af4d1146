// Pack files: loading a directory's pk3 archives onto the search path,
// the in-memory index of their entries, their checksums and the pure list.
#include "common/files_local.h"

#include <climits>

#include "common/checksum.h"
#include "common/cmd.h"
#include "common/memory.h"
#include "unix/unix_shared.h"

int fs_pureCount;
int fs_pureChecksums[MAX_PURE_PAKS];

int FS_FileNameHash(const char *name)
{
	// Only the part before the first dot counts, so names that differ in
	// their extension share a bucket; the chain walk compares whole names.
	uint32_t hash = 0;
	for (int i = 0; name[i]; i++) {
		char letter = name[i];
		if (letter >= 'A' && letter <= 'Z') {
			letter = (char)(letter - 'A' + 'a');
		}
		if (letter == '.') {
			break;
		}
		if (letter == '\\') {
			letter = '/';
		}
		hash += (uint32_t)((int)(signed char)letter * (i + 119));
	}
	return (int)(hash & (FILE_HASH_SIZE - 1));
}

unsigned int FS_FullNameHash(const char *name)
{
	uint32_t hash = 2166136261u;
	for (; *name; name++) {
		unsigned char c = (unsigned char)*name;
		if (c >= 'A' && c <= 'Z') {
			c = (unsigned char)(c - 'A' + 'a');
		} else if (c == '\\' || c == ':') {
			c = '/';
		}
		hash = (hash ^ c) * 16777619u;
	}
	return hash;
}

int FS_FilenameCompare(const char *s1, const char *s2)
{
	for (;; s1++, s2++) {
		int c1 = (unsigned char)*s1;
		int c2 = (unsigned char)*s2;
		if (c1 >= 'a' && c1 <= 'z') {
			c1 -= 'a' - 'A';
		}
		if (c2 >= 'a' && c2 <= 'z') {
			c2 -= 'a' - 'A';
		}
		if (c1 == '\\' || c1 == ':') {
			c1 = '/';
		}
		if (c2 == '\\' || c2 == ':') {
			c2 = '/';
		}
		if (c1 != c2) {
			return -1;
		}
		if (!c1) {
			return 0;
		}
	}
}

int FS_SortCompare(const void *a, const void *b)
{
	return strcmp(*(const char *const *)a, *(const char *const *)b);
}

void FS_FreePack(pack_t *pack)
{
	if (!pack) {
		return;
	}
	if (pack->handle) {
		unzClose(pack->handle);
	}
	if (pack->entries) {
		Z_Free(pack->entries);
	}
	Z_Free(pack);
}

// Every entry must be indexed for an archive to be used: one whose directory
// lies about itself is refused whole, so a damaged pack never half-loads.
static bool FS_IndexPack(pack_t *pack, unsigned int *crcs, int *numCrcs)
{
	unzFile uf = pack->handle;
	if (pack->numfiles == 0) {
		return true;
	}
	if (unzGoToFirstFile(uf) != UNZ_OK) {
		return false;
	}
	for (int i = 0; i < pack->numfiles; i++) {
		unz_file_info info;
		char name[MAX_ZPATH];
		if (unzGetCurrentFileInfo(uf, &info, name, sizeof(name), nullptr, 0, nullptr, 0) != UNZ_OK) {
			return false;
		}
		name[sizeof(name) - 1] = 0;
		// Lengths travel as int everywhere above the reader.
		if (info.uncompressed_size > (unsigned int)INT_MAX - 1) {
			return false;
		}
		if (info.uncompressed_size != 0) {
			crcs[(*numCrcs)++] = (unsigned int)LittleLong((int)info.crc);
		}
		Q_strlwr(name);
		const int hash = FS_FileNameHash(name);
		packEntry_t *entry = &pack->entries[i];
		Q_strncpyz(entry->name, name, sizeof(entry->name));
		entry->nameHash = FS_FullNameHash(entry->name);
		entry->zipPos = uf->pos;
		entry->length = (int)info.uncompressed_size;
		entry->next = pack->hashTable[hash];
		pack->hashTable[hash] = entry;
		if (i + 1 < pack->numfiles && unzGoToNextFile(uf) != UNZ_OK) {
			return false;
		}
	}
	return true;
}

pack_t *FS_LoadPk3(const char *path)
{
	// A FIFO of a pack's name would hold the start-up in its open; a folder
	// is told as a pack that does not read.
	struct stat st {};
	if (!FS_IsRegularOSFile(path, &st) && !S_ISDIR(st.st_mode)) {
		return nullptr;
	}
	unzFile uf = unzOpen(path);
	unz_global_info gi;
	if (unzGetGlobalInfo(uf, &gi) != UNZ_OK) {
		if (uf) {
			unzClose(uf);
		}
		Com_Printf("WARNING: %s is not a valid pk3 file, skipped\n", path);
		return nullptr;
	}

	pack_t *pack = (pack_t *)Z_Malloc(sizeof(pack_t));
	Q_strncpyz(pack->pakFilename, path, sizeof(pack->pakFilename));
	pack->handle = uf;
	pack->numfiles = (int)gi.number_entry;
	unsigned int *crcs = nullptr;
	if (pack->numfiles > 0) {
		pack->entries = (packEntry_t *)Z_Malloc(pack->numfiles * (int)sizeof(packEntry_t));
		crcs = (unsigned int *)Z_Malloc(pack->numfiles * (int)sizeof(unsigned int));
	}

	int numCrcs = 0;
	const bool indexed = FS_IndexPack(pack, crcs, &numCrcs);
	if (indexed) {
		pack->checksum = LittleLong((int)Com_BlockChecksum(crcs, numCrcs * (int)sizeof(unsigned int)));
	}
	if (crcs) {
		Z_Free(crcs);
	}
	if (!indexed) {
		FS_FreePack(pack);
		Com_Printf("WARNING: %s is not a valid pk3 file, skipped\n", path);
		return nullptr;
	}
	return pack;
}

void FS_AddSearchDir(const char *path, const char *gamedir)
{
	Q_strncpyz(fs_gamedir, gamedir, sizeof(fs_gamedir));

	searchpath_t *search = (searchpath_t *)Z_Malloc(sizeof(searchpath_t));
	search->dir = (searchDir_t *)Z_Malloc(sizeof(searchDir_t));
	Q_strncpyz(search->dir->path, path, sizeof(search->dir->path));
	Q_strncpyz(search->dir->gamedir, gamedir, sizeof(search->dir->gamedir));
	search->next = fs_searchPath;
	fs_searchPath = search;

	char pakdir[MAX_FS_OSPATH];
	Q_strncpyz(pakdir, FS_BuildOSPath(path, gamedir, ""), sizeof(pakdir));
	const size_t len = strlen(pakdir);
	if (len > 0 && pakdir[len - 1] == '/') {
		pakdir[len - 1] = 0;
	}

	int numfiles = 0;
	char **pakfiles = Sys_ListFiles(pakdir, ".pk3", &numfiles);
	if (numfiles > MAX_PAKS_PER_DIR) {
		numfiles = MAX_PAKS_PER_DIR;
	}
	if (pakfiles) {
		qsort(pakfiles, (size_t)numfiles, sizeof(char *), FS_SortCompare);
	}

	for (int i = 0; i < numfiles; i++) {
		char pakfile[MAX_FS_OSPATH];
		const int written = snprintf(pakfile, sizeof(pakfile), "%s/%s", pakdir, pakfiles[i]);
		// A cut path would name some other file.
		if (written < 0 || written >= (int)sizeof(pakfile)) {
			Com_Printf("WARNING: path too long, skipped %s/%s\n", pakdir, pakfiles[i]);
			continue;
		}
		pack_t *pak = FS_LoadPk3(pakfile);
		if (!pak) {
			continue;
		}
		searchpath_t *node = (searchpath_t *)Z_Malloc(sizeof(searchpath_t));
		node->pack = pak;
		node->next = fs_searchPath;
		fs_searchPath = node;
	}
	Sys_FreeFileList(pakfiles);
}

bool FS_PakIsPure(const pack_t *pack)
{
	if (fs_pureCount == 0) {
		return true;
	}
	for (int i = 0; i < fs_pureCount; i++) {
		if (pack->checksum == fs_pureChecksums[i]) {
			return true;
		}
	}
	return false;
}

const char *FS_PureServerString(void)
{
	static char info[1024];
	info[0] = 0;
	size_t used = 0;
	for (const searchpath_t *s = fs_searchPath; s; s = s->next) {
		if (!s->pack) {
			continue;
		}
		char number[16];
		const int n = snprintf(number, sizeof(number), "%i ", s->pack->checksum);
		// A number cut in half would stand for some other pack.
		if (used + (size_t)n >= sizeof(info)) {
			break;
		}
		memcpy(info + used, number, (size_t)n + 1);
		used += (size_t)n;
	}
	return info;
}

void FS_SetPureServerString(const char *list)
{
	if (!list || !list[0]) {
		fs_pureCount = 0;
		return;
	}
	Cmd_TokenizeString(list);
	int count = Cmd_Argc();
	if (count > MAX_PURE_PAKS) {
		count = MAX_PURE_PAKS;
	}
	for (int i = 0; i < count; i++) {
		fs_pureChecksums[i] = (int)strtol(Cmd_Argv(i), nullptr, 10);
	}
	fs_pureCount = count;
}
