// A stand-in module with both entry points, for the loader tests. It answers
// with records that show the loader handed over the right table.
#define MODULE_EXPORT extern "C" __attribute__((visibility("default")))

struct testGameExport_t {
	int version;
	void *import;
};

static testGameExport_t gameExport;
static int cgameExport = 0xC6A3E;

MODULE_EXPORT void *GetGameAPI(void *import)
{
	gameExport.version = 4;
	gameExport.import = import;
	return &gameExport;
}

MODULE_EXPORT void *GetCGameAPI(void)
{
	return &cgameExport;
}
