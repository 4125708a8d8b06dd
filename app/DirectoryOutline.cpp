#include "DirectoryOutline.h"

#include <QDirIterator>
#include <QFileIconProvider>
#include <QFileSystemModel>
#include <QKeyEvent>

TFolderItemDelegate::TFolderItemDelegate(QFileSystemModel* model, QObject* parent)
    : QStyledItemDelegate(parent), model_(model), leaf_(QStringLiteral(":/pictures/pasta-folha.png"))
{
    const auto forget = [this] { leaves_.clear(); };
    connect(model, &QFileSystemModel::directoryLoaded, this, forget);
    connect(model, &QAbstractItemModel::rowsInserted, this, forget);
    connect(model, &QAbstractItemModel::rowsRemoved, this, forget);
    connect(model, &QAbstractItemModel::modelReset, this, forget);
}

QSize TFolderItemDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    return {QStyledItemDelegate::sizeHint(option, index).width(), kItemHeight};
}

void TFolderItemDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    if (isLeaf(model_->filePath(index)))
        option->icon = leaf_;
}

bool TFolderItemDelegate::isLeaf(const QString& path) const
{
    if (path.isEmpty())
        return false;
    auto known = leaves_.constFind(path);
    if (known == leaves_.constEnd())
        known = leaves_.insert(path, !QDirIterator(path, QDir::Dirs | QDir::NoDotAndDotDot).hasNext());
    return *known;
}

TDirectoryOutline::TDirectoryOutline(QWidget* parent)
    : QTreeView(parent), icons_(std::make_unique<QFileIconProvider>()), model_(new QFileSystemModel(this))
{
    // The style's folder pictures: the model's own provider looks for an icon theme, which a
    // machine without a desktop lacks.
    model_->setIconProvider(icons_.get());
    model_->setFilter(QDir::Dirs | QDir::Drives | QDir::NoDotAndDotDot);
    model_->setRootPath(QString());
    setModel(model_);
    for (int column = 1; column < model_->columnCount(); ++column)
        hideColumn(column);
    setHeaderHidden(true);
    setItemDelegate(new TFolderItemDelegate(model_, this));
    setUniformRowHeights(true);
    setIconSize(QSize(12, 12));
    setIndentation(14);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex& current) {
        if (current.isValid())
            directory_ = model_->filePath(current);
    });
    // The model lists folders in the background and sorts them a moment later, which moves the
    // selected row while the tree opens; it is followed until the operator takes over.
    const auto follow = [this] {
        if (following_ && currentIndex().isValid())
            scrollTo(currentIndex(), QAbstractItemView::PositionAtCenter);
    };
    connect(model_, &QFileSystemModel::directoryLoaded, this, follow);
    connect(model_, &QAbstractItemModel::layoutChanged, this, follow);
    connect(model_, &QAbstractItemModel::rowsInserted, this, follow);
    SetDirectory(QDir::currentPath());
}

TDirectoryOutline::~TDirectoryOutline()
{
    // The model would go with the other children, after the provider; its background listing
    // uses the provider until the model is gone.
    disconnect(selectionModel(), nullptr, this, nullptr);
    delete model_;
}

void TDirectoryOutline::SetDirectory(const QString& path)
{
    directory_ = QDir::cleanPath(QDir(path).absolutePath());
    const QModelIndex index = model_->index(directory_);
    if (!index.isValid())
        return;
    for (QModelIndex parent = index.parent(); parent.isValid(); parent = parent.parent())
        expand(parent);
    setCurrentIndex(index);
    scrollTo(index, QAbstractItemView::PositionAtCenter);
    following_ = true;
}

bool TDirectoryOutline::viewportEvent(QEvent* event)
{
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::Wheel)
        following_ = false;
    return QTreeView::viewportEvent(event);
}

void TDirectoryOutline::keyPressEvent(QKeyEvent* event)
{
    following_ = false;
    QTreeView::keyPressEvent(event);
}
