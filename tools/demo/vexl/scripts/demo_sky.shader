// The demo's sky. Room 0's skylight shows the six box images with one
// drifting layer of cloud over them; room 1's patch of portal sky shows
// whatever the sky camera sees, when the scene asks for it.
textures/demo/sky
{
	surfaceparm sky
	surfaceparm noimpact
	surfaceparm nolightmap
	skyParms env/demo 512 -
	{
		map env/demo_clouds.tga
		tcMod scroll 0.02 0.01
		blendFunc add
	}
}

// Never drawn in the view that meets it: its stage only completes it.
textures/demo/portalsky
{
	portalsky
	surfaceparm nolightmap
	{
		map $whiteimage
	}
}

// The inside of the sky camera's box.
textures/demo/paint
{
	surfaceparm nolightmap
	{
		map textures/demo/paint.tga
	}
}
