// The tray icon at twice the scale (QT_SCALE_FACTOR=2, set by the test's registration), docked in a real
// XEmbed tray host whose panel is 22 to 96 device pixels tall. The slot is the host's and Qt's: as tall as the
// panel, and as wide as the 22 x 22 (logical) window Qt docks. The drawing fills the square that fits in it.
// Saves what it saw to <build>/status-renderings/.
#include "app/status/StatusBarController.h"

#include "TestApplication.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QSystemTrayIcon>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>

namespace quillmark::testing {
namespace {

bool waitFor(const std::function<bool()>& done, int timeoutMs = 10000) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// The rows of `shot` (device pixels) that hold a pixel standing out from the panel at its corner.
int inkHeight(const QImage& shot) {
    const QRgb panel = shot.pixel(0, 0);
    int top = shot.height(), bottom = -1;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            if (std::abs(qGray(shot.pixel(x, y)) - qGray(panel)) >= 48) {
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    return bottom < top ? 0 : bottom - top + 1;
}

TEST(StatusBarTrayScaledX11Test, TheIconFillsTheSlotOfAPanelOfAnyHeight) {
    testApplication<QApplication>();
    ASSERT_EQ(qApp->devicePixelRatio(), 2.0) << "run at scale 2";
    const QString binaryDir = qEnvironmentVariable("QUILLMARK_BINARY_DIR", QDir::currentPath());
    QDir directory(QDir(binaryDir).filePath(QStringLiteral("status-renderings")));
    ASSERT_TRUE(directory.mkpath(QStringLiteral(".")));
    for (const int panelHeight : {22, 40, 64, 96}) {
        SCOPED_TRACE(panelHeight);
        QProcess tray;
        tray.start(QStringLiteral("trayer"), {"--edge", "top", "--align", "right", "--widthtype", "pixel", "--width",
                                              "160", "--height", QString::number(panelHeight), "--tint", "0xffffff",
                                              "--transparent", "true", "--alpha", "0"});
        ASSERT_TRUE(tray.waitForStarted(5000));
        ASSERT_TRUE(waitFor([] { return QSystemTrayIcon::isSystemTrayAvailable(); })) << "no tray host appeared";
        {
            StatusBarController bar({});
            QRect slot;  // logical
            QImage shot;
            // The host may settle the slot's place and size after docking (and the previous host's slot may
            // still be reported for a moment): the drawing is measured once slot and drawing are still.
            QRect lastSlot;
            int lastHeight = -1;
            ASSERT_TRUE(waitFor([&] {
                slot = bar.trayIcon().geometry();
                const bool slotStill = slot.width() > 0 && slot.x() > 0 && slot == lastSlot;
                lastSlot = slot;
                if (!slotStill) return false;
                shot = QGuiApplication::primaryScreen()
                           ->grabWindow(0, slot.x(), slot.y(), slot.width(), slot.height())
                           .toImage();
                // What of the slot lies on the panel (at the screen's top edge) is seen.
                shot = shot.copy(0, 0, shot.width(), std::min(shot.height(), panelHeight - 2 * slot.y()));
                const int height = inkHeight(shot);
                // The panel's white shows at the corner once the host has painted it.
                const bool still = !shot.isNull() && qGray(shot.pixel(0, 0)) > 200 && height > 0 && height == lastHeight;
                lastHeight = height;
                return still;
            }));
            shot.save(directory.filePath(QStringLiteral("tray-scale2-panel%1.png").arg(panelHeight)));
            const int square = std::min(shot.width(), shot.height());
            std::printf("panel %d: slot %dx%d device pixels, drawing %d rows tall\n", panelHeight, shot.width(),
                        shot.height(), inkHeight(shot));
            // The ring with its arc spans 17 of the drawing's 22 units.
            EXPECT_GE(inkHeight(shot), square * 14 / 22)
                << "slot " << shot.width() << "x" << shot.height() << " device pixels, ink " << inkHeight(shot);
        }
        tray.terminate();
        tray.waitForFinished(3000);
    }
}

}  // namespace
}  // namespace quillmark::testing
