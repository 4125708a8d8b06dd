/*
 * Puts Qt's texts and the default locale in Brazilian Portuguese while a PortugueseQtTexts lives.
 * savedDefault_ is built before the constructor body runs, so it holds the previous default
 * locale, which the destructor puts back after removing both translators. The supplement answers
 * from a small fixed table and is installed after the catalogue, so Qt asks it first. A proxy
 * model rewrites a file dialog's size and date columns in the default locale.
 */
#include "QtTranslations.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QIdentityProxyModel>
#include <QLibraryInfo>

#include <cstring>

namespace {

struct Text {
    const char* context;
    const char* source;
    const char16_t* portuguese;
};

// Found by opening the dialogs with the catalogue installed and looking for English: the
// catalogue has no texts of the file kinds' provider.
const Text kSupplement[] = {
    {"QAbstractFileIconProvider", "Folder", u"Pasta"},
    {"QAbstractFileIconProvider", "File Folder", u"Pasta de arquivos"},
    {"QAbstractFileIconProvider", "Drive", u"Unidade"},
    {"QAbstractFileIconProvider", "Shortcut", u"Atalho"},
    {"QAbstractFileIconProvider", "Unknown", u"Desconhecido"},
};

// The file list with the size and date columns written in the default locale.
class DefaultLocaleFileList : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    // Only display text from a QFileSystemModel source is rewritten. Column 1, the size, is
    // rewritten only for files, so folders fall through to the source. Column 3 is the
    // modification date.
    QVariant data(const QModelIndex& index, int role) const override
    {
        const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
        if (!files || role != Qt::DisplayRole)
            return QIdentityProxyModel::data(index, role);
        const QModelIndex file = mapToSource(index);
        switch (index.column()) {
        case 1:
            if (!files->isDir(file))
                return QLocale().formattedDataSize(files->size(file));
            break;
        case 3:
            return QLocale().toString(files->lastModified(file), QLocale::ShortFormat);
        default:
            break;
        }
        return QIdentityProxyModel::data(index, role);
    }
};

}  // namespace

void useDefaultLocaleInFileList(QFileDialog& dialog)
{
    dialog.setProxyModel(new DefaultLocaleFileList(&dialog));
}

QString PortugueseQtTexts::Supplement::translate(
    const char* context, const char* sourceText, const char* /*disambiguation*/, int /*n*/) const
{
    // An empty string is Qt's sign for no translation, so Qt goes on to the catalogue;
    // disambiguation and plural count play no part.
    if (!context || !sourceText)
        return {};
    for (const Text& text : kSupplement)
        if (std::strcmp(text.context, context) == 0 && std::strcmp(text.source, sourceText) == 0)
            return QString::fromUtf16(text.portuguese);
    return {};
}

PortugueseQtTexts::PortugueseQtTexts()
{
    const QLocale portuguese(QLocale::Portuguese, QLocale::Brazil);
    QLocale::setDefault(portuguese);
    // Looks in Qt's translations folder for a qtbase file named after the pt_BR locale; when none
    // is found, the catalogue stays uninstalled and catalogueLoaded_ stays false.
    catalogueLoaded_ = catalogue_.load(portuguese, QStringLiteral("qtbase"), QStringLiteral("_"),
        QLibraryInfo::path(QLibraryInfo::TranslationsPath));
    if (catalogueLoaded_)
        QCoreApplication::installTranslator(&catalogue_);
    // Installed last, asked first; it answers only what it holds.
    QCoreApplication::installTranslator(&supplement_);
}

PortugueseQtTexts::~PortugueseQtTexts()
{
    QCoreApplication::removeTranslator(&supplement_);
    if (catalogueLoaded_)
        QCoreApplication::removeTranslator(&catalogue_);
    QLocale::setDefault(savedDefault_);
}
