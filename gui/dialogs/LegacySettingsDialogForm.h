#ifndef QUILLON_GUI_DIALOGS_LEGACYSETTINGSDIALOGFORM_H
#define QUILLON_GUI_DIALOGS_LEGACYSETTINGSDIALOGFORM_H

#include <QtWidgets/QDialog>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QSpacerItem>
#include <QtWidgets/QVBoxLayout>

// The widgets of the older-family settings dialog, laid out as the form editor would.
class Ui_LegacySettingsDialog {
public:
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

    void setupUi(QDialog *LegacySettingsDialog);
    void retranslateUi(QDialog *LegacySettingsDialog);
};

namespace Ui {
class LegacySettingsDialog : public Ui_LegacySettingsDialog {};
}  // namespace Ui

#endif
