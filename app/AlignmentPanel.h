#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QColor>
#include <QGroupBox>
#include <QList>
#include <QMessageBox>
#include <QString>
#include <QStringList>

#include "core/robot/Pose.h"
#include "core/robot/PoseHistory.h"
#include "core/robot/PoseNudge.h"

#include "core/robot/RobotAlignment.h"

class RobotView;
class QAction;
class QButtonGroup;
class QLabel;
class QPushButton;
class QRadioButton;
class QVBoxLayout;

// "Alignment": the robot's scanners aligned by eye. Hidden until a robot file is opened. It
// lists the robot's scanners, a row each; the selected scanner (its row here or its points in
// the view) is moved with the keys (arrows along x and y of the
// parent frame, Q and E turn it; Shift for coarse steps, Ctrl for fine ones, the figures in
// sight) or by dragging its points; its pose is shown as it changes; "Undo" (Ctrl+Z, and
// Ctrl+Shift+Z again) takes back one move, "Save" (Ctrl+S) writes the poses into the file,
// only their values changed.
class AlignmentPanel : public QGroupBox {
    Q_OBJECT

public:
    // Asked when the window closes with poses not saved (the scanners' names given): Save,
    // Discard or Cancel. A question box unless replaced (tests).
    using CloseQuestion =
        std::function<QMessageBox::StandardButton(QWidget *parent, const QStringList &unsaved)>;

    // Asked when the file changed on the disk since it was opened (someone edited it): whether
    // to write the poses into it as it is now. A question box unless replaced (tests).
    using ChangedQuestion = std::function<bool(QWidget *parent, const QString &file)>;

    explicit AlignmentPanel(QWidget *parent);
    ~AlignmentPanel() override;

    // Follows the robot the view opens: when it opens a robot file, its scanners are aligned
    // here; a click on a scanner's points selects it, a drag of them moves it (Ctrl: turns
    // it); the view draws each pose as it changes and highlights the selected scanner.
    void attachRobot(RobotView *robot);

    // Aligns these scanners of the robot file at `path` (each by its place in the file, at the
    // pose the robot was opened with). False, with the reason in the panel, when the file
    // cannot be aligned.
    bool open(const QString &path, const std::vector<robot::RobotAlignment::Scanner> &scanners);
    void setCloseQuestion(CloseQuestion question) { closeQuestion_ = std::move(question); }
    void setChangedQuestion(ChangedQuestion question) { changedQuestion_ = std::move(question); }
    // The colour a scanner's points are drawn in, for its row.
    void setColour(const QString &name, const QColor &colour);
    bool isOpen() const { return alignment_ != nullptr; }
    const robot::RobotAlignment *alignment() const { return alignment_.get(); }

    // The scanner the keys move (empty: none). A scanner not of the robot is ignored.
    void select(const QString &name);
    QString selected() const;

    void nudge(robot::PoseStep axis, robot::NudgeSize size, int count);
    // A drag of a scanner's points, proposing its pose; the whole drag is one step.
    void drag(const QString &name, const robot::Pose &to);
    void dragEnded();
    void undo();
    void redo();
    // Writes the poses into the file (one changed on the disk meanwhile only when the user
    // agrees, keeping the changes); false (the reason shown) when it could not.
    bool save();

signals:
    // A scanner's pose changed (a key, a drag's proposal taken, Undo or Redo).
    void poseChanged(const QString &name, const robot::Pose &pose);
    // The scanner selected changed (empty: none).
    void selectionChanged(const QString &name);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void addShortcuts();
    void openRobotFile();
    void changed(const std::string &name);
    void refresh();
    QStringList unsavedNames() const;
    void sayUnsaved();
    void say(const QString &text, bool error);

    std::unique_ptr<robot::RobotAlignment> alignment_;
    QVBoxLayout *rows_;
    QButtonGroup *rowGroup_;
    QList<QRadioButton *> rowButtons_;
    QLabel *x_;
    QLabel *y_;
    QLabel *yaw_;
    QLabel *keys_;
    QLabel *status_;
    QPushButton *undo_;
    QPushButton *save_;
    QList<QAction *> moves_;  // enabled while a scanner is selected
    CloseQuestion closeQuestion_;
    ChangedQuestion changedQuestion_;
    RobotView *robot_ = nullptr;
    QString robotFile_;  // the view's robot file aligned here
};
