// The robot's static transforms on the live view, seen by the protocol's own client: /tf_static
// is sent once, when publishing starts, so every client subscribes after it; each one still gets
// that message, once, under its own subscription id, decoded from the advertised schema text.
//   node tf-static-test.js HOST:PORT PARENT CHILD=X,Y,Z,QX,QY,QZ,QW...
// Exit 0: every check passed; 1: a failure (said on standard error); 77: packages missing.
"use strict";

const { SDK, WEBSOCKET, fail, waitFor, connect, readerFor } = require("./protocol-client");

const [hostPort, parent, ...poses] = process.argv.slice(2);
const expected = new Map(poses.map((p) => {
  const [child, numbers] = p.split("=");
  return [child, numbers.split(",").map(Number)];
}));

// Each transform as the pose it was mounted at (the rotation up to its sign: q and -q are one).
function check(message, who) {
  if (message.transforms.length !== expected.size)
    fail(`${who}: ${message.transforms.length} transforms, not ${expected.size}`);
  for (const t of message.transforms) {
    const want = expected.get(t.child_frame_id);
    if (!want) fail(`${who}: a transform to "${t.child_frame_id}"`);
    if (t.header.frame_id !== parent) fail(`${who}: "${t.child_frame_id}" from "${t.header.frame_id}"`);
    const { translation: p, rotation: q } = t.transform;
    const got = [p.x, p.y, p.z, q.x, q.y, q.z, q.w];
    const apart = (sign) => Math.max(...got.map((v, i) => Math.abs((i < 3 ? v : sign * v) - want[i])));
    const off = Math.min(apart(1), apart(-1));
    if (off > 1e-4) fail(`${who}: "${t.child_frame_id}" at ${got}, not ${want}`);
  }
}

(async () => {
  // The second client subscribes to /diagnostics first, so its /tf_static subscription has
  // another id than the first client's.
  const first = connect(hostPort, [WEBSOCKET], "/tf_static");
  const second = connect(hostPort, [SDK], "/tf_static");
  await first.ready();
  await second.ready();
  const channel = first.channelOf("/tf_static");
  if (channel.encoding !== "cdr" || channel.schemaName !== "tf2_msgs/msg/TFMessage" ||
      channel.schemaEncoding !== "ros2msg")
    fail("channel " + JSON.stringify({ ...channel, schema: undefined }));
  const firstTf = first.subscribe("/tf_static");
  const diagnostics = second.subscribe("/diagnostics");
  const secondTf = second.subscribe("/tf_static");
  if (firstTf === secondTf) fail(`both subscriptions have id ${firstTf}`);
  await waitFor(() => first.received(firstTf).length >= 1 && second.received(secondTf).length >= 1,
                "/tf_static on both clients");
  // Sent once: more diagnostics come and go, the static transforms do not come again.
  const diagnosticsAt = second.received(diagnostics).length;
  await waitFor(() => second.received(diagnostics).length >= diagnosticsAt + 2,
                "two more diagnostics messages");
  for (const [c, id, who] of [[first, firstTf, "first"], [second, secondTf, "second"]]) {
    if (c.received(id).length !== 1) fail(`${who}: /tf_static ${c.received(id).length} times`);
    if (c.bySubscription.size !== (c === second ? 2 : 1))
      fail(`${who}: messages under ids ${[...c.bySubscription.keys()]}`);
  }
  const reader = readerFor(channel);
  check(reader.readMessage(first.received(firstTf)[0].data), "first");
  check(reader.readMessage(second.received(secondTf)[0].data), "second");
  first.client.close();
  second.client.close();
  console.log(`/tf_static: subscribed late, each client got it once under its own id, ` +
              `${expected.size} transforms from ${parent}`);
  process.exit(0);
})().catch((error) => fail(error.stack || String(error)));
