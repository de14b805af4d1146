// Reading and building values of the configuration language.
#pragma once

#include <cstddef>

#include "audio/al_config.h"

// A boolean true that the string accessors give as their success result.
extern RcValue scmtrue;

RcType rc_type(Rcvar value);
Rcvar rc_car(Rcvar cell);
Rcvar rc_cdr(Rcvar cell);
Rcvar alrc_car(Rcvar cell);
Rcvar alrc_cdr(Rcvar cell);
// Appends the value at the end of the list, in a new last cell.
void alrc_cons(Rcvar list, Rcvar value);
// A cell (quote . value): evaluating it gives the value unchanged.
Rcvar alrc_quote(Rcvar value);

Rcvar rc_tostr0(Rcvar value, char *buffer, size_t n);
Rcvar rc_symtostr0(Rcvar value, char *buffer, size_t n);
ALboolean rc_tobool(Rcvar value);
ALint rc_toint(Rcvar value);
ALfloat rc_tofloat(Rcvar value);
RcPrimitive rc_toprim(Rcvar value);
const char *rc_typestr(RcType type);

void rc_foreach(Rcvar list, void (*fn)(Rcvar element));
// Defines a (symbol value) pair.
void rc_define_list(Rcvar list);
ALboolean rc_equal(Rcvar a, Rcvar b);
ALboolean rc_strequal(Rcvar a, Rcvar b);
Rcvar rc_member(Rcvar list, Rcvar value);
Rcvar rc_lookup_list(Rcvar list, const char *text);
void rc_print(Rcvar value);
