#pragma once
// A target of QualityManager: what each device performance level means for the engine.

namespace QV {

class IQualitySettings {
  public:
    virtual ~IQualitySettings() = default;
    virtual void LowQualitySetting() = 0;
    virtual void MiddleQualitySetting() = 0;
    virtual void HighQualitySetting() = 0;
    virtual void SuperQualitySetting() = 0;
};

}  // namespace QV
