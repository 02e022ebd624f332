// Starts Debian's Chromium (headless, WebGL2 on SwiftShader) or Firefox ESR
// (over WebDriver BiDi, in a window on the display DISPLAY names: headless
// Firefox gives no WebGL2) for the page's drivers, with no network but the
// loopback, and a profile of its own under FOLDER.
import fs from 'node:fs';
import path from 'node:path';
import puppeteer from 'puppeteer-core';

export function isFirefox(browserPath) {
  return path.basename(browserPath).includes('firefox');
}

// Firefox's settings for a run: nothing to update, report or look up.
// TOUCH: a touch screen's pointer, coarse and without hover, as a phone's.
export function firefoxPrefs({ noWebGl2 = false, touch = false } = {}) {
  const prefs = {
    'app.update.enabled': false,
    'datareporting.policy.dataSubmissionEnabled': false,
    'browser.safebrowsing.malware.enabled': false,
    'browser.safebrowsing.phishing.enabled': false,
    'network.captive-portal-service.enabled': false,
    'network.connectivity-service.enabled': false,
  };
  if (noWebGl2) prefs['webgl.enable-webgl2'] = false;
  if (touch) {
    prefs['ui.primaryPointerCapabilities'] = 1;
    prefs['ui.allPointerCapabilities'] = 1;
    prefs['dom.w3c_touch_events.enabled'] = 1;
  }
  return prefs;
}

// Chromium's arguments for a run: headless, WebGL2 on SwiftShader, nothing fetched.
export function chromiumArgs({ noWebGl2 = false } = {}) {
  const args = [
    '--headless',
    '--use-angle=swiftshader',
    '--enable-unsafe-swiftshader',
    '--no-first-run',
    '--disable-background-networking',
    '--disable-component-update',
    '--disable-sync',
    '--disable-quic',
  ];
  // Chromium will not start as root with its sandbox; users are not root.
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  if (noWebGl2) args.push('--disable-webgl2');
  return args;
}

export async function launch(browserPath, folder, { noWebGl2 = false, touch = false } = {}) {
  const profile = fs.mkdtempSync(path.join(folder, 'profile-'));
  const browser = isFirefox(browserPath)
    ? await puppeteer.launch({
        browser: 'firefox',
        executablePath: browserPath,
        headless: false,
        userDataDir: profile,
        extraPrefsFirefox: firefoxPrefs({ noWebGl2, touch }),
      })
    : await puppeteer.launch({ executablePath: browserPath, args: chromiumArgs({ noWebGl2 }), userDataDir: profile });
  const close = async () => {
    await browser.close();
    fs.rmSync(profile, { recursive: true, force: true });
  };
  return { browser, close };
}

// What the program in the page's frame did (tests/web/test-hook.js), or null:
// asked by a message, as the frame has an origin of its own.
export function programResult(page) {
  return page.evaluate(
    () =>
      new Promise((resolve) => {
        const frame = document.getElementById('program');
        if (!frame || !frame.contentWindow) return resolve(null);
        const channel = new MessageChannel();
        const timer = setTimeout(() => resolve(null), 2000);
        channel.port1.onmessage = (event) => {
          clearTimeout(timer);
          resolve(event.data);
        };
        frame.contentWindow.postMessage({ type: 'quilvane-result-ask' }, '*', [channel.port2]);
      }),
  );
}

// The test's settings for a page (window.quilvaneTest), and their answer to
// each program frame that asks (tests/web/test-hook.js): the settings as they
// are when it starts. Evaluated on each new document of the page, before its scripts.
export function settingsForTheTestHook(settings) {
  window.quilvaneTest = settings;
  window.addEventListener('message', (event) => {
    if (event.data && event.data.type === 'quilvane-test-ask' && event.ports[0])
      event.ports[0].postMessage(window.quilvaneTest);
  });
}

export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
