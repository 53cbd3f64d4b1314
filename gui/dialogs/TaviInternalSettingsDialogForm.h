/*
 * Holds the pointers through which the newer-family internal settings dialog reaches its widgets.
 * setupUi assigns them, and the dialog then reads, sets and connects them directly.
 */
#pragma once

#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSlider>
#include <QSpacerItem>
#include <QVBoxLayout>

// The widgets of the newer-family internal settings dialog, laid out as the form editor would.
class Ui_TaviInternalSettingsDialog {
public:
    // Unset until setupUi has run. Qt parenting ties the widgets to the dialog, so destroying this
    // object leaves them alone.
    QVBoxLayout *verticalLayout;
    QGroupBox *groupBox;
    QGridLayout *gridLayout;
    QLabel *label;
    QLabel *stateLabel;
    QLabel *label_2;
    QLabel *motorFrequencyLabel;
    QGroupBox *groupBox_2;
    QVBoxLayout *verticalLayout_2;
    QLabel *label_3;
    QHBoxLayout *horizontalLayout;
    QSlider *backgroundIntensityThresholdSlider;
    QLabel *backgroundIntensityThresholdLabel;
    QGroupBox *groupBox_3;
    QVBoxLayout *verticalLayout_3;
    QCheckBox *enableOutlierFilterCheckBox;
    QHBoxLayout *horizontalLayout_2;
    QLabel *label_4;
    QSlider *outlierFilterStrengthSlider;
    QLabel *outlierFilterStrengthLabel;
    QGroupBox *groupBox_4;
    QVBoxLayout *verticalLayout_4;
    QCheckBox *enableCalibrationCheckBox;
    QSpacerItem *verticalSpacer;
    QDialogButtonBox *buttonBox;

    // Call once per dialog, before using a pointer above; it calls retranslateUi itself.
    void setupUi(QDialog *dialog);
    void retranslateUi(QDialog *dialog);
};

namespace Ui {
// Adds nothing; it supplies the name the dialog's header forward-declares in namespace Ui.
class TaviInternalSettingsDialog : public Ui_TaviInternalSettingsDialog {};
}  // namespace Ui
