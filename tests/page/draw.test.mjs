// The draw cycle under a controlled clock: the spin, its candidates, the stop,
// the last draw, a complete game and a reset that discards a spin.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { openPage, assertClean } from './harness.mjs';
import { recordAudio } from './audio-recorder.mjs';
import { useBrowser, saved, shuffled, state, view, watchNumber, shownNumbers, watchSpins } from './game-helpers.mjs';

const env = useBrowser();

async function open(stored) {
  const p = await openPage(env.browser, env.server, { storage: stored, clock: true, init: [[recordAudio, null], watchSpins] });
  // From here on time moves only when a test says so.
  await p.page.clock.pauseAt(10_000);
  return p;
}

const oscillators = (page) => page.evaluate(() => __audio.log.filter((e) => e.op === 'create' && e.kind === 'oscillator').length);

test('starting a spin sets the stage, the texts and the button, and leaves the rest as rendered', async () => {
  const p = await open(saved([12, 40]));
  const { page } = p;
  // One finished draw first, so the stage carries the reveal class that a spin must take away.
  await page.keyboard.press('Space');
  await page.keyboard.press('Space');
  assert.equal((await view(page)).stage, 'stage reveal');
  const before = await view(page);

  await page.keyboard.press('Space');
  const v = await view(page);
  assert.equal(v.stage, 'stage rolling');
  assert.equal(v.announcement, '抽選中… ストップで番号を決定！');
  assert.deepEqual(v.button, ['ストップ ', '<span>■']);
  assert.equal(v.disabled, false);
  for (const field of ['count', 'remaining', 'history', 'cells', 'number', 'logoHidden', 'saveNote']) {
    assert.deepEqual(v[field], before[field], field);
  }
  assert.notEqual((await state(page)).spin, null);
  assert.equal((await state(page)).stored, saved((await state(page)).drawn));
  assertClean(p);
  await p.close();
});

test('candidates come only from the pool, one every 75 ms, and the stop draws from it', async (t) => {
  for (const size of [5, 1]) {
    await t.test(`pool of ${size}`, async () => {
      const order = shuffled(75, 99);
      const taken = order.slice(0, 75 - size);
      const pool = order.slice(75 - size).sort((a, b) => a - b);
      const p = await open(saved(taken));
      const { page } = p;
      await watchNumber(page);
      await page.keyboard.press('Space');
      await page.clock.runFor(74);
      assert.deepEqual(await shownNumbers(page), []);
      await page.clock.runFor(1);
      assert.equal((await shownNumbers(page)).length, 1);
      await page.clock.runFor(75 * 199);
      const shown = (await shownNumbers(page)).map(Number);
      assert.equal(shown.length, 200);
      assert.ok(shown.every((n) => pool.includes(n)), `candidates ${[...new Set(shown)]} outside ${pool}`);
      // With 200 ticks over 5 numbers every one of them turns up (missing one: about 1e-19).
      assert.deepEqual([...new Set(shown)].sort((a, b) => a - b), pool);

      await page.keyboard.press('Space');
      const s = await state(page);
      assert.equal(s.spin, null);
      assert.equal(s.drawn.length, 76 - size);
      assert.ok(pool.includes(s.drawn.at(-1)));
      assert.deepEqual(s.drawn.slice(0, -1), taken);
      assert.equal(s.stored, saved(s.drawn));
      await page.clock.runFor(1000);
      assert.equal((await shownNumbers(page)).length, 201, 'ticks after the stop');
      const v = await view(page);
      assert.equal(v.stage, 'stage reveal');
      if (size === 1) {
        assert.equal(v.disabled, true);
        assert.deepEqual(v.button, ['抽選終了']);
        assert.equal(v.announcement, 'すべての番号が出ました！');
        assert.ok(v.cells.every((c) => c.className.split(' ').includes('called')));
      } else {
        assert.equal(v.announcement, `${s.drawn.at(-1)} の番号が出ました！（残り ${size - 1} 個）`);
      }
      assertClean(p);
      await p.close();
    });
  }
});

test('a stop within 75 ms shows no candidate but still draws, saves and chimes', async () => {
  const p = await open(null);
  const { page } = p;
  await watchNumber(page);
  await page.keyboard.press('Space');
  await page.clock.runFor(40);
  await page.keyboard.press('Space');
  const s = await state(page);
  assert.equal(s.drawn.length, 1);
  assert.equal(s.stored, saved(s.drawn));
  // The only number the ball ever showed is the one drawn.
  assert.deepEqual(await shownNumbers(page), [String(s.drawn[0])]);
  assert.equal(await oscillators(page), 6);
  assertClean(p);
  await p.close();
});

test('the ball keeps what it showed until the first tick', async (t) => {
  for (const [stored, logo, number] of [[null, true, ''], [saved([12]), false, '12']]) {
    await t.test(stored ?? 'new game', async () => {
      const p = await open(stored);
      const { page } = p;
      await page.keyboard.press('Space');
      await page.clock.runFor(74);
      let v = await view(page);
      assert.equal(v.logoHidden, !logo);
      assert.equal(v.numberHidden, logo);
      assert.equal(v.number, number);
      await page.clock.runFor(1);
      v = await view(page);
      assert.equal(v.logoHidden, true);
      assert.equal(v.numberHidden, false);
      assert.match(v.number, /^\d+$/);
      assertClean(p);
      await p.close();
    });
  }
});

test('in a complete game a start/stop key changes nothing at all', async (t) => {
  for (const how of ['opened complete', 'completed by the last draw']) {
    await t.test(how, () => completeGame(how === 'opened complete'));
  }
});

async function completeGame(opened) {
  const all = shuffled(75);
  const p = await open(saved(opened ? all : all.slice(0, 74)));
  const { page } = p;
  if (!opened) {
    await page.keyboard.press('Space');
    await page.keyboard.press('Space');
    assert.equal((await state(page)).drawn.length, 75);
    assert.equal((await view(page)).stage, 'stage reveal');
  }
  const logged = await page.evaluate(() => __audio.log.length);
  const snapshot = () => page.evaluate(() => ({ html: document.body.innerHTML, spin: window.__spin, stored: localStorage.getItem('web-bingo-v1') }));
  const before = await snapshot();
  await page.evaluate(() => {
    window.__prevented = [];
    window.addEventListener('keydown', (e) => window.__prevented.push(e.defaultPrevented));
  });
  for (const key of ['Space', 'Enter', 'PageDown', 'ArrowUp']) await page.keyboard.press(key);
  await page.clock.runFor(500);
  assert.deepEqual(await snapshot(), before);
  assert.deepEqual(await page.evaluate(() => window.__prevented), [true, true, true, true]);
  // (A chime still ringing from the last draw may end meanwhile; that is its own doing.)
  const sounds = await page.evaluate((from) => __audio.log.slice(from).filter((e) => e.op !== 'disconnect'), logged);
  assert.deepEqual(sounds, []);
  assertClean(p);
  await p.close();
}

test('a reset during a spin discards it and stores the empty game', async () => {
  const p = await open(saved([8, 9]));
  const { page } = p;
  await page.keyboard.press('Space');
  await page.clock.runFor(300);
  await watchNumber(page);
  const chimesBefore = await oscillators(page);
  await page.click('#reset');
  await page.click('#confirm-reset');
  const s = await state(page);
  assert.deepEqual(s.drawn, []);
  assert.equal(s.spin, null);
  assert.equal(s.stored, '{"drawn":[]}');
  await page.clock.runFor(1000);
  assert.deepEqual(await shownNumbers(page), [], 'no tick after the reset');
  const v = await view(page);
  assert.equal(v.stage, 'stage');
  assert.equal(v.logoHidden, false);
  assert.equal(v.numberHidden, true);
  assert.equal(v.announcement, 'スタートを押して、ゲームをはじめよう！');
  assert.deepEqual(v.button, ['スタート ', '<span>▶']);
  assert.equal(await oscillators(page), chimesBefore);
  // The spin's drum roll was stopped and let go of.
  const roll = await page.evaluate(() => {
    const source = __audio.log.filter((e) => e.op === 'create' && e.kind === 'source').at(-1).node;
    return __audio.log.filter((e) => e.node === source).map((e) => e.op);
  });
  assert.deepEqual(roll.slice(-2), ['stop', 'disconnect']);

  // The next spin starts a new game from the logo.
  await page.keyboard.press('Space');
  await page.keyboard.press('Space');
  assert.equal((await state(page)).drawn.length, 1);
  assertClean(p);
  await p.close();
});
