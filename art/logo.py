#!/usr/bin/python3
"""Writes bingo-logo.svg: the opening title with the two cheering children.

The cloud, the rays and the stars are computed here and the lettering is
taken from the rounded face as outlines (see lettering.py), so the SVG that
comes out stands on its own. Rerun after changing anything below.
"""
import math
import os
from lettering import outline

W, H = 2172, 724
CX = W / 2
INK = '#3a1a16'      # outline of the children and the card, as on the mascots
RED = '#e3202e'
CREAM = '#fff5da'


def f(v):
    return ('%.1f' % v).rstrip('0').rstrip('.')


def star(cx, cy, R, r, rot=-90):
    pts = []
    for i in range(10):
        a = math.radians(rot + 36 * i)
        rr = R if i % 2 == 0 else r
        pts.append('%s %s' % (f(cx + rr * math.cos(a)), f(cy + rr * math.sin(a))))
    return 'M' + 'L'.join(pts) + 'Z'


def cloud(x0, y0, x1, y1, bump):
    """A cloud: a rounded core with a row of bumps along every side."""
    parts = ['<rect x="%s" y="%s" width="%s" height="%s" rx="%s"/>' %
             (f(x0), f(y0), f(x1 - x0), f(y1 - y0), f((y1 - y0) / 2))]
    n = int((x1 - x0 - (y1 - y0)) // (bump * 1.5))
    for i in range(n + 1):
        x = x0 + (y1 - y0) / 2 + i * (x1 - x0 - (y1 - y0)) / n
        wob = 0.82 + 0.18 * ((i * 7) % 3) / 2
        parts.append('<circle cx="%s" cy="%s" r="%s"/>' % (f(x), f(y0 + bump * 0.35), f(bump * wob)))
        parts.append('<circle cx="%s" cy="%s" r="%s"/>' % (f(x), f(y1 - bump * 0.35), f(bump * (1.8 - wob))))
    for side in (-1, 1):
        ex = x0 + (y1 - y0) * 0.42 if side < 0 else x1 - (y1 - y0) * 0.42
        for k, dy in enumerate((-0.22, 0.22)):
            parts.append('<circle cx="%s" cy="%s" r="%s"/>' %
                         (f(ex + side * (y1 - y0) * 0.12), f((y0 + y1) / 2 + dy * (y1 - y0)), f((y1 - y0) * 0.36)))
    return '\n      '.join(parts)


def rays(cx, cy, side, angles, r0, r1):
    out = []
    for i, a in enumerate(angles):
        base = math.radians(a if side > 0 else 180 - a)
        half0, half1 = math.radians(2.2), math.radians(4.2)
        ro = r1[i]
        p = [(cx + r0 * math.cos(base - half0), cy + r0 * math.sin(base - half0)),
             (cx + ro * math.cos(base - half1), cy + ro * math.sin(base - half1)),
             (cx + ro * math.cos(base + half1), cy + ro * math.sin(base + half1)),
             (cx + r0 * math.cos(base + half0), cy + r0 * math.sin(base + half0))]
        out.append('<path d="M%s %sL%s %sL%s %sL%s %sZ"/>' % tuple(f(v) for pt in p for v in pt))
    return '\n      '.join(out)


def child(x, girl):
    """A cheering child, both arms up, centred on x, feet at about 706."""
    hood = '#ff78ad' if girl else '#2f7be0'
    hood_dark = '#e2588f' if girl else '#1f5fb8'
    hair = '#6b3a1e' if girl else '#2e2220'
    skin = '#ffdcc0'
    g = []
    # arms first, so the hoodie covers their roots
    for s in (-1, 1):
        g.append('<path d="M%s 600Q%s 556 %s 500" fill="none" stroke="%s" stroke-width="40"/>' %
                 (f(x + s * 52), f(x + s * 96), f(x + s * 112), INK))
        g.append('<path d="M%s 600Q%s 556 %s 500" fill="none" stroke="%s" stroke-width="26"/>' %
                 (f(x + s * 52), f(x + s * 96), f(x + s * 112), hood))
        g.append('<circle cx="%s" cy="488" r="22" fill="%s" stroke="%s" stroke-width="7"/>' % (f(x + s * 114), skin, INK))
    # legs and shoes
    for s in (-1, 1):
        g.append('<rect x="%s" y="640" width="26" height="52" rx="10" fill="%s" stroke="%s" stroke-width="7"/>' %
                 (f(x + s * 24 - 13), '#4a3a8c' if not girl else '#ffffff', INK))
        g.append('<path d="M%s 690Q%s 672 %s 676Q%s 680 %s 692Q%s 704 %s 704L%s 704Q%s 704 %s 690Z" fill="%s" stroke="%s" stroke-width="7"/>' %
                 (f(x + s * 24 - 20), f(x + s * 24 - 18), f(x + s * 24 + 2), f(x + s * 24 + 22), f(x + s * 24 + 28),
                  f(x + s * 24 + 30), f(x + s * 24 + 16), f(x + s * 24 - 10), f(x + s * 24 - 22), f(x + s * 24 - 20),
                  '#e3202e' if girl else '#f2f2f2', INK))
    # hoodie body
    if girl:
        g.append('<path d="M%s 560Q%s 556 %s 560L%s 658Q%s 672 %s 672L%s 672Q%s 672 %s 658Z" fill="%s" stroke="%s" stroke-width="8"/>' %
                 (f(x - 56), f(x), f(x + 56), f(x + 76), f(x + 74), f(x + 60), f(x - 60), f(x - 74), f(x - 76), hood, INK))
    else:
        g.append('<path d="M%s 560Q%s 556 %s 560L%s 656Q%s 668 %s 668L%s 668Q%s 668 %s 656Z" fill="%s" stroke="%s" stroke-width="8"/>' %
                 (f(x - 56), f(x), f(x + 56), f(x + 64), f(x + 62), f(x + 50), f(x - 50), f(x - 62), f(x - 64), hood, INK))
    g.append('<path d="M%s 624Q%s 616 %s 624L%s 648L%s 648Z" fill="%s" stroke="%s" stroke-width="6"/>' %
             (f(x - 34), f(x), f(x + 34), f(x + 38), f(x - 38), hood_dark, INK))
    # hood behind the head, drawn around the neck
    g.append('<path d="M%s 566Q%s 596 %s 566" fill="none" stroke="%s" stroke-width="6"/>' % (f(x - 44), f(x), f(x + 44), INK))
    g.append('<path d="M%s 570L%s 600M%s 570L%s 604" fill="none" stroke="%s" stroke-width="5"/>' % (f(x - 12), f(x - 16), f(x + 12), f(x + 16), '#ffffff'))
    if girl:
        # ponytail swinging out to the right, tied with a bow
        g.append('<path d="M%s 458Q%s 444 %s 480Q%s 520 %s 546Q%s 528 %s 490Q%s 470 %s 466Z" fill="%s" stroke="%s" stroke-width="8"/>' %
                 (f(x + 40), f(x + 96), f(x + 120), f(x + 126), f(x + 104), f(x + 98), f(x + 94), f(x + 80), f(x + 52), hair, INK))
        g.append('<circle cx="%s" cy="462" r="14" fill="#ffdf3a" stroke="%s" stroke-width="6"/>' % (f(x + 62), INK))
    g.append('<circle cx="%s" cy="506" r="62" fill="%s" stroke="%s" stroke-width="8"/>' % (f(x), skin, INK))
    if girl:
        g.append('<path d="M%s 508Q%s 440 %s 446Q%s 444 %s 506Q%s 472 %s 470Q%s 482 %s 508Z" fill="%s" stroke="%s" stroke-width="8"/>' %
                 (f(x - 62), f(x - 50), f(x), f(x + 52), f(x + 62), f(x + 26), f(x - 6), f(x - 40), f(x - 62), hair, INK))
    else:
        g.append('<path d="M%s 506Q%s 438 %s 446Q%s 442 %s 504Q%s 486 %s 476Q%s 490 %s 474Q%s 494 %s 506Z" fill="%s" stroke="%s" stroke-width="8"/>' %
                 (f(x - 62), f(x - 52), f(x), f(x + 54), f(x + 62), f(x + 40), f(x + 22), f(x - 4), f(x - 24), f(x - 46), f(x - 62), hair, INK))
    # happy closed eyes, open mouth, cheeks
    g.append('<path d="M%s 516Q%s 502 %s 516M%s 516Q%s 502 %s 516" fill="none" stroke="%s" stroke-width="7"/>' %
             (f(x - 36), f(x - 25), f(x - 14), f(x + 14), f(x + 25), f(x + 36), INK))
    g.append('<path d="M%s 530Q%s 560 %s 530Z" fill="#c8283a" stroke="%s" stroke-width="6"/>' % (f(x - 16), f(x), f(x + 16), INK))
    g.append('<ellipse cx="%s" cy="534" rx="12" ry="7" fill="#ff8a9a" opacity=".8"/>' % f(x - 42))
    g.append('<ellipse cx="%s" cy="534" rx="12" ry="7" fill="#ff8a9a" opacity=".8"/>' % f(x + 42))
    return '\n      '.join(g)


def card(cx, top):
    w, h = 300, 236
    x0 = cx - w / 2
    g = ['<rect x="%s" y="%s" width="%s" height="%s" rx="26" fill="%s" stroke="%s" stroke-width="8"/>' % (f(x0), f(top), w, h, RED, INK)]
    cw, ch, gap = 76, 46, 10
    gx = cx - (3 * cw + 2 * gap) / 2
    gy = top + 76
    for r in range(3):
        for c in range(3):
            x, y = gx + c * (cw + gap), gy + r * (ch + gap)
            g.append('<rect x="%s" y="%s" width="%s" height="%s" rx="9" fill="%s"/>' % (f(x), f(y), cw, ch, CREAM))
            if (r, c) == (1, 1):
                g.append('<path d="%s" fill="#ffd21f" stroke="#f08a12" stroke-width="5"/>' % star(x + cw / 2, y + ch / 2 + 2, 24, 10.5))
    g.append('<path d="%s" fill="#fff"/>' % outline('BINGO', 62, cx, top + 62, 0.12, 1.12))
    g.append('<path d="%s" fill="#fff" stroke="#fff" stroke-width="5"/>' % outline('BINGO', 62, cx, top + 62, 0.12, 1.12))
    return '\n      '.join(g)


def ribbon_band(y0, y1, x0, x1):
    hgt = y1 - y0
    tail = 120
    g = []
    for side in (-1, 1):
        xa = x0 if side < 0 else x1
        # the tail, lower and behind, with a notch at its end
        xin = xa - side * 40
        xout = xa + side * tail
        g.append('<path d="M%s %sL%s %sL%s %sL%s %sL%s %sZ" fill="#e9a90c" stroke="%s" stroke-width="8"/>' %
                 (f(xin), f(y0 + 26), f(xout), f(y0 + 26), f(xout - side * 44), f(y0 + 26 + hgt / 2), f(xout), f(y1 + 26), f(xin), f(y1 + 26), INK))
        g.append('<path d="M%s %sL%s %sL%s %sZ" fill="#b97a06" stroke="%s" stroke-width="8"/>' %
                 (f(xa), f(y1), f(xin), f(y1 + 26), f(xa), f(y1 + 26), INK))
    g.append('<path d="M%s %sQ%s %s %s %sL%s %sQ%s %s %s %sZ" fill="#ffcc29" stroke="%s" stroke-width="8"/>' %
             (f(x0), f(y0), f(CX), f(y0 - 34), f(x1), f(y0), f(x1), f(y1), f(CX), f(y1 - 34), f(x0), f(y1), INK))
    return '\n      '.join(g)


def main():
    title = outline('ソミラビンゴ', 226, CX, 380, 0.0, 1.0)
    ray_angles = (-15, -5, 5, 15)
    lengths = (880, 1010, 1010, 880)
    svg = f'''<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" width="{W}" height="{H}" viewBox="0 0 {W} {H}">
  <!-- The opening title. Written by logo.py; edit that and rerun it. -->
  <defs>
    <g id="cloud">
      {cloud(370, 150, 1802, 470, 78)}
    </g>
    <path id="title" d="{title}"/>
    <g id="stars">
      <path d="{star(CX - 170, 116, 50, 21, -100)}"/>
      <path d="{star(CX, 96, 64, 27)}"/>
      <path d="{star(CX + 170, 116, 50, 21, -80)}"/>
    </g>
  </defs>
  <g stroke-linejoin="round" stroke-linecap="round">
    <g fill="#ffd43b">
      {rays(CX, 312, -1, ray_angles, 760, lengths)}
      {rays(CX, 312, 1, ray_angles, 760, lengths)}
    </g>
    <g id="band">
      {ribbon_band(594, 676, 250, W - 250)}
    </g>
    <use xlink:href="#cloud" fill="#fff" stroke="#fff" stroke-width="64"/>
    <use xlink:href="#cloud" fill="{RED}" stroke="{RED}" stroke-width="36"/>
    <use xlink:href="#cloud" fill="{CREAM}"/>
    <use xlink:href="#title" transform="translate(7 10)" fill="#a3121f" stroke="#a3121f" stroke-width="22"/>
    <use xlink:href="#title" fill="{RED}" stroke="{RED}" stroke-width="22"/>
    <use xlink:href="#stars" fill="#fff" stroke="#fff" stroke-width="30"/>
    <use xlink:href="#stars" fill="#ffd21f" stroke="#f08a12" stroke-width="10"/>
    <g>
      {child(560, False)}
    </g>
    <g>
      {child(1612, True)}
    </g>
    <g>
      {card(CX, 462)}
    </g>
  </g>
</svg>
'''
    with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), 'bingo-logo.svg'), 'w', encoding='utf-8') as fh:
        fh.write(svg)


if __name__ == '__main__':
    main()
