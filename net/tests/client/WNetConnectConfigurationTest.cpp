/*
 * Checks the values a connect configuration starts with, what it takes from its constructor and
 * the process-wide settings, and how it switches message kinds on and off. The settings are read
 * during construction, so they must be set before the object is made. Message kinds are bits, and
 * the configuration stores the disabled ones, so enabling a kind means clearing its bit.
 */
#include "net/client/WNetConnectConfiguration.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "net/client/WNetClient.h"
#include "net/wire/WNetSettings.h"

namespace {

using QV::WNet::WNetClient;
using QV::WNet::WNetConnectConfiguration;
using QV::WNet::WNetIncomingMessageType;
using QV::WNet::WNetServiceType;
using QV::WNet::WNetSettings;

// Reading through double lets enums, integers and flags share one table. The values are small
// whole numbers, which a double holds exactly, and a flag reads as 1 or 0.
struct DefaultCase {
    const char* field;
    std::function<double(const WNetConnectConfiguration&)> read;
    double expected;
};

TEST(WNetConnectConfigurationTest, StartsWithEveryDefault) {
    const WNetConnectConfiguration c;
    // The 8 for disabled kinds is the bit of DebugMessage, the one kind with a bit that starts
    // disabled in the message-kind test below.
    const DefaultCase cases[] = {
        {"disabledMessageTypes", [](auto& c) { return static_cast<int>(c.DisabledMessageTypes()); }, 8},
        {"serviceType", [](auto& c) { return static_cast<int>(c.ServiceType()); }, 1},
        {"sendBufferCapacity", [](auto& c) { return c.SendBufferCapacity(); }, 8192},
        {"receiveBufferCapacity", [](auto& c) { return c.ReceiveBufferCapacity(); }, 8192},
        {"messagePoolCapacity", [](auto& c) { return c.MessagePoolCapacity(); }, 20},
        {"alreadySendMessageCacheCount", [](auto& c) { return c.AlreadySendMessageCacheCount(); }, 15},
        {"enableSilenceReconnect", [](auto& c) { return c.EnableSilenceReconnect(); }, 1},
        {"autoReconnectCount", [](auto& c) { return c.AutoReconnectCount(); }, 3},
        {"reconnectTimeoutTime", [](auto& c) { return c.ReconnectTimeoutTime(); }, 10},
        {"reconnectBaseInterval", [](auto& c) { return c.ReconnectBaseInterval(); }, 5},
        {"enableHeartBeat", [](auto& c) { return c.EnableHeartBeat(); }, 1},
        {"heartBeatInterval", [](auto& c) { return c.HeartBeatInterval(); }, 30},
        {"maxHeartBeatMissCount", [](auto& c) { return c.MaxHeartBeatMissCount(); }, 3},
        {"enableStatistics", [](auto& c) { return c.EnableStatistics(); }, 0},
        {"connectTimeout", [](auto& c) { return c.ConnectTimeout(); }, 30},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.field);
        EXPECT_EQ(entry.expected, entry.read(c));
    }
    // Text and lists do not fit the numeric table, so they are checked on their own.
    EXPECT_EQ("Default", c.UniqueIdentifier());
    EXPECT_TRUE(WNetConnectConfiguration::DefaultIPAddresses().empty());
    EXPECT_EQ("1.0.0", WNetClient::WNetVersion);
    EXPECT_FALSE(WNetClient::ActiveZeroByteReconnect());
}

TEST(WNetConnectConfigurationTest, TakesItsTypeAndIdentifierAndTheDeploymentKey) {
    const std::string key = "abcdefghijklmnopqrstuvwx";
    // The key is copied into the configuration as it is built. Clearing the settings straight
    // afterwards proves this: c still has the key, while the configuration built later, after the
    // Clear, does not.
    WNetSettings::Set({key});
    const WNetConnectConfiguration c(WNetServiceType::WebsocketService, "RpcService");
    WNetSettings::Clear();

    EXPECT_EQ(WNetServiceType::WebsocketService, c.ServiceType());
    EXPECT_EQ("RpcService", c.UniqueIdentifier());
    EXPECT_EQ(key, c.InitializeExchangeRc4Key());
    EXPECT_EQ("", WNetConnectConfiguration().InitializeExchangeRc4Key());
}

TEST(WNetConnectConfigurationTest, MessageKindsFollowTheDisabledBits) {
    struct Case {
        WNetIncomingMessageType kind;
        bool enabledAtFirst;
    };
    const Case cases[] = {
        {WNetIncomingMessageType::Error, false},  // no bit, so never enabled
        {WNetIncomingMessageType::StatusChange, true},  {WNetIncomingMessageType::Data, true},
        {WNetIncomingMessageType::DebugMessage, false}, {WNetIncomingMessageType::WarningMessage, true},
        {WNetIncomingMessageType::ErrorMessage, true},  {WNetIncomingMessageType::HeartBeatMessage, true},
    };
    // One object is used for all the steps, so each later expectation builds on the changes before
    // it.
    WNetConnectConfiguration c;
    for (const auto& entry : cases) {
        SCOPED_TRACE(static_cast<int>(entry.kind));
        EXPECT_EQ(entry.enabledAtFirst, c.IsMessageTypeEnabled(entry.kind));
    }

    // Enabling clears the DebugMessage bit. Error has no bit to clear or test, so it still counts
    // as disabled afterwards.
    c.EnableMessageType(WNetIncomingMessageType::DebugMessage);
    EXPECT_TRUE(c.IsMessageTypeEnabled(WNetIncomingMessageType::DebugMessage));
    EXPECT_FALSE(c.IsMessageTypeEnabled(WNetIncomingMessageType::Error));

    // A set of kinds is enabled when any of its bits is; enabling clears only the given bits.
    c.SetDisabledMessageTypes(WNetIncomingMessageType::DebugMessage |
                              WNetIncomingMessageType::WarningMessage);
    // Both bits of this set are disabled, so nothing in it is left enabled.
    EXPECT_FALSE(c.IsMessageTypeEnabled(WNetIncomingMessageType::DebugMessage |
                                        WNetIncomingMessageType::WarningMessage));
    // ErrorMessage is not among the disabled bits, and that one is enough for the whole set to
    // count as enabled.
    EXPECT_TRUE(c.IsMessageTypeEnabled(WNetIncomingMessageType::DebugMessage |
                                       WNetIncomingMessageType::ErrorMessage));
    // DebugMessage and WarningMessage were disabled; clearing the second leaves exactly the first.
    c.EnableMessageType(WNetIncomingMessageType::WarningMessage);
    EXPECT_EQ(WNetIncomingMessageType::DebugMessage, c.DisabledMessageTypes());
}

}  // namespace
