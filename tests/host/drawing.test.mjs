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
