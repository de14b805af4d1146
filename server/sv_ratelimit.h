// Per-address request budgets for the connectionless queries and the remote
// console, so that a forged sender address cannot turn the server into a
// traffic amplifier and a password cannot be guessed at network speed.
#pragma once

#include "common/net_chan.h"

#define RATELIMIT_SLOTS 256
#define RATELIMIT_PROBES 8
#define RATELIMIT_FAVOURED 4

typedef struct {
	netadr_t adr;   // base address (the port is ignored: it is free to forge)
	int used;       // the slot holds an address
	int readyTime;  // when the budget of this address is full again
} rateSlot_t;

// What every sender spent, in a fixed room however many senders there are:
// each address charges one bucket in each row and reads back the least
// charged of its buckets, which is never less than it spent itself. Other
// senders sharing its buckets can only make it wait longer, and they would
// have to fill all of its buckets at once to silence it.
#define RATESKETCH_ROWS 4
#define RATESKETCH_COLUMNS 8192

typedef struct {
	int readyTime[RATESKETCH_ROWS][RATESKETCH_COLUMNS];
} rateSketch_t;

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
	// When set, every request is also charged here; a sender the table has
	// no room for is then held to its own budget instead of the shared one,
	// and one that comes back into the table keeps what it spent.
	rateSketch_t *sketch;
	// Senders marked by SV_RateLimitFavour, each with a budget of its own
	// that no other sender can crowd out; the latest replace the oldest.
	rateSlot_t favoured[RATELIMIT_FAVOURED];
	int nextFavoured;
} rateLimit_t;

void SV_RateLimitInit(rateLimit_t *limit, int burst, int period);
// Gives the senders without a table slot a shared budget.
void SV_RateLimitShare(rateLimit_t *limit, int burst, int period);
// Records every sender in `sketch` too (cleared here); it stays the caller's.
void SV_RateLimitRemember(rateLimit_t *limit, rateSketch_t *sketch);
// Gives `from` a budget of its own, kept apart from the table and the
// sketch (it starts from what it had spent), so that however many other
// senders flood, it is still heard within that budget.
void SV_RateLimitFavour(rateLimit_t *limit, netadr_t from, int now);
// Whether `from` may make one more request at `now` (milliseconds). Does not
// spend anything. Addresses of this process (loopback, bots) are never held.
qboolean SV_RateLimitCheck(rateLimit_t *limit, netadr_t from, int now);
// Spends one request of `from`; qfalse when its budget was already empty or
// no slot could be found for it (the table is busy with other senders) and
// the shared budget, when there is one, is empty too.
qboolean SV_RateLimitSpend(rateLimit_t *limit, netadr_t from, int now);
