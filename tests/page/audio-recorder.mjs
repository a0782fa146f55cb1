// A recording wrapper around the browser's real Web Audio API, installed before
// the page's script runs. Real nodes are still made (so wrong arguments still
// throw as they would for the player); every creation, connection, start, stop
// and automation call is logged in window.__audio.log with the node's number.
// Pass { sampleRate } to force the rate of every context the page creates.

export function recordAudio(options) {
  const forcedRate = options && options.sampleRate;
  const Real = window.AudioContext;
  const log = [];
  const nodes = [];
  const contexts = [];
  const ids = new WeakMap();
  const owners = new WeakMap(); // AudioParam -> [node id, param name]
  window.__audio = { log, nodes, contexts };

  const idOf = (node) => {
    if (node instanceof AudioDestinationNode) return 'destination';
    if (!ids.has(node)) {
      ids.set(node, nodes.length);
      nodes.push(node);
    }
    return ids.get(node);
  };
  const now = (node) => node.context.currentTime;
  // What the page showed and had stored when each call was made, to check the order of events.
  const scene = () => {
    let stored = null;
    try {
      stored = localStorage.getItem('web-bingo-v1');
    } catch {
      // Storage may be refused in some tests.
    }
    return { shown: document.getElementById('number')?.textContent ?? null, stored };
  };
  const push = (entry) => log.push({ ...entry, ...scene() });

  if (Real) {
    class RecordedAudioContext extends Real {
      constructor(contextOptions) {
        super(forcedRate ? { ...(contextOptions || {}), sampleRate: forcedRate } : contextOptions);
        contexts.push(this);
        push({ op: 'context', rate: this.sampleRate });
      }
    }
    window.AudioContext = RecordedAudioContext;
    const resume = Real.prototype.resume;
    Real.prototype.resume = function (...args) {
      push({ op: 'resume', t: this.currentTime });
      return resume.apply(this, args);
    };
  }

  const wrap = (proto, name, record) => {
    const original = proto[name];
    if (!original) return;
    proto[name] = function (...args) {
      const result = original.apply(this, args);
      record.call(this, args, result);
      return result;
    };
  };

  for (const [name, kind] of [['createBuffer', 'buffer'], ['createBufferSource', 'source'],
    ['createBiquadFilter', 'filter'], ['createGain', 'gain'], ['createOscillator', 'oscillator']]) {
    wrap(BaseAudioContext.prototype, name, function (args, made) {
      if (kind === 'buffer') {
        push({ op: 'createBuffer', args, t: this.currentTime });
        return;
      }
      const id = idOf(made);
      push({ op: 'create', kind, node: id, t: this.currentTime });
      for (const param of ['gain', 'frequency']) {
        if (made[param] instanceof AudioParam) owners.set(made[param], [id, param]);
      }
    });
  }
  wrap(AudioNode.prototype, 'connect', function (args) {
    push({ op: 'connect', node: idOf(this), to: idOf(args[0]), t: now(this) });
  });
  wrap(AudioNode.prototype, 'disconnect', function () {
    push({ op: 'disconnect', node: idOf(this), t: now(this) });
  });
  // The buffer source declares its own start, so both prototypes are wrapped.
  for (const proto of [AudioScheduledSourceNode.prototype, AudioBufferSourceNode.prototype]) {
    for (const name of ['start', 'stop']) {
      if (!Object.prototype.hasOwnProperty.call(proto, name)) continue;
      const original = proto[name];
      proto[name] = function (...args) {
        // Logged before the call, so a stop that throws (already stopped) still shows.
        push({ op: name, node: idOf(this), args, t: now(this) });
        return original.apply(this, args);
      };
    }
  }
  for (const name of ['setValueAtTime', 'linearRampToValueAtTime', 'exponentialRampToValueAtTime']) {
    wrap(AudioParam.prototype, name, function (args) {
      const [node, param] = owners.get(this) || [null, null];
      push({ op: name, node, param, args });
    });
  }
  const value = Object.getOwnPropertyDescriptor(AudioParam.prototype, 'value');
  Object.defineProperty(AudioParam.prototype, 'value', {
    ...value,
    set(v) {
      const [node, param] = owners.get(this) || [null, null];
      push({ op: 'value', node, param, args: [v] });
      value.set.call(this, v);
    },
  });
}

/** Makes the page think there is no Web Audio at all. */
export function removeAudio() {
  delete window.AudioContext;
  delete window.webkitAudioContext;
}
