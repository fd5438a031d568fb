/*
 * Wires a panel's buttons and produces batches of made-up log records. OnCreate finds the buttons
 * and attaches their handlers; the SendMany handler sends nothing itself, it only flips
 * sendManyActive. SendManyLogData reads that flag on each call and, while it is set, spreads one
 * batch over the client's three static send calls.
 */
#include "net/log/WLogClientTest.h"

#include <string>

#include "engine/core/Node.h"
#include "engine/core/Random.h"
#include "engine/ui/Button.h"
#include "frame/util/JsonValue.h"
#include "frame/util/QVUtility.h"
#include "frame/util/QVUtilityJson.h"
#include "net/log/TableEntity.h"
#include "net/log/WLogClient.h"

namespace QV::Log {

namespace {

// Null at any step, be it the node, the child or its component, gives null, so callers test only
// the result.
engine::Button* FindButton(engine::Node* node, const char* name) {
    engine::Node* child = node != nullptr ? node->FindChild(name) : nullptr;
    return child != nullptr ? child->GetComponent<engine::Button>() : nullptr;
}

}  // namespace

void WLogClientTest::OnCreate() {
    engine::Node* node = GetNode();
    InitBtn = FindButton(node, "InitLog");
    SendBtn = FindButton(node, "Send");
    CacheSendBtn = FindButton(node, "CacheSend");
    FlexbieBtn = FindButton(node, "Flexible");
    SendManyDataBtn = FindButton(node, "SendMany");
    CloseBtn = FindButton(node, "Close");
    CloseGUILabelBtn = FindButton(node, "CloseGUILabel");
    for (engine::Button* empty : {SendBtn, CacheSendBtn, FlexbieBtn})
        if (empty != nullptr) empty->onClick.AddListener([] {});
    // The panel's own buttons: they live on its children and go with it.
    if (SendManyDataBtn != nullptr)
        SendManyDataBtn->onClick.AddListener([this] { sendManyActive = !sendManyActive; });
    if (CloseBtn != nullptr) {
        // The node is fetched at click time, and the panel is deactivated, not destroyed, so
        // sendManyActive keeps its value.
        CloseBtn->onClick.AddListener([this] {
            if (engine::Node* own = GetNode()) own->SetActive(false);
        });
    }
    // The flag is static, so the handler captures nothing and all panels share one value.
    if (CloseGUILabelBtn != nullptr)
        CloseGUILabelBtn->onClick.AddListener([] { GuiLabelActive = !GuiLabelActive; });
}

int WLogClientTest::SendManyLogData() {
    if (!sendManyActive) return 0;
    using QVFramework::QVUtility;
    const int count = engine::Random::Range(100, 1000);
    for (int i = 0; i < count; ++i) {
        // The upper bound is exclusive: kind is 1, 2 or 3, and it selects both the payload here
        // and the send call below.
        const int kind = engine::Random::Range(1, 4);
        QVFramework::JsonDictionary map;  // keeps the keys in this order
        if (kind == 1) {
            map.Set("store_id", "2002365");
            map.Set("sense_id", "3002135");
        } else if (kind == 2) {
            map.Set("cost_time", "1635452369854213");
            map.Set("is_skipped", "Yes");
        } else {
            map.Set("name", "battle");
            map.Set("error", "testfunc3");
        }
        BIDataEntity record;
        record.event_code = "2100210012";
        record.event_type = "event";
        record.event_name = "buy_package";
        record.game_cd = "1004";
        record.create_ts = std::to_string(QVUtility::GetGameTime(QVUtility::TicksType::NS));
        // The map becomes JSON text inside event_value, and ToJson then serialises the whole
        // record around it; for kind 1 that text holds store_id, then sense_id.
        record.event_value = QVUtility::Json::ToJson(map);
        std::string json = record.ToJson();
        if (kind == 1)
            WLogClient::SendEvent(std::move(json));
        else if (kind == 2)
            WLogClient::SendCacheEvent(std::move(json));
        else
            WLogClient::SendFlexibleEvent(std::move(json));
    }
    return count;
}

}  // namespace QV::Log
