/*
 * Answers the command line before Qt starts. answer_command_line scans the arguments in order. The
 * first --help or --version prints its text and yields 0. A --lang without ru or en, or an unknown
 * argument, yields 2 with a message on stderr. Single-dash options are passed over for
 * QApplication to take. display_present checks whether the chosen Qt platform needs a display and,
 * if it does, whether that display's variable is set.
 */
#include "command_line.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

const char* usage =
    "Usage: kalmir-monitor [--help] [--version] [--lang ru|en]\n"
    "Service monitor for the KALMIR KSI flow meter (Modbus RTU over a USB-RS-485\n"
    "adapter, Modbus TCP through a gateway, or RTU over TCP through a serial\n"
    "server). Opens the monitor's window.\n"
    "\n"
    "  -h, --help     show this text and exit\n"
    "  -v, --version  show the program's version and exit\n"
    "  --lang en      the window in English for this run; --lang ru in Russian\n"
    "                 (the default whatever the locale; the choice kept by\n"
    "                 \"Язык / Language\" under \"Ещё\" holds without it)\n"
    "\n"
    "Environment: KALMIR_EXTRA_PORTS, colon-separated serial ports offered beside\n"
    "/dev/ttyUSB*. Settings are kept in ~/.config/kalmir/kalmir-monitor.conf; see\n"
    "kalmir-monitor(1).\n";

// A variable set to the empty string counts as unset.
bool set(const char* name) {
    const char* value = std::getenv(name);
    return value && *value;
}

}  // namespace

std::optional<int> answer_command_line(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (!std::strcmp(arg, "--help") || !std::strcmp(arg, "-h")) {
            std::fputs(usage, stdout);
            return 0;
        }
        if (!std::strcmp(arg, "--version") || !std::strcmp(arg, "-v")) {
            std::printf("kalmir-monitor %s\n", KALMIR_VERSION);
            return 0;
        }
        if (!std::strcmp(arg, "--lang")) {
            // A --lang given as the last argument takes "" and is refused. The value is only
            // checked here; start_language reads it later.
            const char* name = i + 1 < argc ? argv[++i] : "";
            if (std::strcmp(name, "ru") && std::strcmp(name, "en")) {
                std::fprintf(stderr, "kalmir-monitor: --lang takes ru or en\n");
                return 2;
            }
            continue;
        }
        // Qt's own options (-platform offscreen, -style fusion ...) go on to Qt
        if (arg[0] == '-' && arg[1] != '-' && arg[1] != '\0') {
            // A following word not starting with '-' is taken as the option's value. So "-platform
            // offscreen" skips both words, while "-style -h" skips only "-style" and then answers
            // with the help.
            if (i + 1 < argc && argv[i + 1][0] != '-') ++i;
            continue;
        }
        std::fprintf(stderr, "kalmir-monitor: unknown argument '%s' (see kalmir-monitor --help)\n",
                     arg);
        return 2;
    }
    return std::nullopt;
}

bool display_present(int argc, char** argv) {
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    // A -platform on the command line wins over QT_QPA_PLATFORM, and the last one wins. A
    // -platform given as the last argument has no value and is ignored.
    for (int i = 1; i + 1 < argc; ++i)
        if (!std::strcmp(argv[i], "-platform")) platform = argv[i + 1];
    const std::string name = platform ? platform : "";
    // without a platform named Qt picks X11 or Wayland by the session: either display will do
    const bool x11 = name.empty() || name.rfind("xcb", 0) == 0;
    const bool wayland = name.empty() || name.rfind("wayland", 0) == 0;
    if (!x11 && !wayland) return true;  // offscreen, vnc ...: no display needed
    if ((x11 && set("DISPLAY")) || (wayland && set("WAYLAND_DISPLAY"))) return true;
    const char* unset = x11 && wayland ? "neither DISPLAY nor WAYLAND_DISPLAY is set"
                        : x11          ? "DISPLAY is not set"
                                       : "WAYLAND_DISPLAY is not set";
    std::fprintf(stderr,
                 "kalmir-monitor: no display to open the window on (%s): start it in a desktop "
                 "session, or over ssh with ssh -X\n",
                 unset);
    return false;
}
