// Cell thumbnails: a 128 x 128 PNG named after the cell in the given folder, the camera left as it was, and
// cell names that would leave the folder refused.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/core/Log.h"
#include "engine/core/Node.h"
#include "engine/core/Player.h"
#include "engine/render/Rendering.h"
#include "map/streaming/ThumbCameraController.h"
#include "tools/testsupport/TempFolder.h"

namespace Velvane::StreamingMap::test {
namespace {

namespace fs = std::filesystem;

// Width and height from a PNG's header chunk.
std::pair<int, int> PngSize(const fs::path& file) {
    // Binary mode keeps the bytes unchanged on platforms that translate line ends. A file that
    // cannot be opened reads as empty and ends in the {0, 0} below.
    std::ifstream in(file, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The height occupies bytes 20 to 23, so 24 bytes are the least that can be read. The
    // signature's letters start at byte 1.
    if (bytes.size() < 24 || bytes.compare(1, 3, "PNG") != 0) return {0, 0};
    // PNG stores numbers with the highest byte first. The casts matter where char is signed: 128
    // is stored as 0, 0, 0, 128, and the last byte would otherwise turn negative.
    auto be = [&](size_t at) {
        return (static_cast<unsigned char>(bytes[at]) << 24) |
               (static_cast<unsigned char>(bytes[at + 1]) << 16) |
               (static_cast<unsigned char>(bytes[at + 2]) << 8) | static_cast<unsigned char>(bytes[at + 3]);
    };
    return {be(16), be(20)};
}

class ThumbCameraTest : public testing::Test {
  protected:
    void SetUp() override {
        engine::Log::SetConsoleEnabled(false);
        auto* node = engine::Node::Create("Thumbs");
        camera = node->AddComponent<engine::Camera>();
        camera->SetAspect(1.5f);
        camera->SetTargetTexture(&previous);
        thumbs = node->AddComponent<ThumbCameraController>();
    }
    engine::Player player;
    engine::LogCapture log;
    testsupport::TempFolder folder;
    engine::RenderTexture previous{64, 64, 0};
    engine::Camera* camera = nullptr;
    ThumbCameraController* thumbs = nullptr;
};

TEST_F(ThumbCameraTest, AThumbnailIsWrittenAndTheCameraRestored) {
    const fs::path out = folder.Path() / "thumbs" / "raid";
    // Neither thumbs nor raid exists yet, so generating the image must also create the folders.
    ASSERT_TRUE(thumbs->GenerateThumbImage(out.string(), "cell_3_4", 20.0f));
    EXPECT_EQ(std::make_pair(128, 128), PngSize(out / "cell_3_4_thumbIcon.png"));
    EXPECT_EQ(1.5f, camera->Aspect());
    EXPECT_EQ(&previous, camera->TargetTexture());
    // Unlike the aspect and the target, the orthographic size is not put back: it keeps the 20
    // passed in.
    EXPECT_EQ(20.0f, camera->OrthographicSize());
}

TEST_F(ThumbCameraTest, NamesThatLeaveTheFolderAreRefused) {
    // Covers both kinds of separator, the bare parent folder and an empty name. The log is cleared
    // for each, so one name's message cannot satisfy the check for another.
    for (const std::string name : {"../up", "a/b", "a\\b", "..", ""}) {
        log.Clear();
        EXPECT_FALSE(thumbs->GenerateThumbImage(folder.Path().string(), name, 10.0f)) << name;
        EXPECT_TRUE(log.Contains("[ThumbCameraController] refused cell name")) << name;
    }
    EXPECT_TRUE(fs::is_empty(folder.Path()));
    // The place "../up" would have led to, which the check of the folder itself cannot see.
    EXPECT_FALSE(fs::exists(folder.Path().parent_path() / "up_thumbIcon.png"));
}

}  // namespace
}  // namespace Velvane::StreamingMap::test
