// Parametric trajectories: where an entity is and how fast it moves at a
// time, from the few numbers its state carries over the network.
#include "world/bg_public.h"

#define TRAJECTORY_GRAVITY 800.0f

namespace {

// Seconds from the trajectory's start. Both times come from the network, so
// the difference is taken wide enough never to overflow.
float SecondsSince(const trajectory_t *tr, int64_t atTime)
{
	return (float)((double)(atTime - tr->trTime) * 0.001);
}

// The phase of a sine trajectory, in radians. A trajectory without a period
// stays at its phase 0 rather than producing a position of no number.
float SinePhase(const trajectory_t *tr, int atTime)
{
	if (tr->trDuration == 0) {
		return 0.0f;
	}
	const float cycles = (float)((double)((int64_t)atTime - tr->trTime) / (double)tr->trDuration);
	return cycles * (float)M_PI * 2.0f;
}

}  // namespace

void EvaluateTrajectory(const trajectory_t *tr, int atTime, vec3_t result)
{
	float deltaTime;

	switch (tr->trType) {
	case TR_STATIONARY:
	case TR_HOLD:
		VectorCopy(tr->trBase, result);
		break;
	case TR_LINEAR:
		deltaTime = SecondsSince(tr, atTime);
		VectorMA(tr->trBase, deltaTime, tr->trDelta, result);
		break;
	case TR_LINEAR_STOP: {
		int64_t t = atTime;
		const int64_t stop = (int64_t)tr->trTime + tr->trDuration;
		if (t > stop) {
			t = stop;
		}
		deltaTime = SecondsSince(tr, t);
		if (deltaTime < 0) {
			deltaTime = 0;
		}
		VectorMA(tr->trBase, deltaTime, tr->trDelta, result);
		break;
	}
	case TR_SINE: {
		const float phase = std::sin(SinePhase(tr, atTime));
		VectorMA(tr->trBase, phase, tr->trDelta, result);
		break;
	}
	case TR_GRAVITY:
		deltaTime = SecondsSince(tr, atTime);
		VectorMA(tr->trBase, deltaTime, tr->trDelta, result);
		result[2] -= 0.5f * TRAJECTORY_GRAVITY * deltaTime * deltaTime;
		break;
	default:
		Com_Error(ERR_DROP, "EvaluateTrajectory: unknown trType: %i", tr->trType);
	}
}

void EvaluateTrajectoryDelta(const trajectory_t *tr, int atTime, vec3_t result)
{
	float deltaTime;

	switch (tr->trType) {
	case TR_STATIONARY:
	case TR_HOLD:
		VectorClear(result);
		break;
	case TR_LINEAR:
		VectorCopy(tr->trDelta, result);
		break;
	case TR_LINEAR_STOP:
		if ((int64_t)atTime > (int64_t)tr->trTime + tr->trDuration) {
			VectorClear(result);
		} else {
			VectorCopy(tr->trDelta, result);
		}
		break;
	case TR_SINE:
		if (tr->trDuration == 0) {
			VectorClear(result);  // no period: it does not move
			break;
		}
		VectorScale(tr->trDelta, 0.5f * std::cos(SinePhase(tr, atTime)), result);
		break;
	case TR_GRAVITY:
		deltaTime = SecondsSince(tr, atTime);
		VectorCopy(tr->trDelta, result);
		result[2] -= TRAJECTORY_GRAVITY * deltaTime;
		break;
	default:
		Com_Error(ERR_DROP, "EvaluateTrajectoryDelta: unknown trType: %i", tr->trType);
	}
}
