/*
 * Tests the frame throttle that MessagePump places on ProcessMessages and on the progress gauge
 * and info label. ScopedMessagePump installs a pump with a long frame for each test. Within a
 * frame only the first ProcessMessages call processes, and changes to the gauge and label are held
 * back until a later processing. letAFramePass shortens the frame to 1 and sleeps past it, so the
 * next call starts a new frame. After uninstalling the pump, every change shows at once.
 */
#include "MessagePump.h"
#include "RunIndicators.h"

#include "platform/ui/Progress.h"
#include "tests/gui/ScopedMessagePump.h"

#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

namespace {

class MessagePumpTest : public ::testing::Test {
protected:
    void letAFramePass()
    {
        pump.setFrameInterval(1);
        QThread::msleep(5);
    }

    // Frames as long as a test needs, so that the test does not depend on the machine's speed.
    ScopedMessagePump installed {60'000};
    MessagePump& pump = installed.pump();
};

TEST_F(MessagePumpTest, ProcessesAtMostOncePerFrameUnlessAFlushIsAsked)
{
    // Counted while the counter lives: each processing announces itself first.
    int processed = 0;
    QObject counter;
    // counter is the context object, so the connection ends when counter goes out of scope.
    QObject::connect(&pump, &MessagePump::aboutToProcess, &counter, [&] { ++processed; });
    ProcessMessages();
    ProcessMessages();
    ProcessMessages();
    EXPECT_EQ(processed, 1) << "the first call processes, the next ones within a frame do not";
    // flushSoon lets the next call process even within the same frame.
    pump.flushSoon();
    ProcessMessages();
    EXPECT_EQ(processed, 2);
    letAFramePass();
    ProcessMessages();
    EXPECT_EQ(processed, 3);
}

// By record 2 the label still shows the first caption and the gauge is still 0. Reaching the
// maximum then shows "Registro 4 de 4" and 100, the percentage of 4 out of 4.
TEST_F(MessagePumpTest, GaugeAndLabelHoldBackMidRunValuesButShowTheLastRecordAndTheEnd)
{
    QWidget window;
    TProgressGauge gauge(&window);
    TInfoLabel label(&window);

    // A run of 4 records, all within one frame.
    ProcessMessages();
    gauge.SetMaxValue(4);
    for (int record = 1; record <= 4; ++record) {
        label.SetCaption(QStringLiteral("Registro %1 de 4").arg(record));
        ProcessMessages();
        gauge.AddProgress(1);
        if (record == 2) {
            EXPECT_EQ(label.text(), QStringLiteral("Registro 1 de 4")) << "held back within the frame";
            EXPECT_EQ(gauge.value(), 0) << "held back within the frame";
        }
    }
    EXPECT_EQ(label.text(), QStringLiteral("Registro 4 de 4")) << "the last record is drawn";
    EXPECT_EQ(gauge.value(), 100);

    // Clearing the caption, the progress and the maximum takes effect at once. A zero maximum
    // shows 0%.
    label.SetCaption(QString());
    gauge.SetProgress(0);
    gauge.SetMaxValue(0);
    EXPECT_TRUE(label.text().isEmpty());
    EXPECT_EQ(gauge.value(), 0);
    EXPECT_EQ(gauge.text(), QStringLiteral("0%"));

    // A held value reaches the screen when the next frame is processed.
    gauge.SetMaxValue(10);
    ProcessMessages();
    gauge.SetProgress(3);
    EXPECT_EQ(gauge.value(), 0);
    letAFramePass();
    ProcessMessages();
    EXPECT_EQ(gauge.value(), 30);
}

// After uninstall, each AddProgress of 100 out of 1000 shows immediately as 10, 20 and then 30.
TEST_F(MessagePumpTest, WithoutThePumpEveryValueIsDrawnAtOnce)
{
    pump.uninstall();
    QWidget window;
    TProgressGauge gauge(&window);
    TInfoLabel label(&window);
    gauge.SetMaxValue(1000);
    for (int i = 1; i <= 3; ++i) {
        gauge.AddProgress(100);
        label.SetCaption(QString::number(i));
        EXPECT_EQ(gauge.value(), i * 10);
        EXPECT_EQ(label.text(), QString::number(i));
    }
}

}  // namespace
