#ifndef QUILLON_GUI_DIALOGS_TAVIUPDATEFIRMWAREDIALOGFORM_H
#define QUILLON_GUI_DIALOGS_TAVIUPDATEFIRMWAREDIALOGFORM_H

#include <QtWidgets/QDialog>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QFrame>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTextEdit>
#include <QtWidgets/QVBoxLayout>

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

    void setupUi(QDialog *TaviUpdateFirmwareDialog);
    void retranslateUi(QDialog *TaviUpdateFirmwareDialog);
};

namespace Ui {
class TaviUpdateFirmwareDialog : public Ui_TaviUpdateFirmwareDialog {};
}  // namespace Ui

#endif
