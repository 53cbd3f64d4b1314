// Writes an MCAP file as another program would, with @mcap/core's writer and
// @foxglove/rosmsg2-serialization's encoder from the ROS 2 message definitions below: two
// LaserScan topics, "/front" (360 rays) and "/lidar/scan" (1081 rays over 270 degrees, with
// no-return rays and intensities beyond 255), 20 scans each at 40 Hz, uncompressed chunks.
//   node write-other-scanner.js FILE
"use strict";
const fs = require("fs");
const { McapWriter } = require("@mcap/core");
const { parse } = require("@foxglove/rosmsg");
const { MessageWriter } = require("@foxglove/rosmsg2-serialization");

const definition = `std_msgs/Header header
float32 angle_min
float32 angle_max
float32 angle_increment
float32 time_increment
float32 scan_time
float32 range_min
float32 range_max
float32[] ranges
float32[] intensities
================================================================================
MSG: std_msgs/Header
builtin_interfaces/Time stamp
string frame_id
================================================================================
MSG: builtin_interfaces/Time
int32 sec
uint32 nanosec
`;

// The scan of /lidar/scan: ray i's range and intensity (the check compares with the same).
function lidarRange(i) {
    return i % 50 === 0 ? Infinity : 1 + 0.01 * i;
}
function lidarIntensity(i) {
    return i % 300;
}

async function main() {
    const chunks = [];
    let position = 0n;
    const writer = new McapWriter({
        writable: {
            write: async (buffer) => {
                chunks.push(Buffer.from(buffer));
                position += BigInt(buffer.byteLength);
            },
            position: () => position,
        },
    });
    const encoder = new MessageWriter(parse(definition, { ros2: true }));
    await writer.start({ profile: "ros2", library: "independent test writer" });
    const schemaId = await writer.registerSchema({
        name: "sensor_msgs/msg/LaserScan",
        encoding: "ros2msg",
        data: new TextEncoder().encode(definition),
    });
    const front = await writer.registerChannel({
        topic: "/front", schemaId, messageEncoding: "cdr", metadata: new Map(),
    });
    const lidar = await writer.registerChannel({
        topic: "/lidar/scan", schemaId, messageEncoding: "cdr", metadata: new Map(),
    });
    const start = 1765800000n * 1000000000n;
    for (let k = 0; k < 20; k++) {
        const t = start + BigInt(k) * 25000000n;
        const stamp = { sec: Number(t / 1000000000n), nanosec: Number(t % 1000000000n) };
        const frontScan = {
            header: { stamp, frame_id: "front_laser" },
            angle_min: -Math.PI, angle_max: Math.PI - (2 * Math.PI) / 360,
            angle_increment: (2 * Math.PI) / 360, time_increment: 0, scan_time: 0.025,
            range_min: 0.1, range_max: 12,
            ranges: Float32Array.from({ length: 360 }, () => 5), intensities: new Float32Array(0),
        };
        const increment = (270 / 1080) * (Math.PI / 180);
        const lidarScan = {
            header: { stamp, frame_id: "lidar" },
            angle_min: -135 * (Math.PI / 180), angle_max: 135 * (Math.PI / 180),
            angle_increment: increment, time_increment: 0.025 / 1440, scan_time: 0.025,
            range_min: 0.05, range_max: 25,
            ranges: Float32Array.from({ length: 1081 }, (_, i) => lidarRange(i)),
            intensities: Float32Array.from({ length: 1081 }, (_, i) => lidarIntensity(i)),
        };
        for (const [channelId, scan] of [[front, frontScan], [lidar, lidarScan]]) {
            await writer.addMessage({
                channelId, sequence: k, logTime: t + 1000000n, publishTime: t,
                data: encoder.writeMessage(scan),
            });
        }
    }
    await writer.end();
    fs.writeFileSync(process.argv[2], Buffer.concat(chunks));
}

module.exports = { lidarRange, lidarIntensity };

if (require.main === module) {
    main().catch((error) => {
        console.error(`write-other-scanner: ${error.message}`);
        process.exit(1);
    });
}
