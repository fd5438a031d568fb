#pragma once
// A developer test panel of the log client: buttons found among its object's children by name.

#include "engine/core/Component.h"
#include "engine/core/Describe.h"

namespace engine {
class Button;
}

namespace QV::Log {

class WLogClientTest : public engine::Component {
  public:
    engine::Button* InitBtn = nullptr;
    engine::Button* SendBtn = nullptr;
    engine::Button* CacheSendBtn = nullptr;
    engine::Button* FlexbieBtn = nullptr;
    engine::Button* SendManyDataBtn = nullptr;
    engine::Button* CloseBtn = nullptr;
    engine::Button* CloseGUILabelBtn = nullptr;
    bool sendManyActive = false;

    // Read by nothing; the panel's "CloseGUILabel" toggles it.
    static inline bool GuiLabelActive = false;

    void OnCreate() override;
    // When sendManyActive: 100 to 999 test records on Send, CacheSend or Flexible at random. Returns how
    // many it sent.
    int SendManyLogData();
};

QV_DESCRIBE(WLogClientTest, sendManyActive)

}  // namespace QV::Log
