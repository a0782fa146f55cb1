// A saved game the page does not accept is kept beside the game under its own
// key from the start that finds it, the note says so, and it is still in the
// data folder after the next draw has replaced it.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startDesktop, poll } from './harness.mjs';

let desktop;
before(async () => {
  desktop = await startDesktop();
});
after(async () => {
  await desktop?.stop();
});

const stored = `
  return {
    game: localStorage.getItem('web-bingo-v1'),
    kept: JSON.parse(localStorage.getItem('web-bingo-v1-rejected'))?.map((entry) => entry.text) ?? null,
    count: document.getElementById('count').textContent,
    note: document.getElementById('save-note').textContent,
  };`;

test('a rejected saved game survives the next draw and the next start, kept aside', async () => {
  // Three calls, then a repeated one: not a game the page will load.
  const damaged = '{"drawn":[3,5,7,7]}';
  const first = await desktop.launch({ testHost: true });
  await first.loaded();
  await first.evaluate(`localStorage.setItem('web-bingo-v1', ${JSON.stringify(damaged)});`);
  assert.deepEqual(await first.close(), { code: 0, signal: null });

  const second = await desktop.launch({ testHost: true, dataHome: first.dataHome });
  await second.loaded();
  assert.deepEqual(await second.evaluate(stored), {
    game: damaged, kept: [damaged], count: '0', note: '保存されたゲームを読み込めず、別に保管しました',
  });
  await second.focus();
  await desktop.key('space');
  await poll(() => second.evaluate("return document.querySelector('.rolling') !== null"), { what: 'the spin' });
  await desktop.key('space');
  await poll(async () => (await second.evaluate(stored)).count === '1', { what: 'the draw' });
  assert.equal((await second.evaluate(stored)).note, '自動保存');
  assert.deepEqual(await second.close(), { code: 0, signal: null });

  const third = await desktop.launch({ testHost: true, dataHome: first.dataHome });
  await third.loaded();
  const after = await third.evaluate(stored);
  assert.equal(JSON.parse(after.game).drawn.length, 1, 'the draw was saved over it');
  assert.deepEqual([after.count, after.note, after.kept], ['1', '自動保存', [damaged]]);
  assert.deepEqual(await third.close(), { code: 0, signal: null });
});

// WebKit's quota is five MiB per page, counted in bytes: one a character
// for a text of Latin-1 characters only, two otherwise. From about half of it
// a second copy of a rejected value does not fit: it is moved aside in
// pieces, and the game is saved again from the next draw.
const big = {
  '4.5 million Latin-1 characters': `const make = () => {
    const unit = '{"drawn":[1,1]} "\\\\\\\\ é\\u00ff\\u0001';
    return unit.repeat(500000).slice(0, 4500000);
  };`,
  '2.2 million characters with surrogate pairs, one across the first piece\'s end': `const make = () => {
    const unit = '{"drawn":[1,1]} "\\\\\\\\ あ😀';
    return ('x'.repeat((1 << 20) - 1) + '😀' + unit.repeat(100000)).slice(0, 2200000);
  };`,
};

const note = "return document.getElementById('save-note').textContent";

test('a rejected value too large to copy is said on the note, kept whole, and the next start saves', async (t) => {
  for (const [name, make] of Object.entries(big)) {
    await t.test(name, async () => {
      // The value is made in the page from this source, the same at each start.
      const keptWhole = `${make}
        const list = JSON.parse(localStorage.getItem('web-bingo-v1-rejected') ?? '[]');
        return list.map((e) => (e.pieces ? e.pieces.map((k) => localStorage.getItem(k)).join('') : e.text) === make());`;
      const first = await desktop.launch({ testHost: true });
      await first.loaded();
      await first.evaluate(`${make} localStorage.setItem('web-bingo-v1', make());`);
      assert.deepEqual(await first.close(), { code: 0, signal: null });

      const second = await desktop.launch({ testHost: true, dataHome: first.dataHome });
      await second.loaded();
      assert.equal(await second.evaluate(note), '保存されたゲームを読み込めず、別に保管しました');
      assert.deepEqual(await second.evaluate(keptWhole, { timeout: 30000 }), [true]);
      await second.focus();
      await desktop.key('space');
      await poll(() => second.evaluate("return document.querySelector('.rolling') !== null"), { what: 'the spin' });
      await desktop.key('space');
      await poll(async () => (await second.evaluate(stored)).count === '1', { what: 'the draw' });
      assert.equal(await second.evaluate(note), '自動保存');
      assert.deepEqual(await second.close(), { code: 0, signal: null });

      const third = await desktop.launch({ testHost: true, dataHome: first.dataHome });
      await third.loaded();
      const after = await third.evaluate(stored);
      assert.equal(JSON.parse(after.game).drawn.length, 1, 'the draw was saved');
      assert.equal(after.count, '1');
      assert.equal(await third.evaluate(note), '自動保存');
      assert.deepEqual(await third.evaluate(keptWhole, { timeout: 30000 }), [true]);
      assert.deepEqual(await third.close(), { code: 0, signal: null });
    });
  }
});
