// Fuzzes the audio library's configuration language: the reader, the
// evaluator with its primitives, the global lookups and the
// device string's define step. Built by tools/fuzz.sh with clang's libFuzzer.
//
// The input is one text, as a user's configuration file or a
// device string would hold it.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "audio/al_config.h"
#include "audio/al_rcvar.h"

// Nothing is ever loaded from fuzzed text.
ALboolean _alLoadDL(const char *)
{
	return 0;
}

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
	unsetenv("HOME");  // no user file: the input is the only text
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	std::string text(reinterpret_cast<const char *>(data), size);
	_alParseConfig();

	Rcvar result = rc_eval(text.c_str());
	rc_foreach(result, rc_define_list);
	rc_member(result, rc_car(result));

	static const char *const names[] = {"x", "devices", "sampling-rate", "listener-orientation", "source-looping"};
	for (const char *name : names) {
		int32_t i;
		float f[6];
		uint8_t b;
		_alGetGlobalScalar(name, ALRC_INTEGER, &i);
		_alGetGlobalScalar(name, ALRC_FLOAT, f);
		_alGetGlobalScalar(name, ALRC_BOOL, &b);
		_alGetGlobalVector(name, ALRC_FLOAT, 6, f);
		Rcvar v = rc_lookup(name);
		rc_equal(v, result);
		char buf[92];
		rc_tostr0(v, buf, sizeof(buf) - 1);
	}
	_alDestroyConfig();
	return 0;
}
