// The announcement observer on the real page, in Chromium: what it posts
// when the page loads, draws, resets and opens its dialog. The channel is a
// stand-in that records what it is given, in order.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { startServer, launchBrowser, openPage, assertClean } from '../../../tests/page/harness.mjs';

const tool = process.env.MURBO_PRINT_ANNOUNCEMENT_SCRIPT;
if (!tool) throw new Error('MURBO_PRINT_ANNOUNCEMENT_SCRIPT names the script printer (set by ctest)');
const { script, handler } = JSON.parse(execFileSync(tool, { encoding: 'utf8' }));

let server;
let browser;
before(async () => {
  server = await startServer();
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
  await server?.close();
});

// The channel first, then the observer, both before the page's own script.
const channel = `
  window.__posted = [];
  window.webkit = { messageHandlers: { ${JSON.stringify(handler)}: { postMessage(text) { window.__posted.push(text); } } } };
`;

async function open(stored = null) {
  const p = await openPage(browser, server, { storage: stored, initScript: channel + script });
  await p.page.waitForFunction(() => document.readyState === 'complete');
  return p;
}

const posted = (p) => p.page.evaluate(() => window.__posted);
// Long enough for a stray second post of the same change to arrive.
const quiet = (p) => p.page.evaluate(() => new Promise((r) => setTimeout(() => requestAnimationFrame(() => r()), 200)));

const greeting = 'スタートを押して、ゲームをはじめよう！';
const spinning = '抽選中… ストップで番号を決定！';
const question = '最初からやり直しますか？ これまでに出た番号と抽選履歴が消えます。 キャンセル、やり直す';

test('the opening status is posted once, whether the page opens on a new or a saved game', async () => {
  for (const [stored, opening] of [
    [null, greeting],
    ['{"drawn":[13]}', '13 の番号が出ました！（残り 74 個）'],
    [JSON.stringify({ drawn: Array.from({ length: 75 }, (_, i) => i + 1) }), 'すべての番号が出ました！'],
  ]) {
    const p = await open(stored);
    await quiet(p);
    assert.deepEqual(await posted(p), [opening], stored);
    assertClean(p);
    await p.close();
  }
});

test('each spin and each call is posted once, with the drawn number', async () => {
  const p = await open();
  const expected = [greeting];
  for (let round = 1; round <= 3; round++) {
    await p.page.keyboard.press('Space');
    await quiet(p);
    await p.page.keyboard.press('Space');
    await quiet(p);
    const drawn = JSON.parse(await p.page.evaluate(() => localStorage.getItem('web-bingo-v1'))).drawn;
    expected.push(spinning, `${drawn.at(-1)} の番号が出ました！（残り ${75 - round} 個）`);
    assert.deepEqual(await posted(p), expected, `after draw ${round}`);
  }
  assertClean(p);
  await p.close();
});

test('a status written again is a new call; one left alone is not', async () => {
  const p = await open();
  const cases = [
    // [what, change made in the page, texts posted by it]
    ['the same text set again', () => (document.getElementById('announcement').textContent = document.getElementById('announcement').textContent), [greeting]],
    ['its text node rewritten in place', () => (document.getElementById('announcement').firstChild.data = '全画面表示を変更できませんでした'), ['全画面表示を変更できませんでした']],
    ['a change elsewhere on the page', () => (document.getElementById('count').textContent = '9'), []],
    ['emptied', () => (document.getElementById('announcement').textContent = ''), []],
  ];
  for (const [what, change, texts] of cases) {
    const before = (await posted(p)).length;
    await p.page.evaluate(change);
    await quiet(p);
    assert.deepEqual((await posted(p)).slice(before), texts, what);
  }
  await p.close();
});

test('the reset dialog says its question and choices each time it opens, and the reset its greeting', async () => {
  const p = await open('{"drawn":[5,6]}');
  await quiet(p);
  // [button clicked, texts posted by it]
  const steps = [
    ['reset', [question]],
    ['cancel-reset', []],
    ['reset', [question]],
    ['confirm-reset', [greeting]],
  ];
  for (const [id, texts] of steps) {
    const before = (await posted(p)).length;
    await p.page.evaluate((button) => document.getElementById(button).click(), id);
    await quiet(p);
    assert.deepEqual((await posted(p)).slice(before), texts, `after ${id}`);
  }
  assertClean(p);
  await p.close();
});
