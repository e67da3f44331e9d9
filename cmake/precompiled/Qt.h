// The Qt Core, Gui and Widgets headers most of our widget code and its tests include, beside the
// standard ones. Qt Test is not among them: its headers read the folder of the test that includes
// them (QT_TESTCASE_SOURCEDIR), which differs from one test folder to the next.
#include "cmake/precompiled/Standard.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QColor>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QFont>
#include <QFontMetricsF>
#include <QGraphicsOpacityEffect>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QList>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QObject>
#include <QPainter>
#include <QPainterPath>
#include <QPointF>
#include <QPointer>
#include <QPushButton>
#include <QRect>
#include <QRectF>
#include <QScrollArea>
#include <QScrollBar>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <QVariantAnimation>
#include <QWheelEvent>
#include <QWidget>
