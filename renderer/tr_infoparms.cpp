// The surface parameter names a shader script may give, and the surface
// and content bits each sets.
#include "renderer/tr_local.h"
#include "renderer/tr_shader_parse.h"
#include "world/cm_public.h"

struct infoParm_t {
	// Compared without regard to case, so a script may write "Water" or "WATER".
	const char *name;
	// Nonzero for the kinds that must not block as solid; CONTENTS_SOLID is then taken out of the
	// contents.
	int clearSolid;
	int surfaceFlags;
	int contents;
};

static const infoParm_t infoParms[] = {
    {"water", 1, 0, CONTENTS_WATER},
    {"slime", 1, 0, CONTENTS_SLIME},
    {"lava", 1, 0, CONTENTS_LAVA},
    {"playerclip", 1, 0, CONTENTS_PLAYERCLIP},
    {"monsterclip", 1, 0, CONTENTS_MONSTERCLIP},
    {"cameraclip", 1, 0, CONTENTS_CAMERACLIP},
    {"weaponclip", 1, 0, CONTENTS_WEAPONCLIP},
    {"nodrop", 1, 0, (int)CONTENTS_NODROP},
    {"nonsolid", 1, SURF_NONSOLID, 0},
    {"origin", 1, 0, CONTENTS_ORIGIN},
    {"trans", 0, 0, CONTENTS_TRANSLUCENT},
    {"detail", 0, 0, CONTENTS_DETAIL},
    {"structural", 0, 0, CONTENTS_STRUCTURAL},
    {"areaportal", 1, 0, CONTENTS_AREAPORTAL},
    {"fog", 1, 0, CONTENTS_FOG},
    {"sky", 0, SURF_SKY, 0},
    {"alphashadow", 0, SURF_ALPHASHADOW, 0},
    {"slick", 0, SURF_SLICK, 0},
    {"noimpact", 0, SURF_NOIMPACT, 0},
    {"nomarks", 0, SURF_NOMARKS, 0},
    {"ladder", 0, SURF_LADDER, 0},
    {"nodamage", 0, SURF_NODAMAGE, 0},
    {"nosteps", 0, SURF_NOSTEPS, 0},
    {"wood", 0, SURF_WOOD, 0},
    {"metal", 0, SURF_METAL, 0},
    {"rock", 0, SURF_ROCK, 0},
    {"dirt", 0, SURF_DIRT, 0},
    {"grill", 0, SURF_GRILL, 0},
    {"organic", 0, SURF_ORGANIC, 0},
    {"squishy", 0, SURF_SQUISHY, 0},
    {"nodraw", 0, SURF_NODRAW, 0},
    {"castshadow", 0, SURF_CASTSHADOW, 0},
    {"nolightmap", 0, SURF_NOLIGHTMAP, 0},
    {"nodlight", 0, SURF_NODLIGHT, 0},
    {"hint", 0, SURF_HINT, 0},
};
// A row added or removed must change this count too, or the build stops.
static_assert(sizeof(infoParms) / sizeof(infoParms[0]) == 35, "35 surface parameters");

// Adds to the bits the caller has already gathered, so several parameters of one shader pile up:
// "slick" then "metal" leaves both surface bits set. A name that is not in the table changes
// nothing and prints nothing.
void ParseSurfaceParm(const char *token, int *surfaceFlags, int *contents)
{
	for (const infoParm_t &parm : infoParms) {
		if (!Q_stricmp(token, parm.name)) {
			*surfaceFlags |= parm.surfaceFlags;
			*contents |= parm.contents;
			// Done after the OR. "water" gains CONTENTS_WATER and loses CONTENTS_SOLID, while
			// "trans" leaves a solid surface solid. No row sets CONTENTS_SOLID, so a later
			// parameter cannot bring it back.
			if (parm.clearSolid) {
				*contents &= ~CONTENTS_SOLID;
			}
			return;
		}
	}
}
