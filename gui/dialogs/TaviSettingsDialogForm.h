/*
 * Holds pointers to the widgets and layouts of the settings dialog and gives them to it under the
 * name Ui::TaviSettingsDialog. setupUi() creates what they point to, and retranslateUi() sets the
 * texts and can be repeated after that.
 */
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSlider>
#include <QSpacerItem>
#include <QVBoxLayout>

// The widgets of the newer-family settings dialog, laid out as the form editor would.
class Ui_TaviSettingsDialog {
public:
    // The pointers have no initial value and are not valid until setupUi() has run. They do not
    // own anything: the widgets go with the dialog, so none may be used after it is destroyed.
    QVBoxLayout *verticalLayout;
    QGroupBox *groupBox;
    QGridLayout *gridLayout;
    QLabel *label_2;
    QLabel *modelLabel;
    QLabel *label;
    QLabel *firmwareVersionLabel;
    QLabel *label_7;
    QLabel *serialLabel;
    QLabel *label_8;
    QLabel *hardwareVersionLabel;
    QGroupBox *groupBox_2;
    QFormLayout *formLayout;
    QLabel *label_3;
    QHBoxLayout *horizontalLayout;
    QLineEdit *networkAddressLineEdit;
    QSpacerItem *horizontalSpacer;
    QLabel *label_4;
    QHBoxLayout *horizontalLayout_2;
    QLineEdit *subnetMaskLineEdit;
    QSpacerItem *horizontalSpacer_2;
    QGroupBox *transportModeGroupBox;
    QGridLayout *gridLayout_2;
    QLabel *label_6;
    QRadioButton *normalTransportModeRadioButton;
    QHBoxLayout *horizontalLayout_3;
    QRadioButton *oobTransportModeRadioButton;
    QSpacerItem *horizontalSpacer_3;
    QLabel *label_9;
    QLineEdit *oobTargetPortLineEdit;
    QSpacerItem *horizontalSpacer_4;
    QGroupBox *groupBox_4;
    QGridLayout *gridLayout_3;
    QLabel *label_5;
    QComboBox *scanFrequencyComboBox;
    QGroupBox *groupBox_3;
    QVBoxLayout *verticalLayout_2;
    QCheckBox *enableShadowFilterCheckBox;
    QHBoxLayout *horizontalLayout_4;
    QLabel *label1;
    QSlider *shadowFilterStrengthSlider;
    QLabel *shadowFilterStrengthLabel;
    QSpacerItem *verticalSpacer;
    QDialogButtonBox *buttonBox;

    void setupUi(QDialog *dialog);
    void retranslateUi(QDialog *dialog);
};

namespace Ui {
// Matches the forward declaration in TaviSettingsDialog.h, which lets that header do without the
// widget includes.
class TaviSettingsDialog : public Ui_TaviSettingsDialog {};
}  // namespace Ui
