#include "platform/bridge/QVGameActivityService.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/native/NativeException.h"
#include "platform/tests/PlatformTestWorld.h"

namespace QV::NativeCore {
namespace {

class QVGameActivityServiceTest : public test::PlatformTestWorld {};

TEST_F(QVGameActivityServiceTest, HandlersKeepTheFirstOfANameAndThePluginGoesWithItsLast) {
    QVGameActivityService* service = QVGameActivityService::Instance();
    ASSERT_NE(nullptr, service);
    EXPECT_EQ(service, QVGameActivityService::Instance());
    EXPECT_EQ("QVGameActivityService", service->GetNode()->Name());
    EXPECT_TRUE(service->GetNode()->SurvivesSceneLoads());

    std::vector<std::string> seen;
    // Both handlers use the same code and name, and the later one is dropped: calling "open" with
    // "x" records just "first x". They hold seen by reference, so they are removed before the test
    // ends.
    service->AddNativeMessageHandle(10006, "open",
                                    [&](const std::string& t) { seen.push_back("first " + t); });
    service->AddNativeMessageHandle(10006, "open",
                                    [&](const std::string& t) { seen.push_back("second " + t); });
    service->AddNativeMessageHandle(10006, "close",
                                    [&](const std::string& t) { seen.push_back("close " + t); });
    const auto* handlers = service->FindMessageHandler(10006);
    ASSERT_NE(nullptr, handlers);
    (*handlers->TryGet("open"))("x");
    EXPECT_EQ((std::vector<std::string>{"first x"}), seen);
    EXPECT_EQ(nullptr, handlers->TryGet("missing"));

    service->RemoveNativeMessageHandle(10006, "open");
    ASSERT_NE(nullptr, service->FindMessageHandler(10006));
    // An unknown name and an unknown code are both ignored; "close" still keeps the entry for
    // 10006 until the next line but one.
    service->RemoveNativeMessageHandle(10006, "absent");
    service->RemoveNativeMessageHandle(11002, "open");
    service->RemoveNativeMessageHandle(10006, "close");
    EXPECT_EQ(nullptr, service->FindMessageHandler(10006));
}

TEST_F(QVGameActivityServiceTest, CallNativeMethodCallsTheActivityAndPassesItsExceptions) {
    QVGameActivityService* service = QVGameActivityService::Instance();
    service->CallNativeMethod("setConfigUrl", {"{\"a\":1}"});
    const auto calls = StandIn().CallsOf("setConfigUrl");
    ASSERT_EQ(1u, calls.size());
    EXPECT_EQ("{\"a\":1}", calls[0].Text(0));
    EXPECT_THROW(service->CallNativeMethod("noSuchMethod"), engine::NativeException);
    engine::Destroy(service->GetNode());
    RunFrame();
    QVGameActivityService* again = QVGameActivityService::Instance();
    EXPECT_NE(nullptr, again);
    EXPECT_EQ(nullptr, again->FindMessageHandler(10006));
}

}  // namespace
}  // namespace QV::NativeCore
