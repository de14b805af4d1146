// Vector helpers of the speaker placement and the filters. Vectors are
// float[3]; "origin" is the point the other arguments are measured from.
#pragma once

#include "audio/al_public.h"

void _alVectorTranslate(ALfloat *dst, const ALfloat *src, const ALfloat *delta);
void _alVectorInverse(ALfloat *dst, const ALfloat *src);
void _alVectorDistance(ALfloat *dst, const ALfloat *a, const ALfloat *b);
ALfloat _alVectorMagnitude(const ALfloat *a, const ALfloat *b);
void _alVectorNormalize(ALfloat *dst, const ALfloat *src);
ALfloat _alVectorDotp(const ALfloat *origin, const ALfloat *a, const ALfloat *b);
ALint _alVectorQuadrant(const ALfloat *origin, const ALfloat *p);
// The angle between a - origin and b - origin, negative when the two lie
// on opposite sides of x = 0 (by quadrant).
ALfloat _alVectorAngleBeween(const ALfloat *origin, const ALfloat *a, const ALfloat *b);
ALfloat _alVectorIntersectAngle(const ALfloat *a, const ALfloat *b, const ALfloat *c, const ALfloat *d);
