// An independent reader for Quillon's recordings: opens FILE with @mcap/core, once through its
// indexed reader (summary, chunk and message indexes, every CRC checked) and once through its
// streaming reader, decodes every ros2msg/cdr message from the schema text the file carries,
// and prints what it found as one JSON document on standard output.
//   node read-mcap.js FILE
"use strict";
const fs = require("fs");
const { McapIndexedReader, McapStreamReader } = require("@mcap/core");
const { loadDecompressHandlers } = require("@mcap/support");
const { parse } = require("@foxglove/rosmsg");
const { MessageReader } = require("@foxglove/rosmsg2-serialization");

function plain(value) {
    if (typeof value === "bigint") return value.toString();
    if (ArrayBuffer.isView(value)) return Array.from(value);
    if (Array.isArray(value)) return value.map(plain);
    if (value && typeof value === "object") {
        const out = {};
        for (const [k, v] of Object.entries(value)) out[k] = plain(v);
        return out;
    }
    if (typeof value === "number" && !Number.isFinite(value)) return String(value);
    return value;
}

// Everything the independent reader finds in `file`, as plain values.
async function readRecording(file) {
    const bytes = fs.readFileSync(file);
    const decompressHandlers = await loadDecompressHandlers();
    const reader = await McapIndexedReader.Initialize({
        readable: {
            size: async () => BigInt(bytes.length),
            read: async (offset, size) => bytes.subarray(Number(offset), Number(offset + size)),
        },
        decompressHandlers,
    });
    const decoders = new Map();
    for (const [id, channel] of reader.channelsById) {
        const schema = reader.schemasById.get(channel.schemaId);
        if (schema && schema.encoding === "ros2msg" && channel.messageEncoding === "cdr") {
            const text = new TextDecoder().decode(schema.data);
            decoders.set(id, new MessageReader(parse(text, { ros2: true })));
        }
    }
    const topics = {};
    for (const [id, channel] of reader.channelsById) {
        const schema = reader.schemasById.get(channel.schemaId);
        topics[channel.topic] = { schema: schema ? schema.name : "", count: 0, first: null, last: null,
                                  logTimes: [] };
    }
    for await (const message of reader.readMessages({ validateCrcs: true })) {
        const channel = reader.channelsById.get(message.channelId);
        const t = topics[channel.topic];
        const decoded = decoders.get(message.channelId).readMessage(message.data);
        t.count += 1;
        t.logTimes.push(message.logTime.toString());
        t.publishTimes = t.publishTimes || [];
        t.publishTimes.push(message.publishTime.toString());
        t.messages = t.messages || [];
        t.messages.push(plain(decoded));
        if (!t.first) t.first = { publishTime: message.publishTime.toString(), message: plain(decoded) };
        t.last = { publishTime: message.publishTime.toString(), message: plain(decoded) };
    }
    const metadata = [];
    for await (const m of reader.readMetadata()) {
        metadata.push({ name: m.name, metadata: Object.fromEntries(m.metadata) });
    }
    // The same file front to back, as a streaming reader sees it.
    const stream = new McapStreamReader({ decompressHandlers, validateCrcs: true });
    stream.append(bytes);
    let streamed = 0;
    let record;
    while ((record = stream.nextRecord())) {
        if (record.type === "Message") streamed += 1;
    }
    return {
        profile: reader.header.profile,
        library: reader.header.library,
        statistics: plain(reader.statistics),
        chunks: reader.chunkIndexes.length,
        compression: [...new Set(reader.chunkIndexes.map((c) => c.compression))],
        schemas: [...reader.schemasById.values()].map((s) => ({
            name: s.name, encoding: s.encoding, text: new TextDecoder().decode(s.data) })),
        topics,
        metadata,
        streamedMessages: streamed,
        streamDone: stream.done(),
    };
}

module.exports = { readRecording };

if (require.main === module) {
    readRecording(process.argv[2])
        .then((view) => console.log(JSON.stringify(view, null, 1)))
        .catch((error) => {
            console.error(`read-mcap: ${error.message}`);
            process.exit(1);
        });
}
