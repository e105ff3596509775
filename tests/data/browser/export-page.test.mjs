// Opens the exported pages in Debian's headless chromium and checks, in the
// DOM, what their script does. The pages are written by the fixture program
// (QUILLMERE_EXPORT_FIXTURES), which also writes the data each was made from.
//
// Environment: QUILLMERE_EXPORT_FIXTURES (program), QUILLMERE_PLAYWRIGHT_CORE
// (unpacked playwright-core package), QUILLMERE_CHROMIUM (default
// /usr/bin/chromium), QUILLMERE_SCREENSHOT_DIR (optional: keep screenshots).
// Exits with 77 (skipped) when chromium or playwright-core is missing.

import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { pathToFileURL } from 'node:url';

const SKIPPED = 77;
const chromiumPath = process.env.QUILLMERE_CHROMIUM || '/usr/bin/chromium';
const playwrightDir = process.env.QUILLMERE_PLAYWRIGHT_CORE || '';
const fixturesProgram = process.env.QUILLMERE_EXPORT_FIXTURES || '';

if (!existsSync(chromiumPath)) {
  console.log(`SKIPPED: ${chromiumPath} is missing (Debian package chromium)`);
  process.exit(SKIPPED);
}
if (!existsSync(path.join(playwrightDir, 'package.json'))) {
  console.log(`SKIPPED: playwright-core not found at "${playwrightDir}" (scripts/fetch-deps.sh)`);
  process.exit(SKIPPED);
}
const { chromium } = createRequire(import.meta.url)(playwrightDir);

let workDir;
let context;

before(async () => {
  workDir = mkdtempSync(path.join(tmpdir(), 'quillmere-export-page-'));
  execFileSync(fixturesProgram, [workDir], { stdio: 'inherit' });
  // A fresh profile folder per run.
  context = await chromium.launchPersistentContext(path.join(workDir, 'profile'), {
    executablePath: chromiumPath,
    headless: true,
    args: [
      '--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync',
    ],
    viewport: { width: 1280, height: 900 },
  });
});

after(async () => {
  await context?.close();
  if (workDir) {
    rmSync(workDir, { recursive: true, force: true });
  }
});

// Opens a fixture page and records console errors, page errors, requests
// that leave the file, and every element that starts a flash.
async function open(name, colorScheme = 'light') {
  const page = await context.newPage();
  const problems = [];
  page.on('console', (message) => {
    if (message.type() === 'error') {
      problems.push(`console: ${message.text()}`);
    }
  });
  page.on('pageerror', (error) => problems.push(`page error: ${error.message}`));
  page.on('request', (request) => {
    if (!request.url().startsWith('file:')) {
      problems.push(`request: ${request.url()}`);
    }
  });
  await page.emulateMedia({ colorScheme });
  await page.goto(pathToFileURL(path.join(workDir, `${name}.html`)).href);
  await page.evaluate(() => {
    window.flashes = [];
    new MutationObserver((records) => {
      const started = new Set();
      for (const record of records) {
        const element = record.target;
        const before = (record.oldValue || '').split(/\s+/);
        if (element.classList.contains('flash-target') && !before.includes('flash-target')
            && !started.has(element)) {
          started.add(element);
          window.flashes.push(element.id);
        }
      }
    }).observe(document.body, {
      subtree: true, attributes: true, attributeFilter: ['class'], attributeOldValue: true,
    });
  });
  return { page, problems };
}

const takeFlashes = (page) => page.evaluate(() => window.flashes.splice(0));
// Smooth scrolling from an earlier jump may still be moving the page: wait
// until the position holds still before reading it.
const settledScrollY = (page) => page.evaluate(() => new Promise((resolve) => {
  let last = window.scrollY;
  let still = 0;
  const tick = () => {
    still = window.scrollY === last ? still + 1 : 0;
    last = window.scrollY;
    if (still >= 10) {
      resolve(last);
    } else {
      requestAnimationFrame(tick);
    }
  };
  requestAnimationFrame(tick);
}));
const statText = (page) => page.locator('#search-stat').textContent();
const hiddenIDs = (page, selector) => page.$$eval(selector,
  (elements) => elements.filter((e) => e.classList.contains('hidden-by-filter')).map((e) => e.id));
const background = (page) => page.evaluate(() => getComputedStyle(document.body).backgroundColor);

describe('exported page', () => {
  for (const name of ['main', 'hostile', 'lost', 'empty']) {
    test(`${name}: loads without errors and its data block is the envelope`, async () => {
      const { page, problems } = await open(name);
      const data = await page.evaluate(
        () => JSON.parse(document.getElementById('quillmere-data').textContent));
      const expected = JSON.parse(readFileSync(path.join(workDir, `${name}.expected.json`), 'utf8'));

      assert.deepEqual(Object.keys(data).sort(), ['exportedAt', ...Object.keys(expected)].sort());
      assert.match(data.exportedAt, /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ$/);
      assert.deepEqual(data.session, expected.session);
      assert.deepEqual(data.summary, expected.summary);
      assert.equal(data.scene, expected.scene);
      // The rows shown as lost speech are the lines the data marks so.
      const lostRows = await page.$$eval('.utterance-lost', (rows) => rows.map((row) => row.id));
      assert.deepEqual(lostRows,
        data.session.lines.flatMap((line, i) => (line.unrecognized === true ? [`line-${i}`] : [])));
      // Nothing was swallowed: both scripts and the footer are where they belong.
      assert.equal(await page.evaluate(() => document.scripts.length), 2);
      assert.equal(await page.locator('.doc-footer').count(), 1);
      assert.equal(await page.evaluate(() => window.pwned), undefined);
      assert.deepEqual(problems, []);
      await page.close();
    });
  }

  test('hostile: markup-like texts are shown as text and the script still runs', async () => {
    const { page, problems } = await open('hostile');
    assert.equal(await page.title(), '<!--<script> - Quillmere');
    assert.equal(await page.locator('h1.doc-title').textContent(), '<!--<script>');
    assert.equal(await page.locator('#line-0 .u-text').textContent(), '<!--<script>');
    assert.equal(await page.locator('#line-1 .u-text').textContent(), 'a </script> b <!-- c --> d');
    await page.fill('#search-input', '正常');
    assert.equal(await statText(page), '匹配 1 句 / 0 术语');
    assert.deepEqual(await hiddenIDs(page, '.utterance'), ['line-0', 'line-1']);
    assert.deepEqual(problems, []);
    await page.close();
  });

  test('search finds rows by either wording and filters cards and chapters', async () => {
    const { page } = await open('main');
    // "deep sick" is only the recognised form; the corrected "DeepSeek" is shown.
    await page.fill('#search-input', '  Deep Sick ');
    assert.equal(await page.locator('#line-1 mark.term-corrected').textContent(), 'DeepSeek');
    assert.deepEqual(await hiddenIDs(page, '.utterance'), ['line-0', 'line-2', 'line-3', 'line-4']);
    assert.equal(await statText(page), '匹配 1 句 / 0 术语');
    const groups = page.locator('.utterance-group');
    assert.deepEqual(await groups.evaluateAll(
      (all) => all.map((g) => g.classList.contains('hidden-by-filter'))), [false, true]);

    await page.fill('#search-input', 'gpt');
    assert.deepEqual(await hiddenIDs(page, '.utterance'), ['line-1', 'line-2', 'line-4']);
    assert.deepEqual(await hiddenIDs(page, '.term-card'), ['term-1', 'term-2', 'term-3']);
    assert.deepEqual(await page.locator('.searchable-chapter').evaluateAll(
      (all) => all.map((c) => c.classList.contains('hidden-by-filter'))), [false, true, true]);
    assert.equal(await statText(page), '匹配 2 句 / 1 术语');

    await page.fill('#search-input', '');
    assert.equal(await statText(page), '');
    assert.equal(await page.locator('.hidden-by-filter').count(), 0);
    await page.close();
  });

  test('term filter shows only rows with terms and counts all cards', async () => {
    const { page } = await open('main');
    const button = page.locator('#filter-terms');
    await button.click();
    assert.equal(await button.getAttribute('aria-pressed'), 'true');
    assert.ok(await button.evaluate((b) => b.classList.contains('active')));
    assert.equal(await statText(page), '匹配 3 句 / 4 术语');
    assert.deepEqual(await hiddenIDs(page, '.utterance'), ['line-2', 'line-4']);

    await button.click();
    assert.equal(await button.getAttribute('aria-pressed'), 'false');
    assert.equal(await statText(page), '');
    assert.equal(await page.locator('.hidden-by-filter').count(), 0);
    await page.close();
  });

  test('corrected/original switch rewrites transcript marks only', async () => {
    const { page } = await open('main');
    const button = page.locator('#toggle-corrected');
    const transcriptMarks = () => page.locator('#transcript mark.term-corrected').allTextContents();
    assert.equal(await button.textContent(), '术语已校准 (2)');
    assert.deepEqual(await transcriptMarks(), ['DeepSeek', 'Kubernetes']);

    await button.click();
    assert.deepEqual(await transcriptMarks(), ['deep sick', '库伯']);
    assert.equal(await button.textContent(), '显示原始转写 (2)');
    assert.equal(await button.getAttribute('aria-pressed'), 'false');
    assert.ok(!(await button.evaluate((b) => b.classList.contains('active'))));
    assert.match(await page.locator('.overview-lead').textContent(), /DeepSeek/);
    // The corrected wording still finds the row while the recognised one shows.
    await page.fill('#search-input', 'kubernetes');
    assert.equal(await statText(page), '匹配 1 句 / 0 术语');

    await button.click();
    assert.deepEqual(await transcriptMarks(), ['DeepSeek', 'Kubernetes']);
    assert.equal(await button.textContent(), '术语已校准 (2)');
    await page.close();
  });

  test('theme switch starts from the system scheme and alternates', async () => {
    const dark = await open('main', 'dark');
    assert.equal(await background(dark.page), 'rgb(17, 19, 23)');
    const root = () => dark.page.evaluate(() => document.documentElement.getAttribute('data-theme'));
    assert.equal(await root(), null);
    await dark.page.click('#toggle-theme');
    assert.equal(await root(), 'light');
    assert.equal(await background(dark.page), 'rgb(246, 247, 249)');
    await dark.page.click('#toggle-theme');
    assert.equal(await root(), 'dark');
    assert.equal(await background(dark.page), 'rgb(17, 19, 23)');
    await dark.page.close();

    const light = await open('main', 'light');
    assert.equal(await background(light.page), 'rgb(246, 247, 249)');
    await light.page.click('#toggle-theme');
    assert.equal(await light.page.evaluate(
      () => document.documentElement.getAttribute('data-theme')), 'dark');
    await light.page.close();
  });

  test('glossary cards cycle through their hits in the transcript', async () => {
    const { page } = await open('main');
    for (let i = 0; i < 3; i += 1) {
      await page.click('#term-0');
    }
    assert.deepEqual(await takeFlashes(page), ['line-0', 'line-3', 'line-0']);

    // Zig is never heard: nothing moves.
    await page.locator('#term-3').scrollIntoViewIfNeeded();
    const scrolled = await settledScrollY(page);
    await page.click('#term-3');
    await page.waitForTimeout(300);
    assert.deepEqual(await takeFlashes(page), []);
    assert.equal(await settledScrollY(page), scrolled);

    // The keyboard does the same as a click, and a correction counts for its term.
    await page.focus('#term-1');
    await page.keyboard.press('Enter');
    await page.focus('#term-2');
    await page.keyboard.press(' ');
    assert.deepEqual(await takeFlashes(page), ['line-3', 'line-1']);
    await page.close();
  });

  test('marks lead to their cards, chapter links to their rows', async () => {
    const { page } = await open('main');
    await page.click('#line-3 mark[data-term="term-1"]');
    await page.click('.overview-lead mark[data-term="term-0"]');
    assert.deepEqual(await takeFlashes(page), ['term-1', 'term-0']);

    // A row hidden by the term filter is shown again when a chapter jumps to it.
    await page.click('#filter-terms');
    assert.deepEqual(await hiddenIDs(page, '.utterance'), ['line-2', 'line-4']);
    await page.click('.chapter-card:nth-child(1) .time-jump');
    assert.deepEqual(await takeFlashes(page), ['line-2']);
    assert.deepEqual(await hiddenIDs(page, '.utterance'), ['line-4']);
    assert.equal(await page.evaluate(() => location.hash), '');

    // A chapter whose line does not exist leaves the page where it is.
    await settledScrollY(page);
    await page.evaluate(() => window.scrollTo(0, 0));
    await page.waitForFunction(() => window.scrollY === 0);
    await page.evaluate(() => document.querySelector('[data-jump-line="line-99"]').click());
    await page.waitForTimeout(300);
    assert.equal(await settledScrollY(page), 0);
    assert.deepEqual(await takeFlashes(page), []);
    await page.close();
  });

  test('empty session shows its hints and no correction switch; print asks the browser', async () => {
    const { page } = await open('empty');
    assert.equal(await page.locator('#toggle-corrected').count(), 0);
    assert.equal(await page.locator('.empty-hint').count(), 2);
    await page.click('#filter-terms');
    assert.equal(await statText(page), '匹配 0 句 / 0 术语');
    await page.evaluate(() => {
      window.print = () => { window.printed = true; };
    });
    await page.click('#print-btn');
    assert.equal(await page.evaluate(() => window.printed), true);
    await page.close();
  });

  test('print is black on white whatever the system or page theme', async () => {
    for (const [scheme, theme] of [['light', null], ['dark', null], ['dark', 'dark'], ['light', 'dark']]) {
      const { page } = await open('main', scheme);
      if (theme) {
        await page.evaluate((t) => document.documentElement.setAttribute('data-theme', t), theme);
      }
      await page.emulateMedia({ media: 'print', colorScheme: scheme });
      const colours = await page.evaluate(() => ({
        body: getComputedStyle(document.body).color,
        panels: ['.doc-header', '.transcript-panel', '.glossary-panel'].map(
          (s) => getComputedStyle(document.querySelector(s)).backgroundColor),
      }));
      assert.deepEqual(colours, {
        body: 'rgb(0, 0, 0)',
        panels: ['rgb(255, 255, 255)', 'rgb(255, 255, 255)', 'rgb(255, 255, 255)'],
      }, `${scheme} system, ${theme ?? 'no'} page theme`);
      await page.close();
    }
  });

  test('a query with runs of white space finds the same rows as with single spaces', async () => {
    const { page } = await open('main');
    await page.fill('#search-input', 'deep sick');
    const single = await hiddenIDs(page, '.utterance');
    await page.fill('#search-input', '  deep \t  sick ');
    assert.deepEqual(await hiddenIDs(page, '.utterance'), single);
    assert.equal(await statText(page), '匹配 1 句 / 0 术语');
    await page.close();
  });

  test('a misheard form with a run of spaces is found as it was written', async () => {
    const { page } = await open('spaced');
    assert.equal(await page.locator('#line-0 mark.term-corrected').textContent(), 'DeepSeek');
    for (const query of ['deep  sick', 'deep sick', ' DEEP \t sick ']) {
      await page.fill('#search-input', query);
      assert.deepEqual(await hiddenIDs(page, '.utterance'), ['line-1'], `query "${query}"`);
      assert.equal(await statText(page), '匹配 1 句 / 0 术语');
    }
    await page.close();
  });

  test('narrow windows stack the glossary under the transcript', async () => {
    const { page } = await open('main');
    const columns = () => page.$eval('.workspace-grid',
      (grid) => getComputedStyle(grid).gridTemplateColumns.split(' ').length);
    const sticky = () => page.$eval('#glossary', (aside) => getComputedStyle(aside).position);
    assert.equal(await columns(), 2);
    assert.equal(await sticky(), 'sticky');
    await page.setViewportSize({ width: 959, height: 900 });
    assert.equal(await columns(), 1);
    assert.equal(await sticky(), 'static');
    await page.close();
  });

  test('screenshots for a person to look at', { skip: !process.env.QUILLMERE_SCREENSHOT_DIR },
    async () => {
      for (const scheme of ['light', 'dark']) {
        const { page } = await open('main', scheme);
        await page.screenshot({
          path: path.join(process.env.QUILLMERE_SCREENSHOT_DIR, `export-page-${scheme}.png`),
          fullPage: true,
        });
        await page.close();
      }
    });
});
