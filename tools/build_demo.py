#!/usr/bin/env python3
"""Builds the demo game directory: copies the hand-written files under
tools/demo/ and writes the generated ones (maps, models, textures, sounds, fonts) beside them.

usage: build_demo.py OUTPUT_DIR [MODULE_FILE ...]
Module files (the stand-in game modules) are copied into OUTPUT_DIR/vexl/.

A game may be running on OUTPUT_DIR while it is rebuilt: everything is
written into a folder beside it first, and each file that changed then
replaces its old self by a rename, so that every name stays readable (the
game keeps the old file it has open, a module it has loaded included).
"""
import filecmp
import math
import os
import runpy
import shutil
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))


def copy_tree(src, dst):
    for root, _dirs, files in os.walk(src):
        rel = os.path.relpath(root, src)
        out = os.path.join(dst, rel)
        os.makedirs(out, exist_ok=True)
        for name in files:
            shutil.copyfile(os.path.join(root, name), os.path.join(out, name))


def write_demo_sounds(game):
    """Two short tones, a looping hum with an intro, and the sound-info file
    that places them, from the same writers as the sound tests' files."""
    fixtures = os.path.join(HERE, "..", "tests", "fixtures")
    wav = runpy.run_path(os.path.join(fixtures, "wav.py"))
    info = runpy.run_path(os.path.join(fixtures, "soundinfo.py"))
    os.makedirs(os.path.join(game, "sound"), exist_ok=True)
    os.makedirs(os.path.join(game, "global"), exist_ok=True)
    # A tenth of a second each, both near 441 and 220 Hz.
    wav["write"](os.path.join(game, "sound", "tone_high.wav"),
                 {"rate": 44100, "bits": 16, "samples": wav["tone"](4410, 16, period=100)})
    wav["write"](os.path.join(game, "sound", "tone_low.wav"),
                 {"rate": 22050, "bits": 8, "samples": wav["tone"](2205, 8, period=100)})
    # A second of hum: a quarter-second intro, then the part that repeats.
    wav["write"](os.path.join(game, "sound", "hum.wav"),
                 {"rate": 44100, "bits": 16, "samples": wav["tone"](44100, 16, period=400, amplitude=0.3)})
    # The door's tone (the low one) is heard from the door. The sound system
    # measures the minimum distance in its own units, about 52 game units
    # each, from speakers 5 of them to either side of the listener: at 4 the
    # tone is loud beside the door, fainter across a room, and louder in
    # the ear on the door's side.
    info["write"](os.path.join(game, "global", "sound0.txt"),
                  statements=[["// Distances and volumes of the demo's sounds."]],
                  sounds=[{"name": "sound/tone_high.wav", "mindist": 120, "volume": 0.8},
                          {"name": "sound/tone_low.wav", "mindist": 4, "volume": 0.6},
                          {"name": "sound/hum.wav", "mindist": 80, "volume": 0.5, "loopstart": 11025,
                           "loopend": 44100, "maxfactor": 2}])


def write_demo_music(game):
    """The soundtrack: a looping calm song for "normal", a shorter one for
    "action" that cuts in, both made with lame from tones; and the mouth
    amplitudes of the high tone, read as a line of dialog."""
    music = runpy.run_path(os.path.join(HERE, "..", "tests", "fixtures", "music.py"))
    os.makedirs(os.path.join(game, "music"), exist_ok=True)
    music["write_tone_song"](os.path.join(game, "music", "calm.mp3"), period=200, seconds=2.0)
    music["write_tone_song"](os.path.join(game, "music", "action.mp3"), period=50, seconds=1.0)
    music["write_soundtrack"](os.path.join(game, "music", "demo.mus"),
                              [["// The demo's soundtrack."],
                               ["path", "music"],
                               ["normal", "calm.mp3"],
                               ["action.mp3"],
                               ["!normal", "loop"],
                               ["!normal", "fadetime", "2"],
                               ["!action", "volume", "0.8"],
                               ["!action", "interrupt"]])
    # The intro's soundtrack, started by the UI before the main menu.
    music["write_tone_song"](os.path.join(game, "music", "intro.mp3"), period=100, seconds=3.0)
    music["write_soundtrack"](os.path.join(game, "music", "intro.mus"),
                              [["// The intro's soundtrack."], ["path", "music"], ["normal", "intro.mp3"]])
    music["write_lip"](os.path.join(game, "sound", "tone_high.lip"), [0.1, 7, 0, 60, 120, 180, 120, 60, 0])


def write_demo_sky(game):
    """The six sky box images in distinct colours, a cloud layer and the
    paint of the sky camera's box, for scripts/demo_sky.shader."""
    tga = runpy.run_path(os.path.join(HERE, "..", "tests", "fixtures", "tga.py"))
    env = os.path.join(game, "env")
    colours = {"rt": (200, 90, 60), "bk": (70, 160, 90), "lf": (60, 90, 200),
               "ft": (200, 190, 70), "up": (90, 170, 230), "dn": (120, 80, 140)}
    for suffix, rgb in colours.items():
        rows = tga["demo_rows"](16, 16, lambda x, y, rgb=rgb: (*rgb, 255))
        tga["write_file"](os.path.join(env, "demo_%s.tga" % suffix), tga["encode"](2, 24, 16, 16, rows))

    def cloud(x, y):
        v = 40 + ((x * 7 + y * 13) % 32) * 2
        return (v, v, v, 255)
    tga["write_file"](os.path.join(env, "demo_clouds.tga"), tga["encode"](2, 24, 32, 32, tga["demo_rows"](32, 32, cloud)))
    tga["write_file"](os.path.join(game, "textures", "demo", "paint.tga"),
                      tga["encode"](2, 24, 8, 8, tga["demo_rows"](8, 8, lambda x, y: (230, 120, 30, 255))))


STALK_TIK = """TIKI
// A stalk of three bones whose tip sways from side to side.
setup
{
	scale 1.0
	path models/stalk
	skelmodel stalk.skl
	surface all shader textures/stalk
}
animations
{
	sway	sway.skan
}
"""

# How far the stalk's tip leans to either side of upright, in degrees. A
# thing's box is the same on both sides of its origin and does not move
# with its animation: a small sway both ways keeps what is drawn within a
# few units of the box at every moment.
STALK_SWAY = 15.0


# The stalk's strip: (bone, x, z, t) of each vertex, z from its bone and t
# down the texture. The stem bone stands on the origin, the tip bone 16 up.
STALK_VERTS = [(1, -4, 0, 1), (1, 4, 0, 1), (2, -4, 0, 0.5), (2, 4, 0, 0.5), (2, -4, 16, 0), (2, 4, 16, 0)]


def stalk_pose(lean):
    """The tip bone leaning `lean` degrees about the strip's normal (y): its
    quaternion as the skeletal files hold it, and where the strip's
    vertices then stand, (x, y, z) in the model."""
    a = math.radians(lean)
    points = []
    for bone, x, z, _t in STALK_VERTS:
        if bone == 2:
            x, z = x * math.cos(a) - z * math.sin(a), 16 + x * math.sin(a) + z * math.cos(a)
        points.append((x, 0.0, z))
    return [0, math.sin(a / 2), 0, math.cos(a / 2)], points


def write_demo_posed_models(game):
    """The crate's planks, and a small skeletal model: a base, a stem and a
    tip bone carrying a strip 8 wide and 32 high, standing on its origin;
    its animation sways the tip to either side within the strip's plane,
    from the same writers as the tests'. Each frame declares the bounds of
    the strip as it is posed there."""
    fixtures = os.path.join(HERE, "..", "tests", "fixtures")
    tiki = runpy.run_path(os.path.join(fixtures, "tiki.py"))
    tga = runpy.run_path(os.path.join(fixtures, "tga.py"))

    def planks(x, y):
        seam = y % 8 == 7 or x in (0, 15)
        return (70, 45, 20, 255) if seam else (160, 110, 60, 255)

    def stalk(x, y):
        return (40, 140 + 8 * (y % 4), 50, 255)

    textures = os.path.join(game, "textures")
    tga["write_file"](os.path.join(textures, "crate.tga"), tga["encode"](2, 24, 16, 16, tga["demo_rows"](16, 16, planks)))
    tga["write_file"](os.path.join(textures, "stalk.tga"), tga["encode"](2, 24, 8, 8, tga["demo_rows"](8, 8, stalk)))

    def vert(bone, x, z, t):
        return {"normal": [0, -1, 0], "st": [0.0 if x < 0 else 1.0, t],
                "weights": [{"bone": bone, "offset": [x, 0, z]}]}
    verts = [vert(*v) for v in STALK_VERTS]
    # Both sides of each quad, so the strip shows from either way.
    quads = [[0, 1, 3], [0, 3, 2], [2, 3, 5], [2, 5, 4]]
    tris = quads + [[a, c, b] for a, b, c in quads]
    skl = {"kind": "skl", "name": "stalk",
           "bones": [{"parent": -1, "name": "base"}, {"parent": 0, "name": "stem"}, {"parent": 1, "name": "tip"}],
           "surfaces": [{"name": "stalk", "triangles": tris, "verts": verts}]}
    frames = []
    for lean in (-STALK_SWAY, STALK_SWAY):
        quat, points = stalk_pose(lean)
        mins = [min(p[i] for p in points) for i in range(3)]
        maxs = [max(p[i] for p in points) for i in range(3)]
        frames.append({"mins": mins, "maxs": maxs, "radius": max(math.hypot(*p) for p in points),
                       "bones": [{}, {}, {"offset": [0, 0, 16], "quat": quat}]})
    skan = {"kind": "skan", "name": "sway", "numBones": 3, "frameTime": 0.5, "frames": frames}
    folder = os.path.join(game, "models", "stalk")
    tiki["write_file"](os.path.join(folder, "stalk.skl"), tiki["build"](skl))
    tiki["write_file"](os.path.join(folder, "sway.skan"), tiki["build"](skan))
    tiki["write_file"](os.path.join(game, "models", "stalk.tik"), STALK_TIK.encode("latin-1"))


def write_demo_fx(game):
    """The pictures of scripts/demo_fx.shader: the pulsing panel, the signs
    and the lamp shade (the pool reuses the water)."""
    tga = runpy.run_path(os.path.join(HERE, "..", "tests", "fixtures", "tga.py"))
    textures = os.path.join(game, "textures", "demo")

    def panel(x, y):
        edge = x in (0, 31) or y in (0, 31)
        return (40, 40, 60, 255) if edge else (80, 160, 255, 255)

    def sign(x, y):
        arrow = abs(y - 15.5) < 8 - (x % 16) / 2
        return (250, 210, 40, 255) if arrow else (30, 30, 30, 255)

    tga["write_file"](os.path.join(textures, "panel.tga"), tga["encode"](2, 24, 32, 32, tga["demo_rows"](32, 32, panel)))
    tga["write_file"](os.path.join(textures, "sign.tga"), tga["encode"](2, 24, 32, 32, tga["demo_rows"](32, 32, sign)))
    tga["write_file"](os.path.join(textures, "lampshade.tga"),
                      tga["encode"](3, 8, 8, 8, tga["demo_rows"](8, 8, lambda x, y: (255, 255, 255, 255))))


def tga_writer():
    return runpy.run_path(os.path.join(HERE, "..", "tests", "fixtures", "tga.py"))


def write_demo_glow_sprite(game):
    """A glow sprite model, sprites/glow.spr: the shader of the same name
    turns a soft 32 x 32 spot to the viewer, added over the scene."""
    tga = tga_writer()

    def glow(x, y):
        d = ((x - 15.5) ** 2 + (y - 15.5) ** 2) ** 0.5
        v = max(0, 255 - int(d * 16))
        return (v, int(v * 0.8), int(v * 0.4), 255)

    tga["write_file"](os.path.join(game, "sprites", "glow.tga"), tga["encode"](2, 24, 32, 32, tga["demo_rows"](32, 32, glow)))
    with open(os.path.join(game, "scripts", "demo_sprites.shader"), "w") as f:
        f.write("sprites/glow\n{\n\tspritegen parallel\n\tcull none\n\tnomipmaps\n"
                "\t{\n\t\tmap sprites/glow.tga\n\t\tblendFunc add\n\t\trgbGen vertex\n\t}\n}\n"
                "swipes/trail\n{\n\tcull none\n"
                "\t{\n\t\tmap $whiteimage\n\t\tblendFunc blend\n\t\trgbGen vertex\n\t\talphaGen vertex\n\t}\n}\n")


def write_demo_fire_panel(game):
    """A fire panel whose texture is a ghost texture: particles rise from
    the bottom row, fading from yellow to red, and the burn darkens them."""
    with open(os.path.join(game, "textures", "demo", "fire.gst"), "w") as f:
        f.write("fire 32 32 2 0 0 1 6\n")
        for x in (10, 22):
            # origin, colours, unused range, interval, life, velocity and
            # acceleration angles and spreads, speed, acceleration, wobble,
            # flags (wobble emit halt), unused, lightning, jitter, drift
            f.write("%d 30 0 %d %d 0 0 0.02 0.05 1 2 90 40 90 10 6 12 2 4 0.5 1.5 1 1 0 0 "
                    "0 0 0 0 0 1 8 0\n" % (x, 0x20D0FF, 0x1010C0))
    with open(os.path.join(game, "scripts", "demo_fire.shader"), "w") as f:
        f.write("textures/demo/fire\n{\n\tnomipmaps\n\tcull none\n"
                "\t{\n\t\tmap textures/demo/fire.gst\n\t\trgbGen identity\n\t}\n}\n")


def write_demo_shadow_defaults(game):
    """Stencil shadows by default: they need a stencil buffer, asked for
    before the window opens."""
    with open(os.path.join(game, "default.cfg"), "a") as f:
        f.write("// Entities cast stencil shadows, which need a stencil buffer.\n"
                "set cg_shadows 2\nset r_stencilbits 8\n")


# Every type of the demo has the same buttons and column.
INVENTORY_TYPE = """typedef %s
{
button_shader textures/inv/button
hover_shader textures/inv/hover
sel_shader textures/inv/sel
bg textures/inv/bg
width 96
height 64
"""

INVENTORY_SCR = """// The item selector: two types of items on the demo models.
inv_width 64
inv_height 64
inv_vert_offset 64
inv_align right
inv_cascade left
inv_selectsound sound/inv/select.wav
inv_rejectsound sound/inv/reject.wav
inv_changesound sound/inv/change.wav

""" + INVENTORY_TYPE % "weapons" + """item Crate
model models/crate.tik
equip left right
ammo Shells
barshader textures/inv/bar
barwidth 8
barheight 64
move spin
angledeltas "0 90 0"
item Stalk
model models/stalk.tik
equip use
move bob
}

""" + INVENTORY_TYPE % "tools" + """item Lamp
model models/lamp.md3
equip dual
}
"""

HUD_URC = """// The heads-up display: the player's health as a bar at the bottom left,
// and the weapon in the right hand by name and model at the bottom right.
menu healthhud 160 24 none
align left bottom
bgcolor 0 0 0 0
borderstyle NONE

resource Label
{
	name health
	rect 8 0 144 16
	playerstat 0
	statbar horizontal 0 100
	statbar_shader textures/hud/healthbar
	statbar_shader_flash textures/hud/healthflash
	bgcolor 0 0 0 0.4
	borderstyle NONE
}

menu weaphud 160 120 none
align right bottom
bgcolor 0 0 0 0
borderstyle NONE

resource Label
{
	name weaponmodel
	rect 16 0 128 96
	invmodelrender 3
	bgcolor 0 0 0 0
	borderstyle NONE
}

resource Label
{
	name weaponname
	rect 0 96 160 24
	itemstat 3
	fgcolor 1 0.9 0.5 1
	bgcolor 0 0 0 0
	borderstyle NONE
}
"""


LENS_FLARE_SCRIPT = """// Lens flares: the sun's chain and wash, torch flares and light coronas.
begin sun
	dot_min 0.7
	fullscale 0.5
	fullscreen flares/wash
	fullfade 1000
	flare 0.12 0 flares/disc
	flare 0.05 0.3 flares/ring 0.6
	flare 0.03 0.5 flares/disc 0.4
	flare 0.08 0.8 flares/ring 0.5
	flare 0.15 1.1 flares/ring 0.3
end

begin entity
	dot_min 0.8
	flare 0.06 0 flares/disc
	flare 0.03 0.7 flares/ring 0.5
end

begin dlight
	dot_min 0.9
	flare 0.04 0.6 flares/ring 0.4
end
"""

LENS_FLARE_SHADERS = """// The lens flares' pictures, added over the view in the flares' colours.
flares/disc
{
	nomipmaps
	cull none
	{
		map flares/disc.tga
		blendFunc GL_SRC_ALPHA GL_ONE
		rgbGen vertex
		alphaGen vertex
	}
}

flares/ring
{
	nomipmaps
	cull none
	{
		map flares/ring.tga
		blendFunc GL_SRC_ALPHA GL_ONE
		rgbGen vertex
		alphaGen vertex
	}
}

flares/wash
{
	nomipmaps
	cull none
	{
		map $whiteimage
		blendFunc GL_SRC_ALPHA GL_ONE
		rgbGen vertex
		alphaGen vertex
	}
}

textures/sprites/corona
{
	nomipmaps
	cull none
	{
		map textures/sprites/corona.tga
		blendFunc GL_SRC_ALPHA GL_ONE
		rgbGen vertex
		alphaGen vertex
	}
}
"""


def write_demo_inventory(game):
    """The item selector's definition (global/inventory.scr) with its
    button, background and gauge pictures, the HUD layout with the health
    bar and the held weapon, and the selector's three sounds."""
    from PIL import Image, ImageDraw

    def plate(path, size, fill, edge):
        img = Image.new("RGBA", size, fill)
        ImageDraw.Draw(img).rectangle([0, 0, size[0] - 1, size[1] - 1], outline=edge, width=3)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        img.save(path)

    textures = os.path.join(game, "textures")
    plate(os.path.join(textures, "inv", "button.tga"), (64, 64), (40, 50, 70, 255), (120, 130, 150, 255))
    plate(os.path.join(textures, "inv", "hover.tga"), (64, 64), (70, 90, 140, 255), (230, 230, 120, 255))
    plate(os.path.join(textures, "inv", "sel.tga"), (64, 64), (60, 80, 120, 255), (255, 255, 255, 255))
    plate(os.path.join(textures, "inv", "bg.tga"), (64, 64), (20, 25, 35, 255), (60, 70, 90, 255))
    plate(os.path.join(textures, "inv", "bar.tga"), (8, 64), (220, 180, 40, 255), (140, 100, 20, 255))
    plate(os.path.join(textures, "hud", "healthbar.tga"), (64, 16), (200, 40, 40, 255), (120, 20, 20, 255))
    plate(os.path.join(textures, "hud", "healthflash.tga"), (64, 16), (255, 255, 255, 255), (255, 255, 255, 255))

    os.makedirs(os.path.join(game, "global"), exist_ok=True)
    with open(os.path.join(game, "global", "inventory.scr"), "w") as f:
        f.write(INVENTORY_SCR)
    with open(os.path.join(game, "ui", "hud.urc"), "w") as f:
        f.write(HUD_URC)

    wav = runpy.run_path(os.path.join(HERE, "..", "tests", "fixtures", "wav.py"))
    os.makedirs(os.path.join(game, "sound", "inv"), exist_ok=True)
    for name, period in (("change", 20), ("select", 12), ("reject", 60)):
        wav["write"](os.path.join(game, "sound", "inv", name + ".wav"),
                     {"rate": 22050, "bits": 16, "samples": wav["tone"](1600, 16, period=period, amplitude=0.3)})


def write_demo_lens_flares(game):
    """scripts/lensflare2.txt with its sun, entity and dlight sections, the
    flare shaders and their pictures: a soft disc, a thin ring and the
    corona, all white so the flares take their colours from the script."""
    tga = tga_writer()

    def spot(x, y, inner, outer):
        d = ((x - 15.5) ** 2 + (y - 15.5) ** 2) ** 0.5
        v = 255 if inner <= d <= outer else 0
        if outer >= 16 and d < outer:
            v = max(0, 255 - int(d * 16))
        return (v, v, v, 255)

    pictures = {"flares/disc.tga": lambda x, y: spot(x, y, 0, 16),
                "flares/ring.tga": lambda x, y: spot(x, y, 11, 14),
                "textures/sprites/corona.tga": lambda x, y: spot(x, y, 0, 16)}
    for name, colour_at in pictures.items():
        tga["write_file"](os.path.join(game, name), tga["encode"](2, 24, 32, 32, tga["demo_rows"](32, 32, colour_at)))
    os.makedirs(os.path.join(game, "scripts"), exist_ok=True)
    with open(os.path.join(game, "scripts", "lensflare2.txt"), "w") as f:
        f.write(LENS_FLARE_SCRIPT)
    with open(os.path.join(game, "scripts", "demo_flares.shader"), "w") as f:
        f.write(LENS_FLARE_SHADERS)


PLAYER_TIK = """TIKI
// The body the client-game module draws other players with.
setup
{
	scale 1.0
	path models/player
	surface all shader textures/demo/body
}
animations
{
	idle	player_idle.tan
}
"""

# The body's one colour, unlit, so that a player shows the same from
# anywhere (tests look for it in screenshots).
PLAYER_BODY_RGB = (210, 40, 190)


def write_demo_player_body(game):
    """models/player.tik: legs, torso and head as boxes inside the player's
    hull (30 wide, 96 high, standing on its origin), with its shader and
    texture."""
    tiki = runpy.run_path(os.path.join(HERE, "..", "tests", "fixtures", "tiki.py"))
    tga = tga_writer()
    boxes = {"legs": ([-8, -10, 0], [8, 10, 46]), "torso": ([-9, -13, 46], [9, 13, 78]),
             "head": ([-7, -7, 80], [7, 7, 94])}
    tan = {"kind": "tan", "name": "player_idle", "frames": [{"frametime": 1.0}],
           "surfaces": [{"name": name, "box": {"mins": lo, "maxs": hi}} for name, (lo, hi) in boxes.items()]}
    tiki["write_file"](os.path.join(game, "models", "player", "player_idle.tan"), tiki["build"](tan))
    tiki["write_file"](os.path.join(game, "models", "player.tik"), PLAYER_TIK.encode("latin-1"))
    tga["write_file"](os.path.join(game, "textures", "demo", "body.tga"),
                      tga["encode"](2, 24, 8, 8, tga["demo_rows"](8, 8, lambda x, y: (*PLAYER_BODY_RGB, 255))))
    with open(os.path.join(game, "scripts", "demo_body.shader"), "w") as f:
        f.write("textures/demo/body\n{\n\tcull none\n\tnomipmaps\n"
                "\t{\n\t\tmap textures/demo/body.tga\n\t\trgbGen identity\n\t}\n}\n")


def write_demo_controls(game):
    """The controls menu's pictures, drawn with Pillow: the press-key sign
    shown while a key is awaited, the empty key cap a key without picture
    of its own shows (its name printed over it), a few key caps named after
    the keys, and the filling between the table's columns."""
    from PIL import Image, ImageDraw, ImageFont

    face = ImageFont.truetype("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 18)
    bind = os.path.join(game, "textures", "bind")
    os.makedirs(bind, exist_ok=True)

    os.makedirs(os.path.join(game, "textures", "menu"), exist_ok=True)
    sign = Image.new("RGBA", (256, 64), (200, 60, 40, 255))
    draw = ImageDraw.Draw(sign)
    draw.rectangle((3, 3, 252, 60), outline=(255, 220, 80, 255), width=3)
    draw.text((128, 32), "Press a key", font=face, fill=(255, 255, 255, 255), anchor="mm")
    sign.save(os.path.join(game, "textures", "menu", "presskey.tga"))

    def cap(label):
        image = Image.new("RGBA", (128, 32), (0, 0, 0, 0))
        draw = ImageDraw.Draw(image)
        draw.rounded_rectangle((2, 2, 125, 29), radius=6, fill=(70, 70, 80, 255), outline=(200, 200, 210, 255),
                               width=2)
        if label:
            draw.text((64, 16), label, font=face, fill=(255, 255, 255, 255), anchor="mm")
        return image

    cap("").save(os.path.join(bind, "emptykey.tga"))
    for name, label in (("w", "W"), ("a", "A"), ("s", "S"), ("d", "D"), ("SPACE", "Space")):
        cap(label).save(os.path.join(bind, name + ".tga"))
    Image.new("RGBA", (8, 8), (20, 30, 60, 255)).save(os.path.join(bind, "fill.tga"))


def write_demo_no_saves(game):
    """The saved-game list's picture while there are no saves: the words
    on a dark panel, drawn with Pillow in DejaVu Sans."""
    from PIL import Image, ImageDraw, ImageFont
    size = 128
    image = Image.new("RGB", (size, size), (24, 32, 56))
    draw = ImageDraw.Draw(image)
    font = ImageFont.truetype("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 14)
    for row, text in enumerate(("No saved", "games")):
        left, top, right, bottom = draw.textbbox((0, 0), text, font=font)
        draw.text(((size - (right - left)) // 2, 44 + row * 22), text, font=font, fill=(230, 220, 180))
    tga = tga_writer()
    tga["write_file"](os.path.join(game, "textures", "menu", "no_saved_games.tga"),
                      tga["encode"](2, 24, size, size,
                                    tga["demo_rows"](size, size, lambda x, y: image.getpixel((x, y)) + (255,))))


def write_demo_stone_wall(game):
    """The walls of the room past the door: blue-grey stone blocks, 16 by
    16 in staggered courses, two shades, dark joints; lit by its lightmap
    like the first room's bricks."""
    tga = tga_writer()

    def stone(x, y):
        course = y // 16
        shifted = x + (course % 2) * 8
        if y % 16 == 15 or shifted % 16 == 15:
            return (45, 60, 85, 255)
        return (80, 115, 165, 255) if (shifted // 16 + course) % 2 else (95, 130, 180, 255)

    tga["write_file"](os.path.join(game, "textures", "demo", "stone.tga"),
                      tga["encode"](2, 24, 32, 32, tga["demo_rows"](32, 32, stone)))
    with open(os.path.join(game, "scripts", "demo_stone.shader"), "w") as f:
        f.write("textures/demo/stone\n{\n\t{\n\t\tmap $lightmap\n\t}\n"
                "\t{\n\t\tmap textures/demo/stone.tga\n\t\tblendfunc filter\n\t}\n}\n")


def write_demo_start_scripts(game):
    """The scripts start-up executes beside default.cfg and autoexec.cfg:
    menu.cfg right after default.cfg, localized.cfg after the user's
    configuration. The demo needs no settings in them; shipping them keeps
    "couldn't exec" out of every start."""
    scripts = {
        "menu.cfg": "// Executed after default.cfg: settings of the menus.\n",
        "localized.cfg": "// Executed after the user's configuration: settings of the installed language.\n",
    }
    for name, text in scripts.items():
        with open(os.path.join(game, name), "w") as f:
            f.write(text)


def write_demo_interface_sounds(game):
    """The low-frame-rate warning is the player's own alert, heard where the
    listener is: a local sound in the sound-info file of its own, so that
    the channel neither follows the player's sound entity nor stops when
    that entity is not updated."""
    info = runpy.run_path(os.path.join(HERE, "..", "tests", "fixtures", "soundinfo.py"))
    os.makedirs(os.path.join(game, "global"), exist_ok=True)
    info["write"](os.path.join(game, "global", "sound1.txt"),
                  statements=[["// Sounds of the interface, played at the listener."]],
                  sounds=[{"name": "sound/misc/lowframerate.wav", "localsound": True}])


def install_tree(staged, out):
    """Moves the staged files to their places in `out`, each by a rename
    over the old one, leaving unchanged files alone; then removes the files
    the content no longer has. Only the content's own game folders are
    cleaned: a folder beside them (a modder's game folder) is not the
    builder's to remove."""
    wanted = set()
    for root, _dirs, files in os.walk(staged):
        rel = os.path.relpath(root, staged)
        dst = os.path.normpath(os.path.join(out, rel))
        os.makedirs(dst, exist_ok=True)
        for name in files:
            src, target = os.path.join(root, name), os.path.join(dst, name)
            wanted.add(os.path.normpath(target))
            if os.path.isfile(target) and not os.path.islink(target) and filecmp.cmp(src, target, shallow=False):
                continue
            os.replace(src, target)
    owned = [os.path.join(out, name) for name in os.listdir(staged)]
    for root, dirs, files in (w for top in owned if os.path.isdir(top) for w in os.walk(top, topdown=False)):
        for name in files:
            path = os.path.normpath(os.path.join(root, name))
            if path not in wanted:
                os.remove(path)
        for name in dirs:
            path = os.path.join(root, name)
            if not os.path.islink(path) and not os.listdir(path):
                os.rmdir(path)


def main(argv):
    if len(argv) < 2:
        sys.stderr.write(__doc__)
        return 2
    out = os.path.abspath(argv[1])
    parent = os.path.dirname(out)
    os.makedirs(parent, exist_ok=True)
    # Beside the output, on the same file system, so that renames are atomic.
    staged = tempfile.mkdtemp(prefix="." + os.path.basename(out) + ".", dir=parent)
    try:
        build(staged, argv[2:])
        install_tree(staged, out)
    finally:
        shutil.rmtree(staged, ignore_errors=True)
    return 0


def build(out, modules):
    copy_tree(os.path.join(HERE, "demo"), out)
    game = os.path.join(out, "vexl")
    os.makedirs(game, exist_ok=True)
    for module in modules:
        shutil.copyfile(module, os.path.join(game, os.path.basename(module)))
    # The demo map comes from the same writer as the collision tests' maps.
    runpy.run_path(os.path.join(HERE, "..", "tests", "fixtures", "bspmap.py"))["write_demo"](
        os.path.join(game, "maps", "demo.bsp"))
    # The demo model comes from the same writer as the model tests' files.
    runpy.run_path(os.path.join(HERE, "..", "tests", "fixtures", "tiki.py"))["write_demo"](game)
    runpy.run_path(os.path.join(HERE, "..", "tests", "fixtures", "md3.py"))["write_demo"](game)
    # The textures beside the hand-written shader scripts, from the image tests' writer.
    runpy.run_path(os.path.join(HERE, "..", "tests", "fixtures", "tga.py"))["write_demo"](game)
    write_demo_sky(game)
    write_demo_posed_models(game)
    write_demo_fx(game)
    write_demo_sounds(game)
    write_demo_music(game)
    write_demo_glow_sprite(game)
    write_demo_fire_panel(game)
    write_demo_shadow_defaults(game)
    write_demo_inventory(game)
    write_demo_lens_flares(game)
    write_demo_player_body(game)
    write_demo_controls(game)
    write_demo_no_saves(game)
    write_demo_stone_wall(game)
    write_demo_start_scripts(game)
    write_demo_interface_sounds(game)
    runpy.run_path(os.path.join(HERE, "..", "tests", "fixtures", "screen_demo.py"))["write_demo"](game)
    # The fonts and the cursor, drawn with Pillow from Debian's DejaVu Sans.
    runpy.run_path(os.path.join(HERE, "demo_fonts.py"))["write_demo_fonts"](game)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
