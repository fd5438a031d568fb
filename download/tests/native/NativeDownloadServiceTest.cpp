// The download notification's factory: an installed one takes Create's place with the owner thread's id,
// and the default, which has no platform to show anything on, takes every operation in any order.

#include "download/native/NativeDownloadService.h"

#include <gtest/gtest.h>

#include <memory>

namespace QVFramework::Download {
namespace {

TEST(NativeDownloadServiceTest, AnInstalledFactoryTakesCreatesPlace) {
    int seenThread = 0;
    NativeDownloadService::SetFactory([&](int threadId) {
        seenThread = threadId;
        return std::unique_ptr<INativeDownloadService>();
    });
    EXPECT_EQ(nullptr, NativeDownloadService::Create(42));
    EXPECT_EQ(42, seenThread);
    NativeDownloadService::SetFactory({});

    const std::unique_ptr<INativeDownloadService> service = NativeDownloadService::Create(42);
    ASSERT_NE(nullptr, service);
    service->SendShowMessage(1, 2, 3);  // before the start: nothing to show
    service->StartDownload();
    service->SendShowMessageEngineThread(1, 2, 3);
    service->ShowSuccess();
    service->Dispose();
    service->Dispose();
    service->StartDownload();  // after disposal the operations still run
}

}  // namespace
}  // namespace QVFramework::Download
