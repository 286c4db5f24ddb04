// The page's folder served on 127.0.0.1 for the browser tests, and the flags
// that run Debian's chromium headless on a closed network.
import { createServer } from 'node:http';
import { readFile } from 'node:fs/promises';
import { extname, join, normalize } from 'node:path';

// Nothing may try to reach out, and the song may play without a click first.
export const CHROMIUM_FLAGS = [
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
