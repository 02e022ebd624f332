// ESLint's recommended rules over the project's JavaScript (the eslint kind,
// tests/lint/eslint.sh). The page's modules run in a browser; the scripts
// emscripten builds into the program run there too, beside emscripten's own
// names; the drivers, the server and the measurement run in Node.js.
import js from '@eslint/js';
import globals from 'globals';

// What emscripten's output defines around the scripts it takes in.
const emscripten = {
  Module: 'writable',
  FS: 'readonly',
  GL: 'readonly',
  GLctx: 'readonly',
  GLFW: 'readonly',
  Asyncify: 'readonly',
  mergeInto: 'readonly',
  LibraryManager: 'readonly',
  addRunDependency: 'readonly',
  removeRunDependency: 'readonly',
  stringToUTF8: 'readonly',
  err: 'readonly',
};

export default [
  { ignores: ['build/**', 'build-*/**'] },
  js.configs.recommended,
  {
    files: ['web/**/*.js'],
    languageOptions: { ecmaVersion: 2022, sourceType: 'module', globals: globals.browser },
  },
  {
    // Built into the program (--js-library, --pre-js): scripts, not modules, whose
    // top-level names the page and the other scripts use.
    files: [
      'web/swap.js',
      'web/gl-errors.js',
      'web/page.js',
      'web/stack.js',
      'web/frame-pre.js',
      'tests/web/test-hook.js',
    ],
    languageOptions: { ecmaVersion: 2022, sourceType: 'script', globals: { ...globals.browser, ...emscripten } },
    rules: { 'no-unused-vars': ['error', { vars: 'local' }] },
  },
  {
    // A library's $name becomes a top-level name of the program's script.
    files: ['web/gl-errors.js'],
    languageOptions: { globals: { quilvaneErrors: 'readonly' } },
  },
  {
    // The test hook is built in after page.js, whose byte helpers it uses.
    files: ['tests/web/test-hook.js'],
    languageOptions: { globals: { quilvaneTextToBytes: 'readonly', quilvaneBytesToText: 'readonly' } },
  },
  {
    files: ['**/*.mjs'],
    languageOptions: { ecmaVersion: 2022, sourceType: 'module', globals: globals.node },
  },
  {
    // The page's C++ build: its Worker, and the modules it shares with the web build.
    files: ['web/compile-worker.js', 'web/cxx-cache.mjs', 'web/cxx-files.mjs'],
    languageOptions: { globals: { ...globals.worker, ...globals.browser } },
  },
  {
    // The drivers hand functions to the page they drive, which run there; the
    // bare page of the measurements has a script of its own.
    files: ['tests/web/*.mjs', 'bench/web/*.mjs', 'bench/web/*.js'],
    languageOptions: { globals: { ...globals.node, ...globals.browser } },
  },
];
