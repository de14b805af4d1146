/*
 * Starts and stops the library as a whole. The start brings up buffers, then extensions, and takes
 * the buffers down again if the extensions fail. The stop ends the mixing thread first, because a
 * running period uses much of what is freed after it.
 */
#include "audio/al_main.h"

#include <cstdlib>

#include "audio/al_buffer.h"
#include "audio/al_config.h"
#include "audio/al_ext.h"
#include "audio/al_filter.h"
#include "audio/al_mixer.h"
#include "audio/alc/alc_context.h"
#include "audio/alut/alut_adpcm.h"
#include "audio/extensions/al_ext_brem.h"
#include "audio/extensions/al_ext_capture.h"

const ALenum canon_format = AL_FORMAT_MONO16;
ALuint canon_speed = 44100;

ALboolean _alInit(void)
{
	for (ALshort *&b : f_buffers) {
		b = nullptr;
	}
	f_buffers_size = 0;

	if (!_alInitBuffers()) {
		return 0;
	}
	if (!_alInitExtensions()) {
		_alDestroyBuffers();
		return 0;
	}
	_alRegisterExtensionGroup("ALC_BREM_audio_channel");
	_alRegisterExtensionGroup("AL_BREM_buffer_data_callback");
	_alRegisterExtensionGroup("AL_BREM_IMA_ADPCM_format");
	_alRegisterExtensionGroup("AL_BREM_play_position");
	_alPublishExtensionString(AL_TRUE);
	_alRegisterBuiltins();
	alInitBrem();
	alInitCapture();
	return 1;
}

void _alExit(void)
{
	if (mixthread) {
		time_for_mixer_to_die = 1;
		Posix_WaitThread(mixthread);
		mixthread = nullptr;
		// The thread sets the flag back to 0 as it leaves its loop, so after the join this
		// normally ends at once.
		while (time_for_mixer_to_die == 1) {
			_alMicroSleep(100000);
		}
	}

	for (ALshort *&b : f_buffers) {
		free(b);
		b = nullptr;
	}
	f_buffers_size = 0;

	_alDestroyConfig();
	_alDestroyExtensions();
	_alPublishExtensionString(AL_FALSE);
	_alDestroyExtensionGroups();
	// Must precede the contexts and buffers: emptying the mix pool locks sources and drops their
	// buffer references.
	_alDestroyMixer();
	_alDestroyFilters();
	_alcDestroyAll();
	_alDestroyBuffers();
	alFiniBrem();
	alFiniCapture();
	alFiniADPCM();
}
