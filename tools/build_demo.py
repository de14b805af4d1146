#!/usr/bin/env python3
"""Builds the demo game directory: copies the hand-written files under
tools/demo/ and writes the generated ones (maps, models, sounds) beside them.

usage: build_demo.py OUTPUT_DIR [MODULE_FILE ...]
Module files (the stand-in game modules) are copied into OUTPUT_DIR/vexl/.
"""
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
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
