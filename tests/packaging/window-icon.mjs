// The icons a window offers the desktop (_NET_WM_ICON), and the pixels of a
// PNG file in the same form, to compare the two.
import { execFile } from 'node:child_process';
import { promisify } from 'node:util';

const run = promisify(execFile);

/** Map of size → ARGB cardinals (non-premultiplied, as X carries them) of the window's icons. */
export async function windowIcons(desktop, window) {
  const out = await desktop.x('xprop', '-id', window, '-notype', '32c', '_NET_WM_ICON');
  const at = out.indexOf('=');
  const found = new Map();
  if (at < 0) return found;
  const numbers = out.slice(at + 1).split(',').map((n) => Number(n.trim()));
  for (let i = 0; i + 2 <= numbers.length; ) {
    const [w, h] = [numbers[i], numbers[i + 1]];
    if (w === h) found.set(w, numbers.slice(i + 2, i + 2 + w * h));
    i += 2 + w * h;
  }
  return found;
}

/** A PNG's pixels as ARGB cardinals, decoded by ImageMagick. */
export async function pngArgb(file) {
  const { stdout } = await run('/usr/bin/convert', [file, '-depth', '8', 'RGBA:-'], { encoding: 'buffer', maxBuffer: 64 << 20 });
  const pixels = [];
  for (let i = 0; i + 4 <= stdout.length; i += 4) {
    pixels.push(((stdout[i + 3] << 24) | (stdout[i] << 16) | (stdout[i + 1] << 8) | stdout[i + 2]) >>> 0);
  }
  return pixels;
}

/** Share of pixels that differ by more than `tolerance` in any channel. */
export function argbDifference(a, b, tolerance = 8) {
  if (a.length !== b.length) return 1;
  let differ = 0;
  for (let i = 0; i < a.length; i++) {
    for (let shift = 0; shift < 32; shift += 8) {
      if (Math.abs(((a[i] >>> shift) & 0xff) - ((b[i] >>> shift) & 0xff)) > tolerance) {
        differ++;
        break;
      }
    }
  }
  return differ / a.length;
}
