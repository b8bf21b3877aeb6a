#pragma once
// The fixture of the HiSLIP end-to-end tests: the transport test world with
// the real device manager, and the raw HiSLIP peer of the HiSLIP tests.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "HiSlipTestSupport.h"
#include "Platform/QvPlatformSocket.h"
#include "TestHost.h"
#include "TransportTestWorld.h"

namespace QvHiSlipTest {

inline std::string LocalHostName()
{
    std::string host;
    EXPECT_TRUE(QvPlatform::GetLocalHostName(host));
    return host;
}

class HiSlipEndToEnd : public ::testing::Test {
protected:
    void StartWorld(QvTest::TransportWorldOptions options)
    {
        QvTest::TestHost::Installed().Take();
        world = std::make_unique<QvTest::TransportTestWorld>(options);
        ASSERT_TRUE(world->Start());
    }
    void TearDown() override
    {
        world.reset();
        for (const QvTest::Report& r : QvTest::TestHost::Installed().Take()) {
            if (std::find(expectedReports.begin(), expectedReports.end(), r.message) == expectedReports.end()) {
                ADD_FAILURE() << "report: " << r.condition << " / " << r.function << " / " << r.message;
            }
        }
    }

    std::unique_ptr<QvTest::TransportTestWorld> world;
    std::vector<std::string> expectedReports;  // the reports a test may expect
};

}  // namespace QvHiSlipTest
