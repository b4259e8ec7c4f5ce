// Every test program keeps the user's settings (QSettings) in a folder of its own,
// made before main and removed at exit: a test never reads the choices of the person
// running it, and what one test program keeps never reaches another.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace {

struct PrivateSettings {
    std::string folder;
    PrivateSettings() {
        char name[] = "/tmp/kalmir-test-settings-XXXXXX";
        if (const char* made = ::mkdtemp(name)) {
            folder = made;
            ::setenv("XDG_CONFIG_HOME", made, 1);
        }
    }
    ~PrivateSettings() {
        std::error_code ignored;
        if (!folder.empty()) std::filesystem::remove_all(folder, ignored);
    }
};

const PrivateSettings private_settings;

}  // namespace
