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

// A full redraw of everything render writes, from the list alone, as the page
// once did it: the reference the page's own render must match exactly.
function fullRedraw(root, list) {
  const $ = (id) => root.querySelector(`#${id}`);
  const count = list.length;
  const latest = count ? list[count - 1] : undefined;
  $('number').textContent = latest === undefined ? '' : String(latest);
  $('number').hidden = latest === undefined;
  $('opening-logo').hidden = latest !== undefined;
  $('count').textContent = String(count);
  $('remaining').textContent = String(75 - count);
  $('history').replaceChildren(...list.slice(-20).map((n) => {
    const item = document.createElement('li');
    item.textContent = String(n);
    return item;
  }));
  $('draw').disabled = count === 75;
  if (count === 75) {
    $('draw').textContent = '抽選終了';
  } else {
    const mark = document.createElement('span');
    mark.textContent = '▶';
    $('draw').replaceChildren((count ? '次の番号へ' : 'スタート') + ' ', mark);
  }
  if (count === 75) $('announcement').textContent = 'すべての番号が出ました！';
  else if (count) $('announcement').textContent = `${latest} の番号が出ました！（残り ${75 - count} 個）`;
  else $('announcement').textContent = 'スタートを押して、ゲームをはじめよう！';
  const cells = [];
  for (let n = 1; n <= 75; n++) {
    const cell = document.createElement('li');
    const called = list.includes(n);
    cell.textContent = String(n);
    if (called) cell.classList.add('called');
    if (n === latest) cell.classList.add('latest');
    cell.setAttribute('aria-label', `${n} ${called ? '抽選済み' : '未抽選'}`);
    cells.push(cell);
  }
  $('number-board').replaceChildren(...cells);
}

/** The page's markup as it is, and as a full redraw of the same game would make it. */
function markup(page) {
  return page.evaluate((redraw) => {
    const fullRedrawIn = new Function(`return (${redraw})`)();
    const live = document.querySelector('main');
    const copy = live.cloneNode(true);
    fullRedrawIn(copy, drawn);
    return { live: live.outerHTML, reference: copy.outerHTML, drawn: [...drawn] };
  }, fullRedraw.toString());
}

test('after every render the document is exactly what a full redraw of the same game makes', async () => {
  const p = await openPage(env.browser, env.server, { storage: saved(shuffled(18, 5)) });
  const { page } = p;
  const steps = [];
  const check = async (what) => {
    const m = await markup(page);
    steps.push(what);
    assert.equal(m.live, m.reference, `after ${steps.join(', ')} (drawn ${m.drawn.join(',')})`);
    return m;
  };
  const drawOnce = async () => {
    await page.keyboard.press('Space');
    await page.keyboard.press('Space');
  };
  const reset = async () => {
    await page.click('#reset');
    await page.click('#confirm-reset');
  };
  await check('loading 18');
  // Across the history's limit of twenty.
  for (let i = 0; i < 4; i++) {
    await drawOnce();
    await check(`draw ${19 + i}`);
  }
  // Texts others write (the spin's, the full-screen failure's) are replaced.
  await page.evaluate(() => { document.getElementById('announcement').textContent = '全画面表示を変更できませんでした'; });
  await drawOnce();
  await check('draw after a foreign announcement');
  await reset();
  await check('reset');
  await drawOnce();
  await check('first draw after the reset');
  await reset();
  await check('reset after one');
  // A game one short of complete, from a reload: the last draw ends it.
  await page.evaluate((text) => localStorage.setItem('web-bingo-v1', text), saved(shuffled(74, 9)));
  await page.reload();
  await check('loading 74');
  await drawOnce();
  const m = await check('draw 75');
  assert.equal(m.drawn.length, 75);
  await reset();
  await check('reset from a complete game');
  assertClean(p);
  await p.close();
});

test('a draw changes only the new number\'s cell and the one that was latest; the cells stay the same elements', async () => {
  const start = [10, 20, 30];
  const p = await openPage(env.browser, env.server, { storage: saved(start) });
  const { page } = p;
  await page.evaluate(() => {
    window.__cells = [...document.getElementById('number-board').children];
    window.__touched = new Set();
    new MutationObserver((records) => {
      for (const r of records) {
        const cell = r.target.nodeType === Node.ELEMENT_NODE ? r.target : r.target.parentElement;
        window.__touched.add(r.type === 'childList' && r.target.id === 'number-board' ? 'board' : cell.textContent);
      }
    }).observe(document.getElementById('number-board'), { subtree: true, childList: true, attributes: true, characterData: true });
  });
  await page.keyboard.press('Space');
  await page.keyboard.press('Space');
  const seen = await page.evaluate(() => new Promise((resolve) => setTimeout(() => resolve({
    touched: [...window.__touched].sort(),
    same: [...document.getElementById('number-board').children].every((cell, i) => cell === window.__cells[i]),
    latest: drawn.at(-1),
  }))));
  assert.equal(seen.same, true);
  assert.deepEqual(seen.touched, [String(seen.latest), '30'].sort());
  assertClean(p);
  await p.close();
});
