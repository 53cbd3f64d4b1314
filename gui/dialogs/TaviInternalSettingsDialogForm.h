#ifndef QUILLON_GUI_DIALOGS_TAVIINTERNALSETTINGSDIALOGFORM_H
#define QUILLON_GUI_DIALOGS_TAVIINTERNALSETTINGSDIALOGFORM_H

#include <QtWidgets/QCheckBox>
#include <QtWidgets/QDialog>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QSlider>
#include <QtWidgets/QSpacerItem>
#include <QtWidgets/QVBoxLayout>

// The widgets of the newer-family internal settings dialog, laid out as the form editor would.
class Ui_TaviInternalSettingsDialog {
public:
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

    void setupUi(QDialog *TaviInternalSettingsDialog);
    void retranslateUi(QDialog *TaviInternalSettingsDialog);
};

namespace Ui {
class TaviInternalSettingsDialog : public Ui_TaviInternalSettingsDialog {};
}  // namespace Ui

#endif
