#include "audio/alut/alut_convert.h"

#include <algorithm>
#include <cstring>

#include "audio/al_main.h"
#include "audio/audioconvert/audioconvert.h"

namespace {

ALint ChannelsOf(ALenum format)
{
	return format == AL_FORMAT_MONO8 || format == AL_FORMAT_MONO16 ? 1 : 2;
}

// Decodes about `frames` output frames' worth of the stream and appends
// them, converted, to the carry: false when nothing could be decoded.
bool Refill(alutConvertCarry &carry, acAudioCVT plan, ALint srcChannels, ALuint srcRate, ALint rate, uint64_t frames,
            const alutDecodeFn &decode)
{
	// Two frames more than the ratio asks: the rate steps round down.
	const uint64_t inFrames = frames * srcRate / static_cast<ALuint>(rate) + 2;
	const uint64_t wanted = inFrames * static_cast<uint64_t>(srcChannels);
	const uint64_t multiple = plan.lengthMultiple > 0 ? static_cast<uint64_t>(plan.lengthMultiple) : 1;
	if (wanted * 2 * multiple > 0x7FFFFFFF) {
		return false;
	}
	std::vector<ALshort> block(wanted * multiple);
	const ALint got = decode(block.data(), wanted);
	if (got < 0) {
		return false;
	}
	if (static_cast<uint64_t>(got) < wanted) {
		carry.ended = true;
	}
	const ALint whole = got / srcChannels * srcChannels;
	if (whole <= 0) {
		return true;
	}
	plan.buffer = reinterpret_cast<uint8_t *>(block.data());
	plan.length = whole * 2;
	if (acConvertAudio(&plan) < 0) {
		return false;
	}
	const size_t converted = static_cast<size_t>(plan.convertedLength) / 2;
	carry.held.insert(carry.held.end(), block.begin(), block.begin() + static_cast<std::ptrdiff_t>(converted));
	return true;
}

}  // namespace

bool alutSameFormat(ALint srcChannels, ALuint srcRate, ALenum format, ALint rate)
{
	return srcChannels == ChannelsOf(format) && rate > 0 && srcRate == static_cast<ALuint>(rate) &&
	       (format == AL_FORMAT_MONO16 || format == AL_FORMAT_STEREO16);
}

ALint alutPullConverted(alutConvertCarry &carry, ALint srcChannels, ALuint srcRate, ALenum format, ALint rate,
                        ALshort *out, ALint samples, const alutDecodeFn &decode)
{
	const ALint channels = ChannelsOf(format);
	acAudioCVT plan;
	if (samples < 0 || rate <= 0 || srcChannels <= 0 || srcChannels > 2 ||
	    acBuildAudioCVT(&plan, AUDIO_S16LSB, static_cast<ALubyte>(srcChannels), srcRate, _al_AL2ACFMT(format),
	                    static_cast<ALubyte>(channels), static_cast<ALuint>(rate)) < 0) {
		return 0;
	}
	bool decoded = !carry.held.empty() || carry.ended;
	// Each refill adds at least a frame until the stream ends; the bound
	// only guards against a decoder that never says so.
	for (int round = 0; round < 64 && !carry.ended && carry.held.size() < static_cast<size_t>(samples); round++) {
		const uint64_t frames = (static_cast<uint64_t>(samples) - carry.held.size() + channels - 1) / channels;
		if (!Refill(carry, plan, srcChannels, srcRate, rate, frames, decode)) {
			break;
		}
		decoded = true;
	}
	if (!decoded) {
		carry = alutConvertCarry{};
		return -1;
	}
	const size_t n = std::min(carry.held.size(), static_cast<size_t>(samples));
	if (n > 0) {
		memcpy(out, carry.held.data(), n * sizeof(ALshort));
	}
	carry.held.erase(carry.held.begin(), carry.held.begin() + static_cast<std::ptrdiff_t>(n));
	if (n < static_cast<size_t>(samples)) {
		// The stream's last piece: the next pull starts it again.
		carry = alutConvertCarry{};
	}
	return static_cast<ALint>(n);
}
