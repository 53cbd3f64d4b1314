/*
 * Builds the calibration dialog: a group with caption, slider and value label above an OK/Cancel
 * box. Widgets are created with their parent, which deletes them, and texts are filled in last by
 * retranslateUi(). The slider's range comes from the settings catalogue, while its signal is
 * connected by the dialog after setupUi(), so nothing done here reaches the device.
 */
#include "gui/dialogs/LegacyInternalSettingsDialogForm.h"

#include "core/settings/SettingCatalogue.h"

#include <QCoreApplication>
#include <QVariant>

void Ui_LegacyInternalSettingsDialog::setupUi(QDialog *dialog) {
    if (dialog->objectName().isEmpty()) {
        dialog->setObjectName(QString::fromUtf8("LegacyInternalSettingsDialog"));
    }
    dialog->resize(360, 120);
    verticalLayout = new QVBoxLayout(dialog);
    verticalLayout->setObjectName(QString::fromUtf8("verticalLayout"));

    groupBox_2 = new QGroupBox(dialog);
    groupBox_2->setObjectName(QString::fromUtf8("groupBox_2"));
    horizontalLayout = new QHBoxLayout(groupBox_2);
    horizontalLayout->setObjectName(QString::fromUtf8("horizontalLayout"));
    label = new QLabel(groupBox_2);
    label->setObjectName(QString::fromUtf8("label"));
    horizontalLayout->addWidget(label);
    offsetSlider = new QSlider(groupBox_2);
    offsetSlider->setObjectName(QString::fromUtf8("offsetSlider"));
    // The minimum stays at QSlider's default of 0. Without this call the maximum would be 99 and
    // larger offsets would be clamped to it.
    offsetSlider->setMaximum(static_cast<int>(
        setting_catalogue::entry(Legacy, legacy_entry::kCalibrationOffset).sliderMaximum()));
    offsetSlider->setOrientation(Qt::Horizontal);
    horizontalLayout->addWidget(offsetSlider);
    offsetLabel = new QLabel(groupBox_2);
    offsetLabel->setObjectName(QString::fromUtf8("offsetLabel"));
    horizontalLayout->addWidget(offsetLabel);
    verticalLayout->addWidget(groupBox_2);

    // Takes up spare height, so the buttons stay at the bottom when the dialog grows. The layout
    // owns it.
    verticalSpacer = new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding);
    verticalLayout->addItem(verticalSpacer);

    buttonBox = new QDialogButtonBox(dialog);
    buttonBox->setObjectName(QString::fromUtf8("buttonBox"));
    buttonBox->setOrientation(Qt::Horizontal);
    buttonBox->setStandardButtons(QDialogButtonBox::Cancel | QDialogButtonBox::Ok);
    verticalLayout->addWidget(buttonBox);

    retranslateUi(dialog);
    // Both slots are virtual, so the buttons run the dialog's overrides, which talk to the device
    // before closing.
    QObject::connect(buttonBox, SIGNAL(accepted()), dialog, SLOT(accept()));
    QObject::connect(buttonBox, SIGNAL(rejected()), dialog, SLOT(reject()));

    // Matches only slots named on_<object>_<signal>; onOffsetSliderValueChanged() is not of that
    // form and needs its explicit connection.
    QMetaObject::connectSlotsByName(dialog);
}

void Ui_LegacyInternalSettingsDialog::retranslateUi(QDialog *dialog) {
    dialog->setWindowTitle(
        QCoreApplication::translate("LegacyInternalSettingsDialog", "Internal Settings", nullptr));
    groupBox_2->setTitle(
        QCoreApplication::translate("LegacyInternalSettingsDialog", "Calibration", nullptr));
    label->setText(QCoreApplication::translate("LegacyInternalSettingsDialog", "Offset", nullptr));
    // Stays until the slider's slot writes the first number.
    offsetLabel->setText(
        QCoreApplication::translate("LegacyInternalSettingsDialog", "--", nullptr));
}
