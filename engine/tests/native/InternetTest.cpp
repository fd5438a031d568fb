/*
 * Checks that reachability is one setting shared by all threads: it starts as the local network,
 * and a value set on the test's thread is read back on another.
 */
#include "engine/native/Internet.h"

#include <gtest/gtest.h>

#include <thread>

namespace engine {
namespace {

TEST(InternetTest, ReportsTheLocalNetworkUntilSetAndThenWhatWasSetOnAnyThread) {
    EXPECT_EQ(InternetReachability::LocalAreaNetwork, Internet::Reachability());
    // The numbers are what records and scripts carry.
    EXPECT_EQ(0, static_cast<int>(InternetReachability::NotReachable));
    EXPECT_EQ(1, static_cast<int>(InternetReachability::CarrierData));
    EXPECT_EQ(2, static_cast<int>(InternetReachability::LocalAreaNetwork));

    Internet::SetReachability(InternetReachability::CarrierData);
    InternetReachability seen = InternetReachability::NotReachable;
    // Joining first makes the thread's write to seen visible and finished before it is compared.
    std::thread([&] { seen = Internet::Reachability(); }).join();
    EXPECT_EQ(InternetReachability::CarrierData, seen);
    Internet::SetReachability(InternetReachability::NotReachable);
    EXPECT_EQ(InternetReachability::NotReachable, Internet::Reachability());
    // Puts the starting value back, since the setting outlives the test and the first check
    // depends on it.
    Internet::SetReachability(InternetReachability::LocalAreaNetwork);
}

}  // namespace
}  // namespace engine
