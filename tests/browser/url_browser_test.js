// SPDX-License-Identifier: MIT
// The URLs the user-content policy accepts, read by a browser's URL parser
// (Node's URL class): every accepted URL of a web scheme, and every relative
// one resolved against a web page's URL, must parse there, with the scheme,
// host and port that the policy's own parser gives the written form. Cases come from a table and from random URLs built of the
// pieces where the two parsers could part ways.
//
//   node url_browser_test.js URL_CHECK [COUNT [SEED]]
//
// COUNT random URLs (default 100000) from SEED (default 1); a longer run is
// the same with a larger COUNT.
'use strict';
const { spawnSync } = require('child_process');
const { domainToASCII } = require('url');

const [tool, countArg, seedArg] = process.argv.slice(2);
const count = Number(countArg || 100000);
let seed = Number(seedArg || 1) >>> 0;

// A small deterministic generator (mulberry32).
function random() {
  seed = (seed + 0x6d2b79f5) >>> 0;
  let t = seed;
  t = Math.imul(t ^ (t >>> 15), t | 1);
  t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
  return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
}
const pick = (list) => list[Math.floor(random() * list.length)];
const repeat = (max, piece) => {
  let s = '';
  for (let n = Math.floor(random() * (max + 1)); n > 0; n--) s += piece();
  return s;
};

const table = [
  'http://evil.test:65536/', 'http://evil.test:65535/', 'http://[v1.x]/',
  'http://[fe80::1%25eth0]/', 'https:javascript:alert(1)', 'https:/\\evil.test',
  'http://good.test\\@evil.test/', 'http://good.test/\\@evil.test/', 'https:evil.test',
  'http:///evil.test', 'http://010.0.0.1/', 'http://0x7f.1/', 'http://2130706433/',
  'http://1.2.3.4./', 'http://192.0.2.1:080/', 'http://[::ffff:192.0.2.1]/',
  'http://[1:2:3:4:5:6:7::]/', 'http://[::]/', 'http://%41%2e%42/', 'http://a%2e0x/',
  'http://u:p@h.test/x', 'http://@h.test', 'https://h.test?q#f', 'HTTPS://H.Test/',
  'ws://h.test/', 'wss://h.test:443/', 'ftp://h.test:21/', "http://!$&'()*+,;=-._~/",
  'http://a..b./', 'http://./', 'http://h.test/a\\b', 'http://h.test/%2e%2e/x',
  '//good.test\\@evil.test/', '///evil.test', '/\\evil.test', '\\\\evil.test', '//h.test:8080/x',
  'x/y', '?q', '#f', '../x',
];

const hex = '0123456789abcdefABCDEF';
const hexDigits = (max) => repeat(max, () => pick(hex)) || '0';
const number = () => pick([
  () => String(Math.floor(random() * 300)),
  () => String(Math.floor(random() * 256)),
  () => '0' + String(Math.floor(random() * 300)),
  () => '0x' + hexDigits(3),
  () => String(Math.floor(random() * 5e9)),
])();
// Mostly letters and digits, so that many hosts are taken and compared.
const label = () => repeat(6, () => random() < 0.85 ? pick(['a', 'b', 'Z', '1', '0']) : pick([
  'a', 'b', 'Z', '1', '0', '-', '_', '~', '!', '$', '&', "'", '(', '*', '+', ',', ';', '=',
  '%41', '%2e', '%2E', '%30', '%25', '%2F', '%40', '%5C', '%C3%A9', '%zz', '%', '^', '|',
]));
const ipv6 = () => {
  const parts = [];
  for (let n = Math.floor(random() * 9); n > 0; n--) parts.push(random() < 0.1 ? '' : hexDigits(5));
  let s = parts.join(':');
  if (random() < 0.5) {
    const at = Math.floor(random() * (s.length + 1));
    s = s.slice(0, at) + '::' + s.slice(at);
  }
  if (random() < 0.2) s += (s.endsWith(':') ? '' : ':') + [number(), number(), number(), number()].join('.');
  if (random() < 0.1) s += pick(['%25eth0', '%eth0', '%251']);
  if (random() < 0.05) s = 'v1.' + s;
  return '[' + s + ']';
};
const host = () => pick([
  () => [label(), label(), 'test'].join('.'),
  () => repeat(3, () => label() + '.') + label(),
  () => repeat(4, () => number() + '.') + number(),
  () => [number(), number(), number(), number()].join('.'),
  () => label() + '.' + number() + pick(['', '.']),
  ipv6,
])();
const user = () => repeat(4, () => pick(['u', ':', 'p', '%41', '\\', '@', '[', ']', 'é', '%', '!']));
const port = () => random() < 0.5 ? '' : pick([':', ':' + Math.floor(random() * 70000), ':0' + Math.floor(random() * 100),
                         ':' + '9'.repeat(1 + Math.floor(random() * 12)), ':8x']);
const rest = () => (random() < 0.8 ? pick(['/', '?', '#']) : '') +
  repeat(8, () => random() < 0.6 ? pick(['a', '/', '.']) : pick(['/', 'a', '\\', '?', '#', '@', ':', '.', '..', '%2e',
                                         '%5C', ' ', 'é', '[', ']', '%', '//']));
const randomUrl = () => {
  const scheme = pick(['http:', 'https:', 'HTTP:', 'ws:', 'wss:', 'ftp:', 'mailto:', '', '']);
  const slashes = random() < 0.7 ? '//' : pick(['/', '', '///', '/\\', '\\\\', '//\\', '\\/']);
  const userinfo = random() < 0.3 ? user() + '@' : '';
  return scheme + slashes + userinfo + host() + port() + rest();
};

const urls = table.slice();
for (let i = 0; i < count; i++) urls.push(randomUrl());

const run = spawnSync(tool, [], { input: urls.join('\n') + '\n', maxBuffer: 1 << 30 });
if (run.status !== 0) {
  console.error(`${tool} exited with ${run.status}: ${run.stderr}`);
  process.exit(1);
}
const lines = run.stdout.toString('utf8').split('\n');
if (lines.length !== urls.length + 1) {
  console.error(`${urls.length} URLs in, ${lines.length - 1} lines out`);
  process.exit(1);
}

// IPv6 addresses as eight numbers, to compare two spellings.
function ipv6Groups(s) {
  s = s.toLowerCase();
  const tail = s.match(/(\d+)\.(\d+)\.(\d+)\.(\d+)$/);
  if (tail) {
    const [a, b, c, d] = tail.slice(1).map(Number);
    s = s.slice(0, tail.index) + ((a << 8) | b).toString(16) + ':' + ((c << 8) | d).toString(16);
  }
  const [head, rest] = s.split('::');
  const left = head ? head.split(':') : [];
  const right = rest === undefined ? [] : (rest ? rest.split(':') : []);
  const missing = 8 - left.length - right.length;
  if (missing < 0) return `(not IPv6: ${s})`;
  const zeros = rest === undefined ? [] : Array(missing).fill('0');
  return [...left, ...zeros, ...right].map((g) => parseInt(g, 16)).join(':');
}

// The host a browser should read from the one the policy's parser gives.
function expectedHost(ours) {
  if (ours.startsWith('[')) return ipv6Groups(ours.slice(1, -1));
  try {
    return domainToASCII(decodeURIComponent(ours)) || '(not a domain)';
  } catch (e) {
    return '(not UTF-8)';
  }
}

const defaultPorts = { http: '80', https: '443', ws: '80', wss: '443', ftp: '21' };
// Relative references resolve against a page's URL.
const base = 'https://base.test/dir/page';
let accepted = 0;
const faults = [];
urls.forEach((input, i) => {
  const line = lines[i];
  if (line === '-') return;
  accepted++;
  let [written, scheme, ours, ourPort] = line.split('\t');
  const relative = scheme === '';
  if (relative) {
    scheme = 'https';
    if (ours === '') ours = 'base.test';
  }
  if (!(scheme in defaultPorts)) return;
  let url;
  try {
    url = relative ? new URL(written, base) : new URL(written);
  } catch (e) {
    faults.push(`${JSON.stringify(input)} -> ${JSON.stringify(written)}: a browser cannot parse it`);
    return;
  }
  const theirs = url.hostname.startsWith('[') ? ipv6Groups(url.hostname.slice(1, -1)) : url.hostname;
  const port = ourPort === '' ? '' : String(Number(ourPort));
  const want = { protocol: scheme + ':', host: expectedHost(ours), port: port === defaultPorts[scheme] ? '' : port };
  const got = { protocol: url.protocol, host: theirs, port: url.port };
  if (JSON.stringify(want) !== JSON.stringify(got)) {
    faults.push(`${JSON.stringify(input)} -> ${JSON.stringify(written)}: ours ${JSON.stringify(want)}, browser ${JSON.stringify(got)}`);
  }
});

console.log(`${urls.length} URLs, ${accepted} accepted, ${faults.length} read otherwise by a browser`);
for (const f of faults.slice(0, 50)) console.log(f);
process.exit(faults.length === 0 ? 0 : 1);
