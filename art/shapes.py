"""Small geometry helpers shared by the picture generators."""
import math


def f(v):
    """A coordinate, short: one decimal, no trailing zeros."""
    return ('%.1f' % v).rstrip('0').rstrip('.') if abs(v) >= 0.05 else '0'


def f2(v):
    """A coordinate for the tiny icon, two decimals."""
    return ('%.2f' % v).rstrip('0').rstrip('.')


def star(cx, cy, R, r, rot=-90, fmt=f):
    """A five-pointed star with outer radius R and inner radius r."""
    pts = []
    for i in range(10):
        a = math.radians(rot + 36 * i)
        rr = R if i % 2 == 0 else r
        pts.append('%s %s' % (fmt(cx + rr * math.cos(a)), fmt(cy + rr * math.sin(a))))
    return 'M' + 'L'.join(pts) + 'Z'


def gourd(cx, y1, r1, y2, r2, rf, fmt=f):
    """Two circles on one vertical axis joined by a concave fillet of radius rf."""
    d = y2 - y1
    a, b = r1 + rf, r2 + rf
    t = (a * a - b * b + d * d) / (2 * d)
    xf = math.sqrt(a * a - t * t)
    yf = y1 + t
    t1 = (cx + xf * r1 / a, y1 + t * r1 / a)
    t2 = (cx + xf * r2 / b, y2 + (yf - y2) * r2 / b)
    p = 'M%s %s' % (fmt(cx), fmt(y1 - r1))
    p += 'A%s %s 0 0 1 %s %s' % (fmt(r1), fmt(r1), fmt(t1[0]), fmt(t1[1]))
    p += 'A%s %s 0 0 0 %s %s' % (fmt(rf), fmt(rf), fmt(t2[0]), fmt(t2[1]))
    p += 'A%s %s 0 0 1 %s %s' % (fmt(r2), fmt(r2), fmt(cx), fmt(y2 + r2))
    p += 'A%s %s 0 0 1 %s %s' % (fmt(r2), fmt(r2), fmt(2 * cx - t2[0]), fmt(t2[1]))
    p += 'A%s %s 0 0 0 %s %s' % (fmt(rf), fmt(rf), fmt(2 * cx - t1[0]), fmt(t1[1]))
    p += 'A%s %s 0 0 1 %s %sZ' % (fmt(r1), fmt(r1), fmt(cx), fmt(y1 - r1))
    return p
