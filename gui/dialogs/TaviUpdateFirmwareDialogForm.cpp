#include "gui/dialogs/TaviUpdateFirmwareDialogForm.h"

#include <QCoreApplication>
#include <QVariant>

void Ui_TaviUpdateFirmwareDialog::setupUi(QDialog *dialog) {
    if (dialog->objectName().isEmpty()) {
        dialog->setObjectName(QString::fromUtf8("TaviUpdateFirmwareDialog"));
    }
    dialog->resize(480, 320);
    verticalLayout = new QVBoxLayout(dialog);
    verticalLayout->setObjectName(QString::fromUtf8("verticalLayout"));

    horizontalLayout = new QHBoxLayout();
    horizontalLayout->setObjectName(QString::fromUtf8("horizontalLayout"));
    label = new QLabel(dialog);
    label->setObjectName(QString::fromUtf8("label"));
    horizontalLayout->addWidget(label);
    firmwarePathLineEdit = new QLineEdit(dialog);
    firmwarePathLineEdit->setObjectName(QString::fromUtf8("firmwarePathLineEdit"));
    firmwarePathLineEdit->setEnabled(false);
    horizontalLayout->addWidget(firmwarePathLineEdit);
    chooseFirmwareButton = new QPushButton(dialog);
    chooseFirmwareButton->setObjectName(QString::fromUtf8("chooseFirmwareButton"));
    horizontalLayout->addWidget(chooseFirmwareButton);
    line = new QFrame(dialog);
    line->setObjectName(QString::fromUtf8("line"));
    line->setFrameShape(QFrame::VLine);
    line->setFrameShadow(QFrame::Sunken);
    horizontalLayout->addWidget(line);
    updateFirmwareButton = new QPushButton(dialog);
    updateFirmwareButton->setObjectName(QString::fromUtf8("updateFirmwareButton"));
    updateFirmwareButton->setEnabled(false);
    horizontalLayout->addWidget(updateFirmwareButton);
    verticalLayout->addLayout(horizontalLayout);

    targetLabel = new QLabel(dialog);
    targetLabel->setObjectName(QString::fromUtf8("targetLabel"));
    targetLabel->setWordWrap(true);
    verticalLayout->addWidget(targetLabel);

    updateLogTextEdit = new QTextEdit(dialog);
    updateLogTextEdit->setObjectName(QString::fromUtf8("updateLogTextEdit"));
    updateLogTextEdit->setReadOnly(true);
    verticalLayout->addWidget(updateLogTextEdit);

    updateProgressBar = new QProgressBar(dialog);
    updateProgressBar->setObjectName(QString::fromUtf8("updateProgressBar"));
    updateProgressBar->setRange(0, 1000);
    updateProgressBar->setValue(0);
    verticalLayout->addWidget(updateProgressBar);
    progressLabel = new QLabel(dialog);
    progressLabel->setObjectName(QString::fromUtf8("progressLabel"));
    verticalLayout->addWidget(progressLabel);

    buttonBox = new QDialogButtonBox(dialog);
    buttonBox->setObjectName(QString::fromUtf8("buttonBox"));
    buttonBox->setOrientation(Qt::Horizontal);
    buttonBox->setStandardButtons(QDialogButtonBox::Close);
    verticalLayout->addWidget(buttonBox);

    retranslateUi(dialog);
    QObject::connect(buttonBox, SIGNAL(accepted()), dialog, SLOT(accept()));
    QObject::connect(buttonBox, SIGNAL(rejected()), dialog, SLOT(reject()));

    QMetaObject::connectSlotsByName(dialog);
}

void Ui_TaviUpdateFirmwareDialog::retranslateUi(QDialog *dialog) {
    dialog->setWindowTitle(
        QCoreApplication::translate("TaviUpdateFirmwareDialog", "Update Firmware", nullptr));
    label->setText(
        QCoreApplication::translate("TaviUpdateFirmwareDialog", "Firmware file:", nullptr));
    targetLabel->setText(
        QCoreApplication::translate("TaviUpdateFirmwareDialog", "Scanner: reading...", nullptr));
    chooseFirmwareButton->setText(
        QCoreApplication::translate("TaviUpdateFirmwareDialog", "Choose", nullptr));
    updateFirmwareButton->setText(
        QCoreApplication::translate("TaviUpdateFirmwareDialog", "Update", nullptr));
}
