/*
 * Gives controls under a root widget accessible names and separates names that collide. Each
 * descendant is classified by kindOf(), and captionOf() and firstLineOfHint() supply fallback
 * text. The resulting names are bucketed by window, kind and name. A second pass suffixes each
 * shared name with groupName(), the nearest named ancestor panel or group box.
 */
#include "widgets/AccessibleNames.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QRegularExpression>
#include <QScrollBar>
#include <QWidget>
#include <map>
#include <tuple>

namespace {

// The kinds of control screen readers tell apart; names must differ within one kind in one window.
enum class Kind { None, Button, Slider, Combo, Edit, List };

Kind kindOf(const QWidget* w) {
    if (qobject_cast<const QAbstractButton*>(w) != nullptr)
        return Kind::Button;
    if (qobject_cast<const QAbstractSlider*>(w) != nullptr)
        return Kind::Slider;
    if (qobject_cast<const QComboBox*>(w) != nullptr)
        return Kind::Combo;
    if (qobject_cast<const QLineEdit*>(w) != nullptr)
        return Kind::Edit;
    if (qobject_cast<const QAbstractItemView*>(w) != nullptr)
        return Kind::List;
    return Kind::None;
}

QString captionOf(const QWidget* w) {
    const auto* b = qobject_cast<const QAbstractButton*>(w);
    // Strips mnemonic ampersands, since only an ampersand not followed by another is removed:
    // "&Grabar" becomes "Grabar" and "Rock && Roll" becomes "Rock & Roll". Non-buttons have no
    // caption.
    return b != nullptr ? b->text().remove(QRegularExpression(QStringLiteral("&(?!&)"))).trimmed() : QString();
}

QString firstLineOfHint(const QWidget* w) {
    const QString hint = w->toolTip();
    // With no line break, indexOf() gives -1 and left(-1) keeps the whole tooltip; a hint
    // "Reproducir" over a second line gives "Reproducir".
    return hint.left(hint.indexOf(QRegularExpression(QStringLiteral("[\r\n]")))).trimmed();
}

// The nearest named panel or titled group box around w inside its window ("Player 1").
QString groupName(const QWidget* w) {
    for (const QWidget* p = w->parentWidget(); p != nullptr && !p->isWindow(); p = p->parentWidget()) {
        // An ancestor that is itself a control, such as a combo box around its own line edit,
        // cannot name a group.
        if (kindOf(p) != Kind::None)
            continue;
        if (!p->accessibleName().isEmpty())
            return p->accessibleName();
        if (const auto* box = qobject_cast<const QGroupBox*>(p); box != nullptr && !box->title().isEmpty())
            return box->title();
    }
    return {};
}

} // namespace

void nameControlsForAccessibility(QWidget* root) {
    const QList<QWidget*> all = root->findChildren<QWidget*>();
    std::map<std::tuple<const QWidget*, Kind, QString>, QList<QWidget*>> sharing;
    for (QWidget* w : all) {
        const Kind kind = kindOf(w);
        // kindOf() counts scroll bars as sliders; they are left unnamed here.
        if (kind == Kind::None || qobject_cast<QScrollBar*>(w) != nullptr)
            continue;
        const QString caption = captionOf(w);
        if (w->accessibleName().isEmpty() && caption.isEmpty()) {
            const QString hint = firstLineOfHint(w);
            if (!hint.isEmpty())
                w->setAccessibleName(hint);
        }
        const QString name = w->accessibleName().isEmpty() ? caption : w->accessibleName();
        if (!name.isEmpty())
            sharing[{w->window(), kind, name}].append(w);
    }
    for (const auto& entry : sharing) {
        const QList<QWidget*>& same = entry.second;
        // A name used once in its window and kind stays as it is; in a clash, a member with no
        // surrounding group keeps the shared name.
        if (same.size() < 2)
            continue;
        for (QWidget* w : same) {
            const QString group = groupName(w);
            if (!group.isEmpty())
                w->setAccessibleName(std::get<2>(entry.first) + QStringLiteral(" (") + group + QLatin1Char(')'));
        }
    }
}
