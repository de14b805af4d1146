// A loadable extension library for the tests: one function by name, and an
// init and a fini that leave a line each in the file named by
// VEXL_EXTLIB_LOG. Built twice: once without its table.
#include <cstdio>
#include <cstdlib>

namespace {

void Note(const char *what)
{
	const char *path = getenv("VEXL_EXTLIB_LOG");
	if (FILE *f = path ? fopen(path, "a") : nullptr) {
		fputs(what, f);
		fclose(f);
	}
}

}  // namespace

extern "C" {

int alExtLibAnswer_TEST(void)
{
	return 42;
}

#ifndef VEXL_EXTLIB_NO_TABLE
struct ExtensionEntry {
	const char *name;
	void *addr;
};
__attribute__((visibility("default"))) ExtensionEntry alExtension_03282000[] = {
    {"alExtLibAnswer_TEST", reinterpret_cast<void *>(alExtLibAnswer_TEST)},
    {nullptr, nullptr},
};
#endif

__attribute__((visibility("default"))) void alExtInit_03282000(void)
{
	Note("init\n");
}

__attribute__((visibility("default"))) void alExtFini_03282000(void)
{
	Note("fini\n");
}
}
