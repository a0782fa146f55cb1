// Both of the web view's drawing paths, with GL compositing (what a machine
// with a GPU gets) and without (what software GL gets), at full HD and at 4K:
// the page paints over the red, a drawn number's pop ends at its true size
// (the settled number matches the same number loaded from the saved game,
// which never animates), and both paths show the same page.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { startDesktop, poll, sleep, shareOf, pageRed } from './harness.mjs';

/** Share of sampled pixels in `region` that differ clearly between two captures. */
function difference(a, b, region) {
  let changed = 0;
  let total = 0;
  for (let y = region.y; y < region.y + region.height; y += 2) {
    for (let x = region.x; x < region.x + region.width; x += 2) {
      const p = a.rgb(x, y);
      const q = b.rgb(x, y);
      total++;
      if (Math.abs(p[0] - q[0]) + Math.abs(p[1] - q[1]) + Math.abs(p[2] - q[2]) > 60) changed++;
    }
  }
  return changed / total;
}

async function open(desktop, compositing, dataHome) {
  const app = await desktop.launch({ testHost: true, args: ['--compositing', compositing], dataHome });
  await app.loaded({ timeout: 30000 });
  const window = await app.window();
  await poll(async () => shareOf(await desktop.capture(window), pageRed, { tolerance: 20 }) < 0.9, {
    timeout: 30000,
    what: `the page to paint (${compositing})`,
  });
  return { app, window };
}

/** The ball's box in window pixels, with a margin for the pop's 105 %. */
async function ballRegion(app) {
  const box = await app.evaluate(`
    const r = document.getElementById('ball').getBoundingClientRect();
    return { x: r.x * devicePixelRatio, y: r.y * devicePixelRatio, width: r.width * devicePixelRatio, height: r.height * devicePixelRatio };`);
  return {
    x: Math.max(0, Math.floor(box.x)),
    y: Math.max(0, Math.floor(box.y)),
    width: Math.floor(box.width),
    height: Math.floor(box.height),
  };
}

const settle = (app) => app.evaluate(`await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));`);

/** Draws one number on a fresh page; the window after its pop, and the data folder that saved it. */
async function drawOne(desktop, compositing) {
  const { app, window } = await open(desktop, compositing);
  await app.evaluate('draw();');
  await sleep(400);
  const drawn = await app.evaluate('draw(); return JSON.parse(localStorage.getItem("web-bingo-v1")).drawn;');
  assert.equal(drawn.length, 1, 'one number drawn');
  await sleep(1000); // the pop lasts 420 ms
  await settle(app);
  const region = await ballRegion(app);
  const image = await desktop.capture(window);
  assert.deepEqual(await app.close(), { code: 0, signal: null });
  return { image, region, dataHome: app.dataHome, number: drawn[0] };
}

/** The saved game shown by a new run, without any animation. */
async function reopen(desktop, compositing, dataHome) {
  const { app, window } = await open(desktop, compositing, dataHome);
  const shown = Number(await app.evaluate('return document.getElementById("number").textContent;'));
  await sleep(500);
  await settle(app);
  const image = await desktop.capture(window);
  assert.deepEqual(await app.close(), { code: 0, signal: null });
  return { image, shown };
}

const percent = (share) => `${(share * 100).toFixed(2)} %`;

for (const [width, height] of [
  [1920, 1080],
  [3840, 2160],
]) {
  test(`both drawing paths at ${width}×${height}: the reveal settles at full size, the same page either way`, { timeout: 300000 }, async () => {
    const desktop = await startDesktop({ width, height });
    try {
      const runs = {};
      for (const compositing of ['off', 'default']) {
        const draw = await drawOne(desktop, compositing);
        const again = await reopen(desktop, compositing, draw.dataHome);
        assert.equal(again.shown, draw.number, `${compositing}: the saved number comes back`);
        const share = difference(draw.image, again.image, draw.region);
        assert.ok(share < 0.01, `${compositing}: the number after its pop differs from the same number loaded (${percent(share)} of the ball)`);
        runs[compositing] = { draw, again };
      }
      // The same saved game through the other path: the same pixels.
      const other = await reopen(desktop, 'default', runs.off.draw.dataHome);
      const a = runs.off.again.image;
      const whole = { x: 0, y: 0, width: Math.min(a.width, other.image.width), height: Math.min(a.height, other.image.height) };
      const share = difference(a, other.image, whole);
      assert.ok(share < 0.01, `the two paths show different pages (${percent(share)} of the window)`);
    } finally {
      await desktop.stop();
    }
  });
}

// The number's shadow is drawn as a second layer of the same digits (style.css);
// the page must look as it does with the plain text shadow it stands for. The
// reference is rendered the plain way in the same run, on the same fonts: the
// stylesheet's rules put back to a text shadow on the number itself.
const plainShadow = `
  #ball { position: static !important; }
  #number { position: static !important; z-index: auto !important; text-shadow: 0 .012em 0 #841b2c !important; }
  #number::before { content: none !important; }`;

/** Largest channel difference and the count of differing pixels between two captures in `region`. */
function compare(a, b, region) {
  let changed = 0;
  let largest = 0;
  for (let y = region.y; y < region.y + region.height; y++) {
    for (let x = region.x; x < region.x + region.width; x++) {
      const p = a.rgb(x, y);
      const q = b.rgb(x, y);
      const d = Math.max(Math.abs(p[0] - q[0]), Math.abs(p[1] - q[1]), Math.abs(p[2] - q[2]));
      if (d > 0) changed++;
      largest = Math.max(largest, d);
    }
  }
  return { changed, largest };
}

for (const [width, height] of [
  [1920, 1080],
  [3840, 2160],
]) {
  test(`at ${width}×${height} the number's shadow layer looks like the text shadow it stands for`, { timeout: 120000 }, async () => {
    const desktop = await startDesktop({ width, height });
    try {
      const { app, window } = await open(desktop, 'off');
      const region = await ballRegion(app);
      const frozen = {
        'a spin frame': 'draw(); clearInterval(timer); showNumber(88);',
        'a revealed number': 'choose = () => 47; draw();',
      };
      for (const [what, script] of Object.entries(frozen)) {
        await app.evaluate(script);
        await sleep(700); // past the pop's 420 ms
        await settle(app);
        const layered = await desktop.capture(window);
        const shown = await app.evaluate(`const s = document.createElement('style'); s.id = 'plain'; s.textContent = ${JSON.stringify(plainShadow)}; document.head.append(s);
          const n = document.getElementById('number');
          return { text: n.textContent, shadow: getComputedStyle(n).textShadow, layer: getComputedStyle(n, '::before').content };`);
        // The reference is really drawn the plain way, with the number showing.
        assert.deepEqual(shown, { text: what === 'a spin frame' ? '88' : '47', shadow: shown.shadow, layer: 'none' }, what);
        assert.notEqual(shown.shadow, 'none', what);
        await settle(app);
        const plain = await desktop.capture(window);
        await app.evaluate("document.getElementById('plain').remove();");
        const { changed, largest } = compare(layered, plain, region);
        // The digits match exactly; the shadow's edge may fall up to half a
        // pixel apart (a glyph's baseline is snapped to a whole pixel, the text
        // shadow's offset is not), which changes an edge pixel by at most half
        // the contrast of shadow and stage (about 95 levels). A missing,
        // misplaced, recoloured or overlying shadow changes whole pixels.
        assert.ok(largest <= 48, `${what}: the shadow differs by ${largest} levels (${changed} pixels)`);
      }
      assert.deepEqual(await app.close(), { code: 0, signal: null });
    } finally {
      await desktop.stop();
    }
  });
}
