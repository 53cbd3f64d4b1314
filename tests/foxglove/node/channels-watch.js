// Watches the live view's channels with the Foxglove WebSocket protocol's own client: one line
// per channel advertised ("advertised ID TOPIC SCHEMA") or withdrawn ("unadvertised ID TOPIC"),
// until SIGTERM. It stays subscribed to every LaserScan channel and says "scans TOPIC" once
// when the first scan of each advertisement arrives.
//   node channels-watch.js HOST:PORT
"use strict";
let FoxgloveClient, WebSocket;
try {
  ({ FoxgloveClient } = require("@foxglove/ws-protocol"));
  WebSocket = require("ws");
} catch (error) {
  console.error("skipped: npm packages missing (npm ci in tests/foxglove/node): " + error.message);
  process.exit(77);
}
const client = new FoxgloveClient({
  ws: new WebSocket(`ws://${process.argv[2]}/`, [FoxgloveClient.SUPPORTED_SUBPROTOCOL]),
});
const channels = new Map();
const subscriptions = new Map(); // subscription id -> { topic, told }
client.on("advertise", (list) => {
  for (const c of list) {
    channels.set(c.id, c);
    console.log(`advertised ${c.id} ${c.topic} ${c.schemaName}`);
    if (c.schemaName === "sensor_msgs/msg/LaserScan")
      subscriptions.set(client.subscribe(c.id), { topic: c.topic, told: false });
  }
});
client.on("unadvertise", (ids) => {
  for (const id of ids) console.log(`unadvertised ${id} ${channels.get(id)?.topic}`);
});
client.on("message", ({ subscriptionId }) => {
  const s = subscriptions.get(subscriptionId);
  if (s && !s.told) {
    s.told = true;
    console.log(`scans ${s.topic}`);
  }
});
client.on("close", () => {
  console.log("closed");
  process.exit(1);
});
process.on("SIGTERM", () => process.exit(0));
