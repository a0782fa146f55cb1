// The saved game: which stored values are trusted at start-up, the exact form
// written back, and what happens when storage cannot be read or written.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { openPage, assertClean } from './harness.mjs';
import { useBrowser, saved, shuffled, state, view, watchSpins } from './game-helpers.mjs';

const env = useBrowser();
const complete = shuffled(75);

// A rejected saved game is kept aside, under this key and the ones that begin with it.
const REJECTED = 'web-bingo-v1-rejected';
const readKept = (page) => page.evaluate((key) => localStorage.getItem(key), REJECTED);
const isoTime = /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/;

const keptAsideNote = '保存されたゲームを読み込めず、別に保管しました';

/** Every text kept aside, whole: a list entry's own text, or its pieces joined. */
const keptTexts = (page) => page.evaluate((key) => {
  const list = JSON.parse(localStorage.getItem(key) ?? '[]');
  return list.map((entry) => (entry.pieces ? entry.pieces.map((name) => localStorage.getItem(name)).join('') : entry.text));
}, REJECTED);

// [what is stored (null: no item), the list the game opens with]
const loads = [
  [null, []],
  ['not json {', []],
  ['', []],
  ['[1,2,3]', []],
  ['"{\\"drawn\\":[1]}"', []],
  ['5', []],
  ['null', []],
  ['true', []],
  ['{}', []],
  ['{"drawn":"1,2"}', []],
  ['{"drawn":{"0":1}}', []],
  ['{"drawn":[3,3]}', []],
  ['{"drawn":[0]}', []],
  ['{"drawn":[76]}', []],
  ['{"drawn":[-5]}', []],
  ['{"drawn":["5"]}', []],
  ['{"drawn":[2.5]}', []],
  ['{"drawn":[1,null]}', []],
  ['{"drawn":[true]}', []],
  ['{"drawn":[[5]]}', []],
  ['{"drawn":[1e400]}', []],
  ['{"drawn":[12,5,70,12]}', []],
  ['{"drawn":[]}', []],
  ['{"drawn":[5.0,7]}', [5, 7]],
  ['{"drawn":[5e0,70,1.2e1]}', [5, 70, 12]],
  ['{"drawn":[12,5,70],"extra":{"a":1},"v":2}', [12, 5, 70]],
  [saved(complete), complete],
  // A byte-order mark in front, as an editor may leave it: the game behind it counts.
  ['\ufeff{"drawn":[3,5,7]}', [3, 5, 7]],
  ['\ufeff\ufeff{"drawn":[3,5,7]}', []],
  ['\ufeff', []],
  ['\ufeff{"drawn":[3,3]}', []],
  ['{"drawn":[3,5,7]}\ufeff', []],
];

for (const [stored, expected] of loads) {
  test(`stored ${stored === null ? 'nothing' : stored.slice(0, 40)} opens with [${expected.slice(0, 5)}${expected.length > 5 ? ',…' : ''}]`, async () => {
    const p = await openPage(env.browser, env.server, { storage: stored });
    const s = await state(p.page);
    assert.deepEqual(s.drawn, expected);
    // Start-up never writes: a rejected value is still there, untouched.
    assert.equal(s.stored, stored);
    const v = await view(p.page);
    assert.equal(v.count, String(expected.length));
    assert.equal(v.logoHidden, expected.length > 0);
    if (expected.length === 0) assert.equal(v.announcement, 'スタートを押して、ゲームをはじめよう！');
    if (expected.length === 75) {
      assert.equal(v.disabled, true);
      assert.equal(v.announcement, 'すべての番号が出ました！');
    }
    assertClean(p);
    await p.close();
  });
}

test('storage that cannot be read gives an empty game, silently', async () => {
  const p = await openPage(env.browser, env.server, {
    storage: saved([1, 2, 3]),
    init: [() => {
      Storage.prototype.getItem = () => {
        throw new DOMException('denied', 'SecurityError');
      };
    }],
  });
  assert.deepEqual((await state(p.page)).drawn, []);
  assert.equal((await view(p.page)).count, '0');
  assertClean(p);
  await p.close();
});

async function drawOnce(page) {
  await page.keyboard.press('Space');
  await page.keyboard.press('Space');
}

test('a draw writes compact plain integers; extra members and odd notation are gone', async (t) => {
  const cases = [['{"drawn":[5.0,7]}', [5, 7]], ['{"drawn":[12,5e0,70],"extra":1}', [12, 5, 70]], ['\ufeff{"drawn":[4]}', [4]], [null, []]];
  for (const [stored, kept] of cases) {
    await t.test(String(stored), async () => {
      const p = await openPage(env.browser, env.server, { storage: stored });
      await drawOnce(p.page);
      await drawOnce(p.page);
      const s = await state(p.page);
      assert.equal(s.drawn.length, kept.length + 2);
      assert.deepEqual(s.drawn.slice(0, kept.length), kept);
      assert.equal(s.stored, `{"drawn":[${s.drawn.join(',')}]}`);
      assert.equal(new Set(s.drawn).size, s.drawn.length);
      assertClean(p);
      await p.close();
    });
  }
});

test('a rejected value stays stored until the first save, and a reload rejects it again, still kept aside once', async () => {
  const bad = '{"drawn":[3,3]}';
  const p = await openPage(env.browser, env.server, { storage: bad });
  await p.page.reload();
  let s = await state(p.page);
  assert.deepEqual(s.drawn, []);
  assert.equal(s.stored, bad);
  assert.equal((await view(p.page)).saveNote, keptAsideNote);
  assert.deepEqual(await keptTexts(p.page), [bad]);
  await drawOnce(p.page);
  s = await state(p.page);
  assert.equal(s.drawn.length, 1);
  assert.equal(s.stored, saved(s.drawn));
  assertClean(p);
  await p.close();
});

test('the game comes back after a reload, and a spin in progress is not saved', async () => {
  const p = await openPage(env.browser, env.server, { storage: null, init: [watchSpins] });
  await drawOnce(p.page);
  await drawOnce(p.page);
  await drawOnce(p.page);
  const before = await state(p.page);
  await p.page.keyboard.press('Space'); // a spin that never stops
  assert.notEqual((await state(p.page)).spin, null);
  await p.page.reload();
  const after = await state(p.page);
  assert.deepEqual(after.drawn, before.drawn);
  assert.equal(after.spin, null);
  const v = await view(p.page);
  assert.equal(v.number, String(before.drawn[2]));
  assert.equal(v.count, '3');
  assert.equal(v.stage, 'stage');
  assertClean(p);
  await p.close();
});

test('storage that refuses writes: the draw completes and the note says so from then on', async () => {
  const p = await openPage(env.browser, env.server, {
    storage: saved([40]),
    init: [() => {
      window.__refuse = true;
      const setItem = Storage.prototype.setItem;
      Storage.prototype.setItem = function (...args) {
        if (this === window.localStorage && window.__refuse) throw new DOMException('full', 'QuotaExceededError');
        return setItem.apply(this, args);
      };
    }],
  });
  assert.equal((await view(p.page)).saveNote, '自動保存');
  await drawOnce(p.page);
  let s = await state(p.page);
  let v = await view(p.page);
  assert.equal(s.drawn.length, 2);
  assert.equal(v.number, String(s.drawn[1]));
  assert.equal(v.count, '2');
  assert.equal(v.saveNote, 'この環境では自動保存できません');
  assert.equal(s.stored, saved([40]));

  // A later save that works leaves the note as it is.
  await p.page.evaluate(() => { window.__refuse = false; });
  await drawOnce(p.page);
  s = await state(p.page);
  v = await view(p.page);
  assert.equal(s.stored, saved(s.drawn));
  assert.equal(v.saveNote, 'この環境では自動保存できません');
  assertClean(p);
  await p.close();
});

// Storages that take a write without an error and still do not keep it, as the
// web view's does when its folder or database cannot be written.
const unkept = {
  'keeps the old value silently': () => {
    const setItem = Storage.prototype.setItem;
    Storage.prototype.setItem = function (key, value) {
      if (this === window.localStorage && key === 'web-bingo-v1' && window.__unkept) return undefined;
      return setItem.call(this, key, value);
    };
  },
  'takes the value, then reverts to the old one': () => {
    const setItem = Storage.prototype.setItem;
    Storage.prototype.setItem = function (key, value) {
      if (this !== window.localStorage || key !== 'web-bingo-v1' || !window.__unkept) return setItem.call(this, key, value);
      const old = localStorage.getItem(key);
      setItem.call(this, key, value);
      setTimeout(() => setItem.call(this, key, old), 400);
      return undefined;
    };
  },
  'cannot be read back': () => {
    const getItem = Storage.prototype.getItem;
    Storage.prototype.getItem = function (key) {
      if (this === window.localStorage && window.__unkept && window.__readBack) throw new DOMException('gone', 'InvalidStateError');
      return getItem.call(this, key);
    };
  },
};

test('a save the storage takes without an error but does not keep is reported once the engine could have committed it', async (t) => {
  for (const [name, double] of Object.entries(unkept)) {
    await t.test(name, async () => {
      const p = await openPage(env.browser, env.server, { storage: saved([40]), clock: true, init: [double] });
      await p.page.clock.pauseAt(10_000);
      await p.page.evaluate(() => { window.__unkept = true; });
      await drawOnce(p.page);
      await p.page.evaluate(() => { window.__readBack = true; });
      const v = await view(p.page);
      assert.equal(v.count, '2', 'the draw completes');
      assert.equal(v.saveNote, '自動保存', 'nothing is claimed before the read-back');
      await p.page.clock.runFor(1000);
      assert.equal((await view(p.page)).saveNote, 'この環境では自動保存できません');
      // Storage that works again later does not bring the normal text back.
      await p.page.evaluate(() => { window.__unkept = false; });
      await drawOnce(p.page);
      await p.page.clock.runFor(5000);
      const s = await state(p.page);
      assert.equal(s.stored, saved(s.drawn));
      assert.equal((await view(p.page)).saveNote, 'この環境では自動保存できません');
      assertClean(p);
      await p.close();
    });
  }
});

test('saves that the storage keeps are confirmed silently, also several within the read-back delay', async () => {
  const p = await openPage(env.browser, env.server, { storage: saved([40]), clock: true });
  await p.page.clock.pauseAt(10_000);
  // Three draws and a reset, each well inside the previous save's read-back delay.
  for (let i = 0; i < 3; i++) {
    await drawOnce(p.page);
    await p.page.clock.runFor(200);
  }
  await p.page.click('#reset');
  await p.page.click('#confirm-reset');
  await drawOnce(p.page);
  await p.page.clock.runFor(5000);
  const s = await state(p.page);
  assert.equal(s.drawn.length, 1);
  assert.equal(s.stored, saved(s.drawn));
  assert.equal((await view(p.page)).saveNote, '自動保存');
  assertClean(p);
  await p.close();
});

// The host's word on saving, as its document-start script gives it to the
// page: __HOST_SAVE__.status(), and a "hostsavestatus" event at each change.
// Every write of the saved game is recorded in window.__writes.
function hostSaveStatus(initial) {
  let status = initial;
  window.__HOST_SAVE__ = { status: () => status };
  window.__setSaveStatus = (next) => {
    status = next;
    window.dispatchEvent(new Event('hostsavestatus'));
  };
  window.__writes = [];
  const setItem = Storage.prototype.setItem;
  Storage.prototype.setItem = function (key, value) {
    if (this === window.localStorage && key === 'web-bingo-v1') window.__writes.push(value);
    return setItem.call(this, key, value);
  };
}
const writes = (page) => page.evaluate(() => [...window.__writes]);
const setStatus = (page, status) => page.evaluate((s) => window.__setSaveStatus(s), status);

test('a window whose saved game another window holds says so at once and never writes it', async () => {
  const p = await openPage(env.browser, env.server, { storage: saved([40, 2]), clock: true, init: [[hostSaveStatus, 'held']] });
  await p.page.clock.pauseAt(10_000);
  let v = await view(p.page);
  // The other window's game is shown, and the note says this one is not saved.
  assert.equal(v.count, '2');
  assert.equal(v.saveNote, 'この環境では自動保存できません');
  await drawOnce(p.page);
  await p.page.click('#reset');
  await p.page.click('#confirm-reset');
  await drawOnce(p.page);
  await p.page.clock.runFor(5000);
  v = await view(p.page);
  assert.equal(v.count, '1', 'the game goes on in memory');
  assert.equal(v.saveNote, 'この環境では自動保存できません');
  assert.deepEqual(await writes(p.page), []);
  assert.equal((await state(p.page)).stored, saved([40, 2]));
  assertClean(p);
  await p.close();
});

test('a disk that fills: the note says so at once, and comes back once the game is written again after room returns', async () => {
  const p = await openPage(env.browser, env.server, { storage: saved([40]), clock: true, init: [[hostSaveStatus, 'saving']] });
  await p.page.clock.pauseAt(10_000);
  await drawOnce(p.page);
  await p.page.clock.runFor(2000);
  assert.equal((await view(p.page)).saveNote, '自動保存');

  await setStatus(p.page, 'full');
  assert.equal((await view(p.page)).saveNote, 'この環境では自動保存できません');
  await drawOnce(p.page);
  await p.page.clock.runFor(2000);
  // The engine still takes the game (into memory); the read-back cannot tell the disk has it not.
  let s = await state(p.page);
  assert.equal(s.stored, saved(s.drawn));
  assert.equal((await view(p.page)).saveNote, 'この環境では自動保存できません');

  const before = (await writes(p.page)).length;
  await setStatus(p.page, 'saving');
  // Only once the new save is read back.
  assert.equal((await view(p.page)).saveNote, 'この環境では自動保存できません');
  await p.page.clock.runFor(1000);
  assert.equal((await view(p.page)).saveNote, '自動保存');
  s = await state(p.page);
  assert.equal(s.stored, saved(s.drawn));
  // The engine skips a write of the value it holds, so the same game goes in another text first.
  const after = (await writes(p.page)).slice(before);
  assert.deepEqual(after.map((text) => JSON.parse(text).drawn), [s.drawn, s.drawn]);
  assert.notEqual(after[0], after[1]);
  assert.equal(after[1], saved(s.drawn));
  assertClean(p);
  await p.close();
});

test('room again leaves alone what this page never wrote, and a refused save stays reported', async (t) => {
  await t.test('nothing saved yet: the stored game is not written again', async () => {
    const bad = saved([3, 9]);
    const p = await openPage(env.browser, env.server, { storage: bad, clock: true, init: [[hostSaveStatus, 'full']] });
    await p.page.clock.pauseAt(10_000);
    assert.equal((await view(p.page)).saveNote, 'この環境では自動保存できません');
    await setStatus(p.page, 'saving');
    await p.page.clock.runFor(2000);
    assert.equal((await view(p.page)).saveNote, '自動保存');
    assert.deepEqual(await writes(p.page), []);
    assert.equal((await state(p.page)).stored, bad);
    assertClean(p);
    await p.close();
  });
  await t.test('a save the storage refused before the disk filled', async () => {
    const p = await openPage(env.browser, env.server, {
      storage: saved([40]),
      clock: true,
      init: [[hostSaveStatus, 'saving'], () => {
        const setItem = Storage.prototype.setItem;
        Storage.prototype.setItem = function (...args) {
          if (window.__refuse) throw new DOMException('full', 'QuotaExceededError');
          return setItem.apply(this, args);
        };
      }],
    });
    await p.page.clock.pauseAt(10_000);
    await p.page.evaluate(() => { window.__refuse = true; });
    await drawOnce(p.page);
    await p.page.evaluate(() => { window.__refuse = false; });
    await setStatus(p.page, 'full');
    await setStatus(p.page, 'saving');
    await drawOnce(p.page);
    await p.page.clock.runFor(3000);
    assert.equal((await view(p.page)).saveNote, 'この環境では自動保存できません');
    assertClean(p);
    await p.close();
  });
});

// ---- A rejected saved game is kept aside ------------------------------------

test('a stored value that is rejected is kept aside at start, said on the note until the next draw, then replaced', async (t) => {
  const damaged = ['{"drawn":[3,5,7,7]}', '{"drawn":[3,5,7]}0', 'not json {', '[1,2,3]', ''];
  for (const bad of damaged) {
    await t.test(JSON.stringify(bad), async () => {
      const p = await openPage(env.browser, env.server, { storage: bad });
      assert.deepEqual((await state(p.page)).drawn, []);
      assert.equal((await view(p.page)).saveNote, keptAsideNote);
      // Copied beside it: the game key keeps it until the first save.
      assert.equal((await state(p.page)).stored, bad);
      const kept = JSON.parse(await readKept(p.page));
      assert.equal(kept.length, 1);
      assert.equal(kept[0].text, bad);
      assert.match(kept[0].at, isoTime);
      await drawOnce(p.page);
      const s = await state(p.page);
      assert.equal(s.drawn.length, 1);
      assert.equal(s.stored, saved(s.drawn));
      assert.equal((await view(p.page)).saveNote, '自動保存');
      // Kept once: later saves and starts leave it as it is.
      await drawOnce(p.page);
      await p.page.reload();
      assert.equal((await view(p.page)).saveNote, '自動保存');
      assert.equal((await state(p.page)).drawn.length, 2);
      assert.deepEqual(JSON.parse(await readKept(p.page)), kept);
      assertClean(p);
      await p.close();
    });
  }
});

// Storage holds about five million characters per page, so from about half
// of that a second copy does not fit: the text is moved aside in pieces.
// The text mixes what JSON escapes, wide characters and surrogate pairs,
// with one pair across the first piece's end.
function bigText(length) {
  const unit = '{"drawn":[1,1]} "\\\\ あ😀\u0001';
  const head = 'x'.repeat((1 << 20) - 1) + '😀';
  return (head + unit.repeat(Math.ceil(length / unit.length))).slice(0, length);
}

/** Init script: bigText in the page as window.__bigText; on the first load its text of `length` is the stored game. */
const seedBig = (length) => [([size, make]) => {
  window.__bigText = new Function(`return (${make})`)();
  if (sessionStorage.getItem('__seeded')) return;
  sessionStorage.setItem('__seeded', '1');
  localStorage.setItem('web-bingo-v1', window.__bigText(size));
}, [length, bigText.toString()]];

/**
 * What became of the big text: for each kept entry whether it is the text,
 * whole; whether the game key still holds it; keys beside the list that no
 * entry names; and every key.
 */
const bigLeft = (page, length) => page.evaluate(([key, size]) => {
  const original = window.__bigText(size);
  const list = JSON.parse(localStorage.getItem(key) ?? '[]');
  const listed = list.flatMap((entry) => entry.pieces ?? []);
  return {
    kept: list.map((entry) => (entry.pieces ? entry.pieces.map((name) => localStorage.getItem(name)).join('') : entry.text) === original),
    stored: localStorage.getItem('web-bingo-v1') === original,
    stray: Object.keys(localStorage).filter((name) => name.startsWith(`${key}-`) && !listed.includes(name)),
    keys: Object.keys(localStorage).length,
  };
}, [REJECTED, length]);

test('a rejected value of any size is kept whole, the note says so, and the game saves from the next draw', async (t) => {
  for (const length of [1_000_000, 3_000_000, 4_500_000, 5_100_000]) {
    await t.test(`${length} characters`, async () => {
      const p = await openPage(env.browser, env.server, { init: [seedBig(length)] });
      assert.equal((await view(p.page)).saveNote, keptAsideNote);
      let left = await bigLeft(p.page, length);
      assert.deepEqual([left.kept, left.stray], [[true], []]);
      await drawOnce(p.page);
      let s = await state(p.page);
      assert.equal(s.stored, saved(s.drawn));
      assert.equal((await view(p.page)).saveNote, '自動保存');
      // The next start is clean and goes on saving.
      await p.page.reload();
      assert.equal((await view(p.page)).saveNote, '自動保存');
      await drawOnce(p.page);
      s = await state(p.page);
      assert.equal(s.drawn.length, 2);
      assert.equal(s.stored, saved(s.drawn));
      left = await bigLeft(p.page, length);
      assert.deepEqual([left.kept, left.stray], [[true], []]);
      assertClean(p);
      await p.close();
    });
  }
});

test('a value too close to the quota to be moved stays whole where it is, and the note says the game is not saved', async () => {
  const length = 5_240_000;
  const p = await openPage(env.browser, env.server, { init: [seedBig(length)] });
  assert.equal((await view(p.page)).saveNote, 'この環境では自動保存できません');
  await drawOnce(p.page);
  assert.equal((await view(p.page)).count, '1', 'the game goes on in memory');
  assert.deepEqual(await bigLeft(p.page, length), { kept: [], stored: true, stray: [], keys: 1 });
  assertClean(p);
  await p.close();
});

test('a move aside cut short by a storage that stops taking writes goes on at the next start, nothing lost or doubled', async (t) => {
  // On the first load, after `allowed` more writes the storage refuses every
  // write, as a disk that fills would; then the page is loaded again with the
  // storage working.
  const refuseAfter = (allowed) => [(writes) => {
    if (sessionStorage.getItem('__refused')) return;
    sessionStorage.setItem('__refused', '1');
    let left = writes;
    const setItem = Storage.prototype.setItem;
    Storage.prototype.setItem = function (key, value) {
      if (this === window.localStorage && left-- <= 0) throw new DOMException('full', 'QuotaExceededError');
      return setItem.call(this, key, value);
    };
  }, allowed];
  const length = 4_500_000;
  for (const allowed of [1, 2, 3, 5]) {
    await t.test(`${allowed} writes`, async () => {
      const p = await openPage(env.browser, env.server, { init: [seedBig(length), refuseAfter(allowed)] });
      assert.equal((await view(p.page)).saveNote, 'この環境では自動保存できません');
      await drawOnce(p.page);
      assert.notEqual((await state(p.page)).stored, null, 'the game key is not given up half-way');
      await p.page.reload();
      assert.equal((await view(p.page)).saveNote, keptAsideNote);
      // The game key is free, and nothing but the listed pieces is left beside the list.
      const left = await bigLeft(p.page, length);
      assert.deepEqual([left.kept, left.stray, (await state(p.page)).stored], [[true], [], null]);
      await drawOnce(p.page);
      const s = await state(p.page);
      assert.equal(s.stored, saved(s.drawn));
      assertClean(p);
      await p.close();
    });
  }
});

test('a reset keeps a rejected value aside too; a valid or missing game keeps nothing', async (t) => {
  await t.test('reset', async () => {
    const p = await openPage(env.browser, env.server, { storage: '{"drawn":[76]}' });
    await p.page.click('#reset');
    await p.page.click('#confirm-reset');
    assert.equal((await state(p.page)).stored, saved([]));
    assert.equal(JSON.parse(await readKept(p.page))[0].text, '{"drawn":[76]}');
    assert.equal((await view(p.page)).saveNote, '自動保存', 'a reset is a save: the note is back');
    await p.close();
  });
  for (const good of [null, saved([4, 8]), `\ufeff${saved([4, 8])}`]) {
    await t.test(String(good), async () => {
      const p = await openPage(env.browser, env.server, { storage: good });
      assert.equal((await view(p.page)).saveNote, '自動保存');
      await drawOnce(p.page);
      await p.page.click('#reset');
      await p.page.click('#confirm-reset');
      assert.equal(await readKept(p.page), null);
      await p.close();
    });
  }
});

test('what is already kept aside is never replaced: a different rejected text is added, the same one not twice', async (t) => {
  const first = [{ at: '2026-01-02T03:04:05.000Z', text: '{"drawn":[1,1]}' }];
  const cases = [
    ['a different text', JSON.stringify(first), '{"drawn":[9,9]}', [first[0].text, '{"drawn":[9,9]}']],
    ['the same text again', JSON.stringify(first), first[0].text, [first[0].text]],
    ['a kept value edited by hand', 'my notes', '{"drawn":[0]}', ['my notes', '{"drawn":[0]}']],
  ];
  for (const [name, already, bad, texts] of cases) {
    await t.test(name, async () => {
      const p = await openPage(env.browser, env.server, {
        storage: bad,
        init: [[([key, value]) => localStorage.setItem(key, value), [REJECTED, already]]],
      });
      await drawOnce(p.page);
      const kept = JSON.parse(await readKept(p.page));
      assert.deepEqual(kept.map((entry) => entry.text), texts);
      if (already.startsWith('[')) assert.deepEqual(kept[0], first[0], 'the earlier entry is untouched');
      assertClean(p);
      await p.close();
    });
  }
});

test('when the rejected value cannot be kept aside it is not replaced, and the note says the game is not saved', async () => {
  const bad = '{"drawn":[3,5,7,7]}';
  const p = await openPage(env.browser, env.server, {
    storage: bad,
    init: [() => {
      window.__refuseAside = true;
      const setItem = Storage.prototype.setItem;
      Storage.prototype.setItem = function (key, value) {
        if (this === window.localStorage && key.startsWith('web-bingo-v1-rejected') && window.__refuseAside) {
          throw new DOMException('full', 'QuotaExceededError');
        }
        return setItem.call(this, key, value);
      };
    }],
  });
  assert.equal((await view(p.page)).saveNote, 'この環境では自動保存できません');
  await drawOnce(p.page);
  let s = await state(p.page);
  assert.equal(s.drawn.length, 1, 'the draw completes');
  assert.equal(s.stored, bad);
  assert.equal((await view(p.page)).saveNote, 'この環境では自動保存できません');
  // Once storage takes it, the next save keeps it aside and then saves the game.
  await p.page.evaluate(() => { window.__refuseAside = false; });
  await drawOnce(p.page);
  s = await state(p.page);
  assert.equal(s.stored, saved(s.drawn));
  assert.deepEqual(await keptTexts(p.page), [bad]);
  assertClean(p);
  await p.close();
});

test('the host\'s word on saving wins over the damaged-game note, which comes back until the first draw', async (t) => {
  const bad = '{"drawn":[76]}';
  await t.test('held by another window: nothing kept or written, the failure text from the start', async () => {
    const p = await openPage(env.browser, env.server, { storage: bad, clock: true, init: [[hostSaveStatus, 'held']] });
    await p.page.clock.pauseAt(10_000);
    assert.equal((await view(p.page)).saveNote, 'この環境では自動保存できません');
    await drawOnce(p.page);
    await p.page.clock.runFor(2000);
    assert.equal(await readKept(p.page), null);
    assert.deepEqual(await writes(p.page), []);
    assert.equal((await state(p.page)).stored, bad);
    assertClean(p);
    await p.close();
  });
  await t.test('a full disk at the start, then room, then full and room again', async () => {
    const p = await openPage(env.browser, env.server, { storage: bad, clock: true, init: [[hostSaveStatus, 'full']] });
    await p.page.clock.pauseAt(10_000);
    assert.equal((await view(p.page)).saveNote, 'この環境では自動保存できません');
    assert.equal(await readKept(p.page), null, 'nothing is moved while the disk takes no write');
    await setStatus(p.page, 'saving');
    assert.equal((await view(p.page)).saveNote, keptAsideNote);
    assert.deepEqual(await keptTexts(p.page), [bad]);
    await setStatus(p.page, 'full');
    assert.equal((await view(p.page)).saveNote, 'この環境では自動保存できません');
    await setStatus(p.page, 'saving');
    assert.equal((await view(p.page)).saveNote, keptAsideNote);
    await drawOnce(p.page);
    assert.equal((await view(p.page)).saveNote, '自動保存');
    await p.page.clock.runFor(2000);
    const s = await state(p.page);
    assert.equal(s.stored, saved(s.drawn));
    assert.equal((await view(p.page)).saveNote, '自動保存');
    assert.deepEqual(await keptTexts(p.page), [bad]);
    assertClean(p);
    await p.close();
  });
});
