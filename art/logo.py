#!/usr/bin/python3
"""Writes bingo-logo.svg: the opening title with the two cheering children.

The cloud, the rays and the stars are computed here and the lettering is
taken from the rounded face as outlines (see lettering.py), so the SVG that
comes out stands on its own. Rerun after changing anything below.
"""
import math
import os
from lettering import outline
import shapes

W, H = 2172, 724
CX = W / 2
INK = '#3a1a16'      # outline of the children and the card, as on the mascots
RED = '#e3202e'
CREAM = '#fff5da'


def f(v):
    return ('%.1f' % v).rstrip('0').rstrip('.')


def star(cx, cy, R, r, rot=-90):
    return shapes.star(cx, cy, R, r, rot, fmt=f)


def sparkle(cx, cy, r):
    """A four-pointed twinkle with concave sides."""
    return ('M%s %sQ%s %s %s %sQ%s %s %s %sQ%s %s %s %sQ%s %s %s %sZ' %
            tuple(f(v) for v in (cx, cy - r, cx, cy, cx + r, cy, cx, cy, cx, cy + r,
                                 cx, cy, cx - r, cy, cx, cy, cx, cy - r)))


def cloud(x0, y0, x1, y1, bump):
    """A cloud: a stadium (a bar with round ends) scalloped all round by bumps
    whose centres lie a little inside its edge."""
    r = (y1 - y0) / 2
    cy = (y0 + y1) / 2
    a, b = x0 + r, x1 - r          # centres of the round ends
    inset = bump * 0.3
    ri = r - inset
    straight = b - a
    arc = math.pi * ri
    total = 2 * straight + 2 * arc
    n = max(8, round(total / (bump * 1.42)))
    parts = ['<rect x="%s" y="%s" width="%s" height="%s" rx="%s"/>' % (f(x0), f(y0), f(x1 - x0), f(y1 - y0), f(r))]
    for i in range(n):
        t = (i + 0.5) * total / n
        if t < straight:                                  # along the top, left to right
            px, py = a + t, cy - ri
        elif t < straight + arc:                          # round the right end
            ang = -math.pi / 2 + (t - straight) / ri
            px, py = b + ri * math.cos(ang), cy + ri * math.sin(ang)
        elif t < 2 * straight + arc:                      # along the bottom, right to left
            px, py = b - (t - straight - arc), cy + ri
        else:                                             # round the left end
            ang = math.pi / 2 + (t - 2 * straight - arc) / ri
            px, py = a + ri * math.cos(ang), cy + ri * math.sin(ang)
        size = bump * (1.0 if i % 2 else 0.86)
        parts.append('<circle cx="%s" cy="%s" r="%s"/>' % (f(px), f(py), f(size)))
    return '\n      '.join(parts)


def rays(cx, cy, side, angles, r0, reach, margin=30):
    """Tapered rays fanning out sideways from behind the banner; each is as
    long as reach allows without leaving the picture."""
    out = []
    for i, a in enumerate(angles):
        base = math.radians(a if side > 0 else 180 - a)
        half0, half1 = math.radians(1.8), math.radians(3.9)
        lim_y = (cy - margin) / max(math.sin(abs(math.radians(a)) + half1), 1e-6)
        lim_x = (cx - margin) / math.cos(abs(math.radians(a)) + half1)
        ro = min(reach[i], lim_y, lim_x)
        p = [(cx + r0 * math.cos(base - half0), cy + r0 * math.sin(base - half0)),
             (cx + ro * math.cos(base - half1), cy + ro * math.sin(base - half1)),
             (cx + ro * math.cos(base + half1), cy + ro * math.sin(base + half1)),
             (cx + r0 * math.cos(base + half0), cy + r0 * math.sin(base + half0))]
        out.append('<path d="M%s %sL%s %sL%s %sL%s %sZ"/>' % tuple(f(v) for pt in p for v in pt))
    return '\n      '.join(out)


def child(x, girl):
    """A cheering child with both arms up, feet on y = 706 at x.

    Drawn in its own frame: origin between the feet, y upwards negative."""
    hood = '#ff79ae' if girl else '#2f7be0'
    hood_dark = '#e0568e' if girl else '#1d5cb4'
    hair = '#7a3f1c' if girl else '#2e2220'
    skin = '#ffdcc2'
    ln = 'stroke="%s" stroke-width="8"' % INK
    g = []
    # arms go first, so the hoodie covers where they join it
    for s in (-1, 1):
        arm = 'M%d -128Q%d -166 %d -214' % (s * 46, s * 104, s * 112)
        g.append('<path d="%s" fill="none" stroke="%s" stroke-width="42"/>' % (arm, INK))
        g.append('<path d="%s" fill="none" stroke="%s" stroke-width="26"/>' % (arm, hood))
        g.append('<circle cx="%d" cy="-224" r="23" fill="%s" %s/>' % (s * 114, skin, ln))
        g.append('<path d="M%d -232Q%d -226 %d -216" fill="none" stroke="%s" stroke-width="5"/>' % (s * 104, s * 110, s * 106, INK))
    # legs and shoes
    for s in (-1, 1):
        g.append('<rect x="%d" y="-70" width="26" height="58" rx="10" fill="%s" %s/>' %
                 (s * 24 - 13, '#fff' if girl else '#3b3a7a', ln))
        g.append('<path d="M%d -2Q%d -26 %d -24Q%d -22 %d -4Q%d 4 %d 4L%d 4Q%d 4 %d -2Z" fill="%s" %s/>' %
                 (s * 24 - 22, s * 24 - 20, s * 24 + 4, s * 24 + 26, s * 24 + 30, s * 24 + 30, s * 24 + 20,
                  s * 24 - 12, s * 24 - 24, s * 24 - 22, '#e3202e' if girl else '#f4f4f4', ln))
    # the hoodie; the girl's flares a little
    flare = 78 if girl else 66
    g.append('<path d="M-54 -148Q0 -156 54 -148L%d -48Q%d -30 %d -30L%d -30Q%d -30 %d -48Z" fill="%s" %s/>' %
             (flare, flare, flare - 18, -flare + 18, -flare, -flare, hood, ln))
    g.append('<path d="M-36 -82Q0 -90 36 -82L42 -54L-42 -54Z" fill="%s" stroke="%s" stroke-width="6"/>' % (hood_dark, INK))
    # the hood lies behind the head and frames it
    g.append('<ellipse cx="0" cy="-186" rx="80" ry="72" fill="%s" %s/>' % (hood, ln))
    g.append('<ellipse cx="0" cy="-192" rx="64" ry="58" fill="%s" stroke="none"/>' % hood_dark)
    for s in (-1, 1):
        g.append('<path d="M%d -128L%d -100" fill="none" stroke="#fff" stroke-width="6"/>' % (s * 14, s * 18))
        g.append('<circle cx="%d" cy="-96" r="5" fill="#fff" stroke="%s" stroke-width="3"/>' % (s * 18, INK))
    if girl:
        # ponytail swinging out to the right, with a yellow hair tie
        g.append('<path d="M40 -250Q104 -276 132 -226Q150 -190 126 -160Q116 -196 96 -214Q76 -230 50 -228Z" fill="%s" %s/>' % (hair, ln))
        g.append('<path d="M98 -238Q116 -224 122 -196" fill="none" stroke="#a8602e" stroke-width="5"/>')
    g.append('<circle cx="0" cy="-200" r="60" fill="%s" %s/>' % (skin, ln))
    if girl:
        g.append('<path d="M-60 -198Q-60 -266 0 -264Q60 -266 62 -200Q40 -218 26 -236Q6 -214-34 -214Q-48 -212-60 -198Z" fill="%s" %s/>' % (hair, ln))
        g.append('<circle cx="52" cy="-246" r="14" fill="#ffdb2e" stroke="%s" stroke-width="6"/>' % INK)
    else:
        g.append('<path d="M-60 -196Q-64 -264 0 -266Q62 -266 60 -196Q48 -210 40 -226Q24 -210 4 -228Q-12 -208-30 -224Q-42 -204-60 -196Z" fill="%s" %s/>' % (hair, ln))
        g.append('<path d="M-26 -254Q-6 -262 14 -256" fill="none" stroke="#fff" stroke-width="5" opacity=".35"/>')
    # happy closed eyes, open mouth, cheeks
    g.append('<path d="M-36 -186Q-25 -202 -14 -186M14 -186Q25 -202 36 -186" fill="none" stroke="%s" stroke-width="7"/>' % INK)
    g.append('<path d="M-18 -172Q0 -138 18 -172Z" fill="#c8283a" stroke="%s" stroke-width="6"/>' % INK)
    g.append('<path d="M-8 -154Q0 -148 8 -154" fill="none" stroke="#ff8a9a" stroke-width="6"/>')
    for s in (-1, 1):
        g.append('<ellipse cx="%d" cy="-170" rx="12" ry="7" fill="#ff8a9a" opacity=".8"/>' % (s * 40))
    return ('<g transform="translate(%s 698) scale(1.08)" filter="url(#rim)">\n        ' % f(x)
            + '\n        '.join(g) + '\n      </g>')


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
                continue
            number = ('7', '21', '38', '12', '', '55', '3', '44', '68')[r * 3 + c]
            if number in ('21', '55', '3'):
                # numbers already called carry a dab of the marker
                g.append('<circle cx="%s" cy="%s" r="19" fill="#ff5a6a" opacity=".55"/>' % (f(x + cw / 2), f(y + ch / 2)))
            g.append('<path d="%s" fill="#b3151f" stroke="#b3151f" stroke-width="2.5"/>' %
                     outline(number, 34, x + cw / 2, y + ch / 2 + 12, 0.02))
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
    ray_angles = (-16.5, -5.5, 5.5, 16.5)
    lengths = (930, 1060, 1060, 930)
    svg = f'''<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" width="{W}" height="{H}" viewBox="0 0 {W} {H}">
  <!-- The opening title. Written by logo.py; edit that and rerun it. -->
  <defs>
    <!-- a white sticker rim around the children and the card -->
    <filter id="rim" x="-25%" y="-25%" width="150%" height="150%" color-interpolation-filters="sRGB">
      <feMorphology in="SourceAlpha" operator="dilate" radius="8" result="grown"/>
      <feGaussianBlur in="grown" stdDeviation="4"/>
      <feComponentTransfer result="edge"><feFuncA type="linear" slope="6" intercept="-1.5"/></feComponentTransfer>
      <feFlood flood-color="#fff"/>
      <feComposite operator="in" in2="edge" result="white"/>
      <feMerge><feMergeNode in="white"/><feMergeNode in="SourceGraphic"/></feMerge>
    </filter>
    <g id="cloud">
      {cloud(336, 150, 1836, 470, 72)}
    </g>
    <path id="title" d="{title}"/>
    <g id="stars">
      <path d="{star(CX - 170, 116, 50, 21, -100)}"/>
      <path d="{star(CX, 96, 64, 27)}"/>
      <path d="{star(CX + 170, 116, 50, 21, -80)}"/>
    </g>
  </defs>
  <g stroke-linejoin="round" stroke-linecap="round">
    <g fill="#ffd43b" stroke="#ffd43b" stroke-width="14">
      {rays(CX, 330, -1, ray_angles, 720, lengths)}
      {rays(CX, 330, 1, ray_angles, 720, lengths)}
    </g>
    <g id="band">
      {ribbon_band(594, 676, 250, W - 250)}
    </g>
    <use xlink:href="#cloud" fill="#fff" stroke="#fff" stroke-width="64"/>
    <use xlink:href="#cloud" fill="{RED}" stroke="{RED}" stroke-width="36"/>
    <use xlink:href="#cloud" fill="{CREAM}"/>
    <use xlink:href="#title" transform="translate(7 10)" fill="#a3121f" stroke="#a3121f" stroke-width="22"/>
    <use xlink:href="#title" fill="{RED}" stroke="{RED}" stroke-width="22"/>
    <g fill="#fff">
      <path d="{sparkle(CX - 330, 70, 24)}"/>
      <path d="{sparkle(CX + 330, 64, 28)}"/>
      <path d="{sparkle(CX - 262, 36, 13)}"/>
      <path d="{sparkle(CX + 250, 30, 12)}"/>
    </g>
    <use xlink:href="#stars" fill="#fff" stroke="#fff" stroke-width="30"/>
    <use xlink:href="#stars" fill="#ffd21f" stroke="#f08a12" stroke-width="10"/>
    {child(560, False)}
    {child(1612, True)}
    <g filter="url(#rim)">
      {card(CX, 462)}
    </g>
  </g>
</svg>
'''
    with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), 'bingo-logo.svg'), 'w', encoding='utf-8') as fh:
        fh.write(svg)


if __name__ == '__main__':
    main()
