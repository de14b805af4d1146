// Per-address request budgets for the connectionless queries and the remote
// console, so that a forged sender address cannot turn the server into a
// traffic amplifier and a password cannot be guessed at network speed.
#pragma once

#include "common/net_chan.h"

#define RATELIMIT_SLOTS 256
#define RATELIMIT_PROBES 8

typedef struct {
	netadr_t adr;   // base address (the port is ignored: it is free to forge)
	int used;       // the slot holds an address
	int readyTime;  // when the budget of this address is full again
} rateSlot_t;

// A budget of `burst` requests that refills by one every `period` ms.
typedef struct {
	int burst;
	int period;
	rateSlot_t slots[RATELIMIT_SLOTS];
	// Senders the table has no room for share this one budget, so that a
	// flood from many addresses cannot shut out everyone else (0: refused).
	int sharedBurst;
	int sharedPeriod;
	rateSlot_t shared;
} rateLimit_t;

void SV_RateLimitInit(rateLimit_t *limit, int burst, int period);
// Gives the senders without a table slot a shared budget.
void SV_RateLimitShare(rateLimit_t *limit, int burst, int period);
// Whether `from` may make one more request at `now` (milliseconds). Does not
// spend anything. Addresses of this process (loopback, bots) are never held.
qboolean SV_RateLimitCheck(rateLimit_t *limit, netadr_t from, int now);
// Spends one request of `from`; qfalse when its budget was already empty or
// no slot could be found for it (the table is busy with other senders) and
// the shared budget, when there is one, is empty too.
qboolean SV_RateLimitSpend(rateLimit_t *limit, netadr_t from, int now);
