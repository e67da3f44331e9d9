// The headers most test files include, parsed once per group of test programs built with the same
// flags instead of once per file: GoogleTest, the standard library and, where the programs use Qt,
// the Qt classes the tests and the screens they drive include most. The Qt modules' own macros
// (defined by linking them) choose what is included, so a group without Qt never sees Qt.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#if defined(QT_CORE_LIB)
#include <QDir>
#include <QFile>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTemporaryDir>
#include <QTimer>
#endif
#if defined(QT_GUI_LIB)
#include <QColor>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#endif
#if defined(QT_WIDGETS_LIB)
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QWidget>
#endif
#if defined(QT_TESTLIB_LIB)
#include <QTest>
#endif
