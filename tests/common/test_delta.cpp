/*
 * Checks the delta encoding of entities, player states, user commands and sounds, both bit by bit
 * and by round trip. A typical test writes the difference between a base and a target into a Msg,
 * checks the bit count, rewinds, and decodes against the same base, since unsent fields are taken
 * from it. The entity writer emits the entity number itself, but a reader must take those
 * GENTITYNUM_BITS off the message before calling MSG_ReadDeltaEntity. Random tests reach fields
 * through the offset and width in the field tables, and use fixed seeds so that a failure repeats.
 * The last test pins the exact bytes of a long stream.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "common/checksum.h"
#include "common/common.h"
#include "common/cvar.h"
#include "common/msg.h"
#include "tests/support/drop_error.h"

using vexltest::DropError;

namespace {

std::string captured;
void Capture(const char *text) { captured += text; }

// Hooks printing for one scope. The destructor unhooks even when a failed ASSERT leaves the test
// early.
struct PrintCapture {
	PrintCapture() { captured.clear(); Com_SetPrintHook(Capture); }
	~PrintCapture() { Com_SetPrintHook(nullptr); }
};

// A message together with its storage. msg points into buf, so a copied Msg would still refer to
// the buffer of the original.
struct Msg {
	std::vector<byte> buf;
	msg_t msg;
	explicit Msg(int size = MAX_MSGLEN) : buf(size) { MSG_Init(&msg, buf.data(), size); }
	int bits() const { return MSG_WriteBitCount(&msg); }
};

// Reads the fields back one by one: the golden form of a delta.
void ExpectFields(msg_t *msg, const std::vector<std::pair<int, int>> &fields)
{
	// Rewinds to the first bit; the write count is kept, which is what the final check relies on.
	MSG_BeginReading(msg);
	int total = 0;
	for (size_t i = 0; i < fields.size(); i++) {
		EXPECT_EQ(MSG_ReadBits(msg, fields[i].second), fields[i].first) << "field " << i;
		// A negative width marks a signed field and costs its magnitude, so -16 adds 16 bits.
		total += fields[i].second < 0 ? -fields[i].second : fields[i].second;
	}
	// Catches trailing bits that the list does not mention, which the reads above would not
	// notice.
	EXPECT_EQ(MSG_WriteBitCount(msg), total) << "bits left over";
}

// Comparing bit patterns lets a NaN equal itself and tells -0.0 from 0.0, which == on floats does
// not.
int FloatBits(float f)
{
	int w;
	memcpy(&w, &f, sizeof(w));
	return w;
}

// The offset is in bytes, as in the field tables. memcpy reads float and integer fields alike
// without breaking the aliasing rules.
int32_t Word(const void *record, int offset)
{
	int32_t w;
	memcpy(&w, (const byte *)record + offset, sizeof(w));
	return w;
}

void SetWord(void *record, int offset, int32_t w)
{
	memcpy((byte *)record + offset, &w, sizeof(w));
}

// Starts from the null state, which is not all zeros, so that only the fields a test changes
// differ from the usual base.
entityState_t Entity(int number)
{
	entityState_t es;
	MSG_GetNullEntityState(&es);
	es.number = number;
	return es;
}

}  // namespace

TEST(DeltaEntity, NullStateValues)
{
	const entityState_t es = Entity(0);
	// A new entity is sent as a delta from this state, so changing one of these defaults changes
	// which fields go on the wire.
	EXPECT_EQ(es.alpha, 1.0f);
	EXPECT_EQ(es.scale, 1.0f);
	EXPECT_EQ(es.parent, ENTITYNUM_NONE);
	EXPECT_EQ(es.constantLight, 0xFFFFFF);
	EXPECT_EQ(es.renderfx, 16);
	for (int tag : es.bone_tag) {
		EXPECT_EQ(tag, -1);
	}
}

TEST(DeltaEntity, SingleRowUsesPresetThirty)
{
	entityState_t from = Entity(37), to = from;
	// 100 is whole and small, so it travels as 100 + 4096 = 4196 in 13 bits instead of as a raw
	// float.
	to.pos.trBase[0] = 100.0f;
	Msg m;
	MSG_WriteDeltaEntity(&m.msg, &from, &to, 0);
	// number, not removed, changed, preset 30, small-integer float, no surfaces
	ExpectFields(&m.msg, {{37, 10}, {0, 1}, {1, 1}, {30, 5}, {0, 1}, {100 + 4096, 13}, {0, 1}});
}

TEST(DeltaEntity, UnlistedChangeSetSendsTheExplicitMask)
{
	entityState_t from = Entity(5), to = from;
	to.eType = 3;
	to.eFlags = 0x1234;
	to.surfaces[2] = 9;
	to.renderfx = 0x40;  // row 72: the lone bit after the nine mask bytes
	Msg m;
	// Preset 31 is the escape for a change set that has no preset. The mask follows, lowest row
	// first: 0x03 names rows 0 and 1. Then come the values in row order, and last the surfaces: a
	// flag, a 32-bit mask with bit 2 set, and one byte for the changed entry.
	MSG_WriteDeltaEntity(&m.msg, &from, &to, 0);
	ExpectFields(&m.msg, {{5, 10}, {0, 1}, {1, 1}, {31, 5},
		{0x03, 8}, {0, 8}, {0, 8}, {0, 8}, {0, 8}, {0, 8}, {0, 8}, {0, 8}, {0, 8}, {1, 1},
		{3, 8}, {0x1234, 16}, {0x40, 32}, {1, 1}, {1 << 2, 32}, {9, 8}});
}

TEST(DeltaEntity, UnchangedForcedAndRemoved)
{
	entityState_t es = Entity(1000);
	Msg forced;
	// Forcing an unchanged entity still sends its number and two clear flags, 10 + 1 + 1 = 12
	// bits. Unforced, it sends nothing at all.
	MSG_WriteDeltaEntity(&forced.msg, &es, &es, 1);
	ExpectFields(&forced.msg, {{1000, 10}, {0, 1}, {0, 1}});
	EXPECT_EQ(forced.bits(), 12);

	Msg unforced;
	MSG_WriteDeltaEntity(&unforced.msg, &es, &es, 0);
	EXPECT_EQ(unforced.bits(), 0);

	Msg removed;
	MSG_WriteDeltaEntity(&removed.msg, &es, nullptr, 0);
	// With neither state there is nothing to remove, so this call must add no bits to the 11
	// already written.
	MSG_WriteDeltaEntity(&removed.msg, nullptr, nullptr, 0);
	ExpectFields(&removed.msg, {{1000, 10}, {1, 1}});

	MSG_BeginReading(&removed.msg);
	entityState_t out = es;
	ASSERT_EQ(MSG_ReadBits(&removed.msg, GENTITYNUM_BITS), 1000);
	MSG_ReadDeltaEntity(&removed.msg, &es, &out, 1000);
	// A removal ignores the base: the result is all zeros apart from the number, which becomes
	// ENTITYNUM_NONE.
	entityState_t zero{};
	zero.number = ENTITYNUM_NONE;
	EXPECT_EQ(memcmp(&out, &zero, sizeof(out)), 0);

	MSG_BeginReading(&forced.msg);
	MSG_ReadBits(&forced.msg, GENTITYNUM_BITS);
	entityState_t copy{};
	MSG_ReadDeltaEntity(&forced.msg, &es, &copy, 1000);
	EXPECT_EQ(memcmp(&copy, &es, sizeof(es)), 0);
}

TEST(DeltaEntity, FloatRuleWidths)
{
	struct Case {
		float value;
		int bits;
	};
	// Whole numbers from -4096 to 4095 take a flag and 13 bits, since adding 4096 maps them onto 0
	// to 8191. 4096 would become 8192 and no longer fit, so it takes a flag and the 32 raw bits,
	// as fractions, infinities and NaN do.
	const Case cases[] = {
		{1000.0f, 14}, {0.0f, 14}, {-4096.0f, 14}, {4095.0f, 14},
		{0.5f, 33}, {5000.0f, 33}, {4096.0f, 33}, {-4097.0f, 33}, {-1.5f, 33},
		{1e30f, 33}, {-1e30f, 33}, {INFINITY, 33}, {NAN, 33},
	};
	for (const Case &c : cases) {
		entityState_t from = Entity(1), to = from;
		// Differs from each value in the table, 0.0 included, so the row is always sent.
		from.pos.trBase[0] = 7.25f;
		to.pos.trBase[0] = c.value;
		Msg m;
		MSG_WriteDeltaEntity(&m.msg, &from, &to, 0);
		// Number, two flags, preset and the surfaces flag surround the value: 1000 makes 10 + 2 +
		// 5 + 14 + 1 = 32 bits.
		EXPECT_EQ(m.bits(), 10 + 2 + 5 + c.bits + 1) << c.value;

		MSG_BeginReading(&m.msg);
		MSG_ReadBits(&m.msg, GENTITYNUM_BITS);
		entityState_t out{};
		MSG_ReadDeltaEntity(&m.msg, &from, &out, 1);
		EXPECT_EQ(FloatBits(out.pos.trBase[0]), FloatBits(c.value)) << c.value;
		EXPECT_EQ(m.msg.overflowed, 0);
	}
}

TEST(DeltaEntity, BadNumbers)
{
	entityState_t es = Entity(0);
	Msg m;
	MSG_WriteBits(&m.msg, 0, 1);
	for (int number : {-1, MAX_GENTITIES}) {
		// Rewound for each number so that both attempts start at the same bit.
		MSG_BeginReading(&m.msg);
		EXPECT_EQ(DropError([&] { MSG_ReadDeltaEntity(&m.msg, &es, &es, number); }),
		          "Bad delta entity number: " + std::to_string(number));
	}
	es.number = MAX_GENTITIES;
	// The reader raises a catchable drop for a bad number, while the writer ends the process,
	// hence the death test.
	EXPECT_EXIT(MSG_WriteDeltaEntity(&m.msg, &es, &es, 1), testing::ExitedWithCode(1),
		"MSG_WriteDeltaEntity: Bad entity number: 1024");
}

namespace {

// Returns a random word that survives the wire unchanged. The width follows the field tables: 0 is
// a float, negative is signed, positive is unsigned.
int32_t RandomFieldWord(std::mt19937 &rng, int bits)
{
	if (bits == 0) {
		// Mix the two float forms; -0.0 would come back as 0.0.
		float f;
		switch (rng() % 3) {
		// Covers the short form's full range, -4096 to 4095.
		case 0: f = (float)((int)(rng() % 8192) - 4096); break;
		case 1: f = std::ldexp((float)(rng() % 100000) + 0.5f, (int)(rng() % 20) - 10); break;
		default: f = (rng() & 1 ? 1 : -1) * (4096.0f + (float)(rng() % 100000)); break;
		}
		return FloatBits(f == 0.0f ? 0.0f : f);
	}
	const int n = bits < 0 ? -bits : bits;
	uint32_t v = rng();
	// A full 32-bit field needs no masking, and shifting by 32 would be undefined.
	if (n < 32) {
		v &= (1u << n) - 1;
		// Extends the sign as a reader does. With a width of -8, 0x1F3 is masked to 0xF3, bit 7 is
		// set, and the result is 0xFFFFFFF3, or -13.
		if (bits < 0 && (v & (1u << (n - 1)))) {
			v |= ~((1u << n) - 1);
		}
	}
	return (int32_t)v;
}

// Redraws about one field in changeOneIn and one surface in four times that many. A value of 1
// redraws every listed field, and 0 is not allowed because it is used as a modulus.
void RandomizeEntity(std::mt19937 &rng, entityState_t *es, int changeOneIn)
{
	for (const netField_t &f : entityStateFields) {
		if (rng() % changeOneIn == 0) {
			SetWord(es, f.offset, RandomFieldWord(rng, f.bits));
		}
	}
	for (byte &s : es->surfaces) {
		if (rng() % (changeOneIn * 4) == 0) {
			s = (byte)rng();
		}
	}
}

}  // namespace

TEST(DeltaEntity, RandomRoundTrips)
{
	std::mt19937 rng(99);
	entityState_t from = Entity(0);
	RandomizeEntity(rng, &from, 1);
	for (int iter = 0; iter < 400; iter++) {
		entityState_t to = from;
		to.number = (int)(rng() % MAX_GENTITIES);
		if (iter % 3 == 0) {
			// The commonest case on the wire: a moving, turning entity.
			const int preset = (int)(rng() % 31);
			// Changes exactly the rows of one preset. Row 13, for instance, is bit 5 of mask byte
			// 1. Presets run from 0 to 30, as 31 announces an explicit mask.
			for (int row = 0; row < NUM_ENTITY_FIELDS; row++) {
				if (changeVectorLog[preset].mask[row >> 3] & (1 << (row & 7))) {
					const netField_t &f = entityStateFields[row];
					int32_t w;
					// A draw equal to the old value would leave the row unchanged, and the change
					// set would no longer match the preset.
					do {
						w = RandomFieldWord(rng, f.bits);
					} while (w == Word(&from, f.offset));
					SetWord(&to, f.offset, w);
				}
			}
		} else {
			RandomizeEntity(rng, &to, 1 + (int)(rng() % 20));
		}

		Msg m;
		MSG_WriteDeltaEntity(&m.msg, &from, &to, 1);
		ASSERT_EQ(m.msg.overflowed, 0);
		MSG_BeginReading(&m.msg);
		ASSERT_EQ(MSG_ReadBits(&m.msg, GENTITYNUM_BITS), to.number);
		entityState_t out{};
		MSG_ReadDeltaEntity(&m.msg, &from, &out, to.number);
		ASSERT_EQ(m.msg.overflowed, 0);
		// The reader must stop exactly where the writer did, or the next record in a message would
		// be misread.
		EXPECT_EQ(MSG_ReadBitCount(&m.msg), m.bits());

		EXPECT_EQ(out.number, to.number);
		for (const netField_t &f : entityStateFields) {
			ASSERT_EQ(Word(&out, f.offset), Word(&to, f.offset)) << f.name << " iteration " << iter;
		}
		EXPECT_EQ(memcmp(out.surfaces, to.surfaces, sizeof(to.surfaces)), 0);
		// Decoding also copies the network origin and angles into origin and angles.
		EXPECT_EQ(memcmp(out.origin, to.netorigin, sizeof(vec3_t)), 0);
		EXPECT_EQ(memcmp(out.angles, to.netangles, sizeof(vec3_t)), 0);
		// The decoded state is the next base, as on a real connection.
		from = out;
	}
}

TEST(DeltaEntity, ReadComputesQuaternionsAndKeepsUnsentFields)
{
	entityState_t from = Entity(3), to = from;
	to.netangles[YAW] = 90.0f;
	to.bone_tag[1] = 4;
	to.bone_angles[1][PITCH] = 90.0f;
	to.bone_angles[2][PITCH] = 45.0f;  // tag -1: no quaternion

	Msg m;
	MSG_WriteDeltaEntity(&m.msg, &from, &to, 0);
	MSG_BeginReading(&m.msg);
	MSG_ReadBits(&m.msg, GENTITYNUM_BITS);
	entityState_t out{};
	// Marks values the delta does not carry. The reader has to leave them as the caller had them,
	// not take them from the base.
	out.vis_parent = 77;
	out.mat[1][1] = 2.0f;
	out.bone_quat[2][3] = 5.0f;
	MSG_ReadDeltaEntity(&m.msg, &from, &out, 3);

	quat_t q;
	EulerToQuat(to.netangles, q);
	EXPECT_EQ(memcmp(out.quat, q, sizeof(q)), 0);
	// Bone 1 has a tag, so its quaternion is derived from the decoded angles.
	EulerToQuat(to.bone_angles[1], q);
	EXPECT_EQ(memcmp(out.bone_quat[1], q, sizeof(q)), 0);
	EXPECT_EQ(out.bone_quat[2][3], 5.0f);
	EXPECT_EQ(out.vis_parent, 77);
	EXPECT_EQ(out.mat[1][1], 2.0f);
	EXPECT_EQ(out.angles[YAW], 90.0f);
}

TEST(DeltaEntity, TruncatedDeltaOverflowsWithoutReadingFurther)
{
	entityState_t from = Entity(12), to = from;
	for (int i = 0; i < 3; i++) {
		// Fractions do not fit the short form, so the message has several raw floats to cut
		// through.
		to.pos.trBase[i] = 0.3f * (float)(i + 1);
	}
	Msg m;
	MSG_WriteDeltaEntity(&m.msg, &from, &to, 0);
	const int full = m.msg.length;
	for (int cut = 0; cut < full; cut++) {
		// Holds only the first cut bytes. Even the longest cut drops the last byte, which carries
		// bits of the delta, so each one must set the overflow flag.
		std::vector<byte> part(m.buf.begin(), m.buf.begin() + cut);
		msg_t msg;
		MSG_Init(&msg, part.data(), (int)part.size());
		// Reading is bounded by length, which is normally advanced by writing and so is set by
		// hand here.
		msg.length = cut;
		MSG_ReadBits(&msg, GENTITYNUM_BITS);
		entityState_t out{};
		MSG_ReadDeltaEntity(&msg, &from, &out, 12);
		EXPECT_EQ(msg.overflowed, 1) << cut;
		EXPECT_LE(msg.readpos, cut);
	}
}

TEST(DeltaEntity, ChangeVectorStatistics)
{
	PrintCapture pc;
	// The counters are global and outlive a test. Starting from zero also checks that an empty
	// total reports 0% instead of dividing by it.
	c_compressedVectors = c_uncompressedVectors = 0;
	MSG_ReportChangeVectors_f();
	EXPECT_EQ(captured, "FIND_NEW_CHANGE_VECTORS not defined.\n0% of vectors compressed\n");

	entityState_t from = Entity(1);
	for (int i = 0; i < 4; i++) {
		entityState_t to = from;
		if (i == 0) {
			to.eType = 1;  // explicit
		} else {
			to.pos.trBase[0] = (float)i;  // preset 30
		}
		Msg m;
		// The preset's count keeps growing across tests, so only the difference is checked.
		const int before = changeVectorLog[30].count;
		MSG_WriteDeltaEntity(&m.msg, &from, &to, 0);
		EXPECT_EQ(changeVectorLog[30].count - before, i == 0 ? 0 : 1);
		MSG_BeginReading(&m.msg);
		MSG_ReadBits(&m.msg, GENTITYNUM_BITS);
		entityState_t out{};
		MSG_ReadDeltaEntity(&m.msg, &from, &out, 1);
	}
	// Each delta was both written and read, so these totals also show that it is counted once and
	// not twice.
	EXPECT_EQ(c_compressedVectors, 3);
	EXPECT_EQ(c_uncompressedVectors, 1);
	captured.clear();
	MSG_ReportChangeVectors_f();
	EXPECT_EQ(captured, "FIND_NEW_CHANGE_VECTORS not defined.\n75% of vectors compressed\n");

	// Long sessions: the percentage must not overflow.
	c_compressedVectors = 2000000000;
	// The sum, 4000000000, is already beyond a 32-bit int, before any multiplication by 100.
	c_uncompressedVectors = 2000000000;
	captured.clear();
	MSG_ReportChangeVectors_f();
	EXPECT_EQ(captured, "FIND_NEW_CHANGE_VECTORS not defined.\n50% of vectors compressed\n");
	c_compressedVectors = c_uncompressedVectors = 0;
}

TEST(DeltaEntity, ShownetTrace)
{
	cvar_t *shownet = Cvar_Get("cl_shownet", "0", CVAR_TEMP);
	entityState_t from = Entity(7), to = from;
	to.pos.trBase[0] = 100.0f;
	Msg m;
	MSG_WriteDeltaEntity(&m.msg, &from, &to, 0);
	// A second record in the same message, so that the trace covers a change and a removal.
	MSG_WriteDeltaEntity(&m.msg, &from, nullptr, 0);

	Cvar_Set("cl_shownet", "-1");
	{
		PrintCapture pc;
		MSG_BeginReading(&m.msg);
		entityState_t out{};
		MSG_ReadBits(&m.msg, GENTITYNUM_BITS);
		MSG_ReadDeltaEntity(&m.msg, &from, &out, 7);
		MSG_ReadBits(&m.msg, GENTITYNUM_BITS);
		MSG_ReadDeltaEntity(&m.msg, &from, &out, 7);
		// The bit count leaves out the number the caller has read: 32 bits in all, less 10, gives
		// 22.
		EXPECT_EQ(captured, "  3: #7   <30> pos.trBase[0]:100.000000  (22 bits)\n  6: #7   remove\n");
	}
	Cvar_Set("cl_shownet", "-2");  // player states only
	{
		PrintCapture pc;
		MSG_BeginReading(&m.msg);
		entityState_t out{};
		MSG_ReadBits(&m.msg, GENTITYNUM_BITS);
		MSG_ReadDeltaEntity(&m.msg, &from, &out, 7);
		EXPECT_EQ(captured, "");
	}
	Cvar_Set("cl_shownet", "0");
	EXPECT_EQ(shownet->integer, 0);
}

TEST(DeltaPlayer, ArraysAreSigned16Bits)
{
	playerState_t to{};
	to.stats[3] = -5;
	to.max_ammo_amount[31] = 32767;
	Msg m;
	// Player rows have no presets: each costs one bit when unchanged. A changed array sends a
	// flag, a 32-bit mask and 16 bits per changed element.
	MSG_WriteDeltaPlayerstate(&m.msg, nullptr, &to);
	// 49 unchanged rows, stats with one element, four empty arrays, the last with one
	EXPECT_EQ(m.bits(), 49 + (1 + 32 + 16) + 4 + (1 + 32 + 16));
	MSG_BeginReading(&m.msg);
	playerState_t out;
	// Filled with a pattern so that a field the reader fails to set shows up.
	memset(&out, 0xAA, sizeof(out));
	MSG_ReadDeltaPlayerstate(&m.msg, nullptr, &out);
	EXPECT_EQ(out.stats[3], -5);
	EXPECT_EQ(out.max_ammo_amount[31], 32767);
	EXPECT_EQ(out.on_ground, 0);  // from a NULL base: zeros
}

TEST(DeltaPlayer, WireOrderOfTheCameraRows)
{
	playerState_t to{};
	to.camera_origin[0] = 1.0f;
	to.camera_angles[0] = 2.0f;
	to.camera_time = 3.0f;
	Msg m;
	MSG_WriteDeltaPlayerstate(&m.msg, nullptr, &to);
	std::vector<std::pair<int, int>> fields;
	for (int row = 0; row < NUM_PLAYER_FIELDS; row++) {
		// The rows follow the field table and not the order of assignment: the angles come before
		// the origin, and the time last.
		const int value = row == 35 ? 2 : row == 38 ? 1 : row == 47 ? 3 : -1;
		if (value < 0) {
			fields.push_back({0, 1});
		} else {
			fields.insert(fields.end(), {{1, 1}, {0, 1}, {value + 4096, 13}});
		}
	}
	// One clear flag for each of the six arrays.
	fields.insert(fields.end(), 6, {0, 1});
	ExpectFields(&m.msg, fields);
}

TEST(DeltaPlayer, RandomRoundTrips)
{
	std::mt19937 rng(7);
	playerState_t from{};
	for (int iter = 0; iter < 300; iter++) {
		playerState_t to = from;
		const int oneIn = 1 + (int)(rng() % 10);
		for (const netField_t &f : playerStateFields) {
			if (rng() % oneIn == 0) {
				SetWord(&to, f.offset, RandomFieldWord(rng, f.bits));
			}
		}
		for (int32_t *array : {to.stats, to.items, to.inventory, to.ammo, to.ammo_amount, to.max_ammo_amount}) {
			for (int j = 0; j < MAX_PLAYERSTATE_ARRAY; j++) {
				if (rng() % (oneIn * 8) == 0) {
					// Elements travel in 16 bits, so a wider value would not come back.
					array[j] = (int16_t)rng();
				}
			}
		}

		Msg m;
		MSG_WriteDeltaPlayerstate(&m.msg, iter ? &from : nullptr, &to);
		MSG_BeginReading(&m.msg);
		playerState_t out;
		MSG_ReadDeltaPlayerstate(&m.msg, iter ? &from : nullptr, &out);
		ASSERT_EQ(m.msg.overflowed, 0);
		EXPECT_EQ(MSG_ReadBitCount(&m.msg), m.bits());
		for (const netField_t &f : playerStateFields) {
			ASSERT_EQ(Word(&out, f.offset), Word(&to, f.offset)) << f.name << " iteration " << iter;
		}
		// One comparison covers all six arrays, which relies on them lying one after another from
		// stats on.
		ASSERT_EQ(memcmp(out.stats, to.stats, sizeof(to.stats) * 6), 0) << iter;
		from = out;
	}
}

TEST(DeltaUsercmd, ServerTimeForms)
{
	struct Case {
		int from, to;
		bool shortForm;
	};
	// The short form holds a forward step of 0 to 255. The step is taken modulo 2^32, so INT32_MAX
	// - 10 to INT32_MIN + 5 is only 16, while INT32_MIN to INT32_MAX is a step back by one.
	const Case cases[] = {
		{1000, 1100, true},
		{1000, 1255, true},
		{1000, 1256, false},
		{1000, 1300, false},
		{1000, 1000, true},
		{1000, 900, false},  // a step back cannot go in the unsigned 8 bits
		{INT32_MAX - 10, INT32_MIN + 5, true},
		{INT32_MIN, INT32_MAX, false},
	};
	for (const Case &c : cases) {
		usercmd_t from{}, to{};
		from.serverTime = c.from;
		to.serverTime = c.to;
		Msg m;
		MSG_WriteDeltaUsercmd(&m.msg, &from, &to);
		// The final 8 are the clear flags of three angles, three moves, buttons and aux.
		EXPECT_EQ(m.bits(), (c.shortForm ? 1 + 8 : 1 + 32) + 8) << c.from << " -> " << c.to;
		MSG_BeginReading(&m.msg);
		usercmd_t out;
		MSG_ReadDeltaUsercmd(&m.msg, &from, &out);
		EXPECT_EQ(out.serverTime, c.to);
	}
}

TEST(DeltaUsercmd, RandomRoundTrips)
{
	std::mt19937 rng(3);
	usercmd_t from{};
	const int before = overflows;
	for (int iter = 0; iter < 500; iter++) {
		usercmd_t to = from;
		// Steps of -100 to 499 reach both time forms as well as steps back.
		to.serverTime += (int)(rng() % 600) - 100;
		if (rng() & 1) {
			for (int16_t &a : to.angles) {
				a = (int16_t)rng();
			}
		}
		if (rng() & 1) {
			to.forwardmove = (signed char)rng();
			to.rightmove = (signed char)rng();
			to.upmove = (signed char)rng();
		}
		to.buttons = (rng() & 1) ? (byte)rng() : to.buttons;
		to.aux = (rng() & 3) ? to.aux : (byte)rng();

		Msg m;
		MSG_WriteDeltaUsercmd(&m.msg, &from, &to);
		MSG_BeginReading(&m.msg);
		usercmd_t out;
		MSG_ReadDeltaUsercmd(&m.msg, &from, &out);
		ASSERT_EQ(memcmp(&out, &to, sizeof(to)), 0) << iter;
		from = out;
	}
	EXPECT_EQ(overflows, before) << "signed fields are sent as their raw bits";
}

TEST(DeltaSounds, RoundTripAndLayout)
{
	serverSound_t sounds[3] = {};
	sounds[0].stop = 1;
	sounds[0].entnum = 1023;
	sounds[0].channel = 63;
	sounds[1].entnum = 4;
	sounds[1].channel = 2;
	sounds[1].soundIndex = 200;
	sounds[1].volume = -1.0f;
	sounds[1].minDist = -1.0f;
	VectorSet(sounds[2].origin, 1.0f, -2.0f, 0.5f);
	sounds[2].entnum = 9;
	sounds[2].soundIndex = 1;
	sounds[2].volume = 0.75f;
	sounds[2].minDist = -1.0f;

	Msg m;
	MSG_WriteSounds(&m.msg, sounds, 3);
	// A flag and a 6-bit count come first. A stop record is only 17 bits. A start spends one bit
	// on a zero origin and one each on a volume or minDist of -1, against 96 for an origin and 33
	// for a real volume: 7 + 17 + 28 + 156 = 208.
	EXPECT_EQ(m.bits(), 1 + 6 + (1 + 10 + 6) + (1 + 1 + 10 + 6 + 8 + 1 + 1) + (1 + 1 + 96 + 10 + 6 + 8 + 33 + 1));

	serverSound_t out[MAX_SERVER_SOUNDS];
	// The fill proves that an unsent origin is decoded as zeros and not left alone.
	memset(out, 0x55, sizeof(out));
	int count = -1;
	MSG_BeginReading(&m.msg);
	MSG_ReadSounds(&m.msg, out, &count);
	ASSERT_EQ(count, 3);
	EXPECT_EQ(out[0].stop, 1);
	EXPECT_EQ(out[0].entnum, 1023);
	EXPECT_EQ(out[0].channel, 63);
	for (int i = 1; i < 3; i++) {
		EXPECT_EQ(out[i].stop, 0);
		EXPECT_EQ(memcmp(out[i].origin, sounds[i].origin, sizeof(vec3_t)), 0);
		EXPECT_EQ(out[i].entnum, sounds[i].entnum);
		EXPECT_EQ(out[i].channel, sounds[i].channel);
		EXPECT_EQ(out[i].soundIndex, sounds[i].soundIndex);
		EXPECT_EQ(out[i].volume, sounds[i].volume);
		EXPECT_EQ(out[i].minDist, sounds[i].minDist);
	}

	Msg none;
	MSG_WriteSounds(&none.msg, sounds, 0);
	EXPECT_EQ(none.bits(), 1);
	MSG_BeginReading(&none.msg);
	// With no sounds the reader must leave the caller's count as it was.
	count = 5;
	MSG_ReadSounds(&none.msg, out, &count);
	EXPECT_EQ(count, 5);

	EXPECT_THROW(MSG_WriteSounds(&none.msg, sounds, MAX_SERVER_SOUNDS + 1), comError_t);
}

TEST(DeltaSounds, CountAboveTheLimitReadsNothingMore)
{
	Msg m;
	MSG_WriteBits(&m.msg, 1, 1);
	MSG_WriteBits(&m.msg, 40, 6);
	MSG_WriteBits(&m.msg, 0x3FF, 10);
	MSG_BeginReading(&m.msg);
	serverSound_t out[MAX_SERVER_SOUNDS];
	int count = 2;
	MSG_ReadSounds(&m.msg, out, &count);
	EXPECT_EQ(count, 2);
	// Only the flag and the count, 1 + 6 bits, are consumed; the ten set bits after them stay
	// unread.
	EXPECT_EQ(MSG_ReadBitCount(&m.msg), 7);
}

TEST(DeltaValues, PlainAndFloatDeltas)
{
	Msg m;
	MSG_WriteDelta(&m.msg, 5, 5, 8);
	MSG_WriteDelta(&m.msg, 5, 6, 8);
	MSG_WriteDeltaFloat(&m.msg, 1.5f, 1.5f);
	MSG_WriteDeltaFloat(&m.msg, 1.5f, -0.25f);
	// An unchanged value costs its flag alone; a changed one adds its 8 or 32 bits.
	EXPECT_EQ(m.bits(), 1 + 9 + 1 + 33);
	MSG_BeginReading(&m.msg);
	EXPECT_EQ(MSG_ReadDelta(&m.msg, 5, 8), 5);
	EXPECT_EQ(MSG_ReadDelta(&m.msg, 5, 8), 6);
	EXPECT_EQ(MSG_ReadDeltaFloat(&m.msg, 1.5f), 1.5f);
	EXPECT_EQ(MSG_ReadDeltaFloat(&m.msg, 1.5f), -0.25f);
}

// A stream of entity deltas as snapshots send them, frame after frame: most
// records unchanged, some changed only where nothing is sent, some in one
// float's sign of zero, some in surfaces alone, some in many fields. Its
// bytes were taken from the plain field-by-field writer; any faster path
// must put the same bits on the wire.
TEST(DeltaEntity, SnapshotStreamBytesAreStable)
{
	constexpr int kEntities = 64;
	constexpr int kFrames = 40;
	std::mt19937 rng(2024);
	std::vector<entityState_t> prev(kEntities);
	for (int i = 0; i < kEntities; i++) {
		prev[i] = Entity(i);
		RandomizeEntity(rng, &prev[i], 1);
	}
	const entityState_t null = Entity(0);
	const int floatRow = 5;  // pos.trBase[0]
	// The sign flip below makes sense only while this row is a float.
	ASSERT_EQ(entityStateFields[floatRow].bits, 0);

	std::vector<byte> stream;
	for (int frame = 0; frame < kFrames; frame++) {
		Msg m;
		for (int i = 0; i < kEntities; i++) {
			entityState_t next = prev[i];
			switch (rng() % 8) {
			case 0: case 1: case 2: break;
			case 3: next.origin[0] += 1.0f; break;  // not a sent field
			case 4: SetWord(&next, entityStateFields[floatRow].offset,
			                Word(&next, entityStateFields[floatRow].offset) ^ (int32_t)0x80000000); break;
			case 5: {
				const int surface = (int)(rng() % NUM_ENTITY_SURFACES);
				// The mask is 1 to 255, so the surface always changes.
				next.surfaces[surface] ^= (byte)(1 + rng() % 255);
				break;
			}
			default: RandomizeEntity(rng, &next, 1 + (int)(rng() % 12)); break;
			}
			// One entity per frame is new and one is removed. The two never coincide: their
			// indices differ by 6 * frame + 3, which is odd and so no multiple of 64.
			if (i == frame % kEntities) {
				MSG_WriteDeltaEntity(&m.msg, &null, &next, 1);  // a new entity: from the null state
			} else if (i == (frame * 7 + 3) % kEntities) {
				MSG_WriteDeltaEntity(&m.msg, &prev[i], nullptr, 0);  // removed
			} else {
				// Odd frames force the record, so unchanged entities cost 12 bits there and
				// nothing on even frames.
				MSG_WriteDeltaEntity(&m.msg, &prev[i], &next, frame & 1);
			}
			prev[i] = next;
		}
		ASSERT_EQ(m.msg.overflowed, 0);
		stream.insert(stream.end(), m.buf.begin(), m.buf.begin() + m.msg.length);
	}
	EXPECT_EQ(stream.size(), 60620u);
	// Size and checksum depend on each random draw as well as on the encoding, so adding or
	// reordering a draw above changes both.
	EXPECT_EQ(Com_BlockChecksum(stream.data(), (int)stream.size()), 3726554647u);
}
