#!/usr/bin/env python3
"""Builds the demo game directory: copies the hand-written files under
tools/demo/ and writes the generated ones (maps, models, textures, sounds, fonts) beside them.

usage: build_demo.py OUTPUT_DIR [MODULE_FILE ...]
Module files (the stand-in game modules) are copied into OUTPUT_DIR/vexl/.
"""
import math
import os
import runpy
import shutil
import sys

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
    info["write"](os.path.join(game, "global", "sound0.txt"),
                  statements=[["// Distances and volumes of the demo's sounds."]],
                  sounds=[{"name": "sound/tone_high.wav", "mindist": 120, "volume": 0.8},
                          {"name": "sound/tone_low.wav", "mindist": 300, "volume": 0.6, "localsound": True},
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
// A stalk of three bones whose tip bends over and back.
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


def write_demo_posed_models(game):
    """The crate's planks, and a small skeletal model: a base, a stem and a
    tip bone carrying a strip 8 wide and 32 high; its animation bends the tip
    a quarter turn about x and back, from the same writers as the tests'."""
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
    verts = [vert(1, -4, 0, 1), vert(1, 4, 0, 1), vert(2, -4, 0, 0.5), vert(2, 4, 0, 0.5),
             vert(2, -4, 16, 0), vert(2, 4, 16, 0)]
    # Both sides of each quad, so the strip shows from either way.
    quads = [[0, 1, 3], [0, 3, 2], [2, 3, 5], [2, 5, 4]]
    tris = quads + [[a, c, b] for a, b, c in quads]
    skl = {"kind": "skl", "name": "stalk",
           "bones": [{"parent": -1, "name": "base"}, {"parent": 0, "name": "stem"}, {"parent": 1, "name": "tip"}],
           "surfaces": [{"name": "stalk", "triangles": tris, "verts": verts}]}
    half = math.sqrt(0.5)
    straight = [{}, {}, {"offset": [0, 0, 16]}]
    bent = [{}, {}, {"offset": [0, 0, 16], "quat": [half, 0, 0, half]}]
    skan = {"kind": "skan", "name": "sway", "numBones": 3, "frameTime": 0.5,
            "frames": [{"mins": [-4, -16, 0], "maxs": [4, 16, 32], "radius": 33, "bones": bones}
                       for bones in (straight, bent)]}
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


def main(argv):
    if len(argv) < 2:
        sys.stderr.write(__doc__)
        return 2
    out = argv[1]
    copy_tree(os.path.join(HERE, "demo"), out)
    game = os.path.join(out, "vexl")
    os.makedirs(game, exist_ok=True)
    for module in argv[2:]:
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
    write_demo_no_saves(game)
    runpy.run_path(os.path.join(HERE, "..", "tests", "fixtures", "screen_demo.py"))["write_demo"](game)
    # The fonts and the cursor, drawn with Pillow from Debian's DejaVu Sans.
    runpy.run_path(os.path.join(HERE, "demo_fonts.py"))["write_demo_fonts"](game)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
