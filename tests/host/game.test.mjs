// A game played in the real program: draws by real key presses, the saved game
// after a restart, and the sound it actually makes, recorded from a private
// PulseAudio null sink and analysed here.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { existsSync, statSync } from 'node:fs';
import path from 'node:path';
import { startDesktop, poll, sleep, shareOf, pageRed } from './harness.mjs';
import { startPulse, rate } from './pulse.mjs';

let desktop;
let pulse;

before(async () => {
  desktop = await startDesktop();
  pulse = await startPulse(desktop);
});
after(async () => {
  await pulse?.stop();
  await desktop?.stop();
});

// ---- Watching the screen ---------------------------------------------------

/** Sampled pixels that differ between two captures of the window 150 ms apart. */
async function motion(window) {
  const a = await desktop.capture(window);
  await sleep(150);
  const b = await desktop.capture(window);
  let changed = 0;
  for (let y = 0; y < Math.min(a.height, b.height); y += 6) {
    for (let x = 0; x < Math.min(a.width, b.width); x += 6) {
      const p = a.rgb(x, y);
      const q = b.rgb(x, y);
      if (Math.abs(p[0] - q[0]) + Math.abs(p[1] - q[1]) + Math.abs(p[2] - q[2]) > 30) changed++;
    }
  }
  return changed;
}

// A spinning number changes every 75 ms; a still page not at all.
const spinning = async (window) => (await motion(window)) >= 20;
const still = async (window) => (await motion(window)) === 0;

async function openProgram(options = {}) {
  const app = await desktop.launch({ env: pulse.env, ...options });
  const window = await app.window();
  // The program says nothing when the page is ready: wait until it has painted over the red.
  await poll(async () => shareOf(await desktop.capture(window), pageRed, { tolerance: 20 }) < 0.9, { what: 'the page to paint' });
  await poll(() => still(window), { what: 'a still page' });
  await app.focus();
  return { app, window };
}

/**
 * The first press after start-up, repeated until the page has attached its keys. A press is
 * repeated only once the page has stayed still for a while, so a spin that a busy machine
 * was slow to show is never stopped by the retry.
 */
async function firstSpin(window, key) {
  for (let attempt = 0; ; attempt++) {
    await desktop.key(key);
    if (await poll(() => spinning(window), { timeout: 3000 }).catch(() => false)) return;
    let quiet = 0;
    for (let look = 0; look < 20 && quiet < 3; look++) quiet = (await still(window)) ? quiet + 1 : 0;
    if (quiet < 3) return; // it moves after all: the spin runs
    assert.ok(attempt < 5, `${key} never started a spin`);
  }
}

const savedGame = `
  const $ = (id) => document.getElementById(id);
  return {
    stored: localStorage.getItem('web-bingo-v1'),
    number: $('number').textContent,
    count: $('count').textContent,
    history: [...$('history').children].map((li) => Number(li.textContent)),
    called: [...document.querySelectorAll('#number-board .called')].map((li) => Number(li.textContent)),
    latest: [...document.querySelectorAll('#number-board .latest')].map((li) => Number(li.textContent)),
    stage: $('ball').parentElement.className,
  };`;

test('draws made with Space, Page Down and Next in the program come back after a restart', async () => {
  const { app, window } = await openProgram();
  await firstSpin(window, 'space');
  await desktop.key('Next');
  await poll(() => still(window), { what: 'the first draw to settle' });
  await desktop.key('Page_Down');
  await poll(() => spinning(window), { what: 'the second spin' });
  await desktop.key('space');
  await poll(() => still(window), { what: 'the second draw to settle' });
  assert.deepEqual(await app.close(), { code: 0, signal: null });

  const again = await desktop.launch({ testHost: true, dataHome: app.dataHome });
  await again.loaded();
  const game = await again.evaluate(savedGame);
  const { drawn } = JSON.parse(game.stored);
  assert.equal(drawn.length, 2, game.stored);
  assert.notEqual(drawn[0], drawn[1]);
  assert.ok(drawn.every((n) => Number.isInteger(n) && n >= 1 && n <= 75));
  assert.equal(game.stored, `{"drawn":[${drawn.join(',')}]}`);
  assert.deepEqual(game, {
    stored: game.stored,
    number: String(drawn[1]),
    count: '2',
    history: drawn,
    called: [...drawn].sort((a, b) => a - b),
    latest: [drawn[1]],
    stage: 'stage',
  });
  assert.deepEqual(await again.close(), { code: 0, signal: null });
});

// ---- Listening -------------------------------------------------------------

function fft(re, im) {
  const n = re.length;
  for (let i = 1, j = 0; i < n; i++) {
    let bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) {
      [re[i], re[j]] = [re[j], re[i]];
      [im[i], im[j]] = [im[j], im[i]];
    }
  }
  for (let len = 2; len <= n; len <<= 1) {
    const angle = (-2 * Math.PI) / len;
    for (let i = 0; i < n; i += len) {
      for (let k = 0; k < len / 2; k++) {
        const wr = Math.cos(angle * k);
        const wi = Math.sin(angle * k);
        const a = i + k;
        const b = a + len / 2;
        const vr = re[b] * wr - im[b] * wi;
        const vi = re[b] * wi + im[b] * wr;
        re[b] = re[a] - vr;
        im[b] = im[a] - vi;
        re[a] += vr;
        im[a] += vi;
      }
    }
  }
}

/** Power spectrum of x[from, from + size) under a Hann window; bin k is k·rate/size Hz. */
function spectrum(x, from, size) {
  const re = new Float64Array(size);
  const im = new Float64Array(size);
  for (let i = 0; i < size; i++) re[i] = (x[from + i] ?? 0) * (0.5 - 0.5 * Math.cos((2 * Math.PI * i) / size));
  fft(re, im);
  return Float64Array.from({ length: size / 2 }, (_, k) => re[k] ** 2 + im[k] ** 2);
}

const band = (power, size, lo, hi) => {
  let sum = 0;
  for (let k = Math.ceil((lo * size) / rate); k < Math.min(power.length, (hi * size) / rate); k++) sum += power[k];
  return sum;
};

/** 10 ms frames: loudness, share of the energy above 4 kHz (noise) and below 650 Hz. */
function frames(x) {
  const size = 1024;
  const hop = 480;
  const out = [];
  for (let from = 0; from + size <= x.length; from += hop) {
    const power = spectrum(x, from, size);
    const total = band(power, size, 0, rate / 2) || 1e-30;
    let energy = 0;
    for (let i = from; i < from + size; i++) energy += x[i] * x[i];
    out.push({ t: (from + size / 2) / rate, rms: Math.sqrt(energy / size), high: band(power, size, 4000, rate / 2) / total });
  }
  return out;
}

test('the roll is looping noise above 650 Hz, and the chime rings C5 E5 G5 then C6 after it stops', async () => {
  const { app, window } = await openProgram();
  // The first sound of a run also starts the audio output, which takes a moment; one draw warms it up.
  await firstSpin(window, 'space');
  await sleep(1000);
  await desktop.key('Next');
  await sleep(1500);

  const recording = pulse.record(path.join(desktop.work, 'draw.raw'));
  // The warm-up's chime may still be on its way out of a busy machine: start from silence.
  await recording.silence(400);
  await desktop.key('space');
  await poll(() => spinning(window), { what: 'the spin' });
  await sleep(2000);
  await desktop.key('Next');
  await sleep(2000);
  const x = await recording.stop();
  assert.deepEqual(await app.close(), { code: 0, signal: null });
  assert.ok(x.length > 3 * rate, `recorded ${x.length} samples`);

  const f = frames(x);
  const noisy = f.filter((fr) => fr.rms > 0.02 && fr.high > 0.3);
  assert.ok(noisy.length > 0, 'the roll is audible');
  // The roll begins at its first noise, however faint: a busy machine may stutter its first taps.
  const rollStart = f.find((fr) => fr.rms > 0.005 && fr.high > 0.3).t;
  const rollEnd = noisy.at(-1).t;
  assert.ok(rollEnd - rollStart > 1.5, `the roll lasted ${(rollEnd - rollStart).toFixed(2)} s of a 2 s spin`);

  // Its energy, over the whole spin, lies above the filter's 650 Hz: white noise has 3 % of its
  // energy below 650 Hz anyway, so the slope of a high-pass is checked too.
  const rollFrom = Math.round((rollStart + 0.05) * rate);
  const rollTo = Math.round((rollEnd - 0.05) * rate);
  const roll = new Float64Array(2048);
  for (let from = rollFrom; from + 4096 <= rollTo; from += 2048) {
    const power = spectrum(x, from, 4096);
    for (let k = 0; k < roll.length; k++) roll[k] += power[k];
  }
  const density = (lo, hi) => 10 * Math.log10(band(roll, 4096, lo, hi) / (hi - lo));
  const share = band(roll, 4096, 20, 650) / band(roll, 4096, 20, rate / 2);
  assert.ok(share < 0.05, `${(100 * share).toFixed(1)} % of the roll below 650 Hz`);
  const flat = density(1000, 4000);
  assert.ok(Math.abs(density(4000, 8000) - flat) < 4, 'noise, flat above the cut-off');
  assert.ok(flat - density(200, 400) > 6, `200–400 Hz ${(flat - density(200, 400)).toFixed(1)} dB down`);
  assert.ok(flat - density(100, 200) > 15, `100–200 Hz ${(flat - density(100, 200)).toFixed(1)} dB down`);

  // The 0.4 s buffer loops: the signal repeats itself 0.4 s later; taps come every 50 ms, loud and soft in turn.
  const correlation = (lag, from, length) => {
    let ab = 0;
    let aa = 0;
    let bb = 0;
    for (let i = from; i < from + length; i++) {
      ab += x[i] * x[i + lag];
      aa += x[i] * x[i];
      bb += x[i + lag] * x[i + lag];
    }
    return ab / Math.sqrt(aa * bb);
  };
  const loopLength = Math.round(0.4 * rate);
  assert.ok(rollTo - rollFrom > 2 * loopLength);
  const repeat = correlation(loopLength, rollFrom, loopLength);
  assert.ok(repeat > 0.8, `correlation with itself 0.4 s later: ${repeat.toFixed(3)}`);
  const unrelated = correlation(Math.round(0.17 * rate), rollFrom, loopLength);
  assert.ok(Math.abs(unrelated) < 0.2, `noise is not periodic elsewhere: ${unrelated.toFixed(3)}`);
  const tapEnergy = (start) => {
    let e = 0;
    for (let i = start; i < start + 0.01 * rate; i++) e += x[i] * x[i];
    return e;
  };
  // Find a tap's onset, then compare the first 10 ms of successive taps.
  let onset = rollFrom;
  for (let i = rollFrom; i < rollFrom + 0.05 * rate; i++) if (Math.abs(x[i]) > Math.abs(x[onset])) onset = i;
  const taps = Array.from({ length: 8 }, (_, k) => tapEnergy(onset + Math.round(k * 0.05 * rate) - 48));
  const ratios = taps.slice(1).map((e, k) => e / taps[k]);
  const loudSoft = ratios.filter((r) => r < 0.7 || r > 1.4).length;
  assert.ok(loudSoft >= 6, `taps alternate loud and soft: ${ratios.map((r) => r.toFixed(2))}`);

  // The chime: after the roll, tonal (nothing above 4 kHz), starting only once the roll has stopped.
  const after = f.filter((fr) => fr.t > rollEnd);
  const chime = after.filter((fr) => fr.rms > 0.005);
  assert.ok(chime.length > 0, 'the chime is audible');
  // (The frames that still overlap the roll's last few milliseconds are left out.)
  const noise = chime.filter((fr) => fr.t > rollEnd + 0.03 && fr.high >= 0.05);
  assert.deepEqual(noise, [], 'no noise once the chime rings');
  const chimeStart = chime[0].t;
  assert.ok(chimeStart - rollEnd < 0.1, `the chime follows the roll at once (${(chimeStart - rollEnd).toFixed(3)} s)`);
  // (A frame that overlaps the roll's first milliseconds is left out.)
  const before = f.filter((fr) => fr.t < rollStart - 0.03 && fr.rms > 0.005);
  assert.deepEqual(before, [], 'silence before the spin');

  // Its notes, one after another: each pitch's band is loudest in its own slot (C5 from 0, E5 from
  // .12, G5 from .24 s), before the chord at .38 s brings E5 and G5 back. The loudest moment holds
  // up better than the first one when a busy machine smears the sound's onset.
  const size = 2048;
  const loudest = [523.25, 659.25, 783.99].map((hz) => {
    let best = { t: undefined, power: 0 };
    for (let t = chimeStart - 0.05; t <= chimeStart + 0.36; t += 0.01) {
      const at = Math.round(t * rate) - size / 2;
      const power = band(spectrum(x, at, size), size, hz * 0.98, hz * 1.02);
      if (power > best.power) best = { t: t - chimeStart, power };
    }
    return best.t;
  });
  assert.ok(loudest.every((t) => t !== undefined), `notes heard: ${JSON.stringify(loudest)}`);
  assert.ok(loudest[0] < loudest[1] && loudest[1] < loudest[2], `in order C5, E5, G5: ${loudest.map((t) => t.toFixed(2))}`);

  // The whole chime's spectrum (Welch: Hann segments, half overlapping) peaks at its four pitches.
  const segment = 4096;
  const welch = new Float64Array(segment / 2);
  const chimeFrom = Math.round(chimeStart * rate);
  for (let at = chimeFrom; at < chimeFrom + 1.05 * rate; at += segment / 2) {
    const power = spectrum(x, at, segment);
    for (let k = 0; k < welch.length; k++) welch[k] += power[k];
  }
  const binOf = (hz) => (hz * segment) / rate;
  const floor = Array.from(welch.slice(Math.ceil(binOf(300)), Math.floor(binOf(1500)))).sort((a, b) => a - b);
  const median = floor[floor.length >> 1];
  for (const pitch of [523.25, 659.25, 783.99, 1046.5]) {
    let best = Math.round(binOf(pitch));
    for (let k = Math.round(binOf(pitch * 0.98)); k <= binOf(pitch * 1.02); k++) if (welch[k] > welch[best]) best = k;
    // Between-bin position of the peak from a parabola through the log powers.
    const [a, b, c] = [welch[best - 1], welch[best], welch[best + 1]].map(Math.log);
    const peak = ((best + (0.5 * (a - c)) / (a - 2 * b + c)) * rate) / segment;
    assert.ok(Math.abs(peak - pitch) < pitch * 0.01, `peak near ${pitch} Hz found at ${peak.toFixed(1)} Hz`);
    assert.ok(welch[best] > 20 * median, `${pitch} Hz stands out: ${(welch[best] / median).toFixed(0)} × the median`);
  }
  // C6 belongs to the closing chord, which starts after the three single notes: its band
  // reaches a tenth of its own peak only after G5's loudest moment.
  const c6 = [];
  for (let t = chimeStart - 0.05; t <= chimeStart + 1.05; t += 0.01) {
    const at = Math.round(t * rate) - size / 2;
    c6.push({ t: t - chimeStart, power: band(spectrum(x, at, size), size, 1046.5 * 0.98, 1046.5 * 1.02) });
  }
  const c6Peak = Math.max(...c6.map((d) => d.power));
  const chordStart = c6.find((d) => d.power > 0.1 * c6Peak)?.t;
  assert.ok(chordStart !== undefined && chordStart > loudest[2], `the chord (with C6) comes last: ${chordStart}`);
});

test('start-up prepares the sound without a sound: no audio context in the page and nothing played before the first press', async () => {
  const file = path.join(desktop.work, 'startup.raw');
  const recording = pulse.record(file);
  // Recording before the program starts, so its whole start-up is heard.
  await poll(() => existsSync(file) && statSync(file).size > 0, { what: 'the recording to start' });
  const { app } = await openProgram({ testHost: true });
  // The program readies the engine's audio once the page has been drawn; give it time to.
  await sleep(2000);
  assert.equal(await app.evaluate('return audio;'), null, 'the page has no audio context yet');
  const streams = await new Promise((resolve, reject) => {
    const pactl = spawn('pactl', ['list', 'short', 'sink-inputs'], { env: { ...desktop.env, ...pulse.env } });
    let out = '';
    pactl.stdout.on('data', (d) => (out += d));
    pactl.once('error', reject);
    pactl.once('exit', () => resolve(out.trim()));
  });
  assert.equal(streams, '', 'no output stream is open on the sound server');
  const x = await recording.stop();
  assert.ok(x.length > rate / 2, `recorded ${x.length} samples`);
  const loudest = x.reduce((m, v) => Math.max(m, Math.abs(v)), 0);
  assert.ok(loudest < 0.002, `the sink heard ${loudest.toFixed(4)} at its loudest`);
  assert.deepEqual(await app.close(), { code: 0, signal: null });
});
