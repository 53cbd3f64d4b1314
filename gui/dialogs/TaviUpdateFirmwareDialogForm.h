#pragma once

#include <QDialog>
#include <QDialogButtonBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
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
    QLabel *targetLabel;  // the scanner's model, serial number and firmware before the update
    QTextEdit *updateLogTextEdit;
    QProgressBar *updateProgressBar;  // the image written so far
    QLabel *progressLabel;            // bytes written of all, rate, time left
    QDialogButtonBox *buttonBox;

    void setupUi(QDialog *dialog);
    void retranslateUi(QDialog *dialog);
};

namespace Ui {
class TaviUpdateFirmwareDialog : public Ui_TaviUpdateFirmwareDialog {};
}  // namespace Ui
