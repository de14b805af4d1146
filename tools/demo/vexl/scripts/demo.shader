// The demo room. Every lit surface is its lightmap times its texture; on a
// multitexture card the two stages become one pass.

textures/demo/floor
{
	{
		map $lightmap
	}
	{
		map textures/demo/floor.tga
		blendfunc filter
	}
}

textures/demo/wall
{
	{
		map $lightmap
	}
	{
		map textures/demo/wall.tga
		blendfunc filter
	}
}

textures/demo/door
{
	{
		map $lightmap
	}
	{
		map textures/demo/door.tga
		blendfunc filter
	}
}

// Shallow water: seen through, lit by its vertexes, takes no marks.
textures/demo/water
{
	surfaceparm water
	surfaceparm trans
	surfaceparm nomarks
	surfaceparm nolightmap
	{
		map textures/demo/water.tga
		blendfunc blend
		alphaGen const 0.6
	}
}

// The doorway's area portal is never drawn.
textures/common/areaportal
{
	surfaceparm nodraw
	surfaceparm nomarks
	surfaceparm areaportal
	surfaceparm trans
}

// The renderer asks for these two at every registration start.
flare
{
	{
		map gfx/misc/flare.tga
		blendfunc add
		rgbGen vertex
	}
}

projectionShadow
{
	polygonOffset
	deformVertexes projectionShadow
	{
		map $whiteimage
		blendfunc GL_ZERO GL_ONE_MINUS_SRC_ALPHA
		rgbGen identity
		alphaGen const 0.5
	}
}

// The fog lying over the east room's floor; the player walks through it.
textures/demo/fog
{
	surfaceparm fog
	surfaceparm nonsolid
	surfaceparm trans
	surfaceparm nolightmap
	fogparms ( 0.45 0.5 0.6 ) 160
}

// The curved underside of the doorway's lintel: seen from both sides,
// touched by nothing.
textures/demo/arch
{
	surfaceparm nonsolid
	surfaceparm nomarks
	cull none
	{
		map $lightmap
	}
	{
		map textures/demo/wall.tga
		blendfunc filter
	}
}

// The pedestal is lit by its vertexes.
textures/demo/pedestal
{
	surfaceparm nolightmap
	{
		map textures/demo/wall.tga
		rgbGen vertex
	}
}
