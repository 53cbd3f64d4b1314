#pragma once

#include <string>

#include "core/robot/Pose.h"

namespace sim_host {

// The room both simulators can share, so several simulated scanners mounted on one robot see
// the same walls from their own poses: the ground truth of a merge. Its frame is the robot's
// (base_link): walls at x = -4 and 6 m and y = -3 and 4 m, a round pillar (radius 0.3 m at
// 2.5, 1.5), a cabinet (x -3.5 to -2.5, y 2.5 to 3.5) and the robot's own body (x -0.3 to
// 0.3, y -0.2 to 0.2), which a footprint filter should remove. Everything stands from floor
// to ceiling, so a tilted ray meets it too.
class RobotRoom {
public:
    // "X,Y,Z,ROLL,PITCH,YAW" in metres and degrees; false when it is not six numbers.
    static bool parsePose(const std::string &text, robot::Pose &pose);

    // The distance along the ray at `angle` (radians, in the scanner's own frame) of a scanner
    // mounted at `mount` to the first surface, with its intensity (0 to 255); false when the
    // ray meets nothing.
    static bool cast(const robot::Transform &mount, double angle, double &metres,
                     double &intensity);
};

}  // namespace sim_host
