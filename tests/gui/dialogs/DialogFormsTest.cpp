// The dialogs' forms as built, before any device is read: names that other code and the
// translations rely on, texts, limits and initial states; and the text conversions the
// settings dialogs use for what the operator typed.
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTextEdit>
#include <QtTest>

#include "gui/dialogs/LegacyInternalSettingsDialog.h"
#include "gui/dialogs/LegacySettingsDialog.h"
#include "gui/dialogs/TaviInternalSettingsDialog.h"
#include "gui/dialogs/TaviSettingsDialog.h"
#include "gui/dialogs/TaviUpdateFirmwareDialog.h"

namespace {

// Builds the settings and firmware dialogs without a scanner and compares their widgets, looked up
// by object name, with fixed texts, sizes and limits. A dialog lives on the stack of its slot, so
// the slots share no state and need no order among them. child() fetches a widget whose properties
// are inspected, text() turns a label, button or group box into one string for the tables, and
// buttons() turns the button box into a sorted list that does not depend on the platform's button
// layout.
template <typename T>
T *child(QObject *parent, const char *name) {
    T *widget = parent->findChild<T *>(QString::fromLatin1(name));
    // findChild() matches the class as well as the name, so a widget of another class under this
    // name counts as missing too. The warning puts the name into the test output.
    if (!widget) {
        qWarning("missing child %s", name);
    }
    return widget;
}

// Tries labels, then buttons, then group boxes, and returns a marker instead of null when none has
// the name. A renamed widget then fails as a plain comparison, for example "<missing label_9>"
// against "Target port:".
QString text(QObject *parent, const char *name) {
    if (auto *label = parent->findChild<QLabel *>(QString::fromLatin1(name))) {
        return label->text();
    }
    // QAbstractButton is the common base of push buttons, check boxes and radio buttons, so one
    // lookup serves the three.
    if (auto *button = parent->findChild<QAbstractButton *>(QString::fromLatin1(name))) {
        return button->text();
    }
    if (auto *group = parent->findChild<QGroupBox *>(QString::fromLatin1(name))) {
        return group->title();
    }
    return QStringLiteral("<missing %1>").arg(QString::fromLatin1(name));
}

QList<QDialogButtonBox::StandardButton> buttons(QDialog *dialog) {
    QList<QDialogButtonBox::StandardButton> list;
    auto *box = child<QDialogButtonBox>(dialog, "buttonBox");
    for (QAbstractButton *b : box->buttons()) {
        list << box->standardButton(b);
    }
    // Sorted by enum value, so the expected lists must be ascending as well: Ok before Cancel,
    // Close before Reset. A button that is not a standard one would give NoButton, which is 0, and
    // come first.
    std::sort(list.begin(), list.end());
    return list;
}

}  // namespace

// Qt Test runs the private slots in the order of their declaration. The dialogs are not shown, so
// the sizes compared are those the constructors leave, before a window manager can change them.
class DialogFormsTest : public QObject {
    Q_OBJECT

private slots:
    void taviSettingsForm() {
        TaviSettingsDialog dialog(nullptr);
        QCOMPARE(dialog.objectName(), QStringLiteral("TaviSettingsDialog"));
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Settings"));
        QCOMPARE(dialog.size(), QSize(360, 450));
        const std::pair<const char *, const char *> texts[] = {
            {"groupBox", "Info"},
            {"label_2", "Model:"},
            {"modelLabel", "--"},
            {"label", "Firmware version:"},
            {"firmwareVersionLabel", "--"},
            {"label_7", "Serial number:"},
            {"serialLabel", "--"},
            {"label_8", "Hardware version:"},
            {"hardwareVersionLabel", "--"},
            {"groupBox_2", "Networking"},
            {"label_3", "IP address:"},
            {"label_4", "Subnet mask:"},
            {"transportModeGroupBox", "Transport"},
            {"label_6", "Mode:"},
            {"normalTransportModeRadioButton", "Normal"},
            {"oobTransportModeRadioButton", "Out-of-band"},
            {"label_9", "Target port:"},
            {"groupBox_4", "Scan"},
            {"label_5", "Frequency:"},
            {"groupBox_3", "Filters"},
            {"enableShadowFilterCheckBox", "Shadow filter"},
            {"label1", "Strength:"},
            {"shadowFilterStrengthLabel", "--"},
        };
        // QCOMPARE returns from the slot at the first mismatch, so the rows after a wrong one are
        // not looked at in that run.
        for (const auto &t : texts) {
            QCOMPARE(text(&dialog, t.first), QString::fromLatin1(t.second));
        }
        // In a Qt input mask 9 stands for a digit and the dots are fixed separators. The mask
        // limits the shape, not the value: a group such as 999 still fits.
        QCOMPARE(child<QLineEdit>(&dialog, "networkAddressLineEdit")->inputMask(),
                 QStringLiteral("999.999.999.999"));
        QCOMPARE(child<QLineEdit>(&dialog, "subnetMaskLineEdit")->inputMask(),
                 QStringLiteral("999.999.999.999"));
        QCOMPARE(child<QLineEdit>(&dialog, "oobTargetPortLineEdit")->maximumWidth(), 60);
        QCOMPARE(child<QComboBox>(&dialog, "scanFrequencyComboBox")->count(), 0);
        auto *slider = child<QSlider>(&dialog, "shadowFilterStrengthSlider");
        QCOMPARE(slider->minimum(), 0);
        QCOMPARE(slider->maximum(), 100);
        QCOMPARE(slider->orientation(), Qt::Horizontal);
        // The extra parentheses keep the commas inside the braces from being read as separate
        // macro arguments.
        QCOMPARE(buttons(&dialog), (QList<QDialogButtonBox::StandardButton>{
                                       QDialogButtonBox::Ok, QDialogButtonBox::Cancel}));
    }

    void taviInternalSettingsForm() {
        TaviInternalSettingsDialog dialog(nullptr);
        QCOMPARE(dialog.objectName(), QStringLiteral("TaviInternalSettingsDialog"));
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Internal Settings"));
        QCOMPARE(dialog.size(), QSize(320, 360));
        QCOMPARE(dialog.pos(), QPoint(0, 0));
        const std::pair<const char *, const char *> texts[] = {
            {"groupBox", "Info"},
            {"stateLabel", "--"},
            {"motorFrequencyLabel", "--"},
            {"groupBox_2", "Rangefinder"},
            {"backgroundIntensityThresholdLabel", "--"},
            {"groupBox_3", "Filters"},
            {"enableOutlierFilterCheckBox", "Outlier filter"},
            {"outlierFilterStrengthLabel", "--"},
            {"groupBox_4", "Calibration"},
            {"enableCalibrationCheckBox", "Enabled"},
        };
        for (const auto &t : texts) {
            QCOMPARE(text(&dialog, t.first), QString::fromLatin1(t.second));
        }
        // These captions are searched by text, so their labels may have any object name and order.
        // One match is enough, and the value labels land in the list as well without doing harm.
        QStringList captions;
        for (QLabel *label : dialog.findChildren<QLabel *>()) {
            captions << label->text();
        }
        QVERIFY(captions.contains(QStringLiteral("State:")));
        QVERIFY(captions.contains(QStringLiteral("Motor frequency:")));
        QVERIFY(captions.contains(QStringLiteral("Background intensity threshold:")));
        QVERIFY(captions.contains(QStringLiteral("Strength:")));
        QCOMPARE(child<QSlider>(&dialog, "backgroundIntensityThresholdSlider")->maximum(), 4095);
        QCOMPARE(child<QSlider>(&dialog, "outlierFilterStrengthSlider")->maximum(), 100);
        QCOMPARE(buttons(&dialog), (QList<QDialogButtonBox::StandardButton>{
                                       QDialogButtonBox::Close, QDialogButtonBox::Reset}));
    }

    void legacySettingsForm() {
        LegacySettingsDialog dialog(nullptr);
        QCOMPARE(dialog.objectName(), QStringLiteral("LegacySettingsDialog"));
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Settings"));
        QCOMPARE(dialog.size(), QSize(360, 240));
        QCOMPARE(text(&dialog, "groupBox"), QStringLiteral("Info"));
        QCOMPARE(text(&dialog, "modelLabel"), QStringLiteral("--"));
        QCOMPARE(text(&dialog, "serialLabel"), QStringLiteral("--"));
        QCOMPARE(text(&dialog, "groupBox_2"), QStringLiteral("Networking"));
        for (const char *name :
             {"networkAddressLineEdit", "subnetMaskLineEdit", "peerAddressLineEdit"}) {
            QCOMPARE(child<QLineEdit>(&dialog, name)->inputMask(),
                     QStringLiteral("999.999.999.999"));
        }
        // Unlike the address fields, the port field has neither mask nor validator, so the widget
        // itself filters nothing that is typed.
        auto *port = child<QLineEdit>(&dialog, "dataChannelPortLineEdit");
        QVERIFY(port->inputMask().isEmpty());
        QVERIFY(!port->validator());
        QCOMPARE(buttons(&dialog), (QList<QDialogButtonBox::StandardButton>{
                                       QDialogButtonBox::Ok, QDialogButtonBox::Cancel}));
    }

    void legacyInternalSettingsForm() {
        LegacyInternalSettingsDialog dialog(nullptr);
        QCOMPARE(dialog.objectName(), QStringLiteral("LegacyInternalSettingsDialog"));
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Internal Settings"));
        QCOMPARE(dialog.size(), QSize(360, 120));
        QCOMPARE(text(&dialog, "groupBox_2"), QStringLiteral("Calibration"));
        QCOMPARE(text(&dialog, "offsetLabel"), QStringLiteral("--"));
        auto *slider = child<QSlider>(&dialog, "offsetSlider");
        QCOMPARE(slider->maximum(), 500);
        // A slider has a number from the start, here 0, so it is the "--" of the label that tells
        // that no offset was read yet.
        QCOMPARE(slider->value(), 0);
    }

    void updateFirmwareForm() {
        TaviUpdateFirmwareDialog dialog(nullptr);
        QCOMPARE(dialog.objectName(), QStringLiteral("TaviUpdateFirmwareDialog"));
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Update Firmware"));
        QCOMPARE(dialog.size(), QSize(480, 320));
        QCOMPARE(text(&dialog, "chooseFirmwareButton"), QStringLiteral("Choose"));
        QCOMPARE(text(&dialog, "updateFirmwareButton"), QStringLiteral("Update"));
        // At first Choose is the one way forward: the path field takes no typing, and Update
        // becomes usable once a file was chosen.
        QVERIFY(!child<QLineEdit>(&dialog, "firmwarePathLineEdit")->isEnabled());
        QVERIFY(!child<QPushButton>(&dialog, "updateFirmwareButton")->isEnabled());
        QVERIFY(child<QPushButton>(&dialog, "chooseFirmwareButton")->isEnabled());
        QVERIFY(child<QTextEdit>(&dialog, "updateLogTextEdit")->isReadOnly());
        auto *line = child<QFrame>(&dialog, "line");
        QCOMPARE(line->frameShape(), QFrame::VLine);
        QCOMPARE(line->frameShadow(), QFrame::Sunken);
        QCOMPARE(buttons(&dialog),
                 (QList<QDialogButtonBox::StandardButton>{QDialogButtonBox::Close}));
    }
};

// QTEST_MAIN supplies the QApplication that widgets need. As the Q_OBJECT class is defined in a
// .cpp, its moc output has to be included after the class.
QTEST_MAIN(DialogFormsTest)
#include "DialogFormsTest.moc"
