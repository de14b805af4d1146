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

static bool SV_RateHasRoom(const rateLimit_t *limit, const rateSlot_t *slot, netadr_t from, int now)
{
	if (!slot->used || !NET_CompareBaseAdr(slot->adr, from)) {
		return true;  // a new address starts with a full budget
	}
	const int64_t ahead = SV_RateAhead(slot->readyTime, now);
	return ahead <= (int64_t)(limit->burst - 1) * limit->period;
}

qboolean SV_RateLimitCheck(rateLimit_t *limit, netadr_t from, int now)
{
	if (SV_RateExempt(from)) {
		return qtrue;
	}
	const rateSlot_t *slot = SV_RateSlot(limit, from, now);
	return slot && SV_RateHasRoom(limit, slot, from, now) ? qtrue : qfalse;
}

qboolean SV_RateLimitSpend(rateLimit_t *limit, netadr_t from, int now)
{
	if (SV_RateExempt(from)) {
		return qtrue;
	}
	rateSlot_t *slot = SV_RateSlot(limit, from, now);
	if (!slot || !SV_RateHasRoom(limit, slot, from, now)) {
		return qfalse;
	}
	if (!slot->used || !NET_CompareBaseAdr(slot->adr, from)) {
		slot->used = 1;
		slot->adr = from;
		slot->readyTime = now;
	}
	if (SV_RateAhead(slot->readyTime, now) < 0) {
		slot->readyTime = now;
	}
	slot->readyTime = (int)((int64_t)slot->readyTime + limit->period);
	return qtrue;
}
