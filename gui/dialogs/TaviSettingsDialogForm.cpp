/*
 * Builds the widgets of the settings dialog in code: five titled groups stacked above a stretch
 * and an OK/Cancel row. setupUi() has to run before anything uses a widget pointer; it creates and
 * names the widgets, lets retranslateUi() fill in the texts and connects the buttons last. Nothing
 * here talks to a scanner: the value labels hold "--", the frequency list is empty, and the slider
 * takes just its upper limit from the setting catalogue. Each widget is a child of the dialog or
 * of one of its groups, so Qt deletes them together with the dialog.
 */
#include "gui/dialogs/TaviSettingsDialogForm.h"

#include "core/settings/SettingCatalogue.h"
#include "sdk/tavi/device/SettingEntries.h"

#include <QCoreApplication>
#include <QVariant>

// Run this once per dialog. A second call would create a second set of widgets, and Qt does not
// let a new layout replace the one the dialog already has.
void Ui_TaviSettingsDialog::setupUi(QDialog *dialog) {
    // A name the dialog was given earlier is kept, so style sheets or lookups that rely on it
    // still work.
    if (dialog->objectName().isEmpty()) {
        dialog->setObjectName(QString::fromUtf8("TaviSettingsDialog"));
    }
    dialog->resize(360, 450);
    verticalLayout = new QVBoxLayout(dialog);
    verticalLayout->setObjectName(QString::fromUtf8("verticalLayout"));

    groupBox = new QGroupBox(dialog);
    groupBox->setObjectName(QString::fromUtf8("groupBox"));
    // A layout constructed with a widget becomes that widget's layout at once. The nested layouts
    // further down are constructed without a parent and belong to nothing until they are added to
    // an outer layout.
    gridLayout = new QGridLayout(groupBox);
    gridLayout->setObjectName(QString::fromUtf8("gridLayout"));
    // The numbers are row, column, row span and column span. Captions go in columns 0 and 2 and
    // their values in columns 1 and 3, so model and firmware version share row 0, serial number
    // and hardware version row 1.
    label_2 = new QLabel(groupBox);
    label_2->setObjectName(QString::fromUtf8("label_2"));
    gridLayout->addWidget(label_2, 0, 0, 1, 1);
    modelLabel = new QLabel(groupBox);
    modelLabel->setObjectName(QString::fromUtf8("modelLabel"));
    gridLayout->addWidget(modelLabel, 0, 1, 1, 1);
    label = new QLabel(groupBox);
    label->setObjectName(QString::fromUtf8("label"));
    gridLayout->addWidget(label, 0, 2, 1, 1);
    firmwareVersionLabel = new QLabel(groupBox);
    firmwareVersionLabel->setObjectName(QString::fromUtf8("firmwareVersionLabel"));
    gridLayout->addWidget(firmwareVersionLabel, 0, 3, 1, 1);
    label_7 = new QLabel(groupBox);
    label_7->setObjectName(QString::fromUtf8("label_7"));
    gridLayout->addWidget(label_7, 1, 0, 1, 1);
    serialLabel = new QLabel(groupBox);
    serialLabel->setObjectName(QString::fromUtf8("serialLabel"));
    gridLayout->addWidget(serialLabel, 1, 1, 1, 1);
    label_8 = new QLabel(groupBox);
    label_8->setObjectName(QString::fromUtf8("label_8"));
    gridLayout->addWidget(label_8, 1, 2, 1, 1);
    hardwareVersionLabel = new QLabel(groupBox);
    hardwareVersionLabel->setObjectName(QString::fromUtf8("hardwareVersionLabel"));
    gridLayout->addWidget(hardwareVersionLabel, 1, 3, 1, 1);
    verticalLayout->addWidget(groupBox);

    groupBox_2 = new QGroupBox(dialog);
    groupBox_2->setObjectName(QString::fromUtf8("groupBox_2"));
    formLayout = new QFormLayout(groupBox_2);
    formLayout->setObjectName(QString::fromUtf8("formLayout"));
    label_3 = new QLabel(groupBox_2);
    label_3->setObjectName(QString::fromUtf8("label_3"));
    formLayout->setWidget(0, QFormLayout::LabelRole, label_3);
    horizontalLayout = new QHBoxLayout();
    horizontalLayout->setObjectName(QString::fromUtf8("horizontalLayout"));
    // The parent is the group, not the row layout: a layout places widgets but cannot be their
    // parent.
    networkAddressLineEdit = new QLineEdit(groupBox_2);
    networkAddressLineEdit->setObjectName(QString::fromUtf8("networkAddressLineEdit"));
    networkAddressLineEdit->setInputMask(QString::fromUtf8("999.999.999.999"));
    horizontalLayout->addWidget(networkAddressLineEdit);
    // Shares the spare width with the line edit, which would otherwise stretch across the whole
    // row.
    horizontalSpacer = new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
    horizontalLayout->addItem(horizontalSpacer);
    formLayout->setLayout(0, QFormLayout::FieldRole, horizontalLayout);
    label_4 = new QLabel(groupBox_2);
    label_4->setObjectName(QString::fromUtf8("label_4"));
    formLayout->setWidget(1, QFormLayout::LabelRole, label_4);
    horizontalLayout_2 = new QHBoxLayout();
    horizontalLayout_2->setObjectName(QString::fromUtf8("horizontalLayout_2"));
    subnetMaskLineEdit = new QLineEdit(groupBox_2);
    subnetMaskLineEdit->setObjectName(QString::fromUtf8("subnetMaskLineEdit"));
    subnetMaskLineEdit->setInputMask(QString::fromUtf8("999.999.999.999"));
    horizontalLayout_2->addWidget(subnetMaskLineEdit);
    horizontalSpacer_2 = new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
    horizontalLayout_2->addItem(horizontalSpacer_2);
    formLayout->setLayout(1, QFormLayout::FieldRole, horizontalLayout_2);
    verticalLayout->addWidget(groupBox_2);

    transportModeGroupBox = new QGroupBox(dialog);
    transportModeGroupBox->setObjectName(QString::fromUtf8("transportModeGroupBox"));
    gridLayout_2 = new QGridLayout(transportModeGroupBox);
    gridLayout_2->setObjectName(QString::fromUtf8("gridLayout_2"));
    label_6 = new QLabel(transportModeGroupBox);
    label_6->setObjectName(QString::fromUtf8("label_6"));
    gridLayout_2->addWidget(label_6, 0, 0, 1, 1);
    // Both radio buttons have transportModeGroupBox as parent, which is what makes them exclude
    // each other. They sit in different layouts, and that does not matter; giving one of them
    // another parent would let both be checked.
    normalTransportModeRadioButton = new QRadioButton(transportModeGroupBox);
    normalTransportModeRadioButton->setObjectName(
        QString::fromUtf8("normalTransportModeRadioButton"));
    gridLayout_2->addWidget(normalTransportModeRadioButton, 0, 1, 1, 1);
    horizontalLayout_3 = new QHBoxLayout();
    horizontalLayout_3->setObjectName(QString::fromUtf8("horizontalLayout_3"));
    oobTransportModeRadioButton = new QRadioButton(transportModeGroupBox);
    oobTransportModeRadioButton->setObjectName(QString::fromUtf8("oobTransportModeRadioButton"));
    horizontalLayout_3->addWidget(oobTransportModeRadioButton);
    horizontalSpacer_3 = new QSpacerItem(20, 20, QSizePolicy::Fixed, QSizePolicy::Minimum);
    horizontalLayout_3->addItem(horizontalSpacer_3);
    label_9 = new QLabel(transportModeGroupBox);
    label_9->setObjectName(QString::fromUtf8("label_9"));
    horizontalLayout_3->addWidget(label_9);
    oobTargetPortLineEdit = new QLineEdit(transportModeGroupBox);
    oobTargetPortLineEdit->setObjectName(QString::fromUtf8("oobTargetPortLineEdit"));
    // Limits the width to 60 pixels. 16777215 is Qt's largest widget size, so the height stays
    // unlimited.
    oobTargetPortLineEdit->setMaximumSize(QSize(60, 16777215));
    horizontalLayout_3->addWidget(oobTargetPortLineEdit);
    horizontalSpacer_4 = new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
    horizontalLayout_3->addItem(horizontalSpacer_4);
    // Row 1, column 1 puts the out-of-band button and its port directly below the Normal button.
    // Column 0 of that row stays empty, so the one "Mode:" caption serves both.
    gridLayout_2->addLayout(horizontalLayout_3, 1, 1, 1, 1);
    verticalLayout->addWidget(transportModeGroupBox);

    groupBox_4 = new QGroupBox(dialog);
    groupBox_4->setObjectName(QString::fromUtf8("groupBox_4"));
    gridLayout_3 = new QGridLayout(groupBox_4);
    gridLayout_3->setObjectName(QString::fromUtf8("gridLayout_3"));
    label_5 = new QLabel(groupBox_4);
    label_5->setObjectName(QString::fromUtf8("label_5"));
    gridLayout_3->addWidget(label_5, 0, 0, 1, 1);
    // Gets no entries here; they have to be added before a frequency can be selected.
    scanFrequencyComboBox = new QComboBox(groupBox_4);
    scanFrequencyComboBox->setObjectName(QString::fromUtf8("scanFrequencyComboBox"));
    gridLayout_3->addWidget(scanFrequencyComboBox, 0, 1, 1, 1);
    // Gives the spare width to the combo box column, so the caption keeps its natural width.
    gridLayout_3->setColumnStretch(1, 1);
    verticalLayout->addWidget(groupBox_4);

    groupBox_3 = new QGroupBox(dialog);
    groupBox_3->setObjectName(QString::fromUtf8("groupBox_3"));
    verticalLayout_2 = new QVBoxLayout(groupBox_3);
    verticalLayout_2->setObjectName(QString::fromUtf8("verticalLayout_2"));
    enableShadowFilterCheckBox = new QCheckBox(groupBox_3);
    enableShadowFilterCheckBox->setObjectName(QString::fromUtf8("enableShadowFilterCheckBox"));
    verticalLayout_2->addWidget(enableShadowFilterCheckBox);
    horizontalLayout_4 = new QHBoxLayout();
    horizontalLayout_4->setObjectName(QString::fromUtf8("horizontalLayout_4"));
    label1 = new QLabel(groupBox_3);
    label1->setObjectName(QString::fromUtf8("label1"));
    horizontalLayout_4->addWidget(label1);
    shadowFilterStrengthSlider = new QSlider(groupBox_3);
    shadowFilterStrengthSlider->setObjectName(QString::fromUtf8("shadowFilterStrengthSlider"));
    // The limit comes from the catalogue entry of the setting, so the slider follows a change made
    // there. The minimum is QSlider's default of 0. A value set later beyond the limit is clamped
    // to it, so the slider would then show less than the value it was given.
    shadowFilterStrengthSlider->setMaximum(static_cast<int>(
        setting_catalogue::entry(Tavi, tavi_sdk::entry::kShadowFilterStrength).sliderMaximum()));
    shadowFilterStrengthSlider->setOrientation(Qt::Horizontal);
    horizontalLayout_4->addWidget(shadowFilterStrengthSlider);
    shadowFilterStrengthLabel = new QLabel(groupBox_3);
    shadowFilterStrengthLabel->setObjectName(QString::fromUtf8("shadowFilterStrengthLabel"));
    horizontalLayout_4->addWidget(shadowFilterStrengthLabel);
    verticalLayout_2->addLayout(horizontalLayout_4);
    verticalLayout->addWidget(groupBox_3);

    // Takes up the surplus height when the dialog is enlarged, which keeps the groups together at
    // the top and the buttons at the bottom edge.
    verticalSpacer = new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding);
    verticalLayout->addItem(verticalSpacer);

    buttonBox = new QDialogButtonBox(dialog);
    buttonBox->setObjectName(QString::fromUtf8("buttonBox"));
    buttonBox->setOrientation(Qt::Horizontal);
    // OK has the accept role and Cancel the reject role, so the box emits accepted() or rejected()
    // whatever order the platform shows the buttons in.
    buttonBox->setStandardButtons(QDialogButtonBox::Cancel | QDialogButtonBox::Ok);
    verticalLayout->addWidget(buttonBox);

    // Writes through the widget pointers, so it can run only after all of them are created.
    retranslateUi(dialog);
    // The slot is looked up by name at run time and accept() is virtual, so a click on OK runs the
    // override in TaviSettingsDialog although the parameter is a plain QDialog. The same goes for
    // reject().
    QObject::connect(buttonBox, SIGNAL(accepted()), dialog, SLOT(accept()));
    QObject::connect(buttonBox, SIGNAL(rejected()), dialog, SLOT(reject()));

    // Searches the children by object name, so it must come after they are all named. It binds
    // only slots called on_objectName_signalName. Slots of the form onOobModeRadioButtonClicked do
    // not match that pattern and need a connect() of their own.
    QMetaObject::connectSlotsByName(dialog);
}

// Can be called again to change the language while the dialog exists. The first argument of
// translate() is the context under which translations are looked up; renaming it here alone would
// lose the existing translations.
void Ui_TaviSettingsDialog::retranslateUi(QDialog *dialog) {
    dialog->setWindowTitle(QCoreApplication::translate("TaviSettingsDialog", "Settings", nullptr));
    groupBox->setTitle(QCoreApplication::translate("TaviSettingsDialog", "Info", nullptr));
    label_2->setText(QCoreApplication::translate("TaviSettingsDialog", "Model:", nullptr));
    // The placeholder is written on every call, so a repeated call wipes the model shown. The
    // firmware, serial and hardware labels behave the same way, and the values have to be filled
    // in again afterwards.
    modelLabel->setText(QCoreApplication::translate("TaviSettingsDialog", "--", nullptr));
    label->setText(QCoreApplication::translate("TaviSettingsDialog", "Firmware version:", nullptr));
    firmwareVersionLabel->setText(QCoreApplication::translate("TaviSettingsDialog", "--", nullptr));
    label_7->setText(QCoreApplication::translate("TaviSettingsDialog", "Serial number:", nullptr));
    serialLabel->setText(QCoreApplication::translate("TaviSettingsDialog", "--", nullptr));
    label_8->setText(
        QCoreApplication::translate("TaviSettingsDialog", "Hardware version:", nullptr));
    hardwareVersionLabel->setText(QCoreApplication::translate("TaviSettingsDialog", "--", nullptr));
    groupBox_2->setTitle(QCoreApplication::translate("TaviSettingsDialog", "Networking", nullptr));
    label_3->setText(QCoreApplication::translate("TaviSettingsDialog", "IP address:", nullptr));
    label_4->setText(QCoreApplication::translate("TaviSettingsDialog", "Subnet mask:", nullptr));
    transportModeGroupBox->setTitle(
        QCoreApplication::translate("TaviSettingsDialog", "Transport", nullptr));
    label_6->setText(QCoreApplication::translate("TaviSettingsDialog", "Mode:", nullptr));
    normalTransportModeRadioButton->setText(
        QCoreApplication::translate("TaviSettingsDialog", "Normal", nullptr));
    oobTransportModeRadioButton->setText(
        QCoreApplication::translate("TaviSettingsDialog", "Out-of-band", nullptr));
    label_9->setText(QCoreApplication::translate("TaviSettingsDialog", "Target port:", nullptr));
    groupBox_4->setTitle(QCoreApplication::translate("TaviSettingsDialog", "Scan", nullptr));
    label_5->setText(QCoreApplication::translate("TaviSettingsDialog", "Frequency:", nullptr));
    groupBox_3->setTitle(QCoreApplication::translate("TaviSettingsDialog", "Filters", nullptr));
    enableShadowFilterCheckBox->setText(
        QCoreApplication::translate("TaviSettingsDialog", "Shadow filter", nullptr));
    label1->setText(QCoreApplication::translate("TaviSettingsDialog", "Strength:", nullptr));
    // Also reset to "--" on every call, while the slider keeps its position. The label must then
    // be set again to match the slider.
    shadowFilterStrengthLabel->setText(
        QCoreApplication::translate("TaviSettingsDialog", "--", nullptr));
}
