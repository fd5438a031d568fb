#pragma once
// The static front door to the addressable asset system. For now only the start-up calls, which report on
// the next update as the real ones do; providers, catalog reading and the handle API come with the catalog.

#include <functional>

namespace QV {

class AddressablesManager {
  public:
    AddressablesManager() = delete;

    // Initialises the asset system, then installs the catalog: UpdateCatalog(callback).
    static void Init(std::function<void()> callback);
    // Installs the catalog; the callback fires in the next Update, replacing one not yet fired.
    static void UpdateCatalog(std::function<void()> callback);
    // Delivers what is due: first the catalog callback, taken out before it runs (so one that throws is not
    // fired again). AddressablesUpdate calls this once per frame.
    static void Update();

  private:
    static inline std::function<void()> catalogCallback;  // main thread only
};

}  // namespace QV
