// Saves the preferences file given over and over until killed, one save number after the other from the one
// the file holds, and prints "saved <n>" once save n is in place.

#include <unistd.h>

#include <cstdio>
#include <string>

#include "engine/content/Prefs.h"
#include "engine/core/Log.h"
#include "engine/tests/content/PrefsSaveLoop.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: prefs_save_loop FILE\n");
        return 2;
    }
    engine::Log::SetConsoleEnabled(false);
    engine::Prefs::Open(argv[1]);
    for (int n = engine::Prefs::GetInt(engine::test::kSaveNumberKey) + 1;; ++n) {
        engine::Prefs::SetInt(engine::test::kSaveNumberKey, n);
        engine::Prefs::SetString(engine::test::kSaveTextKey, engine::test::SavedText(n));
        if (!engine::Prefs::Save()) return 1;
        const std::string line = "saved " + std::to_string(n) + "\n";
        if (::write(1, line.data(), line.size()) != static_cast<ssize_t>(line.size())) return 1;
    }
}
