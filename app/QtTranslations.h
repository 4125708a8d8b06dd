#pragma once

#include <QLocale>
#include <QTranslator>

class QFileDialog;

// Qt's own texts (the file dialog, the standard buttons) in Brazilian Portuguese whatever the
// user's locale, while it lives: the system's catalogue (Debian: qt6-translations-l10n) and,
// over it, the few texts the catalogue lacks. pt_BR is the default locale meanwhile, so that
// the file dialog's dates, sizes and file kinds follow too.
class PortugueseQtTexts {
public:
    PortugueseQtTexts();
    ~PortugueseQtTexts();
    PortugueseQtTexts(const PortugueseQtTexts&) = delete;
    PortugueseQtTexts& operator=(const PortugueseQtTexts&) = delete;

    // False when the system has no catalogue for pt_BR: Qt's English shows, but for our texts.
    bool catalogueLoaded() const { return catalogueLoaded_; }

    // The texts the system's catalogue lacks, answered in Portuguese.
    class Supplement : public QTranslator {
    public:
        QString translate(
            const char* context, const char* sourceText, const char* disambiguation, int n) const override;
        bool isEmpty() const override { return false; }
    };

private:
    QLocale savedDefault_;
    QTranslator catalogue_;
    Supplement supplement_;
    bool catalogueLoaded_ = false;
};

// Qt's own file dialog writes dates and sizes in the system's locale, not the default one
// (under LANG=C, "17 Dec 2026"); this gives dialog's list the default locale's, pt_BR when
// PortugueseQtTexts lives. For a dialog that does not use the platform's.
void useDefaultLocaleInFileList(QFileDialog& dialog);
