#include "widgets/AccessibleNames.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QComboBox>
#include <QLineEdit>
#include <QRegularExpression>
#include <QWidget>

namespace {

bool isControl(const QWidget* w) {
    return qobject_cast<const QAbstractButton*>(w) != nullptr || qobject_cast<const QAbstractSlider*>(w) != nullptr ||
           qobject_cast<const QComboBox*>(w) != nullptr || qobject_cast<const QLineEdit*>(w) != nullptr ||
           qobject_cast<const QAbstractItemView*>(w) != nullptr;
}

QString captionOf(const QWidget* w) {
    if (const auto* b = qobject_cast<const QAbstractButton*>(w)) {
        QString text = b->text();
        text.remove(QRegularExpression(QStringLiteral("&(?!&)")));
        return text.trimmed();
    }
    return {};
}

QString firstLineOfHint(const QWidget* w) {
    const QString hint = w->toolTip();
    return hint.left(hint.indexOf(QRegularExpression(QStringLiteral("[\r\n]")))).trimmed();
}

} // namespace

void nameControlsForAccessibility(QWidget* root) {
    const QList<QWidget*> all = root->findChildren<QWidget*>();
    for (QWidget* w : all) {
        if (!isControl(w) || !w->accessibleName().isEmpty())
            continue;
        QString name = captionOf(w);
        if (name.isEmpty())
            name = firstLineOfHint(w);
        if (!name.isEmpty())
            w->setAccessibleName(name);
    }
}
