// Lattice gradient noise, turbulence and the bias and gain shaping curves.
#include "common/q_math.h"

#include <cstdint>

#define B 0x100
#define BM 0xFF
#define N 0x1000

static int p[B + B + 2];
static float g3[B + B + 2][3];
static float g2[B + B + 2][2];
static float g1[B + B + 2];
static int start = 1;

static float RandomGradient(void)
{
	return (float)((Q_SysRand() % (B + B)) - B) / B;
}

// A zero vector (possible with a scripted random source) stays zero rather
// than turning into NaN.
static void Normalize2(float v[2])
{
	const float s = std::sqrt(v[0] * v[0] + v[1] * v[1]);
	if (s != 0) {
		v[0] /= s;
		v[1] /= s;
	}
}

static void Normalize3(float v[3])
{
	const float s = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
	if (s != 0) {
		v[0] /= s;
		v[1] /= s;
		v[2] /= s;
	}
}

static void NoiseInit(void)
{
	int i;
	for (i = 0; i < B; i++) {
		p[i] = i;
		g1[i] = RandomGradient();
		for (int j = 0; j < 2; j++) {
			g2[i][j] = RandomGradient();
		}
		Normalize2(g2[i]);
		for (int j = 0; j < 3; j++) {
			g3[i][j] = RandomGradient();
		}
		Normalize3(g3[i]);
	}
	while (--i) {
		const int j = Q_SysRand() % B;
		const int k = p[i];
		p[i] = p[j];
		p[j] = k;
	}
	for (i = 0; i < B + 2; i++) {
		p[B + i] = p[i];
		g1[B + i] = g1[i];
		for (int j = 0; j < 2; j++) {
			g2[B + i][j] = g2[i][j];
		}
		for (int j = 0; j < 3; j++) {
			g3[B + i][j] = g3[i][j];
		}
	}
}

static float SCurve(float t)
{
	return t * t * (3.0f - 2.0f * t);
}

static float Lerp(float t, float a, float b)
{
	return a + t * (b - a);
}

// The lattice cell of one coordinate and the offsets into it. The cast is
// made through a wide type so that a far-off coordinate stays defined.
static void Setup(float coord, int &b0, int &b1, float &r0, float &r1)
{
	const float t = coord + N;
	int64_t whole = 0;
	if (t > -9.0e18f && t < 9.0e18f) {
		whole = (int64_t)t;
	}
	b0 = (int)(whole & BM);
	b1 = (b0 + 1) & BM;
	r0 = t - (float)whole;
	r1 = r0 - 1.0f;
}

float noise1(float arg)
{
	if (start) {
		start = 0;
		NoiseInit();
	}
	int bx0, bx1;
	float rx0, rx1;
	Setup(arg, bx0, bx1, rx0, rx1);
	const float sx = SCurve(rx0);
	const float u = rx0 * g1[p[bx0]];
	const float v = rx1 * g1[p[bx1]];
	return Lerp(sx, u, v);
}

float noise2(const float vec[2])
{
	if (start) {
		start = 0;
		NoiseInit();
	}
	int bx0, bx1, by0, by1;
	float rx0, rx1, ry0, ry1;
	Setup(vec[0], bx0, bx1, rx0, rx1);
	Setup(vec[1], by0, by1, ry0, ry1);

	const int i = p[bx0];
	const int j = p[bx1];
	const int b00 = p[i + by0];
	const int b10 = p[j + by0];
	const int b01 = p[i + by1];
	const int b11 = p[j + by1];

	const float sx = SCurve(rx0);
	const float sy = SCurve(ry0);

	const float *q = g2[b00];
	float u = rx0 * q[0] + ry0 * q[1];
	q = g2[b10];
	float v = rx1 * q[0] + ry0 * q[1];
	const float a = Lerp(sx, u, v);

	q = g2[b01];
	u = rx0 * q[0] + ry1 * q[1];
	q = g2[b11];
	v = rx1 * q[0] + ry1 * q[1];
	const float b = Lerp(sx, u, v);

	return Lerp(sy, a, b);
}

float noise3(const float vec[3])
{
	if (start) {
		start = 0;
		NoiseInit();
	}
	int bx0, bx1, by0, by1, bz0, bz1;
	float rx0, rx1, ry0, ry1, rz0, rz1;
	Setup(vec[0], bx0, bx1, rx0, rx1);
	Setup(vec[1], by0, by1, ry0, ry1);
	Setup(vec[2], bz0, bz1, rz0, rz1);

	const int i = p[bx0];
	const int j = p[bx1];
	const int b00 = p[i + by0];
	const int b10 = p[j + by0];
	const int b01 = p[i + by1];
	const int b11 = p[j + by1];

	const float t = SCurve(rx0);
	const float sy = SCurve(ry0);
	const float sz = SCurve(rz0);

	auto at3 = [](const float *q, float rx, float ry, float rz) { return rx * q[0] + ry * q[1] + rz * q[2]; };

	float u = at3(g3[b00 + bz0], rx0, ry0, rz0);
	float v = at3(g3[b10 + bz0], rx1, ry0, rz0);
	float a = Lerp(t, u, v);
	u = at3(g3[b01 + bz0], rx0, ry1, rz0);
	v = at3(g3[b11 + bz0], rx1, ry1, rz0);
	float b = Lerp(t, u, v);
	const float c = Lerp(sy, a, b);

	u = at3(g3[b00 + bz1], rx0, ry0, rz1);
	v = at3(g3[b10 + bz1], rx1, ry0, rz1);
	a = Lerp(t, u, v);
	u = at3(g3[b01 + bz1], rx0, ry1, rz1);
	v = at3(g3[b11 + bz1], rx1, ry1, rz1);
	b = Lerp(t, u, v);
	const float d = Lerp(sy, a, b);

	return Lerp(sz, c, d);
}

float noise(const float *vec, int dims)
{
	switch (dims) {
	case 0:
		return 0;
	case 1:
		return noise1(vec[0]);
	case 2:
		return noise2(vec);
	default:
		return noise3(vec);
	}
}

float turbulence(const float v[3], float freq)
{
	// An infinite frequency would never halve below 1.
	if (!(freq < INFINITY)) {
		return 0;
	}
	float t = 0;
	for (; freq >= 1.0f; freq /= 2) {
		const float vec[3] = {freq * v[0], freq * v[1], freq * v[2]};
		t += std::fabs(noise3(vec)) / freq;
	}
	return t;
}

float bias(float t, float b)
{
	return std::pow(t, std::log(b) / std::log(0.5f));
}

float gain(float t, float g)
{
	if (t < 0.001f) {
		return 0;
	}
	if (t > 0.999f) {
		return 1;
	}
	const float power = std::log(1.0f - g) / std::log(0.5f);
	if (t < 0.5f) {
		return std::pow(2.0f * t, power) / 2.0f;
	}
	return 1.0f - std::pow(2.0f * (1.0f - t), power) / 2.0f;
}
