// What a start of the program asks for: pictures to open, a "quillora:" URL, a desktop shortcut
// ("Take Photo", "Load Photo"). Read from the command line, and passed from a second start to
// the running one as text lines.
#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>
#include <vector>

namespace app {

struct LaunchRequest {
    enum class Kind { File, Url, Shortcut };
    Kind kind = Kind::File;
    QString value;  // an absolute path, a URL, or a shortcut type

    bool operator==(const LaunchRequest&) const = default;
    // "file<TAB>/abs/path", "url<TAB>quillora:...", "shortcut<TAB>Take Photo".
    QString toLine() const;
    static std::optional<LaunchRequest> fromLine(const QString& line);
};

// The shortcut types the desktop file's actions send.
inline const QString kShortcutTakePhoto = QStringLiteral("Take Photo");
inline const QString kShortcutLoadPhoto = QStringLiteral("Load Photo");
// The URL scheme the program answers to: the product name in lower case.
inline const QString kUrlScheme = QStringLiteral("quillora");

// An argument that opens nothing, and why.
struct IgnoredArgument {
    QString argument;
    QString reason;
    bool operator==(const IgnoredArgument&) const = default;
};

struct CommandLine {
    std::vector<LaunchRequest> requests;
    std::vector<IgnoredArgument> ignored;  // unknown options, URLs of other schemes
    bool help = false;
};

// Reads the arguments after the program name: "--shortcut=TYPE" (or "--shortcut TYPE"), file
// paths (made absolute against `workingDirectory`) and URLs. Only "quillora:" is a URL of ours;
// an existing file is a file whatever its name holds ("note:1.jpg"), a file URL becomes its
// path, a URL of another scheme ("https://...") is ignored with the reason, and anything else is
// a path (whose opening then says why it cannot be opened when it is not there).
CommandLine parseCommandLine(const QStringList& arguments, const QString& workingDirectory);

// Without a display server (no DISPLAY, no WAYLAND_DISPLAY) and no QT_QPA_PLATFORM chosen, the
// one-line message saying so and how to start under Xvfb; empty when a display is there.
QString missingDisplayMessage();

}  // namespace app
