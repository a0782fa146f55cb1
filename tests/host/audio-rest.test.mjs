// The page's sound in the real web view when nothing plays: the audio context
// is suspended (so the engine's audio thread rests) and wakes for the next
// sound, and a stopped drum roll reaches its end, which is what lets the
// engine free its nodes and buffer (a roll cut off from the output before its
// end was kept for good: about 80 KB a draw).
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

// Watches the page's sound from outside its script, once it has loaded and
// before it makes any: every audio context, and whether each drum roll and
// chime voice has reported its end.
const watchSound = `
  const Real = window.AudioContext;
  window.__contexts = [];
  window.__rolls = [];
  window.__voices = [];
  window.AudioContext = class extends Real {
    constructor(options) {
      super(options);
      __contexts.push(this);
    }
  };
  const watch = (name, list) => {
    const make = BaseAudioContext.prototype[name];
    BaseAudioContext.prototype[name] = function (...args) {
      const node = make.apply(this, args);
      const seen = { ended: false };
      node.addEventListener('ended', () => { seen.ended = true; });
      list.push(seen);
      return node;
    };
  };
  watch('createBufferSource', __rolls);
  watch('createOscillator', __voices);
  return 0`;
const context = 'const audio = __contexts[0];';

test('after a draw the audio context is suspended, the stopped roll has ended, and the next spin wakes the context', async () => {
  const app = await desktop.launch({ testHost: true });
  await app.loaded();
  await app.evaluate(watchSound);
  await app.focus();
  await desktop.key('space');
  await poll(() => app.evaluate(`${context} return audio !== undefined && audio.state === "running" && __rolls.length === 1 && !__rolls[0].ended`), { what: 'the roll' });
  await desktop.key('space');
  await poll(() => app.evaluate("return document.getElementById('count').textContent === '1'"), { what: 'the reveal' });
  assert.equal(await app.evaluate(`${context} return audio.state`), 'running', 'running while the chime rings');
  await poll(() => app.evaluate(`${context} return audio.state === "suspended" && __voices.length === 6 && __voices.every((v) => v.ended)`), { timeout: 12000, what: "the context suspended after the chime" });
  assert.equal(await app.evaluate('return __rolls[0].ended'), true, 'the stopped roll reported its end');

  await desktop.key('space');
  await poll(() => app.evaluate(`${context} return audio.state === "running" && __rolls.length === 2 && !__rolls[1].ended`), { what: 'the context running for the next roll' });
  await desktop.key('space');
  await poll(() => app.evaluate(`${context} return document.getElementById('count').textContent === '2' && audio.state === "suspended"`), { timeout: 12000, what: "suspended again" });
  assert.equal(await app.evaluate('return __contexts.length'), 1, 'the same context throughout');
  assert.deepEqual(await app.close(), { code: 0, signal: null });
});
