// What a screen-reader user hears: the real program with Orca listening, on a
// private desktop with its own accessibility bus and speech-dispatcher
// (tests/host/screen-reader.mjs). Draws made by real key presses; the numbers
// drawn are read back from the saved game and must each have been spoken.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { startDesktop } from './harness.mjs';
import { startScreenReader } from './screen-reader.mjs';

const greeting = 'スタートを押して、ゲームをはじめよう！';
const spinning = '抽選中…';
const question = '最初からやり直しますか？';
const call = (number, left) => `${number} の番号が出ました！（残り ${left} 個）`;
const callPattern = /(\d+) の番号が出ました！/;

const count = (texts, part) => texts.filter((t) => t.includes(part)).length;
const calls = (texts) => texts.map((t) => callPattern.exec(t)).filter(Boolean).map((m) => Number(m[1]));

function alive({ pid, comm }) {
  try {
    return readFileSync(`/proc/${pid}/stat`, 'utf8').includes(`(${comm})`);
  } catch {
    return false;
  }
}

// Generous bounds: Orca, the buses and the web view share a loaded machine.
const wait = { timeout: 60000 };

test('Orca says the opening status once, every call with its number, and the reset question when it opens', async () => {
  const desktop = await startDesktop();
  let reader;
  const started = [];
  try {
    reader = await startScreenReader(desktop);
    const app = await desktop.launch({ env: reader.env });
    await reader.heard((t) => count(t, greeting) > 0, { ...wait, what: 'the opening status' });
    await app.focus();

    for (let round = 1; round <= 3; round++) {
      const spins = count(reader.spoken(), spinning);
      await desktop.key('space');
      await reader.heard((t) => count(t, spinning) > spins, { ...wait, what: `spin ${round}` });
      await desktop.key('space');
      await reader.heard((t) => calls(t).length >= round, { ...wait, what: `call ${round}` });
    }
    started.push(...app.helpers());
    assert.deepEqual(await app.close(), { code: 0, signal: null });

    // The saved game, read by a second run on the same data folder.
    const again = await desktop.launch({ testHost: true, dataHome: app.dataHome, env: reader.env });
    await again.loaded(wait);
    const drawn = await again.evaluate('return JSON.parse(localStorage.getItem("web-bingo-v1")).drawn;');
    assert.equal(drawn.length, 3);
    const last = call(drawn[2], 72);
    // Its opening status is the last call, said again for this window.
    const heard = await reader.heard((t) => count(t, last) === 2, { ...wait, what: 'the second window\'s opening status' });
    assert.deepEqual(calls(heard).slice(0, 3), drawn, 'each drawn number was spoken, in order');
    // Orca puts its name for the label's role (a notification) before the text.
    heard.filter((t) => callPattern.test(t)).slice(0, 3).forEach((said, i) => {
      assert.ok(said.endsWith(` ${call(drawn[i], 74 - i)}`), `call ${i + 1} as the page says it: ${said}`);
    });

    await again.evaluate('document.getElementById("reset").click();');
    const afterDialog = await reader.heard((t) => count(t, question) > 0, { ...wait, what: 'the reset question' });
    const said = afterDialog.find((t) => t.includes(question));
    assert.ok(said.includes('キャンセル') && said.includes('やり直す'), `both choices with the question: ${said}`);

    assert.equal(count(afterDialog, greeting), 1, 'the opening status once');
    assert.equal(count(afterDialog, spinning), 3, 'each spin once');
    assert.equal(calls(afterDialog).length, 4, 'each call once, and the second window\'s opening status');
    started.push(...again.helpers());
    assert.deepEqual(await again.close(), { code: 0, signal: null });
  } finally {
    if (reader) started.push(...reader.processes());
    await reader?.stop();
    await desktop.stop();
  }
  assert.deepEqual(started.filter(alive), [], 'every process started for the test has ended');
  assert.deepEqual(desktop.leftovers(), [], 'and nothing else started on its desktop is left');
});
