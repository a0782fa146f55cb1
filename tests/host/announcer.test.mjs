// What reaches the accessibility bus from the program's announcer, in the
// real web view, without a screen reader's choices in between: a plain AT-SPI
// listener records every object whose SHOWING state changes. The test host
// lets the page's own script write its status line and try the channel.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { startDesktop } from './harness.mjs';
import { startShowingListener } from './screen-reader.mjs';

const greeting = 'スタートを押して、ゲームをはじめよう！';
const question = '最初からやり直しますか？ これまでに出た番号と抽選履歴が消えます。 キャンセル、やり直す';
const notifications = (events) => events.filter((e) => e.role === 'notification' && e.detail === 1).map((e) => e.name);
const wait = { timeout: 60000 };

test('each status the page writes reaches the bus once, as a notification; what the filter refuses never does', async () => {
  const desktop = await startDesktop();
  let listener;
  try {
    listener = await startShowingListener(desktop);
    const app = await desktop.launch({ testHost: true, env: listener.env });
    await app.loaded(wait);
    await listener.seen((e) => notifications(e).length > 0, { ...wait, what: 'the opening status' });

    // The channel lives in the observer's own script world: the page cannot post on it.
    assert.equal(await app.evaluate('return typeof window.webkit.messageHandlers.murboAnnounce;'), 'undefined');

    const say = (text) => app.evaluate(`document.getElementById('announcement').textContent = ${JSON.stringify(text)};`);
    const cases = [
      // [what the page writes, what reaches the bus]
      ['13 の番号が出ました！（残り 74 個）', ['13 の番号が出ました！（残り 74 個）']],
      ['13 の番号が出ました！（残り 74 個）', ['13 の番号が出ました！（残り 74 個）']], // the same text again: a new call
      ['番'.repeat(201), []], // too long to say
      ['13\u0007', []], // a control character
      ['  抽選中…\n ストップで番号を決定！ ', ['抽選中… ストップで番号を決定！']],
    ];
    for (const [text, expected] of cases) {
      const before = notifications(listener.events()).length;
      await say(text);
      // A marker after each write: once it has arrived, whatever the write gave has too.
      await say(`mark ${before}`);
      const after = await listener.seen((e) => notifications(e).includes(`mark ${before}`), { ...wait, what: `the mark after ${JSON.stringify(text)}` });
      assert.deepEqual(notifications(after).slice(before, -1), expected, JSON.stringify(text));
    }

    const before = notifications(listener.events()).length;
    await app.evaluate('document.getElementById("reset").click();');
    const opened = await listener.seen((e) => notifications(e).length > before, { ...wait, what: 'the dialog' });
    assert.deepEqual(notifications(opened).slice(before), [question]);

    assert.deepEqual(notifications(listener.events()).filter((n) => n === greeting).length, 1, `the opening status once: ${JSON.stringify(listener.events())}`);
    assert.ok(!app.stderr.includes('番番') && !app.stderr.includes('\u0007'), `nothing of a refused text is logged: ${app.stderr}`);
    assert.deepEqual(await app.close(), { code: 0, signal: null });
  } finally {
    await listener?.stop();
    await desktop.stop();
  }
  assert.deepEqual(desktop.leftovers(), []);
});
