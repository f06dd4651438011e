// Drives the phone page in Debian's chromium:
// node page.mjs <base url> <pairing code> <address to add> <address that fails> <.torrent to upload twice>.
// Prints one line of JSON with what it saw; any failure exits 1 with the reason on standard error.
import { chromium } from 'playwright-core';

const [base, code, address, failing, torrent] = process.argv.slice(2);
const seen = { steps: [], violations: [], xss: false };
const step = (name) => seen.steps.push(name);

const browser = await chromium.launch({
  executablePath: process.env.KZO_CHROMIUM || '/usr/bin/chromium',
  headless: true,
  args: ['--disable-background-networking', '--no-sandbox', '--no-first-run', '--disable-component-update',
    '--disable-sync', '--disable-default-apps'],
});
try {
  const context = await browser.newContext({ ignoreHTTPSErrors: true });
  // Nothing leaves the machine: only the server under test is reachable.
  await context.route('**/*', (route) => (route.request().url().startsWith(base) ? route.continue() : route.abort()));
  await context.addInitScript(() => {
    window.__violations = [];
    document.addEventListener('securitypolicyviolation', (e) => window.__violations.push(e.violatedDirective));
  });
  const page = await context.newPage();
  page.on('console', (message) => { if (/Content Security Policy/.test(message.text())) seen.violations.push(message.text()); });
  page.on('dialog', (dialog) => dialog.accept());

  await page.goto(`${base}/#pair=${code}`);
  await page.waitForSelector('#pair:not([hidden])');
  seen.code = await page.inputValue('#code');
  seen.fragmentLeft = await page.evaluate(() => location.hash);
  await page.click('#pair-form button[type=submit]');
  await page.waitForSelector('#main:not([hidden])');
  step('paired');
  seen.token = await page.evaluate(() => localStorage.getItem('kzo-token') !== null);

  await page.fill('#url', address);
  await page.click('#add-button');
  await page.waitForSelector('#toast:not([hidden])');
  seen.addToast = await page.textContent('#toast');
  await page.waitForSelector('#list .item .state');
  step('listed');
  await page.waitForFunction(() => document.querySelector('#list .item .state').textContent === 'Downloading');
  await page.click('#list .item .toggle');
  await page.waitForFunction(() => document.querySelector('#list .item .state').textContent === 'Stopped');
  step('paused');
  await page.click('#list .item .toggle');
  await page.waitForFunction(() => document.querySelector('#list .item .state').textContent === 'Downloading');
  step('started');
  seen.file = await page.textContent('#list .item .file');
  seen.removeLabel = await page.evaluate(() => { const b = document.querySelector('#list .item .remove'); return [b.getAttribute('aria-label'), b.title]; });
  seen.queues = await page.textContent('#queues');
  seen.images = await page.evaluate(() => document.querySelectorAll('#queues img, #when img, #category img, #list img').length);

  // Removing a running download takes it off the list in one request.
  const acts = [];
  page.on('request', (request) => { if (request.url().endsWith('/api/act')) acts.push(JSON.parse(request.postData()).action); });
  await page.click('#list .item .remove');
  seen.confirm = await page.textContent('#confirm-text');
  await page.click('#confirm-remove');
  await page.waitForFunction(() => document.querySelectorAll('#list .item').length === 0);
  seen.removeActs = acts;
  seen.removeFailed = await page.evaluate(() => !document.querySelector('#toast').hidden && document.querySelector('#toast').classList.contains('failure'));
  step('removed');

  // A download that fails shows its state label and, on its own line, why.
  await page.fill('#url', failing);
  await page.click('#add-button');
  await page.waitForSelector('#list .item .state.error');
  seen.failedState = await page.textContent('#list .item .state');
  seen.failedReason = await page.textContent('#list .item > div:last-child');
  step('failed');

  // A torrent uploaded twice: the second answer's refusal is what the page tells.
  const upload = async () => {
    await page.evaluate(() => { document.querySelector('#toast').hidden = true; });
    await page.setInputFiles('#file', torrent);
    await page.click('#add-button');
    await page.waitForSelector('#toast:not([hidden])');
    return await page.evaluate(() => { const t = document.querySelector('#toast'); return [t.textContent, t.classList.contains('failure')]; });
  };
  seen.uploads = [await upload(), await upload()];
  step('refused');

  await page.click('#menu');
  await page.click('#forget');
  await page.waitForSelector('#pair:not([hidden])');
  step('forgot');
  seen.tokenAfter = await page.evaluate(() => localStorage.getItem('kzo-token'));
  seen.violations.push(...(await page.evaluate(() => window.__violations)));
  seen.xss = await page.evaluate(() => window.__xss === 1);
  console.log(JSON.stringify(seen));
} catch (error) {
  console.error(String(error && error.stack || error));
  console.log(JSON.stringify(seen));
  process.exitCode = 1;
} finally {
  await browser.close();
}
