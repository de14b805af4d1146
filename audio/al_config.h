// The configuration language: a small list language read from the built-in
// defaults, $HOME/.openalrc and the device string of alcOpenDevice.
//
// Values live in one value table until the configuration is destroyed;
// bindings own deep copies. A value handed out by a lookup stays valid until
// _alDestroyConfig. One lock guards both tables, since the mixing thread
// reads settings too.
#pragma once

#include <cstdint>

#include "audio/al_public.h"

enum RcType : int32_t {
	ALRC_INVALID = 0,
	ALRC_PRIMITIVE = 1,
	ALRC_CONSCELL = 2,
	ALRC_SYMBOL = 3,
	ALRC_INTEGER = 4,
	ALRC_FLOAT = 5,
	ALRC_STRING = 6,
	ALRC_BOOL = 7,
	ALRC_POINTER = 8,  // made by the reader only, shown by the printer only
};

// Characters a symbol or string holds; longer tokens are refused.
constexpr int ALRC_MAXSTRLEN = 91;
// Characters of a bound name; longer names are refused.
constexpr int ALRC_MAXNAMELEN = 90;

struct RcValue;
typedef RcValue *Rcvar;
typedef Rcvar (*RcPrimitive)(Rcvar args);

struct RcValue {
	RcType type;
	union {
		struct {
			Rcvar car;
			Rcvar cdr;
		} cell;
		RcPrimitive proc;
		int32_t i;
		float f;
		uint8_t b;
		void *p;
		char str[ALRC_MAXSTRLEN + 1];
	} data;
	int32_t len;    // characters of a symbol or string
	uint32_t slot;  // where the value table holds it
};

// Binds the primitives, evaluates the built-in text and then the user's
// file: 1 when the file was read and gave a value.
ALboolean _alParseConfig(void);
// Frees every binding and every value.
void _alDestroyConfig(void);
// Whether _alParseConfig ran since the configuration was last destroyed.
ALboolean _alConfigParsed(void);

// Reads and evaluates every expression of the text: the last one's value.
Rcvar _alEvalStr(const char *text);
Rcvar rc_eval(const char *text);
// Evaluates the value and binds the name to a copy of the result.
Rcvar _alDefine(const char *name, Rcvar value);
Rcvar rc_define(const char *name, Rcvar value);
Rcvar _alGlobalBinding(const char *name);
Rcvar rc_lookup(const char *name);

// The bound value converted to ALRC_INTEGER (int32), ALRC_FLOAT (float) or
// ALRC_BOOL (one byte): 1 when stored.
ALboolean _alGetGlobalScalar(const char *name, RcType type, void *out);
// The first count elements of a bound list as int32 or float: 1 when all stored.
ALboolean _alGetGlobalVector(const char *name, RcType type, ALuint count, void *out);

// The value table
Rcvar _alRcTreeAlloc(void);
// Frees a value, a list cell with everything it holds. Only for trees that
// nothing else shares.
void _alRcTreeFree(Rcvar value);
void _alRcTreeDestroyAll(void);
