// The glyph pages of the demo's fonts: white, with each glyph's coverage in
// the alpha channel, so they blend over what lies behind the text.

gfx/fonts/verdana-12
{
	nopicmip
	nomipmaps
	{
		map gfx/fonts/verdana-12.tga
		blendfunc blend
	}
}

gfx/fonts/verdana-14
{
	nopicmip
	nomipmaps
	{
		map gfx/fonts/verdana-14.tga
		blendfunc blend
	}
}

gfx/fonts/marlett
{
	nopicmip
	nomipmaps
	{
		map gfx/fonts/marlett.tga
		blendfunc blend
	}
}

gfx/fonts/vexlfont-20
{
	nopicmip
	nomipmaps
	{
		map gfx/fonts/vexlfont-20.tga
		blendfunc blend
	}
}
