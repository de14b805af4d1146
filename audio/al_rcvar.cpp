// Accessors of configuration values.
#include "audio/al_rcvar.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "audio/al_debug.h"

// Reads, builds, compares and prints values of the configuration language, where a value's type
// says which member of its data is valid. Lists are chains of cells with the element in car and
// the next cell in cdr; a null pointer ends a list. The readers test for null and for the type
// first and answer a mismatch with null, 0 or false, so calls can be nested without checks in
// between. The string readers return the address of the shared scmtrue as their mark of success,
// so its content must stay true.
RcValue scmtrue = {ALRC_BOOL, {.b = 1}, 0, 0};

RcType rc_type(Rcvar value)
{
	return value ? value->type : ALRC_INVALID;
}

Rcvar rc_car(Rcvar cell)
{
	return cell && cell->type == ALRC_CONSCELL ? cell->data.cell.car : nullptr;
}

Rcvar rc_cdr(Rcvar cell)
{
	return cell && cell->type == ALRC_CONSCELL ? cell->data.cell.cdr : nullptr;
}

Rcvar alrc_car(Rcvar cell)
{
	return rc_car(cell);
}

Rcvar alrc_cdr(Rcvar cell)
{
	return rc_cdr(cell);
}

// The list needs at least one cell, since an empty list is null and has nothing to link from.
// Appending c to (a b) links a new cell behind that of b, giving (a b c), and the head pointer
// stays valid.
void alrc_cons(Rcvar list, Rcvar value)
{
	if (!list || list->type != ALRC_CONSCELL) {
		return;
	}
	while (list->data.cell.cdr && list->data.cell.cdr->type == ALRC_CONSCELL) {
		list = list->data.cell.cdr;
	}
	Rcvar cell = _alRcTreeAlloc();
	if (!cell) {
		return;
	}
	cell->type = ALRC_CONSCELL;
	cell->data.cell.car = value;
	list->data.cell.cdr = cell;
}

Rcvar alrc_quote(Rcvar value)
{
	Rcvar cell = _alRcTreeAlloc();
	Rcvar quote = _alRcTreeAlloc();
	if (!cell || !quote) {
		return nullptr;
	}
	quote->type = ALRC_SYMBOL;
	strcpy(quote->data.str, "quote");
	quote->len = 5;
	cell->type = ALRC_CONSCELL;
	cell->data.cell.car = quote;
	cell->data.cell.cdr = value;
	return cell;
}

// At most n characters are copied and the terminator follows them, so the buffer needs room for n
// + 1 bytes. Longer text is cut and still counts as success.
static Rcvar CopyText(Rcvar value, RcType type, char *buffer, size_t n)
{
	if (!value || value->type != type || !buffer) {
		return nullptr;
	}
	size_t len = strnlen(value->data.str, n);
	memcpy(buffer, value->data.str, len);
	buffer[len] = '\0';
	return &scmtrue;
}

Rcvar rc_tostr0(Rcvar value, char *buffer, size_t n)
{
	return CopyText(value, ALRC_STRING, buffer, n);
}

Rcvar rc_symtostr0(Rcvar value, char *buffer, size_t n)
{
	return CopyText(value, ALRC_SYMBOL, buffer, n);
}

ALboolean rc_tobool(Rcvar value)
{
	return value && value->type == ALRC_BOOL ? value->data.b : 0;
}

ALint rc_toint(Rcvar value)
{
	if (!value) {
		return 0;
	}
	if (value->type == ALRC_INTEGER) {
		return value->data.i;
	}
	if (value->type == ALRC_FLOAT) {
		// Truncated toward zero; a float beyond the 32-bit range stays at its end.
		float f = value->data.f;
		if (std::isnan(f)) {
			return 0;
		}
		// INT32_MAX has no exact float; the largest float below 2147483648 is 2147483520. Testing
		// with >= therefore lets through only values that the cast can hold.
		if (f >= 2147483648.0f) {
			return INT32_MAX;
		}
		if (f <= -2147483648.0f) {
			return INT32_MIN;
		}
		return static_cast<ALint>(f);
	}
	return 0;
}

// Large integers are rounded to the nearest float: 16777217 becomes 16777216.
ALfloat rc_tofloat(Rcvar value)
{
	if (!value) {
		return 0.0f;
	}
	if (value->type == ALRC_INTEGER) {
		return static_cast<ALfloat>(value->data.i);
	}
	return value->type == ALRC_FLOAT ? value->data.f : 0.0f;
}

RcPrimitive rc_toprim(Rcvar value)
{
	return value && value->type == ALRC_PRIMITIVE ? value->data.proc : nullptr;
}

const char *rc_typestr(RcType type)
{
	static const char *const names[8] = {
		"ALRC_INVALID", "ALRC_PRIMITIVE", "ALRC_CONSCELL", "ALRC_SYMBOL",
		"ALRC_INTEGER", "ALRC_FLOAT", "ALRC_STRING", "ALRC_BOOL",
	};
	// The type's number is the index, so the order of the names must follow RcType. A number
	// outside 0 to 7 gives null.
	return type >= 0 && type < 8 ? names[type] : nullptr;
}

void rc_foreach(Rcvar list, void (*fn)(Rcvar element))
{
	if (!list || list->type != ALRC_CONSCELL) {
		_alDebug(ALD_CONFIG, __FILE__, __LINE__, "rc_foreach fail type = %s", rc_typestr(rc_type(list)));
		return;
	}
	// The next link is read after fn returns, so fn must not free or relink the cell it was called
	// for. A tail that is not a cell ends the walk without a call.
	for (; list && list->type == ALRC_CONSCELL; list = list->data.cell.cdr) {
		fn(list->data.cell.car);
	}
}

void rc_define_list(Rcvar list)
{
	Rcvar symbol = rc_car(list);
	if (!symbol || symbol->type != ALRC_SYMBOL) {
		return;
	}
	// Holds the 65 characters that rc_symtostr0 may write plus the terminator. A pair without a
	// second element defines the name with a null value.
	char name[66];
	rc_symtostr0(symbol, name, 65);
	rc_define(name, rc_car(rc_cdr(list)));
}

// Recurses into car but loops along cdr, so a long flat list does not deepen the stack. Types must
// match exactly: integer 1 and float 1.0 differ.
ALboolean rc_equal(Rcvar a, Rcvar b)
{
	while (a && b) {
		if (a->type != b->type) {
			return 0;
		}
		switch (a->type) {
		case ALRC_CONSCELL:
			if (!rc_equal(a->data.cell.car, b->data.cell.car)) {
				return 0;
			}
			a = a->data.cell.cdr;
			b = b->data.cell.cdr;
			continue;
		case ALRC_PRIMITIVE:
			return a->data.proc == b->data.proc;
		case ALRC_SYMBOL:
		case ALRC_STRING:
			return strcmp(a->data.str, b->data.str) == 0;
		case ALRC_INTEGER:
			return a->data.i == b->data.i;
		case ALRC_FLOAT:
			return a->data.f == b->data.f;
		case ALRC_BOOL:
			return a->data.b == b->data.b;
		case ALRC_POINTER:
			return a->data.p == b->data.p;
		default:
			return 1;
		}
	}
	// Reached when a chain ends: (1 2) against (1 2 3) leaves a null and b on the cell of 3, so
	// they differ. Two nulls are equal.
	return !a && !b;
}

// Unlike rc_equal, this lets a symbol match a string of the same text, and it compares 65
// characters at most.
ALboolean rc_strequal(Rcvar a, Rcvar b)
{
	auto isText = [](Rcvar v) { return v && (v->type == ALRC_SYMBOL || v->type == ALRC_STRING); };
	return isText(a) && isText(b) && strncmp(a->data.str, b->data.str, 65) == 0;
}

// The result is the matching cell, not its element, so the caller can read on from there through
// cdr.
Rcvar rc_member(Rcvar list, Rcvar value)
{
	for (; list && list->type == ALRC_CONSCELL; list = list->data.cell.cdr) {
		if (rc_equal(list->data.cell.car, value)) {
			return list;
		}
	}
	return nullptr;
}

Rcvar rc_lookup_list(Rcvar list, const char *text)
{
	return rc_member(list, rc_eval(text));
}

static void PrintValue(Rcvar v)
{
	if (!v) {
		return;
	}
	switch (v->type) {
	case ALRC_SYMBOL:
	case ALRC_STRING:
		printf("%s ", v->data.str);
		break;
	case ALRC_INTEGER:
		printf("%d ", v->data.i);
		break;
	case ALRC_FLOAT:
		printf("%f ", v->data.f);
		break;
	case ALRC_BOOL:
		printf(v->data.b ? "#t " : "#f ");
		break;
	case ALRC_PRIMITIVE:
		printf("%p ", reinterpret_cast<void *>(v->data.proc));
		break;
	case ALRC_POINTER:
		printf("%p ", v->data.p);
		break;
	case ALRC_CONSCELL: {
		Rcvar first = v->data.cell.car;
		// The list (1 2) prints as "( 1 2 )" and ((1) 2) as "(( 1 )2 )": each atom brings its own
		// trailing space, and a leading sublist its own bracket.
		printf(first && first->type == ALRC_CONSCELL ? "(" : "( ");
		for (;;) {
			PrintValue(v->data.cell.car);
			Rcvar rest = v->data.cell.cdr;
			if (!rest) {
				break;
			}
			// A tail that is not a cell makes a dotted pair, printed after the dot as the last
			// item.
			if (rest->type != ALRC_CONSCELL) {
				printf(" . ");
				PrintValue(rest);
				break;
			}
			v = rest;
		}
		printf(")");
		break;
	}
	default:
		break;
	}
}

void rc_print(Rcvar value)
{
	PrintValue(value);
	printf("\n");
}
