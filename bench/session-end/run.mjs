// What a session end loses: a draw is revealed by key presses in the real
// Linux program (the test host), then after a delay every process of the
// program (host and the web view's helpers, as a logout or shutdown does) gets
// SIGTERM or SIGKILL; the next run reads the saved game and counts the draws
// that did not survive. Prints a table of delay → lost draws per signal, with
// the delay each trial really had: from the reveal on the page's clock (the
// moment the count changed) to the first signal sent, both in Unix
// milliseconds, so the time the page takes to report the reveal is not
// counted as part of the delay.
//
//   node bench/session-end/run.mjs [--trials 5] [--delays 0,100,…] [--signals SIGTERM,SIGKILL]
//
//   --trials N    trials per signal and delay (default 5)
//   --delays LIST the delays after the reveal to aim at, in ms
//                 (default 0,200,400,450,470,480,490,500,520,600,800)
//   --signals     the signals to send, in turn (default SIGTERM,SIGKILL)
//   --help        this text
//
// bench/session-end/README.md has the method and the figures.
//
// Needs the build (scripts/build.sh) and the host test tools (Xvfb, openbox,
// xdotool). Each trial's next run is also the following trial's program, so a
// trial costs about one start-up.
import { parseArgs } from 'node:util';
import { readFileSync } from 'node:fs';
import { answerHelp } from '../common.mjs';
import { startDesktop } from '../../tests/host/harness.mjs';
import { descendants, poll, sleep } from '../../tests/desktop.mjs';

answerHelp(import.meta.url);
const { values } = parseArgs({
  options: {
    trials: { type: 'string', default: '5' },
    delays: { type: 'string', default: '0,200,400,450,470,480,490,500,520,600,800' },
    signals: { type: 'string', default: 'SIGTERM,SIGKILL' },
  },
});
const trials = Number(values.trials);
const delays = values.delays.split(',').map(Number);
const signals = values.signals.split(',');

const alive = (pid) => {
  try {
    return readFileSync(`/proc/${pid}/stat`, 'utf8').split(' ')[2] !== 'Z';
  } catch {
    return false;
  }
};

const storedCount = `
  const saved = JSON.parse(localStorage.getItem('web-bingo-v1') ?? '{"drawn":[]}');
  return saved.drawn.length;`;
// Resolves once the next reveal is on screen (the count changes), with the
// page's clock at that moment.
const nextReveal = `
  const before = document.getElementById('count').textContent;
  const revealed = new Promise((resolve) => {
    const observer = new MutationObserver(() => {
      if (document.getElementById('count').textContent !== before) { observer.disconnect(); resolve(Date.now()); }
    });
    observer.observe(document.getElementById('count'), { childList: true, characterData: true, subtree: true });
  });
  const at = await revealed;
  return { count: Number(document.getElementById('count').textContent), at };`;

const desktop = await startDesktop();
const results = [];
try {
  let app = await desktop.launch({ testHost: true });
  const dataHome = app.dataHome;
  await app.loaded();
  let expected = 0;
  for (const signal of signals) {
    for (const delay of delays) {
      let lost = 0;
      const exits = [];
      const actual = [];
      const lostAt = [];
      for (let trial = 0; trial < trials; trial++) {
        // Full game: start a new one (the storage holds an empty game then).
        if (expected >= 74) {
          await app.evaluate("document.getElementById('reset').click(); document.getElementById('confirm-reset').click();");
          await sleep(1500);
          expected = 0;
        }
        await app.focus();
        const revealed = app.evaluate(nextReveal, { timeout: 15000 });
        await sleep(50);
        await desktop.key('space');
        await poll(() => app.evaluate("return document.querySelector('.rolling') !== null"), { what: 'the spin' });
        await desktop.key('space');
        const reveal = await revealed;
        expected = reveal.count;
        await sleep(Math.max(0, reveal.at + delay - Date.now()));
        const tree = [app.pid, ...descendants(app.pid).map((p) => p.pid)];
        const killedAt = Date.now();
        for (const pid of tree) {
          try {
            process.kill(pid, signal);
          } catch {
            /* gone already */
          }
        }
        const exit = await app.waitExit({ timeout: 15000 });
        exits.push(exit.code ?? exit.signal);
        // The helpers end on their own once the host is gone; wait for them, as a session would.
        await poll(() => tree.every((pid) => !alive(pid)), { timeout: 10000, what: 'the helpers to end' }).catch(() => {
          for (const pid of tree) if (alive(pid)) process.kill(pid, 'SIGKILL');
        });
        app = await desktop.launch({ testHost: true, dataHome });
        await app.loaded();
        const stored = await app.evaluate(storedCount);
        lost += expected - stored;
        actual.push(killedAt - reveal.at);
        if (expected !== stored) lostAt.push(killedAt - reveal.at);
        expected = stored;
      }
      const exitsText = [...new Set(exits)].join('/');
      const span = `${Math.min(...actual)}–${Math.max(...actual)} ms`;
      results.push({ signal, delay, span, lost, trials, lostAt, exits: exitsText });
      console.error(`${signal} ${delay} ms (${span}): ${lost}/${trials} lost (exit ${exitsText})`);
    }
  }
  await app.close();
} finally {
  await desktop.stop();
}

console.log('| signal to every process | delay after the reveal | delays measured | draws lost | lost at | host exit |');
console.log('|---|---|---|---|---|---|');
for (const r of results) {
  const at = r.lostAt.length ? r.lostAt.map((ms) => `${ms}`).join(', ') + ' ms' : '–';
  console.log(`| ${r.signal} | ${r.delay} ms | ${r.span} | ${r.lost}/${r.trials} | ${at} | ${r.exits} |`);
}
