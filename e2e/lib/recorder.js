// A recording relay in front of the reference service: the program, the browser and the tests
// talk to it as if it were the service, and every request and answer is written to a file, so the
// zero-knowledge check can see what actually crossed the wire, not only what the service kept.
import { createWriteStream } from 'node:fs';
import { createServer, request } from 'node:http';

// Headers that belong to one connection and are not passed on.
const HOP_BY_HOP = new Set([
  'connection',
  'keep-alive',
  'proxy-connection',
  'transfer-encoding',
  'upgrade',
  'te',
  'trailer',
]);

function passedOn(headers) {
  return Object.fromEntries(Object.entries(headers).filter(([name]) => !HOP_BY_HOP.has(name.toLowerCase())));
}

function readAll(stream) {
  return new Promise((resolve, reject) => {
    const chunks = [];
    stream.on('data', (chunk) => chunks.push(chunk));
    stream.on('end', () => resolve(Buffer.concat(chunks)));
    stream.on('error', reject);
  });
}

function headerLines(headers) {
  return Object.entries(headers)
    .map(([name, value]) => `${name}: ${Array.isArray(value) ? value.join(', ') : value}\n`)
    .join('');
}

export class Recorder {
  /** Relays to `target` (an http origin); appends each exchange to `file`. */
  constructor(target, file) {
    this.target = new URL(target);
    this.log = createWriteStream(file, { flags: 'a' });
    this.sockets = new Set();
    this.server = createServer((incoming, outgoing) => {
      this.relay(incoming, outgoing).catch((error) => {
        this.log.write(`relay failed: ${error.message}\n\n`);
        // As the service itself would look when it is gone: the connection just ends.
        outgoing.socket?.destroy();
      });
    });
    this.server.on('connection', (socket) => {
      this.sockets.add(socket);
      socket.once('close', () => this.sockets.delete(socket));
    });
  }

  /** Listens on `port` (0: any free one) of the loopback; resolves to the relay's origin. */
  listen(port = 0) {
    return new Promise((resolve, reject) => {
      this.server.once('error', reject);
      this.server.listen(port, '127.0.0.1', () => {
        this.port = this.server.address().port;
        resolve(`http://127.0.0.1:${this.port}`);
      });
    });
  }

  async relay(incoming, outgoing) {
    const body = await readAll(incoming);
    const answer = await new Promise((resolve, reject) => {
      const forward = request(
        {
          host: this.target.hostname,
          port: this.target.port,
          method: incoming.method,
          path: incoming.url,
          headers: { ...passedOn(incoming.headers), 'content-length': body.length },
          // A connection of its own for each request: a pooled one that the service has just
          // closed (idle time-out, restart) would fail the request on a busy machine.
          agent: false,
        },
        resolve,
      );
      forward.once('error', reject);
      forward.end(body);
    });
    const answerBody = await readAll(answer);
    // Bodies are written byte for byte: the check searches the file as bytes.
    this.log.write(
      Buffer.concat([
        Buffer.from(`${incoming.method} ${incoming.url}\n${headerLines(incoming.headers)}\n`),
        body,
        Buffer.from(`\n-> ${answer.statusCode}\n${headerLines(answer.headers)}\n`),
        answerBody,
        Buffer.from('\n\n'),
      ]),
    );
    // Nor is a connection to the relay kept: a client reusing one the relay closes at its idle
    // time-out just then sees a failed request ("fetch failed"), which a busy machine makes likely.
    outgoing.shouldKeepAlive = false;
    outgoing.writeHead(answer.statusCode, { ...passedOn(answer.headers), 'content-length': answerBody.length });
    outgoing.end(answerBody);
  }

  /** Stops listening and drops open connections, so clients see the service as unreachable. */
  async close() {
    await new Promise((resolve) => {
      this.server.close(() => resolve());
      for (const socket of this.sockets) socket.destroy();
    });
    await new Promise((resolve) => this.log.end(resolve));
  }
}
