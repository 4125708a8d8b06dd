#pragma once

#include "platform/ui/MessageBoxes.h"

#include <QList>
#include <QString>
#include <QStringList>

// Keeps every box shown, in order, instead of showing it; installs itself for its lifetime and
// puts the boxes it replaced back when it goes.
class RecordingMessageBoxes : public MessageBoxes {
public:
    struct Shown {
        MessageKind kind;
        QString text;
    };

    RecordingMessageBoxes();
    ~RecordingMessageBoxes() override;
    RecordingMessageBoxes(const RecordingMessageBoxes&) = delete;
    RecordingMessageBoxes& operator=(const RecordingMessageBoxes&) = delete;

    void show(MessageKind kind, const QString& text) override { shown.append({kind, text}); }
    // Notes the question and gives the answer set for it.
    bool confirm(const QString& text) override
    {
        questions.append(text);
        return answer;
    }

    QList<Shown> shown;
    QStringList questions;
    bool answer = false;

private:
    MessageBoxes* previous_;
};
