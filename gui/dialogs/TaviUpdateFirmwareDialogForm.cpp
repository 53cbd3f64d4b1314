#include "gui/dialogs/TaviUpdateFirmwareDialogForm.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QVariant>

void Ui_TaviUpdateFirmwareDialog::setupUi(QDialog *TaviUpdateFirmwareDialog) {
    if (TaviUpdateFirmwareDialog->objectName().isEmpty())
        TaviUpdateFirmwareDialog->setObjectName(QString::fromUtf8("TaviUpdateFirmwareDialog"));
    TaviUpdateFirmwareDialog->resize(480, 320);
    verticalLayout = new QVBoxLayout(TaviUpdateFirmwareDialog);
    verticalLayout->setObjectName(QString::fromUtf8("verticalLayout"));

    horizontalLayout = new QHBoxLayout();
    horizontalLayout->setObjectName(QString::fromUtf8("horizontalLayout"));
    label = new QLabel(TaviUpdateFirmwareDialog);
    label->setObjectName(QString::fromUtf8("label"));
    horizontalLayout->addWidget(label);
    firmwarePathLineEdit = new QLineEdit(TaviUpdateFirmwareDialog);
    firmwarePathLineEdit->setObjectName(QString::fromUtf8("firmwarePathLineEdit"));
    firmwarePathLineEdit->setEnabled(false);
    horizontalLayout->addWidget(firmwarePathLineEdit);
    chooseFirmwareButton = new QPushButton(TaviUpdateFirmwareDialog);
    chooseFirmwareButton->setObjectName(QString::fromUtf8("chooseFirmwareButton"));
    horizontalLayout->addWidget(chooseFirmwareButton);
    line = new QFrame(TaviUpdateFirmwareDialog);
    line->setObjectName(QString::fromUtf8("line"));
    line->setFrameShape(QFrame::VLine);
    line->setFrameShadow(QFrame::Sunken);
    horizontalLayout->addWidget(line);
    updateFirmwareButton = new QPushButton(TaviUpdateFirmwareDialog);
    updateFirmwareButton->setObjectName(QString::fromUtf8("updateFirmwareButton"));
    updateFirmwareButton->setEnabled(false);
    horizontalLayout->addWidget(updateFirmwareButton);
    verticalLayout->addLayout(horizontalLayout);

    updateLogTextEdit = new QTextEdit(TaviUpdateFirmwareDialog);
    updateLogTextEdit->setObjectName(QString::fromUtf8("updateLogTextEdit"));
    updateLogTextEdit->setReadOnly(true);
    verticalLayout->addWidget(updateLogTextEdit);

    buttonBox = new QDialogButtonBox(TaviUpdateFirmwareDialog);
    buttonBox->setObjectName(QString::fromUtf8("buttonBox"));
    buttonBox->setOrientation(Qt::Horizontal);
    buttonBox->setStandardButtons(QDialogButtonBox::Close);
    verticalLayout->addWidget(buttonBox);

    retranslateUi(TaviUpdateFirmwareDialog);
    QObject::connect(buttonBox, SIGNAL(accepted()), TaviUpdateFirmwareDialog, SLOT(accept()));
    QObject::connect(buttonBox, SIGNAL(rejected()), TaviUpdateFirmwareDialog, SLOT(reject()));

    QMetaObject::connectSlotsByName(TaviUpdateFirmwareDialog);
}

void Ui_TaviUpdateFirmwareDialog::retranslateUi(QDialog *TaviUpdateFirmwareDialog) {
    TaviUpdateFirmwareDialog->setWindowTitle(
        QCoreApplication::translate("TaviUpdateFirmwareDialog", "Update Firmware", nullptr));
    label->setText(
        QCoreApplication::translate("TaviUpdateFirmwareDialog", "Firmware file:", nullptr));
    chooseFirmwareButton->setText(
        QCoreApplication::translate("TaviUpdateFirmwareDialog", "Choose", nullptr));
    updateFirmwareButton->setText(
        QCoreApplication::translate("TaviUpdateFirmwareDialog", "Update", nullptr));
}
