#pragma once
// A developer round trip of the catalog formats: the JSON catalog "catalog_server.json" of the working
// folder is written as the binary catalog "custom_catalog.bytes" beside it and read back, each step timed on
// the engine's log. Nothing in the client calls it.

namespace QV::Asset::CatalogUtility {

class CatalogLoaderTester {
  public:
    CatalogLoaderTester() = delete;

    // False, with an error line, when a step fails.
    static bool DoSerializeTest();
};

}  // namespace QV::Asset::CatalogUtility
