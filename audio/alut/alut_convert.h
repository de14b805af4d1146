// Rate and channel conversion of a decoder's output, pull by pull, with the
// library's own sample conversion. A pull converts whole pieces of the
// stream; what it converts beyond the request waits for the next pull, so
// every pull but the stream's last is served in full.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "audio/al_public.h"

struct alutConvertCarry {
	std::vector<ALshort> held;  // converted samples not yet handed out
	bool ended = false;         // the stream ended after them
};

// Decodes up to `wanted` samples (all channels) into block: the count,
// fewer than wanted when the stream ended (the next decode starts it
// again), or -1 when it cannot decode.
using alutDecodeFn = std::function<ALint(ALshort *block, uint64_t wanted)>;

// Fills out with up to `samples` samples of the requested format and rate,
// converted from signed 16-bit samples of srcChannels at srcRate: the
// count, fewer than asked at the end of the stream, 0 when no conversion
// can be planned, -1 when nothing decodes.
ALint alutPullConverted(alutConvertCarry &carry, ALint srcChannels, ALuint srcRate, ALenum format, ALint rate,
                        ALshort *out, ALint samples, const alutDecodeFn &decode);

// Whether the stream's samples can be handed out as they decode.
bool alutSameFormat(ALint srcChannels, ALuint srcRate, ALenum format, ALint rate);
