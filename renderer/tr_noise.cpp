// The noise behind re.NoiseGet4f, the noise colour wave and the normal
// deform: a value lattice in four dimensions, interpolated linearly.
#include <cmath>
#include <cstdlib>

#include "renderer/tr_local.h"

namespace {

constexpr int NOISE_SIZE = 256;
constexpr int NOISE_MASK = NOISE_SIZE - 1;

float noiseValues[NOISE_SIZE];
int noisePerm[NOISE_SIZE];

int R_NoisePerm(int x)
{
	return noisePerm[x & NOISE_MASK];
}

float R_NoiseLerp(float a, float b, float w)
{
	return a * (1 - w) + b * w;
}

// The integer part of a coordinate modulo the lattice period (all the
// lattice reads), so that a huge coordinate cannot overflow an int.
int R_NoiseFloor(float v, float *frac)
{
	const float f = std::floor(v);
	if (!(f == f) || f >= 9.2e18f || f < -9.2e18f) {
		*frac = 0;
		return 0;
	}
	*frac = v - f;
	return (int)((int64_t)f & NOISE_MASK);
}

}  // namespace

void R_NoiseInit(void)
{
	// The platform generator itself, not the engine's replaceable source:
	// the noise must be the same on every run.
	srand(1001);
	for (int i = 0; i < NOISE_SIZE; i++) {
		noiseValues[i] = (float)rand() * (1.0f / 2147483648.0f) * 2.0f - 1.0f;
		noisePerm[i] = (int)((float)rand() * 255.0f * (1.0f / 2147483648.0f));
	}
}

float R_NoiseLatticeValue(int x, int y, int z, int t)
{
	return noiseValues[R_NoisePerm(x + R_NoisePerm(y + R_NoisePerm(z + R_NoisePerm(t))))];
}

float R_NoiseGet4f(float x, float y, float z, float t)
{
	float fx, fy, fz, ft;
	const int ix = R_NoiseFloor(x, &fx), iy = R_NoiseFloor(y, &fy), iz = R_NoiseFloor(z, &fz);
	const int it = R_NoiseFloor(t, &ft);
	float layer[2];
	for (int l = 0; l < 2; l++) {
		float alongZ[2];
		for (int k = 0; k < 2; k++) {
			float alongY[2];
			for (int j = 0; j < 2; j++) {
				const float a = R_NoiseLatticeValue(ix, iy + j, iz + k, it + l);
				const float b = R_NoiseLatticeValue(ix + 1, iy + j, iz + k, it + l);
				alongY[j] = R_NoiseLerp(a, b, fx);
			}
			alongZ[k] = R_NoiseLerp(alongY[0], alongY[1], fy);
		}
		layer[l] = R_NoiseLerp(alongZ[0], alongZ[1], fz);
	}
	return layer[0] * (1 - ft) + layer[1] * ft;
}

float RE_NoiseGet4f(float x, float y, float z, float t)
{
	return R_NoiseGet4f(x, y, z, t);
}
