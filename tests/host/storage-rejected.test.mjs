// A saved game the page does not accept is still in the data folder after the
// next draw has replaced it, kept beside the game under its own key.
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
    kept: localStorage.getItem('web-bingo-v1-rejected'),
    count: document.getElementById('count').textContent,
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
  assert.deepEqual(await second.evaluate(stored), { game: damaged, kept: null, count: '0' });
  await second.focus();
  await desktop.key('space');
  await poll(() => second.evaluate("return document.querySelector('.rolling') !== null"), { what: 'the spin' });
  await desktop.key('space');
  await poll(async () => (await second.evaluate(stored)).count === '1', { what: 'the draw' });
  assert.deepEqual(await second.close(), { code: 0, signal: null });

  const third = await desktop.launch({ testHost: true, dataHome: first.dataHome });
  await third.loaded();
  const after = await third.evaluate(stored);
  assert.equal(JSON.parse(after.game).drawn.length, 1, 'the draw was saved over it');
  assert.equal(after.count, '1');
  const kept = JSON.parse(after.kept);
  assert.deepEqual(kept.map((entry) => entry.text), [damaged]);
  assert.deepEqual(await third.close(), { code: 0, signal: null });
});
