#!/usr/bin/python3
"""Turns the lettering of the pictures into plain SVG outlines.

The SVG sources carry the outlines themselves, so rendering them never
depends on which fonts happen to be installed. Rerun this only to change a
text: it rewrites the block between "<!-- lettering:NAME -->" and
"<!-- /lettering:NAME -->" in the given SVG file.

Needs fonts-motoya-l-maruberi (the rounded face) and python3-fonttools.
"""
import re
import sys
from fontTools.ttLib import TTFont
from fontTools.pens.svgPathPen import SVGPathPen
from fontTools.pens.transformPen import TransformPen

FONT = '/usr/share/fonts/truetype/motoya-l-maruberi/MTLmr3m.ttf'


def outline(text, size, cx, baseline, tracking=0.0, stretch=1.0, font=FONT):
    """Path data for text centred on cx with its baseline at baseline.

    tracking is extra space between letters, in ems; stretch widens the
    letters (1 keeps the face's own proportions)."""
    f = TTFont(font)
    glyphs = f.getGlyphSet()
    cmap = f.getBestCmap()
    scale = size / f['head'].unitsPerEm
    names = [cmap[ord(ch)] for ch in text]
    advances = [glyphs[n].width * scale * stretch for n in names]
    total = sum(advances) + tracking * size * (len(names) - 1)
    x = cx - total / 2
    pen = SVGPathPen(glyphs, ntos=lambda v: ('%.1f' % v).rstrip('0').rstrip('.'))
    for name, adv in zip(names, advances):
        glyphs[name].draw(TransformPen(pen, (scale * stretch, 0, 0, -scale, x, baseline)))
        x += adv + tracking * size
    return pen.getCommands()


def replace_block(svg_path, name, content):
    with open(svg_path, encoding='utf-8') as fh:
        text = fh.read()
    pattern = re.compile(r'(<!-- lettering:%s -->).*?(<!-- /lettering:%s -->)' % (name, name), re.S)
    if not pattern.search(text):
        sys.exit('%s: no lettering block %s' % (svg_path, name))
    text = pattern.sub(lambda m: m.group(1) + '\n' + content + '\n' + m.group(2), text)
    with open(svg_path, 'w', encoding='utf-8') as fh:
        fh.write(text)


if __name__ == '__main__':
    # usage: lettering.py FILE NAME TEXT SIZE CX BASELINE [TRACKING [STRETCH]]
    svg, name, text, size, cx, baseline = sys.argv[1:7]
    tracking = float(sys.argv[7]) if len(sys.argv) > 7 else 0.0
    stretch = float(sys.argv[8]) if len(sys.argv) > 8 else 1.0
    d = outline(text, float(size), float(cx), float(baseline), tracking, stretch)
    replace_block(svg, name, '<path id="%s" d="%s"/>' % (name, d))
