// Game identity, start-up order and privileges of the porting library.
#include "unix/brem_startup.h"

#include "unix/brem_config.h"
#include "unix/brem_options.h"
#include "unix/brem_paths.h"
#include "unix/brem_signals.h"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace {

// Keeps the game's identity in static buffers and runs start-up in a fixed order, giving up root
// before signals, paths and configuration are set up. Acquires and releases of root nest through
// rootCount. The getters return pointers into the buffers, so a later brem_setgamename changes
// what earlier callers see.
char gameName[BREM_MAX_GAMENAME + 1];
char gameVersion[BREM_MAX_GAMENAME + 1];
char gameDescription[2 * BREM_MAX_GAMENAME + 64];
int rootCount;

void copyBounded(char *dest, const char *src)
{
	snprintf(dest, BREM_MAX_GAMENAME + 1, "%s", src ? src : "");
}

// Setting all three ids means nothing later in the process can take root back.
void dropRootForGood()
{
	uid_t uid = getuid();
	gid_t gid = getgid();
	// The group goes first: without root as user, the process may no longer set its group ids
	// freely.
	if (setresgid(gid, gid, gid) != 0 || setresuid(uid, uid, uid) != 0) {
		perror("brem: unable to give up privileges");
		exit(1);
	}
}

} // namespace

void brem_setgamename(const char *name, const char *version, const char *title)
{
	copyBounded(gameName, name);
	copyBounded(gameVersion, version);
	// The version is already cut to 100 characters, so at most 100 + 1 + 100 and the terminator go
	// into 264 bytes.
	snprintf(gameDescription, sizeof(gameDescription), "%.*s %s", BREM_MAX_GAMENAME, title ? title : "",
	         gameVersion);
}

const char *brem_getgamename(void)
{
	return gameName;
}

const char *brem_getgameversion(void)
{
	return gameVersion;
}

const char *brem_getgamedescription(void)
{
	return gameDescription;
}

const char *brem_getarch(void)
{
	return "x86";
}

char **brem_initialize(int argc, char **argv, const char *extraUsage)
{
	brem_initialize_noparse(argc, argv);
	brem_register_stdoptions();
	return brem_parseargs(argc, argv, extraUsage);
}

void brem_initialize_noparse(int argc, char **argv)
{
	brem_releaseroot();
	brem_initsignals();
	brem_initpaths(argc > 0 && argv ? argv[0] : nullptr);
	brem_initconfig();
}

int brem_acquireroot(void)
{
	// The count rises even when seteuid fails, so a failed acquire still needs its release.
	if (rootCount++ == 0 && geteuid() != 0) {
		return seteuid(0) == 0 ? 0 : -1;
	}
	return geteuid() == 0 ? 0 : -1;
}

void brem_releaseroot(void)
{
	// Without an outstanding acquire the count stays 0 and the drop still runs, as start-up needs.
	if (rootCount > 0) {
		rootCount--;
	}
	if (rootCount == 0) {
		dropRootForGood();
	}
}
