// A fake of the host's bridge global, installed before the page's script runs,
// since the real bridge exists only inside the host program. It keeps a
// full-screen state, logs each request in window.__fakeHost.calls, and can
// refuse the query or the change, or hold its answers until released.

export function fakeHost(options) {
  const config = { full: false, refuseQuery: false, refuseApply: false, hold: false, noHandle: false, ...(options || {}) };
  const calls = [];
  const held = [];
  const answer = (settle) => new Promise((resolve, reject) => {
    if (config.hold) held.push(() => settle(resolve, reject));
    else settle(resolve, reject);
  });
  window.__fakeHost = {
    config,
    calls,
    /** Answers the oldest held request; resolves once the page has had its turn. */
    release() {
      const next = held.shift();
      if (next) next();
      return new Promise((r) => setTimeout(r, 0));
    },
    held: () => held.length,
  };
  window.__HOST__ = {
    hostWindow() {
      if (config.noHandle) return null;
      return {
        label: 'main',
        queryFullScreen() {
          calls.push('query');
          return answer((resolve, reject) => (config.refuseQuery
            ? reject('window.is_fullscreen not allowed on window "main"')
            : resolve(config.full)));
        },
        applyFullScreen(value) {
          calls.push(`apply ${value}`);
          return answer((resolve, reject) => {
            if (config.refuseApply) {
              reject('window.set_fullscreen not allowed on window "main"');
            } else {
              config.full = value;
              resolve(null);
            }
          });
        },
      };
    },
  };
}
