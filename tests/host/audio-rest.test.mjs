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

test('after a draw the audio context is suspended, the stopped roll has ended, and the next spin wakes the context', async () => {
  const app = await desktop.launch({ testHost: true });
  await app.loaded();
  await app.focus();
  await desktop.key('space');
  await poll(() => app.evaluate('return audio !== null && audio.state === "running" && rollSource !== null'), { what: 'the roll' });
  // Watch the roll that is playing now for its end.
  await app.evaluate("window.__rollEnded = false; rollSource.addEventListener('ended', () => { window.__rollEnded = true; });");
  await desktop.key('space');
  await poll(() => app.evaluate('return drawn.length === 1'), { what: 'the reveal' });
  assert.equal(await app.evaluate('return audio.state'), 'running', 'running while the chime rings');
  await poll(() => app.evaluate('return audio.state === "suspended" && activeVoices.length === 0'), { timeout: 12000, what: "the context suspended after the chime" });
  assert.equal(await app.evaluate('return window.__rollEnded'), true, 'the stopped roll reported its end');

  await desktop.key('space');
  await poll(() => app.evaluate('return audio.state === "running" && rollSource !== null'), { what: 'the context running for the next roll' });
  await desktop.key('space');
  await poll(() => app.evaluate('return drawn.length === 2 && audio.state === "suspended"'), { timeout: 12000, what: "suspended again" });
  assert.deepEqual(await app.close(), { code: 0, signal: null });
});
