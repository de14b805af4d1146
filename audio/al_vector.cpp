/*
 * Does float[3] arithmetic for points and directions, with no state of its own. Distances, dot
 * products and quadrants are measured from a given origin, and the signed angle is built from all
 * three. Angles are in radians.
 */
#include "audio/al_vector.h"

#include <cmath>

void _alVectorTranslate(ALfloat *dst, const ALfloat *src, const ALfloat *delta)
{
	for (int i = 0; i < 3; i++) {
		dst[i] = src[i] + delta[i];
	}
}

void _alVectorInverse(ALfloat *dst, const ALfloat *src)
{
	for (int i = 0; i < 3; i++) {
		dst[i] = -src[i];
	}
}

void _alVectorDistance(ALfloat *dst, const ALfloat *a, const ALfloat *b)
{
	for (int i = 0; i < 3; i++) {
		// Gives one absolute difference per axis, not a single length; that is _alVectorMagnitude.
		dst[i] = std::fabs(b[i] - a[i]);
	}
}

ALfloat _alVectorMagnitude(const ALfloat *a, const ALfloat *b)
{
	// Doubles keep the squares of large coordinates from overflowing a float.
	const double x = static_cast<double>(b[0]) - a[0];
	const double y = static_cast<double>(b[1]) - a[1];
	const double z = static_cast<double>(b[2]) - a[2];
	return static_cast<ALfloat>(std::sqrt(x * x + y * y + z * z));
}

void _alVectorNormalize(ALfloat *dst, const ALfloat *src)
{
	static const ALfloat origin[3] = {0, 0, 0};
	const ALfloat length = _alVectorMagnitude(origin, src);
	for (int i = 0; i < 3; i++) {
		// A zero vector stays zero instead of dividing by 0. The length is taken beforehand, so
		// dst may be src.
		dst[i] = length == 0.0f ? 0.0f : src[i] / length;
	}
}

ALfloat _alVectorDotp(const ALfloat *origin, const ALfloat *a, const ALfloat *b)
{
	ALfloat sum = (a[0] - origin[0]) * (b[0] - origin[0]);
	sum = sum + (a[1] - origin[1]) * (b[1] - origin[1]);
	sum = sum + (a[2] - origin[2]) * (b[2] - origin[2]);
	return sum;
}

// Bit 0 of the result means x > 0 and bit 1 means z < 0; y is ignored, and x = 0 counts with the
// negative side.
ALint _alVectorQuadrant(const ALfloat *origin, const ALfloat *p)
{
	const ALfloat x = p[0] - origin[0];
	const ALfloat z = p[2] - origin[2];
	if (x > 0) {
		return z >= 0 ? 1 : 3;
	}
	return z >= 0 ? 0 : 2;
}

ALfloat _alVectorAngleBeween(const ALfloat *origin, const ALfloat *a, const ALfloat *b)
{
	const ALfloat m = _alVectorMagnitude(origin, a) * _alVectorMagnitude(origin, b);
	// One of the points lies on the origin, so there is no direction to compare.
	if (m == 0.0f) {
		return 0.0f;
	}
	// Rounding lets nearly parallel vectors give a cosine just past 1.
	ALfloat cosine = _alVectorDotp(origin, a, b) / m;
	// Outside -1 to 1, acos would return NaN.
	cosine = cosine > 1.0f ? 1.0f : cosine < -1.0f ? -1.0f : cosine;
	ALfloat angle = static_cast<ALfloat>(std::acos(cosine));
	const ALint qa = _alVectorQuadrant(origin, a);
	const ALint qb = _alVectorQuadrant(origin, b);
	// These pairs share bit 0, the side of x. From a zero origin, (1, 0, 0) and (0, 0, 1) have
	// quadrants 1 and 0, so the result is -pi/2.
	const bool sameSide = qa == qb || (qa == 0 && qb == 2) || (qa == 2 && qb == 0) || (qa == 1 && qb == 3) ||
	                      (qa == 3 && qb == 1);
	return sameSide ? angle : -angle;
}

ALfloat _alVectorIntersectAngle(const ALfloat *a, const ALfloat *b, const ALfloat *c, const ALfloat *d)
{
	// With both angles positive, this is the third angle of the triangle formed by a, c and the
	// point where the lines ab and cd meet.
	return static_cast<ALfloat>(M_PI - (_alVectorAngleBeween(c, a, d) + _alVectorAngleBeween(a, b, c)));
}
