// Delta coding of user commands, entity states, player states and sound
// events: only what changed against a state both ends already hold travels.
#include <array>
#include <cstddef>
#include <cstring>
#include <initializer_list>

#include "common/cvar.h"
#include "common/msg.h"

// A whole-number float from -4096 to 4095 is sent as 13 bits after adding the bias of 4096, so the
// field is never negative: 100.0 travels as 4196 and -4096.0 as 0. Writer and reader must share
// both constants.
#define FLOAT_INT_BITS 13
#define FLOAT_INT_BIAS (1 << (FLOAT_INT_BITS - 1))

//
// Field tables
//

#define ENF(f, bits) {#f, (int)offsetof(entityState_t, f), bits}

// The row index is the wire order, the bit number in the change mask and the number used by the
// presets in changeVectorLog. Inserting or moving a row therefore changes the protocol and makes
// the presets name other fields. Widths must match at both ends, since the reader has nothing else
// to tell it where a field stops.
const netField_t entityStateFields[NUM_ENTITY_FIELDS] = {
	ENF(eType, 8),
	ENF(eFlags, 16),
	ENF(pos.trType, 8),
	ENF(pos.trTime, 32),
	ENF(pos.trDuration, 32),
	ENF(pos.trBase[0], 0),
	ENF(pos.trBase[1], 0),
	ENF(pos.trBase[2], 0),
	ENF(pos.trDelta[0], 0),
	ENF(pos.trDelta[1], 0),
	ENF(pos.trDelta[2], 0),
	ENF(apos.trType, 8),
	ENF(apos.trTime, 32),
	ENF(apos.trDuration, 32),
	ENF(apos.trBase[0], 0),
	ENF(apos.trBase[1], 0),
	ENF(apos.trBase[2], 0),
	ENF(apos.trDelta[0], 0),
	ENF(apos.trDelta[1], 0),
	ENF(apos.trDelta[2], 0),
	ENF(netorigin[0], 0),
	ENF(netorigin[1], 0),
	ENF(netorigin[2], 0),
	ENF(origin2[0], 0),
	ENF(origin2[1], 0),
	ENF(origin2[2], 0),
	ENF(netangles[0], 0),
	ENF(netangles[1], 0),
	ENF(netangles[2], 0),
	ENF(constantLight, 32),
	ENF(loopSound, 16),
	ENF(loopSoundVolume, 0),
	ENF(loopSoundMinDist, 0),
	ENF(parent, 16),
	ENF(tag_num, 10),
	ENF(attach_use_angles, 1),
	ENF(attach_offset[0], 0),
	ENF(attach_offset[1], 0),
	ENF(attach_offset[2], 0),
	ENF(modelindex, 16),
	ENF(skinNum, 16),
	ENF(anim, 11),
	ENF(frame, 10),
	ENF(crossblend_time, -16),
	ENF(torso_anim, 11),
	ENF(torso_frame, 10),
	ENF(torso_crossblend_time, -16),
	ENF(bone_tag[0], -8),
	ENF(bone_tag[1], -8),
	ENF(bone_tag[2], -8),
	ENF(bone_tag[3], -8),
	ENF(bone_tag[4], -8),
	ENF(bone_angles[0][0], 0),
	ENF(bone_angles[0][1], 0),
	ENF(bone_angles[0][2], 0),
	ENF(bone_angles[1][0], 0),
	ENF(bone_angles[1][1], 0),
	ENF(bone_angles[1][2], 0),
	ENF(bone_angles[2][0], 0),
	ENF(bone_angles[2][1], 0),
	ENF(bone_angles[2][2], 0),
	ENF(bone_angles[3][0], 0),
	ENF(bone_angles[3][1], 0),
	ENF(bone_angles[3][2], 0),
	ENF(bone_angles[4][0], 0),
	ENF(bone_angles[4][1], 0),
	ENF(bone_angles[4][2], 0),
	ENF(clientNum, 8),
	ENF(groundEntityNum, GENTITYNUM_BITS),
	ENF(solid, 32),
	ENF(scale, 0),
	ENF(alpha, 0),
	ENF(renderfx, 32),
};

// The stringized member name serves only the readers' trace output; offset and width drive the
// coding.
#define PSF(f, bits) {#f, (int)offsetof(playerState_t, f), bits}

// The wire order differs from the record's: camera_angles before
// camera_origin, camera_time last but one.
const netField_t playerStateFields[NUM_PLAYER_FIELDS] = {
	PSF(commandTime, 32),
	PSF(pm_type, 8),
	PSF(bobCycle, 8),
	PSF(pm_flags, 16),
	PSF(pm_time, -16),
	PSF(pm_runtime, -16),
	PSF(origin[0], 0),
	PSF(origin[1], 0),
	PSF(origin[2], 0),
	PSF(velocity[0], 0),
	PSF(velocity[1], 0),
	PSF(velocity[2], 0),
	PSF(gravity, 16),
	PSF(speed, 16),
	PSF(delta_angles[0], 16),
	PSF(delta_angles[1], 16),
	PSF(delta_angles[2], 16),
	PSF(groundEntityNum, GENTITYNUM_BITS),
	PSF(feetfalling, 8),
	PSF(clientNum, 8),
	PSF(viewangles[0], 0),
	PSF(viewangles[1], 0),
	PSF(viewangles[2], 0),
	PSF(viewheight, -8),
	PSF(current_music_mood, 8),
	PSF(fallback_music_mood, 8),
	PSF(music_volume, 0),
	PSF(music_volume_fade_time, 0),
	PSF(reverb_type, 6),
	PSF(reverb_level, 0),
	PSF(blend[0], 0),
	PSF(blend[1], 0),
	PSF(blend[2], 0),
	PSF(blend[3], 0),
	PSF(fov, 0),
	PSF(camera_angles[0], 0),
	PSF(camera_angles[1], 0),
	PSF(camera_angles[2], 0),
	PSF(camera_origin[0], 0),
	PSF(camera_origin[1], 0),
	PSF(camera_origin[2], 0),
	PSF(camera_offset[0], 0),
	PSF(camera_offset[1], 0),
	PSF(camera_offset[2], 0),
	PSF(damage_angles[0], 0),
	PSF(damage_angles[1], 0),
	PSF(damage_angles[2], 0),
	PSF(camera_time, 0),
	PSF(camera_flags, 16),
};

// Locates one array of MAX_PLAYERSTATE_ARRAY 32-bit ints inside playerState_t. The coders keep one
// mask bit per element in a 32-bit word, so such an array can't have more than 32 elements.
typedef struct {
	const char *label;
	int offset;
} playerArray_t;

// Writer and reader both walk this table from first to last, so its order is part of the wire
// format.
static const playerArray_t playerStateArrays[] = {
	{"PS_STATS", (int)offsetof(playerState_t, stats)},
	{"PS_ITEMS", (int)offsetof(playerState_t, items)},
	{"PS_INVENTORY", (int)offsetof(playerState_t, inventory)},
	{"PS_AMMO", (int)offsetof(playerState_t, ammo)},
	{"PS_AMMO_AMOUNT", (int)offsetof(playerState_t, ammo_amount)},
	{"PS_MAX_AMMO_AMOUNT", (int)offsetof(playerState_t, max_ammo_amount)},
};

//
// Change-vector presets: the commonest sets of changed entity rows (moving,
// turning, animating) go as a 5-bit index instead of the 73-bit mask.
//

static constexpr changeVector_t MakeChangeVector(std::initializer_list<int> rows)
{
	changeVector_t cv{};
	for (int row : rows) {
		// The same bit layout as MSG_EntityChangeMask: byte row / 8, bit row % 8. Rows 5, 6, 7, 14
		// and 15 give 0xE0 in byte 0 and 0xC0 in byte 1.
		cv.mask[row >> 3] |= (byte)(1 << (row & 7));
	}
	return cv;
}

// The position of an entry is the index sent on the wire, so both ends need the same entries in
// the same order. The table isn't const because LookupChangeVector counts hits in it.
changeVector_t changeVectorLog[] = {
	MakeChangeVector({5, 6, 7, 14, 15}),
	MakeChangeVector({5, 6, 14, 15}),
	MakeChangeVector({5, 6}),
	MakeChangeVector({5, 6, 15}),
	MakeChangeVector({5, 6, 7}),
	MakeChangeVector({7}),
	MakeChangeVector({0, 5, 6, 7, 25, 26, 27, 34, 45}),
	MakeChangeVector({5, 6, 7, 15}),
	MakeChangeVector({5, 6, 14, 15, 44}),
	MakeChangeVector({44}),
	MakeChangeVector({5, 7}),
	MakeChangeVector({5, 6, 7, 14}),
	MakeChangeVector({5, 6, 15, 44}),
	MakeChangeVector({5, 6, 44}),
	MakeChangeVector({0, 2, 3, 5, 6, 7, 8, 9, 10, 47}),
	MakeChangeVector({5, 6, 14}),
	MakeChangeVector({5, 6, 14, 15, 44, 49}),
	MakeChangeVector({5, 7, 14, 15}),
	MakeChangeVector({0, 2, 3, 5, 6, 7, 8, 9, 10, 44, 45}),
	MakeChangeVector({6, 7, 14, 15}),
	MakeChangeVector({5, 6, 15, 44, 49}),
	MakeChangeVector({5, 6, 14, 15, 32}),
	MakeChangeVector({5, 6, 7, 14, 15, 32}),
	MakeChangeVector({5, 6, 44, 49}),
	MakeChangeVector({6, 7}),
	MakeChangeVector({5, 6, 7, 14, 15, 44, 49}),
	MakeChangeVector({15}),
	MakeChangeVector({5, 6, 15, 32}),
	MakeChangeVector({0, 5, 6, 7, 25, 26, 27, 45}),
	MakeChangeVector({14, 15}),
	MakeChangeVector({5}),
};
const int numChangeVectorLogs = sizeof(changeVectorLog) / sizeof(changeVectorLog[0]);
// MSG_ReadDeltaEntity indexes the table with whatever 5-bit value arrives, except 31, and makes no
// other range check. With fewer than 31 entries a message could make it read past the end.
static_assert(sizeof(changeVectorLog) / sizeof(changeVectorLog[0]) == CHANGE_VECTOR_EXPLICIT,
	"every 5-bit index but the explicit-mask mark names a preset");

// Counted by MSG_ReadDeltaEntity, one or the other for each entity that arrives with changes; the
// writer's own tally is the count in each preset.
int c_compressedVectors;
int c_uncompressedVectors;

// A mask as two words, compared at once rather than byte by byte.
struct changeMaskKey_t {
	uint64_t low;
	uint16_t high;
	bool operator==(const changeMaskKey_t &o) const { return low == o.low && high == o.high; }
};
// The two words must cover the whole mask; with a longer one, masks that differ only in the tail
// would compare equal.
static_assert(CHANGE_VECTOR_BYTES == sizeof(uint64_t) + sizeof(uint16_t));

// Copies instead of casting, because a mask needn't be aligned for a 64-bit load: inside
// changeVector_t it follows a 4-byte count.
static changeMaskKey_t ChangeMaskKey(const byte *mask)
{
	changeMaskKey_t key;
	memcpy(&key.low, mask, sizeof(key.low));
	memcpy(&key.high, mask + sizeof(key.low), sizeof(key.high));
	return key;
}

// Linear search for an exact match; a mask that differs from a preset by a single row is not
// found. Returns the preset index, or -1 when the mask has to be sent in full. A hit also raises
// that preset's count, so a call is not free of side effects.
int LookupChangeVector(const byte *mask)
{
	const changeMaskKey_t key = ChangeMaskKey(mask);
	for (int i = 0; i < numChangeVectorLogs; i++) {
		if (ChangeMaskKey(changeVectorLog[i].mask) == key) {
			changeVectorLog[i].count++;
			return i;
		}
	}
	return -1;
}

void MSG_ReportChangeVectors_f(void)
{
	Com_Printf("FIND_NEW_CHANGE_VECTORS not defined.\n");
	// 64-bit: 100 x the count overflows an int after a few hours of play.
	const int64_t total = (int64_t)c_compressedVectors + c_uncompressedVectors;
	// The test avoids dividing by zero before any entity has arrived. The division truncates: 2 of
	// 3 gives 66.
	const int64_t percent = total > 0 ? 100 * (int64_t)c_compressedVectors / total : 0;
	Com_Printf("%i%% of vectors compressed\n", (int)percent);
}

//
// Shared pieces
//

// The client's debug tracing level. The readers run on the client after it
// has registered the cvar; until then tracing is off.
static int MSG_ShowNet(void)
{
	// The pointer is kept after the first successful lookup, so later calls skip the search by
	// name but still see changes to the value. A failed lookup is not remembered and is tried
	// again on the next call.
	static cvar_t *shownet;
	if (!shownet) {
		shownet = Cvar_FindVar("cl_shownet");
		if (!shownet) {
			return 0;
		}
	}
	return shownet->integer;
}

// Unlike MSG_ReadFloat this has no -1.0 result for a short message: missing bits read as zero and
// the message is marked overflowed.
static float MSG_ReadFloatBits(msg_t *msg)
{
	const int bits = MSG_ReadBits(msg, 32);
	float f;
	memcpy(&f, &bits, sizeof(f));
	return f;
}

// Fetches an int or a float member as its raw 32 bits, so both kinds of row are compared and
// copied by the same code. memcpy keeps this clear of the aliasing rules.
static inline int32_t MSG_FieldWord(const void *record, int offset)
{
	int32_t w;
	memcpy(&w, (const byte *)record + offset, sizeof(w));
	return w;
}

static inline void MSG_SetFieldWord(void *record, int offset, int32_t w)
{
	memcpy((byte *)record + offset, &w, sizeof(w));
}

// Small integral floats (most coordinates on a map) take 14 bits, others 33.
static void MSG_WriteFieldFloat(msg_t *msg, int32_t word)
{
	float f;
	memcpy(&f, &word, sizeof(f));
	// The range test comes first: converting an out-of-range float is undefined.
	if (f >= -FLOAT_INT_BIAS && f <= FLOAT_INT_BIAS - 1) {
		const int i = (int)f;
		// Converting back shows whether a fraction was lost: 12.0 survives and goes as 4108, while
		// 12.5 becomes 12 and must take the raw form.
		if ((float)i == f) {
			MSG_WriteBits(msg, 0, 1);
			MSG_WriteBits(msg, i + FLOAT_INT_BIAS, FLOAT_INT_BITS);
			return;
		}
	}
	// The full bit pattern, so fractions, large values and NaN arrive exactly.
	MSG_WriteBits(msg, 1, 1);
	MSG_WriteBits(msg, word, 32);
}

// Reverses MSG_WriteFieldFloat and returns the float's bit pattern, ready for MSG_SetFieldWord.
// Past the end of the message both reads give 0, which decodes to -4096.0, so the result means
// nothing once overflowed is set.
static int32_t MSG_ReadFieldFloat(msg_t *msg)
{
	if (MSG_ReadBits(msg, 1) == 0) {
		const float f = (float)(MSG_ReadBits(msg, FLOAT_INT_BITS) - FLOAT_INT_BIAS);
		int32_t word;
		memcpy(&word, &f, sizeof(word));
		return word;
	}
	return MSG_ReadBits(msg, 32);
}

// A width of 0 in the table marks a float; any other width goes straight to MSG_WriteBits, where a
// value too large for its field loses its upper bits and is counted in overflows.
static void MSG_WriteField(msg_t *msg, const netField_t *field, int32_t word)
{
	if (field->bits == 0) {
		MSG_WriteFieldFloat(msg, word);
	} else {
		MSG_WriteBits(msg, word, field->bits);
	}
}

// print affects only the trace output; the same bits are consumed either way.
static int32_t MSG_ReadField(msg_t *msg, const netField_t *field, bool print)
{
	if (field->bits == 0) {
		const int32_t word = MSG_ReadFieldFloat(msg);
		if (print) {
			float f;
			memcpy(&f, &word, sizeof(f));
			Com_Printf("%s:%f ", field->name, f);
		}
		return word;
	}
	const int32_t word = MSG_ReadBits(msg, field->bits);
	if (print) {
		Com_Printf("%s:%i ", field->name, word);
	}
	return word;
}

//
// Plain values
//

void MSG_WriteDelta(msg_t *msg, int oldV, int newV, int bits)
{
	// An unchanged value costs one bit. The old value itself is never sent, so the reader must
	// pass the same oldV and the same width.
	if (oldV == newV) {
		MSG_WriteBits(msg, 0, 1);
		return;
	}
	MSG_WriteBits(msg, 1, 1);
	MSG_WriteBits(msg, newV, bits);
}

int MSG_ReadDelta(msg_t *msg, int oldV, int bits)
{
	// Past the end of the message the flag reads as 0, so the old value is kept.
	if (MSG_ReadBits(msg, 1)) {
		return MSG_ReadBits(msg, bits);
	}
	return oldV;
}

void MSG_WriteDeltaFloat(msg_t *msg, float oldF, float newF)
{
	// Compares as floats, not as bit patterns like the entity rows: 0.0 and -0.0 count as equal,
	// and a NaN is sent each time.
	if (oldF == newF) {
		MSG_WriteBits(msg, 0, 1);
		return;
	}
	MSG_WriteBits(msg, 1, 1);
	MSG_WriteFloat(msg, newF);
}

float MSG_ReadDeltaFloat(msg_t *msg, float oldF)
{
	return MSG_ReadBits(msg, 1) ? MSG_ReadFloatBits(msg) : oldF;
}

//
// User commands
//

void MSG_WriteDeltaUsercmd(msg_t *msg, const usercmd_t *from, const usercmd_t *to)
{
	// The short form only for a time that moved forward by less than 256 ms:
	// the reader adds the 8 bits unsigned, so a step back needs the long form.
	const uint32_t dt = (uint32_t)to->serverTime - (uint32_t)from->serverTime;
	// From 1000 to 1050 the difference is 50 and takes 9 bits with the flag. From 1000 to 990 the
	// unsigned difference wraps to 4294967286, so the full time is sent in 33 bits.
	if (dt < 256) {
		MSG_WriteBits(msg, 1, 1);
		MSG_WriteBits(msg, (int)dt, 8);
	} else {
		MSG_WriteBits(msg, 0, 1);
		MSG_WriteBits(msg, to->serverTime, 32);
	}

	// Signed fields go as their raw low bits.
	for (int i = 0; i < 3; i++) {
		// The casts keep negative values inside an unsigned field: -1 goes as 65535 and is not
		// counted in overflows. The reader casts back to the signed type.
		MSG_WriteDelta(msg, (uint16_t)from->angles[i], (uint16_t)to->angles[i], 16);
	}
	MSG_WriteDelta(msg, (byte)from->forwardmove, (byte)to->forwardmove, 8);
	MSG_WriteDelta(msg, (byte)from->rightmove, (byte)to->rightmove, 8);
	MSG_WriteDelta(msg, (byte)from->upmove, (byte)to->upmove, 8);
	MSG_WriteDelta(msg, from->buttons, to->buttons, 8);
	MSG_WriteDelta(msg, from->aux, to->aux, 8);
}

void MSG_ReadDeltaUsercmd(msg_t *msg, const usercmd_t *from, usercmd_t *to)
{
	// Built in a local and stored at the end, so from and to may be the same command.
	usercmd_t cmd{};
	if (MSG_ReadBits(msg, 1)) {
		// Added as unsigned so that a time near the int limit wraps just as the writer's
		// subtraction did.
		cmd.serverTime = (int32_t)((uint32_t)from->serverTime + (uint32_t)MSG_ReadBits(msg, 8));
	} else {
		cmd.serverTime = MSG_ReadBits(msg, 32);
	}

	for (int i = 0; i < 3; i++) {
		// The 16 bits come back unsigned; the cast restores the sign, turning 65535 into -1.
		cmd.angles[i] = (int16_t)MSG_ReadDelta(msg, (uint16_t)from->angles[i], 16);
	}
	cmd.forwardmove = (signed char)MSG_ReadDelta(msg, (byte)from->forwardmove, 8);
	cmd.rightmove = (signed char)MSG_ReadDelta(msg, (byte)from->rightmove, 8);
	cmd.upmove = (signed char)MSG_ReadDelta(msg, (byte)from->upmove, 8);
	cmd.buttons = (byte)MSG_ReadDelta(msg, from->buttons, 8);
	cmd.aux = (byte)MSG_ReadDelta(msg, from->aux, 8);
	*to = cmd;
}

//
// Entity states
//

void MSG_GetNullEntityState(entityState_t *state)
{
	// Clears the whole record, including words without a table row, so two null states pass the
	// writer's memcmp as equal.
	memset(state, 0, sizeof(*state));
	// An entity new to the client is coded against this state, so both ends must use the same
	// defaults. A field that still has its default costs no value bits.
	state->alpha = 1.0f;
	state->scale = 1.0f;
	state->parent = ENTITYNUM_NONE;
	state->constantLight = 0xFFFFFF;
	state->renderfx = 16;
	for (int i = 0; i < NUM_BONE_CONTROLLERS; i++) {
		// A negative tag marks an unused controller; MSG_ReadDeltaEntity computes no quaternion
		// for it.
		state->bone_tag[i] = -1;
	}
}

// The row of entityStateFields each 32-bit word of the record holds, or -1
// for words that are not sent. Every row is a 4-byte int or float, so rows
// start on word boundaries.
static constexpr int ENTITY_WORDS = (int)(sizeof(entityState_t) / 4);
// MSG_EntityChangeMask loads two words per step; with an odd number of words its last load would
// run past the record.
static_assert(sizeof(entityState_t) % 8 == 0, "the record is compared in 8-byte steps");

// Inverts the table's offsets: a field at byte offset 20 is found at word 5. The array is filled
// on the first call and reused after that.
static const signed char *MSG_EntityRowOfWord(void)
{
	static const auto table = [] {
		std::array<signed char, ENTITY_WORDS> rows;
		// Words that keep -1 are ignored by the comparison, such as those of number, surfaces,
		// origin and the quaternions.
		rows.fill(-1);
		for (int i = 0; i < NUM_ENTITY_FIELDS; i++) {
			rows[(size_t)entityStateFields[i].offset / 4] = (signed char)i;
		}
		return rows;
	}();
	return table.data();
}

// Sets the bit of every row whose word differs; true when one did.
static bool MSG_EntityChangeMask(const entityState_t *from, const entityState_t *to, byte *mask)
{
	// Bits are only ever added, so the caller must pass a mask of CHANGE_VECTOR_BYTES zeroed
	// bytes.
	const signed char *rowOf = MSG_EntityRowOfWord();
	const byte *a = (const byte *)from;
	const byte *b = (const byte *)to;
	bool changed = false;
	for (int w = 0; w < ENTITY_WORDS; w += 2) {
		uint64_t x, y;
		memcpy(&x, a + w * 4, sizeof(x));
		memcpy(&y, b + w * 4, sizeof(y));
		if (x == y) {
			continue;
		}
		for (int k = w; k < w + 2; k++) {
			const int row = rowOf[k];
			// A differing pair may differ in just one of its words, so each is tested again. A
			// difference in a word without a row doesn't count as a change.
			if (row >= 0 && MSG_FieldWord(from, k * 4) != MSG_FieldWord(to, k * 4)) {
				mask[row >> 3] |= (byte)(1 << (row & 7));
				changed = true;
			}
		}
	}
	return changed;
}

// An update is the entity number, a removed bit and a changed bit, then a 5-bit preset index or 31
// with the full mask, then the values of the marked rows in table order, and last a surface flag
// with its own mask and bytes. MSG_ReadDeltaEntity must take the pieces in exactly this order.
void MSG_WriteDeltaEntity(msg_t *msg, const entityState_t *from, const entityState_t *to, int force)
{
	// With both states NULL nothing is written.
	if (!to) {
		if (from) {
			MSG_WriteBits(msg, from->number, GENTITYNUM_BITS);
			MSG_WriteBits(msg, 1, 1);
		}
		return;
	}
	if (to->number < 0 || to->number >= MAX_GENTITIES) {
		Com_Error(ERR_FATAL, "MSG_WriteDeltaEntity: Bad entity number: %i", to->number);
	}

	// Most entities of a snapshot did not move since the last one: a record
	// equal byte for byte has every field equal. Otherwise the records are
	// compared a word at a time and only differing words are looked up in
	// the field table. Rows compare as bit patterns, so -0.0 against 0.0 or
	// a NaN still counts as a change and never as equal.
	byte mask[CHANGE_VECTOR_BYTES] = {};
	bool changed = false;
	uint32_t surfaceMask = 0;
	if (memcmp(from, to, sizeof(*to)) != 0) {
		changed = MSG_EntityChangeMask(from, to, mask);
		// Surfaces have no rows in the field table, so they are compared here and get a mask of
		// their own, one bit per surface.
		if (memcmp(from->surfaces, to->surfaces, sizeof(to->surfaces)) != 0) {
			for (int j = 0; j < NUM_ENTITY_SURFACES; j++) {
				if (from->surfaces[j] != to->surfaces[j]) {
					surfaceMask |= 1u << j;
				}
			}
		}
	}

	// Without force an unchanged entity leaves no trace in the message. With force its number goes
	// out with two zero bits, which tell the reader to copy the old state.
	if (!changed && !surfaceMask) {
		if (force) {
			MSG_WriteBits(msg, to->number, GENTITYNUM_BITS);
			MSG_WriteBits(msg, 0, 1);  // not removed
			MSG_WriteBits(msg, 0, 1);  // no change
		}
		return;
	}

	MSG_WriteBits(msg, to->number, GENTITYNUM_BITS);
	MSG_WriteBits(msg, 0, 1);
	MSG_WriteBits(msg, 1, 1);

	// If only surfaces changed, the mask is empty. No preset is empty, so it goes out in explicit
	// form as 73 zero bits.
	const int preset = LookupChangeVector(mask);
	if (preset >= 0) {
		MSG_WriteBits(msg, preset, 5);
	} else {
		MSG_WriteBits(msg, CHANGE_VECTOR_EXPLICIT, 5);
		for (int i = 0; i < CHANGE_VECTOR_BYTES - 1; i++) {
			MSG_WriteBits(msg, mask[i], 8);
		}
		// Nine whole bytes cover rows 0 to 71; only row 72 is left in the last byte, which makes
		// 73 bits.
		MSG_WriteBits(msg, mask[CHANGE_VECTOR_BYTES - 1] & 1, 1);
	}

	// The rows in table order, taken from the mask byte by byte.
	for (int b = 0; b < CHANGE_VECTOR_BYTES; b++) {
		// Takes the lowest set bit, then clears it, so rows come out in ascending order as the
		// reader expects: 0xE0 in byte 0 gives rows 5, 6 and 7.
		for (unsigned int bitsLeft = mask[b]; bitsLeft; bitsLeft &= bitsLeft - 1) {
			const netField_t *field = &entityStateFields[b * 8 + __builtin_ctz(bitsLeft)];
			MSG_WriteField(msg, field, MSG_FieldWord(to, field->offset));
		}
	}

	if (!surfaceMask) {
		MSG_WriteBits(msg, 0, 1);
		return;
	}
	MSG_WriteBits(msg, 1, 1);
	MSG_WriteBits(msg, (int)surfaceMask, 32);
	for (int j = 0; j < NUM_ENTITY_SURFACES; j++) {
		if (surfaceMask & (1u << j)) {
			MSG_WriteBits(msg, to->surfaces[j], 8);
		}
	}
}

void MSG_ReadDeltaEntity(msg_t *msg, const entityState_t *from, entityState_t *to, int number)
{
	// The number comes from a message, so a bad one drops the connection or game instead of ending
	// the program as in the writer.
	if (number < 0 || number >= MAX_GENTITIES) {
		Com_Error(ERR_DROP, "Bad delta entity number: %i", number);
	}
	const int shownet = MSG_ShowNet();
	const bool print = shownet > 1 || shownet == -1;
	const int startBit = MSG_ReadBitCount(msg);

	if (MSG_ReadBits(msg, 1)) {
		// A removed entity is reported to the caller through ENTITYNUM_NONE in number; the rest of
		// the record is zero.
		memset(to, 0, sizeof(*to));
		to->number = ENTITYNUM_NONE;
		if (print) {
			Com_Printf("%3i: #%-3i remove\n", msg->readpos, number);
		}
		return;
	}
	if (!MSG_ReadBits(msg, 1)) {
		// from may be a different entity's state or a baseline, so the number is set after the
		// copy.
		if (to != from) {
			*to = *from;
		}
		to->number = number;
		return;
	}

	to->number = number;
	byte mask[CHANGE_VECTOR_BYTES] = {};
	const int preset = MSG_ReadBits(msg, 5);
	if (preset == CHANGE_VECTOR_EXPLICIT) {
		for (int i = 0; i < CHANGE_VECTOR_BYTES - 1; i++) {
			mask[i] = (byte)MSG_ReadBits(msg, 8);
		}
		mask[CHANGE_VECTOR_BYTES - 1] = (byte)MSG_ReadBits(msg, 1);
		c_uncompressedVectors++;
	} else {
		// preset is 0 to 30 here, which the table covers exactly.
		memcpy(mask, changeVectorLog[preset].mask, sizeof(mask));
		c_compressedVectors++;
	}

	if (print) {
		Com_Printf("%3i: #%-3i ", msg->readpos, number);
		if (preset == CHANGE_VECTOR_EXPLICIT) {
			Com_Printf("<uc> ");
		} else {
			Com_Printf("<%2i> ", preset);
		}
	}

	// All rows are visited, not just the marked ones as in the writer, because an unmarked row has
	// to be filled from the old state.
	for (int i = 0; i < NUM_ENTITY_FIELDS; i++) {
		const netField_t *field = &entityStateFields[i];
		if (mask[i >> 3] & (1 << (i & 7))) {
			MSG_SetFieldWord(to, field->offset, MSG_ReadField(msg, field, print));
		} else {
			MSG_SetFieldWord(to, field->offset, MSG_FieldWord(from, field->offset));
		}
	}

	if (to != from) {
		// The old surfaces go in first, then the marked ones are overwritten below. The check
		// avoids a memcpy of a buffer onto itself.
		memcpy(to->surfaces, from->surfaces, sizeof(to->surfaces));
	}
	if (MSG_ReadBits(msg, 1)) {
		const uint32_t surfaceMask = (uint32_t)MSG_ReadBits(msg, 32);
		for (int j = 0; j < NUM_ENTITY_SURFACES; j++) {
			if (surfaceMask & (1u << j)) {
				to->surfaces[j] = (byte)MSG_ReadBits(msg, 8);
			}
		}
	}

	// These members are not sent. They are derived from the network copies, so this must come
	// after the fields have been read.
	VectorCopy(to->netorigin, to->origin);
	VectorCopy(to->netangles, to->angles);
	EulerToQuat(to->angles, to->quat);
	for (int j = 0; j < NUM_BONE_CONTROLLERS; j++) {
		if (to->bone_tag[j] >= 0) {
			EulerToQuat(to->bone_angles[j], to->bone_quat[j]);
		}
	}

	if (print) {
		// The 10-bit entity number is not in this figure, since the caller read it before startBit
		// was taken.
		Com_Printf(" (%i bits)\n", MSG_ReadBitCount(msg) - startBit);
	}
}

//
// Player states
//

void MSG_WriteDeltaPlayerstate(msg_t *msg, const playerState_t *from, const playerState_t *to)
{
	static const playerState_t zero{};
	if (!from) {
		from = &zero;
	}

	// There is no mask or preset here: each field has its own flag bit. An unchanged player state
	// therefore costs 49 bits, plus one for each of the six arrays, 55 in all.
	for (int i = 0; i < NUM_PLAYER_FIELDS; i++) {
		const netField_t *field = &playerStateFields[i];
		const int32_t word = MSG_FieldWord(to, field->offset);
		// Compared as bit patterns, so a float row holding the same NaN counts as unchanged.
		if (MSG_FieldWord(from, field->offset) == word) {
			MSG_WriteBits(msg, 0, 1);
		} else {
			MSG_WriteBits(msg, 1, 1);
			MSG_WriteField(msg, field, word);
		}
	}

	for (const playerArray_t &array : playerStateArrays) {
		const int32_t *oldA = (const int32_t *)((const byte *)from + array.offset);
		const int32_t *newA = (const int32_t *)((const byte *)to + array.offset);
		uint32_t mask = 0;
		for (int j = 0; j < MAX_PLAYERSTATE_ARRAY; j++) {
			if (oldA[j] != newA[j]) {
				mask |= 1u << j;
			}
		}
		if (!mask) {
			MSG_WriteBits(msg, 0, 1);
			continue;
		}
		MSG_WriteBits(msg, 1, 1);
		// The mask always takes 32 bits, so an array with two changed elements costs 1 + 32 + 2 *
		// 16 = 65 bits.
		MSG_WriteBits(msg, (int)mask, 32);
		for (int j = 0; j < MAX_PLAYERSTATE_ARRAY; j++) {
			if (mask & (1u << j)) {
				// Read back sign-extended, so the field is signed 16 bits.
				MSG_WriteBits(msg, newA[j], -16);
			}
		}
	}
}

void MSG_ReadDeltaPlayerstate(msg_t *msg, const playerState_t *from, playerState_t *to)
{
	// Decoding starts from a copy of the old state, so whatever is not sent keeps its value. The
	// result is stored only at the end, which lets from and to be the same record.
	playerState_t ps;
	if (from) {
		ps = *from;
	} else {
		memset(&ps, 0, sizeof(ps));
	}

	const int shownet = MSG_ShowNet();
	const bool print = shownet > 1 || shownet == -2;
	const int startBit = MSG_ReadBitCount(msg);
	if (print) {
		Com_Printf("%3i: playerstate ", msg->readpos);
	}

	for (int i = 0; i < NUM_PLAYER_FIELDS; i++) {
		const netField_t *field = &playerStateFields[i];
		if (MSG_ReadBits(msg, 1)) {
			MSG_SetFieldWord(&ps, field->offset, MSG_ReadField(msg, field, print));
		}
	}

	for (const playerArray_t &array : playerStateArrays) {
		if (!MSG_ReadBits(msg, 1)) {
			continue;
		}
		// Array labels appear at level 4 only, while the fields are printed at any level above 1
		// and at -2.
		if (shownet == 4) {
			Com_Printf("%s ", array.label);
		}
		int32_t *values = (int32_t *)((byte *)&ps + array.offset);
		const uint32_t mask = (uint32_t)MSG_ReadBits(msg, 32);
		for (int j = 0; j < MAX_PLAYERSTATE_ARRAY; j++) {
			if (mask & (1u << j)) {
				values[j] = MSG_ReadBits(msg, -16);
			}
		}
	}

	if (print) {
		Com_Printf(" (%i bits)\n", MSG_ReadBitCount(msg) - startBit);
	}
	*to = ps;
}

//
// Sound events
//

void MSG_WriteSounds(msg_t *msg, const serverSound_t *sounds, int count)
{
	// An empty batch is a single 0 bit.
	if (count == 0) {
		MSG_WriteBits(msg, 0, 1);
		return;
	}
	// The reader throws away a whole batch above the limit, and everything
	// after it in the snapshot with it.
	if (count < 0 || count > MAX_SERVER_SOUNDS) {
		Com_Error(ERR_DROP, "MSG_WriteSounds: bad count %i", count);
	}
	MSG_WriteBits(msg, 1, 1);
	MSG_WriteBits(msg, count, 6);

	for (int i = 0; i < count; i++) {
		const serverSound_t *s = &sounds[i];
		// A stop event carries just the entity and channel; origin, sound and volume are not sent.
		if (s->stop) {
			MSG_WriteBits(msg, 1, 1);
			MSG_WriteBits(msg, s->entnum, GENTITYNUM_BITS);
			MSG_WriteBits(msg, s->channel, 6);
			continue;
		}
		MSG_WriteBits(msg, 0, 1);
		// An origin of exactly zero is left out, and the reader fills in zeros, so nothing is
		// lost.
		if (s->origin[0] || s->origin[1] || s->origin[2]) {
			MSG_WriteBits(msg, 1, 1);
			MSG_WriteFloat(msg, s->origin[0]);
			MSG_WriteFloat(msg, s->origin[1]);
			MSG_WriteFloat(msg, s->origin[2]);
		} else {
			MSG_WriteBits(msg, 0, 1);
		}
		MSG_WriteBits(msg, s->entnum, GENTITYNUM_BITS);
		MSG_WriteBits(msg, s->channel, 6);
		MSG_WriteBits(msg, s->soundIndex, 8);
		// -1.0 is the value the reader puts in when the flag is 0, so it costs one bit instead of
		// 33. Volume comes before minDist on both sides.
		for (float value : {s->volume, s->minDist}) {
			if (value == -1.0f) {
				MSG_WriteBits(msg, 0, 1);
			} else {
				MSG_WriteBits(msg, 1, 1);
				MSG_WriteFloat(msg, value);
			}
		}
	}
}

void MSG_ReadSounds(msg_t *msg, serverSound_t *sounds, int *count)
{
	if (!MSG_ReadBits(msg, 1)) {
		return;
	}
	const int n = MSG_ReadBits(msg, 6);
	// Six bits can hold up to 63, so the count is checked before anything is stored in sounds,
	// which must have room for MAX_SERVER_SOUNDS entries.
	if (n > MAX_SERVER_SOUNDS) {
		return;
	}
	*count = n;

	for (int i = 0; i < n; i++) {
		serverSound_t *s = &sounds[i];
		if (MSG_ReadBits(msg, 1)) {
			s->entnum = MSG_ReadBits(msg, GENTITYNUM_BITS);
			s->channel = MSG_ReadBits(msg, 6);
			// The other members of the slot keep their earlier content, so a caller should look at
			// stop before using them.
			s->stop = 1;
			continue;
		}
		if (MSG_ReadBits(msg, 1)) {
			s->origin[0] = MSG_ReadFloatBits(msg);
			s->origin[1] = MSG_ReadFloatBits(msg);
			s->origin[2] = MSG_ReadFloatBits(msg);
		} else {
			VectorClear(s->origin);
		}
		s->entnum = MSG_ReadBits(msg, GENTITYNUM_BITS);
		s->channel = MSG_ReadBits(msg, 6);
		s->soundIndex = (int16_t)MSG_ReadBits(msg, 8);
		s->volume = MSG_ReadBits(msg, 1) ? MSG_ReadFloatBits(msg) : -1.0f;
		s->minDist = MSG_ReadBits(msg, 1) ? MSG_ReadFloatBits(msg) : -1.0f;
		// A slot reused from an earlier snapshot must not keep its stop mark.
		s->stop = 0;
	}
}
