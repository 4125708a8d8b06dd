#pragma once

#include "platform/ui/Progress.h"

#include <QLabel>
#include <QProgressBar>

// The run's indicators on the screen. Both hold back a new value until the message pump
// processes (see MessagePump), unless it must show at once.

// The run's progress gauge on the screen: a bar that shows its percentage as text. The bar's
// own range stays 0 to 100 whatever MaxValue is, so a MaxValue of 0 shows 0 % instead of
// Qt's busy indicator.
class TProgressGauge : public QProgressBar, public TGauge {
    Q_OBJECT
public:
    explicit TProgressGauge(QWidget* parent);

protected:
    void changed() override;

private:
    void draw();
    bool held_ = false;
};

// The run's information line on the screen: a label sized to its text.
class TInfoLabel : public QLabel, public TLabel {
    Q_OBJECT
public:
    explicit TInfoLabel(QWidget* parent);

protected:
    void changed() override;

private:
    void draw();
    bool held_ = false;
};
