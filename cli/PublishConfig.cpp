/*
 * Loads the publish config through PublishFile's parser, handing it a check for listen addresses,
 * and rethrows a parse failure as a usage error.
 */
#include "cli/PublishConfig.h"

#include "cli/CliError.h"
#include "foxglove/ListenAddress.h"

PublishConfig PublishConfig::load(const std::string &path) {
    const auto checkListen = [](const std::string &text) {
        foxglove::ListenAddress address;
        std::string problem;
        // Empty text means the address parsed; otherwise the problem is returned.
        return foxglove::ListenAddress::parse(text, address, problem) ? std::string() : problem;
    };
    try {
        PublishConfig config;
        static_cast<PublishFile &>(config) = PublishFile::load(path, checkListen);
        return config;
    } catch (const PublishFile::Error &e) {
        throw CliError(kExitUsage, e.what());
    }
}
