/*
 * Holds the pointers through which the older-family settings dialog reaches its widgets. setupUi
 * assigns them and retranslateUi uses them; Ui::LegacySettingsDialog gives the class the name that
 * the dialog's header forward-declares.
 */
#pragma once

#include <QDialog>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSpacerItem>
#include <QVBoxLayout>

// The widgets of the older-family settings dialog, laid out as the form editor would.
class Ui_LegacySettingsDialog {
public:
    // The pointers have no initial value and are unusable until setupUi has run. The widgets
    // belong to the dialog through Qt parenting, so deleting this object frees no widget.
    QVBoxLayout *verticalLayout;
    QGroupBox *groupBox;
    QGridLayout *gridLayout;
    QLabel *label;
    QLabel *modelLabel;
    QLabel *label_2;
    QLabel *serialLabel;
    QGroupBox *groupBox_2;
    QGridLayout *gridLayout_2;
    QLabel *label_3;
    QHBoxLayout *horizontalLayout;
    QLineEdit *networkAddressLineEdit;
    QSpacerItem *horizontalSpacer;
    QLabel *label_4;
    QHBoxLayout *horizontalLayout_2;
    QLineEdit *subnetMaskLineEdit;
    QSpacerItem *horizontalSpacer_2;
    QLabel *label_5;
    QHBoxLayout *horizontalLayout_3;
    QLineEdit *peerAddressLineEdit;
    QSpacerItem *horizontalSpacer_3;
    QLabel *label_6;
    QHBoxLayout *horizontalLayout_4;
    QLineEdit *dataChannelPortLineEdit;
    QSpacerItem *horizontalSpacer_4;
    QDialogButtonBox *buttonBox;

    void setupUi(QDialog *dialog);
    void retranslateUi(QDialog *dialog);
};

namespace Ui {
class LegacySettingsDialog : public Ui_LegacySettingsDialog {};
}  // namespace Ui
