// The file system's search path, handles, reading and writing.
#include "common/files_local.h"

#include <climits>
#include <string>
#include <unordered_set>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/checksum.h"
#include "common/cmd.h"
#include "common/common.h"
#include "common/events.h"
#include "common/memory.h"
#include "unix/unix_shared.h"

// Com_BlockChecksum of the credits file the demo content ships,
// tools/demo/vexl/ui/linuxcredits.urc. Game data without that exact file
// is refused at start-up.
static constexpr unsigned int FS_CREDITS_CHECKSUM = 0xc172cca9u;
static const char FS_CREDITS_FILE[] = "ui/linuxcredits.urc";

fsHandle_t fsh[MAX_FILE_HANDLES];
searchpath_t *fs_searchPath;
char fs_gamedir[MAX_FS_OSPATH];
static int fs_loadStack;

cvar_t *fs_debug;
cvar_t *fs_copyfiles;
cvar_t *fs_cdpath;
cvar_t *fs_basepath;
cvar_t *fs_game;
cvar_t *fs_mapdir;
cvar_t *fs_filedir;
cvar_t *fs_outputpath;
cvar_t *fs_userpath;

static void FS_CheckInit(void)
{
	if (!fs_searchPath) {
		Com_Error(ERR_FATAL, "Filesystem call made without initialization\n");
	}
}

static bool FS_Debug(void)
{
	return fs_debug && fs_debug->integer;
}

bool FS_IsRelativeEscape(const char *name)
{
	return strstr(name, "..") || strstr(name, "::");
}

/*
==============================================================================
Paths
==============================================================================
*/

static void FS_FixSeparators(char *path)
{
	for (; *path; path++) {
		if (*path == '\\') {
			*path = '/';
		}
	}
}

// Appends `text` at `*at`, cut to what `out` (MAX_FS_OSPATH) still holds.
static void FS_AppendPath(char *out, size_t *at, const char *text)
{
	const size_t room = MAX_FS_OSPATH - 1 - *at;
	size_t len = strlen(text);
	if (len > room) {
		len = room;
	}
	memcpy(out + *at, text, len);
	*at += len;
	out[*at] = 0;
}

// Built by hand rather than formatted: a pack member's lookup builds one
// for the user folder searched first, and formatting was a good part of it.
char *FS_BuildOSPath(const char *base, const char *game, const char *qpath)
{
	static char ospath[2][MAX_FS_OSPATH];
	static int toggle;

	toggle ^= 1;
	char *out = ospath[toggle];
	size_t at = 0;
	out[0] = 0;
	FS_AppendPath(out, &at, base);
	const size_t tail = at;  // the base keeps its own separators
	FS_AppendPath(out, &at, "/");
	FS_AppendPath(out, &at, game);
	FS_AppendPath(out, &at, "/");
	FS_AppendPath(out, &at, qpath);
	FS_FixSeparators(out + tail);
	return out;
}

// FS_BuildOSPath, or NULL when the path does not fit: a cut path would
// name some other file.
static char *FS_BuildOSPathChecked(const char *base, const char *game, const char *qpath)
{
	if (strlen(base) + strlen(game) + strlen(qpath) + 2 >= MAX_FS_OSPATH) {
		return nullptr;
	}
	return FS_BuildOSPath(base, game, qpath);
}

static void FS_CopyOSFile(const char *fromOSPath, const char *toOSPath);

// The directories above a file. The engine's own writers call it on paths
// whose game-relative part was checked and whose base folder is trusted, so
// a HOME or output folder spelled with ".." still works.
static void FS_MakeDirectories(const char *ospath)
{
	char path[MAX_FS_OSPATH];
	Q_strncpyz(path, ospath, sizeof(path));
	for (char *ofs = path + 1; *ofs; ofs++) {
		if (*ofs == '/') {
			*ofs = 0;
			Sys_Mkdir(path);
			*ofs = '/';
		}
	}
}

void FS_CreatePath(const char *ospath)
{
	if (FS_IsRelativeEscape(ospath)) {
		Com_Printf("WARNING: refusing to create reletive path \"%s\"\n", ospath);
		return;
	}
	FS_MakeDirectories(ospath);
}

// A name that reaches a write, delete or copy must stay below the output
// directory whatever saved game, demo, module or script it came from.
static bool FS_SafeWriteName(const char *qpath)
{
	if (qpath[0] == '/' || qpath[0] == '\\' || FS_IsRelativeEscape(qpath)) {
		Com_Printf("WARNING: refusing to write \"%s\" outside the output directory\n", qpath);
		return false;
	}
	return true;
}

static char *FS_OutputPath(const char *qpath)
{
	if (!FS_SafeWriteName(qpath)) {
		return nullptr;
	}
	char *ospath = FS_BuildOSPathChecked(fs_outputpath->string, fs_gamedir, qpath);
	if (!ospath) {
		Com_Printf("WARNING: path too long for \"%s\"\n", qpath);
	}
	return ospath;
}

qboolean FS_Initialized(void)
{
	return fs_searchPath != nullptr;
}

const char *FS_Gamedir(void)
{
	return fs_gamedir;
}

int FS_LoadStack(void)
{
	return fs_loadStack;
}

/*
==============================================================================
Handles
==============================================================================
*/

static bool FS_HandleIsOpen(const fsHandle_t *h)
{
	return h->file.o || h->file.z;
}

static fsHandle_t *FS_Record(fileHandle_t f)
{
	if (f < 0 || f >= MAX_FILE_HANDLES) {
		Com_Error(ERR_DROP, "FS_FileForHandle: out of reange");
	}
	return &fsh[f];
}

fileHandle_t FS_HandleForFile(void)
{
	for (int i = 1; i < MAX_FILE_HANDLES; i++) {
		if (!FS_HandleIsOpen(&fsh[i])) {
			return i;
		}
	}
	Com_Error(ERR_DROP, "FS_HandleForFile: none free");
}

FILE *FS_FileForHandle(fileHandle_t f)
{
	const fsHandle_t *h = FS_Record(f);
	if (h->isZip) {
		Com_Error(ERR_DROP, "FS_FileForHandle: can't get FILE on zip file");
	}
	if (!h->file.o) {
		Com_Error(ERR_DROP, "FS_FileForHandle: NULL");
	}
	return h->file.o;
}

int FS_filelength(fileHandle_t f)
{
	FILE *h = FS_FileForHandle(f);
	const long pos = ftell(h);
	fseek(h, 0, SEEK_END);
	const long end = ftell(h);
	fseek(h, pos, SEEK_SET);
	return (int)end;
}

void FS_ForceFlush(fileHandle_t f)
{
	setvbuf(FS_FileForHandle(f), nullptr, _IONBF, 0);
}

void FS_Flush(fileHandle_t f)
{
	fflush(FS_FileForHandle(f));
}

static unzFile FS_OpenZip(const fsHandle_t *h)
{
	if (!unzIsCurrentFileOpen(h->file.z)) {
		Com_Error(ERR_FATAL, "Tried to read from a zip file %s that was not open\n", h->name);
	}
	return h->file.z;
}

int FS_FTell(fileHandle_t f)
{
	const fsHandle_t *h = FS_Record(f);
	if (h->isZip) {
		return (int)unztell(FS_OpenZip(h));
	}
	return (int)ftell(FS_FileForHandle(f));
}

// Closes a handle and returns the reader's verdict on a pk3 entry
// (UNZ_CRCERROR when the data read did not match the archive's CRC).
static int FS_CloseHandle(fileHandle_t f)
{
	fsHandle_t *h = FS_Record(f);
	int result = UNZ_OK;
	if (h->isZip && h->file.z) {
		result = unzCloseCurrentFile(h->file.z);
		if (h->unique) {
			unzClose(h->file.z);
		}
	} else if (h->file.o) {
		fclose(h->file.o);
	}
	memset(h, 0, sizeof(*h));
	return result;
}

void FS_FCloseFile(fileHandle_t f)
{
	FS_CheckInit();
	FS_CloseHandle(f);
}

/*
==============================================================================
Reading
==============================================================================
*/

// While a pure list is set, only these loose files may be read.
static bool FS_PureAllowsLoose(const char *name)
{
	const size_t len = strlen(name);
	if (len >= 4 && (!strcmp(name + len - 4, ".cfg") || !strcmp(name + len - 4, ".dat"))) {
		return true;
	}
	if (len >= 3) {
		const char *last = name + len - 3;
		return !strcmp(last, "ssv") || !strcmp(last, "sav") || !strcmp(last, "spv") || !strcmp(last, "tga");
	}
	return false;
}

// fopen succeeds on directories; only regular files whose length fits the
// engine's int lengths are files here.
static bool FS_IsReadableStat(const struct stat *st)
{
	return S_ISREG(st->st_mode) && st->st_size < INT_MAX;
}

bool FS_IsRegularOSFile(const char *ospath, struct stat *st)
{
	// Told once a name: the same name is looked up again and again.
	static std::unordered_set<std::string> told;
	if (stat(ospath, st) != 0) {
		return false;
	}
	if (S_ISREG(st->st_mode)) {
		return true;
	}
	// A folder of the looked-up name is only not that file.
	if (!S_ISDIR(st->st_mode) && told.insert(ospath).second) {
		Com_Printf("WARNING: %s is not a regular file: not opened\n", ospath);
	}
	return false;
}

static int FS_OpenPackEntry(const char *filename, fileHandle_t f, qboolean uniqueFILE, pack_t *pack,
                            const packEntry_t *entry)
{
	// A pack's own reader serves one open entry at a time; a second one
	// gets a reader of its own rather than moving the first one's stream.
	const bool unique = uniqueFILE || unzIsCurrentFileOpen(pack->handle);
	unzFile z = pack->handle;
	if (unique) {
		z = unzReOpen(pack->pakFilename, pack->handle);
		if (!z) {
			Com_Error(ERR_FATAL, "Couldn't reopen %s", pack->pakFilename);
		}
	}
	z->pos = entry->zipPos;
	if (unzOpenCurrentFile(z) != UNZ_OK) {
		if (unique) {
			unzClose(z);
		}
		Com_Printf("WARNING: couldn't read %s from %s\n", filename, pack->pakFilename);
		return -1;
	}
	fsHandle_t *h = &fsh[f];
	h->file.z = z;
	h->unique = unique;
	h->isZip = qtrue;
	Q_strncpyz(h->name, filename, sizeof(h->name));
	if (FS_Debug()) {
		Com_Printf("FS_FOpenFileRead: %s (found in '%s')\n", filename, pack->pakFilename);
	}
	return entry->length;
}

// A file of a folder opened for reading, its facts in *st; -1 when there
// is none that reads as a file. The type is known before the open: the
// open of a FIFO waits for a writer that never comes, and a device's may
// act on the device.
static int FS_OpenOSFile(const char *ospath, struct stat *st)
{
	if (!FS_IsRegularOSFile(ospath, st)) {
		return -1;
	}
	// Should the name have become a FIFO since, the open does not wait.
	const int fd = open(ospath, O_RDONLY | O_NONBLOCK);
	if (fd < 0) {
		return -1;
	}
	const int flags = fcntl(fd, F_GETFL);
	if (fstat(fd, st) != 0 || !FS_IsReadableStat(st) || flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
		close(fd);
		return -1;
	}
	return fd;
}

// Takes the descriptor of the folder's file, found by FS_FindFile.
static int FS_OpenDirFile(const char *filename, fileHandle_t f, const searchDir_t *dir, int fd)
{
	FILE *fp = fdopen(fd, "rb");
	if (!fp) {
		close(fd);
		return -1;
	}
	fsHandle_t *h = &fsh[f];
	h->file.o = fp;
	h->isZip = qfalse;
	Q_strncpyz(h->name, filename, sizeof(h->name));
	if (FS_Debug()) {
		Com_Printf("FS_FOpenFileRead: %s (found in '%s/%s')\n", filename, dir->path, dir->gamedir);
	}
	if (fs_copyfiles->integer && !strcmp(dir->path, fs_cdpath->string)) {
		char netpath[MAX_FS_OSPATH];
		Q_strncpyz(netpath, FS_BuildOSPath(dir->path, dir->gamedir, filename), sizeof(netpath));
		const char *copypath = FS_BuildOSPathChecked(fs_basepath->string, dir->gamedir, filename);
		if (copypath) {
			FS_CopyOSFile(netpath, copypath);
		}
	}
	return FS_filelength(f);
}

// The game path a read looks up: one leading separator is dropped; NULL for
// a name that would climb out of the game directories.
static const char *FS_ReadName(const char *filename)
{
	if (!filename) {
		Com_Error(ERR_FATAL, "FS_FOpenFileRead: NULL 'filename' parameter passed\n");
	}
	if (filename[0] == '/' || filename[0] == '\\') {
		filename++;
	}
	return FS_IsRelativeEscape(filename) ? nullptr : filename;
}

// A name looked up in the packs: its bucket (FS_FileNameHash) and the hash
// of the whole name, which rules out most of a bucket's entries before
// their names are compared.
typedef struct {
	const char *name;
	int bucket;
	unsigned int full;
} packKey_t;

static packKey_t FS_PackKey(const char *filename)
{
	return {filename, FS_FileNameHash(filename), FS_FullNameHash(filename)};
}

// The pack's entry for the key, or NULL; a pack the pure list leaves out
// holds nothing.
static const packEntry_t *FS_FindPackEntry(const pack_t *pack, const packKey_t &key)
{
	if (!pack->hashTable[key.bucket] || !FS_PakIsPure(pack)) {
		return nullptr;
	}
	for (const packEntry_t *entry = pack->hashTable[key.bucket]; entry; entry = entry->next) {
		if (entry->nameHash == key.full && !FS_FilenameCompare(entry->name, key.name)) {
			return entry;
		}
	}
	return nullptr;
}

// Where a read of a name is served from: the first pack of the search path
// that holds it (names without case), or the first folder with a regular
// file of that name (the operating system's names, opened: `fd`).
typedef struct {
	pack_t *pack;
	const packEntry_t *entry;
	const searchDir_t *dir;
	int fd;
	struct stat st;
} fsFound_t;

static bool FS_FindFile(const char *filename, fsFound_t *found)
{
	const packKey_t key = FS_PackKey(filename);
	for (searchpath_t *search = fs_searchPath; search; search = search->next) {
		if (search->pack) {
			const packEntry_t *entry = FS_FindPackEntry(search->pack, key);
			if (entry) {
				*found = {search->pack, entry, nullptr, -1, {}};
				return true;
			}
		} else if (search->dir) {
			if (fs_pureCount && !FS_PureAllowsLoose(filename)) {
				continue;
			}
			// Most names are not in the folders searched before the packs:
			// that failure costs one system call.
			const char *ospath = FS_BuildOSPathChecked(search->dir->path, search->dir->gamedir, filename);
			struct stat st;
			const int fd = ospath ? FS_OpenOSFile(ospath, &st) : -1;
			if (fd >= 0) {
				*found = {nullptr, nullptr, search->dir, fd, st};
				return true;
			}
		}
	}
	return false;
}

int FS_FOpenFileRead(const char *filename, fileHandle_t *file, qboolean uniqueFILE, qboolean quiet)
{
	FS_CheckInit();
	if (!file) {
		Com_Error(ERR_FATAL, "FS_FOpenFileRead: NULL 'file' parameter passed\n");
	}
	*file = 0;
	filename = FS_ReadName(filename);
	if (!filename) {
		return -1;
	}

	const fileHandle_t f = FS_HandleForFile();
	fsFound_t found;
	if (!FS_FindFile(filename, &found)) {
		if (!quiet) {
			Com_DPrintf("Can't find %s\n", filename);
		}
		return -1;
	}
	const int len = found.pack ? FS_OpenPackEntry(filename, f, uniqueFILE, found.pack, found.entry)
	                           : FS_OpenDirFile(filename, f, found.dir, found.fd);
	if (len >= 0) {
		*file = f;
	}
	return len;
}

int FS_FileIdentity(const char *qpath, fsFileId_t *id)
{
	FS_CheckInit();
	*id = fsFileId_t{};
	const char *filename = FS_ReadName(qpath);
	fsFound_t found;
	if (!filename || !FS_FindFile(filename, &found)) {
		return -1;
	}
	if (found.pack) {
		id->pack = found.pack;
		id->file = (unsigned long long)(found.entry - found.pack->entries);
		return found.entry->length;
	}
	close(found.fd);
	id->file = (unsigned long long)found.st.st_ino;
	id->device = (unsigned long long)found.st.st_dev;
	return (int)found.st.st_size;
}

int FS_FileIsInPAK(const char *filename)
{
	FS_CheckInit();
	filename = FS_ReadName(filename);
	if (!filename) {
		return -1;
	}
	const packKey_t key = FS_PackKey(filename);
	for (const searchpath_t *search = fs_searchPath; search; search = search->next) {
		if (search->pack && FS_FindPackEntry(search->pack, key)) {
			return 1;
		}
	}
	return -1;
}

int FS_Read(void *buffer, int len, fileHandle_t f)
{
	FS_CheckInit();
	if (!f || len <= 0) {
		return 0;
	}
	const fsHandle_t *h = FS_Record(f);
	if (h->isZip) {
		return unzReadCurrentFile(FS_OpenZip(h), buffer, (unsigned int)len);
	}

	FILE *fp = FS_FileForHandle(f);
	byte *buf = (byte *)buffer;
	int remaining = len;
	bool tried = false;
	while (remaining) {
		const size_t read = fread(buf, 1, (size_t)remaining, fp);
		if (read == 0) {
			// One empty read may be a transient; a second one is the end.
			if (tried) {
				return len - remaining;
			}
			tried = true;
		}
		remaining -= (int)read;
		buf += read;
	}
	return len;
}

int FS_Seek(fileHandle_t f, long offset, int origin)
{
	FS_CheckInit();
	int _origin;
	switch (origin) {
	case FS_SEEK_CUR: _origin = SEEK_CUR; break;
	case FS_SEEK_END: _origin = SEEK_END; break;
	case FS_SEEK_SET: _origin = SEEK_SET; break;
	default: Com_Error(ERR_FATAL, "Bad origin in FS_Seek\n");
	}
	const fsHandle_t *h = FS_Record(f);
	if (h->isZip) {
		return unzseek(FS_OpenZip(h), offset, _origin);
	}
	return fseek(FS_FileForHandle(f), offset, _origin);
}

// The journal's mode: 0 off, 1 record, 2 replay; off until it is set up.
static int FS_JournalMode(void)
{
	return com_journal ? com_journal->integer : 0;
}

// Configuration scripts are replayed from the journal instead of the disk.
static int FS_ReadFromJournal(const char *qpath, void **buffer)
{
	Com_DPrintf("Loading %s from journal file.\n", qpath);
	int len = 0;
	if (FS_Read(&len, 4, com_journalDataFile) != 4) {
		*buffer = nullptr;
		return -1;
	}
	len = LittleLong(len);
	// A damaged length must end in the read error before anything is
	// allocated for it: it can claim no more than the file still holds.
	int remaining = FS_filelength(com_journalDataFile) - FS_FTell(com_journalDataFile);
	if (len < 0 || len > remaining) {
		Com_Error(ERR_FATAL, "Read from journalDataFile failed");
	}
	byte *buf = (byte *)Hunk_AllocateTempMemory(len + 1);
	if (FS_Read(buf, len, com_journalDataFile) != len) {
		Com_Error(ERR_FATAL, "Read from journalDataFile failed");
	}
	buf[len] = 0;
	fs_loadStack++;
	*buffer = buf;
	return len;
}

int FS_ReadFileEx(const char *qpath, void **buffer, qboolean quiet)
{
	FS_CheckInit();
	if (!qpath || !qpath[0]) {
		Com_Error(ERR_FATAL, "FS_ReadFile with empty name\n");
	}
	const bool isConfig = strstr(qpath, ".cfg") != nullptr;
	// A length-only request was never recorded, so it is never replayed.
	if (isConfig && buffer && FS_JournalMode() == 2 && com_journalDataFile) {
		return FS_ReadFromJournal(qpath, buffer);
	}

	fileHandle_t h;
	const int len = FS_FOpenFileRead(qpath, &h, qfalse, quiet);
	if (!h) {
		if (buffer) {
			*buffer = nullptr;
		}
		return -1;
	}
	if (!buffer) {
		FS_FCloseFile(h);
		return len;
	}

	byte *buf = (byte *)Hunk_AllocateTempMemory(len + 1);
	const int read = FS_Read(buf, len, h);
	const int closed = FS_CloseHandle(h);
	if (read != len || closed == UNZ_CRCERROR) {
		// Damaged data is never handed out as if it were the file.
		Hunk_FreeTempMemory(buf);
		Com_Printf("WARNING: couldn't read %s: the data is damaged\n", qpath);
		*buffer = nullptr;
		return -1;
	}
	buf[len] = 0;
	fs_loadStack++;
	*buffer = buf;

	if (isConfig && FS_JournalMode() == 1 && com_journalDataFile) {
		Com_DPrintf("Writing %s to journal file.\n", qpath);
		const int littleLen = LittleLong(len);
		FS_Write(&littleLen, 4, com_journalDataFile);
		FS_Write(buf, len, com_journalDataFile);
		FS_Flush(com_journalDataFile);
	}
	return len;
}

int FS_ReadFile(const char *qpath, void **buffer)
{
	return FS_ReadFileEx(qpath, buffer, qfalse);
}

int FS_ReadFileAndCache(const char *qpath, void **buffer)
{
	return FS_ReadFileEx(qpath, buffer, qfalse);
}

void FS_FreeFile(void *buffer)
{
	FS_CheckInit();
	if (!buffer) {
		Com_Error(ERR_FATAL, "FS_FreeFile( NULL )");
	}
	fs_loadStack--;
	Hunk_FreeTempMemory(buffer);
}

/*
==============================================================================
Writing
==============================================================================
*/

static fileHandle_t FS_OpenForWrite(const char *qpath, const char *mode, const char *debugFormat)
{
	const char *ospath = FS_OutputPath(qpath);
	if (!ospath) {
		return 0;
	}
	const fileHandle_t f = FS_HandleForFile();
	if (FS_Debug()) {
		Com_Printf(debugFormat, ospath);
	}
	FS_MakeDirectories(ospath);
	FILE *fp = fopen(ospath, mode);
	if (!fp) {
		return 0;
	}
	fsHandle_t *h = &fsh[f];
	h->file.o = fp;
	Q_strncpyz(h->name, qpath, sizeof(h->name));
	h->isZip = qfalse;
	h->syncWrites = qfalse;
	return f;
}

fileHandle_t FS_FOpenFileWrite(const char *qpath)
{
	FS_CheckInit();
	return FS_OpenForWrite(qpath, "wb", "FS_FOpenFileWrite: %s\n");
}

fileHandle_t FS_FOpenTextFileWrite(const char *qpath)
{
	// The output directory is known only once the file system is up.
	FS_CheckInit();
	return FS_OpenForWrite(qpath, "wt", "FS_FOpenTextFileWrite: %s\n");
}

fileHandle_t FS_FOpenFileAppend(const char *qpath)
{
	FS_CheckInit();
	return FS_OpenForWrite(qpath, "ab", "FS_FOpenFileAppend: %s\n");
}

int FS_FOpenFileByMode(const char *qpath, fileHandle_t *f, int mode)
{
	if (!f) {
		Com_Error(ERR_FATAL, "FS_FOpenFileRead: NULL 'file' parameter passed\n");
	}
	int r = 0;
	qboolean sync = qfalse;
	switch (mode) {
	case FS_READ:
		r = FS_FOpenFileRead(qpath, f, qtrue, qfalse);
		break;
	case FS_WRITE:
		*f = FS_FOpenFileWrite(qpath);
		break;
	case FS_APPEND_SYNC:
		sync = qtrue;
		[[fallthrough]];
	case FS_APPEND:
		*f = FS_FOpenFileAppend(qpath);
		break;
	default:
		Com_Error(ERR_FATAL, "FSH_FOpenFile: bad mode");
	}
	if (*f) {
		fsHandle_t *h = &fsh[*f];
		h->startPos = h->isZip ? (int)unztell(h->file.z) : (int)ftell(h->file.o);
		h->fileSize = r;
		h->syncWrites = sync;
	}
	return r;
}

int FS_Write(const void *buffer, int len, fileHandle_t f)
{
	FS_CheckInit();
	if (!f || len <= 0) {
		return 0;
	}
	FILE *fp = FS_FileForHandle(f);
	const byte *buf = (const byte *)buffer;
	int remaining = len;
	bool tried = false;
	while (remaining) {
		const size_t written = fwrite(buf, 1, (size_t)remaining, fp);
		if (written == 0) {
			if (tried) {
				Com_Printf("FS_Write: 0 bytes written\n");
				return 0;
			}
			tried = true;
		}
		remaining -= (int)written;
		buf += written;
	}
	if (fsh[f].syncWrites) {
		fflush(fp);
	}
	return len;
}

void FS_Printf(fileHandle_t f, const char *fmt, ...)
{
	char msg[4096];
	va_list ap;
	va_start(ap, fmt);
	vsnprintf(msg, sizeof(msg), fmt, ap);
	va_end(ap);
	FS_Write(msg, (int)strlen(msg), f);
}

// Whether the whole buffer reached the file.
static bool FS_WriteWholeFile(const char *qpath, const void *buffer, int size,
                              fileHandle_t (*open)(const char *qpath))
{
	if (!qpath || !buffer) {
		Com_Error(ERR_FATAL, "FS_WriteFile: NULL parameter");
	}
	const fileHandle_t f = open(qpath);
	if (!f) {
		Com_Printf("Failed to openg %s\n", qpath);
		return false;
	}
	const bool whole = size <= 0 || FS_Write(buffer, size, f) == size;
	FS_FCloseFile(f);
	return whole;
}

void FS_WriteFile(const char *qpath, const void *buffer, int size)
{
	FS_CheckInit();
	FS_WriteWholeFile(qpath, buffer, size, FS_FOpenFileWrite);
}

bool FS_WriteTextFile(const char *qpath, const void *buffer, int size)
{
	return FS_WriteWholeFile(qpath, buffer, size, FS_FOpenTextFileWrite);
}

char *FS_PrepFileWrite(const char *qpath)
{
	static char ospath[MAX_FS_OSPATH];
	FS_CheckInit();
	ospath[0] = 0;
	// The module writes there itself, so the path it gets lies below the
	// output directory like every other written file.
	const char *built = FS_OutputPath(qpath);
	if (built) {
		Q_strncpyz(ospath, built, sizeof(ospath));
		FS_MakeDirectories(ospath);
	}
	return ospath;
}

int FS_DeleteFile(const char *qpath)
{
	FS_CheckInit();
	const char *ospath = FS_OutputPath(qpath);
	if (!ospath) {
		return -1;
	}
	if (FS_Debug()) {
		Com_Printf("FS_DeleteFile: %s\n", ospath);
	}
	return remove(ospath);
}

// The copy itself, for paths built from a trusted base folder and a checked
// game path.
static void FS_CopyOSFile(const char *fromOSPath, const char *toOSPath)
{
	Com_Printf("copy %s to %s\n", fromOSPath, toOSPath);
	struct stat st;
	const int fd = FS_OpenOSFile(fromOSPath, &st);
	FILE *f = fd >= 0 ? fdopen(fd, "rb") : nullptr;
	if (!f) {
		if (fd >= 0) {
			close(fd);
		}
		return;
	}
	fseek(f, 0, SEEK_END);
	const long len = ftell(f);
	fseek(f, 0, SEEK_SET);
	byte *buf = (byte *)malloc(len > 0 ? (size_t)len : 1);
	if (!buf) {
		fclose(f);
		Com_Error(ERR_FATAL, "Short read in FS_Copyfiles()\n");
	}
	if (fread(buf, 1, (size_t)len, f) != (size_t)len) {
		Com_Error(ERR_FATAL, "Short read in FS_Copyfiles()\n");
	}
	fclose(f);

	FS_MakeDirectories(toOSPath);
	f = fopen(toOSPath, "wb");
	if (!f) {
		free(buf);
		return;
	}
	if (fwrite(buf, 1, (size_t)len, f) != (size_t)len) {
		Com_Error(ERR_FATAL, "Short write in FS_Copyfiles()\n");
	}
	fclose(f);
	free(buf);
}

void FS_CopyFile(const char *fromOSPath, const char *toOSPath)
{
	if (FS_IsRelativeEscape(fromOSPath) || FS_IsRelativeEscape(toOSPath)) {
		Com_Printf("copy %s to %s\n", fromOSPath, toOSPath);
		Com_Printf("WARNING: refusing to copy \"%s\" to \"%s\"\n", fromOSPath, toOSPath);
		return;
	}
	FS_CopyOSFile(fromOSPath, toOSPath);
}

void FS_CopyGameFile(const char *from, const char *to)
{
	if (!FS_SafeWriteName(from) || !FS_SafeWriteName(to)) {
		return;
	}
	char fromPath[MAX_FS_OSPATH];
	const char *built = FS_BuildOSPathChecked(fs_userpath->string, fs_gamedir, from);
	if (!built) {
		Com_Printf("WARNING: path too long for \"%s\"\n", from);
		return;
	}
	Q_strncpyz(fromPath, built, sizeof(fromPath));
	const char *toPath = FS_OutputPath(to);
	if (toPath) {
		FS_CopyOSFile(fromPath, toPath);
	}
}

void FS_FileTime(const char *qpath, int *created, int *modified)
{
	Q_UNUSED(qpath);
	if (created) {
		*created = 4271950;
	}
	if (modified) {
		*modified = 4271950;
	}
}

int FS_FileNewer(const char *source, const char *destination)
{
	Q_UNUSED(source);
	Q_UNUSED(destination);
	return 0;
}

/*
==============================================================================
Start and stop
==============================================================================
*/

// fs_game names one directory beside the base game, nothing else.
static bool FS_SafeGameName(const char *game)
{
	if (strchr(game, '/') || strchr(game, '\\') || FS_IsRelativeEscape(game)) {
		Com_Printf("WARNING: ignoring fs_game \"%s\": not a game directory name\n", game);
		return false;
	}
	return true;
}

void FS_Startup(const char *gameName)
{
	Com_Printf("----- FS_Startup -----\n");

	fs_debug = Cvar_Get("fs_debug", "0", 0);
	fs_copyfiles = Cvar_Get("fs_copyfiles", "0", CVAR_INIT);
	fs_cdpath = Cvar_Get("fs_cdpath", Sys_DefaultCDPath(), CVAR_INIT);
	fs_basepath = Cvar_Get("fs_basepath", Sys_DefaultBasePath(), CVAR_INIT);
	fs_game = Cvar_Get("fs_game", "", CVAR_INIT | CVAR_SERVERINFO);

	if (fs_cdpath->string[0]) {
		FS_AddSearchDir(fs_cdpath->string, gameName);
	}
	FS_AddSearchDir(fs_basepath->string, gameName);
	if (fs_game->string[0] && !Q_stricmp(gameName, BASEGAME) && Q_stricmp(fs_game->string, gameName) &&
	    FS_SafeGameName(fs_game->string)) {
		if (fs_cdpath->string[0]) {
			FS_AddSearchDir(fs_cdpath->string, fs_game->string);
		}
		FS_AddSearchDir(fs_basepath->string, fs_game->string);
	}

	fs_mapdir = Cvar_Get("mapdir", "", 0);
	fs_filedir = Cvar_Get("fs_filedir", FS_BuildOSPath(fs_basepath->string, fs_gamedir, "/maps/"), 0);
	Cmd_AddCommand("path", FS_Path_f);
	Cmd_AddCommand("dir", FS_Dir_f);
	Cmd_AddCommand("touchFile", FS_TouchFile_f);
	fs_outputpath = Cvar_Get("fs_outputpath", Sys_DefaultOutputPath(), CVAR_INIT);
	fs_userpath = Cvar_Get("fs_userpath", Sys_DefaultUserPath(), CVAR_INIT);

	FS_AddSearchDir(fs_userpath->string, gameName);

	FS_Path_f();
	Com_Printf("----------------------\n");
}

void FS_Shutdown(void)
{
	for (searchpath_t *p = fs_searchPath, *next; p; p = next) {
		next = p->next;
		if (p->pack) {
			// A handle reading through this pack's own reader would be
			// left pointing at freed memory: it is closed with the pack.
			for (int i = 1; i < MAX_FILE_HANDLES; i++) {
				if (fsh[i].isZip && !fsh[i].unique && fsh[i].file.z == p->pack->handle) {
					memset(&fsh[i], 0, sizeof(fsh[i]));
				}
			}
			FS_FreePack(p->pack);
		}
		if (p->dir) {
			Z_Free(p->dir);
		}
		Z_Free(p);
	}
	fs_searchPath = nullptr;

	Cmd_RemoveCommand("path");
	Cmd_RemoveCommand("dir");
	Cmd_RemoveCommand("cd");
	Cmd_RemoveCommand("touchFile");
}

void FS_CheckGameData(void)
{
	void *buffer = nullptr;
	const int len = FS_ReadFile(FS_CREDITS_FILE, &buffer);
	if (len <= 0) {
		if (buffer) {
			FS_FreeFile(buffer);
		}
		Com_Error(ERR_FATAL, "Invalid game data: %s is missing or empty\n", FS_CREDITS_FILE);
	}
	const unsigned int checksum = Com_BlockChecksum(buffer, len);
	FS_FreeFile(buffer);
	if (checksum != FS_CREDITS_CHECKSUM) {
		Com_Error(ERR_FATAL, "Invalid game data: 0x%x\n", checksum);
	}
}

static void FS_LoadGameData(void)
{
	FS_Startup(BASEGAME);
	FS_CheckGameData();
	if (FS_ReadFile("default.cfg", nullptr) <= 0) {
		Com_Error(ERR_FATAL, "Couldn't load default.cfg");
	}
}

void FS_InitFilesystem(void)
{
	// "set" commands on the command line apply before the paths are read.
	Com_StartupVariable("fs_cdpath");
	Com_StartupVariable("fs_basepath");
	Com_StartupVariable("fs_game");
	Com_StartupVariable("fs_copyfiles");
	FS_LoadGameData();
}

void FS_Restart(void)
{
	FS_Shutdown();
	FS_LoadGameData();
}
