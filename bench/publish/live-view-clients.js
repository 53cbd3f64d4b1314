// N clients of the live view for the benchmark: each subscribes to the scan channel and counts
// what it gets (no decoding, so the clients cost the machine little). Prints "ready" once every
// client has its first messages, and at SIGTERM one line: the messages per client.
//   node live-view-clients.js HOST:PORT TOPIC N      (NODE_PATH: tests/foxglove/node/node_modules)
"use strict";
const { FoxgloveClient } = require("@foxglove/ws-protocol");
const WebSocket = require("ws");

const [hostPort, topic, countText] = process.argv.slice(2);
const counts = new Array(Number(countText)).fill(0);
let readyTold = false;
counts.forEach((_, i) => {
  const client = new FoxgloveClient({
    ws: new WebSocket(`ws://${hostPort}/`, [FoxgloveClient.SUPPORTED_SUBPROTOCOL]),
  });
  client.on("advertise", (channels) => {
    const scan = channels.find((c) => c.topic === topic);
    if (scan) client.subscribe(scan.id);
  });
  client.on("message", () => {
    counts[i]++;
    if (!readyTold && counts.every((n) => n >= 5)) {
      readyTold = true;
      console.log("ready");
    }
  });
});
process.on("SIGTERM", () => {
  console.log("messages " + counts.join(" "));
  process.exit(0);
});
