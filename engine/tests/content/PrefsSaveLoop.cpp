// Saves the preferences file given over and over until killed, one save number after the other from the one
// the file holds, and prints "saved <n>" once save n is in place. With "background" each save goes through
// the preferences' own thread (and is waited for before it is told); with "once" it asks for the next save
// number in the background and returns from main at once, leaving the write to the exit.

#include <unistd.h>

#include <cstdio>
#include <string>
#include <string_view>

#include "engine/content/Prefs.h"
#include "engine/core/Log.h"
#include "engine/tests/content/PrefsSaveLoop.h"

int main(int argc, char** argv) {
    const std::string_view mode = argc == 3 ? argv[2] : "";
    if ((argc != 2 && argc != 3) || (mode != "" && mode != "background" && mode != "once")) {
        std::fprintf(stderr, "usage: prefs_save_loop FILE [background|once]\n");
        return 2;
    }
    engine::Log::SetConsoleEnabled(false);
    engine::Prefs::Open(argv[1]);
    for (int n = engine::Prefs::GetInt(engine::test::kSaveNumberKey) + 1;; ++n) {
        engine::Prefs::SetInt(engine::test::kSaveNumberKey, n);
        engine::Prefs::SetString(engine::test::kSaveTextKey, engine::test::SavedText(n));
        if (mode == "once") {
            engine::Prefs::SaveInBackground();
            return 0;
        }
        if (mode == "background") {
            engine::Prefs::SaveInBackground();
            if (!engine::Prefs::WaitForBackgroundSaves()) return 1;
        } else if (!engine::Prefs::Save()) {
            return 1;
        }
        const std::string line = "saved " + std::to_string(n) + "\n";
        if (::write(1, line.data(), line.size()) != static_cast<ssize_t>(line.size())) return 1;
    }
}
