// Checks what ROS 2 subscribers received from `quillon-cli publish` on a robot with three
// scanners in the simulators' shared room (tests/cli/robot-netns-test.sh wrote them as files),
// decoding every sample with @foxglove/rosmsg2-serialization from the messages' .msg field
// definitions written out here, independently of Quillon's own:
//   node robot-check.js WORK FRONT_LEFT REAR_LEFT FRONT_RIGHT    (poses "x,y,z,roll,pitch,yaw")
// - /tf_static: one message with the three mounting poses (a late subscriber's);
// - /scan and /points: every point within 2 cm of the room's surfaces, none inside the robot's
//   footprint, stamped with the first ray of one of the scans merged, the cloud's fields as
//   declared;
// and draws the last cloud from above into $QUILLON_ARTIFACTS/robot-merged-cloud.png.
"use strict";
const fs = require("fs");
const path = require("path");
const zlib = require("zlib");

let parse, MessageReader;
try {
  ({ parse } = require("@foxglove/rosmsg"));
  ({ MessageReader } = require("@foxglove/rosmsg2-serialization"));
} catch (error) {
  console.error("skipped: npm packages missing (npm ci in tests/ros2/node): " + error.message);
  process.exit(77);
}

const SEP = "\n================================================================================\n";
const TIME = "MSG: builtin_interfaces/Time\nint32 sec\nuint32 nanosec";
const HEADER = "MSG: std_msgs/Header\nbuiltin_interfaces/Time stamp\nstring frame_id";
const DEFINITIONS = {
  scan:
    "std_msgs/Header header\nfloat32 angle_min\nfloat32 angle_max\nfloat32 angle_increment\n" +
    "float32 time_increment\nfloat32 scan_time\nfloat32 range_min\nfloat32 range_max\n" +
    "float32[] ranges\nfloat32[] intensities" + SEP + HEADER + SEP + TIME,
  cloud:
    "std_msgs/Header header\nuint32 height\nuint32 width\nsensor_msgs/PointField[] fields\n" +
    "bool is_bigendian\nuint32 point_step\nuint32 row_step\nuint8[] data\nbool is_dense" + SEP +
    HEADER + SEP + TIME + SEP +
    "MSG: sensor_msgs/PointField\nuint8 INT8=1\nuint8 UINT8=2\nuint8 INT16=3\nuint8 UINT16=4\n" +
    "uint8 INT32=5\nuint8 UINT32=6\nuint8 FLOAT32=7\nuint8 FLOAT64=8\nstring name\n" +
    "uint32 offset\nuint8 datatype\nuint32 count",
  tf:
    "geometry_msgs/TransformStamped[] transforms" + SEP +
    "MSG: geometry_msgs/TransformStamped\nstd_msgs/Header header\nstring child_frame_id\n" +
    "geometry_msgs/Transform transform" + SEP + HEADER + SEP + TIME + SEP +
    "MSG: geometry_msgs/Transform\ngeometry_msgs/Vector3 translation\n" +
    "geometry_msgs/Quaternion rotation" + SEP + "MSG: geometry_msgs/Vector3\nfloat64 x\n" +
    "float64 y\nfloat64 z" + SEP + "MSG: geometry_msgs/Quaternion\nfloat64 x\nfloat64 y\n" +
    "float64 z\nfloat64 w",
};
const readers = {};
for (const [kind, text] of Object.entries(DEFINITIONS)) {
  readers[kind] = new MessageReader(parse(text, { ros2: true }));
}

const [work, ...poseTexts] = process.argv.slice(2);
const FRAMES = ["front_left_laser", "rear_left_laser", "front_right_laser"];
const TOPICS = ["front_left", "rear_left", "front_right"];
let failures = 0;
function check(ok, what) {
  if (!ok) {
    console.error("FAIL: " + what);
    failures++;
  }
}

function samples(dir, kind) {
  const out = [];
  for (let i = 0; fs.existsSync(path.join(work, dir, `${i}.cdr`)); i++) {
    out.push(readers[kind].readMessage(fs.readFileSync(path.join(work, dir, `${i}.cdr`))));
  }
  return out;
}
const stampNs = (h) => BigInt(h.stamp.sec) * 1000000000n + BigInt(h.stamp.nanosec);

// The room, as the simulators' shared room has it (metres, in base_link).
const ROOM = { x0: -4, x1: 6, y0: -3, y1: 4 };
const PILLAR = { x: 2.5, y: 1.5, r: 0.3 };
const CABINET = { x0: -3.5, x1: -2.5, y0: 2.5, y1: 3.5 };
const FOOTPRINT = { x0: -0.45, x1: 0.45, y0: -0.35, y1: 0.35 };
function boxDistance(b, x, y) {
  const dx = Math.max(b.x0 - x, 0, x - b.x1), dy = Math.max(b.y0 - y, 0, y - b.y1);
  if (dx > 0 || dy > 0) return Math.hypot(dx, dy);
  return Math.min(x - b.x0, b.x1 - x, y - b.y0, b.y1 - y);
}
function roomDistance(x, y) {
  return Math.min(boxDistance(ROOM, x, y), Math.abs(Math.hypot(x - PILLAR.x, y - PILLAR.y) - PILLAR.r),
                  boxDistance(CABINET, x, y));
}
const inFootprint = (x, y) => x > FOOTPRINT.x0 && x < FOOTPRINT.x1 && y > FOOTPRINT.y0 && y < FOOTPRINT.y1;

// The poses from the test's own numbers; the quaternion as Rz(yaw) Ry(pitch) Rx(roll).
function quaternionMultiply(a, b) {
  return [a[3] * b[0] + a[0] * b[3] + a[1] * b[2] - a[2] * b[1],
          a[3] * b[1] - a[0] * b[2] + a[1] * b[3] + a[2] * b[0],
          a[3] * b[2] + a[0] * b[1] - a[1] * b[0] + a[2] * b[3],
          a[3] * b[3] - a[0] * b[0] - a[1] * b[1] - a[2] * b[2]];
}
const poses = poseTexts.map((t) => {
  const [x, y, z, roll, pitch, yaw] = t.split(",").map(Number);
  const d = Math.PI / 180, h = (a) => (a * d) / 2;
  const q = quaternionMultiply(quaternionMultiply([0, 0, Math.sin(h(yaw)), Math.cos(h(yaw))],
                                                  [0, Math.sin(h(pitch)), 0, Math.cos(h(pitch))]),
                               [Math.sin(h(roll)), 0, 0, Math.cos(h(roll))]);
  return { x, y, z, q, yaw: yaw * d, roll };
});

// /tf_static, as a subscriber that started late received it.
const tf = samples("tf", "tf");
check(tf.length === 1, "one /tf_static message");
const transforms = tf.length ? tf[0].transforms : [];
check(transforms.length === 3, `three transforms in it, not ${transforms.length}`);
for (const [i, frame] of FRAMES.entries()) {
  const t = transforms.find((tr) => tr.child_frame_id === frame);
  check(t !== undefined, `a transform of ${frame}`);
  if (!t) continue;
  const p = poses[i], r = t.transform.rotation, v = t.transform.translation;
  check(t.header.frame_id === "base_link", `${frame}'s parent base_link, not ${t.header.frame_id}`);
  check(Math.abs(v.x - p.x) < 1e-9 && Math.abs(v.y - p.y) < 1e-9 && Math.abs(v.z - p.z) < 1e-9,
        `${frame} translation ${JSON.stringify(v)}`);
  const q = [r.x, r.y, r.z, r.w], sign = q[3] * p.q[3] + q[0] * p.q[0] < 0 ? -1 : 1;
  check(q.every((c, k) => Math.abs(c - sign * p.q[k]) < 1e-9),
        `${frame} rotation ${JSON.stringify(r)}, expected ${JSON.stringify(p.q)}`);
}
const writerOf = (dir) => fs.readFileSync(path.join(work, dir, "writer"), "utf8").trim();
check(writerOf("tf") === "tf2_msgs::msg::dds_::TFMessage_ " +
      "typehash=RIHS01_e369d0f05a23ae52508854b66f6aa0437f3449d652e8cbf22d5abe85d020f087;",
      "tf type and hash: " + writerOf("tf"));
check(writerOf("points") === "sensor_msgs::msg::dds_::PointCloud2_ " +
      "typehash=RIHS01_9198cabf7da3796ae6fe19c4cb3bdd3525492988c70522628af5daa124bae2b5;",
      "cloud type and hash: " + writerOf("points"));

// The scanners' own scans: their stamps, and the rays they had.
const scannerStamps = new Set();
let raysPerTurn = 0;
for (const topic of TOPICS) {
  const scans = samples(topic, "scan");
  check(scans.length >= 40, `${topic}: ${scans.length} scans`);
  for (const s of scans) scannerStamps.add(stampNs(s.header));
  raysPerTurn += scans.length ? scans[0].ranges.length : 0;
}

// The merged scan: walls where the room has them, nothing on the robot.
const figures = { scanPoints: 0, scanWorst: 0, cloudPoints: 0, cloudWorst: 0, cloudSquares: 0 };
for (const s of samples("scan", "scan")) {
  check(s.header.frame_id === "base_link", "merged scan frame " + s.header.frame_id);
  check(scannerStamps.has(stampNs(s.header)), `merged scan stamp ${stampNs(s.header)} is no scan's first ray`);
  const bins = Math.round((s.angle_max - s.angle_min) / s.angle_increment) + 1;
  check(bins === s.ranges.length, `merged scan: ${s.ranges.length} ranges for ${bins} bins`);
  for (const [i, r] of s.ranges.entries()) {
    if (!Number.isFinite(r)) {
      check(r === Infinity, "no return is +Inf");
      continue;
    }
    const a = s.angle_min + i * s.angle_increment, x = r * Math.cos(a), y = r * Math.sin(a);
    const d = roomDistance(x, y);
    figures.scanPoints++;
    figures.scanWorst = Math.max(figures.scanWorst, d);
    check(!inFootprint(x, y), `merged scan point ${x.toFixed(3)},${y.toFixed(3)} on the robot`);
  }
}
check(figures.scanWorst <= 0.02, `merged scan: a point ${figures.scanWorst.toFixed(4)} m off the room`);

// The merged cloud: the fields declared, each point on the room, none on the robot.
let last = null;
for (const c of samples("points", "cloud")) {
  const fields = c.fields.map((f) => `${f.name}:${f.offset}:${f.datatype}:${f.count}`).join(" ");
  check(fields === "x:0:7:1 y:4:7:1 z:8:7:1 intensity:12:7:1 time:16:7:1", "cloud fields " + fields);
  check(c.height === 1 && c.point_step === 20 && c.row_step === 20 * c.width &&
        c.data.length === c.row_step && !c.is_bigendian && c.is_dense, "cloud layout");
  check(c.header.frame_id === "base_link", "cloud frame " + c.header.frame_id);
  check(scannerStamps.has(stampNs(c.header)), `cloud stamp ${stampNs(c.header)} is no scan's first ray`);
  check(c.width > 0.8 * raysPerTurn && c.width <= raysPerTurn,
        `cloud of ${c.width} points for ${raysPerTurn} rays a turn`);
  const view = new DataView(c.data.buffer, c.data.byteOffset, c.data.byteLength);
  let minTime = Infinity;
  for (let i = 0; i < c.width; i++) {
    const at = i * c.point_step;
    const x = view.getFloat32(at, true), y = view.getFloat32(at + 4, true);
    const z = view.getFloat32(at + 8, true), time = view.getFloat32(at + 16, true);
    const d = roomDistance(x, y);
    figures.cloudPoints++;
    figures.cloudWorst = Math.max(figures.cloudWorst, d);
    figures.cloudSquares += d * d;
    minTime = Math.min(minTime, time);
    check(!inFootprint(x, y), `cloud point ${x.toFixed(3)},${y.toFixed(3)} on the robot`);
    check(Math.abs(z) < 0.5, `cloud point height ${z}`);
    check(time >= 0 && time < 0.5, `cloud point time ${time}`);
  }
  check(minTime < 0.01, `the cloud's earliest point ${minTime} s after its stamp`);
  last = c;
}
check(figures.cloudWorst <= 0.02, `merged cloud: a point ${figures.cloudWorst.toFixed(4)} m off the room`);
console.log(`merged scan: ${figures.scanPoints} points in 5 scans, farthest from the room's ` +
            `surfaces ${(figures.scanWorst * 100).toFixed(2)} cm`);
console.log(`merged cloud: ${figures.cloudPoints} points in 5 clouds (${raysPerTurn} rays a turn), ` +
            `farthest ${(figures.cloudWorst * 100).toFixed(2)} cm, rms ` +
            `${(Math.sqrt(figures.cloudSquares / Math.max(1, figures.cloudPoints)) * 100).toFixed(2)} cm`);

// The last cloud from above: room and footprint outlines, points by intensity, scanners green.
function png(width, height, rgb) {
  const crcTable = Array.from({ length: 256 }, (_, n) => {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    return c >>> 0;
  });
  const crc = (buf) => {
    let c = 0xffffffff;
    for (const b of buf) c = crcTable[(c ^ b) & 0xff] ^ (c >>> 8);
    return (c ^ 0xffffffff) >>> 0;
  };
  const chunk = (type, data) => {
    const length = Buffer.alloc(4), sum = Buffer.alloc(4), body = Buffer.concat([Buffer.from(type), data]);
    length.writeUInt32BE(data.length);
    sum.writeUInt32BE(crc(body));
    return Buffer.concat([length, body, sum]);
  };
  const raw = Buffer.alloc((width * 3 + 1) * height);
  for (let y = 0; y < height; y++) rgb.copy(raw, y * (width * 3 + 1) + 1, y * width * 3, (y + 1) * width * 3);
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(width, 0);
  ihdr.writeUInt32BE(height, 4);
  ihdr.writeUInt8(8, 8);
  ihdr.writeUInt8(2, 9);
  return Buffer.concat([Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]), chunk("IHDR", ihdr),
                        chunk("IDAT", zlib.deflateSync(raw)), chunk("IEND", Buffer.alloc(0))]);
}
const artifacts = process.env.QUILLON_ARTIFACTS;
if (artifacts && last) {
  const S = 90, W = 11 * S, H = 8 * S, image = Buffer.alloc(W * H * 3, 255);
  const px = (x) => Math.round((x + 4.5) * S), py = (y) => Math.round((4.5 - y) * S);
  const dot = (x, y, c, r) => {
    for (let dy = -r; dy <= r; dy++)
      for (let dx = -r; dx <= r; dx++) {
        const u = px(x) + dx, v = py(y) + dy;
        if (u >= 0 && u < W && v >= 0 && v < H) image.set(c, (v * W + u) * 3);
      }
  };
  const line = (x0, y0, x1, y1, c) => {
    const n = Math.ceil(Math.hypot(x1 - x0, y1 - y0) * S * 2);
    for (let i = 0; i <= n; i++) dot(x0 + ((x1 - x0) * i) / n, y0 + ((y1 - y0) * i) / n, c, 0);
  };
  const outline = (b, c) => {
    line(b.x0, b.y0, b.x1, b.y0, c); line(b.x1, b.y0, b.x1, b.y1, c);
    line(b.x1, b.y1, b.x0, b.y1, c); line(b.x0, b.y1, b.x0, b.y0, c);
  };
  const grey = [190, 190, 190];
  outline(ROOM, grey);
  outline(CABINET, grey);
  for (let i = 0; i < 360; i++) {
    const a = (i * Math.PI) / 180;
    dot(PILLAR.x + PILLAR.r * Math.cos(a), PILLAR.y + PILLAR.r * Math.sin(a), grey, 0);
  }
  outline(FOOTPRINT, [220, 40, 40]);
  const view = new DataView(last.data.buffer, last.data.byteOffset, last.data.byteLength);
  for (let i = 0; i < last.width; i++) {
    const at = i * last.point_step, intensity = view.getFloat32(at + 12, true);
    const colour = intensity === 0 ? [200, 120, 0] : intensity > 200 ? [150, 0, 170] : intensity < 100 ? [0, 140, 140] : [20, 40, 200];
    dot(view.getFloat32(at, true), view.getFloat32(at + 4, true), colour, 1);
  }
  for (const p of poses) {
    dot(p.x, p.y, [0, 160, 0], 3);
    line(p.x, p.y, p.x + 0.4 * Math.cos(p.yaw), p.y + 0.4 * Math.sin(p.yaw), [0, 160, 0]);
  }
  fs.mkdirSync(artifacts, { recursive: true });
  fs.writeFileSync(path.join(artifacts, "robot-merged-cloud.png"), png(W, H, image));
  console.log("drew " + path.join(artifacts, "robot-merged-cloud.png"));
}
process.exit(failures ? 1 : 0);
