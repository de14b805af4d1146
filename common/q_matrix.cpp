// 3 x 3 rotation matrices and quaternions shared with the modules.
#include "common/q_math.h"

#include <cstring>

// Every routine here writes its result through a temporary, so an output
// may be one of the inputs.

void AxisClear(vec3_t axis[3])
{
	memcpy(axis, axisDefault, sizeof(mat3_t));
}

void AxisCopy(const vec3_t in[3], vec3_t out[3])
{
	VectorCopy(in[0], out[0]);
	VectorCopy(in[1], out[1]);
	VectorCopy(in[2], out[2]);
}

void TransposeMatrix(const mat3_t in, mat3_t out)
{
	mat3_t t;
	for (int i = 0; i < 3; i++) {
		for (int j = 0; j < 3; j++) {
			t[i][j] = in[j][i];
		}
	}
	memcpy(out, t, sizeof(t));
}

void MatrixMultiply(const mat3_t in1, const mat3_t in2, mat3_t out)
{
	mat3_t t;
	for (int i = 0; i < 3; i++) {
		for (int j = 0; j < 3; j++) {
			t[i][j] = in1[i][0] * in2[0][j] + in1[i][1] * in2[1][j] + in1[i][2] * in2[2][j];
		}
	}
	memcpy(out, t, sizeof(t));
}

void R_ConcatRotations(const mat3_t in1, const mat3_t in2, mat3_t out)
{
	MatrixMultiply(in1, in2, out);
}

void R_ConcatTransforms(const float in1[3][4], const float in2[3][4], float out[3][4])
{
	float t[3][4];
	for (int i = 0; i < 3; i++) {
		for (int j = 0; j < 4; j++) {
			t[i][j] = in1[i][0] * in2[0][j] + in1[i][1] * in2[1][j] + in1[i][2] * in2[2][j];
		}
		t[i][3] += in1[i][3];
	}
	memcpy(out, t, sizeof(t));
}

void VectorRotate(const vec3_t in, const mat3_t matrix, vec3_t out)
{
	const vec3_t t = {DotProduct(in, matrix[0]), DotProduct(in, matrix[1]), DotProduct(in, matrix[2])};
	VectorCopy(t, out);
}

void MatrixTransformVector(const vec3_t in, const mat3_t matrix, vec3_t out)
{
	vec3_t t;
	for (int i = 0; i < 3; i++) {
		t[i] = in[0] * matrix[0][i] + in[1] * matrix[1][i] + in[2] * matrix[2][i];
	}
	VectorCopy(t, out);
}

void Matrix4TransformVector(const vec3_t in, const float matrix[16], vec3_t out)
{
	vec3_t t;
	for (int i = 0; i < 3; i++) {
		t[i] = in[0] * matrix[i] + in[1] * matrix[i + 4] + in[2] * matrix[i + 8] + matrix[i + 12];
	}
	VectorCopy(t, out);
}

void AccumulateTransform(vec3_t outPos, mat3_t outAxis, const vec3_t pos, const mat3_t axis,
                         const vec3_t parentPos, const mat3_t parentAxis)
{
	MatrixMultiply(axis, parentAxis, outAxis);
	AccumulatePosition(outPos, pos, parentPos, parentAxis);
}

void AccumulatePosition(vec3_t outPos, const vec3_t pos, const vec3_t parentPos, const mat3_t parentAxis)
{
	vec3_t rotated;
	VectorRotate(pos, parentAxis, rotated);
	VectorAdd(rotated, parentPos, outPos);
}

void OrthoNormalize(mat3_t axis)
{
	VectorNormalize(axis[0]);
	CrossProduct(axis[0], axis[1], axis[2]);
	VectorNormalize(axis[2]);
	CrossProduct(axis[2], axis[0], axis[1]);
	VectorNormalize(axis[1]);
}

/*
==============================================================================

QUATERNIONS (x, y, z, w)

==============================================================================
*/

float NormalizeQuat(quat_t q)
{
	const float length = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
	if (length != 0) {
		const float ilength = 1.0f / length;
		q[0] *= ilength;
		q[1] *= ilength;
		q[2] *= ilength;
		q[3] *= ilength;
	}
	return length;
}

void QuatToMat(const quat_t q, mat3_t m)
{
	const float x = q[0], y = q[1], z = q[2], w = q[3];
	m[0][0] = 1.0f - 2.0f * (y * y + z * z);
	m[0][1] = 2.0f * (x * y - z * w);
	m[0][2] = 2.0f * (x * z + y * w);
	m[1][0] = 2.0f * (x * y + z * w);
	m[1][1] = 1.0f - 2.0f * (x * x + z * z);
	m[1][2] = 2.0f * (y * z - x * w);
	m[2][0] = 2.0f * (x * z - y * w);
	m[2][1] = 2.0f * (y * z + x * w);
	m[2][2] = 1.0f - 2.0f * (x * x + y * y);
}

void MatToQuat(const mat3_t m, quat_t q)
{
	const float trace = m[0][0] + m[1][1] + m[2][2];
	if (trace > 0.0f) {
		const float s = std::sqrt(trace + 1.0f);
		const float k = 0.5f / s;
		q[3] = s * 0.5f;
		q[0] = (m[2][1] - m[1][2]) * k;
		q[1] = (m[0][2] - m[2][0]) * k;
		q[2] = (m[1][0] - m[0][1]) * k;
		return;
	}

	// Start from the largest diagonal element, which keeps s well away from 0.
	static const int next[3] = {1, 2, 0};
	int i = m[1][1] > m[0][0] ? 1 : 0;
	if (m[2][2] > m[i][i]) {
		i = 2;
	}
	const int j = next[i];
	const int k = next[j];
	const float s = std::sqrt(m[i][i] - (m[j][j] + m[k][k]) + 1.0f);
	const float f = 0.5f / s;
	q[i] = s * 0.5f;
	q[3] = (m[k][j] - m[j][k]) * f;
	q[j] = (m[j][i] + m[i][j]) * f;
	q[k] = (m[k][i] + m[i][k]) * f;
}

void EulerToQuat(const vec3_t angles, quat_t q)
{
	if (angles[0] == 0 && angles[1] == 0 && angles[2] == 0) {
		q[0] = q[1] = q[2] = 0;
		q[3] = 1;
		return;
	}
	mat3_t axis;
	AnglesToAxis(angles, axis);
	MatToQuat(axis, q);
}

void SlerpQuaternion(const quat_t from, const quat_t to, float t, quat_t out)
{
	quat_t target;
	float cosom = from[0] * to[0] + from[1] * to[1] + from[2] * to[2] + from[3] * to[3];
	if (cosom < 0.0f) {
		// The other hemisphere's copy of the same rotation takes the short way.
		cosom = -cosom;
		for (int i = 0; i < 4; i++) {
			target[i] = -to[i];
		}
	} else {
		if (from[0] == to[0] && from[1] == to[1] && from[2] == to[2] && from[3] == to[3]) {
			memmove(out, to, sizeof(quat_t));
			return;
		}
		memcpy(target, to, sizeof(target));
	}

	float scale0, scale1;
	if (1.0f - cosom > 0.000001f) {
		const float omega = std::atan2(std::sqrt(1.0f - cosom * cosom), cosom);
		const float sinom = std::sin(omega);
		scale0 = std::sin((1.0f - t) * omega) / sinom;
		scale1 = std::sin(t * omega) / sinom;
	} else {
		// Too close for the sine weights to be accurate.
		scale0 = 1.0f - t;
		scale1 = t;
	}
	quat_t result;
	for (int i = 0; i < 4; i++) {
		result[i] = scale0 * from[i] + scale1 * target[i];
	}
	memcpy(out, result, sizeof(result));
}

void MultQuat(const float a[4], const float b[4], float out[4])
{
	const float r[4] = {
	    a[0] * b[0] - a[1] * b[1] - a[2] * b[2] - a[3] * b[3],
	    a[0] * b[1] + a[1] * b[0] + a[2] * b[3] - a[3] * b[2],
	    a[0] * b[2] - a[1] * b[3] + a[2] * b[0] + a[3] * b[1],
	    a[0] * b[3] + a[1] * b[2] - a[2] * b[1] + a[3] * b[0],
	};
	memcpy(out, r, sizeof(r));
}

void RotateAxis(const vec3_t axis, float degrees, quat_t q)
{
	const float half = degrees * (float)(M_PI / 360.0);
	const float s = std::sin(half);
	q[0] = axis[0] * s;
	q[1] = axis[1] * s;
	q[2] = axis[2] * s;
	q[3] = std::cos(half);
}
