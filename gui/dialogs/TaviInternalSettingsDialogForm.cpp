/*
 * Builds the widget tree for the newer-family internal settings dialog: a status box, then boxes
 * for the rangefinder threshold, the outlier filter and calibration, with Close and Reset at the
 * bottom. Slider maxima come from the setting catalogue, so the limits are not repeated here.
 * setupUi ends by filling in texts through retranslateUi and connecting the button box. Sending
 * changes to the device is left to the dialog, which makes those connections after setupUi
 * returns.
 */
#include "gui/dialogs/TaviInternalSettingsDialogForm.h"

#include "core/settings/SettingCatalogue.h"
#include "sdk/tavi/device/SettingEntries.h"

#include <QCoreApplication>
#include <QVariant>

// Expects a dialog that has no layout yet, because the top-level layout is installed on it here.
void Ui_TaviInternalSettingsDialog::setupUi(QDialog *dialog) {
    // Names the dialog only if the caller has not done so.
    if (dialog->objectName().isEmpty()) {
        dialog->setObjectName(QString::fromUtf8("TaviInternalSettingsDialog"));
    }
    // A starting size; the layout still lets the user resize the window.
    dialog->resize(320, 360);
    verticalLayout = new QVBoxLayout(dialog);
    verticalLayout->setObjectName(QString::fromUtf8("verticalLayout"));

    groupBox = new QGroupBox(dialog);
    groupBox->setObjectName(QString::fromUtf8("groupBox"));
    gridLayout = new QGridLayout(groupBox);
    gridLayout->setObjectName(QString::fromUtf8("gridLayout"));
    label = new QLabel(groupBox);
    label->setObjectName(QString::fromUtf8("label"));
    gridLayout->addWidget(label, 0, 0, 1, 1);
    // Updated by the dialog's status timer, as is motorFrequencyLabel below.
    stateLabel = new QLabel(groupBox);
    stateLabel->setObjectName(QString::fromUtf8("stateLabel"));
    gridLayout->addWidget(stateLabel, 0, 1, 1, 1);
    label_2 = new QLabel(groupBox);
    label_2->setObjectName(QString::fromUtf8("label_2"));
    gridLayout->addWidget(label_2, 1, 0, 1, 1);
    motorFrequencyLabel = new QLabel(groupBox);
    motorFrequencyLabel->setObjectName(QString::fromUtf8("motorFrequencyLabel"));
    gridLayout->addWidget(motorFrequencyLabel, 1, 1, 1, 1);
    // Gives the spare width to the value column, so the captions keep their natural width and the
    // values line up beside them.
    gridLayout->setColumnStretch(1, 1);
    verticalLayout->addWidget(groupBox);

    groupBox_2 = new QGroupBox(dialog);
    groupBox_2->setObjectName(QString::fromUtf8("groupBox_2"));
    verticalLayout_2 = new QVBoxLayout(groupBox_2);
    verticalLayout_2->setObjectName(QString::fromUtf8("verticalLayout_2"));
    label_3 = new QLabel(groupBox_2);
    label_3->setObjectName(QString::fromUtf8("label_3"));
    verticalLayout_2->addWidget(label_3);
    // Created without a parent on purpose: verticalLayout_2->addLayout() below takes it over.
    // Passing groupBox_2 here would try to give the box a second top-level layout.
    horizontalLayout = new QHBoxLayout();
    horizontalLayout->setObjectName(QString::fromUtf8("horizontalLayout"));
    backgroundIntensityThresholdSlider = new QSlider(groupBox_2);
    backgroundIntensityThresholdSlider->setObjectName(
        QString::fromUtf8("backgroundIntensityThresholdSlider"));
    // The maximum must be in place before the dialog calls setValue(). QSlider starts with a range
    // of 0 to 99, so a reading of 150 would be cut to 99 and, through the slot, sent back to the
    // device as 99. The minimum stays at the default 0.
    backgroundIntensityThresholdSlider->setMaximum(static_cast<int>(
        setting_catalogue::entry(Tavi, tavi_sdk::entry::kBackgroundIntensityThreshold)
            .sliderMaximum()));
    backgroundIntensityThresholdSlider->setOrientation(Qt::Horizontal);
    horizontalLayout->addWidget(backgroundIntensityThresholdSlider);
    // Shows the slider's number, which QSlider does not display itself; the dialog updates it from
    // valueChanged().
    backgroundIntensityThresholdLabel = new QLabel(groupBox_2);
    backgroundIntensityThresholdLabel->setObjectName(
        QString::fromUtf8("backgroundIntensityThresholdLabel"));
    horizontalLayout->addWidget(backgroundIntensityThresholdLabel);
    verticalLayout_2->addLayout(horizontalLayout);
    verticalLayout->addWidget(groupBox_2);

    groupBox_3 = new QGroupBox(dialog);
    groupBox_3->setObjectName(QString::fromUtf8("groupBox_3"));
    verticalLayout_3 = new QVBoxLayout(groupBox_3);
    verticalLayout_3->setObjectName(QString::fromUtf8("verticalLayout_3"));
    // Toggling this also enables or disables the strength slider below; that link is made in the
    // dialog, not here.
    enableOutlierFilterCheckBox = new QCheckBox(groupBox_3);
    enableOutlierFilterCheckBox->setObjectName(QString::fromUtf8("enableOutlierFilterCheckBox"));
    verticalLayout_3->addWidget(enableOutlierFilterCheckBox);
    horizontalLayout_2 = new QHBoxLayout();
    horizontalLayout_2->setObjectName(QString::fromUtf8("horizontalLayout_2"));
    label_4 = new QLabel(groupBox_3);
    label_4->setObjectName(QString::fromUtf8("label_4"));
    horizontalLayout_2->addWidget(label_4);
    outlierFilterStrengthSlider = new QSlider(groupBox_3);
    outlierFilterStrengthSlider->setObjectName(QString::fromUtf8("outlierFilterStrengthSlider"));
    // Taken from the catalogue and set ahead of any value, for the same reason as the threshold
    // slider's maximum.
    outlierFilterStrengthSlider->setMaximum(static_cast<int>(
        setting_catalogue::entry(Tavi, tavi_sdk::entry::kOutlierFilterStrength).sliderMaximum()));
    outlierFilterStrengthSlider->setOrientation(Qt::Horizontal);
    horizontalLayout_2->addWidget(outlierFilterStrengthSlider);
    outlierFilterStrengthLabel = new QLabel(groupBox_3);
    outlierFilterStrengthLabel->setObjectName(QString::fromUtf8("outlierFilterStrengthLabel"));
    horizontalLayout_2->addWidget(outlierFilterStrengthLabel);
    verticalLayout_3->addLayout(horizontalLayout_2);
    verticalLayout->addWidget(groupBox_3);

    groupBox_4 = new QGroupBox(dialog);
    groupBox_4->setObjectName(QString::fromUtf8("groupBox_4"));
    verticalLayout_4 = new QVBoxLayout(groupBox_4);
    verticalLayout_4->setObjectName(QString::fromUtf8("verticalLayout_4"));
    enableCalibrationCheckBox = new QCheckBox(groupBox_4);
    enableCalibrationCheckBox->setObjectName(QString::fromUtf8("enableCalibrationCheckBox"));
    verticalLayout_4->addWidget(enableCalibrationCheckBox);
    verticalLayout->addWidget(groupBox_4);

    // Soaks up extra height, so the group boxes stay together at the top and the buttons at the
    // bottom when the window grows.
    verticalSpacer = new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding);
    verticalLayout->addItem(verticalSpacer);

    buttonBox = new QDialogButtonBox(dialog);
    buttonBox->setObjectName(QString::fromUtf8("buttonBox"));
    buttonBox->setOrientation(Qt::Horizontal);
    // Close has the reject role and so ends in reject(). Reset emits neither accepted() nor
    // rejected(); the dialog fetches that button from the box and connects its clicked() signal,
    // so removing Reset here would leave that lookup with a null button.
    buttonBox->setStandardButtons(QDialogButtonBox::Close | QDialogButtonBox::Reset);
    verticalLayout->addWidget(buttonBox);

    // Comes after the last widget is created, because it sets text on nearly the whole tree.
    retranslateUi(dialog);
    QObject::connect(buttonBox, SIGNAL(accepted()), dialog, SLOT(accept()));
    QObject::connect(buttonBox, SIGNAL(rejected()), dialog, SLOT(reject()));

    // Matches slots named on_<object>_<signal>. The dialog's slots, such as onResetButtonClicked,
    // lack the underscores and are not picked up, which is why the dialog connects them
    // explicitly.
    QMetaObject::connectSlotsByName(dialog);
}

// Sets captions and placeholders together. A second call while the dialog is in use would put "--"
// back in the value labels.
void Ui_TaviInternalSettingsDialog::retranslateUi(QDialog *dialog) {
    dialog->setWindowTitle(
        QCoreApplication::translate("TaviInternalSettingsDialog", "Internal Settings", nullptr));
    groupBox->setTitle(QCoreApplication::translate("TaviInternalSettingsDialog", "Info", nullptr));
    label->setText(QCoreApplication::translate("TaviInternalSettingsDialog", "State:", nullptr));
    // Stays until a poll returns a state that is not empty.
    stateLabel->setText(QCoreApplication::translate("TaviInternalSettingsDialog", "--", nullptr));
    label_2->setText(
        QCoreApplication::translate("TaviInternalSettingsDialog", "Motor frequency:", nullptr));
    motorFrequencyLabel->setText(
        QCoreApplication::translate("TaviInternalSettingsDialog", "--", nullptr));
    groupBox_2->setTitle(
        QCoreApplication::translate("TaviInternalSettingsDialog", "Rangefinder", nullptr));
    label_3->setText(QCoreApplication::translate("TaviInternalSettingsDialog",
                                                 "Background intensity threshold:", nullptr));
    // Replaced when the dialog loads its values; after a repeated call it would stay until the
    // slider next moves, as the timer does not refresh it.
    backgroundIntensityThresholdLabel->setText(
        QCoreApplication::translate("TaviInternalSettingsDialog", "--", nullptr));
    groupBox_3->setTitle(
        QCoreApplication::translate("TaviInternalSettingsDialog", "Filters", nullptr));
    enableOutlierFilterCheckBox->setText(
        QCoreApplication::translate("TaviInternalSettingsDialog", "Outlier filter", nullptr));
    label_4->setText(
        QCoreApplication::translate("TaviInternalSettingsDialog", "Strength:", nullptr));
    // Behaves like the threshold label: showEvent and the slider's slot replace it.
    outlierFilterStrengthLabel->setText(
        QCoreApplication::translate("TaviInternalSettingsDialog", "--", nullptr));
    groupBox_4->setTitle(
        QCoreApplication::translate("TaviInternalSettingsDialog", "Calibration", nullptr));
    enableCalibrationCheckBox->setText(
        QCoreApplication::translate("TaviInternalSettingsDialog", "Enabled", nullptr));
}
