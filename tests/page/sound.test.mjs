// The synthesised sound, observed through a recording wrapper around the real
// Web Audio API: the roll's buffer and chain, the chime's notes, when each is
// silenced, and the sound toggle.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { openPage, assertClean } from './harness.mjs';
import { recordAudio, removeAudio } from './audio-recorder.mjs';
import { useBrowser, saved, state, watchSpins } from './game-helpers.mjs';

const env = useBrowser();

async function open(options = {}) {
  return openPage(env.browser, env.server, {
    storage: options.storage ?? null,
    init: [[recordAudio, options.sampleRate ? { sampleRate: options.sampleRate } : null], watchSpins, soundingVoices,
      ...(options.init ?? [])],
  });
}

const log = (page, from = 0) => page.evaluate((from) => __audio.log.slice(from), from);
const logLength = (page) => page.evaluate(() => __audio.log.length);
const kinds = (entries, kind) => entries.filter((e) => e.op === 'create' && e.kind === kind).map((e) => e.node);
const ops = (entries, op, node) => entries.filter((e) => e.op === op && e.node === node);
// Init script: `__sounding()` in the page lists the voices still to sound,
// those scheduled to stop later than now and not cut since.
function soundingVoices() {
  window.__sounding = () => {
    const context = __audio.contexts.at(-1);
    if (!context) return [];
    const stops = __audio.log.filter((e) => e.op === 'stop');
    const cut = new Set(stops.filter((e) => e.args.length === 0).map((e) => e.node));
    return stops.filter((e) => e.args.length === 1 && e.args[0] > context.currentTime && !cut.has(e.node)).map((e) => e.node);
  };
}
// A start/stop key and a look at the sounding voices in one go, before any note can end on its own.
const spaceAndVoices = (page) => page.evaluate(() => {
  const before = __sounding();
  document.body.dispatchEvent(new KeyboardEvent('keydown', { code: 'Space', key: ' ', bubbles: true, cancelable: true }));
  return { before, after: __sounding() };
});
const near = (actual, wanted, what) => assert.ok(Math.abs(actual - wanted) < 1e-9, `${what}: ${actual} ≠ ${wanted}`);

test('the roll buffer: 0.4 s at the context rate, eight taps of decaying noise at .75 and .48', async (t) => {
  for (const [rate, length] of [[44100, 17640], [48000, 19200]]) {
    await t.test(`${rate} Hz`, async () => {
      const p = await open({ sampleRate: rate });
      const { page } = p;
      await page.keyboard.press('Space');
      const buffer = await page.evaluate(() => {
        const source = __audio.log.filter((e) => e.op === 'create' && e.kind === 'source').at(-1).node;
        const made = __audio.nodes[source].buffer;
        return { length: made.length, rate: made.sampleRate, channels: made.numberOfChannels, samples: Array.from(made.getChannelData(0)) };
      });
      assert.deepEqual([buffer.length, buffer.rate, buffer.channels], [length, rate, 1]);
      assert.equal(length, Math.floor(rate * 0.4));

      // Divide out the envelope: what is left must be uniform noise in [−1, 1).
      const taps = Array.from({ length: 8 }, () => ({ max: 0, sum: 0, abs: 0, n: 0 }));
      for (let i = 0; i < length; i++) {
        const time = i / rate;
        const tap = Math.floor(time / 0.05);
        const bound = (tap % 2 === 0 ? 0.75 : 0.48) * Math.exp(-100 * (time % 0.05));
        const x = buffer.samples[i];
        assert.ok(Math.abs(x) <= bound * (1 + 1e-6) + 1e-9, `sample ${i} = ${x} above its envelope ${bound}`);
        const u = x / bound;
        taps[tap].max = Math.max(taps[tap].max, Math.abs(u));
        taps[tap].sum += u;
        taps[tap].abs += Math.abs(u);
        taps[tap].n += 1;
      }
      for (const [i, tap] of taps.entries()) {
        // Each tap reaches its full level somewhere (all of ~2400 values under .99: about 1e-10).
        assert.ok(tap.max > 0.99, `tap ${i} peaks at ${tap.max} of its level`);
        assert.ok(Math.abs(tap.sum / tap.n) < 0.1, `tap ${i} is not centred: ${tap.sum / tap.n}`);
        assert.ok(Math.abs(tap.abs / tap.n - 0.5) < 0.06, `tap ${i} is not uniform: mean |u| ${tap.abs / tap.n}`);
      }

      // Every spin makes fresh noise.
      await page.keyboard.press('Space');
      await page.keyboard.press('Space');
      const again = await page.evaluate(() => {
        const source = __audio.log.filter((e) => e.op === 'create' && e.kind === 'source').at(-1).node;
        return Array.from(__audio.nodes[source].buffer.getChannelData(0).slice(0, 64));
      });
      assert.notDeepEqual(again, buffer.samples.slice(0, 64));
      assertClean(p);
      await p.close();
    });
  }
});

test('the roll chain: looping source, 650 Hz high-pass, gain 1, destination, started at once', async () => {
  const p = await open();
  const { page } = p;
  await page.keyboard.press('Space');
  const entries = await log(page);
  const [source] = kinds(entries, 'source');
  const [filter] = kinds(entries, 'filter');
  const [gain] = kinds(entries, 'gain');
  const connections = entries.filter((e) => e.op === 'connect').map((e) => [e.node, e.to]);
  assert.deepEqual(connections, [[source, filter], [filter, gain], [gain, 'destination']]);
  const nodes = await page.evaluate(([s, f, g]) => {
    const [source, filter, gain] = [s, f, g].map((i) => __audio.nodes[i]);
    return {
      loop: source.loop,
      loopStart: source.loopStart,
      loopEnd: source.loopEnd,
      type: filter.type,
      frequency: filter.frequency.value,
      q: filter.Q.value,
      filterGain: filter.gain.value,
      detune: filter.detune.value,
      gain: gain.gain.value,
      contexts: __audio.contexts.length,
    };
  }, [source, filter, gain]);
  assert.deepEqual(nodes, {
    loop: true, loopStart: 0, loopEnd: 0, type: 'highpass', frequency: 650, q: 1, filterGain: 0, detune: 0, gain: 1, contexts: 1,
  });
  const starts = ops(entries, 'start', source);
  assert.equal(starts.length, 1);
  assert.ok(starts[0].args.length === 0 || starts[0].args[0] === 0, `started at ${starts[0].args}`);
  const resume = entries.findIndex((e) => e.op === 'resume');
  assert.ok(resume >= 0 && resume < entries.findIndex((e) => e.op === 'createBuffer'), 'resumed before the roll');
  // Every later sound asks again, in case the context was suspended meanwhile.
  await page.keyboard.press('Space');
  const chime = await log(page, entries.length);
  const again = chime.findIndex((e) => e.op === 'resume');
  assert.ok(again >= 0 && again < chime.findIndex((e) => e.op === 'create' && e.kind === 'oscillator'), 'resumed before the chime');
  assertClean(p);
  await p.close();
});

const chime = [
  [523.25, 0, 0.12, 0.99], [659.25, 0.12, 0.12, 0.99], [783.99, 0.24, 0.14, 0.99],
  [1046.5, 0.38, 0.65, 0.33], [659.25, 0.38, 0.65, 0.33], [783.99, 0.38, 0.65, 0.33],
];

test('the stop cuts the roll, then the six-note chime follows the number on screen and in storage', async () => {
  const p = await open({ storage: saved([30]) });
  const { page } = p;
  await page.keyboard.press('Space');
  const from = await logLength(page);
  const [source] = kinds(await log(page), 'source');
  const listed = (await spaceAndVoices(page)).after;
  // The stopped roll is taken apart at its end, which the engine reports a
  // moment after the stop (later still on a busy machine).
  await page.waitForFunction(([from, source]) => __audio.log.slice(from)
    .some((e) => e.op === 'disconnect' && e.node === source), [from, source], { timeout: 5000 });
  const entries = await log(page, from);
  const { drawn } = await state(page);
  const stored = saved(drawn);

  const rollStop = entries.findIndex((e) => e.op === 'stop' && e.node === source);
  assert.ok(rollStop >= 0, 'the roll is stopped');
  assert.equal(entries[rollStop].stored, saved([30]), 'the roll stops before the number is saved');
  assert.deepEqual(ops(entries, 'disconnect', source).length, 1);

  const voices = kinds(entries, 'oscillator');
  assert.equal(voices.length, 6);
  const first = entries.find((e) => e.op === 'create' && e.kind === 'oscillator');
  assert.ok(entries.indexOf(first) > rollStop);
  assert.equal(first.shown, String(drawn[1]), 'the chime starts with the number on screen');
  assert.equal(first.stored, stored, 'and saved');

  const gains = kinds(entries, 'gain');
  const now = ops(entries, 'setValueAtTime', gains[0])[0].args[1];
  assert.ok(Math.abs(now - first.t) < 0.05, 'scheduled from the current time');
  const details = await page.evaluate((ids) => ids.map((i) => ({ type: __audio.nodes[i].type, frequency: __audio.nodes[i].frequency.value })), voices);
  for (const [i, [frequency, delay, duration, peak]] of chime.entries()) {
    const voice = voices[i];
    const gain = gains[i];
    assert.equal(details[i].type, 'triangle');
    assert.ok(Math.abs(details[i].frequency - frequency) < 1e-3, `note ${i + 1} at ${details[i].frequency} Hz`);
    const [set] = ops(entries, 'setValueAtTime', gain);
    const [linear] = ops(entries, 'linearRampToValueAtTime', gain);
    const [expo] = ops(entries, 'exponentialRampToValueAtTime', gain);
    assert.equal(set.args[0], 0);
    near(set.args[1], now + delay, `note ${i + 1} silent at`);
    near(linear.args[0], peak, `note ${i + 1} peak`);
    near(linear.args[1], now + delay + 0.012, `note ${i + 1} peak at`);
    near(expo.args[0], 0.001, `note ${i + 1} floor`);
    near(expo.args[1], now + delay + duration, `note ${i + 1} floor at`);
    const [start] = ops(entries, 'start', voice);
    const [stop] = ops(entries, 'stop', voice);
    near(start.args[0], now + delay, `note ${i + 1} start`);
    near(stop.args[0], now + delay + duration + 0.02, `note ${i + 1} stop`);
    const links = entries.filter((e) => e.op === 'connect' && (e.node === voice || e.node === gain)).map((e) => [e.node, e.to]);
    assert.deepEqual(links, [[voice, gain], [gain, 'destination']]);
  }
  assert.deepEqual(listed, voices);

  // When the notes end they let go of their nodes.
  await page.waitForFunction((ids) => ids.every((i) => __audio.log.some((e) => e.op === 'disconnect' && e.node === i)), voices, { timeout: 10_000 });
  const later = await log(page, from);
  for (const node of [...voices, ...gains]) assert.equal(ops(later, 'disconnect', node).length, 1, `node ${node} disconnected`);
  assertClean(p);
  await p.close();
});

test('a new spin cuts a ringing chime; an old chime ending leaves a newer one alone', async () => {
  const p = await open();
  const { page } = p;
  await page.keyboard.press('Space');
  await page.keyboard.press('Space');
  const from = await logLength(page);
  const chimeA = kinds(await log(page), 'oscillator');
  const { before: ringing, after: left } = await spaceAndVoices(page);
  // The chord rings for a second, so at least its three notes are still there.
  assert.ok(ringing.length >= 3 && ringing.every((v) => chimeA.includes(v)), `voices listed: ${ringing}`);
  const entries = await log(page, from);
  for (const voice of ringing) assert.deepEqual(ops(entries, 'stop', voice).map((e) => e.args), [[]], `voice ${voice} cut now`);
  assert.deepEqual(left, []);
  assert.equal(kinds(entries, 'source').length, 1, 'a new roll');

  // Chime B starts while chime A's end reports are still on their way.
  await page.keyboard.press('Space');
  const chimeB = kinds(await log(page, from), 'oscillator');
  await page.click('#sound');
  await page.click('#sound'); // off cuts B; on plays chime C at once
  const chimeC = kinds(await log(page, from), 'oscillator').filter((n) => !chimeB.includes(n));
  assert.equal(chimeC.length, 6);
  // Let the cut voices report their end: they must take only themselves off the list.
  await page.waitForFunction((ids) => ids.every((i) => __audio.log.some((e) => e.op === 'disconnect' && e.node === i)), [...chimeA, ...chimeB], { timeout: 5000 });
  // Their ends must not have made the page lose track of chime C: the next
  // spin cuts every one of its voices that has not ended yet.
  const ended = await page.evaluate(() => __audio.log.filter((e) => e.op === 'disconnect').map((e) => e.node));
  const ringingC = chimeC.filter((v) => !ended.includes(v));
  assert.ok(ringingC.length > 0, 'chime C still rings while A and B report their end');
  const pressed = await logLength(page);
  const { after: stillSounding } = await spaceAndVoices(page);
  const cutNow = (await log(page, pressed)).filter((e) => e.op === 'stop' && e.args.length === 0).map((e) => e.node);
  for (const voice of ringingC) assert.ok(cutNow.includes(voice), `voice ${voice} of chime C cut`);
  assert.deepEqual(stillSounding, []);
  assertClean(p);
  await p.close();
});

test('a reset or hiding the page silences the roll and the chime', async (t) => {
  // Each runs in one go with a look at the voices still listed, as early notes end on their own.
  const triggers = {
    reset: (page) => page.evaluate(() => {
      const listed = __sounding();
      document.getElementById('reset').click();
      document.getElementById('confirm-reset').click();
      return listed;
    }),
    pagehide: (page) => page.evaluate(() => {
      const listed = __sounding();
      window.dispatchEvent(new PageTransitionEvent('pagehide', { persisted: false }));
      return listed;
    }),
  };
  for (const [name, trigger] of Object.entries(triggers)) {
    for (const during of ['spin', 'chime']) {
      await t.test(`${name} during the ${during}`, async () => {
        const p = await open({ storage: saved([60]) });
        const { page } = p;
        await page.keyboard.press('Space');
        if (during === 'chime') await page.keyboard.press('Space');
        const all = await log(page);
        const [source] = kinds(all, 'source');
        const from = all.length;
        const { spin } = await state(page);
        const voices = await trigger(page);
        const entries = await log(page, from);
        if (during === 'spin') {
          assert.equal(ops(entries, 'stop', source).length, 1, 'roll stopped');
          // Hiding the page keeps the spin; a reset ends it.
          assert.equal((await state(page)).spin, name === 'pagehide' ? spin : null);
        } else {
          // The chord rings for a second, so at least its three notes are still there.
          assert.ok(voices.length >= 3, `voices listed: ${voices}`);
          for (const voice of voices) assert.deepEqual(ops(entries, 'stop', voice).map((e) => e.args), [[]], `voice ${voice}`);
          assert.deepEqual(await page.evaluate(() => __sounding()), []);
        }
        assert.deepEqual(entries.filter((e) => e.op === 'create' || e.op === 'start'), [], 'nothing new plays');
        if (name === 'pagehide') assert.equal((await state(page)).stored, during === 'spin' ? saved([60]) : saved((await state(page)).drawn));
        if (during === 'spin') {
          // The stopped roll is taken apart once it reports its end, which a
          // suspended context delivers when the next sound wakes it.
          if (name === 'pagehide') await page.keyboard.press('Space');
          else {
            await page.keyboard.press('Space');
            await page.keyboard.press('Space');
          }
          await poll(page, async () => ops(await log(page, from), 'disconnect', source).length === 1, 'the old roll disconnected');
        }
        assertClean(p);
        await p.close();
      });
    }
  }
});

test('with sound off no context is made; switching it on while idle plays the chime', async () => {
  const p = await open();
  const { page } = p;
  const button = () => page.evaluate(() => [document.getElementById('sound').textContent, document.getElementById('sound').getAttribute('aria-pressed')]);
  await page.click('#sound');
  assert.deepEqual(await button(), ['♪ サウンド OFF', 'false']);
  await page.keyboard.press('Space');
  await page.keyboard.press('Space');
  assert.equal((await state(page)).drawn.length, 1);
  assert.deepEqual(await log(page), []);
  assert.equal(await page.evaluate(() => __audio.contexts.length), 0);

  await page.click('#sound');
  assert.deepEqual(await button(), ['♪ サウンド ON', 'true']);
  const entries = await log(page);
  assert.equal(entries.filter((e) => e.op === 'context').length, 1);
  assert.equal(kinds(entries, 'oscillator').length, 6);
  assert.equal(kinds(entries, 'source').length, 0);

  // Off again while idle: the label and pressed state, and the chime cut.
  const from = await logLength(page);
  await page.click('#sound');
  assert.deepEqual(await button(), ['♪ サウンド OFF', 'false']);
  const off = await log(page, from);
  assert.deepEqual(off.filter((e) => e.op === 'create' || e.op === 'start' || e.op === 'context'), []);
  assertClean(p);
  await p.close();
});

test('toggling during a spin: off stops the roll and the stop stays silent; on restarts the roll', async () => {
  const p = await open();
  const { page } = p;
  await page.keyboard.press('Space');
  const [firstRoll] = kinds(await log(page), 'source');
  await page.click('#sound');
  let entries = await log(page);
  assert.equal(ops(entries, 'stop', firstRoll).length, 1);
  const { spin } = await state(page);
  assert.notEqual(spin, null, 'the spin goes on silently');
  let from = entries.length;
  await page.keyboard.press('Space');
  assert.equal((await state(page)).drawn.length, 1);
  assert.deepEqual((await log(page, from)).filter((e) => e.op === 'create'), [], 'no chime');

  await page.keyboard.press('Space'); // a silent spin
  from = await logLength(page);
  await page.click('#sound');
  entries = await log(page, from);
  const [roll] = kinds(entries, 'source');
  assert.notEqual(roll, undefined, 'the roll sounds again');
  assert.equal(ops(entries, 'start', roll).length, 1);
  assert.equal(kinds(entries, 'oscillator').length, 0, 'no chime during the spin');
  await page.keyboard.press('Space');
  entries = await log(page, from);
  assert.equal(ops(entries, 'stop', roll).length, 1);
  assert.equal(kinds(entries, 'oscillator').length, 6);
  assertClean(p);
  await p.close();
});

test('without working Web Audio the game goes on silently', async (t) => {
  const cases = [
    ['no audio constructor at all', removeAudio],
    ['a constructor that throws', () => {
      window.__tried = 0;
      window.AudioContext = function AudioContext() {
        window.__tried += 1;
        throw new DOMException('no device', 'NotSupportedError');
      };
    }],
  ];
  for (const [name, setUp] of cases) {
    await t.test(name, async () => {
      const p = await openPage(env.browser, env.server, { storage: saved([1]), init: [setUp] });
      const { page } = p;
      await page.keyboard.press('Space');
      await page.click('#sound');
      await page.click('#sound');
      await page.keyboard.press('Space');
      await page.click('#sound');
      await page.click('#sound'); // on while idle: the chime it would play fails silently too
      const s = await state(page);
      assert.equal(s.drawn.length, 2);
      assert.equal(s.stored, saved(s.drawn));
      assert.equal(await page.textContent('#announcement'), `${s.drawn[1]} の番号が出ました！（残り 73 個）`);
      // The page did ask for sound where it could, and nothing escaped.
      if (name === 'a constructor that throws') assert.ok(await page.evaluate(() => window.__tried) > 0);
      await page.click('#reset');
      await page.click('#confirm-reset');
      assert.equal((await state(page)).stored, '{"drawn":[]}');
      assertClean(p);
      await p.close();
    });
  }
});

test('where only the prefixed constructor exists, the page uses it', async () => {
  const p = await open({
    init: [() => {
      window.webkitAudioContext = window.AudioContext;
      delete window.AudioContext;
    }],
  });
  const { page } = p;
  await page.keyboard.press('Space');
  await page.keyboard.press('Space');
  const entries = await log(page);
  assert.equal(entries.filter((e) => e.op === 'context').length, 1);
  assert.equal(kinds(entries, 'source').length, 1);
  assert.equal(kinds(entries, 'oscillator').length, 6);
  assertClean(p);
  await p.close();
});

test('the audio context rests once nothing has played for a while and wakes for the next sound', async (t) => {
  const audioState = (page) => page.evaluate(() => __audio.contexts.at(-1)?.state ?? null);
  const settles = (page, wanted, what) => poll(page, async () => (await audioState(page)) === wanted, `${what}: ${wanted}`);
  // [what ends the sound, how]; each starts from a spin.
  const ends = {
    'the chime ends by itself': async (page) => {
      await page.keyboard.press('Space');
      assert.equal(await audioState(page), 'running', 'running while the chime rings');
      assert.equal((await page.evaluate(() => __sounding())).length, 6);
    },
    'a reset during the chime': async (page) => {
      await page.keyboard.press('Space');
      await page.evaluate(() => {
        document.getElementById('reset').click();
        document.getElementById('confirm-reset').click();
      });
    },
    'sound off during the spin': (page) => page.click('#sound'),
    'hiding the page during the spin': (page) => page.evaluate(() => window.dispatchEvent(new PageTransitionEvent('pagehide', { persisted: false }))),
  };
  for (const [name, end] of Object.entries(ends)) {
    await t.test(name, async () => {
      const p = await open({ storage: saved([60]) });
      const { page } = p;
      await page.keyboard.press('Space');
      await settles(page, 'running', 'during the spin');
      await end(page);
      // Not at once: a sound that follows closely finds the output awake.
      // Silence: every roll and voice made so far has been let go of.
      await poll(page, () => page.evaluate(() => {
        const made = __audio.log.filter((e) => e.op === 'create' && (e.kind === 'source' || e.kind === 'oscillator')).map((e) => e.node);
        return made.every((node) => __audio.log.some((e) => e.op === 'disconnect' && e.node === node));
      }), 'silence');
      assert.equal(await audioState(page), 'running', 'still running just after the sound');
      await settles(page, 'suspended', 'once silent for a while');
      // The next sound resumes it: a new spin, or switching sound back on.
      if (name === 'sound off during the spin') await page.click('#sound');
      else {
        if ((await state(page)).spin !== null) await page.keyboard.press('Space');
        await page.keyboard.press('Space');
      }
      await settles(page, 'running', 'for the next sound');
      assert.equal(await page.evaluate(() => __audio.contexts.length), 1, 'the same context throughout');
      assertClean(p);
      await p.close();
    });
  }
});

async function poll(page, probe, what) {
  const end = Date.now() + 10000;
  while (!(await probe())) {
    if (Date.now() > end) throw new Error(`timed out waiting for ${what} (state ${await page.evaluate(() => __audio.contexts.at(-1)?.state)})`);
    await new Promise((resolve) => setTimeout(resolve, 25));
  }
}
