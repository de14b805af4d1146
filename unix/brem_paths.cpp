// Data, preferences and CD-ROM paths of the porting library.
#include "unix/brem_paths.h"

#include "unix/brem_startup.h"

#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mntent.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

char homeDir[BREM_MAX_PATH];
char dataPath[BREM_MAX_PATH];
char cdromPath[BREM_MAX_PATH];
char prefPath[BREM_MAX_PATH];
char mountTable[BREM_MAX_PATH] = "/etc/mtab";
brem_cdprompt_t cdPrompt;
// Set while the callback runs, so that a callback which itself calls brem_promptdatafile does not
// start a second prompt loop.
bool prompting;

bool isExecutableFile(const char *path)
{
	struct stat st;
	return stat(path, &st) == 0 && S_ISREG(st.st_mode) && access(path, X_OK) == 0;
}

// Returns false when the program cannot be found. An empty PATH entry is the
// working directory; "~" stands for the home directory.
bool locateProgram(const char *argv0, char *out, size_t size)
{
	if (strchr(argv0, '/')) {
		return snprintf(out, size, "%s", argv0) < static_cast<int>(size);
	}
	const char *path = getenv("PATH");
	if (!path) {
		return false;
	}
	while (true) {
		const char *end = strchrnul(path, ':');
		int len = static_cast<int>(end - path);
		int written;
		if (len == 0) {
			written = snprintf(out, size, "./%s", argv0);
		} else if (path[0] == '~') {
			// For the entry "~/bin" len is 5: the four characters after the '~' follow the home
			// directory, giving "<home>/bin/<argv0>".
			written = snprintf(out, size, "%s%.*s/%s", brem_gethomedir(), len - 1, path + 1, argv0);
		} else {
			written = snprintf(out, size, "%.*s/%s", len, path, argv0);
		}
		// A candidate cut to fit could name some other file, so it is skipped and the search goes
		// on.
		if (written < static_cast<int>(size) && isExecutableFile(out)) {
			return true;
		}
		if (!*end) {
			return false;
		}
		path = end + 1;
	}
}

// Later sources replace earlier ones: the working directory, then the directory of the program,
// then the environment variable.
void findDataPath(const char *argv0)
{
	// Files are looked up as "<data path>/<name>": an empty one would mean the root.
	strcpy(dataPath, ".");

	char program[BREM_MAX_PATH];
	char resolved[PATH_MAX];
	// realpath follows symbolic links, so a link in a PATH directory leads to the data beside the
	// real program.
	if (argv0 && argv0[0] && locateProgram(argv0, program, sizeof(program)) && realpath(program, resolved)) {
		char *slash = strrchr(resolved, '/');
		// For "/game" the slash itself must stay, or the path would become empty.
		if (slash == resolved) {
			slash[1] = 0;
		} else if (slash) {
			*slash = 0;
		}
		snprintf(dataPath, sizeof(dataPath), "%s", resolved);
	}

	char variable[BREM_MAX_GAMENAME + 8];
	int i = 0;
	for (const char *c = brem_getgamename(); *c; c++) {
		// A game named "my-game" is looked up as MY_GAME_DATA, because shells do not accept '-' in
		// variable names.
		variable[i++] = *c == '-' ? '_' : static_cast<char>(toupper(static_cast<unsigned char>(*c)));
	}
	strcpy(variable + i, "_DATA");
	const char *override = getenv(variable);
	if (override && override[0]) {
		snprintf(dataPath, sizeof(dataPath), "%s", override);
	}
}

// A path that does not fit leaves the preferences path empty: nothing is then
// written in a directory other than the one meant.
void findPrefPath(const char *home)
{
	prefPath[0] = 0;
	char path[BREM_MAX_PATH];
	if (snprintf(path, sizeof(path), "%s/.brem/", home) >= static_cast<int>(sizeof(path))) {
		return;
	}
	// mkdir makes one level at a time, so the shared directory has to come before the game's own
	// inside it.
	if (access(path, W_OK) != 0) {
		fprintf(stderr, "Creating Brem preferences directory: %s\n", path);
		mkdir(path, 0700);
	}
	size_t len = strlen(path);
	if (snprintf(path + len, sizeof(path) - len, "%s", brem_getgamename()) >= static_cast<int>(sizeof(path) - len)) {
		return;
	}
	if (access(path, W_OK) != 0) {
		fprintf(stderr, "Creating %s preferences directory: %s\n", brem_getgamename(), path);
		mkdir(path, 0700);
	}
	strcpy(prefPath, path);
}

char *buildPath(const char *dir, const char *file, char *buffer, int size)
{
	if (!buffer || size <= 0) {
		return nullptr;
	}
	snprintf(buffer, static_cast<size_t>(size), "%s/%s", dir, file ? file : "");
	return buffer;
}

bool readable(const char *path)
{
	return access(path, R_OK) == 0;
}

} // namespace

const char *brem_gethomedir(void)
{
	const char *home = getenv("HOME");
	if (home && home[0]) {
		return home;
	}
	// The passwd entry lives in storage that later calls may overwrite, so the directory is copied
	// to homeDir.
	struct passwd *pw = getpwuid(getuid());
	if (pw && pw->pw_dir && pw->pw_dir[0]) {
		snprintf(homeDir, sizeof(homeDir), "%s", pw->pw_dir);
		return homeDir;
	}
	return ".";
}

void brem_initpaths(const char *argv0)
{
	const char *home = brem_gethomedir();
	// Must come before the two searches below, since both build names from the game name. A name
	// set earlier is kept.
	if (!brem_getgamename()[0]) {
		// Only the program's own name: a directory part would nest the preferences path.
		const char *base = argv0 ? strrchr(argv0, '/') : nullptr;
		brem_setgamename(base ? base + 1 : argv0, "0.1", "");
	}
	findDataPath(argv0);
	findPrefPath(home);
}

const char *brem_getdatapath(void)
{
	return dataPath;
}

const char *brem_getprefpath(void)
{
	return prefPath;
}

const char *brem_getcdrompath(void)
{
	return cdromPath;
}

void brem_setcdrompath(const char *path)
{
	snprintf(cdromPath, sizeof(cdromPath), "%s", path ? path : "");
}

int brem_hascdrompath(void)
{
	return cdromPath[0] != 0;
}

char *brem_getdatafile(const char *file, char *buffer, int size)
{
	if (!buildPath(dataPath, file, buffer, size)) {
		return nullptr;
	}
	// The CD-ROM path is not tested: a file found in neither place comes back with its CD-ROM
	// location.
	if (!readable(buffer) && cdromPath[0]) {
		buildPath(cdromPath, file, buffer, size);
	}
	return buffer;
}

char *brem_promptdatafile(const char *file, char *buffer, int size)
{
	if (!brem_getdatafile(file, buffer, size)) {
		return nullptr;
	}
	if (cdromPath[0] && !readable(buffer) && cdPrompt && !prompting) {
		prompting = true;
		// Repeats until the callback returns nonzero. The buffer already holds the CD-ROM
		// location, so it is not rebuilt afterwards.
		while (!cdPrompt(file)) {
		}
		prompting = false;
	}
	return buffer;
}

char *brem_getpreffile(const char *file, char *buffer, int size)
{
	return buildPath(prefPath, file, buffer, size);
}

char *brem_getcdromfile(const char *file, char *buffer, int size)
{
	return buildPath(cdromPath, file, buffer, size);
}

void brem_cdpromptfunction(brem_cdprompt_t callback)
{
	cdPrompt = callback;
}

// Directory, file and extension joined give the path back: "maps/a.b.gz" splits into "maps/",
// "a.b" and ".gz". The drive is always empty. A backslash separates only when the path has no '/'.
void brem_splitpath(const char *path, char *drive, char *directory, char *file, char *extension)
{
	if (drive) {
		drive[0] = 0;
	}
	if (!path) {
		path = "";
	}
	const char *sep = strrchr(path, '/');
	if (!sep) {
		sep = strrchr(path, '\\');
	}
	const char *name = sep ? sep + 1 : path;
	if (directory) {
		size_t len = static_cast<size_t>(name - path);
		memcpy(directory, path, len);
		directory[len] = 0;
	}
	// Searching from name on keeps a dot in a directory, as in "v1.2/readme", from being taken for
	// an extension.
	const char *dot = strrchr(name, '.');
	size_t nameLen = dot ? static_cast<size_t>(dot - name) : strlen(name);
	if (file) {
		memcpy(file, name, nameLen);
		file[nameLen] = 0;
	}
	if (extension) {
		strcpy(extension, dot ? dot : "");
	}
}

long long brem_getavailablespace(const char *path)
{
	struct statvfs st;
	if (!path || statvfs(path, &st) != 0) {
		return 0;
	}
	unsigned long long blockSize = st.f_frsize ? st.f_frsize : st.f_bsize;
	// f_bavail counts in units of f_frsize. Multiplying first keeps small blocks in the sum: 3
	// blocks of 512 bytes give 1536 / 1024 = 1, not 0.
	return static_cast<long long>(blockSize * static_cast<unsigned long long>(st.f_bavail) / 1024);
}

void brem_setmounttable(const char *path)
{
	snprintf(mountTable, sizeof(mountTable), "%s", path ? path : "/etc/mtab");
}

int brem_getmountpoint(const char *device, char *buffer, int size)
{
	if (buffer && size > 0) {
		buffer[0] = 0;
	}
	if (!device || !buffer || size <= 0) {
		return -1;
	}
	char resolvedDevice[PATH_MAX];
	// Both sides are compared after realpath, so a link such as /dev/cdrom matches a table entry
	// for the device it points to.
	if (!realpath(device, resolvedDevice)) {
		perror("realpath() on your CD-ROM failed");
		return -1;
	}

	FILE *table = setmntent(mountTable, "r");
	if (!table) {
		return -1;
	}
	int result = 0;
	struct mntent *entry;
	while ((entry = getmntent(table)) != nullptr) {
		char candidate[PATH_MAX];
		snprintf(candidate, sizeof(candidate), "%s", entry->mnt_fsname);
		if (!strcmp(entry->mnt_type, "supermount")) {
			// The real device of such a mount only appears in its options.
			const char *dev = strstr(entry->mnt_opts, "dev=");
			if (!dev) {
				continue;
			}
			dev += 4;
			// From "fs=iso9660,dev=/dev/sr0,ro" this takes "/dev/sr0", up to the next comma.
			snprintf(candidate, sizeof(candidate), "%.*s", static_cast<int>(strcspn(dev, ",")), dev);
		}
		char resolved[PATH_MAX];
		// Entries such as "proc" or "tmpfs" are no paths; without the prefix test realpath would
		// resolve them against the working directory.
		if (strncmp(candidate, "/dev", 4) != 0 || !realpath(candidate, resolved) || strcmp(resolved, resolvedDevice)) {
			continue;
		}
		// Equal is already too long because of the terminator: a ten-character directory needs a
		// size of at least 11.
		if (strlen(entry->mnt_dir) >= static_cast<size_t>(size)) {
			fprintf(stderr, "Mount point of %s does not fit in %d bytes\n", device, size);
			result = -1;
		} else {
			strcpy(buffer, entry->mnt_dir);
			result = 1;
		}
		break;
	}
	endmntent(table);
	return result;
}
