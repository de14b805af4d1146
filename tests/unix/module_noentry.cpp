// A shared object that loads but offers no module entry point.
extern "C" __attribute__((visibility("default"))) int NotAModule(void)
{
	return 1;
}
