// The tessellator's batches. Stages are still to come: a batch is opened
// and emptied, nothing is drawn from it yet.
#include "renderer/tr_local.h"

void RB_BeginSurface(shader_t *shader, int fogNum)
{
	tess.numIndexes = 0;
	tess.numVertexes = 0;
	tess.shader = shader;
	tess.fogNum = fogNum;
	tess.dlightBits = 0;
}

void RB_EndSurface(void)
{
	backEnd.pc.c_shaders++;
	tess.numIndexes = 0;
	tess.numVertexes = 0;
}

// The stage iterators a shader chooses from; drawing through them is still
// to come, so they are the same empty batch for now.
void RB_StageIteratorGeneric(void) {}
void RB_StageIteratorSky(void) {}
void RB_StageIteratorVertexLitTextureUnfogged(void) {}
void RB_StageIteratorLightmappedMultitextureUnfogged(void) {}
