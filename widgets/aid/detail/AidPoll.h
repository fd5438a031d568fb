#pragma once
// Polls the live, started aids of one type once per frame, at the start of the frame, in one tight loop per
// type. The frame loop's per-component dispatch is fast over runs of one type but breaks its run at each
// change of type, and on a page the polling aids of several kinds alternate (one of each per list cell): over
// 5,000 such aids the dispatch cost more than the polls. An aid is polled first when it starts (where its
// first update would run) and then at the start of every frame while it is live.
//
// An aid derives from PolledAid<Aid, Base> and defines `void Poll()`. Main thread only.

#include <cstddef>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Log.h"
#include "engine/core/Node.h"
#include "engine/core/Player.h"

namespace QV::NR::detail {

template <typename Aid>
class AidPoll final : public engine::PlayerService {
  public:
    // The current frame loop's poll of this type.
    static std::shared_ptr<AidPoll> OfCurrentPlayer() {
        engine::Player* player = engine::Player::Current();
        return player != nullptr ? player->Service<AidPoll>() : nullptr;
    }

    void Join(Aid* aid) {
        aid->pollSlot_ = aids_.size();
        aids_.push_back(aid);
    }
    void Leave(Aid* aid) {
        aids_[aid->pollSlot_] = nullptr;
        ++holes_;
    }

    void BeginFrame() override {
        ++depth_;
        // By index, read each time: a poll may make or destroy aids (a provider run by script).
        for (size_t i = 0; i < aids_.size(); ++i) {
            Aid* aid = aids_[i];
            if (aid != nullptr) Guard(aid);
        }
        --depth_;
        if (depth_ == 0 && holes_ * 4 > aids_.size()) Compact();
    }

    // One poll, an exception logged as the frame loop logs one out of a moment.
    static void Guard(Aid* aid) {
        try {
            aid->Poll();
        } catch (const std::exception& e) {
            engine::Log::Write(engine::LogType::Exception, std::string("Exception: ") + e.what(),
                               aid->GetNode());
        }
    }

  private:
    void Compact() {
        size_t kept = 0;
        for (Aid* aid : aids_) {
            if (aid == nullptr) continue;
            aid->pollSlot_ = kept;
            aids_[kept++] = aid;
        }
        aids_.resize(kept);
        holes_ = 0;
    }

    std::vector<Aid*> aids_;  // in the order they joined; null where one left
    size_t holes_ = 0;
    int depth_ = 0;
};

// In its type's poll while started and live; Self::Poll runs when the aid starts and at the start of each
// frame after.
template <typename Self, typename Base>
class PolledAid : public Base {
  public:
    void OnEnable() override {
        if (this->HasStarted()) Join();  // before the first start, OnStart joins
    }
    void OnDisable() override {
        if (poll_) poll_->Leave(static_cast<Self*>(this));
        poll_.reset();
    }
    void OnStart() override {
        Join();
        AidPoll<Self>::Guard(static_cast<Self*>(this));
    }

  private:
    void Join() {
        poll_ = AidPoll<Self>::OfCurrentPlayer();
        if (poll_) poll_->Join(static_cast<Self*>(this));
    }

    friend class AidPoll<Self>;
    std::shared_ptr<AidPoll<Self>> poll_;
    size_t pollSlot_ = 0;
};

}  // namespace QV::NR::detail
