#!/usr/bin/env python3
"""Draws the demo's fonts and mouse cursor at build time.

Each font is a 256-pixel-wide glyph page "gfx/fonts/<name>.tga" (white,
with the glyph coverage as alpha) and its description "fonts/<name>.PelmorFont"
from the fixture font writer, in pixels of the page. "verdana-12" and
"verdana-14" are rasterised from DejaVu Sans; "marlett" holds the drawn
window symbols; "gfx/2d/mouse_arrow.tga" is the cursor, and
"gfx/2d/arrow_left.tga" and "gfx/2d/arrow_right.tga" are the spinner
list's arrow buttons, and "textures/menu/" holds the slider's arrows and
thumb, each with a "_sel" form drawn while held. "vexlfont-20" is the game
view's font; "textures/menu/loading", "pelmor" and "halvern" are the
loading screen and the intro's pictures.

usage: demo_fonts.py GAME_DIR
"""
import os
import runpy
import sys

from PIL import Image, ImageDraw, ImageFont

HERE = os.path.dirname(os.path.abspath(__file__))
DEJAVU_SANS = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
PAGE = 256
# Printable ASCII and the printable half of Latin-1.
CODES = list(range(32, 127)) + list(range(160, 256))


def font_writer():
    return runpy.run_path(os.path.join(HERE, "..", "tests", "fixtures", "font.py"))


def save_page(game, name, coverage):
    """The page as white glyphs whose alpha is their coverage."""
    white = Image.new("L", coverage.size, 255)
    path = os.path.join(game, "gfx", "fonts", name + ".tga")
    os.makedirs(os.path.dirname(path), exist_ok=True)
    Image.merge("RGBA", (white, white, white, coverage)).save(path)


def pack(cells_wanted, line):
    """Places cells {code: width} on the page row by row, a pixel apart so
    that filtering never reaches a neighbour; gives {code: (x, y, w, h)}."""
    cells = {}
    x = y = 0
    for code, width in cells_wanted.items():
        if x + width > PAGE:
            x = 0
            y += line + 1
        if y + line > PAGE:
            raise SystemExit("demo_fonts: the glyphs do not fit on one page")
        cells[code] = (x, y, width, line)
        x += width + 1
    return cells


def write_face(game, name, size, codes=CODES):
    face = ImageFont.truetype(DEJAVU_SANS, size)
    ascent, descent = face.getmetrics()
    line = ascent + descent
    widths = {code: max(1, round(face.getlength(chr(code)))) for code in codes}
    cells = pack(widths, line)
    page = Image.new("L", (PAGE, PAGE), 0)
    for code, (x, y, w, h) in cells.items():
        # Drawn in a cell of its own, so that no ink crosses into the next.
        glyph = Image.new("L", (w, h), 0)
        ImageDraw.Draw(glyph).text((0, 0), chr(code), font=face, fill=255)
        page.paste(glyph, (x, y))
    save_page(game, name, page)
    writer = font_writer()
    writer["write"](os.path.join(game, "fonts", name + ".PelmorFont"), writer["font_fields"](line, cells))


def draw_symbol(draw, code, s):
    """The window symbols in a cell of s x s pixels."""
    m = s // 4
    if code == ord("r"):  # close
        draw.line((m, m, s - m - 1, s - m - 1), fill=255, width=2)
        draw.line((m, s - m - 1, s - m - 1, m), fill=255, width=2)
    elif code == ord("0"):  # minimize
        draw.rectangle((m, s - m - 2, s - m - 1, s - m - 1), fill=255)
    elif code == ord("1"):  # restore: two windows, one behind the other
        draw.rectangle((m + 2, m - 1, s - m, s - m - 3), outline=255)
        draw.rectangle((m - 1, m + 2, s - m - 3, s - m), outline=255, fill=0)
        draw.line((m - 1, m + 3, s - m - 3, m + 3), fill=255)
    elif code == ord("4"):  # arrow right
        draw.polygon(((m + 2, m), (s - m - 2, s // 2), (m + 2, s - m)), fill=255)
    elif code == ord("5"):  # arrow up
        draw.polygon(((m, s - m - 2), (s // 2, m + 2), (s - m, s - m - 2)), fill=255)
    elif code == ord("6"):  # arrow down
        draw.polygon(((m, m + 2), (s // 2, s - m - 2), (s - m, m + 2)), fill=255)
    elif code in (ord("o"), ord("p")):  # the two halves of the sizing grip
        shift = 0 if code == ord("o") else 1
        for d in (3, 7, 11):
            draw.line((s - 1 - d + shift, s - 1, s - 1, s - 1 - d + shift), fill=255)


def write_symbols(game, name="marlett", size=16):
    codes = sorted(ord(c) for c in "r01456op")
    cells = pack({code: size for code in codes}, size)
    page = Image.new("L", (PAGE, PAGE), 0)
    for code, (x, y, w, h) in cells.items():
        glyph = Image.new("L", (w, h), 0)
        draw_symbol(ImageDraw.Draw(glyph), code, size)
        page.paste(glyph, (x, y))
    save_page(game, name, page)
    writer = font_writer()
    writer["write"](os.path.join(game, "fonts", name + ".PelmorFont"), writer["font_fields"](size, cells))


def save_picture(game, path, image):
    path = os.path.join(game, path)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    image.save(path)


def write_cursor(game):
    """An arrow pointing at the top-left pixel: white, outlined in black."""
    image = Image.new("RGBA", (32, 32), (0, 0, 0, 0))
    arrow = ((0, 0), (0, 21), (5, 16), (9, 25), (12, 24), (8, 15), (15, 15))
    ImageDraw.Draw(image).polygon(arrow, fill=(255, 255, 255, 255), outline=(0, 0, 0, 255))
    save_picture(game, "gfx/2d/mouse_arrow.tga", image)


def arrow(size, pointing_left, colour):
    """A triangle on clear ground."""
    m = size // 4
    if pointing_left:
        triangle = ((size - m, m), (m, size // 2), (size - m, size - m))
    else:
        triangle = ((m, m), (size - m, size // 2), (m, size - m))
    image = Image.new("RGBA", (size, size), (0, 0, 0, 0))
    ImageDraw.Draw(image).polygon(triangle, fill=colour)
    return image


def write_spinner_arrows(game, size=16):
    """White arrows pointing left and right."""
    white = (255, 255, 255, 255)
    save_picture(game, "gfx/2d/arrow_left.tga", arrow(size, True, white))
    save_picture(game, "gfx/2d/arrow_right.tga", arrow(size, False, white))


def write_slider_pictures(game, size=16, thumb_width=10):
    """Grey arrows and a grey thumb; their held forms are yellow."""
    for suffix, colour in (("", (200, 200, 200, 255)), ("_sel", (255, 220, 60, 255))):
        save_picture(game, "textures/menu/arrow_left%s.tga" % suffix, arrow(size, True, colour))
        save_picture(game, "textures/menu/arrow_right%s.tga" % suffix, arrow(size, False, colour))
        thumb = Image.new("RGBA", (thumb_width, size), (0, 0, 0, 0))
        ImageDraw.Draw(thumb).rectangle((1, 1, thumb_width - 2, size - 2), fill=colour, outline=(0, 0, 0, 255))
        save_picture(game, "textures/menu/slider_thumb%s.tga" % suffix, thumb)


# The menu pictures: the loading screen and the intro's two title cards,
# each a plain card of its own colour with a lighter band across its top.
MENU_PICTURES = {
    "textures/menu/loading.tga": ((256, 64), (40, 40, 48), (90, 90, 110)),
    "textures/menu/pelmor.tga": ((256, 128), (150, 40, 30), (230, 170, 60)),
    "textures/menu/halvern.tga": ((256, 128), (30, 90, 150), (140, 200, 230)),
}


def write_menu_pictures(game):
    for path, (size, fill, band) in MENU_PICTURES.items():
        card = Image.new("RGBA", size, fill + (255,))
        ImageDraw.Draw(card).rectangle([0, 0, size[0] - 1, size[1] // 8], fill=band + (255,))
        save_picture(game, path, card)


def write_demo_fonts(game):
    write_face(game, "verdana-12", 12)
    write_face(game, "verdana-14", 14)
    # Printable ASCII only: the Latin-1 half does not fit one page at this size.
    write_face(game, "vexlfont-20", 20, codes=list(range(32, 127)))
    write_menu_pictures(game)
    write_symbols(game)
    write_cursor(game)
    write_spinner_arrows(game)
    write_slider_pictures(game)


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.stderr.write(__doc__)
        sys.exit(2)
    write_demo_fonts(sys.argv[1])
