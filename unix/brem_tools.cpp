// Hand-over to the porting company's update and support tools.
#include "unix/brem_tools.h"

#include "unix/brem_paths.h"
#include "unix/brem_startup.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace {

// The product description every tool is handed; returns the next free slot.
int addProductArgs(const char **args, int count)
{
	args[count++] = "--product_name";
	args[count++] = brem_getgamename();
	args[count++] = "--product_version";
	args[count++] = brem_getgameversion();
	args[count++] = "--product_desc";
	args[count++] = brem_getgamedescription();
	args[count++] = "--product_path";
	args[count++] = brem_getdatapath();
	args[count++] = "--product_prefs";
	args[count++] = brem_getprefpath();
	args[count++] = "--product_cdrom";
	args[count++] = brem_getcdrompath();
	return count;
}

// The tool is told to update, so it must not be asked to update again when it
// starts the game with these arguments; "-update" is the same option here.
bool isUpdateOption(const char *arg)
{
	return !strcmp(arg, "-u") || !strcmp(arg, "--update") || !strcmp(arg, "-update");
}

[[noreturn]] void failStart(const char *tool)
{
	fprintf(stderr, "Unable to execute %s - exiting\n", tool);
	_exit(-1);
}

} // namespace

void brem_runupdate(int argc, char **argv)
{
	static const char tool[] = "brem_update";
	if (argc < 0 || !argv) {
		argc = 0;
	}
	const char **args = static_cast<const char **>(calloc(static_cast<size_t>(argc) + 16, sizeof(*args)));
	if (!args) {
		failStart(tool);
	}
	int count = 0;
	args[count++] = tool;
	count = addProductArgs(args, count);
	args[count++] = "--";
	for (int i = 0; i < argc && argv[i]; i++) {
		if (!isUpdateOption(argv[i])) {
			args[count++] = argv[i];
		}
	}
	args[count] = nullptr;
	fflush(nullptr);
	execvp(tool, const_cast<char *const *>(args));
	failStart(tool);
}

// Also run from the crash handler: no allocation.
void brem_runkordo(const char *stackTraceFile)
{
	static const char tool[] = "brem_kordo";
	const char *args[20];
	int count = 0;
	args[count++] = tool;
	count = addProductArgs(args, count);
	if (stackTraceFile && stackTraceFile[0]) {
		args[count++] = "--stack_trace";
		args[count++] = stackTraceFile;
	}
	args[count] = nullptr;
	execvp(tool, const_cast<char *const *>(args));
	failStart(tool);
}
