// A desktop session of the test's own for the server: a private session bus,
// the stand-in font manager on it, a recording orvik scheme handler in private
// XDG folders, fixture fonts seen through fontconfig, and a private runtime
// folder for the hand-off file. Nothing of the user's own session is reached.
import { spawn, spawnSync } from 'node:child_process';
import { once } from 'node:events';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

// Polls until `condition` holds; the limit only guards against a hang.
export async function waitFor(condition, what, limitMs = 30_000) {
  const deadline = Date.now() + limitMs;
  while (!condition()) {
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await new Promise((resolve) => setTimeout(resolve, 10));
  }
}

// A desktop entry's Exec argument, quoted: the entry's string escape doubles
// the backslashes that the quoting adds, and "%" is a field code unless doubled.
function execArgument(text) {
  const quoted = `"${text.replace(/[\\"`$]/g, '\\$&')}"`;
  return quoted.replace(/\\/g, '\\\\').replace(/%/g, '%%');
}

export class PrivateSession {
  #root = mkdtempSync(join(tmpdir(), 'orvik-interop-'));
  #children = [];
  env = {};

  get #record() {
    return join(this.#root, 'received-urls');
  }

  // `faces` as tests/make_fixture_fonts.py reads them; `families` is the
  // stand-in's library.
  async start({ standin, testsDir, python, faces, families }) {
    this.#registerSchemeHandler(standin);
    this.#makeFixtureFonts(testsDir, python, faces);
    // mkdtemp makes it 0700, as a runtime folder must be.
    this.env.XDG_RUNTIME_DIR = mkdtempSync(join(this.#root, 'runtime-'));
    this.env.DBUS_SESSION_BUS_ADDRESS = await this.#startBus();
    await this.#startStandin(standin, families);
  }

  recordedURLs() {
    if (!existsSync(this.#record)) return [];
    // Whole lines only: the handler may be writing right now.
    return readFileSync(this.#record, 'utf8').split('\n').slice(0, -1);
  }

  async stop() {
    await Promise.all(
      this.#children.map(async (child) => {
        if (child.exitCode === null && child.signalCode === null) {
          child.kill('SIGTERM');
          await once(child, 'exit');
        }
      }),
    );
    rmSync(this.#root, { recursive: true, force: true });
  }

  #spawn(command, args, stdout) {
    const child = spawn(command, args, {
      env: { ...process.env, ...this.env },
      stdio: ['ignore', stdout, 'inherit'],
    });
    this.#children.push(child);
    return child;
  }

  // System folders of its own too, so that no handler of the machine wins.
  #registerSchemeHandler(standin) {
    const xdg = (name) => join(this.#root, 'xdg', name);
    for (const name of ['data/applications', 'config', 'system-data', 'system-config'])
      mkdirSync(xdg(name), { recursive: true });
    const exec = [standin, 'receive-url', '--record', this.#record].map(execArgument).join(' ');
    writeFileSync(
      xdg('data/applications/orvik-interop.desktop'),
      '[Desktop Entry]\nType=Application\nName=Orvik interop handler\nNoDisplay=true\n' +
        `Exec=${exec} %u\nMimeType=x-scheme-handler/orvik;\n`,
    );
    writeFileSync(
      xdg('config/mimeapps.list'),
      '[Default Applications]\nx-scheme-handler/orvik=orvik-interop.desktop\n',
    );
    Object.assign(this.env, {
      XDG_DATA_HOME: xdg('data'),
      XDG_CONFIG_HOME: xdg('config'),
      XDG_DATA_DIRS: xdg('system-data'),
      XDG_CONFIG_DIRS: xdg('system-config'),
    });
  }

  // A fontconfig configuration that names the fixture folder alone.
  #makeFixtureFonts(testsDir, python, faces) {
    const fonts = join(this.#root, 'fonts');
    const cache = join(this.#root, 'font-cache');
    mkdirSync(cache);
    const facesFile = join(this.#root, 'faces.json');
    writeFileSync(facesFile, JSON.stringify({ faces }));
    const generator = spawnSync(python, [join(testsDir, 'make_fixture_fonts.py'), facesFile, fonts], {
      stdio: 'inherit',
    });
    if (generator.status !== 0) throw new Error('the fixture font generator failed');
    const config = join(this.#root, 'fonts.conf');
    writeFileSync(
      config,
      '<?xml version="1.0"?>\n<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">\n' +
        `<fontconfig>\n  <dir>${fonts}</dir>\n  <cachedir>${cache}</cachedir>\n</fontconfig>\n`,
    );
    this.env.FONTCONFIG_FILE = config;
  }

  // The daemon prints its address once it listens.
  async #startBus() {
    const daemon = this.#spawn('dbus-daemon', ['--session', '--nofork', '--print-address'], 'pipe');
    let printed = '';
    daemon.stdout.setEncoding('utf8').on('data', (text) => (printed += text));
    await waitFor(() => printed.includes('\n') || daemon.exitCode !== null, 'the session bus');
    if (!printed.includes('\n')) throw new Error('dbus-daemon did not start');
    return printed.split('\n')[0];
  }

  async #startStandin(standin, families) {
    const ready = join(this.#root, 'standin-ready');
    const child = this.#spawn(
      standin,
      ['serve', '--families', JSON.stringify(families), '--ready-file', ready],
      'inherit',
    );
    await waitFor(() => existsSync(ready) || child.exitCode !== null, 'the stand-in font manager');
    if (!existsSync(ready)) throw new Error('the stand-in font manager did not start');
  }
}
