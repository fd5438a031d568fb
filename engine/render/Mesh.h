#pragma once
// Meshes as assets (stored as the asset type "mesh"; the stand-in keeps a stored one's bytes and draws
// nothing) and the mesh filter that names the mesh a node's renderer draws. Main thread only.

#include <string>
#include <tuple>

#include "engine/core/Asset.h"
#include "engine/core/Component.h"
#include "engine/core/Describe.h"
#include "engine/core/Object.h"

namespace engine {

class Mesh : public Asset {
  public:
    static constexpr const char* kTypeName = "mesh";
    explicit Mesh(std::string name, std::string bytes = {})
        : Asset(std::move(name), kTypeName, std::move(bytes)) {}
};

class MeshFilter final : public Component {
  public:
    // Null when none is set or it was unloaded; the filter does not own it.
    Mesh* SharedMesh() const { return sharedMesh_.Get(); }
    void SetSharedMesh(Mesh* mesh) { sharedMesh_ = mesh; }

  private:
    QV_DESCRIBE_FRIEND(MeshFilter)
    Ref<Mesh> sharedMesh_;
};

// Templates name the mesh as an asset: "sharedMesh": {"asset": name}.
constexpr auto qvDescribeFields(MeshFilter*) {
    return std::make_tuple(MakeField("sharedMesh", &MeshFilter::sharedMesh_));
}
constexpr const char* qvDescribeName(MeshFilter*) {
    return "MeshFilter";
}

}  // namespace engine
