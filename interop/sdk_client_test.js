// The built server driven by the official MCP TypeScript SDK client, the way
// most MCP hosts drive it, in a private session with the stand-in font manager.
//   node sdk_client_test.js SERVER STANDIN TESTS_DIR PYTHON
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';

import { Client } from '@modelcontextprotocol/sdk/client/index.js';
import { StdioClientTransport } from '@modelcontextprotocol/sdk/client/stdio.js';

import { PrivateSession, waitFor } from './private_session.js';

const [server, standin, testsDir, python] = process.argv.slice(2);
assert.ok(python, 'usage: node sdk_client_test.js SERVER STANDIN TESTS_DIR PYTHON');

const faces = [
  { file: 'OrvikFixtureSans-Regular.ttf', family: { en: 'Orvik Fixture Sans' } },
  { file: 'OrvikFixtureSans-Bold.ttf', style: 'Bold', family: { en: 'Orvik Fixture Sans' } },
  { file: 'ArvikSerif-Regular.ttf', family: { en: 'Ärvik Serif' } },
  { file: 'OrvikSlash-Regular.ttf', family: { en: 'Orvik A/B Mono' } },
];
const library = ['Roboto', 'inter', 'Ärvik Serif', 'Open Sans', 'A/B Mono', 'Inter'];

const session = new PrivateSession();
let transport;
let serverStderr = '';
const client = new Client({ name: 'orvik-interop-test', version: '1.0.0' });

before(async () => {
  await session.start({ standin, testsDir, python, faces, families: library });
  // The SDK hands the server a few safe variables only; a sanitizer build of
  // the server also needs its options (scripts/test sets them).
  const sanitizerOptions = Object.fromEntries(
    Object.entries(process.env).filter(([name]) => /^[A-Z]+SAN_OPTIONS$/.test(name)),
  );
  transport = new StdioClientTransport({
    command: server,
    env: { ...sanitizerOptions, ...session.env },
    stderr: 'pipe',
  });
  transport.stderr.on('data', (chunk) => (serverStderr += chunk));
  await client.connect(transport);
});

after(async () => {
  // The server outlives the end of its input, so it is ended, not waited for.
  if (transport?.pid) {
    const closed = new Promise((resolve) => (client.onclose = resolve));
    process.kill(transport.pid, 'SIGTERM');
    await closed;
  }
  await session.stop();
});

const text = (text) => ({ content: [{ type: 'text', text }] });
const failure = (text) => ({ content: [{ type: 'text', text }], isError: true });

test('initialize: the server names itself and offers tools alone', () => {
  assert.deepEqual(client.getServerVersion(), { name: 'Orvik font manager :: MCP Server', version: '1.0' });
  assert.deepEqual(client.getServerCapabilities(), { tools: { listChanged: false } });
  assert.equal(client.getInstructions(), undefined);
});

test('tools/list: the three tools, in order, with their schemas', async () => {
  const noArguments = { type: 'object', properties: {} };
  assert.deepEqual(await client.listTools(), {
    tools: [
      {
        name: 'get_currently_available_font_families',
        description:
          'Returns a list of font families currently active in the operating system and ready to use ' +
          'immediately without activation. Use this first to check if the required font families are ' +
          'already available. If required font families are missing here, check ' +
          "'get_all_known_font_families' next.",
        inputSchema: noArguments,
      },
      {
        name: 'get_all_known_font_families',
        description:
          "Returns a complete list of all font families in the Orvik font manager's library, including " +
          'both active and inactive ones. Use this only when required font families are unavailable or ' +
          "missing, to check if they exist in the Orvik font manager's library and can be activated for " +
          'subsequent use.',
        inputSchema: noArguments,
      },
      {
        name: 'activate_font_families',
        description:
          "Activates one or more specified font families from the Orvik font manager's library, making " +
          'them available for all applications in the operating system and immediately ready for use in ' +
          'the current task. Use this only after confirming that the font families exist in the Orvik ' +
          "font manager's library via 'get_all_known_font_families'.",
        inputSchema: {
          type: 'object',
          properties: {
            families: {
              type: 'array',
              items: { type: 'string' },
              description: "An array of font families to activate (e.g., ['Inter', 'Open Sans', 'Roboto']).",
            },
          },
          required: ['families'],
        },
      },
    ],
  });
});

test('get_currently_available_font_families: the fixture families, sorted, one per family', async () => {
  assert.deepEqual(
    await client.callTool({ name: 'get_currently_available_font_families' }),
    text('["Orvik A\\/B Mono","Orvik Fixture Sans","Ärvik Serif"]'),
  );
});

test("get_all_known_font_families: the font manager's library, sorted", async () => {
  assert.deepEqual(
    await client.callTool({ name: 'get_all_known_font_families' }),
    text('["A\\/B Mono","Inter","Open Sans","Roboto","inter","Ärvik Serif"]'),
  );
});

test('activate_font_families: the orvik handler receives the encoded URL', async () => {
  const families = ['Inter', 'Open Sans', 'Crème Brûlée Serif', '50% Grey #2'];
  assert.deepEqual(
    await client.callTool({ name: 'activate_font_families', arguments: { families } }),
    text(
      'Success: Activation request successfully sent to the Orvik font manager for the following font ' +
        'families: Inter:Open Sans:Crème Brûlée Serif:50% Grey #2. They are now should be available in ' +
        'the operating system and ready for use in the current task.',
    ),
  );
  // Success means the handler was launched, not that it has run yet.
  await waitFor(() => session.recordedURLs().length > 0, 'the orvik handler');
  assert.deepEqual(session.recordedURLs(), [
    'orvik://activate-mcp?families=Inter:Open%20Sans:Cr%C3%A8me%20Br%C3%BBl%C3%A9e%20Serif:50%25%20Grey%20%232',
  ]);
});

test('activate_font_families: refused arguments are is-error answers', async () => {
  const invalid =
    "Error: Invalid parameters format. Ensure you are passing a JSON object with a 'families' key " +
    'containing an array of strings.';
  const cases = [
    { arguments: undefined, answer: invalid },
    { arguments: {}, answer: invalid },
    { arguments: { families: 'Inter' }, answer: invalid },
    { arguments: { families: ['Inter', 3] }, answer: invalid },
    {
      arguments: { families: [] },
      answer: "Error: The 'families' array is empty. Provide at least one valid font family name to activate.",
    },
  ];
  for (const { arguments: args, answer } of cases) {
    const result = await client.callTool({ name: 'activate_font_families', arguments: args });
    assert.deepEqual(result, failure(answer), `arguments ${JSON.stringify(args)}`);
  }
});

test('an unknown tool is a protocol error', async () => {
  await assert.rejects(client.callTool({ name: 'activate_font_family', arguments: { families: ['Inter'] } }), {
    code: -32601,
    message: 'MCP error -32601: Method not found',
    data: undefined,
  });
});

// Last: the server has nothing to say on standard error after a whole session.
test('the server wrote nothing to standard error', () => {
  assert.equal(serverStderr, '');
});
