// The live view of `quillon-cli publish --foxglove` seen by the Foxglove WebSocket protocol's own
// client with messages decoded from the advertised schema text alone (protocol-client.js).
//   node protocol-test.js HOST:PORT SCAN_TOPIC RAYS PUBLISH_LOG
// Exit 0: every check passed; 1: a failure (said on standard error); 77: packages missing.
"use strict";

const fs = require("fs");
const { WebSocket, SDK, WEBSOCKET, fail, waitFor, connect: connectTo, readerFor, stampNs } =
  require("./protocol-client");

const [hostPort, scanTopic, raysText, publishLog] = process.argv.slice(2);
const rays = Number(raysText);
const url = `ws://${hostPort}/`;

function connect(protocols) {
  return connectTo(hostPort, protocols, scanTopic);
}

async function protocolWith(protocols, expected) {
  const c = connect(protocols);
  await c.ready();
  if (c.ws.protocol !== expected) fail(`offered ${protocols}: server chose "${c.ws.protocol}"`);
  const info = c.serverInfo;
  if (!/^Quillon /.test(info.name)) fail("serverInfo name: " + info.name);
  if (!Array.isArray(info.capabilities) || info.capabilities.length !== 0)
    fail("read-only server with capabilities " + JSON.stringify(info.capabilities));
  if (!info.sessionId) fail("no sessionId");

  const scan = c.channelOf(scanTopic);
  const diagnostics = c.channelOf("/diagnostics");
  for (const [channel, type] of [[scan, "sensor_msgs/msg/LaserScan"],
                                 [diagnostics, "diagnostic_msgs/msg/DiagnosticArray"]]) {
    if (!channel) fail("channel missing for " + type);
    if (channel.encoding !== "cdr" || channel.schemaName !== type ||
        channel.schemaEncoding !== "ros2msg")
      fail("channel " + JSON.stringify({ ...channel, schema: undefined }));
  }
  const scanSub = c.subscribe(scanTopic);
  const diagnosticsSub = c.subscribe("/diagnostics");
  await waitFor(() => c.received(scanSub).length >= 10 && c.received(diagnosticsSub).length >= 1,
                "10 scans and a diagnostics message");
  const reader = readerFor(scan);
  let last = -1n;
  for (const { timestamp, data } of c.received(scanSub).slice(0, 10)) {
    const m = reader.readMessage(data);
    if (m.ranges.length !== rays || m.intensities.length !== rays)
      fail(`${m.ranges.length} ranges, ${m.intensities.length} intensities, not ${rays}`);
    if (Math.abs(m.angle_min + 2.3561945) > 1e-6 || m.header.frame_id !== "laser")
      fail(`angle_min ${m.angle_min}, frame "${m.header.frame_id}"`);
    if (!m.ranges.some((r) => r === Infinity) || m.ranges.some((r) => r === 0))
      fail("no-return rays are +Inf, never 0");
    if (stampNs(m) <= last) fail("stamps not increasing");
    last = stampNs(m);
    const ageMs = Number(BigInt(Date.now()) * 1000000n - timestamp) / 1e6;
    if (Math.abs(ageMs) > 60000) fail(`receive time ${timestamp} is ${ageMs} ms from now`);
  }
  const status = readerFor(diagnostics).readMessage(c.received(diagnosticsSub)[0].data);
  const mine = status.status.find((s) => s.values.some((v) => v.key === "topic" &&
                                                              v.value === scanTopic));
  if (!mine || !/^quillon: /.test(mine.name)) fail("diagnostics: " + JSON.stringify(status));
  c.client.close();
  console.log(`${protocols.join(",")}: ${c.ws.protocol}; ${rays} rays, diagnostics "${mine.message}"`);
}

function refused(protocols) {
  return new Promise((resolve) => {
    const ws = new WebSocket(url, protocols);
    ws.on("open", () => fail(`a connection offering ${JSON.stringify(protocols)} was accepted`));
    ws.on("error", () => resolve());
    ws.on("unexpected-response", () => resolve());
  });
}

async function problemsAreStatuses() {
  const c = connect([WEBSOCKET]);
  await c.ready();
  c.ws.send(JSON.stringify({ op: "advertise", channels: [{ id: 1, topic: "/x", encoding: "json",
                                                           schemaName: "X" }] }));
  c.ws.send(JSON.stringify({ op: "subscribe", subscriptions: [{ id: 5, channelId: 99999 }] }));
  c.ws.send(Buffer.from([1, 0, 0, 0, 0, 42]));
  c.ws.send("not json");
  await waitFor(() => c.statuses.length >= 4, "four status messages");
  if (!c.statuses.every((s) => s.level === 2)) fail("statuses " + JSON.stringify(c.statuses));
  if (!/"advertise" is not offered/.test(c.statuses[0].message) ||
      !/channel 99999 is not advertised/.test(c.statuses[1].message))
    fail("status texts " + JSON.stringify(c.statuses));
  // The connection still works.
  const sub = c.subscribe(scanTopic);
  await waitFor(() => c.received(sub).length >= 2, "scans after the refused requests");
  c.client.unsubscribe(sub);
  const after = c.received(sub).length;
  const probe = c.subscribe("/diagnostics");
  await waitFor(() => c.received(probe).length >= 2, "diagnostics after unsubscribing");
  // Messages in flight when the unsubscribe arrived may still land; then nothing more.
  if (c.received(sub).length > after + 3) fail("scans kept coming after unsubscribe");
  c.client.close();
  console.log("problems answered with status messages: " + c.statuses.map((s) => s.message).join(" | "));
}

function gaps(messages, reader) {
  const stamps = messages.map((m) => stampNs(reader.readMessage(m.data)));
  const deltas = stamps.slice(1).map((s, i) => Number(s - stamps[i]) / 1e6);
  return deltas;
}

async function slowClientKeepsOthersAtFullRate() {
  const fast = connect([WEBSOCKET]);
  const slow = connect([SDK]);
  await fast.ready();
  await slow.ready();
  const fastSub = fast.subscribe(scanTopic);
  const slowSub = slow.subscribe(scanTopic);
  await waitFor(() => fast.received(fastSub).length >= 5 && slow.received(slowSub).length >= 5,
                "both clients streaming");
  const reader = readerFor(fast.channelOf(scanTopic));
  slow.ws.pause();
  const fastAtPause = fast.received(fastSub).length;
  const slowAtPause = slow.received(slowSub).length;
  // Three seconds of scans to the fast client while the slow one reads nothing.
  await waitFor(() => fast.received(fastSub).length >= fastAtPause + 90, "90 scans to the fast one");
  const newestAtResume = stampNs(reader.readMessage(fast.received(fastSub).at(-1).data));
  slow.ws.resume();
  await waitFor(() => {
    const list = slow.received(slowSub);
    return list.length > slowAtPause &&
           stampNs(reader.readMessage(list.at(-1).data)) >= newestAtResume;
  }, "the slow client catching up with the newest scan");
  const fastCount = fast.received(fastSub).length - fastAtPause;
  const slowCount = slow.received(slowSub).length - slowAtPause;
  const fastDeltas = gaps(fast.received(fastSub).slice(fastAtPause - 1), reader);
  const period = [...fastDeltas].sort((a, b) => a - b)[Math.floor(fastDeltas.length / 2)];
  // Every scan, but for one now and then on a loaded machine (the server thread itself held up
  // for a period, or a scan the scanner lost): what a backlog-free slow neighbour leaves it.
  const fastMissed = fastDeltas.reduce((n, d) => n + Math.max(0, Math.round(d / period) - 1), 0);
  if (fastMissed > fastCount * 0.05)
    fail(`the fast client missed ${fastMissed} of ${fastCount + fastMissed} scans`);
  const slowDeltas = gaps(slow.received(slowSub).slice(slowAtPause - 1), reader);
  const largest = Math.max(...slowDeltas);
  if (slowCount >= fastCount * 0.7 || largest < 5 * period)
    fail(`the slow client got ${slowCount} of ${fastCount} scans, largest gap ${largest} ms: ` +
         "a backlog, not the newest");
  await waitFor(() => slow.statuses.some((s) => s.level === 1 && /dropped/.test(s.message)),
                "a status about the dropped messages");
  console.log(`slow client: ${slowCount} scans while the fast one got ${fastCount} (missed ` +
              `${fastMissed}, ${period.toFixed(1)} ms apart); gap ${largest.toFixed(0)} ms, then ` +
              "the newest");

  // A client that stops reading altogether is closed after the stall time-out; the other
  // keeps streaming.
  slow.ws.pause();
  await waitFor(() => fs.readFileSync(publishLog, "utf8").includes("closed: it took nothing for"),
                "publish closing the client that stopped reading");
  const fastBefore = fast.received(fastSub).length;
  slow.ws.resume();
  await waitFor(() => slow.closed, "the stalled client seeing its connection closed");
  await waitFor(() => fast.received(fastSub).length >= fastBefore + 10, "the fast one streaming on");
  fast.client.close();
  console.log("a client that stopped reading was closed; the other streamed on");
}

async function twentyClients() {
  const clients = [];
  for (let i = 0; i < 20; i++) clients.push(connect([i % 2 ? SDK : WEBSOCKET]));
  for (const c of clients) await c.ready();
  const subs = clients.map((c) => c.subscribe(scanTopic));
  await waitFor(() => clients.every((c, i) => c.received(subs[i]).length >= 30),
                "30 scans on each of 20 clients");
  const reader = readerFor(clients[0].channelOf(scanTopic));
  for (const [i, c] of clients.entries()) {
    const m = reader.readMessage(c.received(subs[i]).at(-1).data);
    if (m.ranges.length !== rays) fail(`client ${i}: ${m.ranges.length} rays`);
    c.client.close();
  }
  console.log("20 clients at once: 30 scans each, decoded");
}

async function page() {
  const response = await fetch(`http://${hostPort}/`);
  const text = await response.text();
  if (response.status !== 200 || !/^text\/html/.test(response.headers.get("content-type")) ||
      !text.includes("<canvas"))
    fail(`GET /: ${response.status} ${response.headers.get("content-type")}`);
  if (/(src|href)=["']?(https?:)?\/\//i.test(text)) fail("the page loads something from elsewhere");
  const missing = await fetch(`http://${hostPort}/nothing-here`);
  if (missing.status !== 404) fail(`GET /nothing-here: ${missing.status}`);
  console.log(`GET /: the page, ${text.length} bytes, self-contained; other paths 404`);
}

(async () => {
  await page();
  await protocolWith([WEBSOCKET], WEBSOCKET);
  await protocolWith([SDK], SDK);
  await protocolWith([SDK, WEBSOCKET], SDK);
  await protocolWith([WEBSOCKET, SDK], WEBSOCKET);
  await refused([]);
  await refused(["some.other.v1"]);
  console.log("connections without a Foxglove subprotocol are refused");
  await problemsAreStatuses();
  await slowClientKeepsOthersAtFullRate();
  await twentyClients();
  console.log("live view: every check passed");
  process.exit(0);
})().catch((error) => fail(error.stack || String(error)));
