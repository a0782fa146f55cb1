// Keys, the focus guard and the reset dialog, in a plain browser (no bridge).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { openPage, assertClean } from './harness.mjs';
import { recordAudio } from './audio-recorder.mjs';
import { useBrowser, saved, state, view, watchSpins } from './game-helpers.mjs';

const env = useBrowser();

async function open(stored = null) {
  const p = await openPage(env.browser, env.server, { storage: stored, init: [[recordAudio, null], watchSpins] });
  // Seen last, after the page's own handler: whether it suppressed the default.
  await p.page.evaluate(() => {
    window.__keys = [];
    window.addEventListener('keydown', (e) => window.__keys.push({ code: e.code, key: e.key, prevented: e.defaultPrevented }));
  });
  return p;
}

const synthetic = (init) => async (page) => page.evaluate((init) => {
  document.body.dispatchEvent(new KeyboardEvent('keydown', { bubbles: true, cancelable: true, ...init }));
}, init);
const press = (key) => (page) => page.keyboard.press(key);

// [name, how the key arrives, default suppressed, starts a spin]
const keys = [
  ['Space', press('Space'), true, true],
  ['Enter', press('Enter'), true, true],
  ['NumpadEnter', synthetic({ code: 'NumpadEnter', key: 'Enter' }), true, true],
  ['ArrowDown', press('ArrowDown'), true, true],
  ['ArrowUp', press('ArrowUp'), true, true],
  ['PageDown (remote)', press('PageDown'), true, true],
  ['PageUp (remote)', press('PageUp'), true, true],
  ['Shift+Enter', press('Shift+Enter'), true, true],
  ['no code, key " "', synthetic({ code: '', key: ' ' }), true, true],
  ['no code, key "Enter"', synthetic({ code: '', key: 'Enter' }), true, true],
  ['code Space whatever the key value', synthetic({ code: 'Space', key: 'x' }), true, true],
  ['key " " on another physical key', synthetic({ code: 'KeyS', key: ' ' }), false, false],
  ['Ctrl+Space', press('Control+Space'), true, false],
  ['Alt+Enter', press('Alt+Enter'), true, false],
  ['Meta+ArrowDown', press('Meta+ArrowDown'), true, false],
  ['Space repeat', synthetic({ code: 'Space', key: ' ', repeat: true }), true, false],
  ['Tab', press('Tab'), true, false],
  ['Shift+Tab', press('Shift+Tab'), true, false],
  ['F11 without the bridge', press('F11'), false, false],
  ['Escape without the bridge', press('Escape'), false, false],
  ['KeyA', press('a'), false, false],
  ['ArrowLeft', press('ArrowLeft'), false, false],
];

test('key dispatch', async (t) => {
  for (const [name, send, prevented, starts] of keys) {
    await t.test(name, async () => {
      const p = await open();
      const { page } = p;
      await send(page);
      const pressed = await page.evaluate(() => window.__keys.filter((k) => !['Shift', 'Control', 'Alt', 'Meta'].includes(k.key)));
      assert.equal(pressed.length, 1);
      assert.equal(pressed[0].prevented, prevented, 'default suppressed');
      const s = await state(page);
      assert.equal(s.spin !== null, starts, 'spin started');
      assert.equal((await view(page)).stage, starts ? 'stage rolling' : 'stage');
      assert.equal(await page.evaluate(() => document.activeElement === document.body), true, 'focus');
      assertClean(p);
      await p.close();
    });
  }
});

test('the same keys stop a spin; held down they give one start, then one stop', async () => {
  const p = await open();
  const { page } = p;
  await page.keyboard.down('Space');
  await page.keyboard.down('Space'); // an automatic repeat
  await page.keyboard.down('Space');
  assert.equal(await page.evaluate(() => window.__keys.map((k) => k.prevented).join()), 'true,true,true');
  assert.notEqual((await state(page)).spin, null);
  await page.keyboard.up('Space');
  await page.keyboard.press('PageDown');
  const s = await state(page);
  assert.equal(s.spin, null);
  assert.equal(s.drawn.length, 1);
  assertClean(p);
  await p.close();
});

test('a mouse press never leaves a button with the focus', async () => {
  const p = await open(saved([3]));
  const { page } = p;
  await page.evaluate(() => {
    window.__downs = [];
    window.addEventListener('pointerdown', (e) => window.__downs.push([e.target.id || e.target.tagName, e.defaultPrevented]));
  });
  const onBody = () => page.evaluate(() => document.activeElement === document.body);
  for (const id of ['sound', 'sound', 'draw', 'draw', 'reset', 'cancel-reset', 'reset', 'confirm-reset']) {
    await page.click(`#${id}`);
    assert.equal(await onBody(), true, `after a click on ${id}`);
  }
  await page.click('#announcement');
  const downs = await page.evaluate(() => window.__downs);
  assert.deepEqual(downs.at(-1), ['announcement', false]);
  assert.ok(downs.slice(0, -1).every(([, prevented]) => prevented), JSON.stringify(downs));

  // Focus given by script, or by the dialog when it opens, is taken back at once.
  assert.equal(await page.evaluate(() => {
    document.getElementById('draw').focus();
    return document.activeElement === document.body;
  }), true);
  assert.equal(await page.evaluate(() => {
    document.getElementById('reset-dialog').showModal();
    const free = document.activeElement === document.body || document.activeElement === null;
    document.getElementById('reset-dialog').close();
    return free;
  }), true);
  // The clicks acted: two sound toggles, one draw, one reset.
  const s = await state(page);
  assert.equal(s.sound, true);
  assert.deepEqual(s.drawn, []);
  assert.equal(s.stored, '{"drawn":[]}');
  assertClean(p);
  await p.close();
});

test('while the reset dialog is open the start/stop keys do nothing; cancel keeps the spin', async () => {
  const p = await open(saved([10, 20]));
  const { page } = p;
  await page.keyboard.press('Space');
  const { spin } = await state(page);
  await page.click('#reset');
  assert.equal(await page.evaluate(() => document.getElementById('reset-dialog').open), true);
  for (const key of ['Space', 'Enter', 'ArrowDown', 'PageUp']) await page.keyboard.press(key);
  let s = await state(page);
  assert.equal(s.spin, spin, 'the spin goes on');
  assert.deepEqual(s.drawn, [10, 20]);
  const prevented = await page.evaluate(() => window.__keys.map((k) => k.prevented));
  assert.deepEqual(prevented, [true, true, true, true, true]);

  await page.click('#cancel-reset');
  assert.equal(await page.evaluate(() => document.getElementById('reset-dialog').open), false);
  assert.equal((await state(page)).spin, spin);
  assert.equal((await view(page)).stage, 'stage rolling');
  await page.keyboard.press('Space');
  s = await state(page);
  assert.equal(s.spin, null);
  assert.equal(s.drawn.length, 3);
  assert.equal(s.stored, saved(s.drawn));

  // Closed by Escape (the browser's own way) the game is unchanged as well.
  await page.click('#reset');
  await page.keyboard.press('Escape');
  assert.equal(await page.evaluate(() => document.getElementById('reset-dialog').open), false);
  assert.deepEqual((await state(page)).drawn, s.drawn);
  assertClean(p);
  await p.close();
});

test('confirming the reset empties and stores the game, clears the stage and plays nothing', async () => {
  const p = await open(saved([1, 2, 3]));
  const { page } = p;
  await page.keyboard.press('Space');
  await page.keyboard.press('Space'); // the chime is now ringing
  assert.equal((await view(page)).stage, 'stage reveal');
  const logged = await page.evaluate(() => __audio.log.length);
  await page.click('#reset');
  await page.click('#confirm-reset');
  const s = await state(page);
  assert.deepEqual(s.drawn, []);
  assert.equal(s.stored, '{"drawn":[]}');
  const v = await view(page);
  assert.equal(v.stage, 'stage');
  assert.equal(v.count, '0');
  assert.deepEqual(v.history, []);
  assert.ok(v.cells.every((c) => c.className === ''));
  assert.equal(await page.evaluate(() => document.getElementById('reset-dialog').open), false);
  const after = await page.evaluate((from) => __audio.log.slice(from), logged);
  assert.deepEqual(after.filter((e) => e.op === 'create' || e.op === 'start'), [], 'no sound on reset');
  // No voice that was still to sound goes on after the reset.
  const sounding = await page.evaluate((from) => {
    const now = __audio.contexts.at(-1).currentTime;
    const stops = __audio.log.filter((e) => e.op === 'stop');
    const ends = stops.filter((e) => e.args.length === 1).map((e) => [e.node, e.args[0]]);
    const silenced = new Set(stops.filter((e) => e.args.length === 0 && __audio.log.indexOf(e) >= from).map((e) => e.node));
    return ends.filter(([node, end]) => end > now && !silenced.has(node)).map(([node]) => node);
  }, logged);
  assert.deepEqual(sounding, []);
  assertClean(p);
  await p.close();
});
