/*
 * Checks text fields against a setting's own parse rule and hands back values in network byte
 * order. Each check first clears an earlier mark, then marks the field again if it is refused. The
 * mark is a dynamic property on the field itself, so isRefused() and focusFirstRefused() need no
 * separate list.
 */
#include "gui/dialogs/FieldCheck.h"

#include <QLineEdit>

#include "core/Ipv4Text.h"
#include "core/settings/SettingDescription.h"

namespace field_check {

namespace {

const char *const kRefused = "refused";

void clear(QLineEdit *field) {
    // Only a marked field is reset, so the style and tooltip of an unmarked one are left alone.
    if (isRefused(field)) {
        field->setProperty(kRefused, false);
        field->setStyleSheet(QString());
        field->setToolTip(QString());
    }
}

void mark(QLineEdit *field, const SettingDescription &setting) {
    field->setProperty(kRefused, true);
    field->setStyleSheet(QStringLiteral("QLineEdit { border: 2px solid #d03030; }"));
    field->setToolTip(QStringLiteral("Valid: %1").arg(QString::fromStdString(setting.allowed())));
}

}  // namespace

Outcome address(QLineEdit *field, const SettingDescription &setting, std::uint32_t &networkOrder) {
    clear(field);
    const QString text = field->text();
    bool digits = false;
    // An input mask leaves its dots in the text, so an untouched field can read "..." rather than
    // be empty; only a digit counts as input.
    for (const QChar c : text) {
        digits = digits || c.isDigit();
    }
    if (!digits) {
        return Outcome::Blank;
    }
    SettingValue value;
    std::string reason;
    if (!setting.parse(text.toStdString(), value, reason)) {
        mark(field, setting);
        return Outcome::Refused;
    }
    // The output is written on success only; a blank or refused field leaves the caller's value as
    // it was.
    networkOrder = value.address;
    return Outcome::Valid;
}

bool port(QLineEdit *field, const SettingDescription &setting, std::uint16_t &networkOrder) {
    clear(field);
    SettingValue value;
    std::string reason;
    if (!setting.parse(field->text().trimmed().toStdString(), value, reason)) {
        mark(field, setting);
        return false;
    }
    networkOrder = networkOrderPort(static_cast<std::uint16_t>(value.number));
    return true;
}

void focusFirstRefused(QWidget *dialog) {
    // First means first in the order of the dialog's child objects, not by position on screen.
    for (QLineEdit *field : dialog->findChildren<QLineEdit *>()) {
        if (isRefused(field)) {
            field->setFocus();
            return;
        }
    }
}

bool isRefused(const QLineEdit *field) {
    return field->property(kRefused).toBool();
}

QString dotted(std::uint32_t networkOrder) {
    return QString::fromStdString(dottedQuad(networkOrder));
}

}  // namespace field_check
