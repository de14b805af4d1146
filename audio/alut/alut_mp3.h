// The MP3 loader: a buffer becomes a callback buffer whose samples an MPEG
// decoder produces at the stream's own rate, converted to the mixing rate
// as the mixer pulls them.
#pragma once

#include "audio/alext_public.h"

extern "C" {

// 1 when the buffer now plays the stream; 0 (buffer untouched) when the
// bytes do not decode or every decoder slot holds another buffer.
ALboolean alutLoadMP3_BREM(ALuint bid, const ALvoid *data, ALint size);
// The buffer's data callback: samples written (all channels), or -1.
ALint MP3_Callback(ALuint sid, ALuint bid, ALshort *out, ALenum format, ALint rate, ALint samples);

}
