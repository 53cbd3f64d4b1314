/*
 * Supplies the type name and the full definition text of four ROS message types. A definition is
 * the message's own text followed by a section for each type it uses, directly or through another
 * type, so that a reader can decode the bytes without having the packages installed. The texts are
 * macros because adjacent string literals are joined at compile time, which named constants would
 * not allow. The field lines must agree in order and type with what the encoders write.
 */
#include "core/ros2/MessageDefinitions.h"

// The .msg texts verbatim, as the common_interfaces and rcl_interfaces packages of ROS 2
// (Humble to Rolling) carry them.
namespace ros2msg {

namespace {

// Opens a section. It begins with a newline, so an empty line parts it from the text before, and
// it ends right after the MSG: label without one, so the literal that follows must supply the type
// name and the newline.
#define QUILLON_MSG_SEPARATOR \
    "\n================================================================================\nMSG: "

// Has only primitive fields, so it brings in no further section. The encoders write it as an i32
// and a u32, 8 bytes. Where a sentence is split over two literals without a newline, as before
// "component.", it is still one line in the text.
#define QUILLON_TIME_MSG                                                                    \
    "# This message communicates ROS Time defined here:\n"                                  \
    "# https://design.ros2.org/articles/clock_and_time.html\n"                              \
    "\n"                                                                                    \
    "# The seconds component, valid over all int32 values.\n"                               \
    "int32 sec\n"                                                                           \
    "\n"                                                                                    \
    "# The nanoseconds component, valid in the range [0, 1e9), to be added to the seconds " \
    "component. \n"                                                                         \
    "# e.g.\n"                                                                              \
    "# The time -1.7 seconds is represented as {sec: -2, nanosec: 3e8}\n"                   \
    "# The time 1.7 seconds is represented as {sec: 1, nanosec: 7e8}\n"                     \
    "uint32 nanosec\n"

// Names Time with its package, since Time lives in a different one. Whatever definition includes
// this text must include the Time section too, and all four below do.
#define QUILLON_HEADER_MSG                                                    \
    "# Standard metadata for higher-level stamped data types.\n"              \
    "# This is generally used to communicate timestamped data\n"              \
    "# in a particular coordinate frame.\n"                                   \
    "\n"                                                                      \
    "# Two-integer timestamp that is expressed as seconds and nanoseconds.\n" \
    "builtin_interfaces/Time stamp\n"                                         \
    "\n"                                                                      \
    "# Transform frame with which this data is associated.\n"                 \
    "string frame_id\n"

// After the header come seven float32 and two unbounded arrays, which are serialized as a 32-bit
// count and then the elements. A change to a field line here needs the same change in both
// LaserScan encoders and in CdrLaserScanReader.
#define QUILLON_LASER_SCAN_MSG                                                                \
    "# Single scan from a planar laser range-finder\n"                                        \
    "#\n"                                                                                     \
    "# If you have another ranging device with different behavior (e.g. a sonar\n"            \
    "# array), please find or create a different message, since applications\n"               \
    "# will make fairly laser-specific assumptions about this data\n"                         \
    "\n"                                                                                      \
    "std_msgs/Header header # timestamp in the header is the acquisition time of\n"           \
    "                             # the first ray in the scan.\n"                             \
    "                             #\n"                                                        \
    "                             # in frame frame_id, angles are measured around\n"          \
    "                             # the positive Z axis (counterclockwise, if Z is up)\n"     \
    "                             # with zero angle being forward along the x axis\n"         \
    "\n"                                                                                      \
    "float32 angle_min            # start angle of the scan [rad]\n"                          \
    "float32 angle_max            # end angle of the scan [rad]\n"                            \
    "float32 angle_increment      # angular distance between measurements [rad]\n"            \
    "\n"                                                                                      \
    "float32 time_increment       # time between measurements [seconds] - if your scanner\n"  \
    "                             # is moving, this will be used in interpolating position\n" \
    "                             # of 3d points\n"                                           \
    "float32 scan_time            # time between scans [seconds]\n"                           \
    "\n"                                                                                      \
    "float32 range_min            # minimum range value [m]\n"                                \
    "float32 range_max            # maximum range value [m]\n"                                \
    "\n"                                                                                      \
    "float32[] ranges             # range data [m]\n"                                         \
    "                             # (Note: values < range_min or > range_max should be "      \
    "discarded)\n"                                                                            \
    "float32[] intensities        # intensity data [device-specific units].  If your\n"       \
    "                             # device does not provide intensities, please leave\n"      \
    "                             # the array empty.\n"

// DiagnosticStatus stands without a package, which means the package of the message that uses it,
// diagnostic_msgs; the title of its section below spells that out.
#define QUILLON_DIAGNOSTIC_ARRAY_MSG                                                        \
    "# This message is used to send diagnostic information about the state of the robot.\n" \
    "std_msgs/Header header # for timestamp\n"                                              \
    "DiagnosticStatus[] status # an array of components being reported on\n"

// The lines with an equals sign are constants and take no space in a serialized message. The first
// byte of a status is its level, which the encoder writes with u8, followed by padding up to the
// length of the name.
#define QUILLON_DIAGNOSTIC_STATUS_MSG                                            \
    "# This message holds the status of an individual component of the robot.\n" \
    "\n"                                                                         \
    "# Possible levels of operations.\n"                                         \
    "byte OK=0\n"                                                                \
    "byte WARN=1\n"                                                              \
    "byte ERROR=2\n"                                                             \
    "byte STALE=3\n"                                                             \
    "\n"                                                                         \
    "# Level of operation enumerated above.\n"                                   \
    "byte level\n"                                                               \
    "# A description of the test/component reporting.\n"                         \
    "string name\n"                                                              \
    "# A description of the status.\n"                                           \
    "string message\n"                                                           \
    "# A hardware unique string.\n"                                              \
    "string hardware_id\n"                                                       \
    "# An array of values associated with the status.\n"                         \
    "KeyValue[] values\n"

// Used as an array within a status, so the bytes nest: a count of statuses, and inside a status a
// count of pairs, with two strings to a pair.
#define QUILLON_KEY_VALUE_MSG                    \
    "# What to label this value when viewing.\n" \
    "string key\n"                               \
    "# A value to track over time.\n"            \
    "string value\n"

// The types of the merged point cloud and of the mounting poses: the field lines of their .msg
// files, their comments left out.
#define QUILLON_POINT_CLOUD2_MSG \
    "std_msgs/Header header\n"   \
    "uint32 height\n"            \
    "uint32 width\n"             \
    "PointField[] fields\n"      \
    "bool is_bigendian\n"        \
    "uint32 point_step\n"        \
    "uint32 row_step\n"          \
    "uint8[] data\n"             \
    "bool is_dense\n"

// The constants are the values that datatype may take and are not serialized themselves. A field
// holding one single-precision float, for example, has datatype 7 and count 1. As datatype is one
// byte, padding follows it before count.
#define QUILLON_POINT_FIELD_MSG \
    "uint8 INT8    = 1\n"       \
    "uint8 UINT8   = 2\n"       \
    "uint8 INT16   = 3\n"       \
    "uint8 UINT16  = 4\n"       \
    "uint8 INT32   = 5\n"       \
    "uint8 UINT32  = 6\n"       \
    "uint8 FLOAT32 = 7\n"       \
    "uint8 FLOAT64 = 8\n"       \
    "string name\n"             \
    "uint32 offset\n"           \
    "uint8  datatype\n"         \
    "uint32 count\n"

// The message is nothing but an array, so its bytes begin with the count of transforms. There is
// no header at the top: stamp and parent frame belong to the single transform, and transforms in
// one message may differ in both.
#define QUILLON_TF_MESSAGE_MSG "geometry_msgs/TransformStamped[] transforms\n"

// Two strings come before the numbers, so the padding in front of the first float64 depends on the
// lengths of both frame ids.
#define QUILLON_TRANSFORM_STAMPED_MSG \
    "std_msgs/Header header\n"        \
    "string child_frame_id\n"         \
    "Transform transform\n"

// Translation and rotation follow each other without padding: 3 + 4 float64 make 56 bytes, which
// the encoder writes as x, y, z and then qx, qy, qz, qw.
#define QUILLON_TRANSFORM_MSG \
    "Vector3 translation\n"   \
    "Quaternion rotation\n"

// A .msg file has one field to a line, so the newlines inside the literal are needed.
#define QUILLON_VECTOR3_MSG "float64 x\nfloat64 y\nfloat64 z\n"

// A number after the name, without an equals sign, is a default value and not a constant: these
// are real fields and are serialized. The defaults describe the identity rotation, with w last.
#define QUILLON_QUATERNION_MSG "float64 x 0\nfloat64 y 0\nfloat64 z 0\nfloat64 w 1\n"

}  // namespace

// Type names have three parts, with msg in the middle, while the section titles in the definitions
// use the two-part form, package and type.
const char *const kLaserScanName = "sensor_msgs/msg/LaserScan";

// The message's own text comes first and has no title. LaserScan itself mentions just Header; Time
// is there because Header uses it.
const char *const kLaserScanDefinition = QUILLON_LASER_SCAN_MSG   //
    QUILLON_MSG_SEPARATOR "std_msgs/Header\n" QUILLON_HEADER_MSG  //
    QUILLON_MSG_SEPARATOR "builtin_interfaces/Time\n" QUILLON_TIME_MSG;

const char *const kDiagnosticArrayName = "diagnostic_msgs/msg/DiagnosticArray";

// KeyValue is reached through DiagnosticStatus alone, yet it needs its own section, as a parser
// looks up each nested type by its title.
const char *const kDiagnosticArrayDefinition = QUILLON_DIAGNOSTIC_ARRAY_MSG                   //
    QUILLON_MSG_SEPARATOR "std_msgs/Header\n" QUILLON_HEADER_MSG                              //
    QUILLON_MSG_SEPARATOR "builtin_interfaces/Time\n" QUILLON_TIME_MSG                        //
    QUILLON_MSG_SEPARATOR "diagnostic_msgs/DiagnosticStatus\n" QUILLON_DIAGNOSTIC_STATUS_MSG  //
    QUILLON_MSG_SEPARATOR "diagnostic_msgs/KeyValue\n" QUILLON_KEY_VALUE_MSG;

const char *const kPointCloud2Name = "sensor_msgs/msg/PointCloud2";

// The data array holds plain bytes, so PointField is the one type needed beyond Header and Time;
// its entries tell a reader how to take a point apart.
const char *const kPointCloud2Definition = QUILLON_POINT_CLOUD2_MSG     //
    QUILLON_MSG_SEPARATOR "std_msgs/Header\n" QUILLON_HEADER_MSG        //
    QUILLON_MSG_SEPARATOR "builtin_interfaces/Time\n" QUILLON_TIME_MSG  //
    QUILLON_MSG_SEPARATOR "sensor_msgs/PointField\n" QUILLON_POINT_FIELD_MSG;

const char *const kTfMessageName = "tf2_msgs/msg/TFMessage";

// The deepest of the four: TransformStamped uses Header and Transform, Header uses Time, and
// Transform uses Vector3 and Quaternion, which makes six sections. Only the array's own type is
// named in the top text, so a forgotten section would show up when a reader parses the definition,
// not when this is compiled.
const char *const kTfMessageDefinition = QUILLON_TF_MESSAGE_MSG                             //
    QUILLON_MSG_SEPARATOR "geometry_msgs/TransformStamped\n" QUILLON_TRANSFORM_STAMPED_MSG  //
    QUILLON_MSG_SEPARATOR "std_msgs/Header\n" QUILLON_HEADER_MSG                            //
    QUILLON_MSG_SEPARATOR "builtin_interfaces/Time\n" QUILLON_TIME_MSG                      //
    QUILLON_MSG_SEPARATOR "geometry_msgs/Transform\n" QUILLON_TRANSFORM_MSG                 //
    QUILLON_MSG_SEPARATOR "geometry_msgs/Vector3\n" QUILLON_VECTOR3_MSG                     //
    QUILLON_MSG_SEPARATOR "geometry_msgs/Quaternion\n" QUILLON_QUATERNION_MSG;

}  // namespace ros2msg
