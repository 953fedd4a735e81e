/*
 * Qt Test cases for DJSlider. Each builds a slider of a fixed size and range, then drives it with
 * values set in code, simulated clicks, drags, keys and wheel events. Each checks the value,
 * isSliderDown and thumbRect, and counts the valueChanged, dragFinished and rightButtonReleased
 * signals with QSignalSpy.
 */
#include "widgets/DJSlider.h"

#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

class DJSliderTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void clampsAndNotifiesOnlyRealChanges();
    void rightReleaseIsReportedAndChangesNothing();
    void dragMovesTheCapAndReportsItsEnd();
    void pressOnTheGrooveJumpsThere();
    void disablingEndsADragWithoutARelease();
    void valuesSetDuringADragDoNotMoveTheCap();
    void keys_data();
    void keys();
    void wheelStepsBySingleStep();
    void verticalHasItsMaximumAtTheTop();
    void handCursorOverTheCapOnly();
};

void DJSliderTest::clampsAndNotifiesOnlyRealChanges() {
    DJSlider s;
    s.setRange(-500, 500);
    QSignalSpy changed(&s, &QAbstractSlider::valueChanged);

    // 600 clamps to 500 with one valueChanged. Setting 500 again, and 9999, which also clamps to
    // 500, leaves the value as it is and emits nothing, so the count stays 1.
    s.setValue(600);
    QCOMPARE(s.value(), 500);
    s.setValue(500);
    s.setValue(9999);
    QCOMPARE(changed.count(), 1);

    s.setValue(-9999);
    QCOMPARE(s.value(), -500);
    QCOMPARE(changed.count(), 2);

    // A narrower range pulls the value in and says so.
    s.setRange(0, 100);
    QCOMPARE(s.value(), 0);
    QCOMPARE(changed.count(), 3);
    QCOMPARE(changed.last().at(0).toInt(), 0);
}

void DJSliderTest::rightReleaseIsReportedAndChangesNothing() {
    DJSlider s;
    s.resize(200, 22);
    s.setRange(0, 100);
    s.setValue(40);
    QSignalSpy right(&s, &DJSlider::rightButtonReleased);
    QSignalSpy changed(&s, &QAbstractSlider::valueChanged);
    QSignalSpy dragEnd(&s, &DJSlider::dragFinished);

    // A right click near the maximum end must leave the value at 40 and start no drag.
    QTest::mouseClick(&s, Qt::RightButton, {}, QPoint(190, 11));
    QCOMPARE(right.count(), 1);
    QCOMPARE(changed.count(), 0);
    QCOMPARE(dragEnd.count(), 0);
    QCOMPARE(s.value(), 40);
}

void DJSliderTest::dragMovesTheCapAndReportsItsEnd() {
    DJSlider s;
    s.resize(200, 22);
    s.setRange(0, 100);
    QSignalSpy dragEnd(&s, &DJSlider::dragFinished);
    QSignalSpy changed(&s, &QAbstractSlider::valueChanged);

    // Grab the cap off its middle: it must not jump on the press.
    const QRect cap = s.thumbRect();
    // The grab point is two pixels in from the cap's left edge, so a press that recentred the cap
    // under the mouse would show up as a value change.
    const QPoint grab(cap.left() + 2, cap.center().y());
    QTest::mousePress(&s, Qt::LeftButton, {}, grab);
    QCOMPARE(s.value(), 0);
    QVERIFY(s.isSliderDown());

    // Moving by half the travel, which is the width minus the cap's width, should land near 50 of
    // 0..100; one step of slack allows for rounding.
    QTest::mouseMove(&s, grab + QPoint(s.width() - cap.width(), 0) / 2);
    QVERIFY(qAbs(s.value() - 50) <= 1);
    QCOMPARE(dragEnd.count(), 0);

    QTest::mouseMove(&s, QPoint(10000, 11)); // far past the end
    QCOMPARE(s.value(), 100);
    QTest::mouseRelease(&s, Qt::LeftButton, {}, QPoint(10000, 11));
    QCOMPARE(dragEnd.count(), 1);
    QVERIFY(!s.isSliderDown());
    QCOMPARE(changed.last().at(0).toInt(), 100);
}

void DJSliderTest::pressOnTheGrooveJumpsThere() {
    DJSlider s;
    s.resize(200, 22);
    s.setRange(0, 100);
    QSignalSpy dragEnd(&s, &DJSlider::dragFinished);

    // A click is a press and a release, so jumping to the groove point also ends one drag. The
    // value must equal valueAt for that point, and the cap then sits under it.
    QTest::mouseClick(&s, Qt::LeftButton, {}, QPoint(150, 11));
    QVERIFY2(qAbs(s.value() - s.valueAt(QPoint(150, 11))) == 0, qPrintable(QString::number(s.value())));
    QVERIFY(s.value() > 70 && s.value() < 80);
    QCOMPARE(dragEnd.count(), 1);
    QVERIFY(s.thumbRect().contains(QPoint(150, 11)));
}

void DJSliderTest::disablingEndsADragWithoutARelease() {
    // The deck disables its position slider on Stop, possibly while the user holds it.
    DJSlider s;
    s.resize(200, 22);
    s.setRange(0, 100);
    QSignalSpy dragEnd(&s, &DJSlider::dragFinished);
    // At value 0 the cap is at the left, so this press lands on the groove and starts a drag.
    QTest::mousePress(&s, Qt::LeftButton, {}, QPoint(100, 11));
    QVERIFY(s.isSliderDown());
    // Disabling must clear the held state by itself; the later release then belongs to no drag and
    // reports none.
    s.setEnabled(false);
    QVERIFY(!s.isSliderDown());
    s.setEnabled(true);
    QTest::mouseRelease(&s, Qt::LeftButton, {}, QPoint(100, 11));
    QCOMPARE(dragEnd.count(), 0);
}

void DJSliderTest::valuesSetDuringADragDoNotMoveTheCap() {
    // A playing deck reports its position while the user drags the position slider.
    DJSlider s;
    s.resize(200, 22);
    s.setRange(0, 100);
    QSignalSpy dragEnd(&s, &DJSlider::dragFinished);
    QTest::mousePress(&s, Qt::LeftButton, {}, QPoint(100, 11));
    const int held = s.value();
    // A value set in code during the hold must not move the cap from under the mouse, and after
    // release the value is still the one the drag chose.
    s.setValue(10);
    QVERIFY(s.thumbRect().contains(QPoint(100, 11)));
    QTest::mouseRelease(&s, Qt::LeftButton, {}, QPoint(100, 11));
    QCOMPARE(s.value(), held);
    QCOMPARE(dragEnd.count(), 1);
    // Once let go, the program moves it again.
    s.setValue(10);
    QVERIFY(!s.thumbRect().contains(QPoint(100, 11)));
}

void DJSliderTest::keys_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("expected");
    // keys() uses a single step of 10 and a page step of 50. Up and right raise the value, down
    // and left lower it, and Home and End go to -100 and 100. 80 + 50 clamps to 100, and -95 - 10
    // clamps to -100.
    QTest::newRow("up") << int(Qt::Key_Up) << 0 << 10;
    QTest::newRow("right") << int(Qt::Key_Right) << 0 << 10;
    QTest::newRow("down") << int(Qt::Key_Down) << 0 << -10;
    QTest::newRow("left") << int(Qt::Key_Left) << 0 << -10;
    QTest::newRow("page up") << int(Qt::Key_PageUp) << 0 << 50;
    QTest::newRow("page down") << int(Qt::Key_PageDown) << 0 << -50;
    QTest::newRow("home") << int(Qt::Key_Home) << 30 << -100;
    QTest::newRow("end") << int(Qt::Key_End) << 30 << 100;
    QTest::newRow("page up clamps") << int(Qt::Key_PageUp) << 80 << 100;
    QTest::newRow("down clamps") << int(Qt::Key_Down) << -95 << -100;
}

void DJSliderTest::keys() {
    QFETCH(int, key);
    QFETCH(int, start);
    QFETCH(int, expected);
    // Each row runs for both orientations, so the arrow keys must act the same way on a vertical
    // slider.
    for (Qt::Orientation o : {Qt::Horizontal, Qt::Vertical}) {
        DJSlider s(o);
        s.setRange(-100, 100);
        s.setSingleStep(10);
        s.setPageStep(50);
        s.setValue(start);
        QTest::keyClick(&s, Qt::Key(key));
        QCOMPARE(s.value(), expected);
    }
}

void DJSliderTest::wheelStepsBySingleStep() {
    DJSlider s(Qt::Vertical);
    s.resize(24, 150);
    s.setRange(-100, 100);
    s.setSingleStep(10);
    auto wheel = [&](int delta) {
        QWheelEvent e(QPointF(12, 75), s.mapToGlobal(QPointF(12, 75)), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(&s, &e);
    };
    // 120 is one wheel notch, one single step: 0 becomes 10. -240 is two notches down: 10 becomes
    // -10.
    wheel(120);
    QCOMPARE(s.value(), 10);
    wheel(-240);
    QCOMPARE(s.value(), -10);
}

void DJSliderTest::verticalHasItsMaximumAtTheTop() {
    DJSlider s(Qt::Vertical);
    s.resize(24, 200);
    s.setRange(-500, 500);
    // Row 0 maps to the maximum, and the last row, 199 of a 200-pixel height, maps to the minimum.
    QCOMPARE(s.valueAt(QPoint(12, 0)), 500);
    QCOMPARE(s.valueAt(QPoint(12, 199)), -500);

    s.setValue(500);
    const int top = s.thumbRect().top();
    s.setValue(-500);
    QVERIFY(s.thumbRect().top() > top);
    // At the minimum the cap rests against the bottom edge.
    QCOMPARE(s.thumbRect().bottom(), 199);

    // Dragging upwards raises the value.
    QTest::mousePress(&s, Qt::LeftButton, {}, s.thumbRect().center());
    QTest::mouseMove(&s, s.thumbRect().center() - QPoint(0, 50));
    QTest::mouseRelease(&s, Qt::LeftButton, {}, s.thumbRect().center());
    QVERIFY(s.value() > -500);
}

void DJSliderTest::handCursorOverTheCapOnly() {
    DJSlider s;
    s.resize(200, 22);
    s.setRange(0, 100);
    s.setValue(0);
    s.show(); // mouse moves reach a widget only through its window
    QVERIFY(QTest::qWaitForWindowExposed(&s));
    // Value 0 puts the cap at the left, so x 180 is bare groove.
    QTest::mouseMove(&s, s.thumbRect().center());
    QCOMPARE(s.cursor().shape(), Qt::PointingHandCursor);
    QTest::mouseMove(&s, QPoint(180, 11));
    QCOMPARE(s.cursor().shape(), Qt::ArrowCursor);
}

QTEST_MAIN(DJSliderTest)
#include "DJSliderTest.moc"
