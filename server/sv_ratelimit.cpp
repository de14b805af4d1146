#include "server/sv_ratelimit.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

// The table position of an address is salted so that a sender cannot pick
// addresses that crowd out the slot of the address it wants to flood.
static uint32_t rateSalt;

void SV_RateLimitInit(rateLimit_t *limit, int burst, int period)
{
	memset(limit, 0, sizeof(*limit));
	limit->burst = burst < 1 ? 1 : burst;
	limit->period = period < 1 ? 1 : period;
	if (!rateSalt) {
		rateSalt = ((uint32_t)rand() << 16) ^ (uint32_t)rand() ^ 0x9e3779b9u;
	}
}

static bool SV_RateExempt(netadr_t from)
{
	return from.type == NA_LOOPBACK || from.type == NA_BOT;
}

static uint32_t SV_RateHash(netadr_t from)
{
	uint32_t h = 2166136261u ^ rateSalt;
	const byte *bytes = from.type == NA_IP ? from.ip : from.ipx;
	const int count = from.type == NA_IP ? 4 : 10;
	h = (h ^ (uint32_t)from.type) * 16777619u;
	for (int i = 0; i < count; i++) {
		h = (h ^ bytes[i]) * 16777619u;
	}
	return h;
}

// Milliseconds from `now` until `time`, without overflowing near the wrap.
static int64_t SV_RateAhead(int time, int now)
{
	return (int64_t)time - (int64_t)now;
}

// The slot of `from`, or a slot it may take (unused, or one whose address
// has a full budget again and so loses nothing by being forgotten); NULL
// when every slot it could use is busy.
static rateSlot_t *SV_RateSlot(rateLimit_t *limit, netadr_t from, int now)
{
	const uint32_t h = SV_RateHash(from);
	rateSlot_t *spare = nullptr;
	for (int i = 0; i < RATELIMIT_PROBES; i++) {
		rateSlot_t *slot = &limit->slots[(h + (uint32_t)i) % RATELIMIT_SLOTS];
		if (slot->used && NET_CompareBaseAdr(slot->adr, from)) {
			return slot;
		}
		if (!spare && (!slot->used || SV_RateAhead(slot->readyTime, now) <= 0)) {
			spare = slot;
		}
	}
	return spare;
}

void SV_RateLimitShare(rateLimit_t *limit, int burst, int period)
{
	limit->sharedBurst = burst < 1 ? 1 : burst;
	limit->sharedPeriod = period < 1 ? 1 : period;
	limit->shared.readyTime = 0;
}

static bool SV_BudgetHasRoom(int readyTime, int burst, int period, int now)
{
	return SV_RateAhead(readyTime, now) <= (int64_t)(burst - 1) * period;
}

static void SV_BudgetSpend(int *readyTime, int period, int now)
{
	if (SV_RateAhead(*readyTime, now) < 0) {
		*readyTime = now;
	}
	*readyTime = (int)((int64_t)*readyTime + period);
}

static bool SV_RateHasRoom(const rateLimit_t *limit, const rateSlot_t *slot, netadr_t from, int now)
{
	if (!slot->used || !NET_CompareBaseAdr(slot->adr, from)) {
		return true;  // a new address starts with a full budget
	}
	return SV_BudgetHasRoom(slot->readyTime, limit->burst, limit->period, now);
}

static bool SV_SharedHasRoom(const rateLimit_t *limit, int now)
{
	return limit->sharedBurst > 0 &&
	       SV_BudgetHasRoom(limit->shared.readyTime, limit->sharedBurst, limit->sharedPeriod, now);
}

qboolean SV_RateLimitCheck(rateLimit_t *limit, netadr_t from, int now)
{
	if (SV_RateExempt(from)) {
		return qtrue;
	}
	const rateSlot_t *slot = SV_RateSlot(limit, from, now);
	if (!slot) {
		return SV_SharedHasRoom(limit, now) ? qtrue : qfalse;
	}
	return SV_RateHasRoom(limit, slot, from, now) ? qtrue : qfalse;
}

qboolean SV_RateLimitSpend(rateLimit_t *limit, netadr_t from, int now)
{
	if (SV_RateExempt(from)) {
		return qtrue;
	}
	rateSlot_t *slot = SV_RateSlot(limit, from, now);
	if (!slot) {
		if (!SV_SharedHasRoom(limit, now)) {
			return qfalse;
		}
		SV_BudgetSpend(&limit->shared.readyTime, limit->sharedPeriod, now);
		return qtrue;
	}
	if (!SV_RateHasRoom(limit, slot, from, now)) {
		return qfalse;
	}
	if (!slot->used || !NET_CompareBaseAdr(slot->adr, from)) {
		slot->used = 1;
		slot->adr = from;
		slot->readyTime = now;
	}
	SV_BudgetSpend(&slot->readyTime, limit->period, now);
	return qtrue;
}
