// A client-game module whose entry point hands back no export table.
extern "C" __attribute__((visibility("default"))) void *GetCGameAPI(void)
{
	return nullptr;
}
