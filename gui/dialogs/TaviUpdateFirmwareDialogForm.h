#pragma once

#include <QDialog>
#include <QDialogButtonBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>

// The widgets of the firmware update dialog, laid out as the form editor would.
class Ui_TaviUpdateFirmwareDialog {
public:
    QVBoxLayout *verticalLayout;
    QHBoxLayout *horizontalLayout;
    QLabel *label;
    QLineEdit *firmwarePathLineEdit;
    QPushButton *chooseFirmwareButton;
    QFrame *line;
    QPushButton *updateFirmwareButton;
    QTextEdit *updateLogTextEdit;
    QDialogButtonBox *buttonBox;

    void setupUi(QDialog *dialog);
    void retranslateUi(QDialog *dialog);
};

namespace Ui {
class TaviUpdateFirmwareDialog : public Ui_TaviUpdateFirmwareDialog {};
}  // namespace Ui
