#pragma once

#include <QDialog>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSlider>
#include <QSpacerItem>
#include <QVBoxLayout>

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

    void setupUi(QDialog *dialog);
    void retranslateUi(QDialog *dialog);
};

namespace Ui {
class LegacyInternalSettingsDialog : public Ui_LegacyInternalSettingsDialog {};
}  // namespace Ui
