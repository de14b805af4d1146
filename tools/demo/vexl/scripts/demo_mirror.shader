// The mirror panel on the inside of the demo room's west wall. Its sort
// makes the view open a mirror view through it, once the client-game
// module adds the portal entity that stands in the panel's plane; the
// stage leaves the mirrored picture as it is and only writes depth.
textures/demo/mirror
{
	portal
	surfaceparm nolightmap
	{
		map $whiteimage
		blendFunc GL_ZERO GL_ONE
		depthWrite
	}
}
