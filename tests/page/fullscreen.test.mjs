// Full screen: through the bridge inside the host (a fake of it here), and
// through the document's own full screen in a plain browser.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { openPage, assertClean } from './harness.mjs';
import { fakeHost } from './fake-host.mjs';
import { useBrowser, saved, state, watchSpins } from './game-helpers.mjs';

const env = useBrowser();
const enter = '⛶ 全画面表示';
const leave = '⛶ 全画面を終了';
const failed = '全画面表示を変更できませんでした';
const greeting = 'スタートを押して、ゲームをはじめよう！';

const label = (page) => page.textContent('#fullscreen');
const announcement = (page) => page.textContent('#announcement');
const host = (page) => page.evaluate(() => ({ calls: [...__fakeHost.calls], full: __fakeHost.config.full }));
// Lets the page's pending promise chains run to their end.
const settle = (page) => page.evaluate(() => new Promise((r) => setTimeout(r, 0)));

async function inHost(config) {
  const p = await openPage(env.browser, env.server, { storage: null, init: [[fakeHost, config ?? null], watchSpins] });
  await p.page.evaluate(() => {
    window.__keys = [];
    window.addEventListener('keydown', (e) => window.__keys.push(e.defaultPrevented));
  });
  return p;
}

test('host: the button asks the state, sets the opposite and relabels after completion', async () => {
  const p = await inHost({ hold: true });
  const { page } = p;
  await page.click('#fullscreen');
  assert.deepEqual((await host(page)).calls, ['query']);
  await page.evaluate(() => __fakeHost.release());
  assert.deepEqual((await host(page)).calls, ['query', 'apply true']);
  assert.equal(await label(page), enter, 'not relabelled before the change completes');
  await page.evaluate(() => __fakeHost.release());
  assert.equal(await label(page), leave);
  assert.equal((await host(page)).full, true);

  await page.evaluate(() => { __fakeHost.config.hold = false; });
  await page.click('#fullscreen');
  await settle(page);
  assert.deepEqual((await host(page)).calls, ['query', 'apply true', 'query', 'apply false']);
  assert.equal(await label(page), enter);
  assert.equal(await announcement(page), greeting);
  assertClean(p);
  await p.close();
});

test('host: Escape always asks to leave, F11 toggles from the reported state', async () => {
  const p = await inHost();
  const { page } = p;
  await page.keyboard.press('Escape');
  await settle(page);
  assert.deepEqual((await host(page)).calls, ['apply false'], 'Escape asks to leave without a query');
  assert.equal(await label(page), enter);

  // The window went full screen by other means: the label does not know, F11 asks.
  await page.evaluate(() => { __fakeHost.config.full = true; });
  await page.keyboard.press('F11');
  await settle(page);
  assert.deepEqual((await host(page)).calls.slice(1), ['query', 'apply false']);
  assert.equal(await label(page), enter);

  await page.keyboard.press('F11');
  await settle(page);
  assert.deepEqual((await host(page)).calls.slice(3), ['query', 'apply true']);
  assert.equal(await label(page), leave);
  await page.keyboard.press('Escape');
  await settle(page);
  assert.deepEqual((await host(page)).calls.slice(5), ['apply false']);
  assert.equal(await label(page), enter);

  // F11 held down toggles once.
  await page.keyboard.down('F11');
  await page.keyboard.down('F11');
  await page.keyboard.down('F11');
  await page.keyboard.up('F11');
  await settle(page);
  assert.deepEqual((await host(page)).calls.slice(6), ['query', 'apply true']);
  assert.equal(await label(page), leave);

  // Inside the host both keys belong to the page, and neither starts a draw.
  assert.ok((await page.evaluate(() => window.__keys)).every(Boolean));
  assert.equal((await state(page)).spin, null);
  assertClean(p);
  await p.close();
});

test('host: a refused query or change is announced and leaves the label alone', async (t) => {
  const cases = [
    ['query refused, from the normal state', { refuseQuery: true }, 'F11', false, ['query']],
    ['change refused, from the normal state', { refuseApply: true }, 'F11', false, ['query', 'apply true']],
    ['change refused while in full screen', { refuseApply: true }, 'Escape', true, ['apply false']],
    ['query refused by the button while in full screen', { refuseQuery: true }, 'button', true, ['query']],
  ];
  for (const [name, refusal, how, startFull, calls] of cases) {
    await t.test(name, async () => {
      const p = await inHost();
      const { page } = p;
      if (startFull) {
        await page.click('#fullscreen');
        await settle(page);
        assert.equal(await label(page), leave);
      }
      await page.evaluate((r) => {
        Object.assign(__fakeHost.config, r);
        __fakeHost.calls.length = 0;
      }, refusal);
      // A spin runs meanwhile: the failure replaces its text but touches nothing else.
      await page.keyboard.press('Space');
      const { spin } = await state(page);
      if (how === 'button') await page.click('#fullscreen');
      else await page.keyboard.press(how);
      await settle(page);
      assert.deepEqual((await host(page)).calls, calls);
      assert.equal(await announcement(page), failed);
      assert.equal(await label(page), startFull ? leave : enter);
      assert.equal((await host(page)).full, startFull);
      assert.equal((await state(page)).spin, spin);
      // The next render puts the game's own text back.
      await page.keyboard.press('Space');
      const { drawn } = await state(page);
      assert.equal(await announcement(page), `${drawn[0]} の番号が出ました！（残り 74 個）`);
      assertClean(p);
      await p.close();
    });
  }
});

test('host: a bridge whose window handle cannot be had fails the same way', async () => {
  const p = await openPage(env.browser, env.server, {
    storage: saved([5]),
    init: [() => {
      window.__HOST__ = {
        hostWindow() {
          throw new Error('no window');
        },
      };
    }],
  });
  await p.page.keyboard.press('F11');
  await settle(p.page);
  assert.equal(await announcement(p.page), failed);
  assert.equal(await label(p.page), enter);
  assertClean(p);
  await p.close();
});

test('browser: the button uses the document full screen and the label follows it', async () => {
  const p = await openPage(env.browser, env.server, { storage: null });
  const { page } = p;
  const inFull = () => page.evaluate(() => document.fullscreenElement === document.documentElement);
  await page.click('#fullscreen');
  await page.waitForFunction(() => document.fullscreenElement !== null);
  assert.equal(await inFull(), true);
  await page.waitForFunction((t) => document.getElementById('fullscreen').textContent === t, leave);

  await page.click('#fullscreen');
  await page.waitForFunction(() => document.fullscreenElement === null);
  await page.waitForFunction((t) => document.getElementById('fullscreen').textContent === t, enter);

  // Left by the browser's own means: the label comes back all the same.
  await page.click('#fullscreen');
  await page.waitForFunction((t) => document.getElementById('fullscreen').textContent === t, leave);
  await page.evaluate(() => document.exitFullscreen());
  await page.waitForFunction((t) => document.getElementById('fullscreen').textContent === t, enter);
  assert.equal(await announcement(page), greeting);
  assertClean(p);
  await p.close();
});

test('browser: without a full-screen request the button does nothing; a refused one is announced', async (t) => {
  const cases = [
    ['no request on the root element', () => {
      delete Element.prototype.requestFullscreen;
      delete Element.prototype.webkitRequestFullscreen;
    }, greeting],
    ['a request that the document refuses', () => {
      Element.prototype.requestFullscreen = () => Promise.reject(new TypeError('denied'));
    }, failed],
    ['a bridge that gives no window handle, and a refused request', () => {
      window.__HOST__ = { hostWindow: () => null };
      Element.prototype.requestFullscreen = () => Promise.reject(new TypeError('denied'));
    }, failed],
  ];
  for (const [name, setUp, text] of cases) {
    await t.test(name, async () => {
      const p = await openPage(env.browser, env.server, { storage: null, init: [setUp] });
      await p.page.click('#fullscreen');
      await settle(p.page);
      assert.equal(await announcement(p.page), text);
      assert.equal(await label(p.page), enter);
      assert.equal(await p.page.evaluate(() => document.fullscreenElement), null);
      assertClean(p);
      await p.close();
    });
  }
});
