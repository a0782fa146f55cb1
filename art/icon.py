#!/usr/bin/python3
"""Writes icon.svg (the full icon), icon-small.svg (its 32 pixel form) and
icon-16.svg (its 16 pixel form)."""
import os
from lettering import outline
from shapes import f2, gourd, star

HERE = os.path.dirname(os.path.abspath(__file__))


def full():
    b = outline('B', 480, 627, 918, 0, 1.32)
    return f'''<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" width="1254" height="1254" viewBox="0 0 1254 1254">
  <!-- The application icon: a yellow gourd with the letter B on a crimson tile.
       Written by icon.py; edit that and rerun it. -->
  <defs>
    <radialGradient id="tile" cx="50%" cy="38%" r="70%">
      <stop offset="0" stop-color="#e3323f"/>
      <stop offset="1" stop-color="#a8132b"/>
    </radialGradient>
    <radialGradient id="body" cx="42%" cy="36%" r="72%">
      <stop offset="0" stop-color="#ffe45c"/>
      <stop offset=".7" stop-color="#ffd024"/>
      <stop offset="1" stop-color="#f7b50c"/>
    </radialGradient>
    <path id="gourd" d="{gourd(627, 388, 224, 808, 330, 95)}"/>
    <path id="letter-b" d="{b}"/>
  </defs>
  <rect x="20" y="20" width="1214" height="1214" rx="250" fill="url(#tile)"/>
  <rect x="44" y="44" width="1166" height="1166" rx="228" fill="none" stroke="#fff" stroke-opacity=".14" stroke-width="8"/>
  <g stroke-linejoin="round" stroke-linecap="round">
    <use xlink:href="#gourd" fill="#fff" stroke="#fff" stroke-width="100"/>
    <use xlink:href="#gourd" fill="#f7791c" stroke="#f7791c" stroke-width="52"/>
    <use xlink:href="#gourd" fill="url(#body)"/>
    <path d="M470 300A175 175 0 0 1 640 215" fill="none" stroke="#fff" stroke-width="44" opacity=".85"/>
    <circle cx="450" cy="360" r="22" fill="#fff" opacity=".85"/>
    <use xlink:href="#letter-b" transform="translate(10 12)" fill="#c98300" stroke="#c98300" stroke-width="40" opacity=".35"/>
    <use xlink:href="#letter-b" fill="#6b2a9b" stroke="#6b2a9b" stroke-width="40"/>
    <path d="M455 1000Q600 1078 735 1008" fill="none" stroke="#f7791c" stroke-width="26"/>
    <path d="{star(796, 984, 58, 26, -78)}" fill="#f7791c" stroke="#f7791c" stroke-width="14"/>
  </g>
</svg>
'''


def small():
    b = outline('B', 17.5, 16, 27.4, 0, 1.45)
    return f'''<svg xmlns="http://www.w3.org/2000/svg" width="32" height="32" viewBox="0 0 32 32">
  <!-- The icon for 32 pixels: the same tile and gourd without the thin
       outline and the star, and with a bigger letter, so it stays readable in a
       title bar. Written by icon.py. -->
  <rect x=".4" y=".4" width="31.2" height="31.2" rx="7" fill="#c51a31"/>
  <path d="{gourd(16, 8.4, 6.4, 20.6, 10.2, 2.4, f2)}" fill="#ffd21f"/>
  <path d="{b}" fill="#5d1f8c" stroke="#5d1f8c" stroke-width="1.7" stroke-linejoin="round"/>
</svg>
'''


# The letter for 16 pixels, drawn on the pixel grid: a two-pixel stem and
# bowls with two-by-two counters, so it stays a B rather than a blur.
B16 = (
    '#####.',
    '##..##',
    '##..##',
    '#####.',
    '##..##',
    '##..##',
    '#####.',
)


def tiny():
    rows = []
    for y, line in enumerate(B16):
        x = 0
        while x < len(line):
            if line[x] == '#':
                start = x
                while x < len(line) and line[x] == '#':
                    x += 1
                rows.append('M%d %dh%dv1h-%dz' % (5 + start, 7 + y, x - start, x - start))
            else:
                x += 1
    return f'''<svg xmlns="http://www.w3.org/2000/svg" width="16" height="16" viewBox="0 0 16 16">
  <!-- The icon for 16 pixels: tile, gourd and a letter set on whole pixels.
       Written by icon.py. -->
  <rect x=".2" y=".2" width="15.6" height="15.6" rx="3.4" fill="#c51a31"/>
  <path d="{gourd(8, 4.4, 3.4, 10.3, 5.4, 1.2, f2)}" fill="#ffd21f"/>
  <path d="{''.join(rows)}" fill="#5a1a88" shape-rendering="crispEdges"/>
</svg>
'''


if __name__ == '__main__':
    for name, text in (('icon.svg', full()), ('icon-small.svg', small()), ('icon-16.svg', tiny())):
        with open(os.path.join(HERE, name), 'w', encoding='utf-8') as fh:
            fh.write(text)
