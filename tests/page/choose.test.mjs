// The uniform choice: a goodness-of-fit test against the page's real crypto,
// and the rejection bound fed through a stubbed random source.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { openPage, assertClean } from './harness.mjs';
import { useBrowser } from './game-helpers.mjs';
import { chiSquare, chiSquareCritical, chiSquareSurvival } from './stats.mjs';

const env = useBrowser();
const falseAlarm = 1e-6;

test('the chi-square threshold comes from the distribution, checked against known values', () => {
  // df = 2 has the closed form P(X ≥ x) = e^(−x/2).
  assert.ok(Math.abs(chiSquareCritical(falseAlarm, 2) - 2 * Math.log(1 / falseAlarm)) < 1e-9);
  // Textbook table values.
  assert.ok(Math.abs(chiSquareCritical(0.001, 10) - 29.588) < 1e-3);
  assert.ok(Math.abs(chiSquareSurvival(3.841459, 1) - 0.05) < 1e-6);
  assert.ok(Math.abs(chiSquareSurvival(100, 100) - 0.481192) < 1e-6);
});

test('choose is uniform over pools of 75, 3 and 64 and never uses Math.random', async (t) => {
  const p = await openPage(env.browser, env.server, { storage: null });
  for (const [n, calls] of [[75, 750_000], [3, 300_000], [64, 640_000]]) {
    await t.test(`pool of ${n}, ${calls} calls`, async () => {
      const counts = await p.page.evaluate(([n, calls]) => {
        // Elements that are not their own indexes, so an index returned by mistake shows.
        const pool = Array.from({ length: n }, (_, i) => 1000 + i * 7);
        const counts = new Array(n).fill(0);
        const random = Math.random;
        Math.random = () => {
          throw new Error('Math.random used by choose');
        };
        try {
          for (let i = 0; i < calls; i++) {
            const index = pool.indexOf(choose(pool));
            if (index < 0) throw new Error('choose returned something outside the pool');
            counts[index]++;
          }
        } finally {
          Math.random = random;
        }
        return counts;
      }, [n, calls]);
      const statistic = chiSquare(counts);
      const critical = chiSquareCritical(falseAlarm, n - 1);
      assert.ok(statistic < critical, `chi-square ${statistic.toFixed(1)} ≥ ${critical.toFixed(1)} (df ${n - 1}); counts ${counts}`);
    });
  }
  assertClean(p);
  await p.close();
});

const range = 2 ** 32;
const limitOf = (n) => range - (range % n);

test('values at and above the limit are thrown back, the one below it is kept', async (t) => {
  assert.equal(limitOf(75), 4294967250); // the 46 highest values are rejected
  const cases = [
    // [pool size, values the random source hands out in turn, index expected, values used]
    [75, [limitOf(75), range - 1, limitOf(75) - 1], 74, 3],
    [75, [limitOf(75) + 17, 0], 0, 2],
    [75, [4294967249 - 75 * 1000], (4294967249 - 75 * 1000) % 75, 1],
    [3, [range - 1, range - 2], (range - 2) % 3, 2],
    [64, [range - 1], 63, 1],
    [64, [limitOf(64) - 64], 0, 1],
    [1, [range - 1], 0, 1],
    [7, [limitOf(7), limitOf(7) - 1], (limitOf(7) - 1) % 7, 2],
  ];
  const p = await openPage(env.browser, env.server, { storage: null });
  for (const [n, values, index, used] of cases) {
    await t.test(`pool of ${n}, values ${values}`, async () => {
      const result = await p.page.evaluate(([n, values]) => {
        const pool = Array.from({ length: n }, (_, i) => 500 + i);
        const queue = [...values];
        const seen = [];
        const real = crypto.getRandomValues;
        crypto.getRandomValues = (array) => {
          seen.push(`${array.constructor.name}(${array.length})`);
          if (!queue.length) throw new Error('asked for more values than the test has');
          array[0] = queue.shift();
          return array;
        };
        try {
          return { value: choose(pool), seen };
        } finally {
          crypto.getRandomValues = real;
        }
      }, [n, values]);
      assert.equal(result.value, 500 + index);
      assert.deepEqual(result.seen, new Array(used).fill('Uint32Array(1)'));
    });
  }
  assertClean(p);
  await p.close();
});
