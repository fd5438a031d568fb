/*
 * Checks what the two message types keep and what they clear when one object is used again. An
 * outgoing message holds on to its buffer and tracks the used part separately. An incoming message
 * drops all that belongs to the frame but keeps what describes the connection.
 */
#include "net/wire/WNetOutgoingMessage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "net/wire/WNetIncomingMessage.h"

namespace {

using QV::WNet::WNetConnectStatus;
using QV::WNet::WNetIncomingMessageType;
using QV::WNet::Impl::WNetIncomingMessage;
using QV::WNet::Impl::WNetOutgoingMessage;
using Bytes = std::vector<std::uint8_t>;

Bytes ToBytes(std::string_view s) {
    return {s.begin(), s.end()};
}

TEST(WNetOutgoingMessageTest, ShorterPayloadKeepsTheBufferAndZeroesItsTail) {
    WNetOutgoingMessage m;
    m.Encode(3, 4, ToBytes("abcdef"));
    m.Encode(5, 6, ToBytes("xy"));
    EXPECT_EQ(5, m.Group());
    EXPECT_EQ(6, m.Cmd());
    EXPECT_EQ(2, m.PackDataLength());
    // Two bytes are in use and four are zeroed remains of the first payload, so a reader must go
    // by PackDataLength and not by the size of Data.
    EXPECT_EQ((Bytes{'x', 'y', 0, 0, 0, 0}), m.Data());

    m.SetSeq(9);
    m.Reset();
    EXPECT_EQ(0, m.Group());
    EXPECT_EQ(0u, m.Seq());
    EXPECT_EQ(0, m.PackDataLength());
    EXPECT_EQ(6u, m.Data().size());  // kept for reuse
    // An empty payload still wipes the kept buffer over its full length.
    m.Encode(1, 1, {});
    EXPECT_EQ((Bytes(6, 0)), m.Data());
}

TEST(WNetIncomingMessageTest, ResetClearsTheFrameAndKeepsThePeer) {
    WNetIncomingMessage m(WNetIncomingMessageType::Data);
    EXPECT_EQ(0, m.ErrorCode());
    m.SetErrorCode(20003);
    m.SetErrorMsg("Server disconnect.");
    m.SetBuffer(ToBytes("body"));
    m.SetGroup(2);
    m.SetCMD(3);
    m.SetSeq(4);
    m.SetVersion(1);
    m.SetIsCompress(true);
    m.SetServerAddress("127.0.0.1");
    m.SetPort(9000);
    m.SetConnectStatus(WNetConnectStatus::Connected);

    m.Reset();
    // Reset ends in the Error type with code -1, whereas a new Data message starts at 0.
    EXPECT_EQ(WNetIncomingMessageType::Error, m.MessageType());
    EXPECT_EQ(-1, m.ErrorCode());
    EXPECT_EQ("", m.ErrorMsg());
    EXPECT_TRUE(m.Data().empty());
    EXPECT_EQ(0, m.Group());
    EXPECT_EQ(0, m.CMD());
    EXPECT_EQ(0u, m.Seq());
    EXPECT_EQ(0, m.Version());
    EXPECT_FALSE(m.IsCompress());
    EXPECT_EQ("127.0.0.1", m.ServerAddress());
    EXPECT_EQ(9000, m.Port());
    EXPECT_EQ(WNetConnectStatus::Connected, m.ConnectStatus());
}

}  // namespace
