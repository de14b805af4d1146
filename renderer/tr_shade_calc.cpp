// The per-stage colours and texture coordinates of a batch. Only the plain
// generators are here yet (identity, constant, global, entity and vertex
// colours; zero, texture, lightmap and vector coordinates); waveforms,
// lighting, fog and the texture-coordinate modifiers write nothing so far.
#include "renderer/tr_local.h"

namespace {

void RB_FillColors(const byte color[4])
{
	for (int i = 0; i < tess.numVertexes; i++) {
		memcpy(tess.stageColors[i], color, 4);
	}
}

void RB_FillAlpha(byte alpha)
{
	for (int i = 0; i < tess.numVertexes; i++) {
		tess.stageColors[i][3] = alpha;
	}
}

void RB_ScaledVertexColors(bool inverse)
{
	for (int i = 0; i < tess.numVertexes; i++) {
		for (int c = 0; c < 3; c++) {
			const byte v = tess.vertexColors[i][c];
			if (tr.identityLight == 1) {
				tess.stageColors[i][c] = inverse ? (byte)~v : v;
			} else {
				tess.stageColors[i][c] = R_FloatToColorByte((inverse ? 255 - v : v) * tr.identityLight);
			}
		}
	}
}

}  // namespace

void ComputeColors(shaderStage_t *stage)
{
	const renderEntity_t *entity = backEnd.currentEntity;
	switch (stage->rgbGen) {
	case RGBGEN_IDENTITY: memset(tess.stageColors, 255, (size_t)tess.numVertexes * 4); break;
	case RGBGEN_IDENTITY_LIGHTING:
		memset(tess.stageColors, tr.identityLightByte, (size_t)tess.numVertexes * 4);
		break;
	case RGBGEN_ENTITY:
		if (entity) {
			const byte *c = entity->e.shaderRGBA;
			const byte color[4] = {R_FloatToColorByte(c[0] * tr.identityLight),
			                       R_FloatToColorByte(c[1] * tr.identityLight),
			                       R_FloatToColorByte(c[2] * tr.identityLight), c[3]};
			RB_FillColors(color);
		}
		break;
	case RGBGEN_ONE_MINUS_ENTITY:
		if (entity) {
			const byte *c = entity->e.shaderRGBA;
			const byte color[4] = {(byte)(255 - c[0]), (byte)(255 - c[1]), (byte)(255 - c[2]), (byte)(255 - c[3])};
			RB_FillColors(color);
		}
		break;
	case RGBGEN_EXACT_VERTEX: memcpy(tess.stageColors, tess.vertexColors, (size_t)tess.numVertexes * 4); break;
	case RGBGEN_VERTEX:
		if (!tess.vertexColorsValid) {
			ri.Printf(PRINT_WARNING,
			          "Vertex color specified for shader '%s', but vertex colors are not valid for this model\n",
			          tess.shader->name);
		} else if (tr.identityLight == 1) {
			memcpy(tess.stageColors, tess.vertexColors, (size_t)tess.numVertexes * 4);
		} else {
			RB_ScaledVertexColors(false);
		}
		break;
	case RGBGEN_ONE_MINUS_VERTEX: RB_ScaledVertexColors(true); break;
	case RGBGEN_CONST: RB_FillColors(stage->constantColor); break;
	case RGBGEN_GLOBAL: RB_FillColors(backEnd.color2D); break;
	default: break;
	}

	switch (stage->alphaGen) {
	case ALPHAGEN_IDENTITY:
		if (stage->rgbGen != RGBGEN_IDENTITY && stage->rgbGen != RGBGEN_LIGHTING_DIFFUSE &&
		    !(stage->rgbGen == RGBGEN_VERTEX && tr.identityLight == 1)) {
			RB_FillAlpha(255);
		}
		break;
	case ALPHAGEN_ENTITY:
	case ALPHAGEN_ONE_MINUS_ENTITY:
		if (entity) {
			RB_FillAlpha(entity->e.shaderRGBA[3]);
		}
		break;
	case ALPHAGEN_VERTEX:
		for (int i = 0; i < tess.numVertexes; i++) {
			tess.stageColors[i][3] = tess.vertexColors[i][3];
		}
		break;
	case ALPHAGEN_CONST: RB_FillAlpha(stage->constantColor[3]); break;
	case ALPHAGEN_GLOBAL: RB_FillAlpha(backEnd.color2D[3]); break;
	case ALPHAGEN_SKY_ALPHA: RB_FillAlpha(R_FloatToColorByte(backEnd.refdef.sky_alpha * 255)); break;
	case ALPHAGEN_ONE_MINUS_SKY_ALPHA: RB_FillAlpha(R_FloatToColorByte((1 - backEnd.refdef.sky_alpha) * 255)); break;
	default: break;
	}
}

void ComputeTexCoords(shaderStage_t *stage)
{
	for (int b = 0; b < NUM_TEXTURE_BUNDLES && stage->bundle[b].image[0]; b++) {
		const textureBundle_t &bundle = stage->bundle[b];
		float(*st)[2] = tess.stageTexCoords[b];
		switch (bundle.tcGen) {
		case TCGEN_ZERO: memset(st, 0, sizeof(float) * 2 * (size_t)tess.numVertexes); break;
		case TCGEN_TEXTURE:
		case TCGEN_LIGHTMAP: {
			const int pair = bundle.tcGen == TCGEN_LIGHTMAP;
			for (int i = 0; i < tess.numVertexes; i++) {
				st[i][0] = tess.texCoords[i][pair][0];
				st[i][1] = tess.texCoords[i][pair][1];
			}
			break;
		}
		case TCGEN_VECTOR:
			for (int i = 0; i < tess.numVertexes; i++) {
				st[i][0] = DotProduct(tess.xyz[i], bundle.tcGenVectors[0]);
				st[i][1] = DotProduct(tess.xyz[i], bundle.tcGenVectors[1]);
			}
			break;
		case TCGEN_ENVIRONMENT:
		case TCGEN_FOG: break;
		default:
			ri.Printf(PRINT_DEVELOPER, "WARNING: invalid tcGen '%d' specified for shader '%s'\n", bundle.tcGen,
			          tess.shader->name);
			return;
		}
	}
}

void RB_CalcDiffuseColor(byte (*colors)[4])
{
	const renderEntity_t *entity = backEnd.currentEntity;
	if (!entity) {
		return;
	}
	byte ambient[4];
	memcpy(ambient, &entity->ambientLightInt, 4);
	for (int i = 0; i < tess.numVertexes; i++) {
		const float incoming = DotProduct(tess.normal[i], entity->lightDir);
		if (incoming <= 0) {
			memcpy(colors[i], ambient, 4);
			continue;
		}
		for (int c = 0; c < 3; c++) {
			const float v = entity->ambientLight[c] + incoming * entity->directedLight[c];
			colors[i][c] = v > 255 ? 255 : R_FloatToColorByte(v);
		}
		colors[i][3] = 255;
	}
}
