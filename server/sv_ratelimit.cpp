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

static uint32_t SV_RateHash(netadr_t from, uint32_t seed = 0)
{
	uint32_t h = 2166136261u ^ rateSalt ^ seed;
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

void SV_RateLimitRemember(rateLimit_t *limit, rateSketch_t *sketch)
{
	memset(sketch, 0, sizeof(*sketch));
	limit->sketch = sketch;
}

static int *SV_SketchBucket(rateSketch_t *sketch, int row, netadr_t from)
{
	const uint32_t h = SV_RateHash(from, 0x85ebca6bu * (uint32_t)(row + 1));
	return &sketch->readyTime[row][(h ^ (h >> 15)) % RATESKETCH_COLUMNS];
}

// When the budget of `from` is full again, as far as the sketch knows: the
// least charged of its buckets.
static int SV_SketchReadyTime(rateSketch_t *sketch, netadr_t from, int now)
{
	int ready = *SV_SketchBucket(sketch, 0, from);
	for (int row = 1; row < RATESKETCH_ROWS; row++) {
		const int t = *SV_SketchBucket(sketch, row, from);
		if (SV_RateAhead(t, ready) < 0) {
			ready = t;
		}
	}
	return SV_RateAhead(ready, now) < 0 ? now : ready;
}

static void SV_SketchSpend(rateSketch_t *sketch, netadr_t from, int period, int now)
{
	for (int row = 0; row < RATESKETCH_ROWS; row++) {
		SV_BudgetSpend(SV_SketchBucket(sketch, row, from), period, now);
	}
}

// When the budget of an address without a slot is full: now, unless the
// sketch remembers it spending.
static int SV_NewcomerReadyTime(const rateLimit_t *limit, netadr_t from, int now)
{
	return limit->sketch ? SV_SketchReadyTime(limit->sketch, from, now) : now;
}

static bool SV_RateHasRoom(const rateLimit_t *limit, const rateSlot_t *slot, netadr_t from, int now)
{
	const bool known = slot->used && NET_CompareBaseAdr(slot->adr, from);
	const int readyTime = known ? slot->readyTime : SV_NewcomerReadyTime(limit, from, now);
	return SV_BudgetHasRoom(readyTime, limit->burst, limit->period, now);
}

static bool SV_SharedHasRoom(const rateLimit_t *limit, int now)
{
	return limit->sharedBurst > 0 &&
	       SV_BudgetHasRoom(limit->shared.readyTime, limit->sharedBurst, limit->sharedPeriod, now);
}

static rateSlot_t *SV_FavouredSlot(rateLimit_t *limit, netadr_t from)
{
	for (rateSlot_t &slot : limit->favoured) {
		if (slot.used && NET_CompareBaseAdr(slot.adr, from)) {
			return &slot;
		}
	}
	return nullptr;
}

// When the budget of `from` is full again, as far as the table and the
// sketch know.
static int SV_KnownReadyTime(rateLimit_t *limit, netadr_t from, int now)
{
	const rateSlot_t *slot = SV_RateSlot(limit, from, now);
	if (slot && slot->used && NET_CompareBaseAdr(slot->adr, from)) {
		return SV_RateAhead(slot->readyTime, now) < 0 ? now : slot->readyTime;
	}
	return SV_NewcomerReadyTime(limit, from, now);
}

void SV_RateLimitFavour(rateLimit_t *limit, netadr_t from, int now)
{
	if (SV_RateExempt(from) || SV_FavouredSlot(limit, from)) {
		return;
	}
	rateSlot_t *slot = &limit->favoured[limit->nextFavoured];
	limit->nextFavoured = (limit->nextFavoured + 1) % RATELIMIT_FAVOURED;
	slot->used = 1;
	slot->adr = from;
	slot->readyTime = SV_KnownReadyTime(limit, from, now);
}

qboolean SV_RateLimitCheck(rateLimit_t *limit, netadr_t from, int now)
{
	if (SV_RateExempt(from)) {
		return qtrue;
	}
	const rateSlot_t *favoured = SV_FavouredSlot(limit, from);
	if (favoured) {
		return SV_BudgetHasRoom(favoured->readyTime, limit->burst, limit->period, now) ? qtrue : qfalse;
	}
	const rateSlot_t *slot = SV_RateSlot(limit, from, now);
	if (slot) {
		return SV_RateHasRoom(limit, slot, from, now) ? qtrue : qfalse;
	}
	if (limit->sketch) {
		const int readyTime = SV_SketchReadyTime(limit->sketch, from, now);
		return SV_BudgetHasRoom(readyTime, limit->burst, limit->period, now) ? qtrue : qfalse;
	}
	return SV_SharedHasRoom(limit, now) ? qtrue : qfalse;
}

qboolean SV_RateLimitSpend(rateLimit_t *limit, netadr_t from, int now)
{
	if (SV_RateExempt(from)) {
		return qtrue;
	}
	if (!SV_RateLimitCheck(limit, from, now)) {
		return qfalse;
	}
	// A favoured sender is charged everywhere it is known too, so that it
	// has no more than its own budget once it is no longer favoured.
	rateSlot_t *favoured = SV_FavouredSlot(limit, from);
	if (favoured) {
		SV_BudgetSpend(&favoured->readyTime, limit->period, now);
	}
	rateSlot_t *slot = SV_RateSlot(limit, from, now);
	if (slot && !(slot->used && NET_CompareBaseAdr(slot->adr, from))) {
		// Read before this request is charged to the sketch.
		slot->used = 1;
		slot->adr = from;
		slot->readyTime = SV_NewcomerReadyTime(limit, from, now);
	}
	if (limit->sketch) {
		SV_SketchSpend(limit->sketch, from, limit->period, now);
	}
	if (slot) {
		SV_BudgetSpend(&slot->readyTime, limit->period, now);
	} else if (!limit->sketch && !favoured) {
		SV_BudgetSpend(&limit->shared.readyTime, limit->sharedPeriod, now);
	}
	return qtrue;
}
