// A client of the live view for the tests: the Foxglove WebSocket protocol's own client
// (@foxglove/ws-protocol over the ws package) that keeps what the server told it and every
// message by subscription, and decoders made by @foxglove/rosmsg2-serialization from a channel's
// advertised schema text alone. Exits 77 (skipped) when the npm packages are missing.
"use strict";

let FoxgloveClient, WebSocket, parse, MessageReader;
try {
  ({ FoxgloveClient } = require("@foxglove/ws-protocol"));
  WebSocket = require("ws");
  ({ parse } = require("@foxglove/rosmsg"));
  ({ MessageReader } = require("@foxglove/rosmsg2-serialization"));
} catch (error) {
  console.error("skipped: npm packages missing (npm ci in tests/foxglove/node): " + error.message);
  process.exit(77);
}

const SDK = "foxglove.sdk.v1";
const WEBSOCKET = "foxglove.websocket.v1";
const WAIT_MS = 60000; // generous: conditions, not timings, decide

function fail(message) {
  console.error("FAIL: " + message);
  process.exit(1);
}

// Resolves once predicate() holds; rejects with `what` after the time-out.
function waitFor(predicate, what, timeoutMs = WAIT_MS) {
  return new Promise((resolve, reject) => {
    const started = Date.now();
    const poll = () => {
      let value;
      try {
        value = predicate();
      } catch (error) {
        reject(error);
        return;
      }
      if (value) resolve(value);
      else if (Date.now() - started > timeoutMs) reject(new Error("timed out waiting for " + what));
      else setTimeout(poll, 10);
    };
    poll();
  });
}

// One protocol client of ws://HOST:PORT/: what the server told it, and every message by
// subscription. ready() waits for serverInfo and the channel of readyTopic.
function connect(hostPort, protocols, readyTopic) {
  const ws = new WebSocket(`ws://${hostPort}/`, protocols);
  const client = new FoxgloveClient({ ws });
  const state = {
    ws,
    client,
    serverInfo: null,
    channels: new Map(), // id -> channel
    removed: [],
    statuses: [],
    bySubscription: new Map(), // subscription id -> [{ timestamp, data }]
    closed: false,
    error: null,
  };
  client.on("serverInfo", (info) => (state.serverInfo = info));
  client.on("advertise", (channels) => channels.forEach((c) => state.channels.set(c.id, c)));
  client.on("unadvertise", (ids) => ids.forEach((id) => state.removed.push(id)));
  client.on("status", (status) => state.statuses.push(status));
  client.on("message", ({ subscriptionId, timestamp, data }) => {
    if (!state.bySubscription.has(subscriptionId)) state.bySubscription.set(subscriptionId, []);
    state.bySubscription.get(subscriptionId).push({
      timestamp,
      data: new Uint8Array(data.buffer.slice(data.byteOffset, data.byteOffset + data.byteLength)),
    });
  });
  client.on("close", () => (state.closed = true));
  client.on("error", (error) => (state.error = error));
  state.channelOf = (topic) => [...state.channels.values()].find((c) => c.topic === topic);
  state.subscribe = (topic) => {
    const id = client.subscribe(state.channelOf(topic).id);
    state.bySubscription.set(id, []);
    return id;
  };
  state.received = (id) => state.bySubscription.get(id) || [];
  state.ready = () => waitFor(() => state.serverInfo && state.channelOf(readyTopic), "advertise");
  return state;
}

function readerFor(channel) {
  return new MessageReader(parse(channel.schema, { ros2: true }));
}

function stampNs(message) {
  return BigInt(message.header.stamp.sec) * 1000000000n + BigInt(message.header.stamp.nanosec);
}

module.exports = { WebSocket, SDK, WEBSOCKET, fail, waitFor, connect, readerFor, stampNs };
