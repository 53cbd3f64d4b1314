#include <gtest/gtest.h>

#include "sdk/tavi/discovery/DeviceInfo.h"
#include "sdk/tavi/transport/NetworkLocation.h"

using namespace tavi_sdk;

namespace {

// A location of another kind that still looks like a network location.
class TunnelLocation : public NetworkLocation {
public:
    using NetworkLocation::NetworkLocation;
    std::unique_ptr<Location> clone() const override {
        return std::make_unique<TunnelLocation>(*this);
    }
};

TEST(DeviceInfo, KeepsOnlyNetworkLocationsAndComparesThemAlone) {
    const NetworkLocation here(0x0100000A, 0x3F08);
    const NetworkLocation otherPort(0x0100000A, 0x4008);
    const TunnelLocation tunnel(0x0100000A, 0x3F08);

    DeviceInfo a("Alpha", &here);
    a.properties()["model"] = "TAVI-S1";
    const DeviceInfo b("Beta", &here);
    EXPECT_TRUE(a == b);  // names and properties do not count
    EXPECT_FALSE(a == DeviceInfo("Alpha", &otherPort));

    const DeviceInfo viaTunnel("Alpha", &tunnel);
    EXPECT_EQ(viaTunnel.location(), nullptr);
    EXPECT_FALSE(viaTunnel == DeviceInfo("Alpha", nullptr));  // no location equals nothing

    DeviceInfo copy(a);
    ASSERT_NE(copy.location(), nullptr);
    EXPECT_NE(copy.location(), a.location());  // its own clone
    copy.properties()["model"] = "changed";
    EXPECT_EQ(a.properties().at("model"), "TAVI-S1");
    EXPECT_EQ(copy.name(), "Alpha");
    EXPECT_TRUE(copy == a);
}

}  // namespace
