// Scripts load a picture through the chain of settings, read its size and release it.

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "binding/LuaEnv.h"
#include "binding/LuaRef.h"
#include "engine/content/Application.h"
#include "engine/content/PackageSettings.h"
#include "engine/core/Log.h"
#include "engine/core/Player.h"
#include "engine/render/Texture.h"
#include "engine/web/WebRequestWorker.h"
#include "frame/tests/RunScript.h"
#include "frame/wrap_Frame.h"
#include "tools/testsupport/LocalHttpServer.h"
#include "tools/testsupport/TempFolder.h"
#include "widgets/image/DownLoadImageFromUrl.h"
#include "widgets/wrap_Widgets.h"

namespace QV::test {
namespace {

// Runs the script in pieces with frames between them. The loader, its results and the picture are
// script globals because the later pieces read them; D is local to the first piece, so the last
// one spells out the class name.
TEST(DownLoadImageFromUrlBindingTest, ScriptsChainTheSettingsLoadAPictureAndReleaseIt) {
    engine::Log::SetConsoleEnabled(false);
    testsupport::TempFolder data;
    ASSERT_TRUE(engine::Application::Configure(data.Path() / "package", data.Path() / "data",
                                               engine::PackageSettings{}));
    engine::Player player;
    testsupport::LocalHttpServer server([](const testsupport::HttpExchange&) {
        // Width and height differ, so a script that got them swapped would read "3x7".
        engine::Texture picture(7, 3);
        return testsupport::HttpReply{200, {}, picture.EncodeToPNG()};
    });
    // Declared last and so destroyed first, which ends the script functions held as callbacks
    // before the server and the player go.
    binding::LuaEnv env;
    RegisterFrameScriptClasses(env);
    RegisterWidgetsScriptClasses(env);
    // The server's address is known only at run time, so it is handed to the script as a global.
    env.Global().Set("address", server.Url("/badge.png"));
    // Every setting returns the loader, which is what lets the calls be chained. Status 2 arrives
    // inside StartLoad, so it can be asserted at once, and so can the failure of the loader
    // without an address. The picture itself needs frames and is awaited below.
    RunScript(env, R"(
        local D = QV.UIFramework.DownLoadImageFromUrl
        assert(D.CreateMD5("https://cdn.example.org/p/1.png") == "6AB15347AE558C98C68D68DC278112B1")
        statuses, size, failure = {}, nil, nil
        loader = D.Get():Load(address):SetCached(true)
            :WithDownloadStatusAction(function(s) statuses[#statuses + 1] = s end)
            :WithLoadedAction(function(t) size = t.width .. "x" .. t.height; picture = t end)
            :WithErrorAction(function(m) failure = m end)
        loader:StartLoad()
        assert(statuses[1] == 2 and loader.uniqueHash == D.CreateMD5(loader.url))
        bad = D.Get():WithErrorAction(function(m) failure = m end)
        bad:StartLoad()
        assert(failure == "Url has not been set. Use 'Load' funtion to set image url.")
    )");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    auto loaded = [&] {
        // The size is nil until the picture arrives, so the script turns it into a boolean that
        // C++ can read.
        RunScript(env, "done = size ~= nil");
        return env.Global().Get<bool>("done");
    };
    // Running out of time also ends the loop; the first assertion of the next script then fails on
    // the missing size.
    while (!loaded() && std::chrono::steady_clock::now() < deadline) {
        engine::WebRequestWorker::Of(player)->WaitForFinished(std::chrono::milliseconds(200));
        player.RunFrame(1.0 / 60.0);
    }
    // No further frames run before this piece, since the loader's object goes half a second after
    // it finishes and its fields are read here. ClearCache gives back the one reference this load
    // took.
    RunScript(env, R"(
        assert(size == "7x3", size)
        assert(picture.name == loader.uniqueHash)
        QV.UIFramework.DownLoadImageFromUrl.ClearCache(loader.url)
        QV.UIFramework.DownLoadImageFromUrl.ClearAllCachedFiles()
    )");
    // Clearing the files removes the cache folder itself, not just what is in it.
    EXPECT_FALSE(std::filesystem::exists(UIFramework::DownLoadImageFromUrl::FilePath()));
}

}  // namespace
}  // namespace QV::test
