// Checks that a simulator replaying /lidar/scan of write-other-scanner.js's file served it:
// the scans `quillon-cli stream --record` took from it hold the 1081 rays spread over 1152
// (8 blocks of 144), ranges within the newer family's 2 mm steps, no return for infinity, and
// intensities clamped to 255.
//   node check-replay.js RECORDED
"use strict";
const { readRecording } = require("./read-mcap.js");
const { lidarRange, lidarIntensity } = require("./write-other-scanner.js");

function fail(what) {
    console.error(`check-replay: ${what}`);
    process.exit(1);
}

async function main() {
    const view = await readRecording(process.argv[2]);
    const scan = view.topics["/scan"];
    if (!scan || scan.count < 1) fail("no scans recorded from the replay");
    scan.messages.forEach((m, k) => {
        if (m.ranges.length !== 1152) fail(`scan ${k}: ${m.ranges.length} rays`);
        m.ranges.forEach((r, i) => {
            const from = Math.floor((i * 1081) / 1152);
            const expected = lidarRange(from);
            const ok = expected === Infinity ? r === Infinity : Math.abs(r - expected) <= 0.0011;
            if (!ok) fail(`scan ${k} ray ${i}: ${r}, expected ${expected}`);
            if (m.intensities[i] !== Math.min(lidarIntensity(from), 255)) {
                fail(`scan ${k} ray ${i}: intensity ${m.intensities[i]}`);
            }
        });
    });
    console.log(`replayed: ${scan.count} scans of 1152 rays as recorded from the other program`);
}

main().catch((error) => fail(error.message));
