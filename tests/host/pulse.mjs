// A PulseAudio server of a test's own, with one null sink whose monitor is
// recorded: what the program really plays, as samples.
import { spawn } from 'node:child_process';
import { readFileSync, mkdirSync } from 'node:fs';
import path from 'node:path';
import { poll } from './harness.mjs';
import { track } from '../desktop.mjs';

/** The sink's and the recordings' sample rate. */
export const rate = 48000;

function exited(child) {
  return new Promise((resolve) => {
    if (child.exitCode !== null || child.signalCode !== null) resolve();
    else child.once('exit', () => resolve());
  });
}

/** A PulseAudio server of our own, in the desktop's private folders, with one null sink. */
export async function startPulse(desk) {
  const dir = path.join(desk.work, 'pulse');
  mkdirSync(dir, { recursive: true, mode: 0o700 });
  const socket = path.join(dir, 'native');
  const env = { ...desk.env, PULSE_SERVER: `unix:${socket}` };
  // Tracked, so that a test that dies still takes its sound server with it.
  const server = track(spawn('pulseaudio', ['-n', '--daemonize=no', '--exit-idle-time=-1', '--use-pid-file=no',
    '--log-target=stderr', '--disable-shm=yes',
    '-L', `module-native-protocol-unix socket=${socket} auth-anonymous=1`,
    '-L', `module-null-sink sink_name=murbo rate=${rate} channels=1`], { env: desk.env, stdio: ['ignore', 'ignore', 'pipe'] }));
  let log = '';
  let failure;
  server.stderr.on('data', (d) => (log += d));
  server.once('error', (error) => (failure = error));
  const ready = () => new Promise((resolve) => {
    const probe = spawn('pactl', ['info'], { env, stdio: 'ignore' });
    probe.on('exit', (code) => resolve(code === 0));
    probe.on('error', () => resolve(false));
  });
  await poll(async () => {
    if (failure) throw new Error(`pulseaudio could not be started (scripts/setup.sh installs it): ${failure.message}`);
    if (server.exitCode !== null) throw new Error(`pulseaudio exited:\n${log}`);
    return ready();
  }, { what: 'pulseaudio' });
  return {
    env: { PULSE_SERVER: env.PULSE_SERVER },
    /** Records the sink's monitor (mono, 16 bit) into a file until stop(). */
    record(file) {
      const recorder = spawn('parec', ['-d', 'murbo.monitor', '--format=s16le', `--rate=${rate}`, '--channels=1', '--raw', file], { env, stdio: 'ignore' });
      let broken;
      recorder.once('error', (error) => (broken = error));
      const read = () => {
        const bytes = readFileSync(file);
        const samples = new Float64Array(bytes.length >> 1);
        for (let i = 0; i < samples.length; i++) samples[i] = bytes.readInt16LE(i * 2) / 32768;
        return samples;
      };
      return {
        /** Resolves once the last `ms` of the recording are silent. */
        silence(ms) {
          const length = Math.round((ms / 1000) * rate);
          return poll(() => {
            if (broken) throw new Error(`parec could not be started: ${broken.message}`);
            const x = read();
            return x.length >= length && x.subarray(x.length - length).every((v) => Math.abs(v) < 0.002);
          }, { timeout: 15000, interval: 100, what: `${ms} ms of silence` });
        },
        async stop() {
          if (broken) throw new Error(`parec could not be started (scripts/setup.sh installs it): ${broken.message}`);
          recorder.kill('SIGINT');
          await exited(recorder);
          return read();
        },
      };
    },
    async stop() {
      server.kill('SIGTERM');
      await exited(server);
    },
  };
}
