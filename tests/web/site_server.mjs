// The page's folder served on 127.0.0.1 for the browser tests, and Debian's
// chromium started headless on a closed network to open it in.
import { createServer } from 'node:http';
import { readFile } from 'node:fs/promises';
import { extname, join, normalize } from 'node:path';
import { chromium } from 'playwright-core';

// Nothing may try to reach out, and the song may play without a click first.
const CHROMIUM_FLAGS = [
  '--autoplay-policy=no-user-gesture-required',
  '--no-sandbox',
  '--disable-gpu',
  '--disable-quic',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
];

const MIME_TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.json': 'application/json',
  '.wasm': 'application/wasm',
};

export async function siteFile(siteDir, path) {
  return {
    body: await readFile(join(siteDir, path === '/' ? 'index.html' : normalize(path))),
    contentType: MIME_TYPES[extname(path)] ?? 'text/html; charset=utf-8',
  };
}

// Resolves to the listening server, on a port of the system's choosing;
// `pages` adds HTML pages of the test's own by path.
export function serveSite(siteDir, pages = {}) {
  const server = createServer(async (request, response) => {
    try {
      const path = decodeURIComponent(new URL(request.url, 'http://host').pathname);
      const { body, contentType } =
        path in pages ? { body: pages[path], contentType: MIME_TYPES['.html'] } : await siteFile(siteDir, path);
      response.writeHead(200, { 'content-type': contentType });
      response.end(body);
    } catch {
      response.writeHead(404).end();
    }
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

export function launchBrowser() {
  return chromium.launch({ executablePath: '/usr/bin/chromium', headless: true, args: CHROMIUM_FLAGS });
}

// A new page of the browser or of one of its contexts, of the given size,
// that gathers its console's errors and its uncaught exceptions in `errors`.
export async function openPageKeepingErrors(owner, viewport) {
  const page = await owner.newPage();
  // A context's pages take no options: the size is set on the page.
  if (viewport) await page.setViewportSize(viewport);
  page.errors = [];
  page.on('console', (message) => message.type() === 'error' && page.errors.push(message.text()));
  page.on('pageerror', (error) => page.errors.push(error.message));
  return page;
}
