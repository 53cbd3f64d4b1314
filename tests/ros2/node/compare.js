// Runs the sample printer given as the first argument and checks that each of its CDR encodings
// equals the one @foxglove/rosmsg2-serialization makes from the same message and the printed
// schema text. Exit 0: all equal; 1: a difference; 77: node's packages are not installed.
"use strict";
const { execFileSync } = require("child_process");

let parse, MessageWriter;
try {
  ({ parse } = require("@foxglove/rosmsg"));
  ({ MessageWriter } = require("@foxglove/rosmsg2-serialization"));
} catch (error) {
  console.error("skipped: npm packages missing (npm ci in tests/ros2/node): " + error.message);
  process.exit(77);
}

function revive(key, value) {
  if (value === "inf") return Infinity;
  if (value === "-inf") return -Infinity;
  return value;
}

const lines = execFileSync(process.argv[2], { encoding: "utf8" }).trim().split("\n");
let failures = 0;
for (const [i, line] of lines.entries()) {
  const sample = JSON.parse(line, revive);
  const definitions = parse(sample.definition, { ros2: true });
  if (definitions[0].name !== undefined && definitions[0].name !== null) {
    console.error(`sample ${i}: the first definition should be the message itself`);
    failures++;
  }
  const expected = Buffer.from(new MessageWriter(definitions).writeMessage(sample.message));
  const ours = Buffer.from(sample.cdr, "hex");
  if (!expected.equals(ours)) {
    let at = 0;
    while (at < ours.length && ours[at] === expected[at]) at++;
    console.error(`sample ${i} (${sample.type}): ${ours.length} bytes, reference ` +
                  `${expected.length}; first difference at byte ${at}`);
    failures++;
  } else {
    console.log(`sample ${i} (${sample.type}): ${ours.length} bytes equal`);
  }
}
if (lines.length < 4) {
  console.error("expected at least 4 samples");
  failures++;
}
process.exit(failures ? 1 : 0);
