#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "common/common.h"
#include "common/msg.h"

namespace {

std::string captured;
void Capture(const char *text) { captured += text; }

struct PrintCapture {
	PrintCapture() { captured.clear(); Com_SetPrintHook(Capture); }
	~PrintCapture() { Com_SetPrintHook(nullptr); }
};

// A message over its own buffer, pre-filled with a marker so that bytes the
// writer skips or never touches are visible.
struct Msg {
	std::vector<byte> buf;
	msg_t msg;
	explicit Msg(int size = 64, byte fill = 0xEE) : buf(size, fill) { MSG_Init(&msg, buf.data(), size); }
	std::vector<byte> bytes() const { return std::vector<byte>(buf.begin(), buf.begin() + msg.length); }
};

}  // namespace

TEST(MsgBits, LeastSignificantBitFirstAcrossBytes)
{
	Msg m;
	MSG_WriteBits(&m.msg, 5, 3);
	MSG_WriteBits(&m.msg, 0xAB, 8);
	EXPECT_EQ(m.bytes(), (std::vector<byte>{0x5D, 0x05}));
	EXPECT_EQ(m.msg.bitpos, 3);
	EXPECT_EQ(MSG_WriteBitCount(&m.msg), 11);

	MSG_BeginReading(&m.msg);
	EXPECT_EQ(MSG_ReadBits(&m.msg, 3), 5);
	EXPECT_EQ(MSG_ReadBits(&m.msg, 8), 0xAB);
	EXPECT_EQ(m.msg.overflowed, 0);
}

TEST(MsgBits, RandomFieldsRoundTripAtEveryAlignment)
{
	std::mt19937 rng(1234);
	const int widths[] = {1, 2, 7, 8, 9, 13, 16, 17, 31, 32, -1, -2, -8, -13, -16, -31};
	std::vector<std::pair<int, int>> fields;
	std::vector<byte> buf(4096);
	msg_t msg;
	MSG_Init(&msg, buf.data(), (int)buf.size());
	for (int i = 0; i < 600; i++) {
		const int bits = widths[rng() % std::size(widths)];
		const int n = bits < 0 ? -bits : bits;
		uint32_t v = rng();
		if (n < 32) {
			v &= (1u << n) - 1;
		}
		int value = (int)v;
		if (bits < 0 && (v & (1u << (n - 1)))) {
			value = (int)(v | ~((1u << n) - 1));  // sign-extend into the signed range
		}
		fields.push_back({value, bits});
		MSG_WriteBits(&msg, value, bits);
	}
	ASSERT_EQ(msg.overflowed, 0);
	MSG_BeginReading(&msg);
	for (const auto &[value, bits] : fields) {
		ASSERT_EQ(MSG_ReadBits(&msg, bits), value) << "bits " << bits;
	}
	EXPECT_EQ(msg.readpos, msg.length);
	EXPECT_EQ(msg.overflowed, 0);
}

TEST(MsgBits, OutOfRangeValuesAreCountedAndCut)
{
	Msg m;
	const int before = overflows;
	MSG_WriteBits(&m.msg, 300, 8);   // too wide
	MSG_WriteBits(&m.msg, -1, 4);    // negative in an unsigned field
	MSG_WriteBits(&m.msg, 8, -4);    // above 7
	MSG_WriteBits(&m.msg, -8, -4);   // fits
	MSG_WriteBits(&m.msg, -1, 32);   // a 32-bit field takes anything
	EXPECT_EQ(overflows - before, 3);
	MSG_BeginReading(&m.msg);
	EXPECT_EQ(MSG_ReadBits(&m.msg, 8), 300 & 255);
	EXPECT_EQ(MSG_ReadBits(&m.msg, 4), 15);
	EXPECT_EQ(MSG_ReadBits(&m.msg, -4), -8);
}

TEST(MsgBits, BadWidthIsADropError)
{
	Msg m;
	for (int bits : {0, 33, -32}) {
		EXPECT_THROW(MSG_WriteBits(&m.msg, 0, bits), comError_t) << bits;
		EXPECT_THROW(MSG_ReadBits(&m.msg, bits), comError_t) << bits;
	}
}

TEST(MsgBits, WriteNeedsFourBytesOfRoom)
{
	Msg m(8);
	m.msg.length = 4;  // 4 left: written
	MSG_WriteBits(&m.msg, 0x12345678, 32);
	EXPECT_EQ(m.msg.length, 8);
	EXPECT_EQ(m.msg.overflowed, 0);

	Msg n(8);
	n.msg.length = 5;  // 3 left: refused
	MSG_WriteBits(&n.msg, 1, 1);
	EXPECT_EQ(n.msg.length, 5);
	EXPECT_EQ(n.msg.overflowed, 1);
	EXPECT_EQ(n.buf[5], 0xEE);
}

TEST(MsgBits, ReadingPastTheEndGivesZerosAndMarksOverflow)
{
	Msg m;
	MSG_WriteBits(&m.msg, 0x7F, 7);
	m.buf[1] = 0xFF;  // beyond length: must never be read
	MSG_BeginReading(&m.msg);
	EXPECT_EQ(MSG_ReadBits(&m.msg, 12), 0x7F);  // the missing 5 bits are zeros
	EXPECT_EQ(m.msg.overflowed, 1);
	EXPECT_EQ(m.msg.readpos, 1);
	EXPECT_EQ(MSG_ReadBits(&m.msg, -16), 0);
	EXPECT_EQ(m.msg.readpos, 1);

	// A length that claims more than the buffer holds is bounded by maxsize.
	Msg big(4);
	big.msg.length = 1000;
	MSG_BeginReading(&big.msg);
	EXPECT_EQ(MSG_ReadBits(&big.msg, 32), (int)0xEEEEEEEE);
	EXPECT_EQ(MSG_ReadBits(&big.msg, 8), 0);
	EXPECT_EQ(big.msg.overflowed, 1);
}

TEST(MsgBytes, ReadersReturnMinusOneWithoutMovingAtTheEnd)
{
	Msg m;
	MSG_WriteByte(&m.msg, 200);
	MSG_BeginReading(&m.msg);
	EXPECT_EQ(MSG_ReadShort(&m.msg), -1);
	EXPECT_EQ(MSG_ReadLong(&m.msg), -1);
	EXPECT_EQ(MSG_ReadFloat(&m.msg), -1.0f);
	EXPECT_EQ(m.msg.readpos, 0);
	EXPECT_EQ(MSG_ReadChar(&m.msg), 200 - 256);
	EXPECT_EQ(MSG_ReadByte(&m.msg), -1);
	EXPECT_EQ(MSG_ReadChar(&m.msg), -1);
	EXPECT_EQ(m.msg.readpos, 1);
	EXPECT_EQ(m.msg.overflowed, 0);
}

TEST(MsgBytes, SignExtensionAndFloats)
{
	Msg m;
	MSG_WriteShort(&m.msg, 0xFFFE);
	MSG_WriteLong(&m.msg, -123456);
	MSG_WriteFloat(&m.msg, -2.5f);
	MSG_BeginReading(&m.msg);
	EXPECT_EQ(MSG_ReadShort(&m.msg), -2);
	EXPECT_EQ(MSG_ReadLong(&m.msg), -123456);
	EXPECT_EQ(MSG_ReadFloat(&m.msg), -2.5f);
}

TEST(MsgBytes, Angles)
{
	Msg m;
	MSG_WriteAngle16(&m.msg, 90.0f);
	MSG_WriteShort(&m.msg, 49152);
	MSG_WriteAngle(&m.msg, 90.0f);
	MSG_WriteAngle(&m.msg, -90.0f);
	// Out-of-range and NaN angles must not reach an undefined conversion.
	MSG_WriteAngle(&m.msg, 1e30f);
	MSG_WriteAngle16(&m.msg, NAN);
	MSG_BeginReading(&m.msg);
	EXPECT_EQ(MSG_ReadShort(&m.msg), 16384);
	EXPECT_EQ(MSG_ReadAngle16(&m.msg), -90.0f);
	EXPECT_EQ(MSG_ReadByte(&m.msg), 64);
	EXPECT_EQ(MSG_ReadByte(&m.msg), 192);
	EXPECT_EQ(MSG_ReadByte(&m.msg), 0);
	EXPECT_EQ(MSG_ReadShort(&m.msg), 0);
}

TEST(MsgAlign, StringAfterBitsSkipsOneByte)
{
	Msg m;
	MSG_WriteBits(&m.msg, 5, 3);
	MSG_WriteString(&m.msg, "hi");
	// Byte 0 holds the bits, byte 1 is skipped, the string starts at 2.
	ASSERT_EQ(m.msg.length, 5);
	EXPECT_EQ(m.buf[2], 'h');
	EXPECT_EQ(m.buf[4], 0);
	MSG_WriteByte(&m.msg, 7);  // aligned again: nothing skipped

	MSG_BeginReading(&m.msg);
	EXPECT_EQ(MSG_ReadBits(&m.msg, 3), 5);
	EXPECT_STREQ(MSG_ReadString(&m.msg), "hi");
	EXPECT_EQ(MSG_ReadByte(&m.msg), 7);

	Msg d;
	MSG_WriteBits(&d.msg, 1, 1);
	const byte raw[] = {1, 2, 3};
	MSG_WriteData(&d.msg, raw, 3);
	byte out[4] = {};
	MSG_BeginReading(&d.msg);
	MSG_ReadBits(&d.msg, 1);
	MSG_ReadData(&d.msg, out, 4);
	EXPECT_EQ(out[0], 1);
	EXPECT_EQ(out[2], 3);
	EXPECT_EQ(out[3], 0xFF);  // past the end: the low byte of -1
}

TEST(MsgStrings, WriteRules)
{
	PrintCapture pc;
	struct Case {
		const char *in;
		std::string wire;  // bytes sent, without the terminator
	};
	const std::string longText(MAX_STRING_CHARS, 'x');
	const std::string maxText(MAX_STRING_CHARS - 1, 'x');
	const Case cases[] = {
		{nullptr, ""},
		{"", ""},
		{"caf\xC3\xA9", "caf.."},
		{longText.c_str(), ""},
		{maxText.c_str(), maxText},
	};
	for (const Case &c : cases) {
		std::vector<byte> buf(2048);
		msg_t msg;
		MSG_Init(&msg, buf.data(), (int)buf.size());
		MSG_WriteString(&msg, c.in);
		ASSERT_EQ(msg.length, (int)c.wire.size() + 1);
		EXPECT_EQ(std::string((const char *)buf.data()), c.wire);
	}
	EXPECT_EQ(captured, "MSG_WriteString: MAX_STRING_CHARS");
}

TEST(MsgStrings, ReadRules)
{
	Msg m(4096);
	MSG_WriteData(&m.msg, "100%\0", 5);
	MSG_WriteData(&m.msg, "line one\nline two", 17);  // no terminator: the end stops it
	MSG_BeginReading(&m.msg);
	EXPECT_STREQ(MSG_ReadString(&m.msg), "100.");
	EXPECT_STREQ(MSG_ReadStringLine(&m.msg), "line one");
	EXPECT_STREQ(MSG_ReadString(&m.msg), "line two");
	EXPECT_STREQ(MSG_ReadString(&m.msg), "");

	// A string without end is cut at 1023 characters; the rest stays unread.
	Msg l(4096);
	const std::string text(1500, 'a');
	MSG_WriteData(&l.msg, text.c_str(), (int)text.size());
	MSG_BeginReading(&l.msg);
	EXPECT_EQ(strlen(MSG_ReadString(&l.msg)), 1023u);
	EXPECT_EQ(l.msg.readpos, 1023);

	// The longest string a writer sends is read whole with its terminator,
	// so the byte after it is the next thing read.
	char *(*const readers[])(msg_t *) = {MSG_ReadString, MSG_ReadStringLine};
	for (auto read : readers) {
		Msg f(4096);
		const std::string longest(MAX_STRING_CHARS - 1, 'b');
		MSG_WriteString(&f.msg, longest.c_str());
		MSG_WriteByte(&f.msg, 7);
		MSG_BeginReading(&f.msg);
		EXPECT_EQ(read(&f.msg), longest);
		EXPECT_EQ(MSG_ReadByte(&f.msg), 7);
	}
}

TEST(MsgSpace, OverflowRules)
{
	PrintCapture pc;
	Msg m(8);
	m.msg.allowoverflow = 1;
	MSG_WriteData(&m.msg, "abcdef", 6);
	MSG_WriteData(&m.msg, "xyz", 3);
	EXPECT_EQ(m.msg.overflowed, 1);
	EXPECT_EQ(m.msg.length, 3);  // emptied, then the new data
	EXPECT_EQ(captured, "MSG_GetSpace: overflow\n");

	MSG_Clear(&m.msg);
	EXPECT_EQ(m.msg.overflowed, 0);
	EXPECT_EQ(m.msg.allowoverflow, 1);
	EXPECT_EXIT(MSG_GetSpace(&m.msg, 9), testing::ExitedWithCode(1), "MSG_GetSpace: 9 is > full buffer size");
	m.msg.allowoverflow = 0;
	EXPECT_EXIT(MSG_GetSpace(&m.msg, 9), testing::ExitedWithCode(1), "overflow without allowoverflow set");
}
