#pragma once

#include <string>
#include <vector>

#include "cli/Command.h"

// `publish [DEVICE...]`: puts every scanner's scans on DDS as a ROS 2 driver would
// (sensor_msgs/LaserScan on its own topic, diagnostic_msgs/DiagnosticArray on /diagnostics
// once a second), reconnecting each scanner by itself, until SIGINT or SIGTERM.
class PublishCommand : public Command {
public:
    explicit PublishCommand(CLI::App &program);
    int run() override;

private:
    std::vector<std::string> devices_;
    std::string topic_;
    std::string frameId_;
    std::string config_;
    bool bestEffort_ = false;
    int domain_ = -1;
    std::string record_;
    bool recordUnfiltered_ = false;
    bool noCompress_ = false;
    bool onlyConfigured_ = false;
    std::string foxglove_;  // [ADDRESS:]PORT of the live view
    double seconds_ = 0;    // 0: until a signal
};
