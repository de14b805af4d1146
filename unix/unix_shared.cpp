/*
 * Supplies the engine's clock, directory listing, default directories and a set of platform
 * services, many of which are fixed answers here. Sys_Milliseconds counts from a base taken at its
 * first real reading, unless a test clock is set. Sys_ListFiles builds a null-terminated list that
 * belongs to the caller until Sys_FreeFileList releases it. The default path functions copy what
 * the brem_ functions report into static buffers, with the working or base directory as fallback.
 * Streamed reads and seeks pass straight to the file system.
 */
#include "unix/unix_shared.h"

#include <cctype>
#include <climits>
#include <dirent.h>
#include <fnmatch.h>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <SDL/SDL_cdrom.h>

#include "common/files.h"
#include "common/memory.h"
#include "unix/brem_paths.h"

/*
==============================================================================
Clock
==============================================================================
*/

int sys_timeBase;
int curtime;

static bool sys_testClockSet;
static int sys_testClock;

void Sys_SetTestMilliseconds(int msec)
{
	// sys_timeBase is left alone, so after Sys_ClearTestMilliseconds the real clock continues on
	// its earlier base.
	sys_testClockSet = true;
	sys_testClock = msec;
}

void Sys_ClearTestMilliseconds(void)
{
	sys_testClockSet = false;
}

int Sys_Milliseconds(void)
{
	if (sys_testClockSet) {
		curtime = sys_testClock;
		return curtime;
	}

	struct timeval tp;
	gettimeofday(&tp, nullptr);
	// The base holds whole seconds only, so the first result is the millisecond part, not 0. A
	// first call at 1000.250 s gives 250 and one at 1003.100 s gives 3100, which is the true 2850
	// ms later. The source is the wall clock, so setting the system time shifts the results.
	if (!sys_timeBase) {
		sys_timeBase = (int)tp.tv_sec;
		curtime = (int)(tp.tv_usec / 1000);
		return curtime;
	}
	curtime = ((int)tp.tv_sec - sys_timeBase) * 1000 + (int)(tp.tv_usec / 1000);
	return curtime;
}

/*
==============================================================================
Files and directories
==============================================================================
*/

void Sys_Mkdir(const char *path)
{
	// An existing directory is what the callers want anyway.
	mkdir(path, 0700);
}

// The returned buffer is static and is rewritten by the next call.
const char *Sys_Cwd(void)
{
	static char cwd[MAX_OSPATH];
	if (!getcwd(cwd, sizeof(cwd))) {
		// A path too long to hold still names the working directory this way.
		strcpy(cwd, ".");
	}
	return cwd;
}

// Gives the modification time in seconds, or -1 when the path cannot be examined.
int Sys_FileTime(const char *path)
{
	struct stat buf;
	if (stat(path, &buf) == -1) {
		return -1;
	}
	return (int)buf.st_mtime;
}

// Changes the text in place, so it must be writable. tolower is undefined for negative values,
// hence the cast to unsigned char for bytes above 127.
char *strlwr(char *text)
{
	for (char *s = text; *s; s++) {
		*s = (char)tolower((unsigned char)*s);
	}
	return text;
}

char **Sys_ListFiles(const char *directory, const char *extension, int *numfiles)
{
	if (numfiles) {
		*numfiles = 0;
	}
	if (!directory) {
		return nullptr;
	}
	if (!extension) {
		extension = "";
	}
	bool dironly = false;
	// "/" asks for directories; emptying the extension then leaves "*" as the pattern, which
	// matches every name.
	if (!strcmp(extension, "/")) {
		dironly = true;
		extension = "";
	}

	// The pattern is matched against entry names only, so an extension can
	// never reach into another directory.
	std::string dir = directory;
	// "save//" becomes "save", while the size test keeps a lone "/" intact.
	while (dir.size() > 1 && dir.back() == '/') {
		dir.pop_back();
	}
	std::string pattern = std::string("*") + extension;
	// Without an extension the path's last component is the pattern
	// ("save/config_*.ssv"); directory mode lists the path itself.
	if (!extension[0] && !dironly) {
		// "save/config_*.ssv" splits into "save" and "config_*.ssv". Without a slash the current
		// directory is searched, and "/a*" searches the root.
		const size_t slash = dir.rfind('/');
		pattern = slash == std::string::npos ? dir : dir.substr(slash + 1);
		dir = slash == std::string::npos ? "." : slash == 0 ? "/" : dir.substr(0, slash);
	}

	DIR *fdir = opendir(dir.c_str());
	if (!fdir) {
		return nullptr;
	}

	char *list[MAX_FOUND_FILES];
	int nfiles = 0;
	struct dirent *d;
	// Stops one short of MAX_FOUND_FILES, so the list with its closing null never exceeds that
	// number of entries.
	while ((d = readdir(fdir)) != nullptr && nfiles < MAX_FOUND_FILES - 1) {
		if (!strcmp(d->d_name, ".") || !strcmp(d->d_name, "..")) {
			continue;
		}
		const std::string full = dir + "/" + d->d_name;
		struct stat st;
		// stat follows links, so a link to a directory counts as a directory and a dangling link
		// is skipped.
		if (stat(full.c_str(), &st) == -1) {
			continue;
		}
		if (dironly != S_ISDIR(st.st_mode)) {
			continue;
		}
		// fnmatch returns 0 for a match. Without flags, "*" also matches names that begin with a
		// dot.
		if (fnmatch(pattern.c_str(), d->d_name, 0)) {
			continue;
		}
		// Only the bare entry name is kept, without the directory. Sys_FreeFileList later gives
		// each copy to Z_Free.
		list[nfiles++] = CopyString(d->d_name);
	}
	closedir(fdir);

	if (numfiles) {
		*numfiles = nfiles;
	}
	if (!nfiles) {
		return nullptr;
	}
	// The extra slot holds the null at which Sys_FreeFileList stops.
	char **listCopy = (char **)Z_Malloc((nfiles + 1) * (int)sizeof(char *));
	for (int i = 0; i < nfiles; i++) {
		listCopy[i] = list[i];
	}
	listCopy[nfiles] = nullptr;
	return listCopy;
}

void Sys_FreeFileList(char **list)
{
	// Sys_ListFiles returns null when nothing was found, so null is an ordinary argument here.
	if (!list) {
		return;
	}
	for (int i = 0; list[i]; i++) {
		Z_Free(list[i]);
	}
	Z_Free(list);
}

/*
==============================================================================
Default directories
==============================================================================
*/

static char cdPath[MAX_OSPATH];
static char basePath[MAX_OSPATH];
static char userPath[MAX_OSPATH];
static char outputPath[MAX_OSPATH];

// Taking the buffer as an array reference keeps sizeof at the full MAX_OSPATH, where a pointer
// would give its own size. A null or empty path is replaced by the working directory.
static const char *Sys_CopyPath(char (&buffer)[MAX_OSPATH], const char *path)
{
	if (!path || !path[0]) {
		path = Sys_Cwd();
	}
	snprintf(buffer, sizeof(buffer), "%s", path);
	return buffer;
}

const char *Sys_DefaultBasePath(void)
{
	return Sys_CopyPath(basePath, brem_getdatapath());
}

// The preferences folder below HOME; when none fits (an over-long HOME), the
// working directory, said aloud once since the user's files then land there.
static const char *Sys_UserFolder(char (&buffer)[MAX_OSPATH])
{
	const char *pref = brem_getprefpath();
	// The length is tested first because snprintf would cut a longer path and so name a different
	// folder.
	if (pref && pref[0] && strlen(pref) < sizeof(buffer)) {
		return Sys_CopyPath(buffer, pref);
	}
	const char *used = Sys_CopyPath(buffer, nullptr);
	static bool warned;
	if (!warned) {
		warned = true;
		Com_Printf("WARNING: the user folder does not fit below HOME, using %s\n", used);
	}
	return used;
}

const char *Sys_DefaultUserPath(void)
{
	return Sys_UserFolder(userPath);
}

// Starts from the same folder as Sys_DefaultUserPath but has its own buffer, so the two results
// can be held together.
const char *Sys_DefaultOutputPath(void)
{
	return Sys_UserFolder(outputPath);
}

const char *Sys_DefaultCDPath(void)
{
	// SDL reports -1 when its CD-ROM part was not initialised; the loop then does not run.
	const int drives = SDL_CDNumDrives();
	for (int i = 0; i < drives; i++) {
		const char *device = SDL_CDName(i);
		char mount[MAX_OSPATH];
		if (!device || brem_getmountpoint(device, mount, sizeof(mount)) != 1) {
			continue;
		}
		// Twice the path size leaves room for the longest mount point plus the file name.
		char probe[MAX_OSPATH * 2];
		snprintf(probe, sizeof(probe), "%s/bin/x86/glibc-2.1/vexl2", mount);
		// The first mounted disc on which this file can be read becomes the CD path, and the
		// remaining drives are not examined.
		if (access(probe, R_OK) == 0) {
			brem_setcdrompath(mount);
			break;
		}
	}

	// Asked even when no drive matched, since a path may be set already. Failing that, the base
	// path is used.
	const char *cdrom = brem_getcdrompath();
	if (cdrom && cdrom[0]) {
		snprintf(cdPath, sizeof(cdPath), "%s", cdrom);
		return cdPath;
	}
	return Sys_CopyPath(cdPath, Sys_DefaultBasePath());
}

/*
==============================================================================
Fixed answers of other platforms' services
==============================================================================
*/

// Where the other platforms' services are missing here, say so on the
// terminal, naming the place as the engine always has.
static void Sys_Fixme(int line)
{
	// The numbers passed in are literals, so the messages stay the same when this code moves.
	fprintf(stderr, "FIXME: %s, %i\n", "unix//linux_general_extras", line);
}

int Sys_GetProcessorId(void)
{
	return 0;
}

void Sys_ShowConsole(int level, qboolean quitOnClose)
{
	Q_UNUSED(level);
	Q_UNUSED(quitOnClose);
}

const char *Sys_GetCurrentUser(void)
{
	static char user[MAX_NAME_LENGTH * 4];
	// The record belongs to the library, so the name is copied out. A user id without an entry
	// yields "player".
	const struct passwd *p = getpwuid(getuid());
	snprintf(user, sizeof(user), "%s", p && p->pw_name ? p->pw_name : "player");
	return user;
}

char *Sys_GetWholeClipboard(void)
{
	Sys_Fixme(17);
	return nullptr;
}

void Sys_SetClipboard(const char *text)
{
	Q_UNUSED(text);
	Sys_Fixme(23);
}

char *Sys_GetClipboardData(void)
{
	return nullptr;
}

void Sys_DebugPrint(const char *text)
{
	fputs(text, stderr);
}

int SaveRegistryInfo(qboolean user, const char *name, void *buffer, int size)
{
	Q_UNUSED(user);
	Q_UNUSED(name);
	Q_UNUSED(buffer);
	Q_UNUSED(size);
	return 0;
}

// Always reports 0 and leaves buffer and size untouched, so callers keep the defaults they had.
int LoadRegistryInfo(qboolean user, const char *name, void *buffer, int *size)
{
	Q_UNUSED(user);
	Q_UNUSED(name);
	Q_UNUSED(buffer);
	Q_UNUSED(size);
	return 0;
}

int GLimp_ChangeMode(void)
{
	Sys_Fixme(43);
	return 0;
}

int GLimp_ChangeFullscreen(void)
{
	Sys_Fixme(49);
	return 0;
}

void Sys_BeginProfiling(void)
{
}

void Sys_AppActivate(void)
{
}

void Sys_InitStreamThread(void)
{
}

void Sys_ShutdownStreamThread(void)
{
}

// No read-ahead is started; Sys_StreamedRead fetches the data when it is asked for.
void Sys_BeginStreamedFile(fileHandle_t f, int readAhead)
{
	Q_UNUSED(f);
	Q_UNUSED(readAhead);
}

void Sys_EndStreamedFile(fileHandle_t f)
{
	Q_UNUSED(f);
}

int Sys_StreamedRead(void *buffer, int size, int count, fileHandle_t f)
{
	// A product that does not fit an int would read some other amount.
	const long long total = (long long)size * count;
	// A size of 65536 and a count of 32768 give 2147483648, one more than INT_MAX, and nothing is
	// read. The product is formed in long long, so it is exact when tested.
	if (size < 0 || count < 0 || total > INT_MAX) {
		return 0;
	}
	return FS_Read(buffer, (int)total, f);
}

void Sys_StreamSeek(fileHandle_t f, int offset, int origin)
{
	FS_Seek(f, offset, origin);
}
