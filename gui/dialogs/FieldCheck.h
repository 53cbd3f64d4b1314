#pragma once

#include <cstdint>

#include <QString>

class QLineEdit;
class QWidget;
struct SettingDescription;

// The settings dialogs' text fields checked by the catalogue's rules before anything is
// written. A field that cannot be written is marked and its tooltip says what it takes; the
// dialog then sends nothing until it is corrected.
namespace field_check {

enum class Outcome {
    Blank,    // no digits at all (an empty masked field): not written
    Valid,    // the value is in the output argument
    Refused,  // marked
};

// An address or mask field, the value in network byte order.
Outcome address(QLineEdit *field, const SettingDescription &setting, std::uint32_t &networkOrder);
// A port field, the value in network byte order; an empty field is refused.
bool port(QLineEdit *field, const SettingDescription &setting, std::uint16_t &networkOrder);
// Gives the keyboard focus to the first marked field of `dialog`.
void focusFirstRefused(QWidget *dialog);
bool isRefused(const QLineEdit *field);
// The dotted form of an address in network byte order.
QString dotted(std::uint32_t networkOrder);

}  // namespace field_check
