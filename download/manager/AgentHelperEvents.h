#pragma once
// The four event lists an agent helper keeps, with the raising done as the agent expects it: a chunk is its
// length event, then its bytes event, each record pooled around its handlers. A helper implements the
// interface's add and remove operations over these.

#include <cstdint>
#include <span>
#include <string>

#include "download/manager/EventHandlerList.h"
#include "download/manager/IDownloadAgentHelper.h"
#include "download/manager/PooledRecord.h"

namespace QVFramework::Download {

class AgentHelperEvents {
  public:
    EventHandlerList<IDownloadAgentHelper&, const DownloadAgentHelperUpdateBytesEventArgs&> updateBytes;
    EventHandlerList<IDownloadAgentHelper&, const DownloadAgentHelperUpdateLengthEventArgs&> updateLength;
    EventHandlerList<IDownloadAgentHelper&, const DownloadAgentHelperCompleteEventArgs&> complete;
    EventHandlerList<IDownloadAgentHelper&, const DownloadAgentHelperErrorEventArgs&> error;

    // The first `length` bytes of the buffer: its length event, then its bytes event.
    void RaiseChunk(IDownloadAgentHelper& sender, std::span<const uint8_t> buffer, int32_t length) const {
        RaiseUpdateLength(sender, length);
        RaiseUpdateBytes(sender, buffer, length);
    }
    // The halves of a chunk, for a helper that checks between them that its request still runs.
    void RaiseUpdateLength(IDownloadAgentHelper& sender, int32_t length) const {
        const PooledRecord<DownloadAgentHelperUpdateLengthEventArgs> e(
            DownloadAgentHelperUpdateLengthEventArgs::Create(length));
        updateLength.Invoke(sender, *e);
    }
    void RaiseUpdateBytes(IDownloadAgentHelper& sender, std::span<const uint8_t> buffer,
                          int32_t length) const {
        const PooledRecord<DownloadAgentHelperUpdateBytesEventArgs> e(
            DownloadAgentHelperUpdateBytesEventArgs::Create(buffer, 0, length));
        updateBytes.Invoke(sender, *e);
    }
    void RaiseComplete(IDownloadAgentHelper& sender, int64_t length) const {
        const PooledRecord<DownloadAgentHelperCompleteEventArgs> e(
            DownloadAgentHelperCompleteEventArgs::Create(length));
        complete.Invoke(sender, *e);
    }
    void RaiseError(IDownloadAgentHelper& sender, bool deleteDownloading, const std::string& message,
                    int32_t code, int32_t errorLength) const {
        const PooledRecord<DownloadAgentHelperErrorEventArgs> e(
            DownloadAgentHelperErrorEventArgs::Create(deleteDownloading, message, code, errorLength));
        error.Invoke(sender, *e);
    }
};

// An IDownloadAgentHelper whose event operations are those lists; the rest is the derived helper's.
class EventedAgentHelper : public IDownloadAgentHelper {
  public:
    void AddDownloadAgentHelperUpdateBytes(UpdateBytesHandler h) override {
        events_.updateBytes.Add(std::move(h));
    }
    void RemoveDownloadAgentHelperUpdateBytes(const UpdateBytesHandler& h) override {
        events_.updateBytes.Remove(h);
    }
    void AddDownloadAgentHelperUpdateLength(UpdateLengthHandler h) override {
        events_.updateLength.Add(std::move(h));
    }
    void RemoveDownloadAgentHelperUpdateLength(const UpdateLengthHandler& h) override {
        events_.updateLength.Remove(h);
    }
    void AddDownloadAgentHelperComplete(CompleteHandler h) override { events_.complete.Add(std::move(h)); }
    void RemoveDownloadAgentHelperComplete(const CompleteHandler& h) override { events_.complete.Remove(h); }
    void AddDownloadAgentHelperError(ErrorHandler h) override { events_.error.Add(std::move(h)); }
    void RemoveDownloadAgentHelperError(const ErrorHandler& h) override { events_.error.Remove(h); }

  protected:
    const AgentHelperEvents& Events() const { return events_; }

  private:
    AgentHelperEvents events_;
};

}  // namespace QVFramework::Download
