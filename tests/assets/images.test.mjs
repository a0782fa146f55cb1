// The picture files the program embeds: their PNG form (the host and the web
// view both rely on plain 8-bit RGBA), transparent surroundings so they sit on
// the red page, and the .ico directory that Windows reads the icon group from.
// The PNG reader below is deliberately small and strict: it checks every CRC
// and undoes the five scanline filters itself.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { spawnSync } from 'node:child_process';
import { inflateSync } from 'node:zlib';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const SIGNATURE = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);

const CRC_TABLE = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});
function crc32(bytes) {
  let c = 0xffffffff;
  for (const b of bytes) c = CRC_TABLE[(c ^ b) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

/** Splits a PNG into its chunks, checking signature, lengths and CRCs. */
function chunks(bytes) {
  assert.ok(bytes.subarray(0, 8).equals(SIGNATURE), 'PNG signature');
  const list = [];
  let pos = 8;
  while (pos < bytes.length) {
    assert.ok(pos + 12 <= bytes.length, 'chunk header runs past the end');
    const length = bytes.readUInt32BE(pos);
    const type = bytes.toString('latin1', pos + 4, pos + 8);
    const end = pos + 8 + length;
    assert.ok(end + 4 <= bytes.length, `chunk ${type} runs past the end`);
    assert.equal(bytes.readUInt32BE(end), crc32(bytes.subarray(pos + 4, end)), `CRC of ${type}`);
    list.push({ type, data: bytes.subarray(pos + 8, end) });
    pos = end + 4;
  }
  return list;
}

function header(bytes) {
  const ihdr = chunks(bytes)[0];
  assert.equal(ihdr.type, 'IHDR', 'IHDR comes first');
  const d = ihdr.data;
  return {
    width: d.readUInt32BE(0), height: d.readUInt32BE(4), bitDepth: d[8], colourType: d[9],
    compression: d[10], filter: d[11], interlace: d[12],
  };
}

/** Decodes a non-interlaced 8-bit RGBA PNG into its alpha channel, row by row. */
function alphaOf(bytes) {
  const list = chunks(bytes);
  const h = header(bytes);
  assert.equal(list.at(-1).type, 'IEND', 'IEND comes last');
  const raw = inflateSync(Buffer.concat(list.filter((c) => c.type === 'IDAT').map((c) => c.data)));
  const stride = h.width * 4;
  assert.equal(raw.length, h.height * (stride + 1), 'image data has exactly one filtered row per line');
  const out = Buffer.alloc(h.height * stride);
  for (let y = 0; y < h.height; y++) {
    const type = raw[y * (stride + 1)];
    const src = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    const row = out.subarray(y * stride, (y + 1) * stride);
    const up = y > 0 ? out.subarray((y - 1) * stride, y * stride) : Buffer.alloc(stride);
    for (let i = 0; i < stride; i++) {
      const a = i >= 4 ? row[i - 4] : 0;
      const b = up[i];
      const c = i >= 4 ? up[i - 4] : 0;
      let pred;
      switch (type) {
        case 0: pred = 0; break;
        case 1: pred = a; break;
        case 2: pred = b; break;
        case 3: pred = (a + b) >> 1; break;
        case 4: {
          const p = a + b - c;
          const pa = Math.abs(p - a);
          const pb = Math.abs(p - b);
          const pc = Math.abs(p - c);
          pred = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
          break;
        }
        default: assert.fail(`row ${y}: unknown filter type ${type}`);
      }
      row[i] = (src[i] + pred) & 0xff;
    }
  }
  return { ...h, alpha: (x, y) => out[(y * h.width + x) * 4 + 3] };
}

function opaqueShare(img) {
  let opaque = 0;
  for (let y = 0; y < img.height; y++) for (let x = 0; x < img.width; x++) if (img.alpha(x, y) === 255) opaque++;
  return opaque / (img.width * img.height);
}

// minOpaque: the least share of fully opaque pixels, well below what the
// artwork has, so a blank or half-rendered picture fails but a redrawing
// does not.
const pictures = [
  { file: 'dist/ribbon.png', width: 660, height: 1080, minOpaque: 0.2 },
  { file: 'dist/murbo.png', width: 660, height: 1080, minOpaque: 0.2 },
  { file: 'dist/bingo-logo.png', width: 2172, height: 724, minOpaque: 0.35 },
  { file: 'dist/icon.png', width: 1254, height: 1254, minOpaque: 0.8 },
  { file: 'host/icons/icon.png', width: 1254, height: 1254, minOpaque: 0.8 },
];

for (const pic of pictures) {
  test(`${pic.file}: ${pic.width} × ${pic.height} RGBA, transparent border, not empty`, () => {
    const bytes = readFileSync(path.join(root, pic.file));
    assert.deepEqual(header(bytes), {
      width: pic.width, height: pic.height, bitDepth: 8, colourType: 6, compression: 0, filter: 0, interlace: 0,
    });
    const img = alphaOf(bytes);
    const lit = [];
    for (let x = 0; x < img.width; x++) {
      if (img.alpha(x, 0)) lit.push([x, 0]);
      if (img.alpha(x, img.height - 1)) lit.push([x, img.height - 1]);
    }
    for (let y = 0; y < img.height; y++) {
      if (img.alpha(0, y)) lit.push([0, y]);
      if (img.alpha(img.width - 1, y)) lit.push([img.width - 1, y]);
    }
    assert.deepEqual(lit.slice(0, 5), [], 'every pixel of the outermost rows and columns is fully transparent');
    const share = opaqueShare(img);
    assert.ok(share >= pic.minOpaque, `only ${(share * 100).toFixed(1)} % of the pixels are opaque`);
    assert.ok(share < 0.97, 'the picture has a transparent surrounding, not a filled rectangle');
  });
}

test('the host icon picture is the page icon picture', () => {
  assert.ok(readFileSync(path.join(root, 'host/icons/icon.png')).equals(readFileSync(path.join(root, 'dist/icon.png'))));
});

test('icon.ico: six PNG entries, 16 to 256 pixels, 32 bpp, one plane', () => {
  const ico = readFileSync(path.join(root, 'host/icons/icon.ico'));
  assert.deepEqual([ico.readUInt16LE(0), ico.readUInt16LE(2), ico.readUInt16LE(4)], [0, 1, 6], 'reserved, type icon, six images');
  const sizes = [16, 32, 48, 64, 128, 256];
  const spans = [];
  sizes.forEach((size, i) => {
    const e = 6 + 16 * i;
    const entry = {
      width: ico[e], height: ico[e + 1], colours: ico[e + 2], reserved: ico[e + 3],
      planes: ico.readUInt16LE(e + 4), bpp: ico.readUInt16LE(e + 6),
    };
    const recorded = size === 256 ? 0 : size;
    assert.deepEqual(entry, { width: recorded, height: recorded, colours: 0, reserved: 0, planes: 1, bpp: 32 }, `entry ${i + 1}`);
    const length = ico.readUInt32LE(e + 8);
    const offset = ico.readUInt32LE(e + 12);
    assert.ok(offset >= 6 + 16 * sizes.length && offset + length <= ico.length, `entry ${i + 1} lies inside the file`);
    spans.push([offset, offset + length]);

    const png = ico.subarray(offset, offset + length);
    assert.ok(png.subarray(0, 8).equals(SIGNATURE), `entry ${i + 1} is stored as PNG`);
    const img = alphaOf(png);
    assert.deepEqual([img.width, img.height, img.bitDepth, img.colourType, img.interlace], [size, size, 8, 6, 0], `entry ${i + 1} image`);
    const last = size - 1;
    assert.deepEqual([img.alpha(0, 0), img.alpha(last, 0), img.alpha(0, last), img.alpha(last, last)], [0, 0, 0, 0],
      `entry ${i + 1}: the corners outside the rounded tile are transparent`);
    assert.equal(img.alpha(size >> 1, size >> 1), 255, `entry ${i + 1}: the middle of the tile is opaque`);
  });
  spans.sort((a, b) => a[0] - b[0]);
  for (let i = 1; i < spans.length; i++) assert.ok(spans[i][0] >= spans[i - 1][1], 'image data of two entries overlaps');
});

test('pngcheck accepts every picture', (t) => {
  const files = pictures.map((p) => path.join(root, p.file));
  const run = spawnSync('pngcheck', ['-q', ...files], { encoding: 'utf8' });
  if (run.error?.code === 'ENOENT') {
    t.skip('pngcheck is not installed');
    return;
  }
  assert.equal(run.status, 0, run.stdout + run.stderr);
});
