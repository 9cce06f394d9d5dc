// A tiny static server for the built application on 127.0.0.1, with or without the
// cross-origin isolation headers. It logs every path asked for, can answer some paths
// with given bytes, and can hold a path's answer until the test lets it go.
import { createServer } from 'node:http';
import { readFile } from 'node:fs/promises';
import type { AddressInfo } from 'node:net';
import { extname, join, normalize } from 'node:path';

const TYPES: Record<string, string> = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.wasm': 'application/wasm',
  '.json': 'application/json',
};

export interface ServeOptions {
  isolated: boolean;
  /** Bytes served in place of a file, by path. */
  replace?: Record<string, Uint8Array>;
  /** A promise the answer for a path waits on. */
  hold?: Record<string, Promise<void>>;
}

export interface Served {
  url: string;
  /** Paths asked for, in order. */
  requests: string[];
  close(): Promise<void>;
}

export async function serve(root: string, options: ServeOptions): Promise<Served> {
  const requests: string[] = [];
  const server = createServer(async (req, res) => {
    const path = decodeURIComponent(new URL(req.url ?? '/', 'http://localhost').pathname);
    requests.push(path);
    const file = path === '/' ? '/index.html' : path;
    const local = normalize(join(root, file));
    if (!local.startsWith(normalize(root))) {
      res.writeHead(403).end();
      return;
    }
    await options.hold?.[path];
    const headers: Record<string, string> = { 'Content-Type': TYPES[extname(file)] ?? 'application/octet-stream' };
    if (options.isolated) {
      headers['Cross-Origin-Opener-Policy'] = 'same-origin';
      headers['Cross-Origin-Embedder-Policy'] = 'require-corp';
    }
    try {
      const body = options.replace?.[path] ?? (await readFile(local));
      res.writeHead(200, headers).end(body);
    } catch {
      res.writeHead(404).end();
    }
  });
  await new Promise<void>((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address() as AddressInfo;
  return {
    url: `http://127.0.0.1:${port}/`,
    requests,
    close: () => new Promise<void>((resolve) => {
      server.closeAllConnections();
      server.close(() => resolve());
    }),
  };
}
