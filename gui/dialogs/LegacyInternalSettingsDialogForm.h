#ifndef QUILLON_GUI_DIALOGS_LEGACYINTERNALSETTINGSDIALOGFORM_H
#define QUILLON_GUI_DIALOGS_LEGACYINTERNALSETTINGSDIALOGFORM_H

#include <QtWidgets/QDialog>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QSlider>
#include <QtWidgets/QSpacerItem>
#include <QtWidgets/QVBoxLayout>

// The widgets of the older-family internal settings dialog, laid out as the form editor would.
class Ui_LegacyInternalSettingsDialog {
public:
    QVBoxLayout *verticalLayout;
    QGroupBox *groupBox_2;
    QHBoxLayout *horizontalLayout;
    QLabel *label;
    QSlider *offsetSlider;
    QLabel *offsetLabel;
    QSpacerItem *verticalSpacer;
    QDialogButtonBox *buttonBox;

    void setupUi(QDialog *LegacyInternalSettingsDialog);
    void retranslateUi(QDialog *LegacyInternalSettingsDialog);
};

namespace Ui {
class LegacyInternalSettingsDialog : public Ui_LegacyInternalSettingsDialog {};
}  // namespace Ui

#endif
