#pragma once
// Vector, angle, plane, bounds, matrix, quaternion, random and noise
// helpers shared by the engine and both game modules. Angles are degrees
// unless a name says otherwise; angle triples are (pitch, yaw, roll).
#include "common/q_shared.h"

#ifndef M_PI
#define M_PI 3.14159265358979323846
#endif

#define PITCH 0  // up / down
#define YAW 1    // left / right
#define ROLL 2   // tilt about the view direction

// Rows of a matrix built from angles: forward, left (not right) and up.
typedef vec_t mat3_t[3][3];
// x, y, z, w: the scalar comes last everywhere except in MultQuat.
typedef vec_t quat_t[4];

// Axial plane types; anything else is non-axial.
#define PLANE_X 0
#define PLANE_Y 1
#define PLANE_Z 2
#define PLANE_NON_AXIAL 3

typedef struct plane_s {
	vec3_t normal;
	float dist;
	byte type;      // PLANE_X .. PLANE_NON_AXIAL
	byte signbits;  // bit i set when normal[i] is negative
	byte pad[2];
} plane_t;
static_assert(sizeof(plane_t) == 20, "plane_t is shared with the modules and map loaders");

#define NUMVERTEXNORMALS 162  // entries of the one-byte direction code table

Q_EXPORT const vec3_t vec3_origin;
Q_EXPORT const mat3_t axisDefault;

// The engine's one random source. Everything that would call the system
// library's rand() calls Q_SysRand(), so a test can script the sequence.
typedef int (*qRandSource_t)(void);
Q_EXPORT int Q_SysRand(void);
Q_EXPORT void Q_SetRandSource(qRandSource_t source);  // NULL restores rand()

// Caller-owned linear congruential generator.
Q_EXPORT int Q_rand(int *seed);
Q_EXPORT float Q_random(int *seed);
Q_EXPORT float Q_crandom(int *seed);
Q_EXPORT float grandom(void);
Q_EXPORT float erandom(float mean);

Q_EXPORT signed char ClampChar(int i);
Q_EXPORT signed short ClampShort(int i);

// Directions and colours.
Q_EXPORT int DirToByte(const vec3_t dir);
Q_EXPORT void ByteToDir(int b, vec3_t dir);
Q_EXPORT unsigned short NormalToLatLong(const vec3_t normal);
Q_EXPORT unsigned ColorBytes3(float r, float g, float b);
Q_EXPORT unsigned ColorBytes4(float r, float g, float b, float a);
Q_EXPORT float NormalizeColor(const vec3_t in, vec3_t out);

// Vectors.
Q_EXPORT vec_t VectorNormalize(vec3_t v);
Q_EXPORT vec_t VectorNormalize2(const vec3_t v, vec3_t out);
Q_EXPORT void VectorNormalizeFast(vec3_t v);
Q_EXPORT float Q_rsqrt(float number);
Q_EXPORT float Q_fabs(float f);
Q_EXPORT int VectorCompare(const vec3_t v1, const vec3_t v2);
Q_EXPORT vec_t VectorLength(const vec3_t v);
Q_EXPORT vec_t Distance(const vec3_t p1, const vec3_t p2);
Q_EXPORT vec_t DistanceSquared(const vec3_t p1, const vec3_t p2);
Q_EXPORT void VectorInverse(vec3_t v);
Q_EXPORT void CrossProduct(const vec3_t v1, const vec3_t v2, vec3_t cross);
Q_EXPORT void Vector4Scale(const vec4_t in, vec_t scale, vec4_t out);
Q_EXPORT vec_t _DotProduct(const vec3_t v1, const vec3_t v2);
Q_EXPORT void _VectorSubtract(const vec3_t a, const vec3_t b, vec3_t out);
Q_EXPORT void _VectorAdd(const vec3_t a, const vec3_t b, vec3_t out);
Q_EXPORT void _VectorCopy(const vec3_t in, vec3_t out);
Q_EXPORT void _VectorScale(const vec3_t in, vec_t scale, vec3_t out);
Q_EXPORT void _VectorMA(const vec3_t v, float scale, const vec3_t b, vec3_t out);
Q_EXPORT int Q_log2(int val);
Q_EXPORT void PerpendicularVector(vec3_t dst, const vec3_t src);
Q_EXPORT void ProjectPointOnPlane(vec3_t dst, const vec3_t p, const vec3_t normal);
Q_EXPORT void MakeNormalVectors(const vec3_t forward, vec3_t right, vec3_t up);
Q_EXPORT void RotatePointAroundVector(vec3_t dst, const vec3_t dir, const vec3_t point, float degrees);
Q_EXPORT void RotateAroundDirection(vec3_t axis[3], float yaw);

// Angles.
Q_EXPORT void vectoangles(const vec3_t value, vec3_t angles);
Q_EXPORT float vectoyaw(const vec3_t vec);
Q_EXPORT void AngleVectors(const vec3_t angles, vec3_t forward, vec3_t left, vec3_t up);
Q_EXPORT void AnglesToAxis(const vec3_t angles, vec3_t axis[3]);
Q_EXPORT float AngleMod(float a);
Q_EXPORT float AngleNormalize360(float a);
Q_EXPORT float anglemod(float a);
Q_EXPORT float AngleNormalize180(float a);
Q_EXPORT float angledist(float a);
Q_EXPORT float AngleDelta(float a1, float a2);
Q_EXPORT void AnglesDelta(const vec3_t a1, const vec3_t a2, vec3_t out);
Q_EXPORT float AngleSubtract(float a1, float a2);
Q_EXPORT void AnglesSubtract(const vec3_t v1, const vec3_t v2, vec3_t out);
Q_EXPORT float LerpAngle(float from, float to, float frac);
Q_EXPORT float LerpAngleFromCurrent(float from, float to, float current, float frac);
Q_EXPORT void MatrixToEulerAngles(const mat3_t mat, vec3_t angles);

// Planes and bounds.
Q_EXPORT int PlaneFromPoints(vec4_t plane, const vec3_t a, const vec3_t b, const vec3_t c);
Q_EXPORT int PlaneTypeForNormal(const vec3_t normal);
Q_EXPORT void SetPlaneSignbits(plane_t *plane);
Q_EXPORT int BoxOnPlaneSide(const vec3_t emins, const vec3_t emaxs, const plane_t *p);
Q_EXPORT int BoxOnPlaneSide2(const vec3_t emins, const vec3_t emaxs, const vec4_t plane);
Q_EXPORT float RadiusFromBounds(const vec3_t mins, const vec3_t maxs);
Q_EXPORT void ClearBounds(vec3_t mins, vec3_t maxs);
Q_EXPORT int BoundsClear(const vec3_t mins, const vec3_t maxs);
Q_EXPORT void AddPointToBounds(const vec3_t v, vec3_t mins, vec3_t maxs);
Q_EXPORT void CalculateRotatedBounds(const vec3_t angles, vec3_t mins, vec3_t maxs);
Q_EXPORT void CalculateRotatedBounds2(const mat3_t axis, vec3_t mins, vec3_t maxs);
Q_EXPORT int BoundingBoxToInteger(const vec3_t mins, const vec3_t maxs);
Q_EXPORT void IntegerToBoundingBox(int num, vec3_t mins, vec3_t maxs);

// Matrices: three rows of three; R_ConcatTransforms works on 3 x 4.
Q_EXPORT void AxisClear(vec3_t axis[3]);
Q_EXPORT void AxisCopy(const vec3_t in[3], vec3_t out[3]);
Q_EXPORT void TransposeMatrix(const mat3_t in, mat3_t out);
Q_EXPORT void MatrixMultiply(const mat3_t in1, const mat3_t in2, mat3_t out);
Q_EXPORT void R_ConcatRotations(const mat3_t in1, const mat3_t in2, mat3_t out);
Q_EXPORT void R_ConcatTransforms(const float in1[3][4], const float in2[3][4], float out[3][4]);
Q_EXPORT void VectorRotate(const vec3_t in, const mat3_t matrix, vec3_t out);
Q_EXPORT void MatrixTransformVector(const vec3_t in, const mat3_t matrix, vec3_t out);
Q_EXPORT void Matrix4TransformVector(const vec3_t in, const float matrix[16], vec3_t out);
Q_EXPORT void AccumulateTransform(vec3_t outPos, mat3_t outAxis, const vec3_t pos, const mat3_t axis,
                                  const vec3_t parentPos, const mat3_t parentAxis);
Q_EXPORT void AccumulatePosition(vec3_t outPos, const vec3_t pos, const vec3_t parentPos, const mat3_t parentAxis);
Q_EXPORT void OrthoNormalize(mat3_t axis);

// Quaternions.
Q_EXPORT float NormalizeQuat(quat_t q);
Q_EXPORT void QuatToMat(const quat_t q, mat3_t m);
Q_EXPORT void MatToQuat(const mat3_t m, quat_t q);
Q_EXPORT void EulerToQuat(const vec3_t angles, quat_t q);
Q_EXPORT void SlerpQuaternion(const quat_t from, const quat_t to, float t, quat_t out);
Q_EXPORT void MultQuat(const float a[4], const float b[4], float out[4]);  // scalar first
Q_EXPORT void RotateAxis(const vec3_t axis, float degrees, quat_t q);

// Gradient noise and shaping curves.
Q_EXPORT float noise(const float *vec, int dims);
Q_EXPORT float noise1(float arg);
Q_EXPORT float noise2(const float vec[2]);
Q_EXPORT float noise3(const float vec[3]);
Q_EXPORT float turbulence(const float v[3], float freq);
Q_EXPORT float bias(float t, float b);
Q_EXPORT float gain(float t, float g);

// Three floats with value semantics, for the framework and its users.
class Vector {
public:
	float x, y, z;

	Vector() : x(0), y(0), z(0) {}
	Vector(float ix, float iy, float iz) : x(ix), y(iy), z(iz) {}
	explicit Vector(const vec3_t v) : x(v[0]), y(v[1]), z(v[2]) {}
	explicit Vector(const char *text);  // "%f %f %f"; missing numbers stay 0

	// Indexing goes through these, so a Vector passes wherever a vec3_t does.
	operator float *() { return &x; }
	operator const float *() const { return &x; }
	void copyTo(vec3_t out) const { out[0] = x; out[1] = y; out[2] = z; }

	Vector operator+(const Vector &b) const { return Vector(x + b.x, y + b.y, z + b.z); }
	Vector operator-(const Vector &b) const { return Vector(x - b.x, y - b.y, z - b.z); }
	Vector operator-() const { return Vector(-x, -y, -z); }
	Vector operator*(float s) const { return Vector(x * s, y * s, z * s); }
	Vector operator/(float s) const { return Vector(x / s, y / s, z / s); }
	Vector &operator+=(const Vector &b) { x += b.x; y += b.y; z += b.z; return *this; }
	Vector &operator-=(const Vector &b) { x -= b.x; y -= b.y; z -= b.z; return *this; }
	Vector &operator*=(float s) { x *= s; y *= s; z *= s; return *this; }
	Vector &operator/=(float s) { x /= s; y /= s; z /= s; return *this; }
	bool operator==(const Vector &b) const { return x == b.x && y == b.y && z == b.z; }
	bool operator!=(const Vector &b) const { return !(*this == b); }

	float lengthSquared() const { return x * x + y * y + z * z; }
	float length() const { return std::sqrt(lengthSquared()); }
	// Unit length in place; returns the former length (a zero vector stays zero).
	float normalize()
	{
		const float len = length();
		if (len != 0) {
			const float inv = 1.0f / len;
			x *= inv;
			y *= inv;
			z *= inv;
		}
		return len;
	}
};
static_assert(sizeof(Vector) == 12, "Vector is three packed floats");

inline Vector operator*(float s, const Vector &v) { return v * s; }

extern Vector vec_zero;
