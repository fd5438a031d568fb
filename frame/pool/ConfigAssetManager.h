#pragma once
// The facade's display table: display id to asset path, loaded from the packaged
// "artsres/configs/display.json".

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "engine/core/Describe.h"
#include "frame/facade/ManagerCallCapture.h"

namespace QV {

struct ConfigAsset {
    int id = 0;
    std::string path;
};
QV_DESCRIBE(ConfigAsset, id, path)

class ConfigAssetManager : public SingleManager<ConfigAssetManager> {
  public:
    static constexpr std::string_view kName = "ConfigAssetManager";
    static constexpr std::string_view kDisplayPath = "artsres/configs/display.json";

    void Init() override { ManagerCallCapture::Record(kName, "Init", serial_); }
    void Update() override {}
    void Destroy() override {
        ManagerCallCapture::Record(kName, "Destroy", serial_);
        ClearInstance();  // last: it may free this
    }

    // Loads the display file through the installed resource loading and adds its rows (a later row with the
    // same id wins; rows of earlier loads stay unless replaced). Calls back whether or not the file was
    // there, then unloads it.
    void LoadDisplay(std::function<void()> callback);
    // "" when the id is not in the table.
    std::string GetAssetPath(int assetId) const;

  private:
    using Table = std::map<int, ConfigAsset>;
    static void Fill(Table& table, std::string_view json);

    std::shared_ptr<Table> configAssets = std::make_shared<Table>();
    int serial_ = ManagerCallCapture::NextInstanceSerial();  // for the facade's call records
};

}  // namespace QV
