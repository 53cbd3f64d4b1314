/*
 * Builds the widget tree for the older-family settings dialog: an info box for model and serial
 * number, a networking box with four editable rows, and OK and Cancel. setupUi creates the
 * widgets, has retranslateUi put the texts in, and then ties the buttons to the dialog's accept()
 * and reject(). The value labels start as "--" and the fields start blank; the dialog fills them
 * from the scanner when it is first shown. setupUi therefore has to run before anything else
 * touches the widget pointers.
 */
#include "gui/dialogs/LegacySettingsDialogForm.h"

#include <QCoreApplication>
#include <QVariant>

namespace {

// One row of the networking grid: caption, then the field with a spacer to its right.
void addFieldRow(QGridLayout *grid, int row, QLabel *caption, QHBoxLayout *box, QLineEdit *field,
                 QSpacerItem *spacer) {
    // The caption goes in column 0 and the box in column 1. The box arrives without a parent and
    // the spacer without an owner: addItem hands the spacer to the box, and addLayout hands the
    // box to the grid, so neither is deleted by hand.
    grid->addWidget(caption, row, 0, 1, 1);
    box->addWidget(field);
    box->addItem(spacer);
    grid->addLayout(box, row, 1, 1, 1);
}

}  // namespace

// Creation order matters here: a parent has to exist before its children, and the texts and
// connections come last because they need finished widgets.
void Ui_LegacySettingsDialog::setupUi(QDialog *dialog) {
    // A name the caller has already given the dialog is kept.
    if (dialog->objectName().isEmpty()) {
        dialog->setObjectName(QString::fromUtf8("LegacySettingsDialog"));
    }
    dialog->resize(360, 240);
    // Constructing the layout with the dialog as parent installs it as the dialog's top-level
    // layout; the group boxes below get theirs the same way.
    verticalLayout = new QVBoxLayout(dialog);
    verticalLayout->setObjectName(QString::fromUtf8("verticalLayout"));

    groupBox = new QGroupBox(dialog);
    groupBox->setObjectName(QString::fromUtf8("groupBox"));
    gridLayout = new QGridLayout(groupBox);
    gridLayout->setObjectName(QString::fromUtf8("gridLayout"));
    label = new QLabel(groupBox);
    label->setObjectName(QString::fromUtf8("label"));
    gridLayout->addWidget(label, 0, 0, 1, 1);
    modelLabel = new QLabel(groupBox);
    modelLabel->setObjectName(QString::fromUtf8("modelLabel"));
    gridLayout->addWidget(modelLabel, 0, 1, 1, 1);
    label_2 = new QLabel(groupBox);
    label_2->setObjectName(QString::fromUtf8("label_2"));
    gridLayout->addWidget(label_2, 0, 2, 1, 1);
    serialLabel = new QLabel(groupBox);
    serialLabel->setObjectName(QString::fromUtf8("serialLabel"));
    gridLayout->addWidget(serialLabel, 0, 3, 1, 1);
    // Columns 1 and 3 hold the values and share the spare width, while the caption columns 0 and 2
    // stay as wide as their text.
    gridLayout->setColumnStretch(1, 1);
    gridLayout->setColumnStretch(3, 1);
    gridLayout->setHorizontalSpacing(12);
    verticalLayout->addWidget(groupBox);

    groupBox_2 = new QGroupBox(dialog);
    groupBox_2->setObjectName(QString::fromUtf8("groupBox_2"));
    gridLayout_2 = new QGridLayout(groupBox_2);
    gridLayout_2->setObjectName(QString::fromUtf8("gridLayout_2"));

    label_3 = new QLabel(groupBox_2);
    label_3->setObjectName(QString::fromUtf8("label_3"));
    horizontalLayout = new QHBoxLayout();
    horizontalLayout->setObjectName(QString::fromUtf8("horizontalLayout"));
    networkAddressLineEdit = new QLineEdit(groupBox_2);
    networkAddressLineEdit->setObjectName(QString::fromUtf8("networkAddressLineEdit"));
    // The mask limits characters, not values: 999 fits an octet, so the verdict on the address is
    // left to accept(). The dots stay in place when nothing is typed, so text() then gives "..."
    // and not an empty string; an isEmpty() test would miss a blank field.
    networkAddressLineEdit->setInputMask(QString::fromUtf8("999.999.999.999"));
    horizontalSpacer = new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
    addFieldRow(gridLayout_2, 0, label_3, horizontalLayout, networkAddressLineEdit,
                horizontalSpacer);

    label_4 = new QLabel(groupBox_2);
    label_4->setObjectName(QString::fromUtf8("label_4"));
    horizontalLayout_2 = new QHBoxLayout();
    horizontalLayout_2->setObjectName(QString::fromUtf8("horizontalLayout_2"));
    subnetMaskLineEdit = new QLineEdit(groupBox_2);
    subnetMaskLineEdit->setObjectName(QString::fromUtf8("subnetMaskLineEdit"));
    subnetMaskLineEdit->setInputMask(QString::fromUtf8("999.999.999.999"));
    horizontalSpacer_2 = new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
    addFieldRow(gridLayout_2, 1, label_4, horizontalLayout_2, subnetMaskLineEdit,
                horizontalSpacer_2);

    label_5 = new QLabel(groupBox_2);
    label_5->setObjectName(QString::fromUtf8("label_5"));
    horizontalLayout_3 = new QHBoxLayout();
    horizontalLayout_3->setObjectName(QString::fromUtf8("horizontalLayout_3"));
    peerAddressLineEdit = new QLineEdit(groupBox_2);
    peerAddressLineEdit->setObjectName(QString::fromUtf8("peerAddressLineEdit"));
    peerAddressLineEdit->setInputMask(QString::fromUtf8("999.999.999.999"));
    horizontalSpacer_3 = new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
    addFieldRow(gridLayout_2, 2, label_5, horizontalLayout_3, peerAddressLineEdit,
                horizontalSpacer_3);

    label_6 = new QLabel(groupBox_2);
    label_6->setObjectName(QString::fromUtf8("label_6"));
    horizontalLayout_4 = new QHBoxLayout();
    horizontalLayout_4->setObjectName(QString::fromUtf8("horizontalLayout_4"));
    // No input mask here, unlike the address rows, so an unfilled field really has empty text.
    // LegacySettingsDialog::accept() relies on that to pass over a port that was not read and not
    // typed.
    dataChannelPortLineEdit = new QLineEdit(groupBox_2);
    dataChannelPortLineEdit->setObjectName(QString::fromUtf8("dataChannelPortLineEdit"));
    horizontalSpacer_4 = new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
    addFieldRow(gridLayout_2, 3, label_6, horizontalLayout_4, dataChannelPortLineEdit,
                horizontalSpacer_4);
    verticalLayout->addWidget(groupBox_2);

    buttonBox = new QDialogButtonBox(dialog);
    buttonBox->setObjectName(QString::fromUtf8("buttonBox"));
    buttonBox->setOrientation(Qt::Horizontal);
    // Ok carries the accept role and Cancel the reject role, which is what makes the box emit
    // accepted() and rejected().
    buttonBox->setStandardButtons(QDialogButtonBox::Cancel | QDialogButtonBox::Ok);
    verticalLayout->addWidget(buttonBox);

    // Dereferences the labels and group boxes, so it cannot move above their creation.
    retranslateUi(dialog);
    // The slot is looked up by name on the dialog and accept() is virtual, so OK runs the override
    // in LegacySettingsDialog and not the plain QDialog one.
    QObject::connect(buttonBox, SIGNAL(accepted()), dialog, SLOT(accept()));
    QObject::connect(buttonBox, SIGNAL(rejected()), dialog, SLOT(reject()));

    // Would connect slots named on_<object>_<signal>, which depends on the object names set above;
    // LegacySettingsDialog declares no slot of that form.
    QMetaObject::connectSlotsByName(dialog);
}

// Calling this again after the dialog has read the scanner puts "--" back over the model and
// serial number, since those texts are not kept here. The line edits are not touched.
void Ui_LegacySettingsDialog::retranslateUi(QDialog *dialog) {
    dialog->setWindowTitle(
        QCoreApplication::translate("LegacySettingsDialog", "Settings", nullptr));
    groupBox->setTitle(QCoreApplication::translate("LegacySettingsDialog", "Info", nullptr));
    label->setText(QCoreApplication::translate("LegacySettingsDialog", "Model:", nullptr));
    modelLabel->setText(QCoreApplication::translate("LegacySettingsDialog", "--", nullptr));
    label_2->setText(
        QCoreApplication::translate("LegacySettingsDialog", "Serial number:", nullptr));
    serialLabel->setText(QCoreApplication::translate("LegacySettingsDialog", "--", nullptr));
    groupBox_2->setTitle(
        QCoreApplication::translate("LegacySettingsDialog", "Networking", nullptr));
    label_3->setText(QCoreApplication::translate("LegacySettingsDialog", "IP address:", nullptr));
    label_4->setText(QCoreApplication::translate("LegacySettingsDialog", "Subnet mask:", nullptr));
    label_5->setText(QCoreApplication::translate("LegacySettingsDialog", "Peer address:", nullptr));
    label_6->setText(QCoreApplication::translate("LegacySettingsDialog", "Data port:", nullptr));
}
