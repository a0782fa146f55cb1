// ESLint's flat configuration: the code that runs in the web view (the page's
// script and the script the host injects before it, a C++ string that
// scripts/check.sh prints into build/lint/ to lint it), and the Node.js
// modules of the tests, the benchmarks and the tools.
import js from '@eslint/js';
import globals from 'globals';

export default [
  {
    files: ['dist/app.js', 'build/lint/injected-*.js'],
    ...js.configs.recommended,
    languageOptions: {
      ecmaVersion: 2022,
      // Classic scripts, not modules: both run as plain <script> code.
      sourceType: 'script',
      // __HOST__: the bridge the host injects before the page (absent in a browser).
      globals: { ...globals.browser, __HOST__: 'readonly' },
    },
    linterOptions: { reportUnusedDisableDirectives: 'error' },
    rules: {
      ...js.configs.recommended.rules,
      // Mistakes the recommended set lets through.
      eqeqeq: ['error', 'always'],
      'no-shadow': 'error',
      'no-var': 'error',
      'prefer-const': 'error',
      // The page is one strict script whose state and functions live at its
      // top level on purpose (one file, run once), so no no-implicit-globals;
      // the strictness is the file's own "use strict".
      strict: ['error', 'global'],
      'no-unused-vars': ['error', { args: 'after-used', caughtErrors: 'none' }],
    },
  },
  {
    // The injected script is one strict function, run before the page; it
    // reaches the host's channels, which only the web view defines.
    files: ['build/lint/injected-*.js'],
    languageOptions: {
      globals: { webkit: 'readonly', chrome: 'readonly' },
    },
    rules: { strict: ['error', 'function'] },
  },
  {
    // Node.js modules: the tests, the benchmarks, the screenshot tool. Code
    // they hand to the page (evaluate) runs there, so the browser's names are
    // known too.
    files: ['**/*.mjs'],
    ...js.configs.recommended,
    languageOptions: {
      ecmaVersion: 2023,
      sourceType: 'module',
      globals: { ...globals.node, ...globals.browser },
    },
    linterOptions: { reportUnusedDisableDirectives: 'error' },
    rules: {
      ...js.configs.recommended.rules,
      eqeqeq: ['error', 'always', { null: 'ignore' }],
      'no-var': 'error',
      'prefer-const': 'error',
      'no-unused-vars': ['error', { args: 'after-used', caughtErrors: 'none' }],
    },
  },
  {
    // Functions the page tests hand to the page run there, beside the page's
    // own top-level names and what the tests install into it (the fake host,
    // the audio recorder).
    files: ['tests/page/**/*.mjs'],
    languageOptions: {
      globals: {
        choose: 'readonly',
        drawn: 'readonly',
        showNumber: 'readonly',
        __fakeHost: 'readonly',
        __audio: 'readonly',
        __sounding: 'readonly',
      },
    },
  },
];
