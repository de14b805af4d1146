// "screenshot": the picture on screen as an uncompressed TGA file, at
// window size or resampled, under a numbered, given or level-shot name.
#include "common/cmd.h"
#include "renderer/tr_local.h"

#define TGA_HEADER_SIZE 18
#define MAX_SHOT_SIZE 8192  // keeps w * h * 3 + 18 far inside an int

static void R_WriteTgaHeader(byte *buffer, int width, int height)
{
	memset(buffer, 0, TGA_HEADER_SIZE);
	buffer[2] = 2;  // uncompressed true colour
	buffer[12] = (byte)(width & 255);
	buffer[13] = (byte)(width >> 8);
	buffer[14] = (byte)(height & 255);
	buffer[15] = (byte)(height >> 8);
	buffer[16] = 24;
}

static void R_ReadRgb(int x, int y, int width, int height, byte *out)
{
	// Rows are packed: a width whose bytes are not a multiple of four must
	// not make GL pad rows past the end of the block.
	zglPixelStorei(GL_PACK_ALIGNMENT, 1);
	zglReadPixels(x, y, width, height, GL_RGB, GL_UNSIGNED_BYTE, out);
}

static void R_GammaCorrectShot(byte *pixels, int length)
{
	if (tr.overbrightBits > 0 && glConfig.hardwareGamma) {
		R_GammaCorrect(pixels, length);
	}
}

void R_TakeScreenshot(int x, int y, int width, int height, const char *fileName)
{
	byte *buffer =
	    (byte *)ri.Hunk_AllocateTempMemory(glConfig.vidWidth * glConfig.vidHeight * 3 + TGA_HEADER_SIZE);
	R_WriteTgaHeader(buffer, width, height);
	R_ReadRgb(x, y, width, height, buffer + TGA_HEADER_SIZE);
	const int length = width * height * 3;
	byte *pixels = buffer + TGA_HEADER_SIZE;
	for (int i = 0; i < length; i += 3) {
		const byte red = pixels[i];
		pixels[i] = pixels[i + 2];
		pixels[i + 2] = red;
	}
	R_GammaCorrectShot(pixels, length);
	ri.FS_WriteFile(fileName, buffer, length + TGA_HEADER_SIZE);
	ri.Hunk_FreeTempMemory(buffer);
}

void R_ResampledScreenShot(const char *fileName, int width, int height)
{
	const int vw = glConfig.vidWidth, vh = glConfig.vidHeight;
	byte *source = (byte *)ri.Hunk_AllocateTempMemory(vw * vh * 3);
	R_ReadRgb(0, 0, vw, vh, source);
	const int length = width * height * 3;
	byte *buffer = (byte *)ri.Hunk_AllocateTempMemory(length + TGA_HEADER_SIZE);
	R_WriteTgaHeader(buffer, width, height);
	byte *out = buffer + TGA_HEADER_SIZE;
	const float rowStep = vh / (3.0f * height);
	const float colStep = vw / (4.0f * width);
	for (int i = 0; i < height; i++) {
		for (int j = 0; j < width; j++) {
			int sum[3] = {0, 0, 0};
			for (int k = 0; k < 3; k++) {
				const int row = (int)(rowStep * (3 * i + k));
				for (int l = 0; l < 4; l++) {
					const int col = (int)(colStep * (4 * j + l));
					const byte *p = source + (row * vw + col) * 3;
					sum[0] += p[0];
					sum[1] += p[1];
					sum[2] += p[2];
				}
			}
			byte *o = out + (i * width + j) * 3;
			o[0] = (byte)(sum[2] / 12);
			o[1] = (byte)(sum[1] / 12);
			o[2] = (byte)(sum[0] / 12);
		}
	}
	R_GammaCorrectShot(out, length);
	ri.FS_WriteFile(fileName, buffer, length + TGA_HEADER_SIZE);
	ri.Hunk_FreeTempMemory(buffer);
	ri.Hunk_FreeTempMemory(source);
}

void R_ScreenshotFilename(int number, char *fileName)
{
	if (number < 0 || number > 9999) {
		Com_sprintf(fileName, 128, "screenshots/shot9999.tga");
		return;
	}
	Com_sprintf(fileName, 128, "screenshots/shot%i%i%i%i.tga", number / 1000, number / 100 % 10, number / 10 % 10,
	            number % 10);
}

void R_LevelShot(void)
{
	const char *world = R_WorldBaseName();
	if (!world) {
		// A level shot is named after the loaded world; without one there is
		// nothing to name it after.
		ri.Printf(PRINT_ALL, "levelshot: no world loaded\n");
		return;
	}
	char fileName[128];
	Com_sprintf(fileName, sizeof(fileName), "levelshots/%s.tga", world);
	R_ResampledScreenShot(fileName, 128, 128);
	ri.Printf(PRINT_ALL, "Wrote %s\n", fileName);
}

// A name that reaches the file system and the "centerprint" command text
// may not climb out of the game folder, name a device, or end the command.
static bool R_ShotNameAllowed(const char *name)
{
	if (!name[0] || name[0] == '/' || name[0] == '\\' || strstr(name, "..")) {
		return false;
	}
	for (const char *p = name; *p; p++) {
		const unsigned char c = (unsigned char)*p;
		if (c < ' ' || c == 127 || c == ':' || c == '"' || c == ';') {
			return false;
		}
	}
	return true;
}

void R_ScreenShot_f(void)
{
	static int lastNumber = -1;
	const char *arg = ri.Cmd_Argv(1);
	if (!strcmp(arg, "levelshot")) {
		R_LevelShot();
		return;
	}
	const bool silent = !strcmp(arg, "silent");
	char fileName[128];
	int width = 0, height = 0;

	if (ri.Cmd_Argc() == 1 || silent) {
		if (lastNumber == -1) {
			for (lastNumber = 0; lastNumber <= 9999; lastNumber++) {
				R_ScreenshotFilename(lastNumber, fileName);
				if (ri.FS_ReadFile(fileName, nullptr) < 1) {
					break;
				}
			}
		} else {
			R_ScreenshotFilename(lastNumber, fileName);
		}
		if (lastNumber >= 10000) {
			ri.Printf(PRINT_ALL, "ScreenShot: Couldn't create a file\n");
			return;
		}
		lastNumber++;
	} else {
		if (!R_ShotNameAllowed(arg)) {
			ri.Printf(PRINT_ALL, "ScreenShot: refusing the name \"%s\"\n", arg);
			return;
		}
		char name[128];
		if (strchr(arg, '/')) {
			Q_strncpyz(name, arg, sizeof(name));
		} else {
			Com_sprintf(name, sizeof(name), "screenshots/%s.tga", arg);
		}
		// Only picture files are written, whatever the name says.
		const size_t len = strlen(name);
		if (len < 4 || Q_stricmp(name + len - 4, ".tga")) {
			if (len > sizeof(name) - 5) {
				name[sizeof(name) - 5] = 0;
			}
			Q_strcat(name, sizeof(name), ".tga");
		}
		Q_strncpyz(fileName, name, sizeof(fileName));
		if (ri.Cmd_Argc() >= 3) {
			width = atoi(ri.Cmd_Argv(2));
			height = atoi(ri.Cmd_Argv(3));
		}
	}

	if (width && height) {
		if (width < 1 || width > MAX_SHOT_SIZE || height < 1 || height > MAX_SHOT_SIZE) {
			ri.Printf(PRINT_ALL, "ScreenShot: size %i x %i out of range (1..%i)\n", width, height, MAX_SHOT_SIZE);
			return;
		}
		R_ResampledScreenShot(fileName, width, height);
		return;
	}
	R_TakeScreenshot(0, 0, glConfig.vidWidth, glConfig.vidHeight, fileName);
	if (!silent) {
		char text[64];
		Com_sprintf(text, sizeof(text), "centerprint \"Wrote %s\"\n", fileName);
		ri.Cbuf_ExecuteText(EXEC_NOW, text);
	}
}
