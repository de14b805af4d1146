// 2D drawing for the widget library, the client and the client-game module.
// Nothing here is queued: each call first runs what the front end queued,
// then draws at once, so the frame's drawing order is the order of calls.
#include "renderer/tr_local.h"

// Sets the colour for 2D drawing; null means white. Red, green and blue are scaled by
// tr.identityLightByte, while alpha uses the full 255. The bytes are also kept in backEnd.color2D,
// because pictures and boxes apply them again when they draw.
void RE_SetColor(const float *rgba)
{
	static const float white[4] = {1, 1, 1, 1};
	if (!rgba) {
		rgba = white;
	}
	backEnd.color2D[0] = R_FloatToColorByte(tr.identityLightByte * rgba[0]);
	backEnd.color2D[1] = R_FloatToColorByte(tr.identityLightByte * rgba[1]);
	backEnd.color2D[2] = R_FloatToColorByte(tr.identityLightByte * rgba[2]);
	backEnd.color2D[3] = R_FloatToColorByte(rgba[3] * 255);
	zglColor4ubv(backEnd.color2D);
}

void RE_Set2DWindow(int x, int y, int w, int h, float left, float right, float bottom, float top, float znear,
                    float zfar)
{
	// Queued commands have to run under the old viewport and matrices, so this comes before any
	// change.
	R_SyncRenderThread();
	zglViewport(x, y, w, h);
	zglScissor(x, y, w, h);
	zglMatrixMode(GL_PROJECTION);
	zglLoadIdentity();
	zglOrtho(left, right, bottom, top, znear, zfar);
	zglMatrixMode(GL_MODELVIEW);
	zglLoadIdentity();
	GL_State(GLSTATE_SRCBLEND_SRC_ALPHA | GLSTATE_DSTBLEND_ONE_MINUS_SRC_ALPHA | GLSTATE_DEPTHTEST_DISABLE);
	zglEnable(GL_BLEND);
	zglDisable(GL_CULL_FACE);
	zglDisable(GL_CLIP_PLANE0);
	// Later windows find projection2D set and keep the time of the first, so animated shaders stay
	// in step across them.
	if (!backEnd.projection2D) {
		// One 2D time for the whole frame, whatever number of windows.
		const int now = ri.Milliseconds();
		backEnd.refdef.time = now;
		backEnd.refdef.floatTime = now * 0.001f;
		backEnd.shaderTime = backEnd.refdef.floatTime;
		backEnd.projection2D = qtrue;
	}
}

// The rectangle goes to GL unchanged, so it is in window pixels counted from the lower left. The
// test stays enabled afterwards.
void RE_Scissor(int x, int y, int w, int h)
{
	zglEnable(GL_SCISSOR_TEST);
	zglScissor(x, y, w, h);
}

static const renderImage_t *R_FirstImage(const shader_t *shader)
{
	if (!shader->numUnfoggedPasses || !shader->stages[0]) {
		return nullptr;
	}
	return shader->stages[0]->bundle[0].image[0];
}

// The picture's shader, its size taken from its image when w is not
// positive, and the stream opened with the 2D colour.
static shader_t *R_BeginPicture(refHandle_t hShader, float *w, float *h)
{
	R_SyncRenderThread();
	shader_t *shader = R_GetShaderByHandle(hShader);
	// Only the width decides, and then both sizes are replaced: w = 0 and h = 32 on a 64x16 image
	// gives 64x16. Without an image both become 0.
	if (*w <= 0) {
		const renderImage_t *image = R_FirstImage(shader);
		*w = image ? (float)image->width : 0;
		*h = image ? (float)image->height : 0;
	}
	RB_Color4f(backEnd.color2D[0], backEnd.color2D[1], backEnd.color2D[2], backEnd.color2D[3]);
	RB_StreamBegin(shader, 0);
	return shader;
}

// Emits the corners in zigzag order, two along y and then two along y + h, unlike the perimeter
// order of the GL_QUADS code below. It also closes the stream, so R_BeginPicture must have opened
// one just before.
static void RB_StreamQuad(float x, float y, float w, float h, float s1, float t1, float s2, float t2)
{
	RB_Texcoord2f(s1, t1);
	RB_Vertex2f(x, y);
	RB_Texcoord2f(s2, t1);
	RB_Vertex2f(x + w, y);
	RB_Texcoord2f(s1, t2);
	RB_Vertex2f(x, y + h);
	RB_Texcoord2f(s2, t2);
	RB_Vertex2f(x + w, y + h);
	RB_StreamEnd();
}

void RE_StretchPic(float x, float y, float w, float h, float s1, float t1, float s2, float t2, refHandle_t hShader)
{
	// The sizes go by address, since a width that is not positive is replaced before the quad is
	// built.
	R_BeginPicture(hShader, &w, &h);
	RB_StreamQuad(x, y, w, h, s1, t1, s2, t2);
}

void RE_TilePicOffset(float x, float y, float w, float h, refHandle_t hShader, int offsetX, int offsetY)
{
	const shader_t *shader = R_BeginPicture(hShader, &w, &h);
	const renderImage_t *image = R_FirstImage(shader);
	// An image without texels would divide by zero: it repeats at one unit.
	const float tileW = image && image->uploadWidth > 0 ? (float)image->uploadWidth : 1;
	const float tileH = image && image->uploadHeight > 0 ? (float)image->uploadHeight : 1;
	// Texture coordinates come from the position without the offset, so the pattern moves along
	// with the quad. With a tile 64 wide, x = 32 and w = 128 run from 0.5 to 2.5, which is two
	// repeats.
	RB_StreamQuad(x + offsetX, y + offsetY, w, h, x / tileW, y / tileH, (x + w) / tileW, (y + h) / tileH);
}

void RE_TilePic(float x, float y, float w, float h, refHandle_t hShader)
{
	RE_TilePicOffset(x, y, w, h, hShader, 0, 0);
}

static bool R_IsPowerOfTwo(int n)
{
	// A power of two has a single bit set, which n - 1 clears: 64 & 63 is 0, but 96 & 95 is 64.
	// The first test is needed because 0 would pass the second.
	return n > 0 && (n & (n - 1)) == 0;
}

// Uploads raw RGBA pixels into the shared scratch texture and draws them at once. It sets no
// colour or blend state, so whatever is current applies.
void RE_StretchRaw(int x, int y, int w, int h, int cols, int rows, const byte *data)
{
	R_SyncRenderThread();
	if (!R_IsPowerOfTwo(cols) || !R_IsPowerOfTwo(rows)) {
		ri.Error(ERR_DROP, "Draw_StretchRaw: size not a power of 2: %i by %i", cols, rows);
	}
	renderImage_t *image = tr.scratchImage;
	GL_Bind(image);
	// With an unchanged size the existing texture storage is refilled, so a stream of equal frames
	// allocates it only once.
	if (image->width == cols && image->height == rows) {
		zglTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, cols, rows, GL_RGBA, GL_UNSIGNED_BYTE, data);
	} else {
		image->width = image->uploadWidth = cols;
		image->height = image->uploadHeight = rows;
		zglTexImage2D(GL_TEXTURE_2D, 0, 3, cols, rows, 0, GL_RGBA, GL_UNSIGNED_BYTE, data);
		zglTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
		zglTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
	}
	// Inset by half a texel so that sampling runs between texel centres and linear filtering does
	// not blend in the opposite edge. For 256 columns that is 0.5/256 to 255.5/256.
	const float s1 = 0.5f / cols, s2 = (cols - 0.5f) / cols;
	const float t1 = 0.5f / rows, t2 = (rows - 0.5f) / rows;
	zglBegin(GL_QUADS);
	zglTexCoord2f(s1, t1);
	zglVertex2f((float)x, (float)y);
	zglTexCoord2f(s2, t1);
	zglVertex2f((float)(x + w), (float)y);
	zglTexCoord2f(s2, t2);
	zglVertex2f((float)(x + w), (float)(y + h));
	zglTexCoord2f(s1, t2);
	zglVertex2f((float)x, (float)(y + h));
	zglEnd();
}

static void R_DrawFilledBox(float x, float y, float w, float h, unsigned stateBits)
{
	R_SyncRenderThread();
	// Sent again because the commands just run may have left another GL colour.
	zglColor4ubv(backEnd.color2D);
	zglDisable(GL_TEXTURE_2D);
	GL_State(stateBits);
	zglBegin(GL_QUADS);
	zglVertex2f(x, y);
	zglVertex2f(x + w, y);
	zglVertex2f(x + w, y + h);
	zglVertex2f(x, y + h);
	zglEnd();
	// Texturing is turned back on because the picture code expects to find it enabled.
	zglEnable(GL_TEXTURE_2D);
}

void RE_DrawBox(float x, float y, float w, float h)
{
	R_DrawFilledBox(x, y, w, h, GLSTATE_SRCBLEND_SRC_ALPHA | GLSTATE_DSTBLEND_ONE_MINUS_SRC_ALPHA |
	                                GLSTATE_DEPTHTEST_DISABLE);
}

void RE_AddBox(float x, float y, float w, float h)
{
	// Adds the colour to what is already there, without regard to alpha: 200 plus 100 saturates at
	// 255.
	R_DrawFilledBox(x, y, w, h, GLSTATE_SRCBLEND_ONE | GLSTATE_DSTBLEND_ONE | GLSTATE_DEPTHTEST_DISABLE);
}

// A float coordinate as a GL integer vertex: truncated toward zero, and
// kept inside the int range.
static GLint R_PointCoordinate(float value)
{
	// Converting an out-of-range float to int directly is undefined in C++, hence the saturating
	// helper.
	return Q_SaturateToInt(value);
}

// Draws a closed outline in the current GL colour, with GL joining the last point to the first. A
// stipple factor of 0 gives solid lines. With null points nothing is drawn, but the GL state is
// still restored.
void RE_DrawLineLoop(const float (*points)[2], int count, int stippleFactor, unsigned short stipplePattern)
{
	R_SyncRenderThread();
	zglDisable(GL_TEXTURE_2D);
	if (stippleFactor) {
		zglEnable(GL_LINE_STIPPLE);
		zglLineStipple(stippleFactor, stipplePattern);
	}
	zglBegin(GL_LINE_LOOP);
	for (int i = 0; points && i < count; i++) {
		zglVertex2i(R_PointCoordinate(points[i][0]), R_PointCoordinate(points[i][1]));
	}
	zglEnd();
	zglEnable(GL_TEXTURE_2D);
	if (stippleFactor) {
		zglDisable(GL_LINE_STIPPLE);
	}
}
