#pragma once

#include <QString>
#include <functional>

// The progress gauge a run moves. It keeps Progress between 0 and MaxValue (MaxValue 0 is
// allowed); a front end derives from it and redraws in changed().
class TGauge {
public:
    virtual ~TGauge() = default;

    int MaxValue() const { return maxValue_; }
    int Progress() const { return progress_; }
    void SetMaxValue(int value);
    void SetProgress(int value);
    void AddProgress(int value) { SetProgress(progress_ + value); }
    // Whole percent of progress; 0 when MaxValue is 0.
    int PercentDone() const;

protected:
    virtual void changed() { }

private:
    int maxValue_ = 100;
    int progress_ = 0;
};

// The information line a run writes into; a front end derives from it and redraws in changed().
class TLabel {
public:
    virtual ~TLabel() = default;
    const QString& Caption() const;
    // Whether Caption() is empty, without putting a counted caption together.
    bool captionIsEmpty() const { return !counted_ && caption_.isEmpty(); }
    void SetCaption(const QString& text);
    // The caption prefix + first + separator + second, the numbers in plain decimal digits. It is
    // put together only when read: a run sets it for every record, and a front end draws a
    // fraction of them.
    void setCountedCaption(const QString& prefix, qint64 first, const QString& separator, qint64 second);

protected:
    virtual void changed() { }

private:
    mutable QString caption_;
    // A counted caption not yet put together.
    mutable bool counted_ = false;
    QString prefix_;
    QString separator_;
    qint64 first_ = 0;
    qint64 second_ = 0;
};

// "Process pending messages": lets the front end repaint while a run works on its thread.
// Without a handler it does nothing.
void ProcessMessages();
// Installs the handler (empty: none) and returns the one it replaces.
std::function<void()> setProcessMessagesHandler(std::function<void()> handler);

// Brings the newest values of the gauge and the label to the screen now, whatever a front end
// holds back to save drawing: before a message box covers the window, and when a run fails.
// Without a handler it does nothing.
void showProgressNow();
std::function<void()> setShowProgressNowHandler(std::function<void()> handler);
