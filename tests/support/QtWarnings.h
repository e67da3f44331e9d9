// Screen tests fail on any Qt warning printed while screens are drawn: a message handler that
// turns each warning into a failure of the running test. The offscreen platform's notes on what
// it cannot do for a window ("This plugin does not support raise()") are not warnings of ours.
#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <cstring>

#include <gtest/gtest.h>

namespace quillora_test {

inline bool isPlatformNote(const char* message) {
    return std::strncmp(message, "This plugin does not support", 28) == 0;
}

namespace detail {
inline QtMessageHandler& previousHandler() {
    static QtMessageHandler previous = nullptr;
    return previous;
}
inline void strictHandler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (QtMessageHandler previous = previousHandler()) previous(type, context, message);
    if (type == QtDebugMsg || type == QtInfoMsg) return;
    const QByteArray text = message.toLocal8Bit();
    if (isPlatformNote(text.constData())) return;
    ADD_FAILURE() << "Qt warning: " << text.constData();
}
}  // namespace detail

// Installs the handler (once); call it after the QApplication is made.
inline void installStrictQtWarnings() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    detail::previousHandler() = qInstallMessageHandler(detail::strictHandler);
}

}  // namespace quillora_test
