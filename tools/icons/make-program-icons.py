#!/usr/bin/env python3
"""Draws the program's icon in the sizes a desktop asks for, from its drawing.

Reads resources/icons/tamsel.svg (polygons and paths with fill, stroke, stroke-width and
stroke-linejoin, nothing else) and draws it with ImageMagick's convert at 16 to 256 pixels into
resources/icons/hicolor/<N>x<N>/tamsel.png, which the installation puts into the hicolor icon
theme beside the drawing itself.

    tools/icons/make-program-icons.py
"""
import pathlib
import subprocess
import xml.etree.ElementTree as ET

ROOT = pathlib.Path(__file__).resolve().parents[2]
DRAWING = ROOT / "resources" / "icons" / "tamsel.svg"
OUT = ROOT / "resources" / "icons" / "hicolor"
SIZES = (16, 22, 24, 32, 48, 64, 128, 256)
SVG = "{http://www.w3.org/2000/svg}"


def mvg(drawing: ET.Element, size: int) -> str:
    """The drawing as ImageMagick vector-graphics commands, scaled to size x size."""
    view = [float(v) for v in drawing.get("viewBox").split()]
    scale = size / view[2]
    commands = [f"affine {scale},0,0,{scale},{-view[0] * scale},{-view[1] * scale}"]
    for shape in drawing:
        tag = shape.tag.removeprefix(SVG)
        if tag not in ("polygon", "path"):
            continue
        commands.append(f"fill '{shape.get('fill', 'black')}'")
        commands.append(f"stroke '{shape.get('stroke', 'none')}'")
        commands.append(f"stroke-width {shape.get('stroke-width', '1')}")
        commands.append(f"stroke-linejoin {shape.get('stroke-linejoin', 'miter')}")
        if tag == "polygon":
            commands.append("polygon " + " ".join(shape.get("points").split()))
        else:
            commands.append("path '" + " ".join(shape.get("d").split()) + "'")
    return " ".join(commands)


def main() -> None:
    drawing = ET.parse(DRAWING).getroot()
    for size in SIZES:
        target = OUT / f"{size}x{size}" / "tamsel.png"
        target.parent.mkdir(parents=True, exist_ok=True)
        subprocess.run(["convert", "-size", f"{size}x{size}", "xc:none", "-draw",
                        mvg(drawing, size), "-strip", f"PNG32:{target}"], check=True)
        print(target.relative_to(ROOT))


if __name__ == "__main__":
    main()
