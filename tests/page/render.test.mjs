// What the page shows for a game of 0, 1, 21 and 75 drawn numbers, rendered
// at start-up from the saved game and again after a draw in the page.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { openPage, assertClean } from './harness.mjs';
import { useBrowser, saved, shuffled, state, view } from './game-helpers.mjs';

const env = useBrowser();

/** What a correct render shows for the list. */
function expected(list) {
  const latest = list.at(-1);
  const remaining = 75 - list.length;
  return {
    logoHidden: list.length > 0,
    numberHidden: list.length === 0,
    number: list.length ? String(latest) : '',
    count: String(list.length),
    remaining: String(remaining),
    history: list.slice(Math.max(0, list.length - 20)).map((n) => `LI:${n}`),
    button: list.length === 75 ? ['抽選終了'] : [list.length ? '次の番号へ ' : 'スタート ', '<span>▶'],
    disabled: list.length === 75,
    announcement: list.length === 75 ? 'すべての番号が出ました！'
      : list.length ? `${latest} の番号が出ました！（残り ${remaining} 個）`
        : 'スタートを押して、ゲームをはじめよう！',
    cells: Array.from({ length: 75 }, (_, i) => {
      const n = i + 1;
      const called = list.includes(n);
      return {
        tag: 'LI',
        text: String(n),
        className: called ? (n === latest ? 'called latest' : 'called') : '',
        label: `${n} ${called ? '抽選済み' : '未抽選'}`,
      };
    }),
    stage: 'stage',
    saveNote: '自動保存',
  };
}

const games = [
  ['no number', []],
  ['one number', [42]],
  ['21 numbers', shuffled(21, 7)],
  ['all 75', shuffled(75, 3)],
];

for (const [name, list] of games) {
  test(`a saved game of ${name} renders in full`, async () => {
    const p = await openPage(env.browser, env.server, { storage: list.length ? saved(list) : null });
    assert.deepEqual(await view(p.page), expected(list));
    assertClean(p);
    await p.close();
  });
}

test('the texts and cells follow each draw in the page, and the first number drops out of the history at 21', async () => {
  const start = shuffled(19, 11);
  const p = await openPage(env.browser, env.server, { storage: saved(start) });
  const { page } = p;
  for (let i = 0; i < 2; i++) {
    await page.keyboard.press('Enter');
    await page.keyboard.press('Enter');
  }
  const { drawn } = await state(page);
  assert.equal(drawn.length, 21);
  assert.deepEqual(drawn.slice(0, 19), start);
  assert.deepEqual(await view(page), { ...expected(drawn), stage: 'stage reveal' });
  assert.ok(!(await view(page)).history.includes(`LI:${start[0]}`));
  assertClean(p);
  await p.close();
});

test('showNumber switches between the logo and the number, exactly one of them hidden', async () => {
  const p = await openPage(env.browser, env.server, { storage: null });
  const seen = await p.page.evaluate(() => {
    const out = [];
    const look = () => out.push([document.getElementById('number').textContent,
      document.getElementById('number').hidden, document.getElementById('opening-logo').hidden]);
    showNumber(7);
    look();
    showNumber(75);
    look();
    showNumber();
    look();
    return out;
  });
  assert.deepEqual(seen, [['7', false, true], ['75', false, true], ['', true, false]]);
  assertClean(p);
  await p.close();
});
