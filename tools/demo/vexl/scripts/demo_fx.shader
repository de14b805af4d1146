// Moving and glowing surfaces of the demo room.

// The pool: its surface rolls in waves and its ripples drift.
textures/demo/pool
{
	surfaceparm water
	surfaceparm trans
	surfaceparm nomarks
	surfaceparm nolightmap
	deformVertexes wave 64 sin 0 2 0 0.5
	{
		map textures/demo/water.tga
		blendfunc blend
		tcMod turb 0 0.05 0 0.2
		alphaGen const 0.6
	}
}

// A panel that glows brighter and dimmer twice a second.
textures/demo/pulse
{
	surfaceparm nolightmap
	{
		map textures/demo/panel.tga
		rgbGen wave sin 0.6 0.4 0 2
	}
}

// A sign whose arrows run to the left.
textures/demo/scrollsign
{
	surfaceparm nolightmap
	{
		map textures/demo/sign.tga
		tcMod scroll 0.25 0
		rgbGen identity
	}
}

// A sign that turns about its middle.
textures/demo/rotatesign
{
	surfaceparm nolightmap
	{
		map textures/demo/sign.tga
		tcMod rotate 30
		rgbGen identity
	}
}

// A lamp shade in whatever colour its entity asks.
textures/demo/lampshade
{
	surfaceparm nolightmap
	{
		map textures/demo/lampshade.tga
		rgbGen entity
	}
}
