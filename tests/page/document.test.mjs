// The static document: every id and text the script and the stylesheet rely on,
// served under the host's policy, with nothing fetched from elsewhere.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { openPage } from './harness.mjs';
import { useBrowser } from './game-helpers.mjs';

const env = useBrowser();

test('the document holds its elements and texts, and loads only from its own origin', async () => {
  const p = await openPage(env.browser, env.server, { initScript: () => { window.__inlineRan = false; } });
  const { page } = p;
  await page.waitForLoadState('load');
  const texts = await page.evaluate(() => {
    const t = (id) => document.getElementById(id)?.textContent;
    return {
      lang: document.documentElement.lang,
      title: document.title,
      brand: document.querySelector('header .brand')?.textContent,
      tools: [...document.querySelectorAll('header .tools > button')].map((b) => b.id),
      machine: [...document.querySelector('main.machine').children].map((e) => e.className || e.tagName),
      sound: t('sound'),
      fullscreen: t('fullscreen'),
      reset: t('reset'),
      counter: document.querySelector('.details > span')?.textContent,
      keyboard: document.querySelector('.details > .keyboard')?.textContent,
      legend: document.querySelector('.number-panel-heading > span')?.textContent,
      dialog: document.getElementById('reset-dialog').open,
      tabindex: [...document.querySelectorAll('button')].map((b) => b.getAttribute('tabindex')),
      lastBodyChild: document.body.lastElementChild.tagName,
      themeColor: document.querySelector('meta[name=theme-color]').content,
    };
  });
  assert.equal(texts.lang, 'ja');
  assert.equal(texts.title, 'MURBO BINGO');
  assert.equal(texts.brand, 'MURBO BINGO');
  assert.deepEqual(texts.tools, ['sound', 'fullscreen', 'reset']);
  assert.deepEqual(texts.machine, ['mascot mascot-left', 'stage', 'controls', 'history-panel', 'number-panel', 'mascot mascot-right']);
  assert.equal(texts.sound, '\u266a サウンド ON');
  assert.equal(texts.fullscreen, '\u26f6 全画面表示');
  assert.equal(texts.reset, '\u21bb 最初からやり直す');
  assert.equal(texts.counter, '抽選 0 / 75\u3000残り 75 個');
  assert.equal(texts.keyboard, 'Space\u30fb\u2191\u30fb\u2193\u30fbEnterで開始\uff0f停止');
  assert.equal(texts.legend, '黄色\uff1a抽選済み \uff0f 暗色\uff1a未抽選');
  assert.equal(texts.dialog, false);
  assert.deepEqual(texts.tabindex, ['-1', '-1', '-1', '-1', '-1', '-1']);
  assert.equal(texts.lastBodyChild, 'SCRIPT');
  assert.equal(texts.themeColor, '#c9293a');
  assert.deepEqual(p.foreign(), []);
  await p.close();
});

test('the policy blocks inline script and the page itself cannot fetch', async () => {
  const p = await openPage(env.browser, env.server);
  const { page } = p;
  const result = await page.evaluate(() => {
    const s = document.createElement('script');
    s.textContent = 'window.__inlineRan = true;';
    document.body.append(s);
    return window.__inlineRan === true;
  });
  assert.equal(result, false);
  // connect-src admits only the bridge endpoint, so not even the page's own origin.
  const fetched = await page.evaluate(() => fetch(location.href).then(() => true, () => false));
  assert.equal(fetched, false);
  const policy = (await fetch(env.server.url)).headers.get('content-security-policy');
  assert.match(policy, /script-src 'self' 'sha256-[A-Za-z0-9+/]{43}='/);
  await p.close();
});
