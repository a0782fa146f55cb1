// A screen reader of a test's own, on a desktop of tests/desktop.mjs (which
// must have its D-Bus session): the accessibility bus (at-spi2-core's
// launcher, its bus and registry), speech-dispatcher logging every text it
// is asked to say, with a module that needs no sound card, and Orca with a
// settings folder of its own. Everything lives in the desktop's private
// folders and buses, so tests side by side each hear only their own program.
//
//   const reader = await startScreenReader(desktop);
//   const app = await desktop.launch({ env: reader.env });
//   await reader.heard((texts) => texts.some((t) => t.includes('…')));
//   await reader.stop();
//
// startShowingListener puts a plain AT-SPI listener on the bus instead: what
// reaches the bus, before any screen reader's choices.
import { spawn } from 'node:child_process';
import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { descendants, poll, sleep, terminate, track } from '../desktop.mjs';

const busLauncher = '/usr/libexec/at-spi-bus-launcher';

// The silent module: speech-dispatcher's generic module runs this command
// for every message and plays nothing. It wants a voice and a language to
// offer, whatever it does with them.
const moduleConfig = `GenericExecuteSynth "true"
GenericLanguage "en" "en" "utf-8"
GenericLanguage "ja" "ja" "utf-8"
AddVoice "en" "MALE1" "plain"
AddVoice "ja" "MALE1" "plain"
DefaultVoice "plain"
`;

// Every module opens an audio output at its start even when it plays
// nothing: ALSA's null device needs no sound card and no sound server.
const serverConfig = (logs) => `LogLevel 5
LogDir "${logs}"
AudioOutputMethod "alsa"
AudioALSADevice "null"
AddModule "silent" "sd_generic" "silent.conf"
DefaultModule silent
`;

// Speech on, through speech-dispatcher; nothing that would ask a question.
const orcaSettings = {
  general: {
    enableSpeech: true,
    speechServerFactory: 'orca.speechdispatcherfactory',
    enableBraille: false,
    enableSound: false,
    quitOrcaNoConfirmation: true,
  },
  keybindings: {},
  pronunciations: {},
  profiles: { default: { profile: ['Default', 'default'], pronunciations: {}, keybindings: {} } },
};

// Orca speaks in SSML, with a mark before each word: the words alone.
function plainText(ssml) {
  const entities = { amp: '&', lt: '<', gt: '>', quot: '"', apos: "'" };
  return ssml.replace(/<[^>]*>/g, '').replace(/&(amp|lt|gt|quot|apos);/g, (_, name) => entities[name]);
}

// Orca as its launcher (/usr/bin/orca) starts it, less the launcher's rule of
// one Orca per user: that refuses to start beside another and, asked to
// replace it, kills every other Orca of the user, the other tests' too. Each
// of these has its own buses and settings folder (the argument).
const orcaLauncher = `
import sys
from orca import orca
manager = orca.getSettingsManager()
manager.activate(sys.argv[1], {})
sys.path.insert(0, manager.getPrefsDir())
sys.exit(orca.main())
`;

// The Python that Orca's launcher names (Debian's, whatever else is on PATH).
function orcaPython() {
  const line = readFileSync(execPath('orca'), 'utf8').split('\n')[0];
  return line.startsWith('#!') ? line.slice(2).trim().split(/\s+/)[0] : '/usr/bin/python3';
}

function execPath(tool) {
  if (tool.startsWith('/')) return existsSync(tool) ? tool : null;
  const dir = process.env.PATH.split(':').find((d) => existsSync(path.join(d, tool)));
  return dir ? path.join(dir, tool) : null;
}

/** Like poll, but a probe that throws fails at once: a helper that has exited will not come back. */
async function until(probe, { timeout, interval = 100, what }) {
  const end = Date.now() + timeout;
  for (;;) {
    const value = probe();
    if (value) return value;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await sleep(interval);
  }
}

function alive({ pid, comm }) {
  try {
    return readFileSync(`/proc/${pid}/stat`, 'utf8').includes(`(${comm})`);
  } catch {
    return false;
  }
}

// The processes a run starts, each with its standard error kept, and their end.
function helpers(env) {
  const children = [];
  const seen = new Map();
  const remember = () => {
    for (const child of children) {
      if (child.exitCode !== null || child.signalCode !== null || !child.pid) continue;
      seen.set(child.pid, { pid: child.pid, comm: readFileSync(`/proc/${child.pid}/stat`, 'utf8').split('(')[1]?.split(')')[0] ?? '' });
      for (const p of descendants(child.pid)) seen.set(p.pid, p);
    }
    return [...seen.values()];
  };
  const start = (command, args, stdout = 'ignore') => {
    const child = track(spawn(command, args, { env, stdio: ['ignore', stdout, 'pipe'] }));
    child.log = '';
    child.stderr.on('data', (d) => (child.log += d));
    child.once('error', (error) => (child.failure = error));
    children.push(child);
    return child;
  };
  const running = (child, what) => {
    if (child.failure) throw new Error(`${what} could not be started: ${child.failure.message}`);
    if (child.exitCode !== null) throw new Error(`${what} exited:\n${child.log}`);
  };
  const stop = async () => {
    // Their helpers (the bus's own daemon and registry, the speech module)
    // are noted first: once a parent has gone they are no longer found below it.
    const all = remember();
    for (const child of [...children].reverse()) await terminate(child);
    await poll(() => all.every((p) => !alive(p)), { timeout: 3000, what: 'the helpers to end' }).catch(() => {});
    for (const p of all.filter(alive)) {
      try {
        process.kill(p.pid, 'SIGKILL');
      } catch {
        /* gone */
      }
    }
  };
  return { start, running, remember, stop };
}

// The desktop keeps the accessibility bridge off (NO_AT_BRIDGE); these runs
// turn it on for the program.
function bridgedEnv(desktop, extra) {
  const env = { ...desktop.env, ...extra };
  delete env.NO_AT_BRIDGE;
  return env;
}

// Started here rather than by the session bus on demand, so that it and
// everything it starts belong to this run and end with it.
const startBus = (run) => run.start(busLauncher, ['--launch-immediately', '--a11y=1', '--screen-reader=1']);

/**
 * Starts the accessibility bus, speech-dispatcher and Orca for `desktop`.
 * Resolves once Orca has spoken its greeting, so it listens. Returns:
 *   env        what a program needs beside the desktop's (its accessibility bridge on)
 *   spoken()   every text said so far, in order, as speech-dispatcher got it
 *   heard(predicate, {timeout, what})  waits until predicate(spoken()) holds
 *   processes() every process started here so far, as {pid, comm}
 *   stop()     ends them all
 */
export async function startScreenReader(desktop, { timeout = 60000 } = {}) {
  for (const tool of ['orca', 'speech-dispatcher', busLauncher]) {
    if (!execPath(tool)) throw new Error(`${tool} is not installed (scripts/setup.sh installs it)`);
  }
  const dir = path.join(desktop.work, 'screen-reader');
  const config = path.join(dir, 'speechd');
  const logs = path.join(dir, 'logs');
  const prefs = path.join(dir, 'orca');
  for (const d of [path.join(config, 'modules'), logs, prefs]) mkdirSync(d, { recursive: true });
  writeFileSync(path.join(config, 'speechd.conf'), serverConfig(logs));
  writeFileSync(path.join(config, 'modules', 'silent.conf'), moduleConfig);
  writeFileSync(path.join(prefs, 'user-settings.conf'), JSON.stringify(orcaSettings, null, 2));
  const socket = path.join(dir, 'speechd.sock');

  const extra = { SPEECHD_ADDRESS: `unix_socket:${socket}` };
  const run = helpers(bridgedEnv(desktop, extra));
  const { start, running, remember, stop } = run;
  // What the server was asked to say, message by message, as it logs each
  // one it queues (the module gets it cut at sentence ends and normalized).
  const serverLog = path.join(logs, 'speech-dispatcher.log');
  const spoken = () => {
    if (!existsSync(serverLog)) return [];
    const text = readFileSync(serverLog, 'utf8');
    return [...text.matchAll(/Queueing message \|([\s\S]*?)\| with priority/g)].map((m) => plainText(m[1]));
  };

  try {
    const launcher = startBus(run);
    const server = start('speech-dispatcher', ['--run-single', '--communication-method', 'unix_socket',
      '--socket-path', socket, '--config-dir', config, '--timeout', '0', '--log-dir', logs]);
    await until(() => {
      running(launcher, 'the accessibility bus');
      running(server, 'speech-dispatcher');
      return existsSync(socket);
    }, { timeout, what: 'speech-dispatcher' });
    const orca = start(orcaPython(), ['-c', orcaLauncher, prefs]);
    // Orca greets the user once it listens ("Screen reader on.").
    await until(() => {
      running(orca, 'orca');
      return spoken().length > 0;
    }, { timeout, what: 'Orca to speak' });
    remember();
    return {
      env: { ...extra, NO_AT_BRIDGE: undefined },
      spoken,
      async heard(predicate, { timeout: limit = 30000, what = 'speech' } = {}) {
        try {
          return await until(() => {
            remember();
            running(orca, 'orca');
            const texts = spoken();
            return predicate(texts) && texts;
          }, { timeout: limit, what });
        } catch (error) {
          throw new Error(`${error.message}\nheard so far: ${JSON.stringify(spoken())}`);
        }
      },
      processes: remember,
      stop,
    };
  } catch (error) {
    await stop();
    throw error;
  }
}

// Prints one JSON line for every object whose SHOWING state changes, from any
// program on the accessibility bus, and {"ready":true} once it listens.
const showingListener = `
import json, pyatspi
def on_event(event):
    try:
        line = {"detail": event.detail1, "role": event.source.getRoleName(), "name": event.source.name}
    except Exception:
        return
    print(json.dumps(line, ensure_ascii=False), flush=True)
pyatspi.Registry.registerEventListener(on_event, "object:state-changed:showing")
# As a screen reader does: the name changes keep the names it reads current.
pyatspi.Registry.registerEventListener(lambda event: None, "object:property-change:accessible-name")
print(json.dumps({"ready": True}), flush=True)
pyatspi.Registry.start()
`;

/**
 * The accessibility bus with a plain AT-SPI listener on it instead of a
 * screen reader: what reaches the bus, before any screen reader's choices.
 * Returns { env, events(), seen(predicate, {timeout, what}), processes(), stop() };
 * each event is {detail, role, name} of an object whose SHOWING state changed.
 */
export async function startShowingListener(desktop, { timeout = 60000 } = {}) {
  const run = helpers(bridgedEnv(desktop, {}));
  const events = [];
  try {
    const launcher = startBus(run);
    const listener = run.start(orcaPython(), ['-c', showingListener], 'pipe');
    let buffer = '';
    let ready = false;
    listener.stdout.on('data', (d) => {
      buffer += d;
      let newline;
      while ((newline = buffer.indexOf('\n')) >= 0) {
        const line = JSON.parse(buffer.slice(0, newline));
        buffer = buffer.slice(newline + 1);
        if (line.ready) ready = true;
        else events.push(line);
      }
    });
    await until(() => {
      run.running(launcher, 'the accessibility bus');
      run.running(listener, 'the AT-SPI listener');
      return ready;
    }, { timeout, what: 'the AT-SPI listener' });
    return {
      env: { NO_AT_BRIDGE: undefined },
      events: () => [...events],
      async seen(predicate, { timeout: limit = 30000, what = 'an event' } = {}) {
        try {
          return await until(() => {
            run.remember();
            run.running(listener, 'the AT-SPI listener');
            return predicate(events) && [...events];
          }, { timeout: limit, what });
        } catch (error) {
          throw new Error(`${error.message}\nevents so far: ${JSON.stringify(events)}`);
        }
      },
      processes: run.remember,
      stop: run.stop,
    };
  } catch (error) {
    await run.stop();
    throw error;
  }
}
