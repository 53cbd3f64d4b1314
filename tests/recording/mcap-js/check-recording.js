// Checks a recording of `quillon-cli stream --record` through the independent reader: the
// ros2 profile, a LaserScan on /scan decoded from the file's own schema text with ROS
// conventions (as many rays as angle_min, angle_max and angle_increment say, no zero ranges,
// stamps rising, publish time = stamp), /diagnostics, the scanner named in metadata, the
// summary's statistics, and that the streaming reader sees the same messages.
// COMPRESSION is the chunks' compression, "zstd" or "" (none). With SERIAL and FIRMWARE the
// scanner's metadata must name them, and with STAMPS (a regular expression) the last
// /diagnostics must say where its stamps come from ("^scanner clock, 1 tick = [0-9.]+ ms$").
//   node check-recording.js FILE SCANS COMPRESSION [SERIAL FIRMWARE [STAMPS]]
"use strict";
const { readRecording } = require("./read-mcap.js");

function fail(what) {
    console.error(`check-recording: ${what}`);
    process.exit(1);
}

async function main() {
    const [file, scansText, compression, serial, firmware, stamps] = process.argv.slice(2);
    const view = await readRecording(file);
    const scan = view.topics["/scan"];
    if (view.profile !== "ros2") fail(`profile ${view.profile}`);
    if (!scan || scan.schema !== "sensor_msgs/msg/LaserScan") fail("no LaserScan on /scan");
    if (scan.count !== Number(scansText)) fail(`${scan.count} scans, summary says ${scansText}`);
    if (!view.schemas.some((s) => s.text.includes("MSG: std_msgs/Header"))) {
        fail("the LaserScan definition lacks its Header");
    }
    let previous = 0n;
    scan.messages.forEach((m, k) => {
        const n = m.ranges.length;
        const rays = Math.round((m.angle_max - m.angle_min) / m.angle_increment) + 1;
        if (rays !== n) fail(`scan ${k}: ${n} ranges but the angles say ${rays}`);
        if (m.ranges.some((r) => r === 0)) fail(`scan ${k}: a range of 0`);
        if (m.intensities.length !== 0 && m.intensities.length !== n) fail(`scan ${k}: intensities`);
        if (m.header.frame_id !== "laser") fail(`scan ${k}: frame ${m.header.frame_id}`);
        const stamp = BigInt(m.header.stamp.sec) * 1000000000n + BigInt(m.header.stamp.nanosec);
        if (stamp <= previous) fail(`scan ${k}: stamp does not rise`);
        if (stamp.toString() !== scan.publishTimes[k]) fail(`scan ${k}: publish time is not the stamp`);
        if (stamp > BigInt(scan.logTimes[k])) fail(`scan ${k}: stamped after its receipt`);
        previous = stamp;
    });
    if (view.compression.length !== 1 || view.compression[0] !== compression) {
        fail(`chunks compressed with "${view.compression.join(", ")}", not "${compression}"`);
    }
    const diagnostics = view.topics["/diagnostics"];
    if (!diagnostics || diagnostics.count < 1) fail("no /diagnostics");
    if (!diagnostics.first.message.status[0].name.startsWith("quillon: ")) fail("diagnostics name");
    const scanner = view.metadata.find((m) => m.name === "quillon.scanner");
    if (!scanner || scanner.metadata.topic !== "/scan" || !scanner.metadata.serial) {
        fail("no scanner metadata");
    }
    if (serial !== undefined &&
        (scanner.metadata.serial !== serial || scanner.metadata.firmware !== firmware)) {
        fail(`the scanner is ${scanner.metadata.serial} ${scanner.metadata.firmware}, ` +
             `not ${serial} ${firmware}`);
    }
    if (stamps !== undefined) {
        const values = diagnostics.last.message.status[0].values;
        const said = (values.find((v) => v.key === "stamps") || {}).value;
        if (!said || !new RegExp(stamps).test(said)) fail(`stamps from "${said}", not "${stamps}"`);
    }
    if (Number(view.statistics.messageCount) !== scan.count + diagnostics.count) fail("statistics");
    if (view.streamedMessages !== scan.count + diagnostics.count || !view.streamDone) {
        fail("the streaming reader disagrees");
    }
    const m = scan.first.message;
    console.log(`independent reader: ${scan.count} LaserScan on /scan (${m.ranges.length} rays, ` +
                `${m.intensities.length ? "with" : "without"} intensities), ` +
                `${diagnostics.count} DiagnosticArray on /diagnostics, ${view.chunks} chunks ` +
                `(${view.compression.join(", ") || "uncompressed"}), scanner ` +
                `${scanner.metadata.model} ${scanner.metadata.serial}`);
}

main().catch((error) => fail(error.message));
